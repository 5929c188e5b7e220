// The end of every menu command that no window handles: the rules before the command
// tables (reports menu, table lists by name, Window menu items, script commands) and the
// fixed commands. The windows most commands open belong to later parts of the program:
// they register a maker here, and a command without one stays disabled and does nothing.
// The dispatcher keeps each modeless command window unique and brings the open one
// forward instead of making a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CDirector;

// What a command's maker is: a modeless window kept unique, or a modal form or other
// action whose answer says whether it was accepted.
struct CommandMaker {
  std::function<CDirector*(int32_t command)> makeWindow;  // modeless; null: nothing made
  std::function<bool(int32_t command)> run;               // modal; answers accepted
};
void RegisterCommandMaker(int32_t command, CommandMaker maker);
bool HasCommandMaker(int32_t command);
void ClearCommandMakers();

// The services the dispatcher reaches beyond the shell; defaults are the program's own.
struct AppCommandHooks {
  // Tests a privilege, the refusal shown when asked to tell.
  bool (*allowed)(int16_t privilege, bool tell) = nullptr;  // null: Allowed
  uint32_t (*modifiers)() = nullptr;                        // null: the current event's
  // Tables (or form numbers) whose records changed, for the open windows.
  void (*notifyFilesChanged)(const std::vector<int16_t>& changes) = nullptr;
  // A reports-menu item: run it, or with edit open its report document for editing.
  void (*reportCommand)(int32_t command, bool edit) = nullptr;
  // A user's script command by name; custom ones come from the custom scripts folder.
  void (*launchScript)(const std::string& name, bool custom) = nullptr;
  // Opens the log in the text viewer (Shift with Preferences).
  void (*openLog)() = nullptr;
  // A later layer's say on whether a command it serves can be chosen now.
  bool (*commandAvailable)(int32_t command) = nullptr;
  void (*beep)() = nullptr;  // null: the platform's
};
extern AppCommandHooks gAppCommandHooks;

// The last reports-menu command run, for "Do last report again".
extern int32_t gLastReportPrintedCmd;
// The first and last of the standard script commands in the Command menu.
extern int32_t gFirstStandardScriptCmd;
extern int32_t gLastStandardScriptCmd;

// The modeless window open for the command, or null; a window that has gone is forgotten.
CDirector* CommandWindow(int32_t command);
// A window closing tells the dispatcher so that its command makes a new one.
void ForgetCommandWindow(CDirector* director);

// Whether the command is one of the application's and its maker (when it needs one) is
// registered: the menu enables it only then.
bool ApplicationCommandAvailable(int32_t command);

// Runs an application command; false when the number is none of them.
// The navigator's command: brings the open document's navigator forward, or makes it.
inline constexpr int32_t kNavigatorCommand = 13600;

bool DoApplicationCommand(int32_t command);

// The extended job costing setting changed from before to after: the jobs list is made
// again, the job-sheet list closed when the setting went off, the navigator redrawn.
void JobsPrefChanged(bool before, bool after);

// The desktop calculators tried in order, each by its argument vector.
extern const char* const kCalculators[3];
// Starts the first calculator found; false, after an alert naming the programs looked for,
// when none is installed.
bool LaunchCalculator();
