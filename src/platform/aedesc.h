// Apple-event descriptors in the manner of the classic Apple Event Manager: a type code
// and its data bytes, as the script host hands values to native code; lists of
// descriptors; and Apple events, which carry keyed parameters and attributes (the event's
// class and id among them). Only the coercions that native code asks for exist: to text
// ('TEXT', UTF-8), to a double ('doub') and to a 32-bit integer ('long'), and a one-item
// list to whatever its item coerces to. Numeric data is held in host byte order. What an
// Apple event carries comes from another process: every index and size is checked.
#pragma once

#include <vector>

#include "platform/mactypes.h"

using DescType = FourCharCode;
using AEKeyword = FourCharCode;
using AEEventClass = FourCharCode;
using AEEventID = FourCharCode;

enum : DescType {
  typeNull = MakeFourCC("null"),
  typeChar = MakeFourCC("TEXT"),
  typeUnicodeText = MakeFourCC("utxt"),  // UTF-16 in host byte order
  typeIEEE64BitFloatingPoint = MakeFourCC("doub"),
  typeIEEE32BitFloatingPoint = MakeFourCC("sing"),
  typeSInt64 = MakeFourCC("comp"),
  typeUInt32 = MakeFourCC("magn"),
  typeSInt32 = MakeFourCC("long"),
  typeSInt16 = MakeFourCC("shor"),
  typeBoolean = MakeFourCC("bool"),  // one byte, 0 false
  typeTrue = MakeFourCC("true"),     // no data
  typeFalse = MakeFourCC("fals"),    // no data
  typeType = MakeFourCC("type"),     // a four-character code
  typeAEList = MakeFourCC("list"),
  typeAERecord = MakeFourCC("reco"),
  typeAppleEvent = MakeFourCC("aevt"),
  typeWildCard = MakeFourCC("****"),  // asked for: the data as it is
};

enum : AEKeyword {
  keyDirectObject = MakeFourCC("----"),
  keyEventClassAttr = MakeFourCC("evcl"),
  keyEventIDAttr = MakeFourCC("evid"),
  // Present when the handler left a required parameter unread.
  keyMissedKeywordAttr = MakeFourCC("miss"),
};

enum : OSErr {
  errAECoercionFail = -1700,
  errAEDescNotFound = -1701,
  errAEWrongDataType = -1703,
  errAENotAEDesc = -1704,  // a null descriptor or missing data
  errAEEventNotHandled = -1708,
  errAENoUserInteraction = -1713,
  errAEIllegalIndex = -1719,
};

struct AEKeyDesc;

struct AEDesc {
  DescType descriptorType = typeNull;
  std::vector<unsigned char> data;
  // A list's items (keyword 0), a record's or an Apple event's parameters.
  std::vector<AEKeyDesc> items;
  // An Apple event's attributes.
  std::vector<AEKeyDesc> attributes;
};

struct AEKeyDesc {
  AEKeyword descKey = 0;
  AEDesc descContent;
};

using AEDescList = AEDesc;
using AERecord = AEDesc;
using AppleEvent = AEDesc;

OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result);
// result may be the source itself. A failed coercion leaves a 'null' descriptor in result.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);
Size AEGetDescDataSize(const AEDesc* desc);
// Copies at most maximumSize bytes.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize);
OSErr AEDisposeDesc(AEDesc* desc);

// Lists count items from 1. A list is flat: the factoring arguments are accepted and
// ignored.
OSErr AECreateList(const void* factoringPtr, Size factoredSize, bool isRecord, AEDescList* result);
// errAEWrongDataType for a descriptor that is no list, record or event.
OSErr AECountItems(const AEDescList* list, long* count);
// Index 0 appends; an index one past the end appends too; beyond, errAEIllegalIndex.
OSErr AEPutPtr(AEDescList* list, long index, DescType type, const void* data, Size size);
OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc);
// Item `index` coerced to desiredType; copies at most maximumSize bytes and reports the
// whole size in actualSize. keyword and typeCode may be null.
OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                   AEDesc* result);
// The item's own type and data size.
OSErr AESizeOfNthItem(const AEDescList* list, long index, DescType* typeCode, Size* dataSize);

// An event with its class and id attributes; the target and the ids are not kept.
OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEDesc* target,
                         int16_t returnID, int32_t transactionID, AppleEvent* result);
// A parameter put again replaces the one of that keyword. Parameters belong to records too.
OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data,
                    Size size);
OSErr AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc);
// errAEDescNotFound when the event has no such parameter; as AEGetNthPtr otherwise.
OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                    DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                     AEDesc* result);
OSErr AEPutAttributePtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data,
                        Size size);
OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                        DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);

// Asks for the user's attention on behalf of the process that sent the event being
// handled: noErr once the application may show windows to the user.
OSErr AEInteractWithUser(int32_t timeOutInTicks, void* notification, void* idleProc);

namespace platform {

class AppleEventInteraction {
 public:
  virtual ~AppleEventInteraction() = default;
  virtual OSErr InteractWithUser(int32_t timeOutInTicks) = 0;
};

// The backend in use; never null. Setting null restores the headless backend.
AppleEventInteraction& CurrentAppleEventInteraction();
void SetAppleEventInteraction(AppleEventInteraction* backend);

// Answers from a script of queued results, noErr when none is queued, and counts requests.
class HeadlessAppleEventInteraction : public AppleEventInteraction {
 public:
  static HeadlessAppleEventInteraction& Instance();
  OSErr InteractWithUser(int32_t timeOutInTicks) override;

  void QueueAnswer(OSErr answer);
  int Requests() const { return requests_; }
  void Reset();

 private:
  std::vector<OSErr> answers_;
  int requests_ = 0;
};

}  // namespace platform
