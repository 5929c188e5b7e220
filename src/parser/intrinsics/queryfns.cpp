// Ledger and record queries. Every selection and record object made here is disposed
// before the function returns, also when it raises an error. Records are read straight
// into a detached record object's image, so one object serves a whole walk.
#include "parser/intrinsics/queryfns.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <numeric>
#include <vector>

#include "database/selection.h"
#include "foundation/core/dates.h"
#include "foundation/bytes/md5.h"
#include "foundation/text/numformat.h"
#include "foundation/core/passwords.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/ledgers/currency.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "model/transactions/refnumbers.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/nametable.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"

// Gives the text of an expression for a record of the selection. Find and SumSelection call it
// when the part after "Table." is not a field numbered 4 or above; while it is null they raise
// kErrBadEmbeddedExpression for such an expression.
tRecordExpressionText gRecordExpressionText = nullptr;
// While set, SumSelection and SumDetail answer 0 at once, before the document and the arguments
// are looked at, so even a bad call raises no error.
bool gShortCircuitSumSelection = false;
// The wait after a failed Authenticate, called through a pointer so that another wait can take the
// place of SleepMilliseconds.
void (*gAuthenticateDelay)(uint32_t milliseconds) = SleepMilliseconds;

namespace {

// GetBalance answers 0 for a budget more than this many periods past the current one; exactly 18
// ahead is still read.
constexpr int16_t kBudgetPeriodsAhead = 18;
constexpr const char* kRepeatedSearchWarning =
    "GetMovement/GetBalance called again with same search. This will make your report run "
    "more slowly than it needs to.  Use a Ledger loop.";

// The last formula given to GetBalance or GetMovement, as a length byte and its text. Both
// functions share it, so one can trigger the warning for a search the other made.
Str255 gLastLedgerSearch = {0};
uint32_t gLastLedgerSearchTime = 0;
// One count for all user names together. A successful Authenticate or ResetAuthenticateFailures
// sets it back to 0.
uint32_t gAuthenticateFailures = 0;

// A detached record of the table whose image receives the selection's current record.
template <typename Record>
Record* NewReader() {
  // The caller owns the record and ends it with an AutoDispose guard. IRecord has to run before
  // the image buffer is filled.
  auto* record = new Record;
  record->IRecord(nullptr);
  return record;
}

void LoadInto(CSelection* selection, CRecord* record) { selection->LoadRecord(record->ImageBuffer()); }

// "Table.rest": the table's number (-1 when none) and the rest, empty without a ".".
int16_t SplitTableReference(ConstStringPtr reference, std::string* rest) {
  std::string text = PToStd(reference);
  // Only the first "." separates: "A.B.C" gives table "A" and rest "B.C". Without a "." the find
  // returns npos, so substr takes the whole text as the table name.
  size_t dot = text.find('.');
  Str255 table;
  StdToP(text.substr(0, dot), table);
  *rest = dot == std::string::npos ? std::string() : text.substr(dot + 1);
  return FindFileNum(table);
}

// The field of the table named `name`; the Detail table's names carry "Detail.".
int16_t FieldOfTable(int16_t table, const std::string& name) {
  Str255 field;
  StdToP(name, field);
  return FindFieldNum(table, field);
}

// The repeated-search warning of GetBalance and GetMovement.
void NoteLedgerSearch(CParser* parser, ConstStringPtr formula) {
  // With warnings off the search is not remembered either, so the first search after they are
  // turned on is compared with an older one.
  if (!parser->warnings) return;
  uint32_t now = GetCurrentTicks();
  // The unsigned subtraction stays right when the tick counter wraps. With the last search at tick
  // 100, the same formula at 101 warns and at 102 does not.
  if (MatchPStrings(formula, gLastLedgerSearch) == 0 && now - gLastLedgerSearchTime < 2) {
    StdToP(kRepeatedSearchWarning, parser->warningText);
  }
  // The length byte is copied with the text, hence the + 1. This runs after a warning too, so each
  // further quick repeat is measured from the one before it.
  std::memcpy(gLastLedgerSearch, formula, size_t(formula[0]) + 1);
  gLastLedgerSearchTime = now;
}

// The budget letter of an optional argument: 'A', 'B' or 0 for actual figures.
bool BudgetLetter(CParser* parser, tParamList* arguments, int index, char* letter) {
  *letter = 0;
  // The index counts from 0, so index 2 is the third argument. Leaving it out is no error and
  // means actual figures.
  if (arguments->Count() <= index) return true;
  Str255 text;
  if (!PStringArg(parser, (*arguments)[index], text)) return false;
  // Only the first byte counts, and only in upper case: "Budget" gives 'B', while "b" or an empty
  // text leaves 0 and so asks for actual figures.
  if (text[0] > 0 && (text[1] == 'A' || text[1] == 'B')) *letter = char(text[1]);
  return true;
}

// Text of the field of the loaded record, by the field's print form.
std::string FieldText(CRecord* record, int16_t field) {
  Str255 text;
  // The result can be ignored because FetchReadable empties the text before it tries the field, so
  // a failure reads as an empty string.
  FetchReadable(record, field, text);
  return PToStd(text);
}

// The positions of the selection's records ordered by one field; a credential, read as
// empty, leaves them in their order.
std::vector<int32_t> SortedPositions(CSelection* selection, CRecord* reader, int16_t field,
                                     bool descending) {
  const tFieldSchema& schema = *selection->FieldSchema(field);
  int32_t count = selection->RecordsInSelection();
  size_t width = size_t(schema.length) + 1;
  // One flat buffer holds all the values: the value of position i starts at i * width. A record
  // that cannot be loaded keeps its zero bytes and is sorted by them.
  std::vector<unsigned char> values(size_t(count) * width, 0);
  for (int32_t i = 0; i < count && !IsSecretField(schema); ++i) {
    if (selection->LoadRecordAtIndex(i, reader->ImageBuffer())) {
      // The length passed is one less than the width, so a zero byte remains after each value; it
      // is capped at 255 because the parameter is one byte.
      reader->GetFieldEx(field, &values[size_t(i) * width], uint8_t(std::min<size_t>(width - 1, 255)));
    }
  }
  std::vector<int32_t> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  // Positions are sorted, not records, so the selection itself is unchanged. Descending turns the
  // comparison round instead of reversing the result, so equal values keep their selection order
  // in both directions.
  std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
    int16_t c = schm_cmp(schema, &values[size_t(a) * width], &values[size_t(b) * width], 256);
    return descending ? c > 0 : c < 0;
  });
  return order;
}

}  // namespace

