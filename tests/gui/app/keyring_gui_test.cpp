// The desktop's keyring as the program uses it: a GNOME Keyring daemon of the test's own,
// on the test's session bus, unlocked with a throw-away password and keeping its files in
// a temporary folder. A document's password is remembered there upper-cased and found
// again; a machine without the daemon skips these tests.
#include <gtest/gtest.h>

#include <string>

#include "app/document/login.h"
#include "gui/app/keyring_daemon.h"
#include "platform/keychain.h"
#include "platform/secret/secretkeychain.h"

namespace {

class GnomeKeyring : public testing::Test {
 protected:
  void SetUp() override {
    const std::string& why = qs_keyring::RunningDaemon();
    if (!why.empty()) GTEST_SKIP() << "no GNOME Keyring here: " << why;
  }
  void TearDown() override { platform::SetKeychain(nullptr); }
};

TEST_F(GnomeKeyring, KeepsFindsReplacesAndRemovesASecret) {
  platform::Keychain& keyring = platform::SecretServiceKeychain();
  std::string found;
  EXPECT_FALSE(keyring.Find("Books.quillstack", "Quillstack User", found));
  ASSERT_TRUE(keyring.Store("Books.quillstack", "Quillstack User", "FIRST"));
  ASSERT_TRUE(keyring.Find("Books.quillstack", "Quillstack User", found));
  EXPECT_EQ(found, "FIRST");
  ASSERT_TRUE(keyring.Store("Books.quillstack", "Quillstack User", "SECOND"));
  ASSERT_TRUE(keyring.Find("Books.quillstack", "Quillstack User", found));
  EXPECT_EQ(found, "SECOND");
  // Another document, or another account, is another item.
  EXPECT_FALSE(keyring.Find("Shop.quillstack", "Quillstack User", found));
  EXPECT_FALSE(keyring.Find("Books.quillstack", "Someone", found));
  EXPECT_TRUE(keyring.Remove("Books.quillstack", "Quillstack User"));
  EXPECT_FALSE(keyring.Find("Books.quillstack", "Quillstack User", found));
}

TEST_F(GnomeKeyring, TheLoginRemembersADocumentsPasswordThere) {
  platform::SetKeychain(&platform::SecretServiceKeychain());
  RememberPassword("Ledger ‘2026’.quillstack", "ÉTÉ");
  std::string found;
  ASSERT_TRUE(FindRememberedPassword("Ledger ‘2026’.quillstack", found));
  EXPECT_EQ(found, "ÉTÉ");
  ASSERT_TRUE(platform::SecretServiceKeychain().Find("Ledger ‘2026’.quillstack", "Quillstack User", found));
  EXPECT_TRUE(platform::SecretServiceKeychain().Remove("Ledger ‘2026’.quillstack", "Quillstack User"));
}

}  // namespace
