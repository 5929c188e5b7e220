// GTK windows behind the platform's native windows. A document window is a GtkWindow
// holding a vertical box: a slot for the menu bar on top, then the content layout where
// the views' widgets sit at content coordinates. A panel is a transient utility window
// holding the content layout alone. The model's content rectangle is the layout's place
// on the screen; the toolkit's moves, resizes, focus changes and close requests come back
// to the native window, which asks its client.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "platform/application.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/gtk/gtkwindows.h"

namespace platform::gtk {

namespace {

class GtkWindowPeer;
std::unordered_map<const NativeWindow*, GtkWindowPeer*>& Peers() {
  static std::unordered_map<const NativeWindow*, GtkWindowPeer*> peers;
  return peers;
}
constexpr const char* kNativeWindowKey = "qs-native-window";

class GtkWindowPeer : public WindowPeer {
 public:
  explicit GtkWindowPeer(NativeWindow& window);
  ~GtkWindowPeer() override;

  void FrameChanged() override;
  void AttributesChanged() override;
  void OrderChanged() override;
  void DisplayIfNeeded() override;
  bool GetFrameInsets(FrameInsets* insets) const override;

  GtkWindow* Toplevel() const { return toplevel_; }
  GtkLayout* Content() const { return content_; }

 private:
  static gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data);
  static void OnDestroy(GtkWidget*, gpointer data);
  static void OnAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data);
  static gboolean OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer data);
  static gboolean OnFocus(GtkWidget*, GdkEventFocus* e, gpointer data);
  // The menu bar's height above the content, and the window manager's frame around the
  // toplevel (estimated as a title bar until the window is mapped).
  int SlotHeight() const;
  FrameInsets Decorations() const;
  void ApplyGeometry();
  void Place();
  void PlaceLater();
  static gboolean PlaceNow(gpointer data);
  static gboolean RelayoutNow(gpointer data);
  // A modal window that goes gives the keyboard back to the window it was over, as a window
  // manager does.
  void GiveFocusBack();
  // A borderless window (a tip) shown while a modal window is up belongs to that window: a
  // window manager stacks a plain window behind the modal one, never its transients.
  void KeepOverModal();

  NativeWindow& window_;
  GtkWindow* toplevel_;
  GtkBox* slot_ = nullptr;  // the menu bar's; null for panels and dialogs
  GtkLayout* content_;
  bool destroyed_ = false;  // GTK destroyed the toplevel itself
  guint placing_ = 0;       // an idle source that places the window again
  guint relayout_ = 0;      // an idle source that lays the content out again
};

// ---- the application's activation: active while one of its windows has the focus ----

guint gDeactivation = 0;

bool AnyWindowActive() {
  GList* toplevels = gtk_window_list_toplevels();
  bool active = false;
  for (GList* at = toplevels; at; at = at->next)
    if (gtk_window_is_active(GTK_WINDOW(at->data))) active = true;
  g_list_free(toplevels);
  return active;
}

gboolean DeactivateWhenNoneActive(gpointer) {
  gDeactivation = 0;
  // A focus move between two of our windows passes through no window at all.
  Guarded([] {
    if (!AnyWindowActive()) QSApplication::Shared().Deactivate();
  });
  return G_SOURCE_REMOVE;
}

// A menu bar asks for the width of all its titles, which would widen a narrow form's window
// past its content (and over the windows placed beside it): the bar is clipped at the
// window's edge instead, its last titles left to the wider windows.
GtkWidget* BarClip(GtkWidget* slot) {
  GtkWidget* clip = gtk_scrolled_window_new(nullptr, nullptr);
  gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(clip), GTK_POLICY_EXTERNAL, GTK_POLICY_NEVER);
  gtk_scrolled_window_set_shadow_type(GTK_SCROLLED_WINDOW(clip), GTK_SHADOW_NONE);
  gtk_scrolled_window_set_overlay_scrolling(GTK_SCROLLED_WINDOW(clip), FALSE);
  gtk_container_add(GTK_CONTAINER(clip), slot);
  GtkWidget* viewport = gtk_bin_get_child(GTK_BIN(clip));
  gtk_viewport_set_shadow_type(GTK_VIEWPORT(viewport), GTK_SHADOW_NONE);
  // The wheel over the bar does not slide its titles.
  g_signal_connect(clip, "scroll-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) { return TRUE; }),
                   nullptr);
  gtk_widget_show_all(clip);
  return clip;
}

