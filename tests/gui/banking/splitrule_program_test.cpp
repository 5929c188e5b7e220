// The rule window in the real program over a generated book saved as a document with two
// rules: Lists > Auto-splits, New opens the rule window; terms ticked and typed (the memo
// with a double quote), the bank account, Amount ">" 100, 60 % to one account and the rest
// to another, both by completion; OK lists it; opened again it shows the same and OK keeps
// it unchanged; a rule changed to formula mode gets its formula from the formula editor;
// Previous and Next step through the rules chosen. The document read after the program quit
// holds what was typed, its structure sound.
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "gui/receivables/autosplits_program.h"
#include "gui/transactions/trnform_program.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "schema/schema.h"

namespace qs_program {
namespace splitrule_program {

using namespace trnform_program;

using namespace autosplits_program;

constexpr char kFormulaWindow[] = "^Expression$";
constexpr int kRulesRowHeight = 15, kRulesRowX = 420;

// Points of the rule window (form 29380), from its content's top left: the middles of items.
struct tPoint {
  int x, y;
};
constexpr tPoint kModePopup{238, 25}, kNameOrMemoBox{36, 62}, kMemoBox{36, 88}, kAmountBox{36, 166},
    kContraBox{36, 192}, kMemoText{500, 88}, kAmountRelation{312, 166}, kAmountText{436, 166},
    kContraText{436, 192}, kNameOrMemoText{500, 62}, kAmount1{216, 329}, kAmount2{216, 357}, kAccount1{375, 329}, kAccount2{375, 357}, kFormulaEditor{578, 91},
    kOK{580, 483}, kPrevious{58, 483}, kNext{150, 483};
// The formula editor's OK (form 3112, its options band taken out).
constexpr tPoint kEditorOK{582, 419};
constexpr int kEditorHeight = 470;


class SplitRuleProgram : public RulesProgram {
 protected:
  void SetUp() override {
    RulesProgram::SetUp();
    document_ = home_ + "/Generated Books.quillstack";
    AskNoBackupAtQuit();
    MakeDocument(document_, [&] {
      gPeriods.Data()->OpenCount = 1;
      CSession::WriteGlobals(kPeriodsArea);
      qs_test::BookOptions options;
      options.transactions = 8;
      qs_test::Book book = qs_test::GenerateBook(options);
      // Expense accounts stored as the program stores them, which the account check accepts.
      qs_test::AddAccount("6200", TwoLetterCode("EX"), TwoLetterCode("  "), "3100", &book);
      qs_test::AddAccount("6300", TwoLetterCode("EX"), TwoLetterCode("  "), "3100", &book);
      AddRule("PAYROLL", "6000");
      AddRule("POWER", "6100");
      EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    });
  }
  static void AddRule(const std::string& match, const std::string& account1) {
    qs_test::AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& rule) {
      Str255 text;
      StdToP(match, text);
      rule.WSplitMatch(text);
      StdToP(account1, text);
      rule.WSplitAcct1(text);
      rule.WSplitPercent(100);
    });
  }

