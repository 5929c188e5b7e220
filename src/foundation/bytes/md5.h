// The MD5 message digest (RFC 1321), fed in pieces: md5_init, any number of
// md5_append, then md5_finish for the 16-byte digest. Used for checksums and keys,
// never for anything that needs to resist an attacker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct md5_state_t {
  uint32_t count[2];  // message length in bits, low word first
  uint32_t abcd[4];   // chaining words
  uint8_t buf[64];    // the block being filled
};

void md5_init(md5_state_t* state);
// A count of 0 or less adds nothing.
void md5_append(md5_state_t* state, const void* bytes, int32_t count);
void md5_finish(md5_state_t* state, uint8_t digest[16]);

// The digest of one block of bytes as 32 lower-case hexadecimal digits.
std::string MD5HexDigest(const void* bytes, size_t count);
