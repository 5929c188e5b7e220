// The names list and the payment history in the real program over a generated book saved
// as a document: ACME with two invoices, a receipt paying both in part, an overpayment and
// a write-off; a supplier, names of every kind, and invoices of the debtors BOTH and D0.
// Lists > Names: each sidebar row; the debtors highlighted; a name's code changed in its
// window (its transactions follow); Delete of a name with transactions offers the merge;
// Edit > Sum over the debtors; Receipts on BOTH and D0 highlighted. Enquiry > Payment History:
// ACME looked up, the Invoices and Payments tabs. Quit saves; the document read back is sound
// and holds the new code, or the receipts. Pictures of each window land in the build folder.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "gui/transactions/trnform_program.h"
#include "model/business/names.h"
#include "posting/corrections/writeoff.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"

namespace qs_program {
namespace nameslist_program {

using namespace trnform_program;

constexpr char kNavigator[] = "^Generated Books$";
constexpr char kNamesList[] = "^Names$";
constexpr char kNameWindow[] = "^\\*?Name( .*)?$";
constexpr char kHistory[] = "^Payment History$";
constexpr char kReceive[] = "^Batch Debtor Receipts$";
constexpr char kConfirm[] = "^Confirm Receipts$";
// The Lists and Enquiry menus' items, from the window's top left.
constexpr int kNamesItemY = 99, kEnquiryMenuX = 318, kHistoryItemY = 112;
constexpr int kCommandMenuX = 248, kReceiveItemY = 65;
// The names list (form 8608): its sidebar rows, 16 high from the content's top.
constexpr int kNamesHeight = 480, kSidebarX = 80, kSidebarRowHeight = 16, kRows = 8;
constexpr int kDebtorsRow = 6;
// Its first row, in the content.
constexpr int kListX = 450, kFirstListRowY = 86, kListRowHeight = 15, kSuppRow = 14;
// The toolbar's Delete tool, and the Debtors row's Age tool after Sales and Stmts.
constexpr int kDeleteToolX = 442, kDeleteToolY = 30, kAgeToolX = 748;
// The names window (19833): the code field and OK.
constexpr int kNameHeight = 632, kNameCodeX = 120, kNameCodeY = 23, kNameOKX = 945, kNameOKY = 611;
// The history window (6840): the code field and the tabs' titles.
constexpr int kHistoryHeight = 540, kHistoryCodeX = 250, kHistoryCodeY = 27, kTabsY = 109;
constexpr int kPaymentsTabX = 50, kAllTabX = 185;
// The batch receipts window (30472, a dialog): the code and amount fields, Distribute and Enter.
constexpr int kReceiveCodeX = 160, kReceiveCodeY = 27, kReceiveAmountX = 160, kReceiveAmountY = 85;
constexpr int kDistributeX = 66, kDistributeY = 421, kEnterX = 902, kEnterY = 421;
// The Edit menu's title; Sum is its last item.
constexpr int kEditMenuX = 140;
constexpr char kTotals[] = "^Totals$";

class NamesListProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [] {
      gPeriods.Data()->OpenCount = 15;
      CSession::WriteGlobals(kPeriodsArea);
      qs_test::MakeReceiptBook();
      using qs_test::AddPostedInvoice;
      const uint32_t i1 = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false});
      const uint32_t i2 = AddPostedInvoice({"I2", "ACME", "1100", 80, 0, false});
      AddPostedInvoice({"P1", "SUPP", "2100", 70, 0, true});
      {
        StSessionTransaction batch(22);
        const uint32_t cash = qs_test::AddCashHeader("R1", "ACME", 160);
        qs_test::Entry entry("R1", "ACME", 160);
        entry->AddAllocation(int32_t(i1), 100);
        entry->AddAllocation(int32_t(i2), 50);
        std::string refusal;
        EXPECT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, qs_test::ReceiptConf(), true, &refusal))
            << refusal;
      }
      for (const auto& [code, customer, supplier] :
           std::vector<std::tuple<const char*, int16_t, int16_t>>{{"BOTH", 2, 2}, {"CASHC", 1, 0}, {"CASHS", 0, 1},
                                                                  {"OTHER", 0, 0}})
        qs_test::AddCustomer(code, "1100", "", customer, supplier);
      AddPostedInvoice({"B1", "BOTH", "1100", 40, 0, false});
      AddPostedInvoice({"Z1", "D0", "1100", 25, 0, false});
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
    });
  }

  static bool ContentOrigin(const std::string& window, int formHeight, int& x, int& y) {
    int width = 0, height = 0;
    if (!WindowGeometry(window, x, y, width, height)) return false;
    y += height - formHeight;
    return true;
  }
  static void ClickContent(const std::string& window, int formHeight, int atX, int atY) {
    int x = 0, y = 0;
    ASSERT_TRUE(ContentOrigin(window, formHeight, x, y));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + atY);
  }
  static void TypeIn(const std::string& window, const std::string& text) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "type", "--delay", "80", text});
  }
  // A click at a point of a dialog (no menu bar above its content).
  static void ClickDialog(const std::string& window, int atX, int atY) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + atY);
  }
  // Lists > Names from the navigator, its Debtors row chosen; "" when no list came up.
  std::string DebtorsList(Program& program, const char* noListShot) {
    const std::string navigator = WindowOf(program, kNavigator);
    if (navigator.empty()) return {};
    CloseMessagesOfTheDay(program);
    const std::string names =
        WindowFromMenu(program, navigator, kListsMenuX, kNamesItemY, kNamesList, nullptr, noListShot);
    if (names.empty()) return {};
    ClickContent(names, kNamesHeight, kSidebarX, kDebtorsRow * kSidebarRowHeight + kSidebarRowHeight / 2);
    qs_gui::SpinFor(0.5);
    return names;
  }
  void Settled(const std::string& window, const std::string& name) {
    qs_gui::SpinFor(0.8);
    ShotOf(window, name.c_str());
  }
};

