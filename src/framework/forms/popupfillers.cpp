// The model's lists in form popups.
#include "framework/forms/popupfillers.h"

#include <string>
#include <vector>

#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xpopup.h"
#include "model/ledgers/currency.h"
#include "model/records/enumfields.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kFirstCustomMethod = 5;
constexpr int16_t kLastCustomMethod = 9;
constexpr int16_t kFirstColourItem = 3;

// Items are added as a blank and then titled, so that no text is read as menu syntax.
void AppendItem(CPopup& popup, const std::string& text) {
  // A Pascal string: the length byte 1, then one space.
  static const unsigned char kBlank[] = {1, ' '};
  popup.PAppendMenu(kBlank);
  Str255 title;
  StdToP(text, title);
  // The blank was added last, so the item count is its number.
  popup.PSetItem(popup.PCountMItems(), title);
}

// The document's currencies' names, sorted by name.
std::vector<std::string> CurrencyNames() {
  std::vector<std::string> names;
  // Without a document the list is empty, and BuildCurrencyPopup then adds no currency items.
  if (!gIFS) return names;
  CSelection* selection = CSelection::New(kOffLedgerFile, "");
  if (!selection) return names;
  auto* record = new COffLedger;
  record->IRecord(selection);
  selection->AllRecords();
  // The sort needs an index on the name; without one the names keep the selection's own order.
  if (selection->IsIndexed(COffLedger::kName))
    selection->SortByKey(selection->KeyNumber(COffLedger::kName), kAscending);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    Str255 kind, name;
    record->RKind(kind);
    // The file also holds records of other kinds; only those marked CUR are currencies.
    if (PToStd(kind) != "CUR") continue;
    record->RName(name);
    names.push_back(PToStd(name));
  }
  // Both objects were made here and are released here, the record first because it was set up on
  // the selection.
  record->Dispose();
  selection->Dispose();
  return names;
}

}  // namespace

void AppendCustomPaymeths(CPopup& popup) {
  // Methods 5 to 9 are added after whatever the popup already holds, so a second call would list
  // them twice.
  for (int16_t method = kFirstCustomMethod; method <= kLastCustomMethod; ++method) {
    Str255 name;
    GetCustomPayMethodName(method, name);
    AppendItem(popup, PToStd(name));
  }
}

void SetPopupColours(CPopup& popup, int16_t table) {
  for (int16_t colour = 1; colour <= 7; ++colour) {
    // Colour 1 goes to item 3 and colour 7 to 3 + 7 - 1 = 9. The popup must already hold items 1
    // and 2: an appended title lands at the end, and only then is that the item that gets the
    // image. With 4 items, colours 1 and 2 retitle items 3 and 4, and colours 3 to 7 are appended
    // as 5 to 9.
    int16_t item = int16_t(kFirstColourItem + colour - 1);
    Str255 name;
    GetColourName(colour, name, table);
    if (item <= popup.PCountMItems())
      popup.PSetItem(item, name);
    else
      AppendItem(popup, PToStd(name));
    popup.PSetItemImage(item, colour_icons[colour - 1]);
  }
  popup.PSetDfltItem(1);
}

void MakeTaxMenu(CPopup& popup, ConstStringPtr separator) {
  if (!gTaxTab) return;
  for (int32_t i = 1; i <= gTaxTab->GetNumItems(); ++i) {
    CTaxRate* rate = gTaxTab->NthRate(i);
    // A skipped rate leaves no gap: in a popup that began empty, if rate 2 is null, rate 3 becomes
    // item 2.
    if (!rate) continue;
    Str255 code, name;
    rate->RCode(code);
    std::string text = PToStd(code);
    // Null means the code alone; an empty separator still adds the name, straight after the code.
    if (separator) {
      rate->RName(name);
      text += PToStd(separator) + PToStd(name);
    }
    AppendItem(popup, text);
  }
}

