// The checksum of the document file: the checksum stored in every block and the schema
// checksum in the super block are both made with it, so its quirks are part of the file
// format and must never change.
#pragma once

#include <cstdint>

// Adler-32 (RFC 1950) except that bytes count as signed (-128 to 127) and callers start
// from 0 rather than 1. Chains: pass the previous result as start. A null buffer gives 1,
// a length of 0 gives start.
uint32_t adler32crc(uint32_t start, const void* buffer, uint16_t length);
