// A document for the tax return tests: the generated book's chart with tax control
// accounts (2200 received, 2210 paid) and a holding account (2300), tax codes "G" (15 %),
// "Z" (0 %) and "*", and a cycle of three months ending on the last day of the current
// period. Transactions are written already posted, with their tax on the lines (the book
// generator's writers), so that each case states exactly what the return counts.
#pragma once

#include <string>
#include <vector>

#include "foundation/core/country.h"
#include "lists/reports/device/report.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/payments.h"
#include "model/transactions/systemlines.h"
#include "posting/addrecord.h"
#include "posting/checks/doclog.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "setup/tax/gsttab.h"
#include "setup/tax/taxreturn.h"

namespace qs_test {

using TaxLineSpec = BookTaxLine;

class TaxReturnFixture : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    BookOptions options;
    options.transactions = 0;
    book = GenerateBook(options);
    AddAccount("2200", TwoLetterCode("CL"), TwoLetterCode("GR"), "", &book);
    AddAccount("2210", TwoLetterCode("CA"), TwoLetterCode("GP"), "", &book);
    AddAccount("2300", TwoLetterCode("CL"), 0, "", &book);
    {
      // Only the cases' own codes.
      StSessionTransaction operation(25);
      CSelection* rates = CSelection::New(kTaxRateFile, "");
      rates->AllRecords();
      rates->DeleteSelection();
      rates->Dispose();
    }
    AddRate("G", 15, "2200", "2210");
    AddRate("Z", 0, "2200", "2210");
    AddRate("*", 0, "", "");
    ASSERT_TRUE(gTaxTab != nullptr);
    gTaxTab->ReadTaxRates();
    end = gPeriods.REndDate(gPeriods.CurrentPeriod());
    SetCycle(0, end, 3, false, false);
    {
      StSessionTransaction operation(25);
      Str255 code;
      StdToP("2300", code);
      gGlobals.SetText(6, tGlobalText{268, 14}, code);
      Records().JournalGlobals();
    }
  }

  static void AddRate(const std::string& code, double rate, const std::string& received,
                      const std::string& paid) {
    AddTaxCode(code, rate, received, paid);
  }

  static void SetCycle(int16_t number, tDate cycleEnd, int8_t months, bool incomeInvoice,
                       bool expensesInvoice) {
    StSessionTransaction operation(25);
    WriteGSTCycle({number, cycleEnd, months, incomeInvoice, expensesInvoice});
    Records().JournalGlobals();
  }

  static uint32_t Trans(const std::string& type, const std::string& ref, tDate date,
                        const std::vector<TaxLineSpec>& lines, int32_t flags = 0,
                        const std::string& currency = "") {
    return AddTaxTransaction(type, ref, date, lines, flags, currency);
  }
  static uint32_t Pay(uint32_t invoice, uint32_t cash, double amount, tDate date, int16_t cycle = 0) {
    return AddPayment(invoice, cash, amount, date, cycle);
  }

  static int16_t TaxCycleOf(uint32_t seq) {
    int16_t cycle = 0;
    ReadRecord<CTransaction>(kTransactionFile, seq, [&](CTransaction& t) { cycle = t.RGSTCycle(); });
    return cycle;
  }

  // Runs the current cycle's report into a recording device.
  bool Run(CGSTTab& table, double& total, CReport& report, int32_t options = 0) {
    const tGSTCycle c = ReadGSTCycle();
    bool marked = false;
    tRGParams params;
    params.flags = uint16_t(options);
    return Internal_RunGSTReport(&report, params, false, &table, &total, GSTCandidates(c.end),
                                 c.number, &marked);
  }

  static const CGSTTabEntry* Entry(const CGSTTab& table, const std::string& key) {
    for (const auto& e : table.Entries())
      if (e.key == key) return &e;
    return nullptr;
  }

  // The newest finalise's log record, decoded (a failure when there is none).
  static tGSTLogValues LastFinalisedCycle() {
    Str255 i1, i2, i3;
    tGSTLogValues logged;
    EXPECT_TRUE(gLog->GetLastLogInfo(MakeFourCC("gstf"), i1, i2, i3));
    EXPECT_TRUE(DecodeGSTLogRecord(PToStd(i1), PToStd(i2), PToStd(i3), logged));
    return logged;
  }

  // The figures of each entry of `want` that counted anything, as `got` holds them.
  static void ExpectSameFigures(const CGSTTab& want, const CGSTTab& got, const std::string& where) {
    for (const CGSTTabEntry& e : want.Entries()) {
      if (e.receivedCount == 0 && e.paidCount == 0) continue;
      const CGSTTabEntry* r = Entry(got, e.key);
      ASSERT_NE(r, nullptr) << e.key << where;
      EXPECT_NEAR(r->receivedPrimary, e.receivedPrimary, 1e-6) << e.key << where;
      EXPECT_NEAR(r->receivedNet, e.receivedNet, 1e-6) << e.key << where;
      EXPECT_NEAR(r->paidPrimary, e.paidPrimary, 1e-6) << e.key << where;
      EXPECT_NEAR(r->paidNet, e.paidNet, 1e-6) << e.key << where;
      EXPECT_EQ(r->receivedCount, e.receivedCount) << e.key << where;
      EXPECT_EQ(r->paidCount, e.paidCount) << e.key << where;
    }
  }

  Book book;
  tDate end = 0;
};

}  // namespace qs_test
