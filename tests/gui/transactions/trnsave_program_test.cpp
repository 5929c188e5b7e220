// Saving from the entry window in the real program over a generated book in a document
// file, driven as a user drives it. A sales invoice typed by keys with Post on is saved and
// posted, and found so once the program has quit; a line without an account is refused as
// not balancing and the entry stays as typed; a sales order taking a deposit opens the
// deposit window, which lodges it; closing a long new transaction asks before discarding
// it. Last, the program is killed just after OK over a 1,000-line invoice with Post on, and
// started again: it asks to restore, and the invoice is then saved and posted whole or as
// it was, the books sound either way.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/ledgers/taxrate.h"
#include "model/transactions/transaction.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "helpers/trnsavefill.h"
#include "posting/oracles.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "transactions/list/transsettings.h"

// Last: Xlib's macros would clash with the names above.
#include <gdk/gdkx.h>

namespace qs_program {
namespace trnsave_program {

using namespace trnform_program;

// The generated book's posted sales invoices and the big one; the unposted sales order and
// big invoice.
constexpr int kBookSalesInvoices = 3, kBookUnposted = 2;
constexpr int kBigLines = 1000;
// The entry window's OK button and Post toggle at its foot, and the order's process mode.
constexpr int kOKX = 755, kOKY = 536;
constexpr int kPostX = 512, kPostY = 536;
constexpr int kAmountX = 577, kAmountY = 509;
// The grid's net column.
constexpr int kNetX = 540;
constexpr int kProcessX = 592, kProcessY = 165;
// The deposit window (no menu bar): its amount field and OK button.
constexpr int kDepositAmountX = 200, kDepositAmountY = 95;
constexpr int kDepositOKX = 390, kDepositOKY = 375;
// The deposit window's height, and an invoice's: its order part left out.
constexpr int kDepositWindowHeight = 398, kInvoiceDepositHeight = 292;
// The invoice's Deposit check box.
constexpr int kDepositX = 512, kDepositY = 165;

constexpr char kNavigator[] = "^Generated Books$";

// The window manager's close of the window, as its close box asks: WM_DELETE_WINDOW sent
// to it.
void CloseBox(const std::string& window) {
  Display* display = GDK_DISPLAY_XDISPLAY(gdk_display_get_default());
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = ::Window(std::stoul(window));
  event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
  event.xclient.format = 32;
  event.xclient.data.l[0] = long(XInternAtom(display, "WM_DELETE_WINDOW", False));
  event.xclient.data.l[1] = CurrentTime;
  XSendEvent(display, event.xclient.window, False, NoEventMask, &event);
  XFlush(display);
}

// A transaction as the document holds it.
struct StoredTrans {
  bool found = false, posted = false;
  uint32_t sequence = 0;
  int lines = 0;
  double gross = 0;
  std::string type, name, description;
  int32_t originatingOrder = 0;
};

class TrnSaveProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeBook();
  }

  // The book: generated transactions, all posted; the debtor ACME; a product sold and a
  // deposit product; an unposted sales order of two of the product; and an unposted
  // invoice of 1,000 lines to ACME.
  void MakeBook() { MakeDocument(document_, [this] { FillBook(); }); }
  void FillBook() {
    // One open period: no year end falls inside the book, whose oracles leave the roll of
    // profit and loss into a plain equity account out.
    gPeriods.Data()->OpenCount = 1;
    CSession::WriteGlobals(kPeriodsArea);
    qs_test::BookOptions options;
    options.transactions = 10;
    options.names = 3;
    book_ = qs_test::GenerateBook(options);
    Str255 p;
    // A typed line takes a code, and its tax line must have an account to post to.
    qs_test::CollectTaxCodesInto("2200", "2210");
    qs_test::AddDebtor("ACME");
    // Sold (0x4); the deposit product is not stocked.
    for (const char* code : {"WID", "DEP"})
      qs_test::AddRecord<CProduct>(kProductFile, [&](CProduct& product) {
        StdToP(code, p);
        product.WCode(p);
        StdToP("4000", p);
        product.WSalesAcct(p);
        product.WUnitPrice(25);
        product.SetFlags(0x4, 0x4);
      });
    {
      StSessionTransaction remember(25);
      StdToP("DEP", p);
      WriteTransText(tTransSettingId::kSODepositProduct, p);
    }
    CSelection* all = CSelection::New(kTransactionFile, "all");
    all->AllRecords();
    EXPECT_TRUE(PostTransactions(all, 0, -1));
    all->Dispose();
    for (qs_test::BookTransaction& generated : book_.transactions) posted_.push_back(&generated);

    const tPeriod period = gPeriods.CurrentPeriod();
    qs_test::AddTransaction("SO1", "SO", period, "ACME", "1100", 50, {{"4000-", period, 0, 50, "WID", "", "", 2}});
    big_.ourRef = "BIG1";
    big_.type = "DI";
    big_.name = "ACME";
    int64_t cents = 0;
    for (int n = 1; n <= kBigLines; ++n) {
      const int64_t line = 100 + (n * 37) % 5000;
      cents += line;
      big_.lines.push_back({"4000-", period, 0, double(line) / 100});
    }
    big_.lines.insert(big_.lines.begin(), {"1100-", period, double(cents) / 100, 0, "", "", "", 0, true});
    big_.sequence = qs_test::AddTransaction("BIG1", "DI", period, "ACME", "1100", double(cents) / 100, big_.lines);
    bigGross_ = double(cents) / 100;
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  }

