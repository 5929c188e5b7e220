// The tax return of the document's current tax cycle: which posted transactions it takes,
// how their detail lines count per tax code and side with payment shares, and what it
// prints; the finalise that stamps what was reported and moves the cycle on; the reprint
// of a finalised cycle and the storing of its figures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "lists/reports/params.h"

class CGSTTab;
class CReport;

// Report parameters: options and the output mode.

// The tax cycle in the document globals.
struct tGSTCycle {
  int16_t number = 0;  // the current cycle; 0 before the first finalise
  tDate end = 0;
  int8_t months = 0;
  bool incomeInvoiceBasis = false;
  bool expensesInvoiceBasis = false;
};
tGSTCycle ReadGSTCycle();
void WriteGSTCycle(const tGSTCycle& cycle);

// The transactions of a cycle's report, by sequence number.
using tGSTCandidates = std::vector<uint32_t>;
// Posted, dated on or before the end, never reported (TaxCycle 0).
tGSTCandidates GSTCandidates(tDate end);

// Writes the whole report (opening and closing the device), fills the table and the tax to
// pay, and notes whether a code was marked; true when it got to the end. On a failure the
// total is 0.
bool Internal_RunGSTReport(CReport* report, const tRGParams& params, bool unused, CGSTTab* table,
                           double* total, const tGSTCandidates& candidates, int16_t cycle,
                           bool* marked);

// The answer of the finalise dialog.
struct tFinaliseAnswer {
  bool finalise = false;
  bool journal = false;
  bool printGuide = false;
};

struct TaxReturnHooks {
  // The finalise dialog, modal; false when cancelled. Unfilled: no offer.
  bool (*finaliseDialog)(tFinaliseAnswer& answer) = nullptr;
  // Prints the named report document (the country's guide).
  void (*printNamedReport)(const std::string& name) = nullptr;
};
extern TaxReturnHooks gTaxReturnHooks;

// The current cycle's report, then the finalise offer unless forbidden, the user is
// read-only or there is no user interface.
void New_PrintGSTReport(CReport* report, const tRGParams& params, bool noOffer);

// Finalises the cycle the report was run for, as one database transaction that a refusal or
// an exception takes back whole (the alert shown). True when finalised.
bool Internal_FinaliseGST(const tGSTCandidates& candidates, bool journal, int16_t cycle,
                          double taxToPay, const CGSTTab& table);

// Stamping modes.
enum : int16_t {
  kStampPaymentsCash = 1,
  kStampPaymentsInvoices = 2,
  kStampInvoiceInvoices = 3,
  kStampInvoiceCash = 4,
};
// Stamps what the mode allows of the transactions with cycle n. Throws when a record
// cannot be read with a lock.
void GSTStampSelection(const std::vector<uint32_t>& transactions, int16_t mode, int16_t n);

// The end of the cycle after one ending on `end` of `months` months: the last day of the
// month that many months later; in Nepal (cycles end on the 15th) the same day that many
// months later.
tDate NextGSTCycleEnd(tDate end, int16_t months, bool nepal);

// A finalised cycle's log record, decoded.
struct tGSTLogValues {
  int16_t cycle = 0;
  bool incomeInvoice = false;
  bool expenseInvoice = false;
  int16_t months = 0;  // 0 with the date when the record holds no bases
  tDate date = 0;
};
// The log texts of a finalise and their decoding; false for texts that are not one.
void EncodeGSTLogRecord(const tGSTLogValues& values, std::string& info1, std::string& info2,
                        std::string& info3);
bool DecodeGSTLogRecord(const std::string& info1, const std::string& info2,
                        const std::string& info3, tGSTLogValues& values);

// Writes the reprint of a finalised cycle into an open report; its figures are added to
// `accumulated` when one is given, whose grand total follows the last of several. True when
// it got to the end.
bool ReprintGSTReport(CReport* report, const tRGParams& params, const tGSTLogValues& logged,
                      CGSTTab* accumulated, bool last);
// The reprint of finalised cycles chosen from the log, in the order given, as the report
// engine's print routine runs it: it opens and closes the report; one cycle alone, or
// several one after another, each followed by a separator, sharing one table whose grand
// total follows the last; the first that fails ends the run. With storeFigures the figures
// go into the tax rate records once every cycle was reprinted (first and last cycle, the
// last one's date). True when every one was.
bool ReprintGSTCycles(CReport* report, const tRGParams& params,
                      const std::vector<tGSTLogValues>& cycles, bool storeFigures);
// Stores a reprint's figures in the tax rate records.
void StoreReprintFigures(const CGSTTab& table, int16_t firstCycle, int16_t lastCycle, tDate date);
