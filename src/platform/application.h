// QSApplication stands for the platform's application object: it owns the event loop,
// tells its delegate of launching, activation, termination and files handed over, sends
// menu commands and validation to the delegate, and keeps the repeating timers. Headless,
// a test drives it: it launches it, fires its timer, tracks menus, presses key
// equivalents and sends events; the GTK backend drives the same calls from GtkApplication.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/events.h"

namespace platform {

struct AlertWindow;
class Menu;
struct MenuItem;

// A repeating timer; the run loop fires it every interval until it is invalidated.
class RepeatingTimer {
 public:
  RepeatingTimer(double seconds, std::function<void()> action)
      : interval_(seconds), action_(std::move(action)) {}
  double Interval() const { return interval_; }
  bool IsValid() const { return valid_; }
  void Invalidate() { valid_ = false; }
  // Runs the action once when the timer is still valid.
  void Fire();

 private:
  double interval_;
  bool valid_ = true;
  std::function<void()> action_;
};

// How a window toolkit runs the application's loop: timers, nested modal loops and the
// end. Without one (headless) timers fire when a test says so and modal runs return at once.
class RunLoopBackend {
 public:
  virtual ~RunLoopBackend() = default;
  // Fires the timer every interval until it is invalidated or released.
  virtual void ScheduleTimer(const std::shared_ptr<RepeatingTimer>& timer) = 0;
  // Runs a nested loop until AbortModal ends it.
  virtual void RunModal() = 0;
  // Ends the innermost modal loop running now; nothing when none runs.
  virtual void AbortModal() = 0;
  // Handles the events waiting now, without waiting for more (a long task's own loop).
  virtual void RunPendingEvents() {}
  // The application terminated: its main loop ends.
  virtual void Terminated() = 0;
};

// What the application asks of its delegate; the framework's delegate answers.
class ApplicationDelegate {
 public:
  virtual ~ApplicationDelegate() = default;
  virtual void WillFinishLaunching() {}
  virtual void DidFinishLaunching() {}
  // True to terminate now, false to cancel.
  virtual bool ShouldTerminate() { return true; }
  virtual void WillTerminate() {}
  virtual void WillBecomeActive() {}
  virtual void DidBecomeActive() {}
  virtual void DidResignActive() {}
  virtual bool OpenFile(const std::string& path) { return (void)path, false; }
  virtual void LocaleDidChange() {}
  // An alert's help button; true when the help was shown.
  virtual bool AlertShowHelp() { return false; }
  // The action of an alert's time-out timer: closes the alert, ends the modal loop.
  virtual void AbortAlertOnTimeout(AlertWindow& alert) { (void)alert; }
  // Before a menu of the bar opens.
  virtual void MenuNeedsUpdate(Menu& menu) { (void)menu; }
  // Whether an item may be chosen now.
  virtual bool ValidateMenuItem(const MenuItem& item) { return (void)item, true; }
  // The action of an item of the bar: a command.
  virtual void DoCommand(const MenuItem& item) { (void)item; }
};

// Whether a GLib log level (GLogLevelFlags) is a fault: a critical, an error or a fatal
// message. Warnings, messages and notices are not.
bool IsCriticalLogLevel(int level);

class QSApplication {
 public:
  static QSApplication& Shared();

  void SetDelegate(ApplicationDelegate* delegate) { delegate_ = delegate; }
  ApplicationDelegate* Delegate() const { return delegate_; }

  // Headless life: launching, activation and a terminate request.
  void Launch();
  void Activate();
  void Deactivate();
  bool IsActive() const { return active_; }
  // Asks the delegate; answers whether the application terminated.
  bool Terminate();
  bool IsTerminated() const { return terminated_; }
  // A file handed over by the window system (a second instance of the program). Refused,
  // without asking the delegate, while command-line files wait: they open first.
  bool OpenFile(const std::string& path);
  // Documents named on the command line that the program has not opened yet; the launch
  // fills it, the program takes them as it opens them.
  std::vector<std::string> commandLineFiles;
  int FilesRefused() const { return filesRefused_; }
  // Runs a modal loop until AbortModal (headless: returns at once).
  void RunModal();
  // Ends the modal loop running now (an alert's or a form's).
  void AbortModal();
  int ModalAborts() const { return modalAborts_; }
  // Handles the events waiting now and returns (headless: nothing waits).
  void RunPendingEvents();
  int PendingEventRuns() const { return pendingEventRuns_; }
  // The user changed the region setting.
  void LocaleChanged();

  // One tracking of the menu bar: each menu opens in turn (the delegate brings it up to
  // date), then the item of the last menu is chosen when it is enabled and valid (0
  // chooses nothing). Answers whether a command was sent.
  bool TrackMenus(const std::vector<Menu*>& opened, int16_t item);
  // The user chose an item of a menu already brought up to date: sent when it is enabled
  // and valid. Answers whether it was.
  bool ChooseMenuItem(Menu* menu, int16_t item) { return Choose(menu, item); }
  // A key equivalent: the menu holding it opens first, as when the user opens it, and
  // only an enabled, valid item runs. Answers whether a command was sent.
  bool PerformKeyEquivalent(char key, uint32_t modifiers);

  // The principal class's bookkeeping around the dispatch of one event.
  std::function<void(const InputEventRef&)> beforeDispatch;
  std::function<void(const InputEventRef&)> afterDispatch;
  void SendEvent(InputEventRef event, const std::function<void()>& dispatch);
  // The mouse buttons held now, as a bit set; tests set it.
  uint32_t pressedMouseButtons = 0;

  // Runs a callback of the event loop; an exception it lets out stops at this boundary,
  // is reported, and the loop goes on.
  void RunGuarded(const std::function<void()>& callback);
  std::function<void(const char* what)> reportException;
  // Set by the program: an exception that reaches the boundary ends the run instead (the
  // loop stops as at termination, without asking the delegate) and waits here for the
  // program's last-chance handler.
  bool exceptionsEndRun = false;
  std::exception_ptr TakeEscapedException();
  // The window system's own warnings and failed assertions go here instead of stopping
  // or cluttering the terminal; null restores the default output. `critical` tells a
  // failed assertion or error (a fault) from a mere warning, message or notice.
  using WarningLogger = std::function<void(const char* domain, const char* message, bool critical)>;
  void SetWarningLogger(WarningLogger logger);
  // Hands a message to the logger (a critical one with a backtrace of the caller when
  // warningBacktraces is on, as the window toolkit's backend sets it); false when no
  // logger is set.
  bool ReportWarning(const char* domain, const char* message, bool critical);
  bool warningBacktraces = false;

  std::shared_ptr<RepeatingTimer> ScheduleRepeatingTimer(double seconds,
                                                         std::function<void()> action);
  int TimersScheduled() const { return timersScheduled_; }

  void SetRunLoopBackend(RunLoopBackend* backend) { runLoop_ = backend; }
  RunLoopBackend* RunLoop() const { return runLoop_; }

  // Forgets the delegate and every state (tests).
  void Reset();

 private:
  bool Choose(Menu* menu, int16_t item);
  void Report(std::exception_ptr escaped);

  ApplicationDelegate* delegate_ = nullptr;
  RunLoopBackend* runLoop_ = nullptr;
  int filesRefused_ = 0;
  bool active_ = false;
  bool terminated_ = false;
  int timersScheduled_ = 0;
  int modalAborts_ = 0;
  int pendingEventRuns_ = 0;
  std::exception_ptr escaped_;
};

}  // namespace platform
