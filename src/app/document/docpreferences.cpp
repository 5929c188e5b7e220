// The document's Preferences window. Each control kind is a table binding items to their
// place in the copy of the document globals: Before loads every table, After reads every
// table back. The copy goes into the live globals in one journalled operation.
#include "app/document/docpreferences.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "app/shell/appcommands.h"
#include "app/shell/changenotify.h"
#include "app/shell/quillapp.h"
#include "app/document/debtorterms.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "platform/alert.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xtabs.h"
#include "model/ledgers/accounts.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "schema/schema.h"

// Edits a private copy of the document globals and puts it into the live ones only when the form
// is accepted. Setup takes the copy and chooses the panel, Before fills the controls from it,
// ItemHit and ExitTextField keep dependent controls in step, and After reads the controls back,
// checks them and commits. ShowPanel decides what is visible, but hidden controls still hold
// values that After reads. Two actions write to the database at once, whatever becomes of the
// form: applying the debtor terms and registering the stock locations list.
DocPrefsLabelHooks gDocPrefsLabelHooks;
DocPrefsAccountHooks gDocPrefsAccountHooks;

// Each row is an item, its byte in section 4 and whether the box shows the opposite. With {22,
// 150, true} a zero byte 150 ticks box 22, and ticking it stores 0.
const std::vector<DocPrefsCheck> kDocPrefsChecks = {
    {4, 6, false},    {5, 4, false},    {6, 24, false},   {10, 34, false},  {11, 35, false},
    {13, 40, false},  {21, 144, false}, {23, 158, false}, {8, 73, false},   {9, 74, false},
    {12, 39, false},  {14, 41, false},  {22, 150, true},  {32, 29, false},  {73, 152, false},
    {33, 27, false},  {34, 25, false},  {35, 26, false},  {36, 31, false},  {37, 32, false},
    {38, 33, false},  {46, 61, false},  {47, 62, false},  {54, 65, false},  {55, 66, false},
    {57, 64, false},  {62, 44, false},  {63, 42, false},  {65, 177, false}, {70, 18, false},
    {71, 30, false},  {72, 63, false},  {76, 20, false},  {79, 21, false},  {80, 22, false},
    {82, 70, false},  {89, 1, false},   {93, 3, false},   {100, 10, false}, {105, 136, false},
    {125, 100, true}, {127, 148, false}, {128, 157, false}, {155, 11, false}, {159, 82, false},
    {156, 81, false}, {166, 99, false}, {168, 151, false}, {178, 161, false}, {179, 163, false},
    {180, 162, false}, {181, 164, false},
};

// ShowPanel hides these on every panel, after the layers are shown. They are still loaded, so
// their stored settings survive an accepted form.
const std::vector<int16_t> kDocPrefsKeptItems = {4,   5,   6,   8,   9,   10,  11,  12,  13,  18,  19,  20,
                                                  21,  23,  33,  34,  35,  36,  37,  38,  46,  47,  54,  55,
                                                  57,  62,  63,  65,  70,  71,  72,  76,  79,  80,  89,  91,
                                                  100, 105, 127, 128, 129, 130, 131, 155, 159, 166, 178};

// Each row is a menu, the number field it formats and the byte in section 5 that keeps the choice:
// menu 26 formats item 25 and is stored at offset 6.
const std::vector<DocPrefsPadding> kDocPrefsPaddings = {
    {26, 25, 6}, {30, 27, 4}, {60, 59, 2}, {56, 53, 26}, {64, 61, 25},
};

const std::vector<DocPrefsText> kDocPrefsTexts = {
    {25, gtext::kSeqDCR, 11}, {27, gtext::kSeqCR, 11},         {59, gtext::kSeqDI, 11},
    {53, gtext::kSeqON, 11},  {61, gtext::kSeqQU, 11},         {68, gtext::kNextJobNumber, 9},
    {165, gtext::kDefaultJobWIP, 12},
};

