// The headless window system: views in memory, windows in one front-to-back list, and
// drawing into cairo image surfaces. Controls and scrollers draw a plain likeness of
// themselves so that screenshots show where they are.
#include "platform/nativeview.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>

#include "platform/alert.h"
#include "platform/application.h"
#include "platform/menu.h"
#include "platform/nativetext.h"
#include "platform/textlayout.h"

namespace platform {

namespace {

// Keeps the windows in one front-to-back list and answers questions of order, modality and key
// window from it and a few file-wide pointers. A window owns its content view, the root of a tree
// of views that point to each other but do not own their subviews. Input enters at SendEvent,
// passes the modal check and the window's client, and reaches Dispatch, which finds the view by
// HitTest and walks up its superviews until one takes the event. Changes go into the model first
// and then to the peer, if there is one; without a window system the same code runs headless.
std::vector<NativeWindow*>& WindowList() {  // front to back, visible or not
  static std::vector<NativeWindow*> windows;
  return windows;
}
// Not owned. OrderOut and the window's destructor clear it, so it never outlives its window.
NativeWindow* gKeyWindow = nullptr;
// The window whose client last heard DidBecomeMain and not yet DidResignMain. Kept apart
// from the key window because the program makes windows key before the toolkit has given
// them the focus; the clients hear of it when the focus arrives, once each way.
NativeWindow* gToldMain = nullptr;
// Null means headless. A window asks for its peer only in its constructor, so the system must be
// set before the windows that should use it are made.
WindowSystem* gWindowSystem = nullptr;
// When set, it takes the place of the headless queue in NextTrackingEvent.
TrackingSource gTrackingSource = nullptr;

// The list starts with this screen and SetScreens falls back to it, so the list is never empty;
// ScreenForFrame relies on that when it takes the front one.
const Screen kAssumedScreen{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}};

std::vector<Screen>& ScreenList() {
  static std::vector<Screen> screens{kAssumedScreen};
  return screens;
}

// The common part of two rectangles; an empty one (zero size) when they do not meet.
NRect Intersection(const NRect& a, const NRect& b) {
  double left = std::max(a.x, b.x), top = std::max(a.y, b.y);
  double right = std::min(a.MaxX(), b.MaxX()), bottom = std::min(a.MaxY(), b.MaxY());
  // Rectangles that only share an edge do not meet: {0, 0, 10, 10} and {10, 0, 5, 5} give left 10
  // and right 10, hence an empty result.
  if (right <= left || bottom <= top) return NRect{left, top, 0, 0};
  return NRect{left, top, right - left, bottom - top};
}

// How far apart two rectangles lie; 0 when they touch or overlap.
double Distance(const NRect& a, const NRect& b) {
  // At most one of the two gaps is positive on each axis. Gaps of 3 across and 4 down give a
  // distance of 5.
  double dx = std::max({0.0, b.x - a.MaxX(), a.x - b.MaxX()});
  double dy = std::max({0.0, b.y - a.MaxY(), a.y - b.MaxY()});
  return std::hypot(dx, dy);
}

// The pointer as tests set it, and the events a tracking loop will be fed, oldest first.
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

// Subviews are not deleted, as they belong to others; they lose their peers and their link to this
// view. ViewGoes runs while the superview chain still leads to the window, which then forgets this
// view as first responder or as the view under the mouse.
NativeView::~NativeView() {
  if (NativeWindow* window = Window()) window->ViewGoes(this);
  RemoveFromSuperview();
  for (NativeView* view : subviews_) {
    view->DetachPeers();
    view->superview_ = nullptr;
  }
  peer_.reset();
}

// Taking the view from its old superview first keeps it in one tree only. It lands at the end of
// the list, which is the front; adding a subview again therefore brings it to the front.
void NativeView::AddSubview(NativeView* view) {
  if (!view || view == this) return;
  view->RemoveFromSuperview();
  view->superview_ = this;
  subviews_.push_back(view);
  // Peers exist only under a window that has one. A tree built before it joins such a window gets
  // its peers here, all at once.
  if (NativeWindow* window = Window(); window && window->Peer()) view->AttachPeers(window);
  if (peer_) peer_->SubviewsChanged();
}

// Does not delete the view. The window must be found and told before superview_ is cleared, since
// Window() climbs through that link.
void NativeView::RemoveFromSuperview() {
  if (!superview_) return;
  if (NativeWindow* window = Window()) window->ViewGoes(this);
  DetachPeers();
  NativeView* superview = superview_;
  auto& siblings = superview->subviews_;
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  superview_ = nullptr;
  if (superview->peer_) superview->peer_->SubviewsChanged();
}

void NativeView::BringToFront() {
  if (!superview_) return;
  auto& siblings = superview_->subviews_;
  // The last subview is drawn last and hit first, so the end of the list is the front.
  siblings.erase(std::remove(siblings.begin(), siblings.end(), this), siblings.end());
  siblings.push_back(this);
  if (superview_->peer_) superview_->peer_->SubviewsChanged();
  SetNeedsDisplay();
}

void NativeView::AttachPeers(NativeWindow* window) {
  if (!gWindowSystem || !window || !window->Peer()) return;
  // A view's peer is made before those of its subviews, and one that exists is kept, so a repeated
  // call only fills gaps.
  if (!peer_) peer_ = gWindowSystem->MakeViewPeer(*this);
  for (NativeView* view : subviews_) view->AttachPeers(window);
}

void NativeView::DetachPeers() {
  // The reverse of AttachPeers: the peers of subviews go before the peer that holds them.
  for (NativeView* view : subviews_) view->DetachPeers();
  peer_.reset();
}

void NativeView::SetHidden(bool hidden) {
  if (hidden_ == hidden) return;
  hidden_ = hidden;
  if (peer_) peer_->HiddenChanged();
}

void NativeView::AddToolTip(const NRect& rect, int32_t userData) {
  toolTips_.push_back({rect, userData});
  if (peer_) peer_->ToolTipsChanged();
}

void NativeView::RemoveAllToolTips() {
  if (toolTips_.empty()) return;
  toolTips_.clear();
  if (peer_) peer_->ToolTipsChanged();
}

// The point is in the superview's coordinates, or in the view's own for a root. For a view at (10,
// 20) with bounds origin (0, 100), the point (15, 25) becomes (5, 105) locally. Right and bottom
// edges lie outside, so of two adjoining views only one answers.
NativeView* NativeView::HitTest(NPoint point) {
  if (hidden_) return nullptr;
  bool isContent = !superview_;
  if (!isContent && (point.x < frame_.x || point.y < frame_.y || point.x >= frame_.MaxX() ||
                     point.y >= frame_.MaxY()))
    return nullptr;
  if (isContent && (point.x < 0 || point.y < 0 || point.x >= frame_.width ||
                    point.y >= frame_.height))
    return nullptr;
  // The point in this view's own coordinates, where the subviews' frames are.
  NPoint local = isContent ? point
                           : NPoint{point.x - frame_.x + boundsOrigin_.x,
                                    point.y - frame_.y + boundsOrigin_.y};
  // A frame or label answers only where no view it lies over is at the point: a group's
  // frame made after the fields it encloses never takes their clicks, and a view it stands
  // on (one enclosing it, the window's background) never takes the frame's or label's own.
  // Of frames inside frames the innermost answers.
  NativeView* yielding = nullptr;
  // The frame of the direct subview the yielding hit came through, not of the hit itself, which
  // may lie deeper; only this one is in the same coordinates as the frames compared with it.
  NRect yieldingFrame;
  auto area = [](const NRect& r) { return r.width * r.height; };
  // From the end of the list, so the frontmost subview is asked first.
  for (auto it = subviews_.rbegin(); it != subviews_.rend(); ++it) {
    NativeView* hit = (*it)->HitTest(local);
    if (!hit) continue;
    const NRect& f = (*it)->frame_;
    if (hit->client_ && hit->client_->YieldsClicks()) {
      if (!yielding || area(f) < area(yieldingFrame)) yielding = hit, yieldingFrame = f;
      continue;
    }
    // A view enclosing the yielding frame is its background and ends the search. With a group at
    // {0, 0, 100, 100}, a field at {10, 10, 50, 20} does not enclose it and gets the click, while
    // a backdrop at {0, 0, 300, 300} does and the group answers.
    if (yielding && f.x <= yieldingFrame.x && f.y <= yieldingFrame.y && f.MaxX() >= yieldingFrame.MaxX() &&
        f.MaxY() >= yieldingFrame.MaxY())
      break;
    // A view that passes clicks through hands them to its superview, not to a sibling behind it.
    if (hit->client_ && hit->client_->PassesClicksThrough()) return hit->superview_;
    return hit;
  }
  if (yielding && yielding->client_->PassesClicksThrough()) return yielding->superview_;
  return yielding ? yielding : this;
}

// The conversion is a pure shift, so subtracting the place of this view's origin in the content
// undoes ConvertToContent.
NPoint NativeView::ConvertFromContent(NPoint point) const {
  NPoint origin = ConvertToContent({0, 0});
  return {point.x - origin.x, point.y - origin.y};
}

NRect NativeView::VisibleRect() const {
  NRect visible{boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height};
  // Walk up, cutting by each superview's visible part expressed in this view's terms.
  NPoint offset{0, 0};  // this view's origin in the current ancestor's coordinates
  const NativeView* view = this;
  while (view->superview_) {
    offset.x += view->frame_.x - view->boundsOrigin_.x;
    offset.y += view->frame_.y - view->boundsOrigin_.y;
    view = view->superview_;
    // For a document 500 tall at the origin of a clip view 100 tall scrolled to 200, offset.y is 0
    // and shown runs from 200 to 300: that is the part of the document left visible.
    NRect shown{view->boundsOrigin_.x - offset.x, view->boundsOrigin_.y - offset.y,
                view->frame_.width, view->frame_.height};
    double left = std::max(visible.x, shown.x), top = std::max(visible.y, shown.y);
    double right = std::min(visible.MaxX(), shown.MaxX());
    double bottom = std::min(visible.MaxY(), shown.MaxY());
    // Cut to zero at least, so a view scrolled wholly out of sight has an empty rectangle and
    // never a negative size.
    visible = {left, top, std::max(0.0, right - left), std::max(0.0, bottom - top)};
  }
  return visible;
}

// Only the content view carries the pointer to its window, so the answer is read at the root. A
// tree that belongs to no window gives null.
NativeWindow* NativeView::Window() const {
  const NativeView* view = this;
  while (view->superview_) view = view->superview_;
  return view->window_;
}

void NativeView::SetFrame(const NRect& frame) {
  frame_ = frame;
  // The view's own hook runs before the peer hears, so what the view lays out in answer to its new
  // frame is in place by then.
  FrameChanged();
  if (peer_) peer_->FrameChanged();
}

void NativeView::SetFrameOrigin(NPoint origin) {
  frame_.x = origin.x;
  frame_.y = origin.y;
  FrameChanged();
  if (peer_) peer_->FrameChanged();
}

void NativeView::SetFrameSize(double width, double height) {
  frame_.width = width;
  frame_.height = height;
  FrameChanged();
  if (peer_) peer_->FrameChanged();
}

// The origin is stored as given, without limits, and the hook runs even when it is unchanged; a
// clip view tells its observers from there.
void NativeView::SetBoundsOrigin(NPoint origin) {
  boundsOrigin_ = origin;
  BoundsChanged();
  if (peer_) peer_->BoundsChanged();
}

// A view can be hidden through its superviews while its own flag is clear, so the whole chain is
// checked.
bool NativeView::IsHiddenOrHasHiddenAncestor() const {
  for (const NativeView* view = this; view; view = view->superview_)
    if (view->hidden_) return true;
  return false;
}

NPoint NativeView::ConvertToContent(NPoint point) const {
  // Stops before the root, whose coordinates are the content's. A view at (10, 20) in the content,
  // scrolled by 100 down, maps its local (5, 105) to (15, 25).
  for (const NativeView* view = this; view->superview_; view = view->superview_) {
    point.x += view->frame_.x - view->boundsOrigin_.x;
    point.y += view->frame_.y - view->boundsOrigin_.y;
  }
  return point;
}

void NativeView::SetNeedsDisplay(const NRect& rect) {
  // Rectangles pile up until the view is drawn; the call without a rectangle replaces them all
  // with one covering the view.
  dirty_.push_back(rect);
  if (peer_) peer_->NeedsDisplay(rect);
}

void NativeView::SetNeedsDisplay() {
  NRect all{boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height};
  dirty_.assign(1, all);
  if (peer_) peer_->NeedsDisplay(all);
}

void NativeView::DrawSelf(cairo_t* context, const NRect& dirty) {
  if (client_) client_->DrawRect(context, dirty);
}

// Draws this view alone, without its subviews and without setting a clip or an offset; the caller
// prepares the context.
void NativeView::DrawOwn(cairo_t* cr, const NRect& dirty) {
  ++drawCount_;
  DrawSelf(cr, dirty);
  dirty_.clear();
}

void NativeView::DrawTree(cairo_t* cr) {
  DrawTree(cr, NRect{boundsOrigin_.x, boundsOrigin_.y, frame_.width, frame_.height});
}

// On entry the context's origin is the top-left of the view's frame, and visible is in the view's
// own coordinates.
void NativeView::DrawTree(cairo_t* cr, const NRect& visible) {
  if (hidden_ || visible.width <= 0 || visible.height <= 0) return;
  cairo_save(cr);
  // Clipped before the shift, while the context still measures from the frame; after it the
  // rectangle would move with the scroll position.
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
    // With 200 to 300 visible and a subview from 180 to 230, the part is 20 to 50 in the subview.
    // A subview out of sight gives a size of zero or less, and the call returns at once.
    NRect part{left - f.x + o.x, top - f.y + o.y, right - left, bottom - top};
    cairo_save(cr);
    cairo_translate(cr, f.x, f.y);
    view->DrawTree(cr, part);
    cairo_restore(cr);
  }
  cairo_restore(cr);
}

