// QSAppDelegate, the delegate of the platform's application: it makes the framework's
// application object at launch, runs the idle timer that drives the idle passes, hands
// every menu command to the chain of command, brings the menu bar up to date before a
// menu opens, takes files handed over, and winds the application down at termination.
// Also the state it shares with the rest of the framework (the modal and background
// flags, the last event) and the hooks through which later parts of the program show
// the welcome page and fill the Reports, Window and Open Recent menus.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.h"

class CApplication;
class CMachineEvent;
class CObject;

extern bool gModal;             // a modal form is up
extern CObject* gProgress;      // the progress window up now, or null
extern bool gInBackground;      // the application is not the active one
extern bool gWasSuspended;      // the Reports menu rebuilds when it next opens
extern bool gOAPP_Or_ODOC_Received;
extern std::vector<std::string> file_args;  // command-line documents still to open
extern CMachineEvent gLastEvent;  // the event being dispatched; no event outside a dispatch
extern bool gMouseIsDown;

// Services of later parts of the program; each may be null.
struct AppDelegateHooks {
  bool (*documentIsOpen)() = nullptr;
  void (*welcomePage)() = nullptr;
  void (*buildReportsMenu)() = nullptr;
  void (*populateRecentMenu)() = nullptr;
  void (*buildWindowMenu)() = nullptr;
  void (*killToolTip)(bool) = nullptr;
  void (*makeHelperScript)() = nullptr;
};
extern AppDelegateHooks gAppDelegateHooks;

class QSAppDelegate : public platform::ApplicationDelegate {
 public:
  // The factory makes the application object, initialised; the delegate owns it.
  explicit QSAppDelegate(std::function<CApplication*()> factory);
  ~QSAppDelegate() override;

  void WillFinishLaunching() override;
  void DidFinishLaunching() override;
  bool ShouldTerminate() override;
  void WillTerminate() override;
  void WillBecomeActive() override;
  void DidBecomeActive() override;
  void DidResignActive() override;
  bool OpenFile(const std::string& path) override;
  void LocaleDidChange() override;
  // Help for the front window.
  bool AlertShowHelp() override;
  void AbortAlertOnTimeout(platform::AlertWindow& alert) override;
  void MenuNeedsUpdate(platform::Menu& menu) override;
  bool ValidateMenuItem(const platform::MenuItem& item) override;
  void DoCommand(const platform::MenuItem& item) override;

  // The idle timer's action.
  void AppIdle();
  void InvalidateMenubar();
  void PerformUrgentChores();

  CApplication* app = nullptr;
  std::shared_ptr<platform::RepeatingTimer> timer;

 private:
  void Schedule(double seconds);
  void OpenHandedOver(const std::string& path);

  std::function<CApplication*()> factory_;
  bool askingToQuit_ = false;  // a termination request runs the Quit command now
};
