// P-string and text helpers. Every operation works in the caller's buffers: a P-string
// buffer is 256 bytes, so whatever would grow past 255 text bytes is cut there. The
// wildcard comparisons share one byte walk (CompareWalk) and differ only in the tests it
// makes at each step.
#include "foundation/text/pstring.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "foundation/text/textencoding.h"

namespace {

constexpr int kMaxPLength = 255;

const unsigned char* Text(ConstStringPtr s) { return s + 1; }

// Puts up to 255 bytes into a P-string; the bytes may lie inside the destination.
void SetP(StringPtr dest, const void* bytes, size_t length) {
  size_t n = std::min<size_t>(length, kMaxPLength);
  if (n > 0) std::memmove(dest + 1, bytes, n);  // an empty view may carry a null pointer
  dest[0] = static_cast<unsigned char>(n);
}

// Appends at most what still fits in 255 bytes; answers whether anything was left out.
bool AppendP(StringPtr dest, const void* bytes, size_t length) {
  size_t room = size_t(kMaxPLength - dest[0]);
  size_t n = std::min(length, room);
  if (n > 0) std::memmove(dest + 1 + dest[0], bytes, n);
  dest[0] = static_cast<unsigned char>(dest[0] + n);
  return n < length;
}

// What a comparison checks at each step of the walk before it compares the bytes.
struct WalkRules {
  bool atInPattern = false;  // an '@' of the second operand matches the rest
  bool atInEither = false;   // an '@' of either operand matches the rest
  bool question = false;     // a '?' of either operand matches any one byte
  bool signedBytes = false;  // bytes 128..255 sort before ASCII
};

// The shared comparison: folded bytes compared pairwise over the longer operand's length
// (an operand that has run out supplies 0), then the lengths decide.
int16_t CompareWalk(const unsigned char* a, int32_t lenA, const unsigned char* b, int32_t lenB,
                    WalkRules rules) {
  int32_t steps = std::max(lenA, lenB);
  for (int32_t i = 0; i < steps; ++i) {
    unsigned char ca = i < lenA ? a[i] : 0;
    unsigned char cb = i < lenB ? b[i] : 0;
    if (rules.atInPattern && i < lenB && cb == '@') return 0;
    if (rules.atInEither && (ca == '@' || cb == '@')) return 0;
    if (rules.question && (ca == '?' || cb == '?')) continue;
    int fa = MatchFold(ca), fb = MatchFold(cb);
    if (rules.signedBytes) fa = int8_t(fa), fb = int8_t(fb);
    if (fa != fb) return fa < fb ? -1 : 1;
  }
  return lenA == lenB ? 0 : (lenA < lenB ? -1 : 1);
}

// '@text@' (3 bytes or more) asks whether the text holds the middle bytes, any case.
bool IsContainmentPattern(const unsigned char* pattern, int32_t length) {
  return length >= 3 && pattern[0] == '@' && pattern[length - 1] == '@';
}

int16_t Containment(const unsigned char* text, int32_t lenText, const unsigned char* pattern,
                    int32_t lenPattern) {
  BoyerMooreSearch search(pattern + 1, uint32_t(lenPattern - 2), true);
  return search.Find(text, uint32_t(lenText)) >= 0 ? 0 : 1;
}

// An empty text matches an empty pattern or one that begins with '@'.
int16_t EmptyTextAgainst(const unsigned char* pattern, int32_t lenPattern) {
  return (lenPattern == 0 || pattern[0] == '@') ? 0 : -1;
}

int16_t ComparePattern(const unsigned char* text, int32_t lenText, const unsigned char* pattern,
                       int32_t lenPattern) {
  if (IsContainmentPattern(pattern, lenPattern)) return Containment(text, lenText, pattern, lenPattern);
  if (lenText == 0) return EmptyTextAgainst(pattern, lenPattern);
  return CompareWalk(text, lenText, pattern, lenPattern, {.atInPattern = true});
}

// The empty-operand rules of the two explicit-length comparisons; none when neither is empty.
std::optional<int16_t> CompareEmptyRanges(const char* a, const char* b, int32_t lenA, int32_t lenB) {
  if (lenA == 0 && lenB == 0) return 0;
  if (lenA == 0) return b[0] == '@' ? 0 : -1;
  if (lenB == 0) return a[0] == '@' ? 0 : 1;
  return std::nullopt;
}

int16_t CompareRanges(const char* a, const char* b, int32_t lenA, int32_t lenB, WalkRules rules) {
  // A negative length is an empty range.
  lenA = std::max(lenA, 0);
  lenB = std::max(lenB, 0);
  if (auto empty = CompareEmptyRanges(a, b, lenA, lenB)) return *empty;
  return CompareWalk(reinterpret_cast<const unsigned char*>(a), lenA,
                     reinterpret_cast<const unsigned char*>(b), lenB, rules);
}

}  // namespace

