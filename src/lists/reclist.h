// CRecList, the record list pane: the composite a list window puts in place of a list item
// of its form. It builds the column heading and sort box, the scrolling record list and an
// optional status line, loads the list's column set with the user's override, restores the
// stored sort and sorts, keeps the status line's counts, and answers the column commands.
// It stores the user's columns and sort when it goes. CStatusText is its status line, a
// one-line text that can show a progress bar behind it.
#pragma once

#include <cstdint>
#include <string>

#include "framework/forms/xstatictext.h"
#include "lists/heading.h"
#include "lists/listpaneheading.h"
#include "lists/recordlist.h"

class CForm;
class CHeading;
class CRecord;
class CRecordList;
class CScrollPane;
class CSelection;
class CSortBox;
struct tSelectionOrder;

class CStatusText : public CXStaticText {
 public:
  // A line of text of the rectangle (the enclosure's frame coordinates), small font.
  void IStatusText(CView* enclosure, CBureaucrat* supervisor, const LongRect& rect,
                   uint8_t hSizing, uint8_t vSizing);
  // 0 to 100; 0 hides the bar. The line shows while the value is not 0.
  virtual void SetProgress(float value);
  void Draw(const LongRect& area) override;
  void AdjustCursor(const LongPoint& point) override;

  float progress = 0;
};

// The status line's text for its width: short forms below 201 points.
std::string StatusLineText(int32_t highlighted, int32_t found, int32_t total, int32_t width);

// The columns of a list with no column set of its own: every field of the table but its
// FREE field (3), sized and aligned by type; credentials are left out.
ColumnSet ColumnsOfTable(const CSelection& selection);

class CRecList : public CPane, public HeadingSupervisor, public RecordListOwner {
 public:
  static constexpr int32_t kSortChanged = 108738;
  static constexpr int32_t kContentsChanged = 108739;
  static constexpr int32_t kResortAndPass = 0x300000;
  static constexpr int32_t kShowUnsorted = 1999;
  static constexpr int32_t kCustomiseColumns = 3100;
  static constexpr int32_t kCopyColumns = 80103;
  static constexpr int32_t kPasteColumns = 80104;
  static constexpr int16_t kStatusHeight = 14;
  static constexpr int16_t kNoField = -99;  // the field of an unsorted (negative) column

  // The placeholder of item `item` of the form gives the pane its place; the list shows the
  // selection (not owned) through the record (owned by the list). listId 0: every field.
  virtual void IRecList(CForm* form, int16_t listId, CSelection* selection, int16_t item,
                        bool hasStatus, bool hasSizeBox, bool border, CRecord* record);
  virtual void DoDefaultSort();
  virtual CRecordList* MakeRecordList();
  // The field sorted by; -1 when there is no selection or the column cannot be sorted.
  int16_t SelectColumn(int16_t column) override;
  virtual void SortByCalculatedColumn(int16_t column);
  virtual void SetStatus(int32_t highlighted, int32_t found);
  // The total the list window keeps for the table, for the status line; 0 when it keeps none.
  virtual int32_t WindowTableTotal() { return 0; }

  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void Draw(const LongRect& area) override;
  void ChangeSize(const LongRect& delta, bool redraw) override;
  void Hide() override;

  // HeadingSupervisor
  HeadingListView* HeadingList() override { return list ? &headingView_ : nullptr; }
  CSortBox* HeadingSortBox() override { return sortBox; }
  void SetWindowMaxShrink(bool redraw) override;
  void GetHighlight() override;
  void ReapplyHighlight() override;

  // RecordListOwner
  int16_t OwnerSortColumn() override { return sortColumn; }
  int16_t OwnerListId() override { return listId; }
  void EnableHeading(bool enabled) override;

  // The last column (from the right) showing the field, or -1.
  int16_t FieldToColumn(int16_t field);
  // The column's field, or -999 when there is no such column.
  int16_t ColumnToField(int16_t column);
  // The stored settings under the list id.
  bool ApplyColumnOverride();
  void StoreColsOverride();
  void ReloadColDef();
  void GetStoredSortColumn();
  void StoreSortColumn();
  // Sorts again by the current column keeping the highlight on its records.
  void Resort();
  // The fields and directions the list sorts by; false when no field order gives it (a
  // calculated column, an unsorted list).
  virtual bool SortOrder(tSelectionOrder& order);
  int16_t ColumnCount() const;

  CRecordList* list = nullptr;
  CHeading* heading = nullptr;
  CSortBox* sortBox = nullptr;
  CSelection* selection = nullptr;
  CStatusText* status = nullptr;
  int16_t sortColumn = -999;
  int16_t sortDirection = 999;
  int16_t secondColumn = -1;
  int16_t secondDirection = 0;
  int16_t listId = 0;
  uint8_t useWindowTotal = 0;
  uint8_t noWindowShrinkLimit = 0;
  uint8_t initialSort = 0;
  uint8_t flags = 0;  // the column set's

  CForm* form = nullptr;
  CScrollPane* listScroll = nullptr;
  CScrollPane* headingScroll = nullptr;  // lists of every field: the heading scrolls sideways

  // The list shows the columns from now on (also the customised ones).
  void TakeColumns(ColumnSet columns, int16_t count, int16_t stretch);

 protected:
  // The record list's selection notice: its item number with the notice bit.
  int32_t SelectionNotice() const;

 private:
  ListPaneHeadingView headingView_;
  FlatSet kept_;
  uint8_t updatingMenus_ = 0;
};
