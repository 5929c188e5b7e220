// The names window in the real program over the sample company, met as a user meets it in
// the middle of an invoice: a customer code no name has is typed in a new sales invoice,
// New in the list of names the check offers opens the names window with that code, and
// every tab is filled by keys: the address and phone, a credit limit, the bank details,
// two contact people and a memo dated today; the terms tab shows the base currency and its
// control accounts. OK: the invoice takes the new code. Quit, and the
// document read afterwards holds the name with its people and memo.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/names.h"
#include "model/records/subfile.h"
#include "posting/oracles.h"

namespace qs_program {
namespace names_program {

using namespace trnform_program;

// The list of names the check offers and the names window: dialogs without a menu bar,
// their items where the forms put them; the names window is the wider.
constexpr int kChoiceNewX = 70, kChoiceNewFromFoot = 27;
constexpr int kNamesWindowWidth = 1000;
constexpr int kNameCodeX = 120, kNameCodeY = 23, kNameTextX = 550, kNameTextY = 23;
constexpr int kTabLabelY = 88;
constexpr int kTabLabelX[] = {0, 44, 114, 178, 252, 371, 475};
constexpr int kAddress1X = 220, kAddress1Y = 127, kPhoneX = 220, kPhoneY = 283;
constexpr int kCreditLimitX = 185, kCreditLimitY = 335;
constexpr int kBankAccountNameX = 220, kBankAccountNameY = 205;
constexpr int kAddPersonX = 72, kAddPersonY = 333;
constexpr int kContactX = 780, kContactY = 127, kPositionX = 780, kPositionY = 152;
constexpr int kEmailX = 740, kEmailY = 227;
constexpr int kAddMemoX = 72, kAddMemoY = 561;
constexpr int kOKX = 945, kOKY = 611;

constexpr char kNewCode[] = "ZEPHYR";
// The Memo table's date and text fields.
constexpr int16_t kMemoDateField = 6, kMemoTextField = 9;

struct StoredName {
  bool found = false;
  std::string name, address1, phone, accountName, recAccount, currency;
  double creditLimit = 0;
  int16_t custType = 0;
  std::vector<std::string> people;  // the two blocks' contacts, then the children's
  std::vector<std::string> memos;
  std::vector<std::string> memoDates;
  std::string faults;  // what the books' oracles find
};

class NamesProgram : public TrnFormProgram {
 protected:
  void SetUp() override {
    TrnFormProgram::SetUp();
    AskNoBackupAtQuit();
  }

