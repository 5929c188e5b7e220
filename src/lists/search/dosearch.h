// The search engine: the one way the program selects a table's records by a formula. A
// formula the field indexes can answer is run as selection searches; anything else is
// evaluated record by record in slices, behind a stoppable progress window unless quiet.
// Texts beginning with "[" are relational searches (HotJoin), "=" texts are evaluated
// first, and "*..." mnemonics select an analysis context.
#pragma once

#include <cstdint>

#include "database/fssearch.h"
#include "platform/mactypes.h"

class CNameTable;
class CParser;
class CRecord;
class CSelection;

// Why the last relational search failed, for the user; emptied by every DoSearch.
extern Str255 gSearchError;
// The last search text a find dialog built, shared by both find dialogs; empty for none.
extern Str255 previous_search;
// Set by a find dialog when the user asks for the other kind of find dialog.
extern bool gSwitchFind;

// Leaves `sel` holding the records of its table (or, `within`, of those it holds) for
// which `text` holds. `related` makes the related table's fields known to the formula;
// `quiet` shows no progress window; `nameTable` is the caller's (null: the global one).
// False for a bad formula or a stopped search, `sel` then as it was.
bool DoSearch(ConstStringPtr text, CSelection* sel, bool related, bool quiet, CNameTable* nameTable,
              bool within);

// The terms of a formula the indexes can answer: the count (1 to maxTerms), -1 for a
// constant true, -2 for a constant false, 0 for neither.
int16_t IsOptimisableSearch(ConstStringPtr text, CNameTable* nameTable, int16_t* tables, int16_t* fields,
                            int16_t* tokens, Str255* values, int16_t* conjunctions, int16_t maxTerms);

// The selection relation of an expression relation token (12 to 17).
tRelop TokenToRelop(int16_t token);
bool IsRelopToken(int16_t token);
// The relation written at the start of `text`, or -1.
int16_t MatchRelop(ConstStringPtr text);

// `text` into `out`, evaluated first when it begins with "=".
void Eval(ConstStringPtr text, StringPtr out);

// Frees the per-table search cache (the document's selections are going).
void DisposeSearchCache();

// Fills the install-time hooks the lower layers search through (the expression language's
// formula search and selection sum, the selections' cache disposal, the navigator's
// drill-downs). The program does it once at start.
void InstallSearchEngine();
