// The strip at the bottom of a window's navigation sidebar: a 23-pixel bar with its
// background picture, an optional plus button and action button at the left and a resize
// grip at the right. The buttons send their commands to the owning window; the grip sends
// the strip's item as a hit, and the window tracks the divider.
#pragma once

#include <cstdint>

#include "framework/views/view.h"

typedef struct _cairo_surface cairo_surface_t;

class CSidebarStatus : public CPane {
 public:
  static constexpr int16_t kHeight = 23;
  static constexpr int16_t kGripWidth = 15;
  static constexpr int32_t kPlusCommand = 85474;
  static constexpr int32_t kActionCommand = 85473;

  void ISidebarStatus(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                      int32_t left, int32_t top, int16_t itemNumber);
  void Dispose() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void Draw(const LongRect& area) override;
  // Lets the navigation pane take the strip's height beyond 23 pixels.
  void FitNavbar(CPane* navigation);

  int16_t item = 0;
  bool showPlus = false;
  bool showAction = false;
  bool showGrip = false;
  bool plusPressed = false;
  bool actionPressed = false;

 protected:
  // Draws the application image of that name into the box; the strip's two own images come
  // already loaded.
  using MCanvas::DrawPNG;
  virtual void DrawPNG(const char* name, const LongRect& box, float alpha);
  virtual void Send(int32_t command);

 private:
  void Paint(cairo_surface_t* image, const LongRect& box, float alpha);
  cairo_surface_t* grip_ = nullptr;
  cairo_surface_t* background_ = nullptr;
};
