// The list view options dialog and its columns pane, and the rules they keep: headings split
// into title and calculation, alignment by field type, the stretch row through drags and
// removals, which columns may go. The dialog edits a copy of the list's columns; only an
// accepted dialog hands its columns back.
#include "lists/listviewoptions.h"

#include <algorithm>
#include <cstdio>

#include "app/document/apppreferences.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/bridges/qsview.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/forms/xedittext.h"
#include "lists/columnsoverride.h"
#include "lists/fielddialog.h"
#include "lists/fieldlist.h"
#include "lists/heading.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "schema/schema.h"

namespace {

// Lets a user rearrange a record list's columns on a private copy and puts the result back into
// the list. CustomiseColumns copies the list's columns into a parameter block, Take hands the
// dialog a pointer to it, and Setup and Before build the two panes and turn the columns into
// CViewColumn rows. Adding, removing, dragging and editing change these rows and the pane's
// stretchRow, which must keep pointing at the same column. After turns the rows back into columns
// in the parameter block, and CustomiseColumns then installs and stores them. Pane rows count from
// 0 while the string lists beneath them count from 1, hence the many row + 1 calls.
constexpr size_t kMaxHeading = 255;
constexpr int16_t kFirstFieldShownAsNothing = 301;
constexpr int16_t kCustomiseColumnsPrivilege = 48;
constexpr int16_t kLastPseudoOfDetail = -3;  // Detail lists show Transaction field n as -n from 4
// Setup adds this text as a list line, and AddChosenField and ValidityCheck recognise the line by
// comparing with it, so the three must share one constant.
const char* const kSectionSeparator = "(-";
// The brackets let ParseHeading split the template like a finished heading: title !Heading,
// calculation "your calculation here" with its quotes.
const char* const kCalculationTemplate = "!Heading [\"your calculation here\"]";

// The first bytes of text that fit room, ending where a UTF-8 character ends.
std::string Fitted(const std::string& text, size_t room) {
  if (text.size() <= room) return text;
  // A plain cut could split a character: "abcdé" takes 6 bytes, so with room for 5 the result is
  // "abcd".
  uint32_t kept = uint32_t(room);
  UTF8TruncatePartial(text.data(), kept);
  return text.substr(0, kept);
}

// The schema name of a field of the current schema; "bad field # n" for one the table lacks.
std::string FieldName(int16_t table, int16_t field) {
  if (table >= 0 && table < gSchema8.tableCount && field >= 0 &&
      field < gSchema8.tables[table].fieldCount) {
    ConstStringPtr name = gSchema8.tables[table].fields[field].name;
    // Schema names are P-strings: byte 0 holds the length and the characters start at byte 1.
    return std::string(reinterpret_cast<const char*>(name + 1), name[0]);
  }
  char text[32];
  std::snprintf(text, sizeof text, "bad field # %d", int(field));
  return text;
}

// The schema type of a field of the current schema; 0 for one the table lacks.
int FieldType(int16_t table, int16_t field) {
  if (table < 0 || table >= gSchema8.tableCount || field < 0 || field >= gSchema8.tables[table].fieldCount) return 0;
  return gSchema8.tables[table].fields[field].type;
}

// In a Detail list -4 stands for Transaction field 4, while -1 to -3 remain pseudo fields. The
// calculated field's number is excluded by name so that it is not taken for a negated field.
bool TransactionFieldOfDetail(int16_t field, int16_t table) {
  return table == kDetailFile && field < kLastPseudoOfDetail && field != kCalculatedField;
}

}  // namespace

void ParseHeading(const std::string& text, std::string& title, std::string& calculation) {
  title.clear();
  calculation.clear();
  // "Margin [a[1]]" splits at the first '[', giving the title "Margin" and the calculation "a[1]":
  // one closing bracket goes, the inner one stays.
  size_t open = text.find('[');
  if (open == std::string::npos) return;
  calculation = text.substr(open + 1);
  if (!calculation.empty() && calculation.back() == ']') calculation.pop_back();
  title = text.substr(0, open);
  while (!title.empty() && title.back() == ' ') title.pop_back();
}

char AlignmentForFieldType(int type) {
  static constexpr char kByType[] = {'R', 'L', 'L', 'C', 'R', 'C', 'D', 'D', 'C', 'D', 'C', 'L', 'C'};
  // Types count from 1, so type 1 reads the first letter, 'R', and type 13 the last, 'C'. The 0
  // that FieldType returns for an unknown field falls outside and gives 'L'.
  return type >= 1 && type <= int(sizeof kByType) ? kByType[type - 1] : 'L';
}

