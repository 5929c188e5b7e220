// Conversion of the document's text to UTF-8 (see codepage.h).
#include "posting/codepage.h"

int SetCodePage(MDiagnosticFeedback*) { return 0; }
bool Check_Keys() { return true; }
