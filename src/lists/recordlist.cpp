// The record list's rows: reading a row's record, the cell texts of field, pseudo-field and
// calculated columns, the watch over slow calculations, row colours, and the record-list
// font the user chooses in the preferences.
//
// Column settings arrive from documents, pastes and scripts, so a field number is checked
// against the table before the record is asked for it, credentials read as empty (as
// formulas read them), and calculations run with side-effect functions refused.
#include "lists/recordlist.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "app/document/appdata.h"
#include "app/document/apppreferences.h"
#include "app/document/globals.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/views/window.h"
#include "model/records/record.h"
#include "parser/compiler/compiler.h"
#include "parser/evaluator.h"
#include "parser/formularoot.h"
#include "parser/identifiers.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/recordfields.h"
#include "parser/values.h"
#include "platform/clock.h"
#include "platform/memory.h"
#include "schema/schema.h"

std::string CRecordList::fontName;
int16_t CRecordList::fontSize = 11;
uint32_t CRecordList::lastSlowMarking = 0;
RecordListHooks gRecordListHooks;

namespace {

constexpr int16_t kDefaultListFontSize = 11;
// A column's field number from -10 to 255 is looked up by FieldText; outside that range GetText
// shows "bad field #", except for kCalculatedField, which it tests first.
constexpr int16_t kLowestFieldNumber = -10;
constexpr int16_t kHighestFieldNumber = 255;
// A Pascal string keeps its length in one byte, so 255 bytes is the longest text a cell can take.
constexpr size_t kCellLimit = 255;

// The record lists now open, so that a change of the list font reaches each of them.
std::vector<CRecordList*>& OpenRecordLists() {
  // Built on first use, so it exists whenever a list needs it. The pointers are not owned:
  // IRecordList adds a list and Dispose must take it out again.
  static std::vector<CRecordList*> lists;
  return lists;
}

CNameTable* ListGlobalNames() { return gNameTable != nullptr ? gNameTable : FormulaRoot(); }

void PutCell(std::string_view text, StringPtr out) {
  StdToP(CutOnCharacter(text, kCellLimit), out);
}

}  // namespace

// ---- FlatSet ----------------------------------------------------------------------------

FlatSet::~FlatSet() { Clear(); }

void FlatSet::Clear() {
  // Handle and count are reset together: with a count of 0, Slot answers -1 and does not touch the
  // disposed handle.
  DisposeHandle(slots);
  slots = nullptr;
  count = 0;
}

void FlatSet::FromSet(const CSet& rows, CSelection* selection) {
  Clear();
  const int32_t members = rows.PopCount();
  // A full highlight is treated like an empty one: 5 rows of 5 leave nothing kept, and
  // ReapplyHighlight then leaves the list's highlight as it finds it.
  if (selection == nullptr || members == 0 || members >= selection->RecordsInSelection()) return;
  slots = NewHandle(Size(members) * Size(sizeof(int32_t)));
  // Without memory the count stays 0, so the set simply reads as empty.
  if (slots == nullptr) return;
  auto* out = reinterpret_cast<int32_t*>(*slots);
  // Walk the highlighted rows only: a row's identity is its record's slot.
  for (int32_t row = rows.NextMember(0); row >= 0 && count < members; row = rows.NextMember(row + 1)) {
    // Rows come in ascending order, so the first one past the selection's end means the rest are
    // past it too. The count then tells how many slots were really written.
    if (row >= selection->RecordsInSelection()) break;
    // The seek must come first, because RecordNumber answers for the selection's current position.
    // The selection is left at the last row read.
    selection->SeekToIndex(row);
    out[count++] = selection->RecordNumber();
  }
}

int32_t FlatSet::Slot(int32_t n) const {
  if (n < 0 || n >= count) return -1;
  return reinterpret_cast<const int32_t*>(*slots)[n];
}

// ---- Making and disposing ---------------------------------------------------------------

void CRecordList::IRecordList(CView* encl, CBureaucrat* sup, CForm* owner, ColumnSet columnSet,
                              int16_t columnCount, int16_t stretch, int16_t height, int32_t rowCount,
                              int16_t itemNumber, CRecord* rec) {
  // Set before the base set-up so that font-dependent overrides take the record-list branch if
  // they are called during it, and set again afterwards so that this choice stands whatever the
  // base leaves there.
  font = kRecordListFont;
  IListPane(encl, sup, owner, std::move(columnSet), columnCount, stretch, height, rowCount, itemNumber);
  font = kRecordListFont;
  SetLineHeight();
  // Until this assignment Selection() is null, and PrepareLine and GetText return without reading.
  // From here the list owns the record, and Dispose releases it.
  record = rec;
  OpenRecordLists().push_back(this);
}

