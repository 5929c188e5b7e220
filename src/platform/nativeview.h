// The window system's windows, views, native controls and scroll views as the framework
// sees them. This is the headless backend: everything is kept in memory, geometry is
// top-down with the origin at the top left (views in their superview's coordinates,
// windows and screens in global coordinates from the top left of the main screen), and a
// window draws its view tree into a cairo image surface, so it renders to PNG without a
// display. A view's owner (the framework's pane) draws through a ViewClient.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/events.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace platform {

struct NPoint {
  double x = 0;
  double y = 0;
};

struct NRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  double MaxX() const { return x + width; }
  double MaxY() const { return y + height; }
};

class NativeView;
class NativeWindow;

// The owner of a view: draws it and may refuse drawing off the main thread.
class ViewClient {
 public:
  virtual ~ViewClient() = default;
  // dirty is in the view's own coordinates; the context is translated and clipped to it.
  virtual void DrawRect(cairo_t* context, const NRect& dirty) = 0;
};

class NativeView {
 public:
  NativeView();
  explicit NativeView(const NRect& frame);
  // Leaves the superview; subviews still held are orphaned, not deleted.
  virtual ~NativeView();

  void AddSubview(NativeView* view);
  void RemoveFromSuperview();
  NativeView* Superview() const { return superview_; }
  const std::vector<NativeView*>& Subviews() const { return subviews_; }
  NativeWindow* Window() const;

  const NRect& Frame() const { return frame_; }
  void SetFrame(const NRect& frame);
  void SetFrameOrigin(NPoint origin);
  void SetFrameSize(double width, double height);
  // Where the view's own coordinates start: (0, 0) except for clip views that scroll.
  NPoint BoundsOrigin() const { return boundsOrigin_; }
  void SetBoundsOrigin(NPoint origin);

  bool IsHidden() const { return hidden_; }
  void SetHidden(bool hidden) { hidden_ = hidden; }
  bool IsHiddenOrHasHiddenAncestor() const;

  // The point of this view in the window's content view, and back.
  NPoint ConvertToContent(NPoint point) const;

  void SetClient(ViewClient* client) { client_ = client; }
  ViewClient* Client() const { return client_; }

  // Regions marked for redrawing, in the view's coordinates; drawing clears them.
  void SetNeedsDisplay(const NRect& rect);
  void SetNeedsDisplay();
  const std::vector<NRect>& DirtyRects() const { return dirty_; }
  void ClearDirty() { dirty_.clear(); }
  bool NeedsDisplay() const { return !dirty_.empty(); }

  struct ToolTip {
    NRect rect;
    int32_t userData = 0;
  };
  void AddToolTip(const NRect& rect, int32_t userData) { toolTips_.push_back({rect, userData}); }
  void RemoveAllToolTips() { toolTips_.clear(); }
  const std::vector<ToolTip>& ToolTips() const { return toolTips_; }
  void AddTrackingArea(const NRect& rect) { trackingAreas_.push_back(rect); }
  const std::vector<NRect>& TrackingAreas() const { return trackingAreas_; }

  // Draws the view and its subviews; the context's origin is the view's frame origin.
  // Only the part of each view inside the visible rectangle (in this view's own
  // coordinates) is asked for.
  void DrawTree(cairo_t* context);
  void DrawTree(cairo_t* context, const NRect& visible);
  // Counts, for tests and benchmarks, how often the view was drawn.
  int DrawCount() const { return drawCount_; }

 protected:
  virtual void DrawSelf(cairo_t* context, const NRect& dirty);
  virtual void FrameChanged() {}
  virtual void BoundsChanged() {}

 private:
  friend class NativeWindow;
  NRect frame_;
  NPoint boundsOrigin_;
  bool hidden_ = false;
  NativeView* superview_ = nullptr;
  std::vector<NativeView*> subviews_;
  NativeWindow* window_ = nullptr;  // set on a window's content view only
  ViewClient* client_ = nullptr;
  std::vector<NRect> dirty_;
  std::vector<ToolTip> toolTips_;
  std::vector<NRect> trackingAreas_;
  int drawCount_ = 0;
};

// A push button, check box or other control that draws itself.
class NativeControl : public NativeView {
 public:
  using NativeView::NativeView;
  std::string title;  // UTF-8
  int32_t state = 0;
  bool enabled = true;

 protected:
  void DrawSelf(cairo_t* context, const NRect& dirty) override;
};

// The view a scroll view shows its document through; its bounds origin is the scroll
// offset. Subclasses may keep the document somewhere other than the top left.
class NativeClipView : public NativeView {
 public:
  using NativeView::NativeView;
  // Null once the document has left (its owner deleted it).
  NativeView* DocumentView() const;
  void SetDocumentView(NativeView* document);
  // Kept within the document: 0 to (document size - clip size), 0 for a small document.
  virtual NPoint ConstrainScrollPoint(NPoint proposed) const;
  void ScrollToPoint(NPoint point);

 private:
  NativeView* document_ = nullptr;
};

