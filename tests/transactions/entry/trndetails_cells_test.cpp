// The detail grid's cells over the sample company: journal quantities shown and typed with
// their sign, a purchase order's Receive column in a mode that receives nothing, long
// descriptions cut in the cell but whole in the editor, to scripts, through a sort and a
// tab-through, the serial reminder drawn in red while the mode moves stock, and the
// answers scripts get.
#include <gtest/gtest.h>

#include <cairo.h>

#include <string>

#include "foundation/text/numformat.h"
#include "framework/core/machineevent.h"
#include "framework/forms/xedittext.h"
#include "framework/views/window.h"
#include "lists/grid/adhoctext.h"
#include "platform/nativeview.h"
#include "transactions/entry/trnowner_fixture.h"

namespace trndetails_cells_test {

using namespace qs_test;
using D = CDetail;

std::string Formatted(int16_t format, double value) {
  Str255 text;
  NumberFormatter().FmtFtoP(format, value, text);
  return PToStd(text);
}

class TrnCellsTest : public TrnGridTest {
 protected:
  // Pixels of the cell that are clearly red, in the window as drawn now.
  int RedPixels(int32_t row, int16_t column) {
    grid->GetEnclosingWindow()->Update();
    cairo_surface_t* shot = grid->GetEnclosingWindow()->nativeWindow->RenderContent();
    if (!shot) return -1;
    const auto [topLeft, bottomRight] = CellCorners(row, column);
    cairo_surface_flush(shot);
    const int width = cairo_image_surface_get_width(shot), height = cairo_image_surface_get_height(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    const double scale = 1;  // the headless backend draws at one pixel a point
    const unsigned char* data = cairo_image_surface_get_data(shot);
    int red = 0;
    for (int y = int(topLeft.v * scale); y < int(bottomRight.v * scale) && y < height; ++y)
      for (int x = int(topLeft.h * scale); x < int(bottomRight.h * scale) && x < width; ++x) {
        const unsigned char* p = data + y * stride + x * 4;  // BGRA
        if (p[2] > 180 && p[1] < 90 && p[0] < 90) ++red;
      }
    if (lastShot) cairo_surface_destroy(lastShot);
    lastShot = shot;
    return red;
  }
  void TearDown() override {
    if (lastShot) cairo_surface_destroy(lastShot);
    TrnGridTest::TearDown();
  }
  cairo_surface_t* lastShot = nullptr;
};

TEST_F(TrnCellsTest, AStockWriteOffShowsAndTakesItsQuantityWithoutTheSign) {
  Open(kJN, 195, true, 4);
  CDetail* line = Line();
  Text(line, D::kStockCode, "WID-S");
  line->WStockQty(-3);
  EXPECT_EQ(Cell(0, 1), Formatted(11, 3));
  // Typed as the user does: into the editor, then Tab.
  grid->GoToCell(LongPoint{0, 1});
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  grid->CurrentEditor()->SetTextPtr("5", 1);
  grid->CurrentEditor()->SetChanged(true);
  Key(kTabChar);
  EXPECT_DOUBLE_EQ(line->RStockQty(), -5);
  EXPECT_EQ(Cell(0, 1), Formatted(11, 5));
}

TEST_F(TrnCellsTest, APurchaseOrderShowsADashForReceiveInAModeThatReceivesNothing) {
  Open(kPO, 213, true);
  CDetail* line = Line();
  line->WStockQty(4);
  owner.processItem = 4;
  ASSERT_EQ(GetProcessModeFromMenuItem(kPO, 4), 3);
  EXPECT_EQ(Cell(0, 3), "-");
  owner.processItem = 6;  // mode 1, receiving
  EXPECT_EQ(Cell(0, 3), Formatted(11, 4));
}

TEST_F(TrnCellsTest, ALongDescriptionIsCutInItsCellButWholeInTheEditorAndToScripts) {
  Open(kDI, 198, true);
  Line();
  const std::string long600(600, 'd');
  grid->StoreDescription(0, long600);
  EXPECT_EQ(Cell(0, 2), std::string(255, 'd'));
  // Two-byte characters are never split: 127 of them fill 254 bytes.
  Line();
  std::string accented;
  for (int i = 0; i < 300; ++i) accented += "\xC3\xA9";
  grid->StoreDescription(1, accented);
  EXPECT_EQ(Cell(1, 2), accented.substr(0, 254));

  grid->GoToCell(LongPoint{0, 2});
  EXPECT_EQ(EditorText(), long600);
  std::string value;
  EXPECT_EQ(grid->ScriptGetFieldValue(0, 2, value), kScriptCellOK);
  EXPECT_EQ(value, long600);
  Key(kTabChar);
  EXPECT_EQ(grid->ScriptGetFieldValue(0, 2, value), kScriptCellOK);
  EXPECT_EQ(value, long600);
}

TEST_F(TrnCellsTest, OnlyTheDescriptionsEditorTakesLineBreaksAndNoCellTextIsReadAsKeywords) {
  Open(kDI, 198, true);
  Text(Line(), D::kStockCode, "<PASS>");
  grid->StoreDescription(0, "<SBAR>boxed");
  const auto saved = gEditTextHooks.returnKeySetting;
  for (int16_t setting : {0, 1}) {
    SCOPED_TRACE(setting);
    static int16_t gSetting;
    gSetting = setting;
    gEditTextHooks.returnKeySetting = [] { return gSetting; };
    grid->GoToCell(LongPoint{0, 0});
    CAdHocText* code = grid->CurrentEditor();
    ASSERT_NE(code, nullptr);
    EXPECT_EQ(EditorText(), "<PASS>");
    EXPECT_FALSE(code->IsPassword());
    EXPECT_FALSE(code->GetMode() & (kEditReturns | kEditPlainReturn));

    grid->GoToCell(LongPoint{0, 2});
    CAdHocText* description = grid->CurrentEditor();
    ASSERT_NE(description, nullptr);
    EXPECT_EQ(EditorText(), "<SBAR>boxed");
    EXPECT_FALSE(description->scrollBar);
    EXPECT_TRUE(description->GetMode() & kEditReturns);
    // Plain Return breaks the line only where the setting lets it; else Option-Return does.
    EXPECT_EQ((description->GetMode() & kEditPlainReturn) != 0, setting == 0);
    Key(kTabChar);
  }
  gEditTextHooks.returnKeySetting = saved;
  EXPECT_EQ(Cell(0, 0), "<PASS>");
  EXPECT_EQ(grid->Description(0), "<SBAR>boxed");
}

TEST_F(TrnCellsTest, TheLongestDescriptionSurvivesASortAndATabThrough) {
  Open(kDI, 198, true);
  const std::string longest = std::string(1990, 'x') + "0123456789";
  for (const char* code : {"WID-S", "GEAR-10", "REPAIR"}) Text(Line(), D::kStockCode, code);
  grid->StoreDescription(0, longest);
  grid->StoreDescription(2, "repairs");
  const std::string kept = grid->Description(0);
  ASSERT_GE(kept.size(), 1020u);  // as much as a line holds
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Sort
  form->edList->SelectColumn(0);
  ASSERT_EQ(Cell(0, 0), "GEAR-10");
  EXPECT_EQ(Cell(2, 0), "WID-S");
  EXPECT_EQ(grid->Description(2), kept);
  EXPECT_EQ(grid->Description(1), "repairs");
  // Tabbing through the cell leaves the text as it was stored.
  grid->GoToCell(LongPoint{2, 2});
  EXPECT_EQ(EditorText(), kept);
  Key(kTabChar);
  EXPECT_EQ(grid->Description(2), kept);
  EXPECT_EQ(owner.changes, 1);  // the sort, not the tab
}

TEST_F(TrnCellsTest, AnEmptySerialCellAsksForItsNumberInRedWhileTheModeMovesStock) {
  owner.options.serialTracking = true;
  Open(kDI, 198, true);
  RelayOut();
  const int16_t serial = grid->FieldToColumn(D::kSerialNumber);
  ASSERT_GT(serial, 0);
  CDetail* line = TrackedLine("WID-S", 2, 0x01);
  grid->Refresh();
  EXPECT_EQ(RedPixels(0, serial), 0);  // the mode moves no stock
  owner.movesStock = true;
  grid->Refresh();
  EXPECT_GT(RedPixels(0, serial), 20);
  cairo_surface_write_to_png(lastShot, (std::string(QS_TEST_OUTPUT_DIR) + "/trndetails-serial-headless.png").c_str());
  cairo_surface_destroy(lastShot);
  lastShot = nullptr;
  line->WStockQty(0);
  grid->Refresh();
  EXPECT_EQ(RedPixels(0, serial), 0);
}

TEST_F(TrnCellsTest, ScriptsAreToldWhyAValueWasNotSet) {
  Open(kDI, 198, true);
  Line();
  EXPECT_EQ(grid->ScriptSetFieldValue(1, 0, "WID-S"), kScriptCellOutside);
  EXPECT_EQ(grid->ScriptSetFieldValue(-1, 0, "WID-S"), kScriptCellOutside);
  EXPECT_EQ(grid->ScriptSetFieldValue(0, 4, "each"), kScriptCellLocked);  // per: read-only
  EXPECT_EQ(grid->ScriptSetFieldValue(0, 0, std::string(40, 'W')), kScriptCellRefused);
  EXPECT_EQ(grid->ScriptSetFieldValue(0, 2, std::string(1021, 'w')), kScriptCellRefused);
  EXPECT_EQ(grid->ScriptSetFieldValue(0, 2, "A widget"), kScriptCellOK);
  EXPECT_EQ(grid->Description(0), "A widget");
  EXPECT_EQ(grid->ScriptDeleteLine(3), kScriptCellOutside);
  EXPECT_EQ(grid->rows, 1);
  std::string name;
  grid->ScriptGetName(name);
  EXPECT_EQ(name, "Details");
  EXPECT_EQ(grid->ScriptCapabilities(), 3);
  grid->cellMode = kCellReadOnly;
  EXPECT_EQ(grid->ScriptCapabilities(), 0);
  EXPECT_EQ(grid->ScriptSetFieldValue(0, 2, "posted"), kScriptCellLocked);
}

TEST_F(TrnCellsTest, AccountLinesShowTheirAccountNameAndAmountsBySide) {
  Open(kCP, 200, false);
  CDetail* line = Line();
  Text(line, D::kAccount, "6000");
  line->WDebit(100);
  line->WTax(15);
  line->WGross(115);
  Text(line, D::kTaxCode, "G");
  EXPECT_EQ(Cell(0, 0), "6000");
  EXPECT_EQ(Cell(0, 1), "Rent");
  EXPECT_EQ(Cell(0, 4), "G");
  Str255 fetched;
  line->Fetch(D::kDebit, fetched);
  EXPECT_EQ(Cell(0, 3), PToStd(fetched));
  // An account code holding two "-" is refused with a beep and changes nothing.
  const int beeps = platform::HeadlessAlerts::Instance().BeepCount();
  grid->SetText(0, 0, "6000-A-B");
  EXPECT_EQ(Cell(0, 0), "6000");
  EXPECT_GT(platform::HeadlessAlerts::Instance().BeepCount(), beeps);
}

}  // namespace trndetails_cells_test