// UserChanged holds a copy of this flag and reads it after calling the client, to learn that the
// control has gone.
NativeControl::~NativeControl() {
  *alive_ = false;
}

void NativeControl::Changed() {
  if (Peer()) Peer()->ControlChanged();
}

// The setters tell the peer and not the client; only UserChanged reports to clients. Most return
// early on an equal value, so the peer is not told of nothing.
void NativeControl::SetTitle(std::string title) {
  if (title_ == title) return;
  title_ = std::move(title);
  Changed();
}

void NativeControl::SetState(int32_t state) {
  if (state_ == state) return;
  state_ = state;
  Changed();
}

void NativeControl::SetEnabled(bool enabled) {
  if (enabled_ == enabled) return;
  enabled_ = enabled;
  Changed();
}

void NativeControl::SetValue(double value) {
  if (value_ == value) return;
  value_ = value;
  Changed();
}

void NativeControl::SetRange(double minimum, double maximum) {
  // The current value is left as it is, even when it falls outside the new range.
  minimum_ = minimum;
  maximum_ = maximum;
  Changed();
}

void NativeControl::SetItems(std::vector<std::string> items) {
  items_ = std::move(items);
  // Looks belong to items by index, so those of the old list must not stay with the new one.
  looks_.clear();
  Changed();
}

