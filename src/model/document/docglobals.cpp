// The open document's settings as the data model reads them.
#include "model/document/docglobals.h"

tDocGlobals* gDocGlobals = nullptr;

bool IsDemoFile() {
  return gDocGlobals && (gDocGlobals->flags & kDocFlagSampleDocument) != 0;
}
