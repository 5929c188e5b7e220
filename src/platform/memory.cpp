// Handles are a master block { data pointer, size }: the Handle is the address of the
// data pointer, which stays put while the data moves on resize. Pointer blocks carry
// their size in a header word in front of the data.
#include "platform/memory.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Provides resizable handles and fixed pointer blocks on the C heap, and records results in a
// per-thread error code. A handle's master block is allocated apart from its data, so
// SetHandleSize can move the data while the handle stays valid. The copying calls build on
// NewHandle and SetHandleSize and pass on their failures. Each kind of block needs its own dispose
// call, since a handle owns two allocations and a pointer block starts before the address handed
// out.
struct MasterBlock {
  Ptr data;  // must stay the first member: a Handle points here
  Size size;
};

thread_local OSErr lastMemError = noErr;

MasterBlock* BlockOf(Handle h) { return reinterpret_cast<MasterBlock*>(h); }

// As wide as the strictest standard alignment, so data placed after the header is still aligned
// for any ordinary type.
constexpr Size kPtrHeader = alignof(std::max_align_t);

}  // namespace

Handle NewHandle(Size size) {
  if (size < 0) {
    lastMemError = memFullErr;
    return nullptr;
  }
  auto* block = static_cast<MasterBlock*>(std::malloc(sizeof(MasterBlock)));
  // An empty handle still gets one byte, because calloc(1, 0) may return null and look like a
  // failure.
  Ptr data = static_cast<Ptr>(std::calloc(1, size > 0 ? size_t(size) : 1));
  if (!block || !data) {
    // Either allocation may have succeeded alone; free ignores null, so both are released.
    std::free(block);
    std::free(data);
    lastMemError = memFullErr;
    return nullptr;
  }
  block->data = data;
  block->size = size;
  lastMemError = noErr;
  return &block->data;
}

Handle NewHandleClear(Size size) { return NewHandle(size); }

void DisposeHandle(Handle h) {
  if (!h) return;
  MasterBlock* block = BlockOf(h);
  std::free(block->data);
  std::free(block);
  lastMemError = noErr;
}

Size GetHandleSize(Handle h) {
  if (!h) {
    lastMemError = nilHandleErr;
    return 0;
  }
  lastMemError = noErr;
  return BlockOf(h)->size;
}

void SetHandleSize(Handle h, Size newSize) {
  if (!h || newSize < 0) {
    lastMemError = h ? memFullErr : nilHandleErr;
    return;
  }
  MasterBlock* block = BlockOf(h);
  // When realloc fails the old data remains valid, so the result is held apart and the handle
  // keeps its old contents and size.
  Ptr data = static_cast<Ptr>(std::realloc(block->data, newSize > 0 ? size_t(newSize) : 1));
  if (!data) {
    lastMemError = memFullErr;
    return;
  }
  // Growing from 4 to 10 clears bytes 4 to 9; this needs the old size, so it precedes the update.
  if (newSize > block->size) std::memset(data + block->size, 0, size_t(newSize - block->size));
  block->data = data;
  block->size = newSize;
  lastMemError = noErr;
}

OSErr PtrToHand(const void* source, Handle* result, Size size) {
  *result = NewHandle(size);
  if (!*result) return memFullErr;
  if (size > 0) std::memcpy(**result, source, size_t(size));
  return noErr;
}

OSErr PtrAndHand(const void* source, Handle h, Size size) {
  Size old = GetHandleSize(h);
  // A size of 0 may mean an empty handle or a null one; only the error code tells them apart.
  if (lastMemError != noErr) return lastMemError;
  SetHandleSize(h, old + size);
  if (lastMemError != noErr) return lastMemError;
  // *h is read after the resize because the data may have moved.
  if (size > 0) std::memcpy(*h + old, source, size_t(size));
  return noErr;
}

OSErr HandToHand(Handle* inOut) {
  Handle original = *inOut;
  if (!original) return nilHandleErr;
  // The original is not disposed, so a caller that still needs to free it must keep its handle
  // before calling.
  return PtrToHand(*original, inOut, GetHandleSize(original));
}

Ptr NewPtr(Size size) {
  if (size < 0) {
    lastMemError = memFullErr;
    return nullptr;
  }
  auto* raw = static_cast<char*>(std::calloc(1, size_t(size) + kPtrHeader));
  if (!raw) {
    lastMemError = memFullErr;
    return nullptr;
  }
  *reinterpret_cast<Size*>(raw) = size;
  lastMemError = noErr;
  return raw + kPtrHeader;
}

Ptr NewPtrClear(Size size) { return NewPtr(size); }

void DisposePtr(Ptr p) {
  if (p) std::free(p - kPtrHeader);
  lastMemError = noErr;
}

Size GetPtrSize(Ptr p) { return p ? *reinterpret_cast<Size*>(p - kPtrHeader) : 0; }

OSErr MemError() { return lastMemError; }
