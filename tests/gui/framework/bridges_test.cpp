// The window and view bridges under the real GTK backend: keys and clicks put on the
// display's queue as the X server would send them reach the panes as the framework
// expects, the close button asks the director, and panes' pixels show on the screen.
#include <string>
#include <vector>

#include "framework/bridge_fixture.h"
#include "gui/platform/window_support.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

using Events = std::vector<std::string>;

// X key codes of the evdev numbering, whatever the layout.
enum : guint16 {
  kXEscape = 9,
  kXTwo = 11,
  kXTab = 23,
  kXReturn = 36,
  kXKeypadEnter = 104,
  kXUp = 111,
  kXLeft = 113,
  kXRight = 114,
  kXDown = 116,
};

// Each test puts events on the display's queue and then pumps the loop: nothing reaches a pane, a
// director or the screen until the pumping handles it. Expectations therefore come after a pump,
// either for a fixed time or until a condition holds.
class GtkBridges : public BridgeTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }

  // A failed show is recorded with EXPECT, as ASSERT can't be used in a function that returns a
  // value; the test goes on with the window.
  CWindow* ShownWindow(int width, int height, bool panel = false) {
    CWindow* window = NewBridgeWindow(width, height, panel);
    EXPECT_TRUE(gw::ShowAndWait(*window->nativeWindow));
    return window;
  }

  // Null until the pane's widget is realized, so the window must have been shown first.
  static GdkWindow* Area(CPane* pane) { return gtk_widget_get_window(gw::WidgetOf(*pane->nativeView)); }

  // Puts a press and its release, then pumps so that the key is handled before the next one. The
  // key code and the key value are given separately and must name the same key.
  static void Type(CWindow* window, guint16 keycode, guint keyval, guint state = 0) {
    gw::PutKey(*window->nativeWindow, keycode, keyval, state);
    gw::PutKey(*window->nativeWindow, keycode, keyval, state, false);
    gw::PumpFor(20);
  }
};

TEST_F(GtkBridges, KeysReachTheFocusedPaneByTheUsersAssignments) {
  CWindow* window = ShownWindow(300, 200);
  RecordingPane* pane = NewPane(window, 100, 40, 10, 10);
  pane->wantsFocus = 1;
  ASSERT_TRUE(pane->BecomeGopher());
  Type(window, kXReturn, GDK_KEY_Return);
  Type(window, kXTab, GDK_KEY_Tab);
  Type(window, kXEscape, GDK_KEY_Escape);
  Type(window, kXKeypadEnter, GDK_KEY_KP_Enter);
  Type(window, kXLeft, GDK_KEY_Left);
  Type(window, kXRight, GDK_KEY_Right);
  Type(window, kXDown, GDK_KEY_Down);
  Type(window, kXUp, GDK_KEY_Up);
  // The codes stand in typing order: Right gives 29, then Down 31 before Up 30.
  EXPECT_EQ(pane->keys, (std::vector<int>{13, 9, 27, 3, 28, 29, 31, 30}));

  pane->keys.clear();
  // Return now takes over the next-field role and arrives as 9, the code Tab gave above. Tab then
  // adds nothing, so a single 9 is left.
  nextFieldKey = platform::kReturnKeyCode;
  Type(window, kXReturn, GDK_KEY_Return);
  Type(window, kXTab, GDK_KEY_Tab);  // no role left: dropped
  EXPECT_EQ(pane->keys, std::vector<int>{9});

  // Super is the classic Control: Control-Shift-2 reaches the chain as '2'.
  Type(window, kXTwo, GDK_KEY_at, GDK_SUPER_MASK | GDK_SHIFT_MASK);
  // The key value typed was '@', yet the chain gets the unshifted '2'.
  EXPECT_EQ(Director(window)->keys, std::vector<int>{'2'});
}

