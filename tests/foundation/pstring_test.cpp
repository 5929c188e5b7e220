// P-string helpers: the wildcard comparisons, the searches, the splitting functions and
// the cutting rules that keep every result inside a 256-byte buffer.
#include "foundation/text/pstring.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace pstring_test {
namespace {

// A P-string in a full 256-byte buffer, with a guard region behind it that must stay
// untouched: anything written past the buffer shows up there.
struct PStr {
  // The length sits in the first byte and the text follows it, so at most 255 bytes of text fit.
  // The guard must stay declared right behind this array, because an overrun is only caught if it
  // lands there.
  Str255 bytes{};
  unsigned char guard[64];

  // The guard is filled before the conversion, so an overrun by StdToP itself would show as well.
  // The text comes as a view with its own length, which lets tests put NUL bytes inside a
  // P-string.
  explicit PStr(std::string_view text = {}) {
    std::memset(guard, 0xAA, sizeof guard);
    StdToP(text, bytes);
  }
  // Lets a PStr be passed straight to the functions under test. They get the object's own buffer,
  // so the pointer is good only while the PStr lives.
  operator StringPtr() { return bytes; }
  std::string str() const { return PToStd(bytes); }
  bool GuardIntact() const {
    for (unsigned char g : guard) {
      if (g != 0xAA) return false;
    }
    return true;
  }
};

// A cut between these two bytes leaves a lone \xC3, which is how the tests tell a cut by whole
// characters from a cut by bytes.
const std::string kE = "\xC3\xA9";  // é, two bytes

// Counts pieces, not bytes: Repeat(kE, 50) is 100 bytes long. Zero or fewer times gives an empty
// string.
std::string Repeat(const std::string& piece, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += piece;
  return s;
}

// ---------------------------------------------------------------------------------------
// Comparisons

enum class Op { Match, MatchC, Comp, CompC, CompQ, NoCase, NoWild };

// Names the function in a failure message, since the cases of all the comparisons share one table.
// A new Op needs an entry here and in Compare.
const char* OpName(Op op) {
  switch (op) {
    case Op::Match: return "MatchPStrings";
    case Op::MatchC: return "MatchPCStrings";
    case Op::Comp: return "CompPStrings";
    case Op::CompC: return "CompPCStrings";
    case Op::CompQ: return "CompPStrings_Q";
    case Op::NoCase: return "strncmp_nocase";
    case Op::NoWild: return "strncmp_nowild";
  }
  return "?";
}

// Brings the comparisons to one signature, with a as the first operand. The C-string forms read b
// up to its first NUL, while the two strncmp forms get both lengths and look at no terminator.
int Compare(Op op, const std::string& a, const std::string& b) {
  // Both P-strings are built for every op, even where the raw bytes of a and b are used instead.
  PStr pa(a), pb(b);
  switch (op) {
    case Op::Match: return MatchPStrings(pa, pb);
    case Op::MatchC: return MatchPCStrings(pa, b.c_str());
    case Op::Comp: return CompPStrings(pa, pb);
    case Op::CompC: return CompPCStrings(pa, b.c_str());
    case Op::CompQ: return CompPStrings_Q(pa, pb);
    case Op::NoCase: return strncmp_nocase(a.data(), b.data(), int32_t(a.size()), int32_t(b.size()));
    case Op::NoWild: return strncmp_nowild(a.data(), b.data(), int32_t(a.size()), int32_t(b.size()));
  }
  // No case expects 99, so an op that the switch doesn't handle fails its cases instead of passing
  // as equal.
  return 99;
}

// The result is compared exactly, so a function must return -1, 0 or 1 and not just a value of the
// right sign.
struct CompareCase {
  Op op;
  std::string a, b;
  int expected;
};

// Runs one table through all the comparisons, grouped by function, because they differ in small
// ways that callers can depend on. The same pair may give different results: "a@" against "ab" is
// -1 for CompPStrings, where '@' counts only in the pattern, but 0 for strncmp_nocase, where it
// counts in either operand.
TEST(PStringCompare, WildcardRulesOfEachComparison) {
  // The byte \x80 shows the two orders: read as unsigned it is 128 and sorts after 'A' (65), so
  // Match gives 1; read as signed it is -128 and sorts before it, so CompQ gives -1. In the
  // containment cases the outer '@' signs are taken off first, so "@B@" looks for "B" and "@@@"
  // looks for a single '@'.
  const std::vector<CompareCase> cases = {
      // No wildcards; only 'a'..'z' fold.
      {Op::Match, "abc", "ABC", 0},
      {Op::Match, "a_", "aB", 1},  // '_' sorts after the folded 'B'
      {Op::Match, "", "", 0},
      {Op::Match, "", "a", -1},
      {Op::Match, "a", "", 1},
      {Op::Match, "ab", "abc", -1},
      {Op::Match, "abd", "ABC", 1},
      {Op::Match, "a@", "ab", -1},
      {Op::Match, "a?c", "abc", -1},
      {Op::Match, "a\x80", "aA", 1},  // high bytes sort after ASCII
      {Op::Match, "[", "{", -1},      // not letters: no folding
      {Op::Match, "@", "`", -1},
      {Op::Match, kE, "\xC3\x89", 1},  // é and É differ by their bytes
      {Op::MatchC, "Hello", "hELLO", 0},
      {Op::MatchC, "Hello", "Help", -1},

      // '@' in the pattern only, and the '@...@' containment test.
      {Op::Comp, "", "@abc", 0},
      {Op::Comp, "", "", 0},
      {Op::Comp, "", "a", -1},
      {Op::Comp, "x", "", 1},
      {Op::Comp, "abc", "@B@", 0},
      {Op::Comp, "xyz", "@B@", 1},
      {Op::Comp, "", "@x@", 1},      // containment comes before the empty-text rule
      {Op::Comp, "a@b", "@@@", 0},   // an inner '@' is an ordinary byte
      {Op::Comp, "ab", "@@@", 1},
      {Op::Comp, "xaBCy", "@bc@", 0},
      {Op::Comp, "Abc", "AB", 1},
      {Op::Comp, "AB", "ab@", 0},
      {Op::Comp, "A", "ab@", -1},
      {Op::Comp, "abzzz", "A@C", 0},  // nothing after the '@' is looked at
      {Op::Comp, "anything", "@abc", 0},
      {Op::Comp, "a@", "ab", -1},  // an '@' in the text is an ordinary byte
      {Op::Comp, "abc", "a?c", 1},  // '?' is no wildcard here
      {Op::CompC, "Total", "TO@", 0},
      {Op::CompC, "Total", "@ota@", 0},
      {Op::CompC, "Total", "TP@", -1},

      // '@' and '?' in either operand, bytes compared as signed.
      {Op::CompQ, "ABC", "a?c", 0},
      {Op::CompQ, "a?c", "ABC", 0},
      {Op::CompQ, "x@y", "xz", 0},
      {Op::CompQ, "xz", "x@y", 0},
      {Op::CompQ, "AB", "AB?", -1},  // '?' stands for no missing byte
      {Op::CompQ, "AB?", "AB", 1},
      {Op::CompQ, "a\x80", "aA", -1},  // high bytes sort before ASCII
      {Op::CompQ, "abc", "@B@", 0},
      {Op::CompQ, "xyz", "@B@", 1},
      {Op::CompQ, "", "@", 0},
      {Op::CompQ, "", "x", -1},
      {Op::CompQ, "@x", "", 0},
      {Op::CompQ, "x", "", 1},
      {Op::CompQ, "a", "b", -1},
      {Op::CompQ, "b", "A", 1},

      // '@' in either operand over explicit lengths.
      {Op::NoCase, "", "", 0},
      {Op::NoCase, "", "@x", 0},
      {Op::NoCase, "", "x", -1},
      {Op::NoCase, "@x", "", 0},
      {Op::NoCase, "x", "", 1},
      {Op::NoCase, "abX", "AB@", 0},
      {Op::NoCase, "a@", "ab", 0},
      {Op::NoCase, "abc", "ABD", -1},
      {Op::NoCase, "ab", "abc", -1},
      {Op::NoCase, "a?c", "abc", -1},

      // No wildcard in the walk; the empty-operand '@' rule stays.
      {Op::NoWild, "", "@x", 0},
      {Op::NoWild, "@x", "", 0},
      {Op::NoWild, "", "x", -1},
      {Op::NoWild, "a@", "ab", -1},
      {Op::NoWild, "abc", "ABC", 0},
      {Op::NoWild, "abcd", "ABC", 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Compare(c.op, c.a, c.b), c.expected) << OpName(c.op) << "('" << c.a << "', '" << c.b << "')";
  }
}

TEST(PStringCompare, ExplicitLengthsLimitTheRanges) {
  // Only "abc" and "ABC" lie inside the lengths; the differing bytes after them must not be read.
  EXPECT_EQ(strncmp_nocase("abcdef", "ABCxyz", 3, 3), 0);
  // The second range is one byte longer, "abc" against "ABCx", and the shorter text sorts first
  // when it is a prefix of the other.
  EXPECT_EQ(strncmp_nowild("abcdef", "ABCxyz", 3, 4), -1);
  // A NUL inside the range is compared like any other byte.
  EXPECT_EQ(strncmp_nowild("a\0b", "a\0c", 3, 3), -1);
  // A negative length is an empty range.
  EXPECT_EQ(strncmp_nocase("x", "y", -1, 1), -1);
  // The mirror of the case above: now the second range is empty, so the first sorts after it.
  EXPECT_EQ(strncmp_nowild("x", "y", 1, -5), 1);
}

TEST(PStringCompare, NulTerminatedOperandIsCutToWholeCharacters) {
  // 257 bytes: the conversion stops at 255, inside the é, and drops its first byte.
  std::string longText = std::string(254, 'a') + kE + "z";
  // Holds exactly the 254 bytes that should be left of longText. Had the lone \xC3 been kept, the
  // converted operand would be 255 bytes long and both comparisons would give -1.
  PStr shortText(std::string(254, 'a'));
  EXPECT_EQ(MatchPCStrings(shortText, longText.c_str()), 0);
  EXPECT_EQ(CompPCStrings(shortText, longText.c_str()), 0);
}

// ---------------------------------------------------------------------------------------
// Searching

// Every pair of texts, many alike in their first eight bytes: when their prefix keys
// differ they order the texts as MatchPStrings does, and they differ whenever the first
// eight folded bytes do.
TEST(PStringCompare, PrefixKeysAgreeWithMatchPStrings) {
  // The list mixes case pairs, texts shorter than eight bytes, texts that differ only from the
  // ninth byte on, and embedded NULs. Those need a counted string or the s suffix, since a plain
  // literal would end at the NUL.
  const std::vector<std::string> texts = {
      "", std::string(1, '\0'), "a", "A", "a"s + '\0', "a"s + '\0' + "b", "ab", "AB", "aB", "abcdefgh",
      "ABCDEFGH", "abcdefgh ", "abcdefghi", "abcdefgH0", "abcdefg", "abcdef@", "abcdef?", "_", "`", "{",
      "\x7F", "\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89", "\xC3\xA9", "z\xC3\xA9", "Z\xE2\x82\xAC",
      "Acme Supplies 0001", "ACME SUPPLIES 0002", "acme supplies 0001", "Acme Sup", "Acme Su\xC3\xA9"};
  // Each pair is tried in both orders and each text also against itself, so the order is checked
  // for symmetry as well.
  for (const std::string& x : texts)
    for (const std::string& y : texts) {
      PStr a(x), b(y);
      const uint64_t ka = MatchPrefixKey(a), kb = MatchPrefixKey(b);
      const int16_t order = MatchPStrings(a, b);
      // Only differing keys settle the order. "Acme Supplies 0001" and "ACME SUPPLIES 0002" share
      // the key of "ACME SUP", so a caller with equal keys still has to compare the whole texts.
      if (ka != kb) { EXPECT_EQ(order, ka < kb ? -1 : 1) << '"' << x << "\" \"" << y << '"'; }
      // Works out the first eight folded bytes without the function under test, to have something
      // independent to hold the keys against.
      std::string fx = x.substr(0, 8), fy = y.substr(0, 8);
      // Only 'a' to 'z' move, by 32, so 'a' (97) becomes 'A' (65). The bytes of é and É stay
      // apart, just as they do in MatchPStrings.
      for (std::string* f : {&fx, &fy})
        for (char& c : *f) c = (c >= 'a' && c <= 'z') ? char(c - 32) : c;
      // Short texts are filled up with NULs, so "a" and "a\0" count as alike here and must share a
      // key, although their lengths differ.
      fx.resize(8, '\0'), fy.resize(8, '\0');
      // Checked both ways: equal prefixes must give equal keys, and different prefixes must never
      // collide.
      EXPECT_EQ(ka == kb, fx == fy) << '"' << x << "\" \"" << y << '"';
    }
}

// Results are byte positions counted from one, with 0 for not found. An empty sought text is found
// at 1, but in an empty text even that gives 0. "@LL" in "hello" gives 1 and not 3, because a
// containment test already succeeds from the first position.
TEST(PStringSearch, FindStringInStringMatchesCaseInsensitivelyWithWildcards) {
  struct Case {
    std::string text, sought;
    int expected;
  };
  const std::vector<Case> cases = {
      {"Hello world", "WOR", 7},
      {"abc", "", 1},
      {"", "abc", 0},
      {"", "", 0},
      {"abcabc", "CA", 3},
      {"abc", "x", 0},
      {"ab", "abc", 0},
      {"abxdef", "b@e", 2},   // '@' matches anything from there on
      {"hello", "@LL", 1},    // a leading '@' makes a containment test
      {"hello", "@zz", 0},
      {std::string(255, 'q'), std::string(255, 'Q'), 1},
      {std::string(255, 'q'), std::string(254, 'q') + "r", 0},
  };
  for (const auto& c : cases) {
    PStr text(c.text), sought(c.sought);
    EXPECT_EQ(FindStringInString(text, sought), c.expected) << "'" << c.text << "' / '" << c.sought << "'";
  }
}

// Here the sought text comes first and the searched text second, the reverse of
// FindStringInString. Case counts and there are no wildcards. Since a NUL ends either operand,
// "b\0x" looks for just "b", and the "c" behind the NUL in "ab\0c" is never reached.
TEST(PStringSearch, PstrstrFindsExactBytes) {
  struct Case {
    std::string sought, text;
    int expected;
  };
  const std::vector<Case> cases = {
      {"wor", "Hello world", 7},
      {"WOR", "Hello world", 0},
      {"", "abc", 1},
      {"abc", "", 0},
      {std::string("b\0x", 3), "abc", 2},  // a NUL ends the operand
      {"c", std::string("ab\0c", 4), 0},
  };
  for (const auto& c : cases) {
    PStr sought(c.sought), text(c.text);
    EXPECT_EQ(pstrstr(sought, text), c.expected) << "'" << c.sought << "' in '" << c.text << "'";
  }
}

TEST(PStringSearch, PositionAndRPositionCountFromOne) {
  PStr s("a:b:c");
  struct Case {
    int start, expected;
  };
  // The colons stand at 2 and 4. The start position itself is searched, so starting at 2 finds 2
  // and starting at 3 finds 4. A start below 1 counts as 1, and one past the end finds nothing.
  for (const auto& c : std::vector<Case>{{1, 2}, {2, 2}, {3, 4}, {5, 0}, {6, 0}, {200, 0}, {0, 2}, {-3, 2}}) {
    EXPECT_EQ(Position(s, ':', int16_t(c.start)), c.expected) << "start " << c.start;
  }
  // The last occurrence wins, but the position is still counted from the front.
  EXPECT_EQ(RPosition(s, ':'), 4);
  EXPECT_EQ(RPosition(s, 'a'), 1);
  PStr none("abc"), empty("");
  EXPECT_EQ(RPosition(none, ':'), 0);
  EXPECT_EQ(RPosition(empty, ':'), 0);
  EXPECT_EQ(Position(empty, ':', 1), 0);
}

// The overlapping patterns test how far the search may skip: in "abaabab" the try at 0 fails on
// its fourth byte, and a skip that is too long would miss the match at 3. Offsets count bytes, so
// in the last case "CAF" and a two-byte é put the hit at 5.
TEST(PStringSearch, BoyerMooreFindsFirstOccurrence) {
  struct Case {
    std::string pattern, text;
    bool ignoreCase;
    int expected;
  };
  const std::vector<Case> cases = {
      {"WORLD", "hello world", true, 6},
      {"WORLD", "hello world", false, -1},
      {"world", "hello world", false, 6},
      {"abc", "abc", false, 0},
      {"abcd", "abc", false, -1},
      {"aab", "aaab", false, 1},
      {"abab", "abaabab", false, 3},
      {"ba", "aaaaaaab", false, -1},
      {"needle", "haystack with a needle", false, 16},
      {"NEEDLE", "needle NEEDLE", false, 7},
      {"", "abc", false, 0},
      {"x", "", false, -1},
      {"`", "@", true, -1},  // only letters fold
      {"[", "{", true, -1},
      {kE, "\xC3\x89", true, -1},  // accented letters keep their case
      {"s" + kE, "CAF" + kE + "S" + kE, true, 5},
  };
  for (const auto& c : cases) {
    // The pattern comes with its length and not as a C string, and the same object then serves
    // both forms of Find.
    BoyerMooreSearch search(c.pattern.data(), uint32_t(c.pattern.size()), c.ignoreCase);
    EXPECT_EQ(search.Find(c.text.data(), uint32_t(c.text.size())), c.expected)
        << "'" << c.pattern << "' in '" << c.text << "'" << (c.ignoreCase ? " ignoring case" : "");
    PStr text(c.text);
    // The P-string form counts from one and has 0 for not found, so an offset of 6 becomes 7 and
    // -1 becomes 0.
    EXPECT_EQ(search.Find(text), c.expected < 0 ? 0 : c.expected + 1) << "P-string '" << c.text << "'";
  }
}

// One object searches three texts in turn. Each Find must depend on the pattern alone, so the hit
// at 2 must not shift the next search, and a text shorter than the pattern gives -1.
TEST(PStringSearch, BoyerMooreSearchIsReusable) {
  const char pattern[] = "ab";
  BoyerMooreSearch search(pattern, 2, true);
  EXPECT_EQ(search.Find("xxAB", 4), 2);
  EXPECT_EQ(search.Find("ab", 2), 0);
  EXPECT_EQ(search.Find("a", 1), -1);
}

// ---------------------------------------------------------------------------------------
// Replacing

TEST(PStringReplace, ReplacesEveryOccurrenceOnceFromTheStart) {
  struct Case {
    std::string text, find, replacement;
    int start;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"&amp;amp;", "&amp;", "&", 1, "&amp;"},  // inserted text is not searched again
      {"R&amp;D &apos;x&apos;", "&apos;", "'", 1, "R&amp;D 'x'"},
      {"aaa", "a", "bb", 1, "bbbbbb"},
      {"aa", "a", "aa", 1, "aaaa"},
      {"aaa", "a", "b", 2, "abb"},
      {"aaa", "a", "b", 0, "bbb"},
      {"aaa", "a", "b", 4, "aaa"},
      {"xyzxyz", "y", "", 1, "xzxz"},
      {"abc", "B", "x", 1, "abc"},  // case-sensitive
      {"abc", "", "x", 1, "abc"},   // nothing to find
      {"", "a", "b", 1, ""},
      {"abcabc", "abc", "X", 1, "XX"},
  };
  for (const auto& c : cases) {
    PStr text(c.text), find(c.find), replacement(c.replacement);
    ReplaceStringInString(text, find, replacement, int16_t(c.start));
    EXPECT_EQ(text.str(), c.expected) << "'" << c.text << "' '" << c.find << "'->'" << c.replacement << "'";
  }
}

