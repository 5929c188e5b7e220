// Buttons of forms over the platform's native buttons: building them from template items,
// titles and key equivalents, the key display, and the icon and emoji titles of push
// buttons.
#include "framework/forms/xbutton.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/views/appimages.h"
#include "framework/forms/formtemplate.h"

namespace {

// Bits of the template item's flags, read by IXButtonX.
constexpr uint16_t kFlagEnabled = 0x10;
constexpr uint16_t kFlagVisible = 0x20;

bool SameIgnoringCase(const std::string& a, const std::string& b) {
  // The sizes must be compared first: std::equal takes b to be at least as long as a. Letters are
  // folded byte by byte.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// Byte 0 of a Pascal string is its length, the characters follow it.
std::string PText(ConstStringPtr text) {
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// Kinds that show their key equivalent: the regular sizes of the classic button kinds.
bool ShowsKeys(int16_t kind) {
  // kSmallPushButtonKind (33) and kSmallCheckBoxKind (2480) lie outside both ranges, so
  // DisplayKeyEquivs leaves those buttons alone.
  return (kind >= 0 && kind <= 15) || (kind >= 1696 && kind <= 1711);
}

}  // namespace

std::string KeyEquivalentDisplay(char key, bool plainDigit) {
  if (plainDigit && std::isdigit(static_cast<unsigned char>(key)))
    return std::string(1, key) + " key";
  return std::string("Shift+Ctrl+") +
         char(std::toupper(static_cast<unsigned char>(key)));
}

// ---- CXButton ----

std::string CXButton::ItemTitle(const tTemplate& item) {
  return item.title[0] ? PText(item.title) : PText(item.text);
}

// nativeSize_ and radioSet_ are read here and nowhere later, so they must be set before MakeNative
// is called.
platform::NativeView* CXButton::MakeNativeView(const platform::NRect& rect) {
  platform::NativeView* view = CControl::MakeNativeView(rect);
  if (auto* control = dynamic_cast<platform::NativeControl*>(view)) {
    control->controlSize = nativeSize_;
    control->radioSet = radioSet_;
  }
  return view;
}

// Takes the rectangle apart from the item, so that CXOButton can pass one it has adjusted.
void CXButton::MakeNative(CView* encl, CBureaucrat* sup, const LongRect& r, const tTemplate& item,
                          int16_t itemNumber, platform::ControlKind nativeKind) {
  IControl(encl, sup, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
           item.hSizing, item.vSizing, nativeKind, itemNumber);
}

void CXButton::IXButton(CView* encl, CBureaucrat* sup, const tTemplate& item, int16_t itemNumber,
                        int16_t nativeKind) {
  buttonKind = nativeKind;
  // Stays Generic for a nativeKind the switch does not list.
  platform::ControlKind native = platform::ControlKind::Generic;
  switch (nativeKind) {
    case kPushButtonKind:
      native = platform::ControlKind::PushButton;
      break;
    case kCheckBoxKind:
    case kSmallCheckBoxKind:
      native = platform::ControlKind::CheckBox;
      break;
    case kRadioButtonKind:
      native = platform::ControlKind::RadioButton;
      break;
    default:
      break;
  }
  // The small check box has size 2 whatever its font. Otherwise font sizes 1 to 11 give 1, while 0
  // and 12 or more keep 0.
  if (nativeKind == kSmallCheckBoxKind)
    nativeSize_ = 2;
  else if (item.fontSize >= 1 && item.fontSize <= 11)
    nativeSize_ = 1;
  // The classic native button's frame reached 2 points above and below what it drew;
  // GTK's draws all of its frame, which stays the item's.
  MakeNative(encl, sup, item.rect, item, itemNumber, native);
  if (auto* control = NativeControlView()) control->SetTitle(ItemTitle(item));
  command = kItemMessage + itemNumber;
  IXButtonX(item);
}

// Copies sizeClass from the item over whatever was there; IXOButton therefore saves its own value
// around this call.
void CXButton::IXButtonX(const tTemplate& item) {
  if (!(item.flags & kFlagVisible)) Hide();
  if (item.flags & kFlagEnabled) {
    Enable();
  } else {
    Disable();
  }
  sizeClass = item.sizeClass;
  fontSize = item.fontSize;
  style = item.style;
}

void CXButton::SetValue(int32_t value) {
  if (auto* control = NativeControlView()) control->SetState(value);
}

// The key test also runs when the title is left alone. With the key 'k', "OK" keeps it and
// "Cancel" drops it. The texts DisplayKeyEquivs sets, such as "Shift+Ctrl+K" or "7 key", contain
// the key and so do not lose it.
void CXButton::SetTitle(ConstStringPtr newTitle) {
  Str255 current;
  GetTitle(current);
  std::string wanted = PText(newTitle);
  if (!SameIgnoringCase(PText(current), wanted)) CControl::SetTitle(newTitle);
  if (!keyEquivalent) return;
  char upper = char(std::toupper(static_cast<unsigned char>(keyEquivalent)));
  char lower = char(std::tolower(static_cast<unsigned char>(keyEquivalent)));
  if (wanted.find(upper) == std::string::npos && wanted.find(lower) == std::string::npos)
    SetKeyEquivalent(0);
}

void CXButton::Highlight(bool) {
  Prepare();  // the native button shows its own highlight
}

void CXButton::QuasiHit(bool, bool press, bool) {
  if (!press || !IsEnabled()) return;
  // The native control turns a box or radio button as a click would, then reports.
  if (auto* control = NativeControlView())
    control->Click();
  else
    DoGoodClick(1);
}

void CXButton::QuasiHit(bool fromKey, bool hit, int16_t) {
  // Three bool arguments match the other overload exactly, so this does not call itself.
  QuasiHit(hit, hit, fromKey);
}

void CXButton::AdjustCursor(const LongPoint& point) {
  // A button with command 0 sends nothing. The added bit keeps this message apart from the plain
  // command of a click.
  CPane::AdjustCursor(point);
  // The form ignores it: the pointer is over an item.
  if (command && supervisor) supervisor->DoCommand(command | 0x4000000);
}

namespace {

// The native control is given the lower-case letter, 'K' as "k"; no key becomes an empty string.
std::string NativeKey(char key) {
  return key ? std::string(1, char(std::tolower(static_cast<unsigned char>(key)))) : std::string();
}

}  // namespace

void CXButton::SetKeyEquivalent(char key) {
  if (key == kReturnKey) return;  // the default mark's, set by SetDefaultMark
  // Recorded even when the native control keeps Return, so that SetDefaultMark(false) can bring
  // this key back.
  keyEquivalent = key;
  auto* control = NativeControlView();
  if (control && control->keyEquivalent != "\r") control->SetKeyEquivalent(NativeKey(key));
}

// Plain means the key works without modifiers; otherwise Ctrl and Shift are both required.
void CXButton::SetPlainKey(bool plain) {
  if (auto* control = NativeControlView())
    control->keyEquivalentModifiers =
        plain ? 0 : platform::kCommandKeyFlag | platform::kShiftKeyFlag;
}

// Return replaces the button's own key on the native control while the mark is on; keyEquivalent
// itself is not touched.
void CXButton::SetDefaultMark(bool on) {
  if (auto* control = NativeControlView())
    control->SetKeyEquivalent(on ? std::string("\r") : NativeKey(keyEquivalent));
}

void CXButton::DisplayKeyEquivs(bool on, bool plainDigitKeys) {
  if (!ShowsKeys(buttonKind) || !keyEquivalent) return;
  Prepare();
  if (!on) {
    // Switching off without having switched on must do nothing, or the empty savedTitle would
    // replace the real title.
    if (!showingKey) return;
    showingKey = false;
    Str255 title;
    CopyCtoPstr(savedTitle.c_str(), title, 255);
    savedTitle.clear();
    SetTitle(title);
    return;
  }
  char k = keyEquivalent;
  // On a form without plain digits the keys 0 to 4 are not shown; 5 to 9 are, as "Shift+Ctrl+5".
  if (!plainDigitKeys && k >= '0' && k <= '4') return;
  // Saved on the first call alone: a repeated call would otherwise store the key text as the
  // button's title.
  if (!showingKey) {
    Str255 current;
    GetTitle(current);
    savedTitle = PText(current);
  }
  showingKey = true;
  Str255 title;
  CopyCtoPstr(KeyEquivalentDisplay(k, plainDigitKeys).c_str(), title, 255);
  SetTitle(title);
}

// ---- CXOButton ----

void CXOButton::IXOButton(CView* encl, CBureaucrat* sup, const tTemplate& item, int16_t itemNumber) {
  isDefault = item.kind == kItemDefaultButton;
  command = kItemMessage + itemNumber;
  // A copy, because the rectangle and font size are changed below and the caller's item must stay
  // as it is.
  tTemplate entry = item;
  LongRect& r = entry.rect;
  int32_t w = r.right - r.left, h = r.bottom - r.top;
  std::string text = PText(entry.text);
  // A text starting with '+' makes the button small in all cases. Otherwise a font of 11 or less
  // and a small rectangle do, unless it is the default button: 60 by 20 is small, 60 by 24 is not.
  if ((!text.empty() && text[0] == '+') || ((w < 40 || h <= 20) && !isDefault && entry.fontSize <= 11)) {
    sizeClass = 41;
    entry.fontSize = 10;
  } else {
    sizeClass = 8;
  }
  // A default button 30 wide becomes 40, then 42 once the rectangle has grown by 1 on each side;
  // its height grows by 2.
  if (isDefault && w < 36) {
    r.right += 10;
    LongInsetRect(r, -1, -1);
  }
  // Clears bit 8: 41 becomes 33, the small kind that shows no key, and 8 becomes 0, the regular
  // one.
  buttonKind = int16_t(sizeClass & ~8);

  std::string title = ItemTitle(entry);
  // The mark counts only as the very last character, and goes before the spaces are trimmed: "OK
  // *" becomes "OK", while "OK* " keeps its star.
  if (!title.empty() && title.back() == '*') {
    title.pop_back();
    whiteBackground = 1;
  }
  size_t first = title.find_first_not_of(' ');
  size_t last = title.find_last_not_of(' ');
  // A title of nothing but spaces has no first character to find and becomes empty.
  title = first == std::string::npos ? std::string() : title.substr(first, last - first + 1);

  AdjustControlRectForPlatform(r);
  // Must come before MakeNative, which hands the size to the native control. Unlike in IXButton, a
  // font size of 0 counts as small here.
  if (entry.fontSize < 12) nativeSize_ = 1;
  MakeNative(encl, sup, r, entry, itemNumber, platform::ControlKind::PushButton);
  if (auto* control = NativeControlView()) {
    control->SetTitle(title);
    if (isDefault) control->SetKeyEquivalent("\r");
  }
  // IXButtonX overwrites sizeClass with the item's value, so the one worked out above is kept and
  // put back.
  int16_t keptKind = buttonKind, keptClass = sizeClass;
  IXButtonX(entry);
  buttonKind = keptKind;
  sizeClass = keptClass;
}

void CXOButton::SetPushButtonIcon(int16_t icon, ConstStringPtr givenTitle) {
  struct Emoji {
    int16_t icon;
    const char* title;
  };
  // Words rather than pictures: the fonts a window may have hold no post, print or parcel
  // glyph, and a missing one shows as an empty box.
  static constexpr Emoji kEmoji[] = {
      {601, "Post"},    {602, "Print"},    {603, "Post+Print"},    {611, "Post ➜"},    {612, "Print ➜"},
      {613, "Post+Print ➜"}, {701, "Process"}, {703, "Process+Print"}, {711, "Process ➜"},
      {713, "Process+Print ➜"},
  };
  auto* control = NativeControlView();
  // A number in the table takes its words from there: givenTitle is ignored and an earlier image
  // is removed.
  for (const Emoji& e : kEmoji) {
    if (e.icon != icon) continue;
    imageName.clear();
    if (control) control->SetImage(nullptr, 0, false);
    SetTitleString(e.title);
    return;
  }
  SetTitle(givenTitle);
  // Numbers below 128 name no image: the button shows the given title alone.
  if (icon < 128 && icon != 167) {
    imageName.clear();
    if (control) control->SetImage(nullptr, 0, false);
    return;
  }
  imageName = std::to_string(icon);
  imageAlone = true;
  imageScaled = !(icon == 167 || (icon >= 600 && icon <= 713));
  // Icons shared with other panes (the lists' disclosure triangles) go by their icon name.
  if (!FindAppImage(imageName.c_str()) && FindAppImage(("ICON" + imageName).c_str()))
    imageName = "ICON" + imageName;
  const AppImage* image = FindAppImage(imageName.c_str());
  if (!image) ConsoleOutput("[ERROR] no image named %s for a button", imageName.c_str());
  // Without its image the button shows its title.
  if (control) control->SetImage(image ? image->data : nullptr, image ? image->size : 0, true);
}
