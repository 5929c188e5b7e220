// The Get Info window of a transaction: its sequence number, who entered and posted it and
// when, its payment state, reconciliation, aging, tax cycle, security level and special
// flags, and the one thing a user may change there, "Don't Show On Statement".
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "framework/forms/form.h"

class CRecord;

class CGetInfo : public CForm {
 public:
  static constexpr int16_t kForm = 19001;
  static constexpr int16_t kSequenceItem = 6;
  static constexpr int16_t kEnteredItem = 7;
  static constexpr int16_t kModifiedItem = 8;
  static constexpr int16_t kPostedItem = 9;
  static constexpr int16_t kBankRecItem = 10;
  static constexpr int16_t kCycleItem = 12;
  static constexpr int16_t kChangedItem = 14;
  static constexpr int16_t kOurRefItem = 16;
  static constexpr int16_t kNameItem = 17;
  static constexpr int16_t kGrossItem = 19;
  static constexpr int16_t kFlagsItem = 21;
  static constexpr int16_t kPaymentRuleItem = 24;
  static constexpr int16_t kPaidItem = 28;
  static constexpr int16_t kOutstandingItem = 29;
  static constexpr int16_t kDatePaidItem = 30;
  static constexpr int16_t kAgingItem = 32;
  static constexpr int16_t kNotOnStatementItem = 33;
  static constexpr int16_t kCancelItem = 34;
  static constexpr int16_t kLevelItem = 36;

  // The check box's state when a modal window was accepted, for the entry window that
  // opened it.
  static bool notOnStatement;

  // Fills the window for the selection's current transaction. The selection stays the
  // caller's: nothing of it is kept but the sequence number.
  void Setup(CObject* selection) override;
  // The check box is stored at once: the transaction is found again by its number.
  void ItemHit(int16_t item) override;

  int32_t sequence = 0;
};

// The names of the special-transaction flags set in Flags, joined by ", "; empty for none.
std::string SpecialFlagsText(int32_t flags);

// Makes the window reachable by its form number.
void InstallGetInfo();
