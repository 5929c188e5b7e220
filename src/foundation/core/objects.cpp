// CObject's allocator and the cluster and list operations.
//
// Object memory: 16 bytes of header, then the object, so that the object keeps the
// alignment malloc gives. The last 8 header bytes, the word right in front of the object,
// hold the negated size while the object lives and -1 once it is freed. Whether a block
// is still live is kept in the live-block set, so a second delete never reads the block.
//
// Capacities grow and shrink by one growth step at a time (3 slots), so they are always a
// multiple of the step. The item table behind them grows geometrically and gives memory
// back only when it stands three-quarters empty, so appending n items costs O(n).
#include "foundation/core/objects.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "foundation/core/fail.h"
#include "foundation/files/mphandle.h"

namespace {

constexpr std::size_t kHeaderBytes = 16;
constexpr int32_t kGrowthStep = 3;

// The word directly in front of the object, the second 8 bytes of the 16-byte header.
int64_t* ObjectSizeWord(void* object) {
  return static_cast<int64_t*>(object) - 1;
}

}  // namespace

// --- CObject ---

void* CObject::operator new(std::size_t size) {
  auto* block = static_cast<char*>(std::calloc(1, size + kHeaderBytes));
  if (!block) throw std::bad_alloc();
  void* object = block + kHeaderBytes;
  *ObjectSizeWord(object) = -int64_t(size);
  // Registered so that delete and Copy recognise the block; Copy fails for an object that was not
  // registered here.
  RegisterLiveBlock(object);
  return object;
}

// Unregistering comes before any access to the header, so null, a repeated delete or a foreign
// pointer returns with nothing touched.
void CObject::operator delete(void* object) noexcept {
  if (!object || !UnregisterLiveBlock(object)) return;
  *ObjectSizeWord(object) = -1;
  std::free(static_cast<char*>(object) - kHeaderBytes);
}

CObject::~CObject() = default;

void CObject::Dispose() {
  delete this;
}

CObject* CObject::Copy() {
  // The block starts at the most derived object, which CObject need not begin.
  void* whole = dynamic_cast<void*>(this);
  if (!IsLiveBlock(whole)) QS_FAIL("copy of an object not made by new");
  // The header holds the size negated: an object of 48 bytes has -48 there and gives 48 here. This
  // is the size of the dynamic class, so subclasses need no Copy of their own for plain fields.
  auto size = std::size_t(-*ObjectSizeWord(whole));
  void* copy = operator new(size);
  std::memcpy(copy, whole, size);
  // The CObject part may lie some bytes into the whole object; the same distance in the copy gives
  // the pointer to return.
  std::ptrdiff_t offset = reinterpret_cast<char*>(this) - static_cast<char*>(whole);
  return reinterpret_cast<CObject*>(static_cast<char*>(copy) + offset);
}

// --- CCluster ---

void CCluster::ICluster() {
  // For a newly made cluster only: the table pointer is overwritten, not freed.
  numItems = 0;
  blockSize = kGrowthStep;
  slots = 0;
  allocated = 0;
  items = nullptr;
}

// Sets the counted capacity and resizes the table only when needed. Growing by threes from empty,
// capacities 3, 6, 9, 12, 15 give tables of 3, 6, 12, 12, 24. Shrinking from a table of 24,
// capacity 9 leaves it alone, while 6 cuts it to 12.
void CCluster::SetCapacity(int32_t capacity) {
  int32_t table = allocated;
  if (capacity == 0)
    table = 0;
  else if (capacity > allocated)
    table = std::max(capacity, allocated * 2);
  else if (capacity * 4 <= allocated)
    table = capacity * 2;
  if (table == 0) {
    std::free(items);
    items = nullptr;
  } else if (table != allocated) {
    if (table < 0) throw std::bad_alloc();
    // The result goes to a separate variable because a failed realloc leaves the old table
    // allocated; the cluster is then unchanged when the exception leaves.
    auto* moved = static_cast<CObject**>(std::realloc(items, sizeof(CObject*) * size_t(table)));
    if (!moved) throw std::bad_alloc();
    items = moved;
    // realloc does not clear the added entries, and those from numItems on must be null.
    if (table > allocated) std::fill(items + allocated, items + table, nullptr);
  }
  allocated = table;
  slots = capacity;
}

void CCluster::MoreSlots() {
  // A cluster whose blockSize is still zero grows by the default step.
  SetCapacity(slots + (blockSize > 0 ? blockSize : kGrowthStep));
}

void CCluster::FewerSlots() {
  // With 3 items and a step of 3, 9 slots shrink to 6, but 6 stay. The spare step keeps
  // alternating adds and removals from resizing each time.
  if (blockSize > 0 && slots > numItems + blockSize) SetCapacity(slots - blockSize);
}

void CCluster::Dispose() {
  // The table must go first, since CObject::Dispose deletes this object.
  SetCapacity(0);
  numItems = 0;
  CObject::Dispose();
}

void CCluster::DisposeItems() {
  for (int32_t i = 0; i < numItems; ++i) {
    // The slot is nulled before the item is disposed of, so the table never points to an item that
    // is already ending.
    if (CObject* item = std::exchange(items[i], nullptr)) item->Dispose();
  }
  numItems = 0;
  if (blockSize > 0 && slots > blockSize) SetCapacity(blockSize);
}

void CCluster::DisposeAll() {
  for (int32_t i = 0; i < numItems; ++i) {
    if (CObject* item = std::exchange(items[i], nullptr)) item->Dispose();
  }
  Dispose();
}