TEST_F(NamesListProgram, TheNamesListAndPaymentHistoryAsAUserMeetsThem) {
  auto program = Start({document_});
  const std::string navigator = WindowOf(*program, kNavigator);
  ASSERT_FALSE(navigator.empty()) << "no navigator: " << ShownTitles();
  CloseMessagesOfTheDay(*program);

  // Lists > Names, and each row of its sidebar.
  const std::string names =
      WindowFromMenu(*program, navigator, kListsMenuX, kNamesItemY, kNamesList, "nameslist-lists-menu", "nameslist-no-list");
  ASSERT_FALSE(names.empty()) << "Lists > Names opened no list: " << ShownTitles();
  const char* rows[kRows] = {"all", "suppliers", "cash-suppliers", "creditors",
                             "customers", "cash-customers", "debtors", "others"};
  for (int row = 0; row < kRows; ++row) {
    ClickContent(names, kNamesHeight, kSidebarX, row * kSidebarRowHeight + kSidebarRowHeight / 2);
    Settled(names, std::string("nameslist-") + rows[row]);
  }

  // Every debtor highlighted under Debtors (Edit > Sum over them has a test of its own).
  ClickContent(names, kNamesHeight, kSidebarX, kDebtorsRow * kSidebarRowHeight + kSidebarRowHeight / 2);
  qs_gui::SpinFor(0.5);
  ClickContent(names, kNamesHeight, kListX, kFirstListRowY);
  Keys(names, {"ctrl+a"});
  Settled(names, "nameslist-debtors-highlighted");

  // Modify: ACME's code changed to ACMEX in its window.
  ClickContent(names, kNamesHeight, kSidebarX, kSidebarRowHeight / 2);  // All
  qs_gui::SpinFor(0.5);
  // ACME is the first row of All; a double click opens it.
  std::string name;
  for (int attempt = 0; attempt < 3 && name.empty(); ++attempt) {
    int x = 0, y = 0;
    ASSERT_TRUE(ContentOrigin(names, kNamesHeight, x, y));
    RunProgram({"xdotool", "windowfocus", "--sync", names});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kListX), std::to_string(y + kFirstListRowY)});
    RunProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
    name = WindowOf(*program, kNameWindow, 10);
  }
  ASSERT_FALSE(name.empty()) << "Modify opened no names window: " << ShownTitles();
  Settled(name, "nameslist-modify");
  ClickContent(name, kNameHeight, kNameCodeX, kNameCodeY);
  Keys(name, {"ctrl+a"});
  TypeIn(name, "ACMEX");
  Keys(name, {"Tab"});
  qs_gui::SpinFor(0.5);
  ClickContent(name, kNameHeight, kNameOKX, kNameOKY);
  const std::string question = WaitForAlert(*program);
  if (!question.empty()) {  // the code change is confirmed
    ShotOf(question, "nameslist-code-change-question");
    Keys(question, {"Return"});
  }
  EXPECT_TRUE(Gone(*program, kNameWindow)) << "OK left the names window up";
  Settled(names, "nameslist-after-modify");

  // Delete of a name with transactions: the merge window, cancelled.
  // SUPP, the last row of All, highlighted; Delete from the toolbar.
  ClickContent(names, kNamesHeight, kListX, kFirstListRowY + kListRowHeight * kSuppRow);
  qs_gui::SpinFor(0.5);
  ClickContent(names, kNamesHeight, kDeleteToolX, kDeleteToolY);
  const std::string merge = WindowOf(*program, "^Merge Name", 30);
  ASSERT_FALSE(merge.empty()) << "deleting a name with transactions offered no merge: " << ShownTitles();
  Settled(merge, "nameslist-merge-offered");
  Keys(merge, {"Escape"});
  EXPECT_TRUE(Gone(*program, "^Merge Name"));

  // Enquiry > Payment History: ACMEX looked up, its invoices, then its payments.
  std::string history =
      WindowFromMenu(*program, navigator, kEnquiryMenuX, kHistoryItemY, kHistory, "history-enquiry-menu", "history-no-window");
  ASSERT_FALSE(history.empty()) << "Enquiry > Payment History opened nothing: " << ShownTitles();
  qs_gui::SpinFor(1.0);
  ScreenshotOf("history-opened-screen", 0, 0, 1280, 800);
  history = WindowOf(*program, kHistory, 10);
  ASSERT_FALSE(history.empty()) << "the history window went: " << ShownTitles();
  ClickContent(history, kHistoryHeight, kHistoryCodeX, kHistoryCodeY);
  TypeIn(history, "ACMEX");
  Keys(history, {"Return"});
  qs_gui::SpinFor(1.0);
  Settled(history, "history-invoices");
  ClickContent(history, kHistoryHeight, kPaymentsTabX, kTabsY);
  Settled(history, "history-payments");
  ClickContent(history, kHistoryHeight, kAllTabX, kTabsY);
  Settled(history, "history-all");
  Quit(program);

  ReadStored(document_, [] {
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
    int acmex = 0, acme = 0, supp = 0;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 code;
      t.RDebtorCreditor(code);
      acmex += qs_test::PText(code) == "ACMEX";
      acme += qs_test::PText(code) == "ACME";
    });
    qs_test::Walk<CName>(kNameFile, [&](CName& n, CSelection&) {
      Str255 code;
      n.RCode(code);
      supp += qs_test::PText(code) == "SUPP";
    });
    EXPECT_EQ(acmex, 3) << "the invoices and the receipt follow the new code";
    EXPECT_EQ(acme, 0);
    EXPECT_EQ(supp, 1) << "a cancelled merge keeps the name";
  });
}

