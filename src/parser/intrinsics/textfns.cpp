// The text built-ins. A text value is a NUL-terminated UTF-8 handle; a "character" is one
// code point, and a code point starts at every byte that is not a continuation byte
// (10xxxxxx), so character positions are found by counting lead bytes without decoding.
// Texts that are all ASCII take byte paths; case mapping of other text goes through ICU.
// Left, Right and Mid shorten the argument's own handle and hand it over as the result.
#include "parser/intrinsics/textfns.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <functional>
#include <string_view>
#include <vector>

#include "foundation/core/country.h"
#include "foundation/text/encoders.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "parser/evaluator.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "platform/memory.h"

namespace {

constexpr int16_t kErrTooDeep = 5;
constexpr size_t kShortArgumentBytes = 32;  // codes, fill and side texts
constexpr size_t kPStringBytes = 255;
// Val of a text that calls Val again, without end, would exhaust the stack.
constexpr int kMaxValNesting = 32;

bool IsContinuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

bool IsAllASCII(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
}

// The byte offset after the first `count` characters (the text's length when it has fewer).
size_t OffsetOfCharacter(std::string_view text, int64_t count) {
  // Stops at the lead byte of the character after the counted ones, so trailing continuation bytes
  // stay with their character. For a two-byte letter followed by "a", a count of 1 passes offsets
  // 0 and 1 and stops at 2.
  size_t offset = 0;
  for (int64_t seen = 0; offset < text.size(); ++offset) {
    if (!IsContinuation(text[offset]) && seen++ == count) break;
  }
  return offset;
}

int64_t CharacterCount(std::string_view text) {
  return std::count_if(text.begin(), text.end(), [](char c) { return !IsContinuation(c); });
}

// Code points, one per lead byte, so that indexes agree with OffsetOfCharacter; a
// malformed sequence keeps what its bytes give rather than failing.
std::u32string CodePoints(std::string_view text, bool upper) {
  std::u32string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    auto lead = static_cast<unsigned char>(text[i++]);
    char32_t cp = lead;
    if (lead >= 0xC0) {
      // The lead byte tells how many continuation bytes belong to it, and the mask keeps its
      // payload bits: 5, 4 or 3 of them for 1, 2 or 3 further bytes. C3 A9 gives 3, then 3 * 64 +
      // 0x29, which is 0xE9. A sequence cut short ends the inner loop early and keeps the bits
      // read so far.
      int extra = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : 1;
      cp = lead & (0x3F >> extra);
      for (; extra > 0 && i < text.size() && IsContinuation(text[i]); --extra, ++i) {
        cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
      }
    }
    while (i < text.size() && IsContinuation(text[i])) ++i;
    // Simple (one-to-one) case mapping keeps every position where it was.
    out.push_back(upper ? char32_t(u_toupper(UChar32(cp))) : cp);
  }
  return out;
}

