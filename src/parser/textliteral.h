// Texts from users and documents spliced into formulas go in as literals the lexer reads
// back whole: the writer lives with the lexer (lexer.cpp), which reads them.
#pragma once

#include <string>
#include <string_view>

// The text as a literal that the lexer reads back as that text, between double quotes or
// the other quoting mark, the grave accent (that mark, backslashes and line breaks
// escaped); empty for a text no literal holds (one with a NUL).
std::string TextLiteral(std::string_view text, char quote = '"');
