// The control bridges: the native views that the platform draws itself (scroll views, tab
// views, buttons, pop-ups, sliders, progress bars) report to these on behalf of their
// panes. Clicks on buttons, sliders and pop-ups reach the pane through the window bridge
// (the control's tag is its item number); the rest arrives here. Each also lets plain
// clicks through to the enclosure, shows the pane's tool tips and lets the enclosure draw
// over it.
#pragma once

#include <memory>
#include <string>

#include "platform/nativeview.h"

class CPane;

// What every control bridge does for its pane.
class QSControlBridge : public platform::ViewClient {
 public:
  explicit QSControlBridge(CPane* pane);
  ~QSControlBridge() override;

  void DrawRect(cairo_t* context, const platform::NRect& dirty) override;
  bool PassesClicksThrough() override;
  std::string ToolTip(int32_t userData, platform::NPoint where) override;

  CPane* pane;

 protected:
  std::shared_ptr<bool> alive_;  // false once the bridge has gone
};

// Wraps the native scroll view of a scroll pane; it may follow other scroll views.
class QSScrollView : public QSControlBridge {
 public:
  QSScrollView(CPane* pane, platform::NativeScrollView* view);
  ~QSScrollView() override;

  // Follows the horizontal scrolling of one scroll view and the vertical of another;
  // either may be null. Any earlier following stops first.
  void SetSynchronizedScrollViewHorizVert(platform::NativeScrollView* horizontal,
                                          platform::NativeScrollView* vertical);
  void StopSynchronizing();

  platform::NativeScrollView* view;

 private:
  void SynchronizedViewContentBoundsDidChange(platform::NativeClipView& moved);
  void Observe(platform::NativeClipView*& clip, platform::NativeScrollView* partner);
  platform::NativeClipView* horizontalClip_ = nullptr;
  platform::NativeClipView* verticalClip_ = nullptr;
};

// Wraps the native tab view of a tab control: choosing a tab is the control's click.
class QSTabView : public QSControlBridge {
 public:
  using QSControlBridge::QSControlBridge;
  void ControlChanged(platform::NativeControl& control) override;
  int16_t PerformDrop(platform::Pasteboard& pasteboard) override;
};

// Wraps the native button of a button, check box or radio button.
class QSButton : public QSControlBridge {
 public:
  using QSControlBridge::QSControlBridge;
};

// Wraps the native pop-up button of a pop-up menu.
class QSPopUpButton : public QSControlBridge {
 public:
  using QSControlBridge::QSControlBridge;
  // Control-click is a contextual click; any other click is the platform's to track.
  bool MouseDown(const platform::InputEventRef& event, platform::NPoint where) override;
  bool RightMouseDown(const platform::InputEventRef& event, platform::NPoint where) override;
  bool KeyDown(const platform::InputEventRef& event) override;
  bool AcceptsFirstResponder() override;
  // A pop-up that takes the focus opens only once it has it: the field being left may
  // refuse.
  bool WillOpenPopUp(platform::NativeControl& control) override;
};

// Wraps the native slider of a slider.
class QSSlider : public QSControlBridge {
 public:
  using QSControlBridge::QSControlBridge;
  bool AcceptsFirstResponder() override { return true; }
};

// Wraps the native progress indicator of a progress bar.
class QSProgressIndicator : public QSControlBridge {
 public:
  using QSControlBridge::QSControlBridge;
};
