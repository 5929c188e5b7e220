// The window manager hints a window's style gives: panels stay above; a form's dialog and a
// titled window without a minimise button are dialogs.
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace {

using namespace platform;

using WindowHints = qs_gui::GtkTest;

// Reads the state reported for the GDK window rather than the request made to GTK; a window not
// yet realized has none and counts as not above.
bool KeptAbove(const NativeWindow& window) {
  GdkWindow* gdk = gtk_widget_get_window(gw::ToplevelWidget(window));
  return gdk && (gdk_window_get_state(gdk) & GDK_WINDOW_STATE_ABOVE) != 0;
}

TEST_F(WindowHints, EachStyleGivesItsTypeHintAndOnlyPanelsStayAbove) {
  struct Case {
    const char* what;
    uint32_t style;
    GdkWindowTypeHint hint;
    bool above;
  };
  // A titled window without kMiniaturizableWindow is a dialog, but kUtilityWindow outranks that,
  // and kDialogWindow gives the dialog hint even with the button. Style 0 has no title, so the
  // missing button does not count.
  const Case cases[] = {
      {"document", kTitledWindow | kClosableWindow | kResizableWindow | kMiniaturizableWindow,
       GDK_WINDOW_TYPE_HINT_NORMAL, false},
      {"made while modal", kTitledWindow | kClosableWindow | kResizableWindow,
       GDK_WINDOW_TYPE_HINT_DIALOG, false},
      {"panel", kTitledWindow | kClosableWindow | kUtilityWindow, GDK_WINDOW_TYPE_HINT_UTILITY,
       true},
      {"panel made while modal", kTitledWindow | kUtilityWindow, GDK_WINDOW_TYPE_HINT_UTILITY,
       true},
      {"form's dialog", kTitledWindow | kMiniaturizableWindow | kDialogWindow,
       GDK_WINDOW_TYPE_HINT_DIALOG, false},
      {"borderless", 0, GDK_WINDOW_TYPE_HINT_NORMAL, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    NativeWindow window(NRect{120, 120, 200, 120}, c.style);
    ASSERT_TRUE(gw::ShowAndWait(window));
    EXPECT_EQ(gtk_window_get_type_hint(gtk::ToplevelOf(window)), c.hint);
    EXPECT_EQ(KeptAbove(window), c.above);
    // Hiding is handled before the window goes out of scope and the next case shows its own.
    window.OrderOut();
    gw::Pump();
  }
}

}  // namespace
