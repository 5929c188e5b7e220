// The funds transfer window in the real program over a generated book in a document file
// with two base-currency bank accounts (1000, 1020) and one in USD (1010), driven as a user
// drives it: Command > Funds Transfer..., the accounts and the amount by keys, Transfer. A
// window cancelled hands its number back, so the next one shows it again; the same account
// twice keeps Transfer dim; the transfer is posted, as the document read after the program
// quit shows. Into the USD account the window grows to show the currency layer, and the
// amount received follows the rate.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "posting/engine/posting.h"
#include "posting/transfer_book.h"
#include "schema/schema.h"

namespace qs_program {
namespace fundstransfer_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
constexpr char kTransferWindow[] = "^Funds Transfer$";
// The navigator's Command menu and its Funds Transfer... item, from the window's top left.
constexpr int kCommandMenuX = 248, kFundsTransferItemY = 161;
// The window (no menu bar): its sizes, and its buttons along the foot.
constexpr int kGrownHeight = 376, kShrunkHeight = 260;
constexpr int kTransferX = 420, kCancelX = 322, kButtonsFromFoot = 27;
// The amount paid (item 3) and the amount received (item 19) in the currency layer.
constexpr int kAmountLeft = 132, kAmountTop = 76, kAmountWidth = 116, kAmountHeight = 18;
constexpr int kReceivedX = 190, kReceivedY = 251;

// A transfer as the document holds it.
struct StoredTransfer {
  bool found = false, posted = false;
  std::string ourRef, contra, currency;
  double gross = 0, rate = 0;
  std::vector<std::pair<std::string, double>> lines;  // key, debit less credit
};

class FundsTransferProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeBook();
  }

  // The book: generated transactions, all posted, and the bank accounts with their bank
  // payment series.
  void MakeBook() {
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    ASSERT_EQ(CreateDocumentFile(document_), noErr);
    // One open period: no year end falls inside the book, whose oracles leave the roll of
    // profit and loss into a plain equity account out.
    gPeriods.Data()->OpenCount = 1;
    CSession::WriteGlobals(kPeriodsArea);
    qs_test::Book book;
    EXPECT_TRUE(qs_test::MakeTransferBook(10, false, &book));
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    const bool backupAuto = gGlobals.app.backupAuto;
    gGlobals.app.backupAuto = false;
    EXPECT_EQ(CloseOpenDocument(), noErr);
    gGlobals.app.backupAuto = backupAuto;
    gNoGUI = wasNoGUI;
  }

  std::unique_ptr<Program> StartOnBook() {
    auto program = Start({document_});
    navigator_ = WindowOf(*program, kNavigator);
    EXPECT_FALSE(navigator_.empty()) << "no navigator";
    CloseMessagesOfTheDay(*program);
    return program;
  }
  // Command > Funds Transfer... from the navigator's menu bar: the window, or empty. With a
  // name, a picture of the menu.
  std::string OpenTransfer(Program& program, const char* shot = nullptr) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(navigator_, x, y, width, height)) return {};
    std::string window;
    for (int attempt = 0; attempt < 4 && window.empty(); ++attempt) {
      RunProgram({"xdotool", "windowfocus", "--sync", navigator_});
      ClickScreen(x + kCommandMenuX, y + 12);
      if (!MenuComesUp(program)) continue;
      if (attempt == 0 && shot) ScreenshotOf(shot, x, y, 500, 560);
      ClickScreen(x + kCommandMenuX + 40, y + kFundsTransferItemY);
      window = WindowOf(program, kTransferWindow, 8);
      if (window.empty() && !MenuUp(program).empty()) RunProgram({"xdotool", "key", "Escape"});
    }
    if (window.empty()) ScreenshotOf("fundstransfer-no-window", 0, 0, 1280, 800);
    return window;
  }
  static int HeightOf(const std::string& window) {
    int x = 0, y = 0, width = 0, height = 0;
    return WindowGeometry(window, x, y, width, height) ? height : -1;
  }
  // The window's height once it is the one expected, or the last one seen.
  static int HeightBecomes(const std::string& window, int expected) {
    int height = -1;
    SpinUntil(
        [&] {
          height = HeightOf(window);
          if (height != expected) g_usleep(100'000);
          return height == expected;
        },
        20);
    return height;
  }
  // A click on one of the buttons along the window's foot.
  static void ClickButton(const std::string& window, int buttonX) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + buttonX, y + height - kButtonsFromFoot);
  }
  // How many pixels of the amount field are the blue of selected text.
  static int SelectedInAmount(const std::string& window) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return -1;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + kAmountLeft, y + kAmountTop,
                                                 kAmountWidth, kAmountHeight);
    if (!shot) return -1;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    int blue = 0;
    for (int row = 0; row < kAmountHeight; ++row)
      for (int column = 0; column < kAmountWidth; ++column) {
        const guchar* p = base + row * stride + column * channels;
        blue += p[2] > 0xC0 && p[0] < 0x80;
      }
    g_object_unref(shot);
    return blue;
  }
  // Whether the Transfer button's title is drawn dim: its darkest ink is grey, not black.
  static bool TransferDim(const std::string& window) {
    int x = 0, y = 0, width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return false;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x + kTransferX - 30,
                                                 y + height - kButtonsFromFoot - 6, 60, 12);
    if (!shot) return false;
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    const guchar* base = gdk_pixbuf_get_pixels(shot);
    int darkest = 255;
    for (int row = 0; row < gdk_pixbuf_get_height(shot); ++row)
      for (int column = 0; column < gdk_pixbuf_get_width(shot); ++column) darkest = std::min<int>(darkest, base[row * stride + column * channels]);
    g_object_unref(shot);
    return darkest > 0x60;
  }

  // The transfers the document holds, read without the program.
  std::vector<StoredTransfer> StoredTransfers() {
    std::vector<StoredTransfer> transfers;
    ReadStored(document_, [&] {
      std::vector<uint32_t> sequences;
      qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection& selection) {
        if (!(trans.RFlags() & fTrans_FundsXfer)) return;
        StoredTransfer t;
        Str255 text;
        t.found = true;
        t.posted = trans.IsPosted();
        t.ourRef = PToStd(trans.ROurRef(text));
        t.contra = PToStd(trans.RContra(text));
        t.currency = PToStd(trans.RCurrency(text));
        t.gross = trans.RGross();
        t.rate = trans.RExchangeRate();
        transfers.push_back(t);
        sequences.push_back(selection.SequenceNumber());
      });
      for (size_t n = 0; n < transfers.size(); ++n) {
        auto* lines = new CSubFile;
        CSelection* selection = CSelection::New(kDetailFile, "transferlines");
        lines->ISubFile(selection, kDetailFile);
        lines->ReadSubRecords(sequences[n]);
        for (int32_t at = 1; at <= lines->GetNumItems(); ++at) {
          auto* line = dynamic_cast<CDetail*>(lines->NthRecord(at));
          Str255 key;
          line->RConcatKey(key);
          transfers[n].lines.push_back({PToStd(key), line->RDebit() - line->RCredit()});
        }
        lines->DisposeAll();
        selection->Dispose();
      }
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    });
    return transfers;
  }

  // Enter (Return moves between the fields of a form of several) transfers; the window
  // closes without a word and the program quits.
  void TransferAndQuit(std::unique_ptr<Program>& program, const std::string& window) {
    Keys(window, {"KP_Enter"});
    ASSERT_TRUE(Gone(*program, kTransferWindow)) << "Transfer left the window open";
    EXPECT_TRUE(Alert(*program).empty()) << "the transfer told of a failure";
    Quit(program);
  }

  std::string navigator_;
};

