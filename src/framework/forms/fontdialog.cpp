// The font dialog and the font numbering it falls back on. Fonts are added to the popup
// one item at a time with their names as they stand, so a name holding ";" or beginning
// with "(" stays text rather than being read as menu syntax.
#include "framework/forms/fontdialog.h"

#include <algorithm>
#include <charconv>

#include "foundation/files/filekinds.h"
#include "framework/views/canvas.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "platform/fonts.h"
#include "platform/menu.h"

int16_t gPartFontMask = 0, gPartSizeMask = 0, gPartLeadingMask = 0;
int16_t gPartStyleOnMask = 0, gPartStyleOffMask = 0;
FontNumberHooks gFontNumberHooks;

namespace {

constexpr int16_t kFontPopup = 1, kSizePopup = 2, kPlain = 3, kLeadingLabel = 9, kLeading = 10;
constexpr int16_t kStyleBoxes[3] = {4, 5, 6};  // bold, italic, underline: style bits 1, 2, 4
constexpr int16_t kMostFonts = 30000;          // a popup holds at most 32000 items
constexpr int16_t kSet = 1;                    // an attribute mark: the user set it
constexpr int32_t kMixed = 2;                  // a three-state box's mixed value
constexpr int16_t kLeastLeading = -10, kMostLeading = 100;
constexpr char kMixedTitle[] = "mixed";

// The classic family numbers of the classic families.
struct ClassicFamily {
  int16_t number;
  const char* name;
};
constexpr ClassicFamily kClassicFamilies[] = {
    {2, "New York"}, {3, "Geneva"}, {4, "Monaco"}, {20, "Times"},
    {21, "Helvetica"}, {22, "Courier"}, {23, "Symbol"},
};
// 0 is the system font, 1 the application font; numbers made from names lie above these.
constexpr int16_t kFirstMadeNumber = 1024;

// FNV-1a of the name with ASCII case folded, into kFirstMadeNumber..32767: the same on every
// machine and in every session, so a number stored with a document finds its font again.
int16_t NumberMadeFromName(const std::string& name) {
  uint32_t hash = 2166136261u;
  for (char c : name) {
    hash ^= uint8_t(std::tolower(static_cast<unsigned char>(c)));
    hash *= 16777619u;
  }
  return int16_t(kFirstMadeNumber + int32_t(hash % uint32_t(32768 - kFirstMadeNumber)));
}

bool Listed(const platform::InstalledFont& font) {
  return !font.postScriptName.empty() && font.postScriptName[0] != '.';
}

// Cut to at most 255 bytes without splitting a UTF-8 character.
std::string CutToNameLength(std::string name) {
  if (name.size() <= 255) return name;
  size_t end = 255;
  while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
  name.resize(end);
  return name;
}

int16_t ClampedSize(int16_t size) { return std::clamp<int16_t>(size, 1, 255); }

// The first item, not a separator, titled exactly text; 0 when none.
int16_t ItemTitled(platform::Menu& menu, const std::string& text) {
  for (int16_t n = 1; n <= menu.Count(); ++n)
    if (const platform::MenuItem* item = menu.Item(n); !item->separator && item->text == text)
      return n;
  return 0;
}

}  // namespace

std::string FindFontNameFromFamilyNumber(int16_t number) {
  if (gFontNumberHooks.familyName) return gFontNumberHooks.familyName(number);
  return OwnFamilyName(number);
}

std::string OwnFamilyName(int16_t number) {
  if (number == 0 || number == 1) return gSystemFontName;
  for (const ClassicFamily& family : kClassicFamilies)
    if (family.number == number) return family.name;
  if (number < kFirstMadeNumber) return {};
  for (const platform::InstalledFont& font : platform::InstalledFonts())
    if (Listed(font) && NumberMadeFromName(font.displayName) == number) return font.displayName;
  return {};
}

int16_t FindFontFamilyNumberFromName(const std::string& name) {
  if (gFontNumberHooks.familyNumber) return gFontNumberHooks.familyNumber(name);
  return OwnFamilyNumber(name);
}

int16_t OwnFamilyNumber(const std::string& name) {
  if (strcmp_nocase(name.c_str(), gSystemFontName)) return 0;
  for (const ClassicFamily& family : kClassicFamilies)
    if (strcmp_nocase(name.c_str(), family.name)) return family.number;
  return NumberMadeFromName(name);
}

bool DoFontDialog(CFontRegistry* registry, tFontPB* block) {
  if (!block) return false;
  bool byRegistry = registry && gFontNumberHooks.registryFontName &&
                    gFontNumberHooks.registryFontIndex;
  block->size = ClampedSize(block->size);
  block->name = CutToNameLength(byRegistry
                                    ? gFontNumberHooks.registryFontName(registry, block->number)
                                    : FindFontNameFromFamilyNumber(block->number));
  bool accepted = ModalForm(new CMacFontForm, CMacFontForm::kForm, block, nullptr);
  if (accepted)
    block->number = byRegistry ? gFontNumberHooks.registryFontIndex(registry, block->name)
                               : FindFontFamilyNumberFromName(block->name);
  block->size = ClampedSize(block->size);
  return accepted;
}

// ---- the form ----

CPopup* CMacFontForm::Popup(int16_t item) { return dynamic_cast<CPopup*>(GetPane(item, kItemPopup)); }

