// The editable grid under GTK: a fixture form with a grid, a click into a cell as the X
// server sends it, typing into the editor laid over the cell, Tab, the down arrow and
// Ctrl+Tab moving the editor; the window is left as a PNG to look at.
#include <gtk/gtk.h>

#include <string>

#include "gui/lists/content_click.h"
#include "gui/platform/window_support.h"
#include "lists/grid/grid_fixture.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

enum : guint16 { kGridXTab = 23, kGridXDown = 116, kGridX7 = 16 };

class EditListGui : public GridTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    GridTest::SetUp();
    platform::SetClock(nullptr);
  }
  void Key(guint16 keycode, guint keyval, guint state = 0) {
    gw::PutKey(*form->window->nativeWindow, keycode, keyval, state);
    gw::PutKey(*form->window->nativeWindow, keycode, keyval, state, false);
    gw::PumpFor(40);
  }
  // The editor's frame in the grid's coordinates.
  LongRect EditorFrame() {
    CAdHocText* editor = grid->CurrentEditor();
    return editor ? LongRect{editor->vLocation, editor->hLocation, editor->vLocation + editor->height,
                             editor->hLocation + editor->width}
                  : LongRect{};
  }
};

TEST_F(EditListGui, AClickedCellTakesTypingAndTabMovesTheEditor) {
  Open();
  ASSERT_TRUE(gw::ShowAndWait(*form->window->nativeWindow));
  gw::PumpFor(100);

  // A click on the first cell, where the X server puts it.
  LongRect cell;
  grid->CellToRect(LongPoint{0, kItemColumn}, cell);
  LongPoint at{cell.top + kGridRowHeight / 2, cell.right - 4};
  grid->FrameToWind(at);
  ClickContentAt(form->window, gw::WidgetOf(*grid->nativeView), at.h, at.v);
  gw::PumpFor(100);
  ASSERT_EQ(Focus(), "0,0");
  GtkWidget* entry = gw::WidgetOf(*grid->CurrentEditor()->nativeView);
  EXPECT_TRUE(gtk_widget_has_focus(entry) || gtk_widget_is_focus(entry));

  Key(kGridX7, GDK_KEY_7);
  EXPECT_EQ(grid->CurrentEditor()->GetString(), "A17");  // the caret went to the click, the text's end
  Key(kGridXTab, GDK_KEY_Tab);
  app->PerformUrgentChores();
  gw::PumpFor(60);
  EXPECT_EQ(grid->cells[0][kItemColumn], "A17");
  ASSERT_EQ(Focus(), "0,2");
  LongRect qty;
  grid->CellToRect(LongPoint{0, kQtyColumn}, qty);
  EXPECT_EQ(EditorFrame().left, qty.left - 1);  // the editor lies over the Qty cell

  Key(kGridXDown, GDK_KEY_Down);
  app->PerformUrgentChores();
  gw::PumpFor(60);
  EXPECT_EQ(Focus(), "1,2");
  EXPECT_EQ(EditorFrame().top, kGridRowHeight);
  SaveContentPicture(form->window, "editlist_grid.png");

  Key(kGridXTab, GDK_KEY_Tab, GDK_CONTROL_MASK);
  app->PerformUrgentChores();
  gw::PumpFor(60);
  EXPECT_EQ(Focus(), "item 1");
}

}  // namespace
}  // namespace qs_test
