// Windows for the bridge tests: a director that answers for its items, sheets, drops and
// closing, panes and controls that record what reaches them, and helpers that send the
// user's keys and clicks through the native window as the window system does.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/exceptions.h"
#include "framework/views/control.h"
#include "framework/core/machineevent.h"
#include "framework/bridges/qsview.h"
#include "framework/bridges/qswindow.h"
#include "framework/view_fixture.h"
#include "platform/events.h"
#include "platform/menu.h"

namespace qs_test {

// The overrides note what arrives and then answer from the public fields, which a test may change
// between two events. Closing and dawdling go on to CDirector unless a refusal is set.
class BridgeDirector : public RecordingDirector {
 public:
  // Only items entered in panes are found, and any other gives null. NewControl enters its
  // control; NewPane does not.
  CPane* GetPane(int16_t item) override {
    auto found = panes.find(item);
    return found == panes.end() ? nullptr : found->second;
  }
  void SheetClosed(int16_t button, void* context) override { sheets.push_back({button, context}); }
  // Counts the offer whatever the answer is. The default of -1 refuses the drop and 0 takes it.
  int16_t ReceiveDrag(void*) override {
    ++drops;
    return dropAnswer;
  }
  // Adds one entry for each call, 0 when there is no event, so the modifiers can be matched to the
  // keys by position.
  void DoKeyDown(int key, CMachineEvent* event) override {
    RecordingDirector::DoKeyDown(key, event);
    keyModifiers.push_back(event ? event->modifiers : 0);
  }
  // The ask is counted before the refusal, so a test can tell a refused close from one that was
  // never asked for.
  bool CloseWind(CWindow* window) override {
    ++closeAsks;
    return refuseClose ? false : CDirector::CloseWind(window);
  }
  void Dawdle(int32_t& sleep) override {
    ++dawdles;
    CDirector::Dawdle(sleep);
  }

  // Plain pointers that the map does not own. Nothing here removes an entry when its pane is
  // disposed of.
  std::map<int16_t, CPane*> panes;
  std::vector<uint32_t> keyModifiers;
  std::vector<std::pair<int16_t, void*>> sheets;
  int drops = 0;
  int16_t dropAnswer = -1;
  int closeAsks = 0;
  bool refuseClose = false;
  int dawdles = 0;
};

// A pane that draws a red square and records the clicks, menus and keys it gets.
class RecordingPane : public CPane {
 public:
  // Notes the global click count as it stands during the call, with the point in the pane's own
  // coordinates: "click 2 at 10,15".
  void DoClick(const LongPoint& point, CMachineEvent*) override {
    events.push_back("click " + std::to_string(gClicks) + " at " + std::to_string(point.h) + "," +
                     std::to_string(point.v));
  }
  void DoContextualMenu(const LongPoint&, CMachineEvent*) override { events.push_back("menu"); }
  // Keeps every key but only the latest modifiers; a call without an event leaves the earlier
  // modifiers in place.
  void DoKeyDown(int key, CMachineEvent* event) override {
    keys.push_back(key);
    if (event) keyModifiers = event->modifiers;
  }
  // Counts before it may throw, so a failed drawing is counted although it paints nothing.
  void Draw(const LongRect&) override {
    ++draws;
    if (throwInDraw) throw Exception(7, "the list went away");
    RGBColor red{65535, 0, 0};
    SetForeColor(&red, 1);
    LongRect r = frame;
    FillSolidRect(&r);
  }
  // Answering false makes the bridge put the drawing off instead of calling Draw.
  bool ConcurrentRenderingSafe() override { return safe; }
  void GetScales(int16_t& h, int16_t& v) override { h = v = unit; }
  int16_t ReceiveDrag(void*) override {
    events.push_back("drop");
    return dropAnswer;
  }
  // The point is in window coordinates, unlike the one DoClick gets: for a pane at (20, 30) the
  // mouse at (30, 45) is noted as 30,45.
  void AdjustCursor(const LongPoint& point) override {
    events.push_back("cursor at " + std::to_string(point.h) + "," + std::to_string(point.v));
  }
  void UserChangeFontStyle(const char* fontName, int16_t style, int16_t size) override {
    events.push_back(std::string("font ") + fontName + " " + std::to_string(style) + " " +
                     std::to_string(size));
  }
  // std::to_string gives six decimals, so 0.5 is noted as "magnify 0.500000".
  void Magnify(double amount) override { events.push_back("magnify " + std::to_string(amount)); }
  void UnMouseOver() override {
    events.push_back("unmouseover");
    CPane::UnMouseOver();
  }