int16_t AlignmentMenuItem(char align) {
  switch (align) {
    case 'C': return 2;
    case 'R': return 3;
    case 'D': return 4;
    default: return 1;
  }
}

char AlignmentOfMenuItem(int16_t item) {
  static constexpr char kLetters[] = {'L', 'C', 'R', 'D'};
  return item >= 1 && item <= 4 ? kLetters[item - 1] : 'L';
}

// The stretch row counts from 0 but from and to count from 1. With stretch 2, dragging position 1
// to 4 takes a row from above to below it and gives 1; dragging position 5 to 2 does the reverse
// and gives 3; dragging position 3 to 1 moves the stretch row itself and gives 0. A stretch of -1
// stays -1 for positions from 1.
int16_t StretchRowAfterMove(int16_t stretch, int16_t from, int16_t to) {
  const int16_t moved = int16_t(from - 1);
  if (from <= stretch && stretch < to) return int16_t(stretch - 1);
  if (moved == stretch) return int16_t(to - 1);
  if (moved > stretch && to - 1 <= stretch) return int16_t(stretch + 1);
  return stretch;
}

bool ColumnRemovable(int16_t field, bool stretchRow, int16_t table) {
  // The stretch row is refused before the field is looked at, so even a calculated column stays
  // while it stretches.
  if (stretchRow) return false;
  return field == kCalculatedField || field >= 0 || TransactionFieldOfDetail(field, table);
}

bool ViewColumnIsPseudo(int16_t field, int16_t table) {
  // Field -5 is a Transaction field in a Detail list but a pseudo field in a list over another
  // table, so the table has to be passed along with the number.
  return field < 0 && field != kCalculatedField && !TransactionFieldOfDetail(field, table);
}

ViewColumnEntry EntryForColumn(const tColumns& column) {
  ViewColumnEntry entry;
  // Only a calculated column that has a calculation gets the combined heading; one without it
  // falls back to its plain title, and a missing title becomes empty text.
  entry.text = column.field == kCalculatedField && column.calculation
                   ? StoredTitle(column)
                   : Fitted(column.title.value_or(""), kMaxHeading);
  entry.align = column.align;
  entry.field = column.field;
  entry.width = column.width;
  return entry;
}

tColumns ColumnForEntry(const ViewColumnEntry& entry) {
  tColumns column;
  column.width = entry.width;
  column.field = entry.field;
  column.align = entry.align;
  std::string title, calculation;
  // ParseHeading returns two empty strings for text without '[', so such a calculated heading
  // takes the other branch and keeps its text as the title.
  if (entry.field == kCalculatedField && entry.text.find('[') != std::string::npos) {
    ParseHeading(entry.text, title, calculation);
    column.title = title;
    column.calculation = calculation;
  } else if (!entry.text.empty()) {
    column.title = entry.text;  // an empty one is stored and read back as none
  }
  return column;
}

std::string ViewColumnText(const ViewColumnEntry& entry, int16_t table) {
  if (entry.field >= kFirstFieldShownAsNothing) return {};
  if (entry.field == kCalculatedField) return entry.text;
  std::string name;
  if (TransactionFieldOfDetail(entry.field, table))
    name = FieldName(kTransactionFile, int16_t(-entry.field));
  else if (entry.field < 0)
    name = "\t<special>";
  else
    name = FieldName(table, entry.field);
  // The heading "Qty" on a field named Quantity shows as "Qty [Quantity]", and an empty heading as
  // "[Quantity]". Both are cut to 255 bytes because GetText passes them on as a P-string, whose
  // length is a single byte.
  if (entry.text.empty()) return Fitted("[" + name + "]", kMaxHeading);
  return Fitted(entry.text + " [" + name + "]", kMaxHeading);
}

// ---- The columns pane ----------------------------------------------------------------

void CViewColumn::IViewColumn(const ViewColumnEntry& entry) {
  IString();
  SetText(entry.text);
  align = entry.align;
  field = entry.field;
  width = entry.width;
}

// The braces follow the member order of ViewColumnEntry. Field and width have the same type, so
// swapping them there would compile and mix up the values.
ViewColumnEntry CViewColumn::Entry() const { return {Text(), align, field, width}; }

