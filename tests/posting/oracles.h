// Oracles over the open document for the posting tests: what must hold of any book after
// posting, worked out test-side from the stored records and independently of the
// program's own checks, each answering the faults it finds as readable lines (none when
// the book is sound). Also a feedback that records what a check reports, and snapshots
// of every ledger for comparing two ways of building them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "database/selection.h"
#include "posting/checks/diagnosticfeedback.h"

namespace qs_test {

// Every readable record of the table, visited with the record and its selection.
template <class Record>
void Walk(int16_t table, const std::function<void(Record&, CSelection&)>& visit) {
  CSelection* selection = CSelection::New(table, "");
  auto* record = new Record;
  record->IRecord(selection);
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    if (record->ReadError() == 0) visit(*record, *selection);
  }
  record->Dispose();
  selection->Dispose();
}

// Keeps every line a check reports; Stopped answers true from the given question on.
class RecordingFeedback : public MDiagnosticFeedback {
 public:
  // Each line is kept with the number of stop questions asked before it.
  void LogError(ConstStringPtr line) override;
  void LogInfo(ConstStringPtr line) override { LogError(line); }
  void SetProgressSteps(int32_t steps) override { maxSteps = steps, progress = 0; }
  void UpdateProgress(int32_t step) override { progress = step, highest = step > highest ? step : highest; }
  bool Stopped() override { return ++asked, stopAt >= 0 && asked > stopAt; }

  // Lines containing the text.
  int Count(const std::string& text) const;
  bool Has(const std::string& text) const { return Count(text) > 0; }
  std::string All() const;  // the lines joined by " | "
  std::string Last() const { return lines.empty() ? std::string() : lines.back(); }

  // The number of stop questions asked before the first line containing the text; -1.
  int32_t AskedBefore(const std::string& text) const;

  std::vector<std::string> lines;
  std::vector<int32_t> askedBefore;
  int32_t maxSteps = 0, progress = 0, highest = 0;
  int32_t stopAt = -1, asked = 0;
};

// Each posted transaction's debits equal its credits and (no currency; CR, CI, CP, DI)
// its contra line equals its Gross; every detail line belongs to a transaction.
std::vector<std::string> TransactionFaults();
// The balances of all ledgers add up to zero in every open period.
std::vector<std::string> GeneralLedgerFaults();
// Each ledger's movement in each period from the first after the base period equals the
// sum of the posted lines of that period to it, the year-end roll of profit and loss
// into the P&L ledgers taken out.
std::vector<std::string> MovementFaults();
// Each name's debtor balance equals its open posted invoices less its overpayments, each
// creditor's balance its open posted invoices, and the names together the control
// accounts' balances.
std::vector<std::string> NameBalanceFaults();
// Each negative CashTrans marks exactly two Payments records, each positive one a posted
// receipt or payment, and each posted CRD and CPC has records adding up to its Gross; each
// invoice's and credit note's records add up to its AmtPaid (its Gross once complete), and
// no overpayment record holds less than 0.
std::vector<std::string> PaymentFaults();
// All of the above but PaymentFaults.
std::vector<std::string> BookFaults();
std::string Joined(const std::vector<std::string>& faults);

// Every ledger's balances in every slot, by Concat.
using LedgerSnapshot = std::map<std::string, std::vector<double>>;
LedgerSnapshot SnapshotLedgers();
// The differences between two snapshots, to the cent; empty when they agree.
std::string CompareSnapshots(const LedgerSnapshot& expected, const LedgerSnapshot& actual);

// Every record of the tables as stored, with its sequence number: equal digests mean
// byte-identical tables.
std::string TablesDigest(const std::vector<int16_t>& tables);
// The same with each record handed to `mask` once read, before its image is taken: to
// blank what a run stamps from the clock, which two runs of the same work differ in.
std::string TablesDigest(const std::vector<int16_t>& tables,
                         const std::function<void(int16_t table, CRecord& record)>& mask);

}  // namespace qs_test
