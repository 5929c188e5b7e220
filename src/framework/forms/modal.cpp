/*
 * Runs a form modally on top of a fixed array of saved modal states. Entering pushes the current
 * gModal and sets it to true; leaving pops, puts the saved value back and brings the form
 * underneath to the front. ModalForm does both around the toolkit's loop, or only the leaving when
 * its caller has already entered. Each entry therefore needs exactly one exit, in reverse order.
 */
#include "framework/forms/modal.h"

#include <algorithm>

#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"
#include "framework/core/bureaucrat.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/nativeview.h"

int16_t stateTOS = 0;
bool gModelessEntryWindows = true;
ModalHooks gModalHooks;

namespace {

struct ModalEntry {
  bool previousModal = false;
  CForm* form = nullptr;
};
ModalEntry gStack[kModalStackSize];

}  // namespace

void ResetModalStack() {
  stateTOS = 0;
  std::fill(std::begin(gStack), std::end(gStack), ModalEntry{});
}

CForm* ModalStackForm(int index) {
  return index >= 0 && index < stateTOS ? gStack[index].form : nullptr;
}

void _EnterModalState(CForm* form) {
  CBureaucrat* kept = CBureaucrat::GetGopher();
  // Tested before the write: the array holds entries 0 to 9, so an eleventh nested state fails
  // here.
  if (stateTOS >= kModalStackSize) QS_FAIL("Modal depth overflow");
  gStack[stateTOS] = {gModal, form};
  gModal = true;
  ++stateTOS;
  if (gAlertHooks.dimMenusModal) gAlertHooks.dimMenusModal(true);
  // With no form to take over, the gopher read on entry is put back after the menu hook has run.
  if (!form && kept) kept->BecomeGopher();
}

void _ExitModalState() {
  if (stateTOS <= 0) return;
  --stateTOS;
  gModal = gStack[stateTOS].previousModal;
  gStack[stateTOS].form = nullptr;
  // With two forms up the saved values are false, then true: the inner exit leaves gModal true and
  // the menus dimmed, and the outer one undims them.
  if (!gModal && gAlertHooks.dimMenusModal) gAlertHooks.dimMenusModal(false);
  if (gModal && stateTOS > 0) {
    CForm* below = gStack[stateTOS - 1].form;
    if (below && below->window && below->window->nativeWindow)
      below->window->nativeWindow->MakeKeyAndOrderFront();
  }
}

void ForgetModalForm(CForm* form) {
  // Entries keep their place with a null form, so the depth and the saved gModal values still
  // match the exits to come.
  for (ModalEntry& entry : gStack)
    if (entry.form == form) entry.form = nullptr;
}

CWindow* FindBottomModal() {
  if (stateTOS == 0 || !gStack[0].form) return nullptr;
  return gStack[0].form->window;
}

bool TestSafeToInstantiateModeless() {
  for (int i = 0; i < stateTOS; ++i) {
    CForm* form = gStack[i].form;
    if (form && !form->afterDone) return false;
  }
  return true;
}

bool AllowModeless(int16_t formNumber) {
  static constexpr int16_t kEntryForms[] = {3114,  5992,  8637,  17528, 19699,
                                            19833, 20745, 29146, 29380};
  if (gModal || !gModelessEntryWindows) return false;
  // Form 20745 skips this test; for other numbers a hook left unset counts as a no.
  if (formNumber != 20745 && gModalHooks.optionKeyWasDown && gModalHooks.optionKeyWasDown() &&
      gModalHooks.documentIsRemote && gModalHooks.documentIsRemote())
    return false;
  return std::find(std::begin(kEntryForms), std::end(kEntryForms), formNumber) !=
         std::end(kEntryForms);
}

bool ModalForm(CForm* form, int16_t formNumber, CObject* data, CBureaucrat* caller) {
  if (gModalHooks.deferButtons) gModalHooks.deferButtons(true);
  if (gApplication) gApplication->PerformUrgentChores();
  if (gModalHooks.deferButtons) gModalHooks.deferButtons(false);
  if (!form) {
    platform::Beep();
    return false;
  }
  bool opened = true;
  if (formNumber != 0) {
    _EnterModalState(form);
    opened = form->IForm(formNumber, data, caller);  // on failure the form is gone
  } else {
    (form->target ? form->target : form)->BecomeGopher();
  }
  // A form that failed to open is already gone, so opened is tested before form is touched; the
  // exit below still runs and balances the entry.
  if (opened && !Disposed(form) && form->window) {
    CWindow* window = form->window;
    window->modalLoop = 1;
    // The other windows take no input until it goes (the toolkit's modality, and the native
    // windows' own filter).
    if (window->nativeWindow) {
      window->nativeWindow->modal = true;
      window->nativeWindow->AttributesChanged();
    }
    window->Select();  // the modal loop runs for a window on the screen, in front
    // Shown, the window tells the scripts of its set-up, and a handler may close it.
    if (!Disposed(form)) {
      ++gEventLoopNesting;
      platform::QSApplication::Shared().RunModal();  // until the form's disposal ends it
      --gEventLoopNesting;
    }
  }
  _ExitModalState();
  return gAccepted;
}
