// The menu-bar manager and the machine-menu helpers over the platform's menus.
#include "framework/core/bartender.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <set>
#include <utility>

#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/core/panels.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/core/bureaucrat.h"
#include "framework/views/view.h"
#include "framework/views/window.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/menu.h"

// Looks up menus and commands in the platform's main menu by tag and pairs that with a per-update
// refresh of what is enabled and checked. BuildMenuBar turns the menu text into the bar;
// IBartender then records pointers into the installed bar, so the bar has to be in place first. An
// update dims and unchecks according to those records, then lets the gopher's chain call back into
// EnableCmd and CheckMarkCmd. The machine-menu functions work on menus handed to them and report
// the last choice through lastPopupMenuItem.
extern const char kMenuText_mainmenu[];

CBartender* gBartender = nullptr;
void (*gInvalidateMenubarLater)() = nullptr;
// Holds the item picked by the latest pop-up, 0 before a choice, when it was dismissed or when
// there was no menu.
int16_t lastPopupMenuItem = 0;

namespace {

// The order matters at the front: UpdateAllMenus starts from the second record, so menu 1 must
// stay first to keep its exemption from dimming.
constexpr int16_t kInitialMenus[] = {1, 2, 3, 128, 21, 125, 127, 126, 136};
// Items of the menu bar carry this action, while items added by AppendMachineMenu carry the
// contextual one below.
constexpr char kCommandAction[] = "doCommand:";
constexpr char kContextualAction[] = "myContextualMenuItemSelected:";

// Enabled commands that have no menu item (toolbar buttons ask for them).
int16_t gEnabledWithoutItemCount = 0;
// EnableCmd fills the list, CmdIsEnabled reads it and each update empties it. It belongs to the
// file and not to a CBartender object.
int32_t gEnabledWithoutItem[CBartender::kMaxEnabledWithoutItem];

// At most `limit` bytes, never ending inside a UTF-8 sequence.
std::string_view CutUtf8(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Steps back while the first byte left out is a continuation byte. With a limit of 255 and a
  // two-byte character at offsets 254 and 255, the end moves to 254 and the whole character is
  // dropped.
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return text.substr(0, end);
}

// The destination needs room for 256 bytes: the length byte and up to 255 bytes of text. No
// terminating zero is written.
void ToPString(std::string_view text, StringPtr dest) {
  std::string_view cut = CutUtf8(text, 255);
  dest[0] = static_cast<unsigned char>(cut.size());
  if (!cut.empty()) std::memcpy(dest + 1, cut.data(), cut.size());
}

// Reads the length byte straight away, so the string must not be null.
std::string FromPString(ConstStringPtr s) {
  return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Searches submenus as well. It also finds menus, because an item that opens a menu is tagged with
// the negated id. Without a main menu it answers false and leaves both results untouched.
bool FindCommand(int32_t command, platform::Menu** menu, int16_t* item) {
  platform::Menu* bar = platform::MainMenu();
  return bar && bar->FindTagDeep(command, menu, item);
}

platform::MenuItem* CommandItem(int32_t command) {
  platform::Menu* menu = nullptr;
  int16_t item = 0;
  return FindCommand(command, &menu, &item) ? menu->Item(item) : nullptr;
}

}  // namespace

void CBartender::IBartender(int16_t) {
  records.clear();
  // The menu pointers are cached here and not looked up again by an update, so a record made while
  // its menu is absent keeps a null pointer and is passed over.
  for (int16_t id : kInitialMenus) records.push_back({id, FindMacMenu(id), kDimAll, 0});
  menusValid = 0;
  testCommand = 0;
  // A new bar starts with no command enabled outside its items.
  gEnabledWithoutItemCount = 0;
}

// Searches the live bar on each call, unlike the cached record pointers. For id 128 it looks for
// the item tagged -128 and answers the submenu, which the item keeps owning.
platform::Menu* CBartender::FindMacMenu(int16_t menuId) {
  platform::Menu* menu = nullptr;
  int16_t n = 0;
  if (!FindCommand(-int32_t(menuId), &menu, &n)) return nullptr;
  return menu->Item(n)->submenu.get();
}

int16_t CBartender::FindMenuIndex(int16_t menuId) {
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].menuId == menuId) return int16_t(i);
  // A menu met for the first time gets a record that does not dim, so asking only for unchecking
  // leaves its items' enabled state alone. The push may move the records, which is why callers get
  // an index and not a pointer.
  records.push_back({menuId, FindMacMenu(menuId), kDimNone, 0});
  return int16_t(records.size() - 1);
}

