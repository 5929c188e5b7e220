// The banking subsystem's start: reconciliation, statement import and payment files.
#pragma once

// Fills the hooks lower layers leave for banking and registers its windows and commands.
// The program does it once at start.
void InstallBankingHooks();
