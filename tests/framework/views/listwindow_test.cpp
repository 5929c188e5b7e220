// End to end: a window built in code with a bordered scroll pane holding a list of 1,000
// rows is resized and paged with the keyboard, and rendered to PNG screenshots in the
// build folder. The list records the rows it drew; the pixels show whole lines.
#include <gtest/gtest.h>
#include <cairo.h>

#include <cstdio>
#include <set>
#include <string>

#include "framework/views/listbase.h"
#include "framework/core/machineevent.h"
#include "framework/view_fixture.h"
#include "platform/events.h"

namespace qs_test {
namespace {

class LedgerList : public CListBase {
 public:
  void GetText(int32_t row, int16_t column, StringPtr text) override {
    char cell[64];
    if (column == 1)
      std::snprintf(cell, sizeof cell, "Row %04d", int(row));
    else if (column == 2)
      std::snprintf(cell, sizeof cell, "Sales %s", row % 2 ? "invoice" : "receipt");
    else
      std::snprintf(cell, sizeof cell, "%d.%02d", int(row * 37 % 1000), int(row % 100));
    CopyCtoPstr(cell, text, 255);
  }

  void Draw(const LongRect& area) override {
    int16_t line = LineHeight();
    int32_t first = std::max(1, area.top / line + 1);
    int32_t last = std::min(rows, (area.bottom - 1) / line + 1);
    static const RGBColor kRule{56000, 56000, 56000};
    static const int16_t kColumnLeft[] = {0, 90, 220};
    int16_t right = int16_t(frame.right);
    for (int32_t row = first; row <= last; ++row) {
      drawn.insert(row);
      int32_t top = (row - 1) * line;
      Str255 cell;
      BlackPen();
      for (int16_t column = 1; column <= columns; ++column) {
        GetText(row, column, cell);
        LongRect box{top, kColumnLeft[column - 1], top + line,
                     column == columns ? right : kColumnLeft[column]};
        WriteText(reinterpret_cast<char*>(cell) + 1, cell[0], &box, column == 3 ? 'R' : 'L');
      }
      SetForeColor(&kRule, 1);
      LongRect rule{top + line - 1, 0, top + line - 1, right};
      FrameRect(&rule);
    }
  }

  std::set<int32_t> drawn;
};

class ListWindowTest : public ViewTest {
 protected:
  void Build() {
    window = NewWindow(420, 300);
    window->SetTitleString("Sales ledger");
    border = new CBorder;
    border->IBorder(window, window->GetSupervisor(), 322, 258, 10, 10, sizeELASTIC, sizeELASTIC);
    scroll = new CScrollPane;
    scroll->IScrollPane(border, border, 320, 256, 1, 1, sizeELASTIC, sizeELASTIC, false, true,
                        false);
    list = new LedgerList;
    list->whiteBackground = 1;
    list->IPanorama(scroll, DirectorOf(window), 300, 200, 1, 1, sizeELASTIC, sizeELASTIC);
    list->columns = 3;
    list->rows = 1000;
    scroll->InstallPanorama(list);
    scroll->AddRemoveScrollBars(false, true);
    list->FitToEnclosure(true, true);
    list->ChangedListSize();
    window->Show();
  }

  void Key(uint16_t keyCode) {
    CMachineEvent event;
    event.SetMacEvent(platform::MakeKeyEvent(platform::kKeyDown, keyCode, "", 0));
    list->DoKeyDown(0, &event);
  }

  // Renders the window to the build folder and answers the image for checking.
  cairo_surface_t* Screenshot(const char* name) {
    list->drawn.clear();
    std::string path = std::string(QS_TEST_OUTPUT_DIR) + "/" + name + ".png";
    EXPECT_TRUE(window->nativeWindow->WritePNG(path));
    return window->nativeWindow->RenderContent();
  }

