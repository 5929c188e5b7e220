/*
 * Checks matching, searching and replacing with regular expressions on whole strings. A search
 * gives an offset counted from zero, or -1, and a pattern that can't be compiled or takes too much
 * work ends in a RegexError. Patterns are used repeatedly, so that results kept from earlier calls
 * are tested too.
 */
#include "foundation/text/regex.h"

#include <gtest/gtest.h>

#include <string>

TEST(Regex, MatchNeedsTheWholeTextWhileSearchFindsTheLeftmost) {
  EXPECT_FALSE(Regex_Match("abc", "b"));
  EXPECT_EQ(Regex_Search("abc", "b"), 1);
  EXPECT_TRUE(Regex_Match("abc", "a.c"));
  EXPECT_EQ(Regex_Search("abcabc", "c"), 2);
  EXPECT_EQ(Regex_Search("abc", "x"), -1);
  EXPECT_EQ(Regex_Search("", "^$"), 0);
  EXPECT_FALSE(Regex_Match("ABC", "abc")) << "case-sensitive";
  EXPECT_TRUE(Regex_Match("NL91ABNA0417164300", R"([A-Z]{2}\d{2}[A-Z0-9]{1,30})"));
}

TEST(Regex, ReplacementUsesTheMatchAndItsGroups) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* replacement;
    const char* result;
  } cases[] = {
      {"a1b22", R"(\d+)", "<$&>", "a<1>b<22>"},
      {"2024-03-05", R"((\d+)-(\d+)-(\d+))", "$3.$2.$1", "05.03.2024"},
      {"aaa", "a", "b", "bbb"},
      {"abc", "x", "y", "abc"},
      {"price", "p", "$$", "$rice"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Regex_Replace(c.text, c.pattern, c.replacement), c.result) << c.pattern;
}

TEST(Regex, BadPatternThrowsRegexError) {
  for (const char* pattern : {"(", "[a-", "a**", "\\"}) {
    EXPECT_THROW(Regex_Search("abc", pattern), RegexError) << pattern;
    // A failed pattern is not cached as if it had compiled.
    EXPECT_THROW(Regex_Match("abc", pattern), RegexError) << pattern;
  }
}

TEST(Regex, CatastrophicBacktrackingThrowsInsteadOfRunningOn) {
  // A million letters without a 'b': the nested repeats can split them in countless ways before
  // failing.
  std::string subject(1 << 20, 'a');
  EXPECT_THROW(Regex_Search(subject, "(a*)*b"), RegexError);
  EXPECT_THROW(Regex_Match(subject, "(a|aa)+b"), RegexError);
}

TEST(Regex, ManyPatternsOverflowingTheCacheStillWork) {
  // The second round asks again for patterns that may have been dropped meanwhile. The digits
  // start at 1, behind the 'x'.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 100; ++i) {
      std::string digits = std::to_string(i);
      ASSERT_EQ(Regex_Search("x" + digits, digits + "$"), 1) << digits;
    }
}