  std::unique_ptr<Program> StartOnBook() {
    auto program = Start({document_});
    EXPECT_FALSE(WindowOf(*program, kNavigator).empty()) << "no navigator";
    CloseMessagesOfTheDay(*program);
    return program;
  }
  // The unposted row whose window has the title, opened, trying the rows from the first given;
  // a window of another title is closed again.
  std::string OpenUnposted(Program& program, const std::string& list, const std::string& title, int first = 0) {
    for (int n = 0; n < kBookUnposted; ++n) {
      const std::string entry = OpenRow(program, list, (first + n) % kBookUnposted);
      if (entry.empty()) return {};
      if (TitleBecomes(entry, title) == title) {
        // A grid of many lines is full to its foot, with no closing rule to wait for: its
        // first line's text shows it drawn.
        if (SpinUntil([&] { return Ink(entry, 20, kFirstLineY - 7, 95, kFirstLineY + 7) > 10; }, kLoadedSeconds))
          return entry;
        ShotOf(entry, "trnsave-unposted-undrawn");
        ADD_FAILURE() << title << " shows no first line";
        return {};
      }
      if (!CloseUntouched(program, entry)) return {};
    }
    ADD_FAILURE() << "no unposted " << title;
    return {};
  }
  // A new sales invoice from the list, its number copied into reference (when asked) and
  // ACME typed as its debtor; empty when it did not open.
  std::string NewInvoiceToAcme(Program& program, std::string* reference) {
    return NewInvoiceTo(program, kNavigator, kBookSalesInvoices, "ACME", reference);
  }
  // A pop-up menu of the program on the screen, or empty. A field's pop-up of three items
  // is smaller than the menus a menu bar opens.
  static std::string PopUpShown(Program& program) {
    for (const std::string& window :
         Lines(SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), "--name", "^quillstack$"}))) {
      int x = 0, y = 0, width = 0, height = 0;
      if (WindowGeometry(window, x, y, width, height) && width > 100 && height > 40) return window;
    }
    g_usleep(100'000);
    return {};
  }

  // The transaction of the reference, read from the document without the program.
  StoredTrans Stored(const std::string& reference) {
    StoredTrans stored;
    ReadStored(document_, [&] { stored = StoredNow(reference); });
    return stored;
  }
  static StoredTrans StoredNow(const std::string& reference) {
    StoredTrans stored;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection& selection) {
      Str255 text;
      if (stored.found || PToStd(trans.ROurRef(text)) != reference) return;
      stored.found = true;
      stored.sequence = selection.SequenceNumber();
      stored.posted = trans.IsPosted();
      stored.gross = trans.RGross();
      stored.type = PToStd(trans.RType(text));
      stored.name = PToStd(trans.RDebtorCreditor(text));
      stored.description = trans.RLongFieldString(kTransDescription);
      stored.originatingOrder = trans.GetLong(kTransOriginatingOrderSeq);
    });
    if (stored.found) stored.lines = LinesOf(stored.sequence);
    return stored;
  }
  static int LinesOf(uint32_t sequence) {
    auto* lines = new CSubFile;
    lines->ISubFile(CSelection::New(kDetailFile, "storedlines"), kDetailFile);
    lines->ReadSubRecords(sequence);
    const int count = int(lines->GetNumItems());
    lines->DisposeAll();
    return count;
  }
  // The transactions that name the order as theirs.
  static std::vector<StoredTrans> DepositsOf(uint32_t order) {
    std::vector<std::string> references;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection&) {
      Str255 text;
      if (uint32_t(trans.GetLong(kTransOriginatingOrderSeq)) == order) references.push_back(PToStd(trans.ROurRef(text)));
    });
    std::vector<StoredTrans> deposits;
    for (const std::string& reference : references) deposits.push_back(StoredNow(reference));
    return deposits;
  }
  // The open document's faults: the posting oracles', and every ledger against what the
  // posted transactions of the book must have left in it.
  std::string BookFaultsNow(const std::vector<const qs_test::BookTransaction*>& posted) const {
    std::string faults = qs_test::Joined(qs_test::BookFaults());
    for (const auto& [ledger, slots] : qs_test::ExpectedBalances(book_, posted))
      for (const auto& [period, expected] : slots) {
        const double found = qs_test::LedgerBalance(ledger, period);
        if (!(std::fabs(found - expected) < 0.005))
          faults += " " + ledger + " in " + std::to_string(period) + ": " + std::to_string(found) + " not " +
                    std::to_string(expected);
      }
    return faults;
  }

  qs_test::Book book_;
  std::vector<const qs_test::BookTransaction*> posted_;
  qs_test::BookTransaction big_;
  double bigGross_ = 0;
};

