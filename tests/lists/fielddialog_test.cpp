// The expression editor headless, on its built-in form with the real controls: the names
// and function lines it offers, what its buttons, double clicks and argument keys do to
// the expression, the check of an expression over an open document (unknown names,
// syntax errors and the texts that pass unchecked), the column value it writes back,
// help on a function, and the text rules and the calculated column's title on their own.
#include <gtest/gtest.h>

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/document/prefs.h"
#include "app/network/services.h"
#include "app/scripted_runloop.h"
#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qsview.h"
#include "framework/core/contextmenu.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/webview.h"
#include "framework/forms/xedittext.h"
#include "framework/view_fixture.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/fielddialog.h"
#include "lists/fieldlist.h"
#include "lists/namespace.h"
#include "lists/stringlistpane.h"
#include "parser/identifiers.h"
#include "parser/nametable.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/events.h"
#include "platform/webview.h"
#include "support/pstr.h"
#include "support/querydocument.h"

namespace qs_test {
namespace {

// A provider with two names; it counts the dialogs that told it they closed.
class FieldDialogTestNames : public MNameSpace {
 public:
  // These two numeric variables are what let "Amount * Total" pass the check even with a strict
  // provider. "Bogus" and "Other", used further down, are declared nowhere, so they count as
  // unknown.
  void AddNamesToNameTable(CNameTable* table, unsigned char) override {
    table->Insert(MakeVariable(P("Amount"), VNUMBER, 1.0));
    table->Insert(MakeVariable(P("Total"), VNUMBER, 2.0));
  }
  // The names go in out of order and in mixed case, so the rows "amount", "Total" expected below
  // can only come from a sort that ignores case. In byte order the capital T would come first.
  void AddNamesToStringList(CFieldList* list) override {
    list->AddField(P("Total"), 3);
    list->AddField(P("amount"), 2);
  }
  // Tests flip this flag between two checks, so the same provider serves both the warning and the
  // error cases.
  bool Strict() override { return strict; }
  void ExpressionDialogClosed() override { ++closed; }
  bool strict = false;
  int closed = 0;
};

// Tests open at most one dialog at a time through Open. The buffers, the provider and the run loop
// are members because the dialog and the application hold pointers to them for longer than one
// call.
class FieldDialogTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    // The maker table is a global array, so it is emptied before the makers are installed and
    // again in TearDown. Otherwise makers from another test could stay behind in their slots.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    platform::HeadlessAlerts::Instance().Reset();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    gClicks = 0;
  }
  void TearDown() override {
    // An accepted dialog disposes itself, so it may be gone by now although the pointer is still
    // set. Only one that is still alive is disposed here.
    if (dialog && !Disposed(dialog)) dialog->Dispose();
    ForgetDisposal(dialog);
    dialog = nullptr;
    gClicks = 0;
    platform::SetCurrentEvent(nullptr);
    // The application keeps a plain pointer to the loop member, which dies with the fixture, so it
    // has to be detached here.
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }

  // Builds a dialog without running it modally, so a test can drive it call by call. The parameter
  // block ends with this function, while the text and name buffers stay in the fixture, where an
  // accepted dialog writes its result.
  CFieldDialog* Open(int16_t mode, const std::string& text = "", const std::string& name = "") {
    StdToP(text, textBuffer);
    StdToP(name, nameBuffer);
    FieldDialogParams block;
    block.mode = mode;
    block.provider = &provider;
    block.text = textBuffer;
    block.textSize = sizeof(textBuffer);
    block.name = nameBuffer;
    block.nameSize = sizeof(nameBuffer);
    dialog = new CFieldDialog;
    EXPECT_TRUE(dialog->IForm(CFieldDialog::kForm, &block, nullptr));
    // From here on Disposed(dialog) can be asked even after the dialog has deleted itself. Each
    // registration is ended with ForgetDisposal before the pointer is cleared.
    DetectDisposal(dialog);
    return dialog;
  }
  // Gives null for an item that is not an edit field. The callers use the result at once, so pass
  // only items that are edit fields.
  CXEditText* Field(int16_t item) { return dynamic_cast<CXEditText*>(dialog->GetPane(item, 0)); }
  // List texts count from 1, while the returned vector counts from 0. A null list gives no rows.
  static std::vector<std::string> Rows(CStringListPane* list) {
    std::vector<std::string> rows;
    for (int32_t n = 1; list && n <= list->List()->Count(); ++n) rows.push_back(list->List()->Text(n));
    return rows;
  }
  std::string Expression() { return Field(CFieldDialog::kExpressionItem)->GetString(); }
  std::string Selected() { return Field(CFieldDialog::kExpressionItem)->SelectedText(); }
  void Caret(int32_t at) { Field(CFieldDialog::kExpressionItem)->SetSelect(at, at); }
  // Two clicks on the row, the second a double click, as the list pane receives them.
  void DoubleClick(CStringListPane* list, int32_t row) {
    // Rows count from 0 here: row 1 starts one line height down, and the 2 puts the point just
    // inside it.
    const LongPoint point{row * list->LineHeight() + 2, 5};
    // The click count is a global that must be set before each click is delivered. It is still 2
    // when this helper returns, so a later single click has to set it back to 1 first.
    gClicks = 1;
    list->DoClick(point, nullptr);
    gClicks = 2;
    list->DoClick(point, nullptr);
  }
  static platform::HeadlessAlerts& Alerts() { return platform::HeadlessAlerts::Instance(); }

