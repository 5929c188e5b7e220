// The payment import's options window.
#include "banking/payimport/payoptions.h"

#include "banking/payimport/paymentimport.h"
#include "banking/textimport/importmap.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xpopup.h"
#include "schema/schema.h"

namespace {

// Shows a payment import map in a window and writes the user's choices back into it. Before fills
// the controls from the map and builds fields_, ItemHit keeps the grouping controls in step with
// the radio buttons, and After rebuilds the options word and the grouping key. Pop-up item n
// stands for fields_[n - 1] throughout, so the list and the menu must be filled together.
constexpr uint16_t kMethodBits[] = {kPayMethod0, kPayMethod1, kPayMethod2};

}  // namespace

void CImportPayOptions::Before(CObject* data) {
  CForm::Before(data);
  SetCheck(kOurRefCheck, (map_->options & kPayByOurRef) != 0);
  SetCheck(kTheirRefCheck, (map_->options & kPayByTheirRef) != 0);
  // With neither bit set the first item is shown, and if both were set kPayMethod1 would win.
  SelectMenuItem(kMethodPopup, (map_->options & kPayMethod1) ? 2 : (map_->options & kPayMethod2) ? 3 : 1);
  // groupingKey counts entries from 1, and 0 means no grouping. A key past the end of the entries
  // is shown as one transaction per line.
  const bool grouped = map_->groupingKey > 0 && size_t(map_->groupingKey) <= map_->entries.size();
  SetRadio(grouped ? kGroupedRadio : kEachLineRadio);

  // The Transaction fields the map has an entry for, from OurRef on, neither internal nor
  // money; those not read from a column are shown dim.
  fields_.clear();
  auto* popup = dynamic_cast<CPopup*>(GetPane(kGroupFieldPopup, kItemPopup));
  if (popup) popup->PDelAllItems();
  const tFileSchema& schema = gSchema8.tables[kTransactionFile];
  for (int16_t field = 4; field < schema.fieldCount; ++field) {
    const tFieldSchema& f = schema.fields[field];
    if ((f.flags & kFieldHidden) || f.type == kDecimal) continue;
    const CMapEntry* entry = map_->FindFieldEntry(kTransactionFile, field);
    if (!entry) continue;
    fields_.push_back(field);
    if (!popup) continue;
    Str255 name;
    CopyPStringLL(f.name, name, 255);
    popup->PAppendMenu(PToStd(name).c_str());
    // The field was pushed just before, so the size of fields_ is the number of the item just
    // appended.
    if (entry->kind != kMapColumn) popup->PDisableItem(int16_t(fields_.size()));
  }
  if (grouped) {
    const CMapEntry& entry = map_->entries[size_t(map_->groupingKey - 1)];
    for (size_t n = 0; n < fields_.size(); ++n)
      if (entry.file == kTransactionFile && fields_[n] == entry.field) SelectMenuItem(kGroupFieldPopup, int16_t(n + 1));
  }
  ShowGrouping();
}

void CImportPayOptions::ShowGrouping() {
  const bool grouped = IsSet(kGroupedRadio);
  SetItemEnable(kGroupFieldPopup, grouped && !fields_.empty());
  SetItemEnable(kFieldLabel, grouped);
  SetItemEnable(kEachLineNote, !grouped);
}

void CImportPayOptions::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kEachLineRadio || item == kGroupedRadio) ShowGrouping();
}

void CImportPayOptions::After() {
  uint16_t options = 0;
  if (IsSet(kOurRefCheck)) options |= kPayByOurRef;
  if (IsSet(kTheirRefCheck)) options |= kPayByTheirRef;
  const int16_t method = SelectedMenuItem(kMethodPopup);
  // A selection outside 1 to 3 falls back to kPayMethod0.
  options |= kMethodBits[method >= 1 && method <= 3 ? method - 1 : 0];
  map_->options = options;
  map_->groupingKey = 0;
  const int16_t chosen = SelectedMenuItem(kGroupFieldPopup);
  if (IsSet(kGroupedRadio) && chosen >= 1 && size_t(chosen) <= fields_.size()) {
    const int16_t at = map_->IndexOf(kTransactionFile, fields_[size_t(chosen - 1)]);
    // The key is stored in 8 bits, so an entry at position 128 or later leaves it 0, which means
    // no grouping.
    if (at > 0 && at <= INT8_MAX) map_->groupingKey = int8_t(at);
  }
  CForm::After();
}

bool RunPayOptions(CMapList* map) {
  auto* form = new CImportPayOptions(map);
  return ModalForm(form, CImportPayOptions::kForm, nullptr, nullptr);
}
