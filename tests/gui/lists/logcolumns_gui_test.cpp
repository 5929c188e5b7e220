// The log window's list in the real program over the sample company: File > Audit Log
// shows the heading of column set 977 over its rows; a border dragged and a title moved
// change the columns the rows are drawn in; rows clicked, Shift-clicked, all selected with
// Ctrl+A and stepped with the arrows are highlighted; the number's title reverses the order;
// and the window reopened, and the document saved and reopened, keep the user's columns.
// Pictures land in the build folder.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/lists/logcolumns_program.h"

namespace qs_program {
namespace {

// The separators of the list as the window shows them, read below the last row.
std::vector<int> Separators(const std::string& log) {
  WindowPicture picture(log);
  EXPECT_TRUE(picture.Valid());
  return picture.SeparatorsAt(picture.Height() - 80);
}

TEST_F(LogColumnsProgram, TheUsersColumnsAndHighlightInTheLogWindowAndKeptWithTheDocument) {
  auto program = StartOnDocument();
  std::string log = OpenLog(*program);
  ASSERT_FALSE(log.empty());
  // Enough rows to click about in.
  for (const char* memo : {"Counted stock", "Paid rent", "Banked takings", "Checked books"}) AddMemo(*program, log, memo);
  Shot(log, "logcolumns-opened");

  // Set 977: "#", "Date" and "Description", which takes the width the others leave; each
  // title is drawn in its cell of the heading. The widths are the set's at the screen's
  // scale: "#" narrower than "Date", in their proportion (34 to 138).
  const std::vector<int> initial = Separators(log);
  ASSERT_EQ(initial.size(), 2u);
  const int number = initial[0], date = initial[1] - initial[0];
  EXPECT_NEAR(double(date) / number, 138.0 / 34, 0.1);
  {
    WindowPicture picture(log);
    EXPECT_GT(picture.InkIn(4, 3, number - 4, 16), 4) << "no \"#\" title";
    EXPECT_GT(picture.InkIn(number + 4, 3, number + 40, 16), 20) << "no \"Date\" title";
    EXPECT_LT(picture.InkIn(number + 60, 3, initial[1] - 4, 16), 4) << "more than \"Date\" in its title";
    EXPECT_GT(picture.InkIn(initial[1] + 4, 3, initial[1] + 80, 16), 20) << "no \"Description\" title";
  }

  // The border right of "Date" dragged 60 points right: the stretch column gives way.
  Drag(log, initial[1] - 1, 10, 60);
  const std::vector<int> widened{number, initial[1] + 60};
  EXPECT_EQ(Awaited([&] { return Separators(log); }, widened), widened);
  // "#" dragged past the middle of "Description": it lands between the two.
  Drag(log, number / 2, 10, initial[1] + 90, "logcolumns-dragging");
  const std::vector<int> moved{date + 60, initial[1] + 60};
  EXPECT_EQ(Awaited([&] { return Separators(log); }, moved), moved);
  Shot(log, "logcolumns-moved");

  // Clicks, Shift-click, Ctrl+A and the arrows, each step's highlight awaited.
  const auto highlighted = [&](int rows, const std::vector<int>& expected) {
    return Awaited([&] { return HighlightedRows(log, rows); }, expected);
  };
  ClickRow(log, 1);
  EXPECT_EQ(highlighted(5, {1}), std::vector<int>{1});
  ClickRow(log, 3, "shift");
  EXPECT_EQ(highlighted(5, {1, 2, 3}), (std::vector<int>{1, 2, 3}));
  Shot(log, "logcolumns-shift-click");
  Key(log, "ctrl+a");
  EXPECT_EQ(highlighted(5, {0, 1, 2, 3, 4}), (std::vector<int>{0, 1, 2, 3, 4}));
  ClickRow(log, 2);
  EXPECT_EQ(highlighted(5, {2}), std::vector<int>{2});
  Key(log, "Down");
  EXPECT_EQ(highlighted(5, {3}), std::vector<int>{3});
  Key(log, "shift+Up");
  EXPECT_EQ(highlighted(5, {2, 3}), (std::vector<int>{2, 3}));
  Key(log, "Up");
  EXPECT_EQ(highlighted(5, {1}), std::vector<int>{1});
  Shot(log, "logcolumns-arrows");

  // The number's title, the sorted one, reverses the order through the sort box; the
  // highlight stays on its record.
  const int numberTitle = date + 60 + number / 2;
  ClickIn(log, numberTitle, 10, 0);
  EXPECT_EQ(highlighted(6, {4}), std::vector<int>{4});
  Shot(log, "logcolumns-oldest-first");
  ClickIn(log, numberTitle, 10, 0);
  EXPECT_EQ(highlighted(6, {1}), std::vector<int>{1});
  CloseLog(*program, log);

  // Opened again: the columns as the user left them.
  log = OpenLog(*program);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(Separators(log), moved);
  Shot(log, "logcolumns-reopened");
  CloseLog(*program, log);
  Quit(program);

  // The saved document holds them...
  const std::optional<ColumnSet> stored = StoredLogColumns("after the quit");
  ASSERT_TRUE(stored.has_value()) << "no 'COLS' 977 in the document";
  EXPECT_EQ(Fields(*stored), (std::vector<int16_t>{2, 1, -1}));
  EXPECT_EQ(Widths(*stored)[0], date + 60);
  EXPECT_EQ(Widths(*stored)[1], number);

  // ...and the next session shows them.
  program = StartOnDocument();
  log = OpenLog(*program);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(Separators(log), moved);
  Shot(log, "logcolumns-document-reopened");
  CloseLog(*program, log);
  Quit(program);
}

}  // namespace
}  // namespace qs_program
