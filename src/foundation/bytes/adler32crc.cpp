// The document file's checksum function (see adler32crc.h). Every block read and written
// is summed, so the sum is taken sixteen or thirty-two bytes at a time where the processor
// allows; the result is the byte-at-a-time definition's to the bit.
#include "foundation/bytes/adler32crc.h"

#include <cstddef>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define QS_ADLER_AVX2 1
#endif

namespace {
// a and b are reduced after every run of this many bytes; where the reductions fall
// changes the result, so the run length is part of the format.
constexpr uint16_t kRun = 5552;
constexpr uint32_t kBase = 65521;

// Within a run a and b are plain sums modulo 2^32 (a negative byte wraps round 2^32, not
// round the modulus), so any grouping of the additions gives the same a and b.
void SumBytes(const int8_t* bytes, size_t count, uint32_t& a, uint32_t& b) {
  for (; count > 0; --count) {
    a += uint32_t(int32_t(*bytes++));
    b += a;
  }
}

#if defined(QS_ADLER_AVX2)
// Thirty-two bytes a step where the processor has AVX2, on the same sums as below: a byte
// times its weight (at most 32 × 128) and pairs of them fit the 16-bit lanes of maddubs.
[[gnu::target("avx2")]] void SumRunWide(const int8_t* bytes, size_t count, uint32_t& a, uint32_t& b) {
  size_t steps = count / 32;
  const __m256i ones8 = _mm256_set1_epi8(1);
  const __m256i ones16 = _mm256_set1_epi16(1);
  const __m256i weights = _mm256_setr_epi8(32, 31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15,
                                           14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1);
  __m256i sums = _mm256_setzero_si256();
  __m256i earlier = _mm256_setzero_si256();
  __m256i weighted = _mm256_setzero_si256();
  for (size_t i = 0; i < steps; ++i) {
    __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes + 32 * i));
    earlier = _mm256_add_epi32(earlier, sums);
    sums = _mm256_add_epi32(sums, _mm256_madd_epi16(_mm256_maddubs_epi16(ones8, v), ones16));
    weighted = _mm256_add_epi32(weighted, _mm256_madd_epi16(_mm256_maddubs_epi16(weights, v), ones16));
  }
  alignas(32) uint32_t lanes[3][8];
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[0]), sums);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[1]), earlier);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes[2]), weighted);
  uint32_t total[3] = {};
  for (int k = 0; k < 3; ++k)
    for (uint32_t lane : lanes[k]) total[k] += lane;
  uint32_t length = uint32_t(steps) * 32;
  b += length * a + 32 * total[1] + total[2];
  a += total[0];
  SumBytes(bytes + length, count - length, a, b);
}

bool HasAvx2() {
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
}
#endif

#if defined(__SSE2__)
// Sixteen bytes a step: with s the bytes of a step, a gains sum(s) and b gains 16·a before
// the step plus sum((16 - k)·s[k]). Lanes add modulo 2^32, as the scalar sums do.
void SumRun(const int8_t* bytes, size_t count, uint32_t& a, uint32_t& b) {
  size_t steps = count / 16;
  const __m128i ones = _mm_set1_epi16(1);
  const __m128i weightsLow = _mm_setr_epi16(16, 15, 14, 13, 12, 11, 10, 9);
  const __m128i weightsHigh = _mm_setr_epi16(8, 7, 6, 5, 4, 3, 2, 1);
  __m128i sums = _mm_setzero_si128();      // sum of the bytes so far, by lane
  __m128i earlier = _mm_setzero_si128();   // sum over steps of sums before the step
  __m128i weighted = _mm_setzero_si128();  // sum over steps of the weighted bytes
  for (size_t i = 0; i < steps; ++i) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * i));
    // Sign-extended to 16 bits: each byte into the high half, then shifted down.
    __m128i low = _mm_srai_epi16(_mm_unpacklo_epi8(v, v), 8);
    __m128i high = _mm_srai_epi16(_mm_unpackhi_epi8(v, v), 8);
    earlier = _mm_add_epi32(earlier, sums);
    sums = _mm_add_epi32(sums, _mm_add_epi32(_mm_madd_epi16(low, ones), _mm_madd_epi16(high, ones)));
    weighted = _mm_add_epi32(weighted,
                             _mm_add_epi32(_mm_madd_epi16(low, weightsLow), _mm_madd_epi16(high, weightsHigh)));
  }
  auto total = [](__m128i lanes) {
    alignas(16) uint32_t part[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(part), lanes);
    return part[0] + part[1] + part[2] + part[3];
  };
  uint32_t length = uint32_t(steps) * 16;
  b += length * a + 16 * total(earlier) + total(weighted);
  a += total(sums);
  SumBytes(bytes + length, count - length, a, b);
}
#else
void SumRun(const int8_t* bytes, size_t count, uint32_t& a, uint32_t& b) {
  SumBytes(bytes, count, a, b);
}
#endif
}  // namespace

uint32_t adler32crc(uint32_t start, const void* buffer, uint16_t length) {
  if (buffer == nullptr) return 1;
  if (length == 0) return start;
  uint32_t a = start & 0xFFFF;
  uint32_t b = start >> 16;
  const auto* bytes = static_cast<const int8_t*>(buffer);
  while (length > 0) {
    uint16_t run = length < kRun ? length : kRun;
    length = uint16_t(length - run);
#if defined(QS_ADLER_AVX2)
    if (HasAvx2())
      SumRunWide(bytes, run, a, b);
    else
#endif
      SumRun(bytes, run, a, b);
    bytes += run;
    a %= kBase;
    b %= kBase;
  }
  return (b << 16) | a;
}
