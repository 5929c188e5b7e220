// The ledger check of the Diagnostics window: the chart of accounts against its ledgers,
// the general ledger's balance in every open period, name balances against open invoices
// and overpayments, the control accounts, and the currency delta ledgers.
#pragma once

class MDiagnosticFeedback;

// Reports every problem to the feedback (to the log when none) and ends with a verdict
// line; answers true when it found none. With the feedback's fixBalances set it forces
// disagreeing name balances, in one database transaction with their log entry.
bool DoLedgerIntegrity(MDiagnosticFeedback* feedback);
