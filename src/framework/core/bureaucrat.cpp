// The chain of command's default roads and the gopher.
#include "framework/core/bureaucrat.h"

#include "framework/core/director.h"

namespace {
// Keeps the process-wide gopher and the default road up the chain: a call that a bureaucrat does
// not override goes to its supervisor and is dropped where there is none. The gopher moves by
// negotiation, because BecomeGopher asks the current one to let go and then reads the pointer to
// learn the answer.
CBureaucrat* theGopher = nullptr;
}

void CBureaucrat::IBureaucrat(CBureaucrat* newSupervisor) {
  supervisor = newSupervisor;
}

void CBureaucrat::Dispose() {
  // Moved first, so the gopher does not stay on a disposed object; without a supervisor it becomes
  // null.
  if (theGopher == this) theGopher = supervisor;
  CDirector::ForgetKeptGopher(this);
  CObservable::Dispose();
}

CBureaucrat* CBureaucrat::GetGopher() {
  return theGopher;
}

void CBureaucrat::SetGopher(CBureaucrat* gopher) {
  theGopher = gopher;
}

void CBureaucrat::Notify(CTask* task) {
  if (supervisor) supervisor->Notify(task);
}

void CBureaucrat::DoKeyDown(int key, CMachineEvent* event) {
  if (supervisor) supervisor->DoKeyDown(key, event);
}

void CBureaucrat::DoAutoKey(char key, CMachineEvent* event) {
  if (supervisor) supervisor->DoAutoKey(key, event);
}

void CBureaucrat::DoKeyUp(char key, CMachineEvent* event) {
  if (supervisor) supervisor->DoKeyUp(key, event);
}

void CBureaucrat::DoCommand(int32_t command) {
  if (supervisor) supervisor->DoCommand(command);
}

void CBureaucrat::UpdateMenus() {
  if (supervisor) supervisor->UpdateMenus();
}

void CBureaucrat::DoAppleEvent(CAppleEvent* event) {
  if (supervisor) supervisor->DoAppleEvent(event);
}

void CBureaucrat::Dawdle(int32_t&) {}

bool CBureaucrat::BecomeGopher() {
  CBureaucrat* current = theGopher;
  if (current && current != this) {
    current->UnbecomeGopher();
    // UnbecomeGopher returns nothing, so an unchanged pointer is the only sign of a refusal.
    if (theGopher == current) return false;  // it would not let go
  }
  theGopher = this;
  return true;
}

void CBureaucrat::UnbecomeGopher() {
  theGopher = supervisor;
}

bool CBureaucrat::WorksUnder(const CBureaucrat* other) const {
  // Starts at this bureaucrat, so each one works under itself.
  for (const CBureaucrat* b = this; b; b = b->supervisor)
    if (b == other) return true;
  return false;
}
