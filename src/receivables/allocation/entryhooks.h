// The allocation grid in the transaction entry window: the invoice list of a receipt or
// payment, its rows and date, distribution and the locks it holds.
#pragma once

// Fills the entry window's invoice-pane hooks. The program does it once at start.
void InstallEntryWindowAllocationHooks();
