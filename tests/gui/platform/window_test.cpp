// Native windows as GTK windows: placing, titles, closing, resizing, focus and disposal.
#include <memory>
#include <vector>

#include "gui/platform/window_support.h"
#include "platform/application.h"
#include "platform/gtk/gtkbackend.h"

namespace {

using namespace platform;

constexpr uint32_t kDocumentStyle = kTitledWindow | kClosableWindow | kResizableWindow;

using Windows = qs_gui::GtkTest;

// Does what the close button leads to: the toplevel gets a delete event. The window must have been
// shown, since the event needs its GDK window; the reference taken is released when Put frees the
// event.
void PutDelete(const NativeWindow& window) {
  GdkEvent* event = gdk_event_new(GDK_DELETE);
  event->any.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(gw::ToplevelWidget(window))));
  gw::Put(event);
}

// In root coordinates, from the layout's bin window, which holds the children, so the title bar
// and menu bar are not part of the content measured.
NPoint ContentOrigin(const NativeWindow& window) {
  int x = 0, y = 0;
  gdk_window_get_origin(gtk_layout_get_bin_window(gtk::ContentLayoutOf(window)), &x, &y);
  return {double(x), double(y)};
}

TEST_F(Windows, ContentSitsAtItsRectangleWithTheTitleShown) {
  // Declared before the window so that it outlives it: a window being destroyed still calls
  // WindowGoes on its client.
  gw::RecordingWindow client;
  NativeWindow window(NRect{200, 150, 320, 240}, kDocumentStyle);
  window.client = &client;
  window.title = "Ledger";
  window.documentEdited = true;
  window.AttributesChanged();
  ASSERT_TRUE(gw::ShowAndWait(window));
  EXPECT_STREQ(gtk_window_get_title(gtk::ToplevelOf(window)), "*Ledger");
  NPoint origin = ContentOrigin(window);
  EXPECT_EQ(origin.x, 200);
  EXPECT_EQ(origin.y, 150);
  GtkWidget* content = GTK_WIDGET(gtk::ContentLayoutOf(window));
  EXPECT_EQ(gtk_widget_get_allocated_width(content), 320);
  EXPECT_EQ(gtk_widget_get_allocated_height(content), 240);
  EXPECT_EQ(gtk::WindowOf(gtk::ToplevelOf(window)), &window);

  // The program moves and resizes it; the window manager's moves come back.
  window.SetContentTopLeft({260, 180});
  window.SetContentSize(400, 300, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return gtk_widget_get_allocated_height(content) == 300; }));
  gw::PumpUntil([&] { return ContentOrigin(window).x == 260; }, 1000);
  EXPECT_EQ(ContentOrigin(window).y, 180);
  EXPECT_EQ(client.resizes, 0) << "the program's own resize is no user resize";
  GtkWindow* toplevel = gtk::ToplevelOf(window);
  int x = 0, y = 0;
  gtk_window_get_position(toplevel, &x, &y);
  // Moving by a difference from GTK's own position spares the test from knowing the frame's size:
  // 260 + 50 gives 310 and 180 + 30 gives 210.
  gtk_window_move(toplevel, x + 50, y + 30);
  ASSERT_TRUE(gw::PumpUntil([&] { return window.ContentRect().x == 310; }));
  EXPECT_EQ(window.ContentRect().y, 210);
  EXPECT_EQ(window.ContentRect().width, 400);
}

