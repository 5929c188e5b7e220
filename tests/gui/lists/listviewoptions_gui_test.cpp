// Customising the audit log's columns in the real program over the sample company: the
// list's contextual menu opens Customise List View, where Info1 is added and a calculated
// column is written in the calculation editor; the log shows them, and they stay when the
// window is opened again and when the document is saved and opened again. Pictures of the
// menu, of the dialog and of the list land in the build folder.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "gui/lists/debuglist_program.h"

namespace qs_program {
namespace {

constexpr char kViewOptionsCalculation[] = "Who + \": \" + Info1";
constexpr char kViewOptionsTitle[] = "Who and what";
constexpr int kMenuItemHeight = 25;  // a contextual menu's item
// The dialog's fields list: the middle of its first row, its rows; Description, Info1, Info2,
// Info3, LastModifiedTime, SequenceNumber, Who and the calculation template.
constexpr int kFieldsTop = 43;
constexpr int kFieldsRowHeight = 17;
constexpr int kInfo1Row = 1;
constexpr int kTemplateRow = 7;

class ListViewOptionsProgram : public DebugListProgram {
 protected:
  // A right click on the list's first row: the contextual menu's window.
  std::string ContextMenu(Program& program, const std::string& log) {
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_TRUE(WindowGeometry(log, x, y, width, height));
    return ClickForMenu(program, x + 120, y + kListTop + kRowHeight / 2, false, 3);
  }
  // The ink of the first row in the last column.
  static int CalculatedInk(const std::string& log) {
    WindowPicture picture(log);
    const std::vector<int> separators = picture.SeparatorsAt(picture.Height() - 80);
    if (separators.empty()) return 0;
    return picture.InkIn(separators.back() + 3, kListTop + 2, picture.Width() - 20, kListTop + kRowHeight - 2);
  }
  // The columns the log window shows: one more than the separators between them.
  static int ShownColumns(const std::string& log) {
    WindowPicture picture(log);
    return int(picture.SeparatorsAt(picture.Height() - 80).size()) + 1;
  }
};

TEST_F(ListViewOptionsProgram, TheContextualMenuCustomisesTheLogsColumnsAndTheyStay) {
  auto program = StartOnDocument();
  std::string log = OpenLog(*program);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(ShownColumns(log), 3);

  // Customise List View... is the menu's last item but one.
  const std::string menu = ContextMenu(*program, log);
  ASSERT_FALSE(menu.empty()) << "no contextual menu";
  Shot(menu, "viewoptions-context-menu");
  int mx = 0, my = 0, mwidth = 0, mheight = 0;
  ASSERT_TRUE(WindowGeometry(menu, mx, my, mwidth, mheight));
  ClickAt(mx + 60, my + mheight - kMenuItemHeight * 3 / 2 - 2);
  const std::string dialog = WindowOf(*program, "^Customise List View$");
  ASSERT_FALSE(dialog.empty()) << "no list view options";

  // Info1 added, then the calculation template (the fields sorted, the template last).
  for (int row : {kInfo1Row, kTemplateRow}) {
    ClickIn(dialog, 100, kFieldsTop + row * kFieldsRowHeight);
    qs_gui::SpinFor(0.4);
    ClickIn(dialog, 272, 131);  // Add
    qs_gui::SpinFor(0.4);
  }
  Shot(dialog, "viewoptions-form-3200-added");

  // The calculation editor, over the new column: its title and calculation typed.
  ClickIn(dialog, 466, 327);
  const std::string editor = WindowOf(*program, "^Expression$");
  ASSERT_FALSE(editor.empty()) << "no calculation editor";
  for (const auto& [x, y, text] : {std::tuple{190, 23, kViewOptionsTitle}, std::tuple{300, 100, kViewOptionsCalculation}}) {
    ClickIn(editor, x, y);
    EXPECT_EQ(RunProgram({"xdotool", "key", "ctrl+a"}), 0);
    EXPECT_EQ(RunProgram({"xdotool", "type", "--delay", "30", text}), 0);
    qs_gui::SpinFor(0.3);
  }
  Shot(editor, "viewoptions-calculation-editor");
  ClickIn(editor, 582, 418);  // OK
  ASSERT_TRUE(Closes(*program, "^Expression$")) << "the calculation was refused";
  qs_gui::SpinFor(0.5);
  Shot(dialog, "viewoptions-form-3200");
  ClickIn(dialog, 500, 395);  // OK
  ASSERT_TRUE(Closes(*program, "^Customise List View$"));
  qs_gui::SpinFor(0.5);

  // The log shows the five columns, the calculated one with text in it.
  EXPECT_EQ(ShownColumns(log), 5);
  EXPECT_GT(CalculatedInk(log), 0) << "the calculated column is empty";
  Shot(log, "viewoptions-log-customised");

  // Opened again, the window keeps them.
  CloseLog(*program, log);
  log = OpenLog(*program);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(ShownColumns(log), 5);
  CloseLog(*program, log);
  Quit(program);

  // The document keeps them: read from its file, then shown by the program started again.
  const std::optional<ColumnSet> stored = StoredLogColumns("after the quit");
  ASSERT_TRUE(stored.has_value());
  EXPECT_EQ(Fields(*stored), (std::vector<int16_t>{1, 2, -1, 6, kCalculatedField}));
  if (stored->size() == 5) {
    EXPECT_EQ((*stored)[3].title, "Info1");
    EXPECT_EQ((*stored)[4].title, kViewOptionsTitle);
    EXPECT_EQ((*stored)[4].calculation, kViewOptionsCalculation);
  }
  program = StartOnDocument();
  log = OpenLog(*program);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(ShownColumns(log), 5);
  EXPECT_GT(CalculatedInk(log), 0);
  Shot(log, "viewoptions-log-reopened");
  CloseLog(*program, log);
  Quit(program);
}

}  // namespace
}  // namespace qs_program
