// The bank payment file dialog in the real program over generated books saved as
// documents, holding the payment file fixture books' three posted supplier payments. New
// Zealand: Lists > Transactions, the three highlighted, File > Bank Transfer File... (the
// Electronic Payments command): the dialog, "ANZ Direct" chosen, our name, our account
// typed with a two-digit suffix and shown with three on Tab, a batch typed, Export, the file
// chooser answered by keys: the file equals its fixture (the header's dates today's) and,
// after reopening, the payments carry the batch and their bank lines the payees' accounts.
// The supplier payment run with its Electronic box ends in the dialog retitled for the run,
// where Stop says the payments were made. Australia: "ABA balanced" offers the BSB's default
// name. Pictures of the dialog in both sizes land in the build folder.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "banking/paymentfile_book.h"
#include "foundation/core/dates.h"
#include "gui/transactions/trnform_program.h"
#include "model/transactions/detail.h"
#include "model/transactions/refnumbers.h"
#include "posting/receiptbook.h"
#include "support/fixtures.h"
#include "support/tempfolder.h"

namespace qs_program {
namespace paymentfile_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
constexpr char kDialog[] = "^Electronic Payments$";
// The list window's File menu, from its top left.
constexpr int kFileMenuX = 100;

class PaymentFileProgram : public TrnFormProgram {
 protected:
  // A generated chart with the fixture book of the country (0 New Zealand, 1 Australia).
  void MakeBook(int country) {
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [&] {
      if (country == 1) {
        StSessionTransaction letter(25);
        gGlobals.SetByte(5, 27, uint8_t('A'));
        gGlobals.SectionsToModel();
        CSession::WriteGlobals(kDocGlobalsArea);
      }
      gPeriods.Data()->OpenCount = 1;
      CSession::WriteGlobals(kPeriodsArea);
      qs_test::BookOptions options;
      options.transactions = 0;
      options.names = 1;
      qs_test::GenerateBook(options);
      sequences_ = qs_test::AddPaymentFileBook(qs_test::PaymentFileFixtureBook(country).payments);
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    });
  }

  std::unique_ptr<Program> StartOnBook() {
    auto program = Start({document_});
    navigator_ = WindowOf(*program, kNavigator);
    EXPECT_FALSE(navigator_.empty()) << "no navigator";
    CloseMessagesOfTheDay(*program);
    return program;
  }

  // Lists > Transactions on its Payments tab, every row highlighted, then File > Bank
  // Transfer File...: the dialog, or empty.
  std::string OpenDialogFromList(Program& program, const char* shot) {
    const std::string list = OpenTransactions(program, navigator_);
    if (list.empty()) return {};
    ClickContent(list, kSidebarX, kSidebarTop + kPaymentsRow * kSidebarRow + kSidebarRow / 2);
    EXPECT_TRUE(SpinUntil([&] { return RowsShown(list, kFirstRowY, 10) == 3; }, 5))
        << "Payments shows " << RowsShown(list, kFirstRowY, 10) << " rows";
    ClickContent(list, kListX, kFirstRowY);
    Keys(list, {"ctrl+a"});
    qs_gui::SpinFor(0.5);
    ShotOf(list, shot);
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(list, x, y, width, height)) return {};
    std::string dialog;
    for (int attempt = 0; attempt < 3 && dialog.empty(); ++attempt) {
      RunProgram({"xdotool", "windowfocus", "--sync", list});
      ClickScreen(x + kFileMenuX, y + 12);
      if (!MenuComesUp(program)) continue;
      if (attempt == 0) ScreenshotOf("paymentfile-file-menu", x, y, 500, 700);
      RunProgram({"xdotool", "key", "--delay", "100", "Up", "Return"});
      dialog = WindowOf(program, kDialog, 8);
      if (dialog.empty() && !MenuUp(program).empty()) RunProgram({"xdotool", "key", "Escape"});
    }
    if (dialog.empty()) {
      ScreenshotOf("paymentfile-no-dialog", 0, 0, 1280, 800);
      return dialog;
    }
    // The caret blinks in its first field: the dialog's pixels never settle for Drawn.
    EXPECT_TRUE(SpinUntil([&] { return !WindowPixels(dialog).empty(); }, 10));
    qs_gui::SpinFor(1.0);
    return dialog;
  }
  // The country's book, the program started on it and the dialog brought up from its list:
  // the dialog, or empty.
  std::string DialogOverBook(int country, std::unique_ptr<Program>& program, const char* shot) {
    MakeBook(country);
    program = StartOnBook();
    return OpenDialogFromList(*program, shot);
  }
  // The text of the field with the keys, through Select All, Copy and the clipboard.
  static std::string CopiedField(const std::string& window) { return CopiedCell(window); }

  std::string document_, navigator_;
  std::vector<uint32_t> sequences_;
};

