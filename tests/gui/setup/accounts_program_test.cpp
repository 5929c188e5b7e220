// The accounts list and the general codes in the real program over the sample company (with
// one unused expense account added and Wages in the category made later), driven as a user drives them: the accounts list opened,
// each sidebar view chosen, the unused account deleted once confirmed and a used one merged
// into another; the categories list opened, a new category "TRAVEL" made in its window and
// its code changed, Wages following it. Quit saves; the document read back holds every change. Pictures of both
// lists and of each view land in the build folder.
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/lists/debuglist_program.h"
#include "model/ledgers/accounts.h"
#include "posting/codes/updateledgers.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace qs_program {
namespace accounts_program {

// The accounts list (form 26985): the sidebar's rows, 16 high from its top.
constexpr int kAccountsHeight = 480;
constexpr int kSidebarX = 80, kSidebarRowHeight = 16;
constexpr int kViewCount = 10;
// The merge window (26707): its code field and Merge.
constexpr int kMergeHeight = 420, kMergeCodeX = 194, kMergeCodeY = 73, kMergeX = 460, kMergeY = 395;
// The category window (3722): OK. A new category's default button is Next, which saves and
// starts another.
constexpr int kCategoryHeight = 360, kCategoryOKX = 400, kCategoryOKY = 331;
// The account window (3114), tab 1: the header box, the category menu, the description, OK.
constexpr char kAccountWindow[] = "^\\*?(New Account|Account [^ ]+)$";
constexpr int kAccountHeight = 456, kHeaderX = 40, kHeaderY = 156, kCategoryMenuX = 280, kCategoryMenuY = 217;
constexpr int kDescriptionX = 360, kDescriptionY = 55, kAccountOKX = 545, kAccountOKY = 431;

class AccountsProgram : public DebugListProgram {
 protected:
  void SetUp() override {
    DebugListProgram::SetUp();
    SteadyCaret();
    InstallSessionHooks();
    InstallPostingHooks();
    // Every account of the sample is in use: one that is not, with its ledger.
    ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
    {
      StSessionTransaction operation(3);
      CSelection* selection = CSelection::New(kAccountFile, "fixture");
      auto* account = new CAccount;
      account->IRecord(selection);
      account->New();
      account->WCode(P("6450"));
      account->WType(uint16_t('E' << 8 | 'X'));
      account->WDescription(P("Travel Costs"));
      account->WPandL(P("3700"));
      account->Write();
      account->Dispose();
      selection->Dispose();
      Str255 none = {0};
      ASSERT_TRUE(UpdateLedgers(chgNewAccount, none, P("6450")));
      // Wages carry the category the test makes, as if chosen in the account window.
      CSelection* wages = CSelection::New(kAccountFile, "fixture");
      wages->Search(kSearchNew, CAccount::kCode, kRelEqual, P("6200"));
      auto* record = new CAccount;
      record->IRecord(wages);
      wages->FirstRecord();
      record->ReadWithLock();
      record->WCategory(P("TRAVEL"));
      record->Write();
      record->Dispose();
      wages->Dispose();
    }
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }

  static StringPtr P(const std::string& text) {
    static Str255 buffers[4];
    static int next = 0;
    StringPtr out = buffers[next++ & 3];
    StdToP(text, out);
    return out;
  }
  static int Count(int16_t table, int16_t field, const std::string& code) {
    CSelection* found = CSelection::New(table, "");
    found->Search(kSearchNew, field, kRelEqual, P(code));
    const int count = found->RecordsInSelection();
    found->Dispose();
    return count;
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
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + atX), std::to_string(y + atY)});
    RunProgram({"xdotool", "click", "1"});
  }
  static void TypeIn(const std::string& window, const std::string& text) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "type", "--delay", "80", text});
  }
  static void Activate(const std::string& window) {
    RunProgram({"xdotool", "windowactivate", "--sync", window});
    qs_gui::SpinFor(0.5);
  }
  static void Keys(const std::string& window, const std::string& keys) {
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "key", "--delay", "80", keys});
  }
  // The window's picture once what it shows has settled.
  void Settled(const std::string& window, const std::string& name) {
    qs_gui::SpinFor(0.8);
    Shot(window, name);
  }
};

