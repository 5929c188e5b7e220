// The checks behind the account window's rules: whether an account is a linked, control
// or default account somewhere in the document, whether its past year ends closed at zero,
// and the ordered checks of the header box. Each is answered through the tables' indexes
// where they have one.
#include "setup/accountchecks.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include "app/document/globals.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/business/jobs.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/document/docglobals.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/detail.h"
#include "schema/schema.h"
#include "setup/accountform.h"

namespace {

constexpr int16_t kJobSheetAccount = 9;
constexpr double kZeroBand = 0.0001;

void WithSuffix(ConstStringPtr code, const char* suffix, StringPtr out) {
  CopyPString(code, out);
  ConcatCtoPString(out, suffix);
}

bool AnyLedgerHolds(ConstStringPtr code) {
  Str255 pattern;
  WithSuffix(code, "-@", pattern);
  bool holds = false;
  EachLedgerMatching(pattern, false, [&](CLedger& ledger) { return !(holds = !ledger.AllZeroBalances()); });
  return holds;
}

// The accounts of the system type, counted up to two: the header check asks for fewer.
int32_t CountSystemUpToTwo(uint16_t system) {
  CSelection* accounts = CSelection::New(kAccountFile, "accounts of a type");
  int32_t count = 0;
  if (gSchema8.tables[kAccountFile].fields[CAccount::kSystem].flags & kFieldIndexed) {
    const int16_t stored = int16_t(system);  // the field's stored form, as a search takes it
    count = accounts->CountMatchesUpTo(CAccount::kSystem, kRelEqual, &stored, nullptr, 2);
  } else {
    accounts->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(system));
    count = std::min<int32_t>(accounts->RecordsInSelection(), 2);
  }
  accounts->Dispose();
  return count;
}

}  // namespace

int32_t CountAccountMatchesUpTo(int16_t table, int16_t field, ConstStringPtr pattern, int32_t enough) {
  if (pattern[0] == 0) return 0;
  if ((gSchema8.tables[table].fields[field].flags & kFieldIndexed) == 0)
    return std::min(CountMatching(table, field, pattern), enough);
  // Through the index, stopping at enough: no selection of the matches is made.
  CSelection* selection = CSelection::New(table, "account uses");
  const int32_t count = selection->CountMatchesUpTo(field, kRelEqual, pattern, nullptr, enough);
  selection->Dispose();
  return count;
}

bool AnyMatching(int16_t table, int16_t field, ConstStringPtr pattern) {
  return CountAccountMatchesUpTo(table, field, pattern, 1) > 0;
}

int32_t CountMatching(int16_t table, int16_t field, ConstStringPtr pattern) {
  if (pattern[0] == 0) return 0;
  CSelection* selection = CSelection::New(table, "account uses");
  selection->Search(kSearchNew, field, kRelEqual, pattern);
  const int32_t count = selection->RecordsInSelection();
  selection->Dispose();
  return count;
}

bool AnyAccountUse(int16_t table, int16_t field, ConstStringPtr code) {
  Str255 pattern;
  WithSuffix(code, "-@", pattern);
  return AnyMatching(table, field, code) || AnyMatching(table, field, pattern);
}

bool IsLinked(ConstStringPtr code) {
  if (code[0] == 0) return false;
  return AnyMatching(kOffLedgerFile, COffLedger::kLinkedAccountU, code) ||
         AnyMatching(kOffLedgerFile, COffLedger::kLinkedAccountR, code) ||
         AnyMatching(kProductFile, CProduct::kSalesAcct, code) ||
         AnyMatching(kProductFile, CProduct::kCOGAcct, code) ||
         AnyMatching(kProductFile, CProduct::kStockAcct, code) ||
         AnyMatching(kJobFile, CJob::kWIPAccount, code);
}

bool AllClosingBalsAreZero(CLedger& ledger) {
  const tPeriod current = gPeriods.CurrentPeriod();
  if (current == 0) return true;
  const tPeriod oldest = gPeriods.FirstPeriodWithBals();
  // Each year end: the last period before a year's first, a year at a time.
  for (tPeriod yearStart = CPeriods::FirstPerOfYear(current);; yearStart = tPeriod(yearStart - 100)) {
    const tPeriod yearEnd = gPeriods.Offset(yearStart, -1);
    if (yearEnd < oldest || yearEnd <= 0 || yearEnd >= yearStart) return true;
    const double balance = ledger.RBalance(yearEnd);
    if (!(balance > -kZeroBand && balance < kZeroBand)) return false;
  }
}

