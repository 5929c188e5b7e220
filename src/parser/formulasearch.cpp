// Formula searches and calculated sorts over a selection's records.
#include "parser/formulasearch.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "foundation/log.h"
#include "foundation/pstring.h"
#include "model/record.h"
#include "model/schema/schema.h"
#include "parser/evaluator.h"
#include "parser/formularoot.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/progressive.h"
#include "parser/recordfields.h"
#include "platform/clock.h"

namespace {

// The selection's current record into the record object's image.
void ReadCurrent(CFilesystemSelection* selection, CRecord* record) {
  selection->LoadRecord(record->ImageBuffer());
}

// A parser, the record's bare field names and the formula's tree, for one walk.
class RecordFormula {
 public:
  // `related`: a record whose qualified fields the formula may name too.
  // `context`: where names other than fields resolve (null: the built-ins).
  RecordFormula(CRecord* record, const char* formula, CRecord* related = nullptr,
                CNameTable* context = nullptr) {
    parser->IParser();
    names->INameTable(context != nullptr ? context : FormulaRoot());
    AddFieldsToNT(names, record, 1, 1, nullptr);
    if (related != nullptr) AddFieldsToNT(names, related, 0, 1, nullptr);
    parsed = parser->BuildParseTree(formula, &tree, names);
    if (!parsed) ConsoleOutput("[ERROR] %s ", ("parse error " + std::to_string(parser->error)).c_str());
  }
  ~RecordFormula() {
    KillOperand(&tree);
    parser->Dispose();
    names->DisposeAll();
  }
  RecordFormula(const RecordFormula&) = delete;
  RecordFormula& operator=(const RecordFormula&) = delete;

  bool Parsed() const { return parsed; }
  // The formula's value for the record now in the image; an error value on failure.
  void Evaluate(tValue* result) {
    ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
    if (!parser->Evaluate(&tree, result) && result->kind != VERROR)
      MakeErrorValue(result, parser->error);
  }
  CParser& Parser() { return *parser; }

 private:
  CParser* parser = new CParser;
  CNameTable* names = new CNameTable;
  tValue tree;
  bool parsed = false;
};

bool IsDeletable(CRecord* record) {
  return record->IsDeletable();
}

// Narrows the selection to the records for which the predicate holds or, without one,
// the formula gives a number other than 0; with neither, to no records.
void KeepMatching(CFilesystemSelection* selection, CRecord* record, bool (*predicate)(CRecord*),
                  RecordFormula* compiled) {
  auto* keep = new CSet;
  keep->ISet(selection->RecordsInSelection());
  if (predicate != nullptr || compiled != nullptr) {
    int32_t position = 0;
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord(), ++position) {
      ReadCurrent(selection, record);
      bool holds;
      if (predicate != nullptr) {
        holds = predicate(record);
      } else {
        tValue value;
        compiled->Evaluate(&value);
        compiled->Parser().ForceNumeric(&value);
        holds = value.kind == VNUMBER && value.number != 0;
        KillOperand(&value);
      }
      if (holds) keep->Select(position);
    }
  }
  selection->UseSubset(keep);
  keep->Dispose();
}

}  // namespace

void SearchGeneral(CFilesystemSelection* selection, CRecord* record, bool (*predicate)(CRecord*),
                   const char* formula) {
  if (selection == nullptr || record == nullptr) return;
  CRecord* deletable = nullptr;
  if (predicate == nullptr && formula != nullptr && std::strcmp(formula, "*deletable") == 0) {
    deletable = MakeNativeRecord(selection->FileNum());
    deletable->IRecord(selection);
    record = deletable;
    predicate = IsDeletable;
  }
  if (predicate == nullptr && formula == nullptr) return;

  if (predicate != nullptr) {
    KeepMatching(selection, record, predicate, nullptr);
  } else {
    RecordFormula compiled(record, formula);
    selection->AllRecords();
    KeepMatching(selection, record, nullptr, compiled.Parsed() ? &compiled : nullptr);
  }
  if (deletable != nullptr) deletable->Dispose();
}

bool SearchFormula(CFilesystemSelection* selection, CRecord* record, const char* formula,
                   CNameTable* context) {
  if (selection == nullptr || record == nullptr || formula == nullptr) return false;
  RecordFormula compiled(record, formula, nullptr, context);
  if (!compiled.Parsed()) return false;
  KeepMatching(selection, record, nullptr, &compiled);
  return true;
}

bool CurrentRecordText(CSelection* selection, const std::string& expression, std::string* text) {
  if (selection == nullptr || text == nullptr) return false;
  CRecord* record = MakeNativeRecord(selection->FileNum());
  record->IRecord(nullptr);
  selection->LoadRecord(record->ImageBuffer());
  bool ok = false;
  {
    RecordFormula compiled(record, expression.c_str());
    tValue value;
    if (compiled.Parsed()) {
      compiled.Evaluate(&value);
      ok = value.kind != VERROR && compiled.Parser().ForceText(&value) && value.kind == VTEXT;
      if (ok) *text = std::string(TextOf(&value));
    }
    KillOperand(&value);
  }
  record->Dispose();
  return ok;
}

