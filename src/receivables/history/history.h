// The payment history window (command 12516): what was paid against what for one customer
// or supplier, or for one invoice or payment by its reference. Invoices each followed by the
// payments allocated to them, payments each followed by the invoices they paid, or all the
// name's posted transactions, with the name's balances beside them. One window is
// registered at a time; Alt with the command makes another.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/forms/form.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "receivables/history/historyrows.h"

class CTransaction;

// The history list: rows of the window's table, not of a selection; group heads bold.
class CHistoryList : public CRecordList {
 public:
  static constexpr int32_t kInfoCommand = 3053;
  static constexpr int32_t kJoinCommand = 3098;
  static constexpr int32_t kModifyCommand = 3009;

  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  std::string BuildSelectString() override;
  std::string PseudoFieldExpr(int16_t field) override;
  void ReformatColumnText(int32_t row, int16_t column, StringPtr text) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void PrepareLine(int32_t row) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void ChangedListSize() override;
  void AddContextualCommands(CContextMenu* menu) override;
  int16_t GetRowColour(int32_t) override { return 0; }
  bool ConcurrentRenderingSafe() override;
  void PrintList(const ListPrintOptions& options, bool highlightedOnly, bool subtotal) override;

  // The transaction record numbers of the rows from one to the other (either way, clamped),
  // each followed by a tab.
  std::string GetRowSlotsString(int32_t from, int32_t to) const;
  // The first highlighted row; -1 when none.
  int32_t FirstHighlighted();

  std::vector<tHistoryRow> table;
};

// The holder of the history list: headings do not sort the grouped rows.
class CHistRecList : public CRecList {
 public:
  void IHistRecList(CForm* form, int16_t columnSet, CSelection* shown, int16_t item, CRecord* record);
  CRecordList* MakeRecordList() override;
  int16_t SelectColumn(int16_t column) override;
  // The column set shown from now on (976 or 1020).
  void ShowColumnSet(int16_t columnSet);
};

// A report line of the history's print: its text (cells joined by tabs), its style (0 plain,
// 2 bold) and whether a rule comes before it.
struct tHistoryPrintLine {
  std::string text;
  int16_t style = 0;
  bool ruleBefore = false;
};

class CHistory : public CForm {
 public:
  static constexpr int16_t kForm = 6840;
  static constexpr int32_t kCommand = 12516;
  static constexpr int16_t kHistoryColumnSet = 976;
  static constexpr int16_t kAllColumnSet = 1020;
  enum : int16_t {
    kCodeItem = 1, kNameItem = 2, kLookupPopup = 3, kListItem = 4, kUnpaidItem = 5, kTabsItem = 6,
    kLookupButton = 7, kD90Item = 8, kD60Item = 9, kD30Item = 10, kCurrentItem = 11, kTotalItem = 12,
    kCreditorItem = 13, kDebtorGroup = 14, kCreditorGroup = 15,
  };
  enum : int32_t {
    kPaymentsTab = 125360, kInvoicesTab = 125361, kAllTab = 125363, kTableChanged = 90100,
    kSumCommand = 3023, kModifyCommand = 3009, kPageSetup = 8, kPrint = 9, kCloseCommand = 19,
  };

  void Setup(CObject* data) override;
  void Dispose() override;
  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  // Return looks up: the window has no OK.
  void HitDefault() override { Lookup(); }
  // A hint name from the names list: into the code field, looked up.
  void TakeHint(const std::string& code);

  // The sets the lists are built from, again (the transactions changed).
  void CacheSets();
  // The customer or supplier layout.
  void SetVis(bool debtor);
  // Count and totals of the highlighted lines of the All tab; false when stopped.
  bool SumSelected();
  // Looks up the code field's text (the lookup button).
  void Lookup();
  // Builds both lists from the code, pop-up, box and tab.
  void Rebuild();
  // The report lines of the current tab's list: the heading, the ruler, one line a row.
  std::vector<tHistoryPrintLine> ReportLines(bool highlightedOnly);

  tHistoryTab tab = tHistoryTab::kInvoices;
  std::string shownName;
  // The one list: the history's columns on Payments and Invoices, the All tab's otherwise.
  CHistRecList* historyPane = nullptr;
  // The last Sum's lines (tests read them).
  std::vector<std::pair<std::string, std::string>> lastSum;

 private:
  tHistoryQuery Query();
  void ShowTab(tHistoryTab shown);
  void OpenTransaction(int32_t record);

  // The All tab's transactions (for Sum); owned.
  CSelection* allSelection = nullptr;
  CSelection* historySelection = nullptr;  // owned: the list's reading selection
};

extern CHistory* gHistory;

// The history window (a new one when `another`), the hint looked up when not empty.
CHistory* OpenPaymentHistory(const std::string& hintName, bool another = false);
// A hint waiting for the next window the command opens (the navigator's verb leaves one).
extern std::string gPendingHistoryHint;
// Registers command 12516.
void InstallPaymentHistory();