// The number of bytes follows from the size of the code point, six bits going into each
// continuation byte. U+20AC falls into the three-byte case and gives E2 82 AC. Surrogates and
// values above 0x10FFFF are not refused here, so the caller has to keep them out, as Fn_Char does.
void AppendCodePoint(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(char(cp));
  } else if (cp < 0x800) {
    out.push_back(char(0xC0 | (cp >> 6)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(char(0xE0 | (cp >> 12)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(char(0xF0 | (cp >> 18)));
    out.push_back(char(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(char(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(char(0x80 | (cp & 0x3F)));
  }
}

// KillOperand runs before the text is read, so the text must not be a view into the result's own
// value.
void SetText(tValue* result, std::string_view text) {
  KillOperand(result);
  MakeTextValue(result, text);
}

void CopyValueTo(const tValue* value, tValue* result) {
  KillOperand(result);
  CopyOperand(value, result);
}

// Counts and positions "rounded" are to the nearest integer, halves away from zero.
int32_t Rounded(double number) {
  return TruncateToInt32(std::round(number));
}

// A flag argument, when there is one; false after its error.
bool FlagArgument(CParser* parser, tParamList* arguments, int32_t index, bool* flag) {
  *flag = false;
  // A flag that was not passed counts as false and is no error, which lets the built-ins call this
  // for optional arguments without testing the count themselves.
  if (arguments->Count() <= index) return true;
  if (!NumberArgument(parser, (*arguments)[index])) return false;
  *flag = IsTrue((*arguments)[index]->number);
  return true;
}

// The text argument, or false after its error.
bool Text(CParser* parser, tParamList* arguments, int32_t index, std::string_view* text) {
  // The view points into the argument, which TextArgument may just have converted in place. It
  // must not be used once the argument's handle has been shortened or moved on by HandOverRange.
  if (!TextArgument(parser, (*arguments)[index])) return false;
  *text = TextOf((*arguments)[index]);
  return true;
}

// Makes the result the bytes [from, to) of the argument's text, moving the argument's
// handle into the result instead of copying the text.
void HandOverRange(tValue* argument, size_t from, size_t to, tValue* result) {
  Handle text = argument->kind == VTEXT ? argument->text : nullptr;
  size_t length = TextOf(argument).size();
  // Both ends are clamped, first to the text and then to each other, so callers may pass offsets
  // beyond the end: 9 to 12 of a three-byte text becomes 3 to 3, the empty text.
  to = std::min(to, length);
  from = std::min(from, to);
  if (text == nullptr) return SetText(result, "");
  // The wanted bytes move to the front before the handle shrinks, since shrinking first would cut
  // off the tail they may lie in. The ranges can overlap, hence memmove. Bytes 1 to 3 of "hello"
  // leave "el" in a handle of 3 bytes, the last one for the NUL.
  if (from > 0) std::memmove(*text, *text + from, to - from);
  SetHandleSize(text, Size(to - from + 1));
  (*text)[to - from] = 0;
  // The argument gives up the handle before the result takes it, so that only one of the two
  // values owns it and it is not released twice.
  argument->kind = VNONE;
  argument->text = nullptr;
  KillOperand(result);
  result->kind = VTEXT;
  result->text = text;
}

std::string CaseMapped(std::string_view text, int16_t operation) {
  Handle units = UTF8TextToUnicodeCharsHandle(text.data(), int32_t(text.size()), operation);
  // Without a converted handle the text comes back unmapped, so a failed conversion leaves the
  // letters as they were instead of losing the text.
  if (units == nullptr) return std::string(text);
  // The handle's size is in bytes while the converter takes a count of UTF-16 units, hence the
  // division.
  Handle utf8 = UnicodeCharsToUTF8Handle(reinterpret_cast<const UniChar*>(*units),
                                         int32_t(GetHandleSize(units) / sizeof(UniChar)));
  DisposeHandle(units);
  std::string out(*utf8, size_t(GetHandleSize(utf8)));
  DisposeHandle(utf8);
  return out;
}

void ChangeCase(CParser* parser, tParamList* arguments, tValue* result, int16_t operation) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  std::string_view text;
  if (!Text(parser, arguments, 0, &text)) return;
  // Capitalising goes through CaseMapped even for ASCII text, because the byte loop below maps
  // each letter on its own and cannot tell where a word begins.
  if (operation == kCaseCapitalise || !IsAllASCII(text)) {
    return SetText(result, CaseMapped(text, operation));
  }
  std::string out(text);
  for (char& c : out) {
    c = char(operation == kCaseUpper ? std::toupper(static_cast<unsigned char>(c))
                                     : std::tolower(static_cast<unsigned char>(c)));
  }
  SetText(result, out);
}

std::string_view TrimSet(std::string_view text, const char* set) {
  // A text made up wholly of characters of the set has no first character to keep and gives the
  // empty view. Otherwise the length runs from the first to the last kept character: " ab " has
  // them at 1 and 2, so 2 bytes remain.
  size_t first = text.find_first_not_of(set);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(set) - first + 1);
}

constexpr const char* kWhiteSpace = " \t\n\v\f\r";

// A text argument cut to at most `maximum` bytes on a whole character.
std::string CutArgument(std::string_view text, size_t maximum) {
  return std::string(CutOnCharacter(text, maximum));
}

// Any character that is not a hex digit counts as 0, so the caller gets a value from 0 to 15
// whatever the input.
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 0;
}

// --- Amounts in words ---

constexpr const char* kEnglishUnits[] = {
    "",        "one",     "two",       "three",    "four",     "five",    "six",
    "seven",   "eight",   "nine",      "ten",      "eleven",   "twelve",  "thirteen",
    "fourteen", "fifteen", "sixteen",  "seventeen", "eighteen", "nineteen", "twenty"};
// The entries for 0 and 10 are empty because EnglishGroup takes everything up to twenty from the
// units list, which also has an empty word at 0 so that a zero adds nothing.
constexpr const char* kEnglishTens[] = {"",      "",      "twenty",  "thirty", "forty",
                                        "fifty", "sixty", "seventy", "eighty", "ninety"};
constexpr const char* kFrenchUnits[] = {
    "",      "un",       "deux",      "trois",    "quatre",    "cinq",     "six",
    "sept",  "huit",     "neuf",      "dix",      "onze",      "douze",    "treize",
    "quatorze", "quinze", "seize",    "dix-sept", "dix-huit",  "dix-neuf", "vingt"};
// The compound words for 70 and 90 serve 70, 77 to 79, 90 and 97 to 99: 77 is "soixante-dix"
// joined to "sept". FrenchRest deals with 71 to 76 and 91 to 96 before it reaches this list.
constexpr const char* kFrenchTens[] = {"",          "",         "vingt",       "trente",
                                       "quarante",  "cinquante", "soixante",   "soixante-dix",
                                       "quatre-vingt", "quatre-vingt-dix"};

constexpr const char* kInvalidAmount = "#INVALID NUMBER - 999 mil max";
constexpr int64_t kMaxWholeAmount = 999999999;

// A group of three digits, 0 to 999: the word lists say nothing beyond.
constexpr int kLargestGroup = 999;

// Writes one group of three digits. The joining word brings its own blanks and appears only
// between hundreds and a rest that is not zero. With " and ", 342 gives "three hundred and forty
// two", and 300 just "three hundred".
std::string EnglishGroup(int group, const char* andWord) {
  if (group < 0 || group > kLargestGroup) return kInvalidAmount;
  std::string out;
  int hundreds = group / 100;
  int rest = group % 100;
  if (hundreds > 0) {
    out = std::string(kEnglishUnits[hundreds]) + " hundred";
    if (rest != 0) out += andWord;
  }
  if (rest <= 20) return out + kEnglishUnits[rest];
  out += kEnglishTens[rest / 10];
  if (rest % 10 != 0) out = out + " " + kEnglishUnits[rest % 10];
  return out;
}

std::string FrenchRest(int rest) {
  if (rest <= 20) return kFrenchUnits[rest];
  if ((rest >= 71 && rest <= 76) || (rest >= 91 && rest <= 96)) {
    // Seventy and ninety are sixty-ten and four-twenty-ten: 71 to 76 and 91 to 96 join
    // the teens.
    std::string base = rest < 90 ? "soixante" : "quatre-vingt";
    const char* join = rest == 71 ? " et " : "-";
    // Taking off 60 or 80 leaves 11 to 16, an index into the units list. So 71 becomes "soixante
    // et onze", and 91 takes the hyphen and becomes "quatre-vingt-onze".
    return base + join + kFrenchUnits[rest - (rest < 90 ? 60 : 80)];
  }
  if (rest == 80) return "quatre-vingts";
  std::string tens = kFrenchTens[rest / 10];
  int units = rest % 10;
  if (units == 0) return tens;
  // Only 21, 31, 41, 51 and 61 take "et" here. 71 has been handled above, and 81 is hyphenated:
  // "quatre-vingt-un".
  bool withEt = units == 1 && rest <= 61;
  return tens + (withEt ? " et " : "-") + kFrenchUnits[units];
}

// The group must be from 0 to 999, as it indexes the word lists unchecked; NumToFrench ensures
// that with its range test. One hundred is plain "cent" without "un". The plural "s" of round
// hundreds is not added here but by NumToFrench, for the last group.
std::string FrenchGroup(int group) {
  std::string out;
  int hundreds = group / 100;
  int rest = group % 100;
  if (hundreds > 0) {
    out = hundreds == 1 ? "cent" : std::string(kFrenchUnits[hundreds]) + " cent";
    if (rest != 0) out += " ";
  }
  return out + FrenchRest(rest);
}

// Copies the finished words into the caller's buffer. One byte is kept for the NUL and a text that
// is too long is cut on a whole character. The returned length leaves out the NUL. A buffer of
// size 0 is not written to at all, not even with a NUL.
int32_t Finish(std::string text, bool capital, char* out, size_t size) {
  if (capital && !text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = char(text[0] - 32);
  if (size == 0) return 0;
  text = std::string(CutOnCharacter(text, size - 1));
  std::memcpy(out, text.c_str(), text.size() + 1);
  return int32_t(text.size());
}

// A language text matching "fr@": it begins with "fr" in any case.
bool IsFrench(std::string_view language) {
  std::string cut = CutArgument(language, kShortArgumentBytes);
  return cut.size() >= 2 && std::tolower(static_cast<unsigned char>(cut[0])) == 'f' &&
         std::tolower(static_cast<unsigned char>(cut[1])) == 'r';
}

std::string Unit(const char* name) {
  return std::string(" ") + name;
}

}  // namespace

// --- Helpers for other code ---

std::string trim_and_clean(const std::string& text) {
  // Trimming comes first, so that only white space inside the text turns into underscores: a tab
  // before "a", one between "a" and "b" and a line feed at the end give "a_b".
  std::string out(TrimSet(text, " \n\r\t\f\v"));
  for (char& c : out) {
    if (c == '\v' || c == '\t' || c == '\n') c = '_';
  }
  return out;
}

std::string StripAll(const std::string& text, const char* characters) {
  if (characters == nullptr || *characters == 0) return text;
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // strchr also finds the NUL that ends the set, so NUL bytes in the text are dropped along with
    // the listed characters. With an empty set the early return above keeps them.
    if (std::strchr(characters, c) == nullptr) out.push_back(c);
  }
  return out;
}

int32_t NumToEnglish(int64_t whole, int16_t cents, char* out, size_t size, bool currency,
                     bool capital, ConstStringPtr currencyCode) {
  // The range test comes before the split into groups, so that each group fits the word lists and
  // the conversions to int cannot overflow.
  if (whole < 0 || whole > kMaxWholeAmount || cents < 0 || cents > kLargestGroup)
    return Finish(kInvalidAmount, false, out, size);
  // In the USA the joining word is a mere blank: 105 reads "one hundred five" there and "one
  // hundred and five" elsewhere.
  const char* andWord = gCountryCode == kCountryUSA ? " " : " and ";
  int m = int(whole / 1000000);
  int t = int(whole / 1000 % 1000);
  int u = int(whole % 1000);
  std::string text;
  if (m != 0) text += EnglishGroup(m, andWord) + " million";
  if (t != 0 && m != 0) text += ", ";
  if (t != 0) text += EnglishGroup(t, andWord) + " thousand";
  // A last group below 100 is joined with the joining word, a larger one with a comma. Outside the
  // USA 1,234,005 ends in "thousand and five", while 1,234,500 ends in "thousand, five hundred".
  if (u != 0 && (m != 0 || t != 0)) text += u >= 100 ? ", " : andWord;
  text += EnglishGroup(u, andWord);
  // A whole part of zero writes neither number nor unit, because EnglishGroup gives nothing for 0.
  // An amount of 0.50 is therefore only its cents, with no joining word before them.
  if (whole != 0 && currency) {
    text += Unit(GetCurrencyUnitName(currencyCode, u != 1));
    text += cents != 0 ? andWord : " only";
  }
  if (cents != 0) {
    text += EnglishGroup(cents, andWord);
    if (currency) text += Unit(GetCurrencyDecimalUnitName(currencyCode, cents != 1));
  }
  return Finish(text, capital, out, size);
}

int32_t NumToFrench(int64_t whole, int16_t cents, char* out, size_t size, bool currency,
                    bool capital, ConstStringPtr currencyCode) {
  if (whole < 0 || whole > kMaxWholeAmount) return Finish(kInvalidAmount, false, out, size);
  int n = int(whole);
  int m = n / 1000000;
  int t = n / 1000 % 1000;
  int u = n % 1000;
  // The part below a million, needed for the "mille" test: 2,001,500 leaves 1,500, which is in the
  // range that takes "mille" without a number before it.
  int r = n % 1000000;
  std::string text;
  if (n >= 1000000 && n <= 1999999) {
    text += "million";
  } else if (m != 0) {
    text += FrenchGroup(m) + " millions";
  }
  if (t != 0 && m != 0) text += " ";
  if (r >= 1000 && r <= 1999) {
    text += "mille";
  } else if (t != 0) {
    text += FrenchGroup(t) + " mille";
  }
  if (u != 0 && (m != 0 || t != 0)) text += " ";
  if (n == 0 && currency) {
    text += "0";
  } else {
    text += FrenchGroup(u);
    // Round hundreds from 200 take an "s" when they end the number: 200 gives "deux cents", but
    // 100 stays "cent" and 201 is "deux cent un".
    if (u >= 200 && u % 100 == 0) text += "s";
  }
  if (currency) {
    char hundredths[8];
    // The cents are written as figures, even when they are zero: 5 gives "05/100". The remainder
    // keeps them to two digits, so that the text and its NUL fit the 8 bytes.
    std::snprintf(hundredths, sizeof hundredths, "%02d/100", cents % 100);
    text += Unit(GetCurrencyUnitName(currencyCode, u != 1)) + " et " + hundredths;
  }
  return Finish(text, capital, out, size);
}

// --- Building texts ---

void Fn_Char(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  if (!NumberArgument(parser, (*arguments)[0])) return;
  int32_t code = TruncateToInt32((*arguments)[0]->number);
  std::string text;
  // A NUL would end the text value, so code 0 gives the empty text and a log line. The ranges
  // below leave out D800 to DFFF, the surrogates, which have no valid UTF-8 form. Such codes also
  // give the empty text, not a parser error.
  if (code == 0) {
    ConsoleOutput("[ERROR] Char() called for NUL");
  } else if ((code > 0 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0x10FFFF)) {
    AppendCodePoint(char32_t(code), text);
  } else {
    ConsoleOutput("[ERROR] Char() called for invalid codepoint %x", unsigned(code));
  }
  SetText(result, text);
}

void Fn_Concat(CParser* parser, tParamList* arguments, tValue* result) {
  std::string joined;
  // There is no check of the count, so a call without arguments gives the empty text. The result
  // is set only after the loop, so it stays as it was when an argument fails or the text grows too
  // long.
  for (int32_t i = 0; i < arguments->Count(); ++i) {
    std::string_view item;
    if (!Text(parser, arguments, i, &item)) return;
    if (!AppendWithin(joined, item)) return parser->Error(kErrTextTooLong);
  }
  SetText(result, joined);
}

void Fn_ConcatWith(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  std::string_view separator;
  if (!Text(parser, arguments, 0, &separator)) return;
  std::string joined;
  for (int32_t i = 1; i < arguments->Count(); ++i) {
    std::string_view item;
    if (!Text(parser, arguments, i, &item)) return;
    // Empty items are passed over before the separator is added, so none is doubled or left
    // hanging: with ", " the items "a", "" and "b" give "a, b".
    if (item.empty()) continue;
    if ((!joined.empty() && !AppendWithin(joined, separator)) || !AppendWithin(joined, item))
      return parser->Error(kErrTextTooLong);
  }
  SetText(result, joined);
}

void Fn_DollarsToEnglish(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  if (!NumberArgument(parser, (*arguments)[0])) return;
  std::string_view code;
  std::string_view language;
  if (arguments->Count() >= 2 && !Text(parser, arguments, 1, &code)) return;
  if (arguments->Count() >= 3 && !Text(parser, arguments, 2, &language)) return;
  double amount = (*arguments)[0]->number;
  // The cents are measured up from the floor: 12.34 gives 12 and 34. A negative amount such as
  // -0.5 floors to -1, which the writers refuse as out of range.
  double floor = std::floor(amount);
  double cents = std::round((amount - floor) * 100);
  // 2.999 has 100 cents by rounding: that is one more whole unit, not "one hundred cents".
  if (cents >= 100) {
    floor += 1;
    cents = 0;
  }
  // Out-of-range and not-a-number amounts get the writers' own refusal text.
  int64_t whole = std::isfinite(floor) && std::fabs(floor) < 1e15 ? int64_t(floor) : -1;
  Str255 pCode;
  CopyCtoPstr(CutArgument(code, kShortArgumentBytes).c_str(), pCode, 255);
  bool french = IsFrench(language);
  char words[512];
  (french ? NumToFrench : NumToEnglish)(whole, int16_t(cents), words, sizeof words, true, true,
                                        pCode);
  SetText(result, words);
}

void Fn_NumToEnglish(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  if (!NumberArgument(parser, (*arguments)[0])) return;
  std::string_view language;
  if (arguments->Count() >= 2 && !Text(parser, arguments, 1, &language)) return;
  double rounded = std::round((*arguments)[0]->number);
  // The bound keeps the conversion to int64_t defined for huge values, infinities and
  // not-a-number. The -1 used instead is outside the writers' range, so the script gets their
  // refusal text. The null currency code in the call below is fine, as it is read only when
  // currency is asked for.
  int64_t whole = std::isfinite(rounded) && std::fabs(rounded) < 1e15 ? int64_t(rounded) : -1;
  bool french = IsFrench(language);
  char words[512];
  (french ? NumToFrench : NumToEnglish)(whole, 0, words, sizeof words, false, true, nullptr);
  SetText(result, words);
}

// --- Cutting and measuring ---

void Fn_Left(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  std::string_view text;
  bool byteMode = false;
  if (!Text(parser, arguments, 0, &text) || !NumberArgument(parser, (*arguments)[1]) ||
      !FlagArgument(parser, arguments, 2, &byteMode)) {
    return;
  }
  int64_t count = std::max(0, Rounded((*arguments)[1]->number));
  // Only the bytes that can hold `count` characters are looked at.
  std::string_view head = text.substr(0, size_t(std::min<int64_t>(int64_t(text.size()), count * 4)));
  // In an all-ASCII head bytes and characters coincide, so the count is already the offset, even
  // if other characters follow further on. It may lie beyond the text; HandOverRange clamps it.
  // Byte mode uses the count as it is too and can end inside a character.
  size_t end = byteMode || IsAllASCII(head) ? size_t(count) : OffsetOfCharacter(text, count);
  HandOverRange((*arguments)[0], 0, end, result);
}

void Fn_Right(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  std::string_view text;
  bool byteMode = false;
  // The third argument is never read; the byte-mode flag is the fourth.
  if (!Text(parser, arguments, 0, &text) || !NumberArgument(parser, (*arguments)[1]) ||
      !FlagArgument(parser, arguments, 3, &byteMode)) {
    return;
  }
  int64_t count = std::max(0, Rounded((*arguments)[1]->number));
  size_t start = 0;
  // The whole text has to be looked at here, unlike in Fn_Left, because the characters are counted
  // from the end.
  if (byteMode || IsAllASCII(text)) {
    start = text.size() - std::min<size_t>(text.size(), size_t(count));
  } else {
    int64_t total = CharacterCount(text);
    // Keeping the last characters means skipping the first total - count of them. With 5
    // characters and a count of 2 the range starts after the third. A count that covers the text
    // keeps it all.
    start = count >= total ? 0 : OffsetOfCharacter(text, total - count);
  }
  HandOverRange((*arguments)[0], start, text.size(), result);
}

void Fn_Mid(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 3, kAnyArgumentCount)) return;
  std::string_view text;
  bool byteMode = false;
  if (!Text(parser, arguments, 0, &text) || !NumberArgument(parser, (*arguments)[1]) ||
      !NumberArgument(parser, (*arguments)[2]) || !FlagArgument(parser, arguments, 3, &byteMode)) {
    return;
  }
  int64_t start = Rounded((*arguments)[1]->number);
  int64_t size = Rounded((*arguments)[2]->number);
  // Positions count from 1. A start or size of zero or less gives the empty text, and the start is
  // not moved up to 1. This also keeps start - 1 from going negative before it is turned into an
  // unsigned offset.
  if (start <= 0 || size <= 0) return HandOverRange((*arguments)[0], 0, 0, result);
  int64_t end = start - 1 + size;
  std::string_view head = text.substr(0, size_t(std::min<int64_t>(int64_t(text.size()), end * 4)));
  if (byteMode || IsAllASCII(head)) {
    return HandOverRange((*arguments)[0], size_t(start - 1), size_t(std::min<int64_t>(end, int64_t(text.size()))), result);
  }
  size_t from = OffsetOfCharacter(text, start - 1);
  // The second search begins at the first offset, so the front of the text is not walked twice,
  // and the result is relative to that offset, hence the addition.
  size_t to = from + OffsetOfCharacter(text.substr(from), size);
  HandOverRange((*arguments)[0], from, to, result);
}

void Fn_Length(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  tValue* argument = (*arguments)[0];
  // An error is the answer here, not a failure: a report column shows it in its cell.
  parser->ForceText(argument);
  if (argument->kind == VERROR) return CopyValueTo(argument, result);
  bool byteMode = false;
  if (!FlagArgument(parser, arguments, 1, &byteMode)) return;
  std::string_view text = TextOf(argument);
  SetNumber(result, double(byteMode ? int64_t(text.size()) : CharacterCount(text)));
}

void Fn_ByteLength(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  tValue* argument = (*arguments)[0];
  parser->ForceText(argument);
  // As in Fn_Length, an error in the argument becomes the result and is not raised through the
  // parser.
  if (argument->kind == VERROR) return CopyValueTo(argument, result);
  SetNumber(result, double(TextOf(argument).size()));
}

// --- Case ---

void Fn_Lower(CParser* parser, tParamList* arguments, tValue* result) {
  ChangeCase(parser, arguments, result, kCaseLower);
}

void Fn_Upper(CParser* parser, tParamList* arguments, tValue* result) {
  ChangeCase(parser, arguments, result, kCaseUpper);
}

void Fn_Proper(CParser* parser, tParamList* arguments, tValue* result) {
  ChangeCase(parser, arguments, result, kCaseCapitalise);
}

// --- Padding, searching, replacing, trimming ---

void Fn_Pad(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  std::string_view text;
  std::string_view fillArgument;
  std::string_view sideArgument;
  if (!Text(parser, arguments, 0, &text) || !NumberArgument(parser, (*arguments)[1])) return;
  if (arguments->Count() >= 3 && !Text(parser, arguments, 2, &fillArgument)) return;
  if (arguments->Count() >= 4 && !Text(parser, arguments, 3, &sideArgument)) return;
  std::string body = CutArgument(text, kPStringBytes);
  std::string fill = CutArgument(fillArgument, kShortArgumentBytes);
  std::string side = CutArgument(sideArgument, kShortArgumentBytes);
  // Only the low byte of the width counts, which keeps it from 0 to 255: 260 becomes 4. The width
  // is in bytes, not characters.
  size_t width = size_t(TruncateToInt32((*arguments)[1]->number) & 0xFF);
  char fillChar = ' ';
  // Only a fill of exactly one byte is used. Otherwise the last byte of the text decides, a digit
  // giving zeros and anything else blanks. Zero fill in turn puts the text on the right unless a
  // side is given, so "42" at width 5 becomes "00042" and "ab" becomes "ab" and three blanks.
  if (fill.size() == 1) {
    fillChar = fill[0];
  } else if (!body.empty() && body.back() >= '0' && body.back() <= '9') {
    fillChar = '0';
  }
  char justify = fillChar == '0' ? 'R' : 'L';
  if (!side.empty() && (side[0] == 'L' || side[0] == 'R')) justify = side[0];
  // A cut never splits a character; the fill then makes up the width.
  body = std::string(CutOnCharacter(body, width));
  // The subtraction cannot wrap below zero, because the body has just been cut to at most the
  // width.
  std::string padding(width - body.size(), fillChar);
  SetText(result, justify == 'L' ? body + padding : padding + body);
}

void Fn_PositionInText(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  std::string_view text;
  std::string_view sought;
  bool byteMode = false;
  if (!Text(parser, arguments, 0, &text) || !Text(parser, arguments, 1, &sought)) return;
  int64_t start = 1;
  if (arguments->Count() >= 3) {
    if (!NumberArgument(parser, (*arguments)[2])) return;
    start = std::max(1, TruncateToInt32((*arguments)[2]->number));
  }
  if (!FlagArgument(parser, arguments, 3, &byteMode)) return;
  // An empty sought text counts as found at the start position, even when that lies beyond the end
  // of the text.
  if (sought.empty()) return SetNumber(result, double(start));
  int64_t position = 0;
  if (byteMode || (IsAllASCII(text) && IsAllASCII(sought))) {
    if (size_t(start - 1) < text.size()) {
      BoyerMooreSearch search(sought.data(), uint32_t(sought.size()), true);
      int32_t found = search.Find(text.data() + start - 1, uint32_t(text.size() - size_t(start - 1)));
      // The search returns an offset from the start position, counted from 0, while the start
      // counts from 1, so their sum is the position in the whole text. Position stays 0 when
      // nothing is found or the start is beyond the text.
      if (found >= 0) position = start + found;
    }
  } else {
    // Letters beyond ASCII match in either case too, from whatever start: every code point
    // is upper-cased one for one, so positions stay those of the text.
    std::u32string haystack = CodePoints(text, true);
    // The sought text gets the same one-to-one upper-casing as the text, since std::search
    // compares the code points exactly.
    std::u32string needle = CodePoints(sought, true);
    if (size_t(start - 1) < haystack.size()) {
      auto begin = haystack.begin() + (start - 1);
      auto found = std::search(begin, haystack.end(),
                               std::boyer_moore_horspool_searcher(needle.begin(), needle.end()));
      if (found != haystack.end()) position = (found - haystack.begin()) + 1;
    }
  }
  SetNumber(result, double(position));
}

void Fn_Replace(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 3, 3)) return;
  std::string_view text;
  std::string_view pattern;
  std::string_view replacement;
  if (!Text(parser, arguments, 0, &text) || !Text(parser, arguments, 1, &pattern) ||
      !Text(parser, arguments, 2, &replacement)) {
    return;
  }
  // An empty pattern would match where the search stands and never move it forward, so the loop
  // below would not end. The text is returned as it is.
  if (pattern.empty()) return SetText(result, text);
  // Offsets first, so that the result is written once into a handle of its final size:
  // on large texts the cost is the fresh memory, not the search.
  std::vector<size_t> matches;
  // Matches do not overlap, as the search resumes behind each one: "aa" is found once in "aaa", at
  // 0, and the last "a" is kept.
  std::boyer_moore_horspool_searcher searcher(pattern.begin(), pattern.end());
  for (auto from = text.begin();;) {
    auto found = std::search(from, text.end(), searcher);
    if (found == text.end()) break;
    matches.push_back(size_t(found - text.begin()));
    // The search goes on behind the replaced text, so inserted text is never searched.
    from = found + std::ptrdiff_t(pattern.size());
  }
  if (matches.empty()) return SetText(result, text);
  // Each replacement adds at most the replacement's length, and the matches are fewer than
  // the text's bytes, so the sum below cannot overflow.
  size_t kept = text.size() - matches.size() * pattern.size();
  // The division tests the product before it is computed, so the multiplication to its right runs
  // only when it cannot overflow. For 10 bytes with 2 matches of 3 bytes, kept is 4, and a
  // replacement of 5 bytes makes 14.
  if (replacement.size() > kMaxTextBytes / matches.size() || !TextFits(kept + matches.size() * replacement.size()))
    return parser->Error(kErrTextTooLong);
  size_t length = kept + matches.size() * replacement.size();
  Handle out = NewHandle(Size(length + 1));
  if (out == nullptr) return parser->Error(kErrTextTooLong);
  char* write = *out;
  size_t from = 0;
  // Copies the stretch between the last match and this one, then the replacement. The copy after
  // the loop adds what follows the last match.
  for (size_t match : matches) {
    write = std::copy(text.begin() + std::ptrdiff_t(from), text.begin() + std::ptrdiff_t(match), write);
    write = std::copy(replacement.begin(), replacement.end(), write);
    from = match + pattern.size();
  }
  std::copy(text.begin() + std::ptrdiff_t(from), text.end(), write);
  KillOperand(result);
  result->kind = VTEXT;
  result->text = out;
}