  std::unique_ptr<Program> StartOnBook() {
    auto program = Start({document_});
    navigator_ = WindowOf(*program, kNavigator);
    EXPECT_FALSE(navigator_.empty()) << "no navigator: " << ShownTitles();
    CloseMessagesOfTheDay(*program);
    return program;
  }
  std::string OpenRules(Program& program) {
    return WindowFromMenu(program, navigator_, kListsMenuX, kAutoSplitsItemY, kRulesWindow, nullptr,
                          "splitrule-no-list");
  }
  static int Rules(const std::string& list) { return RowsShown(list, kRulesFirstRowY, 5); }
  // A click in the window's content, below the menu bar the window has when it is taller
  // than its form.
  static void At(const std::string& window, tPoint point, int clicks = 1, int formHeight = 0) {
    int x = 0, y = 0, width = 0, height = 0;
    ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
    if (height > formHeight) ASSERT_TRUE(ContentOrigin(window, x, y));
    RunProgram({"xdotool", "windowfocus", "--sync", window});
    RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + point.x), std::to_string(y + point.y)});
    RunProgram({"xdotool", "click", "--repeat", std::to_string(clicks), "--delay", "80", "1"});
    qs_gui::SpinFor(0.3);
  }
  // The pop-up's menu opened by a click, and the entry that many below the one chosen taken.
  static void Choose(const std::string& window, tPoint point, int down) {
    At(window, point);
    qs_gui::SpinFor(0.6);
    std::vector<std::string> keys = {"xdotool", "key", "--delay", "120"};
    for (int n = 0; n < down; ++n) keys.push_back("Down");
    keys.push_back("Return");
    RunProgram(keys);
    qs_gui::SpinFor(0.5);
  }
  // Text typed into the field at the point, in place of what it holds.
  static void TypeAt(const std::string& window, tPoint point, const std::string& text) {
    At(window, point);
    Keys(window, {"ctrl+a"});
    RunProgram({"xdotool", "type", "--delay", "60", text});
    qs_gui::SpinFor(0.3);
  }
  // An account code typed and Tab: the account check lights the account the code starts,
  // in its choice list when it asks, and Return takes it.
  static void Complete(const std::string& window, tPoint field, const std::string& start) {
    TypeAt(window, field, start);
    Keys(window, {"Tab"});
    qs_gui::SpinFor(1);
    std::string active;
    RunProgram({"xdotool", "getactivewindow"}, &active);
    while (!active.empty() && (active.back() == '\n' || active.back() == ' ')) active.pop_back();
    if (active != window) {
      RunProgram({"xdotool", "key", "Return"});
      qs_gui::SpinFor(1);
    }
  }
  std::string RuleFromRow(Program& program, const std::string& list, int row) {
    ClickContent(list, kRulesRowX, kRulesFirstRowY + row * kRulesRowHeight, nullptr, 2);
    const std::string rule = WindowOf(program, kRuleWindow, 8);
    if (!rule.empty()) SettledButForCaret(rule);
    return rule;
  }

  std::string navigator_;
};

