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
class CTransaction;
struct tValue;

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

// The recognisers behind it. A term is `field relation constant` on a field of a record;
// it fills the table, field, relation token and the constant's text (at most 255 bytes).
// A sequence is a left-leaning chain of at most `maxTerms` terms joined by and / or; it
// answers the count and fills the arrays, the conjunction of term i > 0 being 1 (and) or
// 2 (or), 0 for the first.
bool IsSearchTerm(CParser* parser, const tValue* node, int16_t* table, int16_t* field, int16_t* token,
                  StringPtr value);
int16_t IsSearchSequence(CParser* parser, const tValue* node, int16_t* tables, int16_t* fields,
                         int16_t* tokens, Str255* values, int16_t* conjunctions, int16_t maxTerms);
// Text, number, date or a reference to a global variable (whose value is taken).
bool IsConstValue(uint8_t kind);

// The selection relation of an expression relation token (12 to 17).
tRelop TokenToRelop(int16_t token);
bool IsRelopToken(int16_t token);
// The relation written at the start of `text`, or -1.
int16_t MatchRelop(ConstStringPtr text);

// `text` into `out`, evaluated first when it begins with "=".
void Eval(ConstStringPtr text, StringPtr out);

// A detail-line variable (CDetailField) per field of the line's table, named by the field,
// reading the given transaction; hidden and unnamed fields only in support mode.
void AddDetailFieldsToNT(CNameTable* nameTable, CRecord* detail, CTransaction* transaction);

// Selection mnemonics: 1 "*" (the whole table), 2 "**" or "*Highlight", 3 "*f" or
// "*Found", 4 "*FoundOrAll", 5 "*Movements"; 0 for any other text.
int16_t MnemonicSelType(ConstStringPtr text);
// The records a mnemonic names for a table, as a new selection the caller owns; null for
// none. The search engine fills it with the list windows' answers; the enquiries may
// replace it for "*Movements" and hand the rest on.
using tFindAnalysisContext = CSelection* (*)(int16_t table, int16_t type);
extern tFindAnalysisContext FindAnalysisContext;
CSelection* ListAnalysisContext(int16_t table, int16_t type);

// What the engine did, counted as it goes (benchmarks and tests read it): selection
// searches of the optimised path, record-by-record scans and the records they examined.
struct tSearchEngineCounts {
  int64_t indexSearches = 0;
  int64_t scans = 0;
  int64_t recordsScanned = 0;
};
extern tSearchEngineCounts gSearchEngineCounts;

// Frees the per-table search cache (the document's selections are going).
void DisposeSearchCache();

// Fills the install-time hooks the lower layers search through (the expression language's
// formula search and selection sum, the selections' cache disposal, the navigator's
// drill-downs). The program does it once at start.
void InstallSearchEngine();
