// Rebuilding ledger balances: the detail lines of posted transactions posted into the
// ledgers again, and the rebuild of every open period from the balances brought forward
// from the oldest period held. Only ledgers change. Each is one database transaction that
// is taken back whole when it stops: the user is told why and the ledgers stay as they
// were.
#pragma once

class CSelection;
class MDiagnosticFeedback;

// Adds the lines of the selection's transactions (orders and quotes skipped) to their
// ledgers, as posting does, in one database transaction. A faulty line, a missing or
// duplicate ledger, an unbalanced transaction or a failed write stops it with an alert
// and nothing of it is kept: false. True when every transaction was reposted.
bool RePostTransactions(CSelection* selection);

// Rebuilds the balances of every open period: detail lines given their transaction's
// period, each period's balances brought forward from the one before (profit-and-loss
// ledgers closed into their PandL account at a year's start), then every posted
// transaction of those periods reposted. One database transaction, logged as "Repost".
// Messages go to the feedback (to the log when none). False when it stopped, nothing
// changed.
bool RepostAll(MDiagnosticFeedback* feedback);

// As RepostAll, but only when the ledgers together balance in the oldest period held;
// false with nothing changed when they do not or when the rebuild stopped.
bool TryRepostAll();