namespace {

// A letter's place in this string is its item in menu 169, so the string and the menu must keep
// the same order: C is sixth, the choice that shows item 175.
constexpr char kCountryLetters[] = "NAGEUCXSVMF";
constexpr int16_t kDocPrefsTabs = 1;
constexpr int16_t kOK = 2;
// Section offsets beyond the check boxes.
constexpr uint16_t kSaleRadio1 = 59, kSaleRadio2 = 60;  // section 4
constexpr uint16_t kIncomeBasis = 12, kExpenseBasis = 13;  // section 4
constexpr uint16_t kTaxCycle = 0, kCodePadding = 28, kCountry = 27, kSymbolPlace = 30,
                   kRounding = 34;  // section 5
constexpr uint16_t kDebtorTerms = 6, kInterestDays = 2, kLastPanel = 30;  // section 2
constexpr uint16_t kTaxCycleEnd = 16;  // section 1
constexpr int16_t kApplyTerms = 95;

// The debtor terms of items 85, 86 and 90: radio 85 stores the days negated.
int16_t TermsShown(CXPreferences& form) {
  // Out-of-range days are pulled in: 1200 becomes 999, and with radio 85 set it is returned as
  // -999. Zero has no sign, so 0 days under radio 85 comes back as radio 86 the next time.
  int16_t days = int16_t(std::clamp<int32_t>(form.GetLong(90), 0, 999));
  return form.IsSet(85) ? int16_t(-days) : days;
}

// Every debtor takes the terms shown, once the user agrees; all of them or, when one name
// cannot be locked or read, none.
void ApplyTermsShown(CXPreferences& form) {
  // The terms come from the controls as they stand, not from the copy, and are written before the
  // form is accepted; cancelling it afterwards does not take them back.
  if (!YesNoAlert("", "Are you sure you want to apply these settings to all debtors in the Names file?",
                  nullptr, "Apply to All", "Don't Apply"))
    return;
  int32_t applied = 0;
  switch (ApplyTermsToAllDebtors(TermsShown(form), &applied)) {
    case DebtorTermsResult::kApplied:
      // With no debtor in the file nothing was written, so the document is not marked as changed.
      if (applied == 0) break;
      SetDocumentDirty();
      NotifyFilesChanged({kNameFile});
      break;
    case DebtorTermsResult::kLocked:
      SimpleAlert("Can't update Names", "Another user has exclusive write access to one or more Name records", 2);
      break;
    case DebtorTermsResult::kUnreadable:
      SimpleAlert("Can't update Names", "One or more Name records could not be read or written; no name was changed.", 2);
      break;
  }
}
constexpr uint16_t kDocKind = 62;      // section 2
constexpr uint16_t kDefaultMarkup = 0;  // section 3
constexpr uint16_t kStocktakeActive = 159;  // section 4
constexpr int16_t kMarkup = 161, kWIPAccount = 165, kExtendedCosting = 156;
constexpr int16_t kMultiCurrency = 168, kSerialTracking = 179, kLocationTracking = 180;
// The job items extended job costing enables, and the notes of either state.
constexpr int16_t kExtendedItems[] = {160, 161, 162, 164, 165, 166, 167};
constexpr int16_t kSimpleCostingNote = 157, kExtendedCostingNote = 163;
// What a document of the standard kind does not have: extended job costing with its
// items, the quotes and orders series with its options, and one entry option.
constexpr int16_t kNotInStandardKind[] = {12,  58,  61,  62,  63,  64,  65,  67,  156,
                                          160, 161, 162, 163, 164, 165, 166, 167};
// The three label lists and their headings, shown on the Names panel when the lists exist.
constexpr int16_t kLabelListItems[] = {151, 152, 153, 154, 182, 183};
constexpr int16_t kNamesPanel = 7;
// A panel whose own items are all hidden says why with its note.
struct PanelNote {
  int16_t panel, note;
};
// Each pair is a panel and its note; ShowPanel shows the note only when AnySettingShown finds
// nothing else on that panel.
constexpr PanelNote kPanelNotes[] = {{1, 16}, {6, 132}, {8, 7}};
// Inventory and Lists fields the tracking checks and the locations list use.
constexpr int16_t kInventoryLocation = 5, kInventoryIdentifier = 6;
constexpr int16_t kListID = 4, kListItem = 5, kListComment = 6;
// Where the seven colour names of each table of menu 184 lie in section 6: transactions,
// accounts, names, products, jobs.
constexpr uint16_t kColourGroups[] = {428, 2182, 2042, 2112, 2252};
// The colour fields are every second item from here: 137, 139 and so on to 149.
constexpr int16_t kFirstColourItem = 137;

std::string FieldText(CGlobal& g, tGlobalText field) {
  Str255 text;
  g.Text(6, field, text);
  return PToStd(text);
}

// Items are numbered from 1 and the array from 0. Layer 0 belongs to no single panel, and
// ShowPanel's first pass leaves such items alone.
int16_t LayerOf(CForm& form, int16_t item) { return form.items[size_t(item - 1)].layer; }

void CoachTip(const char* text) {
  if (gFormHooks.displayCoachTipAsync) gFormHooks.displayCoachTipAsync(text, 0);
}

// The records of the table whose text field matches: not empty when value is null.
CSelection* FindText(int16_t table, int16_t field, const char* value) {
  // The caller owns the returned selection and has to dispose of it.
  CSelection* found = CSelection::New(table, "");
  Str255 text;
  StdToP(value ? value : "", text);
  // Null and the empty string differ: null asks for records whose field is filled, an empty string
  // for those whose field is empty.
  found->Search(kSearchNew, field, value ? kRelEqual : kRelNotEqual, text);
  return found;
}

// Without an open database the answer is false, so a check built on it refuses nothing. The result
// is read before the selection is disposed of.
bool AnyRecordWithText(int16_t table, int16_t field, const char* value = nullptr) {
  if (!gIFS) return false;
  CSelection* found = FindText(table, field, value);
  bool any = !found->Empty();
  found->Dispose();
  return any;
}

void WriteListRecord(const char* list, const char* item, const char* comment) {
  CSelection* lists = CSelection::New(kListsFile, "");
  CRecord* record = MakeNativeRecord(kListsFile);
  record->IRecord(lists);
  record->New();
  record->SetText(kListID, std::string_view(list));
  record->SetText(kListItem, std::string_view(item));
  record->SetText(kListComment, std::string_view(comment));
  record->Write();
  record->Dispose();
  lists->Dispose();
}

// Locations are validated against the list "Stock Locations": registered once, with the
// empty location as its first item when it has none.
void RegisterStockLocations() {
  // A read-only user's tick of the box is left standing, but no list is written for it.
  if (!gIFS || UserIsReadOnly()) return;
  CSelection* registered = FindText(kListsFile, kListID, "Lists");
  Str255 name;
  StdToP("Stock Locations", name);
  // The second search narrows the first, so a record counts only when both its list is "Lists" and
  // its item is this name.
  registered->Search(kSearchNarrow, kListItem, kRelEqual, name);
  bool known = !registered->Empty();
  registered->Dispose();
  if (known) return;
  {
    // Both records are written in one operation, so the list is not registered in one step and
    // given its first item in another.
    StSessionTransaction operation(kTransChangePreferences);
    WriteListRecord("Lists", "Stock Locations", "Inventory locations are validated against this list");
    // A list that already has items keeps them as they are; the empty location is added only to a
    // list with none.
    if (!AnyRecordWithText(kListsFile, kListID, "Stock Locations"))
      WriteListRecord("Stock Locations", "", "This is the default location (empty location code)");
  }
  SetDocumentDirty();
  NotifyFilesChanged({kListsFile});
}

}  // namespace

