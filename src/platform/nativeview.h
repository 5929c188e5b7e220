// The window system's windows, views, native controls and scroll views as the framework
// sees them. The model is kept in memory: geometry is top-down with the origin at the top
// left (views in their superview's coordinates, windows and screens in global coordinates:
// the window system's, from the top left of its whole desktop), and a window draws its
// view tree into a cairo image surface, so it renders to PNG without a display. A view's
// owner (the framework's view bridge) draws and takes events through a ViewClient, a
// window's through a WindowClient. A window toolkit shows the model through peers
// (WindowSystem below): each change is told to the peer, and the toolkit's events come
// back through NativeWindow::SendEvent or the clients. Without a window system everything
// is headless.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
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

class NativeControl;
class NativeView;
class NativeWindow;
class Pasteboard;

// The owner of a view: draws it and takes the events aimed at it. Points are in the view's
// own coordinates. The defaults take nothing: an event a view does not handle goes to the
// view below it (its superview), then to the window.
class ViewClient {
 public:
  virtual ~ViewClient() = default;
  // dirty is in the view's own coordinates; the context is translated and clipped to it.
  virtual void DrawRect(cairo_t* context, const NRect& dirty) = 0;

  virtual bool MouseDown(const InputEventRef& /*event*/, NPoint /*where*/) { return false; }
  virtual bool RightMouseDown(const InputEventRef& /*event*/, NPoint /*where*/) {
    return false;
  }
  virtual void MouseMoved(const InputEventRef& /*event*/, NPoint /*where*/) {}
  virtual void CursorUpdate(NPoint /*where*/) {}
  virtual void MouseExited() {}
  virtual bool KeyDown(const InputEventRef& /*event*/) { return false; }
  // Clicks on the view go to its superview instead (asked at each click).
  virtual bool PassesClicksThrough() { return false; }
  // A frame or label drawn around or over other views: a view below it at the point takes
  // the click, the view itself only where there is none.
  virtual bool YieldsClicks() { return false; }
  virtual bool AcceptsFirstResponder() { return false; }
  // The view is about to become its window's first responder: false keeps the keys
  // where they are (an edit field that may not be left yet).
  virtual bool BecomeFirstResponder() { return true; }
  // A scroll wheel turned over the view; true when the view used it (it then does not
  // scroll the view's scroll view).
  virtual bool ScrollWheel(const InputEventRef& /*event*/) { return false; }
  // Whether a click on an inactive window acts on the view (always true on this desktop).
  virtual bool AcceptsFirstMouse() { return true; }
  // A scroll view asks the view it shows what to make of a proposed visible rectangle;
  // current is the visible rectangle now. Both in the view's coordinates.
  virtual NRect AdjustScroll(const NRect& proposed, const NRect& /*current*/) { return proposed; }
  // The text of the tool tip registered with userData; empty for none.
  virtual std::string ToolTip(int32_t /*userData*/, NPoint /*where*/) { return {}; }
  virtual void ChangeFont(const std::string& /*family*/, double /*size*/) {}
  virtual void Magnify(double /*amount*/) {}
  // A drop: 0 when the view took the pasteboard's contents, an error code otherwise.
  virtual int16_t PerformDrop(Pasteboard& /*pasteboard*/) { return -1; }
  // A native control changed by the user (clicked, slid, a tab or pop-up item chosen).
  // The window's client hears of it too (WindowClient::ControlAction).
  virtual void ControlChanged(NativeControl& /*control*/) {}
  // A pop-up control is about to open its menu; false keeps it closed.
  virtual bool WillOpenPopUp(NativeControl& /*control*/) { return true; }
  // A key in a native text field or text view asked for an editing command (the
  // toolkit's name for it, such as "insertNewline:" or "moveDown:"); true when the
  // client carried it out instead of the field.
  virtual bool EditingCommand(NativeControl& /*control*/, const std::string& /*command*/) {
    return false;
  }
};