void CRecordList::Dispose() {
  // Leaving the open lists first keeps a font change from reaching a list that is partly disposed.
  std::erase(OpenRecordLists(), this);
  // The table was filled from the record's fields, so it goes while the record still exists.
  if (nameTable != nullptr) {
    nameTable->DisposeAll();
    nameTable = nullptr;
  }
  if (parser != nullptr) {
    parser->Dispose();
    parser = nullptr;
  }
  if (record != nullptr) {
    record->Dispose();
    record = nullptr;
  }
  CListPane::Dispose();
}

CSelection* CRecordList::Selection() const { return record != nullptr ? record->Selection() : nullptr; }

// Null when the supervisor is not a RecordListOwner, so callers test the result before using it.
RecordListOwner* CRecordList::Owner() const { return dynamic_cast<RecordListOwner*>(supervisor); }

// ---- Reading rows -----------------------------------------------------------------------

void CRecordList::PrepareLine(int32_t row) {
  if (record == nullptr || record->Selection() == nullptr) return;
  // This makes the row's record the current one. FieldText, the calculations and GetRowColour read
  // whatever record is current, so a row must be prepared before its cells or colour are asked
  // for.
  if (!record->ReadAtIndex(row)) ReadFault();
}

void CRecordList::ReadFault() {
  if (readFaultsQuiet) return;
  ConsoleOutput("[ERROR] CRecordList::ReadFault");
  // DoCommand has no case of its own for this command, so it goes by the default branch to
  // CListBase.
  DoCommand(kTableChangedCommand);
}

// ---- Cell texts -------------------------------------------------------------------------

void CRecordList::GetText(int32_t row, int16_t column, StringPtr text) {
  // Emptied first, so the early return below leaves a blank cell instead of old bytes.
  text[0] = 0;
  if (column < 0 || column >= columns || record == nullptr) return;
  const int16_t field = cols[size_t(column)].field;
  if (field == kCalculatedField)
    CalculatedText(column, text);
  else if (field >= kLowestFieldNumber && field <= kHighestFieldNumber)
    FieldText(field, text);
  else
    PutCell("bad field # " + std::to_string(field), text);
  // Runs on error texts as well as on values, so an override must expect "bad field # 300" as
  // input.
  ReformatColumnText(row, column, text);
}

void CRecordList::FieldText(int16_t field, StringPtr text) {
  text[0] = 0;
  if (field < 0) {
    record->Fetch(field, text);  // the record class's own pseudo fields
    return;
  }
  // A number from stored settings may name no field of this table.
  if (field >= record->NumFields()) {
    // Field numbers start at 0: with 5 fields, 4 is the last one accepted and 5 gets this text.
    PutCell("bad field # " + std::to_string(field), text);
    return;
  }
  const tFieldSchema& schema = record->FieldSchema(field);
  if (IsSecretField(schema)) return;
  if (field > 0 && (schema.type == kDate || schema.type == kTime)) {
    // The stored moment itself, so that a time stamp keeps its time of day.
    uint8_t raw[256] = {};
    record->GetField(field, raw);
    uint32_t moment = 0;
    // Copied out because a byte buffer need not be aligned for a 32-bit read.
    std::memcpy(&moment, raw, sizeof moment);
    NumberFormatter().FmtDtoP(schema.type == kDate ? 0 : -3, moment, text);
    return;
  }
  record->TryFetch(field, text);
}

