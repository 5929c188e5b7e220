// The edit field: template keywords, the key and character rules, range checks and
// display formats, expressions, typing time-outs, text and selection access, the Edit
// commands with undo, growing height, date stepping and password fields, driven through
// the fixture form's window as the user drives them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/text/numformat.h"
#include "framework/edittext_fixture.h"
#include "framework/core/contextmenu.h"
#include "framework/core/machineevent.h"
#include "framework/forms/xborder.h"
#include "platform/memory.h"
#include "support/fail_capture.h"

namespace qs_test {
namespace {

// Each case builds a field from a template text and compares what the parser made of it. The set
// and cleared bits are tested apart, so a flag named in neither column is left open: "*abc" checks
// no mode bit at all, only the limit and the text.
TEST_F(EditFieldTest, KeywordListsSetFlagsLimitsAndTheInitialText) {
  struct Case {
    const char* text;
    uint32_t flags;  // these bits must be set
    uint32_t clear;  // and these clear
    int32_t limit;
    const char* shown;
  };
  const Case cases[] = {
      {"<CODELEN=8>", 0x9C, 0, 8, ""},
      {"<TIMEACAP>Smith", kEditDelayed | kEditUpperCase, 0, 255, "Smith"},
      {"*", 0, kEditUpperCase, 255, ""},
      {"*abc", 0, 0, 255, "*ab"},
      {"<>", 0, 0x9C | kEditDelayed, 255, ""},
      // A keyword written right after LEN='s digits is passed over.
      {"<LEN=8ACAP>x", 0, kEditUpperCase, 8, "x"},
      {"<LEN=>y", 0, 0, 0, ""},  // a limit of 0 reads nothing
      {"<IDENARRO>", 0x98 | kEditArrows, kEditUpperCase, 255, ""},
      {"<AR!O>", kEditReturns | kEditPlainReturn, 0, 255, ""},
      {"no list", 0, 0, 255, "no list"},
  };
  for (const Case& c : cases) {
    CXEditText* field = MakeField(c.text);
    SCOPED_TRACE(c.text);
    // Masking first and comparing with the mask itself demands that all the listed bits are set; a
    // plain truth test would pass with one of them. With no flags listed, both sides are 0 and the
    // line passes.
    EXPECT_EQ(field->GetMode() & c.flags, c.flags);
    EXPECT_EQ(field->GetMode() & c.clear, 0u);
    EXPECT_EQ(field->GetLengthLimit(), c.limit);
    EXPECT_EQ(field->GetString(), c.shown);
    // The text from the template is the field's starting point, so filling it in must not count as
    // an edit.
    EXPECT_FALSE(field->IsChanged());
  }
  // A number item with an empty text shows 0 in its format, its limit 64 whatever LEN= says.
  CXEditText* amount = MakeField("<LEN=8>", 3, 2);
  EXPECT_EQ(amount->GetString(), "0.00");
  EXPECT_EQ(amount->GetLengthLimit(), 64);
  // Short fields grow with their text; tall ones do not.
  EXPECT_TRUE(MakeField("")->GetMode() & kEditAutoGrow);
  // The last argument is the height; the call above leaves it at its default and gets the growing
  // flag, while 40 is enough to lose it.
  EXPECT_FALSE(MakeField("", 0, 0, 40)->GetMode() & kEditAutoGrow);
}

TEST_F(EditFieldTest, ACodeFieldRewritesWhatIsTypedAndRefusesALeadingSpace) {
  Enter(kCode);
  ASSERT_EQ(gEditText, Edit(kCode));
  // The text is still empty here, so the space would lead and is refused with one beep. The same
  // key inside "ab c" below is accepted and becomes an underscore, so the rule depends on the
  // position and not on the character.
  Type(" ");
  EXPECT_EQ(Text(kCode), "");
  EXPECT_EQ(Alerts().BeepCount(), 1);
  Type("ab c");
  EXPECT_EQ(Text(kCode), "AB_C");
  // '@' is refused by key and taken out of a pasted text.
  Type("@");
  EXPECT_EQ(Text(kCode), "AB_C");
  // This goes in as one replacement at the caret, past the key check. The formatter takes out the
  // '@' and keeps the rest, upper-cased: "AB_C" plus "x@y" gives "AB_CXY".
  Native(kCode)->UserReplaceSelection("x@y");
  EXPECT_EQ(Text(kCode), "AB_CXY");
}

TEST_F(EditFieldTest, TheLengthLimitCountsBytesAndTheSelection) {
  Enter(kCode);
  Type("abcdefgh");
  EXPECT_EQ(Text(kCode), "ABCDEFGH");
  // The count is taken just before the refused key, so the difference of one below belongs to that
  // key alone.
  int beeps = Alerts().BeepCount();
  Type("i");
  EXPECT_EQ(Text(kCode), "ABCDEFGH");
  EXPECT_EQ(Alerts().BeepCount(), beeps + 1);
  // With two characters selected the key replaces them.
  Edit(kCode)->SetSelect(6, 8);
  // Characters 6 to 8 are "GH". The limit has to count what remains plus what is typed: 8 - 2 + 1
  // = 7 bytes, within 8. Counting the full text first would refuse the key.
  Type("z");
  EXPECT_EQ(Text(kCode), "ABCDEFZ");
  // A two-byte character counts 2: with 7 bytes it no longer fits.
  Type("\xC3\xA9");
  EXPECT_EQ(Text(kCode), "ABCDEFZ");
}

// A key typed over a whole selection takes its place once, also when it leaves the text as
// it was (the same character, or one the field rewrites to it): the next key goes after it.
TEST_F(EditFieldTest, TypingOverTheWholeSelectionReplacesItOnce) {
  struct Case {
    int16_t item;
    const char* before;
    const char* typed;
    const char* after;
  };
  const Case cases[] = {
      {kCount, "9", "9100", "9100"},
      {kCode, "0", "000", "000"},
      {kCode, "A", "abc", "ABC"},  // "a" is upper-cased to the "A" it replaces
      {kCode, "AB", "ab", "AB"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Enter(c.item);
    Edit(c.item)->SetTextPtr(c.before, int32_t(std::strlen(c.before)));
    Edit(c.item)->SelectAll();
    // The first key leaves the text equal to what it was, which must not be taken for "nothing
    // happened". If the selection stayed after "a" had replaced "A", the "b" would replace that
    // letter too and the result would be "BC"; likewise "9100" would end as "100".
    Type(c.typed);
    EXPECT_EQ(Text(c.item), c.after);
    int32_t start = -1, end = -1;
    // An empty selection has equal ends, which shows that the typing left a caret and no selected
    // text.
    Edit(c.item)->GetSelect(start, end);
    EXPECT_EQ(start, end) << "the selection stayed";
  }
}

TEST_F(EditFieldTest, TheFifthRefusedKeyBringsTheCoachTipUntilTheFieldIsEnteredAgain) {
  Enter(kCode);
  Type("abcdefgh");
  // The field is full with eight characters, so each of these keys is refused. Four of them stay
  // below the count that brings the tip.
  for (int i = 0; i < 4; ++i) Type("x");
  EXPECT_TRUE(CoachTips().empty());
  Type("x");
  Type("x");
  // The fifth refused key brought one tip and the sixth another, so the tip repeats once the count
  // is reached.
  ASSERT_EQ(CoachTips().size(), 2u);
  EXPECT_EQ(CoachTips()[0], "Maximum number of characters reached for field");
  // Leaving and entering again starts the count anew. Had it carried over, the first of the four
  // keys below would already bring a tip. The recorded tips are cleared separately, because the
  // two from before are still in the list.
  Tab();
  Enter(kCode);
  CoachTips().clear();
  for (int i = 0; i < 4; ++i) Type("x");
  EXPECT_TRUE(CoachTips().empty());
}

TEST_F(EditFieldTest, FullWidthDigitsBecomeDigitsInNumberFieldsOnly) {
  // These are the full-width forms of 1 and 2, three UTF-8 bytes each. The number field narrows
  // them to "12", while the name field keeps all six bytes.
  const std::string fullWidth12 = "\xEF\xBC\x91\xEF\xBC\x92";
  Enter(kCount);
  Edit(kCount)->SelectAll();
  Type(fullWidth12);
  EXPECT_EQ(Text(kCount), "12");
  Enter(kName);
  // The fixture gives this field a text, so it is emptied first and the comparison below sees only
  // what is typed.
  Edit(kName)->SetTextPtr("", 0);
  Type(fullWidth12);
  EXPECT_EQ(Text(kName), fullWidth12);
}

TEST_F(EditFieldTest, MultiLineFieldsFilterWhatIsTypedAsSingleLineOnesDo) {
  constexpr int16_t kMemo = 12, kFigures = 13;
  // The rest of the test means something only if this item really uses the multi-line control, so
  // that is checked first.
  EXPECT_TRUE(Native(kMemo)->MultiLine());
  Enter(kMemo);
  Type("ab c");
  EXPECT_EQ(Text(kMemo), "AB_C");
  // A plain multi-line number field only narrows full-width digits.
  Enter(kFigures);
  Edit(kFigures)->SelectAll();
  Type("\xEF\xBC\x93");
  EXPECT_EQ(Text(kFigures), "3");
}

TEST_F(EditFieldTest, AMultiLineFieldSitsInItsOwnFrameAndRingsItWhileItHasTheKeyboard) {
  constexpr int16_t kMemo = 12;
  CXEditText* memo = Edit(kMemo);
  auto* frame = dynamic_cast<CXBorder*>(memo->GetEnclosure());
  ASSERT_TRUE(frame);
  // Whoever resizes the field must act on the frame around it. The field itself is smaller than
  // its frame, as the sizes below show, and draws no border of its own.
  EXPECT_EQ(memo->PaneToResize(), frame);
  EXPECT_FALSE(memo->NativeText()->bordered);
  EXPECT_EQ(memo->width, 180 - 4);
  EXPECT_EQ(memo->height, 50 - 8);
  EXPECT_EQ(frame->height, 51);
  // The border object exists only while the field has the keyboard: absent here, present after
  // Enter(kMemo), gone again once another field is entered.
  EXPECT_EQ(frame->GetBorder(), nullptr);
  Enter(kMemo);
  EXPECT_NE(frame->GetBorder(), nullptr);
  Enter(kCode);
  EXPECT_EQ(frame->GetBorder(), nullptr);
  // Adding the growing flag to an existing field must also reach the frame, which then fills
  // itself white.
  memo->SetMode(memo->GetMode() | kEditAutoGrow);
  EXPECT_EQ(frame->fill, CXBorder::kFillWhite);
  // The form hides the item by its number; the frame has to follow, or an empty box would be left
  // on the form.
  form->HideItem(kMemo);
  EXPECT_FALSE(frame->IsVisible());
}

TEST_F(EditFieldTest, TheContextualMenuOffersTheFormsItemPropertiesChecked) {
  // The names come in pairs, the first of a pair standing for on and the second for off. With
  // states 1 and 0, "Bold" is checked in the first pair and "Hidden" in the second. The commands
  // -1 to -4 number the four names in order.
  form->properties = "Bold;Plain;Shown;Hidden";
  form->propertyStates = {1, 0};
  auto* menu = new CContextMenu;
  menu->IContextMenu(Edit(kName));
  Edit(kName)->AddContextualCommands(menu);
  platform::Menu* native = menu->NativeMenu();
  ASSERT_TRUE(native);
  struct Case {
    int32_t command;
    bool checked;
  };
  for (Case c : {Case{-1, true}, Case{-2, false}, Case{-3, false}, Case{-4, true}}) {
    int16_t n = native->FindTag(c.command);
    ASSERT_GT(n, 0) << c.command;
    EXPECT_EQ(native->Item(n)->checked, c.checked) << c.command;
  }
  EXPECT_TRUE(native->Item(native->FindTag(-1) - 1)->separator);  // one before each pair
  EXPECT_TRUE(native->Item(native->FindTag(-3) - 1)->separator);
  menu->Dispose();
  // Command -3 is the first name of the second pair, so it turns property 1 on; -2 is the second
  // name of the first pair and turns property 0 off. The field handles both after the menu is
  // disposed, so it must not need the menu for them.
  Edit(kName)->ProcessContextualMenuCommand(-3);
  Edit(kName)->ProcessContextualMenuCommand(-2);
  EXPECT_EQ(form->changedProperties, (std::vector<std::string>{"5:1 on", "5:0 off"}));
}

TEST_F(EditFieldTest, TextViewBridgesFilterLimitAndMoveAsTheirFieldsSay) {
  // With a filter flag a multi-line field keeps full-width digits and filters instead.
  CXEditText* filtered = MakeField("<AHLTARTNACAP>", 2, 1, 40);
  filtered->SetTextPtr("", 0);
  // The literal is split before the "a" because a hex escape takes in all the hex digits that
  // follow, and "a" is one of them. Joined, the two parts would no longer spell the full-width 1
  // followed by a letter.
  filtered->NativeText()->UserReplaceSelection("\xEF\xBC\x91" "a");
  EXPECT_EQ(filtered->GetString(), "\xEF\xBC\x91" "A");
  // A paste beyond the length limit is refused with a beep, the text unchanged.
  CXEditText* limited = MakeField("<AHLTLEN=5>", 1, 0, 40);
  limited->SetTextPtr("abc", 3);
  int beeps = Alerts().BeepCount();
  // 3 + 4 = 7 bytes is over the limit of 5. The paste is refused as a whole and not cut to the two
  // characters that would still fit.
  EXPECT_FALSE(limited->NativeText()->UserReplaceSelection("defg"));
  EXPECT_EQ(limited->GetString(), "abc");
  EXPECT_EQ(Alerts().BeepCount(), beeps + 1);
  // Return in a single-line text view (a grid cell) moves down, Shift-Return up.
  CXEditText* cell = MakeField("<SBAR>", 1, 0, 40);
  ASSERT_TRUE(cell->NativeText()->MultiLine());
  std::vector<int> keys;
  // The recorder stands in as the field's supervisor, so the keys that the field passes up can be
  // read in order without the form acting on them.
  struct KeyRecorder : CBureaucrat {
    std::vector<int>* keys;
    void DoKeyDown(int key, CMachineEvent*) override { keys->push_back(key); }
  } recorder;
  recorder.keys = &keys;
  cell->supervisor = &recorder;
  // Both calls send the same editing command; only the current event tells whether Shift is down.
  // It therefore has to be set before each call, and is cleared afterwards so that later code does
  // not find an old key.
  platform::SetCurrentEvent(platform::MakeKeyEvent(platform::kKeyDown, platform::kReturnKeyCode, "\r", 0));
  cell->viewBridge->EditingCommand(*cell->NativeText(), "insertNewline:");
  platform::SetCurrentEvent(platform::MakeKeyEvent(platform::kKeyDown, platform::kReturnKeyCode, "\r",
                                                   platform::kShiftKeyFlag));
  cell->viewBridge->EditingCommand(*cell->NativeText(), "insertNewline:");
  platform::SetCurrentEvent(nullptr);
  EXPECT_EQ(keys, (std::vector<int>{kDownArrowChar, kUpArrowChar}));
  // The recorder is a local object that ends with this test, while the field lives on, so the form
  // is put back as supervisor before the pointer would dangle.
  cell->supervisor = form;
}

TEST_F(EditFieldTest, AClickSelectsAllOnlyWithThePreferenceAndNothingSelected) {
  gEditTextHooks.singleClickSelect = [] { return true; };
  Edit(kName)->coachTip = "Type the customer's name";
  platform::NRect frame = Native(kName)->Frame();
  auto click = [&] {
    form->window->GetNativeWindow()->SendEvent(
        platform::MakeMouseEvent(platform::kLeftMouseDown, frame.x + 5, frame.y + 5, 0));
  };
  click();
  EXPECT_EQ(gEditText, Edit(kName));
  // All five characters of "Smith" are selected by the first click.
  EXPECT_EQ(Edit(kName)->CharsSelected(), 5);
  ASSERT_FALSE(CoachTips().empty());
  EXPECT_EQ(CoachTips().back(), "Type the customer's name");
  // One character is selected before the second click, and one must remain: the preference acts
  // only when nothing is selected, so it does not widen the user's own selection.
  Edit(kName)->SetSelect(1, 2);
  click();
  EXPECT_EQ(Edit(kName)->CharsSelected(), 1);
}

TEST_F(EditFieldTest, NoQuotesRefusesASemicolonKeyButTheFormatterKeepsOne) {
  CXEditText* field = MakeField("");
  field->SetMode(kEditNoQuotes);
  platform::NativeTextControl* native = field->NativeText();
  CMachineEvent event;
  event.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, 0, ";", 0));
  // The key goes straight to the field's key handler, which refuses the semicolon. The replacement
  // below goes through the formatter instead, which removes the colon and the quote but lets the
  // semicolon through.
  field->DoKeyDown(';', &event);
  EXPECT_EQ(field->GetString(), "");
  native->UserReplaceSelection("a;b:c\"");
  EXPECT_EQ(field->GetString(), "a;bc");
}

TEST_F(EditFieldTest, AReadOnlyFieldBeepsAndAlertsOnTheFourthKey) {
  Edit(kName)->SetMode(Edit(kName)->GetMode() | kEditReadOnly);
  Enter(kName);
  // Three refused keys bring no alert yet; the fourth, typed after the check, brings exactly one.
  for (int i = 0; i < 3; ++i) Type("q");
  EXPECT_TRUE(Alerts().Shown().empty());
  Type("q");
  ASSERT_EQ(Alerts().Shown().size(), 1u);
  EXPECT_NE(LastAlert().find("This field is read-only."), std::string::npos);
  EXPECT_EQ(Text(kName), "Smith");
  // A text proposed to it is refused with the coach tip.
  Native(kName)->editable = true;
  Native(kName)->UserReplaceSelection("x");
  EXPECT_EQ(Text(kName), "Smith");
  ASSERT_FALSE(CoachTips().empty());
  EXPECT_EQ(CoachTips().back(), "This field is not modifiable");
}

TEST_F(EditFieldTest, OutOfRangeNumbersBringAlertNineAndAreReset) {
  struct Case {
    double low, high;
    const char* typed;
    const char* lowText;
    const char* highText;
    const char* reset;
  };
  // The value after the reset is 0.00 where the range contains zero, also with no lower bound, and
  // the lower bound where it does not: a range of 5 to 10 gives 5.00.
  const Case cases[] = {
      {0, 100, "150", "0.00", "100.00", "0.00"},
      {5, 10, "150", "5.00", "10.00", "5.00"},
      {-std::numeric_limits<double>::infinity(), 10, "150", "-\xC2\xA1", "10.00", "0.00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    Alerts().Reset();
    Enter(kAmount);
    // 7 lies inside all three ranges, so setting the bounds has nothing to complain about. The
    // alert counted below can then come only from leaving the field with 150 in it.
    Edit(kAmount)->SetTextPtr("7", 1);
    Edit(kAmount)->SetNumBounds(c.low, c.high);
    ASSERT_TRUE(Alerts().Shown().empty());
    Edit(kAmount)->SetTextPtr(c.typed, std::strlen(c.typed));
    // Asking for another field makes this one check its number. The check fails, so the move is
    // refused and the keyboard stays where it was.
    Enter(kCount);
    ASSERT_EQ(Alerts().Shown().size(), 1u);
    std::string alert = LastAlert();
    EXPECT_NE(alert.find(std::string("between ") + c.lowText + " and " + c.highText), std::string::npos)
        << alert;
    EXPECT_EQ(Text(kAmount), c.reset);
    EXPECT_EQ(gEditText, Edit(kAmount));  // it keeps the keyboard, its text selected
    EXPECT_EQ(Edit(kAmount)->CharsSelected(), int32_t(Text(kAmount).size()));
    // Wide bounds are put back so that the range of this round does not act on the next one or on
    // the tolerance check after the loop.
    Edit(kAmount)->SetNumBounds(-1e11, 1e11);
  }
  // Within the tolerance of 1e-10 the bound passes.
  Alerts().Reset();
  Enter(kAmount);
  Edit(kAmount)->SetNumBounds(0, 100);
  // The number is 1e-11 above the bound of 100, a tenth of the tolerance, so the field can be left
  // without an alert.
  Edit(kAmount)->SetTextPtr("100.00000000001", 15);
  Enter(kCount);
  EXPECT_TRUE(Alerts().Shown().empty());
  EXPECT_EQ(gEditText, Edit(kCount));
}

TEST_F(EditFieldTest, NumbersBeyondWhatAFieldHoldsFailTheRangeCheck) {
  // An integer beyond 32 bits would read back wrapped; a decimal beyond 13 digits as 0.
  Enter(kCount);
  // Taken modulo 2^32 this would be 705,032,704, a harmless-looking value within the range. The
  // check must therefore work on the number as typed, before it is turned into 32 bits.
  Type("5000000000");
  Tab();
  ASSERT_EQ(Alerts().Shown().size(), 1u);
  EXPECT_NE(LastAlert().find("2,147,483,647"), std::string::npos) << LastAlert();
  EXPECT_EQ(gEditText, Edit(kCount));
  EXPECT_EQ(Text(kCount), "0");
  Alerts().Reset();
  Enter(kAmount);
  Edit(kAmount)->SetNumBounds(-1e14, 1e14);  // bounds that would let it through
  Edit(kAmount)->SelectAll();
  // 1 followed by 14 zeros equals the upper bound just set, so the bounds alone would pass it.
  // What refuses it is the limit on the digits a decimal can hold.
  Type("100000000000000");
  Tab();
  EXPECT_EQ(Alerts().Shown().size(), 1u);
  EXPECT_EQ(gEditText, Edit(kAmount));
}

TEST_F(EditFieldTest, LeavingReformatsNumbersAndDates) {
  Enter(kAmount);
  Edit(kAmount)->SelectAll();
  Type("1234.5");
  Tab();
  EXPECT_EQ(Text(kAmount), "1,234.50");
  EXPECT_EQ(gEditText, Edit(kCount));
  // The item shows no decimals, so leaving it rounds 12.6 to 13.
  Type("12.6");
  Tab();
  EXPECT_EQ(Text(kCount), "13");
  Enter(kDate);
  Edit(kDate)->SetDate(int32_t(MakeDate(31, 1, 2026)));
  std::string shown = Text(kDate);
  // The displayed text is fed back as if it had been typed. Leaving the field must read it as the
  // same day and show it the same way, so the display format has to be one that the date reader
  // understands.
  Edit(kDate)->SetTextPtr(shown.data(), shown.size());
  Tab();
  EXPECT_EQ(Edit(kDate)->GetDate(), int32_t(MakeDate(31, 1, 2026)));
  EXPECT_EQ(Text(kDate), shown);
}

TEST_F(EditFieldTest, ExpressionsAreEvaluatedOnLeaving) {
  Enter(kAmount);
  Edit(kAmount)->SelectAll();
  Type("=2*3");
  Tab();
  EXPECT_EQ(Text(kAmount), "6.00");
  EXPECT_EQ(gEditText, Edit(kCount));
  // One that does not parse beeps, logs, selects all and keeps the field.
  Enter(kAmount);
  Edit(kAmount)->SelectAll();
  Type("=2*");
  int beeps = Alerts().BeepCount();
  Tab();
  EXPECT_EQ(gEditText, Edit(kAmount));
  EXPECT_EQ(Alerts().BeepCount(), beeps + 1);
  EXPECT_NE(GetLastErrorFromLog().find("error parsing expression in field: =2*"), std::string::npos);
  // The three characters are "=2*": the failed expression stays as typed and is selected whole, so
  // the next key replaces it.
  EXPECT_EQ(Edit(kAmount)->CharsSelected(), 3);
  // A valid number is needed here, because the field would otherwise hold on to the keyboard and
  // the next field could not be entered.
  Edit(kAmount)->SetTextPtr("1", 1);
  // A result the field refuses brings alert 119.
  Enter(kCode);
  Edit(kCode)->SetMode(Edit(kCode)->GetMode() & ~kEditUpperCase);
  // The expression is a quoted string, so it evaluates without error. Its result, a@b, then fails
  // on the '@' that this field does not take.
  Edit(kCode)->SetTextPtr("=\"a@b\"", 6);
  Tab();
  EXPECT_EQ(gEditText, Edit(kCode));
  EXPECT_NE(LastAlert().find("not acceptable for this field"), std::string::npos) << LastAlert();
  // Without the privilege the text stays as typed.
  gEditTextHooks.allowed = [](int16_t) { return false; };
  Enter(kName);
  // The text would evaluate to 2, but the hook denies the privilege, so leaving the field must not
  // touch it.
  Edit(kName)->SetTextPtr("=1+1", 4);
  Tab();
  EXPECT_EQ(Text(kName), "=1+1");
}

TEST_F(EditFieldTest, ADelayedFieldReportsOnceAfterThePauseOrBeforeTab) {
  Enter(kName);
  form->commands.clear();
  // Forty ticks pass in this loop without a report, because each key starts the pause again. After
  // the last key 10 ticks have gone by; 17 more make 27, still too few, and the 28th brings the
  // report.
  for (int i = 0; i < 4; ++i) {
    Type("x");
    Ticks(10);
    Idle();
  }
  EXPECT_EQ(form->Count(kItemMessage, kName), 0);
  Ticks(17);
  Idle();
  EXPECT_EQ(form->Count(kItemMessage, kName), 0);
  Ticks(1);
  Idle();
  EXPECT_EQ(form->Count(kItemMessage, kName), 1);
  // The pending change was used up by the report, so another idle call must not send it again.
  Idle();
  EXPECT_EQ(form->Count(kItemMessage, kName), 1);
  // Tab sends the waiting change before the form sees the key.
  Type("y");
  form->commands.clear();
  form->keys.clear();
  Tab();
  ASSERT_FALSE(form->commands.empty());
  EXPECT_EQ(form->commands.front(), kItemMessage | kName);
  EXPECT_EQ(form->keys, std::vector<int>{kTabChar});
}

TEST_F(EditFieldTest, AFieldWithoutTimeReportsEveryChangedKey) {
  Enter(kCode);
  form->commands.clear();
  Type("abc");
  EXPECT_EQ(form->Count(kItemMessage, kCode), 3);
  Type(" ");  // refused: no change, no report... a space after text is an underscore
  EXPECT_EQ(form->Count(kItemMessage, kCode), 4);
  EXPECT_EQ(Text(kCode), "ABC_");
}

TEST_F(EditFieldTest, TheFormRefusingTheExitKeepsTheFieldModified) {
  InstallRecordingScript();
  // The script refuses only this item and accepts the rest. The form is closed and opened again
  // below, so that it runs with the hooks in place from its start.
  gFormScriptHooks.validateField = [](CForm*, int16_t item, const std::string&) { return item != kCode; };
  form->Dispose();
  form = Open<FieldForm>(130);
  Enter(kCode);
  Type("a");
  EXPECT_FALSE(Edit(kCode)->Exit());
  EXPECT_EQ(gEditText, Edit(kCode));
  EXPECT_TRUE(Edit(kCode)->IsChanged());
  EXPECT_TRUE(Edit(kCode)->GetMode() & kEditModified);
}

TEST_F(EditFieldTest, AnExitAskedForWhileTheFormHandlesTheExitIsGranted) {
  bool inner = false;
  form->onExit = [&](int16_t item) {
    // The handler asks for the exit that is already in progress. The inner call has to succeed at
    // once; if it started a new exit, it would call this handler again, and so on without end.
    inner = Edit(item)->Exit();
    return true;
  };
  Enter(kCode);
  Type("a");
  Tab();
  EXPECT_TRUE(inner);
  EXPECT_EQ(gEditText, Edit(kDate));
  // Refused by the form: the field stays, modified.
  form->onExit = [](int16_t) { return false; };
  Type("1");
  EXPECT_FALSE(Edit(kDate)->Exit());
  EXPECT_EQ(gEditText, Edit(kDate));
  EXPECT_TRUE(Edit(kDate)->IsChanged());
}

TEST_F(EditFieldTest, EnterSendsTheWaitingChangeBeforeTheFormSeesIt) {
  Enter(kName);
  Type("y");
  std::vector<std::string> log;
  // Commands and keys go into one list here, because the test is about their order, which two
  // separate lists could not show.
  form->log = &log;
  DetectDisposal(form);
  Press("\x03", platform::kEnterKeyCode);  // accepts the form, which closes
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[0], "command " + std::to_string(kItemMessage | kName));
  EXPECT_EQ(log[1], "key " + std::to_string(kEnterChar));
  // The pointer is dropped only if the form is really gone, so that nothing after the test uses a
  // deleted form.
  if (Disposed(form)) form = nullptr;
}

TEST_F(EditFieldTest, SetModeKeepsTheChangeStateAndAddsWhatTheFormAsks) {
  CXEditText* field = Edit(kName);
  Enter(kName);
  Type("x");
  field->SetMode(kEditReturns);
  // SetMode replaces the flags but must keep a change that still waits to be reported, or the form
  // would never hear of the typed "x".
  EXPECT_TRUE(field->GetMode() & kEditPending);  // kept
  EXPECT_TRUE(field->GetMode() & kEditPlainReturn);
  EXPECT_FALSE(field->IsChanged());  // the given flags carry no kEditModified
  gEditTextHooks.returnKeySetting = [] { return int16_t(1); };
  field->SetMode(kEditReturns);
  EXPECT_FALSE(field->GetMode() & kEditPlainReturn);
  // The read-only state comes from the form and not from the flags passed in: even SetMode(0) ends
  // with the flag set and the native control closed to typing.
  form->readOnly = 1;
  field->SetMode(0);
  EXPECT_TRUE(field->GetMode() & kEditReadOnly);
  EXPECT_FALSE(field->NativeText()->editable);
}

TEST_F(EditFieldTest, ProgramTextIsCheckedByTheFieldsRules) {
  struct Case {
    uint32_t flags;
    const char* text;
    bool passes;
    const char* result;
  };
  const Case cases[] = {
      {0x9C, "  ab cd", true, "__AB_CD"},  // spaces become underscores before the trim
      {kEditNoLeadingSpace, "  ab", true, "ab"},
      {kEditNoAt, "a@b", false, ""},
      {kEditNoQuotes, "semi;colon", false, ""},
      {0, "tab\there", true, "tab here"},
      {0, "line\nfeed", false, ""},
      {kEditReturns, "two\rlines", true, "two\rlines"},
      {kEditUpperCase, "\xC3\xA9t\xC3\xA9", true, "\xC3\x89T\xC3\x89"},
  };
  CXEditText* field = MakeField("");
  for (const Case& c : cases) {
    field->SetMode(c.flags);
    // CheckScrap rewrites the string it is given, so each case works on a copy. The result is
    // compared only when the text passes; what a refused one is left as is not fixed here.
    std::string text = c.text;
    EXPECT_EQ(field->CheckScrap(text), c.passes) << c.text;
    if (c.passes) {
      EXPECT_EQ(text, c.result) << c.text;
    }
  }
}

TEST_F(EditFieldTest, ScriptsNeverSeeAPasswordFieldsText) {
  // The hooks below capture nothing, so the list must be static for them to reach it. A static
  // list outlives one run of the test, hence the clear.
  static std::vector<std::string> heard;
  heard.clear();
  InstallRecordingScript();
  gFormScriptHooks.enterField = [](CForm*, int16_t item, const std::string& text) {
    heard.push_back("enter " + std::to_string(item) + " " + text);
  };
  gFormScriptHooks.validateField = [](CForm*, int16_t item, const std::string& text) {
    heard.push_back("validate " + std::to_string(item) + " " + text);
    return true;
  };
  gFormScriptHooks.exitedField = [](CForm*, int16_t item, const std::string& text) {
    heard.push_back("exited " + std::to_string(item) + " " + text);
  };
  form->Dispose();
  form = Open<FieldForm>(130);
  Enter(kPassword);
  Type("s3cret");
  EXPECT_EQ(Native(kPassword)->Text(), "s3cret");
  EXPECT_TRUE(Native(kPassword)->secure);
  Tab();
  EXPECT_EQ(form->GetFieldString(kPassword), "");
  for (const std::string& line : heard) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  // The loop above would also pass with nothing recorded. This entry shows that the hook did run,
  // with an empty text after the item number.
  EXPECT_NE(std::find(heard.begin(), heard.end(), "exited 6 "), heard.end());
  // Shown again, it stays secret to scripts.
  Edit(kPassword)->SetPasswordHiding(false);
  EXPECT_FALSE(Native(kPassword)->secure);
  EXPECT_EQ(form->GetFieldString(kPassword), "");
  // The form itself still reads it.
  Str255 text;
  form->GetTextString(kPassword, text, 255);
  EXPECT_EQ(PToStd(text), "s3cret");
}

TEST_F(EditFieldTest, TextWithReturnsReadsWithCarriageReturns) {
  CXEditText* note = Edit(kNote);
  note->SetTextPtr("one\rtwo", 7);
  // The control stores line feeds, and each reader below turns them back into carriage returns. A
  // caller that reads the control directly must expect the other character.
  EXPECT_EQ(note->NativeText()->Text(), "one\ntwo");
  EXPECT_EQ(note->GetString(), "one\rtwo");
  Str255 p;
  note->GetPString(p, 255);
  EXPECT_EQ(PToStd(p), "one\rtwo");
  char c[20];
  note->GetCString(c, sizeof c);
  EXPECT_STREQ(c, "one\rtwo");
  Handle h = note->GetTextHandle();
  EXPECT_EQ(std::string(reinterpret_cast<char*>(*h), size_t(GetHandleSize(h))), "one\rtwo");
  // The handle belongs to the caller, who has to dispose of it. Its size is the exact length of
  // the text, 7 bytes here.
  DisposeHandle(h);
  EXPECT_TRUE(note->ContainsReturns());
}

TEST_F(EditFieldTest, ReadersCutUTF8OnWholeCharacters) {
  CXEditText* name = Edit(kName);
  name->SetTextPtr("\xE2\x82\xAC" "abc", 6);  // a three-byte euro sign first
  char buffer[8];
  // The size includes the terminator. Four bytes hold the three-byte sign and the zero; with
  // three, only two are left for text, so the sign is dropped whole and the result is empty.
  name->GetCString(buffer, 4);
  EXPECT_STREQ(buffer, "\xE2\x82\xAC");
  name->GetCString(buffer, 3);
  EXPECT_STREQ(buffer, "");
  // SelectedText: 1 to 30 characters.
  Enter(kName);
  std::string longText(31, 'k');
  name->SetTextPtr(longText.data(), longText.size());
  struct Case {
    int32_t start, end;
    size_t expected;
  };
  for (Case c : {Case{0, 31, 0}, Case{0, 30, 30}, Case{4, 5, 1}, Case{3, 3, 0}}) {
    name->SetSelect(c.start, c.end);
    EXPECT_EQ(name->SelectedText().size(), c.expected) << c.start << "-" << c.end;
  }
  name->SetTextPtr("\xC3\xA9t\xC3\xA9", 5);
  // Selections count characters, not bytes: the text has 5 bytes but 3 characters, and 2 to 3 is
  // the last one.
  name->SetSelect(2, 3);
  EXPECT_EQ(name->SelectedText(), "\xC3\xA9");
  // A start beyond the end places an empty selection at the end.
  name->SetSelect(40, 50);
  int32_t start = 0, end = 0;
  name->GetSelect(start, end);
  EXPECT_EQ(start, 3);
  EXPECT_EQ(end, 3);
  // Positions start at 1 and the count is cut at the end of the text: from position 2, nine
  // characters give "bc". Position 0 is outside the text and gives nothing.
  EXPECT_EQ(UTF8AwareSubstring("abc", 3, 2, 9), "bc");
  EXPECT_EQ(UTF8AwareSubstring("abc", 3, 0, 2), "");
}

TEST_F(EditFieldTest, UndoAndRedoRestoreTextAndSelection) {
  Enter(kCode);
  Type("ab");
  Edit(kCode)->SetSelect(0, 1);
  Type("z");
  EXPECT_EQ(Text(kCode), "ZB");
  // Command 16 undoes and 17 redoes. Each key is a step of its own, so the text goes back from
  // "ZB" to "AB" to "A", and two redos bring it forward again with the caret behind the "Z".
  Edit(kCode)->DoCommand(16);
  EXPECT_EQ(Text(kCode), "AB");
  Edit(kCode)->DoCommand(16);
  EXPECT_EQ(Text(kCode), "A");
  int32_t start = 0, end = 0;
  Edit(kCode)->GetSelect(start, end);
  EXPECT_EQ(start, 1);
  Edit(kCode)->DoCommand(17);
  Edit(kCode)->DoCommand(17);
  EXPECT_EQ(Text(kCode), "ZB");
  Edit(kCode)->GetSelect(start, end);
  EXPECT_EQ(start, 1);
  EXPECT_EQ(end, 1);
  EXPECT_FALSE(Edit(kCode)->CanRedo());
  // Setting the text starts a new history, by either setter: what was typed before never
  // comes back over the program's text.
  Edit(kCode)->SetTextHandle(nullptr);
  EXPECT_FALSE(Edit(kCode)->CanUndo());
  Type("q");
  Edit(kCode)->SetTextPtr("NEXT", 4);
  EXPECT_FALSE(Edit(kCode)->CanUndo());
  Edit(kCode)->DoCommand(16);
  EXPECT_EQ(Text(kCode), "NEXT");
  // The history starts again at "NEXT", so undoing this one key leads back to that text and no
  // further.
  Type("r");
  Edit(kCode)->DoCommand(16);
  EXPECT_EQ(Text(kCode), "NEXT");
}

TEST_F(EditFieldTest, CutInAReadOnlyFieldChangesNothingButRecordsAChange) {
  Enter(kName);
  Edit(kName)->SetMode(Edit(kName)->GetMode() | kEditReadOnly);
  Edit(kName)->SelectAll();
  form->commands.clear();
  Edit(kName)->DoCommand(18);
  EXPECT_EQ(Text(kName), "Smith");
  EXPECT_TRUE(Edit(kName)->GetMode() & kEditPending);
}

// The height of the text wrapped at the width, as the field measures it.
double WrappedHeight(CXEditText* field, const std::string& text, int32_t width) {
  // The bottom starts at 0 and is filled in by SizeText; the right edge passes the width in.
  LongRect measured{0, 0, 0, width + 4};
  field->SizeText(text.data(), int32_t(text.size()), &measured, 'L');
  return measured.bottom;
}

TEST_F(EditFieldTest, AGrowingFieldIsThreeLinesHighWhileActiveAndOneAfter) {
  CXEditText* note = Edit(kNote);
  double line = WrappedHeight(note, "My", 300);
  ASSERT_GT(line, 0);
  // Words enough for three lines at the field's width less its margins.
  std::string words;
  double text = 0;
  // Words are added until the text measures three whole lines. The cap of 100 ends the loop if the
  // measured height should fail to grow; the assertion on three lines below would then report it.
  for (int i = 0; int(text / line) < 3 && i < 100; ++i) {
    words += words.empty() ? "word" : " word";
    text = WrappedHeight(note, words, 180 - 8);
  }
  Enter(kNote);
  Type(words);
  const std::string& typed = note->NativeText()->Text();
  text = WrappedHeight(note, typed, 180 - 8);
  ASSERT_EQ(typed, words);
  ASSERT_EQ(int(text / line), 3);
  EXPECT_EQ(note->height, int(text + 2 + 6));
  Enter(kCode);
  EXPECT_EQ(note->height, int(line + 6));
}

TEST_F(EditFieldTest, CommandArrowAndTheWheelStepADate) {
  Enter(kDate);
  Edit(kDate)->SetDate(int32_t(MakeDate(31, 1, 2026)));
  // One day past 31 January must carry into February, and the step back must return to the 31st.
  Press("", platform::kRightArrowKeyCode, platform::kCommandKeyFlag);
  EXPECT_EQ(Edit(kDate)->GetDate(), int32_t(MakeDate(1, 2, 2026)));
  Press("", platform::kLeftArrowKeyCode, platform::kCommandKeyFlag);
  EXPECT_EQ(Edit(kDate)->GetDate(), int32_t(MakeDate(31, 1, 2026)));
  // One notch of the wheel over the focused field moves a day.
  platform::NativeWindow* window = form->window->GetNativeWindow();
  platform::NRect frame = Native(kDate)->Frame();
  auto wheel = std::make_shared<platform::InputEvent>();
  wheel->type = platform::kScrollWheel;
  wheel->x = frame.x + 5;
  wheel->y = frame.y + 5;
  wheel->deltaY = -1;
  window->SendEvent(wheel);
  EXPECT_EQ(Edit(kDate)->GetDate(), int32_t(MakeDate(1, 2, 2026)));
  EXPECT_TRUE(Edit(kDate)->IsChanged());
}

TEST_F(EditFieldTest, ClickingAFieldEntersItAndTellsTheForm) {
  Enter(kCode);
  // Entering the first field has itself sent commands to the form; clearing them leaves just those
  // caused by the click.
  form->commands.clear();
  platform::NRect frame = Native(kCount)->Frame();
  form->window->GetNativeWindow()->SendEvent(
      platform::MakeMouseEvent(platform::kLeftMouseDown, frame.x + 5, frame.y + 5, 0));
  EXPECT_EQ(gEditText, Edit(kCount));
  EXPECT_EQ(form->target, Edit(kCount));
  EXPECT_EQ(form->Count(kFieldLeaving, kCode), 1);
  EXPECT_EQ(form->Count(kFieldEntered, kCount), 1);
  Edit(kCount)->SelectAll();
  Type("7");
  EXPECT_EQ(Text(kCount), "7");
}

// A window's log cannot take the keyboard from the form, but a click gives GTK's text view
// the focus, and the keys it gets come to the field as the widget's editing commands.
TEST_F(EditFieldTest, AWindowLogsEditingKeysReachTheFormsButtons) {
  const struct {
    const char* characters;
    uint16_t keyCode;
    const char* command;
    int key;
  } cases[] = {{"\r", platform::kReturnKeyCode, "insertNewline:", kReturnChar},
               {"\x03", platform::kEnterKeyCode, "insertNewline:", kEnterChar},
               {"\x1b", platform::kEscapeKeyCode, "cancelOperation:", kEscapeChar}};
  for (const auto& c : cases) {
    // Accepting or cancelling may have closed the form in the previous round, so a new one is
    // opened when the pointer is null.
    if (!form) form = Open<FieldForm>(130);
    ASSERT_TRUE(form);
    CXEditText* log = Edit(kNote);
    log->SetString("Line 1: checked");
    UseAsWindowLog(log);
    platform::NativeTextControl* native = Native(kNote);
    ASSERT_TRUE(native->Client());
    const int beeps = Alerts().BeepCount();
    std::vector<std::string> keys;
    form->log = &keys;
    DetectDisposal(form);
    // Return and Enter arrive as the same editing command, so the field can tell them apart only
    // by the current event, which must be set before the call.
    platform::SetCurrentEvent(platform::MakeKeyEvent(platform::kKeyDown, c.keyCode, c.characters, 0));
    EXPECT_TRUE(native->Client()->EditingCommand(*native, c.command));
    platform::SetCurrentEvent(nullptr);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "key " + std::to_string(c.key)), keys.end()) << c.command;
    EXPECT_EQ(Alerts().BeepCount(), beeps) << "the log took a key it cannot type: " << c.keyCode;
    if (Disposed(form)) {
      form = nullptr;
    } else {
      EXPECT_EQ(log->GetString(), "Line 1: checked");
      // The list is local to this round, so the form that stays open must let go of it before it
      // disappears.
      form->log = nullptr;
    }
  }
}

}  // namespace
}  // namespace qs_test
