// The ageing dialog: moves every debtor's balances one ageing cycle on, optionally to a
// cut-off date after which unpaid invoices stay current. It warns when debtors were aged
// less than 25 days before.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "framework/forms/form.h"

class CAging : public CForm {
 public:
  static constexpr int16_t kForm = 5027;
  static constexpr int32_t kCommand = 2018;
  static constexpr int16_t kOK = 1, kCancel = 2, kLastAged = 3, kWarning = 5, kToDate = 6, kCutOff = 7;
  // A run this soon after the last one is probably a second run by mistake.
  static constexpr int64_t kRecentSeconds = 2160000;

  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;

  // Whether debtors aged at lastAged (0: never) were aged recently by now.
  static bool AgedRecently(tDate lastAged, tDate now);

  bool warned = false;  // the warning was shown
  bool aged = false;    // a run was made
};

// Opens the dialog modally; whether debtors were aged.
bool RunAging();
