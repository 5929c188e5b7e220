// CListBase, the common base of the program's list panes: a panorama whose vertical unit
// is one row. It fixes the line height from a standard list font, lets the enclosing
// window snap to whole lines, pages with Home, End, Page Up and Page Down and hands every
// other key to its form, and renders its content as tab-separated text. Drawing rows and
// cells, selection and editing belong to the derived lists.
#pragma once

#include <cstdint>
#include <string>

#include "framework/views/panorama.h"

class CDirector;

// The standard list fonts: the small (11-point) and large (12-point) system font.
using tStdListFont = int8_t;
enum : tStdListFont { kSmallListFont = -2, kLargeListFont = -1 };

// The menu bar enables the print commands of printable lists; it installs this. The shell
// titles the Edit menu's record commands (New, Modify, Delete, Duplicate) for a noun.
struct ListHooks {
  void (*enableCommand)(int32_t command) = nullptr;
  void (*titleRecordCommands)(ConstStringPtr noun, bool plural) = nullptr;
};
extern ListHooks gListHooks;

class CListBase : public CPanorama {
 public:
  void IPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                 int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing) override;

  virtual bool PointToCell(const LongPoint& /*point*/, LongPoint& /*cell*/) { return false; }
  virtual void CellToRect(const LongPoint& /*cell*/, LongRect& rect) { rect = LongRect{}; }
  // The bounds follow the number of rows.
  virtual void ChangedListSize();
  virtual void ClearRowCache() {}
  virtual void SetFont(tStdListFont font);
  virtual void SelectFont();
  virtual void SetLineHeight();
  // The list font's height with 2 points of leading.
  int16_t MeasuredLineHeight();
  // Rows of that height: the scroll steps follow, and the window snaps to them unless locked.
  void ApplyLineHeight(int16_t height);
  // Grows the window once so that the list shows whole lines plus one pixel, then locks
  // its snap to the line height.
  virtual void FitEnclosingWindowToMe();
  // Trims the list's outermost pane instead of the window.
  virtual void FitMeToWholeLines();
  virtual bool ListQuery() { return true; }
  virtual void PrepareLine(int32_t /*row*/) {}
  // A cell's text; rows and columns count from 1.
  virtual void GetText(int32_t /*row*/, int16_t /*column*/, StringPtr text) { text[0] = 0; }
  virtual bool RowIsSelected(int32_t /*row*/) { return true; }
  virtual bool ListQueryFalse() { return false; }

  bool UsesFontLeading() override { return true; }
  void UpdateMenus() override;
  void DoCommand(int32_t command) override;
  void DoKeyDown(int key, CMachineEvent* event) override;

  void SetWantsKeys(bool wants);
  bool WantsKeys() const { return wantsKeys != 0; }
  void SetWantsCommands(bool wants) { wantsCommands = wants; }
  void SetPrintable() { printable = 1; }
  void SetForm(CDirector* owningForm) { form = owningForm; }
  CPane* OutermostEnclosingPane();
  void DragHighlight(const LongRect* rect);
  // Each row's cells, a tab after each but the last, which a line feed follows.
  std::string GetContentAsString(bool selectedOnly);
  int16_t LineHeight() const { return vScale; }

  CDirector* form = nullptr;
  int16_t columns = 0;
  int32_t rows = 0;
  uint8_t wantsKeys = 0;
  uint8_t wantsCommands = 0;
  int16_t lineHeight = 0;  // 0: measured from the font
  tStdListFont font = 0;
  uint8_t printable = 0;
  LongRect dropHighlight{};
};
