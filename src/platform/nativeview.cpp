// The headless window system: views in memory, windows in one front-to-back list, and
// drawing into cairo image surfaces. Controls and scrollers draw a plain likeness of
// themselves so that screenshots show where they are.
#include "platform/nativeview.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <deque>

namespace platform {

namespace {

std::vector<NativeWindow*>& WindowList() {  // front to back, visible or not
  static std::vector<NativeWindow*> windows;
  return windows;
}
NativeWindow* gKeyWindow = nullptr;

std::vector<Screen>& ScreenList() {
  static std::vector<Screen> screens{{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}};
  return screens;
}

struct HeadlessMouse {
  NPoint location;
  std::deque<InputEventRef> tracking;
};
HeadlessMouse& Mouse() {
  static HeadlessMouse mouse;
  return mouse;
}

void FillRect(cairo_t* cr, const NRect& r, double grey) {
  cairo_set_source_rgb(cr, grey, grey, grey);
  cairo_rectangle(cr, r.x, r.y, r.width, r.height);
  cairo_fill(cr);
}

}  // namespace

// ---- views ----

NativeView::NativeView() = default;
NativeView::NativeView(const NRect& frame) : frame_(frame) {}

NativeView::~NativeView() {
  if (NativeWindow* window = Window()) window->ViewGoes(this);
  RemoveFromSuperview();
  for (NativeView* view : subviews_) view->superview_ = nullptr;
}

void NativeView::AddSubview(NativeView* view) {
  if (!view || view == this) return;
  view->RemoveFromSuperview();
  view->superview_ = this;
  subviews_.push_back(view);
}

void NativeView::RemoveFromSuperview() {
  if (!superview_) return;
  auto& siblings = superview_->subviews_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  superview_ = nullptr;
}

NativeWindow* NativeView::Window() const {
  const NativeView* view = this;
  while (view->superview_) view = view->superview_;
  return view->window_;
}

void NativeView::SetFrame(const NRect& frame) {
  frame_ = frame;
  FrameChanged();
}

void NativeView::SetFrameOrigin(NPoint origin) {
  frame_.x = origin.x;
  frame_.y = origin.y;
  FrameChanged();
}

void NativeView::SetFrameSize(double width, double height) {
  frame_.width = width;
  frame_.height = height;
  FrameChanged();
}

void NativeView::SetBoundsOrigin(NPoint origin) {
  boundsOrigin_ = origin;
  BoundsChanged();
}

bool NativeView::IsHiddenOrHasHiddenAncestor() const {
  for (const NativeView* view = this; view; view = view->superview_)
    if (view->hidden_) return true;
  return false;
}

NPoint NativeView::ConvertToContent(NPoint point) const {
  for (const NativeView* view = this; view->superview_; view = view->superview_) {
    point.x += view->frame_.x - view->boundsOrigin_.x;
    point.y += view->frame_.y - view->boundsOrigin_.y;
  }
  return point;
}

void NativeView::SetNeedsDisplay(const NRect& rect) {
  dirty_.push_back(rect);
}

void NativeView::SetNeedsDisplay() {
  dirty_.assign(1, NRect{boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height});
}

void NativeView::DrawSelf(cairo_t* context, const NRect& dirty) {
  if (client_) client_->DrawRect(context, dirty);
}

void NativeView::DrawTree(cairo_t* cr) {
  DrawTree(cr, NRect{boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height});
}

void NativeView::DrawTree(cairo_t* cr, const NRect& visible) {
  if (hidden_ || visible.width <= 0 || visible.height <= 0) return;
  cairo_save(cr);
  cairo_rectangle(cr, 0, 0, frame_.width, frame_.height);
  cairo_clip(cr);
  cairo_translate(cr, -boundsOrigin_.x, -boundsOrigin_.y);
  ++drawCount_;
  DrawSelf(cr, visible);
  dirty_.clear();
  for (NativeView* view : subviews_) {
    // The part of the subview that shows, in its own coordinates.
    const NRect& f = view->frame_;
    NPoint o = view->boundsOrigin_;
    double left = std::max(visible.x, f.x), top = std::max(visible.y, f.y);
    double right = std::min(visible.MaxX(), f.MaxX()), bottom = std::min(visible.MaxY(), f.MaxY());
    NRect part{left - f.x + o.x, top - f.y + o.y, right - left, bottom - top};
    cairo_save(cr);
    cairo_translate(cr, f.x, f.y);
    view->DrawTree(cr, part);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

void NativeControl::DrawSelf(cairo_t* cr, const NRect&) {
  const NRect& f = Frame();
  cairo_save(cr);
  cairo_set_source_rgb(cr, enabled ? 0.94 : 0.85, enabled ? 0.94 : 0.85, enabled ? 0.94 : 0.85);
  cairo_rectangle(cr, 0.5, 0.5, f.width - 1, f.height - 1);
  cairo_fill_preserve(cr);
  cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
  if (!title.empty()) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_from_string("Sans 9");
    pango_layout_set_font_description(layout, font);
    pango_layout_set_text(layout, title.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    double grey = enabled ? 0 : 0.5;
    cairo_set_source_rgb(cr, grey, grey, grey);
    cairo_move_to(cr, std::floor((f.width - w) / 2), std::floor((f.height - h) / 2));
    pango_cairo_show_layout(cr, layout);
    pango_font_description_free(font);
    g_object_unref(layout);
  }
  cairo_restore(cr);
}

// ---- clip and scroll views ----

NativeView* NativeClipView::DocumentView() const {
  const auto& views = Subviews();
  return std::find(views.begin(), views.end(), document_) != views.end() ? document_ : nullptr;
}

void NativeClipView::SetDocumentView(NativeView* document) {
  if (DocumentView()) document_->RemoveFromSuperview();
  document_ = document;
  if (document) AddSubview(document);
  SetBoundsOrigin(ConstrainScrollPoint(BoundsOrigin()));
}

NPoint NativeClipView::ConstrainScrollPoint(NPoint p) const {
  NativeView* document = DocumentView();
  if (!document) return {0, 0};
  const NRect& d = document->Frame();
  const NRect& c = Frame();
  p.x = std::max(d.x, std::min(p.x, d.MaxX() - c.width));
  p.y = std::max(d.y, std::min(p.y, d.MaxY() - c.height));
  return p;
}

void NativeClipView::ScrollToPoint(NPoint point) {
  SetBoundsOrigin(point);
}

NativeScrollView::NativeScrollView(const NRect& frame) : NativeView(frame) {
  SetContentView(new NativeClipView);
}

NativeScrollView::~NativeScrollView() {
  NativeView* document = clip_->DocumentView();
  if (document) document->RemoveFromSuperview();  // the document's owner deletes it
  delete clip_;
}

void NativeScrollView::SetContentView(NativeClipView* clip) {
  NativeView* document = clip_ ? clip_->DocumentView() : nullptr;
  if (clip_) {
    if (document) document->RemoveFromSuperview();
    delete clip_;
  }
  clip_ = clip;
  AddSubview(clip_);
  Tile();
  if (document) clip_->SetDocumentView(document);
}

void NativeScrollView::SetDocumentView(NativeView* document) {
  clip_->SetDocumentView(document);
}

void NativeScrollView::SetHasVerticalScroller(bool shown) {
  vertical_ = shown;
  Tile();
}

void NativeScrollView::SetHasHorizontalScroller(bool shown) {
  horizontal_ = shown;
  Tile();
}

void NativeScrollView::SetContentInset(double inset) {
  inset_ = inset;
  Tile();
}

void NativeScrollView::Tile() {
  if (!clip_) return;
  const NRect& f = Frame();
  double w = f.width - inset_ - (vertical_ ? kScrollerWidth : 0);
  double h = f.height - inset_ - (horizontal_ ? kScrollerWidth : 0);
  clip_->SetFrame(NRect{inset_, inset_, std::max(0.0, w), std::max(0.0, h)});
}

void NativeScrollView::ScrollDocumentToPoint(NPoint point) {
  NativeView* document = DocumentView();
  if (!document) return;
  clip_->ScrollToPoint(clip_->ConstrainScrollPoint(point));
}

void NativeScrollView::ScrollLines(bool isVertical, double lines) {
  NPoint p = clip_->BoundsOrigin();
  if (isVertical)
    p.y -= lines * verticalLineScroll;
  else
    p.x -= lines * horizontalLineScroll;
  ScrollDocumentToPoint(p);
  ReflectScrolledClipView();
}

void NativeScrollView::DrawSelf(cairo_t* cr, const NRect&) {
  const NRect& f = Frame();
  NativeView* document = DocumentView();
  auto drawScroller = [&](bool isVertical) {
    NRect track = isVertical ? NRect{f.width - kScrollerWidth, 0, kScrollerWidth,
                                     f.height - (horizontal_ ? kScrollerWidth : 0)}
                             : NRect{0, f.height - kScrollerWidth,
                                     f.width - (vertical_ ? kScrollerWidth : 0), kScrollerWidth};
    FillRect(cr, track, 0.93);
    if (!document) return;
    double docSize = isVertical ? document->Frame().height : document->Frame().width;
    double clipSize = isVertical ? clip_->Frame().height : clip_->Frame().width;
    double offset = isVertical ? clip_->BoundsOrigin().y : clip_->BoundsOrigin().x;
    double length = isVertical ? track.height : track.width;
    if (docSize <= clipSize || docSize <= 0) return;
    double knob = std::max(18.0, length * clipSize / docSize);
    double at = (length - knob) * offset / (docSize - clipSize);
    NRect thumb = isVertical ? NRect{track.x + 4, at + 2, kScrollerWidth - 8, knob - 4}
                             : NRect{at + 2, track.y + 4, knob - 4, kScrollerWidth - 8};
    FillRect(cr, thumb, 0.6);
  };
  if (vertical_) drawScroller(true);
  if (horizontal_) drawScroller(false);
}

// ---- screens ----

const std::vector<Screen>& Screens() {
  return ScreenList();
}

void SetScreens(std::vector<Screen> screens) {
  if (screens.empty()) screens.push_back({{0, 0, 1920, 1080}, {0, 0, 1920, 1080}});
  ScreenList() = std::move(screens);
}

// ---- windows ----

NativeWindow::NativeWindow(const NRect& contentRect, uint32_t windowStyle)
    : style(windowStyle), contentRect_(contentRect) {
  contentView_ = new NativeView(NRect{0, 0, contentRect.width, contentRect.height});
  contentView_->window_ = this;
  WindowList().push_back(this);
}

NativeWindow::~NativeWindow() {
  auto& windows = WindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  if (gKeyWindow == this) gKeyWindow = nullptr;
  contentView_->window_ = nullptr;
  firstResponder_ = nullptr;
  delete contentView_;
}

NRect NativeWindow::FrameRectForContentRect(const NRect& content, uint32_t windowStyle) {
  double top = (windowStyle & kTitledWindow) ? kTitleBarHeight : 0;
  return NRect{content.x, content.y - top, content.width, content.height + top};
}

const Screen& NativeWindow::WindowScreen() const {
  for (const Screen& screen : Screens()) {
    const NRect& s = screen.frame;
    if (contentRect_.x >= s.x && contentRect_.x < s.MaxX() && contentRect_.y >= s.y &&
        contentRect_.y < s.MaxY())
      return screen;
  }
  return Screens().front();
}

void NativeWindow::SetContentSize(double width, double height, bool animate) {
  lastResizeAnimated = animate;
  contentRect_.width = width;
  contentRect_.height = height;
  contentView_->SetFrameSize(width, height);
}

void NativeWindow::SetContentTopLeft(NPoint point) {
  contentRect_.x = point.x;
  contentRect_.y = point.y;
}

void NativeWindow::Center() {
  const NRect& s = WindowScreen().visibleFrame;
  NRect frame = Frame();
  double top = contentRect_.y - frame.y;
  contentRect_.x = std::floor(s.x + (s.width - frame.width) / 2);
  contentRect_.y = std::floor(s.y + (s.height - frame.height) / 3) + top;
}

bool NativeWindow::IsKey() const {
  return gKeyWindow == this;
}

bool NativeWindow::IsMain() const {
  return gKeyWindow == this && !(style & kUtilityWindow);
}

void NativeWindow::OrderFront() {
  auto& windows = WindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  windows.insert(windows.begin(), this);
  visible_ = true;
}

void NativeWindow::OrderBack() {
  auto& windows = WindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  windows.push_back(this);
  visible_ = true;
}

void NativeWindow::OrderOut() {
  visible_ = false;
  if (gKeyWindow == this) gKeyWindow = nullptr;
}

void NativeWindow::OrderBelow(NativeWindow* other) {
  auto& windows = WindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  auto at = std::find(windows.begin(), windows.end(), other);
  windows.insert(at == windows.end() ? at : at + 1, this);
  visible_ = true;
}

void NativeWindow::MakeKeyAndOrderFront() {
  OrderFront();
  gKeyWindow = this;
}

std::vector<NativeWindow*> NativeWindow::OrderedWindows() {
  std::vector<NativeWindow*> shown;
  for (NativeWindow* window : WindowList())
    if (window->visible_) shown.push_back(window);
  return shown;
}

NativeWindow* NativeWindow::KeyWindow() {
  return gKeyWindow;
}

NativeWindow* NativeWindow::MainWindow() {
  return gKeyWindow && gKeyWindow->IsMain() ? gKeyWindow : nullptr;
}

void NativeWindow::ViewGoes(NativeView* view) {
  if (firstResponder_ == view) firstResponder_ = nullptr;
}

cairo_surface_t* NativeWindow::RenderContent() {
  int width = std::max(1, int(std::lround(contentRect_.width)));
  int height = std::max(1, int(std::lround(contentRect_.height)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  FillRect(cr, NRect{0, 0, double(width), double(height)}, 0.925);  // window background
  contentView_->DrawTree(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  return surface;
}

bool NativeWindow::WritePNG(const std::string& path) {
  cairo_surface_t* surface = RenderContent();
  bool written = cairo_surface_write_to_png(surface, path.c_str()) == CAIRO_STATUS_SUCCESS;
  cairo_surface_destroy(surface);
  return written;
}

// ---- icon and mouse ----

namespace {
std::vector<uint8_t>& IconData() {
  static std::vector<uint8_t> png;
  return png;
}
}  // namespace

void SetDefaultWindowIcon(const std::vector<uint8_t>& png) {
  IconData() = png;
}

const std::vector<uint8_t>& DefaultWindowIcon() {
  return IconData();
}

NPoint MouseLocation() {
  return Mouse().location;
}

void SetMouseLocation(NPoint point) {
  Mouse().location = point;
}

InputEventRef NextTrackingEvent() {
  auto& queue = Mouse().tracking;
  if (queue.empty()) return nullptr;
  InputEventRef event = queue.front();
  queue.pop_front();
  return event;
}

void QueueTrackingEvent(InputEventRef event) {
  Mouse().tracking.push_back(std::move(event));
}

void ResetHeadlessMouse() {
  Mouse() = HeadlessMouse{};
}

}  // namespace platform