TEST_F(GtkBridges, ShiftEnterTypesNothingInAWindowAndEnterInAPanel) {
  for (bool panel : {false, true}) {
    CWindow* window = ShownWindow(300, 200, panel);
    RecordingPane* pane = NewPane(window, 100, 40, 10, 10);
    pane->wantsFocus = 1;
    ASSERT_TRUE(pane->BecomeGopher());
    Type(window, kXKeypadEnter, GDK_KEY_KP_Enter, GDK_SHIFT_MASK);
    EXPECT_EQ(pane->keys, panel ? std::vector<int>{3} : std::vector<int>{})
        << (panel ? "panel" : "window");
    // Closes this pass's director before the next pass opens a window of the other kind.
    Director(window)->Close(false);
  }
}

TEST_F(GtkBridges, TheCloseButtonAsksTheDirectorWhichMayKeepItsWindow) {
  CWindow* window = ShownWindow(300, 200);
  BridgeDirector* director = Director(window);
  director->refuseClose = true;
  GtkWidget* toplevel = gw::ToplevelWidget(*window->nativeWindow);
  auto closeButton = [&] {
    GdkEvent* event = gdk_event_new(GDK_DELETE);
    // The event needs a reference of its own, because freeing a GDK event drops one from its
    // window.
    event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(toplevel)));
    gw::Put(event);
  };
  closeButton();
  ASSERT_TRUE(gw::PumpUntil([&] { return director->closeAsks == 1; }));
  // Pumps on after the director was asked, so that a window closing in spite of the refusal would
  // have time to vanish.
  gw::PumpFor(50);
  EXPECT_TRUE(gtk_widget_get_visible(toplevel));
  EXPECT_EQ(director->window, window);

  std::vector<int32_t> commands;
  director->commandLog = &commands;
  director->refuseClose = false;
  closeButton();
  // Only the pointer's value is looked up; the director must not be dereferenced once its close
  // has gone through.
  ASSERT_TRUE(gw::PumpUntil([&] { return !app->directors->Includes(director); }));
  EXPECT_EQ(desktop->windows->GetNumItems(), 0);
}

TEST_F(GtkBridges, AWindowDestroyedByTheToolkitTakesItsFrameworkWindowOnce) {
  CWindow* window = ShownWindow(300, 200);
  BridgeDirector* director = Director(window);
  NewPane(window, 100, 40, 10, 10);
  // Destroys the GTK window directly, without asking the director, so the teardown starts from the
  // toolkit's side.
  gtk_widget_destroy(gw::ToplevelWidget(*window->nativeWindow));
  gw::Pump();
  EXPECT_EQ(director->window, nullptr);
  EXPECT_EQ(desktop->windows->GetNumItems(), 0);
  director->Close(false);  // the director goes later without touching it again
}

TEST_F(GtkBridges, ASnappedWindowKeepsWholeLinesWhenTheUserResizesIt) {
  CWindow* window = ShownWindow(300, 200);
  auto* list = new RecordingPane;
  list->IPane(window, window->GetSupervisor(), 280, 180, 10, 10, sizeELASTIC, sizeELASTIC);
  window->SetSnap(16);  // lines of 16 above a base of 200 % 16 = 8
  gw::PumpFor(30);
  platform::NativeWindow* native = window->nativeWindow;
  GtkWidget* content = GTK_WIDGET(platform::gtk::ContentLayoutOf(*native));
  // The height the toplevel has beyond its content. The resize below sets the toplevel's size, so
  // this is added to ask for a content of 250.
  int slot = gtk_widget_get_allocated_height(gw::ToplevelWidget(*native)) -
             gtk_widget_get_allocated_height(content);
  gtk_window_resize(platform::gtk::ToplevelOf(*native), 330, 250 + slot);
  ASSERT_TRUE(gw::PumpUntil([&] { return native->ContentRect().width == 330; }));
  // 250 falls between two whole lines: 8 + 15 * 16 = 248, and the next would be 264. The width can
  // arrive before the height has settled, hence the second wait; its result is left to the
  // expectations below.
  gw::PumpUntil([&] { return gtk_widget_get_allocated_height(content) == 248; }, 1000);
  EXPECT_EQ(native->ContentRect().height, 8 + 15 * 16);
  EXPECT_EQ(gtk_widget_get_allocated_height(content), 248);
  // The elastic pane takes the window's growth: 330 - 300 = 30 across, where nothing snaps, and
  // 248 - 200 = 48 down.
  EXPECT_EQ(list->width, 280 + 30);
  EXPECT_EQ(list->height, 180 + 48);
}

