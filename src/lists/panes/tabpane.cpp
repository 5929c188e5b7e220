// The tab strip: the drawing order that brings a chosen tab to the front, the centred
// geometry in which a click finds its tab by x alone, the tracking of a press, and the
// drawing from the tab images. Sending a tab's command may close the window, so the strip
// checks that it still exists before it touches itself again.
#include "lists/panes/tabpane.h"

#include <cairo.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/views/appimages.h"
#include "framework/views/window.h"
#include "platform/cursor.h"

namespace {

// Combined by OR with the strip's item number in AdjustCursor, so one command value carries both
// the notice and the item it concerns.
constexpr int32_t kTabPointerOverNotice = 0x4000000;
constexpr int32_t kImageInset = 128;  // the tab shape starts this far into a tab image

// An application image over the rectangle: its own width from x, stretched to the height.
void PaintImage(cairo_t* cr, const char* name, double x, double y, double width, double height) {
  if (!cr) return;
  // This reference is released at the end of the function, so every path past the null check has
  // to reach the destroy call.
  cairo_surface_t* image = SharedAppImageSurface(name);
  if (!image) {
    ConsoleOutput("[ERROR] no image named %s", name);
    return;
  }
  const int iw = cairo_image_surface_get_width(image), ih = cairo_image_surface_get_height(image);
  // An image without width or height would make the scale below divide by zero.
  if (iw > 0 && ih > 0) {
    cairo_save(cr);
    // The clip is set before the translation and scaling, so it is in the pane's own coordinates.
    // A negative width asks for the image's natural width; otherwise an image 10 wide painted over
    // 500 is stretched 50 times sideways.
    cairo_rectangle(cr, x, y, width < 0 ? iw : width, height);
    cairo_clip(cr);
    cairo_translate(cr, x, y);
    cairo_scale(cr, width < 0 ? 1.0 : width / iw, height / ih);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
  }
  cairo_surface_destroy(image);
}

}  // namespace

// ---- construction ----

void CTabPane::ITabPane(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                        int32_t left, int32_t top, uint8_t hSizing, uint8_t vSizing, int16_t item,
                        int16_t tabCount) {
  IPane(enclosure, supervisor, width, height, left, top, hSizing, vSizing);
  tabWidth = 126;
  tabHeight = 28;
  overlap = 10;
  itemNumber = item;
  if (tabCount > kMaxTabs) {
    ConsoleOutput("[ERROR] a tab strip of %d tabs shows the first %d", int(tabCount), int(kMaxTabs));
    tabCount = kMaxTabs;
  }
  // A negative count becomes 0, which makes the loops over the tabs do nothing. The count must be
  // settled before ResetOrder, which fills that many entries.
  count = tabCount < 0 ? 0 : tabCount;
  ResetOrder();
  FitToEnclFrame(true, false);
  wantsClicks = 1;
  pressedPosition = -1;
  if (CWindow* window = GetEnclosingWindow()) window->tabPane = this;
}

void CTabPane::Dispose() {
  ForgetDisposal(this);
  // The window's pointer is cleared so that it does not outlive the strip, but only if it still
  // names this strip, as another one may have registered since.
  if (CWindow* window = GetEnclosingWindow(); window && window->tabPane == this) window->tabPane = nullptr;
  CPane::Dispose();
}

void CTabPane::ResetOrder() {
  // Four tabs give the order 3, 2, 1, 0: tab 0 is drawn last and is the front tab, and each tab
  // overlaps its right neighbour.
  for (int16_t i = 0; i < count; ++i) order[i] = int16_t(count - 1 - i);
}

void CTabPane::SpecifyTabs(ConstStringPtr const* tabTitles, const int32_t* tabCommands,
                           bool resetOrder, const int16_t* tabIcons) {
  // Only the pointers are kept. The arrays are indexed by tab number, not by drawing position, so
  // a non-null array needs an entry for each of the strip's tabs.
  titles = tabTitles;
  commands = tabCommands;
  icons = tabIcons;
  if (resetOrder) ResetOrder();
  Refresh();
}

// ---- choosing ----

int16_t CTabPane::GetTabNum() const {
  // The 0 for an empty strip is not a valid tab, so callers that index an array with the answer
  // test the count first.
  return count > 0 ? order[count - 1] : 0;
}