class NativeView {
 public:
  NativeView();
  explicit NativeView(const NRect& frame);
  // Leaves the superview; subviews still held are orphaned, not deleted.
  virtual ~NativeView();

  void AddSubview(NativeView* view);
  void RemoveFromSuperview();
  // Last among its siblings (drawn over them), keeping its peer and the keyboard.
  void BringToFront();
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
  void SetHidden(bool hidden);
  bool IsHiddenOrHasHiddenAncestor() const;

  // The point of this view in the window's content view, and back.
  NPoint ConvertToContent(NPoint point) const;

  void SetClient(ViewClient* client) { client_ = client; }
  ViewClient* Client() const { return client_; }

  // The deepest visible view at the point (in this view's superview's coordinates, or the
  // content's for a content view), null when outside. Views whose clients pass clicks
  // through answer their superview; views that yield clicks are looked past.
  NativeView* HitTest(NPoint point);
  // A point in the content view's coordinates, in this view's own.
  NPoint ConvertFromContent(NPoint point) const;
  // This view's visible rectangle in its own coordinates (clipped by its superviews).
  NRect VisibleRect() const;

  // The toolkit's counterpart, made when a window system is installed and the view joins
  // a window; null when headless.
  class ViewPeer* Peer() const { return peer_.get(); }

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
  void AddToolTip(const NRect& rect, int32_t userData);
  void RemoveAllToolTips();
  const std::vector<ToolTip>& ToolTips() const { return toolTips_; }
  void AddTrackingArea(const NRect& rect) { trackingAreas_.push_back(rect); }
  const std::vector<NRect>& TrackingAreas() const { return trackingAreas_; }

  // Draws this view alone, not its subviews (toolkits showing a widget per view); the
  // context is in the view's own coordinates, dirty too.
  void DrawOwn(cairo_t* context, const NRect& dirty);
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
  friend class WindowSystem;
  // Makes or drops the peers of this view and its subviews as it joins or leaves a window.
  void AttachPeers(NativeWindow* window);
  void DetachPeers();
  std::unique_ptr<class ViewPeer> peer_;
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

// A push button, check box or other control that draws itself (headless, a plain
// likeness; under a window toolkit, the toolkit's own control).
enum class ControlKind : uint8_t {
  Generic,
  PushButton,
  CheckBox,
  RadioButton,
  PopUp,     // items are the menu's texts, value the chosen item from 1
  Slider,    // value between minimum and maximum
  Progress,  // value between minimum and maximum; indeterminate when maximum <= minimum
  TabView,   // items are the tabs' titles, value the chosen tab from 1
  TextField,
  TextView,
  Label,  // a line of text beside a control, neither editable nor selectable
};

// Its client draws over it (DrawRect) after the control has drawn itself.
class NativeControl : public NativeView {
 public:
  explicit NativeControl(const NRect& frame, ControlKind kind = ControlKind::Generic)
      : NativeView(frame), kind_(kind) {}
  ~NativeControl() override;
  ControlKind Kind() const { return kind_; }

