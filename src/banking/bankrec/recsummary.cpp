// The reconciliation summary. One walk over the candidates reads each line's transaction
// once and settles every figure (the ticked sum, the unpresented posted and unposted lines,
// the ticked unposted lines the ledger balance takes, the ledger balance over the ledgers
// the list draws from, and the posted lines dated after the statement in its period); the
// report then only prints them, so a cancelled or failed report leaves the difference
// exactly as the silent summary gives it.
#include "banking/bankrec/recsummary.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/bankrecitem.h"
#include "database/fssearch.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "platform/events.h"
#include "lists/listreport.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "receivables/banking/bankrecs.h"
#include "schema/schema.h"

namespace {

// The ledger of a plain account code that holds currency differences; never a bank line.
constexpr const char* kCurrencyDeltaDept = "~~DEL";
constexpr int16_t kReconPrintOptions = 214;
constexpr int16_t kReconSequenceField = 1;  // every table's SequenceNumber
constexpr int16_t kRunningHeaderAttribute = 4;  // bold
constexpr int16_t kExtrasTotalAttribute = 0x88;

// A Transaction record over a selection of its own, to look lines' transactions up.
class ReconTransactionLookup {
 public:
  ReconTransactionLookup() : selection(CSelection::New(kTransactionFile, "")), record(new CTransaction) {
    record->IRecord(selection);
    sequenceKey = selection->KeyNumber(kReconSequenceField);
  }
  ~ReconTransactionLookup() {
    record->Dispose();
    selection->Dispose();
  }
  ReconTransactionLookup(const ReconTransactionLookup&) = delete;
  ReconTransactionLookup& operator=(const ReconTransactionLookup&) = delete;

  // False, logged, when the line's transaction is missing.
  bool Load(const CDetail& line) {
    const int32_t sequence = line.GetLong(CDetail::kParentSeq);
    if (selection->LoadRecordBySeqnum(sequence, nullptr, record, false) && record->ReadError() == 0) return true;
    ConsoleOutput("[ERROR] No trans @ Seq %d", int(sequence));
    return false;
  }
  char Status() const {
    Str255 status;
    record->RStatus(status);
    return status[0] ? char(status[1]) : 0;
  }
  // The first letter of the status of the line's transaction, through its sequence key
  // alone (no record is loaded); false, logged, when the transaction is missing.
  bool StatusOf(const CDetail& line, char& first) {
    const int32_t sequence = line.GetLong(CDetail::kParentSeq);
    unsigned char status[256] = {0};
    if (!selection->Lookup(sequenceKey, &sequence, kTransStatus, status, int16_t(sizeof status))) {
      ConsoleOutput("[ERROR] No trans @ Seq %d", int(sequence));
      return false;
    }
    first = status[0] ? char(status[1]) : 0;
    return true;
  }

  int16_t sequenceKey = 0;

  CSelection* selection;
  CTransaction* record;
};

// An item's figures; its texts are read when it prints.
ReconItem ItemOf(const CDetail& line, int32_t recordNumber) {
  ReconItem item;
  item.recordNumber = recordNumber;
  item.sequence = uint32_t(line.GetLong(CDetail::kParentSeq));
  item.amount = line.RDebit() - line.RCredit();
  return item;
}

// The balance, in the period, of every ledger whose lines the list holds: each department
// of a plain code but the currency-delta one, or the one ledger of a code with department.
double LedgerBalanceOf(ConstStringPtr code, tPeriod period) {
  CSelection* ledgers = CSelection::New(kLedgerFile, "");
  auto* ledger = new CLedger;
  ledger->IRecord(ledgers);
  const std::string account = PToStd(code);
  const bool withDept = account.find('-') != std::string::npos;
  Str255 pattern;
  StdToP(withDept ? account : account + "-@", pattern);
  ledgers->Search(kSearchNew, CLedger::kConcat, kRelEqual, pattern);
  Str255 delta;
  StdToP(account + "-" + kCurrencyDeltaDept, delta);
  double sum = 0;
  for (ledgers->FirstRecord(); !ledgers->EndSelection(); ledgers->NextRecord()) {
    ledger->Read();
    if (ledger->ReadError() != 0) continue;
    Str255 concat;
    ledger->RConcat(concat);
    const std::string found = PToStd(concat);
    if (withDept ? MatchPStrings(concat, pattern) != 0
                 : (found.compare(0, account.size() + 1, account + "-") != 0 || MatchPStrings(concat, delta) == 0))
      continue;
    sum += ledger->RBalance(period);
  }
  ledger->Dispose();
  ledgers->Dispose();
  return sum;
}

// The item's line: the transaction's date, type, reference, name and description.
std::string ItemText(const ReconItem& item, ReconTransactionLookup& lookup) {
  Str255 date, type, ref, nameAndDesc;
  date[0] = type[0] = ref[0] = nameAndDesc[0] = 0;
  if (lookup.selection->LoadRecordBySeqnum(int32_t(item.sequence), nullptr, lookup.record, false) &&
      lookup.record->ReadError() == 0) {
    ShortDate(lookup.record->RTransDate(), date);
    lookup.record->RType(type);
    type[0] = std::min<unsigned char>(type[0], 2);
    lookup.record->ROurRef(ref);
    lookup.record->RNameAndDesc(nameAndDesc);
  }
  char text[1200];
  my_snprintf(text, sizeof text, "%s\t%s\t%s\t%s\t%$\n", PToStd(date).c_str(), PToStd(type).c_str(),
              PToStd(ref).c_str(), PToStd(nameAndDesc).c_str(), item.amount);
  return text;
}

std::string Formatted(const char* format, double amount) {
  char text[400];
  my_snprintf(text, sizeof text, format, amount);
  return text;
}

}  // namespace

