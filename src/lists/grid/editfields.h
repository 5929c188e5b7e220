// CEditFields, the grid of the generic record window: one row for each field of the
// record after the four of its header, the field's name and its value as text. What a
// field's cell is (its kind, length and number format) follows the field's schema type.
// A credential shows no value and is never edited; internal fields and those only posting
// maintains are shown read-only; and a changed value of a record already written is
// stored only when the record class allows the change, so the window cannot rewrite
// balances or closed periods.
#pragma once

#include <cstdint>
#include <string>

#include "lists/grid/editlist.h"

class CRecord;
class CSelection;
struct tFieldSchema;

// Row r shows field r + 4.
inline constexpr int16_t kFirstShownField = 4;

// The cell kind of a value (1 text, 2 whole number, 3 number with decimals, 4 date); a
// field type outside 1 to 14 is a failure of the schema.
int16_t FieldCellType(const tFieldSchema& field);
// Characters the value's cell accepts.
int16_t FieldCellLength(const tFieldSchema& field);
// The number format of the value's cell; -1 for none.
int16_t FieldCellFormat(const tFieldSchema& field);

enum class tFieldAccess : uint8_t { kEditable, kReadOnly, kSecret };
tFieldAccess FieldAccess(const tFieldSchema& field);

// The value as its cell shows it: empty for a credential.
std::string FieldValueText(CRecord& record, int16_t field);
// Stores a value the user typed: false, the record unchanged, when the field cannot be
// edited or the record refuses the change of a value it already holds.
bool StoreFieldValue(CRecord& record, int16_t field, const std::string& text);

// The grid itself: column 0 the field's name, column 1 its value. It takes the selection
// and record of the record form it is made for.
class CEditFields : public CEditList {
 public:
  void IEditList(CView* enclosure, CBureaucrat* supervisor, CForm* form, std::vector<tColumn> columns,
                 int16_t stretchColumn, int16_t rowHeight, int32_t rowCount, int16_t itemNumber) override;
  // A value the record does not take is refused with a beep; the cell keeps its text.
  void SetText(int32_t row, int16_t column, const std::string& text) override;
  std::string GetString(int32_t row, int16_t column) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  int16_t Type(const LongPoint& cell) override;
  int16_t Format(const LongPoint& cell) override;
  int16_t Length_(const LongPoint& cell) override;
  void Range(const LongPoint& cell, double* low, double* high) override;
  bool IsEditable(const LongPoint& cell) override;

  // The field row r shows; -1 outside the rows.
  int16_t FieldOfRow(int32_t row) const;

  CSelection* selection = nullptr;  // the form's
  CRecord* record = nullptr;        // the form's
};
