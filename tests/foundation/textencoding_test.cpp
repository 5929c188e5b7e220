// Text encodings: validity, the whole-character cut, repair, and the conversions
// between UTF-8, the system encoding (Mac OS Roman), UTF-16 and UTF-32.
#include "foundation/text/textencoding.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "platform/memory.h"

namespace textencoding_test {
namespace {

// std::string lets a case hold NUL bytes and malformed text, which a plain C string could not
// carry with its length.
struct BytesCase {
  std::string input;
  std::string expected;
};

// The contents of a handle as elements of T; the handle is disposed.
template <typename T>
std::vector<T> TakeHandle(Handle h) {
  // A null handle is reported as a failure and then treated as empty, so the test goes on without
  // dereferencing it.
  EXPECT_NE(h, nullptr);
  if (!h) return {};
  std::vector<T> out(size_t(GetHandleSize(h)) / sizeof(T));
  // An empty vector may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!out.empty()) std::memcpy(out.data(), *h, out.size() * sizeof(T));
  DisposeHandle(h);
  return out;
}

// The string is built from the full handle size, so NUL bytes inside or at the end stay visible to
// the comparison.
std::string TakeBytes(Handle h) {
  std::vector<char> bytes = TakeHandle<char>(h);
  return std::string(bytes.begin(), bytes.end());
}

// The bytes are copied without conversion, so this also serves to inspect a P-string in the system
// encoding.
std::string Utf8Of(ConstStringPtr s) {
  return PToStd(s);
}

std::string Repeat(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// In Mac OS Roman this letter is the single byte 0x8E, so converting it to UTF-8 makes the text
// one byte longer. Many size tests below rest on that growth.
const std::string kEAcute = "\xC3\xA9";            // é
const std::string kGrinning = "\xF0\x9F\x98\x80";  // U+1F600

}  // namespace

// The structural test looks at the lead byte and the number of continuation bytes after it, not at
// the code point they encode. "\xE2\x82" fails because its lead byte promises three bytes and only
// two are there.
TEST(TextValidity, StructuralUTF8Test) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  // Some literals are split because a \x escape takes in every hex digit that follows: "\xC3A"
  // would be read as one escape.
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {kEAcute, true},
      {"\xC3", false},
      {"\x80", false},
      {"\xED\xA0\x80", true},  // an encoded surrogate passes the structural test
      {"\xC0\xAF", true},      // so does an overlong form
      {"\xF8\x88\x80\x80\x80", false},
      {"\xE2\x82", false},
      {kGrinning, true},
      {"\xF0\x9F\x98", false},
      {"\xC3"
       "A",
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidUTF8(c.bytes.data(), int32_t(c.bytes.size())), c.valid)
        << testing::PrintToString(c.bytes);
  }
}

// The missing continuation byte does lie in memory just after the one-byte range, so code that
// read past the end would wrongly answer true.
TEST(TextValidity, ValidityNeverLooksPastTheRange) {
  const char bytes[] = "\xC3\xA9";
  EXPECT_FALSE(IsValidUTF8(bytes, 1));
  EXPECT_TRUE(IsValidUTF8(bytes, 0));
}

TEST(TextValidity, ACharacterIsWidenedOnlyOverItsOwnContinuationBytes) {
  struct {
    const char* bytes;  // each held in a buffer of exactly its bytes and the NUL
    int32_t length;
  } const cases[] = {
      {"\xC3\xA9", 2},         {"\xE2\x82\xAC", 3},     {"\xF0\x9F\x98\x80", 4},
      {"\xC3", 1},             {"\xE2\x82", 1},         {"\xF0\x9F\x98", 1},
      {"\xC3" "A", 1},          {"\xA9", 1},             {"a", 1},
      {"\xF8\x88\x80\x80\x80", 1},  // five- and six-byte forms are not UTF-8
      {"\xFC\x84\x80\x80\x80\x80", 1},
  };
  for (const auto& c : cases) {
    // UTF8SequenceLength is given no length, so the NUL has to stop it. With nothing allocated
    // beyond the NUL, a memory checker can catch a read that goes too far. An incomplete sequence
    // counts as one byte, so a caller stepping by the result still moves forward.
    std::vector<char> buffer(c.bytes, c.bytes + std::strlen(c.bytes) + 1);
    EXPECT_EQ(UTF8SequenceLength(buffer.data()), c.length) << c.bytes;
  }
}

