// MD5 after RFC 1321: 64-byte blocks, four rounds of sixteen steps over four 32-bit
// words, little-endian throughout, the message padded with 0x80, zeros and its
// 64-bit bit count.
#include "foundation/bytes/md5.h"

#include <algorithm>
#include <cstring>

#include "foundation/text/encoders.h"

namespace {

// floor(abs(sin(i + 1)) * 2^32)
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee,
    0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be,
    0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa,
    0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed,
    0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c,
    0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05,
    0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039,
    0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1,
    0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// Left-rotation amounts, four per round.
constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

// n must stay between 1 and 31, since shifting a 32-bit value by 32 is undefined; the amounts in
// kShift run from 4 to 23.
constexpr uint32_t Rotate(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

// Mixes 64 bytes into the chaining words and touches neither count nor buf, so the block may be
// the caller's memory or state->buf itself.
void ProcessBlock(md5_state_t* state, const uint8_t* block) {
  uint32_t x[16];
  // Built byte by byte, so the block needs no alignment and the host's byte order does not matter.
  for (int i = 0; i < 16; ++i)
    x[i] = uint32_t(block[4 * i]) | (uint32_t(block[4 * i + 1]) << 8) |
           (uint32_t(block[4 * i + 2]) << 16) | (uint32_t(block[4 * i + 3]) << 24);

  uint32_t a = state->abcd[0], b = state->abcd[1], c = state->abcd[2], d = state->abcd[3];
  // Each round reads all sixteen words in its own order: step 17 takes word (5 * 17 + 1) % 16 = 6,
  // step 33 takes (3 * 33 + 5) % 16 = 8.
  for (int step = 0; step < 64; ++step) {
    int round = step / 16;
    uint32_t f;
    int word;
    switch (round) {
      case 0:
        f = (b & c) | (~b & d);
        word = step;
        break;
      case 1:
        f = (b & d) | (c & ~d);
        word = (5 * step + 1) % 16;
        break;
      case 2:
        f = b ^ c ^ d;
        word = (3 * step + 5) % 16;
        break;
      default:
        f = c ^ (b | ~d);
        word = (7 * step) % 16;
        break;
    }
    // Worked out before the words move along, because it needs the old a and b.
    uint32_t rotated = b + Rotate(a + f + x[word] + kSine[step], kShift[round][step % 4]);
    a = d;
    d = c;
    c = b;
    b = rotated;
  }
  state->abcd[0] += a;
  state->abcd[1] += b;
  state->abcd[2] += c;
  state->abcd[3] += d;
}

}  // namespace

// buf is left unset, since a count of 0 tells md5_append that it holds nothing yet.
void md5_init(md5_state_t* state) {
  state->count[0] = state->count[1] = 0;
  state->abcd[0] = 0x67452301;
  state->abcd[1] = 0xefcdab89;
  state->abcd[2] = 0x98badcfe;
  state->abcd[3] = 0x10325476;
}

void md5_append(md5_state_t* state, const void* bytes, int32_t count) {
  if (count <= 0) return;
  const auto* p = static_cast<const uint8_t*>(bytes);
  // How full buf is follows from the bit count: bytes modulo 64.
  size_t used = (state->count[0] >> 3) & 63;

  // The shift loses the bits of count from 2^29 up, so the next line adds them to the high word:
  // 2^29 bytes give bits = 0 and one more in count[1].
  uint32_t bits = uint32_t(count) << 3;
  state->count[1] += uint32_t(count) >> 29;
  state->count[0] += bits;
  // An unsigned sum smaller than what was added has wrapped, which is the carry.
  if (state->count[0] < bits) ++state->count[1];

  size_t left = size_t(count);
  if (used > 0) {
    size_t take = std::min(left, 64 - used);
    std::memcpy(state->buf + used, p, take);
    p += take;
    left -= take;
    if (used + take < 64) return;
    ProcessBlock(state, state->buf);
  }
  for (; left >= 64; p += 64, left -= 64) ProcessBlock(state, p);
  if (left > 0) std::memcpy(state->buf, p, left);
}

void md5_finish(md5_state_t* state, uint8_t digest[16]) {
  uint8_t length[8];
  for (int i = 0; i < 8; ++i) length[i] = uint8_t(state->count[i / 4] >> (8 * (i % 4)));

  // Pad to 56 bytes past a block boundary, then the bit count taken before padding.
  static constexpr uint8_t kPadding[64] = {0x80};
  size_t used = (state->count[0] >> 3) & 63;
  // The padding is 1 to 64 bytes long, so the 0x80 is always written: 3 bytes used take 53 more,
  // 55 take 1, and 56 take 64 because the length no longer fits in that block.
  md5_append(state, kPadding, int32_t(used < 56 ? 56 - used : 120 - used));
  // These 8 bytes complete the block, so it is processed inside this call and abcd is final
  // afterwards.
  md5_append(state, length, 8);

  for (int i = 0; i < 16; ++i) digest[i] = uint8_t(state->abcd[i / 4] >> (8 * (i % 4)));
}

std::string MD5HexDigest(const void* bytes, size_t count) {
  md5_state_t state;
  md5_init(&state);
  const auto* p = static_cast<const uint8_t*>(bytes);
  // md5_append takes a signed 32-bit count; feed larger blocks in pieces.
  constexpr size_t kPiece = size_t(1) << 30;
  for (; count > kPiece; p += kPiece, count -= kPiece) md5_append(&state, p, int32_t(kPiece));
  md5_append(&state, p, int32_t(count));
  uint8_t digest[16];
  md5_finish(&state, digest);
  return HexEncode(digest, 16);
}