// Clears the remembered formula and its time together, so the next ledger search is not taken for
// a repeat of an earlier one.
void ForgetLastLedgerSearch() {
  gLastLedgerSearch[0] = 0;
  gLastLedgerSearchTime = 0;
}

// Has two forms. "Table" alone gives the number of records the formula selects; "Table.expression"
// gives the texts of that expression joined by the delimiter, for the first `count` records in
// sort order.
void Fn_Find(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  Str255 reference;
  Str255 formula;
  if (!PStringArg(parser, (*arguments)[0], reference)) return;
  if (!PStringArg(parser, (*arguments)[1], formula)) return;
  std::string expression;
  int16_t table = SplitTableReference(reference, &expression);
  if (table < 0) return parser->Error(kErrUnknownFile);
  // Without a third argument only the first record's text is returned.
  int32_t count = 1;
  std::string delimiter = ", ";
  std::string sortField;
  if (arguments->Count() >= 3) {
    if (!NumberArgument(parser, (*arguments)[2])) return;
    count = TruncateToInt32((*arguments)[2]->number);
  }
  Str255 text;
  if (arguments->Count() >= 4) {
    if (!PStringArg(parser, (*arguments)[3], text, 32)) return;
    delimiter = PToStd(text);
  }
  if (arguments->Count() >= 5) {
    if (!PStringArg(parser, (*arguments)[4], text, 32)) return;
    sortField = PToStd(text);
  }

  CSelection* selection = NewQuerySelection(table);
  if (selection == nullptr) return parser->Error(kErrUnknownFile);
  AutoDispose selectionGuard(&selection);
  std::string all = PToStd(formula);
  // Counting every record needs no search: the file's own size is the answer.
  if (expression.empty() && all.size() == 1 && all[0] == '1') {
    return SetNumber(result, selection->FileSize());
  }
  if (!SearchSelection(parser, selection, all, parser->nameTable)) {
    return parser->Error(kErrBadSearch);
  }
  if (expression.empty()) return SetNumber(result, selection->RecordsInSelection());

  CRecord* reader = MakeNativeRecord(table);
  reader->IRecord(nullptr);
  AutoDispose readerGuard(&reader);
  std::vector<int32_t> order;
  // A trailing "-" asks for descending order and is not part of the name: "Code-" sorts by Code
  // from high to low.
  bool descending = !sortField.empty() && sortField.back() == '-';
  if (descending) sortField.pop_back();
  int16_t sortBy = sortField.empty() ? -1 : FieldOfTable(table, sortField);
  // A sort name that gives no field numbered 4 or above raises no error; the records then stay in
  // selection order.
  if (sortBy >= 4) {
    order = SortedPositions(selection, reader, sortBy, descending);
  } else {
    order.resize(size_t(selection->RecordsInSelection()));
    std::iota(order.begin(), order.end(), 0);
  }
  int16_t field = FieldOfTable(table, expression);
  std::string joined;
  bool first = true;
  // The count limits the records visited, not the texts joined. With a count of 3 and the values
  // "a", "", "c", "d" the result is "a, c". A count of 0 or less gives an empty text.
  for (size_t i = 0; i < order.size() && int64_t(i) < int64_t(count); ++i) {
    if (!selection->LoadRecordAtIndex(order[i], reader->ImageBuffer())) continue;
    std::string value;
    // A field is read from the reader's image, while an expression is handed to the hook together
    // with the selection. One failed evaluation ends the call with an error and drops the texts
    // joined so far.
    if (field >= 4) {
      value = FieldText(reader, field);
    } else if (gRecordExpressionText == nullptr ||
               !gRecordExpressionText(parser, selection, expression, &value)) {
      return parser->Error(kErrBadEmbeddedExpression);
    }
    if (value.empty()) continue;
    // The delimiter depends on a flag and not on i, because the first records may have been
    // skipped as empty.
    if (!first) joined += delimiter;
    joined += value;
    first = false;
  }
  StringToValue(joined, result);
}

