// Find and replace's engine, and the sums and joins over a selection that the expression
// language's SumSelection, SumDetails and Find rest on. A replacement writes in batches of
// at most 200 ms, each one journalled operation: a crash leaves every record old or new,
// and the journal is not flushed once a record.
#include "lists/search/replace.h"

#include <algorithm>
#include <string>

#include "app/shell/changenotify.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/undolog.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/core/timing.h"
#include "framework/forms/progress.h"
#include "model/records/record.h"
#include "parser/fastformula.h"
#include "parser/formulasearch.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "parser/intrinsics/replacefield.h"
#include "parser/parser.h"
#include "parser/recordfields.h"
#include "parser/recordformula.h"
#include "parser/values.h"
#include "schema/schema.h"

void (*gReplaceCrashPoint)(const char* where) = nullptr;

namespace {

constexpr tDBTransaction kTransEditRecords = 23;
constexpr int16_t kChangingFieldMessage = 58;
constexpr int16_t kEvaluationErrorAlert = 206;
constexpr int16_t kValueRefusedAlert = 207;
constexpr uint16_t kReturnsAllowedLength = 256;

void CrashPoint(const char* where) {
  if (gReplaceCrashPoint != nullptr) gReplaceCrashPoint(where);
}

// Whether the user may set the field by replacement at all.
bool FieldReplaceable(const tFieldSchema& schema, int16_t field) {
  if ((schema.flags & kFieldSecret) != 0) return false;
  if (HaveGodMode()) return field >= 4;
  return (schema.flags & (kFieldUserData | kFieldCheckedUserData | kFieldReplaceNotListed)) != 0;
}

// The value checked and brought to its stored form: false when the field refuses it.
bool AcceptValue(CRecord* record, int16_t field, const tFieldSchema& schema, StringPtr text) {
  if (!FieldReplaceable(schema, field)) return false;
  if ((schema.flags & kFieldCheckedUserData) != 0) return record->TestMutability(field, text);
  if ((schema.length & kReturnsAllowedLength) != 0) {
    if (!IsCleanStringAllowReturns(text)) return false;
    for (int i = 1; i <= text[0]; ++i)
      if (text[i] == '\r' || text[i] == '\n') text[i] = 11;
    return true;
  }
  return IsCleanString(text);
}

std::string ConfirmText(const tFieldSchema& schema, int32_t records) {
  return "Are you really sure you want to replace the " + PToStd(schema.name) + " field for the " +
         std::to_string(records) + " selected records?";
}

// The expression language's selection sums; an expression longer than a search text goes
// to the summer that was there before.
tSelectionSum gLongExpressionSum = nullptr;
bool SumThroughDoSum(CParser* parser, CSelection* sel, const std::string& expression, CNameTable* context,
                     double* total) {
  if (expression.size() > 255) {
    *total = 0;
    return gLongExpressionSum != nullptr && gLongExpressionSum(parser, sel, expression, context, total);
  }
  Str255 formula;
  StdToP(expression, formula);
  return DoSum(formula, sel, total, context);
}

// Whether the formula has one value for every record: folded, it is a single literal (it
// names no field and calls nothing whose value may change from call to call).
bool FormulaIsConstant(const std::string& formula, CNameTable* names) {
  CParser* parser = new CParser;
  parser->IParser();
  AutoDispose parserGuard(&parser);
  tValue tree;
  bool constant = parser->BuildParseTree(formula.c_str(), &tree, names);
  if (constant) {
    parser->OptimiseParseTree(&tree);
    constant = tree.kind == VTEXT || tree.kind == VNUMBER || tree.kind == VDATE;
  }
  KillOperand(&tree);
  return constant;
}

// The quiet replacement that ReplaceField runs.
int32_t QuietReplace(int16_t field, ConstStringPtr formula, CSelection* sel, bool related, int32_t* count) {
  return DoReplace(field, formula, sel, related, true, count);
}

}  // namespace

void InstallFindAndReplace() {
  gFieldReplace = QuietReplace;
  if (gSelectionSum != SumThroughDoSum) gLongExpressionSum = gSelectionSum;
  gSelectionSum = SumThroughDoSum;
}