  ScriptedRunLoop loop;
  FieldDialogTestNames provider;
  CFieldDialog* dialog = nullptr;
  Str255 textBuffer{};
  Str31 nameBuffer{};
};

TEST_F(FieldDialogTest, TheColumnValueModeOffersTheProvidersNamesTheGlobalsAndTheFunctionLines) {
  Open(CFieldDialog::kColumnValueMode, "Amount * 2", "Double");
  EXPECT_EQ(dialog->GetFieldString(CFieldDialog::kCaptionItem), "Column Value");
  EXPECT_EQ(dialog->GetFieldString(CFieldDialog::kExpressionItem), "Amount * 2");
  EXPECT_EQ(dialog->GetFieldString(CFieldDialog::kNameItem), "Double");
  // The limit is 223 although the buffer passed in is a Str255, so it does not simply follow the
  // buffer's size. The name's 31 does match its Str31.
  EXPECT_EQ(Field(CFieldDialog::kExpressionItem)->GetLengthLimit(), 223);
  EXPECT_EQ(Field(CFieldDialog::kNameItem)->GetLengthLimit(), 31);
  EXPECT_TRUE(dialog->GetPane(CFieldDialog::kNameItem)->IsVisible());
  // Controls that belong to other modes stay in the form and are only hidden, which is why GetPane
  // still finds them.
  for (int16_t hidden : {CFieldDialog::kIdentifierItem, CFieldDialog::kFormatItem, CFieldDialog::kScopeItem,
                         CFieldDialog::kReplaceFieldItem, CFieldDialog::kSwitchFindItem})
    EXPECT_FALSE(dialog->GetPane(hidden)->IsVisible()) << hidden;
  EXPECT_EQ(gEditText, Field(CFieldDialog::kExpressionItem));

  // The provider's names sorted, a separator, then the script globals sorted in their own section.
  std::vector<std::string> names = Rows(dialog->namesList);
  // Keeps the iterator arithmetic below within the vector. The provider accounts for two names and
  // one separator, so more than ten rows also shows that globals were added.
  ASSERT_GT(names.size(), 10u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
            (std::vector<std::string>{"amount", "Total", "(-"}));
  // The check starts after the separator at index 2, because each section is sorted on its own and
  // the whole list is not in order.
  EXPECT_TRUE(std::is_sorted(names.begin() + 3, names.end(), [](const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
  }));
  EXPECT_NE(std::find(names.begin(), names.end(), "BaseCurrency"), names.end());
  EXPECT_EQ(std::find(names.begin(), names.end(), ""), names.end());

  // The form printer's own functions are offered only where a form prints.
  std::vector<std::string> functions = Rows(dialog->functionsList);
  EXPECT_EQ(functions.front(), "Abs (number)");
  EXPECT_EQ(std::find(functions.begin(), functions.end(), "ExpandList (listName, expressionText)"), functions.end());
  dialog->Dispose();
  // In these modes the list ends with a separator and three more lines, which puts "(-" fourth
  // from the end and SubTotal last.
  for (int16_t mode : {CFieldDialog::kFormFieldMode, CFieldDialog::kVisibilityMode, CFieldDialog::kCopiesMode}) {
    Open(mode);
    functions = Rows(dialog->functionsList);
    ASSERT_GE(functions.size(), 4u) << mode;
    EXPECT_EQ(functions[functions.size() - 4], "(-");
    EXPECT_EQ(functions.back(), "SubTotal (ListName.colNameText)");
    dialog->Dispose();
  }
  dialog = nullptr;
  // One dialog in the column value mode and three in the loop make four. Disposing a dialog
  // directly, with neither OK nor Cancel, still tells the provider exactly once.
  EXPECT_EQ(provider.closed, 4);
}

