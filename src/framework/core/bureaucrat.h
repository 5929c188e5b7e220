// CBureaucrat, a member of the chain of command. Commands, keys, menu updates, tasks and
// Apple events climb the chain from the gopher (the one bureaucrat of the process that
// receives them first) through each supervisor until one handles them; the top of the
// chain (the application) ends every road. Idle time is offered along the same chain.
// The gopher changes hands through BecomeGopher and UnbecomeGopher, so that the
// current gopher (an edit field whose entry does not validate) can veto the change.
#pragma once

#include <cstdint>

#include "framework/core/observable.h"

class CAppleEvent;
class CMachineEvent;
class CTask;

class CBureaucrat : public CObservable {
 public:
  // The gopher passes to the supervisor; the directors that kept this bureaucrat to
  // focus again forget it; observation is undone on both sides.
  void Dispose() override;

  void IBureaucrat(CBureaucrat* supervisor);
  CBureaucrat* GetSupervisor() const { return supervisor; }
  static CBureaucrat* GetGopher();
  static void SetGopher(CBureaucrat* gopher);  // no questions asked

  using CObservable::Notify;
  // Each of these passes the same call to the supervisor; the top of the chain overrides
  // them all.
  virtual void Notify(CTask* task);
  virtual void DoKeyDown(int key, CMachineEvent* event);
  virtual void DoAutoKey(char key, CMachineEvent* event);
  virtual void DoKeyUp(char key, CMachineEvent* event);
  virtual void DoCommand(int32_t command);
  virtual void UpdateMenus();
  // Up the chain; dropped where there is no supervisor.
  virtual void DoAppleEvent(CAppleEvent* event);
  // Idle work; may lower the sleep time (ticks of 1/60 s) to ask for an earlier pass.
  virtual void Dawdle(int32_t& sleep);
  // Asks the current gopher to let go first; answers whether this one is the gopher now.
  virtual bool BecomeGopher();
  // Hands the gopher to the supervisor; an override that keeps it refuses the change.
  virtual void UnbecomeGopher();
  // Whether the other is this bureaucrat or one of its supervisors.
  virtual bool WorksUnder(const CBureaucrat* other) const;

  CBureaucrat* supervisor = nullptr;
};
