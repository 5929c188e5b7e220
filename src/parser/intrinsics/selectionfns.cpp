// Selection values: built from a search of a table, combined with another selection or a
// search, each optionally sorted by a field or by an expression; and counting records:
// the records of a selection value, or of a table as its open list window shows them
// (highlighted, else all it shows) or, without one, the whole table.
//
// A selection made here belongs to the value that carries it out; when the function
// fails after making one, it is disposed before the error is raised.
#include "parser/intrinsics/selectionfns.h"

#include <cstring>
#include <string>
#include <string_view>

#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "parser/evaluator.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordformula.h"

bool (*gListWindowCounts)(int16_t table, int32_t* highlighted, int32_t* shown) = nullptr;

namespace {

constexpr size_t kMaxNameBytes = 31;

// The tables that have list windows of their own: Account, Department, Transaction, Name,
// Product, Job and JobSheet.
constexpr int16_t kListedTables[] = {0, 3, 5, 10, 13, 15, 18};

enum class Mnemonic { kNone, kWholeFile, kHighlighted, kFound, kFoundOrAll, kMovements };

bool SameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
    if ((x >= 'A' && x <= 'Z' ? x + 32 : x) != (y >= 'A' && y <= 'Z' ? y + 32 : y)) return false;
  }
  return true;
}

Mnemonic MnemonicKind(std::string_view text) {
  if (text == "*") return Mnemonic::kWholeFile;
  if (text == "**" || SameText(text, "*Highlight")) return Mnemonic::kHighlighted;
  if (SameText(text, "*f") || SameText(text, "*Found")) return Mnemonic::kFound;
  if (SameText(text, "*FoundOrAll")) return Mnemonic::kFoundOrAll;
  if (SameText(text, "*Movements")) return Mnemonic::kMovements;
  return Mnemonic::kNone;
}

int32_t RecordsInTable(int16_t table) {
  CSelection* all = CSelection::New(table, "");
  int32_t count = all->FileSize();
  all->Dispose();
  return count;
}

}  // namespace

void Fn_RecordsSelected(CParser* parser, tParamList* arguments, tValue* result) {
  if (RefuseUnsafeCall(parser)) return;
  if (arguments->Count() < 2) {
    tValue* only = arguments->Count() == 1 ? (*arguments)[0] : nullptr;
    auto* selection = only != nullptr && only->kind == VSELECTION
                          ? dynamic_cast<CSelection*>(only->selection)
                          : nullptr;
    if (selection == nullptr) return parser->Error(kErrWrongArgumentCount);
    return SetNumber(result, selection->RecordsInSelection());
  }
  tValue* tableName = (*arguments)[0];
  tValue* mnemonicText = (*arguments)[1];
  if (!TextArgument(parser, tableName) || !TextArgument(parser, mnemonicText)) return;
  Str255 name;
  StdToP(CutOnCharacter(TextOf(tableName), kMaxNameBytes), name);
  int16_t table = FindFileNum(name);
  if (table < 0) return SetNumber(result, -1);
  std::string_view mnemonic = CutOnCharacter(TextOf(mnemonicText), kMaxNameBytes);
  Mnemonic kind = MnemonicKind(mnemonic);

  int32_t highlighted = 0, shown = 0;
  bool windowOpen = gListWindowCounts != nullptr && gListWindowCounts(table, &highlighted, &shown);
  if (windowOpen && !mnemonic.empty() && mnemonic.front() == '*') {
    return SetNumber(result, highlighted == 0 && kind != Mnemonic::kHighlighted ? shown
                                                                                : highlighted);
  }
  if (!windowOpen && kind == Mnemonic::kHighlighted) return SetNumber(result, 0);
  bool listed = false;
  for (int16_t t : kListedTables) listed = listed || t == table;
  if (!listed || gIFS == nullptr) return SetNumber(result, -1);
  SetNumber(result, RecordsInTable(table));
}

