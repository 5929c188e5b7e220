// Logging in to a document at open: the administrator's login when the globals ask for it,
// otherwise the document password, asked for (or taken from the keychain) and checked
// against the verifier the globals keep. A password kept in an older form (the MD5 digest
// of a login, the scramble of the document password) is rewritten in the current form
// after it was given right. The password form of the "Set access password" command.
#pragma once

#include <string>

// What the check needs from the user interface and the platform's keychain; a hook left
// empty answers as a user who gives nothing and a keychain that holds nothing.
struct LoginHooks {
  // Asks for the document's password; false when the user cancelled. remember: keep it in
  // the keychain.
  bool (*askPassword)(std::string& typed, bool& remember) = nullptr;
  bool (*keychainFind)(const std::string& document, std::string& password) = nullptr;
  // Replaces what the keychain holds for the document.
  void (*keychainStore)(const std::string& document, const std::string& password) = nullptr;
};
extern LoginHooks gLoginHooks;
// The keychain hooks over the platform's keychain: a document's item has the document's
// name as its service and "Quillstack User" as its account.
bool FindRememberedPassword(const std::string& document, std::string& password);
void RememberPassword(const std::string& document, const std::string& password);

// The globals' byte (section 4) that asks for the administrator's login at the next open.
inline constexpr uint32_t kAskAdministratorLogin = 147;

// Whether the user may use the open document: true without a password, or once the right
// one was given; a wrong one shows its message and writes nothing. A good login plays the
// login sound unless the application is silent.
bool AuthenticateUser(const std::string& documentName);
// Writes what the login left to write to the document (an administrator's password kept in
// the older form, in the current one); called once the document's session has begun.
void FinishLogin();
// Sets the open document's password (empty: none), kept in the current form; it reaches
// the file with the globals at the next save.
void SetDocumentPassword(const std::string& password);
bool DocumentHasPassword();
// The "Set access password" command: the password form over the open document's password;
// false when it was cancelled.
bool DoSetAccessPassword();
