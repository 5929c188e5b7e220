// The batch receipts window: a day's cheques from customers typed one after another,
// each allocated over its customer's open invoices, then confirmed and recorded together.
#pragma once

class CSelection;

// Runs the window modally (command 2010, and the names list's Receipts). names: the
// highlighted names of the Name table, or null; each new receipt then starts with the next
// debtor of the selection. The selection stays the caller's. Whether a batch was recorded;
// the caller tells the lists that the Transaction and Name tables changed.
bool OpenBatchReceipts(CSelection* names);