  // Values set by the program are shown, never reported as the user's changes.
  void SetTitle(std::string title);
  const std::string& Title() const { return title_; }  // UTF-8
  void SetState(int32_t state);  // buttons: 0 off, 1 on, 2 mixed
  int32_t State() const { return state_; }
  void SetEnabled(bool enabled);
  bool IsEnabled() const { return enabled_; }
  void SetValue(double value);
  double Value() const { return value_; }
  void SetRange(double minimum, double maximum);
  double Minimum() const { return minimum_; }
  double Maximum() const { return maximum_; }
  void SetItems(std::vector<std::string> items);
  const std::vector<std::string>& Items() const { return items_; }
  // How a pop-up shows each item beyond its text; an item without a look is plain.
  struct ItemLook {
    bool enabled = true;
    bool separator = false;
    // PNG data shown before the text; it outlives the control (a compiled-in image).
    const unsigned char* image = nullptr;
    size_t imageSize = 0;
    bool operator==(const ItemLook&) const = default;
  };
  void SetItems(std::vector<std::string> items, std::vector<ItemLook> looks);
  const std::vector<ItemLook>& ItemLooks() const { return looks_; }
  // Sliders: tick marks spread evenly from the minimum to the maximum, both ends marked
  // (0: none); with onlyTickValues a value the user sets moves to the nearest mark.
  void SetTickMarks(int32_t count, bool onlyTickValues);
  int32_t TickMarks() const { return tickMarks_; }
  bool OnlyTickValues() const { return onlyTickValues_; }
  // The value of mark n (from 0); the nearest mark's value (the value itself when the
  // marks do not hold the user to them).
  double TickMarkValue(int32_t n) const;
  double NearestTickValue(double value) const;
  // The item number the window hears of in ControlAction; 0 for none.
  int32_t tag = 0;
  // Radio buttons of one group (2 to 9; 0 or 1 is the first) turn each other off.
  int8_t radioGroup = 0;
  // A key equivalent shown on a push button (Return for the default button).
  std::string keyEquivalent;
  void SetKeyEquivalent(std::string key);  // and shows it
  // The modifiers held with a letter or digit key equivalent: Command and Shift, or none
  // for a plain digit.
  uint32_t keyEquivalentModifiers = kCommandKeyFlag | kShiftKeyFlag;
  // Radio buttons of one set (not null) turn each other off wherever they sit in the
  // window; without a set, radioGroup among siblings decides.
  const void* radioSet = nullptr;
  // The toolkit's size: 0 its own, 1 small (an 11-point font), 2 mini (8 points).
  int8_t controlSize = 0;
  // A label's text runs to its right edge.
  bool rightAligned = false;
  // A push button's image: PNG data that outlives the control (a compiled-in image), shown
  // alone (without the title) or before it; null for none.
  void SetImage(const unsigned char* png, size_t size, bool alone);
  const unsigned char* Image() const { return image_; }
  size_t ImageSize() const { return imageSize_; }
  bool ImageAlone() const { return imageAlone_; }

  // What the user does to the control: changes its state or value as the toolkit would
  // (a check box toggles, a radio button turns on and its group off, a pop-up or tab
  // takes the item), then tells the view's client and the window's client, once. Toolkit
  // backends call it from their own signals; headless tests call it as the user.
  void UserChanged(int32_t state, double value);
  void Click();  // a push, check box or radio button pressed

 protected:
  void DrawSelf(cairo_t* context, const NRect& dirty) override;

 private:
  void Changed();
  // False once the control is deleted: a client told of a change may close its window.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  ControlKind kind_;
  std::string title_;
  int32_t state_ = 0;
  bool enabled_ = true;
  double value_ = 0;
  double minimum_ = 0;
  double maximum_ = 1;
  std::vector<std::string> items_;
  std::vector<ItemLook> looks_;
  const unsigned char* image_ = nullptr;
  size_t imageSize_ = 0;
  bool imageAlone_ = false;
  int32_t tickMarks_ = 0;
  bool onlyTickValues_ = false;
};

// The view a scroll view shows its document through; its bounds origin is the scroll
// offset. Subclasses may keep the document somewhere other than the top left.
class NativeClipView : public NativeView {
 public:
  using NativeView::NativeView;
  // Observers still registered hear that it goes.
  ~NativeClipView() override;
  // Null once the document has left (its owner deleted it).
  NativeView* DocumentView() const;
  void SetDocumentView(NativeView* document);
  // Kept within the document: 0 to (document size - clip size), 0 for a small document.
  virtual NPoint ConstrainScrollPoint(NPoint proposed) const;
  void ScrollToPoint(NPoint point);

  // Views that follow this one's scrolling: moved is told after each change of the bounds
  // origin, gone once if this clip view is deleted while the observer is registered. One
  // observer per key: adding under a key already there replaces the earlier one.
  void AddBoundsObserver(const void* key, std::function<void(NativeClipView& moved)> moved,
                         std::function<void()> gone);
  void RemoveBoundsObserver(const void* key);

