// The open document's settings of names, jobs and reference series.
#include "model/docsettings.h"

tDocSettings* gDocSettings = nullptr;

tDocSettings& DocSettings() {
  static tDocSettings none;
  return gDocSettings ? *gDocSettings : none;
}
