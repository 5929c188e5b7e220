// The supplier payment run in the real program over a generated book in a document file
// with three suppliers' posted invoices and a cheque series on the bank account 1000:
// Command > Cheque Run... opens the marking window, every invoice is highlighted and paid
// in full, Next opens the processing window with the summary and the first cheque number,
// OK numbers the cheques, the preview lists them, the first cheque is dragged to the foot of
// the list (the numbers follow the new order) and Create and Post makes and posts the
// payments. The document read after the program quit holds the payments under the numbers
// the dragged list showed, the invoices paid and the series moved past the run's numbers.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "schema/schema.h"

namespace qs_program {
namespace chequerun_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
constexpr char kMarking[] = "^Mark for Payment$";
constexpr char kProcessing[] = "^Process Payments$";
constexpr char kPreview[] = "^Cheque Run$";
// The navigator's Command menu and its Cheque Run... item, from the window's top left.
constexpr int kCommandMenuX = 248, kChequeRunItemY = 89;
// In the marking window: the first row, Pay in Full and Next, from its top left and foot.
constexpr int kFirstRowX = 100, kFirstRowY = 164;
constexpr int kPayInFullX = 70, kPayInFullFromFoot = 63;
constexpr int kNextX = 704, kNextFromFoot = 27;
// In the processing window: the first number's and the payment date's centres.
constexpr int kFirstNumberX = 210, kFirstNumberY = 273, kPaymentDateX = 210, kPaymentDateY = 151;
// In the preview: the cheque rows from its top left, 15 apart.
constexpr int kChequeX = 160, kFirstChequeY = 86, kChequeHeight = 15;

class ChequeRunProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [] {
      gPeriods.Data()->OpenCount = 1;
      CSession::WriteGlobals(kPeriodsArea);
      qs_test::MakeReceiptBook(10);
      qs_test::AddCustomer("ALDER", "1100", "", 0, 2);
      qs_test::AddCustomer("BIRCH", "1100", "", 0, 2);
      int n = 0;
      for (const auto& [supplier, gross] :
           std::vector<std::pair<std::string, double>>{{"ALDER", 120}, {"ALDER", 30.5}, {"BIRCH", 80}, {"SUPP", 45}}) {
        qs_test::InvoiceSpec spec;
        spec.ourRef = "PI" + std::to_string(++n);
        spec.name = supplier;
        spec.contra = "2100";
        spec.gross = gross;
        spec.purchase = true;
        EXPECT_NE(qs_test::AddPostedInvoice(spec), 0u) << spec.ourRef;
      }
      StSessionTransaction series(25);
      Str255 code, number;
      StdToP("1000", code);
      StdToP("500001", number);
      NumberService::ChangeSequence(kCQ, number, code);
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    });
  }

  static void ClickAt(const std::string& window, int fromLeft, int fromTop) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + fromLeft, fromTop >= 0 ? y + fromTop : y + height + fromTop);
  }

  // A press on the row, the pointer moved down to the other in small steps as a hand moves
  // it, and the release there.
  static void DragRow(const std::string& window, int fromRow, int toRow) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    const int atX = x + kChequeX, fromY = y + kFirstChequeY + fromRow * kChequeHeight;
    const int toY = y + kFirstChequeY + toRow * kChequeHeight;
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(atX), std::to_string(fromY), "mousedown", "1"}), 0);
    qs_gui::SpinFor(0.2);
    constexpr int kSteps = 8;
    for (int step = 1; step <= kSteps; ++step) {
      EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(atX),
                            std::to_string(fromY + (toY - fromY) * step / kSteps)}),
                0);
      qs_gui::SpinFor(0.1);
    }
    ShotOf(window, "chequerun-preview-dragging");
    EXPECT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
    qs_gui::SpinFor(0.5);
  }

  // What the document holds after the run: each invoice's pay amount and the next cheque.
  struct AfterRun {
    std::map<std::string, double> pay, outstanding;
    std::map<std::string, double> payments;  // each "CPC" payment's gross by its reference
    std::string nextCheque;
  };
  AfterRun Stored() {
    AfterRun after;
    ReadStored(document_, [&] {
      qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
        Str255 text, ref;
        t.ROurRef(ref);
        const std::string type = PToStd(t.RType(text));
        if (type == "CPC") after.payments[PToStd(ref)] = t.RGross();
        if (type != "CII") return;
        after.pay[PToStd(ref)] = t.RPayAmount();
        after.outstanding[PToStd(ref)] = t.RGross() - t.RAmtPaid();
      });
      Str255 code, next;
      StdToP("1000", code);
      NumberService::Int_GetNextReferenceNumber(kCQ, next, code);
      after.nextCheque = PToStd(next);
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
      EXPECT_EQ(qs_test::Joined(qs_test::PaymentFaults()), "");
    });
    return after;
  }

  std::string document_;
};

