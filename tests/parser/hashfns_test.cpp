// Checksums and Code 128 symbol values: known digest vectors, the HMAC of RFC 4231's
// first case, algorithm names taken exactly, and the code-set choices of the encoder.
#include "parser/intrinsics/hashfns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/expression_support.h"
#include "parser/intrinsics/registry.h"
#include "support/errorlog.h"

namespace {

using qs_test::OwnedValue;
using qs_test::ParserScope;

struct Evaluated {
  bool ok;
  std::string text;
  int16_t error;
};

Evaluated Evaluate(const std::string& expression) {
  ParserScope scope;
  InsertIntrinsics(scope.root);
  OwnedValue result;
  bool ok = scope.parser->Parse(expression.c_str(), result.get(), scope.table);
  return {ok, result->kind == VTEXT ? std::string(TextOf(result.get())) : std::string(),
          result->kind == VERROR ? result->error : int16_t(0)};
}

std::vector<int> Bytes(const std::string& text) {
  std::vector<int> bytes;
  for (char c : text) bytes.push_back(uint8_t(c));
  return bytes;
}

TEST(Checksum, GivesTheKnownDigestOfEachAlgorithm) {
  struct Case {
    const char* expression;
    const char* digest;
  } cases[] = {
      {R"(Checksum("abc"))", "900150983cd24fb0d6963f7d28e17f72"},
      {R"(Checksum("abc", "md5"))", "900150983cd24fb0d6963f7d28e17f72"},
      {R"(Checksum("abc", "sha1"))", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {R"(Checksum("abc", "sha256"))",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {R"(Checksum("abc", "sha512"))",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a"
       "2192992a274fc1a836ba3c23a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {R"(Checksum(""))", "d41d8cd98f00b204e9800998ecf8427e"},
      {R"(Checksum("", "sha1"))", "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      // Names are matched exactly; an unknown one is no error, just no digest.
      {R"(Checksum("abc", "MD5"))", ""},
      {R"(Checksum("abc", "crc32"))", ""},
  };
  for (const Case& c : cases) {
    Evaluated result = Evaluate(c.expression);
    EXPECT_TRUE(result.ok) << c.expression;
    EXPECT_EQ(result.text, c.digest) << c.expression;
  }
}

TEST(Checksum, NeedsAnArgument) {
  EXPECT_EQ(Evaluate("Checksum()").error, 6);
}

TEST(Digests, HelpersAndHMACMatchPublishedVectors) {
  EXPECT_EQ(sha256(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // RFC 4231, test case 1.
  std::string key(20, '\x0b');
  EXPECT_EQ(HMACHex("sha256", key, "Hi There"),
            "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7");
  EXPECT_EQ(HMACHex("sha512", key, "Hi There"),
            "87aa7cdea5ef619d4ff0b4241a1d6cb02379f4e2ce4ec2787ad0b30545e17cde"
            "daa833b7d6b8a702038b274eaea3f4e4be9d914eeb61f1702e696c203a126854");
  EXPECT_EQ(HMACHex("whirlpool", key, "Hi There"), "");
}

int Check(const std::vector<int>& values) {
  int sum = values[0];
  for (size_t i = 1; i < values.size(); ++i) sum += values[i] * int(i);
  return sum % 103;
}

// Start, data values, check and stop.
std::vector<int> Symbols(std::vector<int> values) {
  values.push_back(Check(values));
  values.push_back(106);
  return values;
}

TEST(Code128, EncodesSymbolValuesWithTheirCodeSets) {
  struct Case {
    std::string data;
    char forced;
    std::vector<int> values;  // without check and stop
  } cases[] = {
      // Digits go in pairs in set C: (105 + 12 + 2 * 34 + 3 * 56) mod 103 = 44.
      {"123456", 0, {105, 12, 34, 56}},
      {"1234", 0, {105, 12, 34}},
      // The first character outside 32 to 95 decides: lower case starts in B ...
      {"ab1", 0, {104, 65, 66, 17}},
      // ... a control character in A.
      {"A\t", 0, {103, 33, 73}},
      // Pairs in C, then set B for the letters.
      {"12ab", 0, {105, 12, 100, 65, 66}},
      // Forced set B: one symbol per digit.
      {"1234", 'B', {104, 17, 18, 19, 20}},
      // Forced set A takes lower case through set B, digits one by one.
      {"a12", 'A', {103, 100, 65, 17, 18}},
      // Forced set C leaves C for a lone digit or for text, and comes back for pairs.
      {"123", 'C', {105, 12, 100, 19}},
      {"12ab34", 'C', {105, 12, 100, 65, 66, 99, 34}},
      {"ab", 'C', {105, 100, 65, 66}},
      // Text starts in set B; a control character switches to A and lower case back.
      {"a\tb", 0, {104, 65, 101, 73, 100, 66}},
      // An odd digit left after the pairs leaves set C.
      {"123", 0, {105, 12, 100, 19}},
      // DEL is the last character of set B; a space is value 0.
      {"\x7f ", 0, {104, 95, 0}},
      {"", 0, {104}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(Code128Encode(c.data, c.forced)), Symbols(c.values))
        << testing::PrintToString(c.data) << " " << c.forced;
  }
  EXPECT_EQ(Check({105, 12, 34, 56}), 44);
}

TEST(Code128, BestSetFollowsTheFirstCharacterOutsideTheCommonRange) {
  struct Case {
    std::string data;
    Code128Set set;
  } cases[] = {
      {"12x", kCode128SetC},  {"1x", kCode128SetB},    {"AB", kCode128SetB},
      {"", kCode128SetB},     {"AB`", kCode128SetB},   {"A\tb", kCode128SetA},
      {"Ab\t", kCode128SetB}, {"A\xc3", kCode128SetA}, {"A\x7f", kCode128SetB},
  };
  for (const Case& c : cases)
    EXPECT_EQ(GetBestSet(c.data), c.set) << testing::PrintToString(c.data);
}

// A cut text or one folded to seven bits would print a barcode that scans as other text.
TEST(Code128, TextItCannotHoldIsRefusedAndLogged) {
  std::string alternating;
  for (int i = 0; i < 100; ++i) alternating += "\ta";
  struct Case {
    std::string data;
    const char* logged;
  } cases[] = {
      {std::string(256, '7'), "256 bytes"},
      {"Caf\xc3\xa9", "byte 195"},
      {"\x80", "byte 128"},
      // Every character needs a change of set: about 400 symbols.
      {alternating, "symbols"},
      // 253 letters and start, check and stop are 256 symbols.
      {std::string(253, 'A'), "256 symbols"},
  };
  for (const Case& c : cases) {
    qs_test::ErrorLog log;
    EXPECT_EQ(Code128Encode(c.data, 0), "") << c.data.size();
    EXPECT_TRUE(log.Has(c.logged)) << c.logged;
  }
  // The limits themselves are taken.
  EXPECT_EQ(Code128Encode(std::string(252, 'A'), 0).size(), 255u);
  EXPECT_EQ(Code128Encode(std::string(255, '7'), 0).size(), 132u);
}

TEST(Code128, BuiltInWritesSymbolZeroAs128AndHonoursTheForcedSet) {
  Evaluated digits = Evaluate(R"(Code128("1234"))");
  EXPECT_EQ(Bytes(digits.text), (std::vector<int>{105, 12, 34, 82, 106}));
  Evaluated forced = Evaluate(R"(Code128("1234", "B"))");
  EXPECT_EQ(Bytes(forced.text), (std::vector<int>{104, 17, 18, 19, 20, 88, 106}));
  // A space is symbol 0 in set B.
  Evaluated space = Evaluate(R"(Code128(" A"))");
  ASSERT_GE(space.text.size(), 2u);
  EXPECT_EQ(uint8_t(space.text[1]), 128);
  EXPECT_EQ(Evaluate("Code128()").error, 6);
}

TEST(Code128, BuiltInAnswersNothingForTextItRefuses) {
  qs_test::ErrorLog log;
  Evaluated accented = Evaluate("Code128(\"Caf\xc3\xa9\")");
  EXPECT_TRUE(accented.ok);
  EXPECT_EQ(accented.text, "");
  Evaluated longText = Evaluate("Code128(\"" + std::string(300, 'x') + "\")");
  EXPECT_TRUE(longText.ok);
  EXPECT_EQ(longText.text, "");
  EXPECT_TRUE(log.Has("300 bytes"));
}

}  // namespace
