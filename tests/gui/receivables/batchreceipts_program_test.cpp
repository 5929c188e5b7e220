// Batch receipts in the real program over a generated book in a document file: ACME owes
// two invoices (100.00 and 80.00), BETA one (25.00). Command > Receive Payments... opens
// the window; ACME's code, Return (which moves on to the amount), 150.00, Distribute and
// Enter put the first receipt in the batch;
// ACME again is refused; invoice number B7 fills BETA's code, and its 25.00 goes in with
// the keypad's Enter; Return in the empty code field finishes, asking for the bank in the
// confirmation, whose OK records both. The document read
// after the program quit holds the receipts and its books are sound.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "app/document/document.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "transactions/list/transsettings.h"

namespace qs_program {
namespace batchreceipts_program {

using namespace trnform_program;

constexpr char kBooks[] = "^Generated Books$";
constexpr char kReceive[] = "^Batch Debtor Receipts$";
constexpr char kConfirm[] = "^Confirm Receipts$";
// The navigator's Command menu and its Receive Payments... item, from the window's top left.
constexpr int kCommandMenuX = 248, kReceiveItemY = 65;
// Items of the window, from its content's top left (the form's own rectangles).
constexpr int kCodeX = 160, kCodeY = 27;
constexpr int kInvoiceModeX = 250, kInvoiceModeY = 37;
constexpr int kAmountX = 160, kAmountY = 85;
constexpr int kDistributeX = 66, kDistributeY = 421;
constexpr int kEnterX = 902, kEnterY = 421;

class BatchReceiptsProgram : public TrnFormProgram {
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
      {
        StSessionTransaction change(25);
        StdToP("RT000100", text);
        EXPECT_TRUE(NumberService::ChangeSequence(kRT, text, nullptr));
      }
      qs_test::AddCustomer("BETA", "1100", "");
      const tDate today = CurrentDate();
      qs_test::AddPostedInvoice({"A1", "ACME", "1100", 100, 0, false, "", 0, today - 10 * 86400});
      qs_test::AddPostedInvoice({"A2", "ACME", "1100", 80, 0, false, "", 0, today - 5 * 86400});
      qs_test::AddPostedInvoice({"B7", "BETA", "1100", 25, 0, false, "", 0, today - 3 * 86400});
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
    });
  }

  // A click at a point of the window (a dialog: no menu bar above its content).
  static void ClickAt(const std::string& window, int atX, int atY) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + atY);
  }
  static void TypeInto(const std::string& window, int x, int y, const char* text) {
    ClickAt(window, x, y);
    Keys(window, {"ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "60", text});
  }
};

TEST_F(BatchReceiptsProgram, ReceiptsByCodeAndInvoiceNumberAreConfirmedAndRecorded) {
  auto program = Start({document_});
  const std::string navigator = WindowOf(*program, kBooks);
  ASSERT_FALSE(navigator.empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);
  const std::string window = WindowFromMenu(*program, navigator, kCommandMenuX, kReceiveItemY, kReceive,
                                            "batchreceipts-command-menu", "batchreceipts-no-window");
  ASSERT_FALSE(window.empty()) << "Command > Receive Payments... opened no window: " << ShownTitles();
  Drawn(window);
  qs_gui::SpinFor(0.5);
  ShotOf(window, "batchreceipts-opened");

  // ACME, Return (on to the amount, as Tab), 150.00, Distribute, Enter.
  TypeInto(window, kCodeX, kCodeY, "ACME");
  Keys(window, {"Return"});
  qs_gui::SpinFor(0.5);
  ASSERT_TRUE(WindowOf(*program, kConfirm).empty()) << "Return in the code field finished the empty batch";
  RunProgram({"xdotool", "type", "--delay", "60", "150"});
  qs_gui::SpinFor(0.5);
  ShotOf(window, "batchreceipts-amount-typed");
  ClickAt(window, kDistributeX, kDistributeY);
  qs_gui::SpinFor(0.5);
  ShotOf(window, "batchreceipts-distributed");
  ClickAt(window, kEnterX, kEnterY);
  qs_gui::SpinFor(0.5);

  // A second cheque from ACME is refused.
  TypeInto(window, kCodeX, kCodeY, "ACME");
  ClickAt(window, kAmountX, kAmountY);
  const std::string refusal = WaitForAlert(*program);
  ASSERT_FALSE(refusal.empty()) << "a second receipt for ACME was not refused: " << ShownTitles();
  ShotOf(refusal, "batchreceipts-second-cheque-refused");
  Keys(refusal, {"Return"});
  // The focus stays in the code field, which is emptied.
  for (int more = 0; more < 3; ++more) {
    qs_gui::SpinFor(0.5);
    const std::string again = WaitForAlert(*program);
    if (again.empty()) break;
    Keys(again, {"Return"});
  }
  ClickAt(window, kCodeX, kCodeY);
  Keys(window, {"ctrl+a", "BackSpace"});

  // Invoice number B7 fills BETA's code.
  ClickAt(window, kInvoiceModeX, kInvoiceModeY);
  TypeInto(window, kCodeX, kCodeY, "B7");
  TypeInto(window, kAmountX, kAmountY, "25");
  ClickAt(window, kDistributeX, kDistributeY);
  qs_gui::SpinFor(0.5);
  ShotOf(window, "batchreceipts-invoice-number");
  // The keypad's Enter accepts the receipt as the Enter button does.
  ClickAt(window, kAmountX, kAmountY);
  Keys(window, {"KP_Enter"});
  qs_gui::SpinFor(0.5);
  ShotOf(window, "batchreceipts-batch-of-two");

  // Return in the empty code field finishes: the confirmation, whose OK records the batch.
  ClickAt(window, kCodeX, kCodeY);
  Keys(window, {"Return"});
  const std::string confirm = WindowOf(*program, kConfirm);
  ASSERT_FALSE(confirm.empty()) << "Finish asked nothing: " << ShownTitles();
  Drawn(confirm);
  ShotOf(confirm, "batchreceipts-confirmation");
  Keys(confirm, {"Return"});
  EXPECT_TRUE(Gone(*program, kReceive)) << "the window stayed after the batch was recorded";
  Quit(program);

  ReadStored(document_, [] {
    std::map<std::string, double> paid;
    int receipts = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p;
      paid[PToStd(t.ROurRef(p))] = t.RAmtPaid();
      if (PToStd(t.RType(p)) == "CRD") ++receipts;
    });
    EXPECT_EQ(receipts, 2);
    EXPECT_NEAR(paid["A1"], 100, 0.001);
    EXPECT_NEAR(paid["A2"], 50, 0.001);
    EXPECT_NEAR(paid["B7"], 25, 0.001);
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
  });
}

}  // namespace batchreceipts_program
}  // namespace qs_program