// The same buffer is both the text to change and the text to find, so rewriting it must not spoil
// the search. "abc" occurs in itself once and gives "x".
TEST(PStringReplace, FindMayBeTheTextItself) {
  PStr text("abc"), replacement("x");
  ReplaceStringInString(text, text, replacement, 1);
  EXPECT_EQ(text.str(), "x");
}

// ---------------------------------------------------------------------------------------
// Cutting: every operation that could grow past 255 bytes

struct CutCase {
  const char* what;
  // Gets a destination that already holds "old", fills it again where the case needs other
  // contents, and calls one operation on it.
  std::function<void(PStr&)> run;
  std::string expected;
};

TEST(PStringCut, ResultsStayWithinTheBuffer) {
  // The first byte of é is byte 255, so a cut at 255 falls inside the character and only the 254
  // letters may stay.
  const std::string twoByteAt255 = std::string(254, 'a') + kE + std::string(44, 'b');  // 300 bytes
  // The size given to CopyPStringLL includes the length byte, so size 4 leaves room for three
  // bytes: "abcdef" becomes "abc", and "ab" with é keeps only "ab", as just half of the é would
  // fit. The maximum given to CopyCtoPstr counts text bytes alone, so 3 keeps "abc".
  const std::vector<CutCase> cases = {
      {"CopyPStringLL shorter than size", [](PStr& d) { PStr s("abc"); CopyPStringLL(s, d, 10); }, "abc"},
      {"CopyPStringLL at size", [](PStr& d) { PStr s("abcdef"); CopyPStringLL(s, d, 4); }, "abc"},
      {"CopyPStringLL whole characters", [](PStr& d) { PStr s("ab" + kE); CopyPStringLL(s, d, 4); }, "ab"},
      {"CopyPStringLL size 1", [](PStr& d) { PStr s("abc"); CopyPStringLL(s, d, 1); }, ""},
      {"CopyPStringLL size 0 writes nothing", [](PStr& d) { PStr s("abc"); CopyPStringLL(s, d, 0); }, "old"},
      {"CopyCtoPstr whole characters",
       [&](PStr& d) { CopyCtoPstr(twoByteAt255.c_str(), d, 255); }, std::string(254, 'a')},
      {"CopyCtoPstr maximum above 255",
       [](PStr& d) { CopyCtoPstr(std::string(300, 'z').c_str(), d, 1000); }, std::string(255, 'z')},
      {"CopyCtoPstr maximum", [](PStr& d) { CopyCtoPstr("abcdef", d, 3); }, "abc"},
      {"CopyCtoPstr maximum 0", [](PStr& d) { CopyCtoPstr("abcdef", d, 0); }, ""},
      {"CopyCtoPstr short text", [](PStr& d) { CopyCtoPstr("ab", d, 3); }, "ab"},
      {"ConcatPStrings byte cut",
       [](PStr& d) {
         StdToP(std::string(200, 'a'), d);
         // After 200 bytes there is room for 55: 27 whole characters take 54, and the last place
         // gets a lone \xC3. This function cuts by bytes, unlike the copies above.
         PStr s(Repeat(kE, 50));
         ConcatPStrings(d, s);
       },
       std::string(200, 'a') + Repeat(kE, 27) + "\xC3"},
      {"ConcatCtoPString stops at 255",
       [](PStr& d) {
         StdToP(std::string(250, 'a'), d);
         // Nine bytes are offered and five fit, giving exactly 255.
         ConcatCtoPString(d, "bcdefghij");
       },
       std::string(250, 'a') + "bcdef"},
      {"ConcatCtoPString at full length",
       [](PStr& d) {
         StdToP(std::string(255, 'a'), d);
         ConcatCtoPString(d, "b");
       },
       std::string(255, 'a')},
      {"Pluralise 255 bytes ending in s",
       [](PStr& d) {
         // There is no room for the "es", so the word stays as it is.
         StdToP(std::string(254, 'a') + "s", d);
         Pluralise(d);
       },
       std::string(254, 'a') + "s"},
      {"Pluralise 255 bytes ending in y",
       [](PStr& d) {
         // The 'y' turns into 'i' in its own place, which needs no room, and the "es" after it is
         // dropped.
         StdToP(std::string(254, 'a') + "y", d);
         Pluralise(d);
       },
       std::string(254, 'a') + "i"},
      {"Pluralise 254 bytes ending in y",
       [](PStr& d) {
         // One byte is free, so the ending "ies" gets as far as "ie".
         StdToP(std::string(253, 'a') + "y", d);
         Pluralise(d);
       },
       std::string(253, 'a') + "ie"},
      {"Pluralise 255 bytes",
       [](PStr& d) {
         StdToP(std::string(255, 'a'), d);
         Pluralise(d);
       },
       std::string(255, 'a')},
      {"InsertPathElement past 255",
       [](PStr& d) {
         // The colon and the element take 201 bytes at the front, which leaves 54 for the old
         // path. The new element is kept whole and the end of the path is lost.
         StdToP(std::string(100, 'p'), d);
         PStr element(std::string(200, 'e'));
         InsertPathElement(element, d);
       },
       ":"s + std::string(200, 'e') + std::string(54, 'p')},
      {"InsertPathElement whole characters",
       [](PStr& d) {
         // The colon and the element take 200 bytes. Of the 55 left, 27 characters use 54, and the
         // last byte stays unused rather than hold half a character, so the result is 254 bytes
         // long.
         StdToP(Repeat(kE, 50), d);
         PStr element(std::string(199, 'e'));
         InsertPathElement(element, d);
       },
       ":"s + std::string(199, 'e') + Repeat(kE, 27)},
      {"ReplaceStringInString growing past 255",
       [](PStr& d) {
         // Each letter grows to two bytes: 127 pairs fill 254, and the next replacement is cut
         // after its first byte.
         StdToP(std::string(200, 'a'), d);
         PStr find("a"), with("ab");
         ReplaceStringInString(d, find, with, 1);
       },
       Repeat("ab", 127) + "a"},
      {"ReplaceStringInString whole characters",
       [](PStr& d) {
         // The text starts at exactly 255 bytes and grows by one. After "bb" there is room for 253
         // bytes, and 126 whole characters use 252 of them.
         StdToP("a"s + Repeat(kE, 127), d);
         PStr find("a"), with("bb");
         ReplaceStringInString(d, find, with, 1);
       },
       "bb"s + Repeat(kE, 126)},
      {"ReplaceStringInString replacement itself too long",
       [](PStr& d) {
         // Only five of the twenty replacement bytes fit behind the 250 that come before the
         // match.
         StdToP(std::string(250, 'x') + "a", d);
         PStr find("a"), with(std::string(20, 'r'));
         ReplaceStringInString(d, find, with, 1);
       },
       std::string(250, 'x') + std::string(5, 'r')},
      {"ZeroPadNum width above 255",
       [](PStr& d) { ZeroPadNum(42, d, 1000); }, std::string(253, '0') + "42"},
      {"LongToPString", [](PStr& d) { LongToPString(std::numeric_limits<int64_t>::min(), d); },
       "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    // A new destination for each case keeps them independent. The old contents show the difference
    // between a buffer that was emptied and one that was never written.
    PStr dest("old");
    c.run(dest);
    EXPECT_EQ(dest.str(), c.expected) << c.what;
    // Checked apart from the text, because the result can read correctly even though bytes behind
    // the buffer were changed.
    EXPECT_TRUE(dest.GuardIntact()) << c.what;
  }
}

TEST(PStringCut, C2PstrKeeps255Bytes) {
  std::string text(300, 'k');
  std::vector<char> buffer(text.begin(), text.end());
  // The conversion finds the length of the text by this NUL, and a vector built from a string's
  // characters doesn't include one.
  buffer.push_back('\0');
  StringPtr p = c2pstr(buffer.data());
  // The conversion works in place: the length byte needs the first position, so the text moves up
  // by one within the same buffer.
  EXPECT_EQ(p, reinterpret_cast<StringPtr>(buffer.data()));
  EXPECT_EQ(PToStd(p), std::string(255, 'k'));
}

TEST(PStringCut, ShortenFileNameInMiddleKeepsBothEnds) {
  std::string name;
  // The letters run on instead of repeating one character, so a head or tail cut one byte off
  // gives a different text.
  for (int i = 0; i < 255; ++i) name += char('A' + i % 26);
  struct Case {
    int keep;
    std::string expected;
  };
  // A keep of k leaves k - 1 bytes of the head, a '-' and the last 250 - k bytes. For 13 that is
  // 12 + 1 + 237 = 250. A keep of 0 counts as 1 and leaves no head; 400 counts as 250 and leaves
  // no tail.
  const std::vector<Case> cases = {
      {13, name.substr(0, 12) + "-" + name.substr(255 - 237)},
      {20, name.substr(0, 19) + "-" + name.substr(255 - 230)},
      {240, name.substr(0, 239) + "-" + name.substr(255 - 10)},
      {0, "-"s + name.substr(255 - 249)},  // out-of-range keeps are held to 1..250
      {400, name.substr(0, 249) + "-"},
  };
  for (const auto& c : cases) {
    PStr s(name);
    ShortenFileNameInMiddle(s, int16_t(c.keep));
    EXPECT_EQ(s.str().size(), 250u) << "keep " << c.keep;
    EXPECT_EQ(s.str(), c.expected) << "keep " << c.keep;
  }
  // A name of 250 bytes already fits and must come back without the dash.
  PStr exact(name.substr(0, 250));
  ShortenFileNameInMiddle(exact, 13);
  EXPECT_EQ(exact.str(), name.substr(0, 250));
}

// ---------------------------------------------------------------------------------------
// Fields

TEST(PStringFields, TokeniseKeepsEmptyPieces) {
  struct Case {
    std::string text, delimiters;
    std::vector<std::string> expected;
  };
  const std::vector<Case> cases = {
      {"a,,b", ",", {"a", "", "b"}},
      {"a,", ",", {"a", ""}},
      {",a", ",", {"", "a"}},
      {",", ",", {"", ""}},
      {"", ",", {}},
      {"a b;c", " ;", {"a", "b", "c"}},
      {"abc", "", {"abc"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Tokenise(c.text, c.delimiters), c.expected) << "'" << c.text << "' by '" << c.delimiters << "'";
  }
}

// A field past the end, a negative number and a field that is really empty all give an empty
// string: in "a;;c" fields 1 and 3 look the same, so the result can't tell a caller whether the
// field exists.
TEST(PStringFields, SlicePstringNumbersFieldsFromZero) {
  struct Case {
    std::string text;
    int n;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"a;;c", 0, "a"}, {"a;;c", 1, ""}, {"a;;c", 2, "c"}, {"a;;c", 3, ""},
      {"a;", 1, ""},    {"", 0, ""},     {"abc", 0, "abc"}, {"a;b", -1, ""},
      {"x;yy;zzz", 2, "zzz"},
  };
  for (const auto& c : cases) {
    PStr text(c.text);
    EXPECT_EQ(slice_pstring(text, c.n, ';'), c.expected) << "'" << c.text << "' field " << c.n;
  }
}

TEST(PStringFields, SplitStringCutsAtTheFirstSeparator) {
  struct Case {
    std::string source, before, after;
  };
  const std::vector<Case> cases = {
      {"a:b:c", "a", "b:c"}, {"abc", "abc", ""}, {"", "", ""}, {":x", "", "x"}, {"x:", "x", ""},
  };
  for (const auto& c : cases) {
    // Both results start out as "old", so a part that should be empty must really be written.
    PStr source(c.source), before("old"), after("old");
    SplitString(source, ':', before, after);
    EXPECT_EQ(before.str(), c.before) << c.source;
    EXPECT_EQ(after.str(), c.after) << c.source;
    EXPECT_EQ(source.str(), c.source) << "source kept when before is another buffer";

    // Here the first part goes into the source's own buffer. "a:b:c" must leave "a" there and
    // still give "b:c", so the rest may not be lost when the source is shortened.
    PStr inPlace(c.source), rest("old");
    SplitString(inPlace, ':', inPlace, rest);
    EXPECT_EQ(inPlace.str(), c.before) << "in place: " << c.source;
    EXPECT_EQ(rest.str(), c.after) << "in place: " << c.source;
  }
}

// The opposite overlap: the second part is written over the text it is read from, and the first
// part must still come out whole.
TEST(PStringFields, SplitStringToleratesAfterSharingTheSource) {
  PStr source("name:value"), before;
  SplitString(source, ':', before, source);
  EXPECT_EQ(before.str(), "name");
  EXPECT_EQ(source.str(), "value");
}

TEST(PStringFields, PathHelpers) {
  struct Case {
    std::string path, leaf;
  };
  // The leaf is what follows the last colon. A path that ends in a colon therefore has an empty
  // leaf, and one without a colon is its own leaf.
  for (const auto& c : std::vector<Case>{{"a:b:c", "c"}, {"a:b:", ""}, {"abc", "abc"}, {"", ""}, {":x", "x"}}) {
    PStr path(c.path), leaf("old");
    ExtractLeafName(path, leaf);
    EXPECT_EQ(leaf.str(), c.leaf) << c.path;
  }
  PStr path(":Sales:2024"), element("Reports");
  InsertPathElement(element, path);
  EXPECT_EQ(path.str(), ":Reports:Sales:2024");
  // Element and path are the same buffer here. The result is a colon, the old path as the element,
  // and the old path again, so the element must be read before the path is moved or overwritten.
  InsertPathElement(path, path);
  EXPECT_EQ(path.str(), "::Reports:Sales:2024:Reports:Sales:2024");
}

// ---------------------------------------------------------------------------------------
// Numbers

TEST(PStringNumbers, PStringToLongReadsLeadingDigits) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  struct Case {
    std::string text;
    int64_t expected;
  };
  // 9007199254740993 is 2^53 + 1, which a double would round to an even neighbour, so the value
  // has to be built in integers. 9223372036854775808 is one above kMax and must not wrap to a
  // negative number.
  const std::vector<Case> cases = {
      {"12ab", 12},
      {"-12", 0},
      {" 12", 0},
      {"", 0},
      {"007", 7},
      {"9007199254740993", 9007199254740993},  // beyond a double's exact integers
      {"9223372036854775807", kMax},
      {"9223372036854775808", kMax},  // held at the largest value
      {std::string(255, '9'), kMax},
  };
  for (const auto& c : cases) {
    PStr text(c.text);
    EXPECT_EQ(PStringToLong(text), c.expected) << "'" << c.text << "'";
  }
}

