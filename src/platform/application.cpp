// The headless application: every call a window system would make arrives from a test.
#include "platform/application.h"

#include <execinfo.h>
#include <glib.h>

#include <cstdlib>
#include <exception>
#include <string>

#include "platform/menu.h"

namespace platform {

// A timer that is no longer valid, or has no action, does nothing. RunGuarded deals with an
// exception thrown by the action.
void RepeatingTimer::Fire() {
  if (valid_ && action_) QSApplication::Shared().RunGuarded(action_);
}

namespace {
QSApplication::WarningLogger gWarningLogger;

void LogWarning(const gchar* domain, GLogLevelFlags level, const gchar* message, gpointer data) {
  // level is a set of flags, so it is tested by bit. Debug messages go to GLib's own handler
  // instead of the logger.
  if (level & G_LOG_LEVEL_DEBUG) return g_log_default_handler(domain, level, message, data);
  QSApplication::Shared().ReportWarning(domain, message, IsCriticalLogLevel(level));
}

// Where the warning came from, one frame a line; the logger shortens what it must.
std::string Backtrace() {
  void* frames[32];
  int count = backtrace(frames, 32);
  char** names = backtrace_symbols(frames, count);
  std::string text;
  // backtrace_symbols returns null when it cannot allocate, and the text then stays empty. The
  // strings share one block with the array, so the single free below releases them all.
  for (int i = 0; names && i < count; ++i) (text += "\n  ") += names[i];
  free(names);
  return text;
}
}  // namespace

bool IsCriticalLogLevel(int level) {
  // The fatal flag counts too: a plain warning is not critical, but one marked fatal is.
  return (level & (G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_ERROR | G_LOG_FLAG_FATAL)) != 0;
}

bool QSApplication::ReportWarning(const char* domain, const char* message, bool critical) {
  if (!gWarningLogger) return false;
  std::string text = message ? message : "";
  // A warning says what it has to say; only a fault needs to show where it happened.
  if (critical && warningBacktraces) text += Backtrace();
  gWarningLogger(domain ? domain : "", text.c_str(), critical);
  return true;
}

void QSApplication::SetWarningLogger(WarningLogger logger) {
  gWarningLogger = std::move(logger);
  if (gWarningLogger)
    g_log_set_default_handler(LogWarning, nullptr);
  else
    g_log_set_default_handler(g_log_default_handler, nullptr);
}

void QSApplication::RunGuarded(const std::function<void()>& callback) {
  try {
    callback();
  } catch (...) {
    if (exceptionsEndRun) {
      // Later exceptions are dropped until TakeEscapedException clears the slot. The loop is told
      // to end here without asking ShouldTerminate.
      if (!escaped_) escaped_ = std::current_exception();
      if (runLoop_) runLoop_->Terminated();
      return;
    }
    Report(std::current_exception());
  }
}

void QSApplication::Report(std::exception_ptr escaped) {
  try {
    std::rethrow_exception(escaped);
  } catch (const std::exception& e) {
    if (reportException) reportException(e.what());
  } catch (...) {
    if (reportException) reportException("unknown exception");
  }
}

std::exception_ptr QSApplication::TakeEscapedException() {
  std::exception_ptr escaped = escaped_;
  escaped_ = nullptr;
  return escaped;
}

QSApplication& QSApplication::Shared() {
  static QSApplication application;
  return application;
}

void QSApplication::Launch() {
  terminated_ = false;
  if (delegate_) delegate_->WillFinishLaunching();
  Activate();
  if (delegate_) delegate_->DidFinishLaunching();
}

void QSApplication::Activate() {
  if (active_) return;
  if (delegate_) delegate_->WillBecomeActive();
  // The flag changes between the two calls, so the application is still inactive during
  // WillBecomeActive and already active during DidBecomeActive.
  active_ = true;
  if (delegate_) delegate_->DidBecomeActive();
}

void QSApplication::Deactivate() {
  if (!active_) return;
  active_ = false;
  if (delegate_) delegate_->DidResignActive();
}

bool QSApplication::Terminate() {
  // A refusal changes nothing here. Once accepted, WillTerminate runs before terminated_ is set
  // and before the loop is told to stop.
  if (delegate_ && !delegate_->ShouldTerminate()) return false;
  if (delegate_) delegate_->WillTerminate();
  terminated_ = true;
  if (runLoop_) runLoop_->Terminated();
  return true;
}

bool QSApplication::OpenFile(const std::string& path) {
  // While commandLineFiles holds anything, a file is refused and counted without asking the
  // delegate.
  if (!commandLineFiles.empty()) {
    ++filesRefused_;
    return false;
  }
  return delegate_ && delegate_->OpenFile(path);
}

void QSApplication::RunModal() {
  if (runLoop_) runLoop_->RunModal();
}

void QSApplication::AbortModal() {
  // Counted even with no run loop, since HeadlessAlerts compares the count to see whether the
  // delegate aborted the alert.
  ++modalAborts_;
  if (runLoop_) runLoop_->AbortModal();
}

void QSApplication::RunPendingEvents() {
  ++pendingEventRuns_;
  if (runLoop_) runLoop_->RunPendingEvents();
}

void QSApplication::LocaleChanged() {
  if (delegate_) RunGuarded([this] { delegate_->LocaleDidChange(); });
}

bool QSApplication::Choose(Menu* menu, int16_t item) {
  MenuItem* chosen = menu ? menu->Item(item) : nullptr;
  if (!chosen || chosen->separator || !chosen->enabled || chosen->submenu) return false;
  if (!delegate_ || !delegate_->ValidateMenuItem(*chosen)) return false;
  // For an action other than this one, true is returned and no command is run.
  if (chosen->action == "doCommand:") {
    MenuItem copy = *chosen;  // the command may change the menu
    RunGuarded([&] { delegate_->DoCommand(copy); });
  }
  return true;
}

bool QSApplication::TrackMenus(const std::vector<Menu*>& opened, int16_t item) {
  for (Menu* menu : opened) {
    if (delegate_) RunGuarded([&] { delegate_->MenuNeedsUpdate(*menu); });
    RunGuarded([&] { menu->Open(); });
  }
  // The choice falls in the last menu of the list; item 0 or less means that nothing was chosen
  // and gives false.
  return !opened.empty() && item > 0 && Choose(opened.back(), item);
}

bool QSApplication::PerformKeyEquivalent(char key, uint32_t modifiers) {
  Menu* bar = MainMenu();
  Menu* menu = nullptr;
  int16_t item = 0;
  if (!bar || !bar->FindKeyDeep(key, modifiers, &menu, &item)) return false;
  if (delegate_) delegate_->MenuNeedsUpdate(*menu);
  return Choose(menu, item);
}

void QSApplication::SendEvent(InputEventRef event, const std::function<void()>& dispatch) {
  if (beforeDispatch) beforeDispatch(event);
  SetCurrentEvent(event);
  // RunGuarded catches what the dispatch throws, so the current event is still cleared and
  // afterDispatch still runs. Both hooks run outside the span in which the event is current.
  if (dispatch) RunGuarded(dispatch);
  SetCurrentEvent(nullptr);
  if (afterDispatch) afterDispatch(event);
}

std::shared_ptr<RepeatingTimer> QSApplication::ScheduleRepeatingTimer(
    double seconds, std::function<void()> action) {
  ++timersScheduled_;
  auto timer = std::make_shared<RepeatingTimer>(seconds, std::move(action));
  // Without a run loop the timer is still counted and returned, but nothing here schedules it; the
  // caller can call Fire itself.
  if (runLoop_) runLoop_->ScheduleTimer(timer);
  return timer;
}

// The run loop and the warning logger are left as they are.
void QSApplication::Reset() {
  delegate_ = nullptr;
  active_ = false;
  terminated_ = false;
  timersScheduled_ = 0;
  modalAborts_ = 0;
  pendingEventRuns_ = 0;
  filesRefused_ = 0;
  commandLineFiles.clear();
  pressedMouseButtons = 0;
  beforeDispatch = nullptr;
  afterDispatch = nullptr;
  reportException = nullptr;
  exceptionsEndRun = false;
  escaped_ = nullptr;
}

}  // namespace platform
