// An earlier overpayment allocated in the real program over a generated book in a document
// file: ACME has two open invoices (100.00 and 80.00) and two earlier overpayments (20.00
// and 30.00). A receipt typed for ACME in the entry window opens the chooser over both;
// Allocate opens the mini receipt on the first, Distribute spreads it, OK allocates it and
// the chooser comes back with what is left, which is cancelled. The document read after
// the program quit holds the allocation and its books are sound.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/ledgers/periods.h"
#include "model/transactions/payments.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "transactions/list/transsettings.h"

namespace qs_program {
namespace overpayment_program {

using namespace trnform_program;

constexpr char kBooks[] = "^Generated Books$";
constexpr char kChooser[] = "^Previous Overpayment for Debtor$";
constexpr char kMini[] = "^Allocate Overpayment to Invoices$";
// The mini receipt's Distribute button, from the window's bottom left.
constexpr int kDistributeX = 66, kDistributeFromFoot = 67;
// The entry window's box that gives a receipt a name (item 42).
constexpr int kWithNameX = 18;

class OverpaymentProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [] {
      gPeriods.Data()->OpenCount = 15;
      CSession::WriteGlobals(kPeriodsArea);
      qs_test::MakeReceiptBook();
      Str255 text;
      StdToP("1000", text);
      WriteTransText(tTransSettingId::kBankForReceipts, text);
      WriteTransText(tTransSettingId::kPreferredBank, text);
      const tDate today = CurrentDate();
      qs_test::AddPostedInvoice({"A1", "ACME", "1100", 100, 0, false, "", 0, today - 10 * 86400});
      qs_test::AddPostedInvoice({"A2", "ACME", "1100", 80, 0, false, "", 0, today - 5 * 86400});
      for (const auto& [reference, gross] : std::vector<std::pair<std::string, double>>{{"R20", 20}, {"R30", 30}}) {
        StSessionTransaction batch(22);
        const uint32_t cash = qs_test::AddCashHeader(reference, "ACME", gross);
        qs_test::Entry entry(reference, "ACME", gross);
        std::string refusal;
        EXPECT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, qs_test::ReceiptConf(), true, &refusal))
            << refusal;
      }
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
    });
  }

  // A click on the window's point counted from its bottom left.
  static void ClickFromFoot(const std::string& window, int atX, int fromFoot) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + height - fromFoot);
  }
};

TEST_F(OverpaymentProgram, AReceiptForADebtorWithOverpaymentsAllocatesTheChosenOneThroughTheMiniReceipt) {
  auto program = Start({document_});
  ASSERT_FALSE(WindowOf(*program, kBooks).empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);
  const std::string list = ListOnTab(*program, kReceiptsRow, 2, kBooks);
  ASSERT_FALSE(list.empty());
  const std::string entry = NewFromList(*program, list);
  ASSERT_FALSE(entry.empty()) << "New opened no receipt";
  // The name box ticked, the name field takes the code.
  ClickContent(entry, kWithNameX, kNameY);
  ClickContent(entry, kNameX, kNameY);
  RunProgram({"xdotool", "type", "--delay", "60", "ACME"});
  Keys(entry, {"Tab"});

  const std::string chooser = WindowOf(*program, kChooser);
  if (chooser.empty()) ScreenshotOf("overpayment-no-chooser", 0, 0, 1280, 800);
  ASSERT_FALSE(chooser.empty()) << "the chooser did not open: " << ShownTitles();
  ASSERT_TRUE(Drawn(chooser));
  ShotOf(chooser, "chooseop-two-overpayments");
  // Allocate, the default, takes the first row: the 20.00.
  Keys(chooser, {"KP_Enter"});

  const std::string mini = WindowOf(*program, kMini);
  ASSERT_FALSE(mini.empty()) << "the mini receipt did not open: " << ShownTitles();
  // The date field's caret blinks: the window is looked at once it has settled otherwise.
  Drawn(mini);
  qs_gui::SpinFor(0.5);
  ShotOf(mini, "receivemini-opened");
  ClickFromFoot(mini, kDistributeX, kDistributeFromFoot);
  qs_gui::SpinFor(1);
  ShotOf(mini, "receivemini-distributed");
  Keys(mini, {"KP_Enter"});
  ASSERT_TRUE(Gone(*program, kMini)) << "OK left the mini receipt open";

  // The 30.00 is offered again; cancelled, the receipt is closed unsaved.
  const std::string again = WindowOf(*program, kChooser);
  ASSERT_FALSE(again.empty()) << "the chooser did not come back: " << ShownTitles();
  ShotOf(again, "chooseop-one-left");
  Keys(again, {"Escape"});
  ASSERT_TRUE(Gone(*program, kChooser)) << "Escape left the chooser open";
  CloseWithoutSaving(*program, entry);
  Quit(program);

  ReadStored(document_, [] {
    double paid = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p;
      if (PToStd(t.ROurRef(p)) == "A1") paid = t.RAmtPaid();
    });
    EXPECT_NEAR(paid, 20, 0.001) << "the oldest invoice took the 20.00";
    std::vector<double> left;
    qs_test::Walk<CPayment>(kPaymentsFile, [&](CPayment& payment, CSelection&) {
      if (IsOverpaymentID(payment.RInvoice())) left.push_back(payment.RGross());
    });
    EXPECT_EQ(left, std::vector<double>{30});
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
  });
}

}  // namespace overpayment_program
}  // namespace qs_program
