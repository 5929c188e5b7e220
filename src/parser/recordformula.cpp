// The record-formula helpers: a record's names, and a formula tree evaluated per record.
#include "parser/recordformula.h"

#include "parser/formularoot.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordfields.h"
#include "parser/values.h"

// Builds a record's table of field names and runs formulas over it. Build parses the text once
// into a tree, and Evaluate computes that tree from what the record holds at each call. Teardown
// must go tree, parser, names, since each relies on the next.
CNameTable* NewRecordNames(CRecord* record, CRecord* related, CNameTable* context) {
  auto* names = new CNameTable;
  names->INameTable(context != nullptr ? context : FormulaRoot());
  AddFieldsToNT(names, record, 1, 1, nullptr);
  if (related != nullptr) AddFieldsToNT(names, related, 0, 1, nullptr);
  return names;
}

FormulaTree::FormulaTree() : parser(new CParser), tree(std::make_unique<tValue>()) {
  parser->IParser();
}

FormulaTree::~FormulaTree() {
  Release();
}

void FormulaTree::Release() {
  // Makes a second call harmless: ~RecordFormula releases first, then the base destructor calls
  // again.
  if (parser == nullptr) return;
  KillOperand(tree.get());
  parser->Dispose();
  parser = nullptr;
  parsed = false;
}

bool FormulaTree::Build(const char* formula, CNameTable* names) {
  parsed = parser->BuildParseTree(formula, tree.get(), names);
  // A failed parse that left error 0 is stored as 1, so Evaluate still has an error to give.
  if (!parsed) parseError = parser->error != 0 ? parser->error : int16_t(1);
  return parsed;
}

void FormulaTree::Evaluate(tValue* result) {
  KillOperand(result);
  if (!parsed) {
    MakeErrorValue(result, parseError);
    return;
  }
  ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
  // An error value already in the result stands; any other failure becomes the parser's error.
  if (!parser->Evaluate(tree.get(), result) && result->kind != VERROR) {
    KillOperand(result);
    MakeErrorValue(result, parser->error);
  }
}

int16_t FormulaTree::Error() const {
  return parser->error;
}

int32_t FormulaTree::ErrorPosition() const {
  int32_t position = 0;
  parser->GetError(&position);
  return position;
}

RecordFormula::RecordFormula(CRecord* record, CRecord* related, CNameTable* context)
    : names(NewRecordNames(record, related, context)) {}

RecordFormula::~RecordFormula() {
  // Left to the base destructor, this would run only after the names were gone.
  Release();
  names->DisposeAll();
}
