// The log window as a record list pane in the real program over the sample company with
// memos added: it opens newest first; the Date title sorts by date and, clicked again,
// reverses through the sort box, the highlight following its record; the sentence's title
// gives a coach tip and sorts nothing; the status line counts the highlighted rows; and
// the sort is kept with the document. Pictures land in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/lists/logcolumns_program.h"

namespace qs_program {
namespace {

class ReclistProgram : public LogColumnsProgram {
 protected:
  // The screen's pixels over a rectangle of the window.
  std::vector<uint32_t> Pixels(const std::string& log, int left, int top, int right, int bottom) {
    WindowPicture picture(log);
    std::vector<uint32_t> pixels;
    for (int y = top; y < bottom; ++y)
      for (int x = left; x < right; ++x) pixels.push_back(picture.At(x, y));
    return pixels;
  }
  // The status line's, beside Add Memo… at the window's foot (which follows the window's height).
  std::vector<uint32_t> StatusPixels(const std::string& log, int height) {
    return Pixels(log, 140, height - 36, 320, height - 20);
  }
};

TEST_F(ReclistProgram, TheAuditLogOpensNewestFirstAndSortsByItsTitles) {
  auto program = StartOnDocument();
  std::string log = OpenLog(*program);
  ASSERT_FALSE(log.empty());
  for (const char* memo : {"Counted stock", "Paid rent", "Banked takings"}) {
    AddMemo(*program, log, memo);
    // Each memo in a second of its own: the one shown was stamped before now.
    const gint64 shown = g_get_real_time() / G_USEC_PER_SEC;
    SpinUntil([&] { return g_get_real_time() / G_USEC_PER_SEC != shown; }, 2);
  }
  Shot(log, "reclist-log-opened");
  const std::vector<int> separators = WindowPicture(log).SeparatorsAt(WindowPicture(log).Height() - 80);
  ASSERT_EQ(separators.size(), 2u);
  const int dateTitle = separators[0] + 30, sentenceTitle = separators[1] + 40;

  // The newest memo, first, highlighted: the status line's count changes.
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(log, x, y, width, height));
  const std::vector<uint32_t> none = StatusPixels(log, height);
  ClickRow(log, 0);
  EXPECT_EQ(Awaited([&] { return HighlightedRows(log, 4); }, std::vector<int>{0}), std::vector<int>{0});
  EXPECT_TRUE(SpinUntil([&] { return StatusPixels(log, height) != none; }, 20))
      << "the status line did not count the highlight";
  Shot(log, "reclist-log-highlighted");

  // Date keeps the direction, descending: the newest stays first; again, ascending: it
  // goes to the end, below the two entries the sample company starts with.
  ClickIn(log, dateTitle, 10);
  EXPECT_EQ(HighlightedRows(log, 8), std::vector<int>{0});
  Shot(log, "reclist-log-by-date");
  ClickIn(log, dateTitle, 10, 0);
  EXPECT_EQ(Awaited([&] { return HighlightedRows(log, 8); }, std::vector<int>{4}), std::vector<int>{4});
  Shot(log, "reclist-log-by-date-ascending");

  // The sentence cannot be sorted: a coach tip beside its title, the order as it was.
  const std::vector<uint32_t> beforeTip = Pixels(log, width - 200, 2, width - 30, 40);
  ClickIn(log, sentenceTitle, 10, 0);
  EXPECT_TRUE(SpinUntil([&] { return Pixels(log, width - 200, 2, width - 30, 40) != beforeTip; }, 20))
      << "no coach tip";
  qs_gui::SpinFor(0.2);  // the tip drawn whole for its picture
  ScreenshotOf("reclist-log-coach-tip", x, y, width, height);
  EXPECT_EQ(HighlightedRows(log, 8), std::vector<int>{4});
  ClickRow(log, 0);  // closes the tip
  CloseLog(*program, log);
  Quit(program);

  // The date column, ascending, kept with the document.
  EXPECT_EQ(StoredLogSort("after the quit"), std::optional<int16_t>(2));
}

}  // namespace
}  // namespace qs_program