TEST_F(SplitRuleProgram, ARuleOfTermsIsMadeListedReopenedAndAFormulaComesFromTheEditor) {
  auto program = StartOnBook();
  std::string list = OpenRules(*program);
  ASSERT_FALSE(list.empty()) << "Lists > Auto-splits opened no window";
  ASSERT_TRUE(Drawn(list));
  EXPECT_TRUE(SpinUntil([&] { return Rules(list) == 2; }, 10));

  ClickContent(list, kRulesNewX, kRulesNewY);
  std::string rule = WindowOf(*program, kRuleWindow, 8);
  ASSERT_FALSE(rule.empty()) << "New opened no rule window: " << ShownTitles();
  ASSERT_TRUE(SettledButForCaret(rule));
  ShotOf(rule, "splitrule-new");
  // The terms: not the payee, memo or reference; the memo starting with a text holding
  // double quotes; the bank account; the amount over 100.
  At(rule, kNameOrMemoBox);
  At(rule, kMemoBox);
  TypeAt(rule, kMemoText, "Power \"Co\"");
  At(rule, kContraBox);
  TypeAt(rule, kContraText, "1000");
  At(rule, kAmountBox);
  Choose(rule, kAmountRelation, 4);
  TypeAt(rule, kAmountText, "100");
  // 60 % to 6200 and the rest to 6300, both completed from what was typed.
  TypeAt(rule, kAmount1, "60");
  Keys(rule, {"Tab"});
  TypeAt(rule, kAmount2, "40");
  Keys(rule, {"Tab"});
  Complete(rule, kAccount1, "62");
  Complete(rule, kAccount2, "63");
  ShotOf(rule, "splitrule-typed");
  At(rule, kOK);
  ASSERT_TRUE(Gone(*program, kRuleWindow)) << "OK left the rule window open";
  EXPECT_TRUE(Alert(*program).empty()) << "saving the rule told of a failure";
  EXPECT_TRUE(SpinUntil([&] { return Rules(list) == 3; }, 10)) << "the new rule is not listed";
  ShotOf(list, "splitrule-listed");

  // Opened again it shows what was typed; OK keeps it as it was.
  rule = RuleFromRow(*program, list, 0);  // the rules are listed by their conditions
  ASSERT_FALSE(rule.empty()) << "the new rule's row opened no window";
  ShotOf(rule, "splitrule-reopened");
  At(rule, kOK);
  ASSERT_TRUE(Gone(*program, kRuleWindow));

  // PAYROLL in formula mode, its formula from the formula editor.
  rule = RuleFromRow(*program, list, 1);
  ASSERT_FALSE(rule.empty());
  Choose(rule, kModePopup, 2);
  qs_gui::SpinFor(0.5);
  ShotOf(rule, "splitrule-formula-mode");
  At(rule, kFormulaEditor);
  const std::string editor = WindowOf(*program, kFormulaWindow, 8);
  ASSERT_FALSE(editor.empty()) << "Formula... opened no formula editor: " << ShownTitles();
  ASSERT_TRUE(SettledButForCaret(editor));
  Keys(editor, {"ctrl+a"});
  RunProgram({"xdotool", "type", "--delay", "60", "Length(Memo) > 3"});
  qs_gui::SpinFor(0.3);
  ShotOf(editor, "splitrule-formula-editor");
  At(editor, kEditorOK, 1, kEditorHeight);
  ASSERT_TRUE(Gone(*program, kFormulaWindow)) << "the formula editor stayed";
  ShotOf(rule, "splitrule-formula");
  At(rule, kOK);
  ASSERT_TRUE(Gone(*program, kRuleWindow));

  // The list chooses one rule at a time: on a new rule Next saves it and starts another,
  // and Previous stays dim (stepping through several rules is the headless tests').
  ClickContent(list, kRulesNewX, kRulesNewY);
  rule = WindowOf(*program, kRuleWindow, 8);
  ASSERT_FALSE(rule.empty()) << "New opened no rule window";
  ASSERT_TRUE(SettledButForCaret(rule));
  TypeAt(rule, kNameOrMemoText, "GAS");
  Complete(rule, kAccount1, "62");
  const std::vector<uint8_t> typed = Pixels(rule, 350, 40, 630, 210);
  EXPECT_TRUE(TitleDim(rule, kPrevious.x - 30, kPrevious.y + kMenuBarHeight - 8, 60, 16)) << "Previous is lit";
  At(rule, kNext);
  EXPECT_TRUE(SpinUntil([&] { return Pixels(rule, 350, 40, 630, 210) != typed; }, 10))
      << "Next did not start another rule";
  ShotOf(rule, "splitrule-next");
  Keys(rule, {"Escape"});
  EXPECT_TRUE(Gone(*program, kRuleWindow)) << "Cancel left the rule window open";
  EXPECT_TRUE(SpinUntil([&] { return Rules(list) == 4; }, 10)) << "Next did not save the rule";
  Quit(program);

  const std::vector<StoredRule> rules = StoredRules(document_);
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[3].match, "GAS");
  EXPECT_EQ(rules[3].account1, "6200");
  EXPECT_EQ(rules[0].match, "Length(Memo) > 3");
  EXPECT_TRUE(rules[0].flags & CSplit::kFormula);
  EXPECT_EQ(rules[1].match, "POWER");
  const StoredRule& made = rules[2];
  EXPECT_EQ(made.match, "Contra = \"1000\" and (Memo = \"Power \\\"Co\\\"@\" and Amount > 100)");
  EXPECT_EQ(made.flags & (CSplit::kFormula | CSplit::kMatchInvoice), CSplit::kFormula);
  EXPECT_DOUBLE_EQ(made.percent, 60);
  EXPECT_EQ(made.account1, "6200");
  EXPECT_EQ(made.account2, "6300");
  EXPECT_DOUBLE_EQ(made.amount2, 40);
  EXPECT_TRUE(made.flags & CSplit::kAlwaysSecond);
}

}  // namespace splitrule_program
}  // namespace qs_program
