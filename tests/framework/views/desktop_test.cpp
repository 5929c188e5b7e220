// Borders and controls, the desktop's window lists and ordering, the decorator, and the
// framework window's geometry, limits and title.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/files/filespec.h"
#include "framework/views/appimages.h"
#include "framework/core/bartender.h"
#include "framework/views/control.h"
#include "framework/view_fixture.h"
#include "platform/menu.h"

namespace qs_test {
namespace {

// A Pascal string keeps its length in byte 0 and its text from byte 1, with no terminating zero to
// rely on.
std::string Text(ConstStringPtr p) {
  return std::string(reinterpret_cast<const char*>(p) + 1, p[0]);
}

TEST_F(ViewTest, ABorderLeavesItsInteriorInsideTheLine) {
  SnappingWindow* window = NewWindow(400, 300);
  auto* border = new CBorder;
  border->IBorder(window, window->GetSupervisor(), 100, 50, 0, 0, 5, 5);
  border->SetThickness(2);  // every layout is made for 1
  LongRect interior;
  // The line takes one pixel from each side of the 100 by 50 frame, giving 1 to 99 across and 1 to
  // 49 down, although 2 was asked for above.
  border->GetInterior(interior);
  EXPECT_EQ(interior.top, 1);
  EXPECT_EQ(interior.left, 1);
  EXPECT_EQ(interior.bottom, 49);
  EXPECT_EQ(interior.right, 99);
  // The shadow comes off the bottom as well as the line: 50 - 1 - 2 = 47.
  border->shadow = 2;
  border->GetInterior(interior);
  EXPECT_EQ(interior.bottom, 47);
  border->Disable();
  EXPECT_FALSE(border->IsEnabled());
}

TEST_F(ViewTest, AButtonSendsItsCommandToItsSupervisor) {
  SnappingWindow* window = NewWindow(400, 300);
  RecordingDirector* director = DirectorOf(window);
  auto* button = new CButton;
  button->IPane(window, director, 80, 20, 10, 10, 0, 2);
  // No command has been set yet, so a good click has nothing to send and the director hears
  // nothing.
  button->DoGoodClick(1);
  EXPECT_TRUE(director->commands.empty());
  // The log lives outside the director because command 4 closes it: its own commands vector is
  // gone by the time the result is checked.
  std::vector<int32_t> log;
  director->commandLog = &log;
  button->SetCommand(4);
  button->DoGoodClick(1);
  EXPECT_EQ(log, (std::vector<int32_t>{4}));
  EXPECT_FALSE(app->directors->Includes(director));  // Close disposed it and its window
}

TEST_F(ViewTest, AControlsTitleAndStateLiveInItsNativeControl) {
  SnappingWindow* window = NewWindow(400, 300);
  auto* control = new CControl;
  control->IPane(window, window->GetSupervisor(), 80, 20, 10, 10, 0, 2);
  // 254 ASCII bytes then a two-byte character: 255 bytes would split it.
  std::string title(254, 'x');
  title += "\xC3\xA9 and more";
  control->SetTitle(reinterpret_cast<ConstStringPtr>("\x05Hello"));
  EXPECT_EQ(control->NativeControlView()->Title(), "Hello");
  // This sets the native title directly, past the limit that the control's own setters apply, so
  // that GetTitle has to do the shortening.
  control->NativeControlView()->SetTitle(title);
  Str255 out;
  control->GetTitle(out);
  // A Str255 has room for 255 bytes, but byte 255 would be the first half of the accented letter.
  // The cut therefore falls before the character, at 254.
  EXPECT_EQ(out[0], 254);
  control->SetTitleString(title.c_str());
  EXPECT_EQ(control->NativeControlView()->Title().size(), 254u);

  control->Disable();
  EXPECT_FALSE(control->NativeControlView()->IsEnabled());
  EXPECT_FALSE(control->active);
  control->Enable();
  EXPECT_TRUE(control->NativeControlView()->IsEnabled());
  control->SetValue(1);
  EXPECT_EQ(control->GetValue(), 1);
  EXPECT_EQ(control->GetMaxValue(), 1);
}

// The third argument puts a window in the floating list, where a new one goes to the front; an
// ordinary window is added at the end of its own list. The two lists number their items from 1.
TEST_F(ViewTest, FloatingWindowsListLastAddedFirst) {
  CWindow* first = NewWindow(100, 100, true);
  CWindow* second = NewWindow(100, 100, true);
  CWindow* plain1 = NewWindow(100, 100);
  CWindow* plain2 = NewWindow(100, 100);
  EXPECT_EQ(desktop->floatingWindows->NthItem(1), second);
  EXPECT_EQ(desktop->floatingWindows->NthItem(2), first);
  EXPECT_EQ(desktop->windows->NthItem(1), plain1);
  EXPECT_EQ(desktop->windows->NthItem(2), plain2);
  // A floating window's director keeps the gopher away from it.
  CBureaucrat::SetGopher(app);
  first->Show();
  EXPECT_TRUE(first->active);
  EXPECT_EQ(CBureaucrat::GetGopher(), app);
  // Directors dispose their windows, which leave the lists.
  DirectorOf(plain1)->Close(false);
  EXPECT_EQ(desktop->windows->GetNumItems(), 1);
  DirectorOf(first)->Close(false);
  EXPECT_EQ(desktop->floatingWindows->GetNumItems(), 1);
}

TEST_F(ViewTest, WithNewWindowSelectSuppressedAWindowOpensBehind) {
  CWindow* front = NewWindow(100, 100);
  front->Show();
  EXPECT_TRUE(front->nativeWindow->IsKey());
  EXPECT_EQ(desktop->GetTopWindow(), front);
  // The flag is global and is read when the window is shown, so it has to be set back before the
  // end or windows of later tests would open behind too.
  gSuppressNewWindowSelect = true;
  CWindow* behind = NewWindow(100, 100);
  behind->Show();
  EXPECT_FALSE(behind->nativeWindow->IsKey());
  // The native order runs from front to back, so index 0 is the window that kept the key state.
  auto order = platform::NativeWindow::OrderedWindows();
  ASSERT_EQ(order.size(), 2u);
  EXPECT_EQ(order[0], front->nativeWindow);
  EXPECT_EQ(order[1], behind->nativeWindow);
  gSuppressNewWindowSelect = false;
  // Selecting the window explicitly still makes it key; having opened behind leaves no lasting
  // mark on it.
  behind->Select();
  EXPECT_TRUE(behind->nativeWindow->IsKey());
  behind->Hide();
  EXPECT_FALSE(behind->nativeWindow->IsVisible());
}

TEST_F(ViewTest, ClicksLessThanFivePixelsApartHitTheSamePart) {
  // The distance is judged for each coordinate by its size, not its sign: 4 and 4 pass, 5 down
  // fails, and 5 to the left in the last case fails as well.
  EXPECT_TRUE(desktop->HitSamePart(LongPoint{10, 10}, LongPoint{14, 14}));
  EXPECT_FALSE(desktop->HitSamePart(LongPoint{10, 10}, LongPoint{15, 14}));
  EXPECT_FALSE(desktop->HitSamePart(LongPoint{10, 10}, LongPoint{14, 5}));
}

TEST_F(ViewTest, DeferredUpdatesRefreshOnlyTheMarkedPanes) {
  CWindow* window = NewWindow(300, 200);
  window->Show();
  auto* marked = new CPane;
  marked->IPane(window, window->GetSupervisor(), 50, 50, 0, 0, 0, 2);
  auto* other = new CPane;
  other->IPane(window, window->GetSupervisor(), 50, 50, 60, 0, 0, 2);
  // Installing a pane or showing its window may leave it dirty, so both views are cleared first.
  // Otherwise a dirty view below would prove nothing about the deferred pass.
  marked->nativeView->ClearDirty();
  other->nativeView->ClearDirty();
  marked->deferredRefresh = 1;
  desktop->deferredUpdatesPending = 1;
  app->PerformUrgentChores();  // the urgent pass carries them out
  EXPECT_TRUE(marked->nativeView->NeedsDisplay());
  EXPECT_FALSE(other->nativeView->NeedsDisplay());
  EXPECT_FALSE(marked->NeedsDeferredRefresh());
  EXPECT_FALSE(desktop->deferredUpdatesPending);
  // The desktop's flag is raised with no pane marked. The pass must lower it all the same, or it
  // would stay pending.
  desktop->deferredUpdatesPending = 1;
  desktop->DoDeferredUpdates();
  EXPECT_FALSE(desktop->deferredUpdatesPending);
}

TEST_F(ViewTest, SideBySideSplitsTheScreen) {
  // One screen of 1920 by 1080, so each window gets a half 960 wide: the left one from 0, the
  // right one from 960.
  platform::SetScreens({{{0, 0, 1920, 1080}, {0, 0, 1920, 1080}}});
  CWindow* left = NewWindow(300, 200);
  CWindow* right = NewWindow(300, 200);
  CDecorator decorator;
  decorator.SideBySide(left, right);
  // ContentRect leaves out the title bar. The content therefore starts one bar height down and is
  // that much shorter than the screen.
  const double bar = platform::NativeWindow::kTitleBarHeight;
  platform::NRect a = left->nativeWindow->ContentRect(), b = right->nativeWindow->ContentRect();
  EXPECT_EQ(a.x, 0);
  EXPECT_EQ(a.y, bar);
  EXPECT_EQ(a.width, 960);
  EXPECT_EQ(a.height, 1080 - bar);
  EXPECT_EQ(b.x, 960);
  EXPECT_EQ(b.width, 960);
  EXPECT_EQ(b.height, 1080 - bar);
  LongRect interior;
  // The framework window must follow the native one; its interior is read back to show that the
  // new width of 960 reached it.
  left->GetInterior(interior);
  EXPECT_EQ(interior.right, 960);
}

TEST_F(ViewTest, TheWindowFrameLiesOnePixelOutsideItsContent) {
  CWindow* window = NewWindow(300, 200);
  // The content runs from 0 to 300 and 0 to 200; the frame adds one pixel on each side, while the
  // aperture below stays at the content's own edge.
  LongRect r;
  window->GetFrame(r);
  EXPECT_EQ(r.top, -1);
  EXPECT_EQ(r.left, -1);
  EXPECT_EQ(r.bottom, 201);
  EXPECT_EQ(r.right, 301);
  window->GetAperture(r);
  EXPECT_EQ(r.bottom, 200);
  EXPECT_FALSE(window->Contains(LongPoint{10, 10}));
  window->FrameToGlobalR(LongRect{0, 0, 10, 10}, r);
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.top, 100);
}

TEST_F(ViewTest, SizeLimitsSetTheNativeMaximumOnlyAboveTheMinimum) {
  CWindow* window = NewWindow(300, 200);
  platform::NativeWindow* native = window->nativeWindow;
  // The rectangle is not a place but four limits: top and left hold the least height and width,
  // bottom and right the greatest. Here 100, 200 is both least and greatest.
  window->SetSizeRect(LongRect{100, 200, 100, 200});  // maximum not above minimum
  EXPECT_EQ(native->minWidth, 200);
  // Native heights include the title bar and so get its height added; native widths are passed on
  // as they are.
  EXPECT_EQ(native->minHeight, 100 + platform::NativeWindow::kTitleBarHeight);
  // A maximum equal to the minimum sets no native maximum, which stays at 1e9, in effect no limit.
  EXPECT_EQ(native->maxWidth, 1e9);
  window->SetSizeRect(LongRect{100, 200, 600, 800});
  EXPECT_EQ(native->maxWidth, 800);
  EXPECT_EQ(native->maxHeight, 600 + platform::NativeWindow::kTitleBarHeight);
}

TEST_F(ViewTest, TheTitleShowsTheFileAndItsModifiedMark) {
  CWindow* window = NewWindow(300, 200);
  CFileSpec file;
  file.Specify("/tmp/Accounts 2026.qsd");
  // The second argument is a three-way switch: 1 sets the modified mark, 0 clears it and 2 leaves
  // it as it was. The title itself is the last part of the path and does not change with the mark.
  window->SetWindowProxyAndModified(&file, 1);
  EXPECT_EQ(window->nativeWindow->title, "Accounts 2026.qsd");
  EXPECT_TRUE(window->nativeWindow->documentEdited);
  EXPECT_EQ(window->nativeWindow->representedFile, "/tmp/Accounts 2026.qsd");
  window->SetWindowProxyAndModified(&file, 2);  // leaves the mark
  EXPECT_TRUE(window->IsModified());
  window->SetWindowProxyAndModified(&file, 0);
  EXPECT_EQ(window->nativeWindow->title, "Accounts 2026.qsd");
  Str255 title;
  window->GetTitle(title);
  EXPECT_EQ(Text(title), "Accounts 2026.qsd");
  // 0x1A is the length, 26 characters. The escape ends at the q, which is no hexadecimal digit, so
  // the text is not swallowed into it.
  window->SetWindowProxyWithURL(reinterpret_cast<ConstStringPtr>("\x1Aquillstack://nimbrel/a/b/c"));
  EXPECT_STREQ(window->proxyIcon, "qsnimbrel_icon");
  EXPECT_FALSE(window->IsModified());
  // Document windows resize at once; only dialogs without a close box may animate.
  window->ChangeSize(320, 200);
  EXPECT_FALSE(window->nativeWindow->lastResizeAnimated);
  // This style has a title but no close box, which is what marks the window as a dialog whose
  // resizing may be animated.
  CWindow* dialog = NewWindow(200, 100, false, platform::kTitledWindow);
  dialog->ChangeSize(220, 100);
  EXPECT_TRUE(dialog->nativeWindow->lastResizeAnimated);
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

TEST(DockBadge, TheBadgeShowsTheFirstWordOfTheName) {
  struct Case {
    const char* name;
    const char* word;
  };
  // A leading "The " is passed over when another word follows it, so "The " alone still gives
  // "The" and "Thermal" is kept whole. Leading spaces and the file extension are dropped, and an
  // empty name gives an empty word.
  const Case cases[] = {{"The Garden Shop.qsd", "Garden"}, {"Accounts.qsd", "Accounts"},
                        {"  Spaced name", "Spaced"},        {"The ", "The"},
                        {"Thermal.qsd", "Thermal"},         {"", ""}};
  for (const Case& c : cases) EXPECT_EQ(BadgeWordOf(c.name), c.word) << c.name;
}

TEST(DockBadge, NewWindowsShowTheBadgedIconUntilNoDocumentIsOpen) {
  Str255 name;
  CopyCtoPstr("The Garden Shop.qsd", name, 255);
  TileBadgeWithFileName(false, name);
  std::vector<uint8_t> badged = platform::DefaultWindowIcon();
  ASSERT_GT(badged.size(), 8u);
  // A PNG file begins with the byte 0x89 and then the letters PNG, so the first letter is at index
  // 1.
  EXPECT_EQ(badged[1], 'P');  // PNG data
  std::string path = std::string(QS_TEST_OUTPUT_DIR) + "/badged_icon.png";
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(badged.data(), 1, badged.size(), file);
  std::fclose(file);

  // This name stands for having no document open and brings the plain icon back.
  CopyCtoPstr("<no document>", name, 255);
  TileBadgeWithFileName(false, name);
  const AppImage* plain = FindAppImage("app_icon");
  ASSERT_NE(plain, nullptr);
  // The comparison is byte for byte with the embedded image, so the plain icon must be handed over
  // as stored, not decoded and encoded again.
  EXPECT_EQ(platform::DefaultWindowIcon(),
            std::vector<uint8_t>(plain->data, plain->data + plain->size));
  EXPECT_NE(FindAppImage("name_badge"), nullptr);
  EXPECT_NE(FindAppImage("qsnimbrel_icon"), nullptr);
}

// Panes that show an image share one decoding of it; the dock badge draws a name into its
// own copy of the same image, which must leave the shared one as decoded.
TEST(DockBadge, DrawsIntoItsOwnCopyOfAnImagePanesShare) {
  cairo_surface_t* shared = SharedAppImageSurface("app_icon");
  ASSERT_NE(shared, nullptr);
  // The second call gives the same surface, yet it is destroyed once for each call at the end:
  // every successful call hands its caller a reference to release.
  cairo_surface_t* again = SharedAppImageSurface("app_icon");
  EXPECT_EQ(again, shared);
  Str255 name;
  CopyCtoPstr("The Garden Shop.qsd", name, 255);
  // Drawing the badge between the two decodings is the point of the test: had it drawn into the
  // shared surface, the comparison with a fresh decoding would fail.
  TileBadgeWithFileName(false, name);
  cairo_surface_t* fresh = AppImageSurface("app_icon");
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh, shared);
  cairo_surface_flush(shared);
  const int height = cairo_image_surface_get_height(shared);
  const int stride = cairo_image_surface_get_stride(shared);
  // Equal stride and height are asserted, not merely expected, because memcmp below reads stride
  // times height bytes from both surfaces.
  ASSERT_EQ(cairo_image_surface_get_stride(fresh), stride);
  ASSERT_EQ(cairo_image_surface_get_height(fresh), height);
  EXPECT_EQ(std::memcmp(cairo_image_surface_get_data(shared), cairo_image_surface_get_data(fresh),
                        size_t(stride) * size_t(height)),
            0);
  EXPECT_EQ(SharedAppImageSurface("no such image"), nullptr);
  cairo_surface_destroy(fresh);
  cairo_surface_destroy(again);
  cairo_surface_destroy(shared);
  // The default window icon belongs to the whole process, so the plain one is put back for the
  // tests that follow.
  CopyCtoPstr("<no document>", name, 255);
  TileBadgeWithFileName(false, name);
}

TEST_F(ViewTest, APanePopsUpAMenuWithItsCurrentItemChecked) {
  CWindow* window = NewWindow(300, 200);
  auto* pane = new CPane;
  pane->IPane(window, window->GetSupervisor(), 50, 50, 0, 0, 0, 2);
  platform::Menu menu;
  AppendMachineMenu(&menu, std::string("One;Two;Three"), true);
  platform::ClearScriptedPopupChoices();
  // One choice is scripted. The first pop-up uses it up, so the next one finds none and counts as
  // dismissed.
  platform::ScriptPopupChoice(3);
  // The counter runs on across tests, so the check compares it with its value before the call.
  int popups = platform::PopupCount();
  EXPECT_EQ(pane->DoMachinePopupMenu(&menu, LongPoint{10, 20}, 2, nullptr), 3);
  EXPECT_EQ(lastPopupMenuItem, 3);
  EXPECT_EQ(platform::PopupCount(), popups + 1);
  // The mark shows the current item passed in, 2, and does not move to the chosen item, 3.
  EXPECT_TRUE(menu.Item(2)->checked);
  EXPECT_FALSE(menu.Item(1)->checked);
  // Dismissed: 0, and the last choice is forgotten.
  EXPECT_EQ(pane->DoMachinePopupMenu(&menu, LongPoint{10, 20}, 0, nullptr), 0);
  EXPECT_EQ(lastPopupMenuItem, 0);
  // Without a menu there is nothing to open and the answer is 0, the same as for a dismissed one.
  EXPECT_EQ(pane->DoMachinePopupMenu(nullptr, LongPoint{10, 20}, 1, nullptr), 0);
}

// A pane's own pop-up opens below it, where the pane says, in the text size it asks for;
// a contextual menu opens at the pointer instead.
TEST_F(ViewTest, APanesPopUpOpensBelowItInItsOwnTextSize) {
  struct SmallFontPane : CPane {
    bool UsesSmallPopupFont() override { return true; }
  };
  CWindow* window = NewWindow(300, 200);
  window->Move(100, 120);
  auto* pane = new SmallFontPane;
  pane->IPane(window, window->GetSupervisor(), 50, 24, 30, 40, 0, 0);
  // The point is global: the window's content starts at 100, 120 and the pane at 30, 40 in it.
  // Adding the pane's height of 24 gives h 130 and v 184.
  LongPoint below = GetGlobalPopupMenuPoint(pane);
  EXPECT_EQ(below.h, 100 + 30);
  EXPECT_EQ(below.v, 120 + 40 + 24);
  platform::Menu menu;
  AppendMachineMenu(&menu, std::string("One;Two"), true);
  platform::ClearScriptedPopupChoices();
  // This function takes v before h. The global point is turned back into the window's coordinates:
  // 130 - 100 = 30 and 184 - 120 = 64.
  DoMachinePopupMenu(&menu, below.v, below.h, 1, pane);
  const platform::PopUpPlace& place = platform::LastPopUpPlace();
  EXPECT_EQ(place.window, window->nativeWindow);
  EXPECT_EQ(place.x, 30);
  EXPECT_EQ(place.y, 64);
  EXPECT_EQ(place.fontSize, 11);

  auto* plain = new CPane;
  plain->IPane(window, window->GetSupervisor(), 50, 24, 30, 100, 0, 0);
  DoMachinePopupMenu(&menu, below.v, below.h, 1, plain);
  // A pane that does not ask for the small font passes 0 as the size, not a number of points.
  EXPECT_EQ(platform::LastPopUpPlace().fontSize, 0);
  DoMachinePopupMenuAtPointer(&menu, plain);
  // At the pointer the pop-up is tied to no window, which is recorded as a null window.
  EXPECT_EQ(platform::LastPopUpPlace().window, nullptr);
}

}  // namespace
}  // namespace qs_test