void Fn_Trim(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  std::string_view text;
  if (!Text(parser, arguments, 0, &text)) return;
  // It is the presence of a second argument that widens the set from blanks to all white space;
  // its value is not looked at.
  SetText(result, TrimSet(text, arguments->Count() == 1 ? " " : kWhiteSpace));
}

// --- Conversions ---

void Fn_Unicode(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  tValue* argument = (*arguments)[0];
  if (!TextArgument(parser, argument)) return;
  // A value without any text storage is a conversion error, whereas a stored but empty text gives
  // 0 below.
  if (argument->text == nullptr || GetHandleSize(argument->text) == 0) {
    return parser->Error(kErrTypeConversion);
  }
  std::string_view text = TextOf(argument);
  if (text.empty()) return SetNumber(result, 0);
  // Only the bytes of the first character are decoded, so the cost does not grow with the length
  // of the text.
  std::u32string first = CodePoints(text.substr(0, OffsetOfCharacter(text, 1)), false);
  SetNumber(result, first.empty() ? 0 : double(first[0]));
}

void Fn_TextToNum(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  if (!NumberArgument(parser, (*arguments)[0])) return;
  CopyValueTo((*arguments)[0], result);
}

void Fn_NumToText(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  int16_t format = 1;
  bool formatGiven = arguments->Count() >= 2;
  if (formatGiven) {
    if (!NumberArgument(parser, (*arguments)[1])) return;
    format = int16_t(TruncateToInt32((*arguments)[1]->number));
  }
  tValue* number = (*arguments)[0];
  parser->ForceText(number, format);
  CopyValueTo(number, result);
  if (!formatGiven) return;
  // Lists, reports and forms line numbers up on what follows the first digit of a
  // sample in the same format.
  static Str255 hint;
  Str255 sample;
  NumberFormatter().FmtFtoP(format, 1.23456, sample);
  // The first character of the sample is dropped: a sample of "1.23" has length 4, so the hint
  // gets length 3 and is copied from sample + 2, behind the length byte and the "1", giving ".23".
  // The hint is static because gDecimalPointHint still points to it after the return, and the next
  // call with a format overwrites it.
  hint[0] = sample[0] > 0 ? uint8_t(sample[0] - 1) : 0;
  if (hint[0] > 0) std::memcpy(hint + 1, sample + 2, hint[0]);
  gDecimalPointHint = hint;
}

