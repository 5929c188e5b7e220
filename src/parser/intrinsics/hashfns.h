// Text turned into fixed codes: the Checksum built-in (MD5 or a SHA digest in hexadecimal)
// and the Code128 built-in (the symbol values of a Code 128 barcode), with the digest
// helpers they rest on. SHA digests and HMAC come from OpenSSL; MD5 is our own.
#pragma once

#include <string>
#include <string_view>

class CParser;
struct tParamList;
struct tValue;

// The digest of the bytes in lower-case hexadecimal: 40, 64 and 128 digits.
std::string sha1(const std::string& text);
std::string sha256(const std::string& text);
std::string sha512(const std::string& text);

// The HMAC of the message under the key with a digest named "md5", "sha1", "sha256" or
// "sha512", in lower-case hexadecimal; the empty text for any other name.
std::string HMACHex(std::string_view digest, std::string_view key, std::string_view message);

// The code sets of Code 128 as the encoder numbers them.
enum Code128Set : char { kCode128SetA = 0, kCode128SetB = 1, kCode128SetC = 2 };

// The set to start text in: C for two leading digits, else A when the first character
// outside 32 to 95 is a control character (below 32 or above 127), else B.
Code128Set GetBestSet(std::string_view data);

// The most data bytes, and the most symbol values of an encoding: it lives in a P-string.
constexpr size_t kCode128MostBytes = 255;
constexpr size_t kCode128MostSymbols = 255;

// Code 128 symbol values, one byte each (0 to 106): the start symbol, the data with the
// code-set changes it needs, the check symbol and the stop symbol. `forcedSet` 'B' starts
// and stays in set B, 'C' starts in set C and leaves it for text that is not digit pairs,
// any other non-zero character starts in set A; 0 chooses. Data of more than 255 bytes,
// holding a byte above 127, or needing more than 255 symbols is refused: the result is
// empty and the refusal logged, since a cut or folded text would scan as another one.
std::string Code128Encode(std::string_view data, char forcedSet);

void Fn_Checksum(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Code128(CParser* parser, tParamList* arguments, tValue* result);