// Cancelled, the window hands its number back: opened again it shows the same one, and the
// transfer made from it carries it. Both pop-ups start on the default bank: Transfer stays
// dim until the keys choose another account to pay into.
TEST_F(FundsTransferProgram, ATransferTypedByKeysIsPostedAndCancellingKeepsTheNumberForTheNext) {
  auto program = StartOnBook();
  std::string window = OpenTransfer(*program, "fundstransfer-command-menu");
  ASSERT_FALSE(window.empty()) << "Command > Funds Transfer... opened no window";
  ASSERT_TRUE(Drawn(window));
  EXPECT_EQ(HeightOf(window), kShrunkHeight) << "two base-currency accounts need no currency layer";
  ShotOf(window, "fundstransfer-opened");
  EXPECT_LT(SelectedInAmount(window), 20) << "the amount shows its text selected while the account has the keys";
  ClickButton(window, kCancelX);
  ASSERT_TRUE(Gone(*program, kTransferWindow)) << "Cancel left the window open";

  window = OpenTransfer(*program);
  ASSERT_FALSE(window.empty()) << "the window did not open again";
  ASSERT_TRUE(Drawn(window));
  EXPECT_TRUE(TransferDim(window)) << "the same account twice";
  // Enter, which accepts a form, does not transfer while Transfer is dim.
  Keys(window, {"KP_Enter"});
  qs_gui::SpinFor(1);
  EXPECT_FALSE(SearchWindows({"--onlyvisible", "--pid", program->Pid(), "--name", kTransferWindow}).empty())
      << "Enter closed the window with the same account twice";
  ShotOf(window, "fundstransfer-same-account");
  // The keyboard starts in the account paid from: Tab to the account paid into, two down
  // from 1000 to 1020, Tab to the amount.
  Keys(window, {"Tab", "Down", "Down", "Tab", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "150"});
  Keys(window, {"Tab"});
  ASSERT_TRUE(SpinUntil([&] { return !TransferDim(window); }, 20)) << "Transfer stayed dim";
  ShotOf(window, "fundstransfer-typed");
  TransferAndQuit(program, window);

  const std::vector<StoredTransfer> transfers = StoredTransfers();
  ASSERT_EQ(transfers.size(), 1u);
  const StoredTransfer& t = transfers[0];
  EXPECT_TRUE(t.posted);
  EXPECT_EQ(t.ourRef, "1001") << "the number the cancelled window gave back";
  EXPECT_EQ(t.contra, "1000");
  EXPECT_DOUBLE_EQ(t.gross, 150);
  ASSERT_EQ(t.lines.size(), 2u);
  EXPECT_EQ(t.lines[0].first, "1020-");
  EXPECT_DOUBLE_EQ(t.lines[0].second, 150);
  EXPECT_EQ(t.lines[1].first, "1000-");
  EXPECT_DOUBLE_EQ(t.lines[1].second, -150);
}

