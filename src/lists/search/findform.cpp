// The simple find dialog and its replace mode. The choice of field, relation and value is
// written as a search formula in which every value is a literal the lexer reads back whole
// (TextLiteral): a quote typed into the value ends nothing, so the text searched for is
// exactly the text typed. The dialog reads its last formula back through GetToken.
#include "lists/search/findform.h"

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/popupfillers.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "framework/forms/xwindow.h"
#include "framework/views/canvas.h"
#include "lists/listwindows.h"
#include "lists/search/dosearch.h"
#include "lists/search/gettoken.h"
#include "lists/search/replace.h"
#include "model/records/enumfields.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "parser/textliteral.h"
#include "schema/schema.h"

// Turns the choices made in a form into formula text and hands that text to the search or replace
// engine. IForm settles the mode, Before fills the pop-ups and restores the last formula or picks
// a default field, and ChooseField records in relationItem and valueItem which pair of controls is
// live. BuildSearchArg and ReadPreviousSearch both switch on that pair, one writing the formula
// and the other parsing it, so a change to one usually needs its mirror in the other. After
// searches a working copy, so the caller's selection changes only once the search has succeeded.
CSelection* CFindForm::stuffedConstraintSel = nullptr;
// Find sets this before opening a dialog and returns its negation, so After has to clear it for
// the caller to learn that the dialog was accepted and not cancelled.
bool CFindForm::virgin = false;

