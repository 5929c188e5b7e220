// GTK widgets behind the platform's views. A view with an owner to draw it is a
// GtkDrawingArea that asks the view to draw the part GTK wants; a scroll view is a
// GtkScrolledWindow over a GtkLayout the size of the visible part, scrolled virtually: the
// scroll bars' adjustments span the whole document, and the document's widgets are placed
// at their true positions less the scroll origin. A drawing area in a scrolled document
// covers only the part of its view that can be seen, so a document of any height keeps
// the widgets, and cairo's coordinates, small (cairo's fixed point wraps past 2^23).
// The user's scrolls go through the scroll view (whose document may adjust them), the
// program's move the adjustments silently.
// Native controls are controls.cpp's, web views webview.cpp's; views with nothing to draw
// have no widget.
#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/gtk/gtkwindows.h"
#include "platform/webview.h"

namespace platform::gtk {

namespace {

NRect ClipOf(cairo_t* cr, NPoint origin) {
  GdkRectangle clip;
  if (!gdk_cairo_get_clip_rectangle(cr, &clip)) return {};
  return {clip.x + origin.x, clip.y + origin.y, double(clip.width), double(clip.height)};
}

void QueueDraw(GtkWidget* widget, const NRect& rect, NPoint origin) {
  double left = std::floor(rect.x - origin.x), top = std::floor(rect.y - origin.y);
  double right = std::ceil(rect.MaxX() - origin.x), bottom = std::ceil(rect.MaxY() - origin.y);
  if (right <= left || bottom <= top) return;
  gtk_widget_queue_draw_area(widget, int(left), int(top), int(right - left), int(bottom - top));
}

// The content view draws on the content layout itself, under its subviews' widgets.
class ContentPeer : public ViewPeer {
 public:
  explicit ContentPeer(NativeView& view) : view_(view) {
    NativeWindow* window = view.Window();
    layout_ = window ? ContentLayoutOf(*window) : nullptr;
    if (layout_) g_signal_connect(layout_, "draw", G_CALLBACK(OnDraw), this);
  }
  ~ContentPeer() override {
    if (layout_) g_signal_handlers_disconnect_by_data(layout_, this);
  }
  void NeedsDisplay(const NRect& rect) override {
    if (layout_) QueueDraw(GTK_WIDGET(layout_), rect, {0, 0});
  }

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* peer = static_cast<ContentPeer*>(data);
    if (!peer->view_.Client() || !gtk_cairo_should_draw_window(cr, gtk_layout_get_bin_window(peer->layout_)))
      return FALSE;
    NRect dirty = ClipOf(cr, {0, 0});
    cairo_save(cr);
    Guarded([&] { peer->view_.DrawOwn(cr, dirty); });
    cairo_restore(cr);
    return FALSE;
  }
  NativeView& view_;
  GtkLayout* layout_;
};

// The part of a scroll view's document layout that can be seen, in that layout's
// coordinates; false for any other layout. (views.cpp's scroll peers fill it in.)
bool ShownPartOf(const NativeView& view, GtkLayout* layout, NRect* shown);

class DrawingAreaPeer : public WidgetPeer {
 public:
  explicit DrawingAreaPeer(NativeView& view) : WidgetPeer(view, gtk_drawing_area_new()) {
    gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                       GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(widget_, "query-tooltip", G_CALLBACK(OnQueryTooltip), this);
    g_signal_connect_after(widget_, "map", G_CALLBACK(OnMap), this);
    ToolTipsChanged();
    Place();  // again, now that the widget may cover just the part that can be seen
    if (gtk_widget_get_mapped(widget_)) OnMap(widget_, this);
  }
  ~DrawingAreaPeer() override { g_signal_handlers_disconnect_by_data(widget_, this); }

  void NeedsDisplay(const NRect& rect) override { QueueDraw(widget_, rect, Origin()); }

  // In a scrolled document the widget covers what can be seen of the view, and draws the
  // view from the offset of that part.
  NRect WidgetRect(GtkLayout* layout, const NRect& placed) override {
    NRect shown;
    if (!ShownPartOf(view_, layout, &shown)) {
      SetOffset({0, 0});
      return placed;
    }
    double left = std::clamp(placed.x, shown.x, shown.MaxX());
    double top = std::clamp(placed.y, shown.y, shown.MaxY());
    double right = std::clamp(placed.MaxX(), left, shown.MaxX());
    double bottom = std::clamp(placed.MaxY(), top, shown.MaxY());
    // Whole pixels, as the widget is placed, so the drawing meets the view's true place.
    left = std::floor(left - placed.x) + placed.x;
    top = std::floor(top - placed.y) + placed.y;
    SetOffset({left - placed.x, top - placed.y});
    return {left, top, std::ceil(right - left), std::ceil(bottom - top)};
  }
  void ToolTipsChanged() override {
    gtk_widget_set_has_tooltip(widget_, !view_.ToolTips().empty());
  }
  void BecameFirstResponder() override {
    gtk_widget_set_can_focus(widget_, TRUE);
    gtk_widget_grab_focus(widget_);
  }