// C is at index 5 and gives 6; B is in range but not in the string and gives 10, the item of M.
// The range test also stops a zero byte, for which strchr would find the string's end and give 12.
int16_t Locale_To_Menu(char letter) {
  if (letter < 'A' || letter > 'X') return 10;
  const char* at = std::strchr(kCountryLetters, letter);
  return at ? int16_t(at - kCountryLetters + 1) : 10;
}

// The inverse of Locale_To_Menu. An unknown stored letter is shown as item 10, so accepting the
// form replaces it with M.
char Menu_To_Locale(int16_t item) {
  return item >= 1 && item <= 11 ? kCountryLetters[item - 1] : 'M';
}

// Any number of months without a radio of its own, such as 4 or 0, falls to radio 120, whose count
// is typed in item 121.
int16_t TaxCycleRadio(int16_t months) {
  switch (months) {
    case 1: return 116;
    case 2: return 117;
    case 3: return 126;
    case 6: return 118;
    default: return 120;
  }
}

CXPreferences::CXPreferences() = default;
CXPreferences::~CXPreferences() = default;

void CXPreferences::Setup(CObject* panel) {
  // The model may be newer than the section bytes, so it is packed into them before they are
  // copied; otherwise the form would show, and later write back, old values.
  gGlobals.ModelToSections();
  copy_ = std::make_unique<CGlobal>();
  std::memcpy(copy_->Stored(), gGlobals.Stored(), kGlobalsAreaBytes);
  if (auto* tabs = dynamic_cast<CTabControl*>(GetPane(kDocPrefsTabs, 0))) {
    tabs->AppendTab("Locale");
    // The fifth tab takes the first three characters of the tax name; an empty name leaves the
    // tab's own title.
    std::string tax = PToStd(gTaxName).substr(0, 3);
    if (!tax.empty()) tabs->SetTabName(5, tax);
  }
  // A caller's panel also locks the form to it: ItemHit then refuses the other tabs. Either source
  // is held to 1 to 9, so a stored 0 opens panel 1.
  if (auto* given = dynamic_cast<DocPrefsPanelRecord*>(panel)) {
    panel_ = std::clamp<int16_t>(given->panel, 1, 9);
    fixedPanel_ = true;
  } else {
    panel_ = std::clamp<int16_t>(copy_->Short(2, kLastPanel), 1, 9);
  }
  Str255 name;
  GetCurrentDocumentName(name, true);
  std::string title = "Preferences for Document “" + PToStd(name) + "”";
  if (window) window->SetTitleString(title.c_str());
}