void Fn_SumSelection(CParser* parser, tParamList* arguments, tValue* result) {
  if (gShortCircuitSumSelection) return SetNumber(result, 0);
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return;
  Str255 reference;
  if (!PStringArg(parser, (*arguments)[0], reference)) return;
  std::string rest;
  int16_t table = SplitTableReference(reference, &rest);
  if (table < 0) return parser->Error(kErrUnknownFile);
  // Detail's field names carry the table prefix, so for that table the whole reference is looked
  // up; for other tables it is only the part after the ".".
  int16_t field = FieldOfTable(table, table == kDetailFile ? PToStd(reference) : rest);
  // The second lookup lets a Detail field be found by its bare name when the prefixed one gave
  // nothing.
  if (field < 4) field = FieldOfTable(table, rest);

  // `selection` is what gets read, `owned` is what gets disposed. A selection passed in as an
  // argument leaves `owned` null, so the guard does not end an object that belongs to the
  // argument's value.
  CSelection* owned = nullptr;
  CSelection* selection = nullptr;
  tValue* second = (*arguments)[1];
  if (second->kind == VSELECTION) {
    selection = dynamic_cast<CSelection*>(second->selection);
    // The field number was found in `table`, so a selection over another table would be read
    // through the wrong fields.
    if (selection == nullptr || selection->FileNum() != table) return parser->Error(kErrBadSearch);
  } else {
    Str255 formula;
    if (!PStringArg(parser, second, formula)) return;
    owned = SearchedSelection(parser, table, PToStd(formula), parser->nameTable);
    if (owned == nullptr) return;
    selection = owned;
  }
  AutoDispose selectionGuard(&owned);
  // Anything but a plain field is an expression over each record, for the record layer.
  if (field < 4 && gRecordExpressionText == nullptr) return parser->Error(kErrBadEmbeddedExpression);
  CRecord* reader = MakeNativeRecord(table);
  reader->IRecord(nullptr);
  AutoDispose readerGuard(&reader);
  double total = 0;
  for (int32_t i = 0; i < selection->RecordsInSelection(); ++i) {
    if (!selection->LoadRecordAtIndex(i, reader->ImageBuffer())) continue;
    std::string value;
    if (field >= 4) {
      value = FieldText(reader, field);
    } else if (!gRecordExpressionText(parser, selection, rest, &value)) {
      return parser->Error(kErrBadEmbeddedExpression);
    }
    Str255 text;
    StdToP(value, text);
    // The sum is taken over the printed form of each value, parsed back into a number, so it adds
    // what the print form shows. Fields and expressions share this path.
    total += NumberFormatter().PtoF(text);
  }
  SetNumber(result, total);
}