void CTabPane::SelectTab(int16_t tab, bool redrawNow, bool sendCommand) {
  if (tab < 0 || tab >= count) return;
  // The tab's last entry leaves its place and goes to the end; those after it move down.
  for (int16_t i = int16_t(count - 1); i >= 0; --i) {
    if (order[i] != tab) continue;
    // Choosing tab 2 in the order 3, 2, 1, 0 closes the gap and gives 3, 1, 0, 2. The other tabs
    // keep their relative order, so the former front tab ends up just behind the new one.
    for (int16_t j = i; j < count - 1; ++j) order[j] = order[j + 1];
    order[count - 1] = tab;
    break;
  }
  Refresh();
  // The update comes before the command, so the new front tab is asked to show before a possibly
  // long answer to the command starts.
  if (redrawNow) {
    if (CWindow* window = GetEnclosingWindow()) window->Update();
  }
  // This stays the last step, because the command may dispose of the strip.
  if (sendCommand) SendFrontCommand();
}

void CTabPane::SendFrontCommand() {
  if (!commands || count == 0) return;
  // Up the chain of command, where the window answers it.
  DoCommand(commands[GetTabNum()]);
}

int32_t CTabPane::ChangeTab(int16_t delta) {
  if (count == 0) return 0;
  // The remainder is taken twice because C++ gives a negative one for a negative operand: with
  // four tabs, tab 0 in front and a delta of -1, -1 % 4 is -1, and adding 4 gives tab 3.
  int16_t tab = int16_t(((GetTabNum() + delta) % count + count) % count);
  // Read before SelectTab, since sending the command may close the window and the strip with it.
  // Without a command array the answer is 0.
  int32_t command = commands ? commands[tab] : 0;
  SelectTab(tab, true, true);
  return command;
}

void CTabPane::SelectTabCmd(int32_t command) {
  if (!commands) return;
  for (int16_t t = 0; t < count; ++t) {
    // If two tabs carry the same command, the one with the lower number is chosen.
    if (commands[t] != command) continue;
    SelectTab(t, true, true);
    return;
  }
}

// ---- geometry ----

int32_t CTabPane::StripStart() const {
  // Each tab advances by its width less the overlap. Four tabs of 126 with an overlap of 10 in a
  // pane 1000 wide start at 500 - 464 / 2 = 268. The result is negative when the tabs need more
  // room than the pane has.
  return width / 2 - ((tabWidth - overlap) * count) / 2;
}

int32_t CTabPane::TabLeft(int16_t tab) const {
  return frame.left + StripStart() + (tabWidth - overlap) * tab;
}

int16_t CTabPane::TabAt(int32_t h) const {
  // Where two tabs overlap, the point counts for the right one, whichever is in front: with a step
  // of 116, tab 0 is hit over its first 116 units and its last 10 belong to tab 1.
  const int32_t step = tabWidth - overlap;
  // An overlap as large as the tab width leaves no step to divide by.
  if (step <= 0) return -1;
  // Floor division: a point left of the first tab is outside, not tab 0.
  const int32_t tab = int32_t(std::floor(double(h - frame.left - StripStart()) / step));
  return tab >= 0 && tab < count ? int16_t(tab) : int16_t(-1);
}

// ---- the user ----

void CTabPane::DoClick(const LongPoint& point, CMachineEvent*) {
  const int16_t tab = TabAt(point.h);
  if (tab < 0) return;
  // Draw compares pressedPosition with places in the drawing order, so the tab number has to be
  // turned into its place there.
  int16_t position = 0;
  for (int16_t i = 0; i < count; ++i)
    if (order[i] == tab) position = i;
  // LongRect takes top, left, bottom, right. Tracking uses the tab's full width, overlap included,
  // so it is a little wider than the area TabAt assigns to the tab.
  const LongRect rect{frame.top, TabLeft(tab), frame.top + tabHeight, TabLeft(tab) + tabWidth};
  auto inside = [&](const LongPoint& p) {
    return p.h >= rect.left && p.h < rect.right && p.v >= rect.top && p.v < rect.bottom;
  };
  lastMouse = point;
  pressedPosition = inside(lastMouse) ? position : int16_t(-1);
  Refresh();
  while (StillDown(nullptr)) {
    const int16_t now = inside(lastMouse) ? position : int16_t(-1);
    // Redraws happen only when the pointer crosses the tab's edge, not on each pass of the loop.
    if (now == pressedPosition) continue;
    pressedPosition = now;
    Refresh();
  }
  // Cleared before SelectTab, which reorders the tabs and would leave the old position pointing at
  // a different one.
  pressedPosition = -1;
  if (inside(lastMouse))
    SelectTab(tab, true, true);
  else
    Refresh();
}

