// The pane kinds under GTK on the fixture form: a Control-arrow and a click on a tab, and a
// click on the slider, each reach the form as the item's message; the form passes the
// layout check as GTK lays its real widgets out, and leaves a PNG. The web view shows the
// form's HTML through WebKit, answers the address being loaded, sends a followed https
// link to the user's browser and refuses a file: link.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "foundation/core/log.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/panes_fixture.h"
#include "framework/forms/slider.h"
#include "framework/forms/webview.h"
#include "framework/forms/xtabs.h"
#include "gui/framework/layout_faults.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/themedraw.h"
#include "platform/webview.h"

namespace qs_test {
namespace panes_gui_test {
namespace {

enum : guint16 { kXLeft = 113, kXRight = 114 };

class HitForm : public CForm {
 public:
  void ItemHit(int16_t item) override { hits.push_back(item); }
  std::vector<int16_t> hits;
};

// A click at a point of a widget, put on the input window GTK gave the owner (the
// notebook's tabs, the scale's track) as the X server would send it.
void ClickWidget(GtkWidget* owner, GtkWidget* at, double x, double y) {
  GdkWindow* input = gtk_widget_get_window(owner);
  GList* children = gdk_window_get_children(input);
  for (GList* each = children; each; each = each->next) {
    gpointer user = nullptr;
    gdk_window_get_user_data(GDK_WINDOW(each->data), &user);
    if (user == owner) input = GDK_WINDOW(each->data);
  }
  g_list_free(children);
  GtkAllocation allocation;
  gtk_widget_get_allocation(at, &allocation);
  int ox = 0, oy = 0, ix = 0, iy = 0;
  gdk_window_get_origin(gtk_widget_get_window(at), &ox, &oy);
  gdk_window_get_origin(input, &ix, &iy);
  if (!gtk_widget_get_has_window(at)) {
    ox += allocation.x;
    oy += allocation.y;
  }
  gw::Click(input, ox + x - ix, oy + y - iy);
}

WebKitWebView* WebWidgetOf(CWebView* view);
bool ShowsPage(WebKitWebView* web, const char* title);

class PanesGui : public PanesFormTest {
 protected:
  static void SetUpTestSuite() {
    // WebKit's own sandbox cannot start inside the test container; the program keeps it.
    setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", 1);
    // Xvfb has no GPU buffers to share: WebKit paints through shared memory instead.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
    ASSERT_TRUE(platform::gtk::Install()) << "no X display";
  }
  HitForm* OpenShown() {
    gFormTemplateTable = PanesFormTemplates();
    HitForm* form = Open<HitForm>(kPanesForm);
    if (form) {
      EXPECT_TRUE(gw::ShowAndWait(*form->xwindow->nativeWindow));
    }
    return form;
  }
  static GtkWidget* WidgetOfItem(CForm* form, int16_t item) {
    CPane* pane = form->GetPane(item, 0);
    return pane && pane->nativeView ? gw::WidgetOf(*pane->nativeView) : nullptr;
  }
};

GtkWidget* FirstChildOf(GtkWidget* container) {
  GList* children = gtk_container_get_children(GTK_CONTAINER(container));
  GtkWidget* first = children ? GTK_WIDGET(children->data) : nullptr;
  g_list_free(children);
  return first;
}

GtkWidget* NotebookOf(GtkWidget* overlay) {
  return GTK_IS_BIN(overlay) ? gtk_bin_get_child(GTK_BIN(overlay)) : nullptr;
}

TEST_F(PanesGui, TabsAndTheSliderSendTheirItemMessagesFromTheUsersKeysAndClicks) {
  HitForm* form = OpenShown();
  ASSERT_NE(form, nullptr);
  platform::NativeWindow& native = *form->xwindow->nativeWindow;
  auto* tabs = static_cast<CTabControl*>(form->GetPane(1, kItemTabControl));
  GtkWidget* notebook = NotebookOf(WidgetOfItem(form, 1));
  ASSERT_TRUE(notebook && GTK_IS_NOTEBOOK(notebook));

  gw::PutKey(native, kXRight, GDK_KEY_Right, GDK_CONTROL_MASK);
  gw::PutKey(native, kXRight, GDK_KEY_Right, GDK_CONTROL_MASK, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return form->hits.size() == 1; }));
  EXPECT_EQ(tabs->GetValue(), 2);
  EXPECT_EQ(gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook)), 1);
  gw::PutKey(native, kXLeft, GDK_KEY_Left, GDK_CONTROL_MASK);
  gw::PutKey(native, kXLeft, GDK_KEY_Left, GDK_CONTROL_MASK, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return form->hits.size() == 2; }));
  EXPECT_EQ(tabs->GetValue(), 1);

  // A click on the third tab's label.
  GtkWidget* third = gtk_notebook_get_tab_label(
      GTK_NOTEBOOK(notebook), gtk_notebook_get_nth_page(GTK_NOTEBOOK(notebook), 2));
  ClickWidget(notebook, third, gtk_widget_get_allocated_width(third) / 2.0,
              gtk_widget_get_allocated_height(third) / 2.0);
  ASSERT_TRUE(gw::PumpUntil([&] { return form->hits.size() == 3; }));
  EXPECT_EQ(tabs->GetValue(), 3);
  EXPECT_EQ(form->GetFieldString(1), "Notes");
  EXPECT_EQ(form->hits, (std::vector<int16_t>{1, 1, 1}));

  // Back to the first tab, where the slider lies; a click 60% along its track.
  form->SelectTab(1, 1);
  gw::PumpFor(50);
  GtkWidget* scale = WidgetOfItem(form, 2);
  ASSERT_TRUE(scale && GTK_IS_SCALE(scale));
  size_t before = form->hits.size();
  ClickWidget(scale, scale, gtk_widget_get_allocated_width(scale) * 0.6,
              gtk_widget_get_allocated_height(scale) / 2.0);
  ASSERT_TRUE(gw::PumpUntil([&] { return form->hits.size() > before; }));
  EXPECT_EQ(form->hits.back(), 2);
  auto* slider = static_cast<CSlider*>(form->GetPane(2, kItemSlider));
  double value = slider->NativeControlView()->Value();
  EXPECT_DOUBLE_EQ(value, slider->NativeControlView()->NearestTickValue(value)) << "on a mark";
  EXPECT_GT(slider->GetValue(), 0);
  form->Dispose();
  gw::PumpFor(20);
}