namespace {

// Applied both when a value is written and when it is read back. The cut comes before the "@"
// marks are added, so they do not count towards the 31.
constexpr int16_t kMaxTextValue = 31;
// Numbers are written and parsed with this same format, so a value put into a formula reads back
// as the same number.
constexpr int16_t kNoThousandsFormat = 16;
constexpr int16_t kAmountFormat = 12;
// ChooseField sets this bit in the text field's mode for character-code fields and clears it for
// the others, since they share one edit control.
constexpr uint32_t kCodeEntryBit = 1u << 4;
// Counts from 1 into kOrderRelations, where the third entry is "<"; reordering that table means
// changing this too.
constexpr int16_t kStampLessItem = 3;
// Beside its widest item a pop-up button needs room for its padding, arrow and border.
constexpr int32_t kPopupChrome = 40;
constexpr float kPopupTextSize = 11;
// The row's gap between field, relation and value, and from the value to the window's edge.
constexpr int32_t kRowGap = 14;
constexpr int32_t kEdgeGap = 20;

// The relation of each item of the relation pop-ups, as the formula writes it.
const char* const kTextRelations[] = {"=", "=", "=", "<>", "<>", "<", ">", "<=", ">="};
// Indexed by menu item minus one, so the order must match the items of the date, number and stamp
// pop-ups. RelationText and FindRelopItem both have the length 6 written in.
const char* const kOrderRelations[] = {"=", "<>", "<", "<=", ">", ">="};
const char* const kEqualityRelations[] = {"=", "<>"};

// ChooseField hides controls by walking this list and the next one. A control left out would stay
// on screen whatever field is chosen.
const int16_t kValueItems[] = {CFindForm::kTextValueItem,   CFindForm::kNumberValueItem, CFindForm::kDateValueItem,
                               CFindForm::kColourValueItem, CFindForm::kYesNoValueItem,  CFindForm::kPeriodValueItem,
                               CFindForm::kEnumValueItem};
const int16_t kRelationItems[] = {CFindForm::kRelationTextItem, CFindForm::kTextRelationItem,
                                  CFindForm::kDateRelationItem, CFindForm::kNumberRelationItem,
                                  CFindForm::kIsRelationItem,   CFindForm::kStampRelationItem};

// A field the dialog can offer: named, and of a type it has controls for.
bool HasControls(const tFieldSchema& schema) {
  // Names are Pascal strings: the first byte is the length, so a zero there means an unnamed
  // field.
  return schema.name != nullptr && schema.name[0] > 0 && schema.type != kChar && schema.type != kBinary;
}

// The secret test comes before the HaveGodMode test, so that mode reveals hidden fields but not
// secret ones.
bool OfferedInFind(const tFieldSchema& schema) {
  if (!HasControls(schema) || IsSecretField(schema)) return false;
  return HaveGodMode() || (schema.flags & kFieldHidden) == 0;
}

// Stricter than OfferedInFind: hidden and secret fields are refused even with HaveGodMode. Without
// that mode a field must also be flagged as user data and not be marked kFieldReplaceNotListed.
bool Replaceable(const tFieldSchema& schema) {
  if (!HasControls(schema) || (schema.flags & (kFieldSecret | kFieldHidden)) != 0) return false;
  if (HaveGodMode()) return true;
  return (schema.flags & (kFieldUserData | kFieldCheckedUserData)) != 0 &&
         (schema.flags & kFieldReplaceNotListed) == 0;
}

bool HasPopupItem(CPopup& popup, const std::string& title) {
  for (int16_t n = 1; n <= popup.PCountMItems(); ++n)
    if (popup.MenuItemText(n) == title) return true;
  return false;
}

// A title already in the menu is skipped, because a choice is resolved by its name alone and two
// equal items could not be told apart.
void AppendItem(CPopup& popup, ConstStringPtr name) {
  const std::string title = PToStd(name);
  if (HasPopupItem(popup, title)) return;
  // Each item goes in whole: a name never holds the menu's separator.
  popup.PAppendMenu(title.c_str());
}

// Compares with MatchPStrings, as the sort does, whereas HasPopupItem wants the strings identical.
// Items count from 1, which leaves 0 free to mean that there is no such title.
int16_t ItemOfTitle(CPopup& popup, const std::string& title) {
  for (int16_t n = 1; n <= popup.PCountMItems(); ++n) {
    Str255 a, b;
    StdToP(popup.MenuItemText(n), a);
    StdToP(title, b);
    if (MatchPStrings(a, b) == 0) return n;
  }
  return 0;
}

// Falls back to "=" for an item out of range and for the fixed text control, which has no items.
// In the text pop-up item 2 (contains) also gives "="; the "@" marks in the value make the
// difference.
std::string RelationText(int16_t control, int16_t item) {
  switch (control) {
    case CFindForm::kTextRelationItem:
      return item >= 1 && item <= 9 ? kTextRelations[item - 1] : "=";
    case CFindForm::kDateRelationItem:
    case CFindForm::kNumberRelationItem:
    case CFindForm::kStampRelationItem:
      return item >= 1 && item <= 6 ? kOrderRelations[item - 1] : "=";
    case CFindForm::kIsRelationItem:
      return item >= 1 && item <= 2 ? kEqualityRelations[item - 1] : "=";
    default:
      return "=";
  }
}

// Widens the pop-up to show its widest item whole; it never narrows below the template.
void WidenToItems(CPopup& popup) {
  MCanvas measure;
  measure.CanvasCreateFont(gSystemFontName, kPopupTextSize, 0);
  int32_t widest = 0;
  for (int16_t n = 1; n <= popup.PCountMItems(); ++n) {
    const std::string title = popup.MenuItemText(n);
    // Separators take no part in the width.
    if (title.empty() || title == "-" || title == "(-") continue;
    widest = std::max(widest, int32_t(std::ceil(measure.XTextWidth(title.data(), 0, int16_t(std::min<size_t>(title.size(), 255))))));
  }
  LongRect frame;
  popup.GetFrame(frame);
  const int32_t needed = widest + kPopupChrome;
  // ChangeSize is given the growth, not the new size. With a widest item of 100 the button needs
  // 140, so one 120 wide grows by 20.
  if (needed > frame.right - frame.left) popup.ChangeSize(LongRect{0, 0, 0, needed - (frame.right - frame.left)}, true);
}

// The pane's frame in the window's content.
LongRect FrameOf(CPane* pane) {
  // A missing pane yields an all-zero frame, which lets the layout take maxima over controls
  // without testing each for null.
  LongRect frame{};
  if (pane == nullptr) return frame;
  pane->GetFrame(frame);
  pane->FrameToWindR(frame);
  return frame;
}

// Moves the pane right so that its left edge is at least `left`.
void MoveRightTo(CPane* pane, int32_t left) {
  // Moves in one direction only, so laying the row out again leaves panes that are already far
  // enough right where they are.
  const LongRect frame = FrameOf(pane);
  if (pane != nullptr && frame.left < left) pane->Offset(left - frame.left, 0, true);
}

// Places the relation and value controls after the field pop-up, as wide as their items
// made them, and widens the window when the row reaches past it.
void LayOutFindRow(CFindForm& form) {
  // Every relation control starts after the field pop-up and every value control after the
  // widest relation control, so that the row stays put whichever pair shows.
  const int32_t relationLeft = FrameOf(form.GetPane(CFindForm::kFieldItem)).right + kRowGap;
  // The field pop-up must have its final width by now, as its right edge fixes where the relation
  // controls start.
  for (int16_t item : kRelationItems) MoveRightTo(form.GetPane(item), relationLeft);
  if (form.xwindow == nullptr) return;
  LongRect interior;
  form.xwindow->GetInterior(interior);
  const int32_t width = interior.right - interior.left;
  int32_t valueRight = 0;
  if (form.ReplaceMode()) {
    // Only "to" shows: the value follows it, a typed one as wide as the row allows.
    const int32_t left = FrameOf(form.GetPane(CFindForm::kRelationTextItem)).right + kRowGap;
    for (int16_t item : kValueItems) {
      CPane* pane = form.GetPane(item);
      if (pane == nullptr) continue;
      const LongRect frame = FrameOf(pane);
      // Moves either way, unlike MoveRightTo, because the value has to close up to the word "to"
      // when the relation pop-ups are hidden.
      if (frame.left != left) pane->Offset(left - frame.left, 0, true);
      const bool typed = item == CFindForm::kTextValueItem || item == CFindForm::kNumberValueItem ||
                         item == CFindForm::kDateValueItem;
      // In a window 500 wide with the value starting at 200, the room is 500 - 20 - 200 = 280, so
      // a typed value 150 wide grows by 130.
      const int32_t room = width - kEdgeGap - left, wide = frame.right - frame.left;
      if (typed && wide < room) pane->ChangeSize(LongRect{0, 0, 0, room - wide}, true);
      valueRight = std::max(valueRight, FrameOf(pane).right);
    }
  } else {
    int32_t valueLeft = 0;
    for (int16_t item : kRelationItems) valueLeft = std::max(valueLeft, FrameOf(form.GetPane(item)).right + kRowGap);
    for (int16_t item : kValueItems) {
      MoveRightTo(form.GetPane(item), valueLeft);
      valueRight = std::max(valueRight, FrameOf(form.GetPane(item)).right);
    }
  }
  // The window grows to hold the row, about its centre as it was placed; its buttons keep to
  // the right edge, the rule and the texts stretch with it.
  const int32_t grow = valueRight + kEdgeGap - width;
  if (grow <= 0) return;
  LongPoint at{0, 0};
  form.xwindow->LocalToGlobal(at);
  form.xwindow->ChangeSize(width + grow, interior.bottom - interior.top);
  form.xwindow->Move(at.h - grow / 2, at.v);
}

std::string FoundTip(int32_t count, bool filtered) {
  if (count == 1) return "Found one record";
  std::string tip = "Found " + std::to_string(count) + " records";
  if (filtered) tip += " (more may be excluded by the selected filter)";
  return tip;
}

}  // namespace

