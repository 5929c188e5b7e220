// The tab strip: arrow keys wrapping, choosing by command, the tab a click finds by x alone
// (between overlapping tabs, left of the strip, past its end), a release outside, a tab
// without icon, a strip asked for 13 tabs, a window closed by a tab's command, the saved
// list view, and pictures of the strip active, inactive and pressed.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "database/recordset.h"
#include "foundation/text/pstring.h"
#include "framework/core/machineevent.h"
#include "lists/panes/panes_fixture.h"
#include "lists/panes/tabpane.h"

namespace qs_test {
namespace {

// Clicks and keys a strip of overlapping tabs, then checks which tab comes to the front and which
// command the director gets. The strip centres its tabs in equal steps, finds a clicked tab by
// that step, and keeps a separate drawing order whose last entry is the front tab. Clicks go
// through Press, which queues the release before it calls DoClick, because tracking reads it from
// the queue. The click and pixel positions in the tests hold only for this width.
constexpr int16_t kStripWidth = 600;

// Holds the names as Pascal strings with pointers into its own storage, so a copy would point into
// the original. Commands run from 5000 by tab index: tab 2 sends 5002. The 16 places leave room
// for the thirteen names that overfill a strip.
struct TabTexts {
  explicit TabTexts(std::vector<std::string> names) {
    for (size_t i = 0; i < names.size(); ++i) {
      StdToP(names[i], storage[i]);
      pointers[i] = storage[i];
      commands[i] = int32_t(5000 + i);
    }
  }
  Str255 storage[16];
  ConstStringPtr pointers[16]{};
  int32_t commands[16]{};
};

class TabPaneTest : public PanesTest {
 protected:
  CTabPane* MakeStrip(CWindow* window, int16_t count, const TabTexts& texts,
                      const int16_t* icons = nullptr) {
    auto* strip = new CTabPane;
    strip->ITabPane(window, window->GetSupervisor(), kStripWidth, 40, 0, 0, sizeELASTIC, sizeFIXEDTOP,
                    9, count);
    strip->SpecifyTabs(texts.pointers, texts.commands, true, icons);
    return strip;
  }
  static void Key(CTabPane* strip, int key) {
    CMachineEvent event;
    strip->DoKeyDown(key, &event);
  }
  static LongPoint At(int32_t h) { return {10, h}; }

  TabTexts three{{"General", "Ledger", "Notes"}};
};

TEST_F(TabPaneTest, ArrowsWrapAndSendTheFrontTabsCommand) {
  SnappingWindow* window = MakeWindow(kStripWidth, 100);
  CTabPane* strip = MakeStrip(window, 3, three);
  EXPECT_EQ(strip->GetTabNum(), 0);
  // From tab 0, left wraps to 2, right wraps back to 0 and right again reaches 1, hence 5002,
  // 5000, 5001 in that order.
  Key(strip, kLeftArrowChar);
  EXPECT_EQ(strip->GetTabNum(), 2);
  Key(strip, kRightArrowChar);
  EXPECT_EQ(strip->GetTabNum(), 0);
  Key(strip, kRightArrowChar);
  EXPECT_EQ(strip->GetTabNum(), 1);
  EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{5002, 5000, 5001}));
  Key(strip, 'x');
  EXPECT_EQ(DirectorOf(window)->keys, (std::vector<int>{'x'})) << "other keys go up the chain";
  // The front tab went last in the drawing order; the others kept theirs.
  EXPECT_EQ(strip->DrawingOrder()[2], 1);
}

TEST_F(TabPaneTest, SelectTabCmdChoosesByCommandAndIgnoresOthers) {
  SnappingWindow* window = MakeWindow(kStripWidth, 100);
  CTabPane* strip = MakeStrip(window, 3, three);
  strip->SelectTabCmd(4242);
  EXPECT_EQ(strip->GetTabNum(), 0);
  EXPECT_TRUE(DirectorOf(window)->commands.empty());
  strip->SelectTabCmd(5002);
  EXPECT_EQ(strip->GetTabNum(), 2);
  EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{5002}));
}

