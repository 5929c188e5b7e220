// The driver of the real program for the log window's list tests: windows found by name,
// the mouse and keyboard through xdotool, pictures read from the screen, and the stored
// column settings read from the document's file.
#include "gui/lists/logcolumns_program.h"

#include <algorithm>
#include <cstdlib>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/resources/builtinresources.h"
#include "app/shell/appresources.h"
#include "app/shell/smallhelpers.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "foundation/files/filespec.h"
#include "database/structure_check.h"
#include "schema/schema.h"

namespace qs_program {

// ---- Pictures ----

WindowPicture::WindowPicture(const std::string& window) {
  // The pixels come from the root window at the window's screen position, so whatever lies on top
  // of the window is in the picture too. If the geometry can't be had, pixbuf_ stays null: both
  // sizes are then 0 and At gives 0 everywhere.
  int x = 0, y = 0, width = 0, height = 0;
  if (WindowGeometry(window, x, y, width, height))
    pixbuf_ = gdk_pixbuf_get_from_window(gdk_get_default_root_window(), x, y, width, height);
}

WindowPicture::~WindowPicture() {
  if (pixbuf_) g_object_unref(pixbuf_);
}

int WindowPicture::Width() const { return pixbuf_ ? gdk_pixbuf_get_width(pixbuf_) : 0; }
int WindowPicture::Height() const { return pixbuf_ ? gdk_pixbuf_get_height(pixbuf_) : 0; }

uint32_t WindowPicture::At(int x, int y) const {
  // A point outside the picture reads as 0, the same value as black, so scans may look one pixel
  // past an edge without a check of their own.
  if (!pixbuf_ || x < 0 || y < 0 || x >= Width() || y >= Height()) return 0;
  // Rows are stepped by the rowstride, which may exceed width times channels because of padding.
  const guchar* p = gdk_pixbuf_get_pixels(pixbuf_) + y * gdk_pixbuf_get_rowstride(pixbuf_) +
                    x * gdk_pixbuf_get_n_channels(pixbuf_);
  return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
}

namespace {

// Colours as the screen holds them, each channel within a step of cairo's rounding.
bool Near(uint32_t a, uint32_t b) {
  // Compares blue, green, then red. A difference of 2 passes and 3 fails: 0xC0C0C0 is near
  // 0xBEC2C0 but not 0xBDC0C0.
  for (int shift = 0; shift < 24; shift += 8)
    if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 2) return false;
  return true;
}

}  // namespace

// A column counts when three pixels running down from y have the separator's colour and the
// neighbours left and right at y don't. The neighbours rule out wider areas of the same grey, the
// extra rows a stray pixel.
std::vector<int> WindowPicture::SeparatorsAt(int y) const {
  std::vector<int> found;
  // Inside the border, left of the scroll bar; a line one pixel wide.
  for (int x = kListLeft + 1; x < Width() - 20; ++x)
    if (Near(At(x, y), kSeparator) && Near(At(x, y + 1), kSeparator) && Near(At(x, y + 2), kSeparator) &&
        !Near(At(x - 1, y), kSeparator) && !Near(At(x + 1, y), kSeparator))
      found.push_back(x);
  return found;
}

bool WindowPicture::RowHighlighted(int row) const {
  // Three pixels below the row's middle: row 0 covers y 19 to 32 and is sampled at 29, row 1 at
  // 43.
  const int y = kListTop + row * kRowHeight + kRowHeight / 2 + 3;
  int painted = 0, all = 0;
  for (int x = kListLeft; x < Width() - 30; ++x, ++all) painted += Near(At(x, y), kActiveHighlight);
  // More than half of the samples must match, so text crossing the line doesn't hide a highlight.
  // A picture too narrow to sample, or none at all, counts as not highlighted.
  return all > 0 && painted * 2 > all;
}

int WindowPicture::InkIn(int left, int top, int right, int bottom) const {
  // The comparison is exact, without Near's tolerance, so the top left pixel should lie on plain
  // background.
  const uint32_t ground = At(left, top);
  int ink = 0;
  for (int y = top; y < bottom; ++y)
    for (int x = left; x < right; ++x) ink += At(x, y) != ground;
  return ink;
}

// ---- The program ----

void LogColumnsProgram::SetUp() {
  LogWindowProgram::SetUp();
  ischema(gSchema8);
  InstallBuiltInResources();
  CFileSpec destination;
  destination.Specify(document_.c_str());
  ASSERT_EQ(MakeDovaWidgetsFile(&destination), noErr);
  InstallAppResources(nullptr, 0);
}

std::unique_ptr<Program> LogColumnsProgram::StartOnDocument() {
  auto program = Start({document_});
  // A sanitized program on a loaded machine may take most of a minute to open the document.
  EXPECT_FALSE(WindowOf(*program, "^Books", 90).empty()) << "no navigator";
  CloseMessagesOfTheDay(*program);
  return program;
}

