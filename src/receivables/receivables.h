// The receivables subsystem's start: its commands and the hooks it fills for the layers
// below it.
#pragma once

// Registers the funds transfer command (2019) and fills transaction entry's head-office
// look-up. The program does it once at start.
void InstallReceivablesHooks();