GtkWindowPeer::GtkWindowPeer(NativeWindow& window)
    : window_(window),
      toplevel_(GTK_WINDOW(gtk_window_new((window.style & kPopupWindow) ? GTK_WINDOW_POPUP
                                                                        : GTK_WINDOW_TOPLEVEL))) {
  g_object_ref(toplevel_);
  Peers()[&window_] = this;
  g_object_set_data(G_OBJECT(toplevel_), kNativeWindowKey, &window_);
  content_ = GTK_LAYOUT(gtk_layout_new(nullptr, nullptr));
  gtk_widget_set_hexpand(GTK_WIDGET(content_), TRUE);
  gtk_widget_set_vexpand(GTK_WIDGET(content_), TRUE);
  if (window_.style & kPopupWindow) {
    // Override-redirect: the window manager neither frames nor focuses it.
    gtk_window_set_type_hint(toplevel_, GDK_WINDOW_TYPE_HINT_COMBO);
    gtk_container_add(GTK_CONTAINER(toplevel_), GTK_WIDGET(content_));
  } else if (window_.style & kChildWindow) {
    // Floats over its parent alone (transient for it when shown); the parent's field
    // keeps the keyboard, also when the window is clicked.
    gtk_window_set_type_hint(toplevel_, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_skip_taskbar_hint(toplevel_, TRUE);
    gtk_window_set_focus_on_map(toplevel_, FALSE);
    gtk_window_set_accept_focus(toplevel_, FALSE);
    gtk_container_add(GTK_CONTAINER(toplevel_), GTK_WIDGET(content_));
  } else if (window_.style & kUtilityWindow) {
    gtk_window_set_type_hint(toplevel_, GDK_WINDOW_TYPE_HINT_UTILITY);
    gtk_window_set_skip_taskbar_hint(toplevel_, TRUE);
    // A panel floats over every document window, not only the one it was made over.
    gtk_window_set_keep_above(toplevel_, TRUE);
    gtk_container_add(GTK_CONTAINER(toplevel_), GTK_WIDGET(content_));
  } else if (!(window_.style & kTitledWindow)) {
    // A borderless window (a tip, a splash) is no document's: no menu bar of its own.
    gtk_container_add(GTK_CONTAINER(toplevel_), GTK_WIDGET(content_));
  } else if (window_.style & kDialogWindow) {
    // A form's dialog works for the window under it: no menu bar of its own.
    gtk_window_set_type_hint(toplevel_, GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_container_add(GTK_CONTAINER(toplevel_), GTK_WIDGET(content_));
  } else {
    // A titled window that cannot be minimised (one made while a modal form is up) is a
    // dialog to the window manager, which then offers no minimise button.
    if ((window_.style & kTitledWindow) && !(window_.style & kMiniaturizableWindow))
      gtk_window_set_type_hint(toplevel_, GDK_WINDOW_TYPE_HINT_DIALOG);
    GtkWidget* column = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    slot_ = GTK_BOX(gtk_box_new(GTK_ORIENTATION_VERTICAL, 0));
    gtk_box_pack_start(GTK_BOX(column), BarClip(GTK_WIDGET(slot_)), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(column), GTK_WIDGET(content_), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(toplevel_), column);
    gtk_widget_show(column);
    gtk_widget_show(GTK_WIDGET(slot_));
  }
  gtk_widget_show(GTK_WIDGET(content_));
  gtk_window_set_resizable(toplevel_, (window_.style & kResizableWindow) != 0);
  gtk_window_set_deletable(toplevel_, (window_.style & kClosableWindow) != 0);
  gtk_window_set_decorated(toplevel_, (window_.style & kTitledWindow) != 0);
  // A modal window's grab holds for the windows of its group: popups, child windows and tips
  // are each a group of their own, so that those of the modal window still take their
  // clicks (the native windows' filter refuses those of the windows behind).
  if ((window_.style & (kPopupWindow | kChildWindow)) || !(window_.style & kTitledWindow)) {
    GtkWindowGroup* group = gtk_window_group_new();
    gtk_window_group_add_window(group, toplevel_);
    g_object_unref(group);
  }
  // A window without a title bar (a tip) never takes the keyboard: the window it shows
  // beside stays the active one.
  if (!(window_.style & kTitledWindow)) {
    gtk_window_set_accept_focus(toplevel_, FALSE);
    gtk_window_set_focus_on_map(toplevel_, FALSE);
  }
  g_signal_connect(toplevel_, "delete-event", G_CALLBACK(OnDelete), this);
  g_signal_connect(toplevel_, "destroy", G_CALLBACK(OnDestroy), this);
  g_signal_connect(toplevel_, "configure-event", G_CALLBACK(OnConfigure), this);
  g_signal_connect(toplevel_, "focus-in-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(toplevel_, "focus-out-event", G_CALLBACK(OnFocus), this);
  g_signal_connect(content_, "size-allocate", G_CALLBACK(OnAllocate), this);
  gtk_widget_add_events(GTK_WIDGET(toplevel_), GDK_STRUCTURE_MASK | GDK_FOCUS_CHANGE_MASK);
  ConnectInputEvents(window_, GTK_WIDGET(toplevel_));
  GtkApplication* application = Application();
  if (application && !(window_.style & kPopupWindow)) gtk_application_add_window(application, toplevel_);
  if (gWindowMade) gWindowMade(window_, toplevel_, slot_);
  AttributesChanged();
  // A panel or dock may have changed the work areas since the monitors last changed.
  ReportScreens();
  Place();
}

GtkWindowPeer::~GtkWindowPeer() {
  Peers().erase(&window_);
  ForgetPresses(window_);
  if (placing_) g_source_remove(placing_);
  if (relayout_) g_source_remove(relayout_);
  g_signal_handlers_disconnect_by_data(toplevel_, this);
  g_signal_handlers_disconnect_by_data(toplevel_, &window_);
  g_signal_handlers_disconnect_by_data(content_, this);
  g_object_set_data(G_OBJECT(toplevel_), kNativeWindowKey, nullptr);
  if (!destroyed_) GiveFocusBack();
  if (!destroyed_) gtk_widget_destroy(GTK_WIDGET(toplevel_));
  g_object_unref(toplevel_);
}

int GtkWindowPeer::SlotHeight() const {
  if (!slot_) return 0;
  int minimum = 0, natural = 0;
  gtk_widget_get_preferred_height(GTK_WIDGET(slot_), &minimum, &natural);
  return std::max(minimum, natural);
}

FrameInsets GtkWindowPeer::Decorations() const {
  FrameInsets insets;
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(toplevel_));
  if (!gdkWindow || !gtk_widget_get_mapped(GTK_WIDGET(toplevel_))) {
    // The window manager tells its frame only once the window is up.
    if ((window_.style & kTitledWindow) && WindowManagerDrawsFrames())
      insets.top = NativeWindow::kTitleBarHeight;
    return insets;
  }
  GdkRectangle frame;
  int x = 0, y = 0;
  gdk_window_get_frame_extents(gdkWindow, &frame);
  gdk_window_get_origin(gdkWindow, &x, &y);
  insets.left = x - frame.x;
  insets.top = y - frame.y;
  insets.right = std::max(0, frame.x + frame.width - x - gdk_window_get_width(gdkWindow));
  insets.bottom = std::max(0, frame.y + frame.height - y - gdk_window_get_height(gdkWindow));
  return insets;
}

bool GtkWindowPeer::GetFrameInsets(FrameInsets* insets) const {
  *insets = Decorations();
  insets->top += SlotHeight();
  return true;
}

void GtkWindowPeer::ApplyGeometry() {
  // Sizes are the model's frame sizes; GTK's are the window's inside, menu bar included.
  int slot = SlotHeight();
  double title = (window_.style & kTitledWindow) ? NativeWindow::kTitleBarHeight : 0;
  GdkGeometry geometry{};
  int mask = GDK_HINT_MIN_SIZE | GDK_HINT_MAX_SIZE;
  auto clamp = [](double size) { return int(std::clamp(size, 1.0, 32767.0)); };
  geometry.min_width = clamp(window_.minWidth);
  geometry.min_height = clamp(window_.minHeight - title + slot);
  geometry.max_width = clamp(window_.maxWidth);
  geometry.max_height = clamp(window_.maxHeight - title + slot);
  if (window_.heightIncrement >= 1) {
    // No hook before a resize: the window manager keeps whole steps itself.
    mask |= GDK_HINT_RESIZE_INC | GDK_HINT_BASE_SIZE;
    geometry.width_inc = 1;
    geometry.height_inc = int(window_.heightIncrement);
    geometry.base_width = 0;
    geometry.base_height = int(window_.baseHeight) + slot;
  }
  gtk_window_set_geometry_hints(toplevel_, nullptr, &geometry, GdkWindowHints(mask));
}

void GtkWindowPeer::Place() {
  const NRect& content = window_.ContentRect();
  FrameInsets frame = Decorations();
  int left = int(frame.left), top = int(frame.top);
  int slot = SlotHeight();
  int width = std::max(1, int(std::lround(content.width)));
  int height = std::max(1, int(std::lround(content.height)));
  // A window the user cannot resize takes its size from its content's request.
  if (!(window_.style & kResizableWindow))
    gtk_widget_set_size_request(GTK_WIDGET(content_), width, height);
  gtk_window_resize(toplevel_, width, height + slot);
  gtk_window_move(toplevel_, int(std::lround(content.x)) - left,
                  int(std::lround(content.y)) - top - slot);
}

void GtkWindowPeer::FrameChanged() {
  Place();
}

void GtkWindowPeer::AttributesChanged() {
  std::string title = window_.documentEdited ? "*" + window_.title : window_.title;
  gtk_window_set_title(toplevel_, title.c_str());
  if (window_.modal && !gtk_window_get_transient_for(toplevel_))
    if (NativeWindow* behind = NativeWindow::KeyWindow(); behind && behind != &window_)
      if (GtkWindow* parent = ToplevelOf(*behind)) gtk_window_set_transient_for(toplevel_, parent);
  gtk_window_set_modal(toplevel_, window_.modal);
  ApplyGeometry();
}

void GtkWindowPeer::OrderChanged() {
  GtkWidget* widget = GTK_WIDGET(toplevel_);
  if (!window_.IsVisible()) {
    if (gtk_widget_get_visible(widget)) GiveFocusBack();
    gtk_widget_hide(widget);
    return;
  }
  if ((window_.style & kUtilityWindow) && !(window_.style & kChildWindow) && !gtk_widget_get_visible(widget)) {
    // A panel floats over the document window that is in front.
    for (NativeWindow* other : NativeWindow::OrderedWindows())
      if (!(other->style & kUtilityWindow) && ToplevelOf(*other)) {
        gtk_window_set_transient_for(toplevel_, ToplevelOf(*other));
        break;
      }
  }
  if ((window_.style & (kPopupWindow | kChildWindow)) && window_.parentWindow)
    if (GtkWindow* parent = ToplevelOf(*window_.parentWindow))
      gtk_window_set_transient_for(toplevel_, parent);
  if (!(window_.style & (kTitledWindow | kPopupWindow | kChildWindow)) && !gtk_widget_get_visible(widget))
    KeepOverModal();
  bool shown = gtk_widget_get_visible(widget);
  if (!shown) {
    AskWindowManagerAgain();
    Place();
    gtk_widget_show(widget);
  }
  if (window_.IsKey() && !gtk_window_is_active(toplevel_)) {
    gtk_window_present(toplevel_);
  } else if (shown) {
    // Restack behind the window the model has in front of this one.
    NativeWindow* above = nullptr;
    for (NativeWindow* other : NativeWindow::OrderedWindows()) {
      if (other == &window_) break;
      above = other;
    }
    GdkWindow* own = gtk_widget_get_window(widget);
    GtkWindow* aboveToplevel = above ? ToplevelOf(*above) : nullptr;
    GdkWindow* sibling = aboveToplevel ? gtk_widget_get_window(GTK_WIDGET(aboveToplevel)) : nullptr;
    if (own && sibling)
      gdk_window_restack(own, sibling, FALSE);
    else if (own)
      gdk_window_raise(own);
  }
}

// Raises the window and gives it the keyboard now, not at the last input's time: the focus
// may have moved since, and a focus older than its last move is refused.
void FocusNow(GtkWindow* window) {
  GdkWindow* shown = window ? gtk_widget_get_window(GTK_WIDGET(window)) : nullptr;
  if (!shown) return;
  gdk_window_raise(shown);
  gdk_window_focus(shown, GDK_CURRENT_TIME);
}

void GtkWindowPeer::KeepOverModal() {
  NativeWindow* modal = NativeWindow::ModalWindow();
  GtkWindow* parent = modal && modal != &window_ ? ToplevelOf(*modal) : nullptr;
  if (!parent) return;
  gtk_window_set_transient_for(toplevel_, parent);
  gtk_window_set_keep_above(toplevel_, TRUE);
}

void GtkWindowPeer::GiveFocusBack() {
  if (!window_.modal || !gtk_window_is_active(toplevel_)) return;
  GtkWindow* parent = gtk_window_get_transient_for(toplevel_);
  if (!parent || !gtk_widget_get_visible(GTK_WIDGET(parent))) return;
  // A window the modal one opened as it ended keeps the keyboard it was given.
  if (NativeWindow* key = NativeWindow::KeyWindow(); key && key != &window_ && ToplevelOf(*key) != parent) return;
  // At the last input's time: a window shown after this one goes takes the focus after it.
  gtk_window_present(parent);
}

void GtkWindowPeer::DisplayIfNeeded() {
  if (GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(toplevel_))) {
    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    gdk_window_process_updates(gdkWindow, TRUE);
    G_GNUC_END_IGNORE_DEPRECATIONS
  }
}

gboolean GtkWindowPeer::OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* peer = static_cast<GtkWindowPeer*>(data);
  // The window goes only when the program says: the client may refuse.
  Guarded([&] { peer->window_.PerformClose(); });
  return TRUE;
}