TEST_F(AccountsProgram, TheListsViewsDeletionMergeAndCategoriesStandAfterQuitting) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());

  // The accounts list and each of its views.
  const std::string accounts = Command(*program, 12503, books, "^Accounts$");
  ASSERT_FALSE(accounts.empty()) << "the accounts list did not open";
  Settled(accounts, "setup-accounts-all");
  const char* names[kViewCount] = {"all",         "balance-sheet", "assets",  "liabilities", "funds",
                                   "profit-loss", "income",        "expenses", "bank",       "system"};
  for (int row = 0; row < kViewCount; ++row) {
    ClickContent(accounts, kAccountsHeight, kSidebarX, row * kSidebarRowHeight + kSidebarRowHeight / 2);
    Settled(accounts, std::string("setup-accounts-") + names[row]);
  }
  ClickContent(accounts, kAccountsHeight, kSidebarX, kSidebarRowHeight / 2);  // All again
  qs_gui::SpinFor(0.5);

  // The unused account: asked, and deleted.
  TypeIn(accounts, "6450");
  qs_gui::SpinFor(1.0);
  Command(*program, 3010, accounts, "");
  const std::string question = WaitForAlert(*program);
  ASSERT_FALSE(question.empty()) << "deleting an unused account asked nothing";
  Shot(question, "setup-accounts-delete-question");
  Keys(question, "Return");
  qs_gui::SpinFor(1.0);

  // A used account: no question, the merge window; merged into 6200, it goes.
  TypeIn(accounts, "6300");
  qs_gui::SpinFor(1.0);
  Command(*program, 3010, accounts, "");
  const std::string merge = WindowOf(*program, "^Merge Account", 30);
  ASSERT_FALSE(merge.empty()) << "deleting a used account opened no merge window";
  ClickContent(merge, kMergeHeight, kMergeCodeX, kMergeCodeY);
  TypeIn(merge, "6200");
  qs_gui::SpinFor(0.8);
  Settled(merge, "setup-accounts-merge");
  ClickContent(merge, kMergeHeight, kMergeX, kMergeY);
  EXPECT_TRUE(Closes(*program, "^Merge Account")) << "Merge left the window up";
  Settled(accounts, "setup-accounts-after-deleting");

  // The categories: a new one, then its code changed.
  const std::string categories = Command(*program, 12506, accounts, "^Categories$");
  ASSERT_FALSE(categories.empty()) << "the categories list did not open";
  std::string category = Command(*program, 3008, categories, "^\\*?Category$");
  ASSERT_FALSE(category.empty()) << "New opened no category window";
  TypeIn(category, "TRAVEL");
  Keys(category, "Tab");
  TypeIn(category, "Travel");
  qs_gui::SpinFor(0.5);
  Settled(category, "setup-category-new");
  ClickContent(category, kCategoryHeight, kCategoryOKX, kCategoryOKY);
  EXPECT_TRUE(Closes(*program, "^\\*?Category$")) << "OK left the category window up";
  Settled(categories, "setup-categories");
  TypeIn(categories, "TRAVEL");
  qs_gui::SpinFor(1.0);
  category = Command(*program, 3009, categories, "^\\*?Category$");
  ASSERT_FALSE(category.empty()) << "Modify opened no category window";
  Keys(category, "ctrl+a");
  TypeIn(category, "TRIPS");
  Settled(category, "setup-category-changed");
  ClickContent(category, kCategoryHeight, kCategoryOKX, kCategoryOKY);
  EXPECT_TRUE(Closes(*program, "^\\*?Category$"));
  Settled(categories, "setup-categories-after-change");

  Quit(program);
  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  EXPECT_EQ(Count(kAccountFile, CAccount::kCode, "6450"), 0) << "the unused account came back";
  EXPECT_EQ(Count(kAccountFile, CAccount::kCode, "6300"), 0) << "the merged account came back";
  EXPECT_EQ(Count(kAccountFile, CAccount::kCode, "6200"), 1);
  EXPECT_EQ(Count(kGeneralFile, CGeneral::kCode, "CTRIPS"), 1) << "the category's new code did not stand";
  EXPECT_EQ(Count(kGeneralFile, CGeneral::kCode, "CTRAVEL"), 0);
  EXPECT_EQ(Count(kAccountFile, CAccount::kCategory, "TRIPS"), 1) << "the account did not follow the new code";
  EXPECT_EQ(Count(kAccountFile, CAccount::kCategory, "TRAVEL"), 0);
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

