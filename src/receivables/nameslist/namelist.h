// The names list (command 12514): the customers and suppliers beside a sidebar of eight
// views by customer and supplier type, with the overpayment marker and the debtor balance
// among its columns. From here names are made, changed, summed, refunded, sent to the
// batch receipts and deleted; a name with transactions goes only by merging it into
// another.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/toolbar/tabbedfilelist.h"
#include "platform/mactypes.h"

class CName;
class CRecord;
class CSelection;

// One row of the sidebar: its search over CustomerType and SupplierType, the column set it
// shows and the type mask it leaves behind.
struct tNameListRow {
  enum class tBy : uint8_t { kAll, kSupplierAtLeast, kSupplierIs, kCustomerAtLeast, kCustomerIs, kNeither };
  int16_t level;
  const char* title;
  int32_t command;
  tBy by;
  int16_t type;  // the type compared, for the kinds that compare one
  int16_t columnSet;
  int16_t typeMask;
};

// The eight rows, in sidebar order.
const std::vector<tNameListRow>& NameListRows();
// The row of a command; -1 for a command no row carries.
int32_t NameListRowOfCommand(int32_t command);
// The filter number scripts and filters see for the row: its command less 125201; 0 for a
// row beyond the last.
int16_t NameListFilterNumber(int32_t row);
// Whether the name belongs in the row's view: its types, and ordinary names only outside "All".
bool NameInRow(int32_t row, int16_t customerType, int16_t supplierType, int16_t kind);
// The row's search into sel (all names first, then the narrowing).
void NameRowSearch(int32_t row, CSelection* sel);

// The remembered sidebar row and the type mask of the last row chosen; they outlive the
// window for the session.
extern uint8_t gNamesListRow;
extern int16_t gNamesTypeMask;

// What the Owing column shows: a customer's debtor balance, what the books owe any other
// name (a supplier's creditor balance).
double NameOwing(const CName& name);
// Its sort key: the figure as a double.
void Owing_fn(CRecord* record, void* key);

// Whether the name holds an overpayment: a Payments record of its overpayment ID.
bool NameHasOverpayment(uint32_t nameSequence);
// The sort key of the overpayment column: a one-character P-string, the bullet's
// single-byte code for a name holding an overpayment, a blank otherwise.
void OP_fn(CRecord* record, void* key);

// What Sum shows for the highlighted names under the row: the count, and the debtors'
// total only under "Debtors (Credit Customers)", the creditors' only under "Creditors
// (Credit Suppliers)". Each line: label and value text.
struct tNameSums {
  int32_t count = 0;
  double debtors = 0, creditors = 0;
  bool stopped = false;
};
tNameSums SumNames(CSelection* names);
std::vector<std::pair<std::string, std::string>> NameSumLines(int32_t row, const tNameSums& sums);

// The list pane: the marker, the debtor balance and money in the name's currency.
class CNameListPane : public CRecordList {
 public:
  static constexpr int16_t kBalanceField = -1;  // DBalance
  static constexpr int16_t kMarkerField = -2;   // the overpayment marker
  static constexpr int32_t kEnquiryCommand = 12531;
  static constexpr int32_t kHistoryCommand = 12516;
  static constexpr int32_t kJoinCommand = 3098;
  static constexpr int32_t kStatementsCommand = 2017;

  std::string PseudoFieldExpr(int16_t field) override;
  std::string BuildSelectString() override;
  void ReformatColumnText(int32_t row, int16_t column, StringPtr text) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void AddContextualCommands(CContextMenu* menu) override;
  // Names are written out only by the names exporter, which is not there yet.
  bool CanonicalExportSelection(CSelection*, std::string&) override { return false; }
};

// The record list pane of names: it makes a CNameListPane and sorts the balance by the
// stored field and the marker by OP_fn. Names' choice lists use it too (classes 13, 22).
class CNamReclist : public CRecList {
 public:
  static constexpr int16_t kClass = 13;
  static constexpr int16_t kChoiceClass = 22;
  CRecordList* MakeRecordList() override;
  int16_t SelectColumn(int16_t column) override;
};

// What the names list reaches in later windows; none: the command stays dim.
struct NameListHooks {
  // The batch receipts window on the highlighted names (null: none); true when recorded.
  std::function<bool(CSelection* names)> receipts;
  // The customer statements dialog on the highlighted names.
  std::function<bool(CSelection* names)> statements;
  // The name enquiry with one hint name or a range of names; purchases view first or not.
  std::function<void(CSelection* names, bool purchases)> enquiry;
};
extern NameListHooks gNameListHooks;

class CNameList : public CTabbedFileList {
 public:
  static constexpr int16_t kForm = 8608;
  static constexpr int32_t kCommand = 12514;
  static constexpr int16_t kEntryForm = 19833;
  static constexpr int16_t kEntryClass = 4;
  static constexpr int16_t kDeleteKind = 5;  // the noun ConfirmDelete uses
  enum : int16_t { kListItem = 1, kSidebarItem = 2, kDividerItem = 3, kStripItem = 4 };
  enum : int32_t {
    kFirstRowCommand = 125201, kAllRow = 125206, kDebtorsRow = 125204, kCreditorsRow = 125203,
    kFindAllCommand = 3099, kNewCommand = 3008, kDuplicateCommand = 3011,
    kDeleteCommand = 3010, kSumCommand = 3023, kExportCommand = 1001, kReceiptsCommand = 2010,
    kStatementsCommand = 2017, kRefundDebtor = 13301, kRefundCreditor = 13302,
  };

  CNameList();
  void Setup(CObject* data) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void SelectNew(uint32_t sequenceNumber) override;
  void AddRecord() override;
  void ModifyHighlight() override;
  void DeleteHighlight(int16_t mode) override;
  void PerformTabSearch(CSelection* sel) override;
  void SelectBySlot(int32_t slot) override;
  int16_t GetFilterTab() override;
  bool RecordBelongsInView(int32_t slot, CRecord* record) override;
  // Selects the row of the filter number, clears the filter and refreshes.
  void SelectTabByNum(int16_t number);

  // The selected row (0 to 7).
  int32_t Row() const { return NameListRowOfCommand(currentCommand); }
  // A copy of the list's selection holding the highlighted names (the caller's); null when
  // none is highlighted.
  CSelection* HighlightedNames();
  // The last Sum's lines (tests read them).
  std::vector<std::pair<std::string, std::string>> lastSum;

 private:
  void SwitchRow(int32_t command);
  void Sum();
};

extern CNameList* gNamesList;

// Opens the list (bringing an open one forward); null when it did not open.
CNameList* OpenNamesList();
// Deletes the names (by sequence number, in that order) as the list's Delete does: asks once
// when any can go; each free name goes with its contacts, memos and sticky notes in a
// database transaction of its own (kind 5); a name on an open entry screen or holding an
// overpayment is told and passed over; a name with transactions goes only through `merge`
// (the merge window, which deletes it once merged), and a merge not made ends the run.
// False when the run ended early.
bool DeleteNames(const std::vector<uint32_t>& sequences, const std::function<bool(ConstStringPtr code)>& merge);
// Fills the registry's entry and the class makers of the names list.
void InstallNamesList();
