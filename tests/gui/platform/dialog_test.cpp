// Alerts, sheets and the font panel as GTK dialogs.
#include <memory>
#include <string>
#include <vector>

#include "gui/platform/app_support.h"
#include "platform/alert.h"
#include "platform/mainqueue.h"
#include "platform/panels.h"

namespace {

using qs_gui::RecordingDelegate;
using qs_gui::SpinUntil;

// The dialog of this type up now; null when there is none.
GtkWidget* DialogUp(GType type) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* each = windows; each && !found; each = each->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(each->data, type) && gtk_widget_get_visible(GTK_WIDGET(each->data)))
      found = GTK_WIDGET(each->data);
  g_list_free(windows);
  return found;
}

void PressKey(GtkWidget* widget, guint keyval, GdkModifierType state) {
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  key->key.keyval = keyval;
  key->key.state = state;
  key->key.time = GDK_CURRENT_TIME;
  gdk_event_set_device(key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(widget, key);
  gdk_event_free(key);
}

// Once the dialog shows, does this to it.
void WhenUp(GType type, std::function<void(GtkWidget*)> act) {
  platform::PostToMainQueue([type, act] {
    GtkWidget* dialog = nullptr;
    SpinUntil([&] { return (dialog = DialogUp(type)) && gtk_widget_get_mapped(dialog); }, 5);
    if (dialog) act(dialog);
  });
}

platform::AlertSpec SaveChanges() {
  platform::AlertSpec spec;
  spec.messageText = "Save changes to “Ledger” before closing?";
  spec.style = platform::AlertStyle::Warning;
  spec.buttons = {{"Save", "\r"}, {"Cancel", "\x1b"}, {"Don't Save", "d"}};
  return spec;
}

using GtkAlerts = qs_gui::GtkTest;

TEST_F(GtkAlerts, ItsTimeOutEndsIt) {
  RecordingDelegate delegate;
  qs_gui::DelegateScope scope(&delegate);
  platform::AlertSpec spec = SaveChanges();
  spec.timeoutSeconds = 0.2;
  EXPECT_EQ(platform::RunModalAlert(spec), platform::kAlertTimedOut);
  EXPECT_EQ(delegate.timeouts, 1);
  EXPECT_EQ(DialogUp(GTK_TYPE_MESSAGE_DIALOG), nullptr);
}

TEST_F(GtkAlerts, KeysChooseTheirButtons) {
  struct Case {
    guint key;
    GdkModifierType state;
    int button;
  } cases[] = {{GDK_KEY_Return, GdkModifierType(0), 0},
               {GDK_KEY_Escape, GdkModifierType(0), 1},
               {GDK_KEY_d, GDK_CONTROL_MASK, 2}};
  for (const Case& each : cases) {
    WhenUp(GTK_TYPE_MESSAGE_DIALOG, [&](GtkWidget* dialog) { PressKey(dialog, each.key, each.state); });
    EXPECT_EQ(platform::RunModalAlert(SaveChanges()), each.button) << each.key;
  }
}

TEST_F(GtkAlerts, TheHelpButtonAsksTheDelegateAndTheAlertStays) {
  RecordingDelegate delegate;
  qs_gui::DelegateScope scope(&delegate);
  platform::AlertSpec spec = SaveChanges();
  spec.showsHelp = true;
  WhenUp(GTK_TYPE_MESSAGE_DIALOG, [](GtkWidget* dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_HELP);
    SpinUntil([] { return false; }, 0.05);
    if (DialogUp(GTK_TYPE_MESSAGE_DIALOG) == dialog) gtk_dialog_response(GTK_DIALOG(dialog), 2);
  });
  EXPECT_EQ(platform::RunModalAlert(spec), 2);
  EXPECT_EQ(delegate.helps, 1);
}

class SheetClient : public platform::WindowClient {
 public:
  void SheetEnded(int button, void* context) override { ended.emplace_back(button, context); }
  std::vector<std::pair<int, void*>> ended;
};

TEST_F(GtkAlerts, ASheetsEndTellsTheWindowClientTheButtonFromOne) {
  SheetClient client;
  qs_gui::BareWindow document(false, &client);
  int context = 0;
  platform::BeginSheetAlert(document.Window(), SaveChanges(), &context);
  EXPECT_TRUE(client.ended.empty());  // it returns at once
  GtkWidget* sheet = nullptr;
  ASSERT_TRUE(SpinUntil([&] { return (sheet = DialogUp(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(sheet), 2);
  ASSERT_EQ(client.ended.size(), 1u);
  EXPECT_EQ(client.ended[0].first, 3);
  EXPECT_EQ(client.ended[0].second, &context);
  EXPECT_TRUE(SpinUntil([] { return DialogUp(GTK_TYPE_MESSAGE_DIALOG) == nullptr; }));
}

class FontView : public platform::ViewClient {
 public:
  void DrawRect(cairo_t*, const platform::NRect&) override {}
  bool AcceptsFirstResponder() override { return true; }
  void ChangeFont(const std::string& family, double size) override { fonts.emplace_back(family, size); }
  std::vector<std::pair<std::string, double>> fonts;
};

TEST_F(GtkAlerts, TheFontPanelsChoiceGoesToTheKeyWindowsFirstResponder) {
  qs_gui::BareWindow document(false);
  FontView client;
  auto view = std::make_unique<platform::NativeView>(platform::NRect{10, 10, 100, 20});
  view->SetClient(&client);
  document.Window().ContentView()->AddSubview(view.get());
  document.Window().MakeKeyAndOrderFront();
  document.Window().MakeFirstResponder(view.get());
  platform::ShowFontPanel();
  GtkWidget* panel = nullptr;
  ASSERT_TRUE(SpinUntil([&] { return (panel = DialogUp(GTK_TYPE_FONT_CHOOSER_DIALOG)) != nullptr; }));
  gtk_font_chooser_set_font(GTK_FONT_CHOOSER(panel), "DejaVu Sans 14");
  gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_OK);
  ASSERT_EQ(client.fonts.size(), 1u);
  EXPECT_EQ(client.fonts[0].first, "DejaVu Sans");
  EXPECT_EQ(client.fonts[0].second, 14);
  view->SetClient(nullptr);
  document.Window().OrderOut();
}

}  // namespace
