// CCListPane, a list pane over a list of objects in memory rather than over a table: row r
// is the list's object at position r + 1 and each column shows the field its `Fetch`
// answers (a CStructure, as the entries of a receipt batch are). Rows can be deleted with Edit > Delete and, when the
// owner gives a reorder procedure, dragged to another place. Put in a form's place for a
// list, it frames itself as the record lists do: its columns' titles above, its rows
// scrolling below them.
#pragma once

#include <cstdint>

#include "lists/heading.h"
#include "lists/listpaneheading.h"
#include "lists/recordlist.h"

class CList;
class CRecord;
class CStructure;

class CCListPane : public CRecordList {
 public:
  // Told after a row was dragged to another place; positions count from 1.
  using ReorderProc = void (*)(void* context, int32_t from, int32_t to);
  // Sent to the form with the pane's item number while Alt is held over a row; the list's
  // changes go as the item's own message (kItemMessage).
  static constexpr int32_t kPointerOverBit = 1 << 26;

  // columnSet 1 or more loads that column set; 0 or less makes minus that many columns,
  // 80 wide, left-justified, untitled, column k showing field k. The list is not owned.
  // An enclosure other than a scroll pane (a form's placeholder) gets the set's border,
  // a heading when a column has a title, and a scroll pane the rows go in.
  virtual void ICListPane(CView* enclosure, CForm* form, int16_t columnSet, CList* list, int16_t item);
  // The heading above the rows; null when the pane was put in a scroll pane or is untitled.
  CHeading* Heading() const { return heading; }

  void SetReorderProc(ReorderProc proc, void* context) {
    reorderProc = proc;
    reorderContext = context;
  }
  void SetDeletable(bool on) { deletable = on; }
  CList* List() const { return list; }

  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  void ChangedListSize() override;
  void PrepareLine(int32_t row) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  void PrepareLineForDrawing(int32_t row) override { PrepareLine(row); }
  void Draw(const LongRect& area) override;
  void Dispose() override;

 private:
  void TellForm(int32_t bit);
  // Binds the calculated columns to the row's record (the list's); null unbinds them.
  void CalculateFor(CRecord* row);
  // The border, heading and scroll pane inside the placeholder; the scroll pane.
  CView* FrameRows(CView* placeholder, bool bordered, bool titled);

  CList* list = nullptr;
  CStructure* current = nullptr;
  bool deletable = true;
  ReorderProc reorderProc = nullptr;
  void* reorderContext = nullptr;
  // The heading's owner: titles only, a list in memory is not sorted by a click.
  struct TitlesOnly : HeadingSupervisor {
    HeadingListView* HeadingList() override { return &view; }
    CSortBox* HeadingSortBox() override { return nullptr; }
    int16_t SelectColumn(int16_t) override { return -1; }
    void SetWindowMaxShrink(bool) override {}
    void GetHighlight() override {}
    void ReapplyHighlight() override {}
    ListPaneHeadingView view;
  };

  CHeading* heading = nullptr;
  TitlesOnly titles;
};
