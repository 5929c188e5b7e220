// The open document's settings of names, jobs and reference series: those of its globals
// block, or settings bound in their place.
#include "model/document/docsettings.h"

#include "model/document/docglobals.h"

tDocSettings* gDocSettings = nullptr;

tDocSettings& DocSettings() {
  static tDocSettings none;
  if (gDocSettings) return *gDocSettings;
  return gDocGlobals ? gDocGlobals->settings : none;
}
