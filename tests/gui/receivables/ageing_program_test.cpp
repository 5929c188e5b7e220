// Debtor ageing in the real program over a generated book in a document file: posted
// invoices of several debtors, some dated after the end of the current period. Enquiry >
// Aged Balances... opens the dialog, the cut-off box is ticked (the date offered is the
// period's end) and OK ages. The document read after the program quit has every debtor one
// bucket on, the invoices after the date still current, the count raised, the run in the
// log, and sound books.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "app/document/document.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "gui/transactions/trnform_program.h"
#include "model/document/docsettings.h"
#include "model/ledgers/periods.h"
#include "posting/checks/doclog.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "receivables/ageing_fixture.h"

namespace qs_program {
namespace ageing_program {

using namespace trnform_program;

constexpr char kAgeingBooks[] = "^Generated Books$";
constexpr char kAgeingDialog[] = "^Aged Balances$";
// The navigator's Enquiry menu and its Aged Balances... item, from the window's top left.
constexpr int kEnquiryMenuX = 318, kAgedBalancesItemY = 163;
// The cut-off box (item 6) in the dialog.
constexpr int kCutOffBoxX = 26, kCutOffBoxY = 122;

class AgeingProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [this] {
      gPeriods.Data()->OpenCount = 15;
      CSession::WriteGlobals(kPeriodsArea);
      InstallDocumentLogHooks();
      qs_test::MakeReceiptBook();
      std::mt19937 random(11);
      const tDate periodEnd = gPeriods.REndDate(gPeriods.CurrentPeriod());
      qs_test::AddRandomInvoices(random, 12, CurrentDate(), "G");
      // Three more after the period's end: they stay current.
      qs_test::AddRandomInvoices(random, 3, periodEnd + 20 * 86400, "L");
      cycle_ = DocSettings().agingCycle;
      expected_ = qs_test::AgedOnce(qs_test::StoredDebtors(), qs_test::KeptCurrent(periodEnd, cycle_));
      kept_ = qs_test::KeptCurrent(periodEnd, cycle_).size();
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
    });
  }

  int16_t cycle_ = 0;
  size_t kept_ = 0;
  qs_test::DebtorMap expected_;
};

TEST_F(AgeingProgram, AgedBalancesWithTheCutOffTickedAgesEveryDebtorAndKeepsLaterInvoicesCurrent) {
  ASSERT_GT(kept_, 0u) << "some debtors have invoices after the period's end";
  auto program = Start({document_});
  const std::string books = WindowOf(*program, kAgeingBooks);
  ASSERT_FALSE(books.empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);
  const std::string dialog = WindowFromMenu(*program, books, kEnquiryMenuX, kAgedBalancesItemY, kAgeingDialog,
                                            "ageing-enquiry-menu", "ageing-no-dialog");
  ASSERT_FALSE(dialog.empty()) << "Aged Balances... opened no dialog: " << ShownTitles();
  ASSERT_TRUE(Drawn(dialog));
  ShotOf(dialog, "aging-opened");
  {
    // The dialog has no menu bar: its content starts at the window's top.
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(dialog, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", dialog});
    ClickScreen(x + kCutOffBoxX, y + kCutOffBoxY);
  }
  qs_gui::SpinFor(0.5);
  ShotOf(dialog, "aging-cutoff-ticked");
  Keys(dialog, {"KP_Enter"});
  ASSERT_TRUE(Gone(*program, kAgeingDialog)) << "OK left the dialog open";
  EXPECT_TRUE(Alert(*program).empty()) << "the run told of a failure";
  Quit(program);

  ReadStored(document_, [this] {
    EXPECT_EQ(DocSettings().agingCycle, cycle_ + 1);
    EXPECT_EQ(qs_test::CompareDebtors(expected_, qs_test::StoredDebtors()), "");
    EXPECT_NE(gLog->GetLastAgedDate(), 0u);
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
  });
}

}  // namespace ageing_program
}  // namespace qs_program
