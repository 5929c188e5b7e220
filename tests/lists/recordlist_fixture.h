// A headless window of its own for a record list under test: the test's director owns it,
// and a scroll pane fills it, where the test makes its list before showing the window.
#pragma once

#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "platform/nativeview.h"

namespace qs_test {

// The window's content is width by height at (100, 100); the scroll pane has a vertical
// scroller only, as list windows have.
inline CScrollPane* RecordListWindow(RecordingDirector& owner, int width, int height) {
  auto* window = new SnappingWindow;
  window->IWindow(1, false, gDesktop, &owner);
  window->AttachNativeWindow(new platform::NativeWindow({100, 100, double(width), double(height)},
                                                        platform::kTitledWindow | platform::kClosableWindow));
  owner.window = window;
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(window, &owner, int16_t(width), int16_t(height), 0, 0, sizeELASTIC, sizeELASTIC, false,
                      true, false);
  return scroll;
}

}  // namespace qs_test
