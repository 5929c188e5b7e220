// Item access: every operation takes an item number, checks the item's kind and forwards
// to its pane. Operations that must reach a particular control treat a wrong kind as the
// program's own fault; those scripts use ignore it.
#include <cstdint>
#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/views/control.h"
#include "framework/forms/form.h"
#include "framework/forms/formicon.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/panorama.h"
#include "framework/views/window.h"
#include "framework/forms/xborder.h"

namespace {
// Declared ahead because SetFieldString cuts text before the definition further down. The limit
// counts bytes, not characters.
std::string CutUTF8(const std::string& text, size_t limit);
}

// Item numbers start at 1, so item n lives at items[n - 1]. A kind of 0 accepts every kind. The
// number is checked against both the count and the vector's size before indexing. The result can
// still be null, because an entry may have no pane, so callers test it.
CPane* CForm::GetPane(int16_t item, int16_t kind) {
  if (item < 1 || item > itemCount || size_t(item) > items.size()) QS_FAIL("bad item #");
  const Item& entry = items[size_t(item - 1)];
  if (kind && entry.kind != kind) QS_FAIL("bad kind");
  return entry.pane;
}

// The forgiving counterpart of GetPane: a bad number is logged and gives 0. Callers use a nonzero
// result as proof that the number is in range and index items without another check.
int16_t CForm::KindOf(int16_t item) {
  if (item < 1 || item > itemCount || size_t(item) > items.size()) {
    ConsoleOutput("[ERROR] bad item #");
    return 0;
  }
  return items[size_t(item - 1)].kind;
}

// Returns the number of the first item with this pane, or 0 when no item has it.
int16_t CForm::FindItemID(const CBureaucrat* pane) const {
  if (!pane) return 0;
  for (size_t i = 0; i < items.size(); ++i)
    if (items[i].pane && items[i].pane == pane) return int16_t(i + 1);
  return 0;
}

// When the gopher is not an item's own pane, the result lies one past the last item: a form of 12
// items gives 13. EnableItem depends on this.
int16_t CForm::FindActiveItemID() const {
  int16_t found = FindItemID(GetGopher());
  return found ? found : int16_t(itemCount + 1);
}

// A wrong kind fails in GetPane, while an entry whose pane is missing or is no MFormField gives
// null.
MFormField* CForm::EditText(int16_t item) {
  return dynamic_cast<MFormField*>(GetPane(item, kItemEditText));
}

// The first interface the pane implements decides the text, so the order of the casts matters: a
// pane that is both an icon and a control reports its icon state. A plain control gives its value
// in decimal, and a secret field gives an empty string so its contents never leave through here.
std::string CForm::GetFieldString(int16_t item) {
  if (item < 1 || item > itemCount) return {};
  const Item& entry = items[size_t(item - 1)];
  if (!entry.pane) return {};
  // These kinds read as empty even if their pane would pass one of the casts below.
  switch (entry.kind) {
    case kItemBorder:
    case kItemLine:
    case kItemList:
      return {};
    default:
      break;
  }
  if (auto* popup = dynamic_cast<MFormPopup*>(entry.pane))
    return popup->MenuItemText(popup->SelectedItem());
  if (auto* field = dynamic_cast<MFormField*>(entry.pane))
    return field->IsSecret() ? std::string() : field->FieldText();
  if (auto* own = dynamic_cast<MFormItemText*>(entry.pane)) return own->ItemText();
  if (auto* icon = dynamic_cast<MFormIcon*>(entry.pane)) return std::to_string(icon->IconState());
  if (auto* control = dynamic_cast<CControl*>(entry.pane))
    return std::to_string(control->GetValue());
  return {};
}

