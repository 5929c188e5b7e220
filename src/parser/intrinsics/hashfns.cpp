// Checksums and barcodes of the expression language. The digests are computed over the
// text's bytes up to its first NUL; the barcode is returned as one byte per symbol value
// with the value 0 written as 128, so that the result can live in NUL-terminated text.
#include "parser/intrinsics/hashfns.h"

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "foundation/text/encoders.h"
#include "foundation/core/log.h"
#include "foundation/bytes/md5.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"
#include "parser/values.h"

namespace {

// Names match exactly, in lower case; any other gives null, which HMACHex turns into the empty
// text. Fn_Checksum compares the names itself, so a new algorithm has to be added in both places.
const EVP_MD* DigestNamed(std::string_view name) {
  if (name == "md5") return EVP_md5();
  if (name == "sha1") return EVP_sha1();
  if (name == "sha256") return EVP_sha256();
  if (name == "sha512") return EVP_sha512();
  return nullptr;
}

std::string HexDigest(const EVP_MD* md, const std::string& text) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  // OpenSSL reports how many bytes the digest really has, so a buffer of the largest size serves
  // each algorithm; a failure gives empty text.
  if (EVP_Digest(text.data(), text.size(), digest, &length, md, nullptr) != 1) return {};
  return HexEncode(digest, int32_t(length));
}

// --- Code 128 ---

constexpr int kStartA = 103, kStartB = 104, kStartC = 105, kStop = 106;
// What a number means depends on the set in force: 99 changes A or B to C, but inside set C it is
// the digit pair 99. So a change is written only while in another set.
constexpr int kToC = 99, kToB = 100, kToA = 101;

bool IsHashDigit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

Code128Set GetBestSet(std::string_view data) {
  if (data.size() >= 2 && IsHashDigit(data[0]) && IsHashDigit(data[1])) return kCode128SetC;
  // Bytes 32 to 95 are in both sets, so the scan passes over them: "AB\tc" gives A because the tab
  // comes before the c.
  for (char raw : data) {
    auto c = uint8_t(raw);
    if (c < 32 || c > 127) return kCode128SetA;
    if (c > 95) return kCode128SetB;
  }
  return kCode128SetB;
}

std::string sha1(const std::string& text) {
  return HexDigest(EVP_sha1(), text);
}

std::string sha256(const std::string& text) {
  return HexDigest(EVP_sha256(), text);
}

std::string sha512(const std::string& text) {
  return HexDigest(EVP_sha512(), text);
}

std::string HMACHex(std::string_view digest, std::string_view key, std::string_view message) {
  const EVP_MD* md = DigestNamed(digest);
  if (md == nullptr) return {};
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (HMAC(md, key.data(), int(key.size()), reinterpret_cast<const unsigned char*>(message.data()),
           message.size(), out, &length) == nullptr) {
    // A failed HMAC is answered like an unknown digest name; a caller cannot tell the two apart.
    return {};
  }
  return HexEncode(out, int32_t(length));
}

