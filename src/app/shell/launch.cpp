// main's work: options, folders, log, the run and the last-chance handler.
#include "app/shell/launch.h"

#include <getopt.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "app/document/prefs.h"
#include "app/shell/quillapp.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/files/filespec.h"
#include "foundation/files/leftovers.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "framework/core/appdelegate.h"
#include "platform/application.h"

bool gBringToFrontOnLaunch = false;
int16_t gApplResRef = 0;

namespace {

// Options of ours beside the long-standing ones; their codes are above any character.
enum : int {
  kNoGuiOption = 0x100,
  kVersionOption,
  kHelpOption,
  kFirstActionOption = 0x200,
};

struct OptionText {
  const char* name;
  int hasValue;
  int code;
  const char* valueName;
  const char* help;  // null: accepted and ignored, not listed
};

// The long-standing options are accepted and ignored, except activate; an option that
// takes a value consumes the next argument.
const OptionText kOptions[] = {
    {"interactive", no_argument, 'i', nullptr, nullptr},
    {"verbose", no_argument, 'v', nullptr, nullptr},
    {"plugins", no_argument, 'p', nullptr, nullptr},
    {"hubvault", no_argument, 'd', nullptr, nullptr},
    {"quiet", no_argument, 'q', nullptr, nullptr},
    {"error-tag", required_argument, 't', nullptr, nullptr},
    {"xml", no_argument, 'x', nullptr, nullptr},
    {"http", no_argument, 'h', nullptr, nullptr},
    {"user", required_argument, 'u', nullptr, nullptr},
    {"activate", no_argument, 'a', nullptr, "bring the application to the front once launched (also -a)"},
    {"folder", required_argument, 'f', nullptr, nullptr},
    {"no-manual-connect", no_argument, 'n', nullptr, nullptr},
    {"execute", required_argument, 'e', nullptr, nullptr},
    {"readonly", no_argument, 'o', nullptr, nullptr},
    {"help", no_argument, kHelpOption, nullptr, "print these options and end"},
    {"unicode", no_argument, 'c', nullptr, nullptr},
    {"qsscript", no_argument, 'z', nullptr, nullptr},
    {"logfile", required_argument, 'L', nullptr, nullptr},
    {"no-gui", no_argument, kNoGuiOption, nullptr,
     "run without windows (also when no display opens): alerts go to the log, the actions "
     "run in order, then the program ends"},
    {"version", no_argument, kVersionOption, nullptr, "print the version and end"},
};

bool StartsWith(const char* text, std::string_view prefix) {
  return text && std::string_view(text).substr(0, prefix.size()) == prefix;
}

// At most `limit` bytes, never ending inside a UTF-8 character.
std::string Cut(std::string text, size_t limit) {
  if (text.size() <= limit) return text;
  size_t end = limit;
  while (end > 0 && (uint8_t(text[end]) & 0xC0) == 0x80) --end;
  text.resize(end);
  return text;
}

constexpr size_t kLaunchAlertTextLimit = 255;
constexpr size_t kLoggedMessageLimit = 999;

}  // namespace

LaunchOptions ParseLaunchArguments(int argc, char** argv) {
  LaunchOptions options;
  // The platform's own arguments: a process serial number, or defaults given as options.
  if ((argc == 2 && (StartsWith(argv[1], "-psn") || StartsWith(argv[1], "-NS"))) ||
      (argc > 2 && StartsWith(argv[1], "-NS")))
    return options;

  std::vector<option> table;
  for (const OptionText& text : kOptions) table.push_back({text.name, text.hasValue, nullptr, text.code});
  int actionCount = 0;
  for (const CommandLineActionKind* kind = kCommandLineActionKinds; kind->name; ++kind)
    table.push_back({kind->name, kind->valueName ? required_argument : no_argument, nullptr,
                     kFirstActionOption + actionCount++});
  table.push_back({nullptr, 0, nullptr, 0});

  // The parser reorders what it is given: it works on a copy.
  std::vector<char*> arguments(argv, argv + argc);
  arguments.push_back(nullptr);
  optind = 0;  // start afresh
  opterr = 0;  // the parser reports nothing itself: the usage error says what was wrong
  for (;;) {
    int code = getopt_long(argc, arguments.data(), ":a", table.data(), nullptr);
    if (code == -1) break;
    if (code == '?' || code == ':') {
      // The option as typed: a short one by its letter, a long one as the argument it came in.
      std::string typed = optopt > 0 && optopt < 0x100 && code == '?'
                              ? std::string("-") + char(optopt)
                              : std::string(arguments[size_t(optind - 1)]);
      if (size_t equals = typed.find('='); equals != std::string::npos) typed.resize(equals);
      if (options.usageError.empty())
        options.usageError = code == ':' ? "option " + typed + " needs a value"
                                         : "unknown option " + typed;
    } else if (code == 'a') {
      options.bringToFront = true;
    } else if (code == kNoGuiOption) {
      options.noGui = true;
    } else if (code == kHelpOption) {
      options.help = true;
    } else if (code == kVersionOption) {
      options.version = true;
    } else if (code >= kFirstActionOption && code < kFirstActionOption + actionCount) {
      options.actions.push_back({kCommandLineActionKinds[code - kFirstActionOption].name, optarg ? optarg : ""});
    }
  }
  for (int i = optind; i < argc; ++i) options.files.emplace_back(arguments[size_t(i)]);
  return options;
}