// A detail line looks up to its transaction, while the other tables look down to their main
// subfile. FillFieldPopup and GetFileAndFieldFromPopup rely on the same answer.
int16_t FindRelatedTable(int16_t table) {
  return table == kDetailFile ? kTransactionFile : GetMainSubfileForFile(table);
}

// Compares the codes MatchRelop gives, not the spelling, and the first matching item wins. For
// text, a plain table search for "=" would stop at item 1 (begins with), which is why it is
// answered beforehand with kIs.
int16_t FindRelopItem(int16_t relationControl, int16_t relation) {
  auto find = [&](const char* const* table, int16_t count) -> int16_t {
    for (int16_t i = 0; i < count; ++i) {
      Str255 text;
      StdToP(table[i], text);
      if (MatchRelop(text) == relation) return int16_t(i + 1);
    }
    return 0;
  };
  switch (relationControl) {
    case CFindForm::kTextRelationItem: {
      // "=" reads as "is" and "<>" as "is not"; the "@" forms are told apart by the value.
      if (relation == kRelEqual) return CFindForm::kIs;
      if (relation == kRelNotEqual) return CFindForm::kIsNot;
      return find(kTextRelations, 9);
    }
    case CFindForm::kDateRelationItem:
    case CFindForm::kNumberRelationItem:
    case CFindForm::kStampRelationItem:
      return find(kOrderRelations, 6);
    case CFindForm::kIsRelationItem:
      return find(kEqualityRelations, 2);
    default:
      return 0;
  }
}

