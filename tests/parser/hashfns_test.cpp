// Checksums and Code 128 symbol values: known digest vectors, the HMAC of RFC 4231's
// first case, algorithm names taken exactly, and the code-set choices of the encoder.
#include "parser/intrinsics/hashfns.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/expression_support.h"
#include "parser/intrinsics/registry.h"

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

TEST(Code128, EncodesSymbolValuesWithTheirCodeSets) {
  struct Case {
    std::string data;
    char forced;
    std::vector<int> symbols;
  } cases[] = {
      // Digits go in pairs in set C: 105 + 12*1 + 34*2 = 185, check 82.
      {"1234", 0, {105, 12, 34, 82, 106}},
      // Forced set B: one symbol per digit.
      {"1234", 'B', {104, 17, 18, 19, 20, 88, 106}},
      // Text starts in set B; a control character switches to A.
      {"a\tb", 0, {104, 65, 101, 73, 100, 66, (104 + 65 + 202 + 219 + 400 + 330) % 103, 106}},
      // An odd digit left after the pairs leaves set C.
      {"123", 0, {105, 12, 100, 19, (105 + 12 + 200 + 57) % 103, 106}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Bytes(Code128Encode(c.data, c.forced)), c.symbols) << c.data << " " << c.forced;
  }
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

}  // namespace
