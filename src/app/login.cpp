// The document password at open.
#include "app/login.h"

#include <cstring>

#include "app/globals.h"
#include "foundation/alerts.h"
#include "foundation/log.h"
#include "foundation/passwords.h"
#include "foundation/textencoding.h"

// Admits a user to a document by checking an upper-cased password against the verifier in the
// globals. A password from the keychain is tried first, and the user is asked only if that does
// not match. Both take the same check.
LoginHooks gLoginHooks;

namespace {

constexpr int16_t kWrongPasswordMessage = 29;

// Works in a Str255, so text past 255 bytes is cut: 300 bytes keep the first 255. Setting and
// checking both pass through here, so they compare the same form.
std::string Upper(const std::string& text) {
  Str255 p;
  size_t length = std::min<size_t>(text.size(), 255);
  p[0] = uint8_t(length);
  std::memcpy(p + 1, text.data(), length);
  UpperStringUTF8(p);
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

std::string StoredPassword() {
  Str255 stored;
  gGlobals.Text(6, gtext::kPasswordHash, stored);
  return std::string(reinterpret_cast<const char*>(stored + 1), stored[0]);
}

bool Accept(const std::string& upper) {
  PasswordCheck check = CheckPassword(upper, StoredPassword(), PasswordField::kDocument);
  // The verifier can be remade here because the matching password is at hand; the user is still
  // let in.
  if (check == PasswordCheck::kRightInOlderForm) SetDocumentPassword(upper);
  return check != PasswordCheck::kWrong;
}

}  // namespace

void SetDocumentPassword(const std::string& password) {
  std::string verifier = MakePasswordVerifier(Upper(password), PasswordField::kDocument);
  gGlobals.SetText(6, gtext::kPasswordHash, verifier.c_str());
}

bool AuthenticateUser(const std::string& documentName) {
  // An empty verifier means no password, so neither keychain nor user is asked.
  if (StoredPassword().empty()) return true;
  std::string kept;
  if (gLoginHooks.keychainFind && gLoginHooks.keychainFind(documentName, kept) && Accept(Upper(kept))) return true;
  std::string typed;
  bool remember = false;
  if (!gLoginHooks.askPassword || !gLoginHooks.askPassword(typed, remember)) {
    ConsoleOutput("[ERROR] %s has a password: it was not given", documentName.c_str());
    return false;
  }
  std::string upper = Upper(typed);
  std::fill(typed.begin(), typed.end(), '\0');
  if (remember && gLoginHooks.keychainStore) gLoginHooks.keychainStore(documentName, upper);
  if (Accept(upper)) return true;
  StdAlert(2, kWrongPasswordMessage);
  return false;
}
