// Salted PBKDF2 verifiers of passwords, and the older forms they replace.
#include "foundation/core/passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cctype>
#include <cstring>

#include "foundation/text/encoders.h"
#include "foundation/bytes/md5.h"
#include "foundation/text/textencoding.h"

namespace {

// Makes and checks the stored text of passwords. Making one draws a random salt, derives a PBKDF2
// digest with it and joins marker, salt and digest into one string. Checking cuts the stored text
// at the same fixed offsets, decodes the salt, derives again and compares the digests as text. A
// stored text that lacks the current marker or length is compared with the older form instead.
// Both directions take their sizes from the same Form, so changing one of its numbers makes texts
// already stored under that marker unreadable.
struct Form {
  const char* marker;
  size_t saltBytes;
  size_t digestBytes;
  int iterations;
};

// A two-character marker, then salt and digest in base64 without padding: 2 + 11 + 20 and
// 2 + 8 + 19 characters fill the 33 and 29 the fields hold.
constexpr Form kLoginForm = {"$1", 8, 15, 120000};
constexpr Form kDocumentForm = {"$2", 6, 14, 120000};

const Form& FormOf(PasswordField field) {
  return field == PasswordField::kLogin ? kLoginForm : kDocumentForm;
}

// The buffer is sized for padded base64, a multiple of four, and the padding is then dropped: 8
// bytes take 12 characters, of which 11 remain.
std::string Base64(const unsigned char* bytes, size_t count) {
  std::string out(4 * ((count + 2) / 3), '\0');
  int32_t length = HTUU_encode(bytes, int32_t(count), out.data());
  out.resize(size_t(length));
  while (!out.empty() && out.back() == '=') out.pop_back();
  return out;
}

// Gives an empty string when the derivation fails, which callers must test for. The digest buffer
// holds 32 bytes, so a form's digestBytes may not exceed that.
std::string Derive(std::string_view password, const unsigned char* salt, const Form& form) {
  unsigned char digest[32];
  if (PKCS5_PBKDF2_HMAC(password.data(), int(password.size()), salt, int(form.saltBytes), form.iterations,
                        EVP_sha256(), int(form.digestBytes), digest) != 1)
    return {};
  return Base64(digest, form.digestBytes);
}

// CRYPTO_memcmp needs equal lengths, hence the early return, which tells nothing but the length.
bool SameBytes(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

// Equal ignoring ASCII letter case, as the older forms were compared.
bool SameVerifierIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  // Differences are gathered over the whole text rather than returned at the first one, which
  // keeps the time independent of where they lie.
  unsigned char difference = 0;
  for (size_t i = 0; i < a.size(); ++i)
    difference |= uint8_t(std::tolower(uint8_t(a[i])) ^ std::tolower(uint8_t(b[i])));
  return difference == 0;
}

// The salt's base64 characters back to bytes; false when they are not base64.
bool DecodeSalt(std::string_view text, unsigned char* salt, size_t count) {
  static const std::string_view kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  uint32_t buffer = 0;
  int bits = 0;
  size_t made = 0;
  for (char c : text) {
    size_t value = kAlphabet.find(c);
    if (value == std::string_view::npos) return false;
    // Bits already used are shifted out at the top of the 32-bit buffer. Eleven characters bring
    // 66 bits: eight whole bytes, with two bits left over and ignored.
    buffer = (buffer << 6) | uint32_t(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      if (made < count) salt[made++] = uint8_t(buffer >> bits);
    }
  }
  return made == count;
}

// The length without padding, rounded up: 8 bytes give 34 / 3 = 11 characters, 14 bytes give 58 /
// 3 = 19.
size_t Base64Length(size_t bytes) {
  return (bytes * 4 + 2) / 3;
}

std::string OlderForm(std::string_view password, PasswordField field) {
  Str255 text;
  // A P-string's length byte counts to 255, so a longer password is cut there.
  size_t length = std::min<size_t>(password.size(), 255);
  text[0] = uint8_t(length);
  std::memcpy(text + 1, password.data(), length);
  if (field == PasswordField::kLogin) {
    // Both older forms were made of the password in the older text encoding.
    ToPasswordEncoding(text);
    return MD5HexDigest(text + 1, text[0]);
  }
  Encrypt(text);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

std::string MakePasswordVerifier(std::string_view password, PasswordField field) {
  if (password.empty()) return {};
  const Form& form = FormOf(field);
  unsigned char salt[16];
  // A fresh salt for each call, so the same password gives different texts and two stored forms
  // cannot be compared directly.
  if (RAND_bytes(salt, int(form.saltBytes)) != 1) return {};
  std::string digest = Derive(password, salt, form);
  if (digest.empty()) return {};
  return form.marker + Base64(salt, form.saltBytes) + digest;
}

bool IsCurrentPasswordForm(std::string_view stored, PasswordField field) {
  const Form& form = FormOf(field);
  return stored.empty() || (stored.size() == 2 + Base64Length(form.saltBytes) + Base64Length(form.digestBytes) &&
                            stored.substr(0, 2) == form.marker);
}

PasswordCheck CheckPassword(std::string_view password, std::string_view stored, PasswordField field) {
  if (stored.empty()) return password.empty() ? PasswordCheck::kRight : PasswordCheck::kWrong;
  if (password.empty()) return PasswordCheck::kWrong;
  const Form& form = FormOf(field);
  if (IsCurrentPasswordForm(stored, field)) {
    unsigned char salt[16];
    std::string_view saltText = stored.substr(2, Base64Length(form.saltBytes));
    if (!DecodeSalt(saltText, salt, form.saltBytes)) return PasswordCheck::kWrong;
    std::string digest = Derive(password, salt, form);
    // A failed derivation counts as a wrong password.
    return !digest.empty() && SameBytes(digest, stored.substr(2 + saltText.size())) ? PasswordCheck::kRight
                                                                                   : PasswordCheck::kWrong;
  }
  return SameVerifierIgnoringCase(OlderForm(password, field), stored) ? PasswordCheck::kRightInOlderForm
                                                              : PasswordCheck::kWrong;
}