int32_t DoReplace(int16_t field, ConstStringPtr formula, CSelection* sel, bool related, bool quiet,
                  int32_t* count) {
  *count = 0;
  ScopedSetting<bool> suppress(gSuppressUnsafeFuncs, true);
  const int16_t table = sel->FileNum();
  if (field < 1 || field >= sel->NumFields()) return kReplaceRefused;
  const tFieldSchema& schema = *sel->FieldSchema(field);
  // A credential is never written from a formula, whatever the mode.
  if ((schema.flags & kFieldSecret) != 0) return kReplaceRefused;

  CSelection* records = static_cast<CSelection*>(sel->Copy());
  AutoDispose recordsGuard(&records);
  const int32_t total = records->RecordsInSelection();
  // Only the Replace button goes ahead: without a user to press it nothing is changed.
  if (!quiet && SimpleAlert("", ConfirmText(schema, total).c_str(), 3, nullptr, "Replace", "Don't Replace") != 1)
    return kReplaceDeclined;

  CRecord* record = MakeNativeRecord(table);
  record->IRecord(records);
  AutoDispose recordGuard(&record);
  const int16_t childTable = related ? GetMainSubfileForFile(table) : -1;
  CSelection* children = nullptr;
  CRecord* child = nullptr;
  if (childTable >= 0) {
    children = CSelection::New(childTable, "");
    child = MakeNativeRecord(childTable);
    child->IRecord(children);
  }
  AutoDispose childrenGuard(&children);
  AutoDispose childGuard(&child);

  RecordFormula expression(record, child, nullptr);
  const std::string formulaText = PToStd(formula);
  expression.Parse(formulaText.c_str());
  // A constant is evaluated for the first record only; each record still checks the value.
  const bool constant = expression.Parsed() && FormulaIsConstant(formulaText, expression.Names());
  bool haveConstant = false;
  FastFormula compiled;
  Str255 constantText;

  int32_t result = kReplaceDone;
  int32_t locked = 0;
  const bool showProgress = !quiet;
  if (showProgress) ProgressOpen(kChangingFieldMessage, total, false);
  records->Tabularise();

  // One record's replacement with the child record (when any) in its image; false ends the
  // run. An unposted field's record is read, and locked, once before its first pass.
  auto replaceOne = [&]() -> bool {
    Str255 text;
    std::string_view fast;
    if (haveConstant) {
      CopyPString(constantText, text);
    } else if (compiled.EvaluateText(&fast)) {
      StdToP(fast, text);
      if (constant) {
        CopyPString(text, constantText);
        haveConstant = true;
      }
    } else {
      tValue value;
      expression.Evaluate(&value);
      if (value.kind == VERROR) {
        const std::string why = ScriptErrorText(value.error);
        KillOperand(&value);
        SetAlertParams(why);
        if (!quiet) StdAlert(3, kEvaluationErrorAlert);
        result = kReplaceFormulaFailed;
        return false;
      }
      expression.Parser().ForceText(&value, -2);
      StdToP(value.kind == VTEXT ? std::string(TextOf(&value)) : std::string(), text);
      KillOperand(&value);
      if (constant) {
        CopyPString(text, constantText);
        haveConstant = true;
      }
    }
    if (!AcceptValue(record, field, schema, text)) {
      SetAlertParams(PToStd(text));
      if (!quiet) StdAlert(3, kValueRefusedAlert);
      result = kReplaceRefused;
      return false;
    }
    if ((schema.flags & kFieldPosted) != 0) {
      record->ReadForPrivilegedUpdate();
      record->Stash(field, text);
      record->WritePrivileged();
    } else {
      record->ReplacingField(field);
      record->Stash(field, text);
      record->ReplacedField(field);
      record->Write();
    }
    ++*count;
    CrashPoint("write");
    return true;
  };

  const bool posted = (schema.flags & kFieldPosted) != 0;
  // The clock is read every few records (a record takes microseconds) and after each one
  // with lines.
  constexpr int32_t kRecordsPerClockRead = 16;
  int32_t index = 0;
  bool going = true;
  while (going && index < total) {
    StAbortableTransaction batch(kTransEditRecords);
    // Room in the undo log for about what a batch changes, rather than growing it by
    // doubling record by record; the room is kept for the batches after.
    constexpr int32_t kRecordsExpectedInABatch = 1 << 17;
    gUndoLog.Expect(size_t(std::min(total - index, kRecordsExpectedInABatch)));
    const uint64_t started = GetPrecisionTime();
    // The usual forms of value skip the general evaluator; the names stay put in a batch.
    if (gFormulaFastPaths) compiled.Compile(expression);
    try {
      // Inside the batch's operation each record is one journal entry, stamped with the
      // batch's time.
      StChangeRun run;
      int32_t sinceClock = 0;
      while (going && index < total) {
        records->SeekToIndex(index);
        bool lockedHere = false;
        if (posted) {
          record->Read();
        } else if (!(lockedHere = record->TryReadWithLock()) && record->ReadError() == 0) {
          ++index;
          ++locked;
          continue;
        }
        ++index;
        if (record->ReadError() != 0) continue;
        int32_t lines = 0;
        if (children != nullptr) {
          uint32_t sequence = records->SequenceNumber();
          children->SearchRaw(0, 4, kRelEqual, &sequence, nullptr);
          lines = children->RecordsInSelection();
        }
        const int32_t passes = std::max<int32_t>(1, lines);
        for (int32_t k = 0; going && k < passes; ++k) {
          if (lines > 0 && !child->ReadAtIndex(k)) continue;
          going = replaceOne();
        }
        if (lockedHere) record->Unlock();
        if (showProgress) {
          ProgressUpdateCount(index);
          if (ProgressStopped()) going = false;
        }
        if (++sinceClock < kRecordsPerClockRead && lines == 0) continue;
        sinceClock = 0;
        if (ElapsedMilliseconds(started) >= kReplaceBatchMilliseconds) break;
      }
    } catch (...) {
      batch.Abort();
      if (showProgress) ProgressClose();
      throw;
    }
    CrashPoint("batch");
    batch.Commit();
    CrashPoint("between");
  }
  if (showProgress) ProgressClose();
  if (locked > 0 && result == kReplaceDone) {
    result = kReplaceLocked;
    if (!quiet)
      SimpleAlert("Some records locked", "Some records could not be changed because they are locked by other users");
  }
  NotifyFilesChanged({table});
  return result;
}

