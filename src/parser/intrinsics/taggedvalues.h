// Tagged values: the named values that scripts and users keep in a record's TaggedText
// field, written "_tag: value; " per entry in ascending tag order. Here are the reader and
// the writer of that text and the two built-ins over them.
#pragma once

#include <string>

#include "platform/mactypes.h"

class CNameTable;
class CParser;
struct tParamList;
struct tValue;

// Empties `out` when given. Without a tag every entry becomes a text variable of `table`
// (when given), a later entry replacing an earlier one of the same tag; with a tag the
// value of the first entry of that tag (letter case ignored) goes to `out`.
void ParseTaggedValuesFromTaggedTextField(const std::string& text, CNameTable* table,
                                          ConstStringPtr tag, StringPtr out);
// The tagged text of the table's variables whose names start with "_", in its order.
std::string TaggedValuesToString(CNameTable* table);

void Fn_GetTaggedValue(CParser* parser, tParamList* arguments, tValue* result);
void Fn_SetTaggedValue(CParser* parser, tParamList* arguments, tValue* result);
