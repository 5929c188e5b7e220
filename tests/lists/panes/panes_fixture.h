// Icon panes, tab strips and menu tools in headless windows: a press at a point of a pane
// with the mouse's later moves and release queued as tracking reads them, a director that
// closes its window on a chosen command, and pictures written beside the other tests'.
#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "framework/view_fixture.h"
#include "framework/views/window.h"
#include "framework/bridges/qsview.h"
#include "platform/events.h"
#include "platform/menu.h"
#include "platform/nativeview.h"

namespace qs_test {

// Closes its window (and itself) when the command comes; every command is logged in a list
// that outlives it.
class ClosingDirector : public RecordingDirector {
 public:
  void DoCommand(int32_t command) override {
    log.push_back(command);
    if (command == closeOn) {
      Close(false);
      return;
    }
    RecordingDirector::DoCommand(command);
  }
  static inline std::vector<int32_t> log;
  int32_t closeOn = 0;
};

class PanesTest : public ViewTest {
 protected:
  void TearDown() override {
    platform::ClearScriptedPopupChoices();
    ClosingDirector::log.clear();
    gClicks = 0;
    ViewTest::TearDown();
  }

  SnappingWindow* MakeWindow(int width, int height, bool closing = false) {
    RecordingDirector* director = closing ? new ClosingDirector : new RecordingDirector;
    director->IDirector(app);
    auto* made = new SnappingWindow;
    made->IWindow(1, false, desktop, director);
    made->AttachNativeWindow(new platform::NativeWindow(
        {100, 100, double(width), double(height)},
        platform::kTitledWindow | platform::kClosableWindow | platform::kResizableWindow));
    director->window = made;
    made->Show();
    made->Activate();
    return made;
  }

  // Where a point of the pane's frame lies in its window.
  static platform::NPoint InWindow(CPane* pane, const LongPoint& p) {
    LongPoint at = p;
    pane->FrameToWind(at);
    return {double(at.h), double(at.v)};
  }
  static void QueueMove(CPane* pane, const LongPoint& p) {
    platform::NPoint at = InWindow(pane, p);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, at.x, at.y, 0));
  }
  static void QueueRelease(CPane* pane, const LongPoint& p) {
    platform::NPoint at = InWindow(pane, p);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, at.x, at.y, 0));
  }
  // A press at `down` released at `up`, the moves queued before it tracked in turn.
  static void Press(CPane* pane, const LongPoint& down, const LongPoint& up, int16_t clicks = 1) {
    QueueRelease(pane, up);
    CPane::gMouseDown = true;
    gClicks = clicks;
    pane->DoClick(down, nullptr);
    CPane::gMouseDown = false;
    platform::ResetHeadlessMouse();  // a press that tracked nothing leaves its release behind
  }

  static uint32_t PixelAt(cairo_surface_t* shot, int x, int y) {
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    return *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF;
  }
  static void Shot(CWindow* window, const std::string& name) {
    EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/" + name));
  }
};

}  // namespace qs_test
