// UTF-8 validity, repair and conversion. The system encoding is Mac OS Roman; strict
// decoding (which rejects overlong forms, surrogates and cut sequences) decides whether
// bytes are read as UTF-8 or as the system encoding, as the platform's string service
// would. Case mapping goes through ICU with the root locale.
#include "foundation/text/textencoding.h"

#include <unicode/locid.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/text/macroman.h"
#include "foundation/text/pstring.h"
#include "platform/memory.h"

namespace {

// Strict UTF-8 decoding; false on any byte sequence that is not well-formed UTF-8.
bool DecodeUTF8Strict(const unsigned char* p, size_t n, std::u32string& out) {
  out.clear();
  out.reserve(n);
  size_t i = 0;
  while (i < n) {
    unsigned char b = p[i];
    if (b < 0x80) {
      out.push_back(b);
      ++i;
      continue;
    }
    int extra;
    uint32_t cp, min;
    if (b >= 0xC2 && b <= 0xDF) {
      extra = 1, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      extra = 2, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      extra = 3, cp = b & 0x07, min = 0x10000;
    } else {
      return false;
    }
    if (i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      unsigned char c = p[i + k];
      if ((c & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    out.push_back(cp);
    i += extra + 1;
  }
  return true;
}

bool IsStrictUTF8(const void* bytes, size_t n) {
  std::u32string scratch;
  return DecodeUTF8Strict(static_cast<const unsigned char*>(bytes), n, scratch);
}

// Length of the structurally whole UTF-8 sequence at p[i] inside the range (a lead byte
// and its 10xxxxxx bytes), or 0 when there is none there.
int SequenceLength(const unsigned char* p, int32_t i, int32_t length) {
  unsigned char b = p[i];
  int extra;
  if (b < 0x80) {
    extra = 0;
  } else if ((b & 0xE0) == 0xC0) {
    extra = 1;
  } else if ((b & 0xF0) == 0xE0) {
    extra = 2;
  } else if ((b & 0xF8) == 0xF0) {
    extra = 3;
  } else {
    return 0;
  }
  if (extra > length - i - 1) return 0;
  for (int k = 1; k <= extra; ++k) {
    if ((p[i + k] & 0xC0) != 0x80) return 0;
  }
  return extra + 1;
}

// Writes one code point in the UTF-8 layout and answers the byte count. Surrogates and
// code points up to 0x1FFFFF keep the layout; anything larger has no layout and
// becomes the single byte 0x01.
int EncodeUTF8(uint32_t cp, char* out) {
  if (cp < 0x80) {
    out[0] = char(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = char(0xC0 | (cp >> 6));
    out[1] = char(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = char(0xE0 | (cp >> 12));
    out[1] = char(0x80 | ((cp >> 6) & 0x3F));
    out[2] = char(0x80 | (cp & 0x3F));
    return 3;
  }
  if (cp < 0x200000) {
    out[0] = char(0xF0 | (cp >> 18));
    out[1] = char(0x80 | ((cp >> 12) & 0x3F));
    out[2] = char(0x80 | ((cp >> 6) & 0x3F));
    out[3] = char(0x80 | (cp & 0x3F));
    return 4;
  }
  out[0] = 0x01;
  return 1;
}

void AppendUTF8(uint32_t cp, std::string& out) {
  char buffer[4];
  out.append(buffer, size_t(EncodeUTF8(cp, buffer)));
}

// The text as UTF-8: unchanged when it is well-formed, otherwise read in the system
// encoding.
std::string AsUTF8(const void* bytes, int32_t length) {
  if (length <= 0) return {};
  if (IsStrictUTF8(bytes, size_t(length)))
    return std::string(static_cast<const char*>(bytes), size_t(length));
  return ConvertSystemToUTF8Encoding(bytes, length, false);
}

// Stores UTF-8 text in a P-string of at most limit bytes (NULs included, unlike
// CopyCtoPstr), cut on a whole character.
void StoreCutPstr(std::string text, StringPtr dest, int limit) {
  CutUTF8(text, size_t(std::clamp(limit, 0, 255)));
  dest[0] = static_cast<unsigned char>(text.size());
  std::memcpy(dest + 1, text.data(), text.size());
}

// Reads UTF-16 units into code points. An unpaired surrogate becomes '?' and, when
// asked, is logged.
std::u32string DecodeUTF16(const UniChar* units, size_t count, bool logBadUnits) {
  std::u32string out;
  out.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    UniChar u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF) {
      out.push_back((char32_t(u) - 0xD800) * 0x400 + (char32_t(units[i + 1]) - 0xDC00) + 0x10000);
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      if (logBadUnits) ConsoleOutput("[ERROR] bad utf16 sequence");
      out.push_back(U'?');
    } else {
      out.push_back(u);
    }
  }
  return out;
}

Handle HandleFromBytes(const void* data, size_t size) {
  Handle h = nullptr;
  if (PtrToHand(data, &h, Size(size)) != noErr) return nullptr;
  return h;
}

icu::UnicodeString ApplyCase(icu::UnicodeString text, int16_t caseOperation) {
  const icu::Locale& root = icu::Locale::getRoot();
  switch (caseOperation) {
    case kCaseUpper:
      text.toUpper(root);
      break;
    case kCaseLower:
      text.toLower(root);
      break;
    case kCaseCapitalise:
      text.toTitle(nullptr, root);
      break;
    default:
      break;
  }
  return text;
}

}  // namespace

void CutUTF8(std::string& text, size_t limit) {
  if (text.size() <= limit) return;
  uint32_t n = uint32_t(limit);
  UTF8TruncatePartial(text.data(), n);
  text.resize(n);
}

// ---- Validity and repair ----

bool IsValidUTF8(const void* bytes, int32_t length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (int32_t i = 0; i < length;) {
    int n = SequenceLength(p, i, length);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

bool IsASCII(const void* bytes, int32_t length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (int32_t i = 0; i < length; ++i) {
    if (p[i] & 0x80) return false;
  }
  return true;
}

void UTF8TruncatePartial(const void* bytes, uint32_t& length) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  uint32_t n = length;
  if (n == 0 || p[n - 1] < 0x80) return;
  // The lead byte may be the first byte of the text: "E2 82" alone is cut to nothing.
  if (p[n - 1] >= 0xC0) {
    length = n - 1;
  } else if (n >= 2 && p[n - 2] >= 0xE0) {
    length = n - 2;
  } else if (n >= 3 && p[n - 3] >= 0xF0) {
    length = n - 3;
  }
}

void UTF8TruncatePartialPstr(StringPtr s) {
  uint32_t length = s[0];
  UTF8TruncatePartial(s + 1, length);
  s[0] = static_cast<unsigned char>(length);
}

void ForceValidUTF8(void* bytes, int32_t length) {
  auto* p = static_cast<unsigned char*>(bytes);
  for (int32_t i = 0; i < length;) {
    int n = SequenceLength(p, i, length);
    if (n == 0) {
      p[i++] = '?';
      continue;
    }
    // U+FFFF is a noncharacter; U+2042 stands in for it.
    if (n == 3 && p[i] == 0xEF && p[i + 1] == 0xBF && p[i + 2] == 0xBF) {
      p[i] = 0xE2, p[i + 1] = 0x81, p[i + 2] = 0x82;
    }
    i += n;
  }
}

void ValidateText(char* text, int16_t& length) {
  constexpr size_t kMaximum = 1020;
  if (length <= 0 || IsStrictUTF8(text, size_t(length))) return;
  std::string form = ConvertSystemToUTF8Encoding(text, length, false);
  CutUTF8(form, kMaximum);
  std::memcpy(text, form.data(), form.size());
  text[form.size()] = '\0';  // the buffer holds 1020 bytes and an ending NUL
  length = int16_t(form.size());
}

void CheckAndConvertUTF8StringFromFile(StringPtr s, int16_t size) {
  if (IsStrictUTF8(s + 1, s[0])) return;
  StoreCutPstr(ConvertSystemToUTF8Encoding(s + 1, s[0], false), s, size - 1);
}

void ValidatePString(StringPtr s) {
  CheckAndConvertUTF8StringFromFile(s, 256);
}

// ---- Conversions ----

std::string ConvertSystemToUTF8Encoding(const void* bytes, int32_t length, bool /*macRoman*/) {
  // The system encoding is Mac OS Roman, so the flag selects the same table.
  std::string out;
  if (length <= 0) return out;
  const auto* p = static_cast<const unsigned char*>(bytes);
  out.reserve(size_t(length) * 2);
  for (int32_t i = 0; i < length; ++i) AppendUTF8(MacRomanToUnicode(p[i]), out);
  return out;
}

std::string SystemToUTF8Encoding(const void* bytes, int32_t length) {
  return AsUTF8(bytes, length);
}

void SystemToUTF8Encoding(ConstStringPtr source, StringPtr dest, int16_t size) {
  std::string text = PToStd(source);  // dest may be the source
  size_t limit = size_t(std::max<int16_t>(size, 1) - 1);
  std::string form;
  if (IsStrictUTF8(text.data(), text.size())) {
    // Shortening is decided once for the whole text: a cut UTF-8 prefix read as the
    // system encoding would turn the half character into other characters.
    form = std::move(text);
    CutUTF8(form, limit);
  } else {
    // Every byte of the system encoding is a whole character, so shorten by bytes.
    int32_t n = int32_t(text.size());
    form = ConvertSystemToUTF8Encoding(text.data(), n, false);
    while (n > 0 && form.size() > limit)
      form = ConvertSystemToUTF8Encoding(text.data(), --n, false);
  }
  CopyCtoPstr(form.c_str(), dest, size);
}

std::string ConvertUTF8ToSystemEncoding(const void* bytes, int32_t length) {
  if (length <= 0) return {};
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::u32string codePoints;
  if (!DecodeUTF8Strict(p, size_t(length), codePoints))
    return std::string(reinterpret_cast<const char*>(p), size_t(length));
  std::string out;
  out.reserve(codePoints.size());
  for (char32_t cp : codePoints) {
    int byte = MacRomanFromUnicode(cp);
    out.push_back(byte < 0 ? '?' : char(byte));
  }
  return out;
}

std::string UTF8ToSystemEncoding(const void* bytes, int32_t length) {
  if (length <= 0) return {};
  return std::string(static_cast<const char*>(bytes), size_t(length));
}

void UTF8ToSystemEncoding(ConstStringPtr source, StringPtr dest, int16_t size) {
  std::string text = PToStd(source);
  CopyCtoPstr(text.c_str(), dest, size);
}

void ToPasswordEncoding(StringPtr s) {
  std::string system = ConvertUTF8ToSystemEncoding(s + 1, s[0]);
  CopyCtoPstr(system.c_str(), s, 255);
}

std::string MacRomanToUTF8Encoding(const void* bytes, int32_t length) {
  if (length <= 0) return {};
  const auto* p = static_cast<const unsigned char*>(bytes);
  std::vector<UTF32Char> codePoints;
  codePoints.reserve(size_t(length) + 1);
  for (int32_t i = 0; i < length; ++i) {
    uint8_t b = p[i];
    if (b == 0) continue;
    // Text written on Windows puts its ellipsis and apostrophe at these two bytes.
    if (b == 0x85) b = 0xC9;
    if (b == 0x92) b = 0xD5;
    codePoints.push_back(MacRomanToUnicode(b));
  }
  codePoints.push_back(0);
  std::vector<char> utf8(codePoints.size() * 3 + 1);  // Mac OS Roman lies inside the BMP
  convertLongStrToUtf8(codePoints.data(), utf8.data());
  return std::string(utf8.data());
}

void ResourceEncodingToUTF8Str(StringPtr s, int16_t size) {
  if (IsASCII(s + 1, s[0])) return;
  std::string text = MacRomanToUTF8Encoding(s + 1, s[0]);
  CopyCtoPstr(text.c_str(), s, int16_t(std::max(size - 1, 0)));
}

void convertLongStrToUtf8(const UTF32Char* codePoints, char* dest) {
  constexpr size_t kOutputLimit = 1999999999;
  size_t written = 0;
  for (const UTF32Char* cp = codePoints; *cp != 0; ++cp) {
    written += size_t(EncodeUTF8(*cp, dest + written));
    if (written > kOutputLimit) break;
  }
  dest[written] = '\0';
}

Handle UTF8TextToUnicodeCharsHandle(const void* bytes, int32_t length, int16_t caseOperation) {
  std::string utf8 = AsUTF8(bytes, length);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(utf8);
  text = ApplyCase(text, caseOperation);
  return HandleFromBytes(text.getBuffer(), size_t(text.length()) * sizeof(UniChar));
}

Handle UnicodeCharsToUTF8Handle(const UniChar* units, int32_t count) {
  if (!units || count <= 0) return NewHandle(0);
  std::string out;
  for (char32_t cp : DecodeUTF16(units, size_t(count), false)) {
    if (cp == 0) break;
    AppendUTF8(cp, out);
  }
  if (units[count - 1] == 0) out.push_back('\0');
  return HandleFromBytes(out.data(), out.size());
}

Handle UTF8ToUTF32(const void* bytes, int32_t length, int16_t caseOperation) {
  Handle utf16 = UTF8TextToUnicodeCharsHandle(bytes, length, caseOperation);
  if (!utf16) return nullptr;
  std::vector<UniChar> units(size_t(GetHandleSize(utf16)) / sizeof(UniChar));
  if (!units.empty()) std::memcpy(units.data(), *utf16, units.size() * sizeof(UniChar));
  DisposeHandle(utf16);
  std::u32string codePoints = DecodeUTF16(units.data(), units.size(), true);
  return HandleFromBytes(codePoints.data(), codePoints.size() * sizeof(UTF32Char));
}

Handle UTF32ToUTF16Handle(const UTF32Char* codePoints, int32_t count) {
  if (!codePoints || count <= 0) return NewHandle(0);
  std::vector<UniChar> units;
  units.reserve(size_t(count) * 2);
  for (int32_t i = 0; i < count; ++i) {
    UTF32Char cp = codePoints[i];
    if ((cp >= 0xD800 && cp <= 0xDFFF) || cp > 0x10FFFF) {
      units.push_back(u'?');  // no UTF-16 form; a broken pair would poison later text
    } else if (cp > 0xFFFF) {
      units.push_back(UniChar(0xD800 + ((cp - 0x10000) >> 10)));
      units.push_back(UniChar(0xDC00 + (cp & 0x3FF)));
    } else {
      units.push_back(UniChar(cp));
    }
  }
  return HandleFromBytes(units.data(), units.size() * sizeof(UniChar));
}

Handle UTF32ToUTF8(const UTF32Char* codePoints, int32_t count) {
  Handle utf16 = UTF32ToUTF16Handle(codePoints, count);
  if (!utf16) return nullptr;
  int32_t units = int32_t(GetHandleSize(utf16) / Size(sizeof(UniChar)));
  Handle utf8 = UnicodeCharsToUTF8Handle(reinterpret_cast<const UniChar*>(*utf16), units);
  DisposeHandle(utf16);
  return utf8;
}

// ---- Case and replacement ----

void UpperStringUTF8(StringPtr s) {
  if (!IsStrictUTF8(s + 1, s[0])) return;
  icu::UnicodeString text =
      icu::UnicodeString::fromUTF8(icu::StringPiece(reinterpret_cast<const char*>(s + 1), s[0]));
  std::string upper;
  ApplyCase(text, kCaseUpper).toUTF8String(upper);
  StoreCutPstr(std::move(upper), s, 255);
}

void UpperCharUTF16(UniChar& unit) {
  icu::UnicodeString text(static_cast<char16_t>(unit));
  text.toUpper(icu::Locale::getRoot());
  if (!text.isEmpty()) unit = text.charAt(0);
}

std::string& ReplaceAllInString(std::string& text, const std::string& find,
                                const std::string& replacement) {
  if (find.empty()) return text;
  size_t offset = 0;
  while ((offset = text.find(find, offset)) != std::string::npos) {
    text.replace(offset, find.size(), replacement);
    offset += replacement.size();
  }
  return text;
}

int32_t UTF8SequenceLength(const char* text) {
  auto lead = static_cast<unsigned char>(text[0]);
  // Forms longer than four bytes are not UTF-8.
  int32_t length = (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : (lead & 0xF8) == 0xF0 ? 4 : 1;
  for (int32_t n = 1; n < length; ++n)
    if ((static_cast<unsigned char>(text[n]) & 0xC0) != 0x80) return 1;
  return length;
}

size_t UTF8CharacterCount(std::string_view text) {
  size_t count = 0;
  for (unsigned char c : text) count += (c & 0xC0) != 0x80;
  return count;
}

std::string Windows1252ToUTF8(const void* bytes, int32_t length) {
  if (length <= 0) return {};
  UErrorCode status = U_ZERO_ERROR;
  UConverter* converter = ucnv_open("windows-1252", &status);
  if (U_FAILURE(status)) return MacRomanToUTF8Encoding(bytes, length);
  icu::UnicodeString text(static_cast<const char*>(bytes), length, converter, status);
  ucnv_close(converter);
  std::string out;
  if (U_FAILURE(status)) return MacRomanToUTF8Encoding(bytes, length);
  text.toUTF8String(out);
  return out;
}