// Adds an expression over detail lines. With two arguments the formula searches all the lines;
// with three, the last one selects transactions and the formula then narrows their lines.
void Fn_SumDetail(CParser* parser, tParamList* arguments, tValue* result) {
  if (gShortCircuitSumSelection) return SetNumber(result, 0);
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  Str255 expression;
  Str255 formula;
  Str255 transactionFormula = {0};
  if (!PStringArg(parser, (*arguments)[0], expression)) return;
  if (!PStringArg(parser, (*arguments)[1], formula)) return;
  bool byTransactions = arguments->Count() == 3;
  if (byTransactions && !PStringArg(parser, (*arguments)[2], transactionFormula)) return;

  CSelection* lines = NewQuerySelection(kDetailFile);
  if (lines == nullptr) return parser->Error(kErrUnknownFile);
  AutoDispose linesGuard(&lines);
  if (byTransactions) {
    CSelection* transactions =
        SearchedSelection(parser, kTransactionFile, PToStd(transactionFormula),
                          parser->nameTable);
    if (transactions == nullptr) return;
    AutoDispose transactionsGuard(&transactions);
    // The join comes first because it replaces the records of `lines`. The formula must then
    // narrow and not search, since a search would replace the joined lines with matches from the
    // whole table.
    SelectDetailsFromTransactions(transactions, lines);
    if (!NarrowSelection(parser, lines, PToStd(formula), parser->nameTable)) {
      return parser->Error(kErrBadSearch);
    }
  } else if (!SearchSelection(parser, lines, PToStd(formula), parser->nameTable)) {
    return parser->Error(kErrBadSearch);
  }
  double total = 0;
  // The engine works over the whole selection in one call and reports a bad expression by false.
  // An empty selection gives 0, not an error.
  if (gSelectionSum == nullptr ||
      !gSelectionSum(parser, lines, PToStd(expression), parser->nameTable, &total)) {
    return parser->Error(kErrBadEmbeddedExpression);
  }
  SetNumber(result, total);
}