bool Calculate_Str32_fn(const char* formula, CRecord* record, void* out, CParser* parser,
                        CNameTable* names) {
  (void)record;
  tValue value;
  parser->Parse(formula, &value, names);
  bool ok = value.kind != VERROR;
  auto* text = static_cast<StringPtr>(out);
  if (parser->ForceText(&value) && value.kind == VTEXT) {
    CopyCtoPstr(std::string(TextOf(&value)).c_str(), text, 31);
  } else {
    ConsoleOutput("[ERROR] %s ", ("sort fn error is: " + std::to_string(value.kind == VERROR ? value.error : 0)).c_str());
    text[0] = 0;
  }
  KillOperand(&value);
  return ok;
}

void SortGeneral(CFilesystemSelection* selection, CRecord* record, void (*key)(CRecord*, void*),
                 const tFieldSchema* keySchema, tDirection direction, const char* formula) {
  if (selection == nullptr || record == nullptr || keySchema == nullptr) return;
  size_t width = keySchema->length;
  selection->SortByKey(0, kAscending);
  std::vector<unsigned char> keys(size_t(selection->RecordsInSelection()) * width, 0);

  RecordFormula* compiled = nullptr;
  if (key == nullptr) compiled = new RecordFormula(record, formula != nullptr ? formula : "");
  bool abandoned = compiled != nullptr && !compiled->Parsed();
  uint64_t start = platform::MonotonicNanoseconds();
  size_t j = 0;
  auto failed = [&] {
    ConsoleOutput("[ERROR] %s ", (std::string("error in calculated sort function: ") + (formula ? formula : "")).c_str());
    abandoned = true;
  };
  for (selection->FirstRecord(); !abandoned && !selection->EndSelection(); selection->NextRecord(), ++j) {
    ReadCurrent(selection, record);
    unsigned char* place = keys.data() + j * width;
    if (key != nullptr) {
      key(record, place);
    } else {
      tValue value;
      compiled->Evaluate(&value);
      if (value.kind == VERROR) {
        KillOperand(&value);
        failed();
        break;
      }
      if (keySchema->type == kDate) {
        if (value.kind != VDATE) compiled->Parser().ForceNumeric(&value);
        uint32_t date = value.kind == VDATE ? value.date : uint32_t(value.kind == VNUMBER ? value.number : 0);
        std::memcpy(place, &date, std::min<size_t>(width, sizeof date));
      } else if (keySchema->type == kDouble) {
        compiled->Parser().ForceNumeric(&value);
        double number = value.kind == VNUMBER ? value.number : 0;
        std::memcpy(place, &number, std::min<size_t>(width, sizeof number));
      } else if (keySchema->type == kString) {
        if (compiled->Parser().ForceText(&value) && value.kind == VTEXT) {
          CopyCtoPstr(std::string(TextOf(&value)).c_str(), place, int16_t(std::min<size_t>(width - 1, 31)));
        } else {
          KillOperand(&value);
          failed();
          break;
        }
      }
      KillOperand(&value);
    }
    if (platform::MonotonicNanoseconds() - start > kCalculatedSortLimitNanoseconds) {
      ConsoleOutput("[ERROR] Loading calculated sort data took too long; sort aborted");
      abandoned = true;
    }
  }
  delete compiled;
  if (abandoned) {
    selection->SortByKey(0, kAscending);
    return;
  }
  selection->OrderByKeys(*keySchema, direction, keys.data());
}

int32_t FindByFormulaProgressive(CFilesystemSelection* target, CSelection* source,
                                 const char* formula, int32_t start, int32_t milliseconds) {
  auto* files = dynamic_cast<CFilesystemSelection*>(source);
  if (target == nullptr || files == nullptr || formula == nullptr) return -1;
  if (start >= files->RecordsInSelection()) return -1;
  int16_t table = target->FileNum();
  bool sameTable = files->FileNum() == table;
  if (IsFullTextFind(formula, sameTable))
    return FindFullTextProgressive(target, files, formula, start, milliseconds);
  bool childTable = !sameTable && files->FileNum() == GetMainSubfileForFile(table);
  if (!sameTable && !childTable) return -1;

  CRecord* record = MakeNativeRecord(files->FileNum());
  record->IRecord(files);
  // The parent of a child record, or the transaction of a detail line.
  int16_t relatedTable = childTable ? table : table == kDetailFile ? kTransactionFile : -1;
  std::optional<ParentRecord> related;
  if (relatedTable >= 0) related.emplace(relatedTable);
  int16_t link = files->SchemaParentLinkField();
  int32_t result = -2;
  {
    RecordFormula compiled(record, formula, related ? related->Record() : nullptr);
    auto badSearch = [formula] { ConsoleOutput("[ERROR] %s ", (std::string("bad search ") + formula).c_str()); };
    if (!compiled.Parsed()) {
      badSearch();
    } else {
      result = ProgressiveSlice(files, record, start, milliseconds, [&](const tSourceRecord& at) {
        bool parentFound = related && related->Select(uint32_t(record->GetLong(link)));
        tValue value;
        compiled.Evaluate(&value);
        if (value.kind == VERROR) {
          KillOperand(&value);
          badSearch();
          return false;
        }
        compiled.Parser().ForceNumeric(&value);
        bool holds = value.kind == VNUMBER && value.number != 0;  // not-a-number counts as true
        KillOperand(&value);
        if (holds && sameTable) target->AddToSelection_WithoutSettingCurrentRecord(at.recordNumber, at.address);
        if (holds && childTable && parentFound) related->AddTo(target);
        return true;
      });
    }
  }
  related.reset();
  record->Dispose();
  return result;
}
