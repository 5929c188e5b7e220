// The detail-line grid of the transaction entry window: one grid class for every
// transaction type, over the window's lines (a sub-file of Detail records). It maps the
// layout's columns to the line's fields, turns fields into cell texts and back, keeps each
// line's long description with its line, moves between cells and lines, and recomputes a
// line's amounts, prices and stock as its cells are left. The window it sits in is seen
// only through ITrnDetailsOwner, so the grid also runs under a recording owner in tests.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "lists/grid/editclist.h"

class CAccount;
class CDetail;
class CName;
class CProduct;
class CSelection;
class CSubFile;
class CTransaction;
class CXEditText;

// The line-changed notice a grid sends its form after a cell exit, a new line or a move.
constexpr int32_t kTrnLinesChangedCommand = 108748;
// Grid commands of the entry window's detail lines.
constexpr int32_t kZoomCellCommand = 3052;
constexpr int32_t kTaxExclusiveCommand = 3078;
constexpr int32_t kSplitOrderLineCommand = 83081;
constexpr int32_t kMergeOrderLinesCommand = 83082;

// The date cell's kind, beside the grid's text and number kinds.
constexpr int16_t kCellDate = 4;

// Pseudo fields of the grid's columns: no storage behind them. And the line's tagged values.
enum : int16_t { kFieldAccountName = -99, kFieldAvailable = -98, kDetailTaggedText = 40 };

// Per-cell and cell-editor mode bits the grid hands its editors.
enum : uint32_t {
  kCellReadOnly = 0x4000,
  kCellOptionReturnBreaks = 0x20,
  kCellCodeEntry = 0x40014,
  kCellJobEntry = 0x40000,
  kCellPlainEdit = 0x400,
};

// The document options of transaction entry the grid follows; the entry window answers
// them from its settings table.
struct tTrnGridOptions {
  bool taxColumnOnItems = false;         // a tax column on item lines
  bool jobsOnLines = false;              // a Job column
  bool serialTracking = false;           // serialTrackingEnabled
  bool detailDateColumn = false;         // detailDateColumnEnabled
  bool availabilityNetOfOrders = false;  // the SO's Avail/SOH toggle
  bool keepGrossOnTaxChange = false;
  bool reapplyDefaultsOnQuantity = false;
  bool warnStockShortfalls = false;
  bool askBeforeReplacingDescription = false;
  bool checkJobsOnlyWhereNeeded = false;
  bool extendedJobCosting = false;
};

// Set once the user chose "Just Beep": tax amounts changed by hand then only beep, until the
// program ends.
extern bool gJustBeepOnTaxChange;
// Raised while a script sets a cell of a list: the grid then asks the user nothing about
// the value it was given.
extern int gInSetListField;

// The order layouts (quotes, sales and purchase orders).
inline bool IsOrderLayoutSet(int16_t set) { return set >= 211 && set <= 213; }

// What the grid reads of, and tells, the window it sits in.
class ITrnDetailsOwner {
 public:
  virtual ~ITrnDetailsOwner() = default;

  // The transaction being entered: its two-letter type, the record (with its string
  // space), its date (item 9) and its gross amount (item 29).
  virtual uint16_t TransType() = 0;
  virtual CTransaction* Transaction() = 0;
  virtual tDate TransDate() = 0;
  virtual double TransGross() = 0;
  // The order-processing pop-up's selected item (from 1; 0 without the pop-up) and whether
  // its mode moves stock now.
  virtual int16_t ProcessModeItem() = 0;
  virtual bool ProcessModeAffectsStock() = 0;
  // The transaction's name record (null without one), its discount, and the invoice's
  // prompt-payment discount percent.
  virtual CName* NameRecord() = 0;
  virtual double NameDiscount() = 0;
  virtual double PromptDiscountPercent() = 0;
  // The field whose text is the department for departmentalised control accounts.
  virtual CXEditText* SalesPersonField() = 0;
  // The embedding's column set, and the sets of the item and the account layout.
  virtual int16_t ColumnSet() = 0;
  virtual int16_t ItemLayoutSet() = 0;
  virtual int16_t AccountLayoutSet() = 0;
  virtual tTrnGridOptions GridOptions() = 0;
  // The Avail/SOH toggle of sales orders is a document choice the grid flips.
  virtual void SetAvailabilityNetOfOrders(bool on) = 0;
  // The location new lines start with when locations are tracked.
  virtual std::string DefaultLocation() = 0;
  virtual void SetDefaultLocation(const std::string& location) = 0;
  // The text of the flag field (item 74): "?" makes amounts tax-inclusive by default.
  virtual std::string FlagFieldText() = 0;
  // The open sales order's sequence number, 0 for another type or a new order.
  virtual uint32_t OrderSeqNum() = 0;
  // The document's products as the form holds them for look-ups.
  virtual CSelection* ProductSelection() = 0;
  // The title of the detail area's tab strip (item 2).
  virtual std::string DetailsTitle() = 0;
  // The form's journal totals as last summed.
  virtual void JournalTotals(double* debits, double* credits) = 0;

