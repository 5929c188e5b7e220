// The root class of the program's older object world and its collections. CObject fixes
// how such objects are allocated (zero-filled, size kept in a hidden header), copied
// (byte for byte) and ended (Dispose). CCluster is an unordered array of object pointers,
// CList the ordered list built on it, CXList a list that copies its members when copied,
// and AutoDispose a scope guard that disposes of an object when a block is left.
//
// Construction is two-phase: new gives a zero-filled object, then an I-initializer
// (ICluster, IList) sets it up. An object is ended by Dispose, never by delete directly.
#pragma once

#include <cstddef>
#include <cstdint>

class CObject {
 public:
  CObject() = default;

  // Ends the object through its deleting destructor. A class that owns resources
  // overrides it, frees them and then calls its base class's Dispose.
  virtual void Dispose();
  // A new object of the same dynamic class holding the same bytes; nothing the object
  // points to is copied. Only for objects made by new.
  virtual CObject* Copy();
  virtual ~CObject();

  // Zero-filled memory behind a 64-bit header holding the negated size. Delete sets the
  // header to -1 and frees the block; a block already freed is left alone.
  static void* operator new(std::size_t size);
  static void operator delete(void* object) noexcept;
};

using DoForEachFunc = void (*)(CObject* item);
using DoForEach1Func = void (*)(CObject* item, void* argument);
using TestFunc = bool (*)(CObject* item);
using Test1Func = bool (*)(CObject* item, void* argument);

// Positions from 0, -1 meaning absent. Removal moves the last item into the gap.
class CCluster : public CObject {
 public:
  void Dispose() override;   // frees the item table and the cluster, not the items
  CObject* Copy() override;  // the copy shares the items
  virtual void Remove(CObject* item);

  void ICluster();
  void DisposeAll();    // disposes of every item, then of the cluster
  void DisposeItems();  // disposes of every item; the cluster stays, empty
  void Add(CObject* item);
  void MoreSlots();
  int32_t Offset(const CObject* item) const;
  bool Includes(const CObject* item) const;
  // The count is read again before each call, so the function may change the cluster.
  void DoForEach(DoForEachFunc function);
  void DoForEach1(DoForEach1Func function, void* argument);
  CObject* FindItem(TestFunc test) const;
  CObject* FindItem1(Test1Func test, void* argument) const;

  int32_t GetNumItems() const { return numItems; }
  int32_t GetCapacity() const { return slots; }

 protected:
  void SetCapacity(int32_t capacity);
  void FewerSlots();  // gives back one growth step when more than that stands empty

  int32_t numItems = 0;       // items held
  int32_t blockSize = 0;      // slots added or given back at a time
  int32_t slots = 0;          // capacity: slots the cluster counts as allocated
  int32_t allocated = 0;      // entries of the item table, slots or more
  CObject** items = nullptr;  // allocated entries; those at numItems and beyond are null
};

// Positions from 1, 0 meaning absent. Removal keeps the order.
class CList : public CCluster {
 public:
  void Remove(CObject* item) override;

  void IList();
  void Append(CObject* item);
  void Prepend(CObject* item);
  void InsertAfter(CObject* item, const CObject* member);  // first when member is absent
  void InsertAt(CObject* item, int32_t index);             // index is kept within 1 to count + 1
  void BringFront(CObject* member);
  void SendBack(CObject* member);
  void MoveUp(CObject* member);
  void MoveDown(CObject* member);
  void MoveToIndex(CObject* member, int32_t index);  // index is kept within 1 to count

  CObject* FirstItem() const;
  CObject* LastItem() const;
  CObject* NthItem(int32_t index) const {  // null outside 1 to count
    return index < 1 || index > numItems ? nullptr : items[index - 1];
  }
  int32_t FindIndex(const CObject* item) const;
  CObject* FirstSuccess(TestFunc test) const;
  CObject* FirstSuccess1(Test1Func test, void* argument) const;
  CObject* LastSuccess1(Test1Func test, void* argument) const;

 private:
  void MakeRoom();
  void MoveItem(int32_t from, int32_t to);  // positions from 0; the others shift by one
};

// A list that owns copies of its members once copied.
class CXList : public CList {
 public:
  CObject* Copy() override;
};

// Disposes of the object the variable holds when the guard goes, and nulls the variable.
// Code that hands the object on sets the variable to null first.
class AutoDispose {
 public:
  template <class T>
  explicit AutoDispose(T** variable) : variable_(variable), end_(&End<T>) {}
  ~AutoDispose() { end_(variable_); }
  AutoDispose(const AutoDispose&) = delete;
  AutoDispose& operator=(const AutoDispose&) = delete;

 private:
  template <class T>
  static void End(void* variable) {
    T*& object = *static_cast<T**>(variable);
    if (T* ending = object) {
      object = nullptr;
      ending->Dispose();
    }
  }

  void* variable_;
  void (*end_)(void*);
};