void GtkWindowPeer::OnDestroy(GtkWidget*, gpointer data) {
  auto* peer = static_cast<GtkWindowPeer*>(data);
  // Destroyed by the toolkit, not through the program: the native window goes with its
  // toplevel, and its client hears of it once.
  peer->destroyed_ = true;
  NativeWindow* window = &peer->window_;
  Guarded([&] { delete window; });  // deletes this peer too
}

void GtkWindowPeer::OnAllocate(GtkWidget*, GdkRectangle* allocation, gpointer data) {
  auto* peer = static_cast<GtkWindowPeer*>(data);
  NativeWindow& window = peer->window_;
  double width = allocation->width, height = allocation->height;
  const NRect& content = window.ContentRect();
  if (width == content.width && height == content.height) return;
  if (!gtk_widget_get_mapped(GTK_WIDGET(peer->toplevel_))) return;
  // The toolkit resized the window: the client validates the new size after the fact.
  Guarded([&] {
    NRect accepted = {content.x, content.y, width, height};
    if (window.client) accepted = window.client->WillResize(accepted);
    accepted.width = std::round(accepted.width);
    accepted.height = std::round(accepted.height);
    window.UserResized(accepted.width, accepted.height);
    // The panes moved and resized meanwhile asked for places GTK does not give while it
    // allocates: the content is laid out again once this allocation is done.
    if (!peer->relayout_) peer->relayout_ = g_idle_add(RelayoutNow, peer);
    // GTK takes no new size while it allocates this one.
    if (accepted.width != width || accepted.height != height) peer->PlaceLater();
  });
}

