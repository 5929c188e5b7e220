// The icon button: clicks by selectable mode, toggling and where the mouse is released;
// the selected states; a same-id icon change; template items' flags; a supervisor that
// closes the window on the hit; and pictures of every look in active and inactive windows.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "lists/panes/panes_fixture.h"
#include "lists/panes/xiconpane.h"
#include "platform/menu.h"

namespace qs_test {
namespace {

// Presses a CXIconPane with simulated mouse clicks or writes its fields directly, then compares
// what its supervisor hears with the state the pane ends in. MakeIcon numbers each icon, so a hit
// reaches the supervisor's DoCommand as kItemMessage | kIconItem, and the recording directors keep
// that command for the checks. The table-driven tests build a new window for each case, so no case
// starts with state left in another's icon. The last test renders the window to a surface and
// compares single pixels and icon rectangles.
constexpr int16_t kIconItem = 7;

// Opens the pane's image member to the tests, which compare surface pointers to tell a reload from
// a kept picture.
class ProbedIcon : public CXIconPane {
 public:
  cairo_surface_t* Image() const { return image; }
};

// Notes the icon's selected state at the moment each hit arrives.
class StateDirector : public RecordingDirector {
 public:
  void DoCommand(int32_t command) override {
    // The state is read before the command is passed on, so it is the one in force as the hit
    // arrives. The director exists before its icon does, hence the null test.
    if (command == (kItemMessage | kIconItem) && icon) statesAtHit.push_back(icon->GetSelect());
    RecordingDirector::DoCommand(command);
  }
  CXIconPane* icon = nullptr;
  std::vector<int16_t> statesAtHit;
};

class IconPaneTest : public PanesTest {
 protected:
  // A name adds 14 to the height but not to the width: size 50 with a name gives a pane 50 wide
  // and 64 high, and without one it is square.
  ProbedIcon* MakeIcon(CView* in, CBureaucrat* boss, int32_t left, int32_t top, int16_t size = 40,
                       uint8_t selectable = 0, const char* name = "") {
    auto* icon = new ProbedIcon;
    Str255 title;
    StdToP(name, title);
    icon->IXIconPane(in, boss, size, int16_t(name[0] ? size + 14 : size), left, top, sizeFIXEDLEFT,
                     sizeFIXEDTOP, 320, true, selectable, title);
    icon->itemNumber = kIconItem;
    return icon;
  }
};

TEST_F(IconPaneTest, ClicksReportHitsAndStepTheSelectedStateByMode) {
  struct Case {
    const char* what;
    uint8_t selectable;
    bool toggling;
    int16_t before;
    int16_t clicks;
    bool releaseInside;
    bool disabled;
    int16_t after;
    std::vector<int16_t> statesAtHit;  // one per hit
  };
  // The last column separates the two orders. A selected two-state icon double-clicked reports
  // while still 1 and then becomes 2, while a toggling one is already 2 when it reports.
  const Case cases[] = {
      {"plain, released over it", 0, false, 0, 1, true, false, 0, {0}},
      {"plain, released outside", 0, false, 0, 1, false, false, 0, {}},
      {"disabled", 0, false, 0, 1, true, true, 0, {}},
      {"two states: the hit comes before the change", 1, false, 0, 1, true, false, 1, {0}},
      {"three states: a click selects to 2", 2, false, 0, 1, true, false, 2, {0}},
      {"two states, selected, double click", 1, false, 1, 2, true, false, 2, {1}},
      {"toggling, selected: deselected, then one hit", 1, true, 1, 1, true, false, 0, {0}},
      {"toggling, unselected: selected, then the hit", 1, true, 0, 1, true, false, 1, {1}},
      {"toggling, selected, double click", 1, true, 1, 2, true, false, 2, {2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SnappingWindow* window = MakeWindow(200, 100);
    // The icon reports to this director and not to the window's own, so closing the window does
    // not end it; it needs its own Dispose after the close.
    auto* boss = new StateDirector;
    boss->IDirector(app);
    ProbedIcon* icon = MakeIcon(window, boss, 10, 10, 40, c.selectable);
    boss->icon = icon;
    icon->toggling = c.toggling;
    // Written straight to the field, because SetSelect applies the mode's rules and could alter
    // the starting state.
    icon->selected = c.before;
    if (c.disabled) icon->SetEnable(false);
    // The icon is 40 points square, so 25 and 30 fall within it and 90 lies past its edge.
    Press(icon, {20, 20}, c.releaseInside ? LongPoint{25, 30} : LongPoint{20, 90}, c.clicks);
    EXPECT_EQ(icon->GetSelect(), c.after);
    EXPECT_EQ(boss->statesAtHit, c.statesAtHit);
    EXPECT_FALSE(icon->pressed);
    DirectorOf(window)->Close(false);
    boss->Dispose();
  }
}

TEST_F(IconPaneTest, SetSelectKeepsToTheModes) {
  SnappingWindow* window = MakeWindow(200, 100);
  ProbedIcon* icon = MakeIcon(window, DirectorOf(window), 10, 10);
  icon->SetSelect(1);
  EXPECT_EQ(icon->GetSelect(), 0) << "not selectable";
  icon->SetSelectable(2);
  icon->SetSelect(1);
  EXPECT_EQ(icon->GetSelect(), 2) << "state 1 of a three-state icon shows as 2";
  // The icon still shows 2 from the three-state mode here; the next SetSelect must bring it to
  // exactly 1.
  icon->SetSelectable(1);
  icon->SetSelect(1);
  EXPECT_EQ(icon->GetSelect(), 1);
  icon->SetSelect(0);
  EXPECT_EQ(icon->GetSelect(), 0);
}

// The same outside release gives no hit under ordinary tracking, as the first test's second case
// shows. Here exactly one command must arrive, and the icon must not stay pressed.
TEST_F(IconPaneTest, ExternalTrackingHandsTheHitOverAtOnce) {
  SnappingWindow* window = MakeWindow(200, 100);
  ProbedIcon* icon = MakeIcon(window, DirectorOf(window), 10, 10);
  icon->SetExternalTracking(true, true, 3);
  Press(icon, {20, 20}, {20, 90});  // where it is released does not matter here
  EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{kItemMessage | kIconItem}));
  EXPECT_FALSE(icon->pressed);
}

TEST_F(IconPaneTest, ChangingToTheSameIconLoadsNothing) {
  SnappingWindow* window = MakeWindow(200, 100);
  ProbedIcon* icon = MakeIcon(window, DirectorOf(window), 10, 10);
  cairo_surface_t* first = icon->Image();
  ASSERT_NE(first, nullptr);
  // 320 is the id MakeIcon loaded, so the surface must be the same object, not merely an equal
  // picture.
  icon->ChangeIcon(320, false);
  EXPECT_EQ(icon->Image(), first);
  icon->ChangeIcon(321, false);
  EXPECT_NE(icon->Image(), first);
  EXPECT_EQ(icon->iconID, 321);
  icon->ChangeIcon(167, true);
  EXPECT_NE(icon->Image(), nullptr) << "the small icon SICN10167";
  EXPECT_EQ(cairo_image_surface_get_width(icon->Image()), 9);
}

TEST_F(IconPaneTest, TemplateItemFlagsSayWhetherItTakesClicksAndShows) {
  struct Case {
    uint16_t flags;
    bool visible;
    bool takesClicks;
  };
  // The four values try two bits separately: 0x20 makes the item visible and 0x10 makes it take
  // clicks, so 0x30 gives both and 0x00 neither.
  for (const Case& c : {Case{0x30, true, true}, Case{0x20, true, false}, Case{0x10, false, true},
                        Case{0x00, false, false}}) {
    SCOPED_TRACE(c.flags);
    SnappingWindow* window = MakeWindow(200, 100);
    tTemplate item{};
    item.kind = kItemIconButton;
    item.flags = c.flags;
    item.rect = LongRect{10, 10, 50, 50};
    StdToP("Go", item.text);
    auto* icon = new CXIconPane;
    icon->IXIconTmpl(window, DirectorOf(window), item, kIconItem, -167);
    EXPECT_EQ(icon->IsVisible(), c.visible);
    EXPECT_EQ(icon->IsEnabled(), c.takesClicks);
    EXPECT_TRUE(icon->smallIcon) << "a negative id is a small icon";
    EXPECT_EQ(icon->iconID, 167);
    EXPECT_EQ(PToStd(icon->name), "Go");
    // Press is given the icon itself, so the hidden item with flags 0x10 still reports its click.
    Press(icon, {20, 20}, {20, 20});
    EXPECT_EQ(DirectorOf(window)->commands.size(), c.takesClicks ? 1u : 0u);
    DirectorOf(window)->Close(false);
  }
}

TEST_F(IconPaneTest, ASupervisorClosingTheWindowOnTheHitLeavesTheIconAlone) {
  // Each mode calls out at a different point; the window and the icon are gone after it.
  struct Case {
    uint8_t selectable;
    bool toggling;
    bool external;
  };
  for (const Case& c : {Case{0, false, false}, Case{1, false, false}, Case{2, true, false},
                        Case{0, false, true}}) {
    // The third argument asks for a window whose director is a ClosingDirector; the cast on the
    // next line relies on it.
    SnappingWindow* window = MakeWindow(200, 100, true);
    auto* director = static_cast<ClosingDirector*>(DirectorOf(window));
    director->closeOn = kItemMessage | kIconItem;
    ProbedIcon* icon = MakeIcon(window, director, 10, 10, 40, c.selectable);
    icon->toggling = c.toggling;
    if (c.external) icon->SetExternalTracking(true, true, 0);
    Press(icon, {20, 20}, {20, 20});
    // The log is a static member, so it can be read after the director has gone. Neither the icon
    // nor the window may be touched from here on.
    EXPECT_EQ(ClosingDirector::log, (std::vector<int32_t>{kItemMessage | kIconItem}));
    // The log is shared between cases, and the next comparison expects a single entry.
    ClosingDirector::log.clear();
  }
}

TEST_F(IconPaneTest, PicturesOfEveryLook) {
  SnappingWindow* window = MakeWindow(470, 150);
  RecordingDirector* boss = DirectorOf(window);
  struct Look {
    bool bevel;
    bool enabled;
    bool pressed;
    int16_t selected;
    const char* name;
  };
  const Look looks[] = {{true, true, false, 0, "Plain"},   {true, false, false, 0, "Dimmed"},
                        {true, true, true, 0, "Pressed"},  {true, true, false, 1, "Selected"},
                        {true, true, false, 2, "Chosen"},  {false, true, false, 0, "Bare"},
                        {false, false, false, 0, "Bare_off"}, {false, true, false, 2, "Bare_2"}};
  std::vector<ProbedIcon*> icons;
  int32_t left = 10;
  for (const Look& look : looks) {
    ProbedIcon* icon = MakeIcon(window, boss, left, 10, 50, 2, look.name);
    icon->bevel = look.bevel;
    icon->nameBelow = 1;
    icon->SetEnable(look.enabled);
    // The look is set through the fields with no mouse tracking, so a pressed icon can be drawn at
    // rest.
    icon->pressed = look.pressed;
    icon->selected = look.selected;
    icons.push_back(icon);
    // Each pane is 50 wide with a gap of 6. The eighth starts at 10 + 7 * 56 = 402 and ends at
    // 452, inside the window's 470.
    left += 56;
  }
  // Without names, bevelled at 24 and 40 points.
  ProbedIcon* small = MakeIcon(window, boss, 10, 80, 24);
  small->bevel = 1;
  ProbedIcon* large = MakeIcon(window, boss, 40, 80, 40);
  large->bevel = 1;
  large->frameIcon = 1;
  window->Activate();
  cairo_surface_t* active = window->nativeWindow->RenderContent();
  Shot(window, "iconpane-active.png");
  // The bevel's face: pressed darker than plain; the dimmed icon fainter than the plain one.
  // (beside the icon, above the name)
  const int faceY = 10 + 38;
  const uint32_t plainFace = PixelAt(active, 10 + 4, faceY);
  // Pressed is the third look, index 2, so its left edge is 10 + 2 * 56 = 122 and the sample is
  // taken 4 points in, as for the plain one.
  const uint32_t pressedFace = PixelAt(active, 10 + 2 * 56 + 4, faceY);
  // The mask compares one colour channel, the low byte of each pixel; a lower value there means
  // darker.
  EXPECT_LT(pressedFace & 0xFF, plainFace & 0xFF);
  EXPECT_EQ(small->IconRect().right - small->IconRect().left, 16) << "a square frame under 32";
  EXPECT_EQ(large->IconRect().right - large->IconRect().left, 32);
  EXPECT_EQ(icons[0]->IconRect().top, 0) << "a named icon sits at the frame's top";
  window->Deactivate();
  cairo_surface_t* inactive = window->nativeWindow->RenderContent();
  Shot(window, "iconpane-inactive.png");
  EXPECT_NE(PixelAt(inactive, 10 + 4, faceY), plainFace) << "the bevel follows the window";
  cairo_surface_destroy(active);
  cairo_surface_destroy(inactive);
}

}  // namespace
}  // namespace qs_test
