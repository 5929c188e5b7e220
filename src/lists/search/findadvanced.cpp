// The formula find dialog and its relatives over the expression editor: the names a
// search formula may use (the table's fields and, unless limited, the related table's),
// the search within the list's current tab with its error tip and its empty-result
// question, the switch to the simple dialog, the debug mode's pasted log, the variant
// that only builds the formula, and the editor's replace mode.
#include "lists/search/findadvanced.h"

#include <algorithm>
#include <cctype>
#include <string>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xedittext.h"
#include "framework/forms/xpopup.h"
#include "lists/fieldlist.h"
#include "lists/listwindows.h"
#include "lists/search/dosearch.h"
#include "lists/search/finddialogs.h"
#include "lists/search/findform.h"
#include "lists/search/replace.h"
#include "model/records/record.h"
#include "parser/evaluator.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordfields.h"
#include "schema/schema.h"

// Both dialogs hand themselves to the field editor as its name provider, let the base class check
// the typed formula, and act on it when valid is still set. In the find dialog Before takes a copy
// of the selection; After refills the selection with the tab's or the table's records, narrows it
// through DoSearch, and puts the copy back if the user gives up on an empty result. The formula
// travels between attempts and dialogs in previous_search. The replace dialog matches its sorted
// pop-up to table and field numbers, then passes the chosen field to DoReplace, going through a
// joined child selection when the field belongs to another table.
bool CFindAdvanced::ownFileOnly = false;

