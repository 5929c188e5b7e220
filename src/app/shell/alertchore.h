// Alerts shown later: code that must not block, or runs off the main thread, packs an
// alert into a chore queued as an urgent chore; the main thread shows it at its next
// urgent pass. Only the most recently queued alert shows: older ones still waiting are
// dropped when their turn comes. Alerts wait while a progress window is up.
#pragma once

#include <atomic>
#include <cstdint>

#include "framework/core/chore.h"
#include "platform/mactypes.h"

class CAlertChore : public CChore {
 public:
  // The sequence number of the alert queued last; any thread raises it.
  static inline std::atomic<uint16_t> sequence{0};

  void Perform(int32_t& sleep) override;
  bool SafeToDoNow() override;

  uint16_t sequenceNumber = 0;
  char title[256] = {0};
  char message[256] = {0};
  char secondButton[30] = {0};
  Str255 webPage = {0};
  int32_t command = 0;
};

// Any thread. Queues an alert with an optional second button that opens the address.
void AsynchronousAlert(const char* title, const char* message, const char* secondButton = nullptr,
                       ConstStringPtr address = nullptr);
// Any thread. Queues an alert that runs the command once it is dismissed; command 1
// ends the process at once, with a failure status: the alert reported an error.
void AsynchronousAlertWithCommand(const char* title, const char* message, int32_t command);
// Any thread. Queues an alert whose second button runs the command; without a user
// interface the alert is only logged.
void AsynchronousAlertOfferingCommand(const char* title, const char* message, const char* button, int32_t command);

// How the process ends for command 1 and how an address is opened; tests replace them.
struct AlertChoreHooks {
  void (*endProcess)(int status) = nullptr;  // must not return
  // Opens an http or https address in the browser; false when it could not.
  bool (*openURL)(const char* address) = nullptr;
};
extern AlertChoreHooks gAlertChoreHooks;