  // The rows whose whole line shows in the clip, from the top.
  std::pair<int32_t, int32_t> ShownRows() {
    platform::NativeClipView* clip = scroll->ScrollView()->ContentView();
    int16_t line = list->LineHeight();
    int32_t top = int32_t(clip->BoundsOrigin().y);
    int32_t height = int32_t(clip->Frame().height);
    return {top / line + 1, (top + height) / line};
  }

  // Whether some pixel of the band of rows (in window coordinates) is dark: text.
  static bool HasInk(cairo_surface_t* image, int x0, int x1, int y0, int y1) {
    cairo_surface_flush(image);
    unsigned char* data = cairo_image_surface_get_data(image);
    int stride = cairo_image_surface_get_stride(image);
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        auto pixel = *reinterpret_cast<uint32_t*>(data + y * stride + x * 4);
        if ((pixel & 0xFF) < 0x60 && ((pixel >> 8) & 0xFF) < 0x60) return true;
      }
    return false;
  }

  void ExpectWholeLinesOfText(cairo_surface_t* image) {
    platform::NativeClipView* clip = scroll->ScrollView()->ContentView();
    platform::NPoint origin = clip->ConvertToContent(clip->BoundsOrigin());
    int line = list->LineHeight();
    int lines = int(clip->Frame().height) / line;
    EXPECT_EQ(int(clip->Frame().height) % line, 0) << "the clip shows a part line";
    int firstTop = int(clip->BoundsOrigin().y) % line;
    EXPECT_EQ(firstTop, 0) << "the top line is cut";
    for (int i = 0; i < lines; ++i) {
      int y = int(origin.y) + i * line;
      EXPECT_TRUE(HasInk(image, int(origin.x) + 2, int(origin.x) + 80, y + 1, y + line - 1))
          << "no text on line " << i;
    }
    cairo_surface_destroy(image);
  }

  SnappingWindow* window = nullptr;
  CBorder* border = nullptr;
  CScrollPane* scroll = nullptr;
  LedgerList* list = nullptr;
};

TEST_F(ListWindowTest, AResizedListPagesThroughItsRowsShowingWholeLines) {
  Build();
  // DejaVu Sans at 11 points, unhinted: ascent and descent 12.8, with the leading 15.
  const int32_t line = 15;
  ASSERT_EQ(list->LineHeight(), line);
  EXPECT_EQ(list->height, 255);
  list->FitMeToWholeLines();  // the border gives up the part line
  EXPECT_EQ(list->height % line, 0);
  cairo_surface_t* image = Screenshot("list_top");
  EXPECT_EQ(ShownRows(), (std::pair<int32_t, int32_t>{1, list->height / line}));
  EXPECT_TRUE(list->drawn.count(1) && list->drawn.count(list->height / line));
  EXPECT_FALSE(list->drawn.count(list->height / line + 2));  // only what shows is drawn
  ExpectWholeLinesOfText(image);

  // The window grows; the border, the scroll pane and the list follow it.
  window->ChangeSize(480, 380);
  EXPECT_EQ(border->width, 322 + 60);
  EXPECT_EQ(list->width, 320 - 1 - 14 + 60);
  list->FitMeToWholeLines();
  int32_t lines = list->height / line;
  EXPECT_EQ(list->height % line, 0);

  Key(kPageDownKeyCode);
  Key(kPageDownKeyCode);
  EXPECT_EQ(ShownRows(), (std::pair<int32_t, int32_t>{2 * lines + 1, 3 * lines}));
  image = Screenshot("list_paged");
  EXPECT_TRUE(list->drawn.count(2 * lines + 1));
  ExpectWholeLinesOfText(image);

  Key(kEndKeyCode);
  EXPECT_EQ(ShownRows().second, 1000);
  image = Screenshot("list_end");
  EXPECT_TRUE(list->drawn.count(1000));
  ExpectWholeLinesOfText(image);

  Key(kPageUpKeyCode);
  EXPECT_EQ(ShownRows().second, 1000 - lines);
  Key(kHomeKeyCode);
  EXPECT_EQ(ShownRows().first, 1);
}

}  // namespace
}  // namespace qs_test