void CRecordList::CalculatedText(int16_t column, StringPtr text) {
  const tColumns& set = cols[size_t(column)];
  if (!set.calculation || set.calculation->empty()) {
    PutCell("calculation missing", text);
    return;
  }
  tValue value;
  std::string format;
  // The result can be ignored: for a column marked slow the value is the notice text and the
  // format is empty, so the notice is shown by the plain path below.
  CalculateColumnValue(column, &value, &format);
  if (!format.empty()) {
    // The leading \x06 is the Pascal length byte of "_value", the name by which a format
    // expression refers to the calculated result.
    CVariable* holder = MakeVariable(reinterpret_cast<ConstStringPtr>("\x06_value"), VNUMBER);
    holder->SetValue(&value);  // takes the value
    nameTable->Insert(holder);
    tValue shown;
    {
      // The refusal lasts for this block, so the setting is restored before the result is turned
      // into text.
      ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
      parser->Parse(format.c_str(), &shown, nameTable);
    }
    PutCell(parser->ValueToString(&shown), text);
    KillOperand(&shown);
    KillOperand(&value);
    return;
  }
  if (set.align == 'D' && (value.kind == VNUMBER || value.kind == VINT)) {
    const double number = value.kind == VNUMBER ? value.number : double(value.integer);
    // The absolute value lets floor treat negative numbers like positive ones. 12.5 gives 1250
    // with no remainder and takes format 1; 12.345 gives about 1234.5 and takes format 9. The
    // signed number is what gets formatted.
    const double hundredths = std::fabs(number) * 100;
    const int16_t numberFormat = hundredths - std::floor(hundredths) < 1e-7 ? 1 : 9;
    NumberFormatter().FmtFtoP(numberFormat, number, text);
  } else {
    PutCell(parser->ValueToString(&value), text);
  }
  KillOperand(&value);
}

std::string CRecordList::PseudoFieldExpr(int16_t field) {
  if (field >= 0) {
    CSelection* selection = Selection();
    if (selection != nullptr && field < selection->NumFields()) return PToStd(selection->FieldNamePtr(field));
  }
  // Reached for pseudo fields, for numbers past the table's last field and when there is no
  // selection: -3 becomes "@-3". The longest int16_t result, "@-32768", fits the buffer.
  char text[16];
  std::snprintf(text, sizeof text, "@%d", int(field));
  return text;
}

double CRecordList::ScanNum(ConstStringPtr text) {
  std::string copy = PToStd(text);
  double number = 0;
  // A leading number is enough: "12 kg" gives 12, while "abc" gives 0, the same as a real zero.
  if (std::sscanf(copy.c_str(), "%lf", &number) != 1) return 0;
  return number;
}

// ---- Calculated columns -----------------------------------------------------------------

void CRecordList::InstantiateNameTableOnce() {
  if (nameTable != nullptr) {
    // The table is built once, but the global names may have changed since, so the parent is
    // linked afresh on each call.
    nameTable->parent = ListGlobalNames();
    return;
  }
  nameTable = new CNameTable;
  nameTable->INameTable(ListGlobalNames());
  if (record != nullptr) AddFieldsToNT(nameTable, record, 1, 1, nullptr);
  // Set by the stocktake of the products window; no value until then.
  nameTable->Insert(MakeVariable(reinterpret_cast<ConstStringPtr>("\x11stocktakeLocation"), VNONE));
  if (parser == nullptr) {
    parser = new CParser;
    parser->IParser();
  }
}

bool CRecordList::ColumnMarkedSlow(int16_t column) const {
  // The count may run past the array, so the search is held to the entries that were stored.
  const int16_t kept = int16_t(std::min<uint16_t>(slowCount, kMaxSlowColumns));
  return std::find(slowColumns, slowColumns + kept, column) != slowColumns + kept;
}

void CRecordList::MarkSlow(int16_t column) {
  if (slowCount < kMaxSlowColumns) slowColumns[slowCount] = column;
  // Stops at the type's maximum, since wrapping to 0 would read as no slow columns.
  if (slowCount < UINT16_MAX) ++slowCount;
  lastSlowMarking = GetCurrentTicks();
}

