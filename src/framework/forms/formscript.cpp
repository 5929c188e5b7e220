// What scripts may do to a form: read and set item values by number, find items by name,
// enable and hide the items scripts added, address the form's lists and add tools to its
// toolbar; and the overlays, extra items from templates that helper scripts carry, stacked
// in a column right of a built-in window's own items. Built-in items are the program's:
// scripts may change only the enabled ones, and never their enabling or visibility.
#include "framework/forms/formscript.h"

#include <algorithm>
#include <cctype>

#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/views/control.h"
#include "framework/views/desktop.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "framework/forms/xwindow.h"
#include "platform/nativeview.h"

bool CHitButtonChore::deferButtons = false;

namespace {

constexpr int32_t kToolbarHeight = 64;
constexpr size_t kScriptToolNameLimit = 32;
constexpr size_t kTitleLimit = 255;
// Indexed by item number less kSearchBarItem, so the order must follow the search bar's item
// numbers.
const char* const kSearchBarNames[] = {"SearchItem", "CancelSearchItem", "StartSearchItem",
                                       "SearchModePopupItem"};

bool SameScriptNameIgnoringCase(const std::string& a, const std::string& b) {
  // The lengths are compared first because std::equal reads as many bytes of b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// A trailing '@' of the pattern matches any rest; letter case is ignored.
bool MatchesPattern(const std::string& text, const std::string& pattern) {
  // "Tax@" matches "tax" and "TAX 2"; "@" alone matches every text.
  if (!pattern.empty() && pattern.back() == '@') {
    std::string stem = pattern.substr(0, pattern.size() - 1);
    return text.size() >= stem.size() && SameScriptNameIgnoringCase(text.substr(0, stem.size()), stem);
  }
  return SameScriptNameIgnoringCase(text, pattern);
}

std::string ItemName(const CForm::Item& item) { return PToStd(item.name); }

// A title of at most 255 bytes, not cut inside a character.
std::string TitleOf(const std::string& value) {
  if (value.size() <= kTitleLimit) return value;
  // The byte at end is the first one cut. If it continues a character, end moves back to that
  // character's first byte: a two-byte character at 254 and 255 gives a title of 254 bytes.
  size_t end = kTitleLimit;
  while (end > 0 && (static_cast<unsigned char>(value[end]) & 0xC0) == 0x80) --end;
  return value.substr(0, end);
}

}  // namespace

// ---- the deferred press ----

CHitButtonChore::CHitButtonChore(CForm* theForm, int16_t theItem) : form(theForm), item(theItem) {}

bool CHitButtonChore::SafeToDoNow() {
  mustDefer = deferButtons;
  return !deferButtons;
}

// The form may have been closed since the press was queued, so its pointer is only compared with
// the supervisors of open windows and is used once one matches.
void CHitButtonChore::Perform(int32_t&) {
  if (!gDesktop || !gDesktop->windows || !form) return;
  for (int32_t i = 1; i <= gDesktop->windows->GetNumItems(); ++i) {
    auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i));
    if (window && window->supervisor == form && !window->beingDisposed) {
      form->HitButton(item, false, true);
      // The press may close the window and change the list, so the loop must not go on.
      return;
    }
  }
  form = nullptr;  // gone meanwhile
}

void InstallFormScriptHooks() {
  gModalHooks.deferButtons = [](bool on) { CHitButtonChore::deferButtons = on; };
}

// ---- values ----

int16_t CForm::ScriptGetFieldValue(int16_t item, std::string& value) {
  if (item == -1) {
    Str255 title = {0};
    if (window) window->GetTitle(title);
    value = PToStd(title);
    return 0;
  }
  value = GetFieldString(item);
  return 0;
}

