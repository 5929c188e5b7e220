// Placing one widget per view in the layouts of the window's content.
#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

GtkLayout* LayoutFor(NativeView& view, NPoint* at) {
  NativeView* superview = view.Superview();
  if (!superview) {  // the content view: its subviews sit in the content layout
    *at = {0, 0};
    return nullptr;
  }
  NPoint origin{0, 0};
  GtkLayout* layout = nullptr;
  if (auto* peer = dynamic_cast<WidgetPeer*>(superview->Peer()))
    layout = peer->SubviewLayout(&origin);
  else if (!superview->Superview() && superview->Window())
    layout = ContentLayoutOf(*superview->Window());
  *at = {origin.x + view.Frame().x, origin.y + view.Frame().y};
  return layout;
}

WidgetPeer::WidgetPeer(NativeView& view, GtkWidget* widget) : view_(view), widget_(widget) {
  if (widget_) g_object_ref_sink(widget_);
  Place();
}

WidgetPeer::~WidgetPeer() {
  if (!widget_) return;
  if (GtkWidget* parent = gtk_widget_get_parent(widget_))
    gtk_container_remove(GTK_CONTAINER(parent), widget_);
  g_object_unref(widget_);
}

GtkLayout* WidgetPeer::SubviewLayout(NPoint* origin) {
  NPoint bounds = view_.BoundsOrigin();
  if (!view_.Superview()) {
    *origin = {-bounds.x, -bounds.y};
    return view_.Window() ? ContentLayoutOf(*view_.Window()) : nullptr;
  }
  NPoint at;
  GtkLayout* layout = LayoutFor(view_, &at);
  *origin = {at.x - bounds.x, at.y - bounds.y};
  return layout;
}

void WidgetPeer::Place() {
  NPoint at;
  GtkLayout* layout = LayoutFor(view_, &at);
  if (widget_ && layout) {
    const NRect& frame = view_.Frame();
    NRect shown = WidgetRect(layout, {at.x, at.y, frame.width, frame.height});
    // A widget kept in its layout for another view of it (a spare cell editor) is moved
    // there rather than taken out and put back.
    GtkWidget* parent = gtk_widget_get_parent(widget_);
    if (parent != GTK_WIDGET(layout)) {
      if (parent) gtk_container_remove(GTK_CONTAINER(parent), widget_);
      gtk_layout_put(layout, widget_, int(shown.x), int(shown.y));
    } else if (layout_ != layout || shown.x != shown_.x || shown.y != shown_.y) {
      gtk_layout_move(layout, widget_, int(shown.x), int(shown.y));
    }
    gtk_widget_set_size_request(widget_, int(shown.width), int(shown.height));
    shown_ = shown;
    ShowWidget(!view_.IsHiddenOrHasHiddenAncestor());
  }
  layout_ = layout;
  at_ = at;
  for (NativeView* subview : view_.Subviews())
    if (auto* peer = dynamic_cast<WidgetPeer*>(subview->Peer())) peer->Place();
}

void WidgetPeer::BoundsChanged() {
  for (NativeView* subview : view_.Subviews())
    if (auto* peer = dynamic_cast<WidgetPeer*>(subview->Peer())) peer->Place();
}

void WidgetPeer::HiddenChanged() {
  Place();
}

}  // namespace platform::gtk
