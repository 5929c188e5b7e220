/*
 * Checks Base64, hex and URL encoding, zlib inflation under an output limit, a password scramble
 * and local time to UTC, mostly by running tables of inputs against exact results. Small wrappers
 * adapt std::string to the pointer-and-length calls, and the inflation tests build their streams
 * with zlib itself. A stream that is damaged, cut short or too large must raise the same
 * std::runtime_error text. The time zone tests change TZ for the whole process, so they run in a
 * fixture that puts it back.
 */
#include "foundation/text/encoders.h"
#include "foundation/core/timezone.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// The step 7 shares no factor with 256, so the first 256 bytes (3, 10, 17, ...) are all different
// and then the pattern repeats. A count below 256 covers only some values.
std::string AllByteValues(size_t count) {
  std::string bytes(count, '\0');
  for (size_t i = 0; i < count; ++i) bytes[i] = char((i * 7 + 3) & 0xFF);
  return bytes;
}

std::string Base64(const std::string& bytes) {
  return Base64EncodeBytes(bytes.data(), int32_t(bytes.size()));
}

std::string Base64Decode(const std::string& text) {
  return Base64DecodeBytes(text.c_str(), int32_t(text.size()));
}

}  // namespace

TEST(Base64, EncodesFullAndPaddedGroups) {
  struct Case {
    std::string bytes, text;
  } cases[] = {{"", ""}, {"M", "TQ=="}, {"Ma", "TWE="}, {"Man", "TWFu"},
               {std::string("\xFF\xFE\xFD\x00", 4), "//79AA=="}};
  for (const auto& c : cases) EXPECT_EQ(Base64(c.bytes), c.text) << c.text;
}

TEST(Base64, DecodesUpToTheFirstByteOutsideTheAlphabet) {
  struct Case {
    const char* text;
    std::string bytes;
  } cases[] = {
      {"TWFu", "Man"},
      {"  TWE=", "Ma"},      // leading blanks skipped, '=' ends the run
      {"\tTW", "M"},         // two characters of a last group hold one byte
      {"TWE=TWFu", "Ma"},    // nothing after the padding
      {"TWFu!TWFu", "Man"},  // any other byte ends the run
      {"T", ""},             // a lone character holds no byte
      {"TWFuT", "Man"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(Base64Decode(c.text), c.bytes) << c.text;
}

// Blanks may even split a group: "TW E=" is read as "TWE=" and gives "Ma".
TEST(Base64, LineBreaksAndSpacesInsideTheTextAreSkipped) {
  EXPECT_EQ(Base64Decode("TWFu\r\nTWFu\nTW E="), "ManManMa");
}

// 57 bytes are 19 groups of three, exactly 76 characters, and a full line gets its CRLF even when
// nothing follows. The 58th byte adds a padded group of four characters, and that short last line
// has no CRLF.
TEST(Base64, LinesOfSeventySixCharactersEndWithCRLF) {
  std::string text57 = Base64EncodeBytesWithBreaks(AllByteValues(57).data(), 57);
  ASSERT_EQ(text57.size(), 78u);
  EXPECT_EQ(text57.substr(0, 76), Base64(AllByteValues(57)));
  EXPECT_EQ(text57.substr(76), "\r\n");

  std::string text58 = Base64EncodeBytesWithBreaks(AllByteValues(58).data(), 58);
  ASSERT_EQ(text58.size(), 76u + 2 + 4);
  EXPECT_EQ(text58.substr(76, 2), "\r\n");
  EXPECT_EQ(text58.substr(78).size(), 4u);

  EXPECT_EQ(Base64EncodeBytesWithBreaks("", 0), "");
}

TEST(Base64, TextWithBreaksDecodesWhole) {
  for (size_t n : {58u, 114u, 300u, 1000u}) {
    std::string bytes = AllByteValues(n);
    std::string text = Base64EncodeBytesWithBreaks(bytes.data(), int32_t(n));
    // Each started group of three bytes gives four characters: 58 bytes make 80 characters with
    // one break, 82 in all; 300 bytes make 400 with five breaks, 410 in all.
    size_t chars = 4 * ((n + 2) / 3);
    EXPECT_EQ(text.size(), chars + 2 * (chars / 76));
    EXPECT_EQ(Base64Decode(text), bytes) << n;
  }
}

// The count returned can be below the size: with size 5 the text is cut to 5 * 4 / 3 = 6
// characters, one whole group (3 bytes) and two characters (1 byte), so 4 bytes.
TEST(Base64, DecodingNeverWritesPastTheOutputSize) {
  // The text is cut to size * 4 / 3 characters when its groups would not fit.
  struct Case {
    int32_t size;
    int32_t written;
    std::string bytes;
  } cases[] = {{0, 0, ""}, {1, 0, ""}, {2, 1, "M"}, {3, 3, "Man"}, {5, 4, "ManM"}};
  for (const auto& c : cases) {
    unsigned char out[16];
    std::memset(out, 0xAA, sizeof out);
    EXPECT_EQ(HTUU_decode("TWFuTWFuTWFu", out, c.size), c.written) << c.size;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), size_t(c.written)), c.bytes);
    // The guard bytes are checked from the size, not from the count written, so what lies between
    // the two is left open.
    for (size_t i = size_t(c.size); i < sizeof out; ++i) ASSERT_EQ(out[i], 0xAA) << c.size;
  }
}