TEST_F(PanesGui, TheFixtureFormPassesTheLayoutCheckWithItsRealWidgetsAndLeavesAPicture) {
  HitForm* form = OpenShown();
  ASSERT_NE(form, nullptr);
  platform::NativeWindow& native = *form->xwindow->nativeWindow;
  auto* web = static_cast<CWebView*>(form->GetPane(4, kItemWebView));
  EXPECT_TRUE(ShowsPage(WebWidgetOf(web), "Panes"));
  FormTemplate formTemplate{};
  const BuiltInFormTemplate* entry = FindFormTemplateIn(PanesFormTemplates(), kPanesForm);
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  // Every item has a widget on the screen (pictures draw in drawing areas), and the tab
  // control's labels fit it.
  EXPECT_EQ(SettledAllocationFaults(*form, formTemplate, native), std::vector<std::string>{});
  std::string png = gw::OutputPath("form_140_panes.png");
  // The page's heading shows in the web view's part of the picture, once the web process
  // has painted it (a loaded machine paints a while after the load ends).
  int dark = 0;
  gw::PumpUntil([&] {
    EXPECT_TRUE(platform::gtk::WriteWindowPNG(native, png)) << png;
    GdkPixbuf* shot = gdk_pixbuf_new_from_file(png.c_str(), nullptr);
    if (!shot) return false;
    dark = 0;
    GtkAllocation page;
    gtk_widget_get_allocation(WidgetOfItem(form, 4), &page);
    for (int y = page.y; y < page.y + page.height && y < gdk_pixbuf_get_height(shot); ++y)
      for (int x = page.x; x < page.x + page.width && x < gdk_pixbuf_get_width(shot); ++x) {
        const guchar* p = gdk_pixbuf_get_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                          x * gdk_pixbuf_get_n_channels(shot);
        dark += p[0] < 64 && p[1] < 64 && p[2] < 64;
      }
    g_object_unref(shot);
    if (dark <= 100) g_usleep(100'000);
    return dark > 100;
  });
  EXPECT_GT(dark, 100) << "the page's text";
  form->Dispose();
  gw::PumpFor(20);
}

WebKitWebView* WebWidgetOf(CWebView* view) {
  GtkWidget* box = view->nativeView ? gw::WidgetOf(*view->nativeView) : nullptr;
  GtkWidget* web = box ? FirstChildOf(box) : nullptr;
  return web && WEBKIT_IS_WEB_VIEW(web) ? WEBKIT_WEB_VIEW(web) : nullptr;
}

// Waits until the page with this title has loaded.
bool ShowsPage(WebKitWebView* web, const char* title) {
  return gw::PumpUntil(
      [&] {
        const gchar* shown = webkit_web_view_get_title(web);
        return !webkit_web_view_is_loading(web) && shown && std::string(shown) == title;
      },
      60000);  // a loaded machine is slow to start WebKit's web process
}

TEST_F(PanesGui, TheWebViewShowsItsHTMLAndAnswersTheAddressItIsLoading) {
  HitForm* form = OpenShown();
  ASSERT_NE(form, nullptr);
  auto* view = static_cast<CWebView*>(form->GetPane(4, kItemWebView));
  WebKitWebView* web = WebWidgetOf(view);
  ASSERT_NE(web, nullptr);
  ASSERT_TRUE(ShowsPage(web, "Panes"));
  EXPECT_EQ(view->pendingLoads, 0) << "the HTML's load was let through";

  // A server that takes the connection and never answers: the page stays loading.
  int listener = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 4), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/slow page.html";
  std::string encoded =
      "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/slow%20page.html";
  view->LoadURL(url);
  EXPECT_EQ(view->GetCurrentURL(), encoded);
  gw::PumpFor(300);
  EXPECT_TRUE(webkit_web_view_is_loading(web));
  EXPECT_EQ(form->GetFieldString(4), encoded);
  EXPECT_TRUE(Launched().empty());
  webkit_web_view_stop_loading(web);
  close(listener);
  form->Dispose();
  gw::PumpFor(20);
}