TEST_F(GtkBridges, ClicksCountAndControlClickIsAContextualClick) {
  CWindow* window = ShownWindow(300, 200);
  RecordingPane* pane = NewPane(window, 100, 50, 20, 30);
  gw::PumpFor(30);
  GdkWindow* area = Area(pane);
  ASSERT_NE(area, nullptr);
  guint32 time = gw::NextTime(1000);
  gw::PutButton(area, 10, 15, 1, GDK_BUTTON_PRESS, time);
  gw::PutButton(area, 10, 15, 1, GDK_BUTTON_RELEASE, time + 40);
  gw::PutButton(area, 10, 15, 1, GDK_BUTTON_PRESS, time + 150);
  // GDK reports a double click as an extra event after the second ordinary press, with the same
  // time. The pane must still count one second click, not two.
  gw::PutButton(area, 10, 15, 1, GDK_2BUTTON_PRESS, time + 150);
  gw::PutButton(area, 10, 15, 1, GDK_BUTTON_RELEASE, time + 190);
  gw::Click(area, 12, 17, 1, GDK_SUPER_MASK, 2000);
  ASSERT_TRUE(gw::PumpUntil([&] { return pane->events.size() == 4; }));
  // Pumps on after the fourth event, so that a surplus one would show up in the comparison.
  gw::PumpFor(30);
  EXPECT_EQ(pane->events,
            (Events{"click 1 at 10,15", "click 2 at 10,15", "click 0 at 12,17", "menu"}));
}

TEST_F(GtkBridges, PanesDrawTheirPixelsOnTheScreen) {
  CWindow* window = ShownWindow(240, 140);
  RecordingPane* pane = NewPane(window, 80, 60, 20, 30);
  RecordingPane* failing = NewPane(window, 80, 60, 130, 30);
  failing->throwInDraw = true;
  // Waits for both panes, so that the failing one has had its turn before the picture is taken.
  ASSERT_TRUE(gw::PumpUntil([&] { return pane->draws > 0 && failing->draws > 0; }));
  std::string path = gw::OutputPath("bridges_panes.png");
  ASSERT_TRUE(platform::gtk::WriteWindowPNG(*window->nativeWindow, path));
  GdkPixbuf* image = gdk_pixbuf_new_from_file(path.c_str(), nullptr);
  ASSERT_NE(image, nullptr);
  auto pixel = [&](int x, int y) {
    // Rows may be padded and pixels may carry alpha, so the steps come from the image itself; the
    // result is packed as 0xRRGGBB.
    const guchar* p = gdk_pixbuf_get_pixels(image) + y * gdk_pixbuf_get_rowstride(image) +
                      x * gdk_pixbuf_get_n_channels(image);
    return (p[0] << 16) | (p[1] << 8) | p[2];
  };
  // The first pane covers 20 to 100 across and 30 to 90 down, so (60, 60) is its centre; (170, 60)
  // is the centre of the failing one.
  EXPECT_EQ(pixel(60, 60), 0xFF0000);
  EXPECT_NE(pixel(10, 10), 0xFF0000) << "the window's background outside the pane";
  EXPECT_NE(pixel(170, 60), 0xFF0000) << "the failing pane drew nothing";
  g_object_unref(image);
}

}  // namespace
}  // namespace qs_test