TEST_F(TabPaneTest, AClickFindsItsTabByXAlone) {
  // Three tabs centred in 600: they start at 126, one every 116 points, 126 wide.
  struct Case {
    const char* what;
    int32_t x;
    int16_t front;  // -1: nothing happens
  };
  // The tab is the whole part of (x - 126) / 116, where 126 = (600 - 3 * 116) / 2. At 247 that is
  // 121 / 116, so tab 1, though tab 0 reaches to 252. At 479 it is 353 / 116, so 3, which is no
  // tab, though tab 2 reaches to 484.
  const Case cases[] = {
      {"inside tab 0", 130, 0},
      {"where tab 0 overlaps tab 1 (drawn over it)", 247, 1},
      {"inside tab 2", 470, 2},
      {"left of the strip", 120, -1},
      {"far left", 2, -1},
      {"past the last tab's step", 479, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SnappingWindow* window = MakeWindow(kStripWidth, 100);
    CTabPane* strip = MakeStrip(window, 3, three);
    strip->SelectTab(2, false, false);  // so that a click on tab 0 changes something
    Press(strip, At(c.x), At(c.x));
    if (c.front < 0) {
      EXPECT_EQ(strip->GetTabNum(), 2);
      EXPECT_TRUE(DirectorOf(window)->commands.empty());
    } else {
      EXPECT_EQ(strip->GetTabNum(), c.front);
      // The case at 470 clicks the tab already in front, and its command is sent all the same.
      EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{5000 + c.front}));
    }
    EXPECT_EQ(strip->pressedPosition, -1);
    DirectorOf(window)->Close(false);
  }
}

TEST_F(TabPaneTest, ReleasingOutsideTheTabChoosesNothing) {
  SnappingWindow* window = MakeWindow(kStripWidth, 100);
  CTabPane* strip = MakeStrip(window, 3, three);
  // The press at 300 is on tab 1 and the release has the same x, so only its height, 35, can
  // cancel the choice: x alone decides the press but not the release.
  QueueMove(strip, At(300));
  Press(strip, At(300), LongPoint{35, 300});  // below the tabs
  EXPECT_EQ(strip->GetTabNum(), 0);
  EXPECT_TRUE(DirectorOf(window)->commands.empty());
}