// Reads the menu into a list, sorts it between separators and rebuilds it. Item numbers change, so
// the chosen item is remembered by title and looked up again afterwards.
void SortMenuSections(CPopup& popup) {
  std::vector<std::string> items;
  for (int16_t n = 1; n <= popup.PCountMItems(); ++n) {
    Str255 title;
    popup.PGetItem(n, title);
    items.push_back(PToStd(title));
  }
  auto byTitle = [](const std::string& a, const std::string& b) {
    Str255 x, y;
    StdToP(a, x);
    StdToP(b, y);
    return MatchPStrings(x, y) < 0;
  };
  // For B, A, separator, D, C the first pass sorts items 0 to 1, then start jumps past the
  // separator to 3 and the second pass sorts 3 to 4. Separators keep their places.
  for (size_t start = 0; start < items.size();) {
    size_t end = start;
    while (end < items.size() && items[end] != "(-") ++end;
    std::stable_sort(items.begin() + std::ptrdiff_t(start), items.begin() + std::ptrdiff_t(end), byTitle);
    start = end + 1;
  }
  // Must be read before PDelAllItems empties the menu.
  const int16_t chosen = popup.PGetDfltItem();
  Str255 chosenTitle = {0};
  if (chosen > 0) popup.PGetItem(chosen, chosenTitle);
  popup.PDelAllItems();
  for (const std::string& item : items) popup.PAppendMenu(item.c_str());
  if (chosen > 0) popup.PSetDfltItem(ItemOfTitle(popup, PToStd(chosenTitle)));
}

void SearchableFieldsToMenu(int32_t table, CPopup& popup, bool) {
  const int16_t file = int16_t(table & 0x3FFFFFFF);
  if (file < 0 || file >= gSchema8.tableCount) return;
  const tFileSchema& schema = gSchema8.tables[file];
  // Starts at 1, so field 0 is not offered.
  for (int16_t f = 1; f < schema.fieldCount; ++f)
    if (OfferedInFind(schema.fields[f])) AppendItem(popup, schema.fields[f].name);
  SortMenuSections(popup);
}

// Edits the text in place, and every early return leaves it as it was. The text must be exactly
// three tokens: Name ^ "abc" becomes Name = "@abc@", but with anything after the quoted value it
// stays unchanged.
void TranslateIfIsContainsSearch(StringPtr text) {
  Str255 word, op, value;
  int16_t position = 1;
  if (GetToken(text, word, 255, &position, false) != kTokenWord) return;
  if (GetToken(text, op, 255, &position, false) != kTokenWord || PToStd(op) != "^") return;
  if (GetToken(text, value, 255, &position, false) != kTokenQuoted) return;
  Str255 rest;
  if (GetToken(text, rest, 255, &position, false) != kTokenNone) return;
  const std::string literal = TextLiteral("@" + PToStd(value) + "@");
  if (literal.empty()) return;
  StdToP(PToStd(word) + " = " + literal, text);
}

// ---- The dialog ---------------------------------------------------------------------------

CBureaucrat* CFindForm::ReplaceMarker() { return reinterpret_cast<CBureaucrat*>(~uintptr_t(0)); }

// The marker is not a real object, so it is swapped for null before the base class receives it.
// The mode is set first because Before and the methods it calls depend on it.
bool CFindForm::IForm(int16_t id, CObject* data, CBureaucrat* supervisor) {
  if (supervisor == ReplaceMarker()) {
    replaceMode = true;
    supervisor = nullptr;
  }
  return CForm::IForm(id, data, supervisor);
}

CPopup* CFindForm::Popup(int16_t item) { return static_cast<CPopup*>(GetPane(item, kItemPopup)); }


void CFindForm::FillFieldPopup() {
  CPopup& fields = *Popup(kFieldItem);
  const int16_t table = selection->FileNum();
  if (replaceMode) {
    const tFileSchema& schema = gSchema8.tables[table];
    // Replacing starts at field 4 where finding starts at 1, so the first four fields cannot be
    // overwritten from here. Related tables are left out, since After passes DoReplace a field
    // number without a table.
    for (int16_t f = 4; f < schema.fieldCount; ++f)
      if (Replaceable(schema.fields[f])) AppendItem(fields, schema.fields[f].name);
    SortMenuSections(fields);
    return;
  }
  SearchableFieldsToMenu(table, fields, false);
  const int16_t related = FindRelatedTable(table);
  if (related >= 0) {
    const tFileSchema& schema = gSchema8.tables[related];
    for (int16_t f = 1; f < schema.fieldCount; ++f) {
      const tFieldSchema& field = schema.fields[f];
      if (!OfferedInFind(field)) continue;
      // A child's fields are named with their table and a "."; a transaction's fields
      // offered with a detail line's are bare.
      const bool dotted = std::memchr(field.name + 1, '.', field.name[0]) != nullptr;
      // The dot decides ownership here, and GetFileAndFieldFromPopup applies the same rule in
      // reverse. Offering an undotted child field would make its name resolve to the main table.
      if (table != kDetailFile && !dotted) continue;
      AppendItem(fields, field.name);
    }
    // The related names were appended after the first sort, so the sections are sorted again to
    // merge them in.
    SortMenuSections(fields);
  }
}