gboolean GtkWindowPeer::RelayoutNow(gpointer data) {
  auto* peer = static_cast<GtkWindowPeer*>(data);
  peer->relayout_ = 0;
  gtk_widget_queue_resize(GTK_WIDGET(peer->content_));
  return G_SOURCE_REMOVE;
}

void GtkWindowPeer::PlaceLater() {
  if (!placing_) placing_ = g_idle_add(PlaceNow, this);
}

gboolean GtkWindowPeer::PlaceNow(gpointer data) {
  auto* peer = static_cast<GtkWindowPeer*>(data);
  peer->placing_ = 0;
  peer->Place();
  return G_SOURCE_REMOVE;
}

gboolean GtkWindowPeer::OnConfigure(GtkWidget*, GdkEventConfigure*, gpointer data) {
  auto* peer = static_cast<GtkWindowPeer*>(data);
  GdkWindow* origin = ContentOriginWindow(peer->window_);
  if (!origin || !gtk_widget_get_mapped(GTK_WIDGET(peer->toplevel_))) return FALSE;
  int x = 0, y = 0;
  gdk_window_get_origin(origin, &x, &y);
  const NRect& content = peer->window_.ContentRect();
  if (x != content.x || y != content.y) peer->window_.UserMoved({double(x), double(y)});
  return FALSE;
}

