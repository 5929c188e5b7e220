// The sidebar status strip: what it draws, as the images and boxes handed to the canvas,
// for each choice of buttons; the commands its clicks send; and fitting the tree above it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/forms/form.h"
#include "framework/views/panorama.h"
#include "framework/views/sidebarstatus.h"
#include "framework/view_fixture.h"
#include "platform/events.h"

namespace qs_test {
namespace {

// Watches a sidebar strip from both ends: a subclass notes the images and boxes on their way to
// the canvas, and the window's director keeps the commands sent to it. The fixture builds a fresh
// strip, 220 pixels wide, at the bottom of a 400 × 300 window before a test runs. A test then sets
// the strip's button flags, draws or clicks, and compares the record with a literal list, so order
// counts as well as content. The height test builds its own taller strip with a scrolling tree
// above it.
struct DrawnImage {
  std::string name;
  LongRect box;
  bool operator==(const DrawnImage& other) const {
    return name == other.name && box.top == other.box.top && box.left == other.box.left &&
           box.bottom == other.box.bottom && box.right == other.box.right;
  }
};

void PrintTo(const DrawnImage& image, std::ostream* out) {
  *out << image.name << " " << image.box.top << "," << image.box.left << "," << image.box.bottom << ","
       << image.box.right;
}

// Records without replacing the drawing: the base class still draws, so one strip serves both the
// comparison of boxes and the PNG.
class RecordingStrip : public CSidebarStatus {
 public:
  void DrawPNG(const char* name, const LongRect& box, float alpha) override {
    drawn.push_back({name, box});
    // Opacity is checked here and not kept in the record, so a strip image drawn translucent fails
    // whichever test drew it.
    EXPECT_EQ(alpha, 1.0f);
    CSidebarStatus::DrawPNG(name, box, alpha);
  }
  std::vector<DrawnImage> drawn;
};

class SidebarStatus : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    window = NewWindow(400, 300);
    strip = new RecordingStrip;
    // At 277 with a height of 23 the strip ends at the window's bottom, 300. The last argument, 3,
    // comes back in the grip's message, kItemMessage | 3.
    strip->ISidebarStatus(window, DirectorOf(window), 220, CSidebarStatus::kHeight, 0, 277, 3);
    window->Show();
  }
  std::vector<DrawnImage> Drawn() {
    // Earlier drawing may have left entries; without clearing, the list would hold more than this
    // one Draw.
    strip->drawn.clear();
    strip->Draw(strip->frame);
    return strip->drawn;
  }
  SnappingWindow* window = nullptr;
  RecordingStrip* strip = nullptr;
};

TEST_F(SidebarStatus, DrawsItsButtonsBackgroundAndGripLeftToRight) {
  using D = std::vector<DrawnImage>;
  // The order is top, left, bottom, right: the grip takes the last 15 pixels of the 220.
  const LongRect grip{0, 205, 23, 220};
  struct Case {
    bool plus, action, plusPressed, actionPressed;
    D drawn;
  };
  // The background starts where the last button ends and runs on under the grip to 220. With both
  // buttons the action starts at 29, one pixel inside the plus, and is 32 wide, so the background
  // starts at 61.
  const Case cases[] = {
      {false, false, false, false, D{{"SidebarStatusBG", {0, 0, 23, 220}}, {"SidebarResize", grip}}},
      {true, false, false, false,
       D{{"SidebarPlus", {0, 0, 23, 30}}, {"SidebarStatusBG", {0, 30, 23, 220}}, {"SidebarResize", grip}}},
      {true, false, true, false,
       D{{"SidebarPlusPressed", {0, 0, 23, 30}}, {"SidebarStatusBG", {0, 30, 23, 220}}, {"SidebarResize", grip}}},
      {false, true, false, false,
       D{{"SidebarAction", {0, 0, 23, 32}}, {"SidebarStatusBG", {0, 32, 23, 220}}, {"SidebarResize", grip}}},
      // Side by side the two buttons share a pixel.
      {true, true, false, true,
       D{{"SidebarPlus", {0, 0, 23, 30}},
         {"SidebarActionPressed", {0, 29, 23, 61}},
         {"SidebarStatusBG", {0, 61, 23, 220}},
         {"SidebarResize", grip}}},
  };
  for (const Case& c : cases) {
    strip->showPlus = c.plus;
    strip->showAction = c.action;
    strip->plusPressed = c.plusPressed;
    strip->actionPressed = c.actionPressed;
    EXPECT_EQ(Drawn(), c.drawn) << c.plus << c.action;
  }
  // The real images come from the application: the strip renders without a fault.
  strip->showPlus = strip->showAction = true;
  // The last case left the action button pressed; the PNG is to show both at rest.
  strip->plusPressed = strip->actionPressed = false;
  strip->Refresh();
  EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/sidebar-strip.png"));
}

