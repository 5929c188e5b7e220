// Basic types of the classic platform interfaces that the older half of the program
// speaks: P-strings, handles, error codes and four-character codes. Plain C++ here;
// no platform header is involved.
#pragma once

#include <cstdint>

using OSErr = int16_t;
using OSStatus = int32_t;
using OSType = uint32_t;
using FourCharCode = uint32_t;
using Size = long;
using Ptr = char*;
using Handle = Ptr*;
using UniChar = uint16_t;
using UTF32Char = uint32_t;

// A P-string: one length byte followed by up to 255 bytes of text.
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];
using Str15 = unsigned char[16];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;

// The platform error codes the program checks for.
enum : OSErr {
  noErr = 0,
  eofErr = -39,
  fnfErr = -43,
  fBsyErr = -47,
  dupFNErr = -48,
  memFullErr = -108,
  nilHandleErr = -109,
};

// Builds a four-character code from its text, first character in the high byte.
constexpr FourCharCode MakeFourCC(const char (&text)[5]) {
  return (uint32_t(uint8_t(text[0])) << 24) | (uint32_t(uint8_t(text[1])) << 16) |
         (uint32_t(uint8_t(text[2])) << 8) | uint32_t(uint8_t(text[3]));
}
