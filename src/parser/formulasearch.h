// Searches and sorts of a selection by a formula of the expression language, or by a
// test or key function of the caller, over the records of the selection's table. They
// live here, above the database engine, because they read records through record
// objects and evaluate formulas; the engine gives them the walk, UseSubset and
// OrderByKeys. A formula is parsed once into a tree and the tree evaluated per record,
// with functions that have side effects refused.
#pragma once

#include <cstdint>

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

// The time a calculated sort may spend loading its keys.
inline constexpr uint64_t kCalculatedSortLimitNanoseconds = 5'000'000'000ull;
