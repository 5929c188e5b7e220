// The record classes of tables the data model keeps for other parts of the program: the
// audit log, the recurring-transaction messages, the payment links between invoices and
// receipts or payments, the auto-allocation rules and the logins. Each adds to the record
// base only what it needs to read its own fields; the work over them belongs to the
// subsystems that own those tables.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "model/records/record.h"

// A record of the audit log.
class CLogRec : public CRecord {
 public:
  CLogRec();
};

// A recurrence in memory: the pattern, its ending and the day's marks as the Message table
// stores them in fields 9 to 23 (Reverse aside), then the start and end dates, which
// travel through their own accessors. The pattern: NDaily with NMonthly clear, every Day
// days; NDaily and NMonthly, day Day of every N months (the last day with LastDay);
// NDaily clear, every Day weeks on DayOfWeek, or with NMonthly the Day-th (with LastDay
// the last) DayOfWeek of every N months. DayOfWeek counts 1 Sunday to 7 Saturday.
struct tRecurrenceRec {
  uint8_t LastDay = 0;
  uint8_t NDaily = 0;
  uint8_t NWeekly = 0;
  uint8_t NMonthly = 0;
  uint8_t Once = 0;
  uint8_t XTimes = 0;
  uint8_t Forever = 0;
  uint8_t Day = 0;
  int8_t Type = 0;  // stored in 16 bits, sign-extended
  uint8_t DayOfWeek = 0;
  uint8_t N = 0;
  uint8_t X = 0;  // occurrences left for an XTimes schedule
  uint8_t AvoidWeekends = 0;
  uint8_t kill_next_time = 0;
  tDate startDate = 0;
  tDate endDate = 0;
};

// A record of the Message table, three sorts told apart by Ref: a reminder (0), the
// schedule of a recurring transaction (the SequenceNumber of its newest copy) or a saved
// text (-1, never due).
class CMessage : public CRecord {
 public:
  enum : int16_t {
    kStartDate = 4,
    kEndDate = 5,
    kNextDate = 6,
    kKeep = 7,
    kRef = 8,
    kLastDay = 9,
    kNDaily = 10,
    kNWeekly = 11,
    kNMonthly = 12,
    kOnce = 13,
    kXTimes = 14,
    kForever = 15,
    kDay = 16,
    kType = 17,
    kDayOfWeek = 18,
    kN = 19,
    kX = 20,
    kAvoidWeekends = 21,
    kReverse = 22,
    kKillNextTime = 23,
    kMessage = 24,
  };
  // NextDate of a saved text.
  static constexpr tDate kSavedTextDate = 0xFFFFFFFF;

  CMessage();
  // Day Day of every month for ever, from defaultStart when it is set (which it then
  // clears), else from the same day of next month.
  void New() override;

  tDate RStartDate() const { return GetDate(kStartDate); }
  void WStartDate(tDate date) { SetDate(kStartDate, date); }
  tDate REndDate() const { return GetDate(kEndDate); }
  void WEndDate(tDate date) { SetDate(kEndDate, date); }
  tDate RNextDate() const { return GetDate(kNextDate); }
  void WNextDate(tDate date) { SetDate(kNextDate, date); }
  // The first of the field's two bytes.
  bool RKeep() const;
  void WKeep(bool keep);
  int32_t RReference() const { return GetLong(kRef); }
  void WReference(int32_t sequence) { SetLong(kRef, sequence); }
  // The recurrence's fields; the dates of the value are left as they are.
  void RDescription(tRecurrenceRec& recurrence) const;
  void WDescription(const tRecurrenceRec& recurrence);
  bool RReverse() const { return GetByte(kReverse) != 0; }
  void WReverse(bool reverse) { SetByte(kReverse, int8_t(reverse ? 1 : 0)); }
  int16_t RType() const { return GetShort(kType); }
  void RMessage(StringPtr text) const { GetText(kMessage, text); }
  void WMessage(ConstStringPtr text) { SetText(kMessage, text); }

