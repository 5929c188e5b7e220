// A record of the BankRecs table: one bank statement of a bank account, with its opening
// and closing balances, date and number, when it was finalised (0 while it is the
// account's current, unfinished statement) and the discrepancy left then. Detail lines
// name the statement they were reconciled on by its SequenceNumber.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "model/records/record.h"

class CBankRecInfo : public CRecord {
 public:
  enum : int16_t {
    kAccount = 4, kOpening = 5, kClosing = 6, kStatement = 7, kDate = 8, kReconciledTime = 9, kDiscrepancy = 10,
  };

  CBankRecInfo();
  StringPtr RAccount(StringPtr out) const {
    GetText(kAccount, out);
    return out;
  }
  void WAccount(ConstStringPtr code) { SetText(kAccount, code); }
  double ROpening() const { return GetMoney(kOpening); }
  double RClosing() const { return GetMoney(kClosing); }
  double RDiscrepancy() const { return GetMoney(kDiscrepancy); }
  // A balance that is not a number is never stored: it is written as 0.
  void WOpening(double amount) { SetMoney(kOpening, Storable(amount)); }
  void WClosing(double amount) { SetMoney(kClosing, Storable(amount)); }
  void WDiscrepancy(double amount) { SetMoney(kDiscrepancy, Storable(amount)); }
  int16_t RStatement() const { return GetShort(kStatement); }
  void WStatement(int16_t number) { SetShort(kStatement, number); }
  tDate RDate() const { return GetDate(kDate); }
  void WDate(tDate date) { SetDate(kDate, date); }
  uint32_t RReconciledTime() const { return GetStamp(kReconciledTime); }
  void WReconciledTime(uint32_t seconds) { SetStamp(kReconciledTime, seconds); }

 private:
  static double Storable(double amount);
};