bool DoSum(ConstStringPtr formula, CSelection* sel, double* total, CNameTable* nameTable) {
  *total = 0;
  ScopedSetting<bool> suppress(gSuppressUnsafeFuncs, true);
  if (sel->RecordsInSelection() == 0) return true;
  CRecord* record = MakeNativeRecord(sel->FileNum());
  record->IRecord(sel);
  AutoDispose recordGuard(&record);
  RecordFormula expression(record, nullptr, nameTable);
  if (sel->FileNum() == kDetailFile) {
    static const unsigned char kTax1[] = "\x07Tax1Amt";
    static const unsigned char kTax2[] = "\x07Tax2Amt";
    InsertDetailField(expression.Names(), kTax1, nullptr, kFieldDetailTax1, record, nullptr);
    InsertDetailField(expression.Names(), kTax2, nullptr, kFieldDetailTax2, record, nullptr);
  }
  const std::string text = PToStd(formula);
  if (!expression.Parse(text.c_str())) return false;
  // A formula over the record's numbers is summed from the packed records, no record read.
  auto* files = dynamic_cast<CFilesystemSelection*>(sel);
  if (files != nullptr && SumByNumbers(files, record, expression, total)) return true;
  sel->Tabularise();
  const int32_t count = sel->RecordsInSelection();
  for (int32_t i = 0; i < count; ++i) {
    if (!record->ReadAtIndex(i)) {
      LogToFile("[ERROR] DoSum: tried to read deleted record");
      continue;
    }
    tValue value;
    expression.Evaluate(&value);
    if (value.kind != VERROR) expression.Parser().ForceNumeric(&value);
    const bool ok = value.kind == VNUMBER;
    if (ok) *total += value.number;
    KillOperand(&value);
    if (!ok) return false;
  }
  return true;
}

bool DoConcat(ConstStringPtr formula, CSelection* sel, StringPtr out, int32_t maximum, ConstStringPtr separator,
              bool) {
  out[0] = 0;
  ScopedSetting<bool> suppress(gSuppressUnsafeFuncs, true);
  if (sel->RecordsInSelection() == 0) return true;
  CRecord* record = MakeNativeRecord(sel->FileNum());
  record->IRecord(sel);
  AutoDispose recordGuard(&record);
  RecordFormula expression(record, nullptr, nullptr);
  const std::string text = PToStd(formula);
  if (!expression.Parse(text.c_str())) return false;
  sel->Tabularise();
  std::string joined;
  const std::string between = PToStd(separator);
  const int32_t count = sel->RecordsInSelection();
  for (int32_t i = 0; i < count && i < maximum; ++i) {
    if (!record->ReadAtIndex(i)) {
      LogToFile("[ERROR] DoSum: tried to read deleted record");
      continue;
    }
    tValue value;
    expression.Evaluate(&value);
    if (value.kind == VERROR) {
      KillOperand(&value);
      return false;
    }
    expression.Parser().ForceText(&value, -2);
    const std::string piece = value.kind == VTEXT ? std::string(TextOf(&value)) : std::string();
    KillOperand(&value);
    if (piece.empty()) continue;
    // The separator goes between values that are there, never before the first of them.
    if (!joined.empty()) joined += between;
    joined += piece;
  }
  StdToP(joined, out);
  return true;
}
