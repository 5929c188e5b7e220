// The command-line actions and the chores that run them one after the other.
#include "app/shell/cmdlineactions.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "app/shell/appleevents.h"
#include "app/document/document.h"
#include "app/shell/eventbus.h"
#include "app/shell/quillapp.h"
#include "app/document/plugins.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/core/bureaucrat.h"
#include "framework/core/chore.h"
#include "platform/aedesc.h"
#include "platform/application.h"

#include <gio/gio.h>

#include <cstdio>

std::vector<CommandLineAction> gCommandLineActions;
int gCommandLineFailures = 0;
CommandLineHooks gCommandLineHooks;

namespace {

constexpr int32_t kCmdLineQuitCommand = 1;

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

// The document open closes with its windows (any may refuse), so that no navigator outlives
// its document.
bool CloseDocumentWithWindows() {
  if (!DocumentIsOpenHere()) return true;
  if (auto* app = dynamic_cast<CQuillApp*>(gApplication); app && !app->CloseAll(true)) return false;
  return CloseOpenDocument() == noErr;
}

bool OpenDocumentAction(const std::string& path) {
  // A plug-in file is installed or opened on its own; the document open stays open.
  if (OpenPluginFile(path)) return true;
  // The document open closes only once the file is known to open in its place.
  OSErr error = OpenDocumentFile(path, CloseDocumentWithWindows);
  if (error != noErr)
    ConsoleOutput("[ERROR] cannot open %s: %s (error %d)", path.c_str(), DocumentErrorText(error).c_str(),
                  int(error));
  return error == noErr;
}

bool NewDocumentAction(const std::string& path) {
  if (path.empty()) {
    ConsoleOutput("[ERROR] --new needs the path of the document to make");
    return false;
  }
  // Refused before the open document closes: a new document never replaces a file.
  struct stat existing;
  OSErr error = lstat(path.c_str(), &existing) == 0 ? OSErr(dupFNErr) : OSErr(noErr);
  if (error == noErr && !CloseDocumentWithWindows()) return false;
  if (error == noErr) error = CreateDocumentFile(path);
  if (error == dupFNErr)
    ConsoleOutput("[ERROR] cannot make the document %s: a file of that name is already there",
                  path.c_str());
  else if (error != noErr)
    ConsoleOutput("[ERROR] cannot make the document %s: %s (error %d)", path.c_str(),
                  DocumentErrorText(error).c_str(), int(error));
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
  return CloseDocumentWithWindows();
}

// The events the command line sends, by action.
struct ActionEvent {
  const char* action;
  OSType eventClass;
  OSType eventID;
  bool takesValue;
  bool asksUser;  // the instance may ask its user first (to back up, to save)
};
constexpr ActionEvent kActionEvents[] = {
    {"eval", kQuillEventClass, MakeFourCC("Eval"), true, false},
    {"period", kQuillEventClass, MakeFourCC("calP"), true, false},
    {"post", kQuillEventClass, MakeFourCC("Post"), true, false},
    {"new", kQuillEventClass, MakeFourCC("NewD"), true, true},
    {"save", kQuillEventClass, MakeFourCC("Save"), false, true},
    {"command", kQuillEventClass, MakeFourCC("Cmnd"), true, true},
    {"close", kMiscEventClass, MakeFourCC("clos"), false, true},
    {"quit", kCoreEventClass, MakeFourCC("quit"), false, true},
};

const ActionEvent* EventOfAction(const std::string& name) {
  for (const ActionEvent& kind : kActionEvents)
    if (name == kind.action) return &kind;
  return nullptr;
}

// Handled in this process: the reply's direct object and error string as text.
OSErr SendEventHere(OSType eventClass, OSType eventID, const std::string* text,
                    std::string* result, std::string* errorText) {
  AEDesc event;
  AEDesc reply;
  AECreateAppleEvent(eventClass, eventID, nullptr, 0, 0, &event);
  AECreateAppleEvent(0, 0, nullptr, 0, 0, &reply);
  if (text) AEPutParamPtr(&event, keyDirectObject, typeChar, text->data(), Size(text->size()));
  OSErr code = HandleAppleEventHere(&event, &reply);
  AEDesc found;
  if (AEGetParamDesc(&reply, keyDirectObject, typeWildCard, &found) == noErr) {
    int16_t shortNumber = 0;
    int32_t number = 0;
    if (found.descriptorType == typeSInt16 && found.data.size() == sizeof shortNumber) {
      std::memcpy(&shortNumber, found.data.data(), sizeof shortNumber);
      *result = std::to_string(shortNumber);
    } else if (found.descriptorType == typeSInt32 && found.data.size() == sizeof number) {
      std::memcpy(&number, found.data.data(), sizeof number);
      *result = std::to_string(number);
    } else if (AECoerceDesc(&found, typeChar, &found) == noErr) {
      result->assign(found.data.begin(), found.data.end());
    }
  }
  AEDisposeDesc(&found);
  if (AEGetParamDesc(&reply, kErrorStringKeyword, typeWildCard, &found) == noErr &&
      found.data.size() >= 4 && found.descriptorType == kInternationalTextType)
    errorText->assign(found.data.begin() + 4, found.data.end());
  AEDisposeDesc(&found);
  return code;
}

bool EventAction(const char* name, const std::string& value) {
  const ActionEvent* kind = EventOfAction(name);
  std::string result;
  std::string errorText;
  OSErr code = SendEventHere(kind->eventClass, kind->eventID, kind->takesValue ? &value : nullptr,
                             &result, &errorText);
  return ReportEventResult(code, result, errorText);
}

bool EvalAction(const std::string& value) {
  return EventAction("eval", value);
}

bool PeriodAction(const std::string& value) {
  return EventAction("period", value);
}

bool PostAction(const std::string& value) {
  return EventAction("post", value);
}

bool QuitAction(const std::string& value) {
  return EventAction("quit", value);
}

// A "quillstack://" address names nothing to do yet; its event answers why.
bool URLAction(const std::string& url) {
  std::string result;
  std::string errorText;
  OSErr code = SendEventHere(kURLEventClass, kURLEventClass, &url, &result, &errorText);
  return ReportEventResult(code, result, errorText);
}

// One step of the run: an action, or the quit that ends a run without a user interface.
class CActionChore : public CChore {
 public:
  CActionChore(std::vector<CommandLineAction> steps, size_t next)
      : steps_(std::move(steps)), next_(next) {}