void Fn_Val(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  std::string_view text;
  if (!Text(parser, arguments, 0, &text)) return;
  static int nesting = 0;
  // The count is shared by all parsers, since each level of Val runs in a new CParser that could
  // not know how deep it is. The 33rd level reports the error before any parser is created.
  if (nesting >= kMaxValNesting) return parser->Error(kErrTooDeep);
  CNameTable* table = parser->nameTable;
  Str255 module;
  parser->GetModuleName(module);
  // A compiled script's own names are not the text's: it sees the root table only.
  if (module[0] != 0) {
    while (table != nullptr && table->parent != nullptr) table = table->parent;
  }
  // The text runs under the caller's gSuppressUnsafeFuncs, untouched: an unsafe function
  // inside it refuses exactly as it would in the caller's own text.
  std::string source(text);
  auto* inner = new CParser;
  inner->IParser();
  ++nesting;
  // The raise before and the lowering after must stay paired: a return between them would use up a
  // level for good, and after 32 of those Val would refuse every text.
  inner->Parse(source.c_str(), result, table);
  --nesting;
  inner->Dispose();
}

// --- Encodings ---

void Fn_HexEncode(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  std::string_view text;
  if (!Text(parser, arguments, 0, &text)) return;
  SetText(result, HexEncode(text.data(), int32_t(text.size())));
}

