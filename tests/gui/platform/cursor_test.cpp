// The GTK cursor backend: pointer shapes on the windows, the cancel keys read from the
// waiting events without losing the others, and the colour chooser as the colour panel.
#include <memory>

#include "gui/platform/window_support.h"
#include "platform/cursor.h"

namespace {

using namespace platform;

// Each test gets a real window on the display. client_ is declared before window_, so the window
// is destroyed first and never outlives the client it points to.
class Cursors : public qs_gui::GtkTest {
 protected:
  void SetUp() override {
    window_ = std::make_unique<NativeWindow>(NRect{100, 100, 200, 150},
                                             kTitledWindow | kClosableWindow | kResizableWindow);
    window_->client = &client_;
    // A fatal failure here makes GoogleTest skip the test body, so the tests may rely on the
    // window being shown and having a GdkWindow.
    ASSERT_TRUE(gw::ShowAndWait(*window_));
  }
  gw::RecordingWindow client_;
  std::unique_ptr<NativeWindow> window_;
};

Cursor Standard(StandardCursor shape) {
  Cursor cursor;
  cursor.standard = shape;
  return cursor;
}

TEST_F(Cursors, StandardCursorsShowOnTheWindows) {
  GdkWindow* toplevel = gtk_widget_get_window(gw::ToplevelWidget(*window_));
  CurrentCursorBackend().SetCursor(Standard(StandardCursor::IBeam));
  GdkCursor* shown = gdk_window_get_cursor(toplevel);
  // gdk_window_get_cursor gives null while no cursor is set on that window itself, so a non-null
  // answer shows that SetCursor reached the toplevel.
  ASSERT_NE(shown, nullptr);
  CurrentCursorBackend().SetCursor(Standard(StandardCursor::PointingHand));
  EXPECT_NE(gdk_window_get_cursor(toplevel), shown);
  // An image the theme has no likeness of falls back to the arrow.
  CurrentCursorBackend().SetCursor(Cursor{StandardCursor::Arrow, "no_such_cursor", 1, 1});
  EXPECT_NE(gdk_window_get_cursor(toplevel), nullptr);
}

// The Escape lies between two ordinary keys, so the search must look past the first waiting event.
// Of the five keys put in, Escape and Control-period are taken by the checks, and a, b and the
// plain period reach the client.
TEST_F(Cursors, CancelKeysAreFoundAmongTheWaitingEvents) {
  CursorBackend& cursors = CurrentCursorBackend();
  gw::PutKey(*window_, 38, GDK_KEY_a, 0);
  gw::PutKey(*window_, 9, GDK_KEY_Escape, 0);
  gw::PutKey(*window_, 56, GDK_KEY_b, 0);
  EXPECT_TRUE(cursors.CheckEventQueueForUserCancel());
  EXPECT_FALSE(cursors.CheckEventQueueForUserCancel()) << "the cancel key was taken";
  gw::PutKey(*window_, 60, GDK_KEY_period, GDK_CONTROL_MASK);  // Command-period
  EXPECT_TRUE(cursors.CheckEventQueueForUserCancel());
  gw::PutKey(*window_, 60, GDK_KEY_period, 0);
  EXPECT_FALSE(cursors.CheckEventQueueForUserCancel()) << "a plain period is typing";
  // The other keys stay, in their order.
  ASSERT_TRUE(gw::PumpUntil([&] { return client_.keys.size() == 3; }));
  EXPECT_EQ(client_.keys[0].characters, "a");
  EXPECT_EQ(client_.keys[1].characters, "b");
  EXPECT_EQ(client_.keys[2].characters, ".");
}

// PickColor does not return until the dialog is answered, so the answer is set up beforehand in a
// timer that fires inside the dialog's own event loop.
TEST_F(Cursors, TheColourChooserAnswersTheChosenColour) {
  // The user picks a colour in the dialog and presses its Select button.
  g_timeout_add(200, [](gpointer) -> gboolean {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* at = toplevels; at; at = at->next)
      if (GTK_IS_COLOR_CHOOSER_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data))) {
        GdkRGBA picked{1, 0.5, 0, 1};
        gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(at->data), &picked);
        gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_OK);
      }
    g_list_free(toplevels);
    // The timer runs once; otherwise it would also choose a colour in the second dialog, which is
    // to be cancelled.
    return G_SOURCE_REMOVE;
  }, nullptr);
  RGBColor colour{0, 0, 65535};
  ASSERT_TRUE(CurrentCursorBackend().PickColor("Colour of the row", colour));
  // 0.5 * 65535 = 32767.5, rounded up to 32768.
  EXPECT_EQ(colour, (RGBColor{65535, 32768, 0}));

  g_timeout_add(200, [](gpointer) -> gboolean {
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* at = toplevels; at; at = at->next)
      if (GTK_IS_COLOR_CHOOSER_DIALOG(at->data) && gtk_widget_get_visible(GTK_WIDGET(at->data)))
        gtk_dialog_response(GTK_DIALOG(at->data), GTK_RESPONSE_CANCEL);
    g_list_free(toplevels);
    return G_SOURCE_REMOVE;
  }, nullptr);
  EXPECT_FALSE(CurrentCursorBackend().PickColor("Colour of the row", colour));
  EXPECT_EQ(colour, (RGBColor{65535, 32768, 0})) << "cancelled: unchanged";
}

}  // namespace