TEST_F(ChequeRunProgram, PayInFullNextOkAndADragNumberOneChequeForEachSupplierInTheListsOrder) {
  auto program = Start({document_});
  const std::string navigator = WindowOf(*program, kNavigator);
  ASSERT_FALSE(navigator.empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);

  const std::string marking = WindowFromMenu(*program, navigator, kCommandMenuX, kChequeRunItemY, kMarking,
                                             "chequerun-command-menu", "chequerun-no-window");
  ASSERT_FALSE(marking.empty()) << "Command > Cheque Run... opened no window";
  ASSERT_TRUE(Drawn(marking));
  ShotOf(marking, "chequerun-marking");
  // Every invoice highlighted, then paid in full.
  ClickAt(marking, kFirstRowX, kFirstRowY);
  Keys(marking, {"ctrl+a"});
  ClickAt(marking, kPayInFullX, -kPayInFullFromFoot);
  qs_gui::SpinFor(1);
  ShotOf(marking, "chequerun-paid-in-full");
  ClickAt(marking, kNextX, -kNextFromFoot);

  const std::string processing = WindowOf(*program, kProcessing, 8);
  ASSERT_FALSE(processing.empty()) << "Next opened no processing window";
  ASSERT_TRUE(Drawn(processing));
  ShotOf(processing, "chequerun-processing");
  // A click in the first number, inside the Numbers frame, puts the keys there: the number
  // typed again stays the series' own, and the payment date keeps its day.
  ClickAt(processing, kFirstNumberX, kFirstNumberY);
  Keys(processing, {"ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "500001"});
  EXPECT_EQ(CopiedCell(processing), "500001") << "the click left the keys elsewhere";
  ClickAt(processing, kPaymentDateX, kPaymentDateY);
  const std::string date = CopiedCell(processing);
  EXPECT_EQ(date.find("500001"), std::string::npos) << "the payment date took the digits: " << date;
  ShotOf(processing, "chequerun-processing-clicked");
  Keys(processing, {"KP_Enter"});
  ASSERT_TRUE(Gone(*program, kProcessing)) << "OK left the processing window open";
  EXPECT_TRUE(Alert(*program).empty()) << "OK told of a failure";
  // The preview lists the three cheques; Create and Post, its default, asks first.
  const std::string preview = WindowOf(*program, kPreview, 8);
  ASSERT_FALSE(preview.empty()) << "OK opened no preview";
  ASSERT_TRUE(Drawn(preview));
  ShotOf(preview, "chequerun-preview");
  // ALDER's cheque, the first, dragged below SUPP's: BIRCH and SUPP move up and take the
  // first numbers, ALDER the last.
  DragRow(preview, 0, 2);
  ShotOf(preview, "chequerun-preview-dragged");
  EXPECT_TRUE(Alert(*program).empty()) << "the drag told of a failure";
  Keys(preview, {"KP_Enter"});
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "Create and Post asked nothing";
  ShotOf(question, "chequerun-create-question");
  RunProgram({"xdotool", "windowfocus", "--sync", question});
  Keys(question, {"Return"});
  ASSERT_TRUE(Gone(*program, kPreview)) << "Create and Post left the preview open";
  ASSERT_TRUE(Gone(*program, kMarking)) << "the run did not end";
  Quit(program);

  AfterRun after = Stored();
  // Paid: nothing left marked, each invoice settled by its supplier's payment.
  for (const char* invoice : {"PI1", "PI2", "PI3", "PI4"}) {
    EXPECT_DOUBLE_EQ(after.pay[invoice], 0) << invoice;
    EXPECT_NEAR(after.outstanding[invoice], 0, 1e-9) << invoice;
  }
  // Three suppliers, three cheques, numbered down the dragged list: BIRCH, SUPP, ALDER.
  EXPECT_EQ(after.payments, (std::map<std::string, double>{{"500001", 80}, {"500002", 45}, {"500003", 150.5}}));
  EXPECT_EQ(after.nextCheque, "500004");
}

}  // namespace chequerun_program
}  // namespace qs_program