void BuildCurrencyPopup(CPopup& popup, bool withBase) {
  if (!MultiCurrencyEnabled()) popup.Hide();
  if (withBase) {
    Str255 base;
    BaseCurrency(base);
    AppendItem(popup, PToStd(base));
    // Passed on directly, not through AppendItem, because here the menu syntax is wanted: "(-"
    // makes a disabled dividing line. In a popup that began empty the currencies then start at
    // item 3.
    popup.PAppendMenu("(-");
  }
  for (const std::string& name : CurrencyNames()) AppendItem(popup, name);
}

void SetCurrencyPopup(CPopup& popup, ConstStringPtr code) {
  Str255 base;
  BaseCurrency(base);
  // The first byte is the Pascal length, so 0 means no code; MatchPStrings answers 0 for equal
  // strings.
  if (code[0] == 0 || MatchPStrings(code, base) == 0) {
    popup.PSetDfltItem(1);
    return;
  }
  std::string wanted = PToStd(code);
  for (int16_t n = 1; n <= popup.PCountMItems(); ++n)
    if (popup.MenuItemText(n) == wanted) {
      popup.PSetDfltItem(n);
      return;
    }
  // A code that matches no item's text exactly selects item 1, which GetCurrencyPopup reads back
  // as an empty code.
  popup.PSetDfltItem(1);
}

void GetCurrencyPopup(CPopup& popup, StringPtr code) {
  // Cleared first, so that the early return for item 1 hands back an empty string.
  code[0] = 0;
  if (popup.PGetDfltItem() == 1) return;
  popup.PGetDfItemStr(code);
}

// ---- periods ----

void AppendUnlockedPerNames(CPopup& popup, bool longNames, bool endDates) {
  ::AppendUnlockedPerNames(popup.PeriodPopup(), longNames, endDates);
  // The builder works on the period list; this carries the result to the native control, as in the
  // functions below.
  popup.SyncNative();
}
// The inner call is not recursion: its argument is the popup's period list, whose type picks the
// model's builder of the same name.
void AppendOpenPerNames(CPopup& popup, bool longNames, bool endDates) {
  ::AppendOpenPerNames(popup.PeriodPopup(), longNames, endDates);
  popup.SyncNative();
}
void AppendUnpurgedPerNames(CPopup& popup, bool longNames, bool endDates) {
  ::AppendUnpurgedPerNames(popup.PeriodPopup(), longNames, endDates);
  popup.SyncNative();
}
void AppendOnePeriod(CPopup& popup, tPeriod p) {
  ::AppendOnePeriod(popup.PeriodPopup(), p);
  popup.SyncNative();
}
void AppendIOPerNames(CPopup& popup, int16_t limit) {
  ::AppendIOPerNames(popup.PeriodPopup(), limit);
  popup.SyncNative();
}
void AppendSafePerNames(CPopup& popup, int16_t count) {
  ::AppendSafePerNames(popup.PeriodPopup(), count);
  popup.SyncNative();
}
void AppendYearNames(CPopup& popup) {
  ::AppendYearNames(popup.PeriodPopup());
  popup.SyncNative();
}
void AppendAllPerNames(CPopup& popup) {
  ::AppendAllPerNames(popup.PeriodPopup());
  popup.SyncNative();
}

void RefreshFormPeriodPopups() {
  if (gApplication && gApplication->directors) {
    CList* directors = gApplication->directors;
    for (int32_t i = 1; i <= directors->GetNumItems(); ++i) {
      auto* form = dynamic_cast<CForm*>(static_cast<CObject*>(directors->NthItem(i)));
      // Directors that are not forms fail the cast, and forms with ID 0 are passed over.
      if (!form || form->GetID() == 0) continue;
      for (const CForm::Item& item : form->items) {
        auto* popup = item.kind == kItemPopup ? dynamic_cast<CPopup*>(item.pane) : nullptr;
        // Popups without a period list, or whose list has no period kind, do not depend on the
        // periods and are left alone.
        if (popup && popup->GetPeriodPopup() && popup->GetPeriodPopup()->periodKind != kNoPeriodKind)
          popup->SyncNative();
      }
    }
  }
  // Outside the test above, so the windows are redrawn even when there are no directors to go
  // through.
  if (gDesktop) gDesktop->RefreshWindows();
}
