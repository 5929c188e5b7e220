// Relocatable blocks reached through a master pointer, and plain pointer blocks,
// in the manner of the classic Memory Manager. Text conversions, templates and blobs
// travel in handles; a handle's block may move when it is resized, its master pointer
// never does.
#pragma once

#include "platform/mactypes.h"

Handle NewHandle(Size size);          // zero-filled block; null (and MemError -108) when memory fails
Handle NewHandleClear(Size size);
void DisposeHandle(Handle h);         // null is allowed
Size GetHandleSize(Handle h);         // 0 for null
void SetHandleSize(Handle h, Size newSize);  // keeps the leading bytes; new bytes are zero
OSErr PtrToHand(const void* source, Handle* result, Size size);
OSErr PtrAndHand(const void* source, Handle h, Size size);  // appends to the handle
OSErr HandToHand(Handle* inOut);      // replaces *inOut by a copy of it

Ptr NewPtr(Size size);
Ptr NewPtrClear(Size size);
void DisposePtr(Ptr p);
Size GetPtrSize(Ptr p);

OSErr MemError();                     // result of the last call above on this thread
