// Typed access to an Apple event's parameters.
#include "framework/core/appleevent.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/core/alerts.h"
#include "platform/aedesc.h"
#include "platform/memory.h"
#include "schema/keyedtables.h"

// Gives an Apple event handler its parameters as typed values with bounded sizes. IAppleEvent must
// come before the other calls: it stores the borrowed event and reply, and presets the result to
// not handled, which stands unless the handler sets another. List parameters are fetched through
// GetDescList, then copied out into a table or handle that the caller owns.
void CAppleEvent::IAppleEvent(const AEDesc* newEvent, AEDesc* newReply, int64_t newRefCon,
                              OSType newClass, OSType newID) {
  event = newEvent;
  reply = newReply;
  refCon = newRefCon;
  eventClass = newClass;
  eventID = newID;
  interacted = 0;
  errorResult = errAEEventNotHandled;
}

OSErr CAppleEvent::GetDescList(OSType keyword, AEDesc* list) {
  return AEGetParamDesc(event, keyword, typeAEList, list);
}

CStringTable* CAppleEvent::ExtractFromDescList(OSType keyword, OSType type, int32_t maximumSize) {
  // The size serves as both the entry length and the read buffer's, so it must lie between 1 and
  // kMaxObjectBytes.
  if (maximumSize <= 0 || maximumSize > kMaxObjectBytes) return nullptr;
  AEDesc list;
  if (GetDescList(keyword, &list) != noErr) return nullptr;
  long count = 0;
  if (AECountItems(&list, &count) != noErr) return nullptr;
  auto* table = new CStringTable;
  table->IStringTable(1, maximumSize);
  std::vector<unsigned char> buffer(static_cast<size_t>(maximumSize));
  for (long i = 1; i <= count; ++i) {
    // Cleared for each item, so that a short one carries nothing of the one before.
    std::fill(buffer.begin(), buffer.end(), 0);
    Size actual = 0;
    if (AEGetNthPtr(&list, i, type, nullptr, nullptr, buffer.data(), maximumSize, &actual) !=
        noErr) {
      // One unreadable item discards the whole table, so a caller never sees a partial list. An
      // empty list gives an empty table, not null.
      table->Dispose();
      return nullptr;
    }
    table->Add(nullptr, buffer.data());
  }
  return table;
}

OSErr CAppleEvent::GetOneObject(OSType keyword, OSType type, Handle* out) {
  *out = nullptr;
  AEDesc list;
  OSErr error = GetDescList(keyword, &list);
  if (error != noErr) return error;
  long count = 0;
  error = AECountItems(&list, &count);
  if (error != noErr) return error;
  if (count == 0) return errAEDescNotFound;
  // A single-item list is first coerced as a whole. If that fails, control falls through to
  // reading item 1 directly, as for a longer list.
  if (count == 1) {
    AEDesc coerced;
    if (AECoerceDesc(&list, type, &coerced) == noErr) {
      Size size = AEGetDescDataSize(&coerced);
      if (size < 0 || size > kMaxObjectBytes) return memFullErr;
      Handle h = NewHandle(size);
      if (!h) return memFullErr;
      AEGetDescData(&coerced, *h, size);
      *out = h;
      return noErr;
    }
  }
  DescType itemType = 0;
  Size size = 0;
  error = AESizeOfNthItem(&list, 1, &itemType, &size);
  if (error != noErr) return error;
  // The size comes from another process: capped like the coerced value.
  if (size < 0 || size > kMaxObjectBytes) return memFullErr;
  Handle h = NewHandle(size);
  if (!h) return memFullErr;
  Size actual = 0;
  error = AEGetNthPtr(&list, 1, type, nullptr, nullptr, *h, size, &actual);
  if (error != noErr) {
    DisposeHandle(h);
    return error;
  }
  // The handle was sized for the item as stored, and reading it in the requested type can yield
  // less: with size 8 and actual 4 it shrinks to 4, so its size matches the value.
  if (actual < size) SetHandleSize(h, actual);
  *out = h;
  return noErr;
}

OSErr CAppleEvent::GetLongWordObject(OSType keyword, OSType type, int32_t* out) {
  *out = 0;
  DescType actualType = 0;
  Size actual = 0;
  OSErr error = AEGetParamPtr(event, keyword, type, &actualType, out, sizeof *out, &actual);
  if (error != noErr) return error;
  // By now the value may have been written to out, so callers may use it only after noErr.
  if (actualType != type) return errAEDescNotFound;
  return noErr;
}

// The attribute names a required parameter not yet read, so failing to find it is the success
// case. Call this after reading the parameters; any other result counts as false.
bool CAppleEvent::GotRequiredParams() {
  DescType actualType = 0;
  Size actual = 0;
  OSType missed = 0;
  return AEGetAttributePtr(event, keyMissedKeywordAttr, typeWildCard, &actualType, &missed,
                           sizeof missed, &actual) == errAEDescNotFound;
}

OSErr CAppleEvent::RequestInteraction(int32_t timeOutInTicks) {
  if (interacted) return noErr;
  if (gNoGUI) return errAENoUserInteraction;
  OSErr error = AEInteractWithUser(timeOutInTicks, nullptr, nullptr);
  // Only success is remembered: later requests on this event return at once, while a refused one
  // asks again.
  if (error == noErr) interacted = 1;
  return error;
}
