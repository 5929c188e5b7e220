// The entry window's invoice list is an allocation grid over its invoice rows.
#include "receivables/allocation/entryhooks.h"

#include "receivables/allocation/distribute.h"
#include "foundation/core/objects.h"
#include "receivables/allocation/entrypane.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"

// Connects the transaction entry window to the allocation grid by filling gTrnEntryHooks, so that
// the window handles its invoice list as a plain CPane and the cast back to the grid is made here.
// A pane is made first and set up afterwards, when it gets the form's rows, date field and totals.
// The grid then holds a pointer into the form, so the form must outlive that use.
void InstallEntryWindowAllocationHooks() {
  gTrnEntryHooks.makeInvoicePane = [](CTrnForm*) -> CPane* { return new CEntryPane; };
  gTrnEntryHooks.setUpInvoicePane = [](CTrnForm* form, CPane* pane) {
    auto* grid = dynamic_cast<CEntryPane*>(pane);
    if (!grid || !form) return;
    grid->SetAllocations(form->invoiceInfo);
    grid->SetDateItem(trnitem::kDate);
    grid->SetReadOnly(form->invoiceListReadOnly);
    grid->rowTotals = &form->invoiceTotals;
  };
  gTrnEntryHooks.releaseReceiptingLocks = [](CTrnForm* form) {
    if (auto* grid = form ? dynamic_cast<CEntryPane*>(form->invoicePane) : nullptr)
      grid->ReleaseReceiptingTransactionLocks();
  };
  gTrnEntryHooks.distributeToInvoices = [](double amount, int16_t method, CPane* pane, CXList* invoices, tDate date) {
    DistributeToInvoices(method, amount, dynamic_cast<CEntryPane*>(pane), invoices, date);
  };
  gTrnEntryHooks.validateInvoicesForDate = [](CPane* pane, tDate date) {
    if (auto* grid = dynamic_cast<CEntryPane*>(pane)) grid->ValidateForDate(date);
  };
}
