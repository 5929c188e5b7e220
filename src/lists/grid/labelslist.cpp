// The label lists' grid and the hooks by which the document Preferences builds its three
// lists from the working copy of the globals and reads them back when accepted.
#include "lists/grid/labelslist.h"

#include "app/document/docpreferences.h"
#include "app/document/globals.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "lists/grid/edlist.h"
#include "lists/grid/gridembed.h"
#include "lists/grid/parseonecol.h"

// Holds one label list as a vector of rows that the grid's cells are read from and edited in. The
// hooks installed at the end drive it: the list hook embeds an edit list, the grid hook supplies a
// grid filled from the globals' copy, and the read hook passes the labels back to StoreLabels.
// SetRows must precede IEditList, which takes its row count from the vector. Edits stay in the
// rows until the read hook runs.
void CLabelsList::SetRows(int16_t listKind, std::vector<tLabelRow> labelRows) {
  kind = listKind;
  rows_ = std::move(labelRows);
  rows = int32_t(rows_.size());
}

// Fixed rows are included, so an index here is the row number StoreLabels expects.
std::vector<std::string> CLabelsList::Labels() const {
  std::vector<std::string> labels;
  for (const tLabelRow& row : rows_) labels.push_back(row.label);
  return labels;
}

std::string CLabelsList::GetString(int32_t row, int16_t column) {
  if (row < 0 || size_t(row) >= rows_.size()) return {};
  return column == 0 ? rows_[size_t(row)].name : column == 1 ? rows_[size_t(row)].label : std::string();
}

void CLabelsList::GetText(int32_t row, int16_t column, StringPtr text) { StdToP(GetString(row, column), text); }

void CLabelsList::SetText(int32_t row, int16_t column, const std::string& text) {
  // Also guards the index below, as IsEditable refuses rows outside the vector.
  if (!IsEditable(LongPoint{row, column})) return;
  tLabelRow& shown = rows_[size_t(row)];
  // The limit is in bytes: at 15, fourteen plain letters and a two-byte "é" are cut to the
  // fourteen letters.
  shown.label = CutAtUtf8Boundary(text, size_t(shown.length));
  RefreshCell(row, column);
}

int16_t CLabelsList::Length_(const LongPoint& cell) {
  if (cell.v < 0 || size_t(cell.v) >= rows_.size()) return 255;
  return rows_[size_t(cell.v)].length;
}

bool CLabelsList::IsEditable(const LongPoint& cell) {
  return cell.h == 1 && cell.v >= 0 && size_t(cell.v) < rows_.size() && rows_[size_t(cell.v)].editable;
}

void CLabelsList::ItemHit(const LongPoint&) {
  if (gridForm) gridForm->ItemHit(itemNumber);
}

void CLabelsList::IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* owner, std::vector<tColumn> columns,
                            int16_t stretchColumn, int16_t rowHeight, int32_t, int16_t item) {
  CEditList::IEditList(enclosure, supervisor, owner, std::move(columns), stretchColumn, rowHeight,
                       int32_t(rows_.size()), item);
}

void InstallLabelLists() {
  // The Preferences ask for each list, and the list being built asks the form for its grid.
  gDocPrefsLabelHooks.makeLabelList = [](CForm* form, int16_t item, const CGlobal&) -> CPane* {
    if (LabelKindOfItem(item) < 0) return nullptr;
    CPane* previous = form->listPane;
    CEdList* list = EmbedEditGrid(form, item, kLabelsColumnList);
    form->listPane = previous;  // three lists: none is the window's one list
    return list;
  };
  gDocPrefsLabelHooks.makeLabelGrid = [](CForm*, int16_t item, const CGlobal& copy) -> CPane* {
    int16_t kind = LabelKindOfItem(item);
    if (kind < 0) return nullptr;
    // Handed back with its rows set but not yet initialised as a pane; IEditList follows from the
    // builder.
    auto* grid = new CLabelsList;
    grid->SetRows(kind, LabelRows(kind, copy));
    return grid;
  };
  gDocPrefsLabelHooks.readLabelList = [](CForm* form, int16_t item, CGlobal& copy) {
    // An item with no pane, or with a pane of another class, leaves the copy untouched. The kind
    // comes from the grid, so labels go back where its rows came from.
    if (auto* grid = dynamic_cast<CLabelsList*>(form->GetPane(item, 0))) StoreLabels(grid->kind, grid->Labels(), copy);
  };
}