void NativeControl::SetItems(std::vector<std::string> items, std::vector<ItemLook> looks) {
  items_ = std::move(items);
  looks_ = std::move(looks);
  Changed();
}

void NativeControl::SetKeyEquivalent(std::string key) {
  if (keyEquivalent == key) return;
  keyEquivalent = std::move(key);
  Changed();
}

// Only the pointer is kept, so the bytes must outlive their use here. Images are compared by
// address and size, not by content; a null image also drops its size and the alone flag.
void NativeControl::SetImage(const unsigned char* png, size_t size, bool alone) {
  if (image_ == png && imageSize_ == size && imageAlone_ == alone) return;
  image_ = png;
  imageSize_ = png ? size : 0;
  imageAlone_ = png && alone;
  Changed();
}

namespace {

// The push button, check box or radio button of the window whose key equivalent the key
// is; null when none (hidden and disabled controls take no keys).
NativeControl* ControlForKey(NativeView* view, char key, uint32_t modifiers) {
  // Searches depth first in subview order, so the first match wins. A hidden view rules out
  // everything under it, while a disabled control is only passed over itself.
  for (NativeView* sub : view->Subviews()) {
    if (sub->IsHidden()) continue;
    auto* control = dynamic_cast<NativeControl*>(sub);
    if (control && control->IsEnabled() && control->keyEquivalent.size() == 1 &&
        std::tolower(static_cast<unsigned char>(control->keyEquivalent[0])) == key &&
        control->keyEquivalentModifiers == modifiers &&
        (control->Kind() == ControlKind::PushButton || control->Kind() == ControlKind::CheckBox ||
         control->Kind() == ControlKind::RadioButton))
      return control;
    if (NativeControl* found = ControlForKey(sub, key, modifiers)) return found;
  }
  return nullptr;
}

// The letter or digit a key means as a button's key equivalent, whatever the modifiers
// made it type: digits by their key on the top row (Shift turns them into signs).
char EquivalentKey(const InputEvent& event) {
  static constexpr struct {
    uint16_t code;
    char digit;
  } kDigits[] = {{18, '1'}, {19, '2'}, {20, '3'}, {21, '4'}, {23, '5'},
                 {22, '6'}, {26, '7'}, {28, '8'}, {25, '9'}, {29, '0'}};
  // Tried before the typed characters: key code 19 means '2' even when Shift made it type a sign.
  for (const auto& d : kDigits)
    if (event.keyCode == d.code) return d.digit;
  // A character of several UTF-8 bytes fails this test and gives 0, as does a key that typed
  // nothing.
  if (event.characters.size() != 1) return 0;
  // std::isalnum is undefined for negative values, so the byte is made unsigned first.
  auto c = static_cast<unsigned char>(event.characters[0]);
  return std::isalnum(c) ? char(std::tolower(c)) : char(0);
}

// The radio buttons of a set anywhere under the view.
void TurnOffRadioSet(NativeView* view, const NativeControl* on) {
  // Uses SetState, not UserChanged, so the buttons turned off do not report to their clients; only
  // the one chosen does.
  for (NativeView* sub : view->Subviews()) {
    auto* other = dynamic_cast<NativeControl*>(sub);
    if (other && other != on && other->Kind() == ControlKind::RadioButton &&
        other->radioSet == on->radioSet)
      other->SetState(0);
    TurnOffRadioSet(sub, on);
  }
}

}  // namespace

void NativeControl::SetTickMarks(int32_t count, bool onlyTickValues) {
  tickMarks_ = std::max(count, 0);
  onlyTickValues_ = onlyTickValues;
  Changed();
}

// Marks are numbered from 0: on a range of 0 to 100 with 5 marks, mark 2 is at 50. Fewer than 2
// marks would divide by zero, so they give the minimum.
double NativeControl::TickMarkValue(int32_t n) const {
  if (tickMarks_ < 2) return minimum_;
  return minimum_ + (maximum_ - minimum_) * n / (tickMarks_ - 1);
}

// On 0 to 100 with 5 marks the step is 25, so 60 is 2.4 steps, rounds to 2 and gives 50. A single
// mark stands for the middle of the range. Without marks, or with an empty range, the value passes
// unchanged.
double NativeControl::NearestTickValue(double value) const {
  if (!onlyTickValues_ || tickMarks_ < 1 || maximum_ <= minimum_) return value;
  if (tickMarks_ == 1) return (minimum_ + maximum_) / 2;
  double step = (maximum_ - minimum_) / (tickMarks_ - 1);
  double n = std::round((std::clamp(value, minimum_, maximum_) - minimum_) / step);
  return TickMarkValue(int32_t(n));
}

