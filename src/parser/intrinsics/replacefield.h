// ReplaceField: the built-in that sets one field of every record of a search or a
// selection to an expression's value. The find-and-replace engine sits in a higher layer
// and fills gFieldReplace; until it does, the function changes nothing.
#pragma once

#include <cstdint>

#include "platform/mactypes.h"

class CParser;
class CSelection;
struct tParamList;
struct tValue;

// Sets `field` of `sel`'s records to `formula`'s value without asking or alerting;
// answers the engine's result (0 done, 30 the formula failed, ...) and the records
// changed in `count`.
using tFieldReplace = int32_t (*)(int16_t field, ConstStringPtr formula, CSelection* sel, bool related,
                                  int32_t* count);
extern tFieldReplace gFieldReplace;

// ReplaceField("Table.Field", search or selection, replacement expression) → records changed.
void Fn_ReplaceField(CParser* parser, tParamList* arguments, tValue* result);
