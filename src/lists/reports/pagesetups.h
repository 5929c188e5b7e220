// Clearing the page setups that report and form documents keep, so that they print with the
// page setup of the printer at hand. Only the custom plug-ins are rewritten: the standard
// plug-ins folder is the installation's.
#pragma once

#include <cstdint>

class CFileSpec;
enum tNodeKind : int16_t;

// A folder walk's callback. A file of a report or form kind loses its stored page setups
// ('PREC', 'DOCI', 'MPPa', 'QLOK'); a form's header is set to take the printer's page and a
// custom report's or chain's version becomes 5; the file is then replaced whole. Folders,
// other kinds, forms named for their paper ("FE …", "A4", "US Letter", "Envelope",
// "Cheque") and files that are no sound blob file, or whose form header is short, are left
// as they are. Always lets the walk go on.
uint8_t Strip_Page_Setups(void* context, CFileSpec* item, int16_t depth, tNodeKind kind);

// Walks the custom plug-ins folder ten folders deep with Strip_Page_Setups; false when there
// is none.
bool StripCustomPageSetups();