TEST_F(TabPaneTest, AStripHoldsTwelveTabs) {
  SnappingWindow* window = MakeWindow(kStripWidth, 100);
  TabTexts many{{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12", "13"}};
  CTabPane* strip = MakeStrip(window, 13, many);
  EXPECT_EQ(strip->TabCount(), 12);
  EXPECT_EQ(strip->GetTabNum(), 0);
  strip->SelectTab(12, true, true);
  EXPECT_EQ(strip->GetTabNum(), 0);
  Key(strip, kLeftArrowChar);
  EXPECT_EQ(strip->GetTabNum(), 11);
  std::array<int16_t, 12> order{};
  // Sorted, the drawing order must be 0 to 11 once each; a tab lost or doubled there would go
  // undrawn or be drawn twice.
  std::copy(strip->DrawingOrder(), strip->DrawingOrder() + 12, order.begin());
  std::sort(order.begin(), order.end());
  for (int16_t i = 0; i < 12; ++i) EXPECT_EQ(order[size_t(i)], i);
  cairo_surface_destroy(window->nativeWindow->RenderContent());  // draws twelve, no more
}

TEST_F(TabPaneTest, ATabWithIconZeroDrawsAsATabWithoutIcons) {
  const int16_t icons[] = {0, 320, 0};
  SnappingWindow* plain = MakeWindow(kStripWidth, 60);
  MakeStrip(plain, 3, three);
  SnappingWindow* withIcons = MakeWindow(kStripWidth, 60);
  MakeStrip(withIcons, 3, three, icons);
  cairo_surface_t* a = plain->nativeWindow->RenderContent();
  cairo_surface_t* b = withIcons->nativeWindow->RenderContent();
  int differentInTab0 = 0, differentInTab1 = 0;
  for (int y = 0; y < 28; ++y) {
    // Tab 0 spans 126 to 252 and tab 1 spans 242 to 368. The columns compared, 136 to 235 and 252
    // to 351, keep clear of the 10 points they share, so tab 1's changes cannot count against tab
    // 0.
    for (int x = 136; x < 236; ++x) differentInTab0 += PixelAt(a, x, y) != PixelAt(b, x, y);
    for (int x = 252; x < 352; ++x) differentInTab1 += PixelAt(a, x, y) != PixelAt(b, x, y);
  }
  EXPECT_EQ(differentInTab0, 0);
  EXPECT_GT(differentInTab1, 0) << "tab 1 shows its icon and moves its title";
  cairo_surface_destroy(a);
  cairo_surface_destroy(b);
  Shot(withIcons, "tabpane-icons.png");
}

TEST_F(TabPaneTest, AWindowClosedByATabsCommandLeavesTheStripAlone) {
  for (int way = 0; way < 3; ++way) {
    SnappingWindow* window = MakeWindow(kStripWidth, 100, true);
    static_cast<ClosingDirector*>(DirectorOf(window))->closeOn = 5001;
    CTabPane* strip = MakeStrip(window, 3, three);
    // Tab 0 is in front, so the click at 300, the right arrow and the command each lead to tab 1
    // and 5001. That closes the window, and the strip with it, while the strip's own method is
    // still running.
    if (way == 0) Press(strip, At(300), At(300));
    if (way == 1) Key(strip, kRightArrowChar);
    if (way == 2) strip->SelectTabCmd(5001);
    EXPECT_EQ(ClosingDirector::log, (std::vector<int32_t>{5001}));
    ClosingDirector::log.clear();
  }
}

TEST_F(TabPaneTest, ATabViewOwnsCopiesOfTheSetItKeeps) {
  auto* set = new CSet;
  set->ISet(100);
  set->Select(7);
  auto* view = new CTabView;
  view->ITabView(nullptr, set, 12, 3, LongPoint{40, 0});
  // The caller's set goes first; the view could not still find 7 selected if it had kept only the
  // pointer.
  set->Dispose();
  ASSERT_NE(view->highlight, nullptr);
  EXPECT_TRUE(view->highlight->Test(7));
  EXPECT_EQ(view->value, 12);
  EXPECT_EQ(view->scroll.v, 40);
  view->Dispose();
}

TEST_F(TabPaneTest, PicturesOfTheStripActiveInactiveAndPressed) {
  SnappingWindow* window = MakeWindow(kStripWidth, 60);
  CTabPane* strip = MakeStrip(window, 3, three);
  strip->SelectTab(1, false, false);
  cairo_surface_t* active = window->nativeWindow->RenderContent();
  Shot(window, "tabpane-active.png");
  // Set by hand, as no press is under way. It is a position in the drawing order, not a tab index:
  // with tab 1 in front the order is 2, 0, 1.
  strip->pressedPosition = 0;  // tab 2, at the back
  cairo_surface_t* pressed = window->nativeWindow->RenderContent();
  Shot(window, "tabpane-pressed.png");
  strip->pressedPosition = -1;
  window->Deactivate();
  cairo_surface_t* inactive = window->nativeWindow->RenderContent();
  Shot(window, "tabpane-inactive.png");
  // The background band shows only while active; the pressed tab is darker.
  EXPECT_NE(PixelAt(active, 10, 5), PixelAt(inactive, 10, 5));
  EXPECT_LT(PixelAt(pressed, 420, 15) & 0xFF, PixelAt(active, 420, 15) & 0xFF);
  cairo_surface_destroy(active);
  cairo_surface_destroy(pressed);
  cairo_surface_destroy(inactive);
}

// Counts its drawings, to tell a redraw at once from one left to the window's update.
class CountedTabStrip : public CTabPane {
 public:
  void Draw(const LongRect& area) override {
    ++draws;
    CTabPane::Draw(area);
  }
  int draws = 0;
};

TEST_F(TabPaneTest, SelectTabRedrawsAtOnceOnlyWhenAsked) {
  SnappingWindow* window = MakeWindow(kStripWidth, 60);
  auto* strip = new CountedTabStrip;
  strip->ITabPane(window, window->GetSupervisor(), kStripWidth, 40, 0, 0, sizeELASTIC, sizeFIXEDTOP, 9, 3);
  strip->SpecifyTabs(three.pointers, three.commands, true);
  cairo_surface_destroy(window->nativeWindow->RenderContent());
  struct Step {
    int16_t tab;
    bool now;
    int drawsAfter;  // drawings made by the call itself
  } const steps[] = {{1, false, 0}, {2, true, 1}, {0, false, 0}};
  // Each step picks a tab that is not in front (0 to 1, 1 to 2, 2 to 0), so a count of 0 cannot
  // come from having nothing to change.
  for (const Step& s : steps) {
    const int before = strip->draws;
    strip->SelectTab(s.tab, s.now, false);
    EXPECT_EQ(strip->draws - before, s.drawsAfter) << s.tab;
    EXPECT_EQ(strip->GetTabNum(), s.tab);
  }
  // Arrow keys and choosing by command show the new front tab at once too.
  int before = strip->draws;
  Key(strip, kRightArrowChar);
  EXPECT_EQ(strip->draws - before, 1);
  before = strip->draws;
  strip->SelectTabCmd(5000);
  EXPECT_EQ(strip->draws - before, 1);
}

TEST_F(TabPaneTest, TheStripIsItsWindowsTabPaneUntilItGoes) {
  SnappingWindow* window = MakeWindow(kStripWidth, 60);
  EXPECT_EQ(window->tabPane, nullptr);
  CTabPane* strip = MakeStrip(window, 3, three);
  EXPECT_EQ(window->tabPane, strip);
  // The strip has to clear the window's pointer as it goes, or the window would be left pointing
  // at a deleted object.
  strip->Dispose();
  EXPECT_EQ(window->tabPane, nullptr);
  // A window closed with its strip in it leaves nothing pointing at the strip.
  MakeStrip(window, 3, three);
  DirectorOf(window)->Close(false);
}

}  // namespace
}  // namespace qs_test