void CViewColumn::SetText(const std::string& text) {
  Str255 string;
  StdToP(Fitted(text, kMaxHeading), string);
  SetString(string);
}

CViewColumn* CViewFieldList::ColumnAt(int32_t row) const {
  // The cast holds because FillColumns and AddChosenField append CViewColumn objects to this list;
  // an entry of another string class would break it.
  return list && row >= 0 && row < list->Count() ? static_cast<CViewColumn*>(list->StringAt(row + 1)) : nullptr;
}

int32_t CViewFieldList::ViewColumnCount() const { return list ? list->Count() : 0; }

void CViewFieldList::GetText(int32_t row, int16_t, StringPtr text) {
  // Set first, so that a row outside the list yields an empty string instead of whatever the
  // buffer held.
  text[0] = 0;
  if (CViewColumn* column = ColumnAt(row)) StdToP(ViewColumnText(column->Entry(), table), text);
}

void CViewFieldList::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  CViewColumn* entry = ColumnAt(row);
  const bool grey = entry && (row == stretchRow || ViewColumnIsPseudo(entry->field, table));
  // The grey is set around the inherited drawing, and SetColour follows it so that the grey does
  // not carry over to what is drawn next.
  if (grey) SetForeColor(&kDisabledText, 1);
  CDragStringListPane::DrawCell(row, column, rect, align);
  if (grey) SetColour(row);
}

void VFLSwapProc(void* pane, int32_t from, int32_t to) {
  // The untyped pointer is the columnsPane that Setup registered with SetMoveCallback; another
  // kind of pane registered there would make this cast invalid.
  auto* columns = static_cast<CViewFieldList*>(pane);
  if (columns) columns->stretchRow = StretchRowAfterMove(columns->stretchRow, int16_t(from), int16_t(to));
}

// ---- The dialog ----------------------------------------------------------------------

void CListViewOptions::Take(ListViewOptionsParams* parameters, CRecordList* list) {
  // Keeps the pointer and no copy, so the parameters must outlive the dialog. It has to run before
  // Setup, which reads the table from them.
  params = parameters;
  recordList = list;
}

void CListViewOptions::Setup(CObject* data) {
  CForm::Setup(data);
  const int16_t table = params ? params->table : 0;

  available = new CFieldList;
  available->IFieldList();
  // The list's own fields are added and filtered before the Transaction fields arrive, so the
  // limit below is applied to own fields alone. That loop runs from the end because a deletion
  // shifts the numbers of the entries after it.
  available->GetSchemaFieldList(table);
  for (int32_t n = available->Count(); n >= 1; --n)
    if (available->GetNumber(n) >= kFirstFieldNotOffered) available->DeleteString(n);
  if (table == kDetailFile) {
    // The Transaction fields in a section of their own.
    Str255 separator;
    StdToP(kSectionSeparator, separator);
    available->AddString(separator);
    // The negated mark lets a field number tell the two tables apart: AddChosenField reads a
    // number below zero, other than the calculated one, as a Transaction field.
    available->GetSchemaFieldList(kTransactionFile | CFieldList::kMarkNegated);
  }
  available->SortSections();
  // Added after the sort, so the template stays at the end of the list instead of being sorted
  // among the fields. Without the privilege no calculated column can be added here.
  if (Allowed(kCalculatedColumnPrivilege)) {
    Str255 name;
    StdToP(kCalculationTemplate, name);
    available->AddField(name, kCalculatedField);
  }

  // Both lists in the large font from the start: a list measured again in another font
  // would snap the dialog's height to its new line.
  fieldsPane = new CStringListPane;
  fieldsPane->font = kLargeListFont;
  fieldsPane->IStringListPane(GetScrollPane(kFieldsItem), this, 0, available, kFieldsItem);
  InstallNewListPane(kFieldsItem, fieldsPane);

  auto* entries = new CStringList;
  entries->IStringList();
  columnsPane = new CViewFieldList;
  columnsPane->font = kLargeListFont;
  columnsPane->IStringListPane(GetScrollPane(kColumnsItem), this, 0, entries, kColumnsItem);
  columnsPane->SetMoveCallback(VFLSwapProc, columnsPane);
  InstallNewListPane(kColumnsItem, columnsPane);

  SetTitleLimit(kTitleLimit);
  target = columnsPane;
}

void CListViewOptions::Before(CObject* data) {
  if (params) FillColumns(params->columns, params->stretch);
  CForm::Before(data);
}

