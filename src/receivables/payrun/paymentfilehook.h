// The bank payment file an electronic payment run ends with, written by a window of the
// banking layer over the run's payments, bank account, date and reference; none installed:
// the run ends after its payments are made.
#pragma once

struct tChequeRunPB;

using PaymentFileHook = bool (*)(tChequeRunPB& run);
extern PaymentFileHook gPaymentFileHook;
