// Searches and sorts of a selection by a formula of the expression language, or by a
// test or key function of the caller, over the records of the selection's table. They
// live here, above the database engine, because they read records through record
// objects and evaluate formulas; the engine gives them the walk, UseSubset and
// OrderByKeys. A formula is parsed once into a tree and the tree evaluated per record,
// with functions that have side effects refused.
#pragma once

#include <cstdint>
#include <string>

#include "database/selection.h"

class CFilesystemSelection;
class CNameTable;
class CParser;
class CRecord;
struct tFieldSchema;

// Keeps the records for which the predicate holds or, without one, the formula gives a
// number other than 0; "*deletable" keeps the records their record class may delete.
// Without either nothing happens.
void SearchGeneral(CFilesystemSelection* selection, CRecord* record, bool (*predicate)(CRecord*),
                   const char* formula);

// Keeps the records for which the formula gives a number other than 0, names other than
// the record's fields resolved from `context` (null: the built-ins). False, the selection
// untouched, when the formula does not parse.
bool SearchFormula(CFilesystemSelection* selection, CRecord* record, const char* formula,
                   CNameTable* context);

// The text of the expression over the selection's current record, its fields named bare;
// false when it does not parse or gives an error.
bool CurrentRecordText(CSelection* selection, const std::string& expression, std::string* text);

// Orders the selection by a key per record: the key function writes it, or the formula's
// value is stored as the key schema's type (date, double, or a text of at most 31 bytes).
// Loading keys for longer than five seconds, or a formula error, abandons the sort and
// leaves the selection in key-0 order.
void SortGeneral(CFilesystemSelection* selection, CRecord* record, void (*key)(CRecord*, void*),
                 const tFieldSchema* keySchema, tDirection direction, const char* formula);

// The formula's value as a text of at most 31 bytes into `out` (a P-string); false only
// when the value is an error.
bool Calculate_Str32_fn(const char* formula, CRecord* record, void* out, CParser* parser,
                        CNameTable* names);

// One slice of a progressive formula search: examines the source's records from walk
// position `start` and adds those the formula selects to `target` without moving its
// current record, until `milliseconds` have passed (0: no limit). The source is of the
// target's table (the formula over each record; detail lines also see their transaction's
// qualified fields) or of its main child table (a parent is added when the formula holds
// for one of its children). Answers the next position, -1 when the source is done, -2
// after a formula error. "#fulltext1:text" finds records whose searchable text (with their
// sticky notes and, for detail lines, their transaction's) holds the text, letter case
// ignored; "#fulltext2:text" finds records of the source's own table one of whose child
// records holds it.
int32_t FindByFormulaProgressive(CFilesystemSelection* target, CSelection* source,
                                 const char* formula, int32_t start, int32_t milliseconds);

// The time a calculated sort may spend loading its keys.
inline constexpr uint64_t kCalculatedSortLimitNanoseconds = 5'000'000'000ull;