// For check boxes, sliders and icon buttons the text is read as a number and only zero or nonzero
// counts: "0", "" and "abc" turn the item off, "1" and "0.5" turn it on. A bad item number leaves
// kind 0 and a null pane, and ends in the default case.
void CForm::SetFieldString(int16_t item, const std::string& text) {
  int16_t kind = KindOf(item);
  CPane* pane = kind ? items[size_t(item - 1)].pane : nullptr;
  switch (kind) {
    case kItemIconButton:
      // An icon button whose pane is not an MFormIcon falls through and is set like an ordinary
      // control.
      if (auto* icon = dynamic_cast<MFormIcon*>(pane)) {
        icon->SetIconState(std::strtod(text.c_str(), nullptr) != 0 ? 2 : 0);
        break;
      }
      [[fallthrough]];
    case kItemCheckBox:
    case kItemSlider:
      if (auto* control = dynamic_cast<CControl*>(pane))
        control->SetValue(std::strtod(text.c_str(), nullptr) != 0 ? 1 : 0);
      break;
    case kItemPopup:
      // The cast is tested first because SelectMenuItemStr goes through GetPopup, which fails on a
      // pane that is not a popup.
      if (dynamic_cast<MFormPopup*>(pane)) SelectMenuItemStr(item, text);
      break;
    case kItemStaticText:
      if (auto* field = dynamic_cast<MFormField*>(pane)) field->SetFieldText(text);
      break;
    case kItemEditText:
      if (auto* field = dynamic_cast<MFormField*>(pane)) {
        // A limit of 0 means the field takes text of any length.
        size_t limit = field->LengthLimit();
        field->SetFieldText(limit ? CutUTF8(text, limit) : text);
      }
      break;
    case kItemDefaultButton:
    case kItemCancelButton:
    case kItemButton:
    case kItemTabControl:
      ConsoleOutput("[ERROR] bad item #");
      break;
    default:
      break;
  }
}

// An unusable item is ignored. The kind is tested before items is indexed, because KindOf gives 0
// for a number out of range.
void CForm::SetCheck(int16_t item, bool on) {
  int16_t kind = KindOf(item);
  if (auto* icon = kind == kItemIconButton ? dynamic_cast<MFormIcon*>(items[size_t(item - 1)].pane) : nullptr) {
    icon->SetIconState(on ? 2 : 0);
    return;
  }
  auto* control = kind ? dynamic_cast<CControl*>(items[size_t(item - 1)].pane) : nullptr;
  if (!control) return;
  // A radio button can only be turned on here. Turning it off is left to ChangeStation, when
  // another button of its group is chosen.
  if (kind == kItemCheckBox)
    control->SetValue(on);
  else if (kind == kItemRadioButton && on)
    ChangeStation(item);
  else if (kind == kItemIconButton)
    control->SetValue(on ? 2 : 0);
}

// Unlike SetCheck, this fails on a bad number or kind. Every nonzero state counts as set, so an
// icon need not be at 2.
bool CForm::IsSet(int16_t item) {
  CPane* pane = GetPane(item, 0);
  int16_t kind = KindOf(item);
  if (kind != kItemCheckBox && kind != kItemRadioButton && kind != kItemIconButton)
    QS_FAIL("bad kind");
  if (auto* icon = dynamic_cast<MFormIcon*>(pane)) return icon->IconState() != 0;
  auto* control = dynamic_cast<CControl*>(pane);
  return control && control->GetValue() != 0;
}

void CForm::EnableItem(int16_t item) {
  CPane* pane = GetPane(item, 0);
  if (!pane) return;
  // The flag is cleared while the item changes and put back at the end, so callers that had set it
  // find it unchanged. A return added in between would leave it cleared.
  bool wasSuppressed = gSuppressActivateDrawing;
  gSuppressActivateDrawing = false;
  if (KindOf(item) == kItemEditText) {
    // A field that is already enabled is left alone, so enabling it again does not move the
    // keyboard or the target.
    if (!pane->IsEnabled()) {
      pane->Enable();
      // With no active item this is itemCount + 1, which passes the test below, so the form then
      // goes to its first field.
      int16_t active = FindActiveItemID();
      if (active >= itemCount) GoToFirstField();
      if (gEditText) target = gEditText;
    }
  } else {
    // The item may be represented by another pane for resizing; that one is enabled along with the
    // item's own.
    if (pane->PaneToResize() != pane) pane->PaneToResize()->Enable();
    pane->Enable();
  }
  gSuppressActivateDrawing = wasSuppressed;
}