ReconFigures ComputeReconFigures(const ReconSummarySource& source) {
  const tReconPB& block = *source.block;
  ReconFigures figures;
  figures.opening = block.opening;
  figures.closing = block.closing;
  ReconTransactionLookup lookup;

  for (const CBankRecItem* item : source.statementItems) {
    char status = 0;
    if (!lookup.StatusOf(*item, status)) continue;
    figures.tickOrder.push_back(ItemOf(*item, item->recordNumber));
  }

  // A copy of the candidates: the list's own position and record stay as they are.
  CSelection* candidates = CSelection::New(kDetailFile, "");
  candidates->UseSelection(source.candidates, false);
  auto* line = new CDetail;
  line->IRecord(candidates);
  for (candidates->FirstRecord(); !candidates->EndSelection(); candidates->NextRecord()) {
    line->Read();
    if (line->ReadError() != 0) continue;
    const int32_t recordNumber = candidates->RecordNumber();
    char status = 0;
    if (!lookup.StatusOf(*line, status)) {
      ++figures.orphans;
      continue;
    }
    const bool posted = status == 'P';
    ReconItem item = ItemOf(*line, recordNumber);
    if (source.isTicked(recordNumber)) {
      figures.ticked += item.amount;
      ++figures.tickedCount;
      if (source.includeUnposted && !posted) {
        figures.unpostedTicked += item.amount;
        figures.unpostedTaken = true;
      }
      figures.listOrder.push_back(std::move(item));
    } else if (posted) {
      figures.posted += item.amount;
      figures.unpresentedPosted.push_back(std::move(item));
    } else {
      ++figures.unpostedCount;
      figures.unpostedTotal += item.amount;
      figures.unpresentedUnposted.push_back(std::move(item));
    }
  }
  line->Dispose();
  candidates->Dispose();

  figures.period = gPeriods.FindPeriod(block.date, false);
  figures.periodEnd = gPeriods.REndDate(figures.period);
  figures.ledger = LedgerBalanceOf(block.account, figures.period);

  // The lines in the ledger but not yet possible on this statement: posted, dated after it,
  // in its period or an earlier one, and unreconciled when it was made. Only the account's
  // lines of transactions dated after the statement are read.
  CSelection* later = CSelection::New(kTransactionFile, "");
  later->Search(kSearchNew, kTransTransDate, kRelGreater, uint32_t(block.date));
  later->Search(kSearchNarrow, kTransPeriod, kRelLessEqual, int16_t(figures.period));
  CSelection* lines = CSelection::New(kDetailFile, "");
  if (later->RecordsInSelection() > 0) {
    lines->JoinFrom(later, true, -1, -1);
    CSelection* account = CSelection::New(kDetailFile, "");
    source.matchAccount(kSearchNew, account);
    lines->Intersect(account);
    account->Dispose();
  } else {
    lines->ClearSelection();
  }
  later->Dispose();
  auto* extra = new CDetail;
  extra->IRecord(lines);
  for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
    extra->Read();
    if (extra->ReadError() != 0) continue;
    const int32_t mark = extra->RReconSeq();
    if (mark > 0 && (block.oldStatement <= 0 || mark <= block.oldStatement)) continue;
    if (!lookup.Load(*extra)) continue;
    CTransaction& transaction = *lookup.record;
    if (lookup.Status() == 'U' || transaction.RTransDate() <= block.date || transaction.RPeriod() > figures.period)
      continue;
    ReconItem item = ItemOf(*extra, lines->RecordNumber());
    figures.extras += item.amount;
    figures.extraItems.push_back(std::move(item));
  }
  extra->Dispose();
  lines->Dispose();

  figures.difference = ((figures.ledger + figures.unpostedTicked) -
                        (figures.posted + figures.ticked + figures.opening)) - figures.extras;
  return figures;
}

