// Built-ins over selections of the open document's records: counting the records of a
// selection value or of a table.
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