 protected:
  void BoundsChanged() override;

 private:
  struct BoundsObserver {
    const void* key;
    std::function<void(NativeClipView&)> moved;
    std::function<void()> gone;
  };
  NativeView* document_ = nullptr;
  std::vector<BoundsObserver> boundsObservers_;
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
  void ReflectScrolledClipView() { ++reflections_; }
  int Reflections() const { return reflections_; }
  void ScrollLines(bool vertical, double lines);
  // A scroll the user asked for (wheel, scroller, page keys): the document's client may
  // adjust the proposed visible rectangle (in the document's coordinates).
  NRect AdjustScroll(const NRect& proposed) const;
  void UserScrollTo(NPoint point);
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

// A screen in global coordinates: its whole frame and its work area (visibleFrame), the
// part that panels and docks leave to windows. The first is the main screen.
struct Screen {
  NRect frame;
  NRect visibleFrame;
};
const std::vector<Screen>& Screens();
// The window toolkit reports its monitors here at start and whenever they change; tests
// set their own. Screens without an area are dropped, a work area is cut to its screen,
// and with none left there is one 1920x1080 screen, as before the first report.
void SetScreens(std::vector<Screen> screens);
// The screen a frame belongs to: the one whose work area it overlaps most; when it
// overlaps none, the one whose work area lies nearest.
const Screen& ScreenForFrame(const NRect& frame);
// The frame moved, never resized, to lie inside the area. One wider or taller than the
// area keeps its left or top edge on the area's, so that its title bar stays in reach.
NRect FitFrameInArea(const NRect& frame, const NRect& area);
// The frame centred across the area and a third of the free height down, then fitted.
NRect CenterFrameInArea(const NRect& frame, const NRect& area);

// What a window toolkit draws around a window's content: title bar, menu bar, borders.
struct FrameInsets {
  double left = 0, top = 0, right = 0, bottom = 0;
};

// Window style bits.
enum : uint32_t {
  kTitledWindow = 1,
  kClosableWindow = 2,
  kMiniaturizableWindow = 4,
  kResizableWindow = 8,
  kUtilityWindow = 16,
  kDialogWindow = 32,  // a form's dialog: no menu bar of its own
  // A list popped up under a field of its parent window (override-redirect under a
  // toolkit): never takes the keyboard, moves with its parent.
  kPopupWindow = 64,
  // A utility window that belongs to its parent window (parentWindow): it floats over
  // that window alone, moves with it and never takes the keyboard when shown.
  kChildWindow = 128,
};

// The owner of a window (the framework's window bridge): what the window system tells it
// and asks of it. The defaults are those of a plain window.
class WindowClient {
 public:
  virtual ~WindowClient() = default;
  using Dispatch = std::function<void(const InputEventRef&)>;
  // Every event before it is dispatched: the client may replace it, or drop it by not
  // calling dispatch.
  virtual void SendEvent(const InputEventRef& event, const Dispatch& dispatch) { dispatch(event); }
  // A key no view took.
  virtual bool KeyDown(const InputEventRef& /*event*/) { return false; }
  // A key with Command or Control, before the views and the menu bar see it.
  virtual bool PerformKeyEquivalent(const InputEventRef& /*event*/) { return false; }
  virtual void FlagsChanged(const InputEventRef& /*event*/) {}
  // A control of the window was changed by the user.
  virtual void ControlAction(NativeControl& /*control*/) {}
  // The close button: true lets the window system close it (the window is ordered out).
  virtual bool ShouldClose() { return true; }
  // The user resizes: the content size the window accepts for a proposed one.
  virtual NRect WillResize(const NRect& proposedContent) { return proposedContent; }
  virtual void DidResize() {}
  virtual void DidBecomeMain() {}
  virtual void DidResignMain() {}
  virtual bool CanBecomeMain() { return true; }
  // A window-modal alert ended with the button from 1.
  virtual void SheetEnded(int /*button*/, void* /*context*/) {}
  // A drop on no view that took it: 0 when taken.
  virtual int16_t PerformDrop(Pasteboard& /*pasteboard*/) { return -1; }
  // The native window is going away; the client forgets it. This is also how the client
  // hears that the toolkit destroyed its window by itself: the native window is then
  // deleted by the toolkit's peer, so the client must not delete it again.
  virtual void WindowGoes() {}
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
  // The whole window as the screen shows it: the toolkit's frame around the content, or
  // the title bar alone without a toolkit.
  NRect Frame() const;
  // The screen the window lies on most (ScreenForFrame).
  const Screen& WindowScreen() const;
  // The content's top edge stays; animate is recorded (headless windows do not animate).
  void SetContentSize(double width, double height, bool animate);
  void SetContentTopLeft(NPoint point);
  // Centres the window in its screen's work area (a third of the free height down).
  void Center();
  // Moves the window so that its frame lies in its screen's work area.
  void KeepInWorkArea();
  // The content size that fills its screen's work area in this window's frame.
  NRect LargestContent() const;
  bool lastResizeAnimated = false;

