// CBartender, the menu-bar manager: commands are addressed by number (an item's tag) and
// menus by id (the bar's item holding a menu is tagged with the negated id). Before a
// menu opens the whole bar is updated: dimmed menus are disabled, then every bureaucrat
// of the chain of command enables the commands it handles. Also the machine-menu helpers
// that build, fill, search and pop up menus for pop-up controls and contextual menus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/core/geometry.h"
#include "foundation/core/objects.h"
#include "platform/mactypes.h"

namespace platform {
class Menu;
}

// How a menu's items are treated at the start of an update.
enum DimOption : uint8_t {
  kDimNone = 0,  // items keep their own state
  kDimAll = 2,   // every item disabled; the chain enables what it handles
};

class CBartender : public CObject {
 public:
  static constexpr int kMaxEnabledWithoutItem = 80;

  void IBartender(int16_t unused = 0);

  static platform::Menu* FindMacMenu(int16_t menuId);
  int16_t FindMenuIndex(int16_t menuId);

  void EnableCmd(int32_t command);
  void DisableCmd(int32_t command);
  bool CmdIsEnabled(int32_t command);
  void EnableMenu(int16_t menuId);
  void DisableMenu(int16_t menuId);
  void SetCmdString(int32_t command, const char* title);
  void SetCmdText(int32_t command, ConstStringPtr title);
  void GetCmdText(int32_t command, StringPtr title);
  int32_t GetCmdIcon(int32_t command) { return (void)command, 0; }
  void CheckMarkCmd(int32_t command, bool check, uint8_t unused = 0);
  bool CmdIsChecked(int32_t command);
  // The icon is the name of an image resource; empty for none.
  void InsertMenuCmd(int32_t command, ConstStringPtr title, int16_t menuId, int16_t after,
                     const char* icon = nullptr);
  static void SetItemIcon(platform::Menu* menu, int16_t item, const char* icon);
  void RemoveMenuCmd(int32_t command);
  void DeleteItemsFromMenu(int16_t menuId, int16_t keep);
  int32_t FindCmdNumber(int16_t menuId, int16_t item);
  int16_t FindItemText(int16_t menuId, ConstStringPtr title);
  void FindMenuItem(int32_t command, int16_t* menuId, platform::Menu** menu, int16_t* item) {
    (void)command, (void)menuId, (void)menu, (void)item;
  }
  void SetDimOption(int16_t menuId, DimOption option);
  void SetUnchecking(int16_t menuId, bool unchecking);

  // The update run before a menu opens; the menu opening is not looked at.
  void UpdateAllMenus(platform::Menu* opening = nullptr);
  // The update as the menu bar shows it when it opens, whatever the mouse: a toolbar tool
  // is asked about while the press on it, or on the list row that changed the highlight,
  // is still down, which is no tracking of the mouse.
  void UpdateMenusAsShown();
  // Whether the command is enabled as the menu bar would show it now.
  bool UpdateAndTestEnabled(int32_t command);

  // Cleared when a command runs and on the run loop's next turn after an update.
  void InvalidateMenubar() { menusValid = false; }

  struct MenuRecord {
    int16_t menuId = 0;
    platform::Menu* menu = nullptr;  // not owned
    uint8_t dimOption = kDimAll;
    uint8_t unchecking = 0;
  };
  std::vector<MenuRecord> records;
  uint8_t menusValid = 0;
  int32_t testCommand = 0;
};

extern CBartender* gBartender;

// Called at the end of every update so that the menus-valid flag is cleared on the run
// loop's next turn; null leaves it set (the delegate installs the real one).
extern void (*gInvalidateMenubarLater)();

// The menu bar written in the menu text (resources/menus/README.md gives its form). A
// malformed text answers null and says why in `error`.
std::shared_ptr<platform::Menu> BuildMenuBar(std::string_view text, std::string* error);
// The application's authored menu bar, compiled in.
std::shared_ptr<platform::Menu> BuildMainMenuBar();

// The machine-menu helpers. Item positions count from 1.
extern int16_t lastPopupMenuItem;
class CPane;
void GetResMenuDef(int16_t menuId, StringPtr definition);
// Null (after a beep) for an id with no built-in definition; the caller owns the menu.
platform::Menu* NewMachineMenu(int16_t menuId);
void AppendMachineMenu(platform::Menu* menu, ConstStringPtr definition, bool parse);
void AppendMachineMenu(platform::Menu* menu, const std::string& definition, bool parse);
void KillMachineMenu(platform::Menu* menu);
void DeleteMachineMenuItems(platform::Menu* menu, int16_t keep);
void DeleteItems(platform::Menu* menu, int16_t keep);
// Pops the menu up for the pane with its top-left at the global point, in the small font
// when the pane asks for it; answers the item chosen, 0 when dismissed. The pane may be
// null (no window to place it in: it opens at the pointer).
int16_t DoMachinePopupMenu(platform::Menu* menu, int32_t v, int32_t h, int16_t markedItem,
                           CPane* pane);
// A contextual menu: at the pointer, over the pane that was clicked.
int16_t DoMachinePopupMenuAtPointer(platform::Menu* menu, CPane* pane);
// Where a pane's pop-up menu opens: the bottom-left corner of its frame, global.
LongPoint GetGlobalPopupMenuPoint(CPane* pane);
void GetMachineMenuText(platform::Menu* menu, int16_t item, StringPtr title);
void SetMachineMenuText(platform::Menu* menu, int16_t item, ConstStringPtr title);
int16_t CountMachineMenuItems(platform::Menu* menu);
// A true flag checks the item, false takes the check away.
void CheckMachineMenuItem(platform::Menu* menu, int16_t item, uint8_t check);
int16_t FindMachineMenuItem(platform::Menu* menu, ConstStringPtr title);
void SortMachineMenuSections(platform::Menu* menu);
// Element 0 of the action list is its count; the chosen item number indexes its code.
void AddAction(platform::Menu* menu, const char* title, int32_t* actions, int32_t action);
