// The reconciliation summary: the figures that prove a statement page against the ledger,
// computed in one walk over the candidate lines before anything is printed, and the report
// that prints them. The printed summary and the silent one give the same difference
// because both come from the same walk; a report cut short prints fewer lines but never
// changes a figure.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "model/document/perdata.h"

class CBankRecItem;
class CSelection;
class ListReportDevice;
struct ListReportTab;
struct tReconPB;

// One item of the summary: a line of the bank account; its transaction's texts are read
// when it prints.
struct ReconItem {
  int32_t recordNumber = -1;
  uint32_t sequence = 0;  // the transaction's
  double amount = 0;      // debit - credit
};

// What the summary reads of a reconciliation.
struct ReconSummarySource {
  const tReconPB* block = nullptr;
  bool includeUnposted = false;
  // The candidate lines in the list's order; walked, its position left at the end.
  CSelection* candidates = nullptr;
  // Whether a line (record number) is ticked.
  std::function<bool(int32_t)> isTicked;
  // The ticked lines in tick order (copies carrying their record numbers).
  std::vector<const CBankRecItem*> statementItems;
  // Adds the account's lines to a Detail selection with the search mode given.
  std::function<void(int16_t, CSelection*)> matchAccount;
};

// The summary's figures; names as the summary prints them.
struct ReconFigures {
  double opening = 0, closing = 0;  // O, C
  double ticked = 0;                // S
  double posted = 0;                // P: unticked candidates, transaction posted
  int32_t unpostedCount = 0;        // n: unticked candidates, transaction not posted
  int32_t tickedCount = 0;
  double ledger = 0;                // L
  double unpostedTicked = 0;        // U
  bool unpostedTaken = false;       // U took a line
  double extras = 0;                // E
  double unpostedTotal = 0;         // T
  double difference = 0;           // D = ((L + U) - (P + S + O)) - E
  tPeriod period = 0;
  tDate periodEnd = 0;
  int32_t orphans = 0;  // candidates whose transaction is missing, left out
  std::vector<ReconItem> tickOrder, listOrder, unpresentedPosted, extraItems, unpresentedUnposted;
};

// The silent walk: every figure and every item line. A candidate whose transaction is
// missing is logged and left out.
ReconFigures ComputeReconFigures(const ReconSummarySource& source);

// The summary's two rulers: label and amount; the item columns.
std::vector<ListReportTab> ReconLabelRuler();
std::vector<ListReportTab> ReconItemRuler();

// Writes the summary to an open report: the ticked items in tick order, or in the list's
// order (Alt held). Answers whether it reached its end: false when the device failed or the
// user cancelled (the report is then cancelled). It does not close the device.
bool WriteReconSummary(const ReconFigures& figures, const tReconPB& block, bool listOrder,
                       ListReportDevice& report);
