// The correcting commands as the menus and lists run them: Cancel Transactions... (2015),
// Contra... (13303) and Write-off... (13304) each let the user pick what to correct in the
// record chooser, then run the correction on it. The refunds (13301, 13302) are refundform.h's.
#pragma once

class CSelection;

// Contra: the credit note, then the invoice or debit note of the same name to settle it
// against, each from a chooser; the caller's selection (may be null) gives the credit note
// highlighted at first. True when the contra was made.
bool ModalContra(CSelection* current);

// Write-off: the invoice to write off from a chooser (the caller's first record highlighted
// at first), then the write-off's dialog. True when anything was written off.
bool ModalWriteOff(CSelection* current);

// Registers commands 2015, 13303 and 13304 and gives the cancellation its chooser.
void InstallCorrectionCommands();
