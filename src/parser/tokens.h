// The token codes shared by the lexer, the parser, parse trees (a node's operator is a
// token) and the script compiler, whose keyword tokens start at TOK_FIRSTKEYWORD and come
// from reserved-word identifiers of its name tables.
#pragma once

#include "parser/values.h"

enum : tToken {
  TOK_BAD = 0,  // a character the language does not know
  TOK_END = 1,  // end of text, ";" or "//"
  TOK_LPAREN = 2,
  TOK_RPAREN = 3,
  TOK_PLUS = 4,
  TOK_MINUS = 5,
  TOK_TIMES = 6,
  TOK_DIVIDE = 7,
  TOK_IDENT = 9,      // a name of a variable, constant, field or array
  TOK_CONST = 10,     // a text, number or date literal
  TOK_FUNCTION = 11,  // a name of a built-in function or script handler; a call node
  TOK_EQ = 12,
  TOK_NE = 13,
  TOK_LE = 14,
  TOK_LT = 15,
  TOK_GE = 16,
  TOK_GT = 17,
  TOK_AND = 18,
  TOK_OR = 19,
  TOK_NOT = 20,
  TOK_COMMA = 21,      // an argument link in parse trees
  TOK_NEGATE = 24,     // unary minus in parse trees
  TOK_EXACT = 25,      // "=="
  TOK_ENDSCRIPT = 26,  // made by the script compiler at the end of a script
  TOK_FIRSTKEYWORD = 27,
  TOK_DECLIDENT = 28,  // a name being declared by a script
  TOK_LBRACKET = 85,   // an array element node in parse trees
  TOK_RBRACKET = 86,
};