// Into the USD account the window grows to show the currency layer with the rate of the
// period (0.65), and the amount received follows the amount: 150.00 NZD arrive as 97.50 USD.
TEST_F(FundsTransferProgram, IntoTheForeignAccountTheWindowShowsTheRateAndTheAmountReceivedFollowsIt) {
  auto program = StartOnBook();
  const std::string window = OpenTransfer(*program);
  ASSERT_FALSE(window.empty()) << "Command > Funds Transfer... opened no window";
  ASSERT_TRUE(Drawn(window));
  // 1010 is one down from 1000.
  Keys(window, {"Tab", "Down"});
  EXPECT_EQ(HeightBecomes(window, kGrownHeight), kGrownHeight) << "the currency layer did not show";
  ASSERT_TRUE(Drawn(window));
  ShotOf(window, "fundstransfer-foreign");
  Keys(window, {"Tab", "ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "150"});
  Keys(window, {"Tab"});
  // The amount received, read back through its field.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  qs_gui::SpinFor(0.5);
  ShotOf(window, "fundstransfer-foreign-typed");
  ClickScreen(x + kReceivedX, y + kReceivedY);
  EXPECT_EQ(CopiedCell(window), "97.50");
  TransferAndQuit(program, window);

  const std::vector<StoredTransfer> transfers = StoredTransfers();
  ASSERT_EQ(transfers.size(), 1u);
  const StoredTransfer& t = transfers[0];
  EXPECT_TRUE(t.posted);
  EXPECT_EQ(t.currency, "NZD");
  EXPECT_NEAR(t.rate, 0.65, 1e-9);
  // The USD account takes the dollars; its delta brings them to 150.00 NZD, the rate being the
  // period's.
  ASSERT_EQ(t.lines.size(), 3u);
  EXPECT_EQ(t.lines[0].first, "1010-");
  EXPECT_DOUBLE_EQ(t.lines[0].second, 97.50);
  EXPECT_EQ(t.lines[1].first, "1010-~~DEL");
  EXPECT_NEAR(t.lines[1].second, 52.50, 0.001);
  EXPECT_EQ(t.lines[2].first, "1000-");
  EXPECT_DOUBLE_EQ(t.lines[2].second, -150);
}

}  // namespace fundstransfer_program
}  // namespace qs_program
