// The label lists of the document Preferences: the labels of eleven transaction fields,
// the names of the payment methods and the names of the sixteen contact roles, each a
// two-column grid of what is named and its label, read from and stored into a copy of the
// document globals.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/grid/editlist.h"

class CGlobal;

enum : int16_t { kFieldLabels = 0, kPaymentMethodLabels = 1, kNumberedLabels = 2 };
inline constexpr int kFieldLabelRows = 11;
inline constexpr int kPaymentMethodRows = 9;
inline constexpr int kRoleRows = 16;
// The column list of the label grids.
inline constexpr int16_t kLabelsColumnList = 136;

// The kind of the Preferences' list item (152, 154, 183); -1 for another item.
int16_t LabelKindOfItem(int16_t item);

struct tLabelRow {
  std::string name;   // what the label names, as column 0 shows it
  std::string label;  // the label as stored
  int16_t length = 0; // in bytes
  bool editable = true;
};
std::vector<tLabelRow> LabelRows(int16_t kind, const CGlobal& globals);
// The labels shown, row by row, into the globals; fixed rows are not stored. Roles are
// stored joined with ";", a ";" typed in one becoming a blank.
void StoreLabels(int16_t kind, const std::vector<std::string>& labels, CGlobal& globals);

// The grid of one label list: column 0 what is named, column 1 its label, editable in the
// rows that may change and limited to the label's length.
class CLabelsList : public CEditList {
 public:
  // The rows to show, before IEditList.
  void SetRows(int16_t listKind, std::vector<tLabelRow> labelRows);
  // The labels as shown now, row by row.
  std::vector<std::string> Labels() const;

  // As many rows as were set, whatever count the list asks for.
  void IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* form, std::vector<tColumn> columns,
                 int16_t stretchColumn, int16_t rowHeight, int32_t rowCount, int16_t itemNumber) override;
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  std::string GetString(int32_t row, int16_t column) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  int16_t Length_(const LongPoint& cell) override;
  bool IsEditable(const LongPoint& cell) override;
  // A hit in the grid is a hit on the form's item.
  void ItemHit(const LongPoint& cell) override;

  int16_t kind = kFieldLabels;

 private:
  std::vector<tLabelRow> rows_;
};

// Fills the document Preferences' label list hooks.
void InstallLabelLists();
