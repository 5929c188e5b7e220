// CContextMenu, the contextual menu of a view: the views under the click add the commands
// that apply to them, the menu pops up, and the command chosen comes back to the caller.
// Commands the menu bar holds take its titles and are offered only while enabled there;
// a few exist only here (80000 to 83099) and take their titles from a table. Every menu
// starts with Help, and each group of commands is set off by a separator.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/geometry.h"
#include "foundation/core/objects.h"
#include "platform/mactypes.h"
#include "platform/menu.h"

class CMachineEvent;
class CView;

constexpr int32_t kHelpCommand = 1013;
// Commands that exist only in contextual menus.
constexpr int32_t kFirstContextOnlyCommand = 80000;
constexpr int32_t kLastContextOnlyCommand = 83099;
constexpr int32_t cmdImportImage = 80005;
constexpr int32_t cmdDisplayImage = 80006;
constexpr int32_t cmdDeleteImage = 80007;

class CContextMenu : public CObject {
 public:
  static constexpr int kMaxEntries = 50;

  // The menu with Help, a separator pending.
  void IContextMenu(CView* view);
  void Dispose() override;

  // The title taken as it stands; entries past the fiftieth are dropped.
  void AddCommand(ConstStringPtr title, int32_t command);
  void AddCommand(const std::string& title, int32_t command);
  // 0 asks for a separator (unless one is last); a command is added with the menu bar's
  // title while the bar has it enabled.
  void AddMenuBarCommand(int32_t command);
  static void GetNonMenuBarCmdText(int32_t command, StringPtr title);
  // As AddMenuBarCommand with the table's title; a number without one adds nothing.
  void AddNonMenuBarCommand(int32_t command);
  // A group, set off from what is there by a separator; -1, when given, ends it.
  void AddCommands(std::initializer_list<int32_t> commands);
  // The item's properties as the form offers them (GetItemPropertyInfo): piece k of the
  // definition is command -k, two pieces a property (on, then off), each pair set off by a
  // separator and the piece matching the property's state checked.
  void AddItemProperties(class CForm* form, int16_t item);
  // The same for a definition and states given.
  void AddProperties(const std::string& definition, const std::vector<bool>& on);
  // A property command chosen (below 0) goes to the form's ItemPropertyChanged; true then.
  static bool TakeItemPropertyCommand(class CForm* form, int16_t item, int32_t command);
  // Pops the menu up; the command chosen, 0 when dismissed.
  int32_t DoMenu(const LongPoint& point);
  // A right click: the caller shows its contextual menu.
  static bool TestForAutoPop(const LongPoint& point, CMachineEvent* event);

  int32_t EntryCount() const { return entryCount; }
  int32_t EntryCommand(int32_t n) const { return n >= 1 && n <= entryCount ? commands[n - 1] : 0; }
  platform::Menu* NativeMenu() const { return menu_.get(); }

  uint8_t separatorPending = 0;
  int32_t commands[kMaxEntries] = {};  // 0 for a separator
  int32_t entryCount = 0;
  CView* view = nullptr;

 private:
  bool LastIsSeparator() const;
  std::unique_ptr<platform::Menu> menu_;
};
