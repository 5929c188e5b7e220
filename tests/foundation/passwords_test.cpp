// Password verifiers: the current salted form fits its field and checks exactly; the older
// forms still open and say that they should be rewritten.
#include "foundation/core/passwords.h"

#include <gtest/gtest.h>

#include <cstring>

#include "foundation/text/encoders.h"
#include "foundation/bytes/md5.h"

namespace {

TEST(Passwords, VerifiersFitTheirFieldsAreSaltedAndCheckExactly) {
  struct Case {
    PasswordField field;
    size_t length;
  };
  for (Case c : {Case{PasswordField::kLogin, 33}, Case{PasswordField::kDocument, 29}}) {
    std::string first = MakePasswordVerifier("SECRET", c.field);
    std::string second = MakePasswordVerifier("SECRET", c.field);
    EXPECT_EQ(first.size(), c.length);
    EXPECT_NE(first, second);  // salted
    EXPECT_TRUE(IsCurrentPasswordForm(first, c.field));
    EXPECT_EQ(CheckPassword("SECRET", first, c.field), PasswordCheck::kRight);
    EXPECT_EQ(CheckPassword("SECRET", second, c.field), PasswordCheck::kRight);
    EXPECT_EQ(CheckPassword("SECRET ", first, c.field), PasswordCheck::kWrong);
    EXPECT_EQ(CheckPassword("SECRE", first, c.field), PasswordCheck::kWrong);
    EXPECT_EQ(CheckPassword("", first, c.field), PasswordCheck::kWrong);
    // A digest that differs in the case of a letter is another digest.
    std::string changed = first;
    for (char& ch : changed)
      if (std::isalpha(uint8_t(ch)) && &ch > &changed[1]) {
        ch = char(std::islower(uint8_t(ch)) ? std::toupper(uint8_t(ch)) : std::tolower(uint8_t(ch)));
        break;
      }
    EXPECT_EQ(CheckPassword("SECRET", changed, c.field), PasswordCheck::kWrong);
    // No password: only the empty one.
    EXPECT_EQ(MakePasswordVerifier("", c.field), "");
    EXPECT_EQ(CheckPassword("", "", c.field), PasswordCheck::kRight);
    EXPECT_EQ(CheckPassword("SECRET", "", c.field), PasswordCheck::kWrong);
  }
}

TEST(Passwords, OlderFormsOpenAndAskToBeRewritten) {
  // A login's MD5 digest, stored in either case.
  std::string digest = MD5HexDigest("SECRET", 6);
  EXPECT_FALSE(IsCurrentPasswordForm(digest, PasswordField::kLogin));
  EXPECT_EQ(CheckPassword("SECRET", digest, PasswordField::kLogin), PasswordCheck::kRightInOlderForm);
  for (char& c : digest) c = char(std::toupper(uint8_t(c)));
  EXPECT_EQ(CheckPassword("SECRET", digest, PasswordField::kLogin), PasswordCheck::kRightInOlderForm);
  EXPECT_EQ(CheckPassword("SECRES", digest, PasswordField::kLogin), PasswordCheck::kWrong);
  // The document password's scramble.
  unsigned char scrambled[256] = {6, 'S', 'E', 'C', 'R', 'E', 'T'};
  Encrypt(scrambled);
  std::string stored(reinterpret_cast<const char*>(scrambled + 1), scrambled[0]);
  EXPECT_EQ(CheckPassword("SECRET", stored, PasswordField::kDocument), PasswordCheck::kRightInOlderForm);
  EXPECT_EQ(CheckPassword("SECRES", stored, PasswordField::kDocument), PasswordCheck::kWrong);
  // The older digest was made of the password in the older text encoding (Mac Roman),
  // where "É" is the byte 0x83.
  const char macRoman[] = "\x83T\x83";
  EXPECT_EQ(CheckPassword("ÉTÉ", MD5HexDigest(macRoman, 3), PasswordField::kLogin),
            PasswordCheck::kRightInOlderForm);
  // Damaged current forms are wrong, never a crash.
  for (const char* damaged : {"$1", "$1!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!!", "$2########################"})
    EXPECT_EQ(CheckPassword("SECRET", damaged, PasswordField::kLogin), PasswordCheck::kWrong) << damaged;
}

}  // namespace