  // Notices: an item hit of the form, a new sum of the grid's columns, lines changed
  // (the form clears its column sort marker), the record changed.
  virtual void GridItemHit(int16_t item) = 0;
  virtual void SumColumns() = 0;
  virtual void LinesChanged() = 0;
  virtual void MarkChanged() = 0;
  // Order lines: split quantity off row into a new line, merge row with the next. False:
  // refused.
  virtual bool SplitOrderLine(int32_t row, double quantity) = 0;
  virtual bool MergeOrderLines(int32_t row) = 0;
};

// The grid with the salesperson field that departmentalised control accounts read.
class CBaseDetails : public CEditCList {
 public:
  void SetSalesPersonField(CXEditText* field) { salesPersonField = field; }
  // The control account of item into line, with the department of the salesperson field;
  // the current cell editor is detached meanwhile. False when the line has no valid one.
  bool InsertAccount(CDetail* line, CProduct* item);
  void GoToNextCell() override;

  CXEditText* salesPersonField = nullptr;
  uint16_t transType = 0;
};

class CEditTrnDetails : public CBaseDetails {
 public:
  void SetOwner(ITrnDetailsOwner* newOwner);
  ITrnDetailsOwner* Owner() const { return owner; }
  // The lines as the sub-file they are; null without lines.
  CSubFile* SubFile() const;
  CDetail* DetailAt(int32_t row) const;  // null for a row without a line

  // Layouts and column mapping.
  int16_t ColumnToField(int16_t column);
  int16_t FieldToColumn(int16_t field);
  // The side of a type for name look-ups: 2 creditors, 1 debtors, 0 none.
  static int16_t GetFilterByTransType(uint16_t shortType);
  int16_t Type(const LongPoint& cell) override;
  int16_t Format(const LongPoint& cell) override;
  int16_t Length_(const LongPoint& cell) override;
  void Range(const LongPoint& cell, double* low, double* high) override;
  bool IsEditable(const LongPoint& cell) override;
  void TweakColumnList(int16_t listId, pb_colList* list, int16_t table) override;
  // The description cell's editor takes line breaks; no other cell's template holds a
  // keyword, so a typed code such as "<PASS>" stays text.
  void TweakTemplate(int16_t row, int16_t column, tTemplate* entry) override;
  CStructure* MakeItem() override;