// An item going out of use passes the keyboard on, or lets go of it when no other item
// takes it.
void CForm::GiveUpKeyboard(CPane* pane) {
  // A pane counts as having the keyboard if it is the gopher or the field being edited. One that
  // is neither needs nothing done.
  if (GetGopher() != pane && gEditText != pane) return;
  GoToNextField();
  // The same test again: if GoToNextField found another taker, the work is done. Otherwise the
  // pane still has the keyboard and must be released by hand.
  if (GetGopher() != pane && gEditText != pane) return;
  // ExitField runs before gEditText is cleared and the gopher resigns. The form then becomes the
  // target, so the target is not left on an item going out of use.
  if (auto* field = dynamic_cast<MFormField*>(pane)) field->ExitField();
  if (gEditText == pane) gEditText = nullptr;
  pane->UnbecomeGopher();
  target = this;
}

void CForm::DisableItem(int16_t item) {
  CPane* pane = GetPane(item, 0);
  if (!pane) return;
  bool wasSuppressed = gSuppressActivateDrawing;
  gSuppressActivateDrawing = false;
  // The keyboard moves on before the pane is disabled.
  GiveUpKeyboard(pane);
  if (pane->PaneToResize() != pane) pane->PaneToResize()->Disable();
  pane->Disable();
  gSuppressActivateDrawing = wasSuppressed;
}

// Visibility is tested and changed on PaneToResize, not on the item's own pane, and a visible item
// is not shown twice.
void CForm::ShowItem(int16_t item) {
  CPane* pane = GetPane(item, 0);
  if (pane && !pane->PaneToResize()->IsVisible()) pane->PaneToResize()->Show();
}

void CForm::HideItem(int16_t item) {
  CPane* pane = GetPane(item, 0);
  if (!pane) return;
  // Done even when the item is already hidden, so a hidden pane does not keep the keyboard.
  GiveUpKeyboard(pane);
  if (pane->PaneToResize()->IsVisible()) pane->PaneToResize()->Hide();
}

// Lines the panes up in a row, in list order, starting from where the first one stands. Sizes
// change only when both width and height are nonzero. Items without a pane are skipped and leave
// no gap.
void CForm::TidyItems(const std::vector<int16_t>& list, int16_t width, int16_t height) {
  CPane* previous = nullptr;
  for (int16_t item : list) {
    CPane* pane = GetPane(item, 0);
    if (!pane) continue;
    if (width && height) {
      // ChangeSize takes differences, not sizes: a pane 50 wide going to 60 gets 10 on the right,
      // and its top left corner stays.
      LongRect delta{0, 0, height - pane->height, width - pane->width};
      pane->ChangeSize(delta, true);
    }
    if (previous) {
      // Neighbours overlap by one so that their edges coincide. With width 60 and the first pane
      // at 10, the next ones go to 69 and 128. A width of 0 uses the previous pane's own width.
      int32_t step = (width ? width : previous->width) - 1;
      pane->Place(previous->hLocation + step, previous->vLocation, true);
    }
    previous = pane;
  }
}

// Item 0 means no default button. The old button gives up its mark and key before the new one
// takes them, so two buttons do not both answer Return.
void CForm::ChangeDefaultButton(int16_t item) {
  if (item == defaultItem) return;
  if (defaultItem) {
    Item& old = items[size_t(defaultItem - 1)];
    if (auto* button = dynamic_cast<MFormButton*>(old.pane)) {
      button->SetDefaultMark(false);
      // An "OK" button keeps Command-Shift-O.
      button->SetKeyEquivalent(old.key == 'O' ? 'O' : 0);
    }
  }
  defaultItem = item;
  if (!item) return;
  if (auto* button = dynamic_cast<MFormButton*>(GetPane(item, 0))) {
    button->SetDefaultMark(true);
    button->SetKeyEquivalent(MFormButton::kReturnKey);
  }
}

