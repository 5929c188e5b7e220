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

class CRecord;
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
