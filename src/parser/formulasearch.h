// Searches and sorts of a selection by a formula of the expression language, or by a
// test or key function of the caller, over the records of the selection's table. They
// live here, above the database engine, because they read records through record
// objects and evaluate formulas; the engine gives them the walk, UseSubset and
// OrderByKeys, and callers reach the general search, the calculated sort and the
// progressive find as operations of the selection (CSelection::SearchGeneral, SortGeneral,
// FindByFormulaProgressive). A formula is parsed once into a tree and the tree evaluated
// per record, with functions that have side effects refused.
#pragma once

#include <cstdint>
#include <string>

#include "database/selection.h"

class CFilesystemSelection;
class CNameTable;
class CParser;
class CRecord;
class RecordFormula;
struct tFieldSchema;

// Keeps the records for which the formula gives a number other than 0, names other than
// the record's fields resolved from `context` (null: the built-ins). False, the selection
// untouched, when the formula does not parse.
bool SearchFormula(CFilesystemSelection* selection, CRecord* record, const char* formula,
                   CNameTable* context);

// The sum of a numeric formula over the selection's members, added in the selection's order
// as the evaluator would add them, each record's fields read straight from its packed
// image (a selection in another order than its records' is tabulated first, as a walk of
// it would be). False, the total untouched, when the formula is more than arithmetic over
// the record's numeric fields, the table is not packed or a record cannot be read: the
// evaluator must then run.
bool SumByNumbers(CFilesystemSelection* selection, CRecord* record, RecordFormula& compiled, double* total);

// For tests: false sends every formula search and sum through the evaluator, record object
// by record object, so that its answers can be set beside the fast paths'.
extern bool gFormulaFastPaths;

// The text of the expression over the selection's current record, its fields named bare;
// false when it does not parse or gives an error.
bool CurrentRecordText(CSelection* selection, const std::string& expression, std::string* text);

// The formula's value as a text of at most 31 bytes into `out` (a P-string); false only
// when the value is an error.
bool Calculate_Str32_fn(const char* formula, CRecord* record, void* out, CParser* parser,
                        CNameTable* names);

// Makes these the selections' SearchGeneral, SortGeneral and FindByFormulaProgressive.
void InstallFormulaSearchHooks();

// The time a calculated sort may spend loading its keys: five seconds, unless a test
// sets another.
inline constexpr uint64_t kCalculatedSortLimitNanoseconds = 5'000'000'000ull;
extern uint64_t gCalculatedSortLimitNanoseconds;