// Edit > Sum over the highlighted debtors opens the Totals window: the count and what they owe.
TEST_F(NamesListProgram, EditSumOverHighlightedDebtorsShowsTheirTotals) {
  auto program = Start({document_});
  const std::string names = DebtorsList(*program, "namessum-no-list");
  ASSERT_FALSE(names.empty()) << "Lists > Names opened no list: " << ShownTitles();
  ClickContent(names, kNamesHeight, kListX, kFirstListRowY);
  Keys(names, {"ctrl+a"});
  qs_gui::SpinFor(0.5);

  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(names, x, y, width, height));
  std::string totals;
  for (int attempt = 0; attempt < 3 && totals.empty(); ++attempt) {
    RunProgram({"xdotool", "windowfocus", "--sync", names});
    ClickScreen(x + kEditMenuX, y + 12);
    if (!MenuComesUp(*program)) continue;
    RunProgram({"xdotool", "key", "--delay", "100", "Up"});
    if (attempt == 0) ScreenshotOf("namessum-edit-menu", x, y, 500, 800 - y);
    RunProgram({"xdotool", "key", "Return"});
    totals = WindowOf(*program, kTotals, 8);
    if (totals.empty() && !MenuUp(*program).empty()) RunProgram({"xdotool", "key", "Escape"});
  }
  if (totals.empty()) ScreenshotOf("namessum-no-totals", 0, 0, 1280, 800);
  ASSERT_FALSE(totals.empty()) << "Edit > Sum opened no Totals window: " << ShownTitles();
  Settled(totals, "namessum-totals");
  Keys(totals, {"Return"});
  EXPECT_TRUE(Gone(*program, kTotals)) << "Close left the Totals window up";
  Quit(program);
}

