// The ageing dialog over the data model's debtor ageing.
#include "receivables/ageing/aging.h"

#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "model/business/names.h"
#include "database/tablefile.h"
#include "model/ledgers/periods.h"
#include "platform/alert.h"
#include "posting/checks/doclog.h"

// Before shows the date of the last ageing and the warning, ItemHit ties the cut-off field to its
// check box, and After validates the date and runs AgeDebtors, setting valid to 0 when the date or
// the run fails. The recency test subtracts in signed 64 bits, so a last ageing later than now
// gives a negative age and counts as recent. The limit of 2160000 seconds is 25 days of 86400, and
// exactly 25 days is no longer recent.
bool CAging::AgedRecently(tDate lastAged, tDate now) {
  return lastAged != 0 && int64_t(now) - int64_t(lastAged) < kRecentSeconds;
}

void CAging::Before(CObject* data) {
  const tDate last = gLog->GetLastAgedDate();
  Str255 when;
  if (last != 0)
    NumberFormatter().DtoP(last, when);
  else
    StdToP("<never>", when);
  Str255 text;
  psprintf(text, "Debtors were last aged on %#s.", when);
  SetTextString(kLastAged, text);
  warned = AgedRecently(last, CurrentDateTime());
  if (warned) {
    platform::Beep();
    platform::Beep();
    ShowItem(kWarning);
  } else {
    HideItem(kWarning);
  }
  // The end of the current period is only a proposal: the field stays disabled, and After ignores
  // it, until the box is checked.
  SetDate(kCutOff, int32_t(gPeriods.REndDate(gPeriods.CurrentPeriod())));
  SetCheck(kToDate, false);
  DisableItem(kCutOff);
  CForm::Before(data);
}

void CAging::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item != kToDate) return;
  SetItemEnable(kCutOff, IsSet(kToDate));
  if (IsSet(kToDate)) GoToField(kCutOff);
}

void CAging::After() {
  // Zero stands for no cut-off, which is why a checked box with a zero date is refused below.
  tDate cutOff = 0;
  if (IsSet(kToDate)) {
    MFormField* field = EditText(kCutOff);
    cutOff = field && field->HoldsValidValue() ? tDate(GetDate(kCutOff)) : 0;
    if (cutOff == 0) {
      // Ageing without the date asked for would keep nothing current: ask again.
      platform::Beep();
      GoToField(kCutOff);
      valid = 0;
      return;
    }
  }
  // AgeDebtors answers only true or false; a change in this counter tells a failed write from a
  // refused lock.
  const uint32_t failuresBefore = gTableWriteFailures;
  if (!AgeDebtors(cutOff)) {
    if (gTableWriteFailures != failuresBefore) {
      SimpleAlert("Debtors were not aged",
                  "A name or an invoice could not be written. Nothing was changed; the log says more.");
    } else {
      // The lock alert of this program stays silent (its own locks never fail), so the
      // refusal is told plainly.
      SimpleAlert("Transactions are locked",
                  "This operation requires exclusive access to transactions in the current aging cycle. Another "
                  "user has one or more of them locked for writing. Aging to a date can not proceed at this time.");
    }
    valid = 0;
    return;
  }
  aged = true;
  CForm::After();
}

bool RunAging() { return ModalForm(new CAging, CAging::kForm, nullptr, nullptr); }
