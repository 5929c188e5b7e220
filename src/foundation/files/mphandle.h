// The program's own pointer blocks and relocatable handles, beside the platform's. A
// pointer block carries its size in an 8-byte word in front of the data; a handle is the
// address of a master pointer that holds the data pointer and stays put while the data
// moves. Master pointers come in blocks of 1,000 that are never given back. Any thread may
// allocate: the master pointers are guarded by one CriticalSection.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// 0 after a successful call on this thread, memFullErr (-108) after a failed one.
extern thread_local OSErr gMemError;

// Sizes above 4,000,000,000 bytes (a negative size among them) are a fatal failure,
// "bad mem request". Ordinary exhaustion answers null with gMemError -108.
Ptr MPNewPtr(int64_t size);
Ptr MPNewPtrClear(int64_t size);
void MPDisposePtr(Ptr p);  // null, and a block already freed, are ignored

Handle MPNewHandle(int64_t size);
Handle MPNewHandleClear(int64_t size);
void MPDisposeHandle(Handle h);  // null, and a handle already disposed of, are ignored
// The data always moves when the size changes; the leading bytes are kept and new ones
// are undefined. Failure to get the memory is fatal, "out of memory (SHS)".
void MPSetHandleSize(Handle h, int64_t size);
int64_t MPGetHandleSize(Handle h);  // 0 for null or a disposed handle
// Replaces *h by a new handle holding a copy of its data; the old handle stays the
// caller's. Answers 0, or -108 with *h set to null.
OSErr MPHandToHand(Handle* h);

// Master pointer blocks made so far; for diagnostics.
int32_t MPMasterBlockCount();

// The set of blocks an allocator has handed out and not yet freed, shared by the pointer
// blocks and the framework's objects: the guard against a second free that never reads
// freed memory.
void RegisterLiveBlock(const void* block);
bool UnregisterLiveBlock(const void* block);  // false when the block was not live
bool IsLiveBlock(const void* block);