// Works by successive passes, the later ones overruling the earlier: items are shown by layer
// first, then the exceptions are hidden. Moving a pass up would let hidden items reappear.
void CXPreferences::ShowPanel(int16_t panel, bool settingUp) {
  for (int16_t item = 1; item <= itemCount; ++item) {
    int16_t layer = LayerOf(*this, item);
    if (layer) SetItemVisibility(item, layer == panel);
  }
  // Items 96 and 97 share a place in the logic: radio 86 shows the first and radio 85 the second,
  // on panel 4 only.
  SetItemVisibility(96, panel == 4 && IsSet(86));
  SetItemVisibility(97, panel == 4 && IsSet(85));
  SetItemVisibility(175, panel == 9 && SelectedMenuItem(169) == 6);
  HideItem(kMultiCurrency);
  HideItem(171);
  // The write-off limit is kept but not offered.
  HideItem(106);
  HideItem(107);
  if (panel == 8) ShowJobItems(settingUp);
  if (StandardKind())
    for (int16_t item : kNotInStandardKind) HideItem(item);
  for (int16_t item : kDocPrefsKeptItems) HideItem(item);
  for (int16_t item : kLabelListItems) HideItem(item);
  // The grids replace their placeholders; a list not made leaves its heading hidden too.
  for (size_t n = 0; n < std::size(labelLists_); ++n) {
    if (!labelLists_[n]) continue;
    bool shown = panel == kNamesPanel;
    // A list's heading is the item just before it. Both were hidden by the loop above, so a list
    // that was not made needs no further step.
    SetItemVisibility(int16_t(kDocPrefsLabelListItems[n] - 1), shown);
    if (shown)
      labelLists_[n]->Show();
    else
      labelLists_[n]->Hide();
    SetItemVisibility(kDocPrefsLabelListItems[n], shown);
  }
  // This has to come last, since it judges the panel by what the passes above left visible.
  for (const PanelNote& note : kPanelNotes)
    if (note.panel == panel) SetItemVisibility(note.note, !AnySettingShown(panel, note.note));
}

// Static text does not count, so a panel left with headings alone still gets its note; the note
// itself is skipped so that it cannot hide itself.
bool CXPreferences::AnySettingShown(int16_t panel, int16_t note) {
  for (int16_t item = 1; item <= itemCount; ++item) {
    if (item == note || LayerOf(*this, item) != panel || items[size_t(item - 1)].kind == kItemStaticText) continue;
    if (CPane* pane = GetPane(item, 0); pane && pane->IsVisible()) return true;
  }
  return false;
}

// Reads the copy, so it can be asked only after Setup has made it.
bool CXPreferences::StandardKind() const { return copy_->Short(2, kDocKind) == kStandardDocKind; }

void CXPreferences::ShowJobItems(bool settingUp) {
  // Extended job costing needs the job plug-ins.
  SetItemEnable(kExtendedCosting, gJobsGibbly);
  // With the plug-ins present the box can be changed, so the same code that answers a click sets
  // the dependent items.
  if (gJobsGibbly) {
    ExtendedCostingHit(settingUp);
    return;
  }
  // Without them the stored choice cannot be changed here; only the items belonging to the other
  // way of costing are disabled.
  if (IsSet(kExtendedCosting))
    DisableItem(159);
  else
    for (int16_t item : kExtendedItems) DisableItem(item);
  HideItem(kSimpleCostingNote);
  HideItem(kExtendedCostingNote);
}

// Brings the job items into line with box 156. settingUp is true while the form is being filled,
// when the cursor must not be moved to the account field.
void CXPreferences::ExtendedCostingHit(bool settingUp) {
  bool shown = panel_ == 8;
  if (IsSet(kExtendedCosting)) {
    // Extended costing replaces the simple one and always allocates costs to jobs.
    SetCheck(159, false);
    SetCheck(155, true);
    DisableItem(159);
    HideItem(kSimpleCostingNote);
    SetItemVisibility(kExtendedCostingNote, shown && !StandardKind());
    for (int16_t item : kExtendedItems) EnableItem(item);
    if (!settingUp && shown) GoToField(kWIPAccount);
  } else {
    EnableItem(159);
    HideItem(kExtendedCostingNote);
    SetItemVisibility(kSimpleCostingNote, shown);
    for (int16_t item : kExtendedItems) DisableItem(item);
    // Turning extended costing off empties the account, so turning it on again needs one to be
    // entered before After accepts the form.
    SetFieldString(kWIPAccount, "");
  }
}

