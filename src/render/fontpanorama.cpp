/*
 * Draws a font index or name with the name that the pane's own registry, made on first use, gives
 * for it; a plain name is turned into an index first, so that it is registered and substituted
 * too.
 */
#include "render/fontpanorama.h"

#include <cmath>

#include "render/fontregistry.h"

CFontRegistry* CFontPanorama::InstantiateFontRegister() {
  if (!registry_) {
    registry_ = new CFontRegistry;
    registry_->IFontRegistry();
  }
  return registry_;
}

void CFontPanorama::CanvasCreateFont(int index, float size, int16_t style) {
  std::string name = InstantiateFontRegister()->FontName(int16_t(index));
  MCanvas::CanvasCreateFont(name.c_str(), size, style);
}

void CFontPanorama::CanvasCreateFont(ConstStringPtr name, float size, int16_t style) {
  CanvasCreateFont(int(InstantiateFontRegister()->GetFontIndex(name)), std::fabs(size), style);
}

void CFontPanorama::Dispose() {
  if (registry_) {
    registry_->Dispose();
    registry_ = nullptr;
  }
  CPanorama::Dispose();
}
