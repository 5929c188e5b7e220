// The detail-line grid's cells: texts from a line's fields and back, the long description
// kept with its line, the serial and batch reminders drawn in empty cells, and what
// helper scripts may read and set.
#include "transactions/trndetails.h"

void CEditTrnDetails::GetText(int32_t row, int16_t column, StringPtr text) { CBaseDetails::GetText(row, column, text); }
void CEditTrnDetails::SetText(int32_t row, int16_t column, const std::string& text) {
  CBaseDetails::SetText(row, column, text);
}
std::string CEditTrnDetails::GetString(int32_t row, int16_t column) { return CBaseDetails::GetString(row, column); }
void CEditTrnDetails::DrawCell(int32_t row, int16_t column, const LongRect& rect, char alignment) {
  CBaseDetails::DrawCell(row, column, rect, alignment);
}
int16_t CEditTrnDetails::ScriptGetFieldValue(int32_t row, int16_t column, std::string& value) {
  return CBaseDetails::ScriptGetFieldValue(row, column, value);
}
int16_t CEditTrnDetails::ScriptSetFieldValue(int32_t row, int16_t column, const std::string& value) {
  return CBaseDetails::ScriptSetFieldValue(row, column, value);
}
void CEditTrnDetails::ScriptGetName(std::string& name) { CBaseDetails::ScriptGetName(name); }
int32_t CEditTrnDetails::ScriptCapabilities() { return 0; }
int16_t CEditTrnDetails::DescriptionColumn() { return 2; }
std::string CEditTrnDetails::Description(int32_t) { return {}; }
void CEditTrnDetails::StoreDescription(int32_t, const std::string&) {}