// Recovers the table from the shape of the name, as the menu keeps nothing but titles. With no
// choice made, the outputs are the selection's own table and -1.
bool CFindForm::GetFileAndFieldFromPopup(int16_t* table, int16_t* field) {
  const std::string name = SelectedMenuItemStr(kFieldItem);
  *table = selection->FileNum();
  *field = -1;
  if (name.empty()) return false;
  const bool dotted = name.find('.') != std::string::npos;
  const int16_t related = FindRelatedTable(*table);
  // A dotted name belongs to the child table, except from a detail selection, where the dotted
  // names are its own and a bare one belongs to the transaction.
  if (related >= 0 && ((*table != kDetailFile && dotted) || (*table == kDetailFile && !dotted))) *table = related;
  Str255 p;
  StdToP(name, p);
  *field = FindFieldNum(*table, p);
  return *field >= 0;
}

// Sets relationItem and valueItem from the field's type, then shows that pair and hides the rest.
// It must run after each change of field, or BuildSearchArg would read the controls of the
// previous one. If no field resolves, the old pair stays.
void CFindForm::ChooseField() {
  int16_t table = 0, field = 0;
  if (!GetFileAndFieldFromPopup(&table, &field)) return;
  const tFieldSchema& schema = gSchema8.tables[table].fields[field];
  switch (schema.type) {
    case kString:
      relationItem = kTextRelationItem, valueItem = kTextValueItem;
      break;
    case kDate:
      relationItem = kDateRelationItem, valueItem = kDateValueItem;
      break;
    case kTime:
      relationItem = kStampRelationItem, valueItem = kDateValueItem;
      break;
    case kBoolean:
      relationItem = kRelationTextItem, valueItem = kYesNoValueItem;
      break;
    // Character codes are ordered like numbers but typed as text, hence the mixed pair; the code
    // entry bit below is set for this combination.
    case kCharLong:
    case kCharShort:
      relationItem = kNumberRelationItem, valueItem = kTextValueItem;
      break;
    case kLong:
    case kShort:
    case kByte:
    case kDecimal:
    case kDouble:
    case kFloat:
      // The special cases are tested before the plain number: first the table's colour field, then
      // enumerations, then the transaction period.
      if (FileHasColourField(table) == field) {
        relationItem = kIsRelationItem, valueItem = kColourValueItem;
      } else if (IsEnumField(table, field)) {
        relationItem = kIsRelationItem, valueItem = kEnumValueItem;
        CPopup& items = *Popup(kEnumValueItem);
        // One pop-up serves all enumerated fields, so it is refilled for the chosen one. The new
        // items may be wider, so the row is laid out again.
        items.PDelAllItems();
        if (const char* menu = GetEnumerationMenuString(table, field)) items.PAppendMenu(menu);
        items.PSetDfltItem(1);
        WidenToItems(items);
        LayOutFindRow(*this);
      } else if (table == kTransactionFile && field == kTransPeriod) {
        relationItem = kDateRelationItem, valueItem = kPeriodValueItem;
      } else {
        relationItem = kNumberRelationItem, valueItem = kNumberValueItem;
      }
      break;
    default:
      QS_FAIL("unknown type");
  }
  // Comes after the switch so that replace mode keeps the value control chosen by type but shows
  // plain text in place of a relation.
  if (replaceMode) relationItem = kRelationTextItem;
  for (int16_t item : kRelationItems) SetItemVisibility(item, item == relationItem);
  for (int16_t item : kValueItems) SetItemVisibility(item, item == valueItem);
  // Choosing a time field starts the relation at "<" each time; ReadPreviousSearch selects its own
  // relation after this, so a restored one wins.
  if (relationItem == kStampRelationItem) SelectMenuItem(kStampRelationItem, kStampLessItem);
  if (auto* text = dynamic_cast<CXEditText*>(GetPane(kTextValueItem))) {
    const uint32_t mode = text->GetMode();
    text->SetMode(relationItem == kNumberRelationItem && valueItem == kTextValueItem ? (mode | kCodeEntryBit)
                                                                                     : (mode & ~kCodeEntryBit));
  }
  SetTextCString(kRelationTextItem, replaceMode ? "to" : "is");
}