 private:
  // The view's point at the widget's (0, 0).
  NPoint Origin() const {
    NPoint bounds = view_.BoundsOrigin();
    return {bounds.x + offset_.x, bounds.y + offset_.y};
  }
  void SetOffset(NPoint offset) {
    if (offset.x == offset_.x && offset.y == offset_.y) return;
    offset_ = offset;
    gtk_widget_queue_draw(widget_);  // the same widget now shows another part
  }

  // A frame or label goes under the widgets beside it, so that GTK gives a press on one
  // of them to that widget; one on the frame itself still reaches the window. Mapping a
  // window raises it, so it goes under each time it is shown.
  static void OnMap(GtkWidget* widget, gpointer data) {
    ViewClient* client = static_cast<DrawingAreaPeer*>(data)->view_.Client();
    GdkWindow* own = gtk_widget_get_window(widget);
    if (!client || !client->YieldsClicks() || !own) return;
    gdk_window_lower(own);
    // Still over the widget it stands on (the window's background), whose clicks and tips
    // are not its own: the first enclosing window from the top.
    int x = 0, y = 0, width = 0, height = 0;
    gdk_window_get_geometry(own, &x, &y, &width, &height);
    for (GList* l = gdk_window_peek_children(gdk_window_get_parent(own)); l; l = l->next) {
      auto* other = static_cast<GdkWindow*>(l->data);
      int ox = 0, oy = 0, ow = 0, oh = 0;
      if (other == own || !gdk_window_is_visible(other)) continue;
      gdk_window_get_geometry(other, &ox, &oy, &ow, &oh);
      if (ox <= x && oy <= y && ox + ow >= x + width && oy + oh >= y + height) {
        gdk_window_restack(own, other, TRUE);
        return;
      }
    }
  }

  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* peer = static_cast<DrawingAreaPeer*>(data);
    NativeView& view = peer->view_;
    NPoint origin = peer->Origin();
    // A few parts far apart (the cell an editor left and the one it went to) are drawn
    // each by itself: drawn as one, the rectangle around them would be most of the view.
    std::vector<NRect> parts = DirtyParts(cr, origin);
    if (parts.empty()) parts.push_back(ClipOf(cr, origin));
    for (const NRect& dirty : parts) {
      cairo_save(cr);
      if (parts.size() > 1) {
        cairo_rectangle(cr, dirty.x - origin.x, dirty.y - origin.y, dirty.width, dirty.height);
        cairo_clip(cr);
      }
      cairo_translate(cr, -origin.x, -origin.y);
      Guarded([&] { view.DrawOwn(cr, dirty); });
      cairo_restore(cr);
    }
    return FALSE;
  }

  // The rectangles of the clip when they are few and cover much less than the rectangle
  // around them; none otherwise.
  static std::vector<NRect> DirtyParts(cairo_t* cr, NPoint origin) {
    constexpr int kMostParts = 8;
    std::vector<NRect> parts;
    cairo_rectangle_list_t* list = cairo_copy_clip_rectangle_list(cr);
    if (list->status == CAIRO_STATUS_SUCCESS && list->num_rectangles > 1 &&
        list->num_rectangles <= kMostParts) {
      double left = list->rectangles[0].x, top = list->rectangles[0].y;
      double right = left, bottom = top, area = 0;
      for (int i = 0; i < list->num_rectangles; ++i) {
        const cairo_rectangle_t& r = list->rectangles[i];
        left = std::min(left, r.x), top = std::min(top, r.y);
        right = std::max(right, r.x + r.width), bottom = std::max(bottom, r.y + r.height);
        area += r.width * r.height;
        parts.push_back({r.x + origin.x, r.y + origin.y, r.width, r.height});
      }
      if (area * 2 > (right - left) * (bottom - top)) parts.clear();
    }
    cairo_rectangle_list_destroy(list);
    return parts;
  }

  static gboolean OnQueryTooltip(GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip,
                                 gpointer data) {
    auto* peer = static_cast<DrawingAreaPeer*>(data);
    NativeView& view = peer->view_;
    ViewClient* client = view.Client();
    if (!client) return FALSE;
    NPoint origin = peer->Origin();
    NPoint at{x + origin.x, y + origin.y};
    bool shown = false;
    Guarded([&] {
      for (const NativeView::ToolTip& tip : view.ToolTips()) {
        const NRect& r = tip.rect;
        if (at.x < r.x || at.y < r.y || at.x >= r.MaxX() || at.y >= r.MaxY()) continue;
        std::string text = client->ToolTip(tip.userData, at);
        if (text.empty()) continue;
        gtk_tooltip_set_text(tooltip, text.c_str());
        GdkRectangle area{int(r.x - origin.x), int(r.y - origin.y), int(r.width), int(r.height)};
        gtk_tooltip_set_tip_area(tooltip, &area);
        shown = true;
        return;
      }
    });
    return shown;
  }