// Answers 0 when the request was taken, kScriptFieldLocked when the item may not be changed, and
// kScriptValueInvalid when the item is missing or the value does not fit.
int16_t CForm::ScriptSetFieldValue(int16_t item, const std::string& value, bool append) {
  if (item < 1 || item > itemCount || size_t(item) > items.size() || !window ||
      window->beingDisposed)
    return kScriptValueInvalid;
  const Item& entry = items[size_t(item - 1)];
  CPane* pane = entry.pane;
  if (!pane) return kScriptValueInvalid;
  const bool builtIn = formNumber >= 0;
  const bool overlay = pane->overlayItem != 0;
  // On built-in form 12 a disabled item is locked unless an overlay added it; on a script form
  // numbered -3 no item is locked this way.
  const bool locked = builtIn && !overlay && !pane->IsEnabled();
  const int16_t kind = entry.kind;
  // Runs the form's own reaction to the change without telling the script of it again;
  // false when that disposed of the form.
  auto react = [&] {
    uint8_t kept = suppressValidation;
    suppressValidation = 1;
    DetectDisposal(this);
    ItemHit(item);
    // With the form gone there is no flag left to restore, and the caller must return without
    // touching a member.
    if (Disposed(this)) return false;
    suppressValidation = kept;
    return true;
  };

  // Handled ahead of the readOnly test, so labels can change even in a read-only form.
  if (kind == kItemStaticText) {
    SetFieldString(item, value);
    if (auto* field = dynamic_cast<MFormField*>(pane)) field->Reformat();
    return 0;
  }
  if (readOnly && !overlay) return kScriptFieldLocked;
  switch (kind) {
    case kItemDefaultButton:
    case kItemCancelButton:
    case kItemButton:
    case kItemIconButton:
      // "1" presses and "0" does nothing; any other value becomes the title, so a script cannot
      // title a button "1" or "0".
      if (value == "1" || value == "0") {
        if (!pane->IsEnabled()) return kScriptFieldLocked;
        // The press is queued, not made here, because it may close the form while the script is
        // still using it.
        if (value == "1" && gApplication) gApplication->AssignUrgentChore(new CHitButtonChore(this, item));
        return 0;
      }
      if (kind != kItemIconButton) SetTextCString(item, TitleOf(value).c_str());
      return 0;
    case kItemCheckBox:
    case kItemRadioButton: {
      if (value != "1" && value != "0") {
        SetTextCString(item, TitleOf(value).c_str());
        return 0;
      }
      // Tested after the title case, so a locked check box can still be retitled.
      if (locked) return kScriptFieldLocked;
      bool on = value == "1";
      SetCheck(item, on);
      if (!react()) return 0;
      return IsSet(item) == on ? 0 : kScriptValueInvalid;
    }
    case kItemTabControl: {
      if (locked) return kScriptFieldLocked;
      auto* control = dynamic_cast<CControl*>(pane);
      platform::NativeControl* native = control ? control->NativeControlView() : nullptr;
      if (!native) return kScriptValueInvalid;
      const std::vector<std::string>& tabs = native->Items();
      for (size_t n = 0; n < tabs.size() && !tabs[n].empty(); ++n)
        if (MatchesPattern(tabs[n], value)) {
          SelectTab(item, int32_t(n + 1));
          react();
          pane->Refresh();
          return 0;
        }
      return kScriptValueInvalid;
    }
    default:
      break;
  }
  if (locked) return kScriptFieldLocked;
  if (kind == kItemEditText) {
    MFormField* field = EditText(item);
    if (!field) return kScriptValueInvalid;
    size_t limit = field->LengthLimit();
    std::string wanted = append ? field->FieldText() + value : value;
    // A limit of 0 means no limit. With a limit of 10, appending 3 bytes to 8 gives 11 and is
    // refused before the field is touched.
    if (limit && wanted.size() > limit) return kScriptValueInvalid;
    std::string kept = field->FieldText();
    field->SetFieldText(wanted);
    if (!react()) return 0;
    // The form judges the new text as if the user left the field.
    CPane* keptEdit = gEditText;
    CBureaucrat* keptGopher = GetGopher();
    // ExitTextField runs with this pane as the active one; the previous holders are kept and put
    // back once it has judged.
    gEditText = pane;
    SetGopher(pane);
    changed = 1;
    DetectDisposal(this);
    bool accepted = ExitTextField(item);
    // The kept pointers may belong to the form just disposed of, so they are not put back.
    if (Disposed(this)) return accepted ? 0 : kScriptValueInvalid;
    if (!accepted) {
      field->SetFieldText(kept);
      // Run again so that the form judges the restored text as well as the refused one.
      ExitTextField(item);
      if (Disposed(this)) return kScriptValueInvalid;
    }
    gEditText = keptEdit;
    SetGopher(keptGopher);
    return accepted ? 0 : kScriptValueInvalid;
  }
  if (kind == kItemPopup) {
    if (!dynamic_cast<MFormPopup*>(pane)) return kScriptValueInvalid;
    SelectMenuItemStr(item, value);
    if (!react()) return 0;
    // Reading the selection back tells whether a choice of that name existed and survived the
    // form's reaction.
    return SelectedMenuItemStr(item) == value ? 0 : kScriptValueInvalid;
  }
  return kScriptFieldLocked;
}

