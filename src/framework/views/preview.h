// The page record and the page view of preview windows, and the divider between their
// sidebar and page. The page view draws the paper at the scale that fits it in the view,
// over the background picture (at its opacity) or colour; what the page's spool holds is
// drawn by whoever can replay it (the page renderer hook), else the page stays blank.
#pragma once

#include <cstdint>
#include <string>

#include "framework/views/panorama.h"

typedef struct _cairo_surface cairo_surface_t;
class CSidebarStatus;

// The one page a preview shows.
struct CPreviewRec {
  std::string spoolPath;  // the spool file of the rendered page, owned (deleted with it)
  LongRect pageRect{};
  LongRect paperRect{};
  double scale = 100.0;
  bool hasPage = false;
  // Display fields reset after each change.
  int16_t firstShown = 0;
  int16_t lastShown = 0;
  int16_t pagesAcross = 1;
  int16_t zoomPercent = 100;

  ~CPreviewRec();
  void ResetDisplay();
  // Deletes the spool file and forgets it.
  void DisposeSpool();
};

// Draws a page's spool into a context scaled to page points; installed by the subsystem
// that writes spools.
struct PreviewHooks {
  void (*drawSpool)(cairo_t* context, const CPreviewRec& page) = nullptr;
};
extern PreviewHooks gPreviewHooks;

class CPreviewPane : public CPanorama {
 public:
  static constexpr int16_t kFitWholePage = -4;

  void IPreviewPane(CView* enclosure, CBureaucrat* supervisor, CPreviewRec* page);
  void Dispose() override;
  void Draw(const LongRect& area) override;

  // Takes over the picture (null drops it).
  void SetBackgroundImage(cairo_surface_t* image);
  cairo_surface_t* BackgroundImage() const { return background_; }
  void SetBackgroundColour(const RGBColor* colour);  // null clears it
  bool HasBackgroundColour() const { return hasColour_; }
  const RGBColor& BackgroundColour() const { return colour_; }
  void ClearImageCache() { ++cacheGeneration; }
  void SetScale(int16_t code);
  // The scale at which the paper fits the view (1 = 100%).
  double FitScale();

  CPreviewRec* page = nullptr;
  float photoAlpha = 1.0f;
  bool formPage = false;
  int16_t scaleCode = kFitWholePage;
  int32_t cacheGeneration = 0;
  static int32_t instances;

 private:
  cairo_surface_t* background_ = nullptr;
  RGBColor colour_{};
  bool hasColour_ = false;
};

// Moves the divider between a sidebar (its scroll pane and strip) and the page area by dh
// pixels, keeping the sidebar at least 120 pixels wide.
void MoveNavbarDivider(CPane* sidebar, CSidebarStatus* strip, CPane* pageArea, int32_t dh);
// Follows the mouse from a click on the strip's grip until release.
void DoNavbarResize(CPane* sidebar, CSidebarStatus* strip, CPane* pageArea);
