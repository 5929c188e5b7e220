// Telling the open windows that records of some tables changed: the tables' record caches
// are dropped, and every window showing them has its list built again (reset) or only
// redrawn (refresh). Program code passes change codes; the scripting language a flag text.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

class CForm;

// Change codes beside the table numbers 0 to 30 and the form numbers from 3001.
inline constexpr int16_t kChangedTransactionResults = -5;
inline constexpr int16_t kChangedNavigator = 1000;
inline constexpr int16_t kChangedRefreshOnly = 1001;  // refresh instead of reset

// The list windows kept by the lists of later parts of the program.
enum class tListWindow : int16_t {
  kAccounts, kDepartments, kSets, kClasses, kCategories, kTransactions, kNames, kProducts,
  kJobs, kJobEntries, kAssets, kAssetCategories, kMessagesOfTheDay, kBudgetGrid, kBalanceGrid,
};

// Filled by the lists subsystem; with none, no list window is open.
struct ChangeNotifyHooks {
  CForm* (*listWindow)(tListWindow which) = nullptr;
  // The list window of any other table, when one is open.
  CForm* (*fileListForFile)(int16_t table) = nullptr;
};
extern ChangeNotifyHooks gChangeNotifyHooks;

// The codes end at the list's end (or at a -1 inside it); each is taken as a signed 16-bit
// number. Without a user interface nothing happens, caches included.
void NotifyFilesChanged(const std::vector<int32_t>& codes);
inline void NotifyFilesChanged(std::initializer_list<int32_t> codes) {
  NotifyFilesChanged(std::vector<int32_t>(codes));
}
// Position p (1 to 31) holding '1' means table p - 1 changed; the windows are refreshed.
void VNotifyFilesChanged(const unsigned char* flags, unsigned char count);

// The form's list pane loses its cached rows; then the list is built again (command 90100)
// or only redrawn. A form without a list pane is left alone by a refresh.
void Send_Reset(CForm* form);
void Send_Refresh(CForm* form);
