// The ways the program ends on a fault it cannot carry on from: Fail for a broken
// invariant and FatalFilesystemAlert for a damaged file, with the call-stack dump they
// log. The process ends through _Exit: after a broken invariant, running static
// destructors or atexit handlers could crash or hang on the state that just failed.
#include "foundation/core/fail.h"

#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/core/crashreport.h"
#include "platform/alert.h"

#ifndef QS_VERSION
#define QS_VERSION "unknown"
#endif

bool gGodMode = false;

namespace {

std::atomic<FailHandler> failHandler{nullptr};
std::atomic<bool> failing{false};
thread_local bool failingHere = false;

[[noreturn]] void EndProcess() {
  std::fflush(nullptr);
  std::_Exit(kFailExitStatus);
}

// The text cut to at most `limit` bytes without splitting a UTF-8 character.
std::string CutText(const char* text, size_t limit) {
  std::string cut = text ? text : "";
  if (cut.size() <= limit) return cut;
  size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(cut[end]) & 0xC0) == 0x80) --end;
  cut.resize(end);
  return cut;
}

}  // namespace

FailHandler SetFailHandler(FailHandler handler) {
  return failHandler.exchange(handler);
}

void Fail(const char* message, const char* function, int line) {
  if (FailHandler handler = failHandler.load()) handler(message, function, line);

  // A failure inside this path (the alert, the upload) ends at once instead of
  // looping; another thread failing meanwhile waits for the first to end the process.
  if (failingHere) EndProcess();
  failingHere = true;
  if (failing.exchange(true))
    for (;;) pause();

  if (!gNoGUI)
    for (int i = 0; i < 3; ++i) platform::Beep();
  std::string title =
      CutText(("Unrecoverable Error: " + std::string(message ? message : "")).c_str(), 255);
  SuppressAlertEventProcessing();
  int16_t chosen = SimpleAlert(title.c_str(),
                               "If you are consistently experiencing this error, please "
                               "consider contacting Vantrel Support",
                               0, nullptr, "Quit");
  // No button means no user interface: nobody to send the report on behalf of.
  if (chosen != 0) {
    ConsoleOutput("Quillstack Lumo version %s", QS_VERSION);
    DumpBacktrace();
    UploadBacktrace();
  }
  EndProcess();
}

void FatalFilesystemAlert(const char* detail) {
  std::string text = CutText(detail, 999);
  ConsoleOutput("[ERROR] %s ", text.c_str());
  SimpleAlert("Unrecoverable file system error", text.c_str());
  if (gGodMode) return;
  EndProcess();
}

void DumpBacktrace() {
  void* frames[128];
  int count = backtrace(frames, 128);
  char** symbols = backtrace_symbols(frames, count);
  if (!symbols) {
    ConsoleOutput("no call stack: out of memory");
    return;
  }
  for (int i = 0; i < count; ++i) ConsoleOutput("%s", symbols[i]);
  std::free(symbols);
}