// Runs after the click has already changed the box. A change that existing records or an active
// stocktake forbid is undone by setting the box back.
void CXPreferences::TrackingHit(int16_t item) {
  bool on = IsSet(item);
  bool stocktake = copy_->Byte(4, kStocktakeActive) != 0;
  const char* refusal = nullptr;
  if (item == kMultiCurrency) {
    if (!on && AnyRecordWithText(kAccountFile, CAccount::kCurrency)) {
      SetCheck(item, true);
      SimpleAlert("Multicurrency support cannot be turned off", "You have accounts in foreign currencies", 2);
    }
    return;
  }
  // An active stocktake blocks turning serial tracking on, but turning it off is blocked only by
  // inventory records with an identifier. Location tracking is blocked both ways during a
  // stocktake.
  if (item == kSerialTracking) {
    if (on && stocktake)
      refusal = "Stocktake is active. Please complete the stocktake before turning on serial number tracking.";
    else if (!on && AnyRecordWithText(kInventoryFile, kInventoryIdentifier))
      refusal = "There are tracked serials in stock. You must journal them out of stock before you can turn off "
                "serial number tracking";
  } else if (on && stocktake) {
    refusal = "Stocktake mode is active. Please complete the stocktake before turning on location tracking.";
  } else if (!on && stocktake) {
    refusal = "Stocktake mode is active. Please complete the stocktake before turning off location tracking.";
  } else if (!on && AnyRecordWithText(kInventoryFile, kInventoryLocation)) {
    refusal = "There are tracked serials in stock. You must journal them out of stock before you can turn off "
              "location tracking";
  }
  if (refusal) {
    SetCheck(item, !on);
    CoachTip(refusal);
  }
  // The box is read again because a refusal may have set it back: a refused tick registers
  // nothing. After a refused untick the box is on and the call is made, but it adds nothing to a
  // list already registered.
  if (item == kLocationTracking && IsSet(item)) RegisterStockLocations();
}

// Fills only the lists still missing, so a second call makes no duplicates. Without the hook none
// exist and their headings stay hidden.
void CXPreferences::MakeLabelLists() {
  if (!gDocPrefsLabelHooks.makeLabelList) return;
  for (size_t n = 0; n < std::size(labelLists_); ++n)
    if (!labelLists_[n]) labelLists_[n] = gDocPrefsLabelHooks.makeLabelList(this, kDocPrefsLabelListItems[n], *copy_);
}

// Hands the three label list items to the grid hook; other items, or a label item that already has
// its list, take the form's ordinary pane.
CPane* CXPreferences::MakeListPane(int16_t item, int16_t flags) {
  if (gDocPrefsLabelHooks.makeLabelGrid && LabelList(item) == nullptr)
    for (int16_t labels : kDocPrefsLabelListItems)
      if (labels == item) return gDocPrefsLabelHooks.makeLabelGrid(this, item, *copy_);
  return CForm::MakeListPane(item, flags);
}

// Null means either that the item is not a label list or that its list was not made.
CPane* CXPreferences::LabelList(int16_t item) const {
  for (size_t n = 0; n < std::size(labelLists_); ++n)
    if (kDocPrefsLabelListItems[n] == item) return labelLists_[n];
  return nullptr;
}

void CXPreferences::FormatNumber(int16_t number, int16_t menu) {
  int16_t item = SelectedMenuItem(menu);
  Str255 text;
  StdToP(GetFieldString(number), text);
  // Items 1 and 2 mean no padding and pass 0; from 3 on the menu item itself is passed, so item 5
  // passes 5 although After stores it as 3.
  FormatReferenceNumber(text, item >= 3 ? item : 0);
  SetFieldString(number, PToStd(text));
}

// One set of seven fields serves five tables. The names on screen are put into the copy under the
// table they belong to before the new table's are loaded, so switching tables loses no edits.
void CXPreferences::LoadColourNames(int16_t table) {
  auto field = [](int16_t group, int colour) {
    // The group counts from 1: table 2 and colour 3 give 2182 + 30 = 2212.
    return tGlobalText{uint16_t(kColourGroups[group - 1] + colour * 10), 10};
  };
  if (colourTable_ >= 1 && colourTable_ <= 5)
    for (int colour = 0; colour < 7; ++colour)
      copy_->SetText(6, field(colourTable_, colour), GetFieldString(int16_t(kFirstColourItem + 2 * colour)).c_str());
  // A table outside 1 to 5 becomes 0, which empties the fields and keeps the next call from
  // storing them anywhere.
  colourTable_ = table >= 1 && table <= 5 ? table : 0;
  for (int colour = 0; colour < 7; ++colour)
    SetFieldString(int16_t(kFirstColourItem + 2 * colour),
                   colourTable_ ? FieldText(*copy_, field(colourTable_, colour)) : std::string());
}