// A bureaucrat calls this from UpdateMenus. A command with no item goes into the side list once;
// when the list holds 80 entries, further ones are not recorded.
void CBartender::EnableCmd(int32_t command) {
  if (platform::MenuItem* item = CommandItem(command)) {
    item->enabled = true;
  } else {
    bool listed = false;
    for (int16_t i = 0; i < gEnabledWithoutItemCount; ++i) listed |= gEnabledWithoutItem[i] == command;
    if (!listed && gEnabledWithoutItemCount < kMaxEnabledWithoutItem)
      gEnabledWithoutItem[gEnabledWithoutItemCount++] = command;
  }
  // Clearing the probe is how UpdateAndTestEnabled learns of the enabling. It works without an
  // item, and even when the side list is full.
  if (testCommand == command) testCommand = 0;
}

void CBartender::DisableCmd(int32_t command) {
  if (platform::MenuItem* item = CommandItem(command)) item->enabled = false;
}

bool CBartender::CmdIsEnabled(int32_t command) {
  if (const platform::MenuItem* item = CommandItem(command)) return item->enabled;
  // Reached only for a command without an item; for the others the item's own state decides.
  for (int16_t i = 0; i < gEnabledWithoutItemCount; ++i)
    if (gEnabledWithoutItem[i] == command) return true;
  return false;
}

void CBartender::EnableMenu(int16_t menuId) {
  platform::Menu* bar = platform::MainMenu();
  if (!bar) return;
  platform::MenuItem* item = bar->Item(bar->FindTag(-int32_t(menuId)));
  // The submenu test keeps this from touching an ordinary item. The menu's title item is enabled,
  // and the items inside keep their own state.
  if (item && item->submenu) item->enabled = true;
}

void CBartender::DisableMenu(int16_t menuId) {
  platform::Menu* bar = platform::MainMenu();
  if (!bar) return;
  platform::MenuItem* item = bar->Item(bar->FindTag(-int32_t(menuId)));
  if (item && item->submenu) item->enabled = false;
}

void CBartender::SetCmdString(int32_t command, const char* title) {
  // A null or empty title leaves the present text in place, so an item cannot be blanked this way.
  if (!title || !*title) return;
  if (platform::MenuItem* item = CommandItem(command)) item->text = title;
}

void CBartender::SetCmdText(int32_t command, ConstStringPtr title) {
  if (!title || title[0] == 0) return;
  if (platform::MenuItem* item = CommandItem(command)) item->text = FromPString(title);
}

void CBartender::GetCmdText(int32_t command, StringPtr title) {
  const platform::MenuItem* item = CommandItem(command);
  ToPString(item ? std::string_view(item->text) : std::string_view(), title);
}

void CBartender::CheckMarkCmd(int32_t command, bool check, uint8_t) {
  if (platform::MenuItem* item = CommandItem(command)) item->checked = check;
}

bool CBartender::CmdIsChecked(int32_t command) {
  const platform::MenuItem* item = CommandItem(command);
  return item && item->checked;
}

void CBartender::InsertMenuCmd(int32_t command, ConstStringPtr title, int16_t menuId,
                               int16_t after, const char* icon) {
  platform::Menu* menu = FindMacMenu(menuId);
  if (!menu) return;
  std::string text = FromPString(title);
  // The title "(-" asks for a separator; the command and the icon are then ignored.
  if (text == "(-") {
    menu->InsertSeparator(after);
    return;
  }
  // Insert answers the position of the new item, which the action and icon steps need because it
  // follows from `after`.
  int16_t n = menu->Insert(after, text, command);
  menu->Item(n)->action = kCommandAction;
  if (icon) SetItemIcon(menu, n, icon);
}

void CBartender::SetItemIcon(platform::Menu* menu, int16_t item, const char* icon) {
  if (menu && icon) menu->SetImage(item, icon);
}

void CBartender::RemoveMenuCmd(int32_t command) {
  platform::Menu* menu = nullptr;
  int16_t item = 0;
  if (FindCommand(command, &menu, &item)) menu->Remove(item);
}

void CBartender::DeleteItemsFromMenu(int16_t menuId, int16_t keep) {
  DeleteMachineMenuItems(FindMacMenu(menuId), keep);
}

int32_t CBartender::FindCmdNumber(int16_t menuId, int16_t item) {
  platform::Menu* menu = FindMacMenu(menuId);
  const platform::MenuItem* found = menu ? menu->Item(item) : nullptr;
  // An item that opens a submenu of the authored bar answers the negated menu id; 0 means that the
  // menu or the item was not found.
  return found ? found->tag : 0;
}

