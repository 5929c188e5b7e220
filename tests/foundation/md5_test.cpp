/*
 * Checks MD5 in two ways: the one-call hex digest against known pairs of text and digest, and then
 * the init, append and finish calls against that one-call digest for the same bytes cut into
 * pieces.
 */
#include "foundation/bytes/md5.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/text/encoders.h"

TEST(MD5, RFC1321TestSuite) {
  struct Case {
    const char* text;
    const char* digest;
  } cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"1234567890123456789012345678901234567890123456789012345678901234567890123456789"
       "0",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  for (const auto& c : cases) EXPECT_EQ(MD5HexDigest(c.text, std::strlen(c.text)), c.digest);
}

TEST(MD5, DigestDoesNotDependOnHowTheInputIsSplit) {
  // Pieces that straddle block boundaries and the 56-byte padding point.
  std::string text;
  // 31 is odd, so the values modulo 256 run through every byte, zero and those above 127 included.
  for (int i = 0; i < 1000; ++i) text.push_back(char(i * 31));
  std::string whole = MD5HexDigest(text.data(), text.size());
  for (int piece : {1, 3, 55, 56, 63, 64, 65, 200}) {
    md5_state_t state;
    md5_init(&state);
    // The last piece may be shorter: pieces of 3 leave 1 byte of the 1000.
    for (size_t at = 0; at < text.size(); at += size_t(piece))
      md5_append(&state, text.data() + at, int32_t(std::min(text.size() - at, size_t(piece))));
    // Lengths of zero and below must add nothing, or the digest would change.
    md5_append(&state, text.data(), 0);
    md5_append(&state, text.data(), -5);
    uint8_t digest[16];
    md5_finish(&state, digest);
    EXPECT_EQ(HexEncode(digest, 16), whole) << piece;
  }
}