TEST_F(PanesGui, AClickedHttpsLinkGoesToTheBrowserAndAFileLinkIsRefused) {
  HitForm* form = OpenShown();
  ASSERT_NE(form, nullptr);
  auto* view = static_cast<CWebView*>(form->GetPane(4, kItemWebView));
  WebKitWebView* web = WebWidgetOf(view);
  ASSERT_NE(web, nullptr);
  view->LoadHTML(
      "<html><head><title>Links</title><style>body{margin:0} a{position:absolute;left:0;"
      "width:200px;height:40px;display:block;background:#ddf}</style></head><body>"
      "<a id=out style='top:0' href='https://example.com/outside'>Outside</a>"
      "<a id=local style='top:50px' href='file:///etc/hostname'>Local</a></body></html>",
      "");
  ASSERT_TRUE(ShowsPage(web, "Links"));
  gw::PumpFor(300);
  GdkWindow* page = gtk_widget_get_window(GTK_WIDGET(web));
  GtkAllocation at;
  gtk_widget_get_allocation(GTK_WIDGET(web), &at);
  double dx = gtk_widget_get_has_window(GTK_WIDGET(web)) ? 0 : at.x;
  double dy = gtk_widget_get_has_window(GTK_WIDGET(web)) ? 0 : at.y;
  gw::WarpTo(page, dx + 20, dy + 20);
  gw::PumpFor(100);
  gw::Click(page, dx + 20, dy + 20);
  ASSERT_TRUE(gw::PumpUntil([] { return !Launched().empty(); }, 60000));
  EXPECT_EQ(Launched(), std::vector<std::string>{"https://example.com/outside"});

  gw::WarpTo(page, dx + 20, dy + 70);
  gw::PumpFor(100);
  gw::Click(page, dx + 20, dy + 70);
  gw::PumpFor(1500);
  EXPECT_EQ(Launched().size(), 1u) << "a file: link never leaves";
  EXPECT_EQ(view->GetCurrentURL(), "about:blank") << "and the page stays";
  EXPECT_STREQ(webkit_web_view_get_title(web), "Links");
  form->Dispose();
  gw::PumpFor(20);
}