TEST(TextValidity, AsciiAllowsNulButNoHighBit) {
  EXPECT_TRUE(IsASCII("a\0b", 3));
  EXPECT_TRUE(IsASCII("", 0));
  EXPECT_FALSE(IsASCII("ab\x80", 3));
}

// The cut shortens the P-string in place. In "ab\xE2\x82" the lead byte needs three bytes and has
// two, so both go and "ab" remains, while a complete last character is kept.
TEST(TextValidity, WholeCharacterCutDropsOnlyAPartialLastCharacter) {
  const BytesCase cases[] = {
      {"ab\xE2\x82", "ab"},
      {"ab\xE2\x82\xAC", "ab\xE2\x82\xAC"},
      {"a\xF0\x9F\x98", "a"},
      {"ab\xC3", "ab"},
      {"a" + kGrinning, "a" + kGrinning},
      {"\xF0\x9F", ""},  // a lead byte at the very start is still seen
      {"\xE2\x82", ""},
      {"\xF0\x9F\x98", ""},
      {kEAcute, kEAcute},
      {"", ""},
      {"abc", "abc"},
  };
  for (const BytesCase& c : cases) {
    Str255 s;
    StdToP(c.input, s);
    UTF8TruncatePartialPstr(s);
    EXPECT_EQ(Utf8Of(s), c.expected) << testing::PrintToString(c.input);
  }
}

// Repair never changes the length, so it can work in the caller's buffer. A bad byte becomes one
// question mark, and U+FFFF, three bytes long, gives way to another three-byte character. A lead
// byte does not swallow what follows it: in "\xC3" "A" the A survives.
TEST(TextRepair, BadBytesBecomeQuestionMarksInPlace) {
  const BytesCase cases[] = {
      {"a\x80"
       "b",
       "a?b"},
      {"\xEF\xBF\xBF", "\xE2\x81\x82"},  // U+FFFF is replaced
      {"x\xC3", "x?"},
      {"\xC3"
       "A",
       "?A"},
      {"\xE2\x82"
       "A",
       "??A"},
      {"\xF0\x9F\x98", "???"},  // each following byte is judged afresh
      {"\xF8\xFF", "??"},
      {kGrinning + kEAcute + "\xE2\x82\xAC", kGrinning + kEAcute + "\xE2\x82\xAC"},
  };
  for (const BytesCase& c : cases) {
    std::string bytes = c.input;
    ForceValidUTF8(bytes.data(), int32_t(bytes.size()));
    EXPECT_EQ(bytes, c.expected) << testing::PrintToString(c.input);
  }
}

// With a range of one byte the lead byte has lost its partner and is replaced, while the byte
// beyond the range must stay untouched.
TEST(TextRepair, RepairStopsAtTheEndOfTheRange) {
  std::string bytes = kEAcute;
  ForceValidUTF8(bytes.data(), 1);
  EXPECT_EQ(bytes, "?\xA9");
}

// The length is passed by reference and may grow: the four bytes of "caf\x8E" become five. The
// buffer starts full of 'x', so the NUL found at index 5 must have been written by the call. Text
// that is already valid keeps its length.
TEST(TextRepair, ValidateTextReadsBadTextAsSystemEncoding) {
  std::vector<char> buffer(1021, 'x');
  std::memcpy(buffer.data(), "caf\x8E", 4);
  int16_t length = 4;
  ValidateText(buffer.data(), length);
  EXPECT_EQ(std::string(buffer.data(), size_t(length)), "caf" + kEAcute);
  EXPECT_EQ(buffer[5], '\0');

  std::memcpy(buffer.data(), "ok", 2);
  length = 2;
  ValidateText(buffer.data(), length);
  EXPECT_EQ(length, 2);
}

// The 1019 letters and the two-byte é would make 1021 bytes. The é is dropped whole, leaving 1019,
// and the NUL then lands where its source byte stood.
TEST(TextRepair, ValidateTextCutsTheLongFormOnAWholeCharacter) {
  std::vector<char> buffer(1021, 'a');
  buffer[1019] = '\x8E';  // é needs two bytes, one past the 1020-byte limit
  int16_t length = 1020;
  ValidateText(buffer.data(), length);
  EXPECT_EQ(length, 1019);
  EXPECT_TRUE(IsValidUTF8(buffer.data(), length));
  EXPECT_EQ(buffer[1019], '\0');
}

