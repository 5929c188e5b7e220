// The new-period dialog: the end date proposed for the period about to open, which the user
// may change after a question, and the name of a financial year that begins with it.
#include <algorithm>
#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "platform/alert.h"
#include "posting/periods/periodwindow.h"

namespace {
constexpr uint8_t kYearNameLength = 9;
}  // namespace

// The period's name comes from the first parameter text, so that must be set before the dialog
// opens.
void CNewPeriodForm::Before(CObject* data) {
  Str255 unused1, unused2, unused3;
  GetParamText(periodName_, unused1, unused2, unused3);
  SetDate(kEndDateItem, int32_t(block_->endDate));
  // An empty year name means no financial year begins here, so its label and field go and the
  // window shrinks.
  if (block_->yearName[0] != 0) {
    SetTextString(kYearNameItem, block_->yearName);
  } else {
    HideItem(kYearLabelItem);
    HideItem(kYearNameItem);
    if (window) window->ChangeSize(kShortWidth, kShortHeight);
  }
  CForm::Before(data);
  GoToField(kEndDateItem);
}

void CNewPeriodForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item != kEndDateItem) return;
  MFormField* field = EditText(kEndDateItem);
  SetItemEnable(kOKItem, field && field->HoldsValidValue() && GetDate(kEndDateItem) != 0);
}

void CNewPeriodForm::After() {
  MFormField* field = EditText(kEndDateItem);
  // An entry that is not valid counts as 0, so one test refuses both a bad date and an empty one.
  const tDate date = field && field->HoldsValidValue() ? tDate(GetDate(kEndDateItem)) : 0;
  if (date == 0) {
    platform::Beep();
    valid = 0;
    return;
  }
  // Keeping the proposed date asks nothing; a refused change returns before the block is written.
  if (date != block_->endDate) {
    Str255 shown, text;
    NumberFormatter().DtoP(date, shown);
    psprintf(text, "You have chosen to change the end-of-period date for %#s to %#s. Are you sure you want to do this?",
             periodName_, shown);
    SetAlertParams();
    if (!YesNoAlert("Really use different period end date?", PToStd(text).c_str(), nullptr, "Use Date", "Cancel")) {
      platform::Beep();
      valid = 0;
      return;
    }
  }
  block_->endDate = date;
  if (block_->yearName[0] != 0) {
    Str255 name;
    GetTextString(kYearNameItem, name, 255);
    // Cutting the length byte first bounds the copy: 12 bytes typed become 9, and 10 are copied
    // with the length. An emptied field gives back an empty name.
    name[0] = std::min<uint8_t>(name[0], kYearNameLength);
    std::memcpy(block_->yearName, name, size_t(name[0]) + 1);
  }
  CForm::After();
}

// The dialog edits a local block, so cancelling leaves both arguments untouched. A caller passing
// a non-empty name needs room for 10 bytes, since the user may lengthen it.
bool AskNewPeriod(tDate& endDate, StringPtr yearName) {
  // Without a GUI the proposed date and name stand as passed.
  if (gNoGUI) return true;
  tNewPeriodBlock block;
  block.endDate = endDate;
  const uint8_t length = std::min<uint8_t>(yearName[0], kYearNameLength);
  block.yearName[0] = length;
  std::memcpy(block.yearName + 1, yearName + 1, length);
  if (!ModalForm(new CNewPeriodForm(&block), CNewPeriodForm::kForm, nullptr, nullptr)) return false;
  endDate = block.endDate;
  std::memcpy(yearName, block.yearName, size_t(block.yearName[0]) + 1);
  return true;
}