namespace {

constexpr char kNoFormulaYet[] = "Type a search expression here";
constexpr char kSearchError[] = "Error in search expression";
constexpr int16_t kScriptGlobalNames = 146;
constexpr int16_t kScriptConstantNames = 147;
// Room for a pasted log. A formula that is searched is still cut to 255 bytes, whatever this limit
// lets in.
constexpr int32_t kDebugExpressionLimit = 32000;
constexpr uint32_t kEntryTakesReturns = 0x20;
constexpr int16_t kSequenceField = 1;     // Transaction.SequenceNumber
constexpr int16_t kParentSeqField = 4;    // Detail.ParentSeq
constexpr int16_t kFirstUserField = 4;    // fields below are the record's bookkeeping
// Must stay in lower case: MarkerPositions folds the log but not the marker, so a capital here
// would never match.
constexpr char kLogMarker[] = "transaction seq=";

// A Str255 holds 255 bytes after its length byte, so text is cut here before StdToP.
std::string Cut255(const std::string& text) { return std::string(CutOnCharacter(text, 255)); }

// The caller owns the copy and must dispose of it.
CSelection* CopyOf(CSelection* sel) {
  CSelection* copy = CSelection::New(sel->FileNum(), "");
  copy->UseSelection(sel, false);
  return copy;
}

// Null for a number outside the schema, including the -1 that stands for no table.
const tFileSchema* TableSchema(int16_t table) {
  return table >= 0 && table < gSchema8.tableCount ? &gSchema8.tables[table] : nullptr;
}

std::string TableName(int16_t table) {
  const tFileSchema* schema = TableSchema(table);
  return schema && schema->name ? PToStd(schema->name) : std::string();
}

void SelectAll(CXEditText* field) {
  if (field) field->SetSelect(0, int32_t(field->GetTextLength()));
}

struct MutableField {
  int16_t table;
  int16_t field;
  std::string name;
};

// The fields of a table a user may set by formula, then those of its lines (Transaction) or
// parts (Product): flagged for replacing and listed, or in the debug mode any field past
// the bookkeeping ones; never a credential.
std::vector<MutableField> MutableFieldsOf(int16_t table) {
  std::vector<MutableField> fields;
  const bool debug = HaveGodMode();
  // With qualify, a field X of Detail is listed as "Detail.X"; a name that already contains a dot
  // is kept as it is.
  auto add = [&](int16_t from, bool qualify) {
    const tFileSchema* schema = TableSchema(from);
    if (!schema) return;
    for (int16_t f = 0; f < schema->fieldCount; ++f) {
      const tFieldSchema& field = schema->fields[f];
      if (!field.name || field.name[0] == 0 || IsSecretField(field)) continue;
      // Either user-data flag is enough, but kFieldReplaceNotListed overrules both.
      const bool replaceable = (field.flags & (kFieldUserData | kFieldCheckedUserData)) != 0 &&
                               (field.flags & kFieldReplaceNotListed) == 0;
      // Debug mode ignores the flags and drops fields 0 to 3; otherwise the flags alone decide.
      if (debug ? f < kFirstUserField : !replaceable) continue;
      std::string name = PToStd(field.name);
      if (qualify && name.find('.') == std::string::npos) name = TableName(from) + "." + name;
      fields.push_back({from, f, name});
    }
  };
  add(table, false);
  if (table == kTransactionFile) add(kDetailFile, true);
  if (table == kProductFile) add(kBuildFile, true);
  return fields;
}

// Case-insensitive positions of the marker in the text.
std::vector<size_t> MarkerPositions(const std::string& text) {
  // The folded copy has the same length as the text, so a position found in it is valid in the
  // original. The unsigned char parameter matters because tolower is undefined for negative
  // values.
  std::string folded(text.size(), ' ');
  std::transform(text.begin(), text.end(), folded.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  std::vector<size_t> at;
  const std::string marker = kLogMarker;
  // Each position is the one just past the marker, where the number should start: a marker of 16
  // characters found at 5 gives 21.
  for (size_t from = folded.find(marker); from != std::string::npos; from = folded.find(marker, from + 1))
    at.push_back(from + marker.size());
  return at;
}

}  // namespace

// ---- The formula find dialog ----

void CFindAdvanced::Before(CObject* data) {
  relatedNames = new CNameTable;
  relatedNames->INameTable(nullptr);
  params.mode = kAdvancedFindMode;
  params.provider = this;
  params.names = relatedNames;
  params.text = nullptr;
  const std::string formula = previous_search[0] ? PToStd(previous_search) : std::string(kNoFormulaYet);
  const int16_t table = searched->FileNum();
  record = MakeNativeRecord(table);
  record->IRecord(searched);
  const int16_t related = FindRelatedTable(table);
  // A negative number means there is no related table; relatedRecord then stays null and
  // AddNamesToNameTable skips the related names.
  if (related >= 0) {
    relatedSelection = CSelection::New(related, "");
    relatedRecord = MakeNativeRecord(related);
    relatedRecord->IRecord(relatedSelection);
  }
  // Taken before any search, since After overwrites the searched selection in place.
  original = CopyOf(searched);
  CFieldDialog::Before(data);

  CXEditText* expression = Expression();
  if (HaveGodMode() && expression) {
    expression->SetLengthLimit(kDebugExpressionLimit);
    expression->SetMode(expression->GetMode() | kEntryTakesReturns);
  }
  SetFieldString(kExpressionItem, formula);
  GoToField(kExpressionItem);
  SelectAll(expression);
  ShowItem(kSwitchFindItem);
}

void CFindAdvanced::AddNamesToNameTable(CNameTable* table, unsigned char) {
  AddFieldsToNT(table, record, 1, 0, nullptr);
  AddFieldsToNT(table, record, 0, 0, nullptr);
  // The related table's names, qualified, in a table of their own: a formula that uses
  // one of them is searched with the related records.
  if (!ownFileOnly && relatedRecord && relatedNames->GetNumItems() == 0) {
    // The item count tested above makes this run once: relatedNames lives as long as the dialog,
    // so a second filling would add the same names again.
    Str255 prefix;
    StdToP(TableName(relatedRecord->FileNum()), prefix);
    AddFieldsToNT(relatedNames, relatedRecord, 0, 0, prefix);
  }
  InsertFixedNames(kScriptGlobalNames, table);
  InsertFixedNames(kScriptConstantNames, table);
}

void CFindAdvanced::AddNamesToStringList(CFieldList* names) {
  const int16_t table = searched->FileNum();
  names->GetSchemaFieldList(table);
  const int16_t related = FindRelatedTable(table);
  if (!ownFileOnly && related >= 0) names->GetSchemaFieldListPrefixed(related, nullptr);
}

// Switching ends the dialog as a cancel, so gSwitchFind is what tells the caller it was not a
// plain one. The text is saved unchecked, which lets a half-typed formula survive the switch.
void CFindAdvanced::ItemHit(int16_t item) {
  if (item == kSwitchFindItem) {
    gSwitchFind = true;
    StdToP(Cut255(GetFieldString(kExpressionItem)), previous_search);
    HitCancel();
    return;
  }
  CFieldDialog::ItemHit(item);
}

// Clears the referenced mark, runs the base After to check the formula, then reads the mark back.
// Without the clearing, a related name used in an earlier attempt would still count for this one.
bool CFindAdvanced::CheckFormula(bool* related) {
  relatedNames->referenced = false;
  CFieldDialog::After();
  *related = relatedNames->referenced;
  return valid != 0;
}

// Setting valid to 0 sends the user back to the formula, so this can run several times in one
// dialog and must not depend on what the last attempt left in the selection.
void CFindAdvanced::After() {
  CFindForm::virgin = false;
  ScopedSetting<bool> unsafe(gSuppressUnsafeFuncs, true);
  bool related = false;
  if (!CheckFormula(&related)) return;
  const std::string text = GetFieldString(kExpressionItem);
  if (HaveGodMode() && !text.empty() && text[0] == '*') {
    SelectFromLog(text);  // the whole paste: a log runs past 255 characters
    return;
  }
  Str255 formula;
  StdToP(Cut255(text), formula);
  // DoSearch is called with within set, so it narrows what is selected here. Starting again from
  // the tab or the whole table keeps a retry from searching the previous, empty result.
  if (list)
    list->PerformTabSearch(searched);
  else
    searched->AllRecords();
  // Stored before the search, so a formula that fails is still offered next time.
  StdToP(Cut255(text), previous_search);
  if (!DoSearch(formula, searched, related, false, nullptr, true)) {
    valid = 0;
    GoToField(kExpressionItem);
    SelectAll(Expression());
    DisplayCoachTip(Expression(), kSearchError);
    return;
  }
  if (searched->RecordsInSelection() > 0) return;
  // Answer 1 is Retry; anything else restores the records the dialog opened with and ends as a
  // cancel.
  if (SimpleAlert("No records match the search request.", "", 3, nullptr, "Retry", "Cancel") == 1) {
    valid = 0;
    GoToField(kExpressionItem);
    SelectAll(Expression());
    return;
  }
  searched->UseSelection(original, false);
  searched->FirstRecord();
  HitCancel();
}

// For a log containing "Transaction Seq=1234," the digits up to the comma give 1234, and the
// matching records are added to the emptied selection. Transactions are matched by their own
// number, detail lines by their parent's. For any other table the selection is left empty.
void CFindAdvanced::SelectFromLog(const std::string& log) {
  searched->ClearSelection();
  const int16_t table = searched->FileNum();
  const int16_t field = table == kTransactionFile ? kSequenceField : table == kDetailFile ? kParentSeqField : -1;
  if (field < 0) return;
  for (size_t at : MarkerPositions(log)) {
    uint64_t number = 0;
    size_t k = at;
    // Ten digits are enough for the largest 32-bit number, 4294967295, and cannot overflow the
    // 64-bit total; 4294967296 is read in full and then skipped.
    while (k < log.size() && k - at < 10 && std::isdigit(static_cast<unsigned char>(log[k])))
      number = number * 10 + uint64_t(log[k++] - '0');
    if (k == at || number > UINT32_MAX) continue;
    const uint32_t sequence = uint32_t(number);
    searched->SearchRaw(kSearchExtend, field, kRelEqual, &sequence, nullptr);
  }
  searched->FirstRecord();
}

// The related record goes before the selection it was set up on. The searched selection belongs to
// the caller and is left alone, and the pointers are nulled so that a second call finds nothing to
// free.
void CFindAdvanced::Dispose() {
  if (original) original->Dispose();
  if (record) record->Dispose();
  if (relatedRecord) relatedRecord->Dispose();
  if (relatedSelection) relatedSelection->Dispose();
  if (relatedNames) relatedNames->DisposeAll();
  original = relatedSelection = nullptr;
  record = relatedRecord = nullptr;
  relatedNames = nullptr;
  CFieldDialog::Dispose();
}

// ---- Building a formula only ----

void CSearchPseudo::Before(CObject* data) {
  CFindAdvanced::Before(data);
  SetTextCString(kOKItem, "OK");
}

// Replaces the searching After altogether: the formula is checked and stored, and the selection
// keeps its records.
void CSearchPseudo::After() {
  bool related = false;
  if (!CheckFormula(&related)) return;
  StdToP(Cut255(GetFieldString(kExpressionItem)), previous_search);
}

bool RunFindAdvanced(CSelection* sel, ListWindow* list, bool pseudo) {
  if (!sel) return false;
  CFindAdvanced* form = pseudo ? new CSearchPseudo(sel, list) : new CFindAdvanced(sel, list);
  return ModalForm(form, CFieldDialog::kForm, nullptr, list ? list->Form() : nullptr);
}

// ---- Replacing by formula ----

void CReplace::AddMutableFieldsToMenu(CPopup* popup) {
  choices.clear();
  if (!popup) return;
  popup->PDelAllItems();
  const std::vector<MutableField> fields = MutableFieldsOf(selection->FileNum());
  for (const MutableField& field : fields) popup->PAppendMenu(field.name.c_str());
  SortMenuSections(*popup);
  // The items' fields by their titles, which are unique, in the sorted order.
  for (int16_t n = 1; n <= popup->PCountMItems(); ++n) {
    Str255 title;
    popup->PGetItem(n, title);
    const std::string name = PToStd(title);
    for (const MutableField& field : fields)
      if (field.name == name) choices.push_back({field.table, field.field});
  }
  popup->PSetDfltItem(1);
}

void CReplace::Before(CObject* data) {
  params.mode = kReplaceMode;
  params.provider = this;
  params.names = nullptr;
  params.text = nullptr;
  record = MakeNativeRecord(selection->FileNum());
  record->IRecord(selection);
  CFieldDialog::Before(data);
  AddMutableFieldsToMenu(dynamic_cast<CPopup*>(GetPane(kReplaceFieldItem, 0)));
}

void CReplace::AddNamesToNameTable(CNameTable* table, unsigned char) {
  AddFieldsToNT(table, record, 1, 0, nullptr);
  AddFieldsToNT(table, record, 0, 0, nullptr);
  InsertFixedNames(kScriptGlobalNames, table);
  InsertFixedNames(kScriptConstantNames, table);
}

void CReplace::AddNamesToStringList(CFieldList* names) { names->GetSchemaFieldList(selection->FileNum()); }

// The field is checked before the formula, and an empty choices list rejects every item number.
void CReplace::After() {
  auto* popup = dynamic_cast<CPopup*>(GetPane(kReplaceFieldItem, 0));
  const int16_t item = popup ? popup->PGetDfltItem() : 0;
  if (item < 1 || item > int16_t(choices.size())) {
    valid = 0;
    return;
  }
  CFieldDialog::After();
  if (!valid) return;
  Str255 formula;
  StdToP(Cut255(GetFieldString(kExpressionItem)), formula);
  const Choice choice = choices[size_t(item - 1)];
  // Reset on each run, because a declined replacement returns to the dialog and OK may be pressed
  // again.
  changedCount = 0;
  if (choice.table == selection->FileNum()) {
    result = DoReplace(choice.field, formula, selection, false, false, &changedCount);
  } else {
    // A child table's field: set in the child records of the selected records.
    CSelection* children = CSelection::New(choice.table, "");
    // The join fills a temporary selection with the child records, which is disposed of after the
    // replacement; the dialog's own selection is not changed.
    children->JoinFrom(selection, true, -1, -1);
    result = DoReplace(choice.field, formula, children, false, false, &changedCount);
    children->Dispose();
  }
  if (result == kReplaceDeclined) valid = 0;  // back to the formula
}

void CReplace::Dispose() {
  if (record) record->Dispose();
  record = nullptr;
  CFieldDialog::Dispose();
}

// Tables with nothing to offer are turned away here, before a dialog with an empty pop-up could
// open.
bool RunReplaceByFormula(CSelection* sel) {
  if (!sel) return false;
  if (MutableFieldsOf(sel->FileNum()).empty()) {
    SimpleAlert("There are no replaceable fields in this file", "Please edit records individually", 2);
    return false;
  }
  return ModalForm(new CReplace(sel), CFieldDialog::kForm, nullptr, nullptr);
}
