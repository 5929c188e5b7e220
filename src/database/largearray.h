// A growable array of plain values for the engine's long-run working memory (the undo log's
// before-images and notes, the journal's held entries): past 2 MB it lies in huge pages
// where the system offers them, so that a run of 10^5 changes takes a handful of page
// faults instead of thousands, each of which costs more than the work done in its page.
// Kept from run to run by its owner; only trivially copyable values, moved by memcpy.
#pragma once

#include <cstddef>
#include <type_traits>

// Memory for n bytes (a multiple of 2 MB past that size, huge pages where offered), freed
// with FreeRunMemory given the same *room (a block under 2 MB may go to std::free); throws
// std::bad_alloc when memory is short. *room gets the bytes given.
void* AllocateRunMemory(std::size_t bytes, std::size_t* room);
// Blocks of at least this many bytes come zeroed (mapped from the system).
constexpr std::size_t kRunMemoryZeroedFrom = std::size_t(2) << 20;
void FreeRunMemory(void* block, std::size_t room);

template <class T>
class LargeArray {
  static_assert(std::is_trivially_copyable_v<T>);

 public:
  LargeArray() = default;
  ~LargeArray() { Release(); }
  LargeArray(const LargeArray&) = delete;
  LargeArray& operator=(const LargeArray&) = delete;
  LargeArray(LargeArray&& other) noexcept { Take(other); }
  LargeArray& operator=(LargeArray&& other) noexcept {
    if (this != &other) {
      Release();
      Take(other);
    }
    return *this;
  }

  std::size_t size() const { return count; }
  std::size_t capacity() const { return room; }
  bool empty() const { return count == 0; }
  T* data() { return items; }
  const T* data() const { return items; }
  T& operator[](std::size_t i) { return items[i]; }
  const T& operator[](std::size_t i) const { return items[i]; }
  T& back() { return items[count - 1]; }
  void clear() { count = 0; }
  void pop_back() { --count; }
  // Shrinks only.
  void resize(std::size_t n) {
    if (n < count) count = n;
  }
  void reserve(std::size_t n) {
    if (n > room) Grow(n);
  }
  void push_back(const T& value) {
    if (count == room) Grow(count + 1);
    items[count++] = value;
  }
  void append(const T* values, std::size_t n) {
    if (n == 0) return;
    if (count + n > room) Grow(count + n);
    __builtin_memcpy(items + count, values, n * sizeof(T));
    count += n;
  }

 private:
  void Grow(std::size_t wanted);
  void Release();
  void Take(LargeArray& other) {
    items = other.items;
    count = other.count;
    room = other.room;
    roomBytes = other.roomBytes;
    other.items = nullptr;
    other.count = other.room = other.roomBytes = 0;
  }

  T* items = nullptr;
  std::size_t count = 0;
  std::size_t room = 0;
  std::size_t roomBytes = 0;  // as given, for the free
};

namespace large_array_detail {
// The new block holding the first `keep` bytes of the old one (oldRoom bytes), which is freed.
void* Regrow(void* old, std::size_t oldRoom, std::size_t keep, std::size_t wanted, std::size_t* room);
void Free(void* block, std::size_t room);
}  // namespace large_array_detail

template <class T>
void LargeArray<T>::Grow(std::size_t wanted) {
  std::size_t bytes = 0;
  const std::size_t doubled = room * 2 > wanted ? room * 2 : wanted;
  void* block = large_array_detail::Regrow(items, roomBytes, count * sizeof(T), doubled * sizeof(T), &bytes);
  items = static_cast<T*>(block);
  roomBytes = bytes;
  room = bytes / sizeof(T);
}

template <class T>
void LargeArray<T>::Release() {
  large_array_detail::Free(items, roomBytes);
  items = nullptr;
  count = room = roomBytes = 0;
}
