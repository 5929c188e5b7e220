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

// The window's current tab (5900 to 5930), filled by the transactions list window; with
// none, or for another window, 0.
struct TransPaneHooks {
  int32_t (*currentTab)(CForm* window) = nullptr;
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

  // The join kind of related records from the window's tab; 256 outside the list window.
  int32_t JoinKind();
  // The amount still to pay of the record's transaction, prompt-payment gross while its
  // discount runs when `prompt`.
  double Outstanding(bool prompt);

  // The outstanding column counts the prompt-payment gross while the discount runs (the
  // payments window sets it; the transactions list does not).
  uint8_t promptPayment = 0;
};
