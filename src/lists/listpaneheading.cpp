// The list pane as the heading's list: columns and stretch column are the pane's own, so a
// border dragged or a title moved in the heading changes what the pane draws, and the
// column being dragged is shown over the rows through the pane's drag indicator.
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
  // What the old insertion mark covered and what the new one will cover; the pane's own
  // indicator refreshes the dragged column's old and new places.
  if (drag_.shown) pane_->RefreshRect(drag_.insertion);
  drag_ = drag;
  if (drag_.shown) pane_->RefreshRect(drag_.insertion);
  pane_->SetDragIndicator(drag.shown, drag.column);
  // A drop changes the widths' order: the pane's extent follows.
  if (!drag.shown) pane_->ColumnsChanged();
}

void ListPaneHeadingView::DrawInsertion(MCanvas& canvas) const {
  if (drag_.shown) DrawColumnDragIndicator(canvas, drag_.insertion);
}
