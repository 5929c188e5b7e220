// Alerts, sheets and the font panel as GTK dialogs.
#include <glib/gstdio.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "gui/platform/app_support.h"
#include "gui/support/messagedialog.h"
#include "platform/alert.h"
#include "platform/mainqueue.h"
#include "platform/panels.h"

namespace {

using qs_gui::RecordingDelegate;
using qs_gui::SpinUntil;

using qs_gui::DialogUp;

// Builds a key press by hand and gives it straight to the widget, past the event queue, so the
// dialog has handled it when this returns.
void PressKey(GtkWidget* widget, guint keyval, GdkModifierType state) {
  GdkEvent* key = gdk_event_new(GDK_KEY_PRESS);
  // gdk_event_free drops a reference on the event's window, so the event must own one.
  key->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(widget)));
  key->key.keyval = keyval;
  key->key.state = state;
  key->key.time = GDK_CURRENT_TIME;
  // An event made by gdk_event_new has no device; it gets the default seat's keyboard, as a real
  // key press would.
  gdk_event_set_device(
      key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
  gtk_widget_event(widget, key);
  gdk_event_free(key);
}

// Once the dialog shows, does this to it.
void WhenUp(GType type, std::function<void(GtkWidget*)> act) {
  // Queued and not run here: the tests call this first and then enter the modal call, whose event
  // loop runs the block. type and act are copied because WhenUp has returned by then.
  platform::PostToMainQueue([type, act] {
    GtkWidget* dialog = nullptr;
    SpinUntil([&] { return (dialog = DialogUp(type)) && gtk_widget_get_mapped(dialog); }, 5);
    if (dialog) act(dialog);
  });
}

// The second string of each button is its key: Return, Escape and d. Answers are counted by
// position from 0, so Save is 0, Cancel 1 and Don't Save 2.
platform::AlertSpec SaveChanges() {
  platform::AlertSpec spec;
  spec.messageText = "Save changes to “Ledger” before closing?";
  spec.style = platform::AlertStyle::Warning;
  spec.buttons = {{"Save", "\r"}, {"Cancel", "\x1b"}, {"Don't Save", "d"}};
  return spec;
}

using GtkAlerts = qs_gui::GtkTest;

// Nothing here answers the dialog, so only the 0.2 second limit can end the modal call.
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
    WhenUp(GTK_TYPE_MESSAGE_DIALOG,
           [&](GtkWidget* dialog) { PressKey(dialog, each.key, each.state); });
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
    // The condition never holds, so this just runs the loop for 0.05 seconds, time for a dialog
    // that wrongly closed on Help to go away.
    SpinUntil([] { return false; }, 0.05);
    // Only the same dialog still standing gets the answer 2, Don't Save; the button's position
    // doubles as the GTK response id.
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
  qs_gui::ShownWindow document(false, &client);
  int context = 0;
  platform::BeginSheetAlert(document.Window(), SaveChanges(), &context);
  EXPECT_TRUE(client.ended.empty());  // it returns at once
  GtkWidget* sheet = nullptr;
  ASSERT_TRUE(SpinUntil([&] { return (sheet = DialogUp(GTK_TYPE_MESSAGE_DIALOG)) != nullptr; }));
  gtk_dialog_response(GTK_DIALOG(sheet), 2);
  // The client has been told by the time gtk_dialog_response returns, so nothing is pumped before
  // this check.
  ASSERT_EQ(client.ended.size(), 1u);
  // The sheet counts buttons from one where RunModalAlert counts from zero: response 2 is reported
  // as 3.
  EXPECT_EQ(client.ended[0].first, 3);
  EXPECT_EQ(client.ended[0].second, &context);
  EXPECT_TRUE(SpinUntil([] { return DialogUp(GTK_TYPE_MESSAGE_DIALOG) == nullptr; }));
}

class FontView : public platform::ViewClient {
 public:
  void DrawRect(cairo_t*, const platform::NRect&) override {}
  bool AcceptsFirstResponder() override { return true; }
  void ChangeFont(const std::string& family, double size) override {
    fonts.emplace_back(family, size);
  }
  std::vector<std::pair<std::string, double>> fonts;
};