TEST_F(TrnSaveProgram, ATypedInvoiceWithPostOnIsSavedAndPosted) {
  auto program = StartOnBook();
  std::string reference;
  const std::string invoice = NewInvoiceToAcme(*program, &reference);
  ASSERT_FALSE(invoice.empty());
  ASSERT_FALSE(reference.empty());
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  RunProgram({"xdotool", "type", "--delay", "40", "Typed and posted"});
  // Sales (4000) and the net; the line keeps the tax code it is given, G at 15 %.
  ClickContent(invoice, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", "4000"});
  Keys(invoice, {"Tab", "Tab"});
  TypeInCell(invoice, "100.00");
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "G") << "the tax code";
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "15.00") << "the tax";
  Keys(invoice, {"Tab"});
  EXPECT_EQ(CopiedCell(invoice), "115.00") << "the gross";
  // Leaving the grid, the amount follows the lines.
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  ClickContent(invoice, kAmountX, kAmountY);
  EXPECT_EQ(CopiedCell(invoice), "115.00") << "the amount";
  ClickContent(invoice, kPostX, kPostY);
  qs_gui::SpinFor(0.5);
  ShotOf(invoice, "trnsave-invoice-typed-post-on");
  ClickContent(invoice, kOKX, kOKY);
  EXPECT_EQ(AfterOK(*program, "trnsave-invoice-ok-alert"), "");
  EXPECT_TRUE(NoAlert(*program, 3)) << "the save or its posting told of a failure";
  Quit(program);

  ReadStored(document_, [&] {
    const StoredTrans saved = StoredNow(reference);
    ASSERT_TRUE(saved.found) << reference;
    EXPECT_TRUE(saved.posted);
    EXPECT_EQ(saved.type, "DII");
    EXPECT_EQ(saved.name, "ACME");
    EXPECT_EQ(saved.description, "Typed and posted");
    EXPECT_NEAR(saved.gross, 115, 0.001);
    EXPECT_EQ(saved.lines, 3) << "the typed line, the tax and the debtors' control line";
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

TEST_F(TrnSaveProgram, ALineWithoutAnAccountIsRefusedAndTheEntryKept) {
  auto program = StartOnBook();
  const std::string invoice = NewInvoiceToAcme(*program, nullptr);
  ASSERT_FALSE(invoice.empty());
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  RunProgram({"xdotool", "type", "--delay", "40", "No account"});
  // An amount in a line whose account is left empty: a click straight into the net (Tab
  // from the empty account would ask for one).
  ClickContent(invoice, kNetX, kFirstLineY);
  TypeInCell(invoice, "40");
  Keys(invoice, {"Tab"});
  ShotOf(invoice, "trnsave-line-without-account");
  ClickContent(invoice, kOKX, kOKY);
  const std::string alert = WaitForAlert(*program);
  ASSERT_FALSE(alert.empty()) << "OK refused nothing";
  ShotOf(alert, "trnsave-does-not-balance");
  RunProgram({"xdotool", "windowfocus", "--sync", alert});
  RunProgram({"xdotool", "key", "Return"});
  ASSERT_TRUE(SpinUntil([&] { return Alert(*program).empty(); }, 20)) << "the refusal stayed up";

  // The window stays, as typed.
  ASSERT_FALSE(EntryWindow(*program).empty());
  ClickContent(invoice, kNameX, kNameY);
  EXPECT_EQ(CopiedCell(invoice), "ACME");
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  EXPECT_EQ(CopiedCell(invoice), "No account");
  ShotOf(invoice, "trnsave-refused-entry-kept");
  // The refused entry is not valid as it stands: closing only asks whether to discard it.
  CloseWithoutSaving(*program, invoice, "trnsave-refused-close-question", true);
  Quit(program);
  ReadStored(document_, [&] {
    int unposted = 0;
    qs_test::Walk<CTransaction>(kTransactionFile,
                                [&](CTransaction& trans, CSelection&) { unposted += !trans.IsPosted(); });
    EXPECT_EQ(unposted, kBookUnposted) << "the refused invoice was kept";
    EXPECT_EQ(BookFaultsNow(posted_), "");
  });
}

TEST_F(TrnSaveProgram, ASalesOrderTakingADepositOpensTheDepositWindowWhichLodgesIt) {
  auto program = StartOnBook();
  const std::string list = ListOnTab(*program, kUnpostedRow, kBookUnposted, kNavigator);
  ASSERT_FALSE(list.empty());
  const std::string order = OpenUnposted(*program, list, "Sales Order");
  ASSERT_FALSE(order.empty());
  // Process: its pop-up.
  int x = 0, y = 0;
  ASSERT_TRUE(ContentOrigin(order, x, y));
  RunProgram({"xdotool", "windowfocus", "--sync", order});
  ClickScreen(x + kProcessX, y + kProcessY);
  std::string menu;
  SpinUntil([&] { return !(menu = PopUpShown(*program)).empty(); }, kLoadedSeconds);
  if (menu.empty()) ScreenshotOf("trnsave-order-no-menu", 0, 0, 1280, 800);
  ASSERT_FALSE(menu.empty()) << "the process mode showed no menu";
  ShotOf(menu, "trnsave-order-process-menu");
  // Take Deposit, the middle of the three items, clicked.
  int mx = 0, my = 0, mwidth = 0, mheight = 0;
  ASSERT_TRUE(WindowGeometry(menu, mx, my, mwidth, mheight));
  ClickScreen(mx + mwidth / 2, my + mheight / 2);
  ASSERT_TRUE(SpinUntil([&] { return PopUpShown(*program).empty(); }, 20)) << "the process menu stayed up";
  qs_gui::SpinFor(1);
  ShotOf(order, "trnsave-order-take-deposit");
  ClickContent(order, kOKX, kOKY);

  const std::string deposit = WindowOf(*program, "^Lodge Deposit$");
  if (deposit.empty()) ScreenshotOf("trnsave-order-no-deposit", 0, 0, 1280, 800);
  ASSERT_FALSE(deposit.empty()) << "OK opened no deposit window; the windows shown:\n" << ShownTitles();
  int dx = 0, dy = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(deposit, dx, dy, width, height));
  EXPECT_EQ(height, 398) << "the order part of the window is shown";
  RunProgram({"xdotool", "windowfocus", "--sync", deposit});
  ClickScreen(dx + kDepositAmountX, dy + kDepositAmountY);
  Keys(deposit, {"ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "20"});
  Keys(deposit, {"Tab"});
  qs_gui::SpinFor(0.5);
  ShotOf(deposit, "trnsave-deposit-window");
  ClickScreen(dx + kDepositOKX, dy + kDepositOKY);
  EXPECT_TRUE(Closes(*program, "^Lodge Deposit$")) << "OK left the deposit window up";
  EXPECT_EQ(AfterOK(*program, "trnsave-deposit-alert"), "");
  EXPECT_TRUE(NoAlert(*program, 3)) << "the deposit told of a failure";
  Quit(program);

  ReadStored(document_, [&] {
    const StoredTrans saved = StoredNow("SO1");
    ASSERT_TRUE(saved.found);
    const std::vector<StoredTrans> deposits = DepositsOf(saved.sequence);
    ASSERT_EQ(deposits.size(), 1u) << "the deposit lodged against the order";
    EXPECT_NEAR(deposits[0].gross, 20, 0.001);
    EXPECT_TRUE(deposits[0].posted);
    EXPECT_EQ(deposits[0].name, "ACME");
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

// The deposit check box of a new invoice: OK posts the invoice and opens the deposit
// window without its order part, which receipts the deposit against the invoice.
TEST_F(TrnSaveProgram, AnInvoiceTakingADepositIsPostedAndItsDepositReceiptedAgainstIt) {
  auto program = StartOnBook();
  std::string reference;
  const std::string invoice = NewInvoiceToAcme(*program, &reference);
  ASSERT_FALSE(invoice.empty());
  ASSERT_FALSE(reference.empty());
  ClickContent(invoice, kFirstCellX, kFirstLineY);
  RunProgram({"xdotool", "type", "--delay", "60", "4000"});
  Keys(invoice, {"Tab", "Tab"});
  TypeInCell(invoice, "100.00");
  Keys(invoice, {"Tab"});
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  ClickContent(invoice, kDepositX, kDepositY);
  qs_gui::SpinFor(0.5);
  ShotOf(invoice, "trnsave-invoice-deposit-ticked");
  ClickContent(invoice, kOKX, kOKY);

  const std::string deposit = WindowOf(*program, "^Lodge Deposit$");
  if (deposit.empty()) ScreenshotOf("trnsave-invoice-no-deposit", 0, 0, 1280, 800);
  ASSERT_FALSE(deposit.empty()) << "OK opened no deposit window; the windows shown:\n" << ShownTitles();
  int dx = 0, dy = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(deposit, dx, dy, width, height));
  EXPECT_EQ(height, kInvoiceDepositHeight) << "an invoice's deposit window has no order part";
  RunProgram({"xdotool", "windowfocus", "--sync", deposit});
  ClickScreen(dx + kDepositAmountX, dy + kDepositAmountY);
  Keys(deposit, {"ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "40"});
  Keys(deposit, {"Tab"});
  qs_gui::SpinFor(0.5);
  ShotOf(deposit, "trnsave-invoice-deposit-window");
  ClickScreen(dx + kDepositOKX, dy + height - (kDepositWindowHeight - kDepositOKY));
  EXPECT_TRUE(Closes(*program, "^Lodge Deposit$")) << "OK left the deposit window up";
  EXPECT_EQ(AfterOK(*program, "trnsave-invoice-deposit-alert"), "");
  EXPECT_TRUE(NoAlert(*program, 3)) << "the deposit told of a failure";
  Quit(program);

  ReadStored(document_, [&] {
    const StoredTrans saved = StoredNow(reference);
    ASSERT_TRUE(saved.found) << reference;
    EXPECT_TRUE(saved.posted);
    double paid = 0;
    std::vector<std::string> receipts;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& trans, CSelection& selection) {
      Str255 text;
      if (selection.SequenceNumber() == saved.sequence) paid = trans.RAmtPaid();
      if (!(trans.RFlags() & fTrans_IsDeposit)) return;
      receipts.push_back(PToStd(trans.RType(text)) + " " + std::to_string(trans.RGross()) + " " +
                         (trans.IsPosted() ? "posted " : "unposted ") + trans.RLongFieldString(kTransDescription));
    });
    EXPECT_NEAR(paid, 40, 0.001);
    EXPECT_EQ(receipts, std::vector<std::string>{"CRD 40.000000 posted " + reference});
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
  });
}

TEST_F(TrnSaveProgram, ClosingALongNewTransactionAsksBeforeDiscardingIt) {
  auto program = StartOnBook();
  const std::string list = ListOnTab(*program, kSalesInvoicesRow, kBookSalesInvoices, kNavigator);
  ASSERT_FALSE(list.empty());
  const std::string invoice = NewFromList(*program, list);
  ASSERT_FALSE(invoice.empty());
  // 55 characters of description: more than a short one.
  const char* description = "A long description that runs well past fifty characters";
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  RunProgram({"xdotool", "type", "--delay", "30", description});
  CloseBox(invoice);
  std::string question = WaitForAlert(*program);
  if (question.empty()) ScreenshotOf("trnsave-discard-missing", 0, 0, 1280, 800);
  ASSERT_FALSE(question.empty()) << "closing the long transaction asked nothing; the windows shown:\n" << ShownTitles();
  ShotOf(question, "trnsave-discard-question");
  // "Don't Discard", the left of the two buttons, keeps it.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(question, x, y, width, height));
  ClickScreen(x + width / 4, y + height - 16);
  ASSERT_TRUE(SpinUntil([&] { return Alert(*program).empty(); }, 20)) << "the question stayed up";
  EXPECT_FALSE(EntryWindow(*program).empty()) << "Don't Discard closed the window";
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  EXPECT_EQ(CopiedCell(invoice), description);

  // Asked again, Discard, the default, closes it and keeps nothing.
  CloseBox(invoice);
  question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty());
  RunProgram({"xdotool", "windowfocus", "--sync", question});
  RunProgram({"xdotool", "key", "Return"});
  EXPECT_TRUE(Gone(*program, kEntryWindow)) << "Discard left the window open";
  Quit(program);
  ReadStored(document_, [&] {
    int transactions = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction&, CSelection&) { ++transactions; });
    EXPECT_EQ(transactions, int(book_.transactions.size()) + 2);
  });
}

// Watches the document's folder for writes to its session journal.
class JournalWatch {
 public:
  explicit JournalWatch(const std::string& folder) {
    fd_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(fd_, 0);
    inotify_add_watch(fd_, folder.c_str(), IN_MODIFY | IN_CREATE);
  }
  ~JournalWatch() {
    if (fd_ >= 0) close(fd_);
  }
  JournalWatch(const JournalWatch&) = delete;
  JournalWatch& operator=(const JournalWatch&) = delete;
  // Forgets what was seen so far.
  void Drain() { Written(); }
  // Waits up to the seconds for a write to a journal; whether one came.
  bool WaitForWrite(double seconds) {
    for (int waited = 0; waited < int(seconds * 1000); waited += 2) {
      if (Written()) return true;
      pollfd entry{fd_, POLLIN, 0};
      poll(&entry, 1, 2);
    }
    return false;
  }

 private:
  bool Written() {
    alignas(inotify_event) char buffer[4096];
    bool seen = false;
    for (ssize_t got; (got = read(fd_, buffer, sizeof buffer)) > 0;)
      for (char* at = buffer; at < buffer + got;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        const std::string name = event->len ? event->name : "";
        if (name.size() > 5 && name.compare(name.size() - 5, 5, ".sess") == 0) seen = true;
        at += sizeof(inotify_event) + event->len;
      }
    return seen;
  }
  int fd_ = -1;
};

TEST_F(TrnSaveProgram, KilledJustAfterOKOnABigInvoiceTheRestoredBooksHoldItWholeOrAsItWas) {
  // The session journal is the user's choice, off unless asked for.
  ASSERT_TRUE(g_file_set_contents(PreferencesFile().c_str(),
                                  "[Preferences]\nsuppressBlobPrefs=true\nbackupAuto=false\nbackupPeriodicity=7\n"
                                  "useSessionFile=true\n",
                                  -1, nullptr));
  auto program = StartOnBook();
  const std::string list = ListOnTab(*program, kUnpostedRow, kBookUnposted, kNavigator);
  ASSERT_FALSE(list.empty());
  // The invoice's row follows the order's (the list shows the smaller gross first).
  const std::string invoice = OpenUnposted(*program, list, "Sales Invoice", 1);
  ASSERT_FALSE(invoice.empty());
  ClickContent(invoice, kPostX, kPostY);
  qs_gui::SpinFor(0.5);
  ShotOf(invoice, "trnsave-big-invoice-post-on");
  JournalWatch watch(home_);
  watch.Drain();
  ClickContent(invoice, kOKX, kOKY);
  // The save has begun writing; a moment later it is stopped wherever it is.
  EXPECT_TRUE(watch.WaitForWrite(kLoadedSeconds)) << "OK wrote nothing";
  qs_gui::SpinFor(0.5);
  kill(std::atoi(program->Pid().c_str()), SIGKILL);
  program->Wait(20);
  program.reset();

  program = Start({document_});
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "the program asked nothing about its journal; the windows shown:\n"
                                 << ShownTitles();
  ShotOf(question, "trnsave-restore-question");
  // Restore, the default.
  RunProgram({"xdotool", "windowfocus", "--sync", question});
  RunProgram({"xdotool", "key", "Return"});
  ASSERT_FALSE(WindowOf(*program, kNavigator).empty()) << "no navigator after the restore";
  Quit(program);

  ReadStored(document_, [&] {
    const StoredTrans saved = StoredNow("BIG1");
    ASSERT_TRUE(saved.found);
    EXPECT_NEAR(saved.gross, bigGross_, 0.001);
    EXPECT_EQ(saved.lines, kBigLines + 1) << "the lines and the debtors' control line, whole";
    std::vector<const qs_test::BookTransaction*> posted = posted_;
    if (saved.posted) posted.push_back(&big_);
    EXPECT_EQ(BookFaultsNow(posted), "");
    std::cout << "the restored invoice is " << (saved.posted ? "saved and posted" : "as it was, unposted") << "\n";
  });
}

}  // namespace trnsave_program
}  // namespace qs_program