  NPoint offset_{0, 0};
};

class ScrollPeer : public WidgetPeer {
 public:
  explicit ScrollPeer(NativeScrollView& view)
      : WidgetPeer(view, gtk_scrolled_window_new(nullptr, nullptr)), scroll_(view) {
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(widget_);
    gtk_scrolled_window_set_overlay_scrolling(scrolled, FALSE);
    document_ = GTK_LAYOUT(gtk_layout_new(nullptr, nullptr));
    gtk_container_add(GTK_CONTAINER(widget_), GTK_WIDGET(document_));
    // The layout never scrolls itself: it gets adjustments of its own that stay at 0, and
    // the scroll bars' adjustments are this peer's to configure.
    gtk_scrollable_set_hadjustment(GTK_SCROLLABLE(document_), gtk_adjustment_new(0, 0, 0, 0, 0, 0));
    gtk_scrollable_set_vadjustment(GTK_SCROLLABLE(document_), gtk_adjustment_new(0, 0, 0, 0, 0, 0));
    gtk_widget_show(GTK_WIDGET(document_));
    g_signal_connect(document_, "size-allocate", G_CALLBACK(OnAllocated), this);
    for (GtkAdjustment* adjustment : {Horizontal(), Vertical()}) {
      g_signal_connect(adjustment, "value-changed", G_CALLBACK(OnValueChanged), this);
      g_signal_connect(adjustment, "changed", G_CALLBACK(OnRangeChanged), this);
    }
    ScrollersChanged();
  }
  ~ScrollPeer() override {
    g_signal_handlers_disconnect_by_data(Horizontal(), this);
    g_signal_handlers_disconnect_by_data(Vertical(), this);
    g_signal_handlers_disconnect_by_data(document_, this);
  }

  GtkAdjustment* Horizontal() const { return gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(widget_)); }
  GtkAdjustment* Vertical() const { return gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(widget_)); }
  GtkLayout* Document() const { return document_; }

  // Views laid over the scroll view sit beside it in its own layout.
  GtkLayout* SubviewLayout(NPoint* origin) override {
    *origin = at_;
    return layout_;
  }
  void ScrollersChanged() override {
    gtk_scrolled_window_set_policy(
        GTK_SCROLLED_WINDOW(widget_),
        scroll_.HasHorizontalScroller() ? GTK_POLICY_ALWAYS : GTK_POLICY_EXTERNAL,
        scroll_.HasVerticalScroller() ? GTK_POLICY_ALWAYS : GTK_POLICY_EXTERNAL);
  }

  // The document's widgets go in the visible layout; the adjustments span the document
  // as the layout would if it were the document's size.
  GtkLayout* DocumentLayout() {
    SetRanges();
    return document_;
  }

  // The scroll origin as GTK can show it: a clip view may centre a document smaller than
  // itself (a negative origin), which the layout shows by placing the document inward.
  NPoint ShownOrigin() const {
    NPoint origin = scroll_.ContentView()->BoundsOrigin();
    return {std::max(0.0, origin.x), std::max(0.0, origin.y)};
  }

  // The program scrolled: the adjustments follow without reporting a scroll.
  void ShowScrollOrigin() {
    NPoint origin = ShownOrigin();
    ++quiet_;
    gtk_adjustment_set_value(Horizontal(), origin.x);
    gtk_adjustment_set_value(Vertical(), origin.y);
    --quiet_;
  }

 private:
  // Lower 0, upper the document's extent (at least a page), a page the visible part, and
  // the steps GTK's own scrolling widgets use.
  void SetRanges() {
    NRect frame;
    if (NativeView* document = scroll_.DocumentView()) frame = document->Frame();
    GtkAllocation shown;
    gtk_widget_get_allocation(GTK_WIDGET(document_), &shown);
    ++quiet_;
    Configure(Horizontal(), std::ceil(frame.MaxX()), std::max(0, shown.width));
    Configure(Vertical(), std::ceil(frame.MaxY()), std::max(0, shown.height));
    --quiet_;
  }
  static void Configure(GtkAdjustment* adjustment, double extent, int page) {
    double upper = std::max(extent, double(page));
    double value = std::clamp(gtk_adjustment_get_value(adjustment), 0.0, upper - page);
    if (upper == gtk_adjustment_get_upper(adjustment) && page == gtk_adjustment_get_page_size(adjustment) &&
        value == gtk_adjustment_get_value(adjustment))
      return;
    gtk_adjustment_configure(adjustment, value, 0, upper, page * 0.1, page * 0.9, page);
  }

  static void OnAllocated(GtkWidget*, GdkRectangle*, gpointer data) {
    auto* peer = static_cast<ScrollPeer*>(data);
    peer->SetRanges();
    peer->ShowScrollOrigin();
  }
  static void OnValueChanged(GtkAdjustment*, gpointer data) {
    auto* peer = static_cast<ScrollPeer*>(data);
    if (peer->quiet_) return;
    NPoint now = peer->ShownOrigin();
    NPoint asked{gtk_adjustment_get_value(peer->Horizontal()), gtk_adjustment_get_value(peer->Vertical())};
    if (asked.x == now.x && asked.y == now.y) return;
    // The user's scroll: the document may adjust it, then the adjustments show the result.
    Guarded([&] { peer->scroll_.UserScrollTo(asked); });
    peer->ShowScrollOrigin();
  }
  // A new range may clamp the adjustments; the scroll origin is the model's.
  static void OnRangeChanged(GtkAdjustment*, gpointer data) {
    static_cast<ScrollPeer*>(data)->ShowScrollOrigin();
  }

  NativeScrollView& scroll_;
  GtkLayout* document_;
  int quiet_ = 0;
};