std::string Code128Encode(std::string_view data, char forcedSet) {
  if (data.size() > kCode128MostBytes) {
    ConsoleOutput("[ERROR] Code128: %ld bytes of text are more than a barcode holds (255)",
                  long(data.size()));
    return {};
  }
  for (char c : data) {
    if (uint8_t(c) > 127) {
      ConsoleOutput("[ERROR] Code128: the byte %d is not a Code 128 character", int(uint8_t(c)));
      return {};
    }
  }
  Code128Set set = forcedSet == 0     ? GetBestSet(data)
                   : forcedSet == 'B' ? kCode128SetB
                   : forcedSet == 'C' ? kCode128SetC
                                      : kCode128SetA;
  // Forcing A or B keeps digits as single characters; otherwise two digits in a row are packed
  // into one symbol of set C wherever they occur.
  bool pairsAllowed = forcedSet == 0 || set == kCode128SetC;
  std::string symbols;
  symbols += char(set == kCode128SetA ? kStartA : set == kCode128SetB ? kStartB : kStartC);
  for (size_t i = 0; i < data.size();) {
    char c = data[i];
    // Pairs are taken from the left: "a123" becomes start 104, 65, change 99, pair 12, change 100,
    // and 19 for the lone 3.
    if (pairsAllowed && i + 1 < data.size() && IsHashDigit(c) && IsHashDigit(data[i + 1])) {
      if (set != kCode128SetC) {
        symbols += char(kToC);
        set = kCode128SetC;
      }
      symbols += char((c - '0') * 10 + (data[i + 1] - '0'));
      i += 2;
      continue;
    }
    // Set C is in force only when pairs are allowed, and a pair was handled above, so GetBestSet
    // cannot answer C for the rest.
    if (set == kCode128SetC) {
      // A lone digit or a non-digit leaves set C for whichever of A and B suits the rest;
      // set C has no reading for a single character.
      set = GetBestSet(data.substr(i)) == kCode128SetB ? kCode128SetB : kCode128SetA;
      symbols += char(set == kCode128SetB ? kToB : kToA);
    }
    auto byte = uint8_t(c);
    if (byte < 32 && set == kCode128SetB) {
      symbols += char(kToA);
      set = kCode128SetA;
    } else if (byte > 95 && set == kCode128SetA) {
      symbols += char(kToB);
      set = kCode128SetB;
    }
    // A tab (9) and the letter i (105) both become 73. Only the set in force tells them apart, so
    // any change must be written before the symbol.
    symbols += char(byte < 32 ? byte + 64 : byte - 32);
    ++i;
  }
  // Check and stop make two more.
  if (symbols.size() + 2 > kCode128MostSymbols) {
    ConsoleOutput("[ERROR] Code128: the text needs %ld symbols, more than a barcode holds (255)",
                  long(symbols.size() + 2));
    return {};
  }
  // The start symbol counts once and each later symbol times its position. For "12" the symbols
  // are 105 and 12: 105 + 12 * 1 = 117, and 117 % 103 = 14.
  int check = uint8_t(symbols[0]);
  for (size_t i = 1; i < symbols.size(); ++i) check += int(uint8_t(symbols[i])) * int(i);
  symbols += char(check % 103);
  symbols += char(kStop);
  return symbols;
}

void Fn_Checksum(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  if (!TextArgument(parser, (*arguments)[0])) return;
  std::string algorithm = "md5";
  if (arguments->Count() >= 2) {
    tValue* name = (*arguments)[1];
    if (!parser->ForceText(name)) return parser->Error(17);
    algorithm = TextOf(name);
  }
  std::string text(TextOf((*arguments)[0]));
  std::string digest;
  // A name outside these four, "MD5" in capitals included, leaves the digest empty and raises no
  // error.
  if (algorithm == "md5") {
    digest = MD5HexDigest(text.data(), text.size());
  } else if (algorithm == "sha1") {
    digest = sha1(text);
  } else if (algorithm == "sha256") {
    digest = sha256(text);
  } else if (algorithm == "sha512") {
    digest = sha512(text);
  }
  StringToValue(digest, result);
}

void Fn_Code128(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  if (!TextArgument(parser, (*arguments)[0])) return;
  char forced = 0;
  if (arguments->Count() == 2) {
    if (!TextArgument(parser, (*arguments)[1])) return;
    std::string_view set = TextOf((*arguments)[1]);
    // Text that is not exactly one character long leaves 0, so the encoder chooses the set.
    if (set.size() == 1) forced = set[0];
  }
  std::string symbols = Code128Encode(TextOf((*arguments)[0]), forced);
  for (char& symbol : symbols) {
    // The value 0 comes from a space in set A or B, from the pair 00, or as the check symbol. 128
    // lies above the highest symbol value, 106, so it cannot be mistaken for another.
    if (symbol == 0) symbol = char(128);
  }
  StringToValue(symbols, result);
}