bool IsGlobalControl(ConstStringPtr pattern) {
  auto matches = [](ConstStringPtr wanted) {
    auto same = [&](ConstStringPtr setting) { return setting[0] != 0 && CompPStrings(setting, wanted) == 0; };
    for (const tGlobalText& field : gtext::kAccountSettings) {
      Str255 setting;
      gGlobals.Text(6, field, setting);
      if (same(setting)) return true;
    }
    return gDocGlobals != nullptr && same(gDocGlobals->linkedAccount);
  };
  if (matches(pattern)) return true;
  if (pattern[0] < 2 || pattern[pattern[0] - 1] != '-' || pattern[pattern[0]] != '@') return false;
  Str255 plain;
  CopyPString(pattern, plain);
  plain[0] = uint8_t(plain[0] - 2);
  return matches(plain);
}

bool LedgersClosedAtZero(ConstStringPtr code) {
  Str255 pattern;
  WithSuffix(code, "-@", pattern);
  bool zero = true;
  EachLedgerMatching(pattern, false, [&](CLedger& ledger) { return zero = AllClosingBalsAreZero(ledger); });
  return zero;
}

void EachLedgerMatching(ConstStringPtr pattern, bool lock, const std::function<bool(CLedger&)>& visit) {
  CSelection* ledgers = CSelection::New(kLedgerFile, "account ledgers");
  auto* ledger = new CLedger;
  // Both go however the walk ends: a refused lock or a failed write throws.
  std::unique_ptr<CSelection, void (*)(CSelection*)> heldSelection(ledgers, [](CSelection* s) { s->Dispose(); });
  std::unique_ptr<CLedger, void (*)(CLedger*)> heldLedger(ledger, [](CLedger* l) { l->Dispose(); });
  ledgers->Search(kSearchNew, CLedger::kConcat, kRelEqual, pattern);
  // Through the tabulated addresses: a write would send a walk along the index back to an end.
  if (lock) ledgers->Tabularise();
  ledger->IRecord(ledgers);
  for (ledgers->FirstRecord(); !ledgers->EndSelection(); ledgers->NextRecord()) {
    lock ? ledger->ReadWithLock() : ledger->Read();
    if (!visit(*ledger)) return;
  }
}


void CleanAccountCode(StringPtr code) {
  for (int i = 1; i <= code[0]; ++i)
    if (code[i] == '-' || code[i] == '@' || code[i] < '!') code[i] = '_';
}

std::string HeaderAccountRefusal(ConstStringPtr code, uint16_t system) {
  const bool ap = system == TwoLetterCode("AP"), ar = system == TwoLetterCode("AR"),
             pl = system == TwoLetterCode("PL");
  // 1. A control account that names or accounts still close to.
  if ((ap && AnyMatching(kNameFile, CName::kPayAccount, code)) ||
      (ar && AnyMatching(kNameFile, CName::kRecAccount, code)) ||
      (pl && AnyMatching(kAccountFile, CAccount::kPandL, code)))
    return kInUseControlTip;
  // 2. The last account of its system type (normal accounts counted with them).
  if (CountSystemUpToTwo(system) < 2) return kTooFewOfTypeTip;
  // 3. A tax rate's paid or received account.
  if (gTaxTab && gTaxTab->ControlAccountUsed(code)) return kInUseControlTip;
  // 4. Posted to, or holding balances.
  if (AnyAccountUse(kDetailFile, CDetail::kAccount, code) || AnyLedgerHolds(code)) return kBalanceTip;
  // 5. Products, jobs, job sheets and the document's own settings.
  Str255 pattern;
  WithSuffix(code, "-@", pattern);
  if (AnyMatching(kProductFile, CProduct::kSalesAcct, code) ||
      AnyMatching(kProductFile, CProduct::kCOGAcct, code) ||
      AnyMatching(kProductFile, CProduct::kStockAcct, code) ||
      AnyAccountUse(kJobFile, CJob::kWIPAccount, code) ||
      AnyAccountUse(kJobSheetFile, kJobSheetAccount, code) || IsGlobalControl(pattern))
    return kControlOrDefaultTip;
  return {};
}
