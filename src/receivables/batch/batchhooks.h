// Registers the batch receipts command (2010) and fills the entry window's hooks for the
// receipt confirmation, payer details, prompt-payment terms and the on-hold tip.
#pragma once

void InstallBatchReceiptHooks();
