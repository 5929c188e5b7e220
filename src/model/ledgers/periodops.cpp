// Opening, closing, locking and purging periods. The periods block is changed in place
// and journalled with the session transaction around each change; the records to scroll,
// roll or delete are reached through Records().
#include "model/ledgers/periodops.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "foundation/files/xdatafile.h"
#include "model/document/docglobals.h"
#include "model/document/docsettings.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"

bool (*gUserIsReadOnly)() = nullptr;

namespace {

constexpr int16_t kPeriodSession = 19;
constexpr uint8_t kMostOpenPeriods = 91;
constexpr int16_t kNoCountry3Filter = 3;  // U.S. documents purge without tax cycles
constexpr int16_t kPurgingMessage = 69;   // "Purging..." of the progress texts


tDate ProposedEndDate(tPeriod next) {
  tDate currentEnd = gPeriods.REndDate(gPeriods.CurrentPeriod());
  if (CPeriods::PMonthOf(next) == 13) return currentEnd;
  // Day 0 of the month after next is the last day of the month after the current one.
  return MakeDate(0, int16_t(MonthOf(currentEnd) + 2), YearOf(currentEnd));
}

void EnsureYearNamed(int16_t year) {
  while (year >= gPeriods.NumYears() && gPeriods.NumYears() < kMaxYearNames) {
    Str255 name;
    gPeriods.YearName(gPeriods.NumYears(), name);
    gPeriods.SetYearName(gPeriods.NumYears(), name);
  }
}

// A stored name beginning with "year" is a placeholder.
void NewYearName(int16_t year, StringPtr name) {
  name[0] = 0;
  if (year < gPeriods.NumYears()) gPeriods.YearName(year, name);
  if (name[0] == 0 || CompPCStrings(name, "year@") == 0) {
    gPeriods.YearName(int16_t(year - 1), name);
    CountOnName(name);
  }
}

void ShiftDates(tPerData& data, tDate endDate) {
  for (int16_t slot = 0; slot < kCurrentBalanceSlot; ++slot) {
    data.OpenedDates[slot] = data.OpenedDates[slot + 1];
    data.ClosedDates[slot] = data.ClosedDates[slot + 1];
    data.PurgedDates[slot] = data.PurgedDates[slot + 1];
    data.EndDates[slot] = data.EndDates[slot + 1];
  }
  data.OpenedDates[kCurrentBalanceSlot] = CurrentDate();
  data.EndDates[kCurrentBalanceSlot] = endDate;
  data.ClosedDates[kCurrentBalanceSlot] = 0;
  data.PurgedDates[kCurrentBalanceSlot] = 0;
}

bool SlotOf(tPeriod p, int16_t& slot) {
  slot = gPeriods.PerToBalIndex(p);
  return slot >= 0 && slot < kBalanceSlots;
}

tPeriod FirstUnpurgedPeriod() {
  const tPerData& data = *gPeriods.Data();
  return gPeriods.Offset(gPeriods.CurrentPeriod(), int16_t(1 - data.OpenCount - data.ClosedCount));
}

bool StartsWith(const std::string& text, const char* prefix) {
  return text.rfind(prefix, 0) == 0;
}

// Orders, quotes and incomplete invoices are never purged.
bool KeptByType(const std::string& type) {
  return StartsWith(type, "SO") || StartsWith(type, "PO") || StartsWith(type, "QU") ||
         type == "CII" || type == "DII";
}

bool PassesPurgeTest(const tPurgeCandidate& t) {
  const std::string type = t.type.substr(0, 2);
  if (type == "CI" || type == "DI") return true;
  if ((type == "CP" || type == "CR") && (t.flags & 0xC0) != 0) return true;
  if (type != "CP" && type != "CR" && type != "JN") return false;
  for (const tPurgeCandidate::BankLine& line : t.lines) {
    if (line.dept == "~~DEL" || !line.bankAccount) continue;
    return line.statement > 0;  // only a reconciled bank line lets it go
  }
  return true;
}

// The roll debits each profit-and-loss account's first ledger with the year's result
// taken from its income and expense ledgers' balances for p; its other ledgers get what
// is left, nothing. Refused whole, with the user told, when a ledger could not hold its
// new balance, so that nothing is written and no result is lost.
bool YearEndRollFits(tPeriod p) {
  RecordQueries& records = Records();
  for (const std::string& plCode : records.ProfitAndLossAccounts()) {
    Str255 pl;
    StdToP(plCode, pl);
    double total = 0;
    for (const std::string& sourceCode : records.PandLSourceAccounts(pl)) {
      Str255 source;
      StdToP(sourceCode, source);
      records.ReadLedgersOf(source, [&](CLedger& ledger) { total += ledger.RBalance(p); });
    }
    bool fits = true;
    records.ReadLedgersOf(pl, [&](CLedger& ledger) {
      if (fits && !CLedger::BalanceFits(ledger.RBalance(p) + total)) {
        Str255 concat;
        ledger.RConcat(concat);
        const std::string text =
            "The year's profit and loss of " + FormatAmountText(total, 1) +
            " cannot be rolled into " + PToStd(concat) +
            ": its balance would go beyond 999,999,999,999.99, the largest balance a ledger "
            "can hold. Nothing has been changed.";
        ConsoleOutput("[ERROR] year-end roll into ledger %s refused", PToStd(concat).c_str());
        SimpleAlert("Amount too large", text.c_str(), 0);
        fits = false;
      }
      total = 0;
    });
    if (!fits) return false;
  }
  return true;
}

}  // namespace

