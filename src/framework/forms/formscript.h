// The script side of forms: the deferred button press a script asks for, and the hooks
// that tie it to the modal stack. The CForm operations scripts call (Script...) and the
// overlays helper scripts add to built-in windows are in formscript.cpp.
#pragma once

#include <cstdint>

#include "framework/core/chore.h"

class CForm;

// Presses a form's button from the urgent chores, never inside the script's own call; it
// waits while a modal form opening performs the urgent chores.
class CHitButtonChore : public CChore {
 public:
  CHitButtonChore(CForm* form, int16_t item);
  bool SafeToDoNow() override;
  // Presses the button when the form still has a window on the desktop.
  void Perform(int32_t& sleep) override;

  static bool deferButtons;
  CForm* form;
  int16_t item;
};

// Lets the modal stack hold presses back while a modal form opens.
void InstallFormScriptHooks();