// The width covers the whole text including the sign: "-5" takes two places, so width 4 adds two
// zeros and gives "00-5". A width smaller than the text, zero or negative adds nothing, and digits
// are never cut.
TEST(PStringNumbers, ZeroPadNumPadsInFrontOfTheSign) {
  struct Case {
    int64_t n;
    int width;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {12345, 3, "12345"}, {7, 3, "007"}, {-5, 4, "00-5"}, {42, 2, "42"}, {42, 0, "42"}, {42, -1, "42"}, {0, 1, "0"},
  };
  for (const auto& c : cases) {
    PStr dest;
    ZeroPadNum(c.n, dest, int16_t(c.width));
    EXPECT_EQ(dest.str(), c.expected) << c.n << " in width " << c.width;
  }
}

// ---------------------------------------------------------------------------------------
// NUL-terminated conversions

TEST(PStringConvert, NulTerminatedConversions) {
  PStr s("abc");
  char c[300] = "x=";
  // The result is the full length of the joined C string: two bytes that were there plus three
  // added.
  EXPECT_EQ(ConcatPtoCstr(s, c), 5);
  EXPECT_STREQ(c, "x=abc");
  // Unlike the call before it, this one writes from the start of the buffer.
  CopyPtoCstr(s, c);
  EXPECT_STREQ(c, "abc");

  // The text moves down over the length byte and ends in a NUL, so from here on s can't be read as
  // a P-string until c2pstr turns it back.
  char* inPlace = p2cstr(s);
  EXPECT_EQ(inPlace, reinterpret_cast<char*>(s.bytes));
  EXPECT_STREQ(inPlace, "abc");
  EXPECT_EQ(PToStd(c2pstr(inPlace)), "abc");
}

