// Small codecs shared across the program: the stored-password scramble, Base64,
// hexadecimal, URL and quoted-printable escaping, and the inflation of zlib streams.
// Decoders never fail on bad text: they decode what they can and never read or write
// outside the buffers they are given.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

// Scrambles a password P-string in place: UTF-8 to the password encoding, then each
// byte XORed with the low 8 bits of the previous (already scrambled) byte times a fixed
// factor, the length byte leading. An empty password stays empty.
// This is a reversible scramble kept only so older stored data still compares; it must
// not be used to store new passwords (a salted hash will replace it).
void Encrypt(StringPtr password);

// Base64 (RFC 4648, '=' padding). HTUU_encode writes 4 * ((count + 2) / 3) characters,
// no NUL, and returns that length.
int32_t HTUU_encode(const void* bytes, int32_t count, char* out);

// Decodes NUL-terminated Base64 text into out and returns the number of bytes written.
// Leading blanks and tabs are skipped; whitespace (line breaks included) inside the text
// is skipped too, so text cut into lines decodes whole. Any other byte outside the
// alphabet, '=' included, ends the text. A lone character in the last group decodes to
// nothing. When the decoded groups would not fit in size bytes, only the first
// size * 4 / 3 characters are decoded; nothing is ever written past size bytes.
int32_t HTUU_decode(const char* text, unsigned char* out, int32_t size);

std::string Base64EncodeBytes(const void* bytes, int32_t count);

// The Base64 text cut into lines of 76 characters, each followed by CR LF except a last
// shorter line: the result has n + 2 * (n / 76) bytes for n characters of Base64.
std::string Base64EncodeBytesWithBreaks(const void* bytes, int32_t count);

// Decodes at most length bytes of text (stopping early at a NUL) as HTUU_decode does.
std::string Base64DecodeBytes(const char* text, int32_t length);

// Two lower-case hexadecimal digits per byte; empty for a count below 1.
std::string HexEncode(const void* bytes, int32_t count);

// Writes count bytes, each from two digits of the text (which must hold 2 * count
// bytes). Digits are read from their low 7 bits; anything else counts as 0.
void HexDecode(const char* digits, int32_t count, void* out);

// Decodes strlen(digits) / 2 bytes; a last odd digit is ignored.
std::string HexDecodeString(const char* digits);

// With '%' as escape: letters, digits, '-', '.' and '_' are kept, every other byte
// becomes "%XX". With any other escape (quoted-printable, usually '='): tab, LF, CR and
// bytes 32 to 127 are kept, except '=' and the escape itself, which are always escaped.
std::string URLEncode(const std::string& text, char escape);

// Inflates a zlib-format stream (RFC 1950). Throws std::runtime_error ("damaged
// compressed data") when the stream is damaged, ends before its end marker or would
// inflate to more than `limit` bytes.
inline constexpr size_t kInflateLimit = size_t(64) << 20;
std::string decompress_string(const std::string& compressed, size_t limit = kInflateLimit);