void Fn_HexDecode(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  std::string_view digits;
  if (!Text(parser, arguments, 0, &digits)) return;
  std::string bytes;
  bytes.reserve(digits.size() / 2 + 1);
  for (size_t i = 0; i < digits.size(); i += 2) {
    // With an odd number of digits the last one is the high half of its byte and the low half is
    // 0: "414" gives 0x41 and 0x40, the text "A@".
    int low = i + 1 < digits.size() ? HexDigitValue(digits[i + 1]) : 0;
    bytes.push_back(char(HexDigitValue(digits[i]) << 4 | low));
  }
  // The digits can spell bytes that are not UTF-8, which a text value must be, so the buffer is
  // put right in place before it becomes the result.
  ForceValidUTF8(bytes.data(), int32_t(bytes.size()));
  SetText(result, bytes);
}

void Fn_Base64Encode(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  std::string_view text;
  if (!Text(parser, arguments, 0, &text)) return;
  // The line flag counts only as a number as it stands.
  bool lines = arguments->Count() >= 2 && (*arguments)[1]->kind == VNUMBER &&
               (*arguments)[1]->number != 0;
  int32_t count = int32_t(text.size());
  SetText(result, lines ? Base64EncodeBytesWithBreaks(text.data(), count)
                        : Base64EncodeBytes(text.data(), count));
}

void Fn_Base64Decode(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  std::string_view text;
  if (!Text(parser, arguments, 0, &text)) return;
  // Line breaks are taken out first, so that text encoded with the line flag can be decoded too.
  std::string input = StripAll(std::string(text), "\r\n");
  SetText(result, Base64DecodeBytes(input.data(), int32_t(input.size())));
}
