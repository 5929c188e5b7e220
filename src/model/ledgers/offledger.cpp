// The off-ledger record: its fields, its period values by period and the scroll that
// opening a period applies to it.
#include "model/ledgers/offledger.h"

#include "foundation/core/fail.h"
#include "foundation/text/pstring.h"
#include "model/document/documentqueries.h"
#include "model/ledgers/periods.h"
#include "schema/schema.h"

namespace {

// Values strictly between minus and plus this count as zero in AllZeroBalances.
constexpr double kOffLedgerZeroTolerance = 0.0001;

}  // namespace

COffLedger::COffLedger() : CRecord(kOffLedgerFile) {}

void COffLedger::Duplicate() {
  // The name is cleared after the base class has made the copy. For a currency it is the code, and
  // a second record under the same code would make CurrencyRateOrZero fall back to 1.
  CRecord::Duplicate();
  SetText(kName, std::string_view());
}

bool COffLedger::IsDeletable() {
  Str255 kind, name;
  RKind(kind);
  // Records of other kinds are not checked for use; only a currency's name is looked up.
  if (MatchPStrings(kind, kCurrencyKind) != 0) return true;
  RName(name);
  return !Queries().CurrencyInUse(name);
}

void COffLedger::RKind(StringPtr kind) const { GetText(kKind, kind); }
void COffLedger::RName(StringPtr name) const { GetText(kName, name); }
void COffLedger::RDescription(StringPtr description) const { GetText(kDescription, description); }

void COffLedger::RLinkedU(StringPtr account) const {
  GetText(kLinkedAccountU, account);
  if (account[0] == 0) GetText(kOldLinkedU, account);
}

void COffLedger::RLinkedR(StringPtr account) const {
  GetText(kLinkedAccountR, account);
  if (account[0] == 0) GetText(kOldLinkedR, account);
}

int32_t COffLedger::ROffLFlags() const { return GetLong(kFlags); }
void COffLedger::WLinkedU(ConstStringPtr account) { SetText(kLinkedAccountU, account); }
void COffLedger::WLinkedR(ConstStringPtr account) { SetText(kLinkedAccountR, account); }
void COffLedger::WOffLFlags(int32_t flags) { SetLong(kFlags, flags); }

double COffLedger::RBalance(tPeriod p) {
  int16_t slot = gPeriods.PerToBalIndex(p);
  // For a currency this 0 reads as a missing rate, which GetCurrencyRateForPeriod refuses.
  if (slot < 0) return 0;
  if (slot > kCurrentBalanceSlot) QS_FAIL("period out of range");
  return SlotValue(slot);
}

double COffLedger::RBudget(tPeriod p) {
  int16_t slot = gPeriods.PerToBudIndex(p);
  return slot >= 0 && slot < kBudgetSlots ? SlotBudget(slot) : 0;
}

void COffLedger::ScrollPeriods() {
  // Runs upwards so that each value is copied before it is overwritten. Slot 91 is left alone, so
  // a currency enters the new period with its last rate.
  for (int16_t slot = 0; slot < kCurrentBalanceSlot; ++slot)
    SetSlotValue(slot, SlotValue(int16_t(slot + 1)));
  for (int16_t slot = 0; slot < kBudgetSlots - 1; ++slot)
    SetSlotBudget(slot, SlotBudget(int16_t(slot + 1)));
}

void COffLedger::Combine(COffLedger& other) {
  // Matches the other record's values by period through RBalance; the budgets below are matched by
  // slot.
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot)
    SetSlotValue(slot, SlotValue(slot) + other.RBalance(gPeriods.BalIndexToPer(slot)));
  for (int16_t slot = 0; slot < kBudgetSlots; ++slot)
    SetSlotBudget(slot, SlotBudget(slot) + other.SlotBudget(slot));
}

bool COffLedger::AllZeroBalances() {
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot) {
    double value = SlotValue(slot);
    // Written as a negated range test so that a value that is not a number, which fails both
    // comparisons, counts as non-zero.
    if (!(value > -kOffLedgerZeroTolerance && value < kOffLedgerZeroTolerance)) return false;
  }
  return true;
}