// A scroll view: a clip view over a document view, and scrollers of 16 pixels.
class NativeScrollView : public NativeView {
 public:
  static constexpr double kScrollerWidth = 16;
  explicit NativeScrollView(const NRect& frame);
  ~NativeScrollView() override;

  // Takes the clip view over (the old one goes, its document moves across).
  void SetContentView(NativeClipView* clip);
  NativeClipView* ContentView() const { return clip_; }
  void SetDocumentView(NativeView* document);
  NativeView* DocumentView() const { return clip_->DocumentView(); }

  void SetHasVerticalScroller(bool shown);
  void SetHasHorizontalScroller(bool shown);
  bool HasVerticalScroller() const { return vertical_; }
  bool HasHorizontalScroller() const { return horizontal_; }
  bool legacyStyle = false;
  bool autohidesScrollers = true;
  // Space kept free at the top and left of the clip (the scroll pane's own edge).
  void SetContentInset(double inset);
  double verticalLineScroll = 1;
  double horizontalLineScroll = 1;

  // The document scrolled so that its point is at the clip's top left, constrained.
  void ScrollDocumentToPoint(NPoint point);
  // The rectangle a document proposes to show; headless documents take it unchanged.
  NRect AdjustScroll(const NRect& proposed) const { return proposed; }
  void ReflectScrolledClipView() { ++reflections_; }
  int Reflections() const { return reflections_; }
  void ScrollLines(bool vertical, double lines);
  void Tile();  // lays the clip out beside the scrollers

 protected:
  void DrawSelf(cairo_t* context, const NRect& dirty) override;
  void FrameChanged() override { Tile(); }

 private:
  NativeClipView* clip_ = nullptr;
  bool vertical_ = false;
  bool horizontal_ = false;
  double inset_ = 0;
  int reflections_ = 0;
};

// A screen in global coordinates; the first is the main screen.
struct Screen {
  NRect frame;
  NRect visibleFrame;
};
const std::vector<Screen>& Screens();
void SetScreens(std::vector<Screen> screens);  // tests; one 1920x1080 screen by default

// Window style bits.
enum : uint32_t {
  kTitledWindow = 1,
  kClosableWindow = 2,
  kMiniaturizableWindow = 4,
  kResizableWindow = 8,
  kUtilityWindow = 16,
};

class NativeWindow {
 public:
  static constexpr double kTitleBarHeight = 22;
  NativeWindow(const NRect& contentRect, uint32_t style);
  // Leaves the window list; the content view and its tree are deleted with the window.
  ~NativeWindow();

  // The frame a content rectangle needs in a style: the title bar above it.
  static NRect FrameRectForContentRect(const NRect& content, uint32_t style);

  NativeView* ContentView() const { return contentView_; }
  const NRect& ContentRect() const { return contentRect_; }
  NRect Frame() const { return FrameRectForContentRect(contentRect_, style); }
  const Screen& WindowScreen() const;
  // The content's top edge stays; animate is recorded (headless windows do not animate).
  void SetContentSize(double width, double height, bool animate);
  void SetContentTopLeft(NPoint point);
  void Center();
  bool lastResizeAnimated = false;

  uint32_t style = 0;
  std::string title;
  std::string representedFile;
  bool documentEdited = false;
  double minWidth = 0, minHeight = 0;  // frame sizes
  double maxWidth = 1e9, maxHeight = 1e9;
  void* owner = nullptr;  // the framework window

  bool IsVisible() const { return visible_; }
  bool IsKey() const;
  bool IsMain() const;
  void OrderFront();
  void OrderBack();  // behind all others
  void OrderOut();
  void OrderBelow(NativeWindow* other);
  void MakeKeyAndOrderFront();
  // Front to back, visible windows only.
  static std::vector<NativeWindow*> OrderedWindows();
  static NativeWindow* KeyWindow();
  static NativeWindow* MainWindow();

  NativeView* FirstResponder() const { return firstResponder_; }
  void MakeFirstResponder(NativeView* view) { firstResponder_ = view; }
  void ViewGoes(NativeView* view);

  // Draws the content into a new image surface of the content's size; the caller
  // destroys it. Marks every view drawn.
  cairo_surface_t* RenderContent();
  bool WritePNG(const std::string& path);

 private:
  NRect contentRect_;
  NativeView* contentView_ = nullptr;
  NativeView* firstResponder_ = nullptr;
  bool visible_ = false;
};

// The icon new windows show, as PNG data (the session's stand-in for the Dock tile).
void SetDefaultWindowIcon(const std::vector<uint8_t>& png);
const std::vector<uint8_t>& DefaultWindowIcon();

// The mouse as tracking loops read it; whether its button is down is the cursor
// backend's (platform/cursor.h).
NPoint MouseLocation();  // global
void SetMouseLocation(NPoint point);
// The next mouse-up, drag or periodic event of a tracking loop, null when none came.
// Headless runs never wait: tests queue the events.
InputEventRef NextTrackingEvent();
void QueueTrackingEvent(InputEventRef event);
void ResetHeadlessMouse();

}  // namespace platform
