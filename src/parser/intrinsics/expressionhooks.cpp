// Hook installation for the expression language. The query built-ins and the script
// compiler sit below formula search and record fields in the source tree, and the
// database engine below the whole language, so they call those through function
// pointers set here.
#include "parser/intrinsics/expressionhooks.h"

#include <string>

#include "database/fsselection.h"
#include "foundation/objects.h"
#include "model/record.h"
#include "parser/compiler/loops.h"
#include "parser/formulasearch.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/queryfns.h"
#include "parser/progressive.h"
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
  gFormulaSearch = SearchByFormula;
  gRecordExpressionText = RecordExpressionText;
  gLoopRecordFieldReader = ReadLoopField;
  gSelectProgressive = SelectProgressiveRows;
}
