// The auto-allocation rules in the real program over a generated book in a document file
// holding two rules, driven as a user drives it: Lists > Auto-splits lists the rules; New
// opens the rule window, where a rule typed by keys and accepted joins the list; the
// document read after the program quit holds it, and the program started again lists it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "gui/receivables/autosplits_program.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "schema/schema.h"

namespace qs_program {
namespace autosplits_program {

using namespace trnform_program;

// The rule window (form 29380, below its menu bar): its first account and OK.
constexpr int kRuleMenuBar = 25, kRuleAccount1X = 375, kRuleAccount1Y = 329, kRuleOKX = 580, kRuleOKY = 483;


class AutoSplitsProgram : public RulesProgram {
 protected:
  void SetUp() override {
    RulesProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeBook();
  }

  // The book: generated transactions and two rules.
  void MakeBook() {
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    ASSERT_EQ(CreateDocumentFile(document_), noErr);
    gPeriods.Data()->OpenCount = 1;
    CSession::WriteGlobals(kPeriodsArea);
    qs_test::BookOptions options;
    options.transactions = 12;
    qs_test::Book book = qs_test::GenerateBook(options);
    // An expense account stored as the program stores one: not a system account.
    qs_test::AddAccount("6200", TwoLetterCode("EX"), TwoLetterCode("  "), "3100", &book);
    AddRule("PAYROLL", "6000", 100, "");
    AddRule("POWER", "6100", 60, "6000");
    const bool backupAuto = gGlobals.app.backupAuto;
    gGlobals.app.backupAuto = false;
    EXPECT_EQ(CloseOpenDocument(), noErr);
    gGlobals.app.backupAuto = backupAuto;
    gNoGUI = wasNoGUI;
  }
  static void AddRule(const std::string& match, const std::string& account1, double percent,
                      const std::string& account2) {
    qs_test::AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& rule) {
      Str255 text;
      StdToP(match, text);
      rule.WSplitMatch(text);
      StdToP(account1, text);
      rule.WSplitAcct1(text);
      StdToP(account2, text);
      rule.WSplitAcct2(text);
      rule.WSplitPercent(percent);
    });
  }

  std::unique_ptr<Program> StartOnBook() {
    auto program = Start({document_});
    navigator_ = WindowOf(*program, kNavigator);
    if (navigator_.empty()) ScreenshotOf("autosplits-no-navigator", 0, 0, 1280, 800);
    EXPECT_FALSE(navigator_.empty()) << "no navigator: " << ShownTitles();
    CloseMessagesOfTheDay(*program);
    return program;
  }
  std::string OpenRules(Program& program, const char* shot = nullptr) {
    return WindowFromMenu(program, navigator_, kListsMenuX, kAutoSplitsItemY, kRulesWindow, shot,
                          "autosplits-no-window");
  }
  // The rules shown, up to five.
  static int Rules(const std::string& list) { return RowsShown(list, kRulesFirstRowY, 5); }

  std::string navigator_;
};

TEST_F(AutoSplitsProgram, TheRulesAreListedAndARuleMadeWithNewIsListedAndKept) {
  auto program = StartOnBook();
  std::string list = OpenRules(*program, "autosplits-lists-menu");
  ASSERT_FALSE(list.empty()) << "Lists > Auto-splits opened no window";
  ASSERT_TRUE(Drawn(list));
  EXPECT_EQ(Rules(list), 2);
  ShotOf(list, "autosplits-list");

  ClickContent(list, kRulesNewX, kRulesNewY);
  const std::string rule = WindowOf(*program, kRuleWindow, 8);
  ASSERT_FALSE(rule.empty()) << "New opened no rule window: " << ShownTitles();
  ASSERT_TRUE(SettledButForCaret(rule)) << "the rule window was not drawn";
  ShotOf(rule, "autosplits-new-rule");
  // The keys start in the first term's text; the percentage stands at 100; then the account.
  RunProgram({"xdotool", "type", "--delay", "60", "RENT"});
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(rule, x, y, width, height));
  ClickScreen(x + kRuleAccount1X, y + kRuleMenuBar + kRuleAccount1Y);
  qs_gui::SpinFor(0.3);
  RunProgram({"xdotool", "type", "--delay", "60", "6200"});
  qs_gui::SpinFor(0.5);
  ShotOf(rule, "autosplits-rule-account");
  Keys(rule, {"Tab"});
  qs_gui::SpinFor(0.5);
  ShotOf(rule, "autosplits-rule-typed");
  // OK saves and closes (Enter is Next, which saves and starts another rule).
  ClickScreen(x + kRuleOKX, y + kRuleMenuBar + kRuleOKY);
  ASSERT_TRUE(Gone(*program, kRuleWindow)) << "OK left the rule window open";
  EXPECT_TRUE(Alert(*program).empty()) << "saving the rule told of a failure";
  EXPECT_TRUE(SpinUntil([&] { return Rules(list) == 3; }, 10)) << "the new rule is not listed";
  ShotOf(list, "autosplits-list-added");
  Quit(program);

  program = StartOnBook();
  list = OpenRules(*program);
  ASSERT_FALSE(list.empty()) << "Lists > Auto-splits opened no window after reopening";
  ASSERT_TRUE(Drawn(list));
  EXPECT_TRUE(SpinUntil([&] { return Rules(list) == 3; }, 10)) << "the saved rule is not listed after reopening";
  Quit(program);

  // Read last: the reading helper discards the document file when it is done.
  const std::vector<StoredRule> rules = StoredRules(document_);
  ASSERT_EQ(rules.size(), 3u);
  const StoredRule& made = rules.back();
  EXPECT_EQ(made.match, "RENT");
  EXPECT_EQ(made.account1, "6200");
  EXPECT_DOUBLE_EQ(made.percent, 100);
  EXPECT_EQ(made.flags, 0);
}

}  // namespace autosplits_program
}  // namespace qs_program