bool CanOpenNewPeriod() {
  if (gUserIsReadOnly && gUserIsReadOnly()) return false;
  return gPeriods.Data()->OpenCount < kMostOpenPeriods;
}

bool OpenPeriod(tOpenMode mode) {
  const tPeriod current = gPeriods.CurrentPeriod();
  const tPeriod next = gPeriods.Offset(current, 1);
  if (next == 0) return false;
  EnsureYearNamed(CPeriods::PYearOf(current));

  tDate endDate = ProposedEndDate(next);
  const bool newYear = CPeriods::PMonthOf(next) == 1;
  Str255 yearName = {};
  Str255 prompt;
  if (newYear) {
    NewYearName(CPeriods::PYearOf(next), yearName);
    if (mode != kOpenQuietly) {
      MySysBeep();
      MySysBeep();
      MySysBeep();
    }
    StdToP("a new financial year.", prompt);
  } else {
    Str255 name;
    gPeriods.YearName(CPeriods::PYearOf(next), name);
    StdToP("the financial year " + PToStd(name) + ".", prompt);
  }
  if (mode == kOpenAsk || (mode == kOpenAskAtYearEnd && newYear)) {
    Str255 shortName, empty = {};
    gPeriods.ShortName(next, shortName);
    ParamText(shortName, prompt, empty, nullptr);
    if (!Records().AskNewPeriod(endDate, yearName)) return false;
  }

  // The new period's balances start as the current period's, so the roll is checked on
  // those before anything changes.
  if (newYear && !YearEndRollFits(current)) return false;

  RecordQueries& records = Records();
  tPerData& data = *gPeriods.Data();
  const int32_t session = records.BeginSessionTransaction(kPeriodSession);
  data.OpenCount = uint8_t(data.OpenCount + 1);
  data.CurrentPeriod = next;
  if (data.AutoLock) data.LockedCount = uint8_t(data.LockedCount + 1);

  records.UpdateAllLedgers([](CLedger& ledger) { ledger.ScrollPeriods(); });
  records.UpdateAllOffLedgers([](COffLedger& record) { record.ScrollPeriods(); });
  ShiftDates(data, endDate);

  if (newYear) {
    const int16_t year = CPeriods::PYearOf(next);
    if (year < kMaxYearNames) gPeriods.SetYearName(year, yearName);
    CountOnName(yearName);
    if (year + 1 < kMaxYearNames) gPeriods.SetYearName(int16_t(year + 1), yearName);
    DoPAndL(next);
  }
  if (gPeriods.YearNamesChanged()) records.WriteYearNames();
  records.JournalPeriods();
  records.EndSessionTransaction(session);

  RefreshPeriodPopups();
  records.CreateRecurringTransactions();
  records.FilesChanged({5, 9, 1000});
  return true;
}

bool DoPAndL(tPeriod p) {
  if (!YearEndRollFits(p)) return false;
  RecordQueries& records = Records();
  for (const std::string& plCode : records.ProfitAndLossAccounts()) {
    Str255 pl;
    StdToP(plCode, pl);
    const std::vector<std::string> sources = records.PandLSourceAccounts(pl);
    records.UpdateLedgersOf(pl, [&](CLedger& plLedger) {
      // Each ledger of the account takes only what is still in the income and expense
      // ledgers, so the year's result is booked once.
      double total = 0;
      for (const std::string& sourceCode : sources) {
        Str255 source;
        StdToP(sourceCode, source);
        records.UpdateLedgersOf(source, [&](CLedger& ledger) {
          total += ledger.RBalance(p);
          ledger.Zero(p);
        });
      }
      (void)plLedger.Debit(p, total);  // checked above
    });
  }
  return true;
}

