// The document context of the query built-ins and the search they select records with.
// A one-field equality is answered here because the ledger functions search by account
// code on every call: through the field's index that costs one descent and a step per
// match instead of a read of every record.
#include "parser/intrinsics/querycontext.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "database/btree.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"

bool gDocumentStartedUp = false;
bool gCashMode = false;
tFormulaSearch gFormulaSearch = nullptr;
tSelectionSum gSelectionSum = nullptr;

namespace {

constexpr int16_t kCompareLimit = 256;

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  return text;
}

bool IsFieldName(std::string_view name) {
  if (name.empty() || name.size() > 63) return false;
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return false;
  }
  return !std::isdigit(static_cast<unsigned char>(name.front()));
}

// `Field = value` or `Field == value` with the value a quoted text or a plain number;
// false for anything else.
bool SplitEquality(std::string_view formula, std::string* field, std::string* value) {
  size_t equals = formula.find('=');
  if (equals == std::string_view::npos || equals == 0) return false;
  std::string_view left = Trimmed(formula.substr(0, equals));
  std::string_view right = formula.substr(equals + 1);
  if (!right.empty() && right.front() == '=') right.remove_prefix(1);
  right = Trimmed(right);
  char before = formula[equals - 1];
  if (before == '<' || before == '>' || before == '!' || !IsFieldName(left)) return false;
  if (right.size() >= 2 && right.front() == '"' && right.back() == '"') {
    std::string_view inner = right.substr(1, right.size() - 2);
    // An escape is the lexer's to undo: such a text goes the whole formula's way.
    if (inner.find_first_of("\"\\") != std::string_view::npos) return false;
    *value = std::string(inner);
  } else {
    if (right.empty()) return false;
    for (char c : right) {
      if (!std::isdigit(static_cast<unsigned char>(c)) && c != '.' && c != '-') return false;
    }
    *value = std::string(right);
  }
  *field = std::string(left);
  return true;
}

// The members whose field equals the value, through the field's index.
bool SelectByIndex(CFilesystemSelection* selection, const tFieldSchema& schema, const void* value) {
  CLFile* file = selection->TableFile();
  CKey* key = file != nullptr ? file->Key(schema.keyNumber) : nullptr;
  if (key == nullptr) return false;
  // Find lands on the last equal item; the matches lie at and before it.
  std::vector<std::pair<int32_t, tPRec>> found;
  tPRec address = 0;
  if (key->Find(value, &address) == noErr && address != 0) {
    while (address != 0 && schm_cmp(schema, key->KeyPtr(), value, kCompareLimit) == 0) {
      int32_t recordNumber = -1;
      tPRec here = 0;
      key->Here(&here, &recordNumber);
      if (recordNumber >= 0) found.emplace_back(recordNumber, here);
      if (key->Prev(&address) != noErr) break;
    }
  }
  selection->ClearSelection();
  for (auto it = found.rbegin(); it != found.rend(); ++it) {
    selection->AddToSelection_WithoutSettingCurrentRecord(it->first, it->second);
  }
  selection->FirstRecord();
  return true;
}

// The members whose field equals the value (or matches it as a pattern), record by record.
void SelectByScan(CSelection* selection, int16_t field, const tFieldSchema& schema, const void* value) {
  std::vector<unsigned char> stored(size_t(schema.length) + 1);
  std::vector<int32_t> keep;
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    std::fill(stored.begin(), stored.end(), 0);
    selection->FetchField(field, stored.data(), int16_t(schema.length));
    if (schm_cmp(schema, stored.data(), value, kCompareLimit) == 0) {
      keep.push_back(selection->RecordNumber());
    }
  }
  selection->ClearSelection();
  for (int32_t recordNumber : keep) selection->AddToSelection(recordNumber);
  selection->FirstRecord();
}

}  // namespace

bool HasDocumentContext() { return gIFS != nullptr && gIFS->IsOpen() && gDocumentStartedUp; }

int gNoContextAnswers = 0;

bool RequireDocument(tValue* result) {
  if (HasDocumentContext()) return true;
  ++gNoContextAnswers;
  StringToValue("no context", result);
  return false;
}

CSelection* NewQuerySelection(int16_t table) {
  if (!HasDocumentContext() || table < 0 || gIFS->File(table) == nullptr) return nullptr;
  return CSelection::New(table, "");
}

