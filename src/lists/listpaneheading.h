// The glue that puts a column heading above any list pane: the pane's columns, stretch
// column and drag indicator as the heading sees them. The pane draws the dragged column
// itself; the insertion mark, which the pane does not keep, is drawn over it from here.
#pragma once

#include "lists/heading.h"

class CListPane;

class ListPaneHeadingView : public HeadingListView {
 public:
  explicit ListPaneHeadingView(CListPane* pane = nullptr) : pane_(pane) {}
  void SetPane(CListPane* pane) { pane_ = pane; }
  CListPane* Pane() const { return pane_; }

  CListBase* HeadingPane() override;
  ColumnSet& HeadingColumns() override;
  int16_t HeadingColumnCount() override;
  int16_t HeadingStretch() override;
  void SetHeadingStretch(int16_t column) override;
  const ColumnDrag& HeadingDrag() override { return drag_; }
  void SetHeadingDrag(const ColumnDrag& drag) override;


 private:
  CListPane* pane_ = nullptr;
  ColumnDrag drag_;
  ColumnSet none_;  // what the heading reads while there is no pane
};
