// Built-ins over selections of the open document's records: building a selection value
// from a search, combining selection values, and counting the records of a selection
// value or of a table.
#pragma once

#include <cstdint>

#include "parser/values.h"

class CParser;

// The open list window of a table, as the list windows report it: false when the table has
// none open; otherwise its highlighted records and the records it shows. Installed by the
// list windows; null until then, when no list window is ever open.
extern bool (*gListWindowCounts)(int16_t table, int32_t* highlighted, int32_t* shown);

// RecordsSelected(selection) or RecordsSelected(table name, selection mnemonic).
void Fn_RecordsSelected(CParser* parser, tParamList* arguments, tValue* result);

// CreateSelection(table name, search formula, [sort], [descending]): a new selection value
// of the records the formula finds. The sort is a field of the table or, failing that, an
// expression over its records.
void Fn_CreateSelection(CParser* parser, tParamList* arguments, tValue* result);
// IntersectSelection / UnionSelection(selection, selection or search formula, [sort],
// [descending]): a new selection value; neither argument changes.
void Fn_IntersectSelection(CParser* parser, tParamList* arguments, tValue* result);
void Fn_UnionSelection(CParser* parser, tParamList* arguments, tValue* result);
