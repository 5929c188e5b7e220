// Stored passwords: the one verifier of the program. A password is kept as a salted
// PBKDF2-HMAC-SHA256 digest behind a marker that fixes the form's salt, digest length and
// iteration count, small enough for the fields that hold it: a login's password (33
// characters) and the document password (29). The older forms (the MD5 digest of logins,
// the reversible scramble of the document password) are still accepted, so that the caller
// can rewrite them at the next good login. Comparisons take a time that does not depend on
// where the texts differ.
#pragma once

#include <string>
#include <string_view>

enum class PasswordField {
  kLogin,     // 33 characters: MD5 hexadecimal in the older form
  kDocument,  // 29 characters: the scramble of Encrypt in the older form
};

enum class PasswordCheck { kWrong, kRight, kRightInOlderForm };

// The stored form of a password (as the user typed it, upper-cased); empty for an empty one.
std::string MakePasswordVerifier(std::string_view password, PasswordField field);
// Whether the password (upper-cased) is the one stored. An empty stored form takes only an
// empty password.
PasswordCheck CheckPassword(std::string_view password, std::string_view stored, PasswordField field);
// Whether a stored form is the current one (an empty one counts as current).
bool IsCurrentPasswordForm(std::string_view stored, PasswordField field);
