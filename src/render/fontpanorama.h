// CFontPanorama: a scrolling pane whose items name their fonts by the index of the pane's own
// font registry (the form designer's panes and form list items).
#pragma once

#include "framework/views/panorama.h"

class CFontRegistry;

class CFontPanorama : public CPanorama {
 public:
  using CPanorama::CanvasCreateFont;
  // The name the registry gives the index.
  void CanvasCreateFont(int index, float size, int16_t style) override;
  // The name is registered first, then selected by its index.
  void CanvasCreateFont(ConstStringPtr name, float size, int16_t style) override;
  void Dispose() override;  // the registry, then the pane

  // Made on first use.
  CFontRegistry* InstantiateFontRegister();

 private:
  CFontRegistry* registry_ = nullptr;
};