int16_t CBartender::FindItemText(int16_t menuId, ConstStringPtr title) {
  platform::Menu* menu = FindMacMenu(menuId);
  return menu ? menu->FindText(FromPString(title)) : 0;
}

void CBartender::SetDimOption(int16_t menuId, DimOption option) {
  int16_t index = FindMenuIndex(menuId);
  records[std::size_t(index)].dimOption = option;
}

void CBartender::SetUnchecking(int16_t menuId, bool unchecking) {
  // The mark makes each update clear the menu's checks before the chain runs, so a bureaucrat need
  // only set the checks that apply.
  int16_t index = FindMenuIndex(menuId);
  records[std::size_t(index)].unchecking = unchecking;
}

// The order is the rule here: forget the old state, dim and uncheck, then ask the chain. Dimming
// after the chain had answered would wipe out what it enabled.
void CBartender::UpdateAllMenus(platform::Menu*) {
  gEnabledWithoutItemCount = 0;
  // Quit and the preferences are enabled only when the chain enables them.
  DisableCmd(1);
  DisableCmd(3101);
  DisableCmd(3102);
  // Starts at 1 to pass over the first record, menu 1. Its items keep their state unless they are
  // among the three commands disabled above.
  for (std::size_t r = 1; r < records.size(); ++r) {
    platform::Menu* menu = records[r].menu;
    if (!menu) continue;
    if (records[r].dimOption == kDimAll) {
      for (int16_t n = menu->Count(); n >= 1; --n) {
        platform::MenuItem* item = menu->Item(n);
        if (item->separator) continue;
        // The save panel's text field keeps the Edit commands it uses.
        bool keep = gInSavePanel &&
                    (item->tag == 18 || item->tag == 19 || item->tag == 20 || item->tag == 3006);
        if (!keep) item->enabled = false;
      }
    }
    if (records[r].unchecking)
      for (int16_t n = 1; n <= menu->Count(); ++n) menu->SetChecked(n, false);
  }
  // During an alert or a save panel the chain is not asked, so the items dimmed above stay
  // disabled.
  if (!gAlertIsUp && !gInSavePanel)
    if (CBureaucrat* gopher = CBureaucrat::GetGopher()) gopher->UpdateMenus();
  menusValid = 1;
  // Runs after the flag is set, since its task is to have the flag cleared later; with no hook
  // installed the flag stays set.
  if (gInvalidateMenubarLater) gInvalidateMenubarLater();
}

void CBartender::UpdateMenusAsShown() {
  // The mouse counts as up for the whole update, so bureaucrats that look at the flag answer as
  // they would for an opening menu. The real state is put back afterwards.
  const bool down = std::exchange(gMouseIsDown, false);
  UpdateAllMenus();
  gMouseIsDown = down;
}

bool CBartender::UpdateAndTestEnabled(int32_t command) {
  // Plants the command as a probe. For 3101, an EnableCmd(3101) during the update sets the field
  // to 0 and the answer is true; otherwise 3101 remains and the answer is false. While an alert is
  // up the chain is not asked, so the answer is false.
  testCommand = command;
  UpdateMenusAsShown();
  return testCommand == 0;
}

// ---------------------------------------------------------------------------
// The authored menu bar.

namespace {

// Peels modifiers off the front until no plus sign is left. "Cmd+Shift+Z" leaves "Z", stored as a
// lower-case 'z' with the command and shift flags. The names must match exactly, and the item is
// written only on success.
bool ParseKey(std::string_view spec, platform::MenuItem& item) {
  uint32_t modifiers = 0;
  while (true) {
    std::size_t plus = spec.find('+');
    if (plus == std::string_view::npos) break;
    std::string_view name = spec.substr(0, plus);
    if (name == "Cmd") modifiers |= platform::kCommandKeyFlag;
    else if (name == "Shift") modifiers |= platform::kShiftKeyFlag;
    else if (name == "Alt") modifiers |= platform::kOptionKeyFlag;
    else if (name == "Ctrl") modifiers |= platform::kControlKeyFlag;
    else return false;
    spec.remove_prefix(plus + 1);
  }
  // Exactly one letter and at least one modifier are required. The cast matters because isalpha is
  // undefined for negative char values.
  if (spec.size() != 1 || !std::isalpha(static_cast<unsigned char>(spec[0])) || modifiers == 0)
    return false;
  item.key = char(std::tolower(static_cast<unsigned char>(spec[0])));
  item.keyModifiers = modifiers;
  return true;
}

// Takes the digits up to the first space and moves `rest` past it: "40 Sample" gives 40 and leaves
// "Sample". With no space `rest` becomes empty, which callers reject as a missing title. On
// failure `rest` is unchanged.
bool ParseNumber(std::string_view& rest, int32_t* number) {
  std::size_t space = rest.find(' ');
  std::string digits(rest.substr(0, space));
  // Nine digits at most reach 999999999, which fits in 32 bits, so stoi cannot overflow. Signs are
  // refused, so negative tags come only from menu ids.
  if (digits.empty() || digits.size() > 9 ||
      digits.find_first_not_of("0123456789") != std::string::npos)
    return false;
  *number = std::stoi(digits);
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return true;
}

}  // namespace

