// The window that sends a copy of a sales invoice to many debtors at once (form 6618,
// command 3051 of the transactions list): it lists the debtors, the user highlights the
// ones wanted, and OK writes one new unposted invoice for each, with the debtor's own code,
// name, receivables account, terms, hold state and a fresh reference number. A recurring
// invoice's schedule goes with each copy.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"

class CRecList;
class CSelection;
class CTransaction;

class CDuplicate : public CForm {
 public:
  static constexpr int16_t kForm = 6618;
  enum : int16_t {
    kOK = 1,
    kCancel = 2,
    kPrompt = 3,
    kList = 4,
    kHint = 5,
    kRule = 6,
    kShowHighlighted = 7,
    kFind = 8,
    kShowAll = 9,
  };
  // The names list's columns.
  static constexpr int16_t kColumnSet = 978;

  // data: a selection of the Transaction table whose first record is the source; the
  // window owns it from here on, whether or not it opens.
  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Setup(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;

  // Credit control: puts the new invoice on hold when its debtor has an unposted invoice
  // overdue by more than the document's overdue days, or when the debtor's balance with its
  // unposted invoices and this one passes its credit limit.
  void DoHold(CTransaction* trans);

  // What OK did: the copies written and the names asked for.
  int32_t Made() const { return made; }
  int32_t Asked() const { return asked; }
  CRecList* Pane() const { return pane; }

 private:
  void ShowNames();
  void UpdateOK();

  CSelection* given = nullptr;       // owned
  CSelection* names = nullptr;       // owned, shown in the list
  CSelection* candidates = nullptr;  // owned: every debtor the window may list
  CRecList* pane = nullptr;
  int32_t made = 0;
  int32_t asked = 0;
};
