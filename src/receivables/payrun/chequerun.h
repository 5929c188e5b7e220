// The supplier payment run: up to four modal steps (marking invoices, grouping them into
// cheques, the preview that creates and posts the payments, and for electronic runs the
// bank payment file) sharing one parameter block.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "foundation/core/objects.h"
#include "model/document/perdata.h"
#include "platform/mactypes.h"

class CList;
class CSelection;

// Each step's window is opened with the block as its data object.
struct tChequeRunPB : public CObject {
  CList* cheques = nullptr;  // CTempChqInfo, owned: the cheques built by step 2
  tPeriod period = 0;        // of the payments
  unsigned char bankAccount[8] = {0};  // P-string: the account the payments are drawn on
  tDate date = 0;                      // payment date
  unsigned char reference[10] = {0};   // P-string, at most 9: every payment's Analysis
  bool back = false;                   // the step wants the previous step again
  bool electronic = false;             // series "AP" rather than "CQ"
  CSelection* payments = nullptr;      // made by step 3, handed to step 4
  int16_t paymentMethod = 0;           // Name PaymentMethod; 0 any
  bool viewOnly = false;               // the preview prints one existing payment, creates nothing
  CSelection* invoices = nullptr;      // owned copy of the invoices being paid, locked by step 2
  unsigned char firstNumber[12] = {0};  // P-string, at most 11
  unsigned char currency[8] = {0};      // P-string; empty: the base currency
  double exchangeRate = 0;              // 0: the payment period's rate
  tDate discountDate = 0;               // earliest prompt-payment date taken; 0 none
  int16_t numberWidth = 0;              // width code the run numbered with (Swap_Chqs_Proc pads with it)
};

// Each step runs its window modally over the block; true when the window was accepted.
bool RunMarkForPaymentStep(tChequeRunPB& run);  // step 1, template 12938
bool RunProcessPayStep(tChequeRunPB& run);      // step 2, template 29132
bool RunChequePreviewStep(tChequeRunPB& run);   // step 3, template 3301

// The whole run, steps 1 to 3 (and the payment file of an electronic run, through its
// hook); the tables of transactions and names are reported changed after step 3.
void DoChequeRunWizard();
inline constexpr int32_t kChequeRunCommand = 2013;
