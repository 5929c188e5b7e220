// Random books (debtors, a head office with a branch, credit notes, prompt-payment terms)
// with random earlier overpayments, allocated through the chooser and the mini receipt as
// the user does: a random overpayment chosen, pay amounts typed into the grid, clicks on
// the outstanding amount and in the write-off box, date changes, each distribution method,
// then OK (a partial allocation continued, an over-allocation cancelled). After every step
// the books and the payments must be sound. Seeds are logged (QS_PROPERTY_SEED repeats
// one); a failure is shrunk to the fewest steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "receivables/minireceipt_fixture.h"
#include "receivables/property.h"
#include "support/pstr.h"
#include "transactions/list/transsettings.h"

namespace qs_test {
namespace {

// Builds a random book, then repeats two moves: Step makes or allocates an overpayment, and Run
// looks for faults, stopping at the first. The random choices come from one generator seeded per
// run, so the same seed and step count repeat the same sequence. Step queues its window callbacks
// in loop.steps before calling the allocation routine, because that call does not return until the
// windows it opens are closed. The texts returned by Step form the trace, from which the test also
// counts allocations.
constexpr tDate kOverpaidDay = 86400;

class OverpaymentProperty : public MiniReceiptFixture {
 protected:
  void Fresh() {
    MiniReceiptFixture::Fresh();
    WriteTransText(tTransSettingId::kDIWriteOff, P("6900"));
    WriteTransText(tTransSettingId::kDIDiscountWriteOff, P("6950"));
    // Says yes to the write-off question without a window; the two accounts it would need are
    // already set above.
    gReceiveConfSimple = [](int16_t) { return true; };
  }

  static double Cents(std::mt19937& random, int from, int to) {
    // The upper bound is excluded: 1000 and 40000 give 10.00 to 399.99. The bounds must differ, as
    // equal ones would take a remainder by zero.
    return (from + int(random() % uint32_t(to - from))) / 100.0;
  }

  void MakeBook(std::mt19937& random) {
    AddCustomer("HQ.", "1100", "");
    AddCustomer("HQ.B1", "1100", "");
    const char* names[] = {"ACME", "HQ.", "HQ.B1"};
    for (int n = 0; n < 10; ++n) {
      const std::string name = names[random() % 3];
      double gross = Cents(random, 1000, 40000);
      // A draw of 0 turns 200.00 into a credit of -50.00, which the terms below then skip.
      if (random() % 5 == 0) gross = -gross / 4;
      const tDate date = today - tDate(random() % 20) * kOverpaidDay;
      const uint32_t sequence = AddPostedInvoice({"I" + std::to_string(n), name, "1100", gross, 0, false, "", 0, date});
      if (sequence && gross > 0 && random() % 3 == 0)
        ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
          // Rounded to whole cents: 33.33 gives round(3166.35) / 100 = 31.66. The due date below
          // runs from three days ago to six days ahead, so some discounts have already lapsed.
          t.WPromptPaymentGross(std::round(gross * 95) / 100);
          t.WPromptDiscountDueDate(today + tDate(int(random() % 10) - 3) * kOverpaidDay);
        });
    }
  }

