// The version check at open: a document last used by another version of the application
// gets its change logged and, when it has no profit-and-loss account, a new "Retained
// Earnings" account with every ledger rebuilt. Also two ledger operations the year-end
// repair uses, a text operation of the tab-delimited export, and two version-update
// entry points that have nothing to do in this application.
#pragma once

#include <cstdint>

#include "model/document/perdata.h"
#include "platform/mactypes.h"

class CLedger;

// The stamp a document keeps of the application that last used it: "S/" and the version.
void AppVersionStamp(StringPtr stamp);
// At open or creation, once the document is read: a writable document last used by another
// version logs 'aver', is repaired when it lacks a profit-and-loss account, and takes the
// stamp. When the repair cannot be made nothing of it is kept (no log entry, no stamp), so
// the next open tries again.
void AppVersionCheck();
// Gives a document without a profit-and-loss account one ("3700", or the first free code
// after it), points every income and expense account at it and rebuilds the ledgers, all
// in one database transaction. When the ledgers cannot be rebuilt (the oldest period does
// not balance) the repair is taken back whole, the user told and the failure logged:
// false. True when nothing was missing or the repair was made.
bool MissingPLRepair();

// Debits less credits of the posted lines of the ledger's account and department whose
// Period is p.
double CalcActual(CLedger& ledger, tPeriod p);
// Adds the amount to p's balance and carries it to the later periods up to the current one,
// an income or expense ledger only to the end of its year. Answers the first period of a
// year the carry passed, else 9999. The caller writes the ledger. A period 0, one without a
// balance slot or a balance beyond the largest is refused (posting::PostingRefusal), as
// posting refuses the line, rather than ending the program.
tPeriod PostLineSpecial(double amount, CLedger& ledger, tPeriod p);

// Every return (13) in the first length bytes becomes a vertical tab (11), so that a line
// break does not end a tab-delimited record.
void SubstReturns(char* text, int32_t length);

// Nothing to bring up to date here: answers 1.
int16_t VersionUpdate(int16_t step);
// Window positions are kept with the windows: nothing to forget.
void KillWindowRects();

// Binds the shell's version check at open and creation.
void InstallVersionCheckHooks();