TEST(TextRepair, PStringFromFileIsConvertedWithinItsSize) {
  Str255 s;
  StdToP("\x8E\x8E\x8E", s);
  CheckAndConvertUTF8StringFromFile(s, 4);  // room for 3 bytes: one é and half of the next
  EXPECT_EQ(Utf8Of(s), kEAcute);

  // The 200 letters would need 400 bytes. Of the 255 available, 127 pairs use 254 and the last
  // byte stays unused.
  StdToP(std::string(200, '\x8E'), s);
  ValidatePString(s);
  EXPECT_EQ(Utf8Of(s), Repeat(kEAcute, 127));

  StdToP("d" + kEAcute + "j" + "\xC3\xA0", s);
  ValidatePString(s);
  EXPECT_EQ(Utf8Of(s), "d" + kEAcute + "j\xC3\xA0") << "valid text stays";
}

// In Windows code page 1252 the bytes 0x85 and 0x92 are the ellipsis and the curly apostrophe, and
// this conversion reads them that way. SystemToUTF8Encoding does not, so the two are not
// interchangeable. NUL bytes are dropped, which is why that input is built with an explicit
// length.
TEST(MacRoman, BytesBecomeUTF8WithTheWindowsPunctuationOverrides) {
  const BytesCase cases[] = {
      {"\x8E", kEAcute},
      {"\x85", "\xE2\x80\xA6"},  // ellipsis rather than Ö
      {"\x92", "\xE2\x80\x99"},  // apostrophe rather than í
      {std::string("a\0b", 3), "ab"},
      {"\xDB", "\xE2\x82\xAC"},
      {"\xF0", "\xEF\xA3\xBF"},
      {"plain", "plain"},
      {"", ""},
  };
  for (const BytesCase& c : cases) {
    EXPECT_EQ(MacRomanToUTF8Encoding(c.input.data(), int32_t(c.input.size())), c.expected)
        << testing::PrintToString(c.input);
  }
}

// The size limits converted text only. Pure ASCII is left as it is, so 32 characters pass through
// a size of 8 and a caller cannot rely on this call to shorten them.
TEST(MacRoman, ResourceStringsConvertOnlyWhenNotAscii) {
  Str255 s;
  StdToP("plain text, longer than the size", s);
  ResourceEncodingToUTF8Str(s, 8);
  EXPECT_EQ(Utf8Of(s), "plain text, longer than the size");

  StdToP("caf\x8E", s);
  ResourceEncodingToUTF8Str(s, 256);
  EXPECT_EQ(Utf8Of(s), "caf" + kEAcute);

  StdToP("caf\x8E", s);
  ResourceEncodingToUTF8Str(s, 5);  // 4 bytes: the é would be cut in half
  EXPECT_EQ(Utf8Of(s), "caf");
}

// This check is stricter than IsValidUTF8, which accepts "\xC0\xAF". Here that pair is read as two
// Mac OS Roman characters, ¿ and Ø.
TEST(SystemEncoding, ReadsAsUTF8OnlyWhenWellFormed) {
  const BytesCase cases[] = {
      {"caf" + kEAcute, "caf" + kEAcute},
      {"caf\x8E", "caf" + kEAcute},
      {"\x85", "\xC3\x96"},              // no overrides here: Ö
      {"\xC0\xAF", "\xC2\xBF\xC3\x98"},  // an overlong form is not taken as UTF-8
      {"", ""},
  };
  for (const BytesCase& c : cases) {
    EXPECT_EQ(SystemToUTF8Encoding(c.input.data(), int32_t(c.input.size())), c.expected)
        << testing::PrintToString(c.input);
  }
}

