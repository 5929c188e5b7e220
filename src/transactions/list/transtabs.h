// The tabs of the transactions list as data: each tab command's column set and toolbar
// layout (its list id), the type a new transaction gets there, the search that fills it
// and the test that says whether a record belongs in it; the sidebar's folders; and the
// small rules the window takes from them (starting tab, saved-filter view, tab names,
// year rows, the type of a new transaction, menu words). Nothing here needs a window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A two-letter transaction type packed as the records keep it, first letter high.
constexpr uint16_t TransTypeCode(char a, char b) { return uint16_t((uint8_t(a) << 8) | uint8_t(b)); }
inline constexpr uint16_t kAnyTransType = TransTypeCode('?', '?');

// How a tab's records are found and tested.
enum class tTransTabSearch : uint8_t {
  kType,          // Type = "<new type>@"
  kStatus,        // Status = "<status>@"
  kTypeStatus,    // Type = "<full type>", then within: Status = "P@"
  kEnteredToday,  // EnterDate = today
  kAll,
  kPeriod,        // Period = the current period moved back (command - 5800) periods
  kYear,          // first to last period of the year (command - 5780) years back
  kFullType,      // Type = "<full type>" (no wildcard)
};

struct tTransTab {
  int32_t command;
  int16_t listId;
  uint16_t newType;
  tTransTabSearch search;
  const char* text;  // the type or status the search names
};

// The tab commands of the list.
inline constexpr int32_t kPaymentsTab = 5900, kReceiptsTab = 5901, kPurchaseInvoicesTab = 5902,
                         kSalesInvoicesTab = 5903, kJournalsTab = 5904;
inline constexpr int32_t kAllTab = 5920, kPostedTab = 5921, kPayableTab = 5922, kReceivableTab = 5923,
                         kEnteredTodayTab = 5924, kQuotesTab = 5925, kSalesOrdersTab = 5926,
                         kCompletedSalesOrdersTab = 5927, kPurchaseOrdersTab = 5928,
                         kCompletedPurchaseOrdersTab = 5929, kUnpostedTab = 5930;
inline constexpr int32_t kFirstPeriodTab = 5800, kLastPeriodTab = 5806;
inline constexpr int32_t kFirstYearTab = 5780, kLastYearTab = 5786;
inline constexpr int16_t kRecentPeriodRows = 7, kMostYearRows = 7;

// Tab sets: the sidebar's folders.
enum : int16_t { kByType = 0, kByStatus = 1, kByPeriod = 2 };

// The tab of a command (a period or year command gives its row's entry); null for none.
const tTransTab* FindTransTab(int32_t command);
// The whole table, in the order of the commands.
const std::vector<tTransTab>& TransTabs();

// The list id of a tab for opening the window.
int16_t GetColsIDForTab(int32_t command);
// The tab the window opens on: the last command when it is a tab of 5900 to 5930, else
// Receipts.
int32_t StartingTransCommand(int32_t lastCommand);
// The saved filters' view of the window: tab set and tab.
int16_t TransFilterTabSet(int16_t tabSet);
int16_t TransFilterTab(int16_t tabSet, int16_t tab);
// The command of a tab name scripts give (the text up to a first "/" dropped); 0 for a
// name that is no tab.
int32_t TransTabCommandForName(std::string_view name);
// Year rows for a document with that many years of periods.
int16_t TransYearRowCount(int16_t years);
// The type of a new transaction from a tab of that type: the tab's own, or for "??" the
// default when it is one a new transaction may have, else a receipt.
uint16_t NewTransTypeFor(uint16_t tabType, uint16_t defaultType);
// The menus' word for the type of the tab in that folder.
std::string TransTypeWord(int16_t tabSet, uint16_t tabType, int32_t command);
// The two letters of a type code ("??" for none).
std::string TransTypeText(uint16_t type);

// One sidebar row: its level, name, tab set, tab and command (0 for a folder).
struct tTransSidebarRow {
  int16_t level;
  const char* name;
  int16_t tabSet;
  int16_t tab;
  int32_t command;
};
// The fixed rows: the By Type and By Status folders with their tabs, By Period and Recent.
const std::vector<tTransSidebarRow>& TransFixedSidebarRows();
// The folder bit of the fixed row (1 By Type, 2 By Status, 8 By Period, 16 Recent); 0 for
// rows that are no kept folder.
uint32_t TransFolderBit(const char* folderName);

// What the bank transfer checks of one highlighted payment.
struct tTransferPayment {
  std::string type;    // the full type code
  std::string status;  // "P" posted
  std::string nameCode;
  std::string bankAccount;
};
// The message that refuses the payments (200 not a posted payment, 199 no supplier code,
// 75 another bank account than the first's), checked payment by payment; 0 when they pass.
int16_t CheckTransferPayments(const std::vector<tTransferPayment>& payments);
// The count in words and its verb for the bank transfer message: "three", "s have".
std::string TransferCountWords(int32_t count);
std::string TransferVerb(int32_t count);

// The references of orders joined with ", " (empty ones skipped), cut after the last whole
// reference that fits in 255 bytes.
std::string JoinOrderReferences(const std::vector<std::string>& references);