// A layer is a list of item numbers ended by 0, such as {3, 4, 7, 0}. Without the 0 the loop would
// run past the array.
void CForm::SetLayerVisibility(const int16_t* layer, bool show) {
  for (; *layer; ++layer) SetItemVisibility(*layer, show);
}

void CForm::SetLayerEnabling(const int16_t* layer, bool on) {
  for (; *layer; ++layer) SetItemEnable(*layer, on);
}

// Each frame is converted with FrameToWindR before joining, so panes in different enclosures can
// be compared. The rectangle stays all zero when no item in the layer has a pane.
void CForm::GetLayerEnclosingRect(const int16_t* layer, LongRect& rect) {
  rect = {};
  // The first frame is copied rather than joined, since joining it to the zero rectangle would
  // pull the top and left to 0.
  bool first = true;
  for (; *layer; ++layer) {
    CPane* pane = GetPane(*layer, 0);
    if (!pane) continue;
    LongRect frame;
    pane->GetFrame(frame);
    pane->FrameToWindR(frame);
    if (first) {
      rect = frame;
      first = false;
      continue;
    }
    rect.top = std::min(rect.top, frame.top);
    rect.left = std::min(rect.left, frame.left);
    rect.bottom = std::max(rect.bottom, frame.bottom);
    rect.right = std::max(rect.right, frame.right);
  }
}

// The new pane takes over the old one's sizing, size and place. These must be read before the old
// pane is disposed of. A null pane empties the entry but still sets its kind.
void CForm::ReplaceItem(int16_t item, CPane* pane, int16_t kind) {
  CPane* old = GetPane(item, 0);
  Item& entry = items[size_t(item - 1)];
  if (old && pane) {
    pane->hSizing = old->hSizing;
    pane->vSizing = old->vSizing;
    LongRect delta{0, 0, old->height - pane->height, old->width - pane->width};
    pane->ChangeSize(delta, false);
    pane->Place(old->hLocation, old->vLocation, false);
  }
  if (old) old->Dispose();
  entry.pane = pane;
  entry.kind = kind;
}

void CForm::InstallNewListPane(int16_t item, CPane* pane) {
  // Called only for its check of the item number. The entry's previous pane is neither disposed of
  // nor used for geometry, unlike in ReplaceItem.
  GetPane(item, 0);
  items[size_t(item - 1)].pane = pane;
  plainDigitKeys = 0;
}

// The form field's default conversions: the plain decimal text.
int32_t MFormField::GetLong() { return int32_t(std::strtol(FieldText().c_str(), nullptr, 10)); }
void MFormField::SetLong(int32_t value) { SetFieldText(std::to_string(value)); }
// Text that does not start with a number gives 0.
double MFormField::GetFloat() { return std::strtod(FieldText().c_str(), nullptr); }
void MFormField::SetFloat(double value) {
  char text[64];
  // %g keeps six significant digits: 1234567 is stored as 1.23457e+06, which GetFloat reads back
  // as 1234570.
  std::snprintf(text, sizeof text, "%g", value);
  SetFieldText(text);
}

