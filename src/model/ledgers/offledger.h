// The off-ledger record: per-period figures outside the general ledger, keyed by a kind
// and a name, with 92 period values (slot 91 the current period), 48 budgets (slot 29
// the current period) and two linked accounts. A currency is the kind "CUR": its name
// is the currency's code and its period values are its exchange rates.
#pragma once

#include <cstdint>

#include "model/document/perdata.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

class COffLedger : public CRecord {
 public:
  enum : int16_t {
    kKind = 4,
    kName = 5,
    kDescription = 6,
    kFlags = 7,
    kOldLinkedU = 8,
    kOldLinkedR = 9,
    kFirstBalance = 10,  // Balance91; Balance00, the current period, is kFirstBalance + 91
    kFirstBudget = 102,  // Budget29; Budget00 is kFirstBudget + 29
    kLinkedAccountU = 150,
    kLinkedAccountR = 151,
    kPreferredBankCR = 152,
    kPreferredBankCP = 153,
    kUserNum = 154,
    kUserText = 155,
    kTaggedText = 156,
  };

  COffLedger();

  void Duplicate() override;  // the copy has no name
  // A currency may go only while no account keeps its books in it.
  bool IsDeletable() override;

  virtual void RKind(StringPtr kind) const;
  virtual void RName(StringPtr name) const;
  virtual void RDescription(StringPtr description) const;
  // The linked accounts for unrealised and realised exchange differences; the older
  // fields when the current ones are empty.
  virtual void RLinkedU(StringPtr account) const;
  virtual void RLinkedR(StringPtr account) const;
  virtual int32_t ROffLFlags() const;
  void WLinkedU(ConstStringPtr account);
  void WLinkedR(ConstStringPtr account);
  void WOffLFlags(int32_t flags);

  // 0 for a period older than the 92 kept; a period after the current one is a program
  // error.
  virtual double RBalance(tPeriod p);
  virtual double RBudget(tPeriod p);  // 0 outside the 48 slots
  // Opening a period: the history moves back one slot; the new current period starts
  // with the previous one's value.
  void ScrollPeriods();
  virtual void Combine(COffLedger& other);
  virtual bool AllZeroBalances();

  double SlotValue(int16_t slot) const { return GetDouble(int16_t(kFirstBalance + slot)); }
  void SetSlotValue(int16_t slot, double value) { SetDouble(int16_t(kFirstBalance + slot), value); }
  double SlotBudget(int16_t slot) const { return GetDouble(int16_t(kFirstBudget + slot)); }
  void SetSlotBudget(int16_t slot, double value) { SetDouble(int16_t(kFirstBudget + slot), value); }
};

// The kind of a currency record.
inline constexpr unsigned char kCurrencyKind[] = "\3CUR";
