// Regular expressions for scripts, entry-format checks and the bank statement reader:
// ECMAScript (Perl-style) syntax, case-sensitive. Replacement text uses '$&' for the
// match and '$1'... for groups. A pattern that does not compile, or a match that grows
// too costly (catastrophic backtracking), throws RegexError instead of running on.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

struct RegexError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// True when the whole text matches.
bool Regex_Match(const std::string& text, const std::string& pattern);

// Byte offset of the leftmost match, or -1.
int32_t Regex_Search(const std::string& text, const std::string& pattern);

// The text with every match replaced.
std::string Regex_Replace(const std::string& text, const std::string& pattern,
                          const std::string& replacement);
