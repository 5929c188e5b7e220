// The Mac OS Roman character set, the system encoding of older documents and files.
#pragma once

#include <cstdint>

// Unicode code point of a Mac OS Roman byte (bytes below 0x80 are ASCII).
uint32_t MacRomanToUnicode(uint8_t byte);
// The Mac OS Roman byte of a code point, or -1 when the set lacks it.
int MacRomanFromUnicode(uint32_t codePoint);