  // One step: a new overpayment, or one allocated through the windows; what was done.
  std::string Step(std::mt19937& random, int step) {
    const char* names[] = {"ACME", "HQ."};
    const std::string name = names[random() % 2];
    // With nothing to allocate the step has to make an overpayment, whatever was drawn.
    if (random() % 3 == 0 || OverpaymentsOf(name).empty()) {
      const double gross = Cents(random, 1000, 30000);
      MakeOverpayment("P" + std::to_string(step), name, gross);
      return name + ": overpaid " + std::to_string(gross);
    }
    std::string did = name + ":";
    InvoiceRows invoices;
    invoices.Load(name);
    loop.steps.push_back([&] {
      auto* chooser = dynamic_cast<CChooseOP*>(Top());
      if (!chooser) return;
      CRecordList* list = chooser->pane->list;
      // An empty list would make the divisor zero, hence at least 1.
      const int32_t row = int32_t(random() % uint32_t(std::max<int32_t>(list->rows, 1)));
      list->SetSelect(row, false, true);
      did += " chose " + std::to_string(row);
      chooser->DoCommand(kItemMessage | CChooseOP::kAllocate);
    });
    loop.steps.push_back([&] {
      auto* form = dynamic_cast<CReceiveMini*>(Top());
      if (!form) return;
      CEntryPane* grid = form->Grid();
      const int ops = 1 + int(random() % 5);
      for (int op = 0; op < ops && grid && grid->rows > 0; ++op) {
        const int32_t row = int32_t(random() % uint32_t(grid->rows));
        const tDate date = tDate(form->GetDate(CReceiveMini::kDate));
        switch (random() % 4) {
          case 0: {
            // On 100.00 outstanding these type 30, 50, 100 or 120; the last goes beyond the
            // invoice.
            const double fractions[] = {0.3, 0.5, 1.0, 1.2};
            const double os = grid->OutStandingAtDate(grid->Invoice(row), date);
            const double amount = std::round(os * fractions[random() % 4] * 100) / 100;
            TypeInGrid(grid, row, std::to_string(amount));
            did += " type " + std::to_string(amount) + "@" + std::to_string(row);
            break;
          }
          case 1: {
            const int16_t column = random() % 2 ? CEntryPane::kOutstandingColumn : CEntryPane::kWriteOffColumn;
            ClickInGrid(grid, row, column);
            did += " click " + std::to_string(column) + "@" + std::to_string(row);
            break;
          }
          case 2: {
            // The cast to int keeps the offset signed, giving two days back to five ahead.
            const tDate moved = today + tDate(int(random() % 8) - 2) * kOverpaidDay;
            form->SetDate(CReceiveMini::kDate, int32_t(moved));
            form->ExitTextField(CReceiveMini::kDate);
            did += " date " + std::to_string((int64_t(moved) - int64_t(today)) / int64_t(kOverpaidDay));
            break;
          }
          default: {
            const int16_t method = int16_t(1 + random() % 3);
            form->SelectMenuItem(CReceiveMini::kMethod, method);
            form->ItemHit(CReceiveMini::kDistribute);
            did += " distribute " + std::to_string(method - 1);
          }
        }
        form->ItemHit(CReceiveMini::kGrid);
      }
      if (grid && grid->CurrentEditor() && !grid->CurrentEditor()->Exit()) did += " (typed amount refused)";
      form->DoCommand(kItemMessage | CReceiveMini::kOK);
      // A form still standing did not accept OK and would keep the window loop waiting, so it is
      // cancelled.
      if (!Disposed(form)) {
        did += " cancelled";
        form->DoCommand(kItemMessage | CReceiveMini::kCancel);
      }
    });
    Str255 code;
    StdToP(name, code);
    const bool made = CheckForAndProcessOutstandingOverPayment(nullptr, code, invoices.list, invoices.rows);
    // A callback whose window did not open is still queued here. It refers to this call's locals
    // and must not run in the next step.
    loop.steps.clear();
    return did + (made ? " -> allocated" : " -> not allocated");
  }

  std::string Run(uint32_t seed, int steps, std::string* trace) {
    Fresh();
    std::mt19937 random(seed);
    MakeBook(random);
    std::string faults = Faults();
    if (!faults.empty()) return "the book as made: " + faults;
    for (int step = 0; step < steps; ++step) {
      *trace += "\n  " + Step(random, step);
      faults = Faults();
      if (!faults.empty()) return "after step " + std::to_string(step) + ": " + faults;
    }
    return "";
  }

  // Read once, so invoice dates and date changes count from the same day throughout.
  const tDate today = CurrentDate();
};

TEST_F(OverpaymentProperty, OverpaymentsAllocatedThroughTheMiniReceiptKeepTheBooksSound) {
  const PropertyRun run = [this](uint32_t seed, int steps, std::string* trace) { return Run(seed, steps, trace); };
  int allocated = 0;
  for (uint32_t seed : PropertySeeds(2)) {
    const std::string trace = CheckPropertySeed(seed, 10, run);
    // The text "-> not allocated" does not contain the searched one, so refused steps are not
    // counted.
    for (size_t at = trace.find("-> allocated"); at != std::string::npos; at = trace.find("-> allocated", at + 1))
      ++allocated;
  }
  // Refusing every allocation would also keep the books sound, so at least one must succeed.
  EXPECT_GT(allocated, 0) << "some overpayment was allocated";
}

}  // namespace
}  // namespace qs_test