// The size counts the length byte, so 8 leaves 7 bytes, just enough for "abc" and a four-byte
// character, while 7 leaves 6 and loses that character whole. The encoding has to be judged on the
// full source: once cut, valid text could look malformed and be converted wrongly. Sizes 1 and 0
// must still give an empty string.
TEST(SystemEncoding, PStringFormKeepsWholeSourceCharactersThatFit) {
  struct Case {
    std::string source;
    int16_t size;
    std::string expected;
  };
  const Case cases[] = {
      {"\x8E\x8E\x8E", 4, kEAcute},
      {"\x8E\x8E\x8E", 256, kEAcute + kEAcute + kEAcute},
      {"\x8E\x8E\x8E", 1, ""},
      {"\x8E\x8E\x8E", 0, ""},
      // Valid UTF-8 is cut on its own characters, never re-read as the system encoding.
      {"abc" + kGrinning, 7, "abc"},
      {"abc" + kGrinning, 8, "abc" + kGrinning},
      {std::string(200, '\x8E'), 256, Repeat(kEAcute, 127)},
  };
  for (const Case& c : cases) {
    Str255 source, dest;
    StdToP(c.source, source);
    SystemToUTF8Encoding(source, dest, c.size);
    EXPECT_EQ(Utf8Of(dest), c.expected) << testing::PrintToString(c.source) << " size " << c.size;
  }
}

// Each accented letter grows from one byte to two, so writing straight into the shared buffer
// would overwrite the "j" before it was read.
TEST(SystemEncoding, PStringFormMayReplaceItsSource) {
  Str255 s;
  StdToP("d\x8Ej\x88", s);
  SystemToUTF8Encoding(s, s, 256);
  EXPECT_EQ(Utf8Of(s), "d" + kEAcute + "j\xC3\xA0");
}

// One question mark stands for a whole character, not for each of its bytes: the three-byte arrow
// and the four-byte emoji both give a single one. Malformed input is returned as it came, with no
// partial conversion.
TEST(SystemEncoding, UTF8ToSystemMapsMissingCharactersToQuestionMarks) {
  const BytesCase cases[] = {
      {"caf" + kEAcute, "caf\x8E"},
      {"\xE2\x82\xAC", "\xDB"},
      {"a\xE2\x86\x92"
       "b",
       "a?b"},  // → is not in Mac OS Roman
      {kGrinning, "?"},
      {"bad\xC3", "bad\xC3"},  // not UTF-8: unchanged
      {"", ""},
  };
  for (const BytesCase& c : cases) {
    EXPECT_EQ(ConvertUTF8ToSystemEncoding(c.input.data(), int32_t(c.input.size())), c.expected)
        << testing::PrintToString(c.input);
  }
}

// The conversion is done in place and shortens the text here from five bytes to four. The expected
// value is raw Mac OS Roman, not UTF-8.
TEST(SystemEncoding, PasswordsAreStoredInTheSystemEncoding) {
  Str255 s;
  StdToP("caf" + kEAcute, s);
  ToPasswordEncoding(s);
  EXPECT_EQ(Utf8Of(s), "caf\x8E");
}

// Despite its name, UTF8ToSystemEncoding leaves the text in UTF-8. ConvertUTF8ToSystemEncoding is
// the one that changes the encoding. The P-string form only limits the size: 4 leaves three bytes,
// so the é is dropped.
TEST(SystemEncoding, UTF8StaysUTF8WhenCopiedOut) {
  std::string text = "caf" + kEAcute;
  EXPECT_EQ(UTF8ToSystemEncoding(text.data(), int32_t(text.size())), text);
  Str255 source, dest;
  StdToP(text, source);
  UTF8ToSystemEncoding(source, dest, 4);
  EXPECT_EQ(Utf8Of(dest), "caf");
}

// Unlike UTF32ToUTF8, this routine writes the surrogate 0xD800 as three bytes instead of a
// question mark. The value 0x200000 needs more than the 21 bits of the four-byte form and comes
// out as the single byte 1. The zero ends the input, so 0x42 must not appear.
TEST(CodePoints, LongStringsAreWrittenInTheUTF8Layout) {
  const UTF32Char points[] = {0x41, 0xE9, 0x20AC, 0xD800, 0x1F600, 0x200000, 0, 0x42};
  char out[32];
  // The filler makes the comparison fail if the terminating NUL is not written.
  std::memset(out, 'x', sizeof out);
  convertLongStrToUtf8(points, out);
  EXPECT_STREQ(out, "A\xC3\xA9\xE2\x82\xAC\xED\xA0\x80\xF0\x9F\x98\x80\x01");
}

