// The accounts list (command 12503): the chart of accounts beside a sidebar of views (all,
// balance sheet, profit and loss, bank and system accounts), the view remembered in the
// document. From here accounts are made, changed and deleted; an account in use goes only
// by merging it into another. System accounts show their type in italics.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/toolbar/tabbedfilelist.h"
#include "platform/mactypes.h"

// One row of the sidebar: a view over the accounts whose Type (or System) is one listed.
struct tAccountView {
  enum class tBy : uint8_t { kAll, kType, kSystem };
  int16_t level;
  const char* title;
  int32_t command;
  tBy by;
  std::vector<uint16_t> codes;  // two-letter codes; for kSystem empty means every system type
};

// The views in sidebar order.
const std::vector<tAccountView>& AccountViews();
// The view of a command; null for a command no view carries.
const tAccountView* FindAccountView(int32_t command);
// The command the remembered index (0 to 9) stands for; any other index stands for "All".
int32_t AccountViewCommandForIndex(int32_t index);
int32_t AccountViewIndexForCommand(int32_t command);

// The record list of the accounts list: it fetches System besides the columns shown, and
// draws the type of a system account in italics.
class CAcctListPane : public CRecordList {
 public:
  std::string BuildSelectString() override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  // Accounts are dragged or copied out only in the chart-of-accounts text format, whose
  // writer is not there yet: nothing is made.
  bool CanonicalExportSelection(CSelection*, std::string&) override { return false; }

  // The font style the cell of the Type column gets on the row: 2 (italic) for a system
  // account, else 0. Reads the row.
  int16_t TypeCellStyle(int32_t row);
};

class CAcctRecList : public CRecList {
 public:
  CRecordList* MakeRecordList() override;
};

class CAccountList : public CTabbedFileList {
 public:
  static constexpr int16_t kForm = 26985;
  static constexpr int32_t kCommand = 12503;
  static constexpr int16_t kEntryForm = 3114;
  static constexpr int16_t kEntryClass = 0;
  static constexpr int16_t kColumnSet = 998;
  static constexpr int16_t kNoTaxColumnSet = 129;
  static constexpr int16_t kDeleteKind = 16;  // the noun ConfirmDelete uses
  enum : int16_t { kListItem = 1, kSidebarItem = 2, kDividerItem = 3, kStripItem = 4 };
  enum : int32_t {
    kAllView = 125301, kExportCommand = 1001, kEnquiryCommand = 12500, kNewCommand = 3008, kDeleteCommand = 3010,
    kFindAllCommand = 3099,
  };

  CAccountList();
  void Setup(CObject* data) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void PerformTabSearch(CSelection* sel) override;
  void SelectBySlot(int32_t slot) override;
  void DeleteHighlight(int16_t mode) override;
  bool RecordBelongsInView(int32_t slot, CRecord* record) override;

  // Runs the view's search into sel, narrowed by the user's security level and the filter.
  void ViewSearch(int32_t command, CSelection* sel);
  // The column set for the document: 129 while it suppresses tax processing, else 998.
  static int16_t ColumnSetForDocument();

 private:
  void SwitchView(int32_t command);
  void ReloadColumns();
};

extern CAccountList* gAccountsList;

// Opens the list (bringing an open one forward); null when it did not open.
CAccountList* OpenAccountsList();
// Deletes the accounts (by sequence number, in that order) as the list's Delete does: asks
// once when any can go; then each unused account goes with its ledgers in a database
// transaction of its own, the only system account of its type asks Stop or Skip, and an
// account in use goes only through `merge` (the merge window, which deletes it once merged).
// A refusal or a merge not made ends the run: false. The accounts' windows must be closed.
bool DeleteAccounts(const std::vector<uint32_t>& sequences, const std::function<bool(ConstStringPtr code)>& merge);
// The remembered view index as stored in the document (unchecked) and its writer.
uint8_t StoredAccountsListView();
void StoreAccountsListView(uint8_t index);
