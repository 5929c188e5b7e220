// The document globals record of the open document.
#include "model/docglobals.h"

tDocGlobals gGlobals = {};
