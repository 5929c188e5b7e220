// The tax amount override window in the real program over the sample company, made a
// Canadian document with a second tax code R (5 %): a new purchase invoice from BOLT with a
// line on each code, the tax footer clicked, the override window up with one row per code
// (R first, the later code of the table), R's amount typed over, OK. The invoice saved, the
// document read back holds its lines untaxed and one override line per code with the
// amounts given; the invoice's tax total shows the typed amounts. Pictures of the entry window and the override window land in the build
// folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

#include "app/document/globals.h"
#include "foundation/core/country.h"
#include "gui/transactions/trnform_program.h"
#include "model/ledgers/taxtable.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"

namespace qs_program {
namespace trnform_program {
namespace {

// The entry window's OK and the tax footer: the total row under the tax column.
constexpr int kEntryOKX = 755, kEntryOKY = 536;
constexpr int kTaxFooterX = 650, kTaxFooterY = 438;
constexpr char kOverrideWindow[] = "^Override Tax$";

class TaxOverrideProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    // Canada overrides tax; R is a second code beside the sample's G.
    ChangeStored(document_, [] {
      {
        StSessionTransaction operation(46);
        gGlobals.SetByte(5, 27, uint8_t('C'));
        if (gDocCountrySettings) gDocCountrySettings->letter = 'C';
        Records().JournalGlobals();
      }
      qs_test::AddTaxCode("R", 5, "2100", "1300");
    });
  }
};

TEST_F(TaxOverrideProgram, TheTaxFooterOpensTheOverrideWithARowPerCodeAndOKKeepsTheTypedAmount) {
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kPurchaseInvoicesRow, kPurchaseInvoices);
  ASSERT_FALSE(list.empty());
  const std::string invoice = NewFromList(*program, list);
  ASSERT_FALSE(invoice.empty());
  ClickContent(invoice, kNameX, kNameY);
  RunProgram({"xdotool", "type", "--delay", "60", "BOLT"});
  Keys(invoice, {"Tab"});
  // Rent (6000) at G, 15 % of 100; power (6100) with its code typed over as R, 5 % of 200.
  ClickContent(invoice, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", "6000"});
  Keys(invoice, {"Tab", "Tab"});
  TypeInCell(invoice, "100");
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "G");
  Keys(invoice, {"Tab", "Tab", "Return"});
  ASSERT_TRUE(SpinUntil([&] { return LinesEnd(invoice) == 2; }, kLoadedSeconds));
  RunProgram({"xdotool", "type", "--delay", "60", "6100"});
  Keys(invoice, {"Tab", "Tab"});
  TypeInCell(invoice, "200");
  Keys(invoice, {"Tab"});
  TypeInCell(invoice, "R");
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "10.00") << "R's tax";
  ShotOf(invoice, "setup-taxoverride-invoice");

  ClickContent(invoice, kTaxFooterX, kTaxFooterY);
  const std::string override = WindowOf(*program, kOverrideWindow, kLoadedSeconds);
  if (override.empty()) ShotOf(invoice, "setup-taxoverride-no-window");
  ASSERT_FALSE(override.empty()) << "the tax footer opened no override window";
  qs_gui::SpinFor(0.8);
  ShotOf(override, "setup-taxoverride-window");
  // Editing starts on the first row's amount: R's, the later code of the table.
  EXPECT_EQ(CopiedCell(override), "10.00");
  TypeInCell(override, "9.50");
  Keys(override, {"Tab"});
  EXPECT_EQ(CopiedCell(override), "G") << "the second row";
  Keys(override, {"Tab"});
  EXPECT_EQ(CopiedCell(override), "15.00");
  Keys(override, {"Tab"});
  qs_gui::SpinFor(0.5);
  ShotOf(override, "setup-taxoverride-typed");
  // Return in the grid moves on; Enter is the default button's.
  Keys(override, {"KP_Enter"});
  ASSERT_TRUE(Gone(*program, kOverrideWindow)) << "OK left the override window up";
  qs_gui::SpinFor(0.8);
  ShotOf(invoice, "setup-taxoverride-after");
  ClickContent(invoice, kEntryOKX, kEntryOKY);
  EXPECT_TRUE(Gone(*program, kEntryWindow)) << "OK left the invoice open";
  Quit(program);

  ReadStored(document_, [] {
    std::map<std::string, double> overrides;
    double linesTax = 0;
    uint32_t newest = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction&, CSelection& s) {
      newest = std::max(newest, uint32_t(s.SequenceNumber()));
    });
    int found = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      Str255 text;
      t.RType(text);
      if (uint32_t(s.SequenceNumber()) != newest || PToStd(text).rfind("CI", 0) != 0) return;
      ++found;
      auto* lines = new CSubFile;
      lines->ISubFile(CSelection::New(kDetailFile, "override lines"), kDetailFile);
      lines->ReadSubRecords(s.SequenceNumber());
      for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
        auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n));
        if (!line || line->TestFlags(kSystemLine)) continue;
        Str255 code;
        line->RTaxRate(code);
        if (line->TestFlags(kTaxOverrideLine))
          overrides[PToStd(code)] += line->RTax();
        else
          linesTax += line->RTax();
      }
      lines->DisposeAll();
    });
    ASSERT_EQ(found, 1) << "the newest transaction is no saved purchase invoice";
    ASSERT_EQ(overrides.size(), 2u);
    EXPECT_NEAR(overrides["R"], 9.50, 0.001);
    EXPECT_NEAR(overrides["G"], 15.00, 0.001);
    EXPECT_NEAR(linesTax, 0, 0.001) << "the typed lines carry no tax of their own";
  });
}

}  // namespace
}  // namespace trnform_program
}  // namespace qs_program
