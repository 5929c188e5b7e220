// The completion floater over a real document: what a typed text lists and highlights, the
// filters, and the edit field's keys while it shows (arrows, Tab, Return, '-' in account
// mode, '@', leaving the field), typed through the form's window as the user types.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lists/complete/complete_fixture.h"
#include "framework/bridges/qsview.h"
#include "framework/core/machineevent.h"
#include "platform/events.h"

namespace qs_test {
namespace {

// The accounts are chosen so that 1, 10 and 100 each narrow the list further. 1100 has level 4 and
// needs a user of that level, and ~900 must stay hidden from everyone. The ledgers give account
// 1000 one entry without a department and one for NTH.
class Floater : public CompletionTest {
 protected:
  void SetUp() override {
    CompletionTest::SetUp();
    // No one is logged in: the user's level is 0, and accounts of level 0 are offered.
    AddAccount("1000", "Bank", 0);
    AddAccount("1010", "Bank savings", 0);
    AddAccount("1100", "Petty cash", 4);
    AddAccount("2000", "Trade creditors", 0);
    AddAccount("3000", "Cash at hand", 0);
    AddAccount("~900", "Hidden suspense", 0);
    AddCompletionRecord(kLedgerFile, {{4, "1000"}, {197, "1000-"}});
    AddCompletionRecord(kLedgerFile, {{4, "1000"}, {5, "NTH"}, {197, "1000-NTH"}});
    AddCompletionRecord(kDepartmentFile, {{4, "NTH"}, {5, "North"}});
  }