std::shared_ptr<platform::Menu> BuildMenuBar(std::string_view text, std::string* error) {
  auto bar = std::make_shared<platform::Menu>("Main Menu");
  // The pointers are borrowed; the bar owns the menus through SetSubmenu.
  std::vector<platform::Menu*> open;  // open[level - 1] takes the items at that level
  int lineNumber = 0;
  // Needs a non-null `error`. Returning its null result also lets go of the partly built bar.
  auto fail = [&](const char* why) {
    *error = "line " + std::to_string(lineNumber) + ": " + why;
    return nullptr;
  };
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    // Counts blank and comment lines too, so the number in an error matches the line in the text.
    ++lineNumber;
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
    std::size_t indent = line.find_first_not_of(' ');
    if (indent == std::string_view::npos || line[indent] == '#') continue;
    if (indent % 2 != 0) return fail("indent by two spaces a level");
    std::size_t level = indent / 2;
    line.remove_prefix(indent);
    if (level == 0) {
      if (line.substr(0, 5) != "menu ") return fail("expected \"menu <id> <title>\"");
      line.remove_prefix(5);
      int32_t id = 0;
      // The upper limit is that of int16_t, the type menu ids have in the calls that look them up.
      if (!ParseNumber(line, &id) || id == 0 || id > 32767 || line.empty())
        return fail("a menu needs an id and a title");
      auto menu = std::make_shared<platform::Menu>(std::string(line));
      int16_t n = bar->Append(std::string(line), -id);
      bar->SetSubmenu(n, menu);
      // A new top-level menu drops whatever was open, so the items that follow at level 1 go into
      // it.
      open.assign(1, menu.get());
      continue;
    }
    // An item may go one level deeper only right after a submenu line or beside items already
    // there. After a submenu at level 1 two menus are open: a level 2 line fills the submenu, and
    // the next level 1 line cuts the list back to the outer menu.
    if (level > open.size()) return fail("item indented deeper than its menu");
    open.resize(level);
    platform::Menu* menu = open.back();
    if (line == "-") {
      menu->AppendSeparator();
      continue;
    }
    if (line.substr(0, 8) == "submenu ") {
      line.remove_prefix(8);
      int32_t id = 0;
      if (!ParseNumber(line, &id) || id == 0 || id > 32767 || line.empty())
        return fail("a submenu needs an id and a title");
      auto sub = std::make_shared<platform::Menu>(std::string(line));
      int16_t n = menu->Append(std::string(line), -id);
      menu->SetSubmenu(n, sub);
      open.push_back(sub.get());
      continue;
    }
    int32_t command = 0;
    if (!ParseNumber(line, &command) || command == 0 || line.empty())
      return fail("an item needs a command number and a title");
    platform::MenuItem item;
    if (line.back() == ']') {
      // The last " [" is taken, so a title may contain brackets earlier on. A title that ends in
      // "]" must end in a valid key.
      std::size_t open_bracket = line.rfind(" [");
      if (open_bracket == std::string_view::npos) return fail("a key equivalent is \"[Cmd+K]\"");
      // Skips the two characters of " [" and leaves out the closing bracket. For "Undo [Cmd+Z]",
      // 12 long with the space at 4, it takes 5 characters from position 6: "Cmd+Z".
      if (!ParseKey(line.substr(open_bracket + 2, line.size() - open_bracket - 3), item))
        return fail("a key equivalent is modifiers and one letter, as \"[Cmd+Shift+Z]\"");
      line = line.substr(0, open_bracket);
    }
    int16_t n = menu->Append(std::string(line), command);
    platform::MenuItem* added = menu->Item(n);
    added->action = kCommandAction;
    added->enabled = false;  // until the chain of command enables it
    added->key = item.key;
    added->keyModifiers = item.keyModifiers;
  }
  return bar;
}