// Word and sign operators come with a space on each side and leave the caret behind them: " + "
// put in at 1 ends at 4. Pairs such as "()" go in without spaces and leave the caret between their
// two characters, so 1 becomes 2.
TEST_F(FieldDialogTest, OperatorButtonsInsertTheirTitlesAtTheCaret) {
  struct Case {
    int16_t item;
    const char* expression;  // after the insertion into "AB" between A and B
    int32_t caret;
  } cases[] = {
      {15, "A + B", 4},    {18, "A / B", 4},    {21, "A <> B", 5},  {27, "A and B", 6},
      {30, "A not B", 6},  {19, "A()B", 2},     {24, "A\"\"B", 2},  {29, "A''B", 2},
  };
  Open(CFieldDialog::kColumnValueMode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    dialog->SetFieldString(CFieldDialog::kExpressionItem, "AB");
    // Cleared after the text is set, so that a true value at the end of the pass comes from what
    // follows.
    dialog->changed = 0;
    dialog->GoToField(CFieldDialog::kNameItem);  // the button takes the keyboard back to the expression
    // The expression does not have the keyboard at this point. The button must still insert at
    // this stored caret after it takes the focus back, not at the end or over the whole text.
    Field(CFieldDialog::kExpressionItem)->SetSelect(1, 1);
    dialog->HitButton(c.item, false, true);
    EXPECT_EQ(Expression(), c.expression);
    EXPECT_EQ(gEditText, Field(CFieldDialog::kExpressionItem));
    int32_t start = -1, end = -1;
    Field(CFieldDialog::kExpressionItem)->GetSelect(start, end);
    EXPECT_EQ(start, c.caret);
    EXPECT_EQ(end, c.caret);
    EXPECT_TRUE(dialog->changed);
  }
  // A selection is replaced; the limit of 223 characters refuses an insertion with a beep.
  dialog->SetFieldString(CFieldDialog::kExpressionItem, "A B");
  // Selects the single space, which " = " replaces. Were it inserted beside the selection, the
  // result would have an extra space.
  Field(CFieldDialog::kExpressionItem)->SetSelect(1, 2);
  dialog->HitButton(20, false, true);
  EXPECT_EQ(Expression(), "A = B");
  // 222 characters plus the three of " + " would make 225. The insertion is refused as a whole and
  // not cut to the one character that still fits.
  dialog->SetFieldString(CFieldDialog::kExpressionItem, std::string(222, 'x'));
  Caret(222);
  // The beep count runs on across the test, so it is compared with a reading taken just before.
  const int beeps = Alerts().BeepCount();
  dialog->HitButton(15, false, true);
  EXPECT_EQ(Expression(), std::string(222, 'x'));
  EXPECT_EQ(Alerts().BeepCount(), beeps + 1);
}