// Lengths passed in are counted in elements, not bytes. U+1F600 lies above 0xFFFF and takes two
// UTF-16 units: less 0x10000 it is 0xF600, whose upper bits give 0xD83D and lower ten bits 0xDE00.
// The direct route from UTF-8 to UTF-16 must agree with the one through UTF-32.
TEST(CodePoints, UTF8ToUTF32AndBackRoundTrips) {
  std::string text = "a" + kGrinning + kEAcute;
  std::vector<UTF32Char> points =
      TakeHandle<UTF32Char>(UTF8ToUTF32(text.data(), int32_t(text.size()), kCaseNone));
  EXPECT_EQ(points, (std::vector<UTF32Char>{0x61, 0x1F600, 0xE9}));

  std::vector<UniChar> units =
      TakeHandle<UniChar>(UTF32ToUTF16Handle(points.data(), int32_t(points.size())));
  EXPECT_EQ(units, (std::vector<UniChar>{0x61, 0xD83D, 0xDE00, 0xE9}));

  EXPECT_EQ(TakeBytes(UnicodeCharsToUTF8Handle(units.data(), int32_t(units.size()))), text);
  EXPECT_EQ(TakeBytes(UTF32ToUTF8(points.data(), int32_t(points.size()))), text);

  std::vector<UniChar> direct =
      TakeHandle<UniChar>(UTF8TextToUnicodeCharsHandle(text.data(), int32_t(text.size()), 0));
  EXPECT_EQ(direct, units);
}

// Empty input gives a real handle of size zero, not a null one, which TakeHandle would report. A
// null pointer is accepted when the length is 0.
TEST(CodePoints, EmptyTextGivesEmptyHandles) {
  EXPECT_TRUE(TakeHandle<UTF32Char>(UTF8ToUTF32("", 0, kCaseNone)).empty());
  EXPECT_TRUE(TakeHandle<UniChar>(UTF32ToUTF16Handle(nullptr, 0)).empty());
  EXPECT_TRUE(TakeBytes(UTF32ToUTF8(nullptr, 0)).empty());
  EXPECT_TRUE(TakeBytes(UnicodeCharsToUTF8Handle(nullptr, 0)).empty());
}

// A zero inside the text ends the conversion, so {'a', 0, 'b'} gives just "a". A zero as the last
// counted unit is carried over and adds one byte to the result.
TEST(CodePoints, TerminatingNulIsKeptOnlyWhenLastUnitIsZero) {
  const UniChar ended[] = {'a', 0};
  EXPECT_EQ(TakeBytes(UnicodeCharsToUTF8Handle(ended, 2)), std::string("a\0", 2));
  const UniChar inner[] = {'a', 0, 'b'};
  EXPECT_EQ(TakeBytes(UnicodeCharsToUTF8Handle(inner, 3)), "a");
  const UTF32Char points[] = {0xE9, 0};
  EXPECT_EQ(TakeBytes(UTF32ToUTF8(points, 2)), kEAcute + std::string(1, '\0'));
}

// The values sit on the limits: both ends of the surrogate range, the first value past Unicode and
// the last one within it. A bad value costs one question mark and the conversion goes on. U+10FFFF
// needs a surrogate pair, so six code points give seven units.
TEST(CodePoints, UnencodableCodePointsBecomeQuestionMarks) {
  const UTF32Char points[] = {0xD800, 0xDFFF, 0x110000, 0xFFFFFFFF, 0x10FFFF, 0x41};
  EXPECT_EQ(TakeHandle<UniChar>(UTF32ToUTF16Handle(points, 6)),
            (std::vector<UniChar>{'?', '?', '?', '?', 0xDBFF, 0xDFFF, 'A'}));
  EXPECT_EQ(TakeBytes(UTF32ToUTF8(points, 6)),
            "????\xF4\x8F\xBF\xBF"
            "A");
}

// The three cases are a low surrogate with no high one before it, a high one followed by a letter,
// and a high one at the very end. The letter after the unpaired high surrogate must be kept.
TEST(CodePoints, UnpairedUTF16SurrogatesBecomeQuestionMarks) {
  const UniChar units[] = {0xDC00, 'a', 0xD800, 'b', 0xD83D};
  EXPECT_EQ(TakeBytes(UnicodeCharsToUTF8Handle(units, 5)), "?a?b?");
}

// These bytes pass the structural test but not the strict one used here, so each is read as a Mac
// OS Roman character: Ì, ∞ and Ä.
TEST(CodePoints, BadUTF8IsReadAsSystemEncodingNotRejected) {
  const std::string text = "\xED\xB0\x80";  // an encoded lone surrogate
  EXPECT_EQ(TakeHandle<UTF32Char>(UTF8ToUTF32(text.data(), 3, kCaseNone)),
            (std::vector<UTF32Char>{0xCC, 0x221E, 0xC4}));
}