// Replaces the rows wholesale, both when the dialog opens and on Revert. The editors are loaded
// last because they read the chosen row from the refilled pane.
void CListViewOptions::FillColumns(const ColumnSet& columns, int16_t stretch) {
  if (!columnsPane) return;
  CStringList* entries = columnsPane->List();
  while (entries->Count() > 0) entries->DeleteString(entries->Count());
  for (const tColumns& column : columns) {
    auto* entry = new CViewColumn;
    entry->IViewColumn(EntryForColumn(column));
    entries->Append(entry);
  }
  // A stretch row outside the new columns becomes -1, meaning none: with four columns, 3 is kept
  // and 4 is not.
  columnsPane->stretchRow = stretch >= 0 && size_t(stretch) < columns.size() ? stretch : int16_t(-1);
  columnsPane->table = params ? params->table : 0;
  columnsPane->ChangedListSize();
  LoadEditors();
}

int32_t CListViewOptions::ChosenRow() const {
  if (!columnsPane) return -1;
  int32_t row = columnsPane->GetSelect(1);
  // The selection is checked against the rows, so an index beyond the last row counts as no
  // choice.
  return columnsPane->ColumnAt(row) ? row : -1;
}

void CListViewOptions::ItemHit(int16_t item) {
  // The click count stays as the last click left it: a list's later notice (a row chosen by
  // typing or the arrow keys) must not be read as the same double click again.
  const bool doubleClick = gClicks >= 2;
  // Cleared only after doubleClick has been read, and only for the two lists, whose notices are
  // the ones that can repeat.
  if (item == kFieldsItem || item == kColumnsItem) gClicks = 0;
  switch (item) {
    case kAddItem:
      AddChosenField();
      break;
    case kFieldsItem:
      if (doubleClick) AddChosenField();
      break;
    case kRemoveItem:
      RemoveChosenColumn();
      break;
    case kColumnsItem:
      LoadEditors();
      break;
    case kTitleItem:
      TitleEdited();
      break;
    case kAlignItem:
      if (CViewColumn* column = columnsPane ? columnsPane->ColumnAt(ChosenRow()) : nullptr) {
        column->align = AlignmentOfMenuItem(SelectedMenuItem(kAlignItem));
      }
      break;
    case kCalculationItem:
      EditCalculation();
      break;
    case kRevertItem:
      Revert();
      break;
    case kListFontItem: {
      const int16_t panel = kFontPanel;
      OpenApplicationPreferences(&panel);
      break;
    }
    default:
      break;
  }
  // The calculation editor runs within this call and the form may be disposed of meanwhile, so the
  // inherited handler is reached only while the form still exists.
  if (!Disposed(this)) CForm::ItemHit(item);
}

void CListViewOptions::AddChosenField() {
  if (!fieldsPane || !columnsPane) return;
  const int32_t row = fieldsPane->GetSelect(1);
  const std::string name = available->Text(row + 1);
  if (row < 0 || row >= available->Count() || name == kSectionSeparator) {
    platform::Beep();
    return;
  }
  ViewColumnEntry entry;
  // The new column's heading starts as the field's name, or as the whole template for a calculated
  // column, which the user then rewrites through the calculation editor.
  entry.text = name;
  entry.field = int16_t(available->GetNumber(row + 1));
  entry.width = kNewColumnWidth;
  entry.align = 'L';
  // Field 7 takes its type from the list's own table, -7 from Transaction field 7, and a
  // calculated column, which has no schema type, keeps 'L'.
  if (entry.field >= 0)
    entry.align = AlignmentForFieldType(FieldType(params ? params->table : 0, entry.field));
  else if (entry.field != kCalculatedField)
    entry.align = AlignmentForFieldType(FieldType(kTransactionFile, int16_t(-entry.field)));
  auto* column = new CViewColumn;
  column->IViewColumn(entry);
  columnsPane->List()->Append(column);
  columnsPane->ChangedListSize();
  // The appended column is the last row. It is selected before LoadEditors runs, so that the title
  // and alignment shown belong to the new column.
  columnsPane->SetSelect(columnsPane->ViewColumnCount() - 1, false, true);
  columnsPane->ScrollToSelection();
  LoadEditors();
}

