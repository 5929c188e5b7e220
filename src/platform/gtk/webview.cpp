// Web views as WebKitWebView widgets. Pages may not read local files, and every
// navigation is put to the view's owner: one it refuses is ignored. Redirects of a load
// already let through go ahead. Only this file of the backend uses WebKit.
//
// WebKit, and the hundred-odd libraries it brings, is loaded when the first web view is
// made rather than at every start of the program: most runs show no page, and loading it
// is most of what a start costs. Its header gives the types; the calls go through
// pointers looked up once.
#include <dlfcn.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <string>

#include "platform/gtk/gtkinternal.h"
#include "platform/webview.h"

namespace platform::gtk {

namespace {

// The library's run-time name (its soname), the one the development package links to.
constexpr const char* kWebKitLibrary = "libwebkit2gtk-4.1.so.0";

struct WebKitCalls {
  decltype(&webkit_settings_new_with_settings) settingsNew = nullptr;
  decltype(&webkit_web_view_new_with_settings) viewNew = nullptr;
  decltype(&webkit_web_view_stop_loading) stopLoading = nullptr;
  decltype(&webkit_web_view_load_html) loadHTML = nullptr;
  decltype(&webkit_web_view_load_uri) loadURI = nullptr;
  decltype(&webkit_web_view_get_uri) currentURI = nullptr;
  decltype(&webkit_navigation_policy_decision_get_navigation_action) navigationAction = nullptr;
  decltype(&webkit_navigation_action_is_redirect) isRedirect = nullptr;
  decltype(&webkit_navigation_action_get_request) request = nullptr;
  decltype(&webkit_navigation_action_get_navigation_type) navigationType = nullptr;
  decltype(&webkit_uri_request_get_uri) requestURI = nullptr;
  decltype(&webkit_policy_decision_use) use = nullptr;
  decltype(&webkit_policy_decision_ignore) ignore = nullptr;
};

template <typename Function>
bool Bind(void* library, const char* name, Function& to) {
  to = reinterpret_cast<Function>(dlsym(library, name));
  return to != nullptr;
}

// WebKit's calls, or null where the library cannot be loaded (the view then stays empty).
const WebKitCalls* WebKit() {
  static const WebKitCalls* const calls = []() -> const WebKitCalls* {
    void* library = dlopen(kWebKitLibrary, RTLD_NOW | RTLD_LOCAL);
    static WebKitCalls loaded;
    bool bound = library != nullptr && Bind(library, "webkit_settings_new_with_settings", loaded.settingsNew) &&
                 Bind(library, "webkit_web_view_new_with_settings", loaded.viewNew) &&
                 Bind(library, "webkit_web_view_stop_loading", loaded.stopLoading) &&
                 Bind(library, "webkit_web_view_load_html", loaded.loadHTML) &&
                 Bind(library, "webkit_web_view_load_uri", loaded.loadURI) &&
                 Bind(library, "webkit_web_view_get_uri", loaded.currentURI) &&
                 Bind(library, "webkit_navigation_policy_decision_get_navigation_action",
                      loaded.navigationAction) &&
                 Bind(library, "webkit_navigation_action_is_redirect", loaded.isRedirect) &&
                 Bind(library, "webkit_navigation_action_get_request", loaded.request) &&
                 Bind(library, "webkit_navigation_action_get_navigation_type", loaded.navigationType) &&
                 Bind(library, "webkit_uri_request_get_uri", loaded.requestURI) &&
                 Bind(library, "webkit_policy_decision_use", loaded.use) &&
                 Bind(library, "webkit_policy_decision_ignore", loaded.ignore);
    if (bound) return &loaded;
    std::fprintf(stderr, "quillstack: web pages cannot be shown: %s\n",
                 library == nullptr ? dlerror() : "WebKit lacks a call this program uses");
    return nullptr;
  }();
  return calls;
}

GtkWidget* MakeWebWidget() {
  // A box round the page draws the border of a bordered view.
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  const WebKitCalls* webkit = WebKit();
  if (webkit == nullptr) return box;
  WebKitSettings* settings = webkit->settingsNew(
      "allow-file-access-from-file-urls", FALSE, "allow-universal-access-from-file-urls", FALSE,
      "javascript-can-open-windows-automatically", FALSE, "enable-developer-extras", FALSE,
      nullptr);
  GtkWidget* web = webkit->viewNew(settings);
  g_object_unref(settings);
  gtk_box_pack_start(GTK_BOX(box), web, TRUE, TRUE, 0);
  gtk_widget_show(web);
  // The page takes its keys before the window (events.cpp).
  g_object_set_data(G_OBJECT(web), "qs-keys-first", GINT_TO_POINTER(1));
  return box;
}

class WebPeer : public WidgetPeer, public WebViewPeer {
 public:
  explicit WebPeer(NativeWebView& view) : WidgetPeer(view, MakeWebWidget()) {
    // The box's only child is the page, made by WebKit's own call.
    web_ = reinterpret_cast<WebKitWebView*>(FirstChild());
    if (web_ != nullptr) g_signal_connect(web_, "decide-policy", G_CALLBACK(OnDecidePolicy), this);
    BorderChanged();
    if (view.LastRequest().serial) Load(view.LastRequest());
  }
  ~WebPeer() override {
    if (web_ == nullptr) return;
    g_signal_handlers_disconnect_by_data(web_, this);
    WebKit()->stopLoading(web_);
  }

  void Load(const NativeWebView::Request& request) override {
    if (web_ == nullptr) return;
    if (request.isHTML)
      WebKit()->loadHTML(web_, request.html.c_str(),
                         request.baseURL.empty() ? nullptr : request.baseURL.c_str());
    else
      WebKit()->loadURI(web_, request.url.c_str());
  }

  std::string CurrentURL() override {
    const gchar* uri = web_ != nullptr ? WebKit()->currentURI(web_) : nullptr;
    return uri ? uri : "";
  }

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
    g_list_free(children);
    return first;
  }

  static gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision,
                                 WebKitPolicyDecisionType type, gpointer data) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)
      return FALSE;  // responses: WebKit's own choice
    auto* peer = static_cast<WebPeer*>(data);
    const WebKitCalls* webkit = WebKit();
    // Both kinds asked about here are navigation decisions.
    WebKitNavigationAction* action =
        webkit->navigationAction(reinterpret_cast<WebKitNavigationPolicyDecision*>(decision));
    if (webkit->isRedirect(action)) {
      webkit->use(decision);
      return TRUE;
    }
    WebKitURIRequest* request = webkit->request(action);
    const gchar* uri = request ? webkit->requestURI(request) : nullptr;
    WebKitNavigationType how = webkit->navigationType(action);
    bool followed = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION ||
                    how == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED ||
                    how == WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED ||
                    how == WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED;
    bool allowed = false;
    auto& view = static_cast<NativeWebView&>(peer->view_);
    NavigationKind kind = followed ? NavigationKind::LinkClicked : NavigationKind::Other;
    Guarded([&] { allowed = view.DecideNavigation(uri ? uri : "", kind); });
    if (allowed && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION)
      webkit->use(decision);
    else
      webkit->ignore(decision);
    return TRUE;
  }

  WebKitWebView* web_ = nullptr;
};

}  // namespace

std::unique_ptr<ViewPeer> MakeWebViewPeer(NativeWebView& view) {
  return std::make_unique<WebPeer>(view);
}

}  // namespace platform::gtk