bool CRecordList::CalculateColumnValue(int16_t column, tValue* value, std::string* format) {
  InstantiateNameTableOnce();
  if (format != nullptr) format->clear();
  // Releases what the caller's value held, so it must be a properly initialised tValue on entry.
  KillOperand(value);
  if (column < 0 || column >= columns) return false;
  // Ten marks stop every calculated column of this list, marked or not, until a later draw clears
  // them.
  if (!noThrottling && (slowCount >= kMaxSlowColumns || ColumnMarkedSlow(column))) {
    MakeTextValue(value, ">calc too slow<");
    return false;
  }
  const std::string& calculation = cols[size_t(column)].calculation.value_or(std::string{});
  // Started after the name table is made, so the first column is not charged for that set-up.
  const uint64_t start = platform::MonotonicNanoseconds();
  bool parsed;
  {
    ScopedSetting<bool> safe(gSuppressUnsafeFuncs, true);
    parsed = parser->Parse(calculation.c_str(), value, nameTable);
  }
  // "calculation;format": the parse ends at the ';', and what follows formats the value.
  if (format != nullptr && parsed && parser->tokenStart >= 0 &&
      size_t(parser->tokenStart) < calculation.size() && calculation[size_t(parser->tokenStart)] == ';')
    *format = calculation.substr(size_t(parser->tokenStart) + 1);
  if (!noThrottling && !UseRowCaching()) {
    const uint64_t elapsed = platform::MonotonicNanoseconds() - start;
    const int16_t preference = gGlobals.app.columnCalcAbuseThreshMS;
    // In nanoseconds: the default of 35 gives 35,000,000. A calculation taking exactly the limit
    // is not marked.
    const uint64_t limit = uint64_t(preference > 0 ? preference : kDefaultSlowMilliseconds) * 1'000'000u;
    // The value just calculated is still returned; the mark takes effect at the column's next
    // evaluation.
    if (elapsed > limit) MarkSlow(column);
  }
  // True means the calculation was run, not that it parsed.
  return true;
}

// ---- Drawing ----------------------------------------------------------------------------

void CRecordList::Draw(const LongRect& area) {
  // Slow columns are tried again once the marks have stood long enough.
  if (slowCount > 0 && TestWaitedTicks(lastSlowMarking, kSlowMarkTicks)) slowCount = 0;
  CListPane::Draw(area);
}

void CRecordList::DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) {
  // The row's colour is set from GetRowColour before its cells are drawn.
  CListPane::DrawCell(row, column, rect, align);
}

int16_t CRecordList::GetRowColour(int32_t) {
  CSelection* selection = Selection();
  // Also covers a missing record, for which Selection() is null. The colour is that of the current
  // record, hence the unused row argument.
  if (selection == nullptr || FileHasColourField(selection->FileNum()) == 0) return 0;
  return record->RColour();
}

bool CRecordList::ConcurrentRenderingSafe() { return !CWindow::DeferExcept(GetEnclosingWindow()); }

// ---- Geometry ---------------------------------------------------------------------------

bool CRecordList::PointToCell(const LongPoint& point, LongPoint& cell) {
  return CListPane::PointToCell(point, cell);
}

void CRecordList::CellToRect(const LongPoint& cell, LongRect& rect) {
  CListPane::CellToRect(cell, rect);
  const int32_t line = LineHeight();
  // Rows are line-height bands with an inclusive bottom: at height 16, row 3 runs from 48 to 63.
  rect.top = cell.v * line;
  rect.bottom = rect.top + line - 1;
}

// ---- Fonts ------------------------------------------------------------------------------

void CRecordList::SetFont(tStdListFont newFont) {
  if (newFont != kRecordListFont) return CListPane::SetFont(newFont);
  font = newFont;
  SetLineHeight();
}

void CRecordList::SelectFont() {
  if (font != kRecordListFont) return CListPane::SelectFont();
  if (!UsingHQ()) return;
  CanvasCreateFont(fontName.empty() ? gSystemFontName : fontName.c_str(),
                   float(fontSize > 0 ? fontSize : kDefaultListFontSize), 0);
}

void CRecordList::SetLineHeight() {
  if (font != kRecordListFont) return CListPane::SetLineHeight();
  // A height already set gets two more, so 14 becomes 16; otherwise it is measured.
  ApplyLineHeight(lineHeight > 0 ? int16_t(lineHeight + 2) : MeasuredLineHeight());
}

void CRecordList::ApplyUserFont(const std::string& name, int16_t size) {
  // Name and size are stored before the loop, because the lists measure themselves with them.
  fontName = name;
  fontSize = size > 0 ? size : kDefaultListFontSize;
  for (CRecordList* list : OpenRecordLists()) {
    if (list->font != kRecordListFont) continue;
    list->SetLineHeight();
    list->Refresh();
  }
}

void InitUserFonts() {
  // Applied before the hook is set, so lists start from the stored preference and later changes
  // arrive through the same function.
  CRecordList::ApplyUserFont(PToStd(gGlobals.app.listFont), gGlobals.app.listFontSize);
  gAppPrefsHooks.listFontChanged = CRecordList::ApplyUserFont;
}