namespace {

// Relies on the order of the kind constants: a kind added between these two counts as a button
// here.
bool IsButtonKind(int16_t kind) { return kind >= kItemDefaultButton && kind <= kItemRadioButton; }
bool IsTextKind(int16_t kind) { return kind == kItemStaticText || kind == kItemEditText; }

// At most limit bytes, not splitting a UTF-8 character.
std::string CutUTF8(const std::string& text, size_t limit) {
  if (text.size() <= limit) return text;
  // Bytes of the form 10xxxxxx continue a character, so the cut steps back to that character's
  // first byte and drops it whole. "aé" is three bytes; with limit 2 the byte at 2 is a
  // continuation, the cut moves to 1 and "a" remains.
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The out buffer needs max + 1 bytes, one of them for the length. As max is at most 255, the
// length always fits its byte. No terminating zero is written.
void ToBoundedPString(const std::string& text, StringPtr out, uint8_t max) {
  std::string cut = CutUTF8(text, max);
  out[0] = uint8_t(cut.size());
  std::memcpy(out + 1, cut.data(), cut.size());
}

}  // namespace

// The text field of a static or edit text; any other kind is the caller's fault.
static MFormField* TextField(CForm* form, int16_t item) {
  // Kind 0 is passed because two kinds are allowed; the test below sorts them out.
  CPane* pane = form->GetPane(item, 0);
  if (!IsTextKind(form->KindOf(item))) QS_FAIL("");
  auto* field = dynamic_cast<MFormField*>(pane);
  if (!field) QS_FAIL("");
  return field;
}

// Buttons give their title and text items their contents; other kinds fail in TextField. The out
// buffer must hold max + 1 bytes.
void CForm::GetTextString(int16_t item, StringPtr out, uint8_t max) {
  CPane* pane = GetPane(item, 0);
  int16_t kind = KindOf(item);
  if (IsButtonKind(kind)) {
    Str255 title;
    auto* control = dynamic_cast<CControl*>(pane);
    if (!control) QS_FAIL("");
    control->GetTitle(title);
    ToBoundedPString(PToStd(title), out, max);
    return;
  }
  ToBoundedPString(TextField(this, item)->FieldText(), out, max);
}

void CForm::SetTextString(int16_t item, ConstStringPtr text) {
  // Passing through a C string ends the text at its first zero byte.
  SetTextCString(item, PToStd(text).c_str());
}

// A null text is taken as empty. Titles are cut to 255 bytes at a character boundary, while text
// fields get the whole string.
void CForm::SetTextCString(int16_t item, const char* text) {
  CPane* pane = GetPane(item, 0);
  int16_t kind = KindOf(item);
  if (IsTextKind(kind)) {
    if (auto* field = dynamic_cast<MFormField*>(pane)) field->SetFieldText(text ? text : "");
    return;
  }
  // A border item may be a CXBorder or a control, so a border that fails this cast gets a second
  // chance below.
  if (auto* border = dynamic_cast<CXBorder*>(pane); border && kind == kItemBorder) {
    Str255 title;
    ToBoundedPString(text ? text : "", title, 255);
    border->SetTitle(PToStd(title));
    return;
  }
  auto* control = dynamic_cast<CControl*>(pane);
  if ((IsButtonKind(kind) || kind == kItemBorder) && control) {
    Str255 title;
    ToBoundedPString(text ? text : "", title, 255);
    control->SetTitle(title);
    return;
  }
  // The number and kind are logged before failing, because the failure itself carries no message.
  char line[64];
  std::snprintf(line, sizeof line, "type of object %d = %d", item, kind);
  ConsoleOutput("[ERROR] %s", line);
  QS_FAIL("");
}

// Formats twice, first to measure and then to write, so the text has no fixed maximum length.
void CForm::SetTextStringF(int16_t item, const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list copy;
  // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
  // second pass.
  va_copy(copy, args);
  int length = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  // A formatting error gives a negative length, which becomes an empty text.
  std::string text(size_t(std::max(length, 0)), '\0');
  // The extra byte is for the terminating zero, which lands on the string's own terminator.
  if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
  va_end(args);
  SetTextCString(item, text.c_str());
}

size_t CForm::TextLength(int16_t item) { return TextField(this, item)->TextLength(); }
int32_t CForm::GetLong(int16_t item) { return TextField(this, item)->GetLong(); }
void CForm::SetLong(int16_t item, int32_t value) { TextField(this, item)->SetLong(value); }
double CForm::GetFloat(int16_t item) { return TextField(this, item)->GetFloat(); }
void CForm::SetFloat(int16_t item, double value) { TextField(this, item)->SetFloat(value); }
int32_t CForm::GetDate(int16_t item) { return TextField(this, item)->GetDate(); }
void CForm::SetDate(int16_t item, int32_t date) { TextField(this, item)->SetDate(date); }

// Sets the title only if it differs by more than letter case: a button named "Ok" stays so when
// "OK" is asked for.
void CForm::ForceButtonName(int16_t item, ConstStringPtr title) {
  CPane* pane = GetPane(item, 0);
  auto* control = dynamic_cast<CControl*>(pane);
  if (!IsButtonKind(KindOf(item)) || !control) QS_FAIL("");
  Str255 current;
  control->GetTitle(current);
  std::string now = PToStd(current), wanted = PToStd(title);
  // Sizes are compared first because std::equal reads as many characters from wanted as now has.
  // The casts keep bytes above 127 from reaching tolower as negative values.
  bool same = now.size() == wanted.size() &&
              std::equal(now.begin(), now.end(), wanted.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
              });
  if (!same) control->SetTitle(title);
}