  void Perform(int32_t&) override {
    if (next_ >= steps_.size()) {
      if (gNoGUI && gApplication) {
        gApplication->DoCommand(kCmdLineQuitCommand);
        // Without windows nobody can answer what stopped the quit (a document that cannot
        // be saved): the run ends all the same and fails, the document's changes kept in its
        // journal as after a crash.
        if (DocumentIsOpenHere()) {
          ++gCommandLineFailures;
          ConsoleOutput("[ERROR] the document could not be closed; its changes stay in its journal");
          // The quit said no; nothing is left to ask, so the delegate must not refuse again.
          gApplication->running = 0;
          platform::QSApplication::Shared().Terminate();
        }
      }
      return;
    }
    const CommandLineAction& step = steps_[next_];
    bool succeeded = false;
    if (step.name.empty() && IsQuillstackURL(step.value)) {
      succeeded = URLAction(step.value);
    } else if (step.name.empty()) {
      succeeded = OpenNamedDocument(step.value);
    } else if (const CommandLineActionKind* kind = FindCommandLineAction(step.name)) {
      succeeded = kind->run(step.value);
    }
    // The command-line documents and addresses have had their turn: files handed over and
    // requests from outside may run now.
    if (step.name.empty() && (next_ + 1 >= steps_.size() || !steps_[next_ + 1].name.empty())) {
      file_args.clear();
      platform::QSApplication::Shared().commandLineFiles.clear();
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
    {"eval", "EXPR", "print the value of the expression", EvalAction},
    {"period", "DATE", "print the offset of the date's period from the current period",
     PeriodAction},
    {"post", "EXPR", "post the unposted transactions the search EXPR selects and print how many were posted",
     PostAction},
    {"quit", nullptr, "quit the program", QuitAction},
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
  // The events of other processes of this user are taken once the application runs.
  if (!gNoGUI) ExportEventsOnApplicationBus();
  if (steps.empty() && !gNoGUI) return;
  if (gApplication) gApplication->AssignUrgentChore(new CActionChore(std::move(steps), 0));
}

bool IsQuillstackURL(const std::string& argument) {
  return argument.rfind("quillstack:", 0) == 0;
}

bool ReportEventResult(int code, const std::string& result, const std::string& errorText) {
  if (code != 0) {
    std::string line = AppleEventErrorText(code).empty() && !errorText.empty()
                           ? std::to_string(code) + ": " + errorText
                           : AppleEventFailureLine(code);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
    return false;
  }
  if (!result.empty()) std::printf("%s\n", result.c_str());
  std::fflush(stdout);
  return true;
}

int SendActionsToRunningInstance(const char* busName, const std::vector<CommandLineAction>& actions,
                                 const std::vector<std::string>& urls,
                                 const std::function<void()>& beforeSending) {
  bool any = !urls.empty();
  for (const CommandLineAction& action : actions) {
    if (EventOfAction(action.name)) any = true;
    else return -1;  // an action only this process can run
  }
  if (!any) return -1;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (!bus) return -1;
  int status = -1;
  if (BusNameHasOwner(bus, busName)) {
    status = 0;
    if (beforeSending) beforeSending();
    std::vector<CommandLineAction> steps;
    for (const std::string& url : urls) steps.push_back({"", url});
    steps.insert(steps.end(), actions.begin(), actions.end());
    for (const CommandLineAction& step : steps) {
      const ActionEvent* kind = EventOfAction(step.name);
      std::vector<EventParameter> params;
      if (!kind || kind->takesValue) params.push_back({"----", step.value});
      SentEvent sent =
          kind ? SendEventOverBus(bus, busName, FourCCText(kind->eventClass),
                                  FourCCText(kind->eventID), params,
                                  kind->asksUser ? kEventAnswerWhenUserAnswers
                                                 : kEventAnswerMilliseconds)
               : SendEventOverBus(bus, busName, "GURL", "GURL", params);
      if (!sent.delivered) {
        std::fprintf(stderr, "quillstack: the running instance did not answer: %s\n",
                     sent.failure.c_str());
        status = 1;
        break;
      }
      if (!ReportEventResult(sent.code, sent.result, sent.errorText)) status = 1;
    }
  }
  g_object_unref(bus);
  return status;
}
