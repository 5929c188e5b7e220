// What the built-ins that read the open document share: the test that a document is open
// and through its start-up steps (otherwise they answer "no context"), the document's
// cash-mode flag, the making of a selection over a table, and the search that selects its
// records by a formula. A formula of the form `Field = value` on one field is answered
// here, through the field's index when it has one; any other formula goes to the search
// engine of the list windows, which installs itself in gFormulaSearch.
#pragma once

#include <cstdint>
#include <string>

#include "platform/mactypes.h"

class CNameTable;
class CParser;
class CRecord;
class CSelection;
struct tParamList;
struct tValue;

// Error numbers of the query built-ins.
inline constexpr int16_t kErrUnknownIdentifier = 9;
inline constexpr int16_t kErrDateRequired = 14;
inline constexpr int16_t kErrBadSearch = 21;
inline constexpr int16_t kErrCashMode = 25;
inline constexpr int16_t kErrUnknownCurrency = 27;
inline constexpr int16_t kErrInvalidPeriod = 28;
inline constexpr int16_t kErrUnknownFile = 29;
inline constexpr int16_t kErrBadEmbeddedExpression = 30;

// Set by the document layer once an open document's start-up steps are done (its
// open-state marker reads 'open'); cleared when it closes.
extern bool gDocumentStartedUp;
// Whether the open document keeps its books in cash mode.
extern bool gCashMode;

// A document is open (gIFS) and through its start-up steps.
bool HasDocumentContext();
// False after making the result the text "no context" when there is no document context.
bool RequireDocument(tValue* result);
// How many times a query answered "no context": a caller that evaluates a whole formula
// (the application's Eval event) tells such an answer from a value.
extern int gNoContextAnswers;

// A new selection of the open document's table, none of its records selected yet (a
// search selects them); null when there is no document or no such table. End it with
// Dispose.
CSelection* NewQuerySelection(int16_t table);

// The search engine for formulas this module does not answer itself: selects in
// `selection` the records for which the formula holds, names resolved from `context`
// (null: the table's fields and the root names only). False for a bad formula.
using tFormulaSearch = bool (*)(CParser* parser, CSelection* selection, const std::string& formula,
                                CNameTable* context);
extern tFormulaSearch gFormulaSearch;

// Replaces the selection's records by those for which the formula holds. "1" selects
// every record; `Field = value` (also "==") with a field of the table selects the records
// whose field equals the value, by the field's index when it has one. False for a formula
// that is bad or that needs a search engine none has installed.
bool SearchSelection(CParser* parser, CSelection* selection, const std::string& formula,
                     CNameTable* context);

// A new selection of the table holding the records SearchSelection finds; null after
// raising error 29 (no such table) or 21 (a bad formula), nothing left behind.
CSelection* SearchedSelection(CParser* parser, int16_t table, const std::string& formula,
                              CNameTable* context);

// As SearchSelection, but keeps only those of the selection's records for which the
// formula holds.
bool NarrowSelection(CParser* parser, CSelection* selection, const std::string& formula,
                     CNameTable* context);

// Replaces the detail selection's records by the lines of the selected transactions,
// found through the lines' ParentSeq index.
void SelectDetailsFromTransactions(CSelection* transactions, CSelection* details);

// The engine that adds an expression's numeric value over a selection's records, names
// resolved from the record's bare fields (with Detail.Tax1Amt and Detail.Tax2Amt for
// detail lines), then from `context`. False when the expression does not parse or an
// evaluation fails; an empty selection sums to 0.
using tSelectionSum = bool (*)(CParser* parser, CSelection* selection, const std::string& expression,
                               CNameTable* context, double* total);
extern tSelectionSum gSelectionSum;

// Replaces the selection's records by those whose field (1 or above) equals the value read
// from `text` by the field's type (a text may hold "@" patterns); through the field's index
// when it has one. A credential compares as empty: all records or none. False when the
// text is no value of the field.
bool SelectEqual(CSelection* selection, int16_t field, ConstStringPtr text);

// The print form of the loaded record's field into `text`; empty for a credential. The
// number may come from a document's column texts: false, with the empty text, for one
// that names no field of the table.
bool FetchReadable(CRecord* record, int16_t field, StringPtr text);

// Text of an argument cut to `limit` bytes (at most 255) on a whole UTF-8 character.
bool PStringArg(CParser* parser, tValue* argument, StringPtr out, int limit = 255);
// A period argument: a date value becomes FindPeriod's (or DateToBudPer's for a budget)
// period; a number is truncated to 16 bits.
int16_t PeriodArgument(CParser* parser, tValue* argument, bool budget, bool* ok);