// ---------------------------------------------------------------------------------------
// Editing

TEST(PStringEdit, PluraliseEndings) {
  struct Case {
    std::string word, plural;
  };
  // Only small letters are recognised as endings, so "BUS" gets a plain "s", and an empty word
  // becomes "s".
  for (const auto& c : std::vector<Case>{{"invoice", "invoices"}, {"bus", "buses"}, {"company", "companies"},
                                         {"BUS", "BUSs"}, {"", "s"}}) {
    PStr s(c.word);
    Pluralise(s);
    EXPECT_EQ(s.str(), c.plural) << c.word;
  }
}

TEST(PStringEdit, PStringRemoveLeading) {
  struct Case {
    int count;
    std::string expected;
  };
  // A count at or beyond the length empties the string; zero or a negative count leaves it alone.
  for (const auto& c : std::vector<Case>{{2, "cdef"}, {6, ""}, {10, ""}, {0, "abcdef"}, {-1, "abcdef"}}) {
    PStr s("abcdef");
    PStringRemoveLeading(s, int16_t(c.count));
    EXPECT_EQ(s.str(), c.expected) << c.count;
  }
}

// CleanName puts one '-' for each byte it replaces, control characters included, so the length
// changes only where trailing blanks are dropped. The bytes of é stay. A name of nothing but
// blanks ends up empty, so a caller may have to supply one.
TEST(PStringEdit, CleanNameReplacesUnsafeBytesAndTrailingBlanks) {
  PStr s("a<b>c\"d/e\\f|g[h]i'j*k$l:m\x01n\tz" + kE + "  ");
  CleanName(s);
  EXPECT_EQ(s.str(), "a-b-c-d-e-f-g-h-i-j-k-l-m-n-z" + kE);

  PStr blanks("   ");
  CleanName(blanks);
  EXPECT_EQ(blanks.str(), "");

  // CleanText puts '_' for '@' and for blanks, and a replaced byte at the end stays.
  PStr text("a@b c@");
  CleanText(text);
  EXPECT_EQ(text.str(), "a_b_c_");
}