void Fn_GetBalance(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  if (gCashMode) return parser->Error(kErrCashMode);
  Str255 formula;
  char letter = 0;
  if (!PStringArg(parser, (*arguments)[0], formula)) return;
  if (!BudgetLetter(parser, arguments, 2, &letter)) return;
  NoteLedgerSearch(parser, formula);
  // The null context means the formula cannot use names from the parser's own table; GetMovement
  // does pass that table.
  CSelection* selection = SearchedSelection(parser, kLedgerFile, PToStd(formula), nullptr);
  if (selection == nullptr) return;
  AutoDispose selectionGuard(&selection);
  // A syntax check stops here: the formula has already been searched, so a bad one has raised its
  // error, but no period is worked out and no balance is read.
  if (parser->syntaxCheck) return SetNumber(result, 0);

  bool ok = true;
  tPeriod p = tPeriod(PeriodArgument(parser, (*arguments)[1], letter != 0, &ok));
  if (!ok) return;
  // A period given as a number is pulled back to the current one before the validity test, so a
  // number too high for actual figures gives the current balance and not an error. Budgets may lie
  // ahead and are left alone.
  if (letter == 0 && (*arguments)[1]->kind != VDATE && p > gPeriods.CurrentPeriod()) {
    p = gPeriods.CurrentPeriod();
  }
  // This comes before the validity test, so a period of 0 or one before the first with balances
  // answers 0 and does not raise kErrInvalidPeriod.
  if (p < gPeriods.FirstPeriodWithBals()) return SetNumber(result, 0);
  if (letter != 0 && gPeriods.Difference(gPeriods.CurrentPeriod(), p) > kBudgetPeriodsAhead) {
    return SetNumber(result, 0);
  }
  if (!gPeriods.IsValidPeriod(p)) return parser->Error(kErrInvalidPeriod);
  // A date after the current period finds no slot with a balance in it.
  if (letter == 0 && p > gPeriods.CurrentPeriod()) p = gPeriods.CurrentPeriod();

  CLedger* ledger = NewReader<CLedger>();
  AutoDispose ledgerGuard(&ledger);
  double total = 0;
  // Adds one figure per selected account. The same ledger object is refilled for each record, so
  // nothing read from it outlasts a turn of the loop.
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    LoadInto(selection, ledger);
    total += letter != 0 ? ledger->RBudget(p, letter == 'B') : ledger->RBalance(p);
  }
  SetNumber(result, total);
}

// Adds the movements of every period from first to last, both included, over all selected
// accounts.
void Fn_GetMovement(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 3, kAnyArgumentCount)) return;
  if (gCashMode) return parser->Error(kErrCashMode);
  Str255 formula;
  char letter = 0;
  if (!PStringArg(parser, (*arguments)[0], formula)) return;
  if (!BudgetLetter(parser, arguments, 3, &letter)) return;
  NoteLedgerSearch(parser, formula);
  CSelection* selection =
      SearchedSelection(parser, kLedgerFile, PToStd(formula), parser->nameTable);
  if (selection == nullptr) return;
  AutoDispose selectionGuard(&selection);
  if (parser->syntaxCheck) return SetNumber(result, 0);

  bool ok = true;
  tPeriod first = tPeriod(PeriodArgument(parser, (*arguments)[1], letter != 0, &ok));
  if (!ok) return;
  tPeriod last = tPeriod(PeriodArgument(parser, (*arguments)[2], letter != 0, &ok));
  if (!ok) return;
  tPeriod firstWithBalances = gPeriods.FirstPeriodWithBals();
  // One end before the first period with balances makes the whole answer 0; the range is not
  // shortened to the part that has figures.
  if (first < firstWithBalances || last < firstWithBalances) return SetNumber(result, 0);
  if (!gPeriods.IsValidPeriod(first) || !gPeriods.IsValidPeriod(last)) {
    return parser->Error(kErrInvalidPeriod);
  }
  if (last < first) return SetNumber(result, 0);

  CLedger* ledger = NewReader<CLedger>();
  AutoDispose ledgerGuard(&ledger);
  tPeriod current = gPeriods.CurrentPeriod();
  double total = 0;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    LoadInto(selection, ledger);
    // Offset steps the period because the numbers are year * 100 + period and jump at a year's
    // end: in a 12-period year 2412 is followed by 2501, not 2413.
    for (tPeriod p = first; p <= last; p = gPeriods.Offset(p, 1)) {
      if (letter != 0) {
        total += ledger->RBudget(p, letter == 'B');
      } else {
        // Actual figures stop at the current period even when the range runs further, while
        // budgets go on to the last one. The break leaves only the period loop, so the next
        // account is still added.
        if (p > current) break;
        total += ledger->RActual(p);
      }
    }
  }
  SetNumber(result, total);
}