void CXPreferences::Before(CObject* data) {
  CGlobal& g = *copy_;
  SelectTab(kDocPrefsTabs, panel_);
  for (const DocPrefsCheck& check : kDocPrefsChecks)
    SetCheck(check.item, (g.Byte(4, check.offset) != 0) != check.inverse);
  for (const DocPrefsPadding& padding : kDocPrefsPaddings) {
    // A stored 0 selects item 1 and a stored 3 selects item 5. Item 2 is never selected from a
    // stored value, and After treats it like item 1.
    uint8_t v = g.Byte(5, padding.offset);
    SelectMenuItem(padding.menu, int16_t(v == 0 ? 1 : v + 2));
  }
  for (const DocPrefsText& text : kDocPrefsTexts) {
    SetFieldString(text.item, FieldText(g, text.field));
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(text.item, kItemEditText))) field->SetLengthLimit(size_t(text.limit));
  }
  // If both bytes are set the first one wins and radio 18 is chosen; with neither set it is radio
  // 19.
  SetRadio(g.Byte(4, kSaleRadio1) ? 18 : g.Byte(4, kSaleRadio2) ? 20 : 19);
  SetRadio(g.Byte(4, kIncomeBasis) ? 111 : 110);
  SetRadio(g.Byte(4, kExpenseBasis) ? 114 : 113);
  int16_t cycle = g.Byte(5, kTaxCycle);
  SetRadio(TaxCycleRadio(cycle));
  SetLong(121, cycle);
  // The typed count is open only for cycles without a radio: 4 months selects radio 120 and can be
  // edited, 3 months selects radio 126 and cannot.
  SetItemEnable(121, TaxCycleRadio(cycle) == 120);
  SetDate(119, g.Long(1, kTaxCycleEnd));
  int16_t terms = g.Short(2, kDebtorTerms);
  // The sign picks the radio and the field shows the days without it: -30 gives radio 85 and 30.
  SetRadio(terms < 0 ? 85 : 86);
  SetLong(90, terms < 0 ? -terms : terms);
  SetLong(91, g.Short(2, kInterestDays));
  SetItemEnable(91, IsSet(89));
  // Anything below 5 counts as 5 and selects item 1; 8 selects item 4. After adds the 4 back.
  int16_t codePadding = std::max<int16_t>(g.Byte(5, kCodePadding), 5);
  SelectMenuItem(99, int16_t(codePadding - 4));
  uint8_t rounding = g.Byte(5, kRounding);
  // Values above 2 are shown as the third choice, radio 131; After does not store this group.
  SetRadio(int16_t(129 + std::min<uint8_t>(rounding, 2)));
  SelectMenuItem(169, Locale_To_Menu(char(g.Byte(5, kCountry))));
  SelectMenuItem(174, g.Byte(5, kSymbolPlace) == 2 ? 2 : 1);
  std::string symbol = FieldText(g, gtext::kCurrencySymbol);
  // There is no separate flag for the box: an empty symbol is what unticked means, and After
  // stores an empty one when the box is off.
  SetCheck(170, !symbol.empty());
  SetFieldString(173, symbol);
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(173, kItemEditText))) field->SetLengthLimit(5);
  for (int16_t item : {172, 173, 174}) SetItemEnable(item, IsSet(170));
  for (int colour = 0; colour < 7; ++colour)
    if (auto* field = dynamic_cast<CXEditText*>(GetPane(int16_t(kFirstColourItem + 2 * colour), kItemEditText)))
      field->SetLengthLimit(9);
  // The menu and the loaded table have to agree, or edited names would be shown under the wrong
  // heading.
  SelectMenuItem(184, 1);
  LoadColourNames(1);
  SetFloat(kMarkup, g.Double(3, kDefaultMarkup));
  // ShowPanel settles the job items only on panel 8, so they are settled here for every starting
  // panel. It comes after the texts are loaded, because with the plug-ins and extended costing off
  // it clears the account just filled in.
  ShowJobItems(true);
  // The lists have to exist before ShowPanel, which shows or hides them.
  MakeLabelLists();
  ShowPanel(panel_, true);
  // Applying the terms writes every debtor at once: never for a read-only user or document.
  if (UserIsReadOnly()) {
    DisableItem(kApplyTerms);
    DisableItem(kOK);
  }
  CForm::Before(data);
}

