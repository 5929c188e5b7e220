// The ways into the payment import until the import map editor takes them over: File >
// Import > Import Payments... with a text file chosen, and a file dropped with Alt on the
// transactions list. Both open the options window over the last Payments map, run the
// interactive import and keep the map; the back button of the progress window returns to
// the options.
#pragma once

#include <cstdint>

class CTextFile;

constexpr int32_t kImportPaymentsCommand = 6410;

// The options, the import and the map kept, over an open file the caller closes; false
// when the user cancelled the options.
bool RunPaymentImport(CTextFile* file);
// Registers the command and fills the import configuration hook.
void InstallPaymentImport();
