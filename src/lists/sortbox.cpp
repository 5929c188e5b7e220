// The sort box: its header cell with the direction's arrow, and the click that reverses it.
#include "lists/sortbox.h"

#include <cairo.h>

#include <string>

#include "foundation/core/waitcursor.h"
#include "framework/views/appimages.h"
#include "lists/headingcell.h"

namespace {

// Draws a heading cell with an arrow icon, follows the mouse while it is held down there, and
// flips the direction when the click ends inside. DoClick and QuasiHit both go through Reverse,
// which sends the matching sort command to the supervisor, while SetAscending changes the arrow
// silently. The pressed flag ties tracking to drawing: DoClick sets it and asks for a refresh, and
// Draw hands it to the cell drawing. ISortBox has to run first, as it places the pane and sets the
// starting direction.
bool InsideSortBox(const LongPoint& point, const LongRect& rect) {
  return point.h >= rect.left && point.h < rect.right && point.v >= rect.top && point.v < rect.bottom;
}

}  // namespace

void CSortBox::ISortBox(CView* enclosure, CBureaucrat* supervisor, const LongRect& rect,
                        bool isAscending, bool border) {
  int16_t w = border ? 18 : 16, h = border ? 21 : 20;
  // In the heading's row, which starts a point above the rect.
  IPane(enclosure, supervisor, w, h, rect.right - w, rect.top - 1, sizeFIXEDRIGHT, sizeFIXEDTOP);
  ascending = isAscending;
  pressed = 0;
  wantsClicks = 1;
}

void CSortBox::SetAscending(bool isAscending) {
  if (ascending == uint8_t(isAscending)) return;
  ascending = isAscending;
  Refresh();
}

void CSortBox::Reverse() {
  ascending = !ascending;
  // The flag is already flipped here, so the command names the new direction.
  if (supervisor) supervisor->DoCommand(ascending ? kSortAscending : kSortDescending);
}

void CSortBox::QuasiHit() {
  Reverse();
  Refresh();
}

void CSortBox::Draw(const LongRect&) {
  if (!UsingHQ()) return;
  DrawStdColumnHead(this, frame, pressed, false, true);
  std::string name = "ICON" + std::to_string(ascending ? kAscendingIcon : kDescendingIcon);
  cairo_surface_t* icon = SharedAppImageSurface(name.c_str());
  if (!icon) return;
  int w = cairo_image_surface_get_width(icon), h = cairo_image_surface_get_height(icon);
  cairo_t* cr = GetContext();
  cairo_save(cr);
  cairo_rectangle(cr, frame.left, frame.top, frame.right - frame.left, frame.bottom - frame.top - 1);
  cairo_clip(cr);
  // Centred over the cell, which is drawn a point shorter.
  double x = frame.left + (frame.right - frame.left - w) / 2.0;
  double y = frame.top + (frame.bottom - frame.top - 1 - h) / 2.0;
  cairo_set_source_surface(cr, icon, int(x), int(y));
  cairo_paint(cr);
  cairo_restore(cr);
  cairo_surface_destroy(icon);
}

void CSortBox::DoClick(const LongPoint& point, CMachineEvent*) {
  if (!IsEnabled() || !IsActive()) return;
  lastMouse = point;
  pressed = 1;
  Refresh();
  bool inside = true;
  for (bool down = true; down;) {
    down = StillDown(nullptr);
    // Tested after StillDown even on the pass that finds the button up, so that last pass decides
    // whether the click counts.
    inside = InsideSortBox(lastMouse, frame);
    if (uint8_t(inside) != pressed) {
      pressed = inside;
      Refresh();
    }
  }
  // Cleared before Reverse, so a redraw made while the supervisor handles the command shows the
  // cell released.
  pressed = 0;
  if (inside) Reverse();
  Refresh();
}

void CSortBox::AdjustCursor(const LongPoint&) {
  SetArrowCursor();
}

void CSortBox::Activate() {
  CPane::Activate();
  RefreshActiveLook(this, shownActive_, true);
}

void CSortBox::Deactivate() {
  CPane::Deactivate();
  RefreshActiveLook(this, shownActive_, false);
}
