// The detail-line grid's layouts: which field each column of a layout shows, each cell's
// kind, number format, length, bounds and editability, the optional columns a document
// adds, and the defaults of a new line.
#include "transactions/trndetails.h"

#include "model/detail.h"
#include "model/subfile.h"

void CEditTrnDetails::SetOwner(ITrnDetailsOwner* newOwner) {
  owner = newOwner;
}

CSubFile* CEditTrnDetails::SubFile() const {
  return dynamic_cast<CSubFile*>(lines);
}

CDetail* CEditTrnDetails::DetailAt(int32_t row) const {
  CSubFile* subFile = SubFile();
  return subFile ? dynamic_cast<CDetail*>(subFile->NthRecord(row + 1)) : nullptr;
}

int16_t CEditTrnDetails::ColumnToField(int16_t) { return 0; }
int16_t CEditTrnDetails::FieldToColumn(int16_t) { return -1; }
int16_t CEditTrnDetails::GetFilterByTransType(uint16_t) { return 0; }
int16_t CEditTrnDetails::Type(const LongPoint& cell) { return CBaseDetails::Type(cell); }
int16_t CEditTrnDetails::Format(const LongPoint& cell) { return CBaseDetails::Format(cell); }
int16_t CEditTrnDetails::Length_(const LongPoint& cell) { return CBaseDetails::Length_(cell); }
void CEditTrnDetails::Range(const LongPoint& cell, double* low, double* high) { CBaseDetails::Range(cell, low, high); }
bool CEditTrnDetails::IsEditable(const LongPoint& cell) { return CBaseDetails::IsEditable(cell); }
void CEditTrnDetails::TweakColumnList(int16_t listId, pb_colList* list, int16_t table) {
  CBaseDetails::TweakColumnList(listId, list, table);
}
CStructure* CEditTrnDetails::MakeItem() { return CBaseDetails::MakeItem(); }
