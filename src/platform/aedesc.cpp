// Descriptor storage, the coercions between text, doubles and integers, lists and Apple
// events with their parameters and attributes, and the headless user-interaction request.
// A coercion that would lose the value (a fraction or an out-of-range number to 'long',
// data of the wrong size) fails rather than guessing.
#include "platform/aedesc.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

// The size must match exactly, so three or eight bytes under a 'long' type code are refused and
// value stays unset. memcpy avoids reading the byte buffer through a pointer of another type.
template <typename T>
bool ReadScalar(const AEDesc& desc, T& value) {
  if (desc.data.size() != sizeof(T)) return false;
  std::memcpy(&value, desc.data.data(), sizeof(T));
  return true;
}

// Reads at the stored width and widens afterwards, so the sign follows T: the bytes FF FF give -1
// as int16_t, while four FF bytes give 4294967295 as uint32_t.
template <typename T>
bool ReadInteger(const AEDesc& desc, int64_t& integer) {
  T value;
  if (!ReadScalar(desc, value)) return false;
  integer = int64_t(value);
  return true;
}

// Integers exactly; floating point as is.
bool ReadNumber(const AEDesc& desc, double& number, bool& integral, int64_t& integer) {
  // Callers look at integral to choose their result: when true, integer holds the exact value and
  // number its double form; when false, only number is set.
  integral = true;
  bool ok = true;
  switch (desc.descriptorType) {
    case typeSInt16:
      ok = ReadInteger<int16_t>(desc, integer);
      break;
    case typeSInt32:
      ok = ReadInteger<int32_t>(desc, integer);
      break;
    case typeUInt32:
      ok = ReadInteger<uint32_t>(desc, integer);
      break;
    case typeSInt64:
      ok = ReadInteger<int64_t>(desc, integer);
      break;
    case typeBoolean:
      ok = ReadInteger<uint8_t>(desc, integer);
      integer = integer != 0;
      break;
    case typeTrue:
      integer = 1;
      break;
    case typeFalse:
      integer = 0;
      break;
    case typeIEEE32BitFloatingPoint: {
      float value;
      integral = false;
      if (!ReadScalar(desc, value)) return false;
      number = value;
      return true;
    }
    case typeIEEE64BitFloatingPoint:
      integral = false;
      return ReadScalar(desc, number);
    default:
      return false;
  }
  number = double(integer);
  return ok;
}

// Accepts only whole values that fit 32 bits: a 'doub' of 3.0 gives 3, 2.5 fails, and a 'magn' of
// 3000000000 fails the final range check.
bool ToLong(const AEDesc& desc, int32_t& out) {
  double number;
  bool integral;
  int64_t integer;
  if (!ReadNumber(desc, number, integral, integer)) return false;
  if (!integral) {
    if (!std::isfinite(number) || number != std::trunc(number)) return false;
    // The range is tested while the value is still a double, because converting a double that does
    // not fit the integer type is undefined behaviour.
    if (number < -2147483648.0 || number > 2147483647.0) return false;
    integer = int64_t(number);
  }
  if (integer < INT32_MIN || integer > INT32_MAX) return false;
  out = int32_t(integer);
  return true;
}

// The lead byte holds the top bits and each following byte six more, so U+20AC becomes E2 82 AC.
// Surrogates are not filtered here; UnicodeToText replaces them first.
void AppendUTF8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// Unpaired surrogates become U+FFFD so the text stays valid UTF-8.
bool UnicodeToText(const AEDesc& desc, std::string& out) {
  // UTF-16 units take two bytes each, so an odd length cannot be whole text. Empty data passes and
  // yields empty text.
  if (desc.data.size() % 2 != 0) return false;
  size_t count = desc.data.size() / 2;
  std::vector<uint16_t> units(count);
  if (count) std::memcpy(units.data(), desc.data.data(), count * 2);
  for (size_t i = 0; i < count; ++i) {
    uint32_t c = units[i];
    // The test of i + 1 comes before the next unit is read, so a high surrogate at the very end
    // does not read past the buffer; it falls to the replacement below.
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] < 0xE000) {
      // Each half carries ten bits: D83D DE00 is 0x10000 + (0x3D << 10) + 0x200, that is U+1F600.
      // The extra step of i skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c < 0xE000) {
      c = 0xFFFD;
    }
    AppendUTF8(out, c);
  }
  return true;
}

}  // namespace

OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result) {
  if (!result || size < 0 || (size > 0 && !data)) return errAENotAEDesc;
  const auto* bytes = static_cast<const unsigned char*>(data);
  result->descriptorType = type;
  result->data.assign(bytes, bytes + size);
  return noErr;
}

// The order matters: the plain copy comes first, then one-item lists are unwrapped, then the
// supported conversions are tried. Whatever matches none of them fails. The source is read before
// result is written, since both may be one object.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result) {
  if (!desc || !result) return errAENotAEDesc;
  bool checkedNumber = toType == typeIEEE64BitFloatingPoint || toType == typeSInt32;
  // The wild card copies any descriptor without checking its data. A list asked for as a list also
  // returns here, whatever its length, so the branch below deals only with other targets.
  if (toType == typeWildCard || (toType == desc->descriptorType && !checkedNumber)) {
    if (result != desc) *result = *desc;
    return noErr;
  }
  if (desc->descriptorType == typeAEList) {
    // Only a list of one item stands for that item (lists nest: walked, not recursed);
    // nothing else becomes a list.
    const AEDesc* item = desc;
    // A list holding a list holding one 'long' walks down to that 'long'. An empty list, or one
    // with several items, stops the walk while still a list and fails below.
    while (item->descriptorType == typeAEList && item->items.size() == 1)
      item = &item->items.front().descContent;
    if (item->descriptorType == typeAEList) {
      *result = AEDesc();
      return errAECoercionFail;
    }
    // The copy must precede any write to result: when result is the outer list, assigning to it
    // would destroy the item being read.
    AEDesc copy = *item;  // result may be desc itself
    return AECoerceDesc(&copy, toType, result);
  }
  AEDesc coerced;
  coerced.descriptorType = toType;
  bool ok = false;
  // Numbers go through ReadNumber even to their own type, which checks the data size.
  if (toType == typeIEEE64BitFloatingPoint) {
    double number;
    bool integral;
    int64_t integer;
    ok = ReadNumber(*desc, number, integral, integer);
    if (ok) AECreateDesc(toType, &number, sizeof number, &coerced);
  } else if (toType == typeSInt32) {
    int32_t integer;
    ok = ToLong(*desc, integer);
    if (ok) AECreateDesc(toType, &integer, sizeof integer, &coerced);
  } else if (toType == typeChar && desc->descriptorType == typeUnicodeText) {
    std::string text;
    ok = UnicodeToText(*desc, text);
    coerced.data.assign(text.begin(), text.end());
  }
  if (!ok) {
    *result = AEDesc();
    return errAECoercionFail;
  }
  *result = std::move(coerced);
  return noErr;
}

// Counts only the descriptor's own bytes. Lists, records and events built by the functions here
// keep their content in items, so they report 0, as does a null pointer.
Size AEGetDescDataSize(const AEDesc* desc) {
  return desc ? Size(desc->data.size()) : 0;
}

// Truncation is no error: with 10 bytes stored and room for 4, four are copied and noErr is
// returned. AEGetDescDataSize gives the whole size.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize) {
  if (!desc || (maximumSize > 0 && !dataPtr)) return errAENotAEDesc;
  // A negative maximum becomes 0 before the cast, since as size_t it would turn into a huge limit.
  size_t n = std::min(desc->data.size(), size_t(maximumSize < 0 ? 0 : maximumSize));
  if (n) std::memcpy(dataPtr, desc->data.data(), n);
  return noErr;
}

OSErr AEDisposeDesc(AEDesc* desc) {
  if (desc) *desc = AEDesc();
  return noErr;
}

// ---- Lists, records and events ------------------------------------------------------------

