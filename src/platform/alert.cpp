// The alert backend switch and the headless backend.
#include "platform/alert.h"

#include <mutex>

#include "platform/application.h"
#include "platform/nativeview.h"

namespace platform {

namespace {
// Not owned: an installed backend must stay alive until it is replaced.
AlertBackend* alertBackend = nullptr;
}

AlertBackend& CurrentAlertBackend() { return alertBackend ? *alertBackend : HeadlessAlerts::Instance(); }
void SetAlertBackend(AlertBackend* newBackend) { alertBackend = newBackend; }

int RunModalAlert(const AlertSpec& alert) { return CurrentAlertBackend().RunModalAlert(alert); }
void BeginSheetAlert(NativeWindow& window, const AlertSpec& alert, void* context) {
  CurrentAlertBackend().BeginSheetAlert(window, alert, context);
}
void Beep() { CurrentAlertBackend().Beep(); }

HeadlessAlerts& HeadlessAlerts::Instance() {
  static HeadlessAlerts instance;
  return instance;
}

int HeadlessAlerts::RunModalAlert(const AlertSpec& alert) {
  shown_.push_back(alert);
  ApplicationDelegate* delegate = QSApplication::Shared().Delegate();
  for (;;) {
    // Each pass uses up one answer, so the loop cannot outlast the script; an empty script stands
    // for the first button.
    if (answers_.empty()) return 0;
    int answer = answers_.front();
    answers_.erase(answers_.begin());
    if (answer == kAlertHelpPressed) {
      // A help button the delegate does not handle does nothing.
      if (alert.showsHelp && delegate) delegate->AlertShowHelp();
      continue;
    }
    // Without a time-out on the alert, or without a delegate, the queued kAlertTimedOut is simply
    // returned.
    if (answer == kAlertTimedOut && alert.timeoutSeconds > 0 && delegate) {
      // The time-out's timer fires: its action closes the alert and ends the modal loop.
      AlertWindow window{&alert};
      int aborts = QSApplication::Shared().ModalAborts();
      delegate->AbortAlertOnTimeout(window);
      // The alert ends only if the delegate both closed the window and aborted the modal loop,
      // which the changed abort count shows; otherwise it stays up for the next answer.
      if (window.open || QSApplication::Shared().ModalAborts() == aborts) continue;
    }
    return answer;
  }
}

void AlertBackend::BeginSheetAlert(NativeWindow& window, const AlertSpec& alert, void* context) {
  int answer = RunModalAlert(alert);
  // The client counts buttons from 1, so index 0 is passed as 1. A negative answer such as
  // kAlertTimedOut sends no SheetEnded.
  if (answer >= 0 && window.client) window.client->SheetEnded(answer + 1, context);
}

void HeadlessAlerts::Beep() { ++beeps_; }
void HeadlessAlerts::QueueAnswer(int answer) { answers_.push_back(answer); }

void HeadlessAlerts::Reset() {
  answers_.clear();
  shown_.clear();
  beeps_ = 0;
}

}  // namespace platform