// ---- names, enabling, visibility ----

int16_t CForm::ScriptGetFieldName(int16_t item, std::string& name) {
  name.clear();
  if (item >= kSearchBarItem && item < kSearchBarItem + 4)
    name = kSearchBarNames[item - kSearchBarItem];
  else if (item >= 1 && item <= itemCount && size_t(item) <= items.size())
    name = ItemName(items[size_t(item - 1)]);
  return 0;
}

int16_t CForm::ScriptFindNamedField(const std::string& wanted) {
  // The clamp matters because a negative itemCount turned into size_t would be huge. Among
  // duplicate names the lowest number wins.
  for (size_t n = 0; n < items.size() && n < size_t(std::max<int16_t>(itemCount, 0)); ++n)
    if (SameScriptNameIgnoringCase(ItemName(items[n]), wanted)) return int16_t(n + 1);
  return -1;
}

namespace {

// Scripts enable and hide only the items they added, or any item of their own forms.
int16_t ScriptMayShowOrEnable(CForm& form, int16_t item) {
  if (item < 1 || item > form.itemCount || size_t(item) > form.items.size() ||
      !form.items[size_t(item - 1)].pane)
    return kScriptValueInvalid;
  if (form.formNumber >= 0 && !form.items[size_t(item - 1)].pane->overlayItem) {
    ConsoleOutput("[ERROR] cannot set enabling for system controls");
    return kScriptValueInvalid;
  }
  return 0;
}

}  // namespace

int16_t CForm::ScriptSetFieldEnabling(int16_t item, bool on) {
  int16_t refused = ScriptMayShowOrEnable(*this, item);
  if (!refused) SetItemEnable(item, on);
  return refused;
}

int16_t CForm::ScriptSetFieldVisibility(int16_t item, bool on) {
  int16_t refused = ScriptMayShowOrEnable(*this, item);
  if (!refused) SetItemVisibility(item, on);
  return refused;
}

std::string CForm::ScriptGetWindowIdentString() { return PToStd(name); }

// ---- lists and tools ----

CPane* CForm::ScriptGetListHandle(const std::string& wanted) {
  for (const Item& entry : items)
    if (entry.kind == kItemList && entry.pane && SameScriptNameIgnoringCase(ItemName(entry), wanted))
      return entry.pane;
  // An unmatched name gets listPane rather than null, so the result does not prove that the name
  // exists.
  return listPane;
}

std::string CForm::ScriptGetListName(const CPane* list) {
  for (const Item& entry : items)
    if (entry.kind == kItemList && list && entry.pane == list) return ItemName(entry);
  return {};
}

std::string CForm::ScriptGetListColumnName(CPane* list, int16_t column) {
  if (!list || !OwnsList(list) || column < 1 || !gFormHooks.listColumnName) return {};
  return gFormHooks.listColumnName(list, column);
}