// The order matters: the pop-ups are filled, then measured and laid out, and only then is a field
// chosen or an old formula matched against their items.
void CFindForm::Before(CObject* data) {
  selection = dynamic_cast<CSelection*>(data);
  if (selection == nullptr) QS_FAIL("no selection");
  SetPopupColours(*Popup(kColourValueItem), selection->FileNum());
  if (replaceMode) {
    for (int16_t item : {kWhereLabelItem, kWithinItem, kAddItem, kFormulaItem}) HideItem(item);
    SetTextCString(kDefaultItem, "Replace");
    if (xwindow != nullptr) {
      Str255 title;
      StdToP("Replace", title);
      xwindow->SetTitle(title);
    }
  } else {
    // Keeps the records as they were before the search, for After to join back in when the user
    // asks to add to them.
    original = static_cast<CSelection*>(selection->Copy());
  }
  FillFieldPopup();
  if (replaceMode && Popup(kFieldItem)->PCountMItems() == 0) {
    SimpleAlert("There are no replaceable fields in this file", "Please edit records individually");
    return;
  }
  AppendUnpurgedPerNames(*Popup(kPeriodValueItem), false, false);
  SelectMenuItem(kPeriodValueItem, UnpurgedPerEncode(gPeriods.CurrentPeriod()));
  SetDate(kDateValueItem, int32_t(CurrentDate()));
  // Field names and relations are read whole: the pop-ups widen to their items.
  for (int16_t item : {kFieldItem, kTextRelationItem, kDateRelationItem, kNumberRelationItem, kIsRelationItem,
                       kStampRelationItem, kColourValueItem, kYesNoValueItem, kPeriodValueItem})
    WidenToItems(*Popup(item));
  LayOutFindRow(*this);
  // Byte 0 is the length, so zero means that there is no earlier search. A formula whose field is
  // not in this menu also falls through to the default field.
  if (replaceMode || previous_search[0] == 0 || !ReadPreviousSearch(previous_search)) {
    const char* preferred = selection->FileNum() == kTransactionFile ? "OurRef" : "Code";
    const int16_t item = ItemOfTitle(*Popup(kFieldItem), preferred);
    // Falls back to the first item when the preferred name is not offered. ChooseField follows
    // because it works from the selected name.
    SelectMenuItem(kFieldItem, item > 0 ? item : 1);
    ChooseField();
  }
}

