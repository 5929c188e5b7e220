// Deleting transactions from the transactions list.
#pragma once

#include <cstdint>

class CSelection;

// Deletes the transactions of `highlighted` (a copy of the list's selection narrowed to
// its highlighted rows; the caller keeps it): without the privilege to delete, alerts and
// does nothing; drops those open in entry windows and those not deletable; asks
// (`ConfirmDelete` with `mode`: 46 in the By Period folder, else 1) and lets the helper
// scripts veto; then deletes each with its recurrence messages, and its attachment once
// the deletion is durable. Answers whether the walk ran (to the end, stopped or
// interrupted): the caller then notifies and refreshes.
bool DeleteTransactions(CSelection* highlighted, int16_t mode);

// Removes the attachments a deletion cut short by a crash left of transactions that are gone
// (the document open, its journal restored); the start-up of a document runs it once
// InstallTransactionDeletion has put it there.
void RemoveLeftoverAttachments();
void InstallTransactionDeletion();

// For tests: told as the deletion passes its points ("messages" once a transaction's
// recurrence messages are gone, "deleted" once the transaction is, "ended" once the
// deletion's database transaction has ended, "file" after each attachment removed). The
// program sets none.
extern void (*gDeleteTransactionsPoint)(const char* where);
