// P-strings (a length byte and up to 255 bytes of UTF-8 text) and the text helpers of
// the older half of the program: copying with its cutting rules, the case-folding
// comparisons with the "@" and "?" wildcards, searching, splitting and small editing
// helpers. Nothing here allocates a P-string or reports an error; lengths and
// positions count bytes, positions in a P-string from 1 (0: not found).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/mactypes.h"

// Copying, joining and conversion.
void CopyPString(ConstStringPtr source, StringPtr dest);
void CopyPStringLL(ConstStringPtr source, StringPtr dest, int16_t destSize);
void ConcatPStrings(StringPtr dest, ConstStringPtr source);
void ConcatCtoPString(StringPtr dest, const char* source);
void CopyCtoPstr(const char* source, StringPtr dest, int16_t maximum);
void CopyPtoCstr(ConstStringPtr source, char* dest);
int32_t ConcatPtoCstr(ConstStringPtr source, char* dest);
char* p2cstr(StringPtr s);
StringPtr c2pstr(char* s);
void LongToPString(int64_t n, StringPtr dest);
int64_t PStringToLong(ConstStringPtr s);
void ZeroPadNum(int64_t n, StringPtr dest, int16_t width);

// Bridges to standard strings (byte cut at 255).
std::string PToStd(ConstStringPtr s);
void StdToP(std::string_view text, StringPtr dest);

// Comparison (-1, 0, +1; ASCII letters folded) and search. MatchFold: a byte as the
// comparisons fold it.
inline unsigned char MatchFold(unsigned char c) {
  if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c & ~0x20);
  return c;
}
int16_t MatchPStrings(ConstStringPtr a, ConstStringPtr b);
// MatchPStrings of two texts given as their bytes and lengths, inline for the loops that
// compare one text with many (an index page's binary search).
inline int16_t MatchTexts(const unsigned char* a, int32_t lengthA, const unsigned char* b, int32_t lengthB) {
  // Past the shorter text a byte meets the 0 it is padded with, never sorting below it, so
  // the lengths decide there.
  const int32_t common = lengthA < lengthB ? lengthA : lengthB;
  for (int32_t i = 0; i < common; ++i) {
    unsigned char x = a[i], y = b[i];
    if (x == y) continue;
    x = MatchFold(x);
    y = MatchFold(y);
    if (x != y) return x < y ? -1 : 1;
  }
  return lengthA == lengthB ? 0 : (lengthA < lengthB ? -1 : 1);
}
// The first eight bytes of the text folded as MatchPStrings folds them, the first byte
// highest and zeros past the end: when two texts' keys differ they order the texts as
// MatchPStrings does; equal keys leave the order to it. Sorts compare keys first.
uint64_t MatchPrefixKey(ConstStringPtr s);
int16_t MatchPCStrings(ConstStringPtr a, const char* b);
int16_t CompPStrings(ConstStringPtr text, ConstStringPtr pattern);
int16_t CompPCStrings(ConstStringPtr text, const char* pattern);
int16_t CompPStrings_Q(ConstStringPtr text, ConstStringPtr pattern);
// Whether the text holds "@" or "?", so that as the pattern of a comparison above it would
// match texts other than itself.
bool HoldsWildcard(ConstStringPtr text);

// CompPStrings over texts of any length.
int16_t CompTextToPattern(std::string_view text, std::string_view pattern);
int16_t strncmp_nocase(const char* a, const char* b, int32_t lenA, int32_t lenB);
int16_t strncmp_nowild(const char* a, const char* b, int32_t lenA, int32_t lenB);
int16_t FindStringInString(ConstStringPtr text, ConstStringPtr sought);
int16_t pstrstr(ConstStringPtr sought, ConstStringPtr text);
int16_t Position(ConstStringPtr s, unsigned char byte, int16_t start);
int16_t RPosition(ConstStringPtr s, unsigned char byte);

// A prepared Boyer-Moore search for one pattern; the pattern bytes are not copied and
// must outlive the search.
class BoyerMooreSearch {
 public:
  BoyerMooreSearch(const void* pattern, uint32_t length, bool ignoreCase);
  int32_t Find(const void* text, uint32_t length) const;  // offset from 0, or -1
  int16_t Find(ConstStringPtr text) const;                // position from 1, or 0

 private:
  uint32_t skip_[256];
  uint32_t length_;
  const unsigned char* pattern_;
  bool ignoreCase_;
};

// Editing and fields.
void PStringRemoveLeading(StringPtr s, int16_t count);
void Pluralise(StringPtr s);
void CleanName(StringPtr s);
void CleanText(StringPtr s);
void LowercaseText(char* text, int16_t length);
std::string RestoreNewlines(const char* text, int32_t length);
void ReplaceStringInString(StringPtr text, ConstStringPtr find, ConstStringPtr replacement,
                           int16_t start);
// before may be the source itself; after must not be.
void SplitString(StringPtr source, unsigned char separator, StringPtr before, StringPtr after);
std::string slice_pstring(ConstStringPtr text, int32_t n, unsigned char delimiter);
std::vector<std::string> Tokenise(const std::string& text, const std::string& delimiters);
void ShortenFileNameInMiddle(StringPtr name, int16_t keep);
void InsertPathElement(ConstStringPtr element, StringPtr path);
void ExtractLeafName(ConstStringPtr path, StringPtr leaf);

// Text that a POSIX shell reads back as exactly the argument: single-quoted, a quote
// written '\''. EscapePosixPath leaves a path of plain characters (letters, digits and
// / . _ - + , : @ %) as it is and quotes any other. For command lines a user writes; the
// program itself starts other programs with an argument vector.
std::string QuoteArgument(const std::string& argument);
std::string EscapePosixPath(const std::string& path);

bool ShortOfSpace();
