// Windows and the screens they open on: which screen a window belongs to, centring and
// keeping a window inside a screen's work area, with monitors of different sizes, a second
// monitor left of the main one, work areas cut by panels, and windows larger than the area.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/nativeview.h"

namespace {

using platform::FrameInsets;
using platform::NativeWindow;
using platform::NRect;
using platform::Screen;

bool Same(const NRect& a, const NRect& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

std::string Text(const NRect& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) +
         " x " + std::to_string(r.height) + ")";
}

// A laptop's screen with a 32-point panel on top, and a larger monitor to its left.
const std::vector<Screen> kTwoScreens = {
    {{0, 0, 1280, 800}, {0, 32, 1280, 768}},
    {{-1920, -100, 1920, 1080}, {-1920, -100, 1920, 1040}},
};

class Screens : public testing::Test {
 protected:
  void TearDown() override { platform::SetScreens({}); }
};

TEST_F(Screens, AFrameIsMovedInsideTheAreaAndNeverResized) {
  const NRect area{0, 32, 1280, 768};
  struct Case {
    const char* what;
    NRect frame;
    NRect expected;
  };
  const Case cases[] = {
      {"inside stays", {100, 100, 400, 300}, {100, 100, 400, 300}},
      {"past the right edge", {1000, 100, 400, 300}, {880, 100, 400, 300}},
      {"under the top panel", {100, 0, 400, 300}, {100, 32, 400, 300}},
      {"below the foot", {100, 700, 400, 300}, {100, 500, 400, 300}},
      {"left of the screen", {-500, 100, 400, 300}, {0, 100, 400, 300}},
      {"far off both ways", {5000, -4000, 400, 300}, {880, 32, 400, 300}},
      {"wider than the area keeps its left edge on the area's", {300, 100, 1400, 300},
       {0, 100, 1400, 300}},
      {"taller than the area keeps its top on the area's", {100, 400, 400, 900},
       {100, 32, 400, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NRect fitted = platform::FitFrameInArea(c.frame, area);
    EXPECT_TRUE(Same(fitted, c.expected)) << Text(fitted);
  }
}

TEST_F(Screens, CentringPutsTheFrameAcrossTheMiddleAThirdDownAndInside) {
  struct Case {
    const char* what;
    NRect area;
    NRect frame;
    NRect expected;
  };
  const Case cases[] = {
      // The welcome window's frame (760 x 542) on the screens it was seen off.
      {"1280 x 800", {0, 0, 1280, 800}, {0, 0, 760, 542}, {260, 86, 760, 542}},
      {"1024 x 768", {0, 0, 1024, 768}, {0, 0, 760, 542}, {132, 75, 760, 542}},
      {"a work area below a panel", {0, 32, 1280, 768}, {0, 0, 760, 542}, {260, 107, 760, 542}},
      {"a monitor at negative x", {-1920, -100, 1920, 1040}, {0, 0, 900, 667},
       {-1410, 24, 900, 667}},
      {"larger than the area", {0, 0, 1024, 768}, {0, 0, 1200, 900}, {0, 0, 1200, 900}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NRect centred = platform::CenterFrameInArea(c.frame, c.area);
    EXPECT_TRUE(Same(centred, c.expected)) << Text(centred);
  }
}

TEST_F(Screens, AFrameBelongsToTheScreenItOverlapsMostElseTheNearest) {
  platform::SetScreens(kTwoScreens);
  struct Case {
    const char* what;
    NRect frame;
    int screen;
  };
  const Case cases[] = {
      {"on the main screen", {100, 100, 400, 300}, 0},
      {"on the left monitor", {-1000, 200, 400, 300}, 1},
      {"mostly on the left monitor", {-300, 200, 400, 300}, 1},
      {"mostly on the main screen", {-100, 200, 400, 300}, 0},
      {"far right of every screen", {3000, 100, 400, 300}, 0},
      {"far left of every screen", {-5000, 100, 400, 300}, 1},
      {"below the main screen", {600, 2000, 400, 300}, 0},
      {"below both, nearer the left monitor's foot", {100, 2000, 400, 300}, 1},
      {"above the left monitor, under no screen", {-1500, -900, 400, 300}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(&platform::ScreenForFrame(c.frame), &platform::Screens()[c.screen]);
  }
}

TEST_F(Screens, ReportedScreensWithoutAnAreaAreDroppedAndWorkAreasCutToTheirScreen) {
  platform::SetScreens({{{0, 0, 0, 0}, {0, 0, 0, 0}},
                        {{0, 0, 1024, 768}, {0, 0, 2000, 2000}},
                        {{1024, 0, NAN, 768}, {1024, 0, 100, 100}},
                        {{1024, 0, 800, 600}, {5000, 5000, 10, 10}}});
  ASSERT_EQ(platform::Screens().size(), 2u);
  EXPECT_TRUE(Same(platform::Screens()[0].visibleFrame, NRect{0, 0, 1024, 768}));
  // A work area off its own screen is taken as the whole screen.
  EXPECT_TRUE(Same(platform::Screens()[1].visibleFrame, NRect{1024, 0, 800, 600}));
  platform::SetScreens({{{0, 0, -5, 10}, {0, 0, 10, 10}}});
  ASSERT_EQ(platform::Screens().size(), 1u);
  EXPECT_TRUE(Same(platform::Screens()[0].frame, NRect{0, 0, 1920, 1080}));
}

// The toolkit's frame: a 25-point menu bar and a 3-point border around the content.
class FramedPeer : public platform::WindowPeer {
 public:
  bool GetFrameInsets(FrameInsets* insets) const override {
    *insets = {3, 28, 3, 3};
    return true;
  }
  void FrameChanged() override { ++moves; }
  int moves = 0;
};

class FramedSystem : public platform::WindowSystem {
 public:
  std::unique_ptr<platform::WindowPeer> MakeWindowPeer(NativeWindow&) override {
    auto peer = std::make_unique<FramedPeer>();
    last = peer.get();
    return peer;
  }
  std::unique_ptr<platform::ViewPeer> MakeViewPeer(platform::NativeView&) override {
    return nullptr;
  }
  FramedPeer* last = nullptr;
};

TEST_F(Screens, AWindowCentresAndKeepsInsideTheWorkAreaOfItsScreenWithTheToolkitsFrame) {
  platform::SetScreens(kTwoScreens);
  FramedSystem system;
  platform::SetWindowSystem(&system);
  {
    // A document window made where a larger screen would have centred it.
    NativeWindow window({510, 143, 900, 620}, platform::kTitledWindow | platform::kResizableWindow);
    FramedPeer* peer = system.last;
    EXPECT_TRUE(Same(window.Frame(), NRect{507, 115, 906, 651}));
    window.KeepInWorkArea();
    EXPECT_TRUE(Same(window.Frame(), NRect{374, 115, 906, 651})) << Text(window.Frame());
    EXPECT_EQ(peer->moves, 1);
    window.KeepInWorkArea();  // already inside: the toolkit is not bothered
    EXPECT_EQ(peer->moves, 1);
    window.Center();
    // Across: (1280 - 906) / 2 = 187; down: 32 + (768 - 651) / 3 = 71.
    EXPECT_TRUE(Same(window.Frame(), NRect{187, 71, 906, 651})) << Text(window.Frame());
    EXPECT_TRUE(Same(window.ContentRect(), NRect{190, 99, 900, 620}));
    // The content that fills the work area in this frame.
    EXPECT_TRUE(Same(window.LargestContent(), NRect{3, 60, 1274, 737})) << Text(window.LargestContent());

    // Moved below both screens, nearest the left monitor's work area: brought in there.
    window.SetContentTopLeft({-800, 990});
    window.KeepInWorkArea();
    EXPECT_TRUE(Same(window.Frame(), NRect{-906, 289, 906, 651})) << Text(window.Frame());
  }
  platform::SetWindowSystem(nullptr);
}

TEST_F(Screens, WithoutAToolkitTheFrameIsTheTitleBarAboveTheContent) {
  platform::SetScreens({{{0, 0, 1024, 768}, {0, 0, 1024, 768}}});
  NativeWindow window({600, 500, 500, 300}, platform::kTitledWindow);
  EXPECT_TRUE(Same(window.Frame(), NRect{600, 478, 500, 322}));
  window.KeepInWorkArea();
  EXPECT_TRUE(Same(window.ContentRect(), NRect{524, 468, 500, 300})) << Text(window.ContentRect());
}

}  // namespace