TEST_F(Windows, TheCloseButtonAsksTheClientAndARefusingClientKeepsItsWindow) {
  gw::RecordingWindow client;
  client.allowClose = false;
  NativeWindow window(NRect{100, 100, 200, 120}, kDocumentStyle);
  window.client = &client;
  ASSERT_TRUE(gw::ShowAndWait(window));
  PutDelete(window);
  ASSERT_TRUE(gw::PumpUntil([&] { return client.closeAsked == 1; }));
  // A hide that came late would show up in this time, so the checks below mean the window really
  // stayed.
  gw::PumpFor(50);
  EXPECT_TRUE(window.IsVisible());
  EXPECT_TRUE(gtk_widget_get_visible(gw::ToplevelWidget(window)));
  EXPECT_EQ(client.goes, 0);

  client.allowClose = true;
  PutDelete(window);
  ASSERT_TRUE(gw::PumpUntil([&] { return client.closeAsked == 2; }));
  EXPECT_FALSE(window.IsVisible());
  EXPECT_FALSE(gtk_widget_get_visible(gw::ToplevelWidget(window)));
  EXPECT_EQ(client.goes, 0) << "closing orders the window out; the program disposes of it";
}

TEST_F(Windows, AWindowSnappingToLinesKeepsWholeLinesWhenResized) {
  struct Case {
    double increment;  // the geometry hint GTK and the window manager keep
    double unit;       // what the client's validation keeps
    int asked;
    double kept;
  } cases[] = {{16, 16, 205, 192}, {16, 16, 250, 240}, {0, 10, 205, 200}};
  // 205 / 16 is 12 whole lines, so 192; 250 / 16 is 15, so 240. The last case has no geometry
  // hint, so the client's WillResize alone cuts 205 to 20 units of 10.
  for (const Case& c : cases) {
    gw::RecordingWindow client;
    client.heightUnit = c.unit;
    NativeWindow window(NRect{100, 100, 300, 160}, kDocumentStyle);
    window.client = &client;
    window.heightIncrement = c.increment;
    window.AttributesChanged();
    ASSERT_TRUE(gw::ShowAndWait(window));
    GtkWidget* content = GTK_WIDGET(gtk::ContentLayoutOf(window));
    // What the toplevel holds besides the content. gtk_window_resize takes the whole height, so
    // this is added to make c.asked the content's share.
    int slot = gtk_widget_get_allocated_height(gw::ToplevelWidget(window)) -
               gtk_widget_get_allocated_height(content);
    gtk_window_resize(gtk::ToplevelOf(window), 300, c.asked + slot);
    ASSERT_TRUE(gw::PumpUntil([&] { return client.resizes > 0; })) << c.asked;
    gw::PumpUntil([&] { return gtk_widget_get_allocated_height(content) == c.kept; }, 1000);
    // The model, the content view and GTK's allocation must agree, or drawing and layout would
    // work with different heights.
    EXPECT_EQ(window.ContentRect().height, c.kept) << c.asked;
    EXPECT_EQ(window.ContentView()->Frame().height, c.kept);
    EXPECT_EQ(gtk_widget_get_allocated_height(content), c.kept) << "GTK shows the kept height";
  }
}

TEST_F(Windows, AClientThatDisposesOfItsWindowOnCloseLeavesNothingBehind) {
  // As the framework does: the close button's question disposes of the window at once.
  struct Disposing : gw::RecordingWindow {
    NativeWindow* window = nullptr;
    // The window is gone when this returns, so the caller may not touch it on the way back; false
    // also tells it not to close anything itself.
    bool ShouldClose() override {
      ++closeAsked;
      delete window;
      return false;
    }
  } client;
  client.window = new NativeWindow(NRect{100, 100, 200, 120}, kDocumentStyle);
  client.window->client = &client;
  ASSERT_TRUE(gw::ShowAndWait(*client.window));
  GtkWidget* toplevel = gw::ToplevelWidget(*client.window);
  // GObject sets the variable to null when the toplevel is finalized, so a null later proves that
  // no reference was left.
  g_object_add_weak_pointer(G_OBJECT(toplevel), reinterpret_cast<gpointer*>(&toplevel));
  PutDelete(*client.window);
  ASSERT_TRUE(gw::PumpUntil([&] { return client.closeAsked == 1; }));
  gw::Pump();
  EXPECT_EQ(client.goes, 1);
  EXPECT_EQ(toplevel, nullptr);
}