TEST(PStringEdit, LowercaseTextAndRestoreNewlines) {
  char text[] = "AbC-Z@[";
  // Four bytes cover "AbC-", so the 'Z' behind them keeps its case. With the full length '@' and
  // '[', the neighbours of 'A' and 'Z' in ASCII, must still come through unchanged.
  LowercaseText(text, 4);
  EXPECT_STREQ(text, "abc-Z@[");
  LowercaseText(text, 7);
  EXPECT_STREQ(text, "abc-z@[");
  LowercaseText(text, -1);
  EXPECT_STREQ(text, "abc-z@[");

  // Tabs turn into carriage returns, and only within the given length: with 2, the "b" in "a\tb"
  // is left out.
  EXPECT_EQ(RestoreNewlines("a\tb\t", 4), "a\rb\r");
  EXPECT_EQ(RestoreNewlines("a\tb", 2), "a\r");
  EXPECT_EQ(RestoreNewlines("abc", 0), "");
}

TEST(PStringEdit, QuoteArgumentAndEscapePosixPathQuoteSingly) {
  EXPECT_EQ(QuoteArgument("-x"), "'-x'");
  // Nothing can be escaped inside single quotes in a POSIX shell, so the quote is closed, an
  // escaped one is added and a new one opened: it's becomes 'it'\''s'.
  EXPECT_EQ(QuoteArgument("it's"), "'it'\\''s'");
  EXPECT_EQ(QuoteArgument("say \"hi\" $HOME"), "'say \"hi\" $HOME'");
  EXPECT_EQ(QuoteArgument(""), "''");

  EXPECT_EQ(EscapePosixPath("/My Files/a(1).pdf"), "'/My Files/a(1).pdf'");
  // Unlike QuoteArgument, this leaves a path of harmless characters bare. "~/x" needs the quotes
  // because a shell would expand the tilde, and an empty path needs them to remain an argument at
  // all.
  EXPECT_EQ(EscapePosixPath("plain/path-1_2.txt"), "plain/path-1_2.txt");
  EXPECT_EQ(EscapePosixPath("~/x"), "'~/x'");
  EXPECT_EQ(EscapePosixPath(""), "''");
}

}  // namespace

}  // namespace pstring_test
