// The receivables subsystem's start: its commands and the hooks it fills for the layers
// below it.
#pragma once

// Registers the funds transfer (2019) and ageing (2018) commands and fills transaction entry's head-office
// look-up. The program does it once at start.
void InstallReceivablesHooks();
