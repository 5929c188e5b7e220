// Alerts queued as urgent chores and shown on the main thread.
#include "app/shell/alertchore.h"

#include <gio/gio.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"

AlertChoreHooks gAlertChoreHooks;

namespace {

constexpr int16_t kInformational = 1;
constexpr int32_t kAlertQuitCommand = 1;

// Copies at most N - 1 bytes and adds the zero, so with N = 4 "Quit" becomes "Qui". A null text
// gives an empty field.
template <size_t N>
void CopyCut(char (&field)[N], const char* text) {
  size_t length = text ? std::min(std::strlen(text), N - 1) : 0;
  if (length) std::memcpy(field, text, length);
  field[length] = 0;
}

CAlertChore* NewAlertChore(const char* title, const char* message) {
  auto* chore = new CAlertChore;
  // Taking the next number makes every alert queued earlier out of date, which Perform checks.
  chore->sequenceNumber = ++CAlertChore::sequence;
  CopyCut(chore->title, title);
  CopyCut(chore->message, message);
  return chore;
}

// Takes over the chore: without an application it is logged and disposed of here, so callers must
// not use it afterwards.
void Queue(CAlertChore* chore) {
  if (gApplication) {
    gApplication->AssignUrgentChore(chore);
    return;
  }
  // No application to show it: the log keeps it.
  ConsoleOutput("[ERROR] %s: %s", chore->title, chore->message);
  chore->Dispose();
}

[[noreturn]] void EndProcess(int status) {
  if (gAlertChoreHooks.endProcess) gAlertChoreHooks.endProcess(status);
  // _exit skips the usual clean-up of the C library, so buffered output must be flushed first.
  // This is reached when there is no hook or the hook returns.
  std::fflush(nullptr);
  _exit(status);
}

// Only web addresses leave the program this way.
bool OpenWebAddress(const char* address) {
  if (gAlertChoreHooks.openURL) return gAlertChoreHooks.openURL(address);
  if (g_ascii_strncasecmp(address, "https://", 8) != 0 &&
      g_ascii_strncasecmp(address, "http://", 7) != 0) {
    ConsoleOutput("[ERROR] not a web address: %s", address);
    return false;
  }
  GError* error = nullptr;
  bool opened = g_app_info_launch_default_for_uri(address, nullptr, &error);
  if (!opened) {
    ConsoleOutput("[ERROR] cannot open %s: %s", address, error ? error->message : "");
    if (error) g_error_free(error);
  }
  return opened;
}

}  // namespace

// Without secondButton the alert is a plain one and the address is not used.
void AsynchronousAlert(const char* title, const char* message, const char* secondButton,
                       ConstStringPtr address) {
  CAlertChore* chore = NewAlertChore(title, message);
  CopyCut(chore->secondButton, secondButton);
  if (address) CopyPString(address, chore->webPage);
  Queue(chore);
}

// With no second button the command runs once the alert is closed, whatever the answer.
void AsynchronousAlertWithCommand(const char* title, const char* message, int32_t command) {
  CAlertChore* chore = NewAlertChore(title, message);
  chore->command = command;
  Queue(chore);
}

// Here the command runs only if the second button is chosen.
void AsynchronousAlertOfferingCommand(const char* title, const char* message, const char* button, int32_t command) {
  CAlertChore* chore = NewAlertChore(title, message);
  CopyCut(chore->secondButton, button);
  chore->command = command;
  Queue(chore);
}

bool CAlertChore::SafeToDoNow() {
  // An alert waits while a progress window is up.
  mustDefer = gProgress != nullptr;
  return !mustDefer;
}

void CAlertChore::Perform(int32_t&) {
  // With alerts 4 and 5 queued, 4 returns here unseen and only 5 is shown.
  if (sequenceNumber != sequence.load()) return;  // a newer alert was queued since
  if (command != 0 && secondButton[0]) {
    // 2 is the second button. Without a GUI nobody made that choice, so the command does not run.
    if (_SimpleAlert(title, message, kInformational, nullptr, "OK", secondButton, nullptr, 0) == 2 && !gNoGUI &&
        gApplication)
      gApplication->DoCommand(command);
    return;
  }
  if (command != 0) {
    _SimpleAlert(title, message, kInformational, nullptr, nullptr, nullptr, nullptr, 0);
    // This command ends the process with status 1 and never reaches the application's DoCommand.
    if (command == kAlertQuitCommand) EndProcess(1);
    if (gApplication) gApplication->DoCommand(command);
    return;
  }
  if (!secondButton[0]) {
    _SimpleAlert(title, message, kInformational, nullptr, nullptr, nullptr, nullptr, 0);
    return;
  }
  std::string address = PToStd(webPage);
  // Without a GUI the address goes to the log and no alert is made.
  if (gNoGUI) {
    ConsoleOutput("Please go to: %s", address.c_str());
    return;
  }
  if (_SimpleAlert(title, message, kInformational, nullptr, "OK", secondButton, nullptr, 0) == 2)
    OpenWebAddress(address.c_str());
}