TEST_F(FieldDialogTest, DoubleClicksInsertANameOrAFunctionWithItsFirstArgumentSelected) {
  Open(CFieldDialog::kColumnValueMode, "Round(, 2)");
  // "Round(" is six characters long, so the caret stands between the parenthesis and the comma,
  // where the missing argument belongs.
  Caret(6);
  DoubleClick(dialog->namesList, 1);  // "Total"
  EXPECT_EQ(Expression(), "Round(Total, 2)");
  EXPECT_EQ(gEditText, Field(CFieldDialog::kExpressionItem));

  dialog->SetFieldString(CFieldDialog::kExpressionItem, "1 + ");
  dialog->GoToField(CFieldDialog::kExpressionItem);
  Caret(4);
  // The line goes in at 4, which puts "number" at 9 to 15. It is left selected so that the next
  // insertion replaces the placeholder, as the double click on "amount" does further down.
  DoubleClick(dialog->functionsList, 0);
  EXPECT_EQ(Expression(), "1 + Abs (number)");
  EXPECT_EQ(Selected(), "number");

  // The separator between the sections is not a name: a beep, nothing inserted.
  const int beeps = Alerts().BeepCount();
  // Rows count from 0: "amount", "Total", then the separator at 2.
  DoubleClick(dialog->namesList, 2);
  EXPECT_EQ(Expression(), "1 + Abs (number)");
  EXPECT_EQ(Alerts().BeepCount(), beeps + 1);
  // A single click only highlights, and so does a row chosen by typing after a double click.
  gClicks = 1;
  dialog->namesList->DoClick(LongPoint{2, 5}, nullptr);
  EXPECT_EQ(Expression(), "1 + Abs (number)");
  DoubleClick(dialog->namesList, 0);  // in place of the selected argument
  EXPECT_EQ(Expression(), "1 + Abs (amount)");
  // The click count is still 2 from the double click above. An insertion tied to any change of the
  // highlighted row would therefore fire here; it must come from the click itself.
  dialog->namesList->HighlightByText(P("T@"));  // where the typed keys land
  EXPECT_EQ(dialog->namesList->GetSelect(1), 1);
  EXPECT_EQ(Expression(), "1 + Abs (amount)");
}

TEST_F(FieldDialogTest, CommandRightAndDownSelectTheNextArgumentFromTheField) {
  Open(CFieldDialog::kColumnValueMode, "ExpandDetail (exprText, searchFunctionText, rangeStart, rangeEnd)");
  // Position 20 lies inside "exprText", which covers 14 to 22. The first argument is found by
  // going back to the parenthesis before the caret, so the caret need not stand at the end of the
  // call.
  Caret(20);
  dialog->SelectFirstArg();
  EXPECT_EQ(Selected(), "exprText");
  CXEditText* field = Field(CFieldDialog::kExpressionItem);
  // The command key is given only to the platform event, so that event must be current before the
  // machine event is filled and until the key is handled. It is cleared afterwards so that nothing
  // later sees a held command key.
  auto press = [&](char key, int code, uint32_t modifiers) {
    platform::SetCurrentEvent(platform::MakeKeyEvent(platform::kKeyDown, uint16_t(code), "", modifiers));
    CMachineEvent event;
    event.SetMacEvent(nullptr);
    field->DoKeyDown(static_cast<unsigned char>(key), &event);
    platform::SetCurrentEvent(nullptr);
  };
  // The search starts at the end of the present selection. From 22 it passes the comma and the
  // space and selects 24 to 42, so each press depends on the one before.
  press(kRightArrowChar, platform::kRightArrowKeyCode, platform::kCommandKeyFlag);
  EXPECT_EQ(Selected(), "searchFunctionText");
  press(kDownArrowChar, platform::kDownArrowKeyCode, platform::kCommandKeyFlag);
  EXPECT_EQ(Selected(), "rangeStart");
  press(kRightArrowChar, platform::kRightArrowKeyCode, platform::kCommandKeyFlag);
  EXPECT_EQ(Selected(), "rangeEnd");
  // No space after the last argument: the selection stays.
  press(kRightArrowChar, platform::kRightArrowKeyCode, platform::kCommandKeyFlag);
  EXPECT_EQ(Selected(), "rangeEnd");
}

