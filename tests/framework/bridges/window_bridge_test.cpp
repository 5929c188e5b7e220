// The window and panel bridges, driven through the native window as the window system
// drives it: key assignments, key equivalents, closing, disposal from either side, snapped
// resizing, activation, sheets, drops, modifier changes and control actions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/bridge_fixture.h"
#include "platform/pasteboard.h"

namespace qs_test {
namespace {

using platform::kCommandKeyFlag;
using platform::kControlKeyFlag;
using platform::kOptionKeyFlag;
using platform::kShiftKeyFlag;

// Each row opens its own window with a focused pane, sends one native key event and compares the
// character codes the pane recorded. With nextField 36, Return (key code 36) arrives as Tab, code
// 9, while the Tab key, now without a role, arrives as nothing.
TEST_F(BridgeTest, KeyAssignmentsDecideWhatReachesTheFocusedPane) {
  const std::string garbage = "\xEF\x9C\x80";  // what some layouts type for an arrow
  const struct {
    const char* name;
    bool panel;
    int16_t nextField;
    uint16_t keyCode;
    std::string characters;
    uint32_t modifiers;
    // Character codes the pane must record, in order; an empty list means the key was swallowed.
    // The arrows give 28 to 31 whether the event carries garbage or no characters, so the code
    // must come from the key code and not from the typed text.
    std::vector<int> reaches;
  } cases[] = {
      {"Return", false, 48, 36, "\r", 0, {13}},
      {"Tab", false, 48, 48, "\t", 0, {9}},
      {"Escape", false, 48, 53, "\033", 0, {27}},
      {"Enter", false, 48, 76, "\003", 0, {3}},
      {"Return given next field", false, 36, 36, "\r", 0, {9}},
      {"Tab left without a role", false, 36, 48, "\t", 0, {}},
      {"Shift-Enter in a window", false, 48, 76, "\003", kShiftKeyFlag, {}},
      {"Shift-Enter in a panel", true, 48, 76, "\003", kShiftKeyFlag, {3}},
      {"left arrow", false, 48, 123, garbage, 0, {28}},
      {"right arrow", false, 48, 124, "", 0, {29}},
      {"down arrow", false, 48, 125, garbage, 0, {31}},
      {"up arrow", false, 48, 126, "", 0, {30}},
      {"a letter", false, 48, 0, "a", 0, {'a'}},
  };
  for (const auto& c : cases) {
    CWindow* window = NewBridgeWindow(300, 200, c.panel);
    RecordingPane* pane = NewPane(window, 100, 40, 10, 10);
    pane->wantsFocus = 1;
    ASSERT_TRUE(pane->BecomeGopher());
    // nextFieldKey is shared by all windows, so each row sets it before its key and puts Tab back
    // afterwards.
    nextFieldKey = c.nextField;
    Key(window, c.keyCode, c.characters, c.modifiers);
    EXPECT_EQ(pane->keys, c.reaches) << c.name;
    nextFieldKey = platform::kTabKeyCode;
    Director(window)->Close(false);
  }
}

// Records the key events that no pane took, and whether they were the replacements.
class KeySpy : public platform::ViewClient {
 public:
  void DrawRect(cairo_t*, const platform::NRect&) override {}
  // The comparison has to happen here, during dispatch, because keySwitchedEvent is null again
  // once the key has been handled. The test reads the stored answer later.
  bool KeyDown(const platform::InputEventRef& event) override {
    seen.push_back(event);
    replaced.push_back(keySwitchedEvent == event);
    return false;
  }
  std::vector<platform::InputEventRef> seen;
  // Runs parallel to seen: entry i tells whether seen[i] was the replacement event.
  std::vector<bool> replaced;
};

// In a plain window Shift-Enter is replaced by an event with the same key code and modifiers but
// no characters. The spy then tells a dropped key (seen does not grow) from one passed on
// unchanged (seen grows, replaced is false).
TEST_F(BridgeTest, ShiftEnterInAWindowIsEnterTypingNothingAndADroppedKeyGoesNowhere) {
  CWindow* window = NewBridgeWindow(300, 200);
  KeySpy spy;
  window->contentView->SetClient(&spy);
  // The spy is only the content view's client, so the content view itself must be first responder
  // for keys to reach it.
  window->nativeWindow->MakeFirstResponder(window->contentView);
  Key(window, platform::kEnterKeyCode, "\003", kShiftKeyFlag);
  ASSERT_EQ(spy.seen.size(), 1u);
  EXPECT_EQ(spy.seen[0]->keyCode, platform::kEnterKeyCode);
  EXPECT_EQ(spy.seen[0]->characters, "");
  EXPECT_EQ(spy.seen[0]->modifierFlags, kShiftKeyFlag);
  EXPECT_TRUE(spy.replaced[0]);
  EXPECT_EQ(keySwitchedEvent, nullptr);  // only while it is dispatched

  nextFieldKey = platform::kReturnKeyCode;  // Tab now has no role
  Key(window, platform::kTabKeyCode, "\t");
  // Still the one event from Shift-Enter: the Tab was dropped before any view saw it.
  EXPECT_EQ(spy.seen.size(), 1u);
  Key(window, 0, "x");  // not an assignable key: passed on as it is
  ASSERT_EQ(spy.seen.size(), 2u);
  EXPECT_FALSE(spy.replaced[1]);
  // The spy lives on this stack frame, so the content view has to let go of it before the test
  // returns.
  window->contentView->SetClient(nullptr);
}

// A window with nothing holding the keyboard (a log list, only buttons) still cancels and
// presses its default button by key.
TEST_F(BridgeTest, EscapeReturnAndEnterNoPaneTookReachTheWindowOnlyWithoutModifiers) {
  const struct {
    uint16_t keyCode;
    const char* characters;
    int reaches;
  } cases[] = {{platform::kEscapeKeyCode, "\033", 27},
               {platform::kReturnKeyCode, "\r", 13},
               {platform::kEnterKeyCode, "\003", 3}};
  // No pane is made, so the director is the one that records the key.
  for (const auto& c : cases) {
    CWindow* window = NewBridgeWindow(300, 200);
    BridgeDirector* director = Director(window);
    Key(window, c.keyCode, c.characters);
    EXPECT_EQ(director->keys, std::vector<int>{c.reaches}) << c.reaches;
    // The three modified presses must add nothing, which is why the expected list after the loop
    // is the same single entry as before it.
    for (uint32_t modifier : {kCommandKeyFlag, kOptionKeyFlag, kShiftKeyFlag})
      Key(window, c.keyCode, c.characters, modifier);
    EXPECT_EQ(director->keys, std::vector<int>{c.reaches}) << c.reaches;
    director->Close(false);
  }
}

// For Control-Shift with a digit key the director gets the digit itself, whatever the layout
// typed: key code 19 with NUL gives '2', and 22 with RS gives '6'. The focused field sees none of
// these, as they go to its supervisor instead.
TEST_F(BridgeTest, ControlKeyEquivalentsReachTheGophersSupervisor) {
  CWindow* window = NewBridgeWindow(300, 200);
  BridgeDirector* director = Director(window);
  RecordingPane* field = NewPane(window, 100, 20, 10, 10);
  field->wantsFocus = 1;
  ASSERT_TRUE(field->BecomeGopher());
  const uint32_t controlShift = kControlKeyFlag | kShiftKeyFlag;
  // Built with a length because a plain "\0" literal would convert to an empty string and lose the
  // NUL.
  Key(window, 19, std::string(1, '\0'), controlShift);  // Control-Shift-2 types NUL
  Key(window, 22, "\036", controlShift);               // Control-Shift-6 types RS
  Key(window, 18, "1", controlShift);
  Key(window, platform::kTabKeyCode, "\t", kControlKeyFlag);
  EXPECT_EQ(director->keys, (std::vector<int>{'2', '6', '1', 9}));
  EXPECT_EQ(director->keyModifiers.back(), kCommandKeyFlag);  // Control-Tab acts as Command-Tab
  EXPECT_TRUE(field->keys.empty());
  // Control-Shift with a letter is not an equivalent: the focused pane types it.
  Key(window, 0, "\001", controlShift);
  EXPECT_EQ(field->keys, std::vector<int>{1});
}

// The close button only asks. A refusal must leave everything in place: the window visible, still
// linked from its director and still in the desktop's list. Once the director agrees, the
// director, the framework window and the native window all go together.
TEST_F(BridgeTest, TheCloseButtonAsksTheDirectorWhichMayKeepItsWindow) {
  CWindow* window = NewBridgeWindow(300, 200);
  BridgeDirector* director = Director(window);
  platform::NativeWindow* native = window->nativeWindow;
  director->refuseClose = true;
  native->PerformClose();
  EXPECT_EQ(director->closeAsks, 1);
  EXPECT_TRUE(native->IsVisible());
  EXPECT_EQ(director->window, window);
  EXPECT_TRUE(desktop->windows->Includes(window));

  director->refuseClose = false;
  native->PerformClose();  // the director closes, and its window with it
  // From here on the director pointer is only a value to look up in the list; it must not be
  // dereferenced after the close.
  EXPECT_FALSE(app->directors->Includes(director));
  EXPECT_EQ(desktop->windows->GetNumItems(), 0);
  EXPECT_TRUE(platform::NativeWindow::OrderedWindows().empty());

  // A panel's close button is its director's Close command.
  CWindow* panel = NewBridgeWindow(200, 100, true);
  // The log belongs to the test, so it can still be read after the close has taken the panel away.
  std::vector<int32_t> commands;
  Director(panel)->commandLog = &commands;
  panel->nativeWindow->PerformClose();
  EXPECT_EQ(commands, std::vector<int32_t>{cmdClose});
  EXPECT_EQ(desktop->windows->GetNumItems(), 0);
}

// Counts its disposals in a static, because the count is read after the window itself has been
// disposed.
class CountingWindow : public CWindow {
 public:
  void Dispose() override {
    ++disposals;
    CWindow::Dispose();
  }
  static int disposals;
};
int CountingWindow::disposals = 0;

// The framework window and its native window each bring the other down, so the teardown must not
// come round a second time. Both starting points have to end with one disposal and with both
// window lists empty.
TEST_F(BridgeTest, AWindowDisposedFromEitherSideIsDisposedOnce) {
  for (bool fromNative : {true, false}) {
    CountingWindow::disposals = 0;
    // Assembled by hand instead of through NewBridgeWindow so that the window under test is a
    // CountingWindow.
    auto* director = new BridgeDirector;
    director->IDirector(app);
    auto* window = new CountingWindow;
    window->IWindow(1, false, desktop, director);
    window->AttachNativeWindow(new platform::NativeWindow({0, 0, 200, 100}, platform::kTitledWindow));
    director->window = window;
    window->Show();
    NewPane(window, 50, 50, 10, 10);
    platform::NativeWindow* native = window->nativeWindow;
    if (fromNative) {
      delete native;  // the window system let go of it
      // Deleting the native window has already disposed the framework window and cleared the
      // director's pointer, so the Close that follows finds no window to dispose again.
      EXPECT_EQ(director->window, nullptr);
      director->Close(false);
    } else {
      director->Close(false);  // disposes the window, which deletes its native window
    }
    EXPECT_EQ(CountingWindow::disposals, 1) << (fromNative ? "native first" : "framework first");
    EXPECT_EQ(desktop->windows->GetNumItems(), 0);
    EXPECT_TRUE(platform::NativeWindow::OrderedWindows().empty());
  }
}

// Heights are held to base + n * snap, where the base is what the present height leaves over: 200
// = 12 * 16 + 8, so the base is 8. Widths are left alone.
TEST_F(BridgeTest, ASnappedWindowKeepsWholeLinesAndItsPanesFollowTheResize) {
  CWindow* window = NewBridgeWindow(300, 200);
  auto* list = new RecordingPane;
  // Elastic both ways, so the pane takes on the whole change in the window's width and height.
  list->IPane(window, window->GetSupervisor(), 280, 180, 10, 10, sizeELASTIC, sizeELASTIC);
  platform::NativeWindow* native = window->nativeWindow;
  window->SetSnap(16);
  EXPECT_EQ(native->heightIncrement, 16);
  EXPECT_EQ(native->baseHeight, 200 % 16);  // the present height is on the grid

  platform::NRect accepted = native->client->WillResize({100, 100, 350, 250});
  EXPECT_EQ(accepted.width, 350);
  // 250 less the base of 8 is 242, which holds 15 whole lines of 16, so the height is cut to 248.
  EXPECT_EQ(accepted.height, 8 + 15 * 16);
  EXPECT_EQ(native->client->WillResize({100, 100, 350, 10}).height, 8 + 16);  // one line at least
  native->UserResized(accepted.width, accepted.height);
  // The window went from 300 by 200 to 350 by 248, so the pane grows by 50 and 48.
  EXPECT_EQ(list->width, 280 + 50);
  EXPECT_EQ(list->height, 180 + 48);

  // A window given its snap before its native window passes it on when it gets one.
  auto* early = new CWindow;
  early->IWindow(2, false, desktop, Director(window));
  early->SetSnap(10);
  early->AttachNativeWindow(new platform::NativeWindow({0, 0, 100, 95}, platform::kTitledWindow));
  EXPECT_EQ(early->nativeWindow->heightIncrement, 10);
  // 95 = 9 * 10 + 5, worked out when the native window is attached, since there was no height to
  // measure when the snap was set.
  EXPECT_EQ(early->nativeWindow->baseHeight, 5);
  early->Dispose();

  window->SetSnap(0);  // free again
  EXPECT_EQ(native->heightIncrement, 0);
  EXPECT_EQ(native->client->WillResize({100, 100, 350, 251}).height, 251);
}

int gToolTipKills = 0;

// Moving the key window from one native window to another must activate the newcomer and
// deactivate the one it leaves, window and director alike. Panels differ: resigning main does not
// deactivate them.
TEST_F(BridgeTest, BecomingMainActivatesAndResigningDeactivates) {
  gToolTipKills = 0;
  gDesktopHooks.killToolTip = [](bool) { ++gToolTipKills; };
  CWindow* first = NewBridgeWindow(300, 200);
  CWindow* second = NewBridgeWindow(300, 200);
  // Taken after both windows exist, so tool tip kills from creating them do not count towards the
  // check.
  int killsBefore = gToolTipKills;
  platform::NativeWindow::SetKeyFromToolkit(first->nativeWindow);
  EXPECT_TRUE(first->active);
  EXPECT_TRUE(Director(first)->active);
  EXPECT_GT(gToolTipKills, killsBefore);
  platform::NativeWindow::SetKeyFromToolkit(second->nativeWindow);
  EXPECT_FALSE(first->active);
  EXPECT_FALSE(Director(first)->active);
  EXPECT_TRUE(second->active);

  CWindow* panel = NewBridgeWindow(100, 100, true);
  EXPECT_TRUE(panel->nativeWindow->client->CanBecomeMain());
  EXPECT_TRUE(second->nativeWindow->client->CanBecomeMain());
  panel->Activate();
  panel->nativeWindow->client->DidResignMain();  // a panel stays active
  EXPECT_TRUE(panel->active);
  // A click on an inactive panel activates it first.
  panel->Deactivate();
  Click(panel, 5, 5);
  EXPECT_TRUE(panel->active);
}

std::vector<bool> gButtonIdles;

// Sheet return codes 1000, 1001 and 1002 reach the director as 1, 2 and 3, with the caller's
// context pointer passed through untouched.
TEST_F(BridgeTest, SheetsDropsAndModifierChangesReachTheDirector) {
  CWindow* window = NewBridgeWindow(300, 200);
  BridgeDirector* director = Director(window);
  platform::WindowClient* client = window->nativeWindow->client;
  int context = 0;
  client->SheetEnded(1001, &context);
  client->SheetEnded(1002, &context);
  client->SheetEnded(1000, nullptr);
  ASSERT_EQ(director->sheets.size(), 3u);
  EXPECT_EQ(director->sheets[0].first, 2);
  EXPECT_EQ(director->sheets[0].second, &context);
  EXPECT_EQ(director->sheets[1].first, 3);
  EXPECT_EQ(director->sheets[2].first, 1);

  platform::Pasteboard& pasteboard = platform::Pasteboard::General();
  // The drop's result is the director's own answer, -1 until the test changes dropAnswer to 0.
  EXPECT_EQ(client->PerformDrop(pasteboard), -1);
  director->dropAnswer = 0;
  EXPECT_EQ(client->PerformDrop(pasteboard), 0);
  EXPECT_EQ(director->drops, 2);

  gButtonIdles.clear();
  gBridgeHooks.formButtonIdle = [](bool held) { gButtonIdles.push_back(held); };
  // Saved because the test switches running off and on; it is put back at the end.
  uint8_t wasRunning = app->running;
  app->running = 0;
  window->nativeWindow->SendEvent(platform::MakeModifierEvent(kCommandKeyFlag));
  EXPECT_TRUE(gButtonIdles.empty());  // the application is not running yet
  // The director dawdles on every modifier change, even before the application runs; only the form
  // button hook waits for running. Three events therefore give three dawdles but two hook calls.
  EXPECT_EQ(director->dawdles, 1);
  app->running = 1;
  window->nativeWindow->SendEvent(platform::MakeModifierEvent(kCommandKeyFlag));
  window->nativeWindow->SendEvent(platform::MakeModifierEvent(0));
  // The hook is told whether Command is held: true for the press, false for the release.
  EXPECT_EQ(gButtonIdles, (std::vector<bool>{true, false}));
  EXPECT_EQ(director->dawdles, 3);
  app->running = wasRunning;
}

// Real clicks land 5 units inside a control's corner, so (15, 45) hits the check box at (10, 40).
// The slider and tabs are changed through UserChanged instead. Either way the pane must hear of
// one good click for each action.
TEST_F(BridgeTest, EachUserActionOnAControlIsOneGoodClickOfItsPane) {
  using platform::ControlKind;
  CWindow* window = NewBridgeWindow(400, 300);
  RecordingControl* button = NewControl(window, ControlKind::PushButton, 3, 10, 10);
  RecordingControl* check = NewControl(window, ControlKind::CheckBox, 4, 10, 40);
  RecordingControl* first = NewControl(window, ControlKind::RadioButton, 5, 10, 70);
  RecordingControl* second = NewControl(window, ControlKind::RadioButton, 6, 100, 70);
  RecordingControl* slider = NewControl(window, ControlKind::Slider, 7, 10, 100);
  RecordingControl* tabs = NewControl(window, ControlKind::TabView, 8, 10, 130);
  RecordingControl* popup = NewControl(window, ControlKind::PopUp, 9, 10, 160);
  // Its number is 0, and the last check shows that a control without a number reports no click.
  RecordingControl* untagged = NewControl(window, ControlKind::PushButton, 0, 200, 10);
  popup->NativeControlView()->SetItems({"One", "Two"});
  first->SetValue(1);  // the program's change is no click

  Click(window, 15, 15);
  Click(window, 15, 45);
  Click(window, 105, 75);
  slider->NativeControlView()->UserChanged(0, 0.5);  // the toolkit's own tracking
  tabs->NativeControlView()->UserChanged(0, 2);
  // The choice has to be scripted before the click that opens the popup.
  platform::ScriptPopupChoice(2);
  Click(window, 15, 165);
  Click(window, 205, 15);

  using Clicks = std::vector<int16_t>;
  // Clicks{1} is a list with one entry of value 1, not the control's number, so a second report
  // would fail the check too.
  EXPECT_EQ(button->goodClicks, Clicks{1});
  EXPECT_EQ(check->goodClicks, Clicks{1});
  EXPECT_EQ(check->GetValue(), 1);
  // Clicking the second radio button turns the first one off. That change, like the SetValue call
  // above, must not count as a click of the first.
  EXPECT_EQ(second->goodClicks, Clicks{1});
  EXPECT_TRUE(first->goodClicks.empty());  // turned off, not clicked
  EXPECT_EQ(first->GetValue(), 0);
  EXPECT_EQ(slider->goodClicks, Clicks{1});
  EXPECT_EQ(tabs->goodClicks, Clicks{1});
  EXPECT_EQ(popup->goodClicks, Clicks{1});
  EXPECT_EQ(popup->NativeControlView()->Value(), 2);
  EXPECT_TRUE(untagged->goodClicks.empty());
}

}  // namespace
}  // namespace qs_test