TEST_F(Windows, SizeLimitsHoldWhenTheWindowIsResized) {
  gw::RecordingWindow client;
  NativeWindow window(NRect{100, 100, 300, 200}, kDocumentStyle);
  window.client = &client;
  window.minWidth = 200;  // frame sizes: the title bar's 22 points are not the content's
  window.minHeight = 150;
  window.maxWidth = 500;
  window.maxHeight = 422;
  window.AttributesChanged();
  ASSERT_TRUE(gw::ShowAndWait(window));
  gtk_window_resize(gtk::ToplevelOf(window), 100, 50);
  ASSERT_TRUE(gw::PumpUntil([&] { return client.resizes > 0; }));
  EXPECT_EQ(window.ContentRect().width, 200);
  // Content limits are the frame limits less 22 in height: 150 - 22 = 128 here and 422 - 22 = 400
  // below. Widths pass unchanged.
  EXPECT_EQ(window.ContentRect().height, 128);
  gtk_window_resize(gtk::ToplevelOf(window), 900, 900);
  // The resize count is above 0 since the first resize, so the wait is for the width instead.
  ASSERT_TRUE(gw::PumpUntil([&] { return window.ContentRect().width == 500; }));
  EXPECT_EQ(window.ContentRect().height, 400);
}

TEST_F(Windows, AWindowDisposedFromEitherSideGoesOnce) {
  gw::RecordingWindow fromProgram, fromToolkit;
  auto* window = new NativeWindow(NRect{100, 100, 200, 120}, kDocumentStyle);
  window->client = &fromProgram;
  ASSERT_TRUE(gw::ShowAndWait(*window));
  GtkWidget* toplevel = gw::ToplevelWidget(*window);
  g_object_add_weak_pointer(G_OBJECT(toplevel), reinterpret_cast<gpointer*>(&toplevel));
  delete window;
  gw::Pump();
  EXPECT_EQ(fromProgram.goes, 1);
  EXPECT_EQ(toplevel, nullptr) << "the GtkWindow went with the native window";

  auto* other = new NativeWindow(NRect{100, 100, 200, 120}, kDocumentStyle);
  other->client = &fromToolkit;
  ASSERT_TRUE(gw::ShowAndWait(*other));
  // The toolkit destroys the window itself: the native window goes with it, once.
  gtk_widget_destroy(gw::ToplevelWidget(*other));
  gw::Pump();
  // Exactly one: the toolkit's destroy and the native window's own disposal must not each report
  // it.
  EXPECT_EQ(fromToolkit.goes, 1);
}

TEST_F(Windows, FocusMakesTheWindowKeyAndTheApplicationActive) {
  // Without this an application already active would pass the IsActive check below with no focus
  // change.
  QSApplication::Shared().Deactivate();
  gw::RecordingWindow firstClient, secondClient;
  NativeWindow first(NRect{100, 100, 200, 120}, kDocumentStyle);
  first.client = &firstClient;
  NativeWindow second(NRect{400, 100, 200, 120}, kDocumentStyle);
  second.client = &secondClient;
  ASSERT_TRUE(gw::ShowAndWait(first));
  ASSERT_TRUE(gw::PumpUntil([&] { return gtk_window_is_active(gtk::ToplevelOf(first)); }));
  EXPECT_TRUE(QSApplication::Shared().IsActive());
  EXPECT_EQ(NativeWindow::KeyWindow(), &first);
  // The program made it key before the focus came; its client hears of it when it comes
  // (X may bounce the focus meanwhile: each resign follows a become).
  EXPECT_GE(firstClient.becameMain, 1);
  // While the window is main it has had one become more than resigns: 1 and 0, or 2 and 1 after a
  // bounce.
  EXPECT_EQ(firstClient.resignedMain, firstClient.becameMain - 1);

  // The toolkit moves the focus to the other window: main moves, the application stays.
  second.OrderFront();
  ASSERT_TRUE(gw::PumpUntil([&] { return gtk_widget_get_mapped(gw::ToplevelWidget(second)); }));
  // The window is mapped first so that the focus asked for here has a window on screen to go to.
  gtk_window_present(gtk::ToplevelOf(second));
  ASSERT_TRUE(gw::PumpUntil([&] { return gtk_window_is_active(gtk::ToplevelOf(second)); }));
  gw::PumpFor(50);
  EXPECT_EQ(NativeWindow::KeyWindow(), &second);
  EXPECT_EQ(secondClient.becameMain, 1);
  // X may bounce the focus while windows come and go: what counts is the balance.
  EXPECT_EQ(firstClient.resignedMain, firstClient.becameMain);
  EXPECT_TRUE(QSApplication::Shared().IsActive());
}

