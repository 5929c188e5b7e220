// The registry of list windows: one entry per registered class, holding the window of it
// that is open. The application's command dispatch reaches the makers through the command
// makers registered here; the change notices, the navigator's verbs and the scripts reach
// the open windows through the hooks filled here, each asking the ListWindow interface.
#include "lists/listwindows.h"

#include <map>
#include <optional>
#include <utility>

#include "app/shell/appcommands.h"
#include "app/shell/changenotify.h"
#include "app/shell/commandstrings.h"
#include "database/selection.h"
#include "foundation/core/fail.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "parser/intrinsics/selectionfns.h"

namespace {

struct Entry {
  int16_t table = -1;  // -1: registered by kind
  std::optional<tListWindow> kind;
  ListWindowMaker make;
  ListWindow* open = nullptr;
  uint64_t openedAt = 0;  // which of two open windows of a table is the newer
};

std::map<int32_t, Entry>& Entries() {
  static std::map<int32_t, Entry> entries;
  return entries;
}

uint64_t gOpenings = 0;

// Brings the open window of the command forward, or makes one; null when none opened.
CDirector* MakeOrBringForward(int32_t command) {
  auto found = Entries().find(command);
  if (found == Entries().end()) return nullptr;
  if (ListWindow* open = LivingListWindow(found->second.open)) {
    CForm* form = open->Form();
    if (form->window) form->window->Select();
    return form;
  }
  // The maker runs the window's whole set-up, which may register or close other windows.
  ListWindowMaker make = found->second.make;
  ListWindow* made = make(command);
  if (!made) return nullptr;
  found = Entries().find(command);
  if (found != Entries().end()) {
    found->second.open = made;
    found->second.openedAt = ++gOpenings;
  }
  return made->Form();
}

void Register(int32_t command, Entry entry) {
  if (!entry.make) QS_FAIL("a list window registered without a maker");
  if (!Entries().emplace(command, std::move(entry)).second) QS_FAIL("a list window command registered twice");
  CommandMaker maker;
  maker.makeWindow = MakeOrBringForward;
  RegisterCommandMaker(command, std::move(maker));
}

CForm* FormOf(ListWindow* window) {
  return window ? window->Form() : nullptr;
}

// The navigator's verbs name a list by its command; a list that is not open is left alone.
template <typename Action>
auto ForOpen(Action action) {
  return [action](int32_t list, auto... arguments) {
    if (ListWindow* window = OpenListWindow(list)) action(window, arguments...);
  };
}

}  // namespace

ListWindow* LivingListWindow(ListWindow* window) {
  if (!window || window->Form()->window) return window;
  // The window went without its form: the form goes now, without the panes it had.
  window->ForgetPanes();
  window->Form()->Dispose();  // the registry forgets it as it goes
  return nullptr;
}

ListWindow::~ListWindow() {
  for (auto& [command, entry] : Entries())
    if (entry.open == this) entry.open = nullptr;
}

void ListWindow::CopyFound(CSelection* into) {
  if (CSelection* found = Selection()) into->UseSelection(found, false);
  else into->ClearSelection();
}

void ListWindow::CopyHighlighted(CSelection* into) { into->ClearSelection(); }

void ListWindow::PerformTabSearch(CSelection* sel) { sel->AllRecords(); }

void ListWindow::SelectMatchingRecords(int32_t tabCommand, CSelection*) {
  if (tabCommand != 0) SelectTab(tabCommand);
}

void ListWindow::FindMatchingRecords(int32_t tabCommand, CSelection*) {
  if (tabCommand != 0) SelectTab(tabCommand);
}

void ListWindow::WindowCommand(int32_t command) {
  Form()->DoCommand(command);
}

void RegisterListWindow(int32_t command, int16_t table, ListWindowMaker maker) {
  if (table < 0) QS_FAIL("a list window registered for no table");
  Register(command, {table, std::nullopt, std::move(maker)});
}

void RegisterListWindow(int32_t command, tListWindow kind, ListWindowMaker maker) {
  // The change notices reach a kind through one window.
  for (const auto& [registered, entry] : Entries())
    if (entry.kind == kind) QS_FAIL("a kind of list window registered twice");
  Register(command, {-1, kind, std::move(maker)});
}

bool ListWindowRegistered(int32_t command) { return Entries().count(command) > 0; }

ListWindow* OpenListWindow(int32_t command) {
  auto found = Entries().find(command);
  return found == Entries().end() ? nullptr : LivingListWindow(found->second.open);
}

ListWindow* ListWindowOfKind(tListWindow kind) {
  for (auto& [command, entry] : Entries())
    if (entry.kind == kind) return LivingListWindow(entry.open);
  return nullptr;
}

ListWindow* ListWindowOfTable(int16_t table) {
  if (table < 0) return nullptr;  // kinds are registered with table -1
  const Entry* newest = nullptr;
  for (auto& [command, entry] : Entries()) {
    if (!LivingListWindow(entry.open) || (newest && newest->openedAt > entry.openedAt)) continue;
    CSelection* selection = entry.open->Selection();
    if (entry.table == table || (selection && selection->FileNum() == table)) newest = &entry;
  }
  return newest ? newest->open : nullptr;
}

void InstallListWindows() {
  gChangeNotifyHooks.listWindow = [](tListWindow kind) { return FormOf(ListWindowOfKind(kind)); };
  gChangeNotifyHooks.fileListForFile = [](int16_t table) { return FormOf(ListWindowOfTable(table)); };

  gNavHooks.listExists = [](int32_t list) { return OpenListWindow(list) != nullptr; };
  gNavHooks.listSelection = [](int32_t list) -> CSelection* {
    ListWindow* window = OpenListWindow(list);
    return window ? window->Selection() : nullptr;
  };
  gNavHooks.redrawList = ForOpen([](ListWindow* window) { window->Redraw(); });
  gNavHooks.paneCommand = ForOpen([](ListWindow* window, int32_t command) { window->PaneCommand(command); });
  gNavHooks.highlightRecord = ForOpen([](ListWindow* window, int32_t record) { window->HighlightRecord(record); });
  gNavHooks.listCommand = ForOpen([](ListWindow* window, int32_t command) { window->WindowCommand(command); });
  gNavHooks.selectTab = ForOpen([](ListWindow* window, int32_t tab) { window->SelectTab(tab); });
  gNavHooks.selectTabNamed = ForOpen([](ListWindow* window, const std::string& name) {
    window->SelectTabNamed(name);
  });

  gListWindowCounts = [](int16_t table, int32_t* highlighted, int32_t* shown) {
    ListWindow* window = ListWindowOfTable(table);
    if (!window) return false;
    *highlighted = window->HighlightedCount();
    *shown = window->RowCount();
    return true;
  };
}

void ClearListWindows() {
  Entries().clear();
  gOpenings = 0;
  gChangeNotifyHooks = {};
  gNavHooks.listExists = nullptr;
  gNavHooks.listSelection = nullptr;
  gNavHooks.redrawList = nullptr;
  gNavHooks.paneCommand = nullptr;
  gNavHooks.highlightRecord = nullptr;
  gNavHooks.listCommand = nullptr;
  gNavHooks.selectTab = nullptr;
  gNavHooks.selectTabNamed = nullptr;
  gListWindowCounts = nullptr;
}