  // Appends the recurrence as five tokens to text (which is returned): the start date in
  // the short date form, the day (32 for the last), the month count or "*", the weekday
  // (1 Monday to 7 Sunday) or "*", and the ending: "1" once, the count, the end date or
  // "*" for ever.
  StringPtr Flatten(StringPtr text) const;
  // Sets the recurrence and its dates from that text; false, nothing changed, when the
  // text is no recurrence (fewer than five tokens, a start that is no date, a number too
  // large for its field).
  bool Unflatten(ConstStringPtr text);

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

// One part of an amount divided by an auto-allocation rule: the account, its amount, and
// whether the rule says to leave the line alone.
struct tSplitPart {
  std::string account;
  double amount = 0;
  bool skip = false;
};

// An auto-allocation rule: what text (or formula) a bank statement line or an entered
// transaction must show, and how its amount is then divided over up to four accounts,
// paid to a name's invoices or skipped.
class CSplit : public CRecord {
 public:
  enum : int16_t {
    kMatchFunction = 4,
    kSplitMode = 5,
    kSplitAcct1 = 6,
    kSplitAcct2 = 7,
    kSplitAmount1 = 8,
    kSplitAmount2 = 9,
    kSplitAcct3 = 10,
    kSplitAcct4 = 11,
    kSplitAmount3 = 12,
    kMatchName = 13,
    kPriority = 14,
  };
  static constexpr int kAccountCount = 4;
  // The bytes of fields 4 to 14 in a record image: what a rule prepared elsewhere carries.
  static constexpr int32_t kRuleImageBytes = 354;

  // The bits of SplitMode.
  enum : int32_t {
    kFixedFirst = 1,
    kContains = 2,
    kSkip = 4,
    kFixedSecond = 8,
    kFixedThird = 16,
    kFormula = 256,
    kAlwaysSecond = 4096,
    kExtraLineA = 8192,
    kExtraLineB = 16384,
    kNotReceipts = 65536,
    kNotPayments = 131072,
    kReceiveFromName = 262144,
    kMatchInvoice = 524288,
    kInactive = 1048576,
  };

  CSplit();
  // A new rule gives the first account the whole amount.
  void New() override;
  // Every "@" and double quote blanked: neither may reach the full-text search's pattern.
  std::string SearchableFullText(bool flag) override;

  bool TestFlags(int32_t mask) const { return (GetLong(kSplitMode) & mask) != 0; }
  // The masked bits take the value's bits.
  void SetFlags(int32_t mask, int32_t value);
  int32_t RFlags() const { return GetLong(kSplitMode); }

  void RSplitMatch(StringPtr text) const { GetText(kMatchFunction, text); }
  void WSplitMatch(ConstStringPtr text) { SetText(kMatchFunction, text); }
  // The rule's accounts, n from 1 to 4 ("account" or "account-dept"); any other n reads
  // as empty and writes nothing.
  void RSplitAcct(int n, StringPtr code) const;
  void WSplitAcct(int n, ConstStringPtr code);
  void RSplitAcct1(StringPtr code) const { RSplitAcct(1, code); }
  void WSplitAcct1(ConstStringPtr code) { WSplitAcct(1, code); }
  void RSplitAcct2(StringPtr code) const { RSplitAcct(2, code); }
  void WSplitAcct2(ConstStringPtr code) { WSplitAcct(2, code); }
  void RSplitAcct3(StringPtr code) const { RSplitAcct(3, code); }
  void WSplitAcct3(ConstStringPtr code) { WSplitAcct(3, code); }
  void RSplitAcct4(StringPtr code) const { RSplitAcct(4, code); }
  void WSplitAcct4(ConstStringPtr code) { WSplitAcct(4, code); }
  // The first share: a percentage, or with kFixedFirst an amount.
  double RSplitPercent() const { return GetDouble(kSplitAmount1); }
  void WSplitPercent(double share) { SetDouble(kSplitAmount1, share); }
  double RSplitAmt2() const { return GetDouble(kSplitAmount2); }
  void WSplitAmt2(double share) { SetDouble(kSplitAmount2, share); }
  double RSplitAmt3() const { return GetDouble(kSplitAmount3); }
  void WSplitAmt3(double share) { SetDouble(kSplitAmount3, share); }
  void RNameCode(StringPtr code) const { GetText(kMatchName, code); }
  void WNameCode(ConstStringPtr code) { SetText(kMatchName, code); }
  int16_t RPriority() const { return GetShort(kPriority); }
  void WPriority(int16_t priority) { SetShort(kPriority, priority); }

  // The amount divided by the rule: the first account's share, then (unless the rule
  // skips) the second, third and fourth accounts' in turn, the last taking what remains.
  std::vector<tSplitPart> SplitThisAmount(double amount) const;

  // The invoice the last match with an outstanding invoice found; 0 for none.
  int32_t matchedInvoice = 0;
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
