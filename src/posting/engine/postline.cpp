// The ledger arithmetic of one posted line: the amount into its period and every later
// one up to the current period, the carry of a profit-and-loss ledger stopping at its
// year end and going on in the account's PandL ledger; and the temporary ledgers reports
// post unposted lines into.
#include <cmath>
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "posting/engine/posting.h"
#include "posting/engine/postingcontext.h"
#include "posting/checks/versioncheck.h"
#include "schema/keyedtables.h"

double gPostingTotal = 0;
std::string gARAPControlKey;

namespace {

constexpr tPeriod kLineNoYearCrossed = 9999;
constexpr uint16_t kLineSystemAP = TwoLetterCode("AP");
constexpr uint16_t kLineSystemAR = TwoLetterCode("AR");

bool LineHasBalanceSlot(tPeriod p) {
  const int16_t slot = gPeriods.PerToBalIndex(p);
  return slot >= 0 && slot < kBalanceSlots;
}

std::string Concat(const CLedger& ledger) {
  Str255 concat;
  ledger.RConcat(concat);
  return PToStd(concat);
}

// A refusal for a line that cannot go into its ledger.
[[noreturn]] void RefuseLine(const char* why, const CLedger& ledger, tPeriod p, double amount) {
  char text[300];
  std::snprintf(text, sizeof text, "%s: %.2f into ledger %s for period %d", why, amount, Concat(ledger).c_str(),
                int(p));
  ConsoleOutput("[ERROR] posting refused: %s", text);
  throw posting::PostingRefusal{text};
}

// Adds to p's balance of the temporary ledger or the ledger; a ledger balance that would
// go beyond the largest refuses the transaction before the ledger changes.
// Into the temporary ledger when there is one, else into the ledger.
void AddTo(CLedger* ledger, CPostingTempLedger* temp, tPeriod p, double amount) {
  if (temp) {
    temp->Debit(p, amount);
    return;
  }
  if (!LineHasBalanceSlot(p)) RefuseLine("No balance slot", *ledger, p, amount);
  // Without the report engine's temporary copies a ledger's balance is its slot's, so the
  // check and the addition are one reading of it.
  if (gIncludeUnpostedTable == nullptr) {
    if (!ledger->AddToBalance(p, amount)) RefuseLine("A balance beyond 999,999,999,999.99", *ledger, p, amount);
    return;
  }
  if (!CLedger::BalanceFits(ledger->RBalance(p) + amount))
    RefuseLine("A balance beyond 999,999,999,999.99", *ledger, p, amount);
  if (!ledger->Debit(p, amount)) RefuseLine("A balance beyond 999,999,999,999.99", *ledger, p, amount);
}

void PLKey(ConstStringPtr code, StringPtr key) {
  key[0] = 0;
  Records().ReadAccount(code, [&](CAccount& account) { account.RPandL(key); });
  if (key[0] < 254) key[++key[0]] = '-';
}

// A temporary ledger carries its ledger's account code, so that posting into it needs no
// ledger record: ledger is used only without temp.
tPeriod Carry(tPeriod p, double amount, CLedger* ledger, CPostingTempLedger* temp, CStringTable* plTable,
              uint16_t type) {
  if (p == 0) {
    ConsoleOutput("[ERROR] zero period!");
    throw posting::PostingRefusal{"zero period!"};
  }
  const tPeriod current = gPeriods.CurrentPeriod();
  if (!temp && !LineHasBalanceSlot(p)) RefuseLine("No balance slot", *ledger, p, amount);
  AddTo(ledger, temp, p, amount);
  if (p >= current) return kLineNoYearCrossed;
  tPeriod r = kLineNoYearCrossed;
  // Stops at the current period; a damaged periods block cannot make it loop.
  for (int guard = 0; guard < 10000; ++guard) {
    p = gPeriods.Offset(p, 1);
    if (CPeriods::PMonthOf(p) == 1) {
      if (r == kLineNoYearCrossed) r = p;
      if (IsProfitAndLossType(type)) {
        Str255 code, key;
        if (temp)
          CopyPString(temp->Code(), code);
        else
          ledger->RCode(code);
        PLKey(code, key);
        if (plTable) plTable->AccumulateDouble(key, amount);
        return r;
      }
    }
    AddTo(ledger, temp, p, amount);
    if (p >= current) return r;
  }
  return r;
}

}  // namespace

