// Observation recorded on both sides, and undone on both sides.
#include "framework/core/observable.h"

#include <vector>

namespace {

// Keeps each observation in two lists, the observed object's observers and the observer's
// observing, so that either side can undo it when it goes away. AddObserver writes both lists,
// created on first use, and the free functions serve as list callbacks that edit or notify the
// opposite side.
CList* NewList() {
  auto* list = new CList;
  list->IList();
  return list;
}

void Unlink(CList*& list) {
  if (list) list->Dispose();
  list = nullptr;
}

}  // namespace

void CObservable::Dispose() {
  // Must precede Unlink: this list is the only way to reach the observers whose observing lists
  // still name this object.
  if (observers) observers->DoForEach1(Remove_Observing, static_cast<CObject*>(this));
  Unlink(observers);
  RemoveAllObserving();
  CObject::Dispose();
}

void CObservable::AddObserver(CObservable* observer) {
  if (!observer) return;
  if (!observers) observers = NewList();
  // Adding an observer twice changes neither list, so one removal on each side is enough.
  if (observers->Includes(observer)) return;
  observers->Append(observer);
  if (!observer->observing) observer->observing = NewList();
  observer->observing->Append(this);
}

void CObservable::NotifyObservers(const char* message) {
  if (!observers) return;
  // A copy of the order, because Notify may add or remove observers during the walk. Each one is
  // looked up again before its turn: one removed meanwhile is skipped, and one added waits for the
  // next message.
  std::vector<CObject*> order;
  for (int32_t i = 1; i <= observers->GetNumItems(); ++i) order.push_back(observers->NthItem(i));
  for (CObject* observer : order)
    if (observers && observers->Includes(observer)) Notify_Observer(observer, const_cast<char*>(message));
}

void CObservable::RemoveAllObserving() {
  if (observing) observing->DoForEach1(Remove_Observer, static_cast<CObject*>(this));
  Unlink(observing);
}

void CObservable::Notify(const char*) {}

void Remove_Observer(CObject* observed, void* observer) {
  auto* list = static_cast<CObservable*>(observed)->observers;
  if (list) list->Remove(static_cast<CObject*>(observer));
}

void Remove_Observing(CObject* observer, void* observed) {
  auto* list = static_cast<CObservable*>(observer)->observing;
  if (list) list->Remove(static_cast<CObject*>(observed));
}

void Notify_Observer(CObject* observer, void* message) {
  static_cast<CObservable*>(observer)->Notify(static_cast<const char*>(message));
}
