// The ledger record: the balances and budgets of one account in one department. It keeps
// the closing balance of each of the last 92 periods (slot 91 the current one) and
// budgets A and B for 48 periods (slot 29 the current one), and answers balances,
// movements, year-to-date figures and budgets by period.
#pragma once

#include <cstdint>
#include <functional>

#include "model/document/perdata.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

class CTempLedger;

// The largest balance a ledger holds, either way.
inline constexpr double kLargestLedgerBalance = 999999999999.99;

class CLedger : public CRecord {
 public:
  enum : int16_t {
    kAccountCode = 4,
    kDepartment = 5,
    kCategory = 6,
    kClassification = 7,
    kType = 8,
    kFirstBalance = 9,  // BalanceLast91; Balance is kFirstBalance + 91
    kBalance = 100,
    kFirstBudgetA = 101,  // BudgetALast29; BudgetA is kFirstBudgetA + 29
    kFirstBudgetB = 149,
    kConcat = 197,
    kSystem = 198,
    kUserNum = 199,
    kUserText = 200,
    kTaggedText = 201,
  };

  CLedger();

  bool TryReadWithLock() override;

  // Fields. WCode and WDept rebuild Concat as code, "-" and department.
  virtual void RCode(StringPtr code) const;
  virtual void RDept(StringPtr dept) const;
  virtual void RCategory(StringPtr category) const;
  virtual void RClass(StringPtr classification) const;
  virtual uint16_t RType() const;
  virtual void RConcat(StringPtr concat) const;
  // Concat without a trailing "-": the account code of a ledger without department.
  virtual void RAccCode(StringPtr code) const;
  virtual uint16_t RSystem() const;
  void WCode(ConstStringPtr code);
  void WDept(ConstStringPtr dept);
  void WCategory(ConstStringPtr category);
  void WClass(ConstStringPtr classification);
  void WType(uint16_t type);
  void WSystem(uint16_t system);

  // Balances are cumulative, debits positive. A period after the current one is a
  // program error.
  virtual double RBalance(tPeriod p);
  virtual double RActual(tPeriod p);     // the movement in p
  virtual double RActualYTD(tPeriod p);  // from the start of p's financial year to p
  void WBalance(tPeriod p, double amount);
  // Adds amount (a credit negative) to p's balance only. A balance beyond
  // ±kLargestLedgerBalance is refused: the error is logged and shown, the balance stays
  // as it was and the answer is false.
  [[nodiscard]] bool Debit(tPeriod p, double amount);
  // Debit's addition with nothing logged or shown when the balance would not fit (the
  // caller refuses): the posting of a line into every period it carries to.
  [[nodiscard]] bool AddToBalance(tPeriod p, double amount);
  // Whether a ledger can hold the balance.
  static bool BalanceFits(double balance);
  void Zero(tPeriod p);
  virtual bool AllZeroBalances();
  bool ZeroBalancesInRange(tPeriod from, tPeriod to);

  // Budgets (which: false for A, true for B) are whole amounts.
  virtual double RBudget(tPeriod p, bool which);
  virtual double RBudgetYTD(tPeriod p, bool which);
  virtual double RBudgetAnnual(tPeriod p, bool which);
  void WBudget(tPeriod p, int32_t amount, bool which);

  // Opening a period: every balance and budget moves down one slot; the new current
  // balance starts from the previous closing one, the last budgets from 0.
  void ScrollPeriods();
  // Adds the other ledger's balances, period by period, and budgets, slot by slot. A sum
  // beyond ±kLargestLedgerBalance is refused: logged, nothing changed, the answer false.
  [[nodiscard]] virtual bool Combine(CLedger& other);
  // The year-end profit and loss rolled into this ledger at the start of p's year.
  virtual double PLCorrection(tPeriod p);

  // The movement in p and the year to date, from closing balances by slot: the ledger's
  // own, or those of a temporary copy that holds unposted lines as well.
  using SlotBalances = std::function<double(int16_t slot)>;
  double ActualFrom(tPeriod p, const SlotBalances& slotBalance);
  double ActualYTDFrom(tPeriod p, const SlotBalances& slotBalance);

 private:
  double SlotBalance(int16_t slot) const { return GetMoney(int16_t(kFirstBalance + slot)); }
  void SetSlotBalance(int16_t slot, double amount) {
    SetMoney(int16_t(kFirstBalance + slot), amount);
  }
  int32_t SlotBudget(int16_t slot, bool which) const;
  void SetSlotBudget(int16_t slot, int32_t amount, bool which);
  bool IsIncomeOrExpense() const;
  void RebuildConcat();
  CTempLedger* TempLedger() const;
};

// Income and expense types (IN, EX, SA, CS): ledgers that start each year from zero.
bool IsProfitAndLossType(uint16_t type);

// A ledger's figures with unposted transactions included, made by the report engine.
class CTempLedger {
 public:
  virtual ~CTempLedger() = default;
  virtual double RBalance(tPeriod p) = 0;
  virtual double RActual(tPeriod p, CLedger& ledger) = 0;
  virtual double RActualYTD(tPeriod p, CLedger& ledger) = 0;
};

// The report engine's temporary ledgers by Concat. While one is set, a ledger it holds
// answers balances and movements through it, and movements taken from detail lines
// count unposted transactions too.
class TempLedgerTable {
 public:
  virtual ~TempLedgerTable() = default;
  virtual CTempLedger* Find(ConstStringPtr concat) = 0;  // null when not held
};
extern TempLedgerTable* gIncludeUnpostedTable;
