// A tree whose rows are dragged to reorder them, and a tab strip known to its window,
// under GTK: the fixture form gets a tree of four rows and a strip across the top; the
// user's drag, as the X server sends its press, motions and release, moves a row where
// the button comes up, and Ctrl with an arrow (Command here) turns the strip's tabs while
// the keyboard is elsewhere in the window. Pictures are left in the build folder.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/forms/xwindow.h"
#include "framework/realforms_fixture.h"
#include "framework/views/hierlist.h"
#include "framework/views/panorama.h"
#include "gui/lists/content_click.h"
#include "gui/platform/control_harness.h"
#include "gui/platform/window_support.h"
#include "lists/panes/tabpane.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

constexpr int16_t kTreeDragForm = 160;
constexpr int16_t kTreeDragStripItem = 20;
constexpr int16_t kTreeDragTreeItem = 21;
enum : guint16 { kTreeDragXRight = 114 };

class TreeDragForm : public CForm {
 public:
  void DoCommand(int32_t command) override {
    if (command >= 7001 && command <= 7003) {
      tabCommands.push_back(command);
      return;
    }
    CForm::DoCommand(command);
  }
  std::vector<int32_t> tabCommands;
};

class TreeDragGui : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    RealFormsTest::SetUp();
    platform::SetClock(nullptr);  // tracking waits in real time here
    gFormTemplateTable = CompiledFixtureForms("lists", {"160-iconpanes.txt"});
  }
};

TEST_F(TreeDragGui, TheUsersDragReordersTheRowsAndCommandArrowsTurnTheWindowsTabs) {
  auto* form = Open<TreeDragForm>(kTreeDragForm);
  ASSERT_NE(form, nullptr);
  CWindow* window = form->xwindow;
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  CTabPane* strip = ShowSampleTabStrip(window, form, kTreeDragStripItem);
  EXPECT_EQ(window->tabPane, strip);

  auto* tree = new CHierNavList;
  for (const char* name : {"Cash Flow", "Ledger", "Aged Debtors", "Stock"}) tree->AddNode(1, name, 0, 0, 0);
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(window, form, 300, 84, 20, 128, sizeFIXEDLEFT, sizeFIXEDTOP, false, true, false);
  auto* pane = new CHierNavListPane;
  pane->IHierListPane(scroll, form, nullptr, 0, tree, kTreeDragTreeItem);
  scroll->InstallPanorama(pane);
  pane->draggableRows = true;
  static std::vector<std::pair<int32_t, int32_t>> moves;
  moves.clear();
  pane->reorderProc = [](void*, int32_t from, int32_t to) { moves.emplace_back(from, to); };
  scroll->Show();
  gw::PumpFor(100);
  SaveContentPicture(window, "treedrag-gui-start.png");

  // "Cash Flow" pressed and dragged down to the third row, in small steps.
  const int32_t line = pane->LineHeight();
  double wx, wy;
  GdkWindow* target = qs_gui::PointAt(gw::WidgetOf(*pane->nativeView), 80, line / 2, &wx, &wy);
  ASSERT_NE(target, nullptr);
  guint32 time = gw::NextTime();
  gw::PutButton(target, wx, wy, 1, GDK_BUTTON_PRESS, time);
  for (int step = 1; step <= 10; ++step)
    gw::PutMotion(target, wx, wy + 2.0 * line * step / 10, time + guint32(step * 10), GDK_BUTTON1_MASK);
  gw::PutButton(target, wx, wy + 2.0 * line, 1, GDK_BUTTON_RELEASE, time + 120);
  ASSERT_TRUE(gw::PumpUntil([&] { return !moves.empty(); }));
  EXPECT_EQ(moves, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}}));
  std::vector<std::string> names;
  for (int32_t i = 1; i <= tree->CountNodes(); ++i) names.push_back(tree->GetNode(i)->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Ledger", "Aged Debtors", "Cash Flow", "Stock"}));
  EXPECT_EQ(pane->HighlightedLine(), 2);
  gw::PumpFor(100);
  SaveContentPicture(window, "treedrag-gui-moved.png");

  // With the keyboard on the form itself, Ctrl-Right turns the window's tab strip.
  form->BecomeGopher();
  platform::NativeWindow& native = *window->nativeWindow;
  gw::PutKey(native, kTreeDragXRight, GDK_KEY_Right, GDK_CONTROL_MASK);
  gw::PutKey(native, kTreeDragXRight, GDK_KEY_Right, GDK_CONTROL_MASK, false);
  ASSERT_TRUE(gw::PumpUntil([&] { return form->tabCommands.size() == 1; }));
  EXPECT_EQ(strip->GetTabNum(), 1);
  EXPECT_EQ(form->tabCommands, (std::vector<int32_t>{7002}));
  form->Close(false);
}

}  // namespace
}  // namespace qs_test