void CListViewOptions::RemoveChosenColumn() {
  const int32_t row = ChosenRow();
  CViewColumn* column = columnsPane ? columnsPane->ColumnAt(row) : nullptr;
  // ValidityCheck dims Remove by the same rule; testing again here keeps the rule even if the
  // command arrives while the button is out of date.
  if (!column || !ColumnRemovable(column->field, row == columnsPane->stretchRow, columnsPane->table)) {
    platform::Beep();
    return;
  }
  // Removing row 1 while row 3 stretches must bring the stretch row to 2; removing a row below it
  // changes nothing. Equality cannot occur, since the stretch row was refused above.
  columnsPane->List()->DeleteString(row + 1);
  // The same column keeps stretching.
  if (row < columnsPane->stretchRow) --columnsPane->stretchRow;
  columnsPane->ChangedListSize();
  LoadEditors();
}

void CListViewOptions::Revert() {
  if (!params) return;
  uint8_t flags = 0;
  int16_t stretch = -1, count = 0;
  ColumnSet declared;
  // The pending override is set aside only for the LoadCols call and must be put back afterwards,
  // or it would be lost to later readers. Only the dialog's rows are refilled; the caller's
  // columns stay as they were until After.
  Handle pending = gStuffCOLSOverride;
  gStuffCOLSOverride = nullptr;  // the compiled-in declaration, never a stored override
  LoadCols(params->listId, flags, stretch, count, declared);
  gStuffCOLSOverride = pending;
  FillColumns(declared, stretch);
}

void CListViewOptions::SetTitleLimit(int16_t limit) {
  // Does nothing when the item is not an edit field, so callers need not check.
  if (KindOf(kTitleItem) != kItemEditText) return;
  if (auto* field = dynamic_cast<CXEditText*>(GetPane(kTitleItem, kItemEditText))) field->SetLengthLimit(limit);
}

void CListViewOptions::LoadEditors() {
  CViewColumn* column = columnsPane ? columnsPane->ColumnAt(ChosenRow()) : nullptr;
  if (!column) {
    SetFieldString(kTitleItem, "");
    DisableItem(kTitleItem);
    DisableItem(kAlignItem);
    DisableItem(kCalculationItem);
    return;
  }
  const bool calculated = column->field == kCalculatedField;
  // The limit is set before the text, because a calculated heading may run to 255 bytes while a
  // plain title is limited to 20.
  SetTitleLimit(calculated ? kHeadingLimit : kTitleLimit);
  SetFieldString(kTitleItem, column->Text());
  // A calculated column's heading changes only through the calculation editor.
  SetItemEnable(kTitleItem, !calculated);
  // Without the privilege a calculated column can still be moved and aligned, but its calculation
  // cannot be opened.
  SetItemEnable(kCalculationItem, calculated && Allowed(kCalculatedColumnPrivilege));
  EnableItem(kAlignItem);
  SelectMenuItem(kAlignItem, AlignmentMenuItem(column->align));
}

void CListViewOptions::TitleEdited() {
  CViewColumn* column = columnsPane ? columnsPane->ColumnAt(ChosenRow()) : nullptr;
  if (!column) return;
  column->SetText(GetFieldString(kTitleItem));
  columnsPane->Refresh();
}

void CListViewOptions::EditCalculation() {
  const int32_t row = ChosenRow();
  CViewColumn* column = columnsPane ? columnsPane->ColumnAt(row) : nullptr;
  if (!column || column->field != kCalculatedField || !Allowed(kCalculatedColumnPrivilege, true)) return;
  std::string title, calculation;
  ParseHeading(GetFieldString(kTitleItem), title, calculation);
  // P-string buffers holding 31 bytes of title and 223 of calculation. With the blank and two
  // brackets a full pair needs 257 bytes, two more than a heading may have.
  unsigned char name[32], text[224];
  StdToP(Fitted(title, sizeof name - 1), name);
  StdToP(Fitted(calculation, sizeof text - 1), text);
  DetectDisposal(this);
  const bool accepted = EditColumnValue(this, nullptr, name, text);
  // Disposal is tested first: if the form went while the editor was open, neither its members nor
  // the column pointer taken above may be touched.
  if (Disposed(this) || !accepted) return;
  // The editor's 223 bytes of calculation always fit: only the title gives way.
  const std::string heading = ComposeCalculatedTitle(PToStd(name), PToStd(text));
  column->SetText(heading);
  SetTitleLimit(kHeadingLimit);
  SetFieldString(kTitleItem, heading);
  columnsPane->Refresh();
}

