// The transactions subsystem's start: its list window and commands join the program.
#pragma once

// Registers the transactions list window (command 2007) and the subsystem's hooks. The
// program does it once at start.
void InstallTransactions();
