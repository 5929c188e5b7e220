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

// Code 128 symbol values, one byte each (0 to 106): the start symbol, the data with the
// code-set changes it needs, the check symbol and the stop symbol. `forcedSet` 'B' starts
// and stays in set B, 'C' in set C, any other non-zero character in set A; 0 chooses.
// Each data byte is taken by its low seven bits.
std::string Code128Encode(std::string_view data, char forcedSet);

void Fn_Checksum(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Code128(CParser* parser, tParamList* arguments, tValue* result);
