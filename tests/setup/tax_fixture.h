// A document for the tax return tests: the generated book's chart with tax control
// accounts (2200 received, 2210 paid) and a holding account (2300), tax codes "G" (15 %),
// "Z" (0 %) and "*", and a cycle of three months ending on the last day of the current
// period. Transactions are written already posted, with their tax on the lines, so that
// each case states exactly what the return counts.
#pragma once

#include <string>
#include <vector>

#include "foundation/core/country.h"
#include "lists/reports/report.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/payments.h"
#include "model/transactions/systemlines.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "setup/tax/gsttab.h"
#include "setup/tax/taxreturn.h"

namespace qs_test {

struct TaxLineSpec {
  std::string code;
  double net = 0, tax = 0;
  std::string account = "4000-";
  double expensed = 0;
};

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
    AddRecord<CTaxRate>(kTaxRateFile, [&](CTaxRate& r) {
      Str255 text;
      StdToP(code, text);
      r.WCode(text);
      r.WRate1(rate);
      r.WRate2(rate);
      r.WType(kTaxValueAdded);
      StdToP(received, text);
      r.WAccountIn(text);
      StdToP(paid, text);
      r.WAccountEx(text);
    });
  }

  static void SetCycle(int16_t number, tDate cycleEnd, int8_t months, bool incomeInvoice,
                       bool expensesInvoice) {
    StSessionTransaction operation(25);
    WriteGSTCycle({number, cycleEnd, months, incomeInvoice, expensesInvoice});
    Records().JournalGlobals();
  }

  // A posted transaction with tax lines; sales types put the net in Credit, purchases in Debit.
  uint32_t Trans(const std::string& type, const std::string& ref, tDate date,
                 const std::vector<TaxLineSpec>& lines, int32_t flags = 0,
                 const std::string& currency = "", double grossOverride = -1e9) {
    const bool purchase = type[0] == 'C' && (type[1] == 'I' || type[1] == 'P');
    double gross = 0, tax = 0;
    for (const auto& l : lines) {
      gross += l.net + l.tax;
      tax += l.tax;
    }
    if (grossOverride > -1e8) gross = grossOverride;
    StSessionTransaction operation(25);
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* t = new CTransaction;
    t->IRecord(selection);
    t->New();
    Str255 p;
    StdToP(type, p);
    t->WType(p);
    StdToP(ref, p);
    t->WOurRef(p);
    t->WTransDate(date);
    t->WPeriod(int16_t(gPeriods.CurrentPeriod()));
    t->WGross(gross);
    t->WGSTAmount(tax);
    t->WFlags(flags);
    StdToP(currency, p);
    t->WCurrency(p);
    StdToP("P", p);
    t->WStatus(p);
    CSelection* lineSelection = CSelection::New(kDetailFile, "");
    auto* details = new CSubFile;
    details->ISubFile(lineSelection, kDetailFile);
    const uint16_t shortType = uint16_t((uint8_t(type[0]) << 8) | uint8_t(type[1]));
    for (const auto& l : lines) {
      Str255 account, code;
      StdToP(l.account, account);
      StdToP(l.code, code);
      CDetail* line = AddSimpleLine(*details, account, purchase ? l.net : 0, purchase ? 0 : l.net,
                                    l.tax, l.net + l.tax, code, shortType,
                                    int16_t(gPeriods.CurrentPeriod()));
      line->WExpensedTax(l.expensed);
    }
    const uint32_t sequence = WriteTransactionAndDetails(*t, *details);
    details->DisposeAll();
    lineSelection->Dispose();
    t->Dispose();
    selection->Dispose();
    return sequence;
  }

  static uint32_t Pay(uint32_t invoice, uint32_t cash, double amount, tDate date, int16_t cycle = 0) {
    tPaymentLink link;
    link.invoice = int32_t(invoice);
    link.cash = int32_t(cash);
    link.date = date;
    link.amount = amount;
    link.gstCycle = cycle;
    StSessionTransaction operation(25);
    return AddPaymentLink(link);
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
    return Internal_RunGSTReport(&report, {options, 0}, false, &table, &total, GSTCandidates(c.end),
                                 c.number, &marked);
  }

  static const CGSTTabEntry* Entry(const CGSTTab& table, const std::string& key) {
    for (const auto& e : table.Entries())
      if (e.key == key) return &e;
    return nullptr;
  }

  Book book;
  tDate end = 0;
};

}  // namespace qs_test
