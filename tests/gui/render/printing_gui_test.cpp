// Printing under GTK, driven as a user drives it, with a fixture form printer of numbered
// cards standing in for the custom forms until a Print command exists: GTK's print dialog
// comes up with the saved "Print to File" settings (its picture kept in the build folder),
// Return prints, and poppler reads the three pages of the file with every card where the
// grid put it.
#include <glib/gstdio.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>

#include <filesystem>
#include <string>

#include "framework/view_fixture.h"
#include "gui/platform/control_harness.h"
#include "gui/support/messagedialog.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"
#include "platform/mainqueue.h"
#include "platform/printing.h"
#include "render/devices.h"
#include "render/devices_support.h"
#include "support/pstr.h"

namespace printing_gui_test {

using namespace qs_test;
using qs_gui::SpinUntil;

GtkWidget* DialogUp(GType type) {
  GList* windows = gtk_window_list_toplevels();
  GtkWidget* found = nullptr;
  for (GList* each = windows; each && !found; each = each->next)
    if (G_TYPE_CHECK_INSTANCE_TYPE(each->data, type) && gtk_widget_get_mapped(GTK_WIDGET(each->data)))
      found = GTK_WIDGET(each->data);
  g_list_free(windows);
  return found;
}

// A key pressed and released on the dialog's window, as the X server delivers it.
void PressKeyIn(GtkWidget* dialog, guint keyval) {
  GdkKeymapKey* keys = nullptr;
  gint count = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                    &keys, &count);
  guint16 keycode = count > 0 ? guint16(keys[0].keycode) : 0;
  g_free(keys);
  GdkWindow* window = gtk_widget_get_window(dialog);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* key = gdk_event_new(type);
    key->key.window = GDK_WINDOW(g_object_ref(window));
    key->key.keyval = keyval;
    key->key.hardware_keycode = keycode;
    key->key.time = GDK_CURRENT_TIME;
    gdk_event_set_device(
        key, gdk_seat_get_keyboard(gdk_display_get_default_seat(gdk_display_get_default())));
    gdk_display_put_event(gdk_display_get_default(), key);
    gdk_event_free(key);
  }
}

class GtkPrinting : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);  // real time: GTK's dialog runs on it
  }
  void TearDown() override {
    if (device) device->Dispose();
    ViewTest::TearDown();
  }

  // The settings a user left after printing to a file: the "Print to File" printer
  // writing PDF at the path.
  static void SaveSettingsPrintingTo(const std::string& path) {
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    std::string folder = std::string(g_get_user_config_dir()) + "/quillstack";
    g_mkdir_with_parents(folder.c_str(), 0700);
    ASSERT_TRUE(gtk_print_settings_to_file(settings, (folder + "/print-settings").c_str(), nullptr));
    g_object_unref(settings);
  }

  CardPrinter cards;
  CXPrinter* device = nullptr;
};

TEST_F(GtkPrinting, TheDialogPrintsThreePagesToAFileWithEveryCardInPlace) {
  std::string out = gw::OutputPath("printed_cards.pdf");
  std::filesystem::remove(out);
  SaveSettingsPrintingTo(out);
  device = new CXPrinter;
  device->IXPrinter(&cards);
  device->cardWidth = 180;
  device->cardHeight = 288;
  cards.margins = LongRect{36, 36, 36, 36};
  cards.records = 18;
  cards.device = device;

  bool sawFileprinter = false, shot = false;
  platform::PostToMainQueue([&] {
    GtkWidget* dialog = nullptr;
    SpinUntil([&] { return (dialog = DialogUp(GTK_TYPE_PRINT_UNIX_DIALOG)) != nullptr; }, 20);
    if (!dialog) return;
    // The printers come in from their backends a moment after the dialog shows.
    SpinUntil(
        [&] {
          GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
          return printer && g_str_equal(gtk_printer_get_name(printer), "Print to File");
        },
        20);
    GtkPrinter* printer = gtk_print_unix_dialog_get_selected_printer(GTK_PRINT_UNIX_DIALOG(dialog));
    sawFileprinter = printer && g_str_equal(gtk_printer_get_name(printer), "Print to File");
    qs_gui::SpinFor(0.5);
    shot = qs_gui::SaveScreenOf(dialog, gw::OutputPath("print_dialog.png"));
    PressKeyIn(dialog, GDK_KEY_Return);
  });
  EXPECT_TRUE(device->DoPrint(true, P("March Invoices")));
  EXPECT_TRUE(sawFileprinter);
  EXPECT_TRUE(shot);
  EXPECT_EQ(device->pageCount, 3);
  // The file backend writes the file as the main loop runs.
  ASSERT_TRUE(SpinUntil([&] { return PDFReader(out).Pages() == 3; }, 20));
  PDFReader pdf(out);
  for (int n = 0; n < 18; ++n) {
    SCOPED_TRACE(n);
    PDFText label = pdf.Find(PDFReader::Label(n));
    int place = n % 6;
    double left = 36 + (place % 3) * 180, top = 36 + (place / 3) * 288;
    EXPECT_EQ(label.page, n / 6 + 1);
    EXPECT_NEAR(label.left, left + 8, 8);
    EXPECT_NEAR(label.top, top + 12, 12);
  }
  // The settings stay for the next run, readable by the user alone.
  struct stat info {};
  ASSERT_EQ(stat((std::string(g_get_user_config_dir()) + "/quillstack/print-settings").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
}

}  // namespace printing_gui_test
