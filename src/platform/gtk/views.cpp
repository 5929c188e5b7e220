// GTK widgets behind the platform's views. A view with an owner to draw it is a
// GtkDrawingArea that asks the view to draw the part GTK wants; a scroll view is a
// GtkScrolledWindow over a GtkLayout the size of its document, with its adjustments kept
// in step with the clip view's scroll origin: the user's scrolls go through the scroll
// view (whose document may adjust them), the program's move the adjustments silently.
// Native controls are controls.cpp's, web views webview.cpp's; views with nothing to draw
// have no widget.
#include <algorithm>
#include <cmath>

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

class DrawingAreaPeer : public WidgetPeer {
 public:
  explicit DrawingAreaPeer(NativeView& view) : WidgetPeer(view, gtk_drawing_area_new()) {
    gtk_widget_add_events(widget_, GDK_BUTTON_PRESS_MASK | GDK_BUTTON_RELEASE_MASK |
                                       GDK_POINTER_MOTION_MASK | GDK_SCROLL_MASK |
                                       GDK_SMOOTH_SCROLL_MASK);
    g_signal_connect(widget_, "draw", G_CALLBACK(OnDraw), this);
    g_signal_connect(widget_, "query-tooltip", G_CALLBACK(OnQueryTooltip), this);
    ToolTipsChanged();
  }
  ~DrawingAreaPeer() override { g_signal_handlers_disconnect_by_data(widget_, this); }

  void NeedsDisplay(const NRect& rect) override { QueueDraw(widget_, rect, view_.BoundsOrigin()); }
  void ToolTipsChanged() override {
    gtk_widget_set_has_tooltip(widget_, !view_.ToolTips().empty());
  }
  void BecameFirstResponder() override {
    gtk_widget_set_can_focus(widget_, TRUE);
    gtk_widget_grab_focus(widget_);
  }

 private:
  static gboolean OnDraw(GtkWidget*, cairo_t* cr, gpointer data) {
    auto* peer = static_cast<DrawingAreaPeer*>(data);
    NativeView& view = peer->view_;
    NPoint origin = view.BoundsOrigin();
    NRect dirty = ClipOf(cr, origin);
    cairo_save(cr);
    cairo_translate(cr, -origin.x, -origin.y);
    Guarded([&] { view.DrawOwn(cr, dirty); });
    cairo_restore(cr);
    return FALSE;
  }

  static gboolean OnQueryTooltip(GtkWidget*, gint x, gint y, gboolean, GtkTooltip* tooltip,
                                 gpointer data) {
    auto* peer = static_cast<DrawingAreaPeer*>(data);
    NativeView& view = peer->view_;
    ViewClient* client = view.Client();
    if (!client) return FALSE;
    NPoint origin = view.BoundsOrigin();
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
};

class ScrollPeer : public WidgetPeer {
 public:
  explicit ScrollPeer(NativeScrollView& view)
      : WidgetPeer(view, gtk_scrolled_window_new(nullptr, nullptr)), scroll_(view) {
    GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(widget_);
    gtk_scrolled_window_set_overlay_scrolling(scrolled, FALSE);
    document_ = GTK_LAYOUT(gtk_layout_new(nullptr, nullptr));
    gtk_container_add(GTK_CONTAINER(widget_), GTK_WIDGET(document_));
    gtk_widget_show(GTK_WIDGET(document_));
    for (GtkAdjustment* adjustment : {Horizontal(), Vertical()}) {
      g_signal_connect(adjustment, "value-changed", G_CALLBACK(OnValueChanged), this);
      g_signal_connect(adjustment, "changed", G_CALLBACK(OnRangeChanged), this);
    }
    ScrollersChanged();
  }
  ~ScrollPeer() override {
    g_signal_handlers_disconnect_by_data(Horizontal(), this);
    g_signal_handlers_disconnect_by_data(Vertical(), this);
  }

  GtkAdjustment* Horizontal() const { return gtk_scrollable_get_hadjustment(GTK_SCROLLABLE(document_)); }
  GtkAdjustment* Vertical() const { return gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(document_)); }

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

  // The document's widgets go in the scrolling layout, at the document's coordinates.
  GtkLayout* DocumentLayout() {
    if (NativeView* document = scroll_.DocumentView()) {
      const NRect& frame = document->Frame();
      gtk_layout_set_size(document_, guint(std::max(0.0, std::ceil(frame.MaxX()))),
                          guint(std::max(0.0, std::ceil(frame.MaxY()))));
    }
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
  // GTK re-clamps the adjustments when the layout or its size changes; the scroll origin
  // is the model's.
  static void OnRangeChanged(GtkAdjustment*, gpointer data) {
    static_cast<ScrollPeer*>(data)->ShowScrollOrigin();
  }

  NativeScrollView& scroll_;
  GtkLayout* document_;
  int quiet_ = 0;
};

// A scroll view's clip view: its scroll origin is the scroll view's adjustments.
class ClipPeer : public WidgetPeer {
 public:
  ClipPeer(NativeClipView& view, ScrollPeer& scroll) : WidgetPeer(view, nullptr), scroll_(scroll) {}
  GtkLayout* SubviewLayout(NPoint* origin) override {
    NPoint scrolled = view_.BoundsOrigin();
    *origin = {std::max(0.0, -scrolled.x), std::max(0.0, -scrolled.y)};
    return scroll_.DocumentLayout();
  }
  void BoundsChanged() override {
    scroll_.ShowScrollOrigin();
    WidgetPeer::BoundsChanged();  // a centred document moves inward or back
  }
  void SubviewsChanged() override {
    scroll_.DocumentLayout();
    scroll_.ShowScrollOrigin();
  }

 private:
  ScrollPeer& scroll_;
};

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