CObject* CCluster::Copy() {
  auto* copy = static_cast<CCluster*>(CObject::Copy());
  // The byte copy left the original's table pointer here. It must be cleared before SetCapacity,
  // whose realloc would otherwise take over the original's table.
  copy->items = nullptr;
  copy->slots = 0;
  copy->allocated = 0;
  copy->SetCapacity(slots);
  if (slots > 0) std::memcpy(copy->items, items, sizeof(CObject*) * size_t(slots));
  return copy;
}

void CCluster::Add(CObject* item) {
  if (numItems == slots) MoreSlots();
  items[numItems++] = item;
}

// Removes the first match only; a duplicate stays. Removing B from A B C D leaves A D C.
void CCluster::Remove(CObject* item) {
  int32_t at = Offset(item);
  if (at < 0) return;
  items[at] = items[numItems - 1];
  items[--numItems] = nullptr;
  FewerSlots();
}

int32_t CCluster::Offset(const CObject* item) const {
  for (int32_t i = 0; i < numItems; ++i)
    if (items[i] == item) return i;
  return -1;
}

bool CCluster::Includes(const CObject* item) const {
  return Offset(item) >= 0;
}

void CCluster::DoForEach(DoForEachFunc function) {
  // If the function removes the current item, another may move into position i and is then passed
  // over.
  for (int32_t i = 0; i < numItems; ++i) function(items[i]);
}

void CCluster::DoForEach1(DoForEach1Func function, void* argument) {
  for (int32_t i = 0; i < numItems; ++i) function(items[i], argument);
}

CObject* CCluster::FindItem(TestFunc test) const {
  for (int32_t i = 0; i < numItems; ++i)
    if (test(items[i])) return items[i];
  return nullptr;
}

CObject* CCluster::FindItem1(Test1Func test, void* argument) const {
  for (int32_t i = 0; i < numItems; ++i)
    if (test(items[i], argument)) return items[i];
  return nullptr;
}

// --- CList ---

void CList::IList() {
  ICluster();
}

void CList::MakeRoom() {
  if (numItems == slots) MoreSlots();
}

// Both positions must be valid. Moving 1 to 3 in A B C D shifts C and D down and gives A C D B.
void CList::MoveItem(int32_t from, int32_t to) {
  CObject* moving = items[from];
  if (from < to)
    std::memmove(items + from, items + from + 1, sizeof(CObject*) * size_t(to - from));
  else if (from > to)
    std::memmove(items + to + 1, items + to, sizeof(CObject*) * size_t(from - to));
  items[to] = moving;
}

void CList::Remove(CObject* item) {
  int32_t at = Offset(item);
  if (at < 0) return;
  std::memmove(items + at, items + at + 1, sizeof(CObject*) * size_t(numItems - at - 1));
  items[--numItems] = nullptr;
  FewerSlots();
}

void CList::Append(CObject* item) {
  Add(item);
}

void CList::Prepend(CObject* item) {
  InsertAt(item, 1);
}

void CList::InsertAfter(CObject* item, const CObject* member) {
  // An absent member has index 0, so the item goes to index 1, the front.
  InsertAt(item, FindIndex(member) + 1);
}

void CList::InsertAt(CObject* item, int32_t index) {
  // With 4 items, index 9 becomes 5, position 4, and nothing needs shifting.
  int32_t at = std::clamp(index, 1, numItems + 1) - 1;
  // Room is made before the shift, which needs one free entry and the table's final address.
  MakeRoom();
  std::memmove(items + at + 1, items + at, sizeof(CObject*) * size_t(numItems - at));
  items[at] = item;
  ++numItems;
}

void CList::BringFront(CObject* member) {
  int32_t at = Offset(member);
  if (at >= 0) MoveItem(at, 0);
}

void CList::SendBack(CObject* member) {
  int32_t at = Offset(member);
  if (at >= 0) MoveItem(at, numItems - 1);
}

void CList::MoveUp(CObject* member) {
  int32_t at = Offset(member);
  // Towards the front; the first item and an absent one stay as they are.
  if (at > 0) std::swap(items[at], items[at - 1]);
}

void CList::MoveDown(CObject* member) {
  int32_t at = Offset(member);
  if (at >= 0 && at < numItems - 1) std::swap(items[at], items[at + 1]);
}

void CList::MoveToIndex(CObject* member, int32_t index) {
  int32_t at = Offset(member);
  if (at >= 0) MoveItem(at, std::clamp(index, 1, numItems) - 1);
}

CObject* CList::FirstItem() const {
  return NthItem(1);
}

CObject* CList::LastItem() const {
  // An empty list asks for index 0 and gets null.
  return NthItem(numItems);
}

int32_t CList::FindIndex(const CObject* item) const {
  return Offset(item) + 1;
}

CObject* CList::FirstSuccess(TestFunc test) const {
  return FindItem(test);
}

CObject* CList::FirstSuccess1(Test1Func test, void* argument) const {
  return FindItem1(test, argument);
}

CObject* CList::LastSuccess1(Test1Func test, void* argument) const {
  for (int32_t i = numItems - 1; i >= 0; --i)
    if (test(items[i], argument)) return items[i];
  return nullptr;
}

// --- CXList ---

CObject* CXList::Copy() {
  auto* copy = static_cast<CXList*>(CCluster::Copy());
  // The copy already has its own table, so replacing its pointers leaves the original list alone.
  // Each member is copied by its own Copy, so a nested CXList is copied in depth, and a member
  // listed twice becomes two objects.
  for (int32_t i = 0; i < copy->numItems; ++i)
    if (copy->items[i]) copy->items[i] = copy->items[i]->Copy();
  return copy;
}
