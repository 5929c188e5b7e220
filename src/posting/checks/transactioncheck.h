// The transaction check of the Diagnostics window: the posted lines of each open period
// against the movements the ledgers hold, the structure of every posted transaction
// (debits equal credits, the contra line equals the gross), and lines of no transaction.
#pragma once

class MDiagnosticFeedback;

// Reports every problem to the feedback (to the log when none) and ends with a verdict
// line; answers true when it found none. Sets the feedback's balanceErrors to the number
// of ledger movements that disagree.
bool DoTransactionIntegrity(MDiagnosticFeedback* feedback);

// Whether a ledger's movement in a period agrees with the sum of its posted lines there:
// within 0.005 either way.
bool MovementAgrees(double lines, double movement);
