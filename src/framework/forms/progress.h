// The one progress window of long work. Work calls the procedural interface (ProgressOpen,
// ProgressUpdate, ProgressStopped, ProgressClose ...) or the window itself through
// gProgress. The window stays hidden for short work and shows after half a second unless
// the work is already half done; it throttles its redraws, and while it shows it handles
// the waiting events from inside the work's own loop, so that its Stop button answers.
// Nested opens share the one window; only the outermost work drives the bar. Without a
// user interface nothing is made and every call does nothing.
#pragma once

#include <cstdint>

#include "framework/views/control.h"
#include "framework/forms/form.h"

struct tTemplate;

constexpr int16_t kProgressForm = 26547;
constexpr int16_t kProgressStringList = 136;

// The bar: a native progress indicator, indeterminate (animated) for work of unknown length.
class CProgressControl : public CControl {
 public:
  // Twelve points high, from one point below the template rectangle's top.
  void IProgressControl(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry,
                        int16_t item);
  // Stores the value and, for a known length, shows it.
  void Update(int32_t newValue);
  void StartIndeterminate();
  void SetValue(int32_t newValue) override;
  void SetMaxValue(int32_t newMaximum) override;
  int32_t GetValue() override { return value; }
  int32_t GetMaxValue() override { return maximum; }

  int32_t maximum = 1;
  int32_t value = 0;
  uint8_t indeterminate = 0;
};

class CProgress : public CForm {
 public:
  // Enters the modal state and builds the hidden window; false when it could not be built
  // (the form is then gone).
  bool IProgress(int16_t message, int32_t maximum);

  // The work reached value; redraws at most every 5 ticks (25 once steps are below a pixel
  // of the bar), never throttled at or past the maximum.
  void Update(int32_t newValue);
  void AutoUpdate();
  void ChMessage(int16_t message);
  void ChMessageText(const char* text);
  void Reset(int32_t newMaximum);
  void SetStoppable(bool canStop, bool cancelTitle);
  bool Stopped() const { return stopped != 0; }
  // Handles the waiting events once while the window shows.
  void ProgressProcessAnyEvent();

  void Dispose() override;
  void Before(CObject* data) override;
  void ItemHit(int16_t item) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) override;
  void TweakItem(tTemplate* entry) override;
  void Setup(CObject* data) override;

  CProgressControl* bar = nullptr;
  uint8_t modalSession = 0;
  uint32_t openedAt = 0;
  uint32_t lastUpdate = 0;
  uint8_t shown = 0;
  uint8_t stopped = 0;
  uint8_t stoppable = 0;
  uint8_t othersLive = 0;
  int64_t stepFactor = 0;

 private:
  void BeginSession();
  LongRect stopRect_{};
  LongRect messageRect_{};
  Str255 stopTitle_ = {0};
};

// The modal session of a window that work occupying the main thread steps by hand between
// its steps (the progress and print spooling windows). Begun, the window shows in front,
// modal, with the keyboard, and the event loop counts one level more of nesting; a step
// handles the events waiting (the form may be gone afterwards: Disposed tells); ended, the
// window is modal no more and the nesting one level less.
void BeginWorkSession(CForm* form);
void StepWorkSession(CForm* form);
void EndWorkSession(CForm* form);

// The window up now, or null.
CProgress* CurrentProgress();
// Nested opens while the window exists.
extern int32_t gProgressNesting;

// Message 1 to 80 of list 136, 0 "Please wait a moment..."; placeholders filled.
std::string ProgressMessageText(int16_t message);

CProgress* ProgressOpen(int16_t message, int32_t maximum, bool othersLive);
void ProgressUpdate();
void ProgressUpdateCount(int32_t value);
bool ProgressStopped();
void ProgressSetStoppable(bool stoppable, bool cancelTitle);
void ProgressClose();

// Fills the lower layers' progress hooks and the windows' deferral with this window.
void InstallProgressHooks();