TEST_F(Windows, EachNewWindowIsAnnouncedWithItsMenuBarSlot) {
  struct Made {
    NativeWindow* window;
    GtkWindow* toplevel;
    GtkBox* slot;
  };
  // The hook is a plain function pointer, so the lambda cannot capture; static storage lets it
  // reach the list. The clear covers a repeated run in the same process.
  static std::vector<Made> made;
  made.clear();
  auto* before = gtk::gWindowMade;
  gtk::gWindowMade = [](NativeWindow& window, GtkWindow* toplevel, GtkBox* slot) {
    made.push_back({&window, toplevel, slot});
    // The menu bar goes in the slot, above the content.
    if (slot) gtk_box_pack_start(slot, gtk_label_new("menu bar"), FALSE, FALSE, 0);
  };
  NativeWindow document(NRect{100, 100, 300, 200}, kDocumentStyle);
  NativeWindow panel(NRect{150, 150, 120, 80}, kTitledWindow | kUtilityWindow);
  // Put back before the first assertion, as a failing ASSERT returns at once and would leave the
  // hook on for later tests.
  gtk::gWindowMade = before;
  // Both entries are there before a window is shown: the hook runs while the window is being made.
  ASSERT_EQ(made.size(), 2u);
  EXPECT_EQ(made[0].window, &document);
  EXPECT_EQ(made[0].toplevel, gtk::ToplevelOf(document));
  ASSERT_NE(made[0].slot, nullptr);
  EXPECT_EQ(made[1].slot, nullptr) << "panels have no menu bar";
  // The label takes no height until it is shown, and the content's place must be tested with a
  // real menu bar above it.
  gtk_widget_show_all(GTK_WIDGET(made[0].slot));
  ASSERT_TRUE(gw::ShowAndWait(document));
  NPoint origin = ContentOrigin(document);
  EXPECT_EQ(origin.y, 100) << "the content is where the model has it, under the menu bar";
  EXPECT_EQ(gtk_widget_get_allocated_height(GTK_WIDGET(gtk::ContentLayoutOf(document))), 200);
}

TEST_F(Windows, APanelIsAUtilityWindowOverTheDocumentWindow) {
  NativeWindow document(NRect{100, 100, 300, 200}, kDocumentStyle);
  NativeWindow panel(NRect{150, 150, 120, 80}, kTitledWindow | kClosableWindow | kUtilityWindow);
  // The document is on screen before the panel comes, which gives the panel a window to be
  // transient for.
  ASSERT_TRUE(gw::ShowAndWait(document));
  panel.OrderFront();
  gw::Pump();
  GtkWindow* toplevel = gtk::ToplevelOf(panel);
  EXPECT_EQ(gtk_window_get_type_hint(toplevel), GDK_WINDOW_TYPE_HINT_UTILITY);
  EXPECT_EQ(gtk_window_get_transient_for(toplevel), gtk::ToplevelOf(document));
  // The layout hangs directly on the toplevel, with no box between them to hold a slot.
  EXPECT_EQ(gtk_widget_get_parent(GTK_WIDGET(gtk::ContentLayoutOf(panel))), GTK_WIDGET(toplevel))
      << "no menu bar slot in a panel";
}

}  // namespace
