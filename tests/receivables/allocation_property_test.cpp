// Random books (debtors, a head office with a branch, a creditor, a debtor in a foreign
// currency, credit notes, prompt-payment terms) and random receipts and payments allocated
// through the grid's own operations: typed pay amounts, clicks on the outstanding amount
// and in the write-off and discount boxes, date changes and each distribution method from
// a random active row; each saved through the entry window, made and posted by the
// receipt routines. After every step the books and the payments must be sound. Seeds are
// logged (QS_PROPERTY_SEED repeats one); a failure is shrunk to the fewest steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "helpers/trnsavefill.h"
#include "model/transactions/transaction.h"
#include "posting/oracles.h"
#include "receivables/allocation/distribute.h"
#include "receivables/allocation_fixture.h"
#include "receivables/property.h"

namespace qs_test {
namespace {

constexpr tDate kPropertyDay = 86400;

class AllocationProperty : public AllocationTest {
 protected:
  void Fresh() {
    AllocationTest::TearDown();
    std::filesystem::remove_all(folder.Path(""));
    std::filesystem::create_directories(folder.Path(""));
    AllocationTest::SetUp();
  }

  static double Cents(std::mt19937& random, int from, int to) { return (from + int(random() % uint32_t(to - from))) / 100.0; }

  void MakeBook(std::mt19937& random) {
    AddCustomer("HQ.", "1100", "");
    AddCustomer("HQ.B1", "1100", "");
    Str255 text;
    StdToP("6950", text);
    WriteTransText(tTransSettingId::kDIDiscountWriteOff, text);
    WriteTransText(tTransSettingId::kCIDiscountWriteOff, text);
    StdToP("6900", text);
    WriteTransText(tTransSettingId::kCIWriteOff, text);
    const char* names[] = {"ACME", "HQ.", "HQ.B1", "SUPP", "EURO"};
    for (int n = 0; n < 14; ++n) {
      const std::string name = names[random() % 5];
      double gross = Cents(random, 1000, 50000);
      if (random() % 5 == 0 && name != "EURO") gross = -gross / 4;
      const tDate date = today - tDate(random() % 20) * kPropertyDay;
      const std::string reference = "R" + std::to_string(n);
      if (name == "EURO") {
        AddPostedInvoice({reference, name, "1150", gross, 0, false, "EUR", 2.5, date});
        continue;
      }
      const bool discounted = gross > 0 && random() % 3 == 0;
      Invoice(reference, name, gross, date, discounted ? std::round(gross * 95) / 100 : 0,
              today + tDate(int(random() % 10) - 3) * kPropertyDay);
    }
  }

  // One receipt or payment through the grid; what was done, for the trace.
  std::string Step(std::mt19937& random) {
    const char* names[] = {"ACME", "HQ.", "SUPP", "EURO"};
    const std::string name = names[random() % 4];
    const char* type = name == "SUPP" ? "CP" : "CR";
    std::string did = std::string(type) + " " + name + ":";
    OpenFor(type, name);
    if (!grid || !form->payingInvoices || grid->rows == 0) {
      CloseForm();
      return did + " nothing to pay";
    }
    const int ops = 1 + int(random() % 6);
    for (int op = 0; op < ops; ++op) {
      const int32_t row = int32_t(random() % uint32_t(grid->rows));
      const tDate date = tDate(form->GetDate(trnitem::kDate));
      switch (random() % 4) {
        case 0: {
          const double fractions[] = {0.3, 0.5, 1.0, 1.2};
          const double os = grid->OutStandingAtDate(Row(row), date);
          const double amount = std::round(os * fractions[random() % 4] * 100) / 100;
          Type(row, std::to_string(amount));
          did += " type " + std::to_string(amount) + "@" + std::to_string(row);
          break;
        }
        case 1: {
          const int16_t columns[] = {CEntryPane::kOutstandingColumn, CEntryPane::kWriteOffColumn,
                                     CEntryPane::kDiscountColumn};
          const int16_t column = columns[random() % 3];
          Click(row, column);
          did += " click " + std::to_string(column) + "@" + std::to_string(row);
          break;
        }
        case 2: {
          const tDate moved = today + tDate(int(random() % 8) - 2) * kPropertyDay;
          form->SetDate(trnitem::kDate, int32_t(moved));
          grid->ValidateForDate(moved);
          did += " date " + std::to_string((int64_t(moved) - int64_t(today)) / int64_t(kPropertyDay));
          break;
        }
        default: {
          const tDistribMeth method = tDistribMeth(random() % 3);
          double owed = 0;
          for (int32_t n = 0; n < grid->rows; ++n) owed += std::max(0.0, grid->OutStandingAtDate(Row(n), date));
          const double amount = std::round(owed * (random() % 120) ) / 100;
          grid->activeCell = random() % 2 ? kNoCell : LongPoint{row, CEntryPane::kPayColumn};
          DistributeToInvoices(method, amount, grid, grid->List(), date);
          grid->activeCell = kNoCell;
          did += " distribute " + std::to_string(method) + " " + std::to_string(amount);
        }
      }
    }
    form->SumColumns();
    const double gross = std::round(form->sums[3] * 100) / 100;
    form->SetFloat(trnitem::kGross, gross);
    const bool saved = Accept(form);
    did += saved ? " saved " + std::to_string(gross) : " refused";
    CloseForm();
    return did;
  }

  // The fault found after the steps of the seed; empty when the books stayed sound.
  std::string Run(uint32_t seed, int steps, std::string* trace) {
    Fresh();
    std::mt19937 random(seed);
    MakeBook(random);
    std::string faults = Joined(BookFaults()) + Joined(PaymentFaults());
    if (!faults.empty()) return "the book as made: " + faults;
    for (int step = 0; step < steps; ++step) {
      const std::string did = Step(random);
      *trace += "\n  " + did;
      faults = Joined(BookFaults()) + Joined(PaymentFaults());
      if (!faults.empty()) return "after step " + std::to_string(step) + ": " + faults;
    }
    return "";
  }

  const tDate today = CurrentDate();
};

TEST_F(AllocationProperty, ReceiptsAndPaymentsAllocatedThroughTheGridKeepTheBooksSound) {
  const PropertyRun run = [this](uint32_t seed, int steps, std::string* trace) { return Run(seed, steps, trace); };
  for (uint32_t seed : PropertySeeds(2)) CheckPropertySeed(seed, 10, run);
}

}  // namespace
}  // namespace qs_test