  std::vector<std::string> events;
  std::vector<int> keys;
  uint32_t keyModifiers = 0;
  int draws = 0;
  bool throwInDraw = false;
  bool safe = true;
  int16_t unit = 16;
  int16_t dropAnswer = -1;
};

// Its overrides do not call CControl, so a click or key is noted and has no further effect. A
// click the control itself carries out lands in goodClicks; one handed on as to a pane lands in
// events.
class RecordingControl : public CControl {
 public:
  void DoGoodClick(int16_t part) override { goodClicks.push_back(part); }
  void DoClick(const LongPoint&, CMachineEvent*) override {
    events.push_back("click " + std::to_string(gClicks));
  }
  void DoContextualMenu(const LongPoint&, CMachineEvent*) override { events.push_back("menu"); }
  void DoKeyDown(int key, CMachineEvent*) override { keys.push_back(key); }

  std::vector<int16_t> goodClicks;
  std::vector<std::string> events;
  std::vector<int> keys;
};

// The key codes, hooks and scripted pop-up choices are shared by the whole process, so they are
// reset both before and after each test.
class BridgeTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    ResetGlobals();
  }
  // The base class goes first, so hooks set by the test are still in place while it takes things
  // down.
  void TearDown() override {
    ViewTest::TearDown();
    ResetGlobals();
  }
  // A test that changes another global of the bridges needs it added here, or the change lasts
  // into the next test.
  static void ResetGlobals() {
    nextFieldKey = platform::kTabKeyCode;
    acceptFormKey = platform::kEnterKeyCode;
    cancelFormKey = platform::kEscapeKeyCode;
    newlineKey = platform::kReturnKeyCode;
    gBridgeHooks = {};
    keySwitchedEvent = nullptr;
    gClicks = 0;
    // A scripted choice that no pop-up used up would otherwise answer the first pop-up of a later
    // test.
    platform::ClearScriptedPopupChoices();
    platform::NativeWindow::SetKeyFromToolkit(nullptr);
  }

  // A window (a panel with the utility style) of the content size at (100, 100), shown.
  CWindow* NewBridgeWindow(int width, int height, bool panel = false, bool floating = false) {
    auto* director = new BridgeDirector;
    director->IDirector(app);
    auto* window = new CWindow;
    window->IWindow(1, floating, desktop, director);
    // The panel argument only adds the utility style; floating is separate and goes to IWindow.
    uint32_t style = platform::kTitledWindow | platform::kClosableWindow |
                     platform::kResizableWindow | (panel ? platform::kUtilityWindow : 0);
    window->AttachNativeWindow(
        new platform::NativeWindow({100, 100, double(width), double(height)}, style));
    director->window = window;
    window->Show();
    return window;
  }

  // The cast is unchecked, so the window must come from NewBridgeWindow or have a BridgeDirector
  // as its supervisor.
  static BridgeDirector* Director(CWindow* window) {
    return static_cast<BridgeDirector*>(window->GetSupervisor());
  }

  // The position is relative to the enclosure, but the supervisor is the window's director even
  // for a pane inside another pane. Width and height are narrowed to 16 bits.
  static RecordingPane* NewPane(CView* enclosure, int width, int height, int h, int v) {
    auto* pane = new RecordingPane;
    pane->IPane(enclosure, enclosure->GetEnclosingWindow()->GetSupervisor(), int16_t(width),
                int16_t(height), h, v, sizeFIXEDLEFT, sizeFIXEDTOP);
    return pane;
  }

  // A control of the kind for the item, known to the window's director.
  static RecordingControl* NewControl(CWindow* window, platform::ControlKind kind, int16_t item,
                                      int h, int v) {
    auto* control = new RecordingControl;
    control->IControl(window, window->GetSupervisor(), 80, 20, h, v, sizeFIXEDLEFT, sizeFIXEDTOP,
                      kind, item);
    // A second control with the same item number takes the first one's place in the lookup.
    Director(window)->panes[item] = control;
    return control;
  }

  // Sends the key going down and no key up. The code and the characters are independent, so a key
  // that types nothing is given an empty string.
  static void Key(CWindow* window, uint16_t keyCode, std::string characters,
                  uint32_t modifiers = 0) {
    window->nativeWindow->SendEvent(
        platform::MakeKeyEvent(platform::kKeyDown, keyCode, std::move(characters), modifiers));
  }

  // The point is in the window's content, and only the button going down is sent. A double click
  // is two calls, the second with a count of 2.
  static void Click(CWindow* window, double x, double y, uint32_t modifiers = 0,
                    int32_t count = 1) {
    window->nativeWindow->SendEvent(
        platform::MakeMouseEvent(platform::kLeftMouseDown, x, y, modifiers, count));
  }
};

}  // namespace qs_test