int SignNum(double x) { return x < 0 ? -1 : 1; }

CStringTable* NewPLTable() {
  auto* table = new CStringTable;
  table->IStringTable(14, 8);
  return table;
}

tPeriod PostLine(CDetail& line, CLedger& ledger, CStringTable* plTable, CPostingTempLedger* temp) {
  const double amount = line.RDebit() - line.RCredit();
  return Carry(line.RPeriod(), amount, &ledger, temp, plTable, ledger.RType());
}

tPeriod PostAmount(tPeriod period, double amount, CLedger& ledger, CStringTable* plTable) {
  return Carry(period, amount, &ledger, nullptr, plTable, ledger.RType());
}

double PostingAmount(const CDetail& line, double factor) {
  double amount = (line.RDebit() - line.RCredit()) * factor;
  if (std::fabs(factor - 1) >= 0.0001) {
    int48 money;
    if (Num2Fi48(amount, money)) Fi482Num(money, amount);
  }
  return amount;
}

namespace {

tPeriod ExtendedPostAmount(tPeriod period, double amount, CLedger* ledger, CStringTable* plTable,
                           CPostingTempLedger* temp) {
  gPostingTotal += amount;
  if (temp && (temp->System() == kLineSystemAP || temp->System() == kLineSystemAR)) gARAPControlKey = temp->Name();
  return Carry(period, amount, ledger, temp, plTable, temp ? temp->Type() : ledger->RType());
}

}  // namespace

tPeriod ExtendedPostLine(tPeriod period, CDetail& line, CLedger& ledger, CStringTable* plTable,
                         CPostingTempLedger* temp, double factor) {
  return ExtendedPostAmount(period, PostingAmount(line, factor), &ledger, plTable, temp);
}

tPeriod PostIntoTempLedger(tPeriod period, double amount, CPostingTempLedger& temp, CStringTable* plTable) {
  return ExtendedPostAmount(period, amount, nullptr, plTable, &temp);
}

tPeriod PostLineSpecial(double amount, CLedger& ledger, tPeriod p) {
  return Carry(p, amount, &ledger, nullptr, nullptr, ledger.RType());
}

// ---- Temporary ledgers ------------------------------------------------------------------

CPostingTempLedger::CPostingTempLedger(CLedger& from) : type(from.RType()), system(from.RSystem()) {
  name = Concat(from);
  from.RCode(code);
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot)
    balances[slot] = from.RBalance(gPeriods.BalIndexToPer(slot));
}

double CPostingTempLedger::RBalance(tPeriod p) {
  const int16_t slot = gPeriods.PerToBalIndex(p);
  if (slot < 0) return 0;
  return balances[slot < kBalanceSlots ? slot : kCurrentBalanceSlot];
}

// The ledger's own rules over the copy's balances: a profit-and-loss ledger's year-end
// carry-in is no movement, here as there.
double CPostingTempLedger::RActual(tPeriod p, CLedger& ledger) {
  return ledger.ActualFrom(p, [this](int16_t slot) { return balances[slot]; });
}

double CPostingTempLedger::RActualYTD(tPeriod p, CLedger& ledger) {
  return ledger.ActualYTDFrom(p, [this](int16_t slot) { return balances[slot]; });
}

void CPostingTempLedger::Debit(tPeriod p, double amount) {
  const int16_t slot = gPeriods.PerToBalIndex(p);
  if (slot < 0 || slot >= kBalanceSlots) {
    ConsoleOutput("period out of range (incl unposted) amt = %lf", amount);
    return;
  }
  balances[slot] += amount;
}
