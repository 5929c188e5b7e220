// The open document's settings as the data model reads them.
#include "model/docglobals.h"

tDocGlobals* gDocGlobals = nullptr;