std::vector<ListReportTab> ReconLabelRuler() { return {{-400, -1, 'L'}, {80, 1, 'D'}}; }

std::vector<ListReportTab> ReconItemRuler() {
  return {{70, -1, 'R'}, {40, -1, 'C'}, {100, -1, 'L'}, {-190, -1, 'L'}, {80, 1, 'D'}};
}

bool WriteReconSummary(const ReconFigures& figures, const tReconPB& block, bool listOrder,
                       ListReportDevice& report) {
  const std::string kItemHeading = "Date\tType\tRef\tDescription\tGross\n";
  bool cancelled = false;
  ReconTransactionLookup lookup;
  // A device error stops an item walk and the figures still print; the user's cancel ends
  // the report.
  auto items = [&](const std::vector<ReconItem>& list) {
    for (const ReconItem& item : list) {
      if (report.Error()) return false;
      if (CWaitCursor::UserCancel()) {
        report.Cancel();
        cancelled = true;
        return false;
      }
      report.Line(ItemText(item, lookup), 0, 0);
    }
    return true;
  };
  auto itemRuler = [&] {
    report.SetRuler(ReconItemRuler());
    report.RunningHeader(kItemHeading, kRunningHeaderAttribute);
  };
  auto labelRuler = [&] {
    report.RunningHeader("", 0);
    report.SetRuler(ReconLabelRuler());
  };
  auto line = [&](const std::string& text) { report.Line(text, 0, 0); };

  report.CompanyHeader();
  Str255 name, date;
  FullAccountName(block.account, name);
  ShortDate(block.date, date);
  char text[1200];
  my_snprintf(text, sizeof text, "%s: %s - Statement Date: %s - Statement Page: %d\n", PToStd(block.account).c_str(),
              PToStd(name).c_str(), PToStd(date).c_str(), int(block.statement));
  report.CentredHeader(text);
  report.BlankLine();
  report.BlankLine();
  report.SetRuler(ReconLabelRuler());
  line(Formatted("Statement Opening Balance:\t%$\n", figures.opening));
  report.BlankLine();
  report.BlankLine();

  itemRuler();
  // A report error or a cancel stops the item walks; the figures below are printed still.
  bool whole = items(listOrder ? figures.listOrder : figures.tickOrder);
  if (cancelled) return false;

  labelRuler();
  report.BlankLine();
  my_snprintf(text, sizeof text, "%d items reconciled with a value of:\t%$\n", int(figures.tickedCount),
              figures.ticked);
  line(text);
  report.BlankLine();
  line(Formatted("Calculated closing balance:\t%$\n", figures.opening + figures.ticked));
  line(Formatted("Closing Balance as per Statement:\t%$\n", figures.closing));
  report.BlankLine();
  line(Formatted("Difference:\t%$\n", figures.closing - (figures.opening + figures.ticked)));
  report.BlankLine();

  report.BlankLine();
  report.BlankLine();
  report.BlankLine();
  line("Unpresented (posted) transactions:\n");
  report.BlankLine();
  itemRuler();
  whole = items(figures.unpresentedPosted) && whole;
  if (cancelled) return false;
  labelRuler();
  report.BlankLine();
  my_snprintf(text, sizeof text, "%d (posted) items not reconciled with a value of:\t%$\n",
              int(figures.unpresentedPosted.size()), figures.posted);
  line(text);
  report.BlankLine();
  line(Formatted("Calculated ledger balance:\t%$\n", figures.opening + figures.ticked + figures.posted));
  report.BlankLine();
  Str255 periodEnd;
  ShortDate(figures.periodEnd, periodEnd);
  my_snprintf(text, sizeof text, "Ledger Balance for period ending %s%s:\t%$\n", PToStd(periodEnd).c_str(),
              figures.unpostedTaken ? " (incl. unposted reconciled items)" : "",
              figures.ledger + figures.unpostedTicked);
  line(text);

  if (!figures.extraItems.empty()) {
    report.BlankLine();
    Str255 periodName;
    gPeriods.LongName(figures.period, periodName);
    my_snprintf(text, sizeof text, "Less %d posted item(s) in the period %s dated after %s:\n",
                int(figures.extraItems.size()), PToStd(periodName).c_str(), PToStd(date).c_str());
    line(text);
    report.BlankLine();
    itemRuler();
    whole = items(figures.extraItems) && whole;
  if (cancelled) return false;
    report.Line(Formatted("\t\t\t\t%$\n", figures.extras), kExtrasTotalAttribute, 0);
    report.BlankLine();
    report.SetRuler(ReconLabelRuler());
    report.RunningHeader("", 0);
    my_snprintf(text, sizeof text, "Effective Balance as at %s:\t%$\n", PToStd(date).c_str(),
                figures.ledger + figures.unpostedTicked - figures.extras);
    line(text);
    report.BlankLine();
  }
  line(Formatted("Difference from calculated ledger balance:\t%$\n", figures.difference));

  if (figures.unpostedCount > 0) {
    report.BlankLine();
    report.BlankLine();
    line("Unpresented (unposted) transactions:\n");
    report.BlankLine();
    itemRuler();
    whole = items(figures.unpresentedUnposted) && whole;
  if (cancelled) return false;
    report.SetRuler(ReconLabelRuler());
    report.BlankLine();
    report.RunningHeader("", 0);
    line(Formatted("Total of unpresented unposted transactions:\t%$\n", figures.unpostedTotal));
  }
  report.PageBreak();
  return whole && !report.Error();
}

