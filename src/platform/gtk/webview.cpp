// Web views as WebKitWebView widgets. Pages may not read local files, and every
// navigation is put to the view's owner: one it refuses is ignored. Redirects of a load
// already let through go ahead. Only this file of the backend uses WebKit.
#include <webkit2/webkit2.h>

#include <string>

#include "platform/gtk/gtkinternal.h"
#include "platform/webview.h"

namespace platform::gtk {

namespace {

// The box comes back with a floating reference, which the WidgetPeer constructor sinks. The web
// view is its only child, and FirstChild relies on that to find it again.
GtkWidget* MakeWebWidget() {
  WebKitSettings* settings = webkit_settings_new_with_settings(
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
      nullptr);
  GtkWidget* web = webkit_web_view_new_with_settings(settings);
  // The web view holds its own reference to the settings, so only the one from their creation is
  // dropped here.
  g_object_unref(settings);
  // A box round the page draws the border of a bordered view.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_box_pack_start(GTK_BOX(box), web, TRUE, TRUE, 0);
  gtk_widget_show(web);
  // The page takes its keys before the window (events.cpp).
  g_object_set_data(G_OBJECT(web), "qs-keys-first", GINT_TO_POINTER(1));
  return box;
}

class WebPeer : public WidgetPeer, public WebViewPeer {
 public:
  // The base constructor takes and places the box first, so web_ can only be looked up in the
  // body. The policy handler is connected before the first load, so that load is put to the owner
  // as well.
  explicit WebPeer(NativeWebView& view) : WidgetPeer(view, MakeWebWidget()) {
    web_ = WEBKIT_WEB_VIEW(FirstChild());
    g_signal_connect(web_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    BorderChanged();
    // A request made before this peer existed is loaded now; a serial of 0 means there is none to
    // load.
    if (view.LastRequest().serial) Load(view.LastRequest());
  }
  // The handler goes first, so that stopping the load cannot call back into a peer being
  // destroyed. The base destructor then takes the box out of its layout.
  ~WebPeer() override {
    g_signal_handlers_disconnect_by_data(web_, this);
    webkit_web_view_stop_loading(web_);
  }

  void Load(const NativeWebView::Request& request) override {
    if (request.isHTML)
      webkit_web_view_load_html(web_, request.html.c_str(),
                                request.baseURL.empty() ? nullptr : request.baseURL.c_str());
    else
      webkit_web_view_load_uri(web_, request.url.c_str());
  }

  // WebKit gives null until something has been loaded, and a std::string must not be built from
  // null.
  std::string CurrentURL() override {
    const gchar* uri = webkit_web_view_get_uri(web_);
    return uri ? uri : "";
  }

  // The style rule is added once for the whole screen and serves the box of each web view; after
  // that only the CSS class on this view's own box is switched.
  void BorderChanged() override {
    static bool styled = false;
    if (!styled) {
      GtkCssProvider* provider = gtk_css_provider_new();
      gtk_css_provider_load_from_data(provider, "box.qs-web-border { border: 1px solid #d3d3d3; }",
                                      -1, nullptr);
      gtk_style_context_add_provider_for_screen(gdk_screen_get_default(),
                                                GTK_STYLE_PROVIDER(provider),
                                                GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
      g_object_unref(provider);
      styled = true;
    }
    GtkStyleContext* style = gtk_widget_get_style_context(widget_);
    if (static_cast<NativeWebView&>(view_).Bordered())
      gtk_style_context_add_class(style, "qs-web-border");
    else
      gtk_style_context_remove_class(style, "qs-web-border");
  }

 private:
  GtkWidget* FirstChild() const {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget_));
    GtkWidget* first = children ? GTK_WIDGET(children->data) : nullptr;
    // The list is the caller's to free, but the widgets in it still belong to the box.
    g_list_free(children);
    return first;
  }

  // Returning TRUE tells WebKit the decision was made here, FALSE leaves it to WebKit's default.
  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;  // responses: WebKit's own choice
    auto* peer = static_cast<WebPeer*>(data);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (webkit_navigation_action_is_redirect(action)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    WebKitURIRequest* request = webkit_navigation_action_get_request(action);
    const gchar* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
    WebKitNavigationType how = webkit_navigation_action_get_navigation_type(action);
    // A submitted form counts as a clicked link for the owner, while a script setting the location
    // or a load started by the program arrives as Other.
    bool followed = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                    how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                    how == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                    how == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
    // Stays false unless the owner's answer is actually assigned, so a call that ends early
    // refuses the navigation.
    bool allowed = false;
    auto& view = static_cast<NativeWebView&>(peer->view_);
    NavigationKind kind = followed ? NavigationKind::LinkClicked : NavigationKind::Other;
    Guarded([&] { allowed = view.DecideNavigation(uri ? uri : "", kind); });
    // A link aimed at a new window is put to the owner as LinkClicked, but even a yes ends in
    // ignore: no second web view is made and this page stays as it is.
    if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
      webkit_policy_decision_use(decision);
    else
      webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  // Borrowed: the box owns the web view, and the reference the base class holds on the box keeps
  // both alive through this destructor.
  WebKitWebView* web_ = nullptr;
};

}  // namespace

std::unique_ptr<ViewPeer> MakeWebViewPeer(NativeWebView& view) {
  return std::make_unique<WebPeer>(view);
}

}  // namespace platform::gtk
