// The sort dialog and its key pane. A key's field number is the one the available list gave
// it: a Transaction field offered for detail lines carries 0x4000 and is handed to the
// selection's multi-field sort negated, which reads a negative field as the parent's.
#include "lists/sortform.h"

#include <algorithm>
#include <cairo.h>
#include <string>

#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qsview.h"
#include "framework/forms/modal.h"
#include "framework/views/appimages.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "lists/fieldlist.h"
#include "schema/schema.h"

// ---- CSortFieldList ----

void CSortFieldList::DrawCell(int32_t row, int16_t, const LongRect& rect, char) {
  Str255 text;
  GetText(row, 0, text);
  // An empty text has no last byte: text[text[0]] below would read the length byte itself.
  if (text[0] == 0) return;
  // The direction is the last byte of the P-string: a four-letter name has length 5 and its
  // direction in text[5]. A byte other than kAscendingByte gets the descending icon.
  const bool ascending = uint8_t(text[text[0]]) == kAscendingByte;
  if (cairo_t* cr = GetContext()) {
    const std::string name = "ICON" + std::to_string(ascending ? kAscendingIcon : kDescendingIcon);
    if (cairo_surface_t* icon = AppImageSurface(name.c_str())) {
      const int h = cairo_image_surface_get_height(icon);
      cairo_save(cr);
      cairo_rectangle(cr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
      cairo_clip(cr);
      cairo_set_source_surface(cr, icon, rect.left, rect.top + (rect.bottom - rect.top - h) / 2);
      cairo_paint(cr);
      cairo_restore(cr);
      cairo_surface_destroy(icon);
    }
  }
  // The name without its direction byte.
  LongRect inner{rect.top, rect.left + 20, rect.bottom, rect.right - 2};
  // In a cell 22 wide or less the insets leave no room, and the name is left out.
  if (inner.right > inner.left)
    WriteText(reinterpret_cast<const char*>(text) + 1, int16_t(text[0] - 1), &inner, 'L');
}

// ---- CSortForm ----

namespace {

constexpr int32_t kTransactionMark = CFieldList::kTransactionFieldOffset;

// Builds a pane of the given class in the item's scroll pane and installs it in the form under
// that item. The pane disposes of its list when it is disposed of itself, so a list must not be
// given to two panes.
template <class Pane>
Pane* MakeStringPane(CForm& form, int16_t item, CStringList* list) {
  CScrollPane* scroll = form.GetScrollPane(item);
  auto* pane = new Pane;
  pane->font = kLargeListFont;
  pane->IStringListPane(scroll, &form, 0, list, item);
  form.InstallNewListPane(item, pane);
  return pane;
}

}  // namespace

// Also answers -1 for a null pane and for a row past the pane's end, so a caller that has ruled
// out -1 can add 1 and use the result as a list position.
int32_t CSortForm::HighlightedRow(CStringListPane* pane) {
  if (!pane) return -1;
  const int32_t row = pane->GetSelect(1);
  return row >= 0 && row < pane->rows ? row : -1;
}

void CSortForm::Before(CObject* data) {
  // Data that is not a selection gives null here: both lists then start empty and After sorts
  // nothing.
  selection = dynamic_cast<CSelection*>(data);
  auto* available = new CFieldList;
  available->IFieldList();
  auto byName = [](CStringList& list, int32_t a, int32_t b) {
    Str255 x, y;
    // Sort hands over positions from 0, GetString takes them from 1.
    list.GetString(a + 1, x);
    list.GetString(b + 1, y);
    return int(MatchPStrings(x, y));
  };
  if (selection) {
    const int16_t table = selection->FileNum();
    available->GetSchemaFieldList(table);
    available->Sort(byName);
    if (table == kDetailFile) {
      // The transaction's fields follow, sorted among themselves. Its field 0 cannot be
      // handed on negated (-0 would name the line's own field 0), so it is not offered.
      auto* parent = new CFieldList;
      parent->IFieldList();
      parent->GetSchemaFieldList(CFieldList::kMarkOffset | kTransactionFile);
      parent->Sort(byName);
      for (int32_t n = 1; n <= parent->Count(); ++n) {
        // Field 0 with the mark added is the mark alone.
        if (parent->GetNumber(n) == kTransactionMark) continue;
        Str255 name;
        parent->GetString(n, name);
        available->AddField(name, parent->GetNumber(n));
      }
      parent->Dispose();
    }
  }
  auto* chosen = new CFieldList;
  chosen->IFieldList();
  fields = MakeStringPane<CStringListPane>(*this, kFieldsItem, available);
  keys = MakeStringPane<CSortFieldList>(*this, kKeysItem, chosen);
  CForm::Before(data);
  ShowDirection();
}

void CSortForm::AddKey() {
  const int32_t row = HighlightedRow(fields);
  // The limit is tested here as well as in ValidityCheck, because a double click in the field list
  // gets here without the Add button.
  if (row < 0 || keys->List()->Count() >= kMaxKeys) return;
  auto* available = static_cast<CFieldList*>(fields->List());
  Str255 name;
  available->GetString(row + 1, name);
  if (name[0] == 255) name[0] = 254;  // room for the direction byte
  // The length is raised first and then used as the index: a name of length 4 becomes length 5
  // with the direction in name[5]. At length 255 the increment would wrap to 0, hence the cut
  // above.
  name[++name[0]] = CSortFieldList::kAscendingByte;
  static_cast<CFieldList*>(keys->List())->AddField(name, available->GetNumber(row + 1));
  keys->ChangedListSize();
  // ChangedListSize has just set rows to the new count and cleared the highlight, so the new key,
  // now the last row, must be selected after it and not before.
  keys->SetSelect(keys->rows - 1, false, true);
  keys->ScrollToSelection();
  ValidityCheck();
}

void CSortForm::RemoveKey() {
  const int32_t row = HighlightedRow(keys);
  if (row < 0) return;
  keys->List()->DeleteString(row + 1);
  // This also clears the highlight, so after a removal no key is chosen and the next ValidityCheck
  // disables the Remove and direction items.
  keys->ChangedListSize();
}

void CSortForm::SetDirection(uint8_t direction) {
  const int32_t row = HighlightedRow(keys);
  if (row < 0) return;
  CString* key = keys->List()->StringAt(row + 1);
  Str255 text;
  key->GetString(text);
  if (text[0] == 0) return;
  // Overwrites the direction byte in a copy of the text, which then goes back into the same item,
  // so the key keeps its place in the list.
  text[text[0]] = direction;
  key->SetString(text);
  keys->Refresh();
}

void CSortForm::ShowDirection() {
  const int32_t row = HighlightedRow(keys);
  // With no key highlighted the radio buttons stay as they were.
  if (row < 0) return;
  Str255 text;
  keys->List()->GetString(row + 1, text);
  SetRadio(text[0] > 0 && uint8_t(text[text[0]]) != CSortFieldList::kAscendingByte ? kDescendingItem
                                                                                   : kAscendingItem);
}

void CSortForm::ItemHit(int16_t item) {
  // The click count stays as the last click left it: a list's later notice (a row chosen by
  // typing) must not be read as the same double click again.
  const bool doubleClick = gClicks >= 2;
  if (item == kFieldsItem || item == kKeysItem) gClicks = 0;
  switch (item) {
    case kAddItem:
      AddKey();
      break;
    case kFieldsItem:
      if (doubleClick) AddKey();
      break;
    case kRemoveItem:
      RemoveKey();
      break;
    case kAscendingItem:
      SetDirection(CSortFieldList::kAscendingByte);
      break;
    case kDescendingItem:
      SetDirection(CSortFieldList::kDescendingByte);
      break;
    default:
      break;
  }
  CForm::ItemHit(item);
  // Comes last, so the radio buttons match the key that is highlighted once the add, removal or
  // click has been dealt with.
  ShowDirection();
}

void CSortForm::ValidityCheck() {
  // The pane pointers are null until Before has made them, which counts as no keys and no
  // highlight.
  const int32_t count = keys ? keys->List()->Count() : 0;
  const bool keyChosen = HighlightedRow(keys) >= 0;
  SetItemEnable(kRemoveItem, keyChosen);
  SetItemEnable(kAscendingItem, keyChosen);
  SetItemEnable(kDescendingItem, keyChosen);
  SetItemEnable(kAddItem, HighlightedRow(fields) >= 0 && count < kMaxKeys);
  SetItemEnable(kSortItem, count > 0);
  // One key is enough for the form to be valid, whether or not a row is highlighted.
  valid = count > 0;
}

void CSortForm::After() {
  int16_t numbers[kMaxKeys];
  tDirection directions[kMaxKeys];
  const auto* chosen = keys ? static_cast<CFieldList*>(keys->List()) : nullptr;
  const int16_t count = int16_t(chosen ? std::min(chosen->Count(), kMaxKeys) : 0);
  // Fills two parallel arrays in the order of the rows, so entry i of both belongs to the key in
  // row i.
  for (int16_t i = 0; i < count; ++i) {
    const int32_t number = chosen->GetNumber(i + 1);
    // A field numbered 0x4003 loses the mark and is passed as -3; an unmarked 5 is passed as 5.
    numbers[i] = int16_t(number & kTransactionMark ? -(number & ~kTransactionMark) : number);
    Str255 text;
    chosen->GetString(i + 1, text);
    directions[i] = text[0] > 0 && uint8_t(text[text[0]]) == CSortFieldList::kAscendingByte ? kAscending : kDescending;
  }
  // Hidden first, so the dialog is off the screen while the sort runs.
  if (window) window->Hide();
  if (selection && count > 0) selection->VSortByField(int16_t(-count), numbers, directions);
  closingCommand = kShowUnsortedCommand;
  CForm::After();
}

bool RunSortForm(CSelection* selection, CBureaucrat* caller) {
  return ModalForm(new CSortForm, CSortForm::kForm, selection, caller);
}