// The road of every change by the user: store it, turn off the other radio buttons, tell the peer,
// then the view's client, then the window's client. A disabled control stops at the first line.
void NativeControl::UserChanged(int32_t state, double value) {
  if (!enabled_) return;
  if (kind_ == ControlKind::Slider) value = NearestTickValue(value);
  state_ = state;
  value_ = value;
  if (kind_ == ControlKind::RadioButton && state == 1 && radioSet) {
    // A set may spread over several groups, so its other members are looked for from the root of
    // the tree.
    NativeView* root = this;
    while (root->Superview()) root = root->Superview();
    TurnOffRadioSet(root, this);
  } else if (kind_ == ControlKind::RadioButton && state == 1 && Superview()) {
    // Without a set, only siblings exclude each other, and only within the same group number.
    // Numbers below 1 count as 1, so buttons left at 0 and buttons in group 1 form one group.
    for (NativeView* sibling : Superview()->Subviews()) {
      auto* other = dynamic_cast<NativeControl*>(sibling);
      if (other && other != this && other->kind_ == ControlKind::RadioButton &&
          !other->radioSet &&
          std::max<int8_t>(other->radioGroup, 1) == std::max<int8_t>(radioGroup, 1))
        other->SetState(0);
    }
  }
  Changed();
  // The copy keeps the flag itself alive if the client deletes this control; no member may be read
  // after that call until the flag is checked.
  std::shared_ptr<bool> alive = alive_;
  if (Client()) Client()->ControlChanged(*this);
  if (!*alive) return;  // the view's client closed the window
  if (NativeWindow* window = Window(); window && window->client)
    window->client->ControlAction(*this);
}

// Any state other than 1 turns a check box on. A radio button is only ever turned on here, never
// off. Other kinds keep state and value and merely report the click.
void NativeControl::Click() {
  switch (kind_) {
    case ControlKind::CheckBox:
      UserChanged(state_ == 1 ? 0 : 1, value_);
      break;
    case ControlKind::RadioButton:
      UserChanged(1, value_);
      break;
    default:
      UserChanged(state_, value_);
      break;
  }
}

void NativeControl::DrawSelf(cairo_t* cr, const NRect& dirty) {
  const NRect& f = Frame();
  const std::string& title = title_;
  bool enabled = enabled_;
  bool label = kind_ == ControlKind::Label;
  cairo_save(cr);
  // Labels get no box, only their text.
  if (!label) {
    cairo_set_source_rgb(cr, enabled ? 0.94 : 0.85, enabled ? 0.94 : 0.85, enabled ? 0.94 : 0.85);
    cairo_rectangle(cr, 0.5, 0.5, f.width - 1, f.height - 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.55, 0.55, 0.55);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
  }
  if (!title.empty()) {
    static PangoLayout* kept = nullptr;  // main thread only
    static PangoFontDescription* font = pango_font_description_from_string("Sans 9");
    PangoLayout* layout = LayoutForContext(kept, cr);
    SetLayoutText(layout, font, title.c_str(), -1);
    int w = 0, h = 0;
    pango_layout_get_pixel_size(layout, &w, &h);
    double grey = enabled ? 0 : 0.5;
    cairo_set_source_rgb(cr, grey, grey, grey);
    // A right-aligned label ends at the right edge, other labels start at 0, and the remaining
    // kinds are centred: text of 40 in a width of 100 starts at 30.
    double x = label && rightAligned ? f.width - w : label ? 0 : std::floor((f.width - w) / 2);
    cairo_move_to(cr, x, std::floor((f.height - h) / 2));
    pango_cairo_show_layout(cr, layout);
  }
  cairo_restore(cr);
  if (Client()) Client()->DrawRect(cr, dirty);
}

// ---- clip and scroll views ----

NativeView* NativeClipView::DocumentView() const {
  // The document may have been deleted or moved elsewhere, which takes it out of the subviews but
  // leaves document_ pointing to it. The pointer is therefore looked up and compared, not
  // followed, before it is handed out.
  const auto& views = Subviews();
  return std::find(views.begin(), views.end(), document_) != views.end() ? document_ : nullptr;
}

void NativeClipView::SetDocumentView(NativeView* document) {
  // Asks DocumentView() and not document_ itself, since the old pointer may no longer lead to a
  // view.
  if (DocumentView()) document_->RemoveFromSuperview();
  document_ = document;
  if (document) AddSubview(document);
  // The old scroll position may lie outside the new document, so it is fitted again; with no
  // document it returns to 0, 0.
  SetBoundsOrigin(ConstrainScrollPoint(BoundsOrigin()));
}

NPoint NativeClipView::ConstrainScrollPoint(NPoint p) const {
  NativeView* document = DocumentView();
  if (!document) return {0, 0};
  const NRect& d = document->Frame();
  const NRect& c = Frame();
  // The near edge is applied last and wins. With a clip view 100 tall, a document of 500 limits
  // 450 to 400, while one of 60 would give -40 and ends at 0, at its top.
  p.x = std::max(d.x, std::min(p.x, d.MaxX() - c.width));
  p.y = std::max(d.y, std::min(p.y, d.MaxY() - c.height));
  return p;
}

// Sets no limits of its own; callers pass the point through ConstrainScrollPoint first when they
// want them.
void NativeClipView::ScrollToPoint(NPoint point) {
  SetBoundsOrigin(point);
}

NativeClipView::~NativeClipView() {
  // The list is emptied before anyone is told, so an observer that removes itself in its gone call
  // does not alter the list being walked.
  std::vector<BoundsObserver> observers = std::move(boundsObservers_);
  boundsObservers_.clear();
  for (const BoundsObserver& observer : observers)
    if (observer.gone) observer.gone();
}

void NativeClipView::AddBoundsObserver(const void* key,
                                       std::function<void(NativeClipView&)> moved,
                                       std::function<void()> gone) {
  // One observer per key: adding under the same key replaces the earlier one.
  RemoveBoundsObserver(key);
  boundsObservers_.push_back({key, std::move(moved), std::move(gone)});
}

void NativeClipView::RemoveBoundsObserver(const void* key) {
  std::erase_if(boundsObservers_, [key](const BoundsObserver& o) { return o.key == key; });
}