gboolean GtkWindowPeer::OnFocus(GtkWidget*, GdkEventFocus* e, gpointer data) {
  auto* peer = static_cast<GtkWindowPeer*>(data);
  Guarded([&] {
    if (e->in) {
      if (gDeactivation) g_source_remove(gDeactivation);
      gDeactivation = 0;
      // A window behind a modal one never becomes key: the focus goes back to the modal window
      // (without a window manager nothing else keeps it there).
      if (!peer->window_.TakesInputWhileModal()) {
        FocusNow(ToplevelOf(*NativeWindow::ModalWindow()));
        return;
      }
      NativeWindow::SetKeyFromToolkit(&peer->window_);
      QSApplication::Shared().Activate();
    } else {
      // A pop-up's menu, a context menu or the menu bar takes the keyboard with a grab of
      // our own: the window stays main while it is up, or its controls would be dimmed and
      // the choice made in the menu dropped.
      GtkWidget* grab = gtk_grab_get_current();
      if (grab != nullptr && GTK_IS_MENU_SHELL(grab)) return;
      NativeWindow::FocusLeftFromToolkit(&peer->window_);
      if (!gDeactivation) gDeactivation = g_idle_add(DeactivateWhenNoneActive, nullptr);
    }
  });
  return FALSE;
}