  static void ClickIn(const std::string& window, int atX, int atY) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + atX, y + atY);
  }
  static void Type(const std::string& text) { RunProgram({"xdotool", "type", "--delay", "60", text}); }
  // Text typed into the field at the point, in place of what it holds.
  static void TypeAt(const std::string& window, int atX, int atY, const std::string& text) {
    ClickIn(window, atX, atY);
    Keys(window, {"ctrl+a"});
    Type(text);
  }
  static std::string FieldAt(const std::string& window, int atX, int atY) {
    ClickIn(window, atX, atY);
    return CopiedCell(window);
  }
  // The program's windows on the screen.
  static std::vector<std::string> Shown(Program& program) {
    return Lines(SearchWindows({"--all", "--onlyvisible", "--pid", program.Pid(), ""}));
  }
  // A window of the program not among those, at least that wide, once one is shown; or empty.
  static std::string NewWindow(Program& program, const std::vector<std::string>& before, int wide = 0,
                               double seconds = kLoadedSeconds) {
    std::string found;
    SpinUntil(
        [&] {
          for (const std::string& window : Shown(program)) {
            if (std::find(before.begin(), before.end(), window) != before.end()) continue;
            int x = 0, y = 0, width = 0, height = 0;
            if (WindowGeometry(window, x, y, width, height) && width >= wide) {
              found = window;
              return true;
            }
          }
          g_usleep(100'000);
          return false;
        },
        seconds);
    return found;
  }
  // Whether the window left the screen in the time a loaded machine takes.
  static bool Closed(const std::string& window) {
    return SpinUntil(
        [&] {
          const std::vector<std::string> visible =
              Lines(SearchWindows({"--onlyvisible", "--all", "--class", "^quillstack$"}));
          if (std::find(visible.begin(), visible.end(), window) == visible.end()) return true;
          g_usleep(100'000);
          return false;
        },
        kLoadedSeconds);
  }
  static void ShowNameTab(const std::string& window, int tab, const std::string& shot) {
    ClickIn(window, kTabLabelX[tab], kTabLabelY);
    qs_gui::SpinFor(0.6);
    ShotOf(window, shot.c_str());
  }

  StoredName Stored(const std::string& code) {
    StoredName found;
    ReadStored(document_, [&] {
      qs_test::Walk<CName>(kNameFile, [&](CName& n, CSelection& names) {
        Str255 text;
        n.RCode(text);
        if (PToStd(text) != code) return;
        found.found = true;
        auto fetched = [&](CRecord& record, int16_t field) {
          Str255 value = {0};
          record.Fetch(field, value);
          return PToStd(value);
        };
        found.name = fetched(n, CName::kName);
        found.address1 = fetched(n, CName::kAddress1);
        found.phone = fetched(n, CName::kPhone);
        found.accountName = fetched(n, CName::kAccountName);
        found.recAccount = fetched(n, CName::kRecAccount);
        found.currency = fetched(n, CName::kCurrency);
        found.creditLimit = n.RCreditLimit();
        found.custType = n.RCustType();
        for (int16_t field : {CName::kContact, CName::kContact2})
          if (const std::string person = fetched(n, field); !person.empty()) found.people.push_back(person);
        auto* children = new CSubFile;
        children->ISubFile(CSelection::New(kContactsFile, "stored people"), kContactsFile);
        children->ReadSubRecords(names.SequenceNumber());
        for (int32_t k = 1; k <= children->GetNumItems(); ++k) {
          found.people.push_back(fetched(*children->NthRecord(int16_t(k)), CPerson::kContact));
        }
        children->DisposeAll();
        auto* memos = new CSubFile;
        memos->ISubFile(CSelection::New(kMemoFile, "stored memos"), kMemoFile);
        memos->ReadSubRecords(names.SequenceNumber());
        for (int32_t k = 1; k <= memos->GetNumItems(); ++k) {
          CRecord* memo = memos->NthRecord(int16_t(k));
          found.memos.push_back(fetched(*memo, kMemoTextField));
          found.memoDates.push_back(fetched(*memo, kMemoDateField));
        }
        memos->DisposeAll();
      });
      found.faults = qs_test::Joined(qs_test::BookFaults()) + qs_test::Joined(qs_test::PaymentFaults());
    });
    return found;
  }
};

TEST_F(NamesProgram, ANameMadeFromAnInvoiceKeepsItsTabsPeopleAndMemoAfterTheProgramQuits) {
  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kSalesInvoicesRow, kSalesInvoices);
  ASSERT_FALSE(list.empty());
  const std::string invoice = NewFromList(*program, list);
  ASSERT_FALSE(invoice.empty());
  const std::vector<std::string> before = Shown(*program);
  ClickContent(invoice, kNameX, kNameY);
  Type(kNewCode);
  Keys(invoice, {"Tab"});

  // The check offers the list of names (or, with none near the code, a new name at once).
  std::string window = NewWindow(*program, before);
  ASSERT_FALSE(window.empty()) << "the unknown code opened nothing; the windows shown:\n" << ShownTitles();
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  if (width < kNamesWindowWidth) {
    ShotOf(window, "names-choice-list");
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    ClickScreen(x + kChoiceNewX, y + height - kChoiceNewFromFoot);
    window = NewWindow(*program, before, kNamesWindowWidth);
  }
  ASSERT_FALSE(window.empty()) << "no names window; the windows shown:\n" << ShownTitles();
  const std::string title = TitleOf(window);  // marked changed a moment later
  EXPECT_TRUE(title == "Name" || title == "*Name") << title;
  // The focused code field's caret blinks: a moment for the window to be drawn.
  qs_gui::SpinFor(1.0);
  ShotOf(window, "names-opened");
  EXPECT_EQ(FieldAt(window, kNameCodeX, kNameCodeY), kNewCode);

  TypeAt(window, kNameTextX, kNameTextY, "Zephyr Trading");
  TypeAt(window, kAddress1X, kAddress1Y, "12 Harbour Road");
  TypeAt(window, kPhoneX, kPhoneY, "555 0192");
  ShowNameTab(window, 1, "names-tab-1-details");
  ShowNameTab(window, 2, "names-tab-2-terms-before");
  TypeAt(window, kCreditLimitX, kCreditLimitY, "5000");
  Keys(window, {"Tab"});
  ShotOf(window, "names-tab-2-terms");
  ShowNameTab(window, 3, "names-tab-3-bank-before");
  TypeAt(window, kBankAccountNameX, kBankAccountNameY, "Zephyr Trading Ltd");
  Keys(window, {"Tab"});
  ShotOf(window, "names-tab-3-bank");
  ShowNameTab(window, 4, "names-tab-4-balances");
  ShowNameTab(window, 5, "names-tab-5-contacts-empty");
  // Two people: Add, then the contact's name, position and e-mail.
  ClickIn(window, kAddPersonX, kAddPersonY);
  TypeAt(window, kContactX, kContactY, "Ann Lee");
  TypeAt(window, kPositionX, kPositionY, "Buyer");
  TypeAt(window, kEmailX, kEmailY, "ann@zephyr.example");
  Keys(window, {"Tab"});
  ClickIn(window, kAddPersonX, kAddPersonY);
  TypeAt(window, kContactX, kContactY, "Bo Park");
  TypeAt(window, kPositionX, kPositionY, "Accounts");
  Keys(window, {"Tab"});
  // A memo: Add Memo adds one dated today and takes the keys to its date; Tab to its text.
  ClickIn(window, kAddMemoX, kAddMemoY);
  qs_gui::SpinFor(0.4);
  Keys(window, {"Tab"});
  Type("Asked for 30 day terms");
  Keys(window, {"Tab"});
  qs_gui::SpinFor(0.4);
  EXPECT_EQ(FieldAt(window, kNameCodeX, kNameCodeY), kNewCode) << "the memo's keys reached the code";
  ShotOf(window, "names-tab-5-contacts");
  ShowNameTab(window, 6, "names-tab-6-split");
  ShowNameTab(window, 1, "names-before-ok");

  ClickIn(window, kOKX, kOKY);
  if (!Closed(window)) ScreenshotOf("names-not-saved", 0, 0, 1280, 800);
  ASSERT_TRUE(Closed(window)) << "OK left the names window open: " << Alert(*program);
  // The invoice carries the new code.
  qs_gui::SpinFor(0.5);
  ShotOf(invoice, "names-invoice-after");
  ClickContent(invoice, kNameX, kNameY);
  EXPECT_EQ(CopiedCell(invoice), kNewCode);
  CloseWithoutSaving(*program, invoice);
  Quit(program);

  const StoredName stored = Stored(kNewCode);
  ASSERT_TRUE(stored.found) << LogText();
  EXPECT_EQ(stored.name, "Zephyr Trading");
  EXPECT_EQ(stored.address1, "12 Harbour Road");
  EXPECT_EQ(stored.phone, "555 0192");
  EXPECT_EQ(stored.accountName, "Zephyr Trading Ltd");
  EXPECT_DOUBLE_EQ(stored.creditLimit, 5000);
  EXPECT_GE(stored.custType, 1) << "a name made from a sales invoice is a customer";
  // The terms tab showed the base currency and the first receivables account; both stored.
  EXPECT_EQ(stored.currency, "");
  EXPECT_FALSE(stored.recAccount.empty()) << "the new name has no receivables control account";
  EXPECT_EQ(stored.people, (std::vector<std::string>{"Ann Lee", "Bo Park"}));
  ASSERT_GE(stored.memos.size(), 1u);
  EXPECT_EQ(stored.memos[0], "Asked for 30 day terms");
  EXPECT_FALSE(stored.memoDates[0].empty()) << "the memo has no date";
  EXPECT_EQ(stored.faults, "");
}

// The names list (a window with a menu bar, its form 480 high): the sidebar's All row and
// the rows; Lists > Names in the navigator's menu.
constexpr int kNamesItemY = 99, kNamesListHeight = 480, kNamesSidebarX = 80, kNamesRowHeight = 16;
constexpr int kNamesListX = 450, kNamesFirstRowY = 86, kNamesListRowHeight = 15;
// The names window's form, below the menu bar it has when opened from the list.
constexpr int kNameFormHeight = 632;

// Invoice 1010 to CORA is open in its window while CORA's code is changed in the names
// window: the change is refused while the invoice shows the code, the names window keeps
// it, and the invoice still saves; typed back, the name saves as it was.
TEST_F(NamesProgram, ANameCodeShownInAnOpenInvoiceIsNotChangedUnderIt) {
  // CORA's row in the list of all names, which shows them by code.
  int coraRow = -1;
  ReadStoredCopy([&] {
    std::vector<std::string> codes;
    qs_test::Walk<CName>(kNameFile, [&](CName& n, CSelection&) {
      Str255 code;
      n.RCode(code);
      codes.push_back(PToStd(code));
    });
    std::sort(codes.begin(), codes.end());
    coraRow = int(std::find(codes.begin(), codes.end(), "CORA") - codes.begin());
    if (size_t(coraRow) == codes.size()) coraRow = -1;
  });
  ASSERT_GE(coraRow, 0) << "the sample has no CORA";

  auto program = StartOnDocument();
  const std::string list = ListOnTab(*program, kUnpostedRow, kUnposted);
  ASSERT_FALSE(list.empty());
  const std::string invoice = OpenRow(*program, list, kInvoiceRow);
  ASSERT_FALSE(invoice.empty());
  ClickContent(invoice, kNameX, kNameY);
  ASSERT_EQ(CopiedCell(invoice), "CORA");

  const std::string navigator = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(navigator.empty());
  const std::string names = WindowFromMenu(*program, navigator, kListsMenuX, kNamesItemY, "^Names$", nullptr,
                                           "namecode-no-list");
  ASSERT_FALSE(names.empty()) << "Lists > Names opened no list: " << ShownTitles();
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(names, x, y, width, height));
  const int top = y + height - kNamesListHeight;
  RunProgram({"xdotool", "windowfocus", "--sync", names});
  ClickScreen(x + kNamesSidebarX, top + kNamesRowHeight / 2);  // All
  qs_gui::SpinFor(0.8);
  const std::vector<std::string> before = Shown(*program);
  std::string window;
  for (int attempt = 0; attempt < 3 && window.empty(); ++attempt) {
    RunProgram({"xdotool", "windowfocus", "--sync", names});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + kNamesListX),
                std::to_string(top + kNamesFirstRowY + coraRow * kNamesListRowHeight)});
    RunProgram({"xdotool", "click", "--repeat", "2", "--delay", "80", "1"});
    window = NewWindow(*program, before, kNamesWindowWidth, 10);
  }
  ASSERT_FALSE(window.empty()) << "no names window; the windows shown:\n" << ShownTitles();
  qs_gui::SpinFor(1.0);
  ShotOf(window, "namecode-opened");
  // Opened from the list the window has a menu bar above its form.
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  const int bar = height - kNameFormHeight;
  ASSERT_EQ(FieldAt(window, kNameCodeX, bar + kNameCodeY), "CORA");

  // CORB refused with the reason while the invoice is open.
  TypeAt(window, kNameCodeX, bar + kNameCodeY, "CORB");
  Keys(window, {"Tab"});
  ClickIn(window, kOKX, bar + kOKY);
  const std::string refusal = WaitForAlert(*program);
  if (refusal.empty()) ScreenshotOf("namecode-not-refused", 0, 0, 1280, 800);
  ASSERT_FALSE(refusal.empty()) << "the code changed under the open invoice";
  qs_gui::SpinFor(0.5);
  ShotOf(refusal, "namecode-refused");
  Keys(refusal, {"Return"});
  ASSERT_TRUE(QuillstackProgram::Gone(refusal));
  EXPECT_EQ(FieldAt(window, kNameCodeX, bar + kNameCodeY), "CORB") << "the names window keeps what was typed";
  // Typed back, the name saves as it was.
  TypeAt(window, kNameCodeX, bar + kNameCodeY, "CORA");
  Keys(window, {"Tab"});
  ClickIn(window, kOKX, bar + kOKY);
  ASSERT_TRUE(Closed(window)) << "OK left the names window open";

  // The invoice still saves: its description changed, OK closes it.
  RunProgram({"xdotool", "windowraise", invoice});
  ClickContent(invoice, kDescriptionX, kDescriptionY);
  Keys(invoice, {"ctrl+a"});
  Type("Kept under CORA");
  Keys(invoice, {"Tab"});
  ClickContent(invoice, 755, 536);  // OK
  ASSERT_TRUE(QuillstackProgram::Gone(invoice)) << "OK left the invoice open: " << ShownTitles();
  Quit(program);

  ReadStored(document_, [&] {
    int cora = 0, kept = 0, corb = 0;
    qs_test::Walk<CName>(kNameFile, [&](CName& n, CSelection&) {
      Str255 code;
      n.RCode(code);
      corb += PToStd(code) == "CORB";
    });
    EXPECT_EQ(corb, 0) << "the name took the refused code";
    qs_test::Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 code;
      t.RDebtorCreditor(code);
      cora += PToStd(code) == "CORA";
      kept += t.RLongFieldString(kTransDescription) == "Kept under CORA" && PToStd(code) == "CORA";
    });
    EXPECT_GT(cora, 0);
    EXPECT_EQ(kept, 1) << "the invoice's change was not saved under CORA";
  });
}

}  // namespace names_program
}  // namespace qs_program