void LogColumnsProgram::Quit(std::unique_ptr<Program>& program) {
  // A second process started with --quit asks the running one to end, and both must exit with 0
  // within 90 seconds. The reset leaves the caller's pointer null, ready for another start.
  auto quit = Start({"--quit"});
  EXPECT_EQ(quit->Wait(90), 0);
  EXPECT_EQ(program->Wait(90), 0);
  program.reset();
}

void LogColumnsProgram::Drag(const std::string& window, int fromX, int fromY, int dx, const char* shot) {
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + fromX), std::to_string(y + fromY),
                        "mousedown", "1"}),
            0);
  qs_gui::SpinFor(0.2);
  constexpr int kSteps = 6;
  for (int step = 1; step <= kSteps; ++step) {
    // Multiplying before dividing makes the last step land exactly on dx: for 20 the offsets are
    // 3, 6, 10, 13, 16 and 20.
    EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + fromX + dx * step / kSteps),
                          std::to_string(y + fromY)}),
              0);
    qs_gui::SpinFor(0.1);
  }
  // Taken with the button still down, so the picture shows the drag in progress.
  if (shot) {
    qs_gui::SpinFor(0.3);
    Shot(window, shot);
  }
  EXPECT_EQ(RunProgram({"xdotool", "mouseup", "1"}), 0);
}

void LogColumnsProgram::ClickIn(const std::string& window, int atX, int atY, double moment) {
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  ClickAt(x + atX, y + atY, moment);
}

void LogColumnsProgram::ClickRow(const std::string& window, int row, const char* modifier) {
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(window, x, y, width, height));
  if (modifier) EXPECT_EQ(RunProgram({"xdotool", "keydown", modifier}), 0);
  EXPECT_EQ(RunProgram({"xdotool", "mousemove", "--sync", std::to_string(x + 120),
                        std::to_string(y + kListTop + row * kRowHeight + kRowHeight / 2), "click", "1"}),
            0);
  // The key stays down on the display until this release, and would alter later clicks and keys.
  // The checks since the key went down don't return early, so the release is reached even when the
  // click fails.
  if (modifier) EXPECT_EQ(RunProgram({"xdotool", "keyup", modifier}), 0);
}

void LogColumnsProgram::ReadStoredSettings(const std::string& where,
                                           const std::function<void(CBlockFile&)>& read) {
  MakeFileSystem(0);
  CFileSpec spec;
  spec.Specify(document_.c_str());
  gIFS->SetReadOnly(true);
  gIFS->Specify(&spec);
  gIFS->Open(true);
  EXPECT_EQ(gIFS->Error(), noErr) << where;
  // After a failed open the reader isn't called, so callers' results stay empty; the file system
  // is disposed of either way.
  if (gIFS->Error() == noErr) {
    EXPECT_EQ(gIFS->BlockFile()->CopyFork(nullptr, 0, true), noErr) << where;
    gIFS->CalculateFreeSlots();
    gGlobals.ReadDocGlobals(gIFS);
    EXPECT_EQ(gGlobals.Long(1, 8), kMarkerClosed) << where;
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "") << where;
    // The block file is lent only for this call, as the file is closed right after it.
    read(*gIFS->BlockFile());
    gIFS->Close(false);
  }
  DisposeFileSystem();
}

std::optional<ColumnSet> LogColumnsProgram::StoredLogColumns(const std::string& where) {
  std::optional<ColumnSet> stored;
  ReadStoredSettings(where, [&](CBlockFile& file) {
    if (Handle blob = file.GetObject('COLS', 977)) {
      uint8_t flags = 0;
      int16_t stretch = -1, count = 0;
      ColumnSet columns;
      gStuffCOLSOverride = blob;
      const bool fromBlob = LoadColsAtScale(977, 1.0f, flags, stretch, count, columns);
      // The override is global, so it is cleared before anything else can load columns through it.
      gStuffCOLSOverride = nullptr;
      EXPECT_TRUE(fromBlob) << where;
      // Cuts the set to the loaded count; a negative count gives an empty set.
      columns.resize(size_t(std::max<int16_t>(count, 0)));
      stored = std::move(columns);
    }
  });
  return stored;
}

std::optional<int16_t> LogColumnsProgram::StoredLogSort(const std::string& where) {
  std::optional<int16_t> stored;
  ReadStoredSettings(where, [&](CBlockFile& file) {
    // Presence is tested first, so a missing sort gives no value instead of the default 0.
    if (file.GetObject('Sort', 977)) stored = file.GetShortObject('Sort', 977, 0);
  });
  return stored;
}

std::vector<int> HighlightedRows(const std::string& window, int rows) {
  // One picture serves all the rows, so they are judged at the same moment.
  WindowPicture picture(window);
  std::vector<int> found;
  for (int row = 0; row < rows; ++row)
    if (picture.RowHighlighted(row)) found.push_back(row);
  return found;
}

std::vector<int16_t> Widths(const ColumnSet& columns) {
  std::vector<int16_t> widths;
  for (const tColumns& column : columns) widths.push_back(column.width);
  return widths;
}

std::vector<int16_t> Fields(const ColumnSet& columns) {
  std::vector<int16_t> fields;
  for (const tColumns& column : columns) fields.push_back(column.field);
  return fields;
}

}  // namespace qs_program
