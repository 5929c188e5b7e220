// The urgent chore that shows a coach tip once the front window is ready (a command's
// hint, an edit field's refusal): at the front window's first pane, with a sound.
#pragma once

#include <cstdint>
#include <string>

#include "framework/core/chore.h"

constexpr int32_t kCoachTipChoreID = 1;  // a newer tip replaces one still queued
constexpr int16_t kNavigatorForm = 22365;

class CCoachTipChore : public CChore {
 public:
  // Placeholders in the text are filled now.
  void ICoachTipChore(const std::string& tip, int16_t soundNumber);
  // Waits for an active front window of the program.
  bool SafeToDoNow() override;
  bool MenuSafe() override { return true; }
  // A text ending in '#' shows without it over any window; otherwise not over the
  // navigator or a window without a form. The sound plays either way unless silent.
  void Perform(int32_t& sleep) override;

  std::string text;
  int16_t sound = 0;
};