// Once the field is matched the result is true even if the rest cannot be parsed; the field then
// stays chosen and the remaining controls keep their defaults.
bool CFindForm::ReadPreviousSearch(ConstStringPtr text) {
  Str255 name, relation, value;
  int16_t position = 1;
  if (GetToken(text, name, 255, &position, false) != kTokenWord) return false;
  const int16_t item = ItemOfTitle(*Popup(kFieldItem), PToStd(name));
  if (item == 0) return false;
  SelectMenuItem(kFieldItem, item);
  // Must precede the parsing of relation and value, which are interpreted according to the pair of
  // controls it selects.
  ChooseField();
  if (GetToken(text, relation, 255, &position, false) != kTokenWord) return true;
  const int16_t valueKind = GetToken(text, value, 255, &position, false);
  if (valueKind == kTokenError) return true;
  std::string typed = PToStd(value);
  int16_t relationChoice = 0;
  if (PToStd(relation) == "^") {
    relationChoice = kContains;
  } else {
    relationChoice = FindRelopItem(relationItem, MatchRelop(relation));
  }
  if (relationItem == kTextRelationItem) {
    const bool isEqual = relationChoice == kIs, isNot = relationChoice == kIsNot;
    // Undoes the marks BuildSearchArg adds: "@abc@" becomes contains abc, and "abc@" becomes
    // begins with abc. The length test stops a lone "@" from counting as both marks; it reads as
    // begins with and an empty value.
    if (isEqual && valueKind == kTokenQuoted && typed.size() >= 2 && typed.front() == '@' && typed.back() == '@') {
      relationChoice = kContains;
      typed = typed.substr(1, typed.size() - 2);
    } else if ((isEqual || isNot) && !typed.empty() && typed.back() == '@') {
      relationChoice = isEqual ? kBeginsWith : kDoesNotBeginWith;
      typed.pop_back();
    }
  }
  if (relationChoice > 0 && relationItem != kRelationTextItem) SelectMenuItem(relationItem, relationChoice);
  switch (valueItem) {
    case kTextValueItem:
      SetFieldString(kTextValueItem, typed.substr(0, kMaxTextValue));
      break;
    case kNumberValueItem: {
      Str255 p;
      StdToP(typed, p);
      SetFloat(kNumberValueItem, NumberFormatter().FmtPtoF(kNoThousandsFormat, p));
      break;
    }
    case kDateValueItem: {
      Str255 p;
      StdToP(typed, p);
      SetDate(kDateValueItem, int32_t(NumberFormatter().PtoD(p)));
      break;
    }
    case kColourValueItem:
    case kYesNoValueItem: {
      const int16_t n = ItemOfTitle(*Popup(valueItem), typed);
      if (n > 0) SelectMenuItem(valueItem, n);
      break;
    }
    case kPeriodValueItem: {
      // A period's long name, from the current one back; else its number.
      int16_t n = 0;
      // Steps back one period at a time until a name matches or UnpurgedPerEncode has no item for
      // the period, which ends the loop when the name is unknown.
      for (tPeriod p = gPeriods.CurrentPeriod(); n == 0 && UnpurgedPerEncode(p) > 0; p = gPeriods.Offset(p, -1)) {
        Str255 name;
        gPeriods.LongName(p, name);
        if (PToStd(name) == typed) n = UnpurgedPerEncode(p);
      }
      // BuildSearchArg writes a period as its number, so formulas from this dialog are restored
      // through this branch.
      if (n == 0) n = UnpurgedPerEncode(tPeriod(std::atoi(typed.c_str())));
      if (n > 0) SelectMenuItem(kPeriodValueItem, n);
      break;
    }
    case kEnumValueItem: {
      int16_t table = 0, field = 0;
      if (GetFileAndFieldFromPopup(&table, &field))
        SelectMenuItem(kEnumValueItem, EnumerationToMenuItem(table, field, int16_t(std::atoi(typed.c_str()))));
      break;
    }
    default:
      break;
  }
  if (relationItem == kTextRelationItem && relationChoice > 0) SelectMenuItem(kTextRelationItem, relationChoice);
  return true;
}

void CFindForm::ItemHit(int16_t item) {
  switch (item) {
    case kFieldItem:
      ChooseField();
      return;
    case kFormulaItem: {
      // The flag makes RunFindDialogs flip the preference and loop. The formula is stored before
      // the cancel, so the current choice outlives this dialog.
      gSwitchFind = true;
      StdToP(BuildSearchArg(), previous_search);
      HitCancel();
      return;
    }
    default:
      CForm::ItemHit(item);
  }
}

// In find mode gives field, relation and value, such as Name = "@abc@" for contains abc. In
// replace mode head stays empty and the value alone is returned.
std::string CFindForm::BuildSearchArg() {
  std::string head;
  // The fixed text control has no menu to ask, so 0 is passed and RelationText answers "=".
  const int16_t relationChoice = relationItem == kRelationTextItem ? 0 : SelectedMenuItem(relationItem);
  bool atBefore = false, atAfter = false;
  if (!replaceMode) {
    head = SelectedMenuItemStr(kFieldItem) + " " + RelationText(relationItem, relationChoice) + " ";
    if (relationItem == kTextRelationItem) {
      atBefore = relationChoice == kContains;
      atAfter = relationChoice == kBeginsWith || relationChoice == kContains || relationChoice == kDoesNotBeginWith;
    }
  }
  std::string value;
  switch (valueItem) {
    case kTextValueItem: {
      std::string typed = GetFieldString(kTextValueItem).substr(0, kMaxTextValue);
      value = TextLiteral((atBefore ? "@" : "") + typed + (atAfter ? "@" : ""));
      break;
    }
    case kDateValueItem: {
      Str255 date;
      NumberFormatter().DtoP(tDate(GetDate(kDateValueItem)), date);
      value = "'" + PToStd(date) + "'";
      break;
    }
    case kNumberValueItem: {
      Str255 number;
      NumberFormatter().FmtFtoP(kNoThousandsFormat, GetFloat(kNumberValueItem), number);
      value = " " + PToStd(number);
      break;
    }
    case kColourValueItem:
    case kYesNoValueItem:
      value = TextLiteral(SelectedMenuItemStr(valueItem));
      break;
    case kPeriodValueItem:
      value = std::to_string(UnpurgedPerDecode(SelectedMenuItem(kPeriodValueItem)));
      break;
    case kEnumValueItem: {
      int16_t table = 0, field = 0;
      GetFileAndFieldFromPopup(&table, &field);
      // Writes the stored enumeration value, not the menu position, which need not agree;
      // ReadPreviousSearch converts back with EnumerationToMenuItem.
      value = std::to_string(MenuItemToEnumeration(table, field, SelectedMenuItem(kEnumValueItem)));
      break;
    }
    default:
      break;
  }
  return head + value;
}

