// The command-line actions and the chores that run them one after the other.
#include "app/cmdlineactions.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/document.h"
#include "app/statementopen.h"
#include "app/plugins.h"
#include "foundation/alerts.h"
#include "foundation/log.h"
#include "framework/appdelegate.h"
#include "framework/application.h"
#include "framework/bartender.h"
#include "framework/bureaucrat.h"
#include "framework/chore.h"
#include "platform/application.h"

std::vector<CommandLineAction> gCommandLineActions;
int gCommandLineFailures = 0;
CommandLineHooks gCommandLineHooks;

namespace {

constexpr int32_t kQuitCommand = 1;

// A menu command, given by number, as if chosen: only an enabled one runs.
bool RunMenuCommand(const std::string& value) {
  errno = 0;
  char* end = nullptr;
  long command = std::strtol(value.c_str(), &end, 10);
  if (value.empty() || *end != '\0' || errno == ERANGE || command < INT32_MIN ||
      command > INT32_MAX) {
    ConsoleOutput("[ERROR] --command needs a command number, not \"%s\"", value.c_str());
    return false;
  }
  if (!gBartender || !gBartender->UpdateAndTestEnabled(int32_t(command))) {
    ConsoleOutput("[ERROR] command %ld is not available", command);
    return false;
  }
  if (CBureaucrat* gopher = CBureaucrat::GetGopher()) gopher->DoCommand(int32_t(command));
  return true;
}

// A document opens, or is made, in the place of the one open, which closes first.
bool CloseForAnother() {
  return !DocumentIsOpenHere() || CloseOpenDocument() == noErr;
}

bool OpenDocumentAction(const std::string& path) {
  // A plug-in file is installed or opened on its own; the document open stays open.
  if (OpenPluginFile(path)) return true;
  // A bank statement goes to the document open, which stays.
  if (!IsStatementFile(path) && !CloseForAnother()) return false;
  OSErr error = OpenDocumentFile(path);
  if (error != noErr) ConsoleOutput("[ERROR] cannot open %s (error %d)", path.c_str(), int(error));
  return error == noErr;
}

bool NewDocumentAction(const std::string& path) {
  if (path.empty() || !CloseForAnother()) return false;
  OSErr error = CreateDocumentFile(path);
  if (error != noErr) ConsoleOutput("[ERROR] cannot make the document %s (error %d)", path.c_str(), int(error));
  return error == noErr;
}

bool SaveDocumentAction(const std::string&) {
  if (!DocumentIsOpenHere()) {
    ConsoleOutput("[ERROR] --save: no document is open");
    return false;
  }
  return SaveOpenDocument() == noErr;
}

bool CloseDocumentAction(const std::string&) {
  if (!DocumentIsOpenHere()) {
    ConsoleOutput("[ERROR] --close: no document is open");
    return false;
  }
  return CloseOpenDocument() == noErr;
}

// One step of the run: an action, or the quit that ends a run without a user interface.
class CActionChore : public CChore {
 public:
  CActionChore(std::vector<CommandLineAction> steps, size_t next)
      : steps_(std::move(steps)), next_(next) {}

  void Perform(int32_t&) override {
    if (next_ >= steps_.size()) {
      if (gNoGUI && gApplication) gApplication->DoCommand(kQuitCommand);
      return;
    }
    const CommandLineAction& step = steps_[next_];
    bool succeeded = false;
    if (step.name.empty()) {
      succeeded = OpenNamedDocument(step.value);
      // The command-line documents have had their turn: files handed over may open now.
      if (next_ + 1 >= steps_.size() || !steps_[next_ + 1].name.empty()) {
        file_args.clear();
        platform::QSApplication::Shared().commandLineFiles.clear();
      }
    } else if (const CommandLineActionKind* kind = FindCommandLineAction(step.name)) {
      succeeded = kind->run(step.value);
    }
    if (!succeeded) ++gCommandLineFailures;
    // The next step waits for what this one queued (an alert, a document to open).
    if (gApplication) gApplication->AssignUrgentChore(new CActionChore(steps_, next_ + 1));
  }

 private:
  std::vector<CommandLineAction> steps_;
  size_t next_;
};

}  // namespace

const CommandLineActionKind kCommandLineActionKinds[] = {
    {"command", "NUMBER", "run the menu command of that number, when it is available",
     RunMenuCommand},
    {"new", "PATH", "make a new document at PATH and open it", NewDocumentAction},
    {"save", nullptr, "save the open document", SaveDocumentAction},
    {"close", nullptr, "save and close the open document", CloseDocumentAction},
    {nullptr, nullptr, nullptr, nullptr},
};

bool OpenNamedDocument(const std::string& path) {
  if (gCommandLineHooks.openDocument) return gCommandLineHooks.openDocument(path);
  return OpenDocumentAction(path);
}

const CommandLineActionKind* FindCommandLineAction(const std::string& name) {
  for (const CommandLineActionKind* kind = kCommandLineActionKinds; kind->name; ++kind)
    if (name == kind->name) return kind;
  return nullptr;
}

void QueueCommandLineActions() {
  std::vector<CommandLineAction> steps;
  // The documents first, as named.
  for (const std::string& path : file_args) steps.push_back({"", path});
  steps.insert(steps.end(), gCommandLineActions.begin(), gCommandLineActions.end());
  if (steps.empty() && !gNoGUI) return;
  if (gApplication) gApplication->AssignUrgentChore(new CActionChore(std::move(steps), 0));
}