// A scroll view's clip view: its scroll origin is the scroll view's adjustments, and its
// document's widgets sit in the visible layout at their place less the scroll origin.
class ClipPeer : public WidgetPeer {
 public:
  ClipPeer(NativeClipView& view, ScrollPeer& scroll) : WidgetPeer(view, nullptr), scroll_(scroll) {}
  GtkLayout* SubviewLayout(NPoint* origin) override {
    // Whole pixels as GTK scrolled before; a centred document sits inward exactly.
    NPoint scrolled = view_.BoundsOrigin();
    *origin = {scrolled.x >= 0 ? -std::floor(scrolled.x) : -scrolled.x,
               scrolled.y >= 0 ? -std::floor(scrolled.y) : -scrolled.y};
    return scroll_.DocumentLayout();
  }
  // What can be seen of the document layout: the clip view's size from its corner.
  bool Shows(GtkLayout* layout, NRect* shown) const {
    if (layout != scroll_.Document()) return false;
    const NRect& frame = view_.Frame();
    *shown = {0, 0, frame.width, frame.height};
    return true;
  }
  void BoundsChanged() override {
    scroll_.ShowScrollOrigin();
    WidgetPeer::BoundsChanged();  // the document's widgets move by the scroll
  }
  void SubviewsChanged() override {
    scroll_.DocumentLayout();
    scroll_.ShowScrollOrigin();
  }

 private:
  ScrollPeer& scroll_;
};

bool ShownPartOf(const NativeView& view, GtkLayout* layout, NRect* shown) {
  for (NativeView* above = view.Superview(); above; above = above->Superview())
    if (auto* clip = dynamic_cast<ClipPeer*>(above->Peer())) return clip->Shows(layout, shown);
  return false;
}

}  // namespace

std::unique_ptr<ViewPeer> MakeGtkViewPeer(NativeView& view) {
  NativeView* superview = view.Superview();
  if (!superview) return std::make_unique<ContentPeer>(view);
  if (auto* scroll = dynamic_cast<NativeScrollView*>(&view))
    return std::make_unique<ScrollPeer>(*scroll);
  if (auto* clip = dynamic_cast<NativeClipView*>(&view))
    if (auto* scroll = dynamic_cast<ScrollPeer*>(superview->Peer()))
      return std::make_unique<ClipPeer>(*clip, *scroll);
  if (auto* web = dynamic_cast<NativeWebView*>(&view)) return MakeWebViewPeer(*web);
  auto* control = dynamic_cast<NativeControl*>(&view);
  if (control && control->Kind() != ControlKind::Generic)
    if (std::unique_ptr<ViewPeer> peer = MakeControlPeer(*control)) return peer;
  // Controls the toolkit does not show draw their own likeness.
  if (view.Client() || control) return std::make_unique<DrawingAreaPeer>(view);
  return std::make_unique<WidgetPeer>(view, nullptr);
}

void InstallStyle() {
  // Scrollers are 16 pixels wide, as the views lay their clip views out.
  static const char kStyle[] =
      "scrolledwindow scrollbar { border: none; padding: 0; margin: 0; }\n"
      "scrolledwindow scrollbar.vertical { min-width: 16px; }\n"
      "scrolledwindow scrollbar.horizontal { min-height: 16px; }\n"
      "scrolledwindow scrollbar slider { margin: 3px; border: none; min-width: 10px;"
      " min-height: 10px; border-radius: 5px; }\n"
      "scrolledwindow scrollbar button { min-width: 0; min-height: 0; padding: 0; }\n";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, kStyle, -1, nullptr);
  gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(provider),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

}  // namespace platform::gtk