// Prepares base, the copy that After searches. With neither a constraint nor a list window, it is
// the current selection when searching within it, and otherwise the whole table.
void CFindForm::NarrowToSearchedSet() {
  const bool within = IsSet(kWithinItem);
  // A failed search leaves the dialog open and After can run again, so the copy from the previous
  // attempt is released first.
  if (base != nullptr) base->Dispose();
  base = static_cast<CSelection*>(selection->Copy());
  if (stuffedConstraintSel != nullptr) {
    CSelection* constraint = stuffedConstraintSel;
    // Cleared as it is taken, so Dispose does not release the same set a second time.
    stuffedConstraintSel = nullptr;
    if (within) constraint->Intersect(selection);
    base->UseSelection(constraint, true);
  } else if (listWindow != nullptr) {
    if (within)
      listWindow->CopyFound(base);
    else
      listWindow->PerformTabSearch(base);
  } else if (!within) {
    base->AllRecords();
  }
}

void CFindForm::After() {
  virgin = false;
  const std::string text = BuildSearchArg();
  Str255 p;
  StdToP(text, p);
  if (replaceMode) {
    int16_t table = 0, field = 0;
    if (!GetFileAndFieldFromPopup(&table, &field)) return;
    int32_t count = 0;
    DoReplace(field, p, selection, false, false, &count);
    return;
  }
  NarrowToSearchedSet();
  // Stored before the search runs, so the formula is remembered even when DoSearch fails.
  CopyPString(p, previous_search);
  int16_t table = 0, field = 0;
  GetFileAndFieldFromPopup(&table, &field);
  // A detail selection counts as related even when the chosen field is its own.
  const bool related = table != selection->FileNum() || selection->FileNum() == kDetailFile;
  if (!DoSearch(p, base, related, false, nullptr, true)) {
    valid = 0;  // the dialog stays open
    return;
  }
  // Replaces the caller's records only now that the search has succeeded; base stays owned by the
  // dialog and is released in Dispose.
  selection->UseSelection(base, false);
  // With 5 records before and 8 found, 2 of them in both, the selection ends up with 11. The count
  // below is taken afterwards, so the tip reports 11.
  if (IsSet(kAddItem) && original != nullptr) selection->Union(original);
  const int32_t found = selection->RecordsInSelection();
  DisplayCoachTipAsync(FoundTip(found, listWindow != nullptr && listWindow->FilterChosen()), 0);
}

// Releases the two copies but not selection, which belongs to the caller. A constraint that no
// search took is released as well, so it cannot carry over into a later dialog.
void CFindForm::Dispose() {
  if (base != nullptr) base->Dispose();
  if (original != nullptr) original->Dispose();
  base = original = nullptr;
  if (stuffedConstraintSel != nullptr) {
    stuffedConstraintSel->Dispose();
    stuffedConstraintSel = nullptr;
  }
  CForm::Dispose();
}

// ---- The formula-only variant ------------------------------------------------------------

void CFindPseudo::Before(CObject* data) {
  // The base version runs first to fill the controls and restore the formula; the items that only
  // affect a real search are hidden after it. The formula button stays, so switching still works.
  CFindForm::Before(data);
  for (int16_t item : {kWhereLabelItem, kWithinItem, kAddItem}) HideItem(item);
  SetTextCString(kDefaultItem, "OK");
}

// Does not call CFindForm::After, so nothing is searched and the selection stays as it was. The
// result travels in previous_search, from which FindPseudo copies it to its caller before
// restoring the earlier text.
void CFindPseudo::After() {
  std::string text = BuildSearchArg();
  Str255 p;
  StdToP(text, p);
  if (relationItem == kTextRelationItem) TranslateIfIsContainsSearch(p);
  CopyPString(p, previous_search);
}

