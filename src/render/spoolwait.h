// The print spooling window: while a print run spools pages (for the preview, into a PDF,
// to the printer) it shows a message and the pages done, and its Cancel button (or Esc,
// or Ctrl+.) stops the run at the next form place. There is at most one; the run occupies
// the main thread, so it steps the window's modal session by hand between pages. Without a
// user interface, or while the busy cursor holds a progress window of its own, none is
// made and every call does nothing.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "platform/mactypes.h"

constexpr int16_t kSpoolWaitForm = 3107;
// What ^1 of the window names: the keys that stop a run.
extern const char* const CANCEL_KEYS_STR;

class CSpoolWaitForm : public CForm {
 public:
  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  // Cancel marks the run as stopped; the window stays until the run ends it.
  void HitCancel() override;
  void Dispose() override;

  uint8_t cancelled = 0;
  int32_t number = -1;  // given at creation; -1 from the output devices
  uint8_t modalSession = 0;
  uint32_t redraws = 0;  // drawn updates of the window
};

extern CSpoolWaitForm* gSpoolWindow;

// Makes the window (hidden) with ^0 the message; the title when given.
void CreateSpoolingProgressWindow(ConstStringPtr message, ConstStringPtr title, int32_t number);
// True: shows it and begins its modal session; false: as KillSpoolingProgressWindow.
void ShowSpoolingProgressWindow(bool show);
// After each closed page: "%d page(s)" for a count that is not 0, drawn at most every 2
// ticks, the session stepped with it.
void SpoolingPageNumIdle(int32_t pages);
void ChangeSpoolingMessage(ConstStringPtr message);
// Sets the message, draws it and steps the session.
void SpoolingSetProgressMessage(ConstStringPtr message);
void SpoolingProgressIdle();
bool HaveSpoolWindow();
// Shows the warning when the run includes unposted transactions.
void SpoolingUnpostedWarning();
// Ends the session, closes the window and forgets it.
void KillSpoolingProgressWindow();
