// The three ways of spreading a sum over the allocation grid's rows.
#include "receivables/allocation/distribute.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/core/objects.h"
#include "foundation/text/numformat.h"
#include "framework/forms/form.h"
#include "lists/grid/adhoctext.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "receivables/allocation/entrypane.h"

namespace {

// DistributeToInvoices deducts what the rows before the active one keep, clears the rows from
// there on, and spreads the rest by the chosen method. Every new amount goes through
// DistributionRun::Pay, which takes the lock, writes the amount, sets the discount mark and
// updates an open editor. Pay may take 0 instead of the amount asked for, so the loops must reckon
// with its result. Amounts under 0.0001 count as zero, which absorbs rounding in the doubles.
constexpr double kDistZero = 0.0001;
constexpr int32_t kDistributedDiscount = fTrans_PromptDiscountTaken;

bool DistIsZero(double value) { return std::fabs(value) < kDistZero; }

struct DistributionRun {
  CEntryPane* grid;
  CList* rows;
  tDate date;
  tDistribMeth method;
  bool changed = false;
  bool tipShown = false;

  // Rows count from 0 and NthItem from 1. The result is null when the item is missing or is not a
  // transaction.
  CTransaction* Row(int32_t row) const { return dynamic_cast<CTransaction*>(rows->NthItem(row + 1)); }
  double Outstanding(int32_t row) const { return grid->OutStandingAtDate(Row(row), date); }

  // Pays the row p; answers what it took (0 when its lock was refused).
  double Pay(int32_t row, double p) {
    CTransaction* invoice = Row(row);
    if (!invoice) return 0;
    // A zero amount needs no lock, so a row can be set to 0 even while another holder has it.
    if (!DistIsZero(p) && !grid->TryLockInvoiceAtIndex(row)) {
      platform::Beep();
      if (method == kDistributeSmart && !tipShown && gFormHooks.displayCoachTipAsync) {
        gFormHooks.displayCoachTipAsync("Can't use smart distribute because another user is locking one of the invoices",
                                        0);
        tipShown = true;
      }
      p = 0;
    }
    invoice->WPayAmount(p);
    const tDate expires = invoice->RPromptDiscountDueDate();
    // The mark is cleared first and earned anew: it needs a discount amount, a date no later than
    // the due date, and a payment equal to the whole outstanding sum. Lowering a payment therefore
    // removes it.
    int32_t flags = invoice->RFlags() & ~kDistributedDiscount;
    if (invoice->RPromptPaymentGross() > 0 && invoice->RGross() > 0 && expires != 0 && date <= expires &&
        std::fabs(p - Outstanding(row)) < kDistZero)
      flags |= kDistributedDiscount;
    invoice->WFlags(flags);
    changed = true;
    // The open editor has its own copy of the text, which would still show the old amount if only
    // the invoice changed.
    if (grid->ActiveCell().v == row && grid->ActiveCell().h == CEntryPane::kPayColumn) {
      if (CAdHocText* editor = grid->CurrentEditor()) {
        Str255 text;
        NumberFormatter().FmtFtoP(1, p, text);
        editor->SetTextPtr(reinterpret_cast<const char*>(text + 1), text[0]);
        editor->SelectAll();
      }
    }
    return p;
  }
};

}  // namespace

void DistributeToInvoices(tDistribMeth method, double amount, CEntryPane* grid, CList* rows, tDate date) {
  if (!grid || !rows) return;
  grid->NoteAllRowsChanged();
  const int32_t count = rows->GetNumItems();
  DistributionRun run{grid, rows, date, method};
  const int32_t active = grid->ActiveCell().v;
  const int32_t first = active >= 0 && active < count ? active : 0;

  // This can fall below zero when the earlier rows already hold more than the sum; the later rows
  // are then cleared and nothing is distributed.
  double remaining = amount;
  for (int32_t row = 0; row < first; ++row)
    if (CTransaction* invoice = run.Row(row)) remaining -= invoice->RPayAmount();
  for (int32_t row = first; row < count; ++row) {
    CTransaction* invoice = run.Row(row);
    if (!invoice || invoice->RPayAmount() == 0) continue;
    invoice->WPayAmount(0);
    invoice->WFlags(invoice->RFlags() & ~kDistributedDiscount);
    run.changed = true;
  }

  if (remaining >= 0 && (method == kDistributeInOrder || method == kDistributeInOrderNoCredits)) {
    // Taking a credit raises what remains. With 100 to spread over 60, -20 and 80, the rows get
    // 60, -20 and 60: the remainder goes to 40, back up to 60, then to 0, and the loop stops.
    for (int32_t row = first; row < count; ++row) {
      const double os = run.Outstanding(row);
      double p = 0;
      if (method == kDistributeInOrder)
        p = os > 0 ? std::min(os, remaining) : os;
      else
        p = os > 0 && os > remaining ? remaining : (os < -kDistZero ? 0 : os);
      remaining -= run.Pay(row, p);
      if (DistIsZero(remaining)) break;
    }
  } else if (remaining >= 0 && method == kDistributeSmart) {
    double debits = 0, credits = 0, total = 0;
    for (int32_t row = first; row < count; ++row) {
      CTransaction* invoice = run.Row(row);
      if (!invoice) continue;
      const double os = run.Outstanding(row);
      if (invoice->RGross() - invoice->RAmtPaid() >= 0)
        debits += os;
      else
        credits -= os;
      total += os;
    }
    // Take debits of 150 and credits of 50. A sum of 200 covers the debits, so 150 is paid and no
    // credit used. A sum of 120 pays 150 with 30 of credit. A sum of 70 is less than the total of
    // 100, so all 50 of credit is used and 120 is paid.
    double invoiceBudget = 0, creditBudget = 0;
    if (debits <= remaining) {
      invoiceBudget = debits;
    } else if (total <= remaining) {
      invoiceBudget = debits;
      creditBudget = debits - remaining;
    } else {
      invoiceBudget = remaining + credits;
      creditBudget = credits;
    }
    double net = 0;
    for (int32_t row = first; row < count; ++row) {
      const double os = run.Outstanding(row);
      double p = 0;
      if (os >= 0) {
        p = std::min(os, invoiceBudget);
        if (p < kDistZero) continue;
        p = run.Pay(row, p);
        // Only what was taken leaves the budget, so the share of a row whose lock was refused goes
        // on to later invoices.
        invoiceBudget -= p;
      } else {
        // Credits are negative and the budget positive: the larger of the two negatives takes no
        // more credit than is left, and adding it back shrinks the budget.
        p = std::max(os, -creditBudget);
        if (DistIsZero(p)) continue;
        p = run.Pay(row, p);
        creditBudget += p;
      }
      net += p;
    }
    // The invoice budget counted on credits; one another window holds was not taken, and
    // the invoices would get more than the sum. The last ones paid give the excess back.
    for (int32_t row = count - 1; row >= first && net - remaining >= kDistZero; --row) {
      CTransaction* invoice = run.Row(row);
      const double pay = invoice ? invoice->RPayAmount() : 0;
      if (pay <= 0) continue;
      const double cut = std::min(pay, net - remaining);
      run.Pay(row, pay - cut);
      net -= cut;
    }
  }
  if (run.changed) grid->Refresh();
}