class GtkWindowSystem : public WindowSystem {
 public:
  std::unique_ptr<WindowPeer> MakeWindowPeer(NativeWindow& window) override {
    return std::make_unique<GtkWindowPeer>(window);
  }
  std::unique_ptr<ViewPeer> MakeViewPeer(NativeView& view) override {
    return MakeGtkViewPeer(view);
  }
};

GtkWindowPeer* PeerOf(const NativeWindow& window) {
  auto found = Peers().find(&window);
  return found == Peers().end() ? nullptr : found->second;
}

}  // namespace

void InstallWindowSystem() {
  static GtkWindowSystem system;
  SetWindowSystem(&system);
  InstallStyle();
  InstallCursors();
  InstallTracking();
}

GtkWindow* ToplevelOf(const NativeWindow& window) {
  GtkWindowPeer* peer = PeerOf(window);
  return peer ? peer->Toplevel() : nullptr;
}

NativeWindow* WindowOf(GtkWindow* toplevel) {
  if (!toplevel) return nullptr;
  return static_cast<NativeWindow*>(g_object_get_data(G_OBJECT(toplevel), kNativeWindowKey));
}

GtkLayout* ContentLayoutOf(const NativeWindow& window) {
  GtkWindowPeer* peer = PeerOf(window);
  return peer ? peer->Content() : nullptr;
}

GdkWindow* ContentOriginWindow(const NativeWindow& window) {
  GtkLayout* layout = ContentLayoutOf(window);
  return layout ? gtk_layout_get_bin_window(layout) : nullptr;
}

bool ContentPoint(const NativeWindow& window, GdkWindow* eventWindow, double x, double y,
                  double rootX, double rootY, NPoint* point) {
  GdkWindow* target = ContentOriginWindow(window);
  if (!target) return false;
  for (GdkWindow* at = eventWindow; at; at = gdk_window_get_parent(at)) {
    if (at == target) {
      *point = {x, y};
      return true;
    }
    if (gdk_window_get_window_type(at) != GDK_WINDOW_CHILD) break;
    int dx = 0, dy = 0;
    gdk_window_get_position(at, &dx, &dy);
    x += dx;
    y += dy;
  }
  // Not inside the content (the menu bar, or a grab on the toplevel): from the screen.
  int ox = 0, oy = 0;
  gdk_window_get_origin(target, &ox, &oy);
  *point = {rootX - ox, rootY - oy};
  const NRect& content = window.ContentRect();
  return point->x >= 0 && point->y >= 0 && point->x < content.width && point->y < content.height;
}

bool WriteWindowPNG(const NativeWindow& window, const std::string& path) {
  GtkLayout* layout = ContentLayoutOf(window);
  if (!layout || !gtk_widget_get_mapped(GTK_WIDGET(layout))) return false;
  if (window.Peer()) window.Peer()->DisplayIfNeeded();
  while (gtk_events_pending()) gtk_main_iteration_do(FALSE);
  if (window.Peer()) window.Peer()->DisplayIfNeeded();
  gdk_display_sync(gdk_display_get_default());
  GdkWindow* gdkWindow = gtk_widget_get_window(GTK_WIDGET(layout));
  int width = gtk_widget_get_allocated_width(GTK_WIDGET(layout));
  int height = gtk_widget_get_allocated_height(GTK_WIDGET(layout));
  GdkPixbuf* pixels = gdk_pixbuf_get_from_window(gdkWindow, 0, 0, width, height);
  if (!pixels) return false;
  bool written = gdk_pixbuf_save(pixels, path.c_str(), "png", nullptr, nullptr);
  g_object_unref(pixels);
  return written;
}

}  // namespace platform::gtk
