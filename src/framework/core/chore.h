// CChore, a piece of work done later, from the main loop, rather than where it is asked
// for: code that must not block or re-enter (a drop handler, an Apple event handler, a
// background thread, a closing dialog) hands it to the application. Idle chores are
// performed on every idle pass until they say they are finished; urgent chores once, as
// soon as the main queue gets to them, unless they ask to wait (must-defer). The list
// that holds a chore owns it and disposes of it.
#pragma once

#include <cstdint>

#include "foundation/core/objects.h"

class CChore : public CObject {
 public:
  // The work; may lower the sleep time (ticks of 1/60 s) to ask for an earlier idle pass.
  virtual void Perform(int32_t& sleep);
  // Whether the chore may run now. A chore that must wait sets must-defer and answers
  // false; one that answers false without it is dropped unperformed.
  virtual bool SafeToDoNow();
  virtual bool MenuSafe();
  bool MustDefer() const { return mustDefer != 0; }

  int32_t identifier = 0;  // urgent chores of one identifier can be removed together
  uint8_t mustDefer = 0;
  uint8_t finished = 0;    // an idle chore with nothing more to do
  uint8_t inProgress = 0;  // set while the urgent pass performs it
};

// The collection chore: it does nothing, but queuing it makes the main queue run an
// urgent pass, so that deferred chores are tried again.
class GbgCol : public CChore {
 public:
  void Perform(int32_t& sleep) override;
};

// Chores that release objects: while deferAutorelease is set (an edit field is sending its
// leaving command, whose handlers may still use the field) they wait.
class CAutoReleaseChore : public CChore {
 public:
  static bool deferAutorelease;
};
