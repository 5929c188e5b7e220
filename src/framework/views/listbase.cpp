// The list pane base: line height, window snapping, keys and text export.
#include "framework/views/listbase.h"

#include "framework/core/director.h"
#include "framework/core/machineevent.h"
#include "framework/views/window.h"
#include "platform/cursor.h"

// Keeps a list's scrolling, its window's snapping and its row height in step, and sends keys and
// commands to the form or supervisor. The row height becomes the panorama's vertical scale, so
// bounds count rows while frames count pixels. SetLineHeight picks the height and ApplyLineHeight
// spreads it to the scales, scroll pane and window. Text export calls PrepareLine before asking
// GetText for that row's cells.
ListHooks gListHooks;

namespace {

enum : int32_t { cmdPageSetup = 8, cmdPrint = 9 };

}  // namespace

void CListBase::IPanorama(CView* encl, CBureaucrat* sup, int16_t w, int16_t h, int32_t hLoc,
                          int32_t vLoc, uint8_t hSize, uint8_t vSize) {
  CPanorama::IPanorama(encl, sup, w, h, hLoc, vLoc, hSize, vSize);
  if (!form) form = dynamic_cast<CDirector*>(sup);
  if (font == 0) font = kSmallListFont;
  // This must follow the base call, which resets both scales to 1, and the font default, since
  // font 0 would select no font to measure.
  SetLineHeight();
  wantsClicks = wantsKeys = wantsCommands = 1;
  if (form) form->SetButtonShortcuts(false);
}

void CListBase::SetWantsKeys(bool wants) {
  wantsKeys = wants;
  if (form) form->SetButtonShortcuts(false);
}

void CListBase::UpdateMenus() {
  CPanorama::UpdateMenus();
  // The hook is null until someone installs it.
  if (printable && gListHooks.enableCommand) {
    gListHooks.enableCommand(cmdPageSetup);
    gListHooks.enableCommand(cmdPrint);
  }
}

void CListBase::DoCommand(int32_t command) {
  if (supervisor) supervisor->DoCommand(command);
}

void CListBase::DoKeyDown(int key, CMachineEvent* event) {
  // Without an event the code is 0, so the key counts as an ordinary one.
  int code = event ? event->GetSpecialKeyCode() : 0;
  if (code == kHomeKeyCode || code == kPageUpKeyCode || code == kEndKeyCode ||
      code == kPageDownKeyCode)
    CPanorama::DoKeyDown(key, event);
  else if (form)
    form->DoKeyDown(key, event);
  else
    CPanorama::DoKeyDown(key, event);
}

void CListBase::ChangedListSize() {
  // One vertical unit is one row, so 50 rows make a bottom of 50 whatever their height. The width
  // is kept.
  SetBounds(LongRect{0, 0, rows, bounds.right});
  if (scrollPane) {
    scrollPane->AdjustScrollMax();
    // Calibrate uses the spans that AdjustScrollMax has just worked out, so it comes second.
    scrollPane->Calibrate();
  }
  Refresh();
}

void CListBase::SetFont(tStdListFont newFont) {
  SetLeading(2);
  font = newFont;
  SetLineHeight();
}

void CListBase::SelectFont() {
  if (font == kSmallListFont)
    SmallFont();
  else if (font == kLargeListFont)
    LargeFont();
}

// A lineHeight other than 0 overrides the font, so SetFont then changes the letters but not the
// rows.
void CListBase::SetLineHeight() { ApplyLineHeight(lineHeight != 0 ? lineHeight : MeasuredLineHeight()); }

int16_t CListBase::MeasuredLineHeight() {
  Prepare();
  // The leading and rendering mode are set before measuring because the result is taken under
  // them. High-quality rendering is off afterwards, whatever it was before.
  SetLeading(2);
  UseHQRendering(true);
  SelectFont();
  const int16_t height = GetLineHeight();
  UseHQRendering(false);
  return height;
}

void CListBase::ApplyLineHeight(int16_t height) {
  SetScales(1, height);
  if (scrollPane) scrollPane->Calibrate();
  CWindow* window = GetEnclosingWindow();
  // Once FitEnclosingWindowToMe has locked the snap, later font changes leave it alone.
  if (window && !window->IsSnapLocked()) window->SetSnap(height);
}

void CListBase::FitEnclosingWindowToMe() {
  CWindow* window = GetEnclosingWindow();
  if (!window) return;
  int32_t h = frame.bottom - frame.top, s = vScale;
  // With rows of 16 and a height of 100, 100 % 16 is 4 and grow is 13, giving 113 = 7 * 16 + 1. A
  // height of 97 already has the extra pixel: grow equals 16, and the window keeps its size.
  int32_t grow = s + 1 - h % s;
  if (grow != s) {
    LongRect interior;
    window->GetInterior(interior);
    window->ChangeSize(interior.right - interior.left, interior.bottom - interior.top + grow);
  }
  window->SetSnapLock(true);
  window->SetSnap(int16_t(s));
}

CPane* CListBase::OutermostEnclosingPane() {
  CWindow* window = GetEnclosingWindow();
  CView* view = this;
  while (view->enclosure && view->enclosure != window) view = view->enclosure;
  // Null when the outermost view is not a pane.
  return dynamic_cast<CPane*>(view);
}

void CListBase::FitMeToWholeLines() {
  CPane* outer = OutermostEnclosingPane();
  // A height of 100 with rows of 16 leaves 4 pixels over, which come off the outer pane's bottom.
  // vScale is at least 1, so the division holds.
  int32_t excess = (frame.bottom - frame.top) % vScale;
  if (outer && excess) outer->ChangeSize(LongRect{0, 0, -excess, 0}, false);
}

void CListBase::DragHighlight(const LongRect* rect) {
  if (rect) {
    platform::Cursor cursor;
    cursor.imageName = "CURS131";
    platform::CurrentCursorBackend().SetCursor(cursor);
    dropHighlight = *rect;
  } else {
    dropHighlight = LongRect{};
  }
  Refresh();
}

std::string CListBase::GetContentAsString(bool selectedOnly) {
  std::string text;
  if (columns <= 0) return text;
  Str255 cell;
  for (int32_t row = 1; row <= rows; ++row) {
    if (selectedOnly && !RowIsSelected(row)) continue;
    PrepareLine(row);
    for (int16_t column = 1; column <= columns; ++column) {
      // The length byte is cleared first, so a GetText that writes nothing yields an empty cell
      // and not the previous one's text.
      cell[0] = 0;
      GetText(row, column, cell);
      text.append(reinterpret_cast<const char*>(cell) + 1, cell[0]);
      text += column == columns ? '\n' : '\t';
    }
  }
  return text;
}
