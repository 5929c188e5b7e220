// CObservable, the small observer mechanism under the chain of command: an object keeps
// the list of those that observe it and the list of those it observes, always both sides
// at once, and tells its observers named notifications ("After" from a form whose After
// step has run). Disposing either side unlinks it from the other.
#pragma once

#include "foundation/core/objects.h"

class CObservable : public CObject {
 public:
  // Unlinks this object from both sides before it goes.
  void Dispose() override;

  // Null is ignored, and an observer already recorded is not recorded again.
  void AddObserver(CObservable* observer);
  // Each observer in the order added; one that goes meanwhile is skipped.
  void NotifyObservers(const char* message);
  // Stops observing everything this object observes.
  void RemoveAllObserving();
  virtual void Notify(const char* message);

  CList* observers = nullptr;  // null until the first observer
  CList* observing = nullptr;  // null until it first observes
};

// Helpers for DoForEach1.
void Remove_Observer(CObject* observed, void* observer);
void Remove_Observing(CObject* observer, void* observed);
void Notify_Observer(CObject* observer, void* message);