TEST_F(GtkAlerts, TheFontPanelsChoiceGoesToTheKeyWindowsFirstResponder) {
  qs_gui::ShownWindow document(false);
  FontView client;
  auto view = std::make_unique<platform::NativeView>(platform::NRect{10, 10, 100, 20});
  view->SetClient(&client);
  document.Window().ContentView()->AddSubview(view.get());
  // The key window and its first responder are settled before the choice is made, since they
  // decide who receives the chosen font.
  document.Window().MakeKeyAndOrderFront();
  document.Window().MakeFirstResponder(view.get());
  platform::ShowFontPanel();
  GtkWidget* panel = nullptr;
  ASSERT_TRUE(
      SpinUntil([&] { return (panel = DialogUp(GTK_TYPE_FONT_CHOOSER_DIALOG)) != nullptr; }));
  // Pango's font description holds family and size in one string; the client receives them apart,
  // as "DejaVu Sans" and 14.
  gtk_font_chooser_set_font(GTK_FONT_CHOOSER(panel), "DejaVu Sans 14");
  gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_OK);
  ASSERT_EQ(client.fonts.size(), 1u);
  EXPECT_EQ(client.fonts[0].first, "DejaVu Sans");
  EXPECT_EQ(client.fonts[0].second, 14);
  view->SetClient(nullptr);
  document.Window().OrderOut();
}

}  // namespace

namespace {

TEST_F(GtkAlerts, WithoutAWindowToolkitASheetAnswersFromTheScript) {
  // The reference keeps hold of the GTK backend so that it can be put back below. With the backend
  // set to null the sheet is answered from the queue instead, and the queued 2 arrives as 3,
  // counted from one like a real sheet.
  platform::AlertBackend& gtk = platform::CurrentAlertBackend();
  platform::SetAlertBackend(nullptr);
  SheetClient client;
  platform::NativeWindow window({0, 0, 200, 100}, platform::kTitledWindow);
  window.client = &client;
  platform::HeadlessAlerts::Instance().QueueAnswer(2);
  int context = 0;
  platform::BeginSheetAlert(window, SaveChanges(), &context);
  platform::SetAlertBackend(&gtk);
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_EQ(client.ended, (std::vector<std::pair<int, void*>>{{3, &context}}));
}

// The folder the panels remember lives in the user's settings: put back as it was.
class GtkPanels : public qs_gui::GtkTest {
 protected:
  void SetUp() override {
    remembered_ = std::string(g_get_user_config_dir()) + "/quillstack/last-folder";
    gchar* contents = nullptr;
    gsize length = 0;
    // saved_ stays empty when the file does not exist, which TearDown tells apart from a file with
    // no contents: the first is removed again, the second written back.
    if (g_file_get_contents(remembered_.c_str(), &contents, &length, nullptr))
      saved_ = std::string(contents, length);
    g_free(contents);
    // g_mkdtemp writes the generated name over the X's, so the pattern must be a writable array.
    char pattern[] = "/tmp/qs-panels-XXXXXX";
    folder_ = g_mkdtemp(pattern);
    g_file_set_contents((folder_ + "/March.qsdoc").c_str(), "x", 1, nullptr);
    g_file_set_contents((folder_ + "/notes.txt").c_str(), "x", 1, nullptr);
  }
  void TearDown() override {
    if (saved_)
      g_file_set_contents(remembered_.c_str(), saved_->data(), gssize(saved_->size()), nullptr);
    else
      g_remove(remembered_.c_str());
    g_remove((folder_ + "/March.qsdoc").c_str());
    g_remove((folder_ + "/notes.txt").c_str());
    g_rmdir(folder_.c_str());
  }