// Ranges start at 0 and leave out their end: in "Abs (number)" the argument is {5, 11}, with the
// closing parenthesis at 11. The token positions count from 1 instead, so position 5 means the
// character at index 4.
TEST_F(FieldDialogTest, TheArgumentAndTokenRulesOnText) {
  struct ArgumentCase {
    const char* text;
    int32_t from;
    bool first;  // FirstArgumentRange from the caret, else NextArgumentRange from a selection's end
    bool found;
    TextRange range;
  } arguments[] = {
      {"Abs (number)", 12, true, true, {5, 11}},
      {"Left (text, count)", 18, true, true, {6, 10}},  // back to the nearest "(", up to ","
      {"Left (text, count)", 0, true, false, {}},
      {"Mid (text", 9, true, true, {5, 9}},  // no closing: to the end
      {"Pi", 2, true, false, {}},
      {"Left (text, count)", 10, false, true, {12, 17}},
      {"Left (text, count)", 17, false, false, {}},
  };
  for (const ArgumentCase& c : arguments) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.from));
    TextRange range;
    const bool found = c.first ? FirstArgumentRange(c.text, c.from, &range) : NextArgumentRange(c.text, c.from, &range);
    EXPECT_EQ(found, c.found);
    // On failure only the return value is checked, so callers should not rely on the range then.
    if (found) {
      EXPECT_EQ(range, c.range);
    }
  }

  // A position one past the last character is still accepted and gives an empty range: "1 +" at 4
  // yields {3, 3}, while 0 and 9 are refused. In the non-ASCII case the character at the position
  // is plain ASCII, so it is the text as a whole that is turned down.
  struct TokenCase {
    const char* text;
    int32_t position;  // from 1
    bool found;
    TextRange range;
  } tokens[] = {
      {"1 + Detail.Net2 * 3", 5, true, {4, 15}},  // letters, digits and "."
      {"1 + * 2", 5, true, {4, 5}},               // punctuation alone
      {"Sum(a))", 7, true, {6, 7}},
      {"1 +\r2", 4, true, {3, 3}},                // a return stops at once
      {"1 + ", 4, true, {3, 3}},
      {"1 +", 4, true, {3, 3}},                   // the end of the text
      {"1 +", 9, false, {}},
      {"1 +", 0, false, {}},
      {"Prix \xE2\x82\xAC + 1", 1, false, {}},    // non-ASCII: nothing
  };
  for (const TokenCase& c : tokens) {
    SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.position));
    TextRange range;
    EXPECT_EQ(HighlightRange(c.text, c.position, &range), c.found);
    if (c.found) {
      EXPECT_EQ(range, c.range);
    }
  }
}

// The result holds at most 255 bytes. A calculation of 223 with " [" and "]" takes 226, which
// leaves 29 for the title: 31 letters are cut to 29, and 28 letters plus a two-byte character
// would need 30, so 28 remain.
TEST_F(FieldDialogTest, ACalculatedTitleGivesWayToTheWholeCalculation) {
  const std::string calculation(223, 'c');
  struct Case {
    std::string title;
    std::string expected;
  } cases[] = {
      {"Margin", "Margin [" + calculation + "]"},
      {std::string(31, 't'), std::string(29, 't') + " [" + calculation + "]"},
      // A two-byte character that would straddle the limit goes whole.
      {std::string(28, 't') + "\xC3\xA9" + "t", std::string(28, 't') + " [" + calculation + "]"},
  };
  for (const Case& c : cases) {
    const std::string composed = ComposeCalculatedTitle(c.title, calculation);
    EXPECT_EQ(composed, c.expected);
    EXPECT_LE(composed.size(), 255u);
  }
  EXPECT_EQ(ComposeCalculatedTitle("A", "1 + 2"), "A [1 + 2]");
  // The calculation is never shortened. 253 bytes plus the three for the brackets and space make
  // 256, too long even without a title, so the result is empty.
  EXPECT_EQ(ComposeCalculatedTitle("A", std::string(253, 'c')), "");
}

// Adds an open document, without which SyntaxCheckEdit lets every text pass. Tests that expect a
// refusal or a warning have to use this fixture.
class FieldDialogCheck : public FieldDialogTest {
 protected:
  void SetUp() override {
    FieldDialogTest::SetUp();
    document = std::make_unique<QueryDocument>();
    ASSERT_TRUE(document->ready);
  }
  void TearDown() override {
    // The dialog has to go while the document is still open, so this repeats the base class's
    // cleanup ahead of it. The base TearDown then finds a null dialog and has nothing left to
    // dispose.
    if (dialog && !Disposed(dialog)) dialog->Dispose();
    ForgetDisposal(dialog);
    dialog = nullptr;
    document.reset();
    FieldDialogTest::TearDown();
  }
  std::unique_ptr<QueryDocument> document;
};