// ---- the window's summaries ----

namespace {

ReconFigures WindowFigures(CBankRec5& window) {
  ReconSummarySource source;
  source.block = window.Block();
  source.includeUnposted = window.IncludeUnposted();
  source.candidates = window.Candidates();
  source.isTicked = [&window](int32_t recordNumber) { return window.IsTicked(uint32_t(recordNumber)); };
  if (CList* items = window.StatementItems()) {
    for (int32_t n = 1; n <= items->GetNumItems(); ++n)
      if (const auto* item = dynamic_cast<const CBankRecItem*>(items->NthItem(n))) source.statementItems.push_back(item);
  }
  source.matchAccount = [&window](int16_t mode, CSelection* details) { window.MatchAccount(mode, details); };
  ReconFigures figures = ComputeReconFigures(source);
  window.summaryPeriod = figures.period;
  window.ledgerDifference = figures.difference;
  return figures;
}

}  // namespace

void CBankRec5::Summary() {
  if (!block || !ListPrintingAvailable() || !gListPrintHooks.openReport) return;
  const bool listOrder = (platform::CurrentEventModifierFlags() & platform::kOptionKeyFlag) != 0;
  ListPrintOptions options;
  if (gListPrintHooks.readOptions) gListPrintHooks.readOptions(kReconPrintOptions, options);
  if (gListPrintHooks.usablePageFormat && !gListPrintHooks.usablePageFormat(options)) return;
  options.jobName = "Reconciliation Summary";
  if (gListPrintHooks.printDialog && !gListPrintHooks.printDialog(options, "<")) return;
  if (gListPrintHooks.writeOptions) gListPrintHooks.writeOptions(kReconPrintOptions, options);
  // Every figure first: the difference finalising trusts never depends on how far the
  // report got.
  const ReconFigures figures = WindowFigures(*this);
  std::unique_ptr<ListReportDevice> report = gListPrintHooks.openReport(options, ReconLabelRuler());
  if (!report) return;
  const bool finished = WriteReconSummary(figures, *block, listOrder, *report);
  if (finished) {
    summaryPrinted = true;
    counterAtSummary = changeCounter;
  }
  report->Close(finished, false);
}

void CBankRec5::SilentSummary() {
  if (!block) return;
  WindowFigures(*this);
  counterAtSummary = changeCounter;
  if (gWatch) gWatch->Done();
}
