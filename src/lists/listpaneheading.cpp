// The list pane as the heading's list: columns and stretch column are the pane's own, so a
// border dragged or a title moved in the heading changes what the pane draws, and the
// column being dragged and where it would land are shown over the rows by the pane.
#include "lists/listpaneheading.h"

#include "lists/listpane.h"

CListBase* ListPaneHeadingView::HeadingPane() { return pane_; }

ColumnSet& ListPaneHeadingView::HeadingColumns() {
  if (!pane_) {
    none_.clear();
    return none_;
  }
  return pane_->MutableColumns();
}

int16_t ListPaneHeadingView::HeadingColumnCount() { return pane_ ? pane_->columns : 0; }

int16_t ListPaneHeadingView::HeadingStretch() { return pane_ ? pane_->StretchColumn() : -1; }

void ListPaneHeadingView::SetHeadingStretch(int16_t column) {
  if (pane_) pane_->SetStretchColumn(column < pane_->columns ? column : -1);
}

void ListPaneHeadingView::SetHeadingDrag(const ColumnDrag& drag) {
  if (!pane_) {
    drag_ = drag;
    return;
  }
  drag_ = drag;
  pane_->SetDragIndicator(drag.shown, drag.column, drag.insertion);
  // A drop changes the widths' order: the pane's extent follows.
  if (!drag.shown) pane_->ColumnsChanged();
}