// Case mapping can change the number of code points: ß becomes SS, so six turn into seven.
// Capitalising also lowers the rest of each word, as "wORLD" shows.
TEST(CaseMapping, CaseOperationsFollowUnicode) {
  struct Case {
    std::string text;
    int16_t operation;
    std::string expected;
  };
  const Case cases[] = {
      {"stra\xC3\x9F"
       "e",
       kCaseUpper, "STRASSE"},
      {"\xC3\x89"
       "COLE",
       kCaseLower,
       "\xC3\xA9"
       "cole"},
      {"hello wORLD", kCaseCapitalise, "Hello World"},
      {"caf\x8E", kCaseUpper, "CAF\xC3\x89"},  // system-encoding text is cased too
      {"Mixed", kCaseNone, "Mixed"},
      {"i", kCaseUpper, "I"},  // root locale: no dotted capital I
  };
  for (const Case& c : cases) {
    std::vector<UTF32Char> points =
        TakeHandle<UTF32Char>(UTF8ToUTF32(c.text.data(), int32_t(c.text.size()), c.operation));
    EXPECT_EQ(TakeBytes(UTF32ToUTF8(points.data(), int32_t(points.size()))), c.expected)
        << testing::PrintToString(c.text) << " operation " << c.operation;
  }
}

// Malformed text is left alone entirely, even its ASCII letters, whereas UTF8ToUTF32 would read
// the same bytes in the system encoding and change their case.
TEST(CaseMapping, UpperStringUTF8) {
  const BytesCase cases[] = {
      {"stra\xC3\x9F"
       "e",
       "STRASSE"},
      {"caf" + kEAcute, "CAF\xC3\x89"},
      {"bad\xC3", "bad\xC3"},  // not UTF-8: left alone
      {"", ""},
  };
  for (const BytesCase& c : cases) {
    Str255 s;
    StdToP(c.input, s);
    UpperStringUTF8(s);
    EXPECT_EQ(Utf8Of(s), c.expected) << testing::PrintToString(c.input);
  }
}

// The input takes 202 bytes and fits, but its upper-case form needs 2 + 100 × 3 = 302. The limit
// must therefore be applied to the result, not the source.
TEST(CaseMapping, UpperStringThatOutgrowsAPStringIsCutOnAWholeCharacter) {
  std::string text = "ab" + Repeat("\xC5\x89", 100);  // ŉ upper-cases to ʼN, 3 bytes
  Str255 s;
  StdToP(text, s);
  UpperStringUTF8(s);
  EXPECT_EQ(s[0], 254);  // AB + 84 × ʼN; the next ʼ would need bytes 255 and 256
  EXPECT_TRUE(IsValidUTF8(s + 1, s[0]));
  EXPECT_EQ(s[254], 'N');
}

// A single unit cannot hold a longer upper-case form, so ß yields only the first S of SS. An
// unpaired surrogate has no case and must come back unchanged.
TEST(CaseMapping, UpperCharTakesTheFirstUnitOfTheUpperForm) {
  const std::pair<UniChar, UniChar> cases[] = {
      {'a', 'A'}, {0xE9, 0xC9}, {0xDF, 'S'}, {'1', '1'}, {0xD800, 0xD800},
  };
  for (auto [in, expected] : cases) {
    UniChar unit = in;
    UpperCharUTF16(unit);
    EXPECT_EQ(unit, expected) << in;
  }
}

// The search resumes after the inserted text. Otherwise replacing "a" with "aa" would find its own
// output and never finish. An empty search string matches nothing and leaves the text alone.
TEST(Replace, ReplacementsAreNeverSearchedAgain) {
  struct Case {
    std::string text, find, replacement, expected;
  };
  const Case cases[] = {
      {"aaa", "a", "aa", "aaaaaa"}, {"abcabc", "bc", "", "aa"},      {"abc", "x", "y", "abc"},
      {"abc", "", "y", "abc"},      {"a.b.c", ".", "..", "a..b..c"},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // Comparing addresses shows that the caller's own string is changed and returned by reference,
    // not a copy.
    EXPECT_EQ(&ReplaceAllInString(text, c.find, c.replacement), &text);
    EXPECT_EQ(text, c.expected) << c.text << " / " << c.find;
  }
}

}  // namespace textencoding_test
