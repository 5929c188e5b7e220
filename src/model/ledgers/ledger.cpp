// The ledger record. Balances are cumulative closing balances, so a movement is the
// difference of two slots, except where a year starts: income and expense ledgers start
// each year from zero, and a profit-and-loss ledger receives the year's result at the
// start of the next year, which is not a movement of that period.
#include "model/ledgers/ledger.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/pstring.h"
#include "model/document/documentqueries.h"
#include "model/ledgers/periods.h"
#include "schema/schema.h"

namespace {

// Far below one hundredth, the smallest step of a stored balance, so it absorbs floating-point
// noise without hiding a real amount.
constexpr double kZeroTolerance = 0.0001;
constexpr uint16_t kProfitAndLossSystem = TwoLetterCode("PL");

bool NearZero(double amount) { return amount > -kZeroTolerance && amount < kZeroTolerance; }

// A negative slot stands for a period older than those kept, one past the end for a period after
// the current one. Callers treat the two differently, so several test the bounds separately.
bool BalanceSlotInRange(int16_t slot) { return slot >= 0 && slot < kBalanceSlots; }
bool BudgetSlotInRange(int16_t slot) { return slot >= 0 && slot < kBudgetSlots; }

bool IsFirstPeriodOfYear(tPeriod p) { return CPeriods::PMonthOf(p) == 1; }

// Adds in 64 bits and then clamps, because 32-bit signed overflow is undefined. 2,000,000,000 +
// 2,000,000,000 gives 2,147,483,647.
int32_t SaturatedSum(int32_t a, int32_t b) {
  int64_t sum = int64_t(a) + b;
  return int32_t(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

}  // namespace

TempLedgerTable* gIncludeUnpostedTable = nullptr;

bool IsProfitAndLossType(uint16_t type) {
  return type == TwoLetterCode("IN") || type == TwoLetterCode("EX") ||
         type == TwoLetterCode("SA") || type == TwoLetterCode("CS");
}

CLedger::CLedger() : CRecord(kLedgerFile) {}

bool CLedger::TryReadWithLock() { return CRecord::TryReadWithLock(); }

// Fields.

void CLedger::RCode(StringPtr code) const { GetText(kAccountCode, code); }
void CLedger::RDept(StringPtr dept) const { GetText(kDepartment, dept); }
void CLedger::RCategory(StringPtr category) const { GetText(kCategory, category); }
void CLedger::RClass(StringPtr classification) const { GetText(kClassification, classification); }
uint16_t CLedger::RType() const { return GetTwoLetter(kType); }
void CLedger::RConcat(StringPtr concat) const { GetText(kConcat, concat); }
uint16_t CLedger::RSystem() const { return GetTwoLetter(kSystem); }

// Byte 0 of a P-string is its length, so code[code[0]] is the last character; the length test
// keeps an empty string from being read as one. "1200-" becomes "1200", while "1200-10" stays
// whole.
void CLedger::RAccCode(StringPtr code) const {
  GetText(kConcat, code);
  if (code[0] > 0 && code[code[0]] == '-') --code[0];
}

// Concat must follow each change of code or department: the temporary ledger lookup, the posted
// movement query and PLCorrection all identify the ledger by it.
void CLedger::WCode(ConstStringPtr code) {
  SetText(kAccountCode, code);
  RebuildConcat();
}

void CLedger::WDept(ConstStringPtr dept) {
  SetText(kDepartment, dept);
  RebuildConcat();
}

void CLedger::WCategory(ConstStringPtr category) { SetText(kCategory, category); }
void CLedger::WClass(ConstStringPtr classification) { SetText(kClassification, classification); }
void CLedger::WType(uint16_t type) { SetTwoLetter(kType, type); }
void CLedger::WSystem(uint16_t system) { SetTwoLetter(kSystem, system); }

// The hyphen goes in even without a department, so code "1200" alone gives "1200-". RAccCode takes
// it off again.
void CLedger::RebuildConcat() {
  Str255 concat, dept;
  GetText(kAccountCode, concat);
  GetText(kDepartment, dept);
  ConcatCtoPString(concat, "-");
  ConcatPStrings(concat, dept);
  SetText(kConcat, concat);
}

bool CLedger::IsIncomeOrExpense() const { return IsProfitAndLossType(RType()); }

// Looked up on every call, so setting or clearing the table takes effect at once. Null means the
// ledger answers from its own slots.
CTempLedger* CLedger::TempLedger() const {
  if (!gIncludeUnpostedTable) return nullptr;
  Str255 concat;
  RConcat(concat);
  return gIncludeUnpostedTable->Find(concat);
}

// Balances.

double CLedger::RBalance(tPeriod p) {
  if (CTempLedger* temp = TempLedger()) return temp->RBalance(p);
  int16_t slot = gPeriods.PerToBalIndex(p);
  if (slot < 0) return 0;
  // A period after the current one is a caller's mistake. With gNoGUI set it is only logged, and
  // the current balance is used so that the slot stays within the record.
  if (slot > kCurrentBalanceSlot) {
    if (!gNoGUI) QS_FAIL("period out of range");
    ConsoleOutput("[ERROR] period out of range");
    slot = kCurrentBalanceSlot;
  }
  return SlotBalance(slot);
}

// The arithmetic sits in ActualFrom, which takes the source of the closing balances as a function.
// The temporary ledger is given this ledger too, since type, system and Concat are read from it.
double CLedger::RActual(tPeriod p) {
  if (CTempLedger* temp = TempLedger()) return temp->RActual(p, *this);
  return ActualFrom(p, [this](int16_t slot) { return SlotBalance(slot); });
}

double CLedger::RActualYTD(tPeriod p) {
  if (CTempLedger* temp = TempLedger()) return temp->RActualYTD(p, *this);
  return ActualYTDFrom(p, [this](int16_t slot) { return SlotBalance(slot); });
}

double CLedger::ActualFrom(tPeriod p, const SlotBalances& slotBalance) {
  int16_t slot = gPeriods.PerToBalIndex(p);
  if (!BalanceSlotInRange(slot)) return 0;
  // Must come before the subtraction. A sales ledger closing last year at -9,000 and its first
  // period at -500 moved by -500, not by 8,500. It also spares slot 0 the query when that slot
  // opens a year.
  if (IsFirstPeriodOfYear(p) && IsIncomeOrExpense()) return slotBalance(slot);
  if (slot == 0) {
    // The balance before the oldest slot is gone; once the period's transactions are
    // purged too its movement cannot be known.
    if (gPeriods.PeriodIsPurged(p)) return 0;
    // With no earlier slot to subtract, the movement is taken from the transactions themselves,
    // counting unposted ones while a temporary table is set.
    Str255 concat;
    RConcat(concat);
    return Queries().PostedMovement(concat, p, gIncludeUnpostedTable != nullptr);
  }
  double movement = slotBalance(slot) - slotBalance(int16_t(slot - 1));
  // Example: the ledger closes last year at 0 and the first period at -5,000, of which -4,800 is
  // last year's result rolled in. The movement is -5,000 - 0 + 4,800 = -200.
  if (RSystem() == kProfitAndLossSystem && IsFirstPeriodOfYear(p)) movement -= PLCorrection(p);
  return movement;
}

double CLedger::ActualYTDFrom(tPeriod p, const SlotBalances& slotBalance) {
  int16_t slot = gPeriods.PerToBalIndex(p);
  if (slot < 0) return 0;
  if (slot > kCurrentBalanceSlot) return slotBalance(kCurrentBalanceSlot);
  // These balances already run from the start of the year, so no earlier slot is needed and the
  // figure is available even when last year's end is no longer kept.
  if (IsIncomeOrExpense()) return slotBalance(slot);
  tPeriod firstOfYear = CPeriods::FirstPerOfYear(p);
  // The closing balance just before the year is the starting point: 1,000 then and 1,300 in p give
  // 300. If that period is older than the slots kept, the answer is 0.
  int16_t lastYearEnd = gPeriods.PerToBalIndex(gPeriods.Offset(firstOfYear, -1));
  if (lastYearEnd < 0) return 0;
  double movement = slotBalance(slot) - slotBalance(lastYearEnd);
  if (RSystem() == kProfitAndLossSystem) movement -= PLCorrection(firstOfYear);
  return movement;
}

// Sets one slot only. Balances are cumulative, so later periods keep their old closing figures
// unless the caller writes them too.
void CLedger::WBalance(tPeriod p, double amount) {
  int16_t slot = gPeriods.PerToBalIndex(p);
  if (!BalanceSlotInRange(slot)) QS_FAIL("");
  SetSlotBalance(slot, amount);
}

// Compared in whole hundredths, as stored.
bool CLedger::BalanceFits(double balance) {
  // Rounding both sides to whole hundredths keeps a sum that is over the limit only by
  // floating-point noise from being refused: 999,999,999,999.994 still fits.
  return std::fabs(std::round(balance * 100)) <= std::round(kLargestLedgerBalance * 100);
}

// Changes the closing balance of p alone. Carrying 100 from slot 89 up to the current period takes
// three calls, for slots 89, 90 and 91; a false answer part way does not undo the earlier ones.
bool CLedger::AddToBalance(tPeriod p, double amount) {
  int16_t slot = gPeriods.PerToBalIndex(p);
  if (!BalanceSlotInRange(slot)) QS_FAIL("period out of range");
  double balance = SlotBalance(slot) + amount;
  if (!BalanceFits(balance)) return false;
  SetSlotBalance(slot, balance);
  return true;
}

// The new balance is tested before it is stored, so the refusal path has nothing to undo. The
// result must be checked, since the program carries on after the alert.
bool CLedger::Debit(tPeriod p, double amount) {
  int16_t slot = gPeriods.PerToBalIndex(p);
  if (!BalanceSlotInRange(slot)) QS_FAIL("period out of range");
  double balance = SlotBalance(slot) + amount;
  // Not a program fault: the amounts come from the document or the user.
  if (!BalanceFits(balance)) {
    Str255 concat, period;
    RConcat(concat);
    gPeriods.LongName(p, period);
    std::string amountText = FormatAmountText(amount, 1);
    ConsoleOutput("[ERROR] numeric overflow: %s added to ledger %s in period %s", amountText.c_str(),
                  PToStd(concat).c_str(), PToStd(period).c_str());
    std::string text = "Adding " + amountText + " to the balance of " + PToStd(concat) +
                       " for period " + PToStd(period) +
                       " would take it beyond 999,999,999,999.99, the largest balance a ledger "
                       "can hold. The amount has not been added.";
    SimpleAlert("Amount too large", text.c_str(), 0);
    return false;
  }
  SetSlotBalance(slot, balance);
  return true;
}

void CLedger::Zero(tPeriod p) {
  int16_t slot = gPeriods.PerToBalIndex(p);
  if (!BalanceSlotInRange(slot)) QS_FAIL("");
  SetSlotBalance(slot, 0);
}

// Reads the record's own slots, not RBalance, so unposted amounts in a temporary ledger do not
// count.
bool CLedger::AllZeroBalances() {
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot)
    if (!NearZero(SlotBalance(slot))) return false;
  return true;
}

bool CLedger::ZeroBalancesInRange(tPeriod from, tPeriod to) {
  // Clamped to the slots kept: a range from slot -3 to 5 checks slots 0 to 5. If the whole range
  // is older than the history, last is negative, the loop does not run and the answer is true.
  int16_t first = std::max<int16_t>(gPeriods.PerToBalIndex(from), 0);
  int16_t last = std::min<int16_t>(gPeriods.PerToBalIndex(to), kCurrentBalanceSlot);
  for (int16_t slot = first; slot <= last; ++slot)
    if (!NearZero(SlotBalance(slot))) return false;
  return true;
}

// Budgets.

int32_t CLedger::SlotBudget(int16_t slot, bool which) const {
  // The two budgets are separate runs of 48 fields, so slot 29 is field 130 for A and field 178
  // for B.
  return GetLong(int16_t((which ? kFirstBudgetB : kFirstBudgetA) + slot));
}

void CLedger::SetSlotBudget(int16_t slot, int32_t amount, bool which) {
  SetLong(int16_t((which ? kFirstBudgetB : kFirstBudgetA) + slot), amount);
}

// Reading outside the slots gives 0, whereas WBudget treats the same period as a program error.
double CLedger::RBudget(tPeriod p, bool which) {
  int16_t slot = gPeriods.PerToBudIndex(p);
  return BudgetSlotInRange(slot) ? SlotBudget(slot, which) : 0;
}

double CLedger::RBudgetYTD(tPeriod p, bool which) {
  int16_t slot = gPeriods.PerToBudIndex(p);
  int16_t first = gPeriods.PerToBudIndex(CPeriods::FirstPerOfYear(p));
  // The start of the year must be among the slots as well; otherwise the answer is 0, not a
  // partial sum passed off as the year to date.
  if (slot >= kBudgetSlots || slot < 0 || first < 0 || first > slot) return 0;
  double total = 0;
  for (int16_t s = first; s <= slot; ++s) total += SlotBudget(s, which);
  return total;
}

double CLedger::RBudgetAnnual(tPeriod p, bool which) {
  int16_t first = gPeriods.PerToBudIndex(CPeriods::FirstPerOfYear(p));
  if (first < 0) return 0;
  // The year may run past the last slot. With 12 periods and the year starting in slot 42, the end
  // of 54 is cut to 48 and six slots are added.
  int16_t end = std::min<int16_t>(int16_t(first + gPeriods.NumPeriods()), kBudgetSlots);
  double total = 0;
  for (int16_t s = first; s < end; ++s) total += SlotBudget(s, which);
  return total;
}

void CLedger::WBudget(tPeriod p, int32_t amount, bool which) {
  int16_t slot = gPeriods.PerToBudIndex(p);
  if (!BudgetSlotInRange(slot)) QS_FAIL("");
  SetSlotBudget(slot, amount, which);
}

// Whole record.

void CLedger::ScrollPeriods() {
  // Ascending order matters: each slot is read before it is overwritten, and going down would
  // spread the newest balance over all of them. Slot 91 is not written, so it keeps the previous
  // closing balance.
  for (int16_t slot = 0; slot < kCurrentBalanceSlot; ++slot)
    SetSlotBalance(slot, SlotBalance(int16_t(slot + 1)));
  for (bool which : {false, true}) {
    for (int16_t slot = 0; slot < kBudgetSlots - 1; ++slot)
      SetSlotBudget(slot, SlotBudget(int16_t(slot + 1), which), which);
    // The last slot has no successor to copy from and would otherwise repeat its old budget.
    SetSlotBudget(kBudgetSlots - 1, 0, which);
  }
}

// All or nothing: every sum is checked before any balance changes.
bool CLedger::Combine(CLedger& other) {
  double sums[kBalanceSlots];
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot) {
    // The other ledger is asked by period through its virtual RBalance, so a temporary ledger or
    // an override can answer for it. The sums wait in a local array until all have passed the
    // check.
    sums[slot] = SlotBalance(slot) + other.RBalance(gPeriods.BalIndexToPer(slot));
    if (!BalanceFits(sums[slot])) {
      Str255 concat, from;
      RConcat(concat);
      other.RConcat(from);
      ConsoleOutput("[ERROR] numeric overflow: combining ledger %s into %s would take a balance beyond "
                    "999,999,999,999.99; nothing combined",
                    PToStd(from).c_str(), PToStd(concat).c_str());
      return false;
    }
  }
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot) SetSlotBalance(slot, sums[slot]);
  for (bool which : {false, true}) {
    // Budgets are matched by slot and clamped at the 32-bit limits, so unlike balances they cannot
    // make the combination fail.
    for (int16_t slot = 0; slot < kBudgetSlots; ++slot)
      SetSlotBudget(slot, SaturatedSum(SlotBudget(slot, which), other.SlotBudget(slot, which)),
                    which);
  }
  return true;
}

double CLedger::PLCorrection(tPeriod p) {
  if (p < 100) return 0;
  // Callers pass the first period of a year, so this is the last period of the year before, where
  // income and expense balances still hold that whole year's result.
  tPeriod before = gPeriods.Offset(p, -1);
  Str255 code, first, concat;
  RCode(code);
  // The roll is booked into the account's first ledger only; its other departments'
  // ledgers received nothing to take out.
  Queries().FirstLedgerOf(code, first);
  RConcat(concat);
  if (first[0] != 0 && MatchPStrings(first, concat) != 0) return 0;
  double total = 0;
  // Income and expense balances have opposite signs, so adding them gives the net result: sales of
  // -9,000 and expenses of 4,200 make -4,800. Sources of other types are passed over.
  Queries().ForEachPandLSource(code, [&](uint16_t type, CLedger& source) {
    if (IsProfitAndLossType(type)) total += source.RBalance(before);
  });
  return total;
}