// From the list: Modify on a used account opens its window, where the header box is
// refused with a tip; a category made in the categories list is chosen on the account, and
// the account follows the category's new code. Quit saves; all of it stands.
TEST_F(AccountsProgram, AnAccountOpenedFromTheListTakesANewCategoryAndFollowsItsCode) {
  // A few categories on either side of the one made, so that the right one must be found
  // among them.
  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  for (const char* code : {"ADMIN", "OFFICE", "ZONES"}) {
    StSessionTransaction operation(3);
    CSelection* selection = CSelection::New(kGeneralFile, "fixture");
    auto* category = new CGeneral;
    category->IGeneral(selection, CGeneral::kCategoryPrefix);
    category->New();
    category->WCode(P(code));
    category->WDescription(P(std::string(code) + " costs"));
    category->Write();
    category->Dispose();
    selection->Dispose();
  }
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Books");
  ASSERT_FALSE(books.empty());
  const std::string accounts = Command(*program, 12503, books, "^Accounts$");
  ASSERT_FALSE(accounts.empty()) << "the accounts list did not open";

  // The category, made in its window from the categories list.
  const std::string categories = Command(*program, 12506, accounts, "^Categories$");
  ASSERT_FALSE(categories.empty()) << "the categories list did not open";
  std::string category = Command(*program, 3008, categories, "^\\*?Category$");
  ASSERT_FALSE(category.empty()) << "New opened no category window";
  TypeIn(category, "TRAVEL");
  Keys(category, "Tab");
  TypeIn(category, "Travel");
  ClickContent(category, kCategoryHeight, kCategoryOKX, kCategoryOKY);
  ASSERT_TRUE(Closes(*program, "^\\*?Category$")) << "OK left the category window up";

  // A used account from the accounts list: its window, the header box refused with a tip.
  // The list is brought in front through its menu command, as a user does.
  ASSERT_EQ(Command(*program, 12503, accounts, "^Accounts$"), accounts);
  TypeIn(accounts, "6300");
  qs_gui::SpinFor(1.0);
  std::string window = Command(*program, 3009, accounts, kAccountWindow);
  ASSERT_FALSE(window.empty()) << "Modify opened no account window";
  Settled(window, "setup-account-from-list");
  ClickContent(window, kAccountHeight, kHeaderX, kHeaderY);
  qs_gui::SpinFor(0.8);
  ScreenshotOf("setup-account-header-tip", 0, 0, 1280, 800);
  ClickContent(window, kAccountHeight, kDescriptionX, kDescriptionY);  // the tip goes

  // The new category chosen from its menu; OK.
  int x = 0, y = 0;
  ASSERT_TRUE(ContentOrigin(window, kAccountHeight, x, y));
  const std::string menu = ClickForMenu(*program, x + kCategoryMenuX, y + kCategoryMenuY);
  ASSERT_FALSE(menu.empty()) << "the category menu did not come up";
  qs_gui::SpinFor(0.5);
  ScreenshotOf("setup-account-category-menu", 0, 0, 1280, 800);
  // Clicked in the open menu itself, past its separator: TRAVEL, the fourth row (None, ADMIN,
  // OFFICE, TRAVEL, ZONES; the line between None and ADMIN is a few pixels). The row clicked
  // is the category stored: the account must follow TRAVEL's new code.
  int menuX = 0, menuY = 0, menuWidth = 0, menuHeight = 0;
  ASSERT_TRUE(WindowGeometry(menu, menuX, menuY, menuWidth, menuHeight));
  const int rowHeight = menuHeight / 5;
  RunProgram({"xdotool", "mousemove", "--sync", std::to_string(menuX + menuWidth / 2),
              std::to_string(menuY + rowHeight * 3 + rowHeight / 2 + 2)});
  qs_gui::SpinFor(0.5);
  RunProgram({"xdotool", "click", "1"});
  ASSERT_TRUE(MenuGone(*program));
  Settled(window, "setup-account-category-chosen");
  ClickContent(window, kAccountHeight, kAccountOKX, kAccountOKY);
  ASSERT_TRUE(Closes(*program, kAccountWindow)) << "OK left the account window up";

  // The category's code changed: the account follows.
  ASSERT_EQ(Command(*program, 12506, categories, "^Categories$"), categories);
  TypeIn(categories, "TRAVEL");
  qs_gui::SpinFor(1.0);
  category = Command(*program, 3009, categories, "^\\*?Category$");
  ASSERT_FALSE(category.empty()) << "Modify opened no category window";
  Keys(category, "ctrl+a");
  TypeIn(category, "JOURNEY");
  Settled(category, "setup-category-renamed");
  ClickContent(category, kCategoryHeight, kCategoryOKX, kCategoryOKY);
  ASSERT_TRUE(Closes(*program, "^\\*?Category$"));

  // Opened again from the list, the account shows the new code.
  ASSERT_EQ(Command(*program, 12503, accounts, "^Accounts$"), accounts);
  TypeIn(accounts, "6300");
  qs_gui::SpinFor(1.0);
  window = Command(*program, 3009, accounts, kAccountWindow);
  ASSERT_FALSE(window.empty()) << "Modify opened no account window the second time";
  Settled(window, "setup-account-category-followed");
  Keys(window, "Escape");
  ASSERT_TRUE(Closes(*program, kAccountWindow));

  Quit(program);
  ASSERT_EQ(OpenDocumentFile(document_.c_str()), noErr);
  CSelection* found = CSelection::New(kAccountFile, "");
  found->Search(kSearchNew, CAccount::kCode, kRelEqual, P("6300"));
  ASSERT_EQ(found->RecordsInSelection(), 1);
  auto* account = new CAccount;
  account->IRecord(found);
  found->FirstRecord();
  account->Read();
  Str255 text;
  account->RCategory(text);
  EXPECT_EQ(PToStd(text), "JOURNEY") << "the account did not follow the category's new code";
  EXPECT_GE(account->GetShort(CAccount::kFlags), 0) << "a used account became a header";
  account->Dispose();
  found->Dispose();
  EXPECT_EQ(Count(kGeneralFile, CGeneral::kCode, "CJOURNEY"), 1);
  EXPECT_EQ(Count(kGeneralFile, CGeneral::kCode, "CTRAVEL"), 0);
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

}  // namespace accounts_program
}  // namespace qs_program