// Copying, joining and conversion.

void CopyPString(ConstStringPtr source, StringPtr dest) { SetP(dest, Text(source), source[0]); }

void CopyPStringLL(ConstStringPtr source, StringPtr dest, int16_t destSize) {
  if (destSize < 1) return;  // not even room for the length byte
  if (source[0] >= destSize) {
    SetP(dest, Text(source), size_t(destSize - 1));
    UTF8TruncatePartialPstr(dest);
  } else {
    SetP(dest, Text(source), source[0]);
  }
}

void ConcatPStrings(StringPtr dest, ConstStringPtr source) { AppendP(dest, Text(source), source[0]); }

void ConcatCtoPString(StringPtr dest, const char* source) {
  size_t room = size_t(kMaxPLength - dest[0]);
  AppendP(dest, source, strnlen(source, room));
}

void CopyCtoPstr(const char* source, StringPtr dest, int16_t maximum) {
  int limit = std::min<int>(maximum, 255);
  if (limit < 1) {
    dest[0] = 0;
    return;
  }
  int n = 0;
  while (n < limit && source[n] != '\0') ++n;
  std::memmove(dest + 1, source, size_t(n));
  dest[0] = static_cast<unsigned char>(n);
  if (n == limit) UTF8TruncatePartialPstr(dest);
}

void CopyPtoCstr(ConstStringPtr source, char* dest) {
  size_t n = source[0];
  std::memmove(dest, Text(source), n);
  dest[n] = '\0';
}

int32_t ConcatPtoCstr(ConstStringPtr source, char* dest) {
  size_t start = std::strlen(dest);
  CopyPtoCstr(source, dest + start);
  return int32_t(start + source[0]);
}

char* p2cstr(StringPtr s) {
  CopyPtoCstr(s, reinterpret_cast<char*>(s));
  return reinterpret_cast<char*>(s);
}

StringPtr c2pstr(char* s) {
  auto* p = reinterpret_cast<StringPtr>(s);
  SetP(p, s, strnlen(s, kMaxPLength));
  return p;
}

void LongToPString(int64_t n, StringPtr dest) {
  char digits[24];
  int length = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(n));
  SetP(dest, digits, size_t(length));
}

int64_t PStringToLong(ConstStringPtr s) {
  // Exact integer arithmetic, held at the largest value rather than wrapping.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  int64_t value = 0;
  for (int i = 1; i <= s[0] && s[i] >= '0' && s[i] <= '9'; ++i) {
    int digit = s[i] - '0';
    value = value > (kMax - digit) / 10 ? kMax : value * 10 + digit;
  }
  return value;
}

void ZeroPadNum(int64_t n, StringPtr dest, int16_t width) {
  LongToPString(n, dest);
  int target = std::min<int>(width, kMaxPLength);
  int pad = target - dest[0];
  if (pad <= 0) return;
  std::memmove(dest + 1 + pad, dest + 1, dest[0]);
  std::memset(dest + 1, '0', size_t(pad));
  dest[0] = static_cast<unsigned char>(target);
}