// A warning leaves the decision to the user: OK passes the text and Edit refuses it. With a strict
// provider the text is refused even though the answer is 0. Several unknown names share one alert,
// in the order they occur in the text.
TEST_F(FieldDialogCheck, UnknownNamesAreAWarningOrForAStrictProviderAnError) {
  struct Case {
    const char* text;
    bool strict;
    int answer;  // the alert's button from 0: OK, Edit
    bool passes;
    const char* message;  // empty: no alert
    const char* names;
  } cases[] = {
      {"", false, 0, true, "", ""},
      {"=Bogus +", false, 0, true, "", ""},  // computed and relational searches go unchecked
      {"[Bogus", false, 0, true, "", ""},
      {"Amount * Total", true, 0, true, "", ""},
      {"Abs(Amount) + Round(Total, 2)", true, 0, true, "", ""},
      {"Amount + Bogus + Other", false, 0, true, "Warning: The following identifiers were not recognised:",
       "Bogus, Other"},
      {"Amount + Bogus", false, 1, false, "Warning: The following identifiers were not recognised:", "Bogus"},
      {"Amount + Bogus", true, 0, false, "Error: The following identifiers were not recognised:", "Bogus"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Alerts().Reset();
    provider.strict = c.strict;
    Alerts().QueueAnswer(c.answer);
    EXPECT_EQ(SyntaxCheckEdit(c.text, nullptr, &provider), c.passes);
    if (*c.message == 0) {
      EXPECT_TRUE(Alerts().Shown().empty());
      continue;
    }
    ASSERT_EQ(Alerts().Shown().size(), 1u);
    const platform::AlertSpec& alert = Alerts().Shown()[0];
    EXPECT_EQ(alert.messageText, c.message);
    EXPECT_EQ(alert.informativeText, c.names);
    if (!c.strict) {
      ASSERT_EQ(alert.buttons.size(), 2u);
      EXPECT_EQ(alert.buttons[0].title, "OK");
      EXPECT_EQ(alert.buttons[1].title, "Edit");
    }
  }
}

// The same text is checked twice, and the single alert counted at the end belongs to the second
// check. The test also leaves the global flag false for whatever runs next.
TEST_F(FieldDialogCheck, APastedLogPassesOnlyInTheDebugMode) {
  gGodMode = true;
  EXPECT_TRUE(SyntaxCheckEdit("*Transaction seq=12", nullptr, &provider));
  EXPECT_TRUE(Alerts().Shown().empty());
  gGodMode = false;
  EXPECT_FALSE(SyntaxCheckEdit("*Transaction seq=12", nullptr, &provider));
  EXPECT_EQ(Alerts().Shown().size(), 1u);
}

// Margin is known only to the caller's table and Amount only to the provider, so the strict check
// passes only if both are searched. The table's parent may be changed during the check but has to
// be the old one on return.
TEST_F(FieldDialogCheck, TheCallersTableCountsAndGetsItsParentBack) {
  CNameTable* parent = new CNameTable;
  parent->INameTable(nullptr);
  CNameTable* names = new CNameTable;
  names->INameTable(parent);
  names->Insert(MakeVariable(P("Margin"), VNUMBER, 3.0));
  provider.strict = true;
  EXPECT_TRUE(SyntaxCheckEdit("Margin * Amount", names, &provider));
  EXPECT_TRUE(Alerts().Shown().empty());
  EXPECT_EQ(names->parent, parent);
  EXPECT_EQ(names->GetNumItems(), 1);  // nothing declared into it
  // Without a provider only the table and the globals count, and unknown names warn.
  EXPECT_TRUE(SyntaxCheckEdit("Margin * Amount", names, nullptr));
  ASSERT_EQ(Alerts().Shown().size(), 1u);
  EXPECT_EQ(Alerts().Shown()[0].informativeText, "Amount");
  EXPECT_EQ(names->parent, parent);
  // The child goes first, because it holds a pointer to its parent.
  names->DisposeAll();
  parent->DisposeAll();
}

// The selection marks where parsing failed. In "Abs(Amount" that is the end of the text, where a
// parenthesis is missing, so the selection is empty.
TEST_F(FieldDialogCheck, ASyntaxErrorIsRefusedWithItsTextSelectedInTheField) {
  struct Case {
    const char* text;
    const char* selected;
  } cases[] = {
      {"Amount + * 2", "*"},
      {"Abs(Amount", ""},
      {"Amount 2", "2"},
  };
  Open(CFieldDialog::kColumnValueMode);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Alerts().Reset();
    dialog->SetFieldString(CFieldDialog::kExpressionItem, c.text);
    // Moves the keyboard away, so that finding it in the expression afterwards shows that the
    // check brought it back.
    dialog->GoToField(CFieldDialog::kNameItem);
    EXPECT_FALSE(SyntaxCheckEdit(c.text, nullptr, &provider, dialog, CFieldDialog::kExpressionItem));
    EXPECT_EQ(gEditText, Field(CFieldDialog::kExpressionItem));
    EXPECT_EQ(Selected(), c.selected);
    ASSERT_EQ(Alerts().Shown().size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix.
    EXPECT_EQ(Alerts().Shown()[0].messageText.rfind("Error: ", 0), 0u) << Alerts().Shown()[0].messageText;
    EXPECT_NE(Alerts().Shown()[0].messageText.find("\r\r"), std::string::npos);
  }
}

// The text has both a syntax error and an unknown name, and the provider is strict. Only the lack
// of a document lets it through.
TEST_F(FieldDialogTest, WithoutAnOpenDocumentEveryTextPasses) {
  provider.strict = true;
  EXPECT_TRUE(SyntaxCheckEdit("Amount + * Bogus", nullptr, &provider));
  EXPECT_TRUE(Alerts().Shown().empty());
}

TEST_F(FieldDialogCheck, OKWritesTheColumnValueOnlyOnceTheExpressionPasses) {
  Open(CFieldDialog::kColumnValueMode, "Amount", "Old");
  dialog->SetFieldString(CFieldDialog::kNameItem, "Net margin");
  dialog->SetFieldString(CFieldDialog::kExpressionItem, "Amount - Bogus");
  // Answering Edit makes the check fail, so HitDefault must leave the dialog open and the caller's
  // buffers as they were. The name is valid but is not written on its own either.
  Alerts().QueueAnswer(1);  // Edit
  dialog->HitDefault();
  ASSERT_FALSE(Disposed(dialog));
  EXPECT_EQ(PToStd(textBuffer), "Amount");
  int32_t start = -1, end = -1;
  Field(CFieldDialog::kExpressionItem)->GetSelect(start, end);
  EXPECT_EQ(start, 14);  // back to the user at the end of the text
  EXPECT_EQ(end, 14);

  dialog->SetFieldString(CFieldDialog::kExpressionItem, "Amount - Total");
  dialog->HitDefault();
  EXPECT_TRUE(Disposed(dialog));
  // The dialog has disposed itself, so the registration is dropped and the pointer cleared to keep
  // TearDown away from it.
  ForgetDisposal(dialog);
  dialog = nullptr;
  EXPECT_EQ(PToStd(textBuffer), "Amount - Total");
  EXPECT_EQ(PToStd(nameBuffer), "Net margin");
  // The refused OK does not count as a close; only the accepted one does.
  EXPECT_EQ(provider.closed, 1);
}

TEST_F(FieldDialogCheck, IdentifiersBeginWithALetterAndHoldOnlyLettersDigitsAndUnderscores) {
  struct Case {
    const char* identifier;
    const char* alert;  // empty: accepted
  } cases[] = {
      {"2ndLine", "Identifier names can not begin with a digit."},
      {"net total", "Identifier names can only include letters, digits and the underscore character (_)."},
      {"net-total", "Identifier names can only include letters, digits and the underscore character (_)."},
      {"Net_total2", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identifier);
    Alerts().Reset();
    // The expression "1" is valid, so a refusal can come only from the identifier. Each case needs
    // a new dialog, since an accepted one is gone afterwards.
    Open(CFieldDialog::kFormFieldMode, "1");
    dialog->SetFieldString(CFieldDialog::kIdentifierItem, c.identifier);
    dialog->HitDefault();
    if (*c.alert == 0) {
      EXPECT_TRUE(Disposed(dialog));
      EXPECT_TRUE(Alerts().Shown().empty());
    } else {
      ASSERT_FALSE(Disposed(dialog));
      ASSERT_EQ(Alerts().Shown().size(), 1u);
      const platform::AlertSpec& alert = Alerts().Shown()[0];
      // The rule may stand in either of the alert's two texts, so both are joined and searched.
      EXPECT_NE((alert.messageText + alert.informativeText).find(c.alert), std::string::npos);
      EXPECT_EQ(gEditText, Field(CFieldDialog::kIdentifierItem));
      dialog->Dispose();
    }
    ForgetDisposal(dialog);
    dialog = nullptr;
  }
}

TEST_F(FieldDialogCheck, EditColumnValueRunsModallyAndWritesOnlyWhenAccepted) {
  Str31 name;
  // One length byte and 223 characters, which matches the expression field's limit.
  unsigned char text[224];
  StdToP("Margin", name);
  StdToP("Amount", text);
  // EditColumnValue does not return until its dialog closes, so the step must be queued before the
  // call. The loop runs it while the dialog is up, and the step has to end with Cancel or OK.
  loop.steps.push_back([] {
    auto* form = dynamic_cast<CFieldDialog*>(ModalStackForm(0));
    ASSERT_TRUE(form);
    EXPECT_EQ(form->GetFieldString(CFieldDialog::kExpressionItem), "Amount");
    form->SetFieldString(CFieldDialog::kExpressionItem, "Amount * 2");
    form->HitCancel();
  });
  EXPECT_FALSE(EditColumnValue(&provider, nullptr, name, text));
  EXPECT_EQ(PToStd(text), "Amount");
  EXPECT_EQ(PToStd(name), "Margin");

  loop.steps.push_back([] {
    auto* form = dynamic_cast<CFieldDialog*>(ModalStackForm(0));
    ASSERT_TRUE(form);
    form->SetFieldString(CFieldDialog::kNameItem, std::string(40, 'n'));
    // "Amount * " has nine characters, so 214 of the 300 digits fit within 223. The name is
    // likewise cut from 40 to 31 letters. Both buffers are filled exactly and not overrun.
    form->SetFieldString(CFieldDialog::kExpressionItem, "Amount * " + std::string(300, '2'));
    form->HitDefault();
  });
  EXPECT_TRUE(EditColumnValue(&provider, nullptr, name, text));
  EXPECT_EQ(PToStd(name), std::string(31, 'n'));
  EXPECT_EQ(PToStd(text), "Amount * " + std::string(223 - 9, '2'));
  // Cancel and OK both report the close to the provider.
  EXPECT_EQ(provider.closed, 2);
}

TEST_F(FieldDialogTest, HelpOnTheHighlightedFunctionOpensItsManualPage) {
  const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/quillstack";
  std::error_code ignored;
  // Settings left by an earlier run would break the check for an unset manual. The form with an
  // error code does not throw, so a problem here does not end the test.
  std::filesystem::remove_all(config, ignored);
  EXPECT_EQ(ManualPageAddress("quillstack_calculations_abs.html"), "");  // no manual set
  struct Case {
    std::string manual;
    const char* page;
  } cases[] = {
      {"https://example.org", "https://example.org/quillstack_calculations_abs.html"},
      {"https://example.org/manual/", "https://example.org/manual/quillstack_calculations_abs.html"},
      {"https://example.org/m/start.html#top", "https://example.org/m/quillstack_calculations_abs.html"},
  };
  // The page name replaces whatever follows the last slash of the path, along with any fragment or
  // query. A bare host gets a slash added, and an address that ends in one is kept whole.
  for (Case& c : cases) {
    ASSERT_TRUE(WriteAppDomainText("Services", "manual", &c.manual));
    EXPECT_EQ(ManualPageAddress("quillstack_calculations_abs.html"), c.page) << c.manual;
  }
  const std::string manual = "https://manual.example.org/guide/index.html?lang=en";
  ASSERT_TRUE(WriteAppDomainText("Services", "manual", &manual));
  EXPECT_EQ(ManualPageAddress("quillstack_calculations_abs.html"),
            "https://manual.example.org/guide/quillstack_calculations_abs.html");

  Open(CFieldDialog::kColumnValueMode);
  gClicks = 1;
  // One click highlights the first function without inserting it, and help takes its subject from
  // that highlight.
  dialog->functionsList->DoClick(LongPoint{2, 5}, nullptr);
  gClicks = 0;
  Str255 keywords;
  dialog->GetHelpKeywords(keywords);
  EXPECT_EQ(PToStd(keywords), "Abs (number)");
  dialog->DoCommand(kHelpCommand);
  // The manual page opens in a window of its own in front, and the form is reached as that
  // window's supervisor.
  CWindow* front = gDesktop->GetTopWindow();
  auto* page = front ? dynamic_cast<CManualForm*>(front->GetSupervisor()) : nullptr;
  ASSERT_TRUE(page);
  auto* view = dynamic_cast<CWebView*>(page->GetPane(CManualForm::kPageItem, 0));
  ASSERT_TRUE(view && view->WebView());
  EXPECT_EQ(view->WebView()->LastRequest().url,
            "https://manual.example.org/guide/quillstack_calculations_abs.html");
  // TearDown knows only the expression dialog, so the page has to be disposed here.
  page->Dispose();
  std::filesystem::remove_all(config, ignored);
}

}  // namespace
}  // namespace qs_test