void Fn_GetOffBalance(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  Str255 formula;
  if (!PStringArg(parser, (*arguments)[0], formula)) return;
  // The mere presence of a third argument asks for the budget; its value is not read.
  bool budget = arguments->Count() >= 3;
  CSelection* selection =
      SearchedSelection(parser, kOffLedgerFile, PToStd(formula), parser->nameTable);
  if (selection == nullptr) return;
  AutoDispose selectionGuard(&selection);
  bool ok = true;
  tPeriod p = tPeriod(PeriodArgument(parser, (*arguments)[1], budget, &ok));
  if (!ok) return;
  // Numbers and dates are both limited to the current period here, before the other tests. A
  // budget period is not.
  if (!budget && p > gPeriods.CurrentPeriod()) p = gPeriods.CurrentPeriod();
  if (p < gPeriods.FirstPeriodWithBals()) return SetNumber(result, 0);
  if (!gPeriods.IsValidPeriod(p)) return parser->Error(kErrInvalidPeriod);

  COffLedger* record = NewReader<COffLedger>();
  AutoDispose recordGuard(&record);
  double total = 0;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    LoadInto(selection, record);
    total += budget ? record->RBudget(p) : record->RBalance(p);
  }
  SetNumber(result, total);
}

void Fn_AgeByPeriod(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return;
  if (!NumberArgument(parser, (*arguments)[0]) || !NumberArgument(parser, (*arguments)[1])) return;
  tPeriod first = tPeriod(int16_t(TruncateToInt32((*arguments)[0]->number)));
  tPeriod second = tPeriod(int16_t(TruncateToInt32((*arguments)[1]->number)));
  if (!gPeriods.IsValidPeriod(first) || !gPeriods.IsValidPeriod(second)) {
    return parser->Error(kErrInvalidPeriod);
  }
  int32_t age = gPeriods.Difference(second, first);
  // A 13-period year whose period 13 ends with period 12 is 12 periods long.
  if (CPeriods::PYearOf(second) > CPeriods::PYearOf(first)) {
    // The numbers of the last two periods of the first argument's year: year 24 gives 2413 and
    // 2412. The adjustment is made only when the second period falls in a later year and both
    // periods end on the same day.
    tPeriod thirteen = tPeriod(CPeriods::PYearOf(first) * 100 + 13);
    tPeriod twelve = tPeriod(CPeriods::PYearOf(first) * 100 + 12);
    if (gPeriods.NumPeriods() == 13 && gPeriods.REndDate(thirteen) == gPeriods.REndDate(twelve)) {
      age += 1;
    }
  }
  SetNumber(result, age);
}