  // What the field's form does as the user types into an account field.
  void TypeAccount(const std::string& text) {
    // Completion is asked for after every single letter, because the floater follows the text as
    // it grows.
    for (char c : text) {
      Type(std::string(1, c));
      AutoFillAcctOrAccDept(Edit(kCode), '-');
    }
  }
  // The character and the key code have to agree, as they do in a real key event.
  void Arrow(char key) {
    Press(std::string(1, key), key == kUpArrowChar ? platform::kUpArrowKeyCode : platform::kDownArrowKeyCode);
  }
  // Gives -2 when there is no floater, which sets that apart from -1, a floater with no row
  // highlighted.
  int16_t Highlighted() { return Pane() ? Pane()->highlighted : -2; }
};

TEST_F(Floater, ListsWhatTheTypedTextBeginsAndHighlightsTheSmallestCode) {
  struct Case {
    const char* typed;
    const char* filter;
    std::vector<std::string> rows;
    int16_t highlighted;
  };
  // A row is highlighted only when the typed text begins a code; a match through a word of the
  // name lists its rows with -1. The filter s=*** wants three stars or more: level 0 has five and
  // passes, while 1100 with level 4 has one and drops out.
  const Case cases[] = {
      {"1", "", {"1000", "1010", "1100"}, 0},
      {"10", "", {"1000", "1010"}, 0},
      {"cash", "", {"1100", "3000"}, -1},       // the second word of a name, and a first one
      {"savings", "", {"1010"}, -1},
      {"1000", "", {}, -1},                     // the full code of the only match: nothing to offer
      {"hidden", "", {}, -1},                   // codes with "~" are never offered
      {"~", "", {}, -1},
      {"1", "s=***", {"1000", "1010"}, 0},      // a user of level 2 sees no account above it
      {"zz", "", {}, -1},
  };
  Enter(kCode);
  for (const Case& c : cases) {
    InstantiateAutoCompletionFloater(Edit(kCode), kAccountFile, c.filter);
    Str255 typed;
    StdToP(c.typed, typed);
    TheAutoComplete()->UpdateMatches(typed);
    EXPECT_EQ(Rows(), c.rows) << c.typed;
    // With no rows the highlight means nothing, so only the hiding of the floater is checked.
    if (!c.rows.empty()) {
      EXPECT_EQ(Highlighted(), c.highlighted) << c.typed;
    }
    EXPECT_EQ(FloaterShows(), !c.rows.empty()) << c.typed;
  }
}

// The codes run from 5100 to 5124. Typing 5 matches all 25, which is too many to show, and 511
// leaves the ten from 5110 to 5119.
TEST_F(Floater, TwentyMatchesOrMoreShowNothingUntilMoreIsTyped) {
  for (int i = 0; i < 25; ++i) AddAccount("5" + std::to_string(100 + i), "Expense " + std::to_string(i));
  Enter(kCode);
  InstantiateAutoCompletionFloater(Edit(kCode), kAccountFile, "");
  Str255 typed;
  StdToP("5", typed);
  TheAutoComplete()->UpdateMatches(typed);
  EXPECT_FALSE(FloaterShows());
  StdToP("511", typed);
  TheAutoComplete()->UpdateMatches(typed);
  EXPECT_EQ(Rows().size(), 10u);
  EXPECT_TRUE(FloaterShows());
}

TEST_F(Floater, AccountsAboveTheUsersLevelAreNotOffered) {
  Enter(kCode);
  TypeAccount("1");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1000", "1010"}));
  Edit(kCode)->SetTextPtr("", 0);
  // The same text gives one more row once the user's level reaches that of 1100. The level is
  // global, so it is set back to 0 at the end.
  SetLoggedInUserSecurityLevel(4);
  TypeAccount("1");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1000", "1010", "1100"}));
  SetLoggedInUserSecurityLevel(0);
}

TEST_F(Floater, TheFloaterIsAPopupOfTheFieldsWindowUnderTheField) {
  Enter(kCode);
  TypeAccount("1");
  ASSERT_TRUE(FloaterShows());
  platform::NativeWindow* popup = TheAutoComplete()->window->nativeWindow;
  EXPECT_EQ(popup->parentWindow, form->window->nativeWindow);
  EXPECT_TRUE(popup->style & platform::kPopupWindow);
  // The popup must not take the keyboard, or the next key would no longer reach the field being
  // typed into.
  EXPECT_FALSE(popup->CanBecomeKey());
  LongRect frame, global;
  Edit(kCode)->GetFrame(frame);
  Edit(kCode)->FrameToGlobalR(frame, global);
  EXPECT_EQ(popup->ContentRect().x, global.left);
  EXPECT_EQ(popup->ContentRect().y, global.bottom + 4);
  // Two rows of 16 and 31 below them make 63.
  EXPECT_EQ(popup->ContentRect().height, 2 * 16 + 31);  // two rows and the hints
  // It moves with its window.
  platform::NRect before = popup->ContentRect();
  // Only the form's window is moved, by 30 across and 12 down, and the popup must make the same
  // step without being told.
  form->window->nativeWindow->UserMoved({form->window->nativeWindow->ContentRect().x + 30,
                                         form->window->nativeWindow->ContentRect().y + 12});
  EXPECT_EQ(popup->ContentRect().x, before.x + 30);
  EXPECT_EQ(popup->ContentRect().y, before.y + 12);
}

TEST_F(Floater, ArrowsMoveTheHighlightAndLeavingTakesIt) {
  Enter(kCode);
  TypeAccount("1");
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1000", "1010"}));
  Arrow(kDownArrowChar);
  Arrow(kDownArrowChar);  // stays on the last row
  EXPECT_EQ(Highlighted(), 1);
  EXPECT_EQ(gEditText, Edit(kCode)) << "the arrows stayed with the floater";
  // Leaving the field takes the highlighted row, here the second, and not the first match.
  Tab();
  EXPECT_EQ(Text(kCode), "1010");
  EXPECT_FALSE(gAutoComplete);
  EXPECT_NE(gEditText, Edit(kCode));
}

// Typing 10 highlights 1000, which Tab would take. Up from row 0 gives -1, no row, and then the
// typed text stands as it is.
TEST_F(Floater, UpFromTheFirstRowRemovesTheHighlightAndTabKeepsTheText) {
  Enter(kCode);
  TypeAccount("10");
  ASSERT_EQ(Highlighted(), 0);
  Arrow(kUpArrowChar);
  EXPECT_EQ(Highlighted(), -1);
  Tab();
  EXPECT_EQ(Text(kCode), "10");
  EXPECT_FALSE(gAutoComplete);
}

TEST_F(Floater, EnterCountsAsTabWhileTheFloaterShows) {
  Enter(kCode);
  TypeAccount("10");
  ASSERT_TRUE(FloaterShows());
  // Character 3 is the Enter key of the keypad, not Return.
  Press("\x03", platform::kEnterKeyCode);
  EXPECT_EQ(Text(kCode), "1000");
  EXPECT_NE(gEditText, Edit(kCode)) << "moved on to the next field";
  EXPECT_EQ(form->Count(kItemMessage, 10), 0) << "the default button was not pressed";
  // Without the floater Enter presses it, and the form closes.
  std::vector<std::string> log;
  // The form closes during the key press, so its messages go to a log that outlives it, and the
  // pointer is cleared before anything could use the form again.
  form->log = &log;
  Enter(kCode);
  Press("\x03", platform::kEnterKeyCode);
  form = nullptr;
  EXPECT_NE(std::find(log.begin(), log.end(), "command " + std::to_string(kItemMessage | 10)), log.end());
}

TEST_F(Floater, MinusInAccountModeTakesTheAccountAndGoesOnWithItsDepartments) {
  Enter(kCode);
  TypeAccount("100");
  ASSERT_EQ(Rows(), (std::vector<std::string>{"1000"}));
  Type("-");
  AutoFillAcctOrAccDept(Edit(kCode), '-');
  EXPECT_EQ(Text(kCode), "1000-");
  int32_t start = 0, end = 0;
  Edit(kCode)->GetSelect(start, end);
  // Both ends of the selection are 5, the length of "1000-": the caret stands after the minus with
  // nothing selected, so the department can be typed on.
  EXPECT_EQ(start, 5);
  EXPECT_EQ(end, 5);
  // The ledgers are offered now.
  TypeAccount("N");
  // The field now holds "1000-N", which begins the ledger with the department but not the plain
  // "1000-".
  EXPECT_EQ(Rows(), (std::vector<std::string>{"1000-NTH"}));
}

TEST_F(Floater, MinusOutsideAccountModeIsACharacter) {
  Enter(kName);
  Edit(kName)->SetTextPtr("", 0);
  InstantiateAutoCompletionFloater(Edit(kName), kAccountFile, "");
  Str255 typed;
  StdToP("1", typed);
  TheAutoComplete()->UpdateMatches(typed);
  ASSERT_TRUE(FloaterShows());
  // The floater was given the text 1 directly and the field is still empty, so the minus is all
  // the field holds afterwards. The floater goes without its row being taken.
  Type("-");
  EXPECT_FALSE(gAutoComplete);
  EXPECT_EQ(Text(kName), "-");
}

TEST_F(Floater, AtMovesOnToTheChoicesAndTakesNothing) {
  Enter(kCode);
  // The field's mode normally has the flag against @, so it is cleared for the floater to act on
  // that key.
  Edit(kCode)->SetMode(Edit(kCode)->GetMode() & ~kEditNoAt);
  TypeAccount("10");
  ASSERT_TRUE(FloaterShows());
  // Forgets the keys typed so far, so that what is left in the list is just the tab that the @
  // turned into.
  form->keys.clear();
  Type("@");
  EXPECT_FALSE(gAutoComplete);
  EXPECT_EQ(Text(kCode), "10") << "nothing taken: the check opens its choice list";
  EXPECT_EQ(form->keys, (std::vector<int>{kTabChar}));
  EXPECT_NE(gEditText, Edit(kCode));
}

TEST_F(Floater, CompletionWaitsForAFreshFieldAndThePreference) {
  Enter(kCode);
  Edit(kCode)->SetTextPtr("20", 2);
  // With the next key the text is 200, which begins the code 2000, so a match exists and only the
  // cleared mark holds the floater back.
  Edit(kCode)->freshEntry = 0;  // entered holding a code
  Type("0");
  AutoFillAcctOrAccDept(Edit(kCode), '-');
  EXPECT_FALSE(gAutoComplete);
  Edit(kCode)->SetTextPtr("", 0);
  // The field is empty again, and now it is the preference alone that keeps the floater from
  // opening.
  gGlobals.app.autoComplete = false;
  TypeAccount("1");
  EXPECT_FALSE(gAutoComplete);
  gGlobals.app.autoComplete = true;
  TypeAccount("0");
  EXPECT_TRUE(FloaterShows()) << "typed back to one character, it completes again";
}

TEST_F(Floater, ADoubleClickTakesTheRowAndTabsOn) {
  Enter(kCode);
  TypeAccount("1");
  ASSERT_TRUE(FloaterShows());
  CAutoCompletePane* pane = Pane();
  gClicks = 2;
  // The point gives the vertical position first: 16 + 3 lies three units into the second row, so
  // the click takes 1010. The click count is global and goes back to 1 straight after.
  pane->DoClick(LongPoint{16 + 3, 10}, nullptr);
  gClicks = 1;
  EXPECT_EQ(Text(kCode), "1010");
  EXPECT_FALSE(gAutoComplete);
  EXPECT_NE(gEditText, Edit(kCode));
  gApplication->PerformUrgentChores();  // the floater goes after the click
}

TEST_F(Floater, ClosesWithItsWindowAndItsField) {
  Enter(kCode);
  TypeAccount("1");
  ASSERT_TRUE(gAutoComplete);
  // The floater belongs to the form's window, so it must go both when the window is deactivated
  // and when it is disposed of. It is opened afresh between the two, so that each is tested with a
  // floater showing.
  form->Deactivate();
  EXPECT_FALSE(gAutoComplete);
  form->Activate();
  Enter(kCode);
  Edit(kCode)->SetTextPtr("", 0);
  TypeAccount("1");
  ASSERT_TRUE(gAutoComplete);
  form->Dispose();
  // The form is already disposed of; clearing the pointer keeps the fixture from using it again.
  form = nullptr;
  EXPECT_FALSE(gAutoComplete);
}

TEST_F(Floater, HistoryOffersEarlierEntriesOfTheKind) {
  // A repeated entry is recognised whatever its case, and the first spelling stays. A text
  // beginning with a number is not kept as a description, and an entry added to another kind stays
  // out of this cache.
  AddToHistory("Office rent", kHistoryDescriptions, "t=ex");
  AddToHistory("office RENT", kHistoryDescriptions, "t=ex");  // already there
  AddToHistory("Office party", kHistoryDescriptions, "t=jn");
  AddToHistory("2024 rent", kHistoryDescriptions, "t=ex");    // a reference, not a description
  AddToHistory("Rent deposit", kHistoryToFor, "t=ex");
  EXPECT_EQ(GetHistoryCache(kHistoryDescriptions), "\v Office rent\tt=ex\v Office party\tt=jn\v");
  Enter(kName);
  Edit(kName)->SetTextPtr("", 0);
  Type("off");
  AutoFillHistory(Edit(kName), -1, "t=ex");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Office rent"}));
  // An empty filter lets both types through, and the rows come in alphabetical order, not in the
  // order they were added.
  AutoFillHistory(Edit(kName), -1, "");
  EXPECT_EQ(Rows(), (std::vector<std::string>{"Office party", "Office rent"}));
  EXPECT_EQ(Highlighted(), -1);
  // History highlights nothing at first, so one Down is needed to reach the first row before Tab
  // can take it.
  Arrow(kDownArrowChar);
  Tab();
  // Letters are folded before comparing, so this checks which entry was taken and leaves the case
  // of its letters open.
  EXPECT_EQ(FoldLettersASCII(Text(kName)), "office party");
}

}  // namespace
}  // namespace qs_test