TEST(Base64, DecodeReadsNoFurtherThanTheGivenLength) {
  EXPECT_EQ(Base64DecodeBytes("TWFuTWFu", 4), "Man");
  EXPECT_EQ(Base64DecodeBytes("TWFu", 0), "");
}

TEST(Base64, AllByteValuesRoundTrip) {
  std::string bytes;
  for (int i = 0; i < 256; ++i) bytes.push_back(char(i));
  EXPECT_EQ(Base64Decode(Base64(bytes)), bytes);
}

TEST(Hex, DecodesPairsOfEitherCaseAndEncodesLowerCase) {
  // The fifth digit has no partner and is dropped.
  std::string bytes = HexDecodeString("4a4B5");
  EXPECT_EQ(bytes, "\x4A\x4B");
  EXPECT_EQ(HexEncode(bytes.data(), int32_t(bytes.size())), "4a4b");
  EXPECT_EQ(HexEncode("x", 0), "");
  EXPECT_EQ(HexEncode("x", -1), "");
  EXPECT_EQ(HexEncode("\x00\xFF\x10", 3), std::string("00ff10"));
}

TEST(Hex, OtherCharactersCountAsZeroAndOnlyTheLowSevenBitsAreRead) {
  EXPECT_EQ(HexDecodeString("zg"), std::string(1, '\0'));
  EXPECT_EQ(HexDecodeString("1z"), "\x10");
  EXPECT_EQ(HexDecodeString("\xB4\xC1"), "\x4A");  // 0xB4 reads as '4', 0xC1 as 'A'
}

// With '%' everything outside the unreserved set is escaped, '~' included. With the other escapes
// used here, printable ASCII, tab, CR, LF and 0x7F pass through, while '=', the escape itself,
// other control bytes and high bytes do not.
TEST(URLEncode, EscapesEverythingButTheUnreservedOrPrintableBytes) {
  struct Case {
    std::string text;
    char escape;
    std::string encoded;
  } cases[] = {
      {"a b&c", '%', "a%20b%26c"},
      {"AZaz09-._~", '%', "AZaz09-._%7E"},
      {"\xC3\xA9", '%', "%C3%A9"},
      {"x=1", '=', "x=3D1"},
      {"a b\t\r\n~\x7F", '=', "a b\t\r\n~\x7F"},
      {"\xC3\xA9\x01", '=', "=C3=A9=01"},
      {"50% #1=", '#', "50% #231#3D"},  // the escape itself is escaped too
      {"", '%', ""},
  };
  for (const auto& c : cases) EXPECT_EQ(URLEncode(c.text, c.escape), c.encoded) << c.text;
}

namespace {

std::string Compress(const std::string& bytes) {
  // compress takes the room available in size and leaves the real length there, hence the resize
  // afterwards.
  uLongf size = compressBound(uLong(bytes.size()));
  std::string out(size, '\0');
  EXPECT_EQ(compress(reinterpret_cast<Bytef*>(out.data()), &size,
                     reinterpret_cast<const Bytef*>(bytes.data()), uLong(bytes.size())),
            Z_OK);
  out.resize(size);
  return out;
}

}  // namespace

TEST(Decompress, InflatesAcrossManyOutputBlocks) {
  std::string text;
  for (int i = 0; text.size() < 100000; ++i) text += "line " + std::to_string(i) + "\n";
  EXPECT_EQ(decompress_string(Compress(text)), text);
  // Compressed empty text is still a stream with a header and checksum; a stream of no bytes at
  // all is an error, as the next test shows.
  EXPECT_EQ(decompress_string(Compress("")), "");
}

TEST(Decompress, DamagedOrTruncatedStreamThrows) {
  std::string good = Compress(std::string(20000, 'q') + "tail");
  std::string flipped = good;
  flipped[flipped.size() / 2] ^= 0x55;
  flipped[flipped.size() - 1] ^= 0x55;  // the checksum, at the least
  // The stream short of one byte lacks only part of its checksum, so its data alone could inflate
  // fully and the missing end must still be noticed.
  std::vector<std::string> damaged = {
      good.substr(0, good.size() / 2), good.substr(0, good.size() - 1), flipped, "", "not zlib"};
  for (const auto& stream : damaged) {
    try {
      decompress_string(stream);
      ADD_FAILURE() << "no error for a stream of " << stream.size() << " bytes";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "damaged compressed data");
    }
  }
}

