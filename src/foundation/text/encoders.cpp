// The small codecs: password scramble, Base64, hexadecimal, URL and quoted-printable
// escaping, and zlib inflation. Base64 decoding is table-driven; the table is a
// compile-time constant so any thread may decode from the first call.
#include "foundation/text/encoders.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "foundation/text/textencoding.h"

namespace {

// Setting and checking a password must use the same factor; it is odd so that a
// non-empty length byte always changes the first password byte.
constexpr unsigned kPasswordScrambleFactor = 29;

constexpr char kBase64Alphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kLowerHexDigits[] = "0123456789abcdef";
constexpr char kUpperHexDigits[] = "0123456789ABCDEF";
constexpr size_t kBase64LineLength = 76;

// Six-bit value of each Base64 character, -1 outside the alphabet.
constexpr std::array<int8_t, 256> kBase64Values = [] {
  std::array<int8_t, 256> values{};
  values.fill(-1);
  // The bound of 64 leaves out the alphabet's closing NUL, so byte 0 keeps the value -1; 'A' gets
  // 0 and '/' gets 63.
  for (int i = 0; i < 64; ++i) values[uint8_t(kBase64Alphabet[i])] = int8_t(i);
  return values;
}();

bool IsBase64Space(unsigned char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Works in two passes: the first finds where the text ends and counts its alphabet characters, so
// that the size limit is settled before any byte is written; the second packs the characters six
// bits at a time. The out pointer is not checked here.
int32_t DecodeBase64(std::string_view text, unsigned char* out, int32_t size) {
  size_t start = 0;
  while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
  text.remove_prefix(start);

  // The run: alphabet characters, with whitespace between them skipped.
  int64_t run = 0;
  size_t end = 0;
  for (; end < text.size(); ++end) {
    unsigned char c = text[end];
    if (kBase64Values[c] >= 0)
      ++run;
    else if (!IsBase64Space(c))
      break;
  }
  text = text.substr(0, end);

  // A negative size counts as no room at all, so nothing is decoded.
  int64_t capacity = std::max<int32_t>(size, 0);
  // A partial last group is counted as three full bytes. With 8 characters and size 5, 3 * (11 /
  // 4) = 6 exceeds 5, so run becomes 20 / 3 = 6 and those characters give 4 bytes.
  if (3 * ((run + 3) / 4) > capacity) run = capacity * 4 / 3;

  int32_t written = 0;
  uint32_t bits = 0;
  int inGroup = 0;
  // Keeps only the low 8 bits, so the calls below can shift without masking, and checks the
  // capacity itself for each byte.
  auto put = [&](uint32_t byte) {
    if (written < capacity) out[written++] = uint8_t(byte);
  };
  for (unsigned char c : text) {
    if (run == 0) break;
    int8_t value = kBase64Values[c];
    // The text was cut at the first other character, so a negative value here can only be
    // whitespace.
    if (value < 0) continue;
    --run;
    bits = (bits << 6) | uint32_t(value);
    if (++inGroup == 4) {
      put(bits >> 16);
      put(bits >> 8);
      put(bits);
      bits = 0;
      inGroup = 0;
    }
  }
  // A last group of two or three characters holds one or two whole bytes; one
  // character alone holds none.
  if (inGroup == 2) {
    // Two characters carry 12 bits, of which the low 4 are dropped: "TQ" is 19 and 16, bits is
    // 1232, and 1232 >> 4 is 77, the letter M.
    put(bits >> 4);
  } else if (inGroup == 3) {
    // Three characters carry 18 bits: two bytes and 2 spare bits, which are dropped.
    put(bits >> 10);
    put(bits >> 2);
  }
  return written;
}

void AppendEscaped(std::string& out, char escape, unsigned char byte) {
  out.push_back(escape);
  out.push_back(kUpperHexDigits[byte >> 4]);
  out.push_back(kUpperHexDigits[byte & 0x0F]);
}

// Clearing the top bit makes byte 0xB1 read as '1'. A result of 0 does not tell a real '0' from a
// character that is no digit.
int HexValue(char digit) {
  char c = char(digit & 0x7F);
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return 0;
}

[[noreturn]] void ThrowDamaged() { throw std::runtime_error("damaged compressed data"); }

}  // namespace

// The conversion comes first because the loop relies on the final length byte and characters. The
// loop must run forward, since each step uses the scrambled byte before it: for "A" the length 1
// gives 1 * 29, and 65 ^ 29 = 92 is stored; a second letter would then be XORed with the low byte
// of 92 * 29, which is 108.
void Encrypt(StringPtr password) {
  ToPasswordEncoding(password);
  for (int i = 1; i <= password[0]; ++i)
    password[i] ^= uint8_t(password[i - 1] * kPasswordScrambleFactor);
}

int32_t HTUU_encode(const void* bytes, int32_t count, char* out) {
  if (count <= 0) return 0;
  const auto* in = static_cast<const unsigned char*>(bytes);
  char* p = out;
  int32_t i = 0;
  for (; i + 3 <= count; i += 3) {
    uint32_t group = (uint32_t(in[i]) << 16) | (uint32_t(in[i + 1]) << 8) | in[i + 2];
    *p++ = kBase64Alphabet[(group >> 18) & 0x3F];
    *p++ = kBase64Alphabet[(group >> 12) & 0x3F];
    *p++ = kBase64Alphabet[(group >> 6) & 0x3F];
    *p++ = kBase64Alphabet[group & 0x3F];
  }
  if (int32_t left = count - i; left > 0) {
    // The absent bytes stay zero, so the unused low bits of the last character are zero too: the
    // single byte "M" becomes "TQ==".
    uint32_t group = uint32_t(in[i]) << 16;
    if (left == 2) group |= uint32_t(in[i + 1]) << 8;
    *p++ = kBase64Alphabet[(group >> 18) & 0x3F];
    *p++ = kBase64Alphabet[(group >> 12) & 0x3F];
    *p++ = left == 2 ? kBase64Alphabet[(group >> 6) & 0x3F] : '=';
    *p++ = '=';
  }
  return int32_t(p - out);
}

int32_t HTUU_decode(const char* text, unsigned char* out, int32_t size) {
  // The null test must precede the call, because turning text into a string_view measures its
  // length.
  if (text == nullptr || out == nullptr) return 0;
  return DecodeBase64(text, out, size);
}

std::string Base64EncodeBytes(const void* bytes, int32_t count) {
  if (count <= 0) return {};
  // Widening count before adding 2 avoids overflow for the largest counts. Four bytes need 4 * (6
  // / 3) = 8 characters.
  std::string text(4 * ((size_t(count) + 2) / 3), '\0');
  text.resize(size_t(HTUU_encode(bytes, count, text.data())));
  return text;
}

std::string Base64EncodeBytesWithBreaks(const void* bytes, int32_t count) {
  std::string text = Base64EncodeBytes(bytes, count);
  std::string lines;
  lines.reserve(text.size() + 2 * (text.size() / kBase64LineLength));
  for (size_t at = 0; at < text.size(); at += kBase64LineLength) {
    std::string_view line = std::string_view(text).substr(at, kBase64LineLength);
    lines += line;
    // A full line gets its break even when it is the last: 57 bytes give 76 characters and CR LF,
    // while 100 bytes give 136 characters, one break and a last line of 60.
    if (line.size() == kBase64LineLength) lines += "\r\n";
  }
  return lines;
}

std::string Base64DecodeBytes(const char* text, int32_t length) {
  if (text == nullptr || length <= 0) return {};
  std::string bytes(size_t(length) + 3, '\0');
  // Passing length + 2 as the size keeps the decoder's limit from ever cutting the text, even with
  // its last group rounded up: for length 5 it needs 3 * (8 / 4) = 6 and has 7. strnlen keeps the
  // read within length when there is no NUL.
  int32_t n = DecodeBase64(std::string_view(text, strnlen(text, size_t(length))),
                           reinterpret_cast<unsigned char*>(bytes.data()), length + 2);
  bytes.resize(size_t(n));
  return bytes;
}

std::string HexEncode(const void* bytes, int32_t count) {
  if (count < 1) return {};
  const auto* in = static_cast<const unsigned char*>(bytes);
  std::string text(2 * size_t(count), '\0');
  for (int32_t i = 0; i < count; ++i) {
    text[2 * i] = kLowerHexDigits[in[i] >> 4];
    text[2 * i + 1] = kLowerHexDigits[in[i] & 0x0F];
  }
  return text;
}

void HexDecode(const char* digits, int32_t count, void* out) {
  auto* bytes = static_cast<unsigned char*>(out);
  for (int32_t i = 0; i < count; ++i)
    bytes[i] = uint8_t(16 * HexValue(digits[2 * i]) + HexValue(digits[2 * i + 1]));
}

std::string HexDecodeString(const char* digits) {
  // Halving the length guarantees that HexDecode, which does not look for a NUL, finds both digits
  // of each byte.
  std::string bytes(std::strlen(digits) / 2, '\0');
  HexDecode(digits, int32_t(bytes.size()), bytes.data());
  return bytes;
}

std::string URLEncode(const std::string& text, char escape) {
  std::string out;
  out.reserve(text.size());
  // Reading bytes as unsigned puts those from 0x80 up outside the kept ranges and gives
  // AppendEscaped valid table indexes.
  for (unsigned char c : text) {
    bool keep;
    if (escape == '%') {
      keep = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
             c == '-' || c == '.' || c == '_';
    } else {
      // The escape itself must be escaped, or the text could not be decoded.
      keep = (c == '\t' || c == '\n' || c == '\r' || (c >= 32 && c <= 127)) && c != '=' &&
             c != uint8_t(escape);
    }
    if (keep)
      out.push_back(char(c));
    else
      AppendEscaped(out, escape, c);
  }
  return out;
}

std::string decompress_string(const std::string& compressed, size_t limit) {
  struct Inflater {
    // Zeroed fields select zlib's default allocator and tell inflateInit that there is no input
    // yet.
    z_stream stream{};
    Inflater() {
      if (inflateInit(&stream) != Z_OK) throw std::bad_alloc();
    }
    // Runs on each exit, the throws below included, but not when the constructor itself throws, so
    // it only ends a stream that was set up.
    ~Inflater() { inflateEnd(&stream); }
  } inflater;
  z_stream& stream = inflater.stream;

  std::string result;
  const auto* next = reinterpret_cast<const Bytef*>(compressed.data());
  size_t remaining = compressed.size();
  unsigned char block[4096];
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    if (stream.avail_in == 0 && remaining > 0) {
      // avail_in can be narrower than size_t, so input over 1 GiB is handed over in pieces, each
      // after the last is used up.
      uInt chunk = uInt(std::min<size_t>(remaining, 1u << 30));
      stream.next_in = const_cast<Bytef*>(next);
      stream.avail_in = chunk;
      next += chunk;
      remaining -= chunk;
    }
    stream.next_out = block;
    stream.avail_out = sizeof block;
    // Empty input makes no progress and so ends as damaged. Bytes after the end marker are
    // ignored, because the loop stops there.
    status = inflate(&stream, Z_NO_FLUSH);
    if (status == Z_MEM_ERROR) throw std::bad_alloc();
    // With fresh output space, no progress means the input ran out before the end.
    if (status != Z_OK && status != Z_STREAM_END) ThrowDamaged();
    // The result never exceeds limit, so the subtraction in the test cannot wrap. With a limit of
    // 5000, a first block of 4096 leaves room for 904 more bytes, and a block of 905 is refused.
    size_t produced = sizeof block - stream.avail_out;
    // A few bytes can stand for gigabytes: past the limit the stream is taken as damaged.
    if (produced > limit - result.size()) ThrowDamaged();
    result.append(reinterpret_cast<const char*>(block), produced);
  }
  return result;
}
