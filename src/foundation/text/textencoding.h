// Keeping text valid UTF-8: the validity test, the cut that never leaves half a
// character, the repair of bad bytes, and the conversions between UTF-8, the system
// encoding (Mac OS Roman here), UTF-16 and UTF-32. Case mapping uses ICU with the
// root locale, so results do not depend on the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/mactypes.h"

// Case operations of the Unicode conversions.
enum tCaseOperation : int16_t {
  kCaseLower = -1,
  kCaseNone = 0,
  kCaseUpper = 1,
  kCaseCapitalise = 2,
};

// The characters of a UTF-8 text: every byte that does not continue a character.
size_t UTF8CharacterCount(std::string_view text);
// The length of the UTF-8 character whose lead byte text points at (2 to 4), reading on
// only while the bytes continue it, so a NUL or any other byte stops the read; 1 when the
// bytes do not form a whole character.
int32_t UTF8SequenceLength(const char* text);

// Validity and repair.
bool IsValidUTF8(const void* bytes, int32_t length);
bool IsASCII(const void* bytes, int32_t length);
void UTF8TruncatePartial(const void* bytes, uint32_t& length);
void UTF8TruncatePartialPstr(StringPtr s);
// Cuts the text to at most max bytes, never inside a UTF-8 character.
void CutUTF8(std::string& text, size_t max);
void ForceValidUTF8(void* bytes, int32_t length);
void ValidateText(char* text, int16_t& length);  // text buffer of at least 1021 bytes
void CheckAndConvertUTF8StringFromFile(StringPtr s, int16_t size);
void ValidatePString(StringPtr s);

// Conversions.
std::string ConvertSystemToUTF8Encoding(const void* bytes, int32_t length, bool macRoman);
std::string SystemToUTF8Encoding(const void* bytes, int32_t length);
void SystemToUTF8Encoding(ConstStringPtr source, StringPtr dest, int16_t size);
std::string ConvertUTF8ToSystemEncoding(const void* bytes, int32_t length);
std::string UTF8ToSystemEncoding(const void* bytes, int32_t length);
void UTF8ToSystemEncoding(ConstStringPtr source, StringPtr dest, int16_t size);
void ToPasswordEncoding(StringPtr s);
std::string MacRomanToUTF8Encoding(const void* bytes, int32_t length);
// Windows-1252 (the encoding banks' files are in when they are not UTF-8), through ICU;
// bytes the code page leaves undefined become U+FFFD.
std::string Windows1252ToUTF8(const void* bytes, int32_t length);
void ResourceEncodingToUTF8Str(StringPtr s, int16_t size);
void convertLongStrToUtf8(const UTF32Char* codePoints, char* dest);
Handle UTF8TextToUnicodeCharsHandle(const void* bytes, int32_t length, int16_t caseOperation);
Handle UnicodeCharsToUTF8Handle(const UniChar* units, int32_t count);
Handle UTF8ToUTF32(const void* bytes, int32_t length, int16_t caseOperation);
Handle UTF32ToUTF16Handle(const UTF32Char* codePoints, int32_t count);
Handle UTF32ToUTF8(const UTF32Char* codePoints, int32_t count);

// Case and replacement.
void UpperStringUTF8(StringPtr s);
void UpperCharUTF16(UniChar& unit);
std::string& ReplaceAllInString(std::string& text, const std::string& find,
                                const std::string& replacement);