bool ClosePeriod(tPeriod p) {
  tPerData& data = *gPeriods.Data();
  int16_t slot;
  if (data.OpenCount == 0 || !SlotOf(p, slot)) return false;
  const int32_t session = Records().BeginSessionTransaction(kPeriodSession);
  data.OpenCount = uint8_t(data.OpenCount - 1);
  data.ClosedCount = uint8_t(data.ClosedCount + 1);
  if (data.LockedCount > 0) data.LockedCount = uint8_t(data.LockedCount - 1);
  data.ClosedDates[slot] = CurrentDate();
  Records().JournalPeriods();
  Records().EndSessionTransaction(session);
  return true;
}

bool ReopenPeriod(tPeriod) {
  tPerData& data = *gPeriods.Data();
  if (data.ClosedCount == 0) return false;
  const int32_t session = Records().BeginSessionTransaction(kPeriodSession);
  data.ClosedCount = uint8_t(data.ClosedCount - 1);
  data.OpenCount = uint8_t(data.OpenCount + 1);
  Records().JournalPeriods();
  Records().EndSessionTransaction(session);
  return true;
}

void AdvanceLockedPeriodCount(int16_t n) {
  tPerData& data = *gPeriods.Data();
  int32_t locked = int32_t(data.LockedCount) + n;
  if (locked < 0) locked = 0;
  if (locked > data.OpenCount) locked = data.OpenCount;
  const int32_t session = Records().BeginSessionTransaction(kPeriodSession);
  data.LockedCount = uint8_t(locked);
  Records().JournalPeriods();
  Records().EndSessionTransaction(session);
}

void PurgePeriod(tPeriod p) {
  tPerData& data = *gPeriods.Data();
  const int32_t session = Records().BeginSessionTransaction(kPeriodSession);
  // Only closed periods are purged.
  while (data.ClosedCount > 0 && FirstUnpurgedPeriod() <= p) {
    int16_t slot;
    bool hasSlot = SlotOf(FirstUnpurgedPeriod(), slot);
    data.ClosedCount = uint8_t(data.ClosedCount - 1);
    if (hasSlot) data.PurgedDates[slot] = CurrentDate();
  }
  // Transactions go only from periods now purged: asked for an open period, the purge
  // stops at the last closed one.
  const tPeriod lastPurged = gPeriods.Offset(FirstUnpurgedPeriod(), -1);
  Purge_Delete_Trans(std::min(p, lastPurged), 0);
  Records().JournalPeriods();
  Records().EndSessionTransaction(session);
}

bool Purge_Delete_Trans(tPeriod p, int32_t seconds) {
  RecordQueries& records = Records();
  const bool everyTaxCycle = (gDocGlobals && gDocGlobals->gstProcessingSuppressed) ||
                             DocSettings().country == kNoCountry3Filter;
  const std::vector<uint32_t> paymentCash = records.NegativePaymentCashTransactions();
  std::vector<uint32_t> doomed;
  for (const tPurgeCandidate& t : records.TransactionsUpTo(p)) {
    if (t.recurring != 0 || t.period > p || KeptByType(t.type)) continue;
    if (!everyTaxCycle && t.taxCycle == 0) continue;
    if (!PassesPurgeTest(t)) continue;
    if (std::find(paymentCash.begin(), paymentCash.end(), t.sequence) != paymentCash.end())
      continue;
    doomed.push_back(t.sequence);
  }
  // Each transaction goes whole, so a purge stopped here leaves a sound document; the rest
  // waits for the next purge of the period.
  ProgressScope progress(kPurgingMessage, int32_t(std::min<size_t>(doomed.size(), INT32_MAX)), true);
  const uint32_t start = GetCurrentTicks();
  for (uint32_t sequence : doomed) {
    records.DeleteTransaction(sequence);
    if (progress.Step()) return true;
    if (seconds > 0 && TestWaitedTicks(start, uint32_t(seconds) * 60)) return false;
  }
  return true;
}