void CListViewOptions::ValidityCheck() {
  const int32_t row = ChosenRow();
  CViewColumn* column = columnsPane ? columnsPane->ColumnAt(row) : nullptr;
  // ColumnAt has already ruled out a missing row, so with nothing chosen the button is dimmed
  // without asking the rule.
  SetItemEnable(kRemoveItem, column && ColumnRemovable(column->field, row == columnsPane->stretchRow,
                                                       columnsPane->table));
  const bool any = columnsPane && columnsPane->ViewColumnCount() > 0;
  SetItemEnable(kOKItem, any);
  if (fieldsPane) {
    const int32_t field = fieldsPane->GetSelect(1);
    // The separator can be highlighted like any line but stands for no field, so it must not
    // enable Add.
    SetItemEnable(kAddItem, field >= 0 && available->Text(field + 1) != kSectionSeparator);
  }
  // A list needs at least one column: removing the last row dims OK and also marks the form
  // invalid.
  valid = any;
}

ColumnSet CListViewOptions::EditedColumns() const {
  ColumnSet columns;
  // Columns come out in row order, which is how a drag in the pane becomes the new column order.
  for (int32_t row = 0; columnsPane && row < columnsPane->ViewColumnCount(); ++row)
    columns.push_back(ColumnForEntry(columnsPane->ColumnAt(row)->Entry()));
  return columns;
}

void CListViewOptions::After() {
  if (params && columnsPane) {
    // Columns and stretch are handed back together because the stretch is an index into exactly
    // these columns.
    params->columns = EditedColumns();
    params->stretch = columnsPane->stretchRow;
  }
  CForm::After();
}

void CListViewOptions::Dispose() {
  fieldsPane = nullptr;  // the panes and their lists go with the form's items
  columnsPane = nullptr;
  available = nullptr;
  CForm::Dispose();
}

void CListViewOptions::AddNamesToNameTable(CNameTable* table, unsigned char) {
  const int16_t own = params ? params->table : 0;
  InsertNamesWithDummyData(table, own, false);
  if (own == kDetailFile) InsertNamesWithDummyData(table, kTransactionFile, true);
  if (recordList) {
    // The record list's name table is made on demand, so it is requested before being copied;
    // calculations can then use the list's own names besides the schema's.
    recordList->InstantiateNameTableOnce();
    if (CNameTable* names = recordList->NameTable()) table->CopyNamesFrom(names);
  }
}

void CListViewOptions::AddNamesToStringList(CFieldList* list) {
  const int16_t own = params ? params->table : 0;
  list->GetSchemaFieldList(own);
  // Unlike in Setup, the Transaction fields come without the negated mark or a separator: this
  // list supplies names for expressions, not column numbers.
  if (own == kDetailFile) list->GetSchemaFieldList(kTransactionFile);
}

bool RunListViewOptions(CRecordList* list, ListViewOptionsParams& params) {
  auto* dialog = new CListViewOptions;
  dialog->Take(&params, list);
  return ModalForm(dialog, CListViewOptions::kForm, nullptr, list);
}

void CustomiseColumns(CRecList& pane) {
  CRecordList* list = pane.list;
  if (!list || !Allowed(kCustomiseColumnsPrivilege, true)) return;
  if (!pane.selection) {
    platform::Beep();
    return;
  }
  list->InstantiateNameTableOnce();
  ListViewOptionsParams params;
  params.table = pane.selection->FileNum();
  params.columns = list->Columns();
  // Trims the copy to the columns the list counts as its own: eight stored with a count of six
  // leaves six, and a negative count is treated as zero.
  params.columns.resize(std::min<size_t>(params.columns.size(), size_t(std::max<int16_t>(list->columns, 0))));
  params.stretch = list->StretchColumn();
  params.listId = pane.listId;
  // Until here only the copy has changed, so a cancelled dialog leaves the list as it was.
  if (!RunListViewOptions(list, params)) return;

  // Columns added or removed: the stretch column takes what the others now leave.
  const int16_t count = int16_t(params.columns.size());
  // The count is taken before this call because the move may leave params.columns empty.
  pane.TakeColumns(std::move(params.columns), count, params.stretch);
  if (pane.heading) pane.heading->changed = 1;
  pane.StoreColsOverride();
  pane.ApplyColumnOverride();
  // A sort column the edited set no longer has: the selection's own order.
  if (pane.sortColumn >= list->columns) pane.SelectColumn(kUnsorted);
  pane.Refresh();
}
