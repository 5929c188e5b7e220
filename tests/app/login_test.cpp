// The document password at open, through the real open road: asked for, compared upper-cased
// against the salted verifier, an older scramble accepted and rewritten, the keychain
// remembering it; a wrong or missing password leaves nothing open and the file untouched.
#include <fstream>
#include <iterator>
#include <map>

#include "app/document.h"
#include "app/login.h"
#include "app_fixture.h"
#include "foundation/encoders.h"
#include "foundation/passwords.h"

namespace {

using qs_test::AppFixture;

std::string gTyped;
bool gRemember = false;
int gAsked = 0;
std::map<std::string, std::string> gKeychain;

class DocumentPassword : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    gTyped.clear();
    gRemember = false;
    gAsked = 0;
    gKeychain.clear();
    gLoginHooks.askPassword = [](std::string& typed, bool& remember) {
      ++gAsked;
      typed = gTyped;
      remember = gRemember;
      return !gTyped.empty();
    };
    gLoginHooks.keychainFind = [](const std::string& document, std::string& password) {
      auto found = gKeychain.find(document);
      if (found == gKeychain.end()) return false;
      password = found->second;
      return true;
    };
    gLoginHooks.keychainStore = [](const std::string& document, const std::string& password) {
      gKeychain[document] = password;
    };
  }
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    gLoginHooks = LoginHooks();
    AppFixture::TearDown();
  }

  std::string Path() const { return folder.Path("Books.quillstack"); }

  std::string Stored() const {
    Str255 stored;
    gGlobals.Text(6, gtext::kPasswordHash, stored);
    return std::string(reinterpret_cast<const char*>(stored + 1), stored[0]);
  }

  std::string Bytes() const {
    std::ifstream in(Path(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  // A closed document whose password is "Secret".
  void MakeProtected() {
    ASSERT_EQ(CreateDocumentFile(Path()), noErr);
    SetDocumentPassword("Secret");
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
};

TEST_F(DocumentPassword, TheRightPasswordInAnyCaseOpensAndAWrongOneLeavesNothingOpen) {
  MakeProtected();
  const std::string before = Bytes();
  // No one to ask: refused.
  auto ask = gLoginHooks.askPassword;
  gLoginHooks.askPassword = nullptr;
  EXPECT_EQ(OpenDocumentFile(Path()), kDocumentPasswordErr);
  EXPECT_EQ(gIFS, nullptr);
  gLoginHooks.askPassword = ask;
  gTyped = "wrong";
  EXPECT_EQ(OpenDocumentFile(Path()), kDocumentPasswordErr);
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_TRUE(WorkingCopyPath().empty());
  EXPECT_EQ(Bytes(), before);
  gTyped = "secret";
  gAsked = 0;
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  EXPECT_EQ(gAsked, 1);
  EXPECT_TRUE(IsCurrentPasswordForm(Stored(), PasswordField::kDocument));
}

TEST_F(DocumentPassword, AnOlderScrambledPasswordOpensAndIsRewritten) {
  ASSERT_EQ(CreateDocumentFile(Path()), noErr);
  unsigned char scrambled[256] = {6, 'S', 'E', 'C', 'R', 'E', 'T'};
  Encrypt(scrambled);
  gGlobals.SetText(6, gtext::kPasswordHash, scrambled);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  gTyped = "secret";
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  gTyped = "Secret";
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  std::string stored = Stored();
  EXPECT_TRUE(IsCurrentPasswordForm(stored, PasswordField::kDocument)) << stored;
  EXPECT_EQ(CheckPassword("SECRET", stored, PasswordField::kDocument), PasswordCheck::kRight);
}

TEST_F(DocumentPassword, TheKeychainRemembersThePasswordUpperCased) {
  MakeProtected();
  gTyped = "secret";
  gRemember = true;
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(gKeychain.size(), 1u);
  EXPECT_EQ(gKeychain.begin()->second, "SECRET");
  gTyped.clear();
  gAsked = 0;
  ASSERT_EQ(OpenDocumentFile(Path()), noErr);
  EXPECT_EQ(gAsked, 0);
}

}  // namespace
