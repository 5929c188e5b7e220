// Logging in at open and the document's access password. Typed passwords are upper-cased
// before they are checked or kept, so that letter case never matters; every copy of one is
// wiped once it was used, and none is ever logged.
#include "app/document/login.h"

#include <string.h>

#include <algorithm>
#include <cstring>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/document/setpassword.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/core/passwords.h"
#include "foundation/text/textencoding.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/modal.h"
#include "model/business/servicerecords.h"
#include "platform/keychain.h"
#include "schema/schema.h"

// Decides whether a document may be used and keeps its password verifier in the globals.
// AuthenticateUser takes the administrator's route when the globals ask for it, otherwise the
// document password's, where a remembered password is tried before the user is asked. Both routes
// reduce what was typed to upper case and compare it with a stored verifier. A password matched in
// an older form is upgraded: the document's at once in the globals, the administrator's only when
// FinishLogin runs, which must follow a successful AuthenticateUser.
LoginHooks gLoginHooks;

namespace {

constexpr int16_t kWrongPasswordMessage = 29;
constexpr int16_t kLoginSound = 131;
// Half of the key under which keychain items are stored and looked up; with another value,
// passwords already remembered would no longer be found.
constexpr char kKeychainAccount[] = "Quillstack User";

// The administrator's password kept in the current form, written by FinishLogin; empty
// when the login left nothing to write.
std::string gAdministratorRewrite;

// Works in a Str255, so input beyond 255 bytes is dropped: 300 bytes become 255. The length is
// read back from p[0] after the conversion, and the buffer is wiped before returning.
std::string Upper(const std::string& text) {
  Str255 p;
  size_t length = std::min<size_t>(text.size(), 255);
  p[0] = uint8_t(length);
  std::memcpy(p + 1, text.data(), length);
  UpperStringUTF8(p);
  std::string upper(reinterpret_cast<const char*>(p + 1), p[0]);
  explicit_bzero(p, sizeof p);
  return upper;
}

// The field is 30 bytes with its length byte, so at most 29 characters come back. An empty result
// is what DocumentHasPassword takes as no password.
std::string StoredPassword() {
  Str255 stored;
  gGlobals.Text(6, gtext::kPasswordHash, stored);
  return std::string(reinterpret_cast<const char*>(stored + 1), stored[0]);
}

void PlayLoginSound() {
  if (!gGlobals.app.silent) PlayResource(kLoginSound);
}

// Expects text already passed through Upper. A match in the older form still counts as right, and
// the verifier in the globals is replaced on the way.
bool AcceptDocumentPassword(const std::string& upper) {
  PasswordCheck check = CheckPassword(upper, StoredPassword(), PasswordField::kDocument);
  if (check == PasswordCheck::kRightInOlderForm) SetDocumentPassword(upper);
  return check != PasswordCheck::kWrong;
}

bool DocumentPasswordLogin(const std::string& documentName) {
  std::string kept;
  bool known = gLoginHooks.keychainFind && gLoginHooks.keychainFind(documentName, kept);
  if (known) {
    // A remembered password that no longer matches shows no alert: control falls through to asking
    // the user.
    std::string upper = Upper(kept);
    platform::WipeSecret(kept);
    bool right = AcceptDocumentPassword(upper);
    platform::WipeSecret(upper);
    if (right) return true;
  }
  std::string typed;
  bool remember = false;
  if (!gLoginHooks.askPassword || !gLoginHooks.askPassword(typed, remember)) {
    ConsoleOutput("[ERROR] %s has a password: it was not given", documentName.c_str());
    return false;
  }
  std::string upper = Upper(typed);
  platform::WipeSecret(typed);
  bool right = AcceptDocumentPassword(upper);
  // Only a password that opens the document is worth remembering.
  if (right && remember && gLoginHooks.keychainStore) gLoginHooks.keychainStore(documentName, upper);
  platform::WipeSecret(upper);
  if (!right) StdAlert(2, kWrongPasswordMessage);
  return right;
}

// The first login marked as the administrator's (its flags negative), read into login;
// false when the document has none.
bool FindAdministrator(CSelection* logins, CLogin& login) {
  logins->AllRecords();
  for (logins->FirstRecord(); !logins->EndSelection(); logins->NextRecord()) {
    login.Read();
    // The mark is the sign bit of the 16-bit flags: 0x8001 reads as -32767 and matches, 0x0001
    // does not. Returning here leaves login holding the matching record, which both callers go on
    // to use.
    if (login.GetShort(CLogin::kFlags) < 0) return true;
  }
  return false;
}

std::string TextOf(const CLogin& login, int16_t field) {
  Str255 text;
  login.GetText(field, text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

bool AdministratorLogin() {
  std::string typed;
  bool remember = false;
  if (!gLoginHooks.askPassword || !gLoginHooks.askPassword(typed, remember)) {
    ConsoleOutput("[ERROR] the administrator's login was not given");
    return false;
  }
  std::string upper = Upper(typed);
  platform::WipeSecret(typed);
  CSelection* logins = CSelection::New(kLoginFile, "");
  auto* login = new CLogin;
  login->IRecord(logins);
  bool found = FindAdministrator(logins, *login);
  // Without an administrator the derivation is still made, so the answer takes as long.
  std::string stored = found ? TextOf(*login, CLogin::kPassword)
                             : MakePasswordVerifier("no administrator", PasswordField::kLogin);
  PasswordCheck check = CheckPassword(upper, stored, PasswordField::kLogin);
  // The check against the placeholder verifier can never grant access, because found must hold as
  // well.
  bool right = found && check != PasswordCheck::kWrong;
  if (right) {
    Str255 privileges;
    login->GetText(CLogin::kPrivileges, privileges);
    SetLoggedInUserPrivs(privileges);
    SetLoggedInUserSecurityLevel(login->RSecurityLevel());
    if (check == PasswordCheck::kRightInOlderForm)
      gAdministratorRewrite = MakePasswordVerifier(upper, PasswordField::kLogin);
    PlayLoginSound();
    // The administrator's password becomes the document's too. With the request byte cleared
    // below, the next open from these globals takes the document password route and accepts the
    // same password.
    SetDocumentPassword(upper);
    gGlobals.SetByte(4, kAskAdministratorLogin, 0);
  }
  login->Dispose();
  logins->Dispose();
  // Must stay after the last use of upper, in SetDocumentPassword above; both outcomes pass
  // through here.
  platform::WipeSecret(upper);
  if (!right) SimpleAlert("Login failed", "Incorrect or unknown user name or password", 2);
  return right;
}

}  // namespace

bool FindRememberedPassword(const std::string& document, std::string& password) {
  return platform::CurrentKeychain().Find(document, kKeychainAccount, password);
}

// A failed store is only logged, so it doesn't undo a login that has already succeeded.
void RememberPassword(const std::string& document, const std::string& password) {
  if (!platform::CurrentKeychain().Store(document, kKeychainAccount, password))
    ConsoleOutput("[ERROR] the keyring did not keep the password of %s", document.c_str());
}

void SetDocumentPassword(const std::string& password) {
  std::string upper = Upper(password);
  std::string verifier = MakePasswordVerifier(upper, PasswordField::kDocument);
  platform::WipeSecret(upper);
  gGlobals.SetText(6, gtext::kPasswordHash, verifier.c_str());
}

bool DocumentHasPassword() {
  return !StoredPassword().empty();
}

bool AuthenticateUser(const std::string& documentName) {
  // Drops a rewrite left by an earlier login that never reached FinishLogin, which would otherwise
  // be written into another document's login record.
  gAdministratorRewrite.clear();
  if (gGlobals.Byte(4, kAskAdministratorLogin) != 0) return AdministratorLogin();
  if (!DocumentHasPassword()) return true;
  if (!DocumentPasswordLogin(documentName)) return false;
  PlayLoginSound();
  return true;
}

void FinishLogin() {
  if (gAdministratorRewrite.empty()) return;
  std::string verifier;
  // Empties the pending rewrite before the write is tried, so a second call does nothing, even
  // when the record could not be locked.
  verifier.swap(gAdministratorRewrite);
  CSelection* logins = CSelection::New(kLoginFile, "");
  auto* login = new CLogin;
  login->IRecord(logins);
  // The search runs again on a fresh selection, and the record is read again under its lock before
  // the password is changed. If the lock is refused, the record keeps its older form.
  if (FindAdministrator(logins, *login) && login->TryReadWithLock()) {
    login->SetText(CLogin::kPassword, std::string_view(verifier));
    login->Write();
    login->Unlock();
    ConsoleOutput("the administrator's password is now kept in the current form");
  }
  login->Dispose();
  logins->Dispose();
}

bool DoSetAccessPassword() {
  NewPasswordRecord record;
  record.hadPassword = DocumentHasPassword();
  if (!ModalForm(new CSetPwd, CSetPwd::kForm, &record, nullptr)) return false;
  SetDocumentPassword(record.password);
  // The new verifier is so far only in the globals in memory; cancelling returns earlier and
  // leaves the document unmarked.
  SetDocumentDirty();
  return true;
}