namespace {

bool HoldsItems(const AEDesc* desc) {
  return desc && (desc->descriptorType == typeAEList || desc->descriptorType == typeAERecord ||
                  desc->descriptorType == typeAppleEvent);
}

// Copies the coerced data the way every "get as pointer" call does.
OSErr CopyOut(const AEDesc& source, DescType desiredType, DescType* typeCode, void* dataPtr,
              Size maximumSize, Size* actualSize) {
  // The size reported is that of the whole coerced value: 10 bytes of text into a 4-byte buffer
  // report 10. Both outputs stay untouched when the coercion fails.
  AEDesc coerced;
  OSErr error = AECoerceDesc(&source, desiredType, &coerced);
  if (error != noErr) return error;
  if (typeCode) *typeCode = coerced.descriptorType;
  if (actualSize) *actualSize = Size(coerced.data.size());
  return AEGetDescData(&coerced, dataPtr, maximumSize);
}

const AEKeyDesc* FindKeyed(const std::vector<AEKeyDesc>& entries, AEKeyword keyword) {
  for (const AEKeyDesc& entry : entries)
    if (entry.descKey == keyword) return &entry;
  return nullptr;
}

// Replaces an entry in place, so it keeps its position. desc comes by value because it may have
// been taken from the same vector, which push_back can reallocate.
void PutKeyed(std::vector<AEKeyDesc>& entries, AEKeyword keyword, AEDesc desc) {
  for (AEKeyDesc& entry : entries) {
    if (entry.descKey == keyword) {
      entry.descContent = std::move(desc);
      return;
    }
  }
  entries.push_back({keyword, std::move(desc)});
}

// Turns an index counted from 1 into a pointer to the entry. error is written on every path, so
// callers may pass it uninitialised and return it when the result is null.
const AEKeyDesc* NthItem(const AEDescList* list, long index, OSErr& error) {
  if (!HoldsItems(list)) {
    error = list ? errAEWrongDataType : errAENotAEDesc;
    return nullptr;
  }
  if (index < 1 || size_t(index) > list->items.size()) {
    error = errAEIllegalIndex;
    return nullptr;
  }
  error = noErr;
  return &list->items[size_t(index - 1)];
}

}  // namespace

OSErr AECreateList(const void*, Size, bool isRecord, AEDescList* result) {
  if (!result) return errAENotAEDesc;
  *result = AEDesc();
  result->descriptorType = isRecord ? typeAERecord : typeAEList;
  return noErr;
}

OSErr AECountItems(const AEDescList* list, long* count) {
  if (!list || !count) return errAENotAEDesc;
  if (!HoldsItems(list)) return errAEWrongDataType;
  *count = long(list->items.size());
  return noErr;
}

OSErr AEPutDesc(AEDescList* list, long index, const AEDesc* desc) {
  if (!list || !desc) return errAENotAEDesc;
  if (!HoldsItems(list)) return errAEWrongDataType;
  // With three items, 0 and 4 append, 1 to 3 replace, and 5 or -1 is refused.
  if (index < 0 || size_t(index) > list->items.size() + 1) return errAEIllegalIndex;
  AEDesc copy = *desc;  // desc may be an item of the list itself
  // Appended entries get keyword 0, while a replaced entry keeps its old one; in a record, putting
  // by index changes the value and not the key.
  if (index == 0 || size_t(index) == list->items.size() + 1)
    list->items.push_back({0, std::move(copy)});
  else
    list->items[size_t(index - 1)].descContent = std::move(copy);
  return noErr;
}

OSErr AEPutPtr(AEDescList* list, long index, DescType type, const void* data, Size size) {
  AEDesc item;
  OSErr error = AECreateDesc(type, data, size, &item);
  if (error != noErr) return error;
  return AEPutDesc(list, index, &item);
}