TEST_F(SidebarStatus, ClicksSendTheButtonsCommandsAndTheGripAsAHit) {
  struct Case {
    bool plus, action;
    int32_t h;
    std::vector<int32_t> sent;
  };
  const Case cases[] = {
      {false, true, 20, {CSidebarStatus::kActionCommand}},   // no plus: the action starts at 0
      {true, true, 20, {CSidebarStatus::kPlusCommand}},
      {true, true, 45, {CSidebarStatus::kActionCommand}},
      {true, false, 45, {}},
      {false, false, 20, {}},
      {false, false, 210, {kItemMessage | 3}},
  };
  for (const Case& c : cases) {
    strip->showPlus = c.plus;
    strip->showAction = c.action;
    DirectorOf(window)->commands.clear();
    platform::NRect frame = strip->nativeView->Frame();
    // The release is queued before the click, so that tracking inside DoClick finds its end. The
    // event is in window coordinates, hence the strip's own origin added to h.
    platform::QueueTrackingEvent(
        platform::MakeMouseEvent(platform::kLeftMouseUp, frame.x + c.h, frame.y + 5, 0));
    CPane::gMouseDown = true;
    strip->DoClick(LongPoint{5, c.h}, nullptr);
    EXPECT_EQ(DirectorOf(window)->commands, c.sent) << c.h;
    EXPECT_FALSE(strip->plusPressed);
    EXPECT_FALSE(strip->actionPressed);
  }
}

TEST_F(SidebarStatus, DraggingOutOfThePlusButtonSendsNothingAndLeavesItUnpressed) {
  strip->showPlus = true;
  platform::NRect frame = strip->nativeView->Frame();
  // The drag goes to 80, well past the plus button's right edge at 30, and the release happens
  // there too.
  platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, frame.x + 80, frame.y + 5, 0));
  platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, frame.x + 80, frame.y + 5, 0));
  CPane::gMouseDown = true;
  strip->DoClick(LongPoint{5, 10}, nullptr);
  EXPECT_TRUE(DirectorOf(window)->commands.empty());
  EXPECT_FALSE(strip->plusPressed);
}

TEST_F(SidebarStatus, AStripMadeTallerGivesTheExtraHeightToTheTreeAbove) {
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(window, DirectorOf(window), 220, 200, 0, 0, sizeFIXEDLEFT, sizeELASTIC, false, true, false);
  auto* tree = new CPanorama;
  tree->IPanorama(scroll, DirectorOf(window), 220, 200, 0, 0, sizeELASTIC, sizeELASTIC);
  scroll->InstallPanorama(tree);
  auto* tall = new RecordingStrip;
  tall->ISidebarStatus(window, DirectorOf(window), 220, 30, 0, 200, 3);
  tall->FitNavbar(tree);
  // The strip gives up 30 - 23 = 7 pixels, and the scroll pane around the tree grows from 200 to
  // 207.
  EXPECT_EQ(tall->height, 23);
  EXPECT_EQ(scroll->height, 207);
  // At 23 pixels nothing changes.
  tall->FitNavbar(tree);
  EXPECT_EQ(scroll->height, 207);
  EXPECT_EQ(tall->height, 23);
}

}  // namespace
}  // namespace qs_test
