// Apple-event descriptors in the manner of the classic Apple Event Manager: a type code
// and its data bytes, as the script host hands values to native code. Only the
// coercions that native code asks for exist: to text ('TEXT', UTF-8), to a double
// ('doub') and to a 32-bit integer ('long'). Numeric data is held in host byte order.
#pragma once

#include <vector>

#include "platform/mactypes.h"

using DescType = FourCharCode;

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
};

enum : OSErr {
  errAECoercionFail = -1700,
  errAENotAEDesc = -1704,  // a null descriptor or missing data
};

struct AEDesc {
  DescType descriptorType = typeNull;
  std::vector<unsigned char> data;
};

OSErr AECreateDesc(DescType type, const void* data, Size size, AEDesc* result);
// result may be the source itself. A failed coercion leaves a 'null' descriptor in result.
OSErr AECoerceDesc(const AEDesc* desc, DescType toType, AEDesc* result);
Size AEGetDescDataSize(const AEDesc* desc);
// Copies at most maximumSize bytes.
OSErr AEGetDescData(const AEDesc* desc, void* dataPtr, Size maximumSize);
OSErr AEDisposeDesc(AEDesc* desc);
