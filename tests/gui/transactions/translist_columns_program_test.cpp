// The transactions list's text as the screen shows it, in the real program over the sample
// company: the Description column's right edge dragged narrower in the heading, after which
// the names too long for it lose their middle to "…" and end inside the column; the amounts' decimal points stay lined up
// within a pixel down the rows, before and after. Pictures land in the build folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gui/support/text_marks.h"
#include "gui/transactions/transactions_program.h"

namespace qs_program {
namespace translist_columns_program {

// The list window (form 32252): the sidebar's All row from the content's top; in the
// window's own pixels from its top left (menu bar included) the heading above the rows,
// the rows 15 apart.
constexpr int kSidebarX = 90, kAllRowY = 64 + 12 * 16 + 8;
constexpr int kRowsTop = 104, kRowHeight = 15, kRows = 10;
constexpr int kHeadingY = 93;
// Past the gross column: the scroll bar.
constexpr int kScrollBarWidth = 20;
// How far the Description's edge is dragged.
constexpr int kNarrowing = 320;

class TransListColumnsProgram : public TransactionsProgram {
 protected:
  // The x of the column separators down the first row: Status | Type | Reference |
  // Description | Period | Date | Gross.
  static std::vector<int> Separators(const WindowPicture& picture) {
    return picture.SeparatorsAt(kRowsTop + 2);
  }
  static qs_gui::Darkness DarknessOf(const WindowPicture& picture) {
    return [&picture](int x, int y) {
      const uint32_t p = picture.At(x, y);
      return 255 - int((p >> 16 & 0xFF) * 299 + (p >> 8 & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
    };
  }
  // Each row's decimal point in the gross column, the last one: -1 where none shows.
  static std::vector<double> GrossPoints(const WindowPicture& picture) {
    const std::vector<int> separators = Separators(picture);
    std::vector<double> points;
    if (separators.empty()) return points;
    for (int row = 0; row < kRows; ++row)
      points.push_back(qs_gui::DecimalPointX(DarknessOf(picture), separators.back() + 1,
                                             kRowsTop + row * kRowHeight + 1, picture.Width() - kScrollBarWidth,
                                             kRowsTop + (row + 1) * kRowHeight));
    return points;
  }
  // How many rows' descriptions show "…" between the column's separators.
  static int RowsWithEllipsis(const WindowPicture& picture, int left, int right) {
    int rows = 0;
    for (int row = 0; row < kRows; ++row)
      rows += qs_gui::ShowsEllipsis(DarknessOf(picture), left + 1, kRowsTop + row * kRowHeight + 1, right,
                                     kRowsTop + (row + 1) * kRowHeight);
    return rows;
  }
  // The rightmost inked column of any row's description left of the separator.
  static int InkEnd(const WindowPicture& picture, int left, int right) {
    int end = -1;
    for (int row = 0; row < kRows; ++row) {
      const auto runs = qs_gui::InkRuns(DarknessOf(picture), left + 1, kRowsTop + row * kRowHeight + 1, right,
                                        kRowsTop + (row + 1) * kRowHeight);
      if (!runs.empty()) end = std::max(end, runs.back().right);
    }
    return end;
  }
  static void ExpectLinedUp(const std::vector<double>& points) {
    ASSERT_EQ(points.size(), size_t(kRows));
    for (int row = 0; row < kRows; ++row) EXPECT_GT(points[row], 0) << "row " << row << " shows no decimal point";
    const auto [low, high] = std::minmax_element(points.begin(), points.end());
    EXPECT_LE(*high - *low, 1.0) << "decimal points from " << *low << " to " << *high;
  }
};

TEST_F(TransListColumnsProgram, NamesCutShortShowAnEllipsisInsideTheColumnAndAmountsStayLinedUp) {
  auto program = StartOnDocument();
  const std::string books = WindowOf(*program, "^Dova Widgets$");
  ASSERT_FALSE(books.empty());
  const std::string list = OpenTransactions(*program, books);
  ASSERT_FALSE(list.empty()) << "Lists > Transactions opened no window";
  ClickContent(list, kSidebarX, kAllRowY);
  ASSERT_TRUE(SpinUntil([&] { return RowsShown(list, kRowsTop - kMenuBarHeight + kRowHeight / 2, kRows) == kRows; }, 5))
      << "All shows too few rows";
  ShotOf(list, "translist-columns-before");

  int left = 0, right = 0;
  {
    WindowPicture before(list);
    const std::vector<int> separators = Separators(before);
    ASSERT_GE(separators.size(), 4u) << "the list shows too few columns";
    left = separators[separators.size() - 4];
    right = separators[separators.size() - 3];
    EXPECT_EQ(RowsWithEllipsis(before, left, right), 0) << "names are cut short in the wide column";
    SCOPED_TRACE("the wide column");
    ExpectLinedUp(GrossPoints(before));
  }

  // The heading's border at the Description's right edge dragged to the left.
  Drag(list, right - 2, kHeadingY, -kNarrowing, "translist-columns-dragging");
  int narrowed = right;
  EXPECT_TRUE(SpinUntil(
      [&] {
        WindowPicture picture(list);
        const std::vector<int> separators = Separators(picture);
        if (separators.size() >= 4) narrowed = separators[separators.size() - 3];
        return narrowed < right - kNarrowing / 2;
      },
      5))
      << "the Description column's edge stayed at " << narrowed;
  qs_gui::SpinFor(0.5);
  ShotOf(list, "translist-columns-narrowed");

  WindowPicture after(list);
  const std::vector<int> separators = Separators(after);
  ASSERT_GE(separators.size(), 4u);
  ASSERT_EQ(separators[separators.size() - 4], left) << "the column's left edge moved";
  right = separators[separators.size() - 3];
  // Most sample names no longer fit: they show the ellipsis, and every name ends before the
  // column's edge.
  EXPECT_GE(RowsWithEllipsis(after, left, right), kRows / 2);
  const int end = InkEnd(after, left, right);
  EXPECT_GT(end, left);
  EXPECT_LT(end, right - 1) << "a name runs up to the column's edge";
  SCOPED_TRACE("the narrowed column");
  ExpectLinedUp(GrossPoints(after));
  Quit(program);
}

}  // namespace translist_columns_program
}  // namespace qs_program