// Only radio buttons go through ChangeStation. Selecting an icon button does not turn off any
// other.
void CForm::SetRadio(int16_t item) {
  int16_t kind = KindOf(item);
  if (auto* icon = kind == kItemIconButton ? dynamic_cast<MFormIcon*>(items[size_t(item - 1)].pane) : nullptr) {
    icon->SetIconState(2);
    return;
  }
  auto* control = kind ? dynamic_cast<CControl*>(items[size_t(item - 1)].pane) : nullptr;
  if (!control) return;
  if (kind == kItemRadioButton)
    ChangeStation(item);
  else if (kind == kItemIconButton)
    control->SetValue(2);
}

// The result points into radioGroups, so changes made through it are kept. An unknown number gives
// null.
CForm::RadioGroup* CForm::FindRadioGroup(int16_t number) {
  for (RadioGroup& group : radioGroups)
    if (group.number == number) return &group;
  return nullptr;
}

// Makes item the chosen button of its group. The caller must have checked the number, since items
// is indexed at once. If the item's group number is not registered, nothing changes. With station
// 4 and item 6, button 4 goes off, the station becomes 6 and button 6 goes on; controls already in
// the right state are not touched.
void CForm::ChangeStation(int16_t item) {
  RadioGroup* group = FindRadioGroup(items[size_t(item - 1)].group);
  if (!group) return;
  // The recorded station may be 0 or name an item that is not a control, and both give null.
  auto button = [this](int16_t n) {
    return n >= 1 && n <= itemCount ? dynamic_cast<CControl*>(items[size_t(n - 1)].pane)
                                    : nullptr;
  };
  if (group->station != item)
    if (CControl* old = button(group->station); old && old->GetValue() != 0) old->SetValue(0);
  // Recorded before the new button is switched on, so anything that runs from its SetValue already
  // finds the new station.
  group->station = item;
  if (CControl* now = button(item); now && now->GetValue() == 0) now->SetValue(1);
}

// Takes the group's number, not an item's, and returns the chosen item. An unknown group is a
// failure here, where ChangeStation ignores it.
int16_t CForm::GetStation(int16_t number) {
  RadioGroup* group = FindRadioGroup(number);
  if (!group) QS_FAIL("");
  return group->station;
}

MFormPopup* CForm::GetPopup(int16_t item) {
  auto* popup = dynamic_cast<MFormPopup*>(GetPane(item, kItemPopup));
  if (!popup) QS_FAIL("bad kind");
  return popup;
}

int16_t CForm::SelectedMenuItem(int16_t item) { return GetPopup(item)->SelectedItem(); }

void CForm::SelectMenuItem(int16_t item, int16_t n) {
  // Menu items count from 1, so 0 and negative numbers select the first.
  GetPopup(item)->SelectItem(std::max<int16_t>(n, 1));
}

void CForm::SelectMenuItemStr(int16_t item, const std::string& text) {
  MFormPopup* popup = GetPopup(item);
  // Empty text, or text that matches no menu item exactly, selects the first item. Among
  // duplicates the first match wins.
  int16_t found = 1;
  if (!text.empty()) {
    for (int16_t n = 1; n <= popup->MenuItemCount(); ++n)
      if (popup->MenuItemText(n) == text) {
        found = n;
        break;
      }
  }
  popup->SelectItem(found);
}

std::string CForm::SelectedMenuItemStr(int16_t item) {
  MFormPopup* popup = GetPopup(item);
  return popup->MenuItemText(popup->SelectedItem());
}

