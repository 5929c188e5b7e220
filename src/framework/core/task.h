// Tasks: an undoable action (CTask), reported up the chain of command once performed so
// that the form keeping the undo history can take it, and an action driven by dragging
// the mouse (CMouseTask).
#pragma once

#include <cstdint>

#include "foundation/core/geometry.h"
#include "foundation/core/objects.h"

class CTask : public CObject {
 public:
  // nameIndex: the string that names the action in the Undo and Redo menu items.
  virtual void ITask(int16_t index) { nameIndex = index; }
  virtual int16_t GetNameIndex() const { return nameIndex; }
  virtual void Do() {}
  virtual void Undo() {}
  // A task that undoes by swapping states redoes the same way.
  virtual void Redo() { Undo(); }

  int16_t nameIndex = 0;
};

class CMouseTask : public CTask {
 public:
  void IMouseTask(int16_t index) { ITask(index); }
  virtual void BeginTracking(const LongPoint& start) { (void)start; }
  virtual void KeepTracking(const LongPoint& start, const LongPoint& previous,
                            const LongPoint& current) {
    (void)start, (void)previous, (void)current;
  }
  virtual void EndTracking(const LongPoint& start, const LongPoint& previous,
                           const LongPoint& current) {
    (void)start, (void)previous, (void)current;
  }
};