void CTabPane::DoKeyDown(int key, CMachineEvent* event) {
  if (key == kRightArrowChar)
    ChangeTab(1);
  else if (key == kLeftArrowChar)
    ChangeTab(-1);
  else
    CPane::DoKeyDown(key, event);
}

void CTabPane::AdjustCursor(const LongPoint&) {
  platform::Cursor arrow;
  platform::CurrentCursorBackend().SetCursor(arrow);
  if (supervisor) supervisor->DoCommand(itemNumber | kTabPointerOverNotice);
}

void CTabPane::RedrawTabRow() {
  // Activation changes the tab images and the shadow, so just the tab row, with two units below
  // it, and the bottom edge are redrawn instead of the whole pane.
  LongRect row{frame.top, frame.left, frame.top + tabHeight + 2, frame.right};
  RefreshRect(row);
  LongRect bottom{frame.bottom - 2, frame.left, frame.bottom, frame.right};
  RefreshRect(bottom);
}

void CTabPane::Activate() {
  // Taken before the base call, which may change the flag; a repeated activation then causes no
  // redraw.
  const bool was = active;
  CPane::Activate();
  if (!was) RedrawTabRow();
}

void CTabPane::Deactivate() {
  const bool was = active;
  CPane::Deactivate();
  if (was) RedrawTabRow();
}

// ---- drawing ----

void CTabPane::Draw(const LongRect&) {
  cairo_t* cr = GetContext();
  CWindow* window = GetEnclosingWindow();
  const bool activeWindow = window && window->active;
  EraseViewBackground(frame);
  if (activeWindow)
    PaintImage(cr, "New-tab-shadow", frame.left, frame.top, frame.right - frame.left, tabHeight);
  for (int16_t i = 0; i < count; ++i) {
    const int32_t x = TabLeft(order[i]);
    // The pressed image goes before the front tab's, so pressing the front tab shows too.
    const char* image = i == pressedPosition ? "New-tab-selected"
                        : i == count - 1     ? (activeWindow ? "New-tab-leopard" : "New-tab-inactive-leopard")
                                             : "New-tab-bg";
    // The image is moved left by its inset so that the visible shape begins at the tab's left
    // edge; -1 keeps its natural width.
    PaintImage(cr, image, x - kImageInset, frame.top, -1, tabHeight);
  }
  SmallFont();
  RGBColor black{0, 0, 0};
  SetForeColor(&black, 1);
  // Titles get a second pass after the images, as otherwise a tab drawn later could cover part of
  // its neighbour's title.
  for (int16_t i = 0; i < count; ++i) {
    const int16_t t = order[i];
    const int32_t x = TabLeft(t);
    LongRect text{frame.top, x, frame.top + tabHeight + 6, x + tabWidth};
    if (icons && icons[t] > 0) {
      char name[16];
      std::snprintf(name, sizeof name, "ICON%d", int(icons[t]));
      PaintImage(cr, name, x + 24, frame.top + (tabHeight - 18) / 2.0, 20, 18);
      // Both edges move by the icon's width, so the centred title shifts right by 20 while its
      // room stays the same.
      text.left += 20;
      text.right += 20;
    }
    // Titles are Pascal strings: the first byte is the length and the text starts after it.
    if (titles && titles[t]) WriteText(reinterpret_cast<const char*>(titles[t] + 1), titles[t][0], &text, 'C');
  }
  if (count > 0) {
    // The front tab stays open to the window below.
    RGBColor grey{32768, 32768, 32768};
    SetForeColor(&grey, 1);
    const int32_t front = TabLeft(GetTabNum());
    const int32_t y = frame.top + tabHeight - 1;
    // Points are given as vertical, then horizontal. One line runs from the front tab to the right
    // edge and the other to the left edge, leaving the gap under the tab.
    DrawLine({y, front + tabWidth - 3}, {y, frame.right});
    DrawLine({y, front}, {y, frame.left});
  }
}

// ---- the saved view ----

void CTabView::ITabView(CSelection* from, CSet* set, int32_t number, int16_t shortNumber,
                        LongPoint position) {
  // This object owns both copies and Dispose releases them; the caller keeps its originals.
  selection = from ? static_cast<CSelection*>(from->Copy()) : nullptr;
  highlight = set ? set->Copy() : nullptr;
  value = number;
  shortValue = shortNumber;
  scroll = position;
}

void CTabView::Dispose() {
  if (selection) selection->Dispose();
  if (highlight) highlight->Dispose();
  // Cleared so that no pointer to a disposed copy stays behind.
  selection = nullptr;
  highlight = nullptr;
  CObject::Dispose();
}
