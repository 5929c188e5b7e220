// Hook installation for the expression language. The query built-ins and the script
// compiler sit below formula search and record fields in the source tree, and the
// database engine below the whole language, so they call those through function
// pointers set here: formula searches, expressions over one record or summed over a
// selection, loop fields, a selection's general searches, calculated sorts and
// progressive finds, and the rows of text a selection writes.
#include "parser/intrinsics/expressionhooks.h"

#include <string>

#include "database/fsselection.h"
#include "foundation/core/objects.h"
#include "model/records/record.h"
#include "parser/compiler/loops.h"
#include "schema/schema.h"
#include "parser/formulasearch.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/progressive.h"
#include "parser/recordformula.h"
#include "parser/recordfields.h"
#include "parser/values.h"

namespace {

bool SearchByFormula(CParser*, CSelection* selection, const std::string& formula,
                     CNameTable* context) {
  auto* files = dynamic_cast<CFilesystemSelection*>(selection);
  if (files == nullptr) return false;
  CRecord* record = MakeNativeRecord(files->FileNum());
  if (record == nullptr) return false;
  record->IRecord(nullptr);
  AutoDispose guard(&record);
  return SearchFormula(files, record, formula.c_str(), context);
}

bool RecordExpressionText(CParser*, CSelection* selection, const std::string& expression,
                          std::string* text) {
  return CurrentRecordText(selection, expression, text);
}

// The expression parsed once over a record of the selection's table and added up over its
// records. Detail lines also answer Detail.Tax1Amt and Detail.Tax2Amt, each line's
// transaction found by its ParentSeq.
bool SumByExpression(CParser*, CSelection* selection, const std::string& expression,
                     CNameTable* context, double* total) {
  *total = 0;
  CRecord* record = MakeNativeRecord(selection->FileNum());
  if (record == nullptr) return false;
  record->IRecord(nullptr);
  AutoDispose recordGuard(&record);
  RecordFormula formula(record, nullptr, context);
  if (selection->FileNum() == kDetailFile) {
    static const unsigned char kTax1[] = "\x07Tax1Amt";
    static const unsigned char kTax2[] = "\x07Tax2Amt";
    InsertDetailField(formula.Names(), kTax1, nullptr, kFieldDetailTax1, record, nullptr);
    InsertDetailField(formula.Names(), kTax2, nullptr, kFieldDetailTax2, record, nullptr);
  }
  bool ok = formula.Parse(expression.c_str());
  for (int32_t i = 0; ok && i < selection->RecordsInSelection(); ++i) {
    if (!selection->LoadRecordAtIndex(i, record->ImageBuffer())) continue;
    tValue value;
    formula.Evaluate(&value);
    ok = value.kind != VERROR;
    if (ok) formula.Parser().ForceNumeric(&value);
    ok = ok && value.kind == VNUMBER;
    if (ok) *total += value.number;
    KillOperand(&value);
  }
  return ok;
}

// A loop variable's field reads as the same field named in a formula would.
bool ReadLoopField(CRecord* record, int16_t field, tValue* result) {
  if (record == nullptr) return false;
  static const unsigned char kNoName[1] = {0};
  auto* reader = new CField;
  reader->IField(kNoName, record, field);
  AutoDispose guard(&reader);
  KillOperand(result);
  reader->GetValue(result);
  return result->kind != VERROR;
}

}  // namespace

void InstallExpressionHooks() {
  // The list windows' search engine and sum replace these once installed; making the root
  // names again later must not put the plain ones back.
  if (gFormulaSearch == nullptr) gFormulaSearch = SearchByFormula;
  gRecordExpressionText = RecordExpressionText;
  if (gSelectionSum == nullptr) gSelectionSum = SumByExpression;
  gLoopRecordFieldReader = ReadLoopField;
  gSelectionHooks.selectProgressive = SelectProgressiveRows;
  InstallFormulaSearchHooks();
}

// The language is wired up as the program starts, so that a selection's formula
// operations work before the first formula has made the root names. Every program that
// links the language keeps this (src/parser/CMakeLists.txt names it to the linker).
extern "C" const bool qs_expression_language_wired = (InstallExpressionHooks(), true);
