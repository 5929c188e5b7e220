// What the command line asks the program to do besides opening its windows. Each action
// is an option with a value; after launch the actions run in the order given, each as an
// urgent chore, and without a user interface the program then quits. The exit status is
// 0 only when every action succeeded.
#pragma once

#include <functional>
#include <string>
#include <vector>

struct CommandLineAction {
  std::string name;   // the long option
  std::string value;  // its argument
};

struct CommandLineActionKind {
  const char* name;
  const char* valueName;  // null for an action without a value
  const char* help;
  // Runs on the main thread; false when it failed (it has logged why).
  bool (*run)(const std::string& value);
};

// The actions the program knows, ended by a null name.
extern const CommandLineActionKind kCommandLineActionKinds[];
const CommandLineActionKind* FindCommandLineAction(const std::string& name);

// The actions of this run, in order; the documents named on the command line open first.
extern std::vector<CommandLineAction> gCommandLineActions;
// How many actions failed in this run.
extern int gCommandLineFailures;

// Documents named on the command line, or handed over by a second launch, open through
// this when a test sets it, else through the shell's open road (the document open
// closes first); one that cannot open is logged, and on the command line of a run without
// a user interface counts as a failed action.
struct CommandLineHooks {
  bool (*openDocument)(const std::string& path) = nullptr;
};
extern CommandLineHooks gCommandLineHooks;
bool OpenNamedDocument(const std::string& path);

// Queues the first action (each queues the next when done): the command-line documents
// open first, then files handed over are taken; without a user interface the last action
// is followed by the Quit command.
void QueueCommandLineActions();

// A "quillstack://" argument: a URL event, not a document.
bool IsQuillstackURL(const std::string& argument);
// Prints an event's result on stdout, or "code: text" on stderr (the text of list 152, else
// the reply's error string): whether the code was 0.
bool ReportEventResult(int code, const std::string& result, const std::string& errorText);
// When the instance of the bus name runs and every action is one of the events (--eval, --post,
// --period, --close, --quit), sends the URLs and then the actions to it in order and prints
// each result (beforeSending runs first, to hand the documents over): 0, or 1 when one failed. -1 when nothing was sent (no instance, or an
// action it cannot take): this process then runs them itself.
int SendActionsToRunningInstance(const char* busName, const std::vector<CommandLineAction>& actions,
                                 const std::vector<std::string>& urls,
                                 const std::function<void()>& beforeSending);