std::string UsageText(const char* program) {
  std::string text = std::string("Usage: ") + (program ? program : "quillstack") +
                     " [OPTION...] [DOCUMENT...]\n"
                     "Opens the documents in the running Quillstack, or starts it.\n\n";
  auto line = [&text](std::string option, const char* help) {
    if (option.size() < 26) option.resize(26, ' ');
    text += "  " + option + " " + help + "\n";
  };
  for (const OptionText& option : kOptions)
    if (option.help) line(std::string("--") + option.name, option.help);
  for (const CommandLineActionKind* kind = kCommandLineActionKinds; kind->name; ++kind)
    line(std::string("--") + kind->name + (kind->valueName ? std::string(" ") + kind->valueName : ""), kind->help);
  text += "\nWith --no-gui the exit status is 0 only when every action succeeded.\n";
  return text;
}

int LastChanceHandler(std::exception_ptr escaped) {
  std::string title;
  std::string message;
  try {
    std::rethrow_exception(escaped);
  } catch (const ShutdownException& e) {
    title = "Server has closed the connection";
    message = e.what();
  } catch (const DieException& e) {
    title = "Unexpected Fatal Error";
    message = e.what();
  } catch (const Exception& e) {
    title = "Unrecoverable Error";
    message = std::string(e.what()) + " (" + std::to_string(e.GetErrorCode()) + ")";
    std::string logged = Cut(std::string("Unrecoverable Error: ") + e.what(), kLoggedMessageLimit);
    ConsoleOutput("[ERROR] %s ", logged.c_str());
  } catch (const std::exception& e) {
    title = "Unrecoverable Error";
    message = e.what();
  } catch (...) {
    title = "Unexpected Exception";
    message = "Quillstack has to quit";
  }
  SuppressAlertEventProcessing();
  _SimpleAlert(title.c_str(), Cut(message, kLaunchAlertTextLimit).c_str(), 3, nullptr, nullptr, nullptr,
               nullptr, 0);
  // Whatever escaped, the run failed: the status says so.
  return 1;
}

int QuillMain(int argc, char** argv, const AppRunners& runners) {
  // A write past the file-size limit fails with EFBIG like any other failed write, which
  // every writer reports and survives; the signal would end the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  LaunchOptions options;
  bool platformArguments = (argc == 2 && (StartsWith(argv[1], "-psn") || StartsWith(argv[1], "-NS"))) ||
                           (argc > 2 && StartsWith(argv[1], "-NS"));
  if (!platformArguments && runners.takeToolkitArguments) runners.takeToolkitArguments(&argc, &argv);
  options = ParseLaunchArguments(argc, argv);
  if (!options.usageError.empty() && !options.help) {
    std::fprintf(stderr, "quillstack: %s\nTry \"quillstack --help\" for the options.\n",
                 options.usageError.c_str());
    return kUsageErrorStatus;
  }
  if (options.help) {
    std::fputs(UsageText(argc > 0 ? argv[0] : nullptr).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("Quillstack %s\n", "9.0.1");
    return 0;
  }
  gBringToFrontOnLaunch = options.bringToFront;
  file_args = options.files;
  gCommandLineActions = options.actions;
  gCommandLineFailures = 0;

  LocateStandardFolders();
  if (!gAppSupportFolderSpec.Good()) ConsoleOutput("[ERROR] failed to create app support folder");
  // Working copies that went to the user's own temporary folder outlive a killed instance.
  RemoveLeftoversIn(UserTemporaryFolderName());

  platform::QSApplication& application = platform::QSApplication::Shared();
  application.exceptionsEndRun = true;
  QSAppDelegate delegate([]() -> CApplication* {
    auto* app = new CQuillApp;
    app->IQuillApp();
    return app;
  });
  application.SetDelegate(&delegate);
  int status = 1;
  try {
    bool windows = !options.noGui && runners.openDisplay && runners.openDisplay();
    gNoGUI = !windows;
    if (windows) {
      std::vector<char*> documents{argc > 0 ? argv[0] : const_cast<char*>("quillstack")};
      std::vector<std::string> urls;
      for (std::string& path : file_args) {
        if (IsQuillstackURL(path)) urls.push_back(path);
        else documents.push_back(path.data());
      }
      documents.push_back(nullptr);
      // Only the process that runs starts a log: one that hands its documents or events over
      // leaves the running instance's log as it is.
      auto run = [&] {
        return runners.runWithWindows(kAppDomain, int(documents.size() - 1), documents.data(),
                                      InitLogFile);
      };
      // The events go to the instance running; its documents are handed over first.
      int sent = SendActionsToRunningInstance(kAppDomain, gCommandLineActions, urls, [&] {
        if (documents.size() > 2) run();
      });
      status = sent >= 0 ? sent : run();
    } else {
      InitLogFile();
      status = runners.runWithoutWindows ? runners.runWithoutWindows() : 1;
    }
    if (std::exception_ptr escaped = application.TakeEscapedException())
      std::rethrow_exception(escaped);
    if (gNoGUI && gCommandLineFailures > 0) status = 1;
  } catch (...) {
    status = LastChanceHandler(std::current_exception());
  }
  application.SetDelegate(nullptr);
  return status;
}