  uint32_t style = 0;
  std::string title;
  std::string representedFile;
  bool documentEdited = false;
  // The other windows of the program take no input while this one is up.
  bool modal = false;
  // The modal window in front, null when none is up; and whether this window takes clicks,
  // keys and wheels meanwhile: the modal window, the windows in front of it (what it opened)
  // and their popups and child windows do, those behind it do not.
  static NativeWindow* ModalWindow();
  bool TakesInputWhileModal() const;
  double minWidth = 0, minHeight = 0;  // frame sizes
  double maxWidth = 1e9, maxHeight = 1e9;
  // Snapping heights: the content height grows in these steps above the base (0: free).
  double heightIncrement = 0, baseHeight = 0;
  void* owner = nullptr;  // the framework window
  WindowClient* client = nullptr;
  // The window a popup or child window belongs to: it moves with it, and forgets it when
  // it goes.
  NativeWindow* parentWindow = nullptr;
  // Title, edited mark, limits or snapping changed: the peer shows them.
  void AttributesChanged();

  // One event from the user: the client sees it first, then keys go to the first
  // responder (or the window's client), key equivalents to the client then the menu
  // bar, mouse-downs to the view under the point (x, y in content coordinates).
  void SendEvent(const InputEventRef& event);
  // The close button, as the user presses it: asks the client.
  void PerformClose();
  // A drop at this point of the content: the views under it take it first, innermost
  // first, then the window's client. 0 when one took it, else the last error (-1: none).
  int16_t PerformDrop(Pasteboard& pasteboard, NPoint where);
  // The user resized the content to this size (the client validated it first).
  void UserResized(double width, double height);
  // The user (or the window manager) moved the window: its content's top left is there.
  void UserMoved(NPoint topLeft);
  // The toolkit gave this window the keyboard focus (null: none of ours has it): the
  // clients hear of becoming and resigning main, each exactly once per change, also for a
  // window the program made key before. Ordering windows in code tells no client.
  static void SetKeyFromToolkit(NativeWindow* window);
  // The toolkit took the focus from this window: it resigns main if it was told it is.
  static void FocusLeftFromToolkit(NativeWindow* window);
  class WindowPeer* Peer() const { return peer_.get(); }

  bool IsVisible() const { return visible_; }
  bool IsKey() const;
  bool IsMain() const;
  void OrderFront();
  void OrderBack();  // behind all others
  void OrderOut();
  void OrderBelow(NativeWindow* other);
  // A window without a title bar (a tip) or a child window is only ordered front: it never
  // takes the keyboard.
  void MakeKeyAndOrderFront();
  bool CanBecomeKey() const { return (style & kTitledWindow) && !(style & kChildWindow); }
  // Front to back, visible windows only.
  static std::vector<NativeWindow*> OrderedWindows();
  static NativeWindow* KeyWindow();
  static NativeWindow* MainWindow();

