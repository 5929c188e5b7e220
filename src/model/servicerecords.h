// The record classes of tables the data model keeps for other parts of the program: the
// audit log, the recurring-transaction messages, the payment links between invoices and
// receipts or payments, the auto-allocation rules and the logins. Each adds to the record
// base only what it needs to read its own fields; the work over them belongs to the
// subsystems that own those tables.
#pragma once

#include <cstdint>

#include "foundation/dates.h"
#include "model/record.h"

// A record of the audit log.
class CLogRec : public CRecord {
 public:
  CLogRec();
};

// A schedule message: a recurring transaction's recurrence or a message of the day.
class CMessage : public CRecord {
 public:
  enum : int16_t {
    kStartDate = 4,
    kEndDate = 5,
    kNextDate = 6,
    kKeep = 7,
    kRef = 8,
    kReverse = 22,
    kMessage = 24,
  };

  CMessage();
  // A new message starts on defaultStart when it is set, which it then clears.
  void New() override;

  tDate RStartDate() const { return GetDate(kStartDate); }
  void WStartDate(tDate date) { SetDate(kStartDate, date); }
  tDate REndDate() const { return GetDate(kEndDate); }
  void WEndDate(tDate date) { SetDate(kEndDate, date); }
  tDate RNextDate() const { return GetDate(kNextDate); }
  void WNextDate(tDate date) { SetDate(kNextDate, date); }
  int32_t RReference() const { return GetLong(kRef); }
  void WReference(int32_t sequence) { SetLong(kRef, sequence); }
  void RMessage(StringPtr text) const { GetText(kMessage, text); }
  void WMessage(ConstStringPtr text) { SetText(kMessage, text); }

  static tDate defaultStart;
};

// A payment link: the amount of a receipt or payment (CashTrans) set against an invoice
// (InvoiceID; below 0 an overpayment held for a name, 0 none). GSTCycle is the tax cycle of
// a payments-basis return that took the payment in, 0 while none has.
class CPayment : public CRecord {
 public:
  enum : int16_t { kInvoiceID = 4, kCashTrans = 5, kDate = 6, kGSTCycle = 7, kAmount = 8 };

  CPayment();
  int32_t RInvoice() const { return GetLong(kInvoiceID); }
  void WInvoice(int32_t sequence) { SetLong(kInvoiceID, sequence); }
  int32_t RCash() const { return GetLong(kCashTrans); }
  void WCash(int32_t sequence) { SetLong(kCashTrans, sequence); }
  tDate RDate() const { return GetDate(kDate); }
  void WDate(tDate date) { SetDate(kDate, date); }
  int16_t RGSTCycle() const { return GetShort(kGSTCycle); }
  // The size of the cycle: a cycle is never stored negative.
  void WGSTCycle(int16_t cycle);
  double RGross() const { return GetMoney(kAmount); }
  // Rounded to the cent, as every stored amount.
  void WGross(double amount) { SetMoney(kAmount, amount); }
};

// An auto-allocation rule.
class CSplit : public CRecord {
 public:
  CSplit();
};

// A login: a user's initials, name, password digest, privileges and role. Which of its
// fields formulas and scripts may read is the expression language's to decide.
class CLogin : public CRecord {
 public:
  enum : int16_t {
    kInitials = 4,
    kName = 5,
    kPassword = 6,
    kSecurityLevel = 7,
    kPrivileges = 8,
    kEmail = 9,
    kFlags = 10,
    kRole = 12,
  };
  static constexpr int16_t kAdministrator = int16_t(0x8000);
  static constexpr int16_t kIsRole = 0x0002;

  CLogin();
  // The copy is a new login with no initials, name, password or e-mail, and neither an
  // administrator nor marked by bit 0.
  void Duplicate() override;
  // Never the administrator; a role only while no login takes it.
  bool IsDeletable() override;

  // 5 for the administrator, else the stored level.
  int16_t RSecurityLevel() const;
  bool IsAdministrator() const { return (GetShort(kFlags) & kAdministrator) != 0; }
};