std::string CForm::SelectedMenuItemStrTruncated(int16_t item, const std::string& cut) {
  std::string text = SelectedMenuItemStr(item);
  // An empty cut would be found at position 0 and blank the text, so it counts as not found. For
  // "Large (12)" a cut of " (" leaves "Large".
  size_t at = cut.empty() ? std::string::npos : text.find(cut);
  return at == std::string::npos ? text : text.substr(0, at);
}

int32_t CForm::SelectedTab(int16_t item) {
  auto* control = dynamic_cast<CControl*>(GetPane(item, 0));
  return control ? control->GetValue() : 0;
}

void CForm::SelectTab(int16_t item, int32_t value) {
  if (auto* control = dynamic_cast<CControl*>(GetPane(item, 0))) control->SetValue(value);
}

// Vertical sizings: 3 holds a pane at the window's bottom, 5 stretches it with the window.
static void ShiftForBand(CView* window, const LongRect& band, int32_t by) {
  // A positive amount opens the band and a negative one closes it. Only the window's direct
  // subviews are visited; panes inside them move with their enclosure.
  if (!window || !window->subviews || by == 0) return;
  for (int32_t n = 1; n <= window->subviews->GetNumItems(); ++n) {
    auto* pane = dynamic_cast<CPane*>(static_cast<CObject*>(window->subviews->NthItem(n)));
    if (!pane || pane->overlayItem || pane->excludedFromSpace) continue;
    int32_t top = pane->vLocation;
    // Panes starting above the band keep their place, and those reaching into it change height.
    if (top < band.top) {
      if (top + pane->height > band.top) {
        // A pane reaching into a band that goes ends where the band began: it shrinks by only
        // as much as it reaches in, never below nothing.
        int32_t change = by;
        // For a band from 100 to 155 being removed, a pane from 40 to 120 reaches 20 into it: the
        // larger of -55 and -20 is taken, and the pane ends at 100.
        if (by < 0) change = std::max(by, band.top - std::min(top + pane->height, band.bottom));
        pane->ChangeSize(LongRect{0, 0, change, 0}, true);
      }
      continue;
    }
    // Panes held at the bottom are not moved, since the window's height does not change here.
    if (pane->vSizing == 3) continue;
    pane->Place(pane->hLocation, pane->vLocation + by, true);
    // A stretching pane keeps its bottom edge: moved down by 55, it also loses 55 in height.
    if (pane->vSizing == 5) pane->ChangeSize(LongRect{0, 0, -by, 0}, true);
  }
}

// Gives null when no hook is installed. A negative form number sets the hook's last argument just
// as flag 512 does.
CPane* CForm::MakeListPane(int16_t item, int16_t flags) {
  if (!gFormHooks.makeListPane) return nullptr;
  return gFormHooks.makeListPane(this, item, formNumber < 0 || (flags & 512));
}

void CForm::InsertToolbar() { InsertToolbar(0, 55); }

void CForm::InsertToolbar(int32_t top, int16_t height) {
  if (!window || !gFormHooks.makeToolbar) return;
  // Room is made before the toolbar exists, so the toolbar itself is not shifted by it.
  InsertSpace(LongRect{top, 0, top + height, 0});
  LongRect interior;
  window->GetInterior(interior);
  toolbar = gFormHooks.makeToolbar(this, int16_t(interior.right - interior.left),
                                   int16_t(height - 1), top);
  if (toolbar) {
    // Keeps later InsertSpace and RemoveSpace calls from moving or resizing the toolbar.
    toolbar->excludedFromSpace = 1;
    toolbar->Refresh();
  }
}

// Only the band's top and bottom matter, so callers may leave left and right at 0.
void CForm::InsertSpace(const LongRect& band) { ShiftForBand(window, band, band.bottom - band.top); }

void CForm::RemoveSpace(const LongRect& band) {
  ShiftForBand(window, band, -(band.bottom - band.top));
}