bool CForm::ScriptAddToolIcon(int16_t icon, const std::string& toolName, const std::string& help) {
  if (!toolbar || !gFormHooks.addToolIcon) return false;
  if (scriptToolCount >= kScriptToolLimit) return true;
  // The third tool gets kFirstScriptToolCommand + 2 and its name goes to index 2, so the command
  // leads back to the name. The count rises only after the tool was added.
  int32_t command = kFirstScriptToolCommand + scriptToolCount;
  if (!gFormHooks.addToolIcon(toolbar, icon, command, help)) return false;
  scriptToolNames[scriptToolCount] = toolName.substr(0, kScriptToolNameLimit);
  ++scriptToolCount;
  toolbar->Refresh();
  return true;
}

// ---- overlays ----

bool CForm::AppendItemsFromBlob(const uint8_t* bytes, size_t length, int16_t firstIndex,
                                LongPoint offset) {
  FormTemplate overlay;
  if (!bytes || !ReadFormTemplate(bytes, length, &overlay)) {
    ConsoleOutput("[ERROR] form %d: an overlay template does not read", int(formNumber));
    return false;
  }
  // The sum is taken in 32 bits: 32000 items and 1000 more give 33000, over 32767, and are refused
  // before the cast to int16_t could wrap.
  if (firstIndex < 0 || firstIndex > itemCount ||
      int32_t(firstIndex) + int32_t(overlay.items.size()) > INT16_MAX) {
    ConsoleOutput("[ERROR] form %d: an overlay holds too many items", int(formNumber));
    return false;
  }
  int16_t total = int16_t(firstIndex + int16_t(overlay.items.size()));
  // Resizing can move the items, so no reference to one may be held across this call.
  items.resize(size_t(total));
  itemCount = total;
  return BuildItems(overlay, firstIndex, &offset);
}

int32_t CForm::AddOverlays() {
  if (!window || !gFormScriptHooks.findPropertiesMatching || !gFormScriptHooks.getNamedScript)
    return 0;
  LongRect interior;
  window->GetInterior(interior);
  // Measured once, before any widening, so each overlay starts at the same left edge.
  baseWidth = int16_t(std::clamp<int32_t>(interior.right - interior.left, 0, INT16_MAX));
  LongPoint offset{toolbar ? kToolbarHeight : 0, baseWidth};
  loadingOverlays = 1;
  std::vector<std::string> names = gFormScriptHooks.findPropertiesMatching(PToStd(name) + "_overlay");
  int32_t growth = 0;
  for (const std::string& property : names) {
    std::vector<uint8_t> bytes = gFormScriptHooks.getNamedScript(property);
    FormTemplate overlay;
    if (bytes.empty() || !ReadFormTemplate(bytes.data(), bytes.size(), &overlay)) continue;
    const auto& r = overlay.header.rect;
    int32_t needed = (r.right - r.left) + baseWidth;
    // Read again because an earlier overlay may have widened the window. Base 400 with overlays
    // 150 and 120 wide: the first needs 550 and adds 150, the second needs 520 and adds nothing.
    window->GetInterior(interior);
    if (interior.right - interior.left < needed) {
      growth += needed - (interior.right - interior.left);
      ExpandWindow(needed);
    }
    int16_t first = itemCount;
    if (!AppendItemsFromBlob(bytes.data(), bytes.size(), first, offset)) continue;
    // The mark is what lets scripts enable, hide and set these items on a built-in form.
    for (int16_t n = first; n < itemCount; ++n)
      if (CPane* pane = items[size_t(n)].pane) pane->overlayItem = 1;
    // Moved only after success, so an overlay that fails leaves no gap in the column. An overlay
    // 80 high puts the next one 80 lower.
    offset.v += r.bottom - r.top;
  }
  loadingOverlays = 0;
  return growth;
}
