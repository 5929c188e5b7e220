// The sidebar status strip. Its pictures are the application's own images; the plus
// button tracks the mouse until release, the action button acts at once (the window pops
// up a menu), and a click on the grip hands the drag to the window.
#include "framework/views/sidebarstatus.h"

#include <cairo.h>

#include <cstring>

#include "framework/views/appimages.h"
#include "framework/forms/form.h"

// Lays out the strip from left to right and turns clicks into commands for the supervisor. Setup
// loads two pictures that stay until Dispose, while the button pictures are fetched and released
// at each draw. Draw and DoClick both go by the show flags but hold their pixel positions
// separately, so a layout change touches both. DoClick sets the pressed flags and asks for a
// redraw, and Draw picks the picture from them.
void CSidebarStatus::ISidebarStatus(CView* enclosure, CBureaucrat* supervisor, int16_t w,
                                    int16_t h, int32_t left, int32_t top, int16_t itemNumber) {
  IPane(enclosure, supervisor, w, h, left, top, sizeFIXEDLEFT, sizeFIXEDBOTTOM);
  item = itemNumber;
  grip_ = AppImageSurface("SidebarResize");
  background_ = AppImageSurface("SidebarStatusBG");
  showGrip = true;
  wantsClicks = 1;
}

void CSidebarStatus::Dispose() {
  if (grip_) cairo_surface_destroy(grip_);
  if (background_) cairo_surface_destroy(background_);
  grip_ = background_ = nullptr;
  CPane::Dispose();
}

void CSidebarStatus::Paint(cairo_surface_t* image, const LongRect& box, float alpha) {
  cairo_t* context = GetContext();
  if (!context || !image || box.right <= box.left || box.bottom <= box.top) return;
  int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
  // A zero width or height would be a divisor in the scale below.
  if (w <= 0 || h <= 0) return;
  cairo_save(context);
  cairo_rectangle(context, box.left, box.top, box.right - box.left, box.bottom - box.top);
  cairo_clip(context);
  cairo_translate(context, box.left, box.top);
  cairo_scale(context, double(box.right - box.left) / w, double(box.bottom - box.top) / h);
  cairo_set_source_surface(context, image, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(context), CAIRO_FILTER_GOOD);
  cairo_paint_with_alpha(context, alpha);
  cairo_restore(context);
}

void CSidebarStatus::DrawPNG(const char* name, const LongRect& box, float alpha) {
  // The two kept pictures must outlive this call, so they return before the release at the end,
  // which is for pictures fetched here.
  if (std::strcmp(name, "SidebarResize") == 0) return Paint(grip_, box, alpha);
  if (std::strcmp(name, "SidebarStatusBG") == 0) return Paint(background_, box, alpha);
  cairo_surface_t* image = AppImageSurface(name);
  Paint(image, box, alpha);
  if (image) cairo_surface_destroy(image);
}

void CSidebarStatus::Draw(const LongRect&) {
  UseHQRendering(true);
  LongRect box = frame;
  if (showPlus) {
    box.right = 30;
    DrawPNG(plusPressed ? "SidebarPlusPressed" : "SidebarPlus", box, 1);
    box.left += 30;
  }
  if (showAction) {
    // Next to the plus button the two overlap by a pixel.
    if (showPlus) box.left -= 1;
    // After a plus button box.left is 30 - 1 = 29, so this button covers 29 to 61; alone it covers
    // 0 to 32.
    box.right = box.left + 32;
    DrawPNG(actionPressed ? "SidebarActionPressed" : "SidebarAction", box, 1);
    box.left += 32;
  }
  box.right = frame.right;
  DrawPNG("SidebarStatusBG", box, 1);
  if (showGrip) DrawPNG("SidebarResize", LongRect{frame.top, frame.right - kGripWidth, frame.bottom, frame.right}, 1);
  UseHQRendering(false);
}

void CSidebarStatus::Send(int32_t command) {
  if (supervisor) supervisor->DoCommand(command);
}

void CSidebarStatus::DoClick(const LongPoint& point, CMachineEvent*) {
  int32_t h = point.h;
  // Tested first, so the grip wins where a narrow strip makes it overlap a button.
  if (h > frame.right - kGripWidth && showGrip) {
    Send(kItemMessage | item);
    return;
  }
  if (h <= 29 && showPlus) {
    LongRect button{frame.top, frame.left, frame.bottom, 30};
    auto inside = [&](const LongPoint& at) {
      return at.h >= button.left && at.h < button.right && at.v >= button.top && at.v < button.bottom;
    };
    // Starts the tracking at the click itself, so a release that brings no new position still
    // counts as inside.
    lastMouse = point;
    plusPressed = true;
    Refresh();
    while (StillDown(nullptr)) {
      bool now = inside(lastMouse);
      if (now == plusPressed) continue;
      plusPressed = now;
      Refresh();
    }
    bool released = inside(lastMouse);
    plusPressed = false;
    Refresh();
    if (released) Send(kPlusCommand);
    return;
  }
  if (h <= (showPlus ? 61 : 29) && showAction) {
    // Send runs while the button is drawn as pressed; it is let go when the command returns.
    actionPressed = true;
    Refresh();
    Send(kActionCommand);
    actionPressed = false;
    Refresh();
  }
}

void CSidebarStatus::FitNavbar(CPane* navigation) {
  // With a height of 40, extra is 17: the navigation's bottom edge goes down by 17 and so does the
  // strip's top edge, which leaves 23.
  int32_t extra = height - kHeight;
  if (extra == 0 || !navigation) return;
  CPane* outer = navigation;
  if (auto* enclosing = dynamic_cast<CPane*>(navigation->enclosure)) outer = enclosing;
  outer->ChangeSize(LongRect{0, 0, extra, 0}, true);
  ChangeSize(LongRect{extra, 0, 0, 0}, true);
}
