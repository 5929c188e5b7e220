// The contextual menu: its entries, their titles from the menu bar or the table of
// commands that only contextual menus have, and popping it up.
#include "framework/core/contextmenu.h"

#include <cstdio>
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/form.h"
#include "framework/core/machineevent.h"
#include "framework/views/view.h"
#include "platform/menu.h"

namespace {

// Builds a popup menu and mirrors it in commands, where slot n - 1 holds the command of native
// item n and 0 marks a separator; DoMenu uses this to turn the chosen position back into a
// command. Separators are delayed: a request only sets separatorPending, and AddCommand draws the
// line when the next title arrives. AddCommands sends each number to the title table or to the
// menu bar by its range, while item properties travel as negative commands.
struct ContextOnlyTitle {
  int32_t command;
  const char* title;
};

constexpr ContextOnlyTitle kContextOnlyTitles[] = {
    {80000, "Pay This Invoice"},
    {80001, "Pay This Creditor"},
    {80002, "Receipt This Invoice"},
    {80003, "Receipt This Debtor"},
    {80004, "Statement For Debtor"},
    {80005, "Import Image..."},
    {80006, "Display Image..."},
    {80007, "Delete Image..."},
    {80103, "Copy List View Settings"},
    {80104, "Paste List View Settings"},
    {83060, "Zoom In"},
    {83061, "Zoom Out"},
    {83062, "Fit To Window"},
    {83064, "Open In Own Window"},
    {83065, "Save as PDF..."},
    {83081, "Split Order Lines"},
    {83082, "Merge Order Lines"},
};

}  // namespace

void CContextMenu::IContextMenu(CView* owner) {
  view = owner;
  entryCount = 0;
  menu_ = std::make_unique<platform::Menu>("Contextual Menu");
  AddCommand(std::string("Help"), kHelpCommand);
  // Set only after Help is in, since a separator pending earlier would land above it.
  separatorPending = 1;
}

void CContextMenu::Dispose() {
  menu_.reset();
  CObject::Dispose();
}

bool CContextMenu::LastIsSeparator() const {
  return entryCount > 0 && commands[entryCount - 1] == 0;
}

void CContextMenu::AddCommand(ConstStringPtr title, int32_t command) {
  AddCommand(PToStd(title), command);
}

void CContextMenu::AddCommand(const std::string& title, int32_t command) {
  if (!menu_) return;
  if (separatorPending) {
    // A pending separator takes a slot of its own, so the room is checked again for the entry
    // itself.
    if (entryCount >= kMaxEntries) return;
    menu_->AppendSeparator();
    commands[entryCount++] = 0;
    separatorPending = 0;
  }
  if (entryCount >= kMaxEntries) return;
  menu_->Append(title, command);
  commands[entryCount++] = command;
}

void CContextMenu::AddMenuBarCommand(int32_t command) {
  if (command == 0) {
    // Only a flag is set, so several zeros in a row still give one separator.
    if (!LastIsSeparator()) separatorPending = 1;
    return;
  }
  if (!gBartender || !gBartender->CmdIsEnabled(command)) return;
  Str255 title;
  gBartender->GetCmdText(command, title);
  if (title[0] == 0) {
    char message[64];
    std::snprintf(message, sizeof message, "menu item not found for %d", int(command));
    ConsoleOutput("[ERROR] %s ", message);
    return;
  }
  AddCommand(title, command);
}

void CContextMenu::GetNonMenuBarCmdText(int32_t command, StringPtr title) {
  // Emptied first, so that a number missing from the table yields the empty title that
  // AddNonMenuBarCommand tests for.
  title[0] = 0;
  for (const ContextOnlyTitle& entry : kContextOnlyTitles)
    if (entry.command == command) StdToP(entry.title, title);
}

void CContextMenu::AddNonMenuBarCommand(int32_t command) {
  if (!gBartender || !gBartender->CmdIsEnabled(command)) return;
  Str255 title;
  GetNonMenuBarCmdText(command, title);
  if (title[0]) AddCommand(title, command);
}

void CContextMenu::AddCommands(std::initializer_list<int32_t> group) {
  separatorPending = 0;
  // After Help alone, entryCount is 1 and its slot holds 1013, so a separator becomes pending. It
  // is drawn only if a command of the group is really added.
  if (entryCount > 0 && !LastIsSeparator()) separatorPending = 1;
  for (int32_t command : group) {
    if (command == -1) break;
    if (command >= kFirstContextOnlyCommand && command <= kLastContextOnlyCommand)
      AddNonMenuBarCommand(command);
    else
      AddMenuBarCommand(command);
  }
}

int32_t CContextMenu::DoMenu(const LongPoint&) {
  if (entryCount == 0 || !menu_) return 0;
  // A contextual menu opens where the click that asked for it was.
  int16_t chosen = DoMachinePopupMenuAtPointer(menu_.get(), dynamic_cast<CPane*>(view));
  // Positions count from 1: with Help, a separator and 80005 in the menu, choosing item 3 reads
  // commands[2] and returns 80005.
  return chosen >= 1 && chosen <= entryCount ? commands[chosen - 1] : 0;
}

bool CContextMenu::TestForAutoPop(const LongPoint&, CMachineEvent* event) {
  return event && event->IsRightClick();
}

void CContextMenu::AddItemProperties(CForm* form, int16_t item) {
  std::string definition;
  std::vector<bool> on;
  if (!form || !form->GetItemPropertyInfo(item, &definition, &on)) return;
  AddProperties(definition, on);
}

void CContextMenu::AddProperties(const std::string& definition, const std::vector<bool>& on) {
  if (definition.empty()) return;
  int32_t k = 0;
  size_t start = 0;
  for (;;) {
    size_t end = definition.find(';', start);
    ++k;
    // Pieces count from 1, two to a property: pieces 1 and 2 give property 0, pieces 3 and 4 give
    // property 1.
    size_t property = size_t((k - 1) / 2);
    if (k % 2 == 1) separatorPending = 1;
    int32_t before = EntryCount();
    AddCommand(definition.substr(start, end == std::string::npos ? end : end - start), -k);
    if (EntryCount() == before) break;  // the menu is full
    // A property beyond the end of the given states counts as off.
    bool isOn = property < on.size() && on[property];
    // Count() is the item just appended. Odd pieces are checked when the property is on, even ones
    // when it is off: for property 1 off, piece 3 stays plain and piece 4 is checked.
    if (menu_) menu_->SetChecked(menu_->Count(), (k % 2 == 1) == isOn);
    if (end == std::string::npos) break;
    start = end + 1;
  }
}

bool CContextMenu::TakeItemPropertyCommand(CForm* form, int16_t item, int32_t command) {
  // Zero, a dismissed menu, and ordinary positive commands are left to the caller.
  if (command >= 0 || !form) return false;
  int32_t piece = -command;
  // Reverses the numbering of AddProperties: -4 is piece 4, so property 1 is turned off; -1 turns
  // property 0 on.
  form->ItemPropertyChanged(item, int16_t((piece - 1) / 2), piece % 2 == 1);
  return true;
}