void Fn_CurrencyConvert(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 3, kAnyArgumentCount)) return;
  if (!NumberArgument(parser, (*arguments)[0])) return;
  double amount = (*arguments)[0]->number;
  Str255 from;
  Str255 to;
  if (!PStringArg(parser, (*arguments)[1], from, 32)) return;
  if (!PStringArg(parser, (*arguments)[2], to, 32)) return;
  // Without a fourth argument the rates of the current period are used.
  tPeriod p = gPeriods.CurrentPeriod();
  if (arguments->Count() >= 4) {
    tValue* period = (*arguments)[3];
    if (period->kind == VDATE) {
      // A date's period is used as found, without the limits and the validity test that a number
      // goes through below.
      p = gPeriods.FindPeriod(period->date, false);
    } else {
      if (!NumberArgument(parser, period)) return;
      p = tPeriod(int16_t(TruncateToInt32(period->number)));
      // A number outside the range is moved to its nearer end and not refused: 0 becomes the first
      // period with balances, and a future period becomes the current one.
      p = std::clamp<tPeriod>(p, gPeriods.FirstPeriodWithBals(), gPeriods.CurrentPeriod());
      if (!gPeriods.IsValidPeriod(p)) return parser->Error(kErrInvalidPeriod);
    }
  }
  if (!IsGoodCurrency(from) || !IsGoodCurrency(to)) return parser->Error(kErrUnknownCurrency);
  // Dividing by the first rate and multiplying by the second goes through the common base of the
  // rates. With rates 2 and 3, an amount of 100 becomes 50 and then 150.
  SetNumber(result, amount / GetCurrencyRateForPeriod(from, p) * GetCurrencyRateForPeriod(to, p));
}

// Needs no open document check, unlike CurrencyConvert.
void Fn_CurrencyFormat(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  if (!NumberArgument(parser, (*arguments)[0])) return;
  Str255 code;
  if (!PStringArg(parser, (*arguments)[1], code, 32)) return;
  StringToValue(FormatCurrencySymbolic((*arguments)[0]->number, code), result);
}

void Fn_Allowed(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  if (!TextArgument(parser, (*arguments)[0])) return;
  SetNumber(result, 1);
}

// Replaces the password in place by its MD5 digest in hexadecimal, 32 characters, so the buffer
// must have room for 33 bytes however short the password is. An empty password stays empty.
void OneWayEncryptPassword(StringPtr password) {
  if (password[0] == 0) return;
  std::string digest = MD5HexDigest(password + 1, password[0]);
  password[0] = static_cast<unsigned char>(digest.size());
  std::memcpy(password + 1, digest.data(), digest.size());
}

uint32_t AuthenticateFailureDelay(uint32_t failures) {
  if (failures == 0) return 0;
  // The cap holds the wait at its longest from the sixth failure on and keeps the shift within the
  // width of the number. One failure gives shift 0 and 250 ms, three give shift 2 and 1000 ms, six
  // or more give 8000 ms.
  uint32_t shift = std::min<uint32_t>(failures - 1, 5);
  return 250u << shift;  // 250 ms doubling to 8 s
}

void ResetAuthenticateFailures() { gAuthenticateFailures = 0; }

namespace {

// The login record whose field equals the text; false when there is none.
bool FindLogin(CSelection* selection, int16_t field, ConstStringPtr text, CRecord* login) {
  // SelectEqual replaces whatever the selection held, so one selection serves several lookups in
  // turn. When several records match, the first is loaded.
  if (!SelectEqual(selection, field, text) || selection->Empty()) return false;
  selection->FirstRecord();
  LoadInto(selection, login);
  return true;
}

}  // namespace

