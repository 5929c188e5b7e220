// Names made from values: the key that addresses an array element, the fixed date text
// that keys and date literals share, and the unique identifiers given to selections so
// that a later expression can name them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/mactypes.h"

struct tValue;

// The element name for an index: a text cut to 63 bytes on a whole UTF-8 character; a
// number truncated to 32 bits as "%014d" (non-negative keys sort numerically); a date
// year to second; an int as "%020ld"; "noname" for any other kind. `key` holds 64 bytes.
void GetArrayKey(const tValue* index, StringPtr key);
// The key of a number already truncated to 32 bits.
void GetNumberKey(int32_t number, StringPtr key);
// Whether the name is the key of that number.
bool IsNumberKey(ConstStringPtr name, int32_t number);

// The fixed date form of keys and literals: "%04d%02d%02d%02d%02d%02d", year to second.
void FixedDateTimeText(uint32_t date, StringPtr out);

// RFC 4648 base 32 without padding, most significant bits first; writes and returns
// ceil(8 * length / 5) characters (no NUL).
int32_t base32encode(const uint8_t* bytes, size_t length, char* output);

// "_" and the 26 base-32 characters of a fresh random UUID: a P-string of 27 characters.
void MakeUniqueIdentifier(StringPtr identifier);
