// The small tokenizer with which the simple find dialog reads a search text it built back
// into its controls: words, relation operators, and quoted values whose escapes (as the
// formula literals write them) are undone.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

// Token kinds GetToken answers.
enum : int16_t {
  kTokenError = 0,    // a quoted part was not closed (alert 12 shown)
  kTokenNone = 1,     // nothing left
  kTokenQuoted = 2,   // a double-quoted text
  kTokenWord = 3,     // a word, an operator or a single-quoted date
};

// Reads the next token of `text` from `*position` (1-based; left past the token) into
// `out`, at most `length` characters. `allowSpaces` keeps blanks inside a word.
int16_t GetToken(ConstStringPtr text, StringPtr out, int16_t length, int16_t* position, bool allowSpaces);