// Returning false refuses to leave the field: for a zero date in item 119, or for an account the
// hook does not accept. A number is formatted first, and only if its menu asks for padding.
bool CXPreferences::ExitTextField(int16_t item) {
  for (const DocPrefsPadding& padding : kDocPrefsPaddings)
    if (padding.number == item && SelectedMenuItem(padding.menu) >= 3) FormatNumber(item, padding.menu);
  if (item == 119 && GetDate(119) == 0) {
    platform::Beep();
    return false;
  }
  if (item == kWIPAccount && gDocPrefsAccountHooks.check)
    if (auto* field = dynamic_cast<CXEditText*>(EditText(item)); field && !gDocPrefsAccountHooks.check(field))
      return false;
  return CForm::ExitTextField(item);
}

void CXPreferences::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  if (item == kWIPAccount && gDocPrefsAccountHooks.complete)
    if (auto* field = dynamic_cast<CXEditText*>(EditText(item))) gDocPrefsAccountHooks.complete(field);
  if (item == kDocPrefsTabs) {
    int16_t chosen = int16_t(SelectedTab(kDocPrefsTabs));
    // The click has already moved the tab, so it is moved back before the alert; panel_ and the
    // visible items have not changed.
    if (fixedPanel_ && chosen != panel_) {
      SelectTab(kDocPrefsTabs, panel_);
      SimpleAlert("", "I can only give you access to the preference panel you requested at this time.", 2);
      return;
    }
    previousPanel_ = panel_;
    panel_ = chosen;
    ShowPanel(panel_);
    return;
  }
  // A number is formatted when its menu changes or the user leaves it, never while typing.
  for (const DocPrefsPadding& padding : kDocPrefsPaddings)
    if (item == padding.menu) {
      FormatNumber(padding.number, padding.menu);
      // While box 32 is ticked menus 26 and 30 make the same choice, so a change in either is
      // copied to the other. Box 73 ties 60 and 64 in the same way.
      if (IsSet(32) && (padding.menu == 26 || padding.menu == 30)) {
        int16_t other = padding.menu == 26 ? 30 : 26;
        SelectMenuItem(other, SelectedMenuItem(padding.menu));
      }
      if (IsSet(73) && (padding.menu == 60 || padding.menu == 64)) {
        int16_t other = padding.menu == 60 ? 64 : 60;
        SelectMenuItem(other, SelectedMenuItem(padding.menu));
      }
      return;
    }
  switch (item) {
    case 34:
      // Box 46 depends on 34, as 47 does on 35 and 72 on 70: unticking the first unticks the
      // second, while ticking it leaves the second alone.
      if (!IsSet(34)) SetCheck(46, false);
      break;
    case 35:
      if (!IsSet(35)) SetCheck(47, false);
      break;
    case 70:
      if (!IsSet(70)) SetCheck(72, false);
      break;
    case 85:
    case 86:
      SetItemVisibility(96, IsSet(86));
      SetItemVisibility(97, IsSet(85));
      GoToField(90);
      break;
    case 89:
      SetItemEnable(91, IsSet(89));
      SetItemEnable(92, IsSet(89));
      if (IsSet(89)) GoToField(91);
      break;
    case 116:
    case 117:
    case 118:
    case 126:
      DisableItem(121);
      break;
    case 120:
      EnableItem(121);
      GoToField(121);
      break;
    case 169:
      SetItemVisibility(175, panel_ == 9 && SelectedMenuItem(169) == 6);
      break;
    case 170:
      for (int16_t each : {172, 173, 174}) SetItemEnable(each, IsSet(170));
      break;
    case 184:
      LoadColourNames(SelectedMenuItem(184));
      break;
    case kExtendedCosting:
      ExtendedCostingHit(false);
      break;
    case kMultiCurrency:
    case kSerialTracking:
    case kLocationTracking:
      TrackingHit(item);
      break;
    case kApplyTerms:
      ApplyTermsShown(*this);
      break;
    case 178:
      SimpleAlert("Takes effect on next open",
                  "Changing this option will take effect the next time the document is opened.", 2);
      break;
    default:
      break;
  }
}

