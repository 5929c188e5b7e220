// An embedded edit list under GTK in the fixture form: the header with the sorted column
// tinted, three lines, the three-line footer with its framed totals; a click on a cell
// opens the cell editor over it with the cell's text. A picture is left in the build
// folder.
#include <gtk/gtk.h>

#include <string>

#include "framework/realforms_fixture.h"
#include "gui/lists/content_click.h"
#include "gui/platform/window_support.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/lines_fixture.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"

namespace qs_test {
namespace {

class EdListGui : public RealFormsTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    RealFormsTest::SetUp();
    platform::SetClock(nullptr);
    gFormTemplateTable = CompiledFixtureForms("lists", {"162-edlist.txt"});
  }
};

TEST_F(EdListGui, HeaderLinesAndFooterShowAndAClickedCellOpensItsEditor) {
  auto* form = new LinesForm(kSalesLines);
  ASSERT_TRUE(form->IForm(kLinesForm, nullptr, nullptr));
  ASSERT_TRUE(form->built);
  FixtureLines* grid = form->Lines();
  grid->SetList(FixtureLineList({{"WIDGET", "2", "Blue widget", "12.50", "ea", "10%", "22.50", "G"},
                                 {"BOLT", "10", "Steel bolt", "0.40", "ea", "", "4.00", "G"},
                                 {"FREIGHT", "1", "Delivery", "8.00", "", "", "8.00", "E"}}));
  form->edList->header->clickable = 1;
  form->edList->SelectColumn(0);
  grid->SetFooterStr(6, 1, "34.50");
  grid->SetFooterStr(6, 2, "3.45");
  grid->SetFooterStr(6, 3, "37.95");
  CWindow* window = form->window;
  ASSERT_TRUE(gw::ShowAndWait(*window->nativeWindow));
  gw::PumpFor(150);

  // A click in the Description cell of the second line.
  LongRect cell;
  grid->CellToRect(LongPoint{1, 2}, cell);
  LongRect inWindow = cell;
  grid->FrameToWindR(inWindow);
  ClickContentAt(window, gw::WidgetOf(*grid->nativeView), int(inWindow.left + 10), int(inWindow.top + 6));
  ASSERT_TRUE(gw::PumpUntil([&] { return grid->CurrentEditor() != nullptr; }));
  EXPECT_EQ(grid->ActiveCell().v, 1);
  EXPECT_EQ(grid->ActiveCell().h, 2);
  EXPECT_EQ(grid->CurrentEditor()->GetString(), "Delivery") << "sorted by Item: BOLT, FREIGHT, WIDGET";
  gw::PumpFor(100);
  SaveContentPicture(window, "edlist-gui.png");
  form->Close(false);
}

}  // namespace
}  // namespace qs_test
