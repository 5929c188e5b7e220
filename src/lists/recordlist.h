// CRecordList, the list pane whose rows are the records of a selection in the selection's
// order: cell texts from fields, pseudo fields and calculated columns, rows coloured by the
// record's colour field, a highlight that follows its records across reloads and re-sorts,
// a watch that stops evaluating calculated columns that draw too slowly, and the record
// commands of list windows. The record list pane (CRecList) makes it and owns the heading.
//
// Calculated columns and their format expressions come from stored settings, pastes and
// scripts: they are evaluated with the expression language's side-effect functions refused.
#pragma once

#include <cstdint>
#include <string>

#include "lists/listpane.h"

class CContextMenu;
class CNameTable;
class CParser;
class CRecord;
class CSelection;
struct tValue;

// What a record list asks of the pane that holds it (the record list pane).
class RecordListOwner {
 public:
  virtual ~RecordListOwner() = default;
  // The column the list is sorted by; -1 when none.
  virtual int16_t OwnerSortColumn() = 0;
  // The id under which the owner keeps the list's settings.
  virtual int16_t OwnerListId() = 0;
  // The heading and sort box follow the list's enabling, and are redrawn.
  virtual void EnableHeading(bool enabled) = 0;
};

// What later subsystems supply to record lists.
struct RecordListHooks {
  // Writes the selection's records to a new temporary file, as XML or else as the
  // canonical tab-delimited text, and names it; false when nothing was written.
  bool (*exportSelection)(CRecord* record, CSelection* selection, bool asXML, std::string& path) = nullptr;
};
extern RecordListHooks gRecordListHooks;

// The identities (record slots) of highlighted records, in row order, kept across a reload.
class FlatSet {
 public:
  FlatSet() = default;
  ~FlatSet();
  FlatSet(const FlatSet&) = delete;
  FlatSet& operator=(const FlatSet&) = delete;

  // The slots of the set's rows of the selection; empty when the set is empty or full.
  void FromSet(const CSet& rows, CSelection* selection);
  void Clear();
  bool Empty() const { return count == 0; }
  int32_t Count() const { return count; }
  int32_t Slot(int32_t n) const;  // n from 0

 private:
  Handle slots = nullptr;
  int32_t count = 0;
};

class CRecordList : public CListPane {
 public:
  static constexpr int16_t kRecordListFont = -3;
  static constexpr int16_t kMaxSlowColumns = 10;
  // Calculations slower than this many milliseconds, when the preference sets none.
  static constexpr int16_t kDefaultSlowMilliseconds = 35;
  // Slow marks are cleared by a draw this many ticks after the last marking.
  static constexpr uint32_t kSlowMarkTicks = 10;
  static constexpr int16_t kDefaultHighlightRetention = 10;
  static constexpr int16_t kPrintOptionsNumber = 199;
  // Sent up the chain when a record cannot be read: the window refreshes.
  static constexpr int32_t kTableChangedCommand = 90100;

  // The record-list font (font choice -3), from the user's list-font preferences.
  static std::string fontName;
  static int16_t fontSize;
  // When a column was last marked slow (ticks), shared by every record list.
  static uint32_t lastSlowMarking;

  // The list takes the record; its selection is the list's.
  virtual void IRecordList(CView* enclosure, CBureaucrat* supervisor, CForm* form, ColumnSet columns,
                           int16_t columnCount, int16_t stretch, int16_t lineHeight, int32_t rows,
                           int16_t item, CRecord* record);
  // The column's value and, when `format` is given and the calculation ends in ";expr", that
  // format expression. False (value ">calc too slow<") when the column is marked slow.
  virtual bool CalculateColumnValue(int16_t column, tValue* value, std::string* format);
  virtual void InstantiateNameTableOnce();
  virtual bool PrintWithOptions() { return false; }
  // Writes the selection as tab-delimited text to a temporary file; false when none was written.
  virtual bool CanonicalExportSelection(CSelection* selection, std::string& path);
  virtual void ReadFault();
  virtual bool ReplaceAllowed();
  virtual void ReformatColumnText(int32_t /*row*/, int16_t /*column*/, StringPtr /*text*/) {}
  // The text standing for the field in searches and sorts.
  virtual std::string PseudoFieldExpr(int16_t field);
  virtual std::string BuildSelectString() { return {}; }
  virtual bool RecordListReserved() { return false; }

  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  bool BecomeGopher() override;
  void UnbecomeGopher() override;
  void AddContextualCommands(CContextMenu* menu) override;
  void Draw(const LongRect& area) override;
  void Enable() override;
  void Disable() override;
  bool ConcurrentRenderingSafe() override;
  void PrepareForOverdraw() override {}
  bool PointToCell(const LongPoint& point, LongPoint& cell) override;
  void CellToRect(const LongPoint& cell, LongRect& rect) override;
  void ChangedListSize() override;
  void ClearRowCache() override {}
  void SetFont(tStdListFont font) override;
  void SelectFont() override;
  void SetLineHeight() override;
  void PrepareLine(int32_t row) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char align) override;
  void PrepareLineForDrawing(int32_t row) override { PrepareLine(row); }
  int16_t GetRowColour(int32_t row) override;
  void DoDoubleClick(CMachineEvent* event) override;
  void GetSortedColumnName(StringPtr name) override;
  int16_t SortColumn() override;

  // The row count follows the selection; the highlight is cleared, or kept (resized).
  void ChangedListSize_RetainHighlight();
  // Keep the highlight by record across a reload or re-sort.
  void GetHighlight(FlatSet& kept);
  void ReapplyHighlight(const FlatSet& kept);

  CRecord* Record() const { return record; }
  CSelection* Selection() const;
  CNameTable* NameTable() const { return nameTable; }
  RecordListOwner* Owner() const;
  // The slow marks, as the draw clears them.
  int16_t SlowColumnCount() const { return int16_t(slowCount); }
  void ClearSlowColumns() { slowCount = 0; }

  // Reads the number with "%lf"; 0 when the text holds none.
  static double ScanNum(ConstStringPtr text);
  // The record-list font from the user's preferences; every open record list re-measures.
  static void ApplyUserFont(const std::string& name, int16_t size);

  CRecord* record = nullptr;
  uint8_t joinAllowed = 0;
  uint8_t formSearchContext = 0;
  uint8_t readFaultsQuiet = 0;
  int16_t slowColumns[kMaxSlowColumns] = {};
  uint16_t slowCount = 0;
  uint8_t noThrottling = 0;
  CNameTable* nameTable = nullptr;

 protected:
  CParser* parser = nullptr;  // evaluates the calculated columns, made with the name table
  uint8_t activating = 0;

  bool ColumnMarkedSlow(int16_t column) const;
  void MarkSlow(int16_t column);
  // The cell text of a field column (f from -10 to 255).
  void FieldText(int16_t field, StringPtr text);
  void CalculatedText(int16_t column, StringPtr text);
  void CopyRecords(bool asXML);
  void RecordPrint();
};

// Sets the record-list font from the user's preferences and has every open record list
// follow later changes of them (the preferences' list-font hook).
void InitUserFonts();
