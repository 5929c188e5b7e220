// The dialog that confirms a cancellation: the reversal's period, date, analysis code and
// description, and whether both transactions stay off statements.
#include <algorithm>
#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/modal.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/xpopup.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/cancel.h"

namespace cancelconf {
namespace {

// Edits a caller-owned tCanConfPB through a modal form. Before loads the block into the controls,
// ExitTextField keeps the period in step with the date while the user types, and After copies the
// controls back into the same block. The form holds only a pointer, so the block must outlive it.
// Confirm runs the form, and InstallCancelDialog places Confirm in gCancelHooks, which is how a
// cancellation reaches the dialog.
class CCancelConf : public CForm {
 public:
  static constexpr int16_t kForm = 29489;
  static constexpr int16_t kPeriodItem = 1, kDateItem = 6, kAnalysisItem = 7, kDescriptionItem = 11,
                           kHideItem = 12;

  explicit CCancelConf(tCanConfPB* block) : block_(block) {}

  void Before(CObject* data) override {
    // The menu has to be refilled before the block's period is selected, because the selection
    // picks one of the new items.
    if (auto* popup = dynamic_cast<CPopup*>(GetPane(kPeriodItem))) {
      popup->PDelAllItems();
      AppendUnlockedPerNames(*popup, false, true);
      SelectMenuItem(kPeriodItem, UnlockedPerEncode(block_->period));
    }
    SetDate(kDateItem, int32_t(block_->date));
    SetTextString(kAnalysisItem, block_->analysis);
    SetTextString(kDescriptionItem, block_->description);
    SetCheck(kHideItem, block_->hideFromStatement != 0);
    bool statement = false;
    if (CTransaction* target = block_->transaction) {
      const uint16_t type = target->RShortType();
      Str15 full;
      target->RType(full);
      // The choice is offered for kDI and kCI, and for kCP and kCR only when the full type is
      // three characters long (full[0] is the Pascal length). Without a target it stays hidden.
      statement = type == kDI || type == kCI || ((type == kCP || type == kCR) && full[0] == 3);
    }
    SetItemVisibility(kHideItem, statement);
    CForm::Before(data);
    GoToField(kDateItem);
  }

  bool ExitTextField(int16_t item) override {
    if (item != kDateItem) return CForm::ExitTextField(item);
    tDate date = tDate(GetDate(kDateItem));
    if (date == 0) return false;
    // block_->date holds the last accepted date, so leaving the field unchanged does not overwrite
    // a period picked by hand.
    if (date != block_->date) {
      tPeriod period = gPeriods.FindPeriod(date, true);
      // A date in no period, or past the end of the one found, is replaced by the last day of the
      // current period.
      if (period == 0 || date > gPeriods.REndDate(period)) {
        period = gPeriods.CurrentPeriod();
        date = gPeriods.REndDate(period);
        SetDate(kDateItem, int32_t(date));
      }
      if (!CheckDateVsPeriod(date, period, false)) return false;
      SelectMenuItem(kPeriodItem, UnlockedPerEncode(period));
      block_->date = date;
    }
    return CForm::ExitTextField(item);
  }

  void After() override {
    block_->period = UnlockedPerDecode(SelectedMenuItem(kPeriodItem));
    block_->date = tDate(GetDate(kDateItem));
    Str255 text;
    GetTextString(kAnalysisItem, text, 9);
    // Copies the length byte and at most nine characters; the next line makes the length agree. A
    // length of 12 would copy 10 bytes and store 9.
    std::memcpy(block_->analysis, text, size_t(std::min<uint8_t>(text[0], 9)) + 1);
    block_->analysis[0] = std::min<uint8_t>(text[0], 9);
    GetTextString(kDescriptionItem, text, 255);
    CopyPString(text, block_->description);
    block_->hideFromStatement = IsSet(kHideItem) ? 1 : 0;
    CForm::After();
  }

 private:
  tCanConfPB* block_;
};

bool Confirm(tCanConfPB* block) {
  // With no GUI the block's values count as accepted unchanged.
  if (gNoGUI) return true;
  return ModalForm(new CCancelConf(block), CCancelConf::kForm, nullptr, nullptr);
}

}  // namespace
}  // namespace cancelconf

void InstallCancelDialog() { gCancelHooks.confirm = cancelconf::Confirm; }