std::string PToStd(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

void StdToP(std::string_view text, StringPtr dest) { SetP(dest, text.data(), text.size()); }

// Comparison and search.

int16_t MatchPStrings(ConstStringPtr a, ConstStringPtr b) {
  // The walk without wildcards, in the tight loop every name-table search runs. An empty a
  // sorts first, an empty b last.
  return MatchTexts(a + 1, a[0], b + 1, b[0]);
}

uint64_t MatchPrefixKey(ConstStringPtr s) {
  // A zero past the end sorts no later than any byte, as the shorter text does.
  uint64_t key = 0;
  const int32_t n = std::min<int32_t>(s[0], 8);
  for (int32_t i = 0; i < 8; ++i) key = key << 8 | (i < n ? MatchFold(s[i + 1]) : 0);
  return key;
}

int16_t MatchPCStrings(ConstStringPtr a, const char* b) {
  Str255 pb;
  CopyCtoPstr(b, pb, kMaxPLength);
  return MatchPStrings(a, pb);
}

int16_t CompPStrings(ConstStringPtr text, ConstStringPtr pattern) {
  return ComparePattern(Text(text), text[0], Text(pattern), pattern[0]);
}

int16_t CompTextToPattern(std::string_view text, std::string_view pattern) {
  return ComparePattern(reinterpret_cast<const unsigned char*>(text.data()), int32_t(text.size()),
                        reinterpret_cast<const unsigned char*>(pattern.data()),
                        int32_t(pattern.size()));
}

int16_t CompPCStrings(ConstStringPtr text, const char* pattern) {
  Str255 pp;
  CopyCtoPstr(pattern, pp, kMaxPLength);
  return CompPStrings(text, pp);
}

int16_t CompPStrings_Q(ConstStringPtr text, ConstStringPtr pattern) {
  const unsigned char* t = Text(text);
  const unsigned char* p = Text(pattern);
  if (IsContainmentPattern(p, pattern[0])) return Containment(t, text[0], p, pattern[0]);
  if (text[0] == 0) return EmptyTextAgainst(p, pattern[0]);
  if (pattern[0] == 0) return t[0] == '@' ? 0 : 1;
  return CompareWalk(t, text[0], p, pattern[0], {.atInEither = true, .question = true, .signedBytes = true});
}

bool HoldsWildcard(ConstStringPtr text) {
  return std::memchr(Text(text), '@', text[0]) != nullptr || std::memchr(Text(text), '?', text[0]) != nullptr;
}

int16_t strncmp_nocase(const char* a, const char* b, int32_t lenA, int32_t lenB) {
  return CompareRanges(a, b, lenA, lenB, {.atInEither = true});
}

int16_t strncmp_nowild(const char* a, const char* b, int32_t lenA, int32_t lenB) {
  return CompareRanges(a, b, lenA, lenB, {});
}

int16_t FindStringInString(ConstStringPtr text, ConstStringPtr sought) {
  Str255 pattern;
  CopyPString(sought, pattern);
  ConcatCtoPString(pattern, "@");
  for (int i = 1; i <= text[0]; ++i) {
    if (ComparePattern(text + i, text[0] - i + 1, Text(pattern), pattern[0]) == 0) return int16_t(i);
  }
  return 0;
}

int16_t pstrstr(ConstStringPtr sought, ConstStringPtr text) {
  char cSought[256], cText[256];
  CopyPtoCstr(sought, cSought);
  CopyPtoCstr(text, cText);
  const char* found = std::strstr(cText, cSought);
  return found ? int16_t(found - cText + 1) : 0;
}

int16_t Position(ConstStringPtr s, unsigned char byte, int16_t start) {
  for (int i = std::max<int>(start, 1); i <= s[0]; ++i) {
    if (s[i] == byte) return int16_t(i);
  }
  return 0;
}

int16_t RPosition(ConstStringPtr s, unsigned char byte) {
  for (int i = s[0]; i >= 1; --i) {
    if (s[i] == byte) return int16_t(i);
  }
  return 0;
}

// Horspool's form of the search: one skip per byte value, taken from the text byte under
// the pattern's last position. With ignoreCase both sides are folded.
BoyerMooreSearch::BoyerMooreSearch(const void* pattern, uint32_t length, bool ignoreCase)
    : length_(length), pattern_(static_cast<const unsigned char*>(pattern)), ignoreCase_(ignoreCase) {
  std::fill(std::begin(skip_), std::end(skip_), length_);
  for (uint32_t i = 0; i + 1 < length_; ++i) {
    unsigned char c = ignoreCase_ ? MatchFold(pattern_[i]) : pattern_[i];
    skip_[c] = length_ - 1 - i;
  }
}

int32_t BoyerMooreSearch::Find(const void* text, uint32_t length) const {
  const auto* t = static_cast<const unsigned char*>(text);
  // Offsets must fit the answer.
  length = std::min<uint32_t>(length, uint32_t(std::numeric_limits<int32_t>::max()));
  if (length_ == 0) return 0;
  if (length_ > length) return -1;
  auto same = [this](unsigned char x, unsigned char y) { return ignoreCase_ ? MatchFold(x) == MatchFold(y) : x == y; };
  for (uint32_t at = 0; at <= length - length_;) {
    uint32_t i = length_;
    while (i > 0 && same(t[at + i - 1], pattern_[i - 1])) --i;
    if (i == 0) return int32_t(at);
    unsigned char last = t[at + length_ - 1];
    at += skip_[ignoreCase_ ? MatchFold(last) : last];
  }
  return -1;
}

int16_t BoyerMooreSearch::Find(ConstStringPtr text) const {
  int32_t offset = Find(Text(text), text[0]);
  return offset < 0 ? 0 : int16_t(offset + 1);
}

// Editing and fields.

void PStringRemoveLeading(StringPtr s, int16_t count) {
  if (count < 1) return;
  int n = std::min<int>(count, s[0]);
  SetP(s, s + 1 + n, size_t(s[0] - n));
}

void Pluralise(StringPtr s) {
  if (s[0] == 0) {
    AppendP(s, "s", 1);
    return;
  }
  unsigned char last = s[s[0]];
  if (last == 's') {
    AppendP(s, "es", 2);
  } else if (last == 'y') {
    --s[0];
    AppendP(s, "ies", 3);
  } else {
    AppendP(s, "s", 1);
  }
}

void CleanName(StringPtr s) {
  static constexpr char kUnsafe[] = "<>:\"/\\|[]'*$";
  for (int i = 1; i <= s[0]; ++i) {
    if (s[i] < 32 || std::strchr(kUnsafe, s[i])) s[i] = '-';
  }
  while (s[0] > 0 && s[s[0]] == ' ') --s[0];
}

void CleanText(StringPtr s) {
  for (int i = 1; i <= s[0]; ++i) {
    if (s[i] == '@' || s[i] == ' ') s[i] = '_';
  }
}

void LowercaseText(char* text, int16_t length) {
  for (int i = 0; i < length; ++i) {
    if (text[i] >= 'A' && text[i] <= 'Z') text[i] = char(text[i] | 0x20);
  }
}

std::string RestoreNewlines(const char* text, int32_t length) {
  if (length <= 0) return {};
  std::string result(text, size_t(length));
  std::replace(result.begin(), result.end(), '\t', '\r');
  return result;
}

void ReplaceStringInString(StringPtr text, ConstStringPtr find, ConstStringPtr replacement, int16_t start) {
  if (find[0] == 0) return;
  // Own copies, so that find or replacement may be the text itself.
  Str255 sought, with;
  CopyPString(find, sought);
  CopyPString(replacement, with);
  BoyerMooreSearch search(Text(sought), sought[0], false);
  const int lenFind = sought[0], lenWith = with[0];
  int from = std::max<int>(start, 1);
  while (from <= text[0]) {
    int32_t offset = search.Find(text + from, uint32_t(text[0] - from + 1));
    if (offset < 0) break;
    int at = from + offset;
    int tailFrom = at + lenFind;
    int tailLength = text[0] - tailFrom + 1;
    int tailTo = at + lenWith;
    // What would pass 255 bytes is cut, never written.
    int tailKept = std::clamp(kMaxPLength - tailTo + 1, 0, tailLength);
    int withKept = std::min(lenWith, kMaxPLength - at + 1);
    if (tailKept > 0) std::memmove(text + tailTo, text + tailFrom, size_t(tailKept));
    std::memcpy(text + at, Text(with), size_t(withKept));
    int newLength = at - 1 + withKept + tailKept;
    bool cut = newLength < at - 1 + lenWith + tailLength;
    text[0] = static_cast<unsigned char>(newLength);
    if (cut) UTF8TruncatePartialPstr(text);
    from = at + lenWith;
  }
}

void SplitString(StringPtr source, unsigned char separator, StringPtr before, StringPtr after) {
  // A copy of the source lets the outputs share its buffer in any combination.
  Str255 whole;
  CopyPString(source, whole);
  int at = Position(whole, separator, 1);
  if (at == 0) {
    after[0] = 0;
    CopyPString(whole, before);
    return;
  }
  SetP(after, whole + at + 1, size_t(whole[0] - at));
  SetP(before, Text(whole), size_t(at - 1));
}

std::string slice_pstring(ConstStringPtr text, int32_t n, unsigned char delimiter) {
  if (n < 0) return {};
  const unsigned char* p = Text(text);
  const unsigned char* end = p + text[0];
  for (int32_t field = 0; field < n; ++field) {
    p = std::find(p, end, delimiter);
    if (p == end) return {};
    ++p;
  }
  return std::string(p, std::find(p, end, delimiter));
}

std::vector<std::string> Tokenise(const std::string& text, const std::string& delimiters) {
  std::vector<std::string> pieces;
  if (text.empty()) return pieces;
  size_t from = 0;
  for (;;) {
    size_t cut = text.find_first_of(delimiters, from);
    pieces.push_back(text.substr(from, cut == std::string::npos ? std::string::npos : cut - from));
    if (cut == std::string::npos) break;
    from = cut + 1;
  }
  return pieces;
}

void ShortenFileNameInMiddle(StringPtr name, int16_t keep) {
  constexpr int kLongest = 250;
  if (name[0] <= kLongest) return;
  int k = std::clamp<int>(keep, 1, kLongest);
  int lastCount = kLongest - k;
  std::memmove(name + k + 1, name + 1 + name[0] - lastCount, size_t(lastCount));
  name[k] = '-';
  name[0] = kLongest;
}

void InsertPathElement(ConstStringPtr element, StringPtr path) {
  Str255 joined;
  joined[0] = 0;
  bool cut = AppendP(joined, ":", 1);
  cut |= AppendP(joined, Text(element), element[0]);
  cut |= AppendP(joined, Text(path), path[0]);
  CopyPString(joined, path);
  if (cut) UTF8TruncatePartialPstr(path);
}

void ExtractLeafName(ConstStringPtr path, StringPtr leaf) {
  int colon = RPosition(path, ':');
  SetP(leaf, path + 1 + colon, size_t(path[0] - colon));
}

// Inside single quotes a POSIX shell takes every byte literally; a quote itself has to
// close the quoting, stand escaped and open it again.
std::string QuoteArgument(const std::string& argument) {
  std::string quoted = "'";
  for (char c : argument) {
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += c;
  }
  quoted += '\'';
  return quoted;
}

std::string EscapePosixPath(const std::string& path) {
  auto plain = [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
           (c != '\0' && std::strchr("/._-+,:@%", c) != nullptr);
  };
  if (!path.empty() && std::all_of(path.begin(), path.end(), plain)) return path;
  return QuoteArgument(path);
}

bool ShortOfSpace() { return false; }
