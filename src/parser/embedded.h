// Embedded expressions in text: every expression between an opening and a closing
// delimiter (« and », or << and >>) is replaced by its value as text. Form texts, e-mail
// subjects and messages use them. The texts come from documents and settings, so the
// expressions run with functions that have side effects refused.
#pragma once

#include <string>
#include <string_view>

#include "platform/mactypes.h"

class CNameTable;

// The text with each embedded expression evaluated in the name table (null: the global
// one) and replaced by its value. An expression without a closing delimiter, or whose
// closing delimiter starts more than 255 bytes after the opening one, stays as typed, and
// so does the rest of the text. Results are not searched again.
std::string EvalEmbeddedExprs(std::string_view text, std::string_view open, std::string_view close,
                              CNameTable* names);
// The handle form: a new handle with the result (none for no text).
void EvalEmbeddedExprs(Handle text, Handle* result, const char* open, const char* close,
                       CNameTable* names);
// The same for a P-string, in place, with "<<" and ">>" taken for « and »; the result is
// cut to 255 bytes on a whole UTF-8 character.
void EvalEmeddedExpressionsInString(StringPtr text, CNameTable* names);