std::shared_ptr<platform::Menu> BuildMainMenuBar() {
  std::string error;
  std::shared_ptr<platform::Menu> bar = BuildMenuBar(kMenuText_mainmenu, &error);
  if (!bar) QS_FAIL(("The main menu is malformed: " + error).c_str());
  return bar;
}

// ---------------------------------------------------------------------------
// Machine menus.

void GetResMenuDef(int16_t menuId, StringPtr definition) {
  // Stays null for an id with no definition, which then ends in QS_FAIL. In the texts a semicolon
  // parts the items and "(-" is a separator.
  const char* text = nullptr;
  if (menuId == 14) {
    text = "1 point;2 points;3 points;4 points;(-;Dotted;Dashed;Solid;(-;None";
  } else if (menuId == 142) {
    text =
        "None;(-;Short Date;Long Date;Abbrev. Date;(-;0,-0;0.00,-0.00;0,(0);0.00,(0.00);0 DB,0 "
        "CR;0.00 DB,0.00 CR;0,0 CR;0.00,0.00 CR;0.000,-0.000;0.########;0.##;0.####;0.00##;0."
        "0000;0.0;0.000000;0.#### no thousands sep";
  } else if (menuId >= 225 && menuId <= 230) {
    text = "None;(-;Orange;Red;Magenta;Cyan;Blue;Green;Brown";
  }
  if (!text) QS_FAIL("GetResMenuDef");
  ToPString(text, definition);
}

platform::Menu* NewMachineMenu(int16_t menuId) {
  // These ids must match the ones GetResMenuDef knows; an id accepted here but not there would end
  // in its QS_FAIL. Id 0 is accepted too and gives an empty menu to fill.
  bool builtIn = menuId == 14 || menuId == 142 || (menuId >= 225 && menuId <= 230);
  if (menuId != 0 && !builtIn) {
    platform::Beep();
    return nullptr;
  }
  auto* menu = new platform::Menu("Contextual Menu");
  if (builtIn) {
    Str255 definition;
    GetResMenuDef(menuId, definition);
    AppendMachineMenu(menu, definition, true);
  }
  return menu;
}

// When parsing, "A;(-;(B;C" adds A, a separator, a disabled B and C. Without parsing the whole
// text becomes one enabled item, semicolons and all.
void AppendMachineMenu(platform::Menu* menu, ConstStringPtr definition, bool parse) {
  if (!menu) return;
  std::string text = FromPString(definition);
  auto append = [menu](std::string title, bool enabled) {
    int16_t n = menu->Append(std::move(title));
    menu->Item(n)->action = kContextualAction;
    menu->Item(n)->enabled = enabled;
  };
  if (!parse) {
    append(text, true);
    return;
  }
  std::size_t start = 0;
  // The body runs at least once, so an empty definition adds one item with an empty title. A
  // semicolon at the very end adds nothing further.
  do {
    std::size_t semicolon = text.find(';', start);
    std::string piece = text.substr(start, semicolon == std::string::npos ? std::string::npos
                                                                          : semicolon - start);
    start = semicolon == std::string::npos ? text.size() + 1 : semicolon + 1;
    if (piece == "(-") menu->AppendSeparator();
    else if (!piece.empty() && piece[0] == '(') append(piece.substr(1), false);
    else append(piece, true);
  } while (start < text.size());
}

// Splits before converting, because a Pascal string holds at most 255 bytes: a long definition
// survives whole and only a single overlong title is cut. The pieces contain no semicolon, so each
// call below adds one item.
void AppendMachineMenu(platform::Menu* menu, const std::string& definition, bool parse) {
  Str255 piece;
  if (!parse) {
    ToPString(definition, piece);
    AppendMachineMenu(menu, piece, false);
    return;
  }
  std::size_t start = 0;
  do {
    std::size_t semicolon = definition.find(';', start);
    std::size_t length = semicolon == std::string::npos ? std::string::npos : semicolon - start;
    ToPString(std::string_view(definition).substr(start, length), piece);
    AppendMachineMenu(menu, piece, true);
    start = semicolon == std::string::npos ? definition.size() + 1 : semicolon + 1;
  } while (start < definition.size());
}

void KillMachineMenu(platform::Menu* menu) { delete menu; }