// Swaps the item's placeholder pane for a border of the same size and place, with a scroll pane
// inside, and returns the scroll pane. The item itself is left without a pane.
CScrollPane* CForm::GetScrollPane(int16_t item) {
  CPane* holder = GetPane(item, 0);
  if (!holder) QS_FAIL("");
  auto* border = new CBorder;
  border->IBorder(holder->enclosure, this, holder->width, holder->height, holder->hLocation,
                  holder->vLocation, holder->hSizing, holder->vSizing);
  border->SetThickness(2);
  // The scroll pane must fit inside the border's lines and shadow: a border 200 wide with
  // thickness 2 and shadow 1 leaves 195.
  int16_t inset = border->thickness;
  auto* scroll = new CScrollPane;
  // In-pane size boxes are never supported here.
  scroll->IScrollPane(border, this, int16_t(border->width - 2 * inset - border->shadow),
                      int16_t(border->height - 2 * inset - border->shadow), inset, inset, 5, 5,
                      false, true, false);
  scroll->SetOverlaps(0, 0);
  // Disposed of only now, because the border was built from its enclosure and geometry. Clearing
  // the entry keeps it from pointing at the dead pane.
  holder->Dispose();
  items[size_t(item - 1)].pane = nullptr;
  plainDigitKeys = 0;
  return scroll;
}

// No location is below INT32_MIN, so every item with a pane is held.
void CForm::ExpandWindow(int32_t width) { ResizeWindowHolding(width, INT32_MIN); }

// Changes the window's width and then undoes its effect on items whose top is at heldFrom or
// lower. Items above that line follow their own sizing rules.
void CForm::ResizeWindowHolding(int32_t width, int32_t heldFrom) {
  if (!window) return;
  struct Held {
    CPane* pane;
    int32_t h, v;
    int16_t width, height;
  };
  std::vector<Held> held;
  for (const Item& entry : items)
    if (entry.pane && entry.pane->vLocation >= heldFrom) {
      // Geometry is noted before the window changes, and on the pane that represents the item for
      // resizing, which may be larger than the item's own.
      CPane* pane = entry.pane->PaneToResize();
      held.push_back({pane, pane->hLocation, pane->vLocation, pane->width, pane->height});
    }
  LongRect interior;
  window->GetInterior(interior);
  window->ChangeSize(width, interior.bottom - interior.top);
  for (const Held& item : held) {
    // The difference is taken from the size the pane has now: one that was 80 wide and grew to 120
    // gets -40. Placing comes last and restores the position.
    item.pane->ChangeSize(LongRect{0, 0, item.height - item.pane->height,
                                   item.width - item.pane->width},
                          true);
    item.pane->Place(item.h, item.v, true);
  }
}

void CForm::ExpandWindow(const tForm& header, bool addWidth, bool addHeight) {
  if (!window) return;
  // The form scale is 1: the header's points are the window's.
  int32_t width = header.rect.right - header.rect.left;
  int32_t height = header.rect.bottom - header.rect.top;
  LongRect interior;
  window->GetInterior(interior);
  int32_t nowWidth = interior.right - interior.left, nowHeight = interior.bottom - interior.top;
  // Each direction either adds the header's size or grows just enough to hold it, and never
  // shrinks. A 300 by 200 window with a 100 by 250 header, adding width only, becomes 400 by 250.
  window->ChangeSize(addWidth ? nowWidth + width : std::max(nowWidth, width),
                     addHeight ? nowHeight + height : std::max(nowHeight, height));
}

bool CForm::OwnsList(const CPane* list) const {
  // Null is refused first, since it would otherwise match an unset listPane or a list item without
  // a pane.
  if (!list) return false;
  if (list == listPane) return true;
  for (const Item& entry : items)
    if (entry.kind == kItemList && entry.pane == list) return true;
  return false;
}

// A missing visible flag hides the pane, but a set one does not show it. The enabled flag works
// both ways.
void ApplyItemFlags(CPane* pane, uint16_t flags) {
  if (!(flags & kItemFlagVisible)) pane->Hide();
  if (flags & kItemFlagEnabled)
    pane->Enable();
  else
    pane->Disable();
}