namespace {

// The search of SearchSelection, replacing the selection's records or, narrowing, keeping
// those of them for which the formula holds.
bool ApplyFormula(CParser* parser, CSelection* selection, const std::string& formula,
                  CNameTable* context, bool narrow) {
  std::string_view text = Trimmed(formula);
  if (text == "1") {
    if (!narrow) selection->AllRecords();
    return true;
  }
  std::string fieldName;
  std::string valueText;
  if (SplitEquality(text, &fieldName, &valueText)) {
    Str255 name;
    StdToP(fieldName, name);
    int16_t field = FindFieldNum(selection->FileNum(), name);
    if (field >= 1) {
      Str255 value;
      StdToP(valueText, value);
      if (!narrow) return SelectEqual(selection, field, value);
      CSelection* matches = CSelection::New(selection->FileNum(), "");
      AutoDispose matchesGuard(&matches);
      if (!SelectEqual(matches, field, value)) return false;
      selection->Intersect(matches);
      return true;
    }
  }
  if (gFormulaSearch == nullptr) return false;
  if (!narrow) selection->AllRecords();
  return gFormulaSearch(parser, selection, formula, context);
}

}  // namespace

bool SearchSelection(CParser* parser, CSelection* selection, const std::string& formula,
                     CNameTable* context) {
  return ApplyFormula(parser, selection, formula, context, false);
}

bool NarrowSelection(CParser* parser, CSelection* selection, const std::string& formula,
                     CNameTable* context) {
  return ApplyFormula(parser, selection, formula, context, true);
}

CSelection* SearchedSelection(CParser* parser, int16_t table, const std::string& formula,
                              CNameTable* context) {
  CSelection* selection = NewQuerySelection(table);
  if (selection == nullptr) {
    parser->Error(kErrUnknownFile);
    return nullptr;
  }
  if (!SearchSelection(parser, selection, formula, context)) {
    selection->Dispose();
    parser->Error(kErrBadSearch);
    return nullptr;
  }
  return selection;
}

void SelectDetailsFromTransactions(CSelection* transactions, CSelection* details) {
  if (details == nullptr) return;
  details->JoinFrom(transactions, true, -1, -1);
}

bool SelectEqual(CSelection* selection, int16_t field, ConstStringPtr text) {
  if (field < 1 || field >= selection->NumFields()) return false;
  const tFieldSchema& schema = *selection->FieldSchema(field);
  std::vector<unsigned char> value(size_t(schema.length) + 256, 0);
  if (!schm_scan(schema, text, value.data())) return false;
  if (IsSecretField(schema)) {
    // A credential reads as empty, so no value tells one record's from another's.
    std::vector<unsigned char> empty(value.size(), 0);
    if (schm_cmp(schema, empty.data(), value.data(), kCompareLimit) == 0) {
      selection->AllRecords();
    } else {
      selection->ClearSelection();
    }
    selection->FirstRecord();
    return true;
  }
  bool pattern = schema.type == kString &&
                 (std::memchr(text + 1, '@', text[0]) != nullptr ||
                  (GrepModeEnabled() && std::memchr(text + 1, '?', text[0]) != nullptr));
  auto* fsSelection = dynamic_cast<CFilesystemSelection*>(selection);
  if ((schema.flags & kFieldIndexed) && !pattern && fsSelection != nullptr &&
      SelectByIndex(fsSelection, schema, value.data())) {
    return true;
  }
  SelectByScan(selection, field, schema, value.data());
  return true;
}

bool FetchReadable(CRecord* record, int16_t field, StringPtr text) {
  text[0] = 0;
  // A credential is a field of the table, read as empty.
  if (IsSecretField(record->FileNum(), field)) return true;
  return record->TryFetch(field, text);
}

bool PStringArg(CParser* parser, tValue* argument, StringPtr out, int limit) {
  if (!TextArgument(parser, argument)) return false;
  std::string_view text = TextOf(argument);
  size_t n = std::min<size_t>(text.size(), size_t(limit > 255 ? 255 : limit));
  if (n < text.size()) {
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  }
  out[0] = static_cast<unsigned char>(n);
  std::memcpy(out + 1, text.data(), n);
  return true;
}

int16_t PeriodArgument(CParser* parser, tValue* argument, bool budget, bool* ok) {
  *ok = true;
  if (argument->kind == VDATE) {
    return int16_t(budget ? gPeriods.DateToBudPer(argument->date)
                          : gPeriods.FindPeriod(argument->date, false));
  }
  if (!NumberArgument(parser, argument)) {
    *ok = false;
    return 0;
  }
  return int16_t(TruncateToInt32(argument->number));
}
