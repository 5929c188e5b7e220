// Modal forms: the code that opens one waits until it is accepted or cancelled and then
// reads gAccepted. Modal forms nest, so the framework keeps a stack of those up, each
// with the gModal value to put back when it ends.
#pragma once

#include <cstdint>

class CBureaucrat;
class CForm;
class CObject;
class CWindow;

constexpr int kModalStackSize = 10;
extern int16_t stateTOS;             // the stack's depth
extern bool gModelessEntryWindows;  // entry forms may open modeless

// Runs the form modally; answers gAccepted. formNumber 0: the caller built the form and
// entered the modal state already. A null form beeps and answers false.
bool ModalForm(CForm* form, int16_t formNumber, CObject* data, CBureaucrat* caller);
// Fatal "Modal depth overflow" past the stack's size.
void _EnterModalState(CForm* form);
void _ExitModalState();
// The form of an entry, null when the entry has none or is beyond the depth (from 0).
CForm* ModalStackForm(int index);
CWindow* FindBottomModal();
bool TestSafeToInstantiateModeless();
bool AllowModeless(int16_t formNumber);
// Clears the entries that refer to a form going away.
void ForgetModalForm(CForm* form);
// Empties the stack (tests, and the application's start).
void ResetModalStack();

// Whether the Option key was down at the last event, and the document is remote; the
// application fills these in.
struct ModalHooks {
  bool (*optionKeyWasDown)() = nullptr;
  bool (*documentIsRemote)() = nullptr;
  void (*deferButtons)(bool on) = nullptr;
};
extern ModalHooks gModalHooks;