// Removes from the end, so the items that stay keep their positions: 7 items with `keep` 2 lose 7,
// 6, 5, 4 and 3. The second test stops at an empty menu should `keep` be negative.
void DeleteMachineMenuItems(platform::Menu* menu, int16_t keep) {
  if (!menu) return;
  while (menu->Count() > keep && menu->Count() > 0) menu->Remove(menu->Count());
}

void DeleteItems(platform::Menu* menu, int16_t keep) { DeleteMachineMenuItems(menu, keep); }

namespace {

constexpr double kSmallPopupFontSize = 11;

// Pops the menu up at a global point of the pane's window, or at the pointer without one.
int16_t PopUpForPane(platform::Menu* menu, const LongPoint* global, int16_t markedItem,
                     CPane* pane) {
  // Reset first, so a null menu does not leave the previous choice behind.
  lastPopupMenuItem = 0;
  if (!menu) return 0;
  platform::PopUpPlace place;
  if (pane && pane->UsesSmallPopupFont()) place.fontSize = kSmallPopupFontSize;
  // Sets the mark on the menu itself; 0 means no mark, and marks already there are not cleared
  // here.
  if (markedItem > 0) menu->SetChecked(markedItem, true);
  CWindow* window = pane ? pane->GetEnclosingWindow() : nullptr;
  // Without a point or a native window the place keeps its defaults. The point is copied because
  // GlobalToLocal changes it in place.
  if (global && window && window->nativeWindow) {
    LongPoint local = *global;
    window->GlobalToLocal(local);
    place.window = window->nativeWindow;
    place.x = local.h;
    place.y = local.v;
  }
  lastPopupMenuItem = menu->PopUp(place);
  return lastPopupMenuItem;
}

}  // namespace

int16_t DoMachinePopupMenu(platform::Menu* menu, int32_t v, int32_t h, int16_t markedItem,
                           CPane* pane) {
  // The vertical coordinate comes first, both in the parameters and in LongPoint.
  LongPoint global{v, h};
  return PopUpForPane(menu, &global, markedItem, pane);
}

int16_t DoMachinePopupMenuAtPointer(platform::Menu* menu, CPane* pane) {
  // With no point given, the pane matters only for the choice of font size.
  return PopUpForPane(menu, nullptr, 0, pane);
}

LongPoint GetGlobalPopupMenuPoint(CPane* pane) {
  if (!pane) return {};
  pane->Prepare();
  LongRect frame, global;
  pane->GetFrame(frame);
  pane->FrameToGlobalR(frame, global);
  // Bottom goes before left because LongPoint takes the vertical value first, as
  // DoMachinePopupMenu does.
  return {global.bottom, global.left};
}

void GetMachineMenuText(platform::Menu* menu, int16_t item, StringPtr title) {
  const platform::MenuItem* found = menu ? menu->Item(item) : nullptr;
  ToPString(found ? std::string_view(found->text) : std::string_view(), title);
}

void SetMachineMenuText(platform::Menu* menu, int16_t item, ConstStringPtr title) {
  if (menu) menu->SetText(item, FromPString(title));
}

int16_t CountMachineMenuItems(platform::Menu* menu) { return menu ? menu->Count() : 0; }

void CheckMachineMenuItem(platform::Menu* menu, int16_t item, uint8_t check) {
  if (menu) menu->SetChecked(item, check != 0);
}

// Compares in Pascal form, so an item title longer than 255 bytes is cut before the comparison.
// The first match wins, and 0 means none because positions start at 1.
int16_t FindMachineMenuItem(platform::Menu* menu, ConstStringPtr title) {
  if (!menu) return 0;
  Str255 text;
  for (int16_t n = 1; n <= menu->Count(); ++n) {
    const platform::MenuItem* item = menu->Item(n);
    if (item->separator) continue;
    ToPString(item->text, text);
    if (MatchPStrings(text, title) == 0) return n;
  }
  return 0;
}

void SortMachineMenuSections(platform::Menu*) {
  ConsoleOutput("[ERROR] FIXME SortMachineMenuSections");
}

// Keeps item positions and codes in step: with a count of 2, the new code goes to element 3 and
// the count becomes 3. This needs a menu and list that start empty together, a title without
// semicolons, since each piece would be an item of its own, and a list with room for one more
// element.
void AddAction(platform::Menu* menu, const char* title, int32_t* actions, int32_t action) {
  AppendMachineMenu(menu, std::string(title ? title : ""), true);
  if (!actions) return;
  actions[0] += 1;
  actions[actions[0]] = action;
}