void Fn_Authenticate(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  // The refusal is stored first, so every early return below answers 0 unless something overwrites
  // it.
  SetNumber(result, 0);
  // This asks HasDocumentContext and not RequireDocument, so without a document the answer stays
  // the number 0 instead of the text "no context", and gNoContextAnswers does not move.
  if (!HasDocumentContext()) return;
  Str255 name;
  Str255 password;
  if (!PStringArg(parser, (*arguments)[0], name, 32)) return;
  if (!PStringArg(parser, (*arguments)[1], password, 32)) return;
  // The password is put in upper case before the check, so "abc" and "ABC" are the same offer.
  UpperStringUTF8(password);
  constexpr int16_t kLoginInitials = 4, kLoginName = 5, kLoginPassword = 6;
  CSelection* logins = NewQuerySelection(kLoginFile);
  if (logins == nullptr) return;
  AutoDispose loginsGuard(&logins);
  CRecord* login = MakeNativeRecord(kLoginFile);
  login->IRecord(nullptr);
  AutoDispose loginGuard(&login);
  // The login name is tried before the initials, so a record found by name wins over another whose
  // initials are the same text. An empty name is not searched for at all.
  bool found = name[0] != 0 && (FindLogin(logins, kLoginName, name, login) ||
                                FindLogin(logins, kLoginInitials, name, login));
  Str255 stored = {0};
  // Fetch is used here because FetchReadable gives an empty text for a field that counts as a
  // credential.
  if (found) login->Fetch(kLoginPassword, stored);
  // An unknown user costs the same derivation and the same wait as a wrong password.
  static const std::string kUnknownUser = MakePasswordVerifier("unknown user", PasswordField::kLogin);
  std::string_view offered(reinterpret_cast<const char*>(password + 1), password[0]);
  std::string_view kept = found ? std::string_view(reinterpret_cast<const char*>(stored + 1), stored[0])
                                : std::string_view(kUnknownUser);
  // CheckPassword stands to the left of && so that it also runs for an unknown user; the other way
  // round it would be skipped. `found` then keeps a match with the stand-by verifier from counting
  // as a login.
  bool match = CheckPassword(offered, kept, PasswordField::kLogin) != PasswordCheck::kWrong && found;
  // `offered` is a view into this buffer, so clearing it must wait until the check is done.
  std::memset(password, 0, sizeof password);
  if (!match) {
    // The count goes up before the delay is worked out, so the first failure already waits 250 ms.
    // The wait ends before the caller gets its 0.
    gAuthenticateDelay(AuthenticateFailureDelay(++gAuthenticateFailures));
    return;
  }
  gAuthenticateFailures = 0;
  // A third argument must be text. If it is not, the answer stays 0 even though the password
  // matched and the failure count was cleared.
  if (arguments->Count() >= 3 && !TextArgument(parser, (*arguments)[2])) return;
  SetNumber(result, 1);
}

// The series of a transaction type code and the optional bank account of per-bank series.
bool ReferenceSeriesArgs(CParser* parser, tParamList* arguments, int32_t bankArgument,
                         uint16_t* series, StringPtr bank) {
  Str255 type;
  if (!PStringArg(parser, (*arguments)[0], type, 32)) return false;
  *series = Str2Type(type);
  bank[0] = 0;
  // `bankArgument` is a position counted from 0, so a count no greater than it means the bank was
  // left out; that is a success with an empty bank.
  return arguments->Count() <= bankArgument ||
         PStringArg(parser, (*arguments)[bankArgument], bank, 32);
}

// Each successful call uses up a number of the series, so calling it twice gives two references.
// TryPutBackReference is the way to offer one back.
void Fn_GetNextReference(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  uint16_t series = 0;
  Str255 bank, reference = {0};
  if (!ReferenceSeriesArgs(parser, arguments, 1, &series, bank)) return;
  NumberService::GetNextReferenceNumberAndIncrement(series, reference, bank);
  PStringToValue(reference, result);
}

void Fn_TryPutBackReference(CParser* parser, tParamList* arguments, tValue* result) {
  if (!RequireDocument(result)) return;
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  uint16_t series = 0;
  Str255 bank, reference;
  // The bank is at position 2 here, since position 1 holds the reference; in GetNextReference it
  // is at position 1.
  if (!ReferenceSeriesArgs(parser, arguments, 2, &series, bank)) return;
  if (!PStringArg(parser, (*arguments)[1], reference, 32)) return;
  SetNumber(result, NumberService::TryPutBackReferenceNumberOnServer(series, reference, bank) ? 1 : 0);
}

// Adds just these three functions to the table given; the other built-ins defined above are not
// entered here.
void InsertScriptQueryFunctions(CNameTable* table) {
  table->Insert(MakeFunction("Authenticate", Fn_Authenticate));
  table->Insert(MakeFunction("GetNextReference", Fn_GetNextReference));
  table->Insert(MakeFunction("TryPutBackReference", Fn_TryPutBackReference));
}