TEST_F(PaymentFileProgram, ANewZealandExportWritesTheAnzFileAndMarksThePayments) {
  std::unique_ptr<Program> program;
  const std::string dialog = DialogOverBook(0, program, "paymentfile-list-highlighted");
  ASSERT_FALSE(dialog.empty()) << "File > Bank Transfer File... opened no dialog";
  ShotOf(dialog, "paymentfile-dialog-new-zealand");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(dialog, x, y, width, height));
  EXPECT_LT(width, 600) << "the New Zealand dialog did not shrink to its frame";

  // The keys start in our name: back to the format, typed to its choice, then the fields.
  Keys(dialog, {"shift+Tab"});
  RunProgram({"xdotool", "type", "--delay", "80", "ANZ"});
  qs_gui::SpinFor(0.5);
  Keys(dialog, {"Tab", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "40", "Kauri Timber & Joinery Ltd"});
  Keys(dialog, {"Tab", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "40", "12-3140-0123456-00"});
  Keys(dialog, {"Tab", "shift+Tab"});
  qs_gui::SpinFor(0.3);
  EXPECT_EQ(CopiedField(dialog), "12-3140-0123456-000") << "the suffix was not widened on leaving the field";
  Keys(dialog, {"Tab", "Tab", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "DEC23-01"});
  qs_gui::SpinFor(0.5);
  ShotOf(dialog, "paymentfile-dialog-filled");
  Keys(dialog, {"KP_Enter"});

  // The file chooser, in the document's folder, offers the format's name: Return saves.
  const std::string chooser = WaitForWindow("^Please name the transfer file$");
  if (chooser.empty()) ScreenshotOf("paymentfile-no-chooser", 0, 0, 1280, 800);
  ASSERT_FALSE(chooser.empty()) << "Export opened no file chooser: " << ShownTitles();
  qs_gui::SpinFor(1.0);
  ShotOf(chooser, "paymentfile-file-chooser");
  RunProgram({"xdotool", "windowfocus", "--sync", chooser});
  RunProgram({"xdotool", "key", "Return"});
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Please name the transfer file$").empty(); }, kLoadedSeconds));
  EXPECT_TRUE(Gone(*program, kDialog)) << "Export left the dialog up";
  EXPECT_TRUE(Alert(*program).empty()) << "the export told of a failure";
  Quit(program);

  // The fixture's header carries the file's date and the day it was made; this run's file
  // carries today for both.
  std::string expected = qs_test::ReadFixture("banking/paymentfiles/ANZFILE.TXT");
  ASSERT_FALSE(expected.empty());
  Str255 digits;
  YMDDate(CurrentDate(), digits);
  const std::string today = PToStd(digits);
  expected.replace(expected.find("20231231"), 8, today);
  expected.replace(expected.find("20240102"), 8, today);
  EXPECT_EQ(qs_test::ReadWholeFile(home_ + "/ANZFILE.TXT"), expected);

  ReadStored(document_, [&] {
    const std::vector<tPayFilePayment> payments = qs_test::NZPaymentFilePayments();
    for (size_t n = 0; n < sequences_.size(); ++n) {
      qs_test::ReadTransaction(sequences_[n], [&](CTransaction& t) {
        Str255 text;
        EXPECT_EQ(PToStd(t.RAnalysis(text)), "DEC23-01") << payments[n].ourRef;
      });
      qs_test::Walk<CDetail>(kDetailFile, [&](CDetail& d, CSelection&) {
        Str255 key;
        d.RConcatKey(key);
        if (PToStd(key) != "1000-" || uint32_t(d.GetLong(CDetail::kParentSeq)) != sequences_[n]) return;
        d.RDescription(key);
        EXPECT_EQ(PToStd(key), payments[n].payeeAccount) << payments[n].ourRef;
      });
    }
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

TEST_F(PaymentFileProgram, AnAustralianBookOffersAbaBalancedUnderItsBanksName) {
  std::unique_ptr<Program> program;
  const std::string dialog = DialogOverBook(1, program, "paymentfile-list-australia");
  ASSERT_FALSE(dialog.empty()) << "File > Bank Transfer File... opened no dialog";
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(dialog, x, y, width, height));
  EXPECT_GT(width, 700) << "the Australian dialog lost its user ID";
  // "ABA balanced" is the first of the two; our account and the user ID typed.
  Keys(dialog, {"Tab", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "40", "083-004-001234567"});
  Keys(dialog, {"Tab", "Tab", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "DEC23-01"});
  Keys(dialog, {"Tab", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "4321"});
  qs_gui::SpinFor(0.5);
  ShotOf(dialog, "paymentfile-dialog-australia");
  Keys(dialog, {"KP_Enter"});
  const std::string chooser = WaitForWindow("^Please name the transfer file$");
  ASSERT_FALSE(chooser.empty()) << "Export opened no file chooser";
  qs_gui::SpinFor(1.0);
  ShotOf(chooser, "paymentfile-file-chooser-australia");
  RunProgram({"xdotool", "windowfocus", "--sync", chooser});
  RunProgram({"xdotool", "key", "Return"});
  EXPECT_TRUE(SpinUntil([&] { return ShownWindow("^Please name the transfer file$").empty(); }, kLoadedSeconds));
  EXPECT_TRUE(Gone(*program, kDialog)) << "Export left the dialog up";
  Quit(program);
  // The BSB of our account is NAB's: the file is NAB.ABA, six records of 120 characters.
  const std::string file = qs_test::ReadWholeFile(home_ + "/NAB.ABA");
  ASSERT_FALSE(file.empty()) << "no NAB.ABA beside the document";
  EXPECT_EQ(file.size(), size_t(6 * 122));
}

// The dialog driven by the mouse alone: a click in a field inside a group's frame puts the
// keys there, a click on the format opens its menu, and a click on Cancel closes it.
TEST_F(PaymentFileProgram, ClicksInsideTheFramesReachTheFieldsPopUpAndButtons) {
  std::unique_ptr<Program> program;
  const std::string dialog = DialogOverBook(0, program, "paymentfile-list-for-clicks");
  ASSERT_FALSE(dialog.empty()) << "File > Bank Transfer File... opened no dialog";
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(dialog, x, y, width, height));
  // The centres of the batch (in the Batch frame) and our name and account (in Originator).
  struct Field {
    const char* name;
    int atX, atY;
    const char* typed;
  };
  const Field fields[] = {{"batch", 401, 231, "CLICK-7"}, {"name", 288, 119, "Clicked Name"}, {"account", 248, 149, "12"}};
  for (const Field& field : fields) {
    RunProgram({"xdotool", "windowfocus", "--sync", dialog});
    ClickScreen(x + field.atX, y + field.atY);
    qs_gui::SpinFor(0.3);
    Keys(dialog, {"ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "40", field.typed});
    qs_gui::SpinFor(0.3);
    EXPECT_EQ(CopiedField(dialog), field.typed) << "a click in the " << field.name << " field";
  }
  ShotOf(dialog, "paymentfile-dialog-clicked");
  // The format pop-up opens its menu at a click; Escape puts it away.
  const std::string menu = ClickForMenu(*program, x + 330, y + 67, false, 1, 20);
  EXPECT_FALSE(menu.empty()) << "a click on the format opened no menu";
  if (!menu.empty()) {
    RunProgram({"xdotool", "key", "Escape"});
    EXPECT_TRUE(MenuGone(*program, 20));
  }
  RunProgram({"xdotool", "windowfocus", "--sync", dialog});
  ClickScreen(x + 362, y + 313);
  EXPECT_TRUE(Gone(*program, kDialog)) << "a click on Cancel left the dialog up";
  Quit(program);
}

// The supplier payment run with its Electronic box: its last step is the dialog, retitled
// for the run, whose Stop says the payments were made and no file will be written.
TEST_F(PaymentFileProgram, AnElectronicPaymentRunEndsInTheDialogWhereStopSaysThePaymentsWereMade) {
  document_ = home_ + "/Generated Books.quillstack";
  AskNoBackupAtQuit();
  MakeDocument(document_, [] {
    gPeriods.Data()->OpenCount = 1;
    CSession::WriteGlobals(kPeriodsArea);
    qs_test::MakeReceiptBook(10);
    qs_test::AddCustomer("ALDER", "1100", "", 0, 2);
    int n = 0;
    for (double gross : {120.0, 30.5}) {
      qs_test::InvoiceSpec spec;
      spec.ourRef = "PI" + std::to_string(++n);
      spec.name = "ALDER";
      spec.contra = "2100";
      spec.gross = gross;
      spec.purchase = true;
      EXPECT_NE(qs_test::AddPostedInvoice(spec), 0u) << spec.ourRef;
    }
    qs_test::SetCreditorBankDetails("ALDER", "01-0242-0123456-000", "", "");
    StSessionTransaction series(25);
    Str255 code, number;
    StdToP("1000", code);
    StdToP("700001", number);
    NumberService::ChangeSequence(kAP, number, code);
  });
  auto program = StartOnBook();
  constexpr int kCommandMenuX = 248, kChequeRunItemY = 89;
  const std::string marking = WindowFromMenu(*program, navigator_, kCommandMenuX, kChequeRunItemY,
                                             "^Mark for Payment$", nullptr, "paymentfile-no-marking");
  ASSERT_FALSE(marking.empty()) << "Command > Cheque Run... opened no window";
  ASSERT_TRUE(Drawn(marking));
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(marking, x, y, width, height));
  // Electronic payments (its box now enabled), every invoice paid in full, Next.
  RunProgram({"xdotool", "windowfocus", "--sync", marking});
  ClickScreen(x + 570, y + 111);
  qs_gui::SpinFor(0.5);
  ShotOf(marking, "paymentfile-run-marking");
  ClickScreen(x + 100, y + 164);
  Keys(marking, {"ctrl+a"});
  ClickScreen(x + 70, y + height - 63);
  qs_gui::SpinFor(1);
  ClickScreen(x + 704, y + height - 27);
  const std::string processing = WindowOf(*program, "^Process Payments$", 8);
  ASSERT_FALSE(processing.empty()) << "Next opened no processing window";
  ASSERT_TRUE(Drawn(processing));
  ShotOf(processing, "paymentfile-run-processing");
  Keys(processing, {"KP_Enter"});
  if (!Gone(*program, "^Process Payments$")) ScreenshotOf("paymentfile-run-processing-stays", 0, 0, 1280, 800);
  ASSERT_TRUE(Gone(*program, "^Process Payments$")) << "OK left the processing window open";
  const std::string preview = WindowOf(*program, "^Cheque Run$", 8);
  ASSERT_FALSE(preview.empty()) << "OK opened no preview";
  ASSERT_TRUE(Drawn(preview));
  ShotOf(preview, "paymentfile-run-preview");
  Keys(preview, {"KP_Enter"});
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "Next asked nothing";
  RunProgram({"xdotool", "windowfocus", "--sync", question});
  Keys(question, {"Return"});

  const std::string dialog = WindowOf(*program, kDialog, 10);
  if (dialog.empty()) ScreenshotOf("paymentfile-run-no-dialog", 0, 0, 1280, 800);
  ASSERT_FALSE(dialog.empty()) << "the run did not end in the payment file dialog: " << ShownTitles();
  qs_gui::SpinFor(1.0);
  ScreenshotOf("paymentfile-run-screen", 0, 0, 1280, 800);
  ShotOf(dialog, "paymentfile-run-dialog");
  Keys(dialog, {"Escape"});
  const std::string told = WaitForAlert(*program);
  ASSERT_FALSE(told.empty()) << "Stop said nothing";
  ShotOf(told, "paymentfile-run-stop");
  Keys(told, {"Return"});
  EXPECT_TRUE(Gone(*program, kDialog)) << "Stop left the dialog up";
  EXPECT_TRUE(Gone(*program, "^Mark for Payment$")) << "the run did not end";
  Quit(program);
  // The payment was made; nothing was marked.
  ReadStored(document_, [&] {
    int payments = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 text;
      if (PToStd(t.RType(text)) == "CPC") ++payments;
    });
    EXPECT_EQ(payments, 1);
  });
}

}  // namespace paymentfile_program
}  // namespace qs_program