// A stream of zeros deflated a piece at a time, so that a large one needs no large buffer.
std::string CompressedZeros(size_t count) {
  // Zeroed allocator fields make zlib use its default allocators.
  z_stream stream{};
  EXPECT_EQ(deflateInit(&stream, Z_BEST_COMPRESSION), Z_OK);
  static const std::vector<unsigned char> zeros(1 << 16, 0);
  std::string out;
  unsigned char buffer[1 << 14];
  // The loop has no condition because only Z_STREAM_END ends it. 1,000,000 zeros go in as 15
  // pieces of 65,536 and a last one of 16,960 with Z_FINISH; a count of 0 still makes one
  // finishing pass.
  for (size_t left = count;;) {
    size_t piece = std::min(left, zeros.size());
    left -= piece;
    stream.next_in = const_cast<Bytef*>(zeros.data());
    stream.avail_in = uInt(piece);
    int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
    int status;
    do {
      stream.next_out = buffer;
      stream.avail_out = sizeof buffer;
      status = deflate(&stream, flush);
      out.append(reinterpret_cast<char*>(buffer), sizeof buffer - stream.avail_out);
    } while (stream.avail_out == 0);
    if (status == Z_STREAM_END) break;
  }
  deflateEnd(&stream);
  return out;
}

void ExpectDamaged(const std::string& stream, size_t limit) {
  try {
    decompress_string(stream, limit);
    ADD_FAILURE() << "inflated past the limit of " << limit;
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "damaged compressed data");
  }
}

// The limit is on inflated size and is inclusive: 999,999 fails for a million zeros, 1,000,000
// passes.
TEST(Decompress, BombStopsAtTheLimit) {
  std::string bomb = CompressedZeros(1000000);
  ASSERT_LE(bomb.size(), 1100u);
  ExpectDamaged(bomb, 64 * 1024);
  ExpectDamaged(bomb, 999999);
  EXPECT_EQ(decompress_string(bomb, 1000000).size(), 1000000u);
}

TEST(Decompress, DefaultLimitIsSixtyFourMegabytes) {
  EXPECT_EQ(kInflateLimit, size_t(64) << 20);
  std::string bomb = CompressedZeros(kInflateLimit + 1);
  try {
    decompress_string(bomb);
    ADD_FAILURE() << "the default limit let the stream through";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "damaged compressed data");
  }
}

TEST(Encrypt, EmptyPasswordStaysEmpty) {
  Str255 password = {0};
  Encrypt(password);
  EXPECT_EQ(password[0], 0);
}

TEST(Encrypt, ScrambleIsFixedAndWorksOnTheSystemEncoding) {
  // Stored passwords depend on these exact bytes.
  Str255 ab = {2, 'a', 'b'};
  Encrypt(ab);
  EXPECT_EQ(std::vector<int>(ab, ab + 3), (std::vector<int>{2, 0x5B, 0x2D}));

  // "café" in UTF-8 is scrambled as its four system-encoding bytes.
  Str255 cafe = {5, 'c', 'a', 'f', 0xC3, 0xA9};
  // The length byte shrinks from 5 to 4, since the two UTF-8 bytes of the last letter become one.
  Encrypt(cafe);
  EXPECT_EQ(std::vector<int>(cafe, cafe + 5), (std::vector<int>{4, 0x17, 0xFA, 0x34, 0x6A}));
}

namespace {

// Sets the process time zone for one test and restores it after.
class TimeZoneTest : public testing::Test {
 protected:
  void SetUp() override {
    // Copied into a string because setenv may invalidate the pointer from getenv. An empty saved_
    // records that TZ was not set, so that TearDown removes it.
    if (const char* zone = getenv("TZ")) saved_ = zone;
  }
  void TearDown() override {
    if (saved_)
      setenv("TZ", saved_->c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  void Use(const char* zone) {
    setenv("TZ", zone, 1);
    tzset();
  }
  std::optional<std::string> saved_;
};

}  // namespace

// POSIX TZ strings count hours west as positive, so the signs turn round: EST5 is -300 and
// IST-5:30 is 330. None of the zones has a daylight saving rule, so the date of the run does not
// matter.
TEST_F(TimeZoneTest, OffsetIsMinutesEastOfGreenwich) {
  struct Case {
    const char* zone;
    int32_t minutes;
  } cases[] = {{"UTC0", 0}, {"EST5", -300}, {"CET-1", 60}, {"IST-5:30", 330}};
  for (const auto& c : cases) {
    Use(c.zone);
    EXPECT_EQ(local_utc_offset_minutes(), c.minutes) << c.zone;
  }
}

TEST_F(TimeZoneTest, LocalTimeLessTheOffsetIsUTC) {
  Use("EST5");
  EXPECT_EQ(LocalToUTCTime(1000000u), 1000000u + 5 * 3600);
  Use("CET-1");
  EXPECT_EQ(LocalToUTCTime(1000000u), 1000000u - 3600);
  EXPECT_EQ(LocalToUTCTime(0u), uint32_t(-3600));  // wraps as the stored times do
}