void CMacFontForm::Setup(CObject* data) {
  block_ = static_cast<tFontPB*>(data);
  if (CPopup* fonts = Popup(kFontPopup)) {
    platform::Menu& menu = *fonts->PGetMenuHandle();
    for (const platform::InstalledFont& font : platform::InstalledFonts()) {
      if (!Listed(font)) continue;
      if (menu.Count() >= kMostFonts) break;
      menu.Append(font.displayName);
    }
    if (block_ && !block_->name.empty() && !ItemTitled(menu, block_->name)) {
      menu.AppendSeparator();
      menu.Append(block_->name);
    }
    fonts->SyncNative();
  }
  if (auto* leading = dynamic_cast<CXEditText*>(GetPane(kLeading, kItemEditText)))
    leading->SetNumBounds(kLeastLeading, kMostLeading);
  if (!block_) return;
  SetLong(kLeading, block_->leading);
  SetItemVisibility(kLeadingLabel, block_->showLeading != 0);
  SetItemVisibility(kLeading, block_->showLeading != 0);
}

int16_t CMacFontForm::SelectOrMixed(int16_t item, const std::string& text, bool mixed) {
  CPopup* popup = Popup(item);
  if (!popup) return 0;
  platform::Menu& menu = *popup->PGetMenuHandle();
  if (mixed) {
    menu.AppendSeparator();
    int16_t last = menu.Append(kMixedTitle);
    popup->PSetDfltItem(last);
    return last;
  }
  int16_t found = ItemTitled(menu, text);
  if (!found && !text.empty()) {
    // A size not among the usual ones is offered as it is, so OK keeps it.
    menu.AppendSeparator();
    found = menu.Append(text);
  }
  popup->PSetDfltItem(found);
  return 0;
}

void CMacFontForm::Before(CObject* data) {
  CForm::Before(data);
  if (!block_) return;
  const tFontPB& block = *block_;
  if (block.noStyles)
    for (int16_t item = kPlain; item <= kStyleBoxes[2]; ++item) DisableItem(item);
  bool multiple = block.mixed != 0;
  fontMixed_ = SelectOrMixed(kFontPopup, block.name, multiple && !block.fontSet);
  sizeMixed_ = SelectOrMixed(kSizePopup, std::to_string(block.size), multiple && !block.sizeSet);
  auto box = [this](int16_t item) { return dynamic_cast<CControl*>(GetPane(item, kItemCheckBox)); };
  if (!multiple) {
    SetCheck(kPlain, block.style == 0);
    for (int i = 0; i < 3; ++i) SetCheck(kStyleBoxes[i], (block.style & (1 << i)) != 0);
  } else {
    for (int i = 0; i < 3; ++i) {
      int bit = 1 << i;
      int32_t value = (block.styleOn & bit) && (block.styleOff & bit) ? kMixed
                      : (block.styleOn & bit)                          ? 1
                                                                       : 0;
      if (CControl* control = box(kStyleBoxes[i])) control->SetValue(value);
    }
    int32_t plain = (block.styleOn & block.styleOff) ? kMixed : block.styleOff ? 1 : 0;
    if (CControl* control = box(kPlain)) control->SetValue(plain);
  }
  GoToField(kFontPopup);
}

void CMacFontForm::ItemHit(int16_t item) {
  auto value = [this](int16_t n) {
    auto* control = dynamic_cast<CControl*>(GetPane(n, kItemCheckBox));
    return control ? control->GetValue() : 0;
  };
  if (item == kPlain) {
    // Plain clears the styles and cannot be cleared by itself.
    if (value(kPlain) == 1)
      for (int16_t box : kStyleBoxes) SetCheck(box, false);
    else
      SetCheck(kPlain, true);
  } else if (std::find(std::begin(kStyleBoxes), std::end(kStyleBoxes), item) !=
             std::end(kStyleBoxes)) {
    if (value(item) == 1)
      SetCheck(kPlain, false);
    else if (std::all_of(std::begin(kStyleBoxes), std::end(kStyleBoxes),
                         [&](int16_t box) { return value(box) == 0; }))
      SetCheck(kPlain, true);
  } else if (item == kFontPopup) {
    // Every font offers the same sizes: the size popup shows its choice again.
    if (CPopup* sizes = Popup(kSizePopup)) sizes->SyncNative();
  }
  CForm::ItemHit(item);
}

void CMacFontForm::After() {
  if (block_) {
    tFontPB& block = *block_;
    if (!fontMixed_ || SelectedMenuItem(kFontPopup) != fontMixed_) {
      block.name = CutToNameLength(SelectedMenuItemStr(kFontPopup));
      gPartFontMask = kSet;
    }
    if (!sizeMixed_ || SelectedMenuItem(kSizePopup) != sizeMixed_) {
      std::string title = SelectedMenuItemStr(kSizePopup);
      int size = 0;
      std::from_chars(title.data(), title.data() + title.size(), size);
      if (size >= 1) block.size = ClampedSize(int16_t(std::min(size, 255)));
      gPartSizeMask = kSet;
    }
    uint8_t style = 0;
    int16_t on = 0, off = 0;
    for (int i = 0; i < 3; ++i) {
      auto* control = dynamic_cast<CControl*>(GetPane(kStyleBoxes[i], kItemCheckBox));
      int32_t value = control ? control->GetValue() : 0;
      if (value == 1) {
        style = uint8_t(style | (1 << i));
        on = int16_t(on | (1 << i));
      } else if (value == 0) {
        off = int16_t(off | (1 << i));
      }
    }
    block.style = style;
    block.styleSpare = 0;
    block.leading = int16_t(std::clamp<int32_t>(GetLong(kLeading), kLeastLeading, kMostLeading));
    if (block.mixed) {
      gPartStyleOnMask = on;
      gPartStyleOffMask = off;
    }
    block.fontSet = gPartFontMask;
    block.sizeSet = gPartSizeMask;
    block.leadingSet = gPartLeadingMask;
    block.styleOn = gPartStyleOnMask;
    block.styleOff = gPartStyleOffMask;
  }
  CForm::After();
}