  std::string remembered_;
  std::optional<std::string> saved_;
  std::string folder_;
};

TEST_F(GtkPanels, AnOpenPanelChoosesAFileAndTheNextOneOpensInItsFolder) {
  platform::PanelSpec open;
  open.startFolder = folder_;
  open.allowedExtensions = {"qsdoc"};
  open.restrictsTypes = true;
  open.alsoOffers = [](const std::string& path) { return path.ends_with("/Copied"); };
  std::string path = folder_ + "/March.qsdoc";
  WhenUp(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* panel) {
    GtkFileChooser* chooser = GTK_FILE_CHOOSER(panel);
    // Only the document type is offered: by its extension, or when the panel says so.
    GSList* filters = gtk_file_chooser_list_filters(chooser);
    EXPECT_EQ(g_slist_length(filters), 1u);
    if (filters) {
      auto* documents = GTK_FILE_FILTER(filters->data);
      // The filter is asked by name alone, so /Copied need not exist: it passes through
      // alsoOffers, March.qsdoc through its extension, and notes.txt through neither.
      for (auto [name, offered] : {std::pair{"/March.qsdoc", true}, {"/Copied", true}, {"/notes.txt", false}}) {
        std::string file = folder_ + name;
        GtkFileFilterInfo info{};
        info.contains = GtkFileFilterFlags(GTK_FILE_FILTER_FILENAME | GTK_FILE_FILTER_DISPLAY_NAME);
        info.filename = file.c_str();
        info.display_name = name + 1;
        EXPECT_EQ(bool(gtk_file_filter_filter(documents, &info)), offered) << name;
      }
    }
    g_slist_free(filters);
    gtk_file_chooser_select_filename(chooser, path.c_str());
    // The chooser takes up a selection only after it has loaded the folder, so accepting at once
    // could return no file.
    SpinUntil(
        [&] {
          gchar* chosen = gtk_file_chooser_get_filename(chooser);
          bool there = chosen && path == chosen;
          g_free(chosen);
          return there;
        },
        5);
    gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_ACCEPT);
  });
  platform::PanelResult result = platform::RunModalPanel(open);
  EXPECT_TRUE(result.confirmed);
  EXPECT_EQ(result.paths, std::vector<std::string>{path});

  // A save panel with no folder of its own opens where the last one was confirmed.
  platform::PanelSpec save;
  save.kind = platform::PanelKind::Save;
  save.nameField = "April.qsdoc";
  save.typeMenuLabel = "Format:";
  save.typeMenu = {"Quillstack Document", "Plain Text"};
  // The choice counts from 0. With Plain Text, 1, the name is cut at its last dot and given the
  // new ending: April.qsdoc becomes April.txt.
  save.typeChosen = [](platform::PanelSpec& panel) {
    panel.nameField = panel.nameField.substr(0, panel.nameField.rfind('.')) +
                      (panel.typeMenuChoice == 1 ? ".txt" : ".qsdoc");
  };
  std::string shownIn;
  WhenUp(GTK_TYPE_FILE_CHOOSER_DIALOG, [&](GtkWidget* panel) {
    // The type pop-up beside its label.
    GtkWidget* row = gtk_file_chooser_get_extra_widget(GTK_FILE_CHOOSER(panel));
    GList* children = row ? gtk_container_get_children(GTK_CONTAINER(row)) : nullptr;
    GtkWidget* types = children ? GTK_WIDGET(g_list_last(children)->data) : nullptr;
    g_list_free(children);
    EXPECT_TRUE(types && GTK_IS_COMBO_BOX(types));
    // Changing the active row from the program emits the combo box's changed signal, so typeChosen
    // runs just as for the user.
    if (types && GTK_IS_COMBO_BOX(types)) gtk_combo_box_set_active(GTK_COMBO_BOX(types), 1);
    SpinUntil(
        [&] {
          gchar* current = gtk_file_chooser_get_current_folder(GTK_FILE_CHOOSER(panel));
          shownIn = current ? current : "";
          g_free(current);
          return !shownIn.empty();
        },
        5);
    gtk_dialog_response(GTK_DIALOG(panel), GTK_RESPONSE_ACCEPT);
  });
  result = platform::RunModalPanel(save);
  EXPECT_EQ(shownIn, folder_);
  // The panel works on save itself, so the new choice and name are read back from it after the
  // call.
  EXPECT_EQ(save.typeMenuChoice, 1);
  EXPECT_EQ(save.nameField, "April.txt");
  EXPECT_EQ(result.paths, std::vector<std::string>{folder_ + "/April.txt"});
}

}  // namespace