void NativeClipView::BoundsChanged() {
  // A copy: an observer may stop observing, or scroll another clip view, while told.
  std::vector<BoundsObserver> observers = boundsObservers_;
  for (const BoundsObserver& observer : observers) {
    // An observer told earlier in this round may have removed this one, whose captured objects may
    // be gone; it is then left out though the copy still holds it.
    bool stillThere = std::any_of(boundsObservers_.begin(), boundsObservers_.end(),
                                  [&](const BoundsObserver& o) { return o.key == observer.key; });
    if (stillThere && observer.moved) observer.moved(*this);
  }
}

// A clip view is there from the start, which is why the other methods use clip_ without checking
// it.
NativeScrollView::NativeScrollView(const NRect& frame) : NativeView(frame) {
  SetContentView(new NativeClipView);
}

NativeScrollView::~NativeScrollView() {
  // Taken out while the clip view still exists. The clip view belongs to this view and is deleted
  // here, and its own destructor removes it from the subviews.
  NativeView* document = clip_->DocumentView();
  if (document) document->RemoveFromSuperview();  // the document's owner deletes it
  delete clip_;
}

void NativeScrollView::SetContentView(NativeClipView* clip) {
  // The document moves over to the new clip view; the old clip view is deleted, as this view owns
  // it.
  NativeView* document = clip_ ? clip_->DocumentView() : nullptr;
  if (clip_) {
    if (document) document->RemoveFromSuperview();
    delete clip_;
  }
  clip_ = clip;
  AddSubview(clip_);
  // Tiled before the document goes in, because the scroll position is fitted to the clip view's
  // size.
  Tile();
  if (document) clip_->SetDocumentView(document);
}

void NativeScrollView::SetDocumentView(NativeView* document) {
  clip_->SetDocumentView(document);
}

void NativeScrollView::SetHasVerticalScroller(bool shown) {
  vertical_ = shown;
  Tile();
  if (Peer()) Peer()->ScrollersChanged();
}

void NativeScrollView::SetHasHorizontalScroller(bool shown) {
  horizontal_ = shown;
  Tile();
  if (Peer()) Peer()->ScrollersChanged();
}

void NativeScrollView::SetContentInset(double inset) {
  inset_ = inset;
  Tile();
}

// The inset is taken once from each dimension and used as the origin, so it makes a margin at the
// left and top only: 200 wide with an inset of 2 and no vertical scroller gives 198, starting at
// 2. A view too small gets a clip size of zero.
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

// Positive lines move towards the start of the document: with a line of 10, 3 lines take y from
// 100 to 70.
void NativeScrollView::ScrollLines(bool isVertical, double lines) {
  NPoint p = clip_->BoundsOrigin();
  if (isVertical)
    p.y -= lines * verticalLineScroll;
  else
    p.x -= lines * horizontalLineScroll;
  UserScrollTo(p);
}

NRect NativeScrollView::AdjustScroll(const NRect& proposed) const {
  NativeView* document = DocumentView();
  ViewClient* owner = document ? document->Client() : nullptr;
  if (!owner) return proposed;
  NPoint current = clip_->BoundsOrigin();
  const NRect& c = clip_->Frame();
  // The document's client sees both the proposed and the present visible rectangle, in the clip
  // view's bounds coordinates, and may answer another place.
  return owner->AdjustScroll(proposed, NRect{current.x, current.y, c.width, c.height});
}

void NativeScrollView::UserScrollTo(NPoint point) {
  if (!DocumentView()) return;
  const NRect& c = clip_->Frame();
  // The client adjusts first and the limits are applied after, so its answer cannot scroll past
  // the document's edges.
  NRect adjusted = AdjustScroll(NRect{point.x, point.y, c.width, c.height});
  ScrollDocumentToPoint({adjusted.x, adjusted.y});
  ReflectScrolledClipView();
}

