// CAppleEvent, the wrapper an Apple event handler works through: typed access to the
// event's parameters, the error result the handler reports back to the sender (-1708, not
// handled, until a handler sets it), and the request to interact with the user. The event
// and its reply belong to the caller and stay valid only while the handler runs. What an
// event carries comes from another process: sizes are capped and counts checked.
#pragma once

#include <cstdint>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

struct AEDesc;
class CStringTable;

class CAppleEvent : public CObject {
 public:
  // The largest value GetOneObject hands out.
  static constexpr Size kMaxObjectBytes = 1048575;

  virtual void IAppleEvent(const AEDesc* event, AEDesc* reply, int64_t refCon,
                           OSType eventClass, OSType eventID);
  virtual OSType GetEventClass() { return eventClass; }
  virtual OSType GetEventID() { return eventID; }
  virtual const AEDesc* GetAEEvent() { return event; }
  virtual AEDesc* GetAEReply() { return reply; }
  virtual int64_t GetAERefCon() { return refCon; }
  // The parameter as a list; the caller disposes of the descriptor.
  virtual OSErr GetDescList(OSType keyword, AEDesc* list);
  // Every item of the list parameter read in the type into nameless entries of that many
  // bytes (shorter items padded with zeros); null when the parameter is no list or an item
  // cannot be read.
  virtual CStringTable* ExtractFromDescList(OSType keyword, OSType type, int32_t maximumSize);
  // The one value of a list parameter (the first item of several) as a new handle of the
  // type; -108 for a value over kMaxObjectBytes, -1701 for an empty list.
  virtual OSErr GetOneObject(OSType keyword, OSType type, Handle* out);
  // A 4-byte parameter read in the type; -1701 when what comes back is of another type.
  virtual OSErr GetLongWordObject(OSType keyword, OSType type, int32_t* out);
  // Whether the handler read every parameter the sender required.
  virtual bool GotRequiredParams();
  // Asks once for leave to show windows to the user; refused without a user interface.
  virtual OSErr RequestInteraction(int32_t timeOutInTicks);
  virtual void SetErrorResult(OSErr error) { errorResult = error; }
  virtual OSErr GetErrorResult() { return errorResult; }

  const AEDesc* event = nullptr;
  AEDesc* reply = nullptr;
  int64_t refCon = 0;
  OSType eventClass = 0;
  OSType eventID = 0;
  uint8_t interacted = 0;
  OSErr errorResult = 0;
};
