// Before a statement is committed, the invoices its lines pay are locked for receipting by
// the statement window's holder, so that no other receipting window of the program pays
// them meanwhile, and the write-off and discount accounts the marked allocations need are
// asked for.
#pragma once

class CList;
class MDistributedLock;

// The alert of a refused lock.
inline constexpr const char* kInvoiceInUseText = "An invoice you are attempting to pay is already locked/in-use";

// Locks the invoice of every allocation entry of the lines (of CStatementLine) that pays
// something or carries a mark; a refused lock is told and answers false (the locks taken
// stay with the holder until it releases them). With marked entries the receipt
// confirmation asks for the accounts of the marks: the answer is whether it was confirmed.
bool GetControlAccountsAndPreLockInvoices(CList* lines, MDistributedLock& holder);
