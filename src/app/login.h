// The document password at open: asked for (or taken from the keychain) and checked against
// the verifier the globals keep; a password kept in an older form is rewritten in the
// current one after it was given right.
#pragma once

#include <string>

// What the check needs from the user interface and the platform's keychain; a hook left
// empty answers as a user who gives nothing and a keychain that holds nothing.
struct LoginHooks {
  // Asks for the document's password; false when the user cancelled. remember: keep it in
  // the keychain.
  bool (*askPassword)(std::string& typed, bool& remember) = nullptr;
  bool (*keychainFind)(const std::string& document, std::string& password) = nullptr;
  void (*keychainStore)(const std::string& document, const std::string& password) = nullptr;
};
extern LoginHooks gLoginHooks;

// Whether the user may use the open document: true without a password, or once the right
// one was given; a wrong one shows message 29 and writes nothing.
bool AuthenticateUser(const std::string& documentName);
// Sets the open document's password (empty: none), kept in the current form; it reaches
// the file with the globals at the next save.
void SetDocumentPassword(const std::string& password);
