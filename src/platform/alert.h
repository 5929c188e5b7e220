// Application-modal alerts and the system beep, in place of the platform's alert panel
// and sound services. The default backend is headless: it answers from a script of
// queued answers (the first button when none is queued) and records what it was shown,
// so that tests and runs without a window toolkit behave predictably. A window toolkit
// installs its own backend behind the same interface.
#pragma once

#include <string>
#include <vector>

namespace platform {

class NativeWindow;

enum class AlertStyle { Critical, Informational, Warning, Default };

struct AlertButton {
  std::string title;
  std::string keyEquivalent;  // empty: the platform's own (Return, Escape for "Cancel")
};

struct AlertSpec {
  std::string messageText;      // the title line
  std::string informativeText;  // the text under it
  AlertStyle style = AlertStyle::Default;
  std::vector<AlertButton> buttons;  // empty: one default "OK" button
  bool showsHelp = false;
  double timeoutSeconds = 0;  // 0: no time-out
};

// What RunModalAlert answers when the alert's time-out closed it.
constexpr int kAlertTimedOut = -1;
// A scripted press of the help button (headless): the alert stays up for the next answer.
constexpr int kAlertHelpPressed = -2;

// An alert up on the screen; its window stays open until it is answered or closed.
struct AlertWindow {
  const AlertSpec* spec = nullptr;
  bool open = true;
};

class AlertBackend {
 public:
  virtual ~AlertBackend() = default;
  // Runs the alert modally; the index of the chosen button from 0, or kAlertTimedOut.
  virtual int RunModalAlert(const AlertSpec& alert) = 0;
  // Shows the alert as a sheet of the window, modal for that window only, and returns; the
  // window's client hears SheetEnded with the chosen button from 1 and the context. By
  // default the alert runs modally and ends at once.
  virtual void BeginSheetAlert(NativeWindow& window, const AlertSpec& alert, void* context);
  virtual void Beep() = 0;
};

// The backend in use; never null. Setting null restores the headless backend.
AlertBackend& CurrentAlertBackend();
void SetAlertBackend(AlertBackend* backend);

int RunModalAlert(const AlertSpec& alert);
void BeginSheetAlert(NativeWindow& window, const AlertSpec& alert, void* context);
void Beep();

// The headless backend's script and record.
class HeadlessAlerts : public AlertBackend {
 public:
  static HeadlessAlerts& Instance();
  int RunModalAlert(const AlertSpec& alert) override;
  void Beep() override;

  // A button index, kAlertTimedOut (the time-out's timer fires) or kAlertHelpPressed.
  void QueueAnswer(int answer);
  const std::vector<AlertSpec>& Shown() const { return shown_; }
  int BeepCount() const { return beeps_; }
  void Reset();

 private:
  std::vector<int> answers_;
  std::vector<AlertSpec> shown_;
  int beeps_ = 0;
};

}  // namespace platform