  // Cell texts, descriptions and script access.
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  std::string GetString(int32_t row, int16_t column) override;
  void DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) override;
  int16_t ScriptGetFieldValue(int32_t row, int16_t column, std::string& value) override;
  int16_t ScriptSetFieldValue(int32_t row, int16_t column, const std::string& value) override;
  void ScriptGetName(std::string& name) override;
  int32_t ScriptCapabilities() override;
  // The description column of the layout (6 in order layouts, else 2).
  int16_t DescriptionColumn();
  // Line row + 1's whole description, and storing one; the view's own description stays.
  using CBaseDetails::Description;
  std::string Description(int32_t row);
  void StoreDescription(int32_t row, const std::string& text);

  // Navigation, commands and line order.
  void GoToCell(const LongPoint& cell, uint8_t flag = 0) override;
  void EnterTextField(const LongPoint& cell) override;
  void ItemHit(const LongPoint& cell) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void AddContextualCommands(CContextMenu* menu) override;
  bool GetActiveCellPropertyInfo(std::string* names, std::vector<bool>* on) override;
  void ActiveCellPropertyChanged(int16_t pair, bool on) override;
  void DeleteLine(int32_t row) override;
  bool SortByColumn(int16_t column, int16_t direction) override;
  void SwapRows(int32_t a, int32_t b) override;
  void Swap(int32_t source, int32_t destination) override;
  // A script's deletion: 514 for a row without a line, which is refused.
  int16_t ScriptDeleteLine(int32_t row);
  // The form clears its column sort marker; the embedding's marker goes at once.
  void NotifyLinesChanged();
  // Swap procedures (context: the grid): a drag moved line source to destination (list
  // positions from 1); a sort or swap exchanged rows a and b (from 0).
  static void EditTrnSwapProc(void* grid, int32_t source, int32_t destination);
  static void QuicksortSwapProc(void* grid, int32_t a, int32_t b);

  // Account lines and tax
  bool ExitTextField(const LongPoint& cell) override;
  // True when the line's tax rate is infinite.
  bool RecalcTax(CDetail* line, int16_t row, bool grossLeads, tDate date);
  void MakeCurrentLineTaxExlusive();
  void RelookupTaxCodes(CName* name, bool grossLeads, unsigned char* outCode, bool recalcAll);
  // Whether amounts typed on a line include tax unless told otherwise: the flag field's "?"
  // or a transaction made from a bank statement import.
  bool TaxInclusiveDefault();
  // The Tax cell left with a typed amount: "%" takes a share of the old net, any other
  // change from the old rate's tax asks (once) or beeps. The gross follows.
  void ExitTaxCell(CDetail* line, CAdHocText* editor, double oldNet, double oldRate, bool gstVariant);
  // A column of the field is redrawn on row, when the layout shows one.
  void RefreshField(int32_t row, int16_t field);
  // What every cell exit notes before it changes the line; false when there is nothing to
  // test (no line, logged, or no editor): the exit is then accepted.
  struct tCellExit {
    CDetail* line = nullptr;
    CAdHocText* editor = nullptr;
    unsigned char oldCode[16] = {};
    double oldNet = 0, oldRate = 0;
    tDate date = 0;
    bool changed = false;
  };
  bool BeginCellExit(const LongPoint& cell, tCellExit& exit);
  // The Job cell: the job check runs where the line's account needs a job or the cell was
  // typed into (atSignRule: a document that checks jobs only where needed refuses "@").
  bool ExitJobCell(CDetail* line, CAdHocText* editor, bool changed, bool atSignRule);
  // The editor shows the amount as stored, so that leaving it stores the same.
  static void ShowInEditor(CAdHocText* editor, int16_t format, double value);

  // Item lines, pricing and stock
  bool ExitProductField(const LongPoint& cell);
  double TotalQtyFor(uint16_t shortType, CDetail* line);
  void RecalcDiscount(CDetail* line);
  double AvailableStock(const unsigned char* code, CProduct* product, const unsigned char* location);
  // The quantities other open sales orders commit, found at first use (shared so that the
  // header need not see the class).
  std::shared_ptr<class CommittedStock> committedStock;

  uint8_t itemLayout = 0;  // lines carry item codes
  uint8_t journalKind = 0;
  uint8_t cellChanged = 0;      // the last exited cell's text had changed
  uint32_t cellMode = 0;        // kCellReadOnly while the transaction is posted
  uint32_t perCellMode = 0;     // for the cell being entered
  uint8_t moveGuard = 0;        // a GoToCell under way
  uint8_t decidingCell = 0;     // IsEditable may set the per-cell mode only while set
  LongPoint pendingCell = kNoCell;

 protected:
  // The transaction's type while an owner is there, else the one last set.
  uint16_t ShortType();
  int16_t Set();  // the embedding's column set
  bool IsOrderType();
  int16_t ProcessMode();
  tTrnGridOptions Options();
  // A Tax column after an item layout's declared columns.
  bool TaxColumnShown();
  // Whether the cell is the description cell.
  bool IsDescriptionCell(const LongPoint& cell) { return cell.h == DescriptionColumn(); }
  // The description cell's editor reports (entered, changed, left); true when handled.
  bool DescriptionProtocol(int32_t command);
  // The privilege test of the shell (the command hooks' when set).
  static bool Permitted(int16_t privilege, bool tell = false);
  // One move of GoToCell.
  void OpenCell(const LongPoint& cell, uint8_t flag);
  void ZoomCell();
  // The description in the long-text window, the cell opened again after.
  void EditDescriptionInWindow();

  ITrnDetailsOwner* owner = nullptr;
  // The description text the cell's editor started with, to write back only a change.
  std::string enteredDescription;
};