// The Debtors row's Age tool, a command only the application's menus enable, ages the
// debtors at a click with a debtor highlighted: the press, still held while the tool asks,
// leaves it enabled.
TEST_F(NamesListProgram, TheDebtorsAgeToolAgesAtAClick) {
  auto program = Start({document_});
  const std::string names = DebtorsList(*program, "namesage-no-list");
  ASSERT_FALSE(names.empty()) << "Lists > Names opened no list: " << ShownTitles();
  // Wide enough for every tool of the row: none is put away under "»".
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(names, x, y, width, height));
  RunProgram({"xdotool", "windowsize", "--sync", names, "1200", std::to_string(height)});
  ClickContent(names, kNamesHeight, kListX, kFirstListRowY);
  qs_gui::SpinFor(1.0);  // the tools follow the highlight
  ShotOf(names, "namesage-list");
  const std::string before = ShownWindows(*program);
  ClickContent(names, kNamesHeight, kAgeToolX, kDeleteToolY);
  const std::string ageing = NewWindow(*program, before, 20);
  ASSERT_FALSE(ageing.empty()) << "a click on Age showed nothing: " << ShownTitles();
  Settled(ageing, "namesage-ageing");
  Keys(ageing, {"Escape"});
  EXPECT_TRUE(SpinUntil([&] { return ShownWindows(*program) == before; }, 20)) << "the ageing stayed up";
  Quit(program);
}

// Receipts (Command > Receive Payments... with the list in front) on BOTH and D0 highlighted
// opens the batch receipts window on them: the first receipt starts with BOTH, the next with
// D0, then none. Both paid and confirmed, the document holds a receipt of each.
TEST_F(NamesListProgram, ReceiptsOnTwoHighlightedNamesStartsAReceiptForEach) {
  auto program = Start({document_});
  const std::string names = DebtorsList(*program, "namesreceipts-no-list");
  ASSERT_FALSE(names.empty()) << "Lists > Names opened no list: " << ShownTitles();
  // Under Debtors: ACME, BOTH, D0, ...; BOTH clicked and D0 shift-clicked.
  ClickContent(names, kNamesHeight, kListX, kFirstListRowY + kListRowHeight);
  qs_gui::SpinFor(0.3);
  RunProgram({"xdotool", "keydown", "shift"});
  ClickContent(names, kNamesHeight, kListX, kFirstListRowY + 2 * kListRowHeight);
  RunProgram({"xdotool", "keyup", "shift"});
  Settled(names, "namesreceipts-two-highlighted");

  const std::string receive = WindowFromMenu(*program, names, kCommandMenuX, kReceiveItemY, kReceive,
                                             "namesreceipts-command-menu", "namesreceipts-no-window");
  ASSERT_FALSE(receive.empty()) << "Receipts opened no batch receipts window: " << ShownTitles();
  Drawn(receive);
  for (const char* amount : {"40", "25"}) {
    Settled(receive, std::string("namesreceipts-starts-") + (amount[0] == '4' ? "BOTH" : "D0"));
    ClickDialog(receive, kReceiveAmountX, kReceiveAmountY);
    Keys(receive, {"ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "60", amount});
    ClickDialog(receive, kDistributeX, kDistributeY);
    qs_gui::SpinFor(0.5);
    ClickDialog(receive, kEnterX, kEnterY);
    qs_gui::SpinFor(0.5);
  }
  Settled(receive, "namesreceipts-batch-of-two");
  // The names used up, the code field is empty: Return there finishes.
  ClickDialog(receive, kReceiveCodeX, kReceiveCodeY);
  Keys(receive, {"Return"});
  const std::string confirm = WindowOf(*program, kConfirm);
  ASSERT_FALSE(confirm.empty()) << "Finish asked nothing: " << ShownTitles();
  Drawn(confirm);
  ShotOf(confirm, "namesreceipts-confirmation");
  Keys(confirm, {"Return"});
  EXPECT_TRUE(Gone(*program, kReceive)) << "the window stayed after the batch was recorded";
  Settled(names, "namesreceipts-after");
  Quit(program);

  ReadStored(document_, [] {
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults()), "");
    std::map<std::string, double> paid;
    std::map<std::string, int> receipts;
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 p, code;
      t.RDebtorCreditor(code);
      paid[qs_test::PText(t.ROurRef(p))] = t.RAmtPaid();
      if (qs_test::PText(t.RType(p)) == "CRD") ++receipts[qs_test::PText(code)];
    });
    EXPECT_NEAR(paid["B1"], 40, 0.001);
    EXPECT_NEAR(paid["Z1"], 25, 0.001);
    EXPECT_EQ(receipts["BOTH"], 1);
    EXPECT_EQ(receipts["D0"], 1);
  });
}

}  // namespace nameslist_program
}  // namespace qs_program