// Gathers everything into the copy first and touches the live globals only at the end, so the
// early return for a missing account leaves the document unchanged.
void CXPreferences::After() {
  CGlobal& g = *copy_;
  // Passing the current table stores its names from the screen, which otherwise reach the copy
  // only when another table is chosen.
  LoadColourNames(colourTable_);
  // A box left as it was keeps its byte as it was, whatever non-zero value that is.
  for (const DocPrefsCheck& check : kDocPrefsChecks)
    if (IsSet(check.item) != ((g.Byte(4, check.offset) != 0) != check.inverse))
      g.SetByte(4, check.offset, uint8_t(IsSet(check.item) != check.inverse ? 1 : 0));
  for (const DocPrefsPadding& padding : kDocPrefsPaddings) {
    int16_t item = SelectedMenuItem(padding.menu);
    // The reverse of the loading rule: item 5 stores 3, items 1 and 2 store 0.
    g.SetByte(5, padding.offset, uint8_t(item <= 2 ? 0 : item - 2));
  }
  for (const DocPrefsText& text : kDocPrefsTexts) g.SetText(6, text.field, GetFieldString(text.item).c_str());
  if (gDocPrefsLabelHooks.readLabelList)
    for (size_t n = 0; n < std::size(labelLists_); ++n)
      if (labelLists_[n]) gDocPrefsLabelHooks.readLabelList(this, kDocPrefsLabelListItems[n], g);
  g.SetByte(4, kIncomeBasis, IsSet(111) ? 1 : 0);
  g.SetByte(4, kExpenseBasis, IsSet(114) ? 1 : 0);
  // A typed count is held to 1 to 30, so 0 becomes 1 and 45 becomes 30. A typed 3 is stored like
  // radio 126 and shows as that radio next time.
  int16_t cycle = IsSet(116) ? 1 : IsSet(117) ? 2 : IsSet(126) ? 3 : IsSet(118) ? 6
                                                                  : int16_t(std::clamp<int32_t>(GetLong(121), 1, 30));
  g.SetByte(5, kTaxCycle, uint8_t(cycle));
  // An empty date leaves the stored one in place instead of writing 0.
  if (GetDate(119) != 0) g.SetLong(1, kTaxCycleEnd, GetDate(119));
  g.SetShort(2, kDebtorTerms, TermsShown(*this));
  // The kept radio groups (18 to 20, 129 to 131) and the days of item 91 are never shown:
  // the copy keeps their values exactly as they were.
  g.SetByte(5, kCodePadding, uint8_t(SelectedMenuItem(99) + 4));
  g.SetByte(5, kCountry, uint8_t(Menu_To_Locale(SelectedMenuItem(169))));
  g.SetByte(5, kSymbolPlace, uint8_t(SelectedMenuItem(174)));
  g.SetText(6, gtext::kCurrencySymbol, IsSet(170) ? GetFieldString(173).c_str() : "");
  g.SetDouble(3, kDefaultMarkup, GetFloat(kMarkup));
  // A document of the standard kind does not show the account, so cannot be asked for it.
  if (g.Byte(4, 81) && !StandardKind() && GetFieldString(kWIPAccount).empty()) {
    // A form locked to one panel cannot be moved to the job panel, so there the tab is left where
    // it is.
    if (!fixedPanel_ && panel_ != 8) {
      SelectTab(kDocPrefsTabs, 8);
      previousPanel_ = panel_;
      panel_ = 8;
      ShowPanel(panel_);
    }
    GoToField(kWIPAccount);
    CoachTip("A default work-in-progress control account is required");
    valid = 0;  // after the move to the field, which checks the form again
    return;
  }
  // Kept so that the next opening without a requested panel starts here; it is set only once the
  // check above has passed.
  g.SetShort(2, kLastPanel, panel_);
  {
    StSessionTransaction operation(kTransChangePreferences);
    // The whole area is replaced, including settings the window does not show, which return as
    // they were when Setup copied them.
    std::memcpy(gGlobals.Stored(), g.Stored(), kGlobalsAreaBytes);
    // The model has to take the new bytes before the write: the session's journal hook packs the
    // model into the sections, and an old model would put the former settings back over the new
    // ones.
    gGlobals.SectionsToModel();
    CSession::WriteGlobals(kDocGlobalsArea);
  }
  SetDocumentDirty();
  // The country may have changed with the new globals, so the program is localised only after they
  // are live.
  Localise();
  CForm::After();
}

void CXPreferences::GetHelpKeywords(StringPtr out) { StdToP("Document Preferences", out); }

bool OpenDocumentPreferences(const int16_t* panel) {
  DocPrefsPanelRecord record;
  if (panel) record.panel = *panel;
  // The record lives on this stack frame and is read by Setup while the modal form runs. Without a
  // panel null is passed, which leaves all the tabs open to the user.
  return ModalForm(new CXPreferences, CXPreferences::kForm, panel ? &record : nullptr, nullptr);
}