void NativeScrollView::DrawSelf(cairo_t* cr, const NRect&) {
  const NRect& f = Frame();
  NativeView* document = DocumentView();
  auto drawScroller = [&](bool isVertical) {
    // Each track stops short of the corner when the other scroller is shown too.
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
    // A document that fits has a track but no knob; this also keeps the division below from
    // meeting zero.
    if (docSize <= clipSize || docSize <= 0) return;
    // With a track and clip view of 200 and a document of 800 the knob is 50. At offset 300 of the
    // possible 600 it starts at (200 - 50) * 300 / 600 = 75, and at 600 it ends with the track.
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

// Screens without a real size are dropped, and a work area is cut to its screen. One lying wholly
// outside is replaced by the full frame, so each stored screen has a usable area.
void SetScreens(std::vector<Screen> screens) {
  std::vector<Screen> usable;
  for (Screen screen : screens) {
    // Written so that NaN sizes fail too.
    if (!(screen.frame.width > 0 && screen.frame.height > 0)) continue;
    NRect work = Intersection(screen.visibleFrame, screen.frame);
    screen.visibleFrame = work.width > 0 && work.height > 0 ? work : screen.frame;
    usable.push_back(screen);
  }
  if (usable.empty()) usable.push_back(kAssumedScreen);
  ScreenList() = std::move(usable);
}

// Picks the greatest overlap with a work area; on a tie the earlier screen stays. The answer
// refers into the screen list, so it must not be kept across SetScreens.
const Screen& ScreenForFrame(const NRect& frame) {
  const std::vector<Screen>& screens = Screens();
  const Screen* best = &screens.front();
  double bestOverlap = 0;
  for (const Screen& screen : screens) {
    NRect common = Intersection(frame, screen.visibleFrame);
    double overlap = common.width * common.height;
    if (overlap > bestOverlap) {
      bestOverlap = overlap;
      best = &screen;
    }
  }
  if (bestOverlap > 0) return *best;
  // Reached when the frame overlaps no work area, for instance because it lies off all screens or
  // has no size; the nearest one is then taken.
  double nearest = Distance(frame, best->visibleFrame);
  for (const Screen& screen : screens) {
    double distance = Distance(frame, screen.visibleFrame);
    if (distance < nearest) {
      nearest = distance;
      best = &screen;
    }
  }
  return *best;
}

// Moves the frame and never resizes it. A width of 1000 at x 100 in an area from 0 to 800 goes to
// -200 first and then to 0, so its left side stays reachable.
NRect FitFrameInArea(const NRect& frame, const NRect& area) {
  NRect fitted = frame;
  // The far edges first: a frame too large for the area then ends on the near edges.
  if (fitted.MaxX() > area.MaxX()) fitted.x = area.MaxX() - fitted.width;
  if (fitted.x < area.x) fitted.x = area.x;
  if (fitted.MaxY() > area.MaxY()) fitted.y = area.MaxY() - fitted.height;
  if (fitted.y < area.y) fitted.y = area.y;
  return fitted;
}

NRect CenterFrameInArea(const NRect& frame, const NRect& area) {
  NRect centred = frame;
  centred.x = std::floor(area.x + (area.width - frame.width) / 2);
  // A third of the spare height goes above: a frame 300 high in an area of 900 has 200 above and
  // 400 below. Floor keeps the coordinates whole.
  centred.y = std::floor(area.y + (area.height - frame.height) / 3);
  return FitFrameInArea(centred, area);
}

// ---- windows ----

WindowSystem* CurrentWindowSystem() {
  return gWindowSystem;
}

void SetWindowSystem(WindowSystem* system) {
  gWindowSystem = system;
}

// A new window enters the list at the back. Its own peer is made before the view peers, because
// AttachPeers does nothing for a window without one.
NativeWindow::NativeWindow(const NRect& contentRect, uint32_t windowStyle)
    : style(windowStyle), contentRect_(contentRect) {
  contentView_ = new NativeView(NRect{0, 0, contentRect.width, contentRect.height});
  contentView_->window_ = this;
  WindowList().push_back(this);
  if (gWindowSystem) {
    peer_ = gWindowSystem->MakeWindowPeer(*this);
    contentView_->AttachPeers(this);
  }
}

// The client hears first, while the window is still whole. After that every shared pointer to the
// window is cleared: the list, the parent links of other windows, the key window and the one told
// it is main.
NativeWindow::~NativeWindow() {
  if (client) client->WindowGoes();
  auto& windows = WindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  for (NativeWindow* other : windows)
    if (other->parentWindow == this) other->parentWindow = nullptr;
  if (gKeyWindow == this) gKeyWindow = nullptr;
  if (gToldMain == this) gToldMain = nullptr;
  contentView_->DetachPeers();
  // With this link cut, the destructor of the content view finds no window and does not call back
  // into this one, which is half taken down.
  contentView_->window_ = nullptr;
  firstResponder_ = nullptr;
  mouseView_ = nullptr;
  delete contentView_;
  peer_.reset();
}

NRect NativeWindow::FrameRectForContentRect(const NRect& content, uint32_t windowStyle) {
  // The title bar grows the frame upwards; the content keeps its place.
  double top = (windowStyle & kTitledWindow) ? kTitleBarHeight : 0;
  return NRect{content.x, content.y - top, content.width, content.height + top};
}

NRect NativeWindow::Frame() const {
  FrameInsets insets;
  // The insets the toolkit reports are used when it has them; otherwise, and always headless, the
  // style decides.
  if (!peer_ || !peer_->GetFrameInsets(&insets)) return FrameRectForContentRect(contentRect_, style);
  return NRect{contentRect_.x - insets.left, contentRect_.y - insets.top,
               contentRect_.width + insets.left + insets.right,
               contentRect_.height + insets.top + insets.bottom};
}

const Screen& NativeWindow::WindowScreen() const {
  return ScreenForFrame(Frame());
}

// A change by the program: the peer is told and the client is not. UserResized is the other
// direction and does the opposite.
void NativeWindow::SetContentSize(double width, double height, bool animate) {
  lastResizeAnimated = animate;
  contentRect_.width = width;
  contentRect_.height = height;
  contentView_->SetFrameSize(width, height);
  if (peer_) peer_->FrameChanged();
}

void NativeWindow::SetContentTopLeft(NPoint point) {
  NPoint was{contentRect_.x, contentRect_.y};
  contentRect_.x = point.x;
  contentRect_.y = point.y;
  if (peer_) peer_->FrameChanged();
  // Windows with this one as parent keep their place relative to it, so they move by the same
  // distance.
  MoveChildren(point.x - was.x, point.y - was.y);
}

void NativeWindow::MoveChildren(double dx, double dy) {
  if (dx == 0 && dy == 0) return;
  // Walks a copy, since moving a window calls its peer, which could reorder the list meanwhile.
  // SetContentTopLeft calls back here, so children of children follow too.
  for (NativeWindow* other : std::vector<NativeWindow*>(WindowList()))
    if (other->parentWindow == this)
      other->SetContentTopLeft({other->contentRect_.x + dx, other->contentRect_.y + dy});
}

void NativeWindow::Center() {
  NRect frame = Frame();
  NRect centred = CenterFrameInArea(frame, WindowScreen().visibleFrame);
  // The frame is centred but the content rectangle is stored, so the content takes over the
  // frame's shift.
  contentRect_.x += centred.x - frame.x;
  contentRect_.y += centred.y - frame.y;
  if (peer_) peer_->FrameChanged();
}

void NativeWindow::KeepInWorkArea() {
  NRect frame = Frame();
  NRect fitted = FitFrameInArea(frame, WindowScreen().visibleFrame);
  // A window that already fits is left alone, and its peer hears nothing.
  if (fitted.x == frame.x && fitted.y == frame.y) return;
  contentRect_.x += fitted.x - frame.x;
  contentRect_.y += fitted.y - frame.y;
  if (peer_) peer_->FrameChanged();
}

// The largest content whose frame still fits the work area. In an area of 1000 by 800 at the
// origin, a title bar of 20 and no other border give {0, 20, 1000, 780}.
NRect NativeWindow::LargestContent() const {
  const NRect& area = WindowScreen().visibleFrame;
  NRect frame = Frame();
  return NRect{area.x + contentRect_.x - frame.x, area.y + contentRect_.y - frame.y,
               std::max(0.0, area.width - (frame.width - contentRect_.width)),
               std::max(0.0, area.height - (frame.height - contentRect_.height))};
}

void NativeWindow::AttributesChanged() {
  if (peer_) peer_->AttributesChanged();
}

void NativeWindow::UserResized(double width, double height) {
  contentRect_.width = width;
  contentRect_.height = height;
  contentView_->SetFrameSize(width, height);
  if (client) client->DidResize();
}

// The peer of this window is not told, since the move came from there; child windows go through
// SetContentTopLeft and do tell theirs.
void NativeWindow::UserMoved(NPoint topLeft) {
  NPoint was{contentRect_.x, contentRect_.y};
  contentRect_.x = topLeft.x;
  contentRect_.y = topLeft.y;
  MoveChildren(topLeft.x - was.x, topLeft.y - was.y);
}

// Closing only hides the window; the object lives on until its owner deletes it. Without a client
// nothing can refuse.
void NativeWindow::PerformClose() {
  if (!client || client->ShouldClose()) OrderOut();
}

// Offers the drop to the view at the point and then to each superview; 0 means taken and ends the
// walk. The window's client comes last and its answer replaces the views'. With nobody to ask the
// result is -1.
int16_t NativeWindow::PerformDrop(Pasteboard& pasteboard, NPoint where) {
  int16_t result = -1;
  for (NativeView* view = contentView_ ? contentView_->HitTest(where) : nullptr; view;
       view = view->Superview())
    if (ViewClient* owner = view->Client()) {
      result = owner->PerformDrop(pasteboard);
      if (result == 0) return 0;
    }
  return client ? client->PerformDrop(pasteboard) : result;
}

namespace {

// Panels, windows without a title bar (tips) and windows whose client cannot become main
// are never told: one taking the focus only makes the main window resign.
void TellMain(NativeWindow* window) {
  bool canBeMain = window && window->CanBecomeKey() && !(window->style & kUtilityWindow) &&
                   (!window->client || window->client->CanBecomeMain());
  NativeWindow* now = canBeMain ? window : nullptr;
  NativeWindow* was = gToldMain;
  if (was == now) return;
  // Set before the clients are called, so that a call back into this function from one of them
  // sees the new state.
  gToldMain = now;
  if (was && was->client) was->client->DidResignMain();
  // The resigning client may have made another window main or destroyed this one, whose destructor
  // clears gToldMain; the comparison comes before now is followed.
  if (now && now == gToldMain && now->client) now->client->DidBecomeMain();
}

}  // namespace

void NativeWindow::SetKeyFromToolkit(NativeWindow* window) {
  gKeyWindow = window;
  TellMain(window);
}

void NativeWindow::FocusLeftFromToolkit(NativeWindow* window) {
  // The program may already have made another window key: that one stays key.
  if (gKeyWindow == window) gKeyWindow = nullptr;
  if (gToldMain == window) TellMain(nullptr);
}

// The frontmost one among the visible windows; a hidden modal window blocks nothing.
NativeWindow* NativeWindow::ModalWindow() {
  for (NativeWindow* window : OrderedWindows())
    if (window->modal) return window;
  return nullptr;
}

bool NativeWindow::TakesInputWhileModal() const {
  // Front to back: a window (or the window a popup belongs to) met before the first modal
  // window is the modal one or in front of it, as what it opens is.
  for (const NativeWindow* window : OrderedWindows()) {
    // With a pop-up's window, a modal window and a document from front to back, the pop-up's
    // window takes input, and the document is refused when the walk meets the modal one. A window
    // whose parent stands in front is let through with it.
    for (const NativeWindow* at = this; at; at = at->parentWindow)
      if (at == window) return true;
    if (window->modal) return false;
  }
  return true;
}

namespace {
// What the user aims at a window; moves, releases and modifier changes still pass, so that
// a press begun before a modal window came up ends where it began.
bool IsUserInput(uint8_t type) {
  return type == kLeftMouseDown || type == kRightMouseDown || type == kKeyDown || type == kKeyUp ||
         type == kScrollWheel;
}
}  // namespace

void NativeWindow::SendEvent(const InputEventRef& event) {
  if (!event) return;
  if (IsUserInput(event->type) && !TakesInputWhileModal()) {
    // Only a left press sounds; keys, right presses and the wheel are dropped silently, or
    // scrolling would beep all the time.
    if (event->type == kLeftMouseDown) Beep();
    return;
  }
  // The client sees the event first and receives Dispatch as a call to make, so it can act before
  // or after the usual handling or leave it out.
  if (client)
    client->SendEvent(event, [this](const InputEventRef& e) { Dispatch(e); });
  else
    Dispatch(event);
}

bool NativeWindow::PressButtonForKey(const InputEvent& event) {
  char key = EquivalentKey(event);
  if (!key) return false;
  // Other modifier bits are masked off, because ControlForKey compares the modifiers exactly.
  uint32_t held = event.modifierFlags &
                  (kShiftKeyFlag | kControlKeyFlag | kOptionKeyFlag | kCommandKeyFlag);
  NativeControl* control = ControlForKey(contentView_, key, held);
  if (!control) return false;
  control->Click();
  return true;
}

void NativeWindow::Dispatch(const InputEventRef& event) {
  if (!event) return;
  SetCurrentEvent(event);
  const InputEvent& e = *event;
  switch (e.type) {
    case kKeyDown: {
      // The order decides who wins a shortcut: the window's client, then a button of the window,
      // then, with Command, the application. A key none of them wants goes on as an ordinary key.
      if (e.modifierFlags & (kCommandKeyFlag | kControlKeyFlag)) {
        if (client && client->PerformKeyEquivalent(event)) return;
        // A button's key equivalent is its letter or digit with Command and Shift.
        if (PressButtonForKey(e)) return;
        if ((e.modifierFlags & kCommandKeyFlag) && !e.characters.empty()) {
          char key = char(std::tolower(static_cast<unsigned char>(e.characters[0])));
          uint32_t modifiers =
              e.modifierFlags & (kShiftKeyFlag | kControlKeyFlag | kOptionKeyFlag | kCommandKeyFlag);
          if (QSApplication::Shared().PerformKeyEquivalent(key, modifiers)) return;
        }
      }
      // A plain digit presses its button unless a text control has the keys.
      if (!dynamic_cast<NativeTextControl*>(firstResponder_) && PressButtonForKey(e)) return;
      // The focused view's peer is asked before the clients, so a toolkit's widget can use the key
      // itself.
      if (firstResponder_ && firstResponder_->Peer() && firstResponder_->Peer()->TakeKey(event))
        return;
      // From the first responder up through its superviews, and to the window's client when no
      // view takes the key.
      for (NativeView* view = firstResponder_; view; view = view->Superview())
        if (view->Client() && view->Client()->KeyDown(event)) return;
      if (client) client->KeyDown(event);
      return;
    }
    case kFlagsChanged:
      if (client) client->FlagsChanged(event);
      return;
    case kLeftMouseDown:
    case kRightMouseDown: {
      NativeView* hit = contentView_->HitTest({e.x, e.y});
      // The climb ends at the first client that takes the press. A left press also ends at the
      // first control met, even a disabled one, so that what lies behind it is not clicked
      // instead.
      for (NativeView* view = hit; view; view = view->Superview()) {
        NPoint where = view->ConvertFromContent({e.x, e.y});
        ViewClient* owner = view->Client();
        bool taken = owner && (e.type == kLeftMouseDown ? owner->MouseDown(event, where)
                                                        : owner->RightMouseDown(event, where));
        if (taken) return;
        if (auto* control = dynamic_cast<NativeControl*>(view); control && e.type == kLeftMouseDown) {
          if (control->IsEnabled()) TrackControl(*control);
          return;
        }
      }
      return;
    }
    case kMouseMoved: {
      NativeView* hit = contentView_->HitTest({e.x, e.y});
      // The view being left hears of it before the one entered gets its move; a move within the
      // same view sends no exit.
      if (mouseView_ && mouseView_ != hit && mouseView_->Client()) mouseView_->Client()->MouseExited();
      mouseView_ = hit;
      if (hit && hit->Client()) {
        NPoint where = hit->ConvertFromContent({e.x, e.y});
        hit->Client()->MouseMoved(event, where);
      }
      return;
    }
    case kMouseExited:
      if (mouseView_ && mouseView_->Client()) mouseView_->Client()->MouseExited();
      mouseView_ = nullptr;
      return;
    case kScrollWheel: {
      // Two walks: every client from the hit view upwards may take the wheel first, and only then
      // does the nearest scroll view scroll. A client outside a scroll view therefore comes before
      // that scroll view.
      for (NativeView* view = contentView_->HitTest({e.x, e.y}); view; view = view->Superview())
        if (view->Client() && view->Client()->ScrollWheel(event)) return;
      for (NativeView* view = contentView_->HitTest({e.x, e.y}); view; view = view->Superview())
        if (auto* scroll = dynamic_cast<NativeScrollView*>(view)) {
          if (e.deltaY != 0) scroll->ScrollLines(true, e.deltaY);
          if (e.deltaX != 0) scroll->ScrollLines(false, e.deltaX);
          return;
        }
      return;
    }
    default:
      return;
  }
}

void NativeWindow::TrackControl(NativeControl& control) {
  switch (control.Kind()) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
    case ControlKind::Generic:
      control.Click();
      return;
    case ControlKind::PopUp: {
      // Asked before the items are read, so the client can refuse the menu or still change the
      // items it will show.
      if (control.Client() && !control.Client()->WillOpenPopUp(control)) return;
      Menu menu;
      const auto& looks = control.ItemLooks();
      for (const std::string& text : control.Items()) {
        int16_t n = menu.Append(text);
        // Looks may be fewer than items, and items without one stay enabled. Menu items count from
        // 1 and looks from 0, hence n - 1.
        if (size_t(n) <= looks.size() && !looks[size_t(n - 1)].enabled) menu.SetEnabled(n, false);
      }
      // The value becomes the number of the chosen item, counted from 1. A dismissed menu answers
      // 0 and leaves the control as it was, with nothing reported.
      if (int16_t chosen = menu.PopUp()) control.UserChanged(control.State(), chosen);
      return;
    }
    default:
      return;  // sliders, tabs and text take the toolkit's own tracking
  }
}

bool NativeWindow::IsKey() const {
  return gKeyWindow == this;
}

bool NativeWindow::IsMain() const {
  // A utility window can be key without being main; MainWindow() then answers null, even if
  // another window is open.
  return gKeyWindow == this && !(style & kUtilityWindow);
}

void NativeWindow::OrderFront() {
  auto& windows = WindowList();
  // Taken out before it goes back in, so a window stands in the list once.
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  windows.insert(windows.begin(), this);
  visible_ = true;
  if (peer_) peer_->OrderChanged();
}

void NativeWindow::OrderBack() {
  auto& windows = WindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  windows.push_back(this);
  visible_ = true;
  if (peer_) peer_->OrderChanged();
}

// The window keeps its place in the list and is only marked hidden. It cannot stay key, and no
// other window is made key in its place.
void NativeWindow::OrderOut() {
  visible_ = false;
  if (gKeyWindow == this) gKeyWindow = nullptr;
  if (peer_) peer_->OrderChanged();
}

void NativeWindow::OrderBelow(NativeWindow* other) {
  auto& windows = WindowList();
  windows.erase(std::remove(windows.begin(), windows.end(), this), windows.end());
  // Looked up after the erase, which would invalidate an iterator found earlier. When other is
  // null, not listed or this window itself, it is not found and the window goes to the back.
  auto at = std::find(windows.begin(), windows.end(), other);
  windows.insert(at == windows.end() ? at : at + 1, this);
  visible_ = true;
  if (peer_) peer_->OrderChanged();
}

void NativeWindow::MakeKeyAndOrderFront() {
  OrderFront();
  if (!CanBecomeKey()) return;
  gKeyWindow = this;
  // OrderFront told the peer before this window was key, so it is told again now that it is.
  if (peer_) peer_->OrderChanged();
}

std::vector<NativeWindow*> NativeWindow::OrderedWindows() {
  // Returns a copy, so callers may reorder or close windows while they walk it.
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

// Must be called while the view is still linked to its superviews: the walk up from the remembered
// view is what shows that it lies inside the one going. Neither client is told.
void NativeWindow::ViewGoes(NativeView* view) {
  // The view or one of its subviews may be the one named.
  for (NativeView* v = firstResponder_; v; v = v->Superview())
    if (v == view) {
      firstResponder_ = nullptr;
      break;
    }
  for (NativeView* v = mouseView_; v; v = v->Superview())
    if (v == view) {
      mouseView_ = nullptr;
      break;
    }
}

void NativeWindow::MakeFirstResponder(NativeView* view) {
  // A client that refuses leaves the former first responder in place. The view that already has
  // the focus is not asked again, and null simply clears it.
  if (view && view != firstResponder_ && view->Client() && !view->Client()->BecomeFirstResponder())
    return;
  firstResponder_ = view;
  if (view && view->Peer()) view->Peer()->BecameFirstResponder();
}

cairo_surface_t* NativeWindow::RenderContent() {
  // At least one pixel each way, so a window without size still yields an image.
  int width = std::max(1, int(std::lround(contentRect_.width)));
  int height = std::max(1, int(std::lround(contentRect_.height)));
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
  cairo_t* cr = cairo_create(surface);
  // Painted first, since a new surface is transparent and the views need not cover all of it.
  FillRect(cr, NRect{0, 0, double(width), double(height)}, 0.925);  // window background
  contentView_->DrawTree(cr);
  cairo_destroy(cr);
  cairo_surface_flush(surface);
  // The surface passes to the caller, who must destroy it as WritePNG does.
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

// Only records the place; no window receives a move event from it.
void SetMouseLocation(NPoint point) {
  Mouse().location = point;
}

void SetTrackingSource(TrackingSource source) {
  gTrackingSource = source;
}

// A tracking source replaces the queue entirely. Headless, null means that no event is left, and a
// loop that tracks the mouse has to end on it.
InputEventRef NextTrackingEvent() {
  if (gTrackingSource) return gTrackingSource();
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
  // Puts the pointer back and drops events still queued, so one test does not leak into the next.
  // A tracking source that was set stays.
  Mouse() = HeadlessMouse{};
}

}  // namespace platform
