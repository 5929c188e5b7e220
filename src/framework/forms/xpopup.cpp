// The popup-menu item: its menu definitions, selection, label, keyboard and the native
// pop-up button that shows it.
#include "framework/forms/xpopup.h"

#include <cmath>
#include <algorithm>
#include <cstring>

#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/views/appimages.h"
#include "framework/core/contextmenu.h"
#include "framework/views/canvas.h"
#include "framework/forms/formtemplate.h"
#include "framework/core/machineevent.h"
#include "framework/views/window.h"
#include "model/ledgers/periodmenus.h"

bool CPopup::tabbablePopups = false;
// Shared by all pop-ups together with the time of the last key, so there is one run of typed
// letters at a time, whichever pop-up has the keyboard.
std::string CPopup::typedPrefix;
uint32_t CPopup::lastTypedTicks = 0;

namespace {

// Widths in pixels of the characters 32 to 255 (Latin-1) in the small font, as the
// classic label layouts were estimated; the telling ones (space, digits, A, I, M, W, a,
// i, l, m, w) are the classic font's, the rest DejaVu Sans 11 advances.
constexpr uint8_t kCharWidths[224] = {
    4,  4,  5,  9,  7, 10,  9,  3,  4,  4,  6,  9,  3,  4,  3,  4,  // 32-47
    8,  8,  8,  8,  8,  8,  8,  8,  8,  8,  4,  4,  9,  9,  9,  6,  // 48-63
    11, 8,  8,  8,  8,  7,  6,  9,  8,  6,  3,  7,  6, 12,  8,  9,  // 64-79
    7,  9,  8,  7,  7,  8,  8, 12,  8,  7,  8,  4,  4,  4,  9,  6,  // 80-95
    6,  8,  7,  6,  7,  7,  4,  7,  7,  4,  3,  6,  4, 12,  7,  7,  // 96-111
    7,  7,  5,  6,  4,  7,  7, 12,  7,  7,  6,  7,  4,  7,  9,  0,  // 112-127
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 128-143
    0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  0,  // 144-159
    3,  4,  7,  7,  7,  7,  4,  6,  6, 11,  5,  7,  9,  0, 11,  6,  // 160-175
    6,  9,  4,  4,  6,  7,  7,  3,  6,  4,  5,  7, 11, 11, 11,  6,  // 176-191
    8,  8,  8,  8,  8,  8, 11,  8,  7,  7,  7,  7,  3,  3,  3,  3,  // 192-207
    9,  8,  9,  9,  9,  9,  9,  9,  9,  8,  8,  8,  8,  7,  7,  7,  // 208-223
    7,  7,  7,  7,  7,  7, 11,  6,  7,  7,  7,  7,  3,  3,  3,  3,  // 224-239
    7,  7,  7,  7,  7,  7,  7,  9,  7,  7,  7,  7,  7,  7,  7,  7,  // 240-255
};
// A character beyond Latin-1 counts as a capital would.
constexpr int kWideCharWidth = 8;

// Leaves room for the '@' that DoKeyDown adds: 31 bytes at most go into its Str255.
constexpr size_t kMostTyped = 30;
// Items are numbered in 16 bits; a definition may not run past that.
constexpr int16_t kMostItems = 32000;
constexpr uint32_t kTypingPause = 30;  // ticks
constexpr int kHomeChar = 1, kEndChar = 4, kPageUpChar = 11, kPageDownChar = 12;
// Stands for a separator in both directions: the C string form of PAppendMenu recognises it, and
// MenuItemText answers it.
constexpr const char* kSeparatorTitle = "(-";

// Reads the length byte first, so the text must not be null. A length of 0 gives an empty string.
std::string PopupText(ConstStringPtr text) {
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

// The code points of UTF-8 text; a bad byte counts as one character of its own value.
template <typename Visit>
void ForEachCodePoint(const std::string& text, Visit visit) {
  size_t i = 0;
  while (i < text.size()) {
    auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length and its own low bits, and each following byte adds six more.
    // C3 A9 gives 3, then 3 * 64 + 41 = 233. A sequence that runs past the end falls back to
    // single bytes.
    uint32_t cp = b;
    size_t n = 1;
    if (b >= 0xC0 && b < 0xE0)
      n = 2, cp = b & 0x1F;
    else if (b >= 0xE0 && b < 0xF0)
      n = 3, cp = b & 0x0F;
    else if (b >= 0xF0 && b < 0xF8)
      n = 4, cp = b & 0x07;
    if (n > 1 && i + n <= text.size()) {
      for (size_t k = 1; k < n; ++k) cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    } else {
      n = 1;
      cp = b;
    }
    visit(cp);
    i += n;
  }
}

std::string TrimRight(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

}  // namespace

// Control characters below 32 add nothing. The sum is raised by 15 percent, cut to a whole number
// and given 2 more: widths adding up to 34 give 39.1, then 39, then 41.
int16_t EstimatedLabelWidth(const std::string& title) {
  int total = 0;
  ForEachCodePoint(title, [&](uint32_t cp) {
    if (cp >= 32 && cp <= 255)
      total += kCharWidths[cp - 32];
    else if (cp > 255)
      total += kWideCharWidth;
  });
  return int16_t(int(total * 1.15) + 2);
}

CPopup::CPopup() = default;
CPopup::~CPopup() = default;

// Items and Selected switch together to the period menu once there is one. Code that goes through
// them works the same before and after PeriodPopup has moved the items.
platform::Menu& CPopup::Items() { return period_ ? period_->menu : *ownItems_; }
const platform::Menu& CPopup::Items() const { return period_ ? period_->menu : *ownItems_; }
int16_t& CPopup::Selected() { return period_ ? period_->selected : ownSelected_; }
int16_t CPopup::Selected() const { return period_ ? period_->selected : ownSelected_; }

void CPopup::IPopup(CView* encl, CBureaucrat* sup, const tTemplate& item, int16_t itemNumber) {
  // A copy, because the font size is changed on the way and the caller's template must stay as it
  // was.
  tTemplate entry = item;
  LongRect r = entry.rect;
  // The classic pop-up's frame reached 2 pixels above and below what it drew; GTK's
  // draws all of it, which stays the item's.
  std::string title = PopupText(entry.title);
  // A closing '.' marks a pop-up that keeps its width (ours always do): it is not shown.
  if (!title.empty() && title.back() == '.') title.back() = ' ';
  // Only the measuring uses this text. The label still shows the title itself.
  std::string measured = title;
  if (title.find("To:") != std::string::npos && (title == "To:" || title[0] == ' '))
    measured = "From:";  // "From:" and "To:" pairs line up
  int16_t labelWidth;
  // Size -1 asks for real measuring in the system font at 12. The size becomes 0 here, so it
  // counts as small below, reaches MakeNative as 0 and IXButtonX as 11.
  if (entry.fontSize == -1) {
    entry.fontSize = 0;
    MCanvas measure;
    measure.CanvasCreateFont(gSystemFontName, 12, 0);
    labelWidth = int16_t(int32_t(std::ceil(measure.XTextWidth(measured.data(), 0, int16_t(measured.size())))) + 3);
  } else {
    labelWidth = title.empty() ? int16_t(2) : EstimatedLabelWidth(measured);
  }
  // The button starts 5 pixels before the label's measured width ends: a width of 41 puts it 36 to
  // the right of the item's left edge. Without a title the width is 2 and the button starts 3 to
  // the left of it.
  labelOffset = int16_t(labelWidth - 5);
  if (entry.fontSize >= 12) r.bottom = r.top + 24;

  LongRect buttonRect = r;
  buttonRect.left += labelOffset;
  AdjustControlRectForPlatform(buttonRect);
  bool small = entry.fontSize <= 11;
  if (small) nativeSize_ = 1;
  command = kItemMessage + itemNumber;
  buttonKind = kPushButtonKind;
  MakeNative(encl, sup, buttonRect, entry, itemNumber, platform::ControlKind::PopUp);
  if (small) entry.fontSize = 11;

  if (!title.empty() && encl && encl->nativeView) {
    // Each trailing space takes 4 pixels off the label's right edge.
    std::string shown = TrimRight(title);
    // A closing '.' has become a space by now, so it counts too: "Date." is shown as "Date" with
    // its right edge 4 pixels further left.
    int32_t spaces = int32_t(title.size() - shown.size());
    // GTK's label centres its text in its height, level with the pop-up's own text; the
    // classic label field wrote from its top and was moved down instead.
    int32_t inset = entry.fontSize > 11 ? 12 : 10, down = 0;
    LongRect labelRect{r.top + down, r.left - inset, r.bottom + down,
                       r.left + labelOffset + 5 - 4 * spaces};
    // Keeps the label's distance from the button, so that PlaceNativeView can set the label
    // wherever the button goes.
    labelAt_ = {labelRect.top - buttonRect.top, labelRect.left - buttonRect.left};
    LongRect inEnclosure = labelRect;
    if (auto* enclPane = dynamic_cast<CPane*>(encl)) enclPane->FrameToEnclR(inEnclosure);
    // Built at 0, 0 with its size only; PlaceNativeView gives it its place below. The width is
    // held at 0 or more, since a short label area with many trailing spaces could come out
    // negative.
    label = new platform::NativeControl(NSRectFromQDRect(LongRect{0, 0, labelRect.bottom - labelRect.top,
                                                                  std::max<int32_t>(labelRect.right - labelRect.left, 0)}),
                                        platform::ControlKind::Label);
    label->rightAligned = true;
    if (entry.fontSize >= 1 && entry.fontSize <= 11) label->controlSize = 1;
    label->SetTitle(shown);
    // The label is a neighbour of the button in the enclosure's view, not a part of it. Showing,
    // hiding, moving and disposing must therefore each handle it separately.
    encl->nativeView->AddSubview(label);
    PlaceNativeView();
    label->SetHidden(!(entry.flags & kItemFlagVisible));
  }

  IXButtonX(entry);
  // Items: from the template's menu definition (a built-in menu by number has none yet).
  if (entry.flags & kItemFlagBit2)
    ConsoleOutput("[ERROR] popup %d: no built-in menu %d", int(itemNumber), int(entry.number));
  else
    PAppendMenu(entry.text);
  // Selects the first item, or 0 when the definition gave none.
  PSetDfltItem(1);
  // Tab visits pop-ups with the edit fields, in item order.
  wantsFocus = kFocusText;
  tabbablePopups = true;
}

// ---- items ----

void CPopup::PAppendMenu(ConstStringPtr definition) {
  // Items are separated by ';' and a leading '(' disables one. "Open;(Close;-" gives Open, a
  // disabled Close and an enabled separator. An empty definition adds nothing, but an empty piece,
  // as in "A;;B", adds an item without text.
  std::string text = PopupText(definition);
  platform::Menu& menu = Items();
  size_t start = 0;
  while (start <= text.size() && !text.empty()) {
    size_t end = text.find(';', start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Checked before each piece, so the items already added stay and the rest of the definition is
    // dropped. The native button is still brought up to date after the loop.
    if (menu.Count() >= kMostItems) {
      ConsoleOutput("[ERROR] popup %d: more than %d items", int(itemNumber), int(kMostItems));
      break;
    }
    bool disabled = !piece.empty() && piece[0] == '(';
    if (disabled) piece.erase(0, 1);
    int16_t n = piece == "-" ? menu.AppendSeparator() : menu.Append(piece);
    menu.SetEnabled(n, !disabled);  // "-" and "(-" differ only in this
    if (end == std::string::npos) break;
    start = end + 1;
  }
  SyncNative();
}

void CPopup::PAppendMenu(const char* definition) {
  // In this form '(' does not disable an item. Only the exact piece "(-" is special, so "(Close"
  // keeps its bracket and "-" becomes an ordinary item. A null definition adds nothing.
  std::string text = definition ? definition : "";
  platform::Menu& menu = Items();
  size_t start = 0;
  while (!text.empty()) {
    size_t end = text.find(';', start);
    std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (menu.Count() >= kMostItems) {
      ConsoleOutput("[ERROR] popup %d: more than %d items", int(itemNumber), int(kMostItems));
      break;
    }
    if (piece.size() > 255) piece.resize(255);
    if (piece == kSeparatorTitle)
      menu.AppendSeparator();
    else
      menu.Append(piece);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  SyncNative();
}

void CPopup::PAddResMenu(OSType type) {
  if (type != kFormTemplateKind) return;
  // The table ends at an entry numbered 0. Templates that cannot be read are passed over. Each
  // name is added as a menu definition, so a ';' in it would make two items.
  for (const BuiltInFormTemplate* entry = gFormTemplateTable; entry && entry->number; ++entry) {
    FormTemplate form;
    if (!ReadFormTemplate(entry->bytes, entry->length, &form)) continue;
    PAppendMenu(form.header.name);
  }
}

int16_t CPopup::PCountMItems() const { return Items().Count(); }

// A number outside the menu falls back to 1, and an empty menu gives 0, the value for no
// selection. Unlike Choose, this sends no command to the supervisor.
void CPopup::PSetDfltItem(int16_t n) {
  int16_t count = PCountMItems();
  if (n < 1 || n > count) n = 1;
  Selected() = count ? n : 0;
  SyncNative();
}

int16_t CPopup::PGetDfltItem() const { return Selected(); }

std::string CPopup::MenuItemText(int16_t n) {
  const platform::MenuItem* item = Items().Item(n);
  if (!item) return {};
  return item->separator ? kSeparatorTitle : item->text;
}

void CPopup::PGetDfItemStr(StringPtr out) { StdToP(MenuItemText(PGetDfltItem()), out); }

void CPopup::PGetItem(int16_t n, StringPtr out) { StdToP(MenuItemText(n), out); }

// Answers the first match in menu order, or 0 when there is none. Disabled items and separators
// take part, so a caller that means to choose the result must check it, as DoKeyDown does.
int16_t CPopup::FindItem(ConstStringPtr pattern) {
  std::string wanted = PopupText(pattern);
  for (int16_t n = 1; n <= PCountMItems(); ++n)
    if (CompTextToPattern(MenuItemText(n), wanted) == 0) return n;
  return 0;
}

void CPopup::PSetItem(int16_t n, ConstStringPtr title) {
  if (!Items().Item(n)) {
    ConsoleOutput("[ERROR] item out of range");
    return;
  }
  Items().SetText(n, PopupText(title));
  SyncNative();
}

void CPopup::PDelMenuItem(int16_t n) {
  Items().Remove(n);
  // The selection is kept as a number, not as an item. With A, B, C and 2 selected, removing A
  // leaves 2, which is now C. Only a number past the new end goes back to 1, or to 0 when the menu
  // is empty.
  if (Selected() > PCountMItems()) Selected() = PCountMItems() ? 1 : 0;
  SyncNative();
}

void CPopup::PDelAllItems() {
  Items().Clear();
  Selected() = 0;
  SyncNative();
}

void CPopup::PEnableItem(int16_t n) {
  Items().SetEnabled(n, true);
  SyncNative();
}

void CPopup::PDisableItem(int16_t n) {
  Items().SetEnabled(n, false);
  SyncNative();
}

void CPopup::PCheckItem(int16_t n, bool on) {
  Items().SetChecked(n, on);
  SyncNative();
}

void CPopup::PSetItemImage(int16_t n, const std::string& imageName) {
  if (!imageName.empty() && !FindAppImage(imageName.c_str()))
    ConsoleOutput("[ERROR] no image named %s", imageName.c_str());
  // An unknown name is logged but still stored; SyncNative then finds no picture and shows the
  // item without one. An empty name stands for no image and is not logged.
  Items().SetImage(n, imageName);
  SyncNative();
}

CPeriodPopup& CPopup::PeriodPopup() {
  if (!period_) {
    // From here on Items and Selected already answer the new menu, which is why the copying below
    // names ownItems_ and ownSelected_ directly.
    period_ = std::make_unique<CPeriodPopup>();
    period_->width = width;
    period_->textSize = fontSize;
    for (int16_t n = 1; n <= ownItems_->Count(); ++n) {
      const platform::MenuItem* item = ownItems_->Item(n);
      int16_t made = item->separator ? period_->menu.AppendSeparator()
                                     : period_->menu.Append(item->text, item->tag);
      // Append answers the number of the new item, and the state is set by that number.
      period_->menu.SetEnabled(made, item->enabled);
      period_->menu.SetImage(made, item->image);
    }
    period_->selected = ownSelected_;
    // Cleared last, after everything has been copied. The pop-up keeps ownership of what it
    // answers, and changes made through the reference reach the button only at the next
    // SyncNative.
    ownItems_->Clear();
  }
  return *period_;
}

void CPopup::SyncNative() {
  // The period builders widen a pop-up that shows end dates.
  if (period_ && period_->width > width)
    ChangeSize(LongRect{0, 0, 0, period_->width - width}, true);
  auto* control = NativeControlView();
  // Without a native button there is nothing to update; the menu and the selection are held here
  // and shown by a later call.
  if (!control) return;
  const platform::Menu& menu = Items();
  std::vector<std::string> texts;
  std::vector<platform::NativeControl::ItemLook> looks;
  texts.reserve(size_t(menu.Count()));
  looks.reserve(size_t(menu.Count()));
  for (int16_t n = 1; n <= menu.Count(); ++n) {
    const platform::MenuItem* item = menu.Item(n);
    platform::NativeControl::ItemLook look;
    look.enabled = item->enabled;
    look.separator = item->separator;
    if (!item->image.empty())
      if (const AppImage* image = FindAppImage(item->image.c_str())) {
        look.image = image->data;
        look.imageSize = image->size;
      }
    // Separators pass an empty text, as the look already marks them. Both lists get one entry for
    // each item, so their positions agree with the item numbers less one.
    texts.push_back(item->separator ? std::string() : item->text);
    looks.push_back(look);
  }
  if (texts != control->Items() || looks != control->ItemLooks())
    control->SetItems(std::move(texts), std::move(looks));
  // Set after the items, since the value is a number within the new list. It is set on each call,
  // while the list is rebuilt only when a text or look differs, so a mere change of selection is
  // cheap.
  control->SetValue(Selected());
}

// ---- choosing ----

void CPopup::DoGoodClick(int16_t) {
  if (auto* control = NativeControlView()) {
    // The native button has already made the choice, and its value is taken over only if it names
    // an item. The command goes out even when the same item was chosen again.
    auto chosen = int16_t(control->Value());
    if (chosen >= 1 && chosen <= PCountMItems()) Selected() = chosen;
  }
  if (command && supervisor) supervisor->DoCommand(command);
}

void CPopup::Choose(int16_t n) {
  // The selection and the button are brought up to date before the command goes out, so a
  // supervisor that asks for the selection gets the new one. Callers must pass the number of an
  // enabled item.
  Selected() = n;
  SyncNative();
  if (command && supervisor) supervisor->DoCommand(command);
}

void CPopup::DoKeyDown(int key, CMachineEvent* event) {
  bool commandHeld = event && event->ModifierKeyWasDown(cmdKey);
  switch (key) {
    // These keys belong to the form and not to the menu, so they go to the supervisor before any
    // matching of typed letters. Keys with the command key held follow the same way.
    case kHomeChar:
    case kEndChar:
    case kPageUpChar:
    case kPageDownChar:
    case kEnterChar:
    case kTabChar:
    case kReturnChar:
    case kEscapeChar:
      if (supervisor) supervisor->DoKeyDown(key, event);
      return;
    default:
      break;
  }
  if (commandHeld) {
    if (supervisor) supervisor->DoKeyDown(key, event);
    return;
  }
  if (key == kUpArrowChar || key == kDownArrowChar) {
    int step = key == kUpArrowChar ? -1 : 1;
    // Steps over disabled items and separators and stops at the ends without going round. From
    // item 1 with a separator at 2, Down chooses 3. With nothing selected, Down begins at 1 and Up
    // finds nothing.
    for (int n = Selected() + step; n >= 1 && n <= PCountMItems(); n += step) {
      const platform::MenuItem* item = Items().Item(int16_t(n));
      if (item && item->enabled && !item->separator) {
        Choose(int16_t(n));
        return;
      }
    }
    return;  // no enabled item that way: nothing changes, nothing is sent
  }
  // Control codes are ignored. A negative key is let through because the byte is restored by the
  // cast to char below: -61 becomes 0xC3.
  if (key < 32 && key >= 0) return;
  uint32_t now = GetCurrentTicks();
  // Letters typed within 30 ticks of each other build one prefix, so "M" and then "a" look for
  // "Ma". The unsigned difference stays right when the tick counter wraps round.
  if (now - lastTypedTicks >= kTypingPause) typedPrefix.clear();
  // A full prefix refuses the key without renewing the time, so the pause runs from the last
  // letter accepted.
  if (typedPrefix.size() >= kMostTyped) return;
  typedPrefix += char(key);
  lastTypedTicks = now;
  Str255 pattern;
  // The closing '@' lets the pattern match items that go on after the typed letters.
  StdToP(typedPrefix + "@", pattern);
  int16_t found = FindItem(pattern);
  const platform::MenuItem* item = Items().Item(found);
  // A match that is disabled or a separator changes nothing, but the letter stays in the prefix.
  if (item && item->enabled && !item->separator) Choose(found);
}

void CPopup::DoClick(const LongPoint& point, CMachineEvent* event) {
  // The keyboard moves here before the button handles the click, so the field left has handed over
  // by the time a choice sends its command.
  if (wantsFocus && IsEnabled() && BecomeGopher()) Refresh();
  if (event && event->ModifierKeyWasDown(controlKey)) Refresh();
  CXButton::DoClick(point, event);
}

void CPopup::DoContextualMenu(const LongPoint& point, CMachineEvent*) {
  CWindow* window = GetEnclosingWindow();
  auto* form = window ? dynamic_cast<CForm*>(window->GetSupervisor()) : nullptr;
  auto* menu = new CContextMenu;
  menu->IContextMenu(this);
  menu->AddItemProperties(form, itemNumber);
  // This local hides the member of the same name, the command a choice sends to the supervisor.
  // Positive results are carried out by DoCommand, and the others go to the item property handler.
  int32_t command = menu->DoMenu(point);
  menu->Dispose();
  if (command > 0)
    DoCommand(command);
  else
    CContextMenu::TakeItemPropertyCommand(form, itemNumber, command);
}

bool CPopup::BecomeGopher() {
  if (!wantsFocus) return false;
  // Already having the keyboard counts as success, without repeating the change. Otherwise the
  // base class must agree before the native focus moves.
  if (GetGopher() == this) return true;
  if (!CXButton::BecomeGopher()) return false;
  if (nativeView)
    if (platform::NativeWindow* window = nativeView->Window()) window->MakeFirstResponder(nativeView);
  return true;
}

void CPopup::UnbecomeGopher() {
  // The native focus is released only if this button still holds it, so that a view which has
  // already taken it over keeps it.
  if (nativeView)
    if (platform::NativeWindow* window = nativeView->Window();
        window && window->FirstResponder() == nativeView)
      window->MakeFirstResponder(nullptr);
  if (GetBorder()) SetBorder(nullptr);  // the focus border
  CXButton::UnbecomeGopher();
}

void CPopup::Deactivate() {
  if (GetGopher() == this)
    UnbecomeGopher();
  else if (GetBorder())
    SetBorder(nullptr);  // a focus border left on it
  CXButton::Deactivate();
}

void CPopup::Dispose() {
  // The keyboard is given up first, while the native view and the border can still be reached.
  if (GetGopher() == this) UnbecomeGopher();
  if (label) {
    // Taken out of the enclosure's view before it is deleted, so that view keeps no pointer to it.
    // The null afterwards makes Show, Hide and PlaceNativeView pass over the label.
    label->RemoveFromSuperview();
    delete label;
    label = nullptr;
  }
  CXButton::Dispose();
}

void CPopup::Show() {
  CXButton::Show();
  if (label) label->SetHidden(false);
}

void CPopup::Hide() {
  CXButton::Hide();
  if (label) label->SetHidden(true);
}

void CPopup::PlaceNativeView() {
  CXButton::PlaceNativeView();
  // Pop-ups without a title have no label, and the base class may place the button before one is
  // made.
  if (!label || !nativeView) return;
  platform::NRect button = nativeView->Frame();
  label->SetFrameOrigin({button.x + labelAt_.h, button.y + labelAt_.v});
}

void CPopup::ResizeFrame(const LongRect& delta) {
  if (height + delta.bottom - delta.top < 0) ConsoleOutput("[ERROR] bad height");
  CXButton::ResizeFrame(delta);
  // Puts the label back at its stored distance from the button after the resize.
  PlaceNativeView();
}