  NativeView* FirstResponder() const { return firstResponder_; }
  void MakeFirstResponder(NativeView* view);
  void ViewGoes(NativeView* view);

  // Draws the content into a new image surface of the content's size; the caller
  // destroys it. Marks every view drawn.
  cairo_surface_t* RenderContent();
  bool WritePNG(const std::string& path);

 private:
  void Dispatch(const InputEventRef& event);
  // The popups of this window follow it by the distance it moved.
  void MoveChildren(double dx, double dy);
  // Clicks the control whose key equivalent the key and its modifiers are.
  bool PressButtonForKey(const InputEvent& event);
  void TrackControl(NativeControl& control);
  NRect contentRect_;
  NativeView* contentView_ = nullptr;
  NativeView* firstResponder_ = nullptr;
  NativeView* mouseView_ = nullptr;  // the view the pointer is over, for exits
  bool visible_ = false;
  std::unique_ptr<class WindowPeer> peer_;
};

// A window toolkit's counterpart of a view: told of each change it must show.
class ViewPeer {
 public:
  virtual ~ViewPeer() = default;
  virtual void SubviewsChanged() {}
  virtual void FrameChanged() {}
  virtual void BoundsChanged() {}  // scrolled
  virtual void HiddenChanged() {}
  virtual void NeedsDisplay(const NRect& /*rect*/) {}
  virtual void ToolTipsChanged() {}
  virtual void ControlChanged() {}  // title, state, value, range, items or enabled
  virtual void ScrollersChanged() {}
  virtual void BecameFirstResponder() {}
  // A key for the first responder, after the window's key equivalents: a toolkit widget
  // that edits by itself takes it (true) before the view's client sees it.
  virtual bool TakeKey(const InputEventRef& /*event*/) { return false; }
  // A text control's chooser of emoji and symbols, typed into it; false without one.
  virtual bool ShowCharacterChooser() { return false; }
};

// A window toolkit's counterpart of a window.
class WindowPeer {
 public:
  virtual ~WindowPeer() = default;
  virtual void FrameChanged() {}  // content size or place
  virtual void AttributesChanged() {}
  virtual void OrderChanged() {}  // shown, hidden, brought front, made key
  // What the toolkit draws around the content; false: only the model's title bar.
  virtual bool GetFrameInsets(FrameInsets* /*insets*/) const { return false; }
  // Draws what is marked now instead of waiting for the toolkit's next frame.
  virtual void DisplayIfNeeded() {}
};

// The window toolkit in use: makes the peers. Null is headless.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  virtual std::unique_ptr<WindowPeer> MakeWindowPeer(NativeWindow& window) = 0;
  // Called for each view as it joins a window that has a peer, superviews first.
  virtual std::unique_ptr<ViewPeer> MakeViewPeer(NativeView& view) = 0;
};
WindowSystem* CurrentWindowSystem();
// Windows made from then on get peers; set it before the first window.
void SetWindowSystem(WindowSystem* system);

// The icon new windows show, as PNG data (the session's stand-in for the Dock tile).
void SetDefaultWindowIcon(const std::vector<uint8_t>& png);
const std::vector<uint8_t>& DefaultWindowIcon();

// The mouse as tracking loops read it; whether its button is down is the cursor
// backend's (platform/cursor.h).
NPoint MouseLocation();  // global
void SetMouseLocation(NPoint point);
// The next mouse-up, drag or periodic event of a tracking loop, null when none came.
// Headless runs never wait: tests queue the events. A window toolkit installs a source
// that runs a nested loop until the next such event (a periodic one every 25 ms).
InputEventRef NextTrackingEvent();
void QueueTrackingEvent(InputEventRef event);
void ResetHeadlessMouse();
using TrackingSource = InputEventRef (*)();
void SetTrackingSource(TrackingSource source);  // null: the headless queue

}  // namespace platform
