// The setup subsystem's start: the record windows and lists of the chart of accounts.
#pragma once

// Registers the account and category windows with the class makers and their lists with
// the list-window registry. The program does it once at start.
void InstallSetupHooks();