namespace {

constexpr int16_t kErrCannotAdd = 12;  // "Can't add these values": selections of two tables
// A calculated sort keeps at most this much of a text key, its length byte included.
constexpr uint16_t kTextKeyBytes = 32;

// The optional sort arguments, read before any selection is made so that a bad argument
// leaves nothing behind.
struct SortRequest {
  std::string text;  // empty: no sort
  tDirection direction = kAscending;
};

bool ReadSortArguments(CParser* parser, tParamList* arguments, SortRequest* sort) {
  if (arguments->Count() >= 3) {
    Str255 text;
    if (!PStringArg(parser, (*arguments)[2], text)) return false;
    sort->text = PToStd(text);
  }
  if (arguments->Count() >= 4) {
    tValue* descending = (*arguments)[3];
    if (!NumberArgument(parser, descending)) return false;
    if (int8_t(TruncateToInt32(descending->number)) != 0) sort->direction = kDescending;
  }
  return true;
}

// The key type a calculated sort stores: the kind of the expression's value for the
// selection's first record. False, after logging, when the expression does not give one.
bool CalculatedKeySchema(CParser* parser, CSelection* selection, CRecord* record,
                         const std::string& expression, tFieldSchema* key) {
  selection->FirstRecord();
  selection->LoadRecord(record->ImageBuffer());
  RecordFormula probe(record, nullptr, parser->nameTable);
  tValue value;
  if (probe.Parse(expression.c_str())) probe.Evaluate(&value);
  bool ok = probe.Parsed() && value.kind != VERROR;
  if (value.kind == VDATE) {
    key->type = kDate;
    key->length = sizeof(uint32_t);
  } else if (value.kind == VNUMBER || value.kind == VINT) {
    key->type = kDouble;
    key->length = sizeof(double);
  } else {
    key->type = kString;
    key->length = kTextKeyBytes;
  }
  KillOperand(&value);
  if (!ok) ConsoleOutput("[ERROR] error in column calc - not sorting");
  return ok;
}

// A sort text that names a field of the table sorts by that field (a credential, read as
// empty, leaves the order as it is); any other text is an expression whose value for each
// record orders the records.
void ApplySort(CParser* parser, CSelection* selection, const SortRequest& sort) {
  if (sort.text.empty() || selection == nullptr) return;
  Str255 name;
  StdToP(sort.text, name);
  int16_t field = FindFieldNum(selection->FileNum(), name);
  if (field >= 0) {
    if (!IsSecretField(selection->FileNum(), field)) selection->VSortByField(1, &field, &sort.direction);
    return;
  }
  if (selection->Empty()) return;
  CRecord* record = MakeNativeRecord(selection->FileNum());
  if (record == nullptr) return;
  record->IRecord(nullptr);
  AutoDispose recordGuard(&record);
  tFieldSchema key;
  if (!CalculatedKeySchema(parser, selection, record, sort.text, &key)) return;
  selection->SortGeneral(record, nullptr, &key, sort.direction, sort.text.c_str());
}

// The checks every selection builder makes first: unsafe calls, the open document and at
// least two arguments.
bool MayBuildSelection(CParser* parser, tParamList* arguments) {
  if (RefuseUnsafeCall(parser)) return false;
  if (!HasDocumentContext()) {
    parser->Error(kErrNoDocument);
    return false;
  }
  return CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount);
}

CSelection* SelectionOf(const tValue* value) {
  return value->kind == VSELECTION ? dynamic_cast<CSelection*>(value->selection) : nullptr;
}

// Hands the selection over to the result.
void SetSelection(tValue* result, CSelection* selection) {
  KillOperand(result);
  result->kind = VSELECTION;
  result->selection = selection;
}

void CombineSelections(CParser* parser, tParamList* arguments, tValue* result, bool intersect) {
  if (!MayBuildSelection(parser, arguments)) return;
  tValue* firstArgument = (*arguments)[0];
  if (firstArgument->kind == VERROR) return parser->Error(firstArgument->error);
  CSelection* first = SelectionOf(firstArgument);
  if (first == nullptr) return parser->Error(kErrTypeConversion);
  tValue* secondArgument = (*arguments)[1];
  CSelection* second = SelectionOf(secondArgument);
  std::string formula;
  if (second != nullptr) {
    if (second->FileNum() != first->FileNum()) return parser->Error(kErrCannotAdd);
  } else {
    if (!TextArgument(parser, secondArgument)) return;
    formula = std::string(TextOf(secondArgument));
  }
  SortRequest sort;
  if (!ReadSortArguments(parser, arguments, &sort)) return;

  CSelection* combined = NewQuerySelection(first->FileNum());
  if (combined == nullptr) return parser->Error(kErrUnknownFile);
  AutoDispose combinedGuard(&combined);
  combined->UseSelection(first, false);
  CSelection* found = nullptr;
  AutoDispose foundGuard(&found);
  if (second == nullptr) {
    found = SearchedSelection(parser, first->FileNum(), formula, parser->nameTable);
    if (found == nullptr) return;
    second = found;
  }
  if (intersect) {
    combined->Intersect(second);
  } else {
    combined->Union(second);
  }
  ApplySort(parser, combined, sort);
  SetSelection(result, combined);
  combined = nullptr;
}

}  // namespace

void Fn_CreateSelection(CParser* parser, tParamList* arguments, tValue* result) {
  if (!MayBuildSelection(parser, arguments)) return;
  Str255 tableName;
  if (!PStringArg(parser, (*arguments)[0], tableName, 32)) return;
  if (!TextArgument(parser, (*arguments)[1])) return;
  // The formula is taken whole: a cut one could be a different search.
  std::string formula(TextOf((*arguments)[1]));
  SortRequest sort;
  if (!ReadSortArguments(parser, arguments, &sort)) return;
  int16_t table = FindFileNum(tableName);
  if (table < 0) return parser->Error(kErrUnknownFile);
  CSelection* selection = SearchedSelection(parser, table, formula, parser->nameTable);
  if (selection == nullptr) return;
  ApplySort(parser, selection, sort);
  SetSelection(result, selection);
}

void Fn_IntersectSelection(CParser* parser, tParamList* arguments, tValue* result) {
  CombineSelections(parser, arguments, result, true);
}

void Fn_UnionSelection(CParser* parser, tParamList* arguments, tValue* result) {
  CombineSelections(parser, arguments, result, false);
}
