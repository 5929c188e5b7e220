// The print spooling window and the free functions print runs drive it with. Its redraws
// share one tick stamp and come at most every 2 ticks, so that a run of many small pages
// spends its time on pages, not on the window.
#include "render/spoolwait.h"

#include <cstring>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/modal.h"
#include "framework/forms/progress.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "model/ledgers/ledger.h"

const char* const CANCEL_KEYS_STR = "Esc";
CSpoolWaitForm* gSpoolWindow = nullptr;

namespace {

constexpr int16_t kUnpostedItem = 4;
constexpr int16_t kMessageItem = 5;
constexpr uint32_t kRedrawTicks = 2;

uint32_t lastUpdate = 0;

void Redraw(CSpoolWaitForm* form) {
  if (form->window) form->window->Update();
  ++form->redraws;
}

// Handles the waiting events once; the window may close meanwhile (a quit).
void Step(CSpoolWaitForm* form) {
  if (form->modalSession) StepWorkSession(form);
}

}  // namespace

bool CSpoolWaitForm::IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) {
  _EnterModalState(this);
  return CForm::IForm(formNumber, data, caller);
}

void CSpoolWaitForm::HitCancel() {
  cancelled = 1;
  gSpoolCancelHit = true;
}

void CSpoolWaitForm::Dispose() {
  if (modalSession) {
    modalSession = 0;
    EndWorkSession(this);
  }
  if (gSpoolWindow == this) {
    gSpoolWindow = nullptr;
    gSpoolCancelHit = false;
  }
  CForm::Dispose();
  _ExitModalState();
  if (gDesktop) gDesktop->DoDeferredUpdates();
}

void CreateSpoolingProgressWindow(ConstStringPtr message, ConstStringPtr title, int32_t number) {
  if (gNoGUI || gSpoolWindow) return;
  // The busy cursor's own progress window already tells the user; the run goes on without.
  if (gWatch && gWatch->progress) return;
  Str255 keys;
  CopyCtoPstr(CANCEL_KEYS_STR, keys, 255);
  const unsigned char empty[] = {0};
  ParamText(message ? message : empty, keys, empty, empty);
  gSpoolCancelHit = false;
  auto* form = new CSpoolWaitForm;
  if (!form->IForm(kSpoolWaitForm, nullptr, nullptr)) return;
  form->number = number;
  if (title && title[0] && form->window) form->window->SetTitle(title);
  gSpoolWindow = form;
}

void ShowSpoolingProgressWindow(bool show) {
  if (!show) return KillSpoolingProgressWindow();
  CSpoolWaitForm* form = gSpoolWindow;
  if (!form || !form->window) return;
  form->window->Select();
  if (!form->modalSession) {
    BeginWorkSession(form);
    form->modalSession = 1;
  }
  if (TestWaitedTicks(lastUpdate, kRedrawTicks)) {
    Redraw(form);
    lastUpdate = GetCurrentTicks();
    Step(form);
  }
}

void SpoolingPageNumIdle(int32_t pages) {
  CSpoolWaitForm* form = gSpoolWindow;
  if (!form) return;
  if (pages != 0) {
    Str255 text;
    psprintf(text, "%d page", int(pages));
    if (pages != 1) Pluralise(text);
    form->SetTextString(kMessageItem, text);
  }
  if (TestWaitedTicks(lastUpdate, kRedrawTicks)) {
    Redraw(form);
    Step(form);
    lastUpdate = GetCurrentTicks();
  }
}

void ChangeSpoolingMessage(ConstStringPtr message) {
  if (gSpoolWindow && message) gSpoolWindow->SetTextString(kMessageItem, message);
}

void SpoolingSetProgressMessage(ConstStringPtr message) {
  CSpoolWaitForm* form = gSpoolWindow;
  if (!form || !message) return;
  form->SetTextString(kMessageItem, message);
  Redraw(form);
  Step(form);
}

void SpoolingProgressIdle() {
  if (gSpoolWindow) Step(gSpoolWindow);
}

bool HaveSpoolWindow() {
  return gSpoolWindow != nullptr;
}

void SpoolingUnpostedWarning() {
  if (gSpoolWindow && gIncludeUnpostedTable) gSpoolWindow->ShowItem(kUnpostedItem);
}

void KillSpoolingProgressWindow() {
  CSpoolWaitForm* form = gSpoolWindow;
  if (!form) return;
  // Dispose ends the session and forgets the window.
  form->Close(false);
  if (gSpoolWindow == form) form->Dispose();
}