OSErr AEGetNthPtr(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  OSErr error;
  const AEKeyDesc* item = NthItem(list, index, error);
  if (!item) return error;
  if (keyword) *keyword = item->descKey;
  return CopyOut(item->descContent, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetNthDesc(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
                   AEDesc* result) {
  if (!result) return errAENotAEDesc;
  OSErr error;
  const AEKeyDesc* item = NthItem(list, index, error);
  // A bad index leaves result untouched, whereas a failed coercion resets it to 'null'.
  if (!item) return error;
  if (keyword) *keyword = item->descKey;
  return AECoerceDesc(&item->descContent, desiredType, result);
}

// No coercion takes place, so the size is that of the stored form: a 'utxt' item of five units
// reports 10.
OSErr AESizeOfNthItem(const AEDescList* list, long index, DescType* typeCode, Size* dataSize) {
  OSErr error;
  const AEKeyDesc* item = NthItem(list, index, error);
  if (!item) return error;
  if (typeCode) *typeCode = item->descContent.descriptorType;
  if (dataSize) *dataSize = Size(item->descContent.data.size());
  return noErr;
}

OSErr AECreateAppleEvent(AEEventClass eventClass, AEEventID eventID, const AEDesc*, int16_t,
                         int32_t, AppleEvent* result) {
  if (!result) return errAENotAEDesc;
  *result = AEDesc();
  result->descriptorType = typeAppleEvent;
  AEPutAttributePtr(result, keyEventClassAttr, typeType, &eventClass, sizeof eventClass);
  AEPutAttributePtr(result, keyEventIDAttr, typeType, &eventID, sizeof eventID);
  return noErr;
}

OSErr AEPutParamDesc(AppleEvent* event, AEKeyword keyword, const AEDesc* desc) {
  if (!event || !desc) return errAENotAEDesc;
  if (!HoldsItems(event)) return errAEWrongDataType;
  PutKeyed(event->items, keyword, *desc);
  return noErr;
}

OSErr AEPutParamPtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data,
                    Size size) {
  AEDesc param;
  OSErr error = AECreateDesc(type, data, size, &param);
  if (error != noErr) return error;
  return AEPutParamDesc(event, keyword, &param);
}

OSErr AEGetParamPtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                    DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  if (!event) return errAENotAEDesc;
  const AEKeyDesc* param = FindKeyed(event->items, keyword);
  if (!param) return errAEDescNotFound;
  return CopyOut(param->descContent, desiredType, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetParamDesc(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                     AEDesc* result) {
  if (!event || !result) return errAENotAEDesc;
  const AEKeyDesc* param = FindKeyed(event->items, keyword);
  if (!param) return errAEDescNotFound;
  return AECoerceDesc(&param->descContent, desiredType, result);
}

OSErr AEPutAttributePtr(AppleEvent* event, AEKeyword keyword, DescType type, const void* data,
                        Size size) {
  if (!event) return errAENotAEDesc;
  AEDesc attribute;
  OSErr error = AECreateDesc(type, data, size, &attribute);
  if (error != noErr) return error;
  PutKeyed(event->attributes, keyword, std::move(attribute));
  return noErr;
}

OSErr AEGetAttributePtr(const AppleEvent* event, AEKeyword keyword, DescType desiredType,
                        DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
  if (!event) return errAENotAEDesc;
  const AEKeyDesc* attribute = FindKeyed(event->attributes, keyword);
  if (!attribute) return errAEDescNotFound;
  return CopyOut(attribute->descContent, desiredType, typeCode, dataPtr, maximumSize,
                 actualSize);
}

// ---- Interaction with the user --------------------------------------------------------------

OSErr AEInteractWithUser(int32_t timeOutInTicks, void*, void*) {
  return platform::CurrentAppleEventInteraction().InteractWithUser(timeOutInTicks);
}

namespace platform {

namespace {
// Borrowed, not owned: whoever installs a backend must keep it alive until another or null is set.
AppleEventInteraction* interaction = nullptr;
}

AppleEventInteraction& CurrentAppleEventInteraction() {
  return interaction ? *interaction : HeadlessAppleEventInteraction::Instance();
}
void SetAppleEventInteraction(AppleEventInteraction* backend) {
  interaction = backend;
}

HeadlessAppleEventInteraction& HeadlessAppleEventInteraction::Instance() {
  static HeadlessAppleEventInteraction instance;
  return instance;
}

// Counts the request even when no answer is queued, and ignores the time-out. Answers leave in the
// order queued: with errAENoUserInteraction and then noErr queued, the first call fails and the
// second succeeds.
OSErr HeadlessAppleEventInteraction::InteractWithUser(int32_t) {
  ++requests_;
  if (answers_.empty()) return noErr;
  OSErr answer = answers_.front();
  answers_.erase(answers_.begin());
  return answer;
}

void HeadlessAppleEventInteraction::QueueAnswer(OSErr answer) {
  answers_.push_back(answer);
}

void HeadlessAppleEventInteraction::Reset() {
  answers_.clear();
  requests_ = 0;
}

}  // namespace platform
