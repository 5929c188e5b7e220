// The pane of the transactions list: CTrnRecList, the record list pane the window holds,
// and CTransListPane, its record list. Cells show status, type, period and amounts with
// marks for printed, e-mailed, recurring and flagged transactions and for payees without
// a bank account; pseudo columns give outstanding and net amounts. The pane starts a
// payment or receipt of one invoice, joins to related records, prints with subtotals and
// exports its selection as text.
#pragma once

#include <cstdint>
#include <string>

#include "lists/reclist.h"
#include "lists/recordlist.h"

class CForm;
class CTransaction;

// The window's current tab (5900 to 5930), filled by the transactions list window; with
// none, or for another window, 0.
// What the export service supplies: writes the selection's transactions (or, with
// `payments`, its payments; `commandKey` as the payments export reads it) as text to the
// file at the path; false when it failed.
struct TransPaneHooks {
  int32_t (*currentTab)(CForm* window) = nullptr;
  bool (*exportTransactions)(CSelection* selection, const std::string& path, bool payments,
                             bool commandKey) = nullptr;
};
extern TransPaneHooks gTransPaneHooks;

class CTrnRecList : public CRecList {
 public:
  // As the record list pane, without a status line.
  void IRecList(CForm* form, int16_t listId, CSelection* selection, int16_t item, bool hasStatus,
                bool hasSizeBox, bool border, CRecord* record) override;
  // The window sorts after each tab.
  void DoDefaultSort() override {}
  CRecordList* MakeRecordList() override;
  // Sorting by name and description takes the description as the second key.
  int16_t SelectColumn(int16_t column) override;
  bool SortOrder(tSelectionOrder& order) override;
};

class CTransListPane : public CRecordList {
 public:
  // Pseudo fields of the transaction columns.
  static constexpr int16_t kNoBankAccountField = -3;
  static constexpr int16_t kNetField = -2;
  static constexpr int16_t kOutstandingField = -1;
  // The transactions list window's form.
  static constexpr int16_t kTransListForm = 32252;
  static constexpr int32_t kPayInvoice = 80000;
  static constexpr int32_t kReceiveForInvoice = 80002;
  static constexpr int32_t kJoin = 3098;

  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void ReformatColumnText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void AddContextualCommands(CContextMenu* menu) override;
  void PrintList(const ListPrintOptions& options, bool highlightedOnly, bool subtotal) override;
  bool CanonicalExportSelection(CSelection* selection, std::string& path) override;
  std::string PseudoFieldExpr(int16_t field) override;
  std::string BuildSelectString() override;

  // The first highlighted row, -1 when none.
  int32_t FirstHighlighted();
  // The join kind of related records from the window's tab; 256 outside the list window.
  int32_t JoinKind();
  // The amount still to pay of the record's transaction, prompt-payment gross while its
  // discount runs when `prompt`.
  double Outstanding(bool prompt);

  // The outstanding column counts the prompt-payment gross while the discount runs (the
  // payments window sets it; the transactions list does not).
  uint8_t promptPayment = 0;
};

// Facts about a transaction that its cells, sums and printed lines share; `today` as a date.
// A receipt or payment whose type has a third letter (it pays invoices).
bool StateTypedPayment(const CTransaction& transaction);
// The prompt-payment gross and the gross above 0, the discount's due date set and not past.
bool PromptDiscountRuns(const CTransaction& transaction, uint32_t today);
// The due date set and past.
bool PromptDiscountLapsed(const CTransaction& transaction, uint32_t today);
// Gross (or, with `prompt` while the discount runs, the prompt-payment gross) less paid.
double OutstandingAmount(const CTransaction& transaction, bool prompt, uint32_t today);
// The name (by code) has no bank account number, or there is no such name.
bool NameLacksBankAccount(const CTransaction& transaction);