// A focused web view takes its keys first: Control-A selects the page and Control-C
// copies the selection to the clipboard.
TEST_F(PanesGui, AFocusedWebViewTakesItsOwnKeys) {
  HitForm* form = OpenShown();
  ASSERT_NE(form, nullptr);
  platform::NativeWindow& native = *form->xwindow->nativeWindow;
  auto* view = static_cast<CWebView*>(form->GetPane(4, kItemWebView));
  WebKitWebView* web = WebWidgetOf(view);
  ASSERT_NE(web, nullptr);
  view->LoadHTML("<html><head><title>Copy</title></head><body>Paid in full</body></html>", "");
  ASSERT_TRUE(ShowsPage(web, "Copy"));
  gw::PumpFor(300);
  gtk_widget_grab_focus(GTK_WIDGET(web));
  gw::PumpFor(50);
  GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
  gtk_clipboard_set_text(clipboard, "before", -1);
  for (auto [code, keyval] : {std::pair<guint16, guint>{38, GDK_KEY_a}, {54, GDK_KEY_c}}) {
    gw::PutKey(native, code, keyval, GDK_CONTROL_MASK);
    gw::PutKey(native, code, keyval, GDK_CONTROL_MASK, false);
    gw::PumpFor(300);
  }
  std::string copied;
  EXPECT_TRUE(gw::PumpUntil([&] {
    gchar* text = gtk_clipboard_wait_for_text(clipboard);
    copied = text ? text : "";
    g_free(text);
    return copied == "Paid in full";
  }, 5000)) << copied;
  form->Dispose();
  gw::PumpFor(20);
}

// The theme's check box: drawn inside its square, and an on box differs from an off one.
TEST_F(PanesGui, TheThemeDrawsListCellCheckBoxesInTheirSquare) {
  auto render = [](int value) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 60, 40);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    platform::DrawThemeCheckBox(cr, {20, 10, 16, 16}, value, false);
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    std::vector<uint32_t> pixels;
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < 40; ++y)
      for (int x = 0; x < 60; ++x)
        pixels.push_back(
            *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(surface) + x * 4));
    cairo_surface_destroy(surface);
    return pixels;
  };
  std::vector<uint32_t> off = render(0), on = render(1);
  int changedOutside = 0, differing = 0;
  for (int y = 0; y < 40; ++y)
    for (int x = 0; x < 60; ++x) {
      bool inside = x >= 18 && x < 38 && y >= 8 && y < 28;  // the theme may shade a pixel out
      uint32_t white = 0xFFFFFFFF;
      if (!inside) changedOutside += on[size_t(y * 60 + x)] != white;
      differing += on[size_t(y * 60 + x)] != off[size_t(y * 60 + x)];
    }
  EXPECT_EQ(changedOutside, 0);
  EXPECT_GT(differing, 10) << "the check shows";
}

}  // namespace
}  // namespace panes_gui_test
}  // namespace qs_test
