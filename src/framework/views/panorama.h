// Panoramas and scroll panes. A panorama is a pane whose content is larger than the pane:
// its bounds give the content's extent in units (lines, columns or pixels), its scales the
// pixels per unit, its position the unit at the top left of what shows. A scroll pane
// holds one panorama inside a native scroll view, which draws the scroll bars and does
// the scrolling; the scroll pane keeps the panorama's numbers in step with it. The
// scroll bars of a scroll pane are hidden proxies: the native scroll view keeps the real
// positions. A centering clip view keeps a small document in the middle of its view.
#pragma once

#include <cstdint>

#include "framework/views/control.h"

class CScrollPane;

// Hardware key codes of the paging keys.
enum : int {
  kHomeKeyCode = 0x73,
  kPageUpKeyCode = 0x74,
  kEndKeyCode = 0x77,
  kPageDownKeyCode = 0x79,
};

class CPanorama : public CPane {
 public:
  virtual void IPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width,
                         int16_t height, int32_t hLocation, int32_t vLocation, uint8_t hSizing,
                         uint8_t vSizing);
  virtual void InstalledInScrollPane();
  virtual void GetExtent(int32_t& h, int32_t& v);
  virtual void GetFramePosition(int32_t& h, int32_t& v);
  virtual void GetFrameSpan(int16_t& h, int16_t& v);
  virtual void SetBounds(const LongRect& bounds);
  virtual void GetBounds(LongRect& out) { out = bounds; }
  virtual void SetPosition(const LongPoint& position);
  virtual void GetPosition(LongPoint& position);
  virtual void SetScales(int16_t h, int16_t v);
  virtual void SetScrollPane(CScrollPane* pane) { scrollPane = pane; }
  virtual void GetHomePosition(LongPoint& home) { home = LongPoint{bounds.top, bounds.left}; }
  // By steps of the scales; the frame, aperture and origin follow, and the subpanes are
  // told how far their enclosure scrolled.
  virtual void Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow);
  virtual void ScrollTo(const LongPoint& pixels, bool redraw);
  virtual void ScrollToSelection() {}
  virtual bool AutoScroll(const LongPoint& point, CMachineEvent* event);
  void Home(bool redraw);
  void End(bool redraw);

  void PageUp() override;
  void PageDown() override;
  void GetScales(int16_t& h, int16_t& v) override;
  void ResizeFrame(const LongRect& delta) override;
  void GetPixelExtent(int32_t& h, int32_t& v) override;
  // Home, Page Up, End and Page Down page the scroll view; other keys go up the chain.
  void DoKeyDown(int key, CMachineEvent* event) override;
  bool DoScrollEvent(bool vertical, int32_t lines) override;
  void GetVisibleFrame(LongRect& frame) override;
  void GetFrameForInvalidation(LongRect& frame) override;
  void PlaceNativeView() override;

  LongRect bounds{};
  int16_t hScale = 1;
  int16_t vScale = 1;
  LongPoint position{};
  CScrollPane* scrollPane = nullptr;

 protected:
  platform::NativeScrollView* ScrollView() const;
  // The native document's place and size for the bounds and the pane's size.
  void SizeNativeView();
};

// Rulers above a scrolling grid: scrolling moves the frame horizontally only.
class CXPanorama : public CPanorama {
 public:
  void Scroll(int32_t hSteps, int32_t vSteps, bool redraw, bool updateNow) override;
};

class CScrollBar : public CControl {
 public:
  using ThumbAction = void (*)(CScrollBar* bar);
  // 14 pixels thick; a horizontal bar stretches and keeps to the bottom, a vertical one
  // keeps to the right and stretches.
  void IScrollBar(CView* enclosure, CBureaucrat* supervisor, uint8_t orientation,
                  int16_t length, int32_t hLocation, int32_t vLocation);
  // The bar's own native view stays hidden (the scroll view shows the real scroller);
  // the flag tells the scroll pane whether the bar is wanted.
  void Show() override;
  void Hide() override;
  void Activate() override { active = 1; }
  void Deactivate() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void DoThumbDragged() override;
  void SetValue(int32_t) override { Prepare(); }
  int32_t GetValue() override { return 0; }
  int32_t GetMaxValue() override { return 0; }
  int32_t GetMinValue() override { return 0; }
  void SetMaxValue(int32_t) override {}
  void SetMinValue(int32_t) override {}
  void SetViewSize(int32_t) {}
  void Draw(const LongRect&) override {}
  void RefreshRect(const LongRect&) override {}

  uint8_t orientation = 0;  // 0 horizontal, 1 vertical
  uint8_t inScrollPane = 0;
  ThumbAction thumbAction = nullptr;

 protected:
  platform::NativeView* MakeNativeView(const platform::NRect& frame) override;
};

// The 16 x 16 grip of a scroll pane; a click sends command 69.
class CSizeBox : public CPane {
 public:
  static constexpr int32_t kCommand = 69;
  void ISizeBox(CView* enclosure, CBureaucrat* supervisor);
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void Draw(const LongRect& area) override;
};

class CScrollPane : public CPane {
 public:
  void Dispose() override;

  void IScrollPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                   int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing,
                   bool hasHorizontal, bool hasVertical, bool hasSizeBox);
  void IScrollPaneX(bool hasHorizontal, bool hasVertical, bool hasSizeBox);
  void InstallPanorama(CPanorama* panorama);
  void AdjustScrollMax();
  void Calibrate();
  void SetSteps(int16_t h, int16_t v);
  void SetOverlaps(int16_t h, int16_t v);
  // Scroll-bar parts: 20 line up or left, 21 line down or right, 22 page up or left,
  // 23 page down or right, 129 the thumb.
  void DoHorizScroll(int16_t part, int32_t value);
  void DoVertScroll(int16_t part, int32_t value);
  void AddRemoveScrollBars(bool horizontal, bool vertical);
  // Keeps a document smaller than the view in its middle.
  void SetCentersDocument(bool centers);

  void GetInterior(LongRect& interior) override;
  void ChangeSize(const LongRect& delta, bool redraw) override;
  void Enable() override;
  void Disable() override;

  platform::NativeScrollView* ScrollView() const;
  // The scroll view's bridge, through which it may follow other scroll views.
  class QSScrollView* ScrollBridge() const;

  CPanorama* panorama = nullptr;
  CScrollBar* hBar = nullptr;
  CScrollBar* vBar = nullptr;
  CSizeBox* sizeBox = nullptr;
  int32_t hMax = 0, vMax = 0;
  int16_t hUnit = 1, vUnit = 1;
  int16_t hSpan = 0, vSpan = 0;
  int16_t hStep = 1, vStep = 1;
  int16_t hOverlap = 1, vOverlap = 1;

 protected:
  platform::NativeView* MakeNativeView(const platform::NRect& frame) override;
  platform::ViewClient* MakeViewBridge() override;

 private:
  void ScrollBy(CScrollBar* bar, int16_t part, int32_t value, bool vertical);
};

// The clip view of a scroll pane that centres its document: the point of the document
// at the clip's centre (fractions of its width and height) stays there as sizes change.
class CenteringClipView : public platform::NativeClipView {
 public:
  CenteringClipView();
  void CenterDocument();
  platform::NPoint ConstrainScrollPoint(platform::NPoint proposed) const override;
  platform::NPoint LookingAt() const { return lookingAt_; }

 protected:
  void FrameChanged() override;

 private:
  mutable platform::NPoint lookingAt_{0.5, 0.5};
  bool centring_ = false;
};
