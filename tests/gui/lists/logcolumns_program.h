// The real program over the sample company, driven from outside as a user drives it, for
// the tests of the log window's list: File > Audit Log, memos added with Alt held, the
// columns' borders and titles dragged with the mouse, and what the screen then shows of
// the heading, the column separators and the highlighted rows. The document's stored
// column settings are read back from its file without the program.
#pragma once

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gui/app/logwindow_program.h"
#include "lists/columns.h"

class CBlockFile;

namespace qs_program {

// The log window's layout (form 13223): the list's border fills the window's top, the
// heading's cells end where the pane's columns end, and rows start below the heading.
constexpr int kListLeft = 1;   // the pane's left edge in the window
constexpr int kListTop = 19;   // the pane's top
constexpr int kRowHeight = 14;  // the record lists' font, 11 points, and 2 more
constexpr uint32_t kSeparator = 0xC0C0C0;
constexpr uint32_t kActiveHighlight = 0xFFDD1E;

// A picture of a window's content from the screen.
class WindowPicture {
 public:
  explicit WindowPicture(const std::string& window);
  ~WindowPicture();
  WindowPicture(const WindowPicture&) = delete;
  WindowPicture& operator=(const WindowPicture&) = delete;
  bool Valid() const { return pixbuf_ != nullptr; }
  int Width() const;
  int Height() const;
  uint32_t At(int x, int y) const;  // 0xRRGGBB
  // The window's x of every separator line crossing the line y (between the columns).
  std::vector<int> SeparatorsAt(int y) const;
  // Whether most of row r of the list is painted in the active highlight.
  bool RowHighlighted(int row) const;
  // How many pixels of the rectangle differ from the colour of its top left pixel.
  int InkIn(int left, int top, int right, int bottom) const;

 private:
  GdkPixbuf* pixbuf_ = nullptr;
};

class LogColumnsProgram : public LogWindowProgram {
 protected:
  // The sample company as the document.
  void SetUp() override;

  // The program started on the document, its navigator settled.
  std::unique_ptr<Program> StartOnDocument();
  // The program asked to quit (it saves the document) and its end awaited.
  void Quit(std::unique_ptr<Program>& program);
  // A press at the window's point, the mouse moved in steps by dx, and a release; with a
  // name, a picture of the window just before the release. The caller waits for its effect.
  void Drag(const std::string& window, int x, int y, int dx, const char* shot = nullptr);
  // A click at the window's point, then a moment for the program (none for a caller that
  // waits for what the click does).
  void ClickIn(const std::string& window, int x, int y, double moment = 0.5);
  // A click on row r of the list, with the modifier key held (xdotool's name) when given;
  // the caller waits for its effect.
  void ClickRow(const std::string& window, int row, const char* modifier = nullptr);

  // The document's stored columns of set 977, read from its file as it stands; none when
  // the file holds no 'COLS' 977. The file is checked whole on the way (closed, sound).
  std::optional<ColumnSet> StoredLogColumns(const std::string& where);
  // The document's stored sort of set 977 ('Sort': column + 1, negative descending); none
  // when the file holds none.
  std::optional<int16_t> StoredLogSort(const std::string& where);

 private:
  // Opens the document's file read-only, checks it whole, hands its block file to the
  // reader and closes it again.
  void ReadStoredSettings(const std::string& where, const std::function<void(CBlockFile&)>& read);
};

// The rows of the first `rows` of the window's list that are highlighted.
std::vector<int> HighlightedRows(const std::string& window, int rows);
std::vector<int16_t> Widths(const ColumnSet& columns);
std::vector<int16_t> Fields(const ColumnSet& columns);

}  // namespace qs_program
