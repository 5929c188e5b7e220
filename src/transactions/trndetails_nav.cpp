// The detail-line grid's navigation and commands: opening a cell's editor with its side
// button and validation list, Tab and Return between cells and lines, adding, deleting,
// splitting and merging lines, zooming into the record a cell names, and sorting and
// moving lines together with their descriptions.
#include "transactions/trndetails.h"

void CBaseDetails::GoToNextCell() { CEditCList::GoToNextCell(); }

void CEditTrnDetails::GoToCell(const LongPoint& cell, uint8_t flag) { CBaseDetails::GoToCell(cell, flag); }
void CEditTrnDetails::EnterTextField(const LongPoint& cell) { CBaseDetails::EnterTextField(cell); }
void CEditTrnDetails::ItemHit(const LongPoint& cell) { CBaseDetails::ItemHit(cell); }
void CEditTrnDetails::DoKeyDown(int key, CMachineEvent* event) { CBaseDetails::DoKeyDown(key, event); }
void CEditTrnDetails::DoCommand(int32_t command) { CBaseDetails::DoCommand(command); }
void CEditTrnDetails::UpdateMenus() { CBaseDetails::UpdateMenus(); }
void CEditTrnDetails::AddContextualCommands(CContextMenu* menu) { CBaseDetails::AddContextualCommands(menu); }
bool CEditTrnDetails::GetActiveCellPropertyInfo(std::string*, std::vector<bool>*) { return false; }
void CEditTrnDetails::ActiveCellPropertyChanged(int16_t, bool) {}
void CEditTrnDetails::DeleteLine(int32_t row) { CBaseDetails::DeleteLine(row); }
bool CEditTrnDetails::SortByColumn(int16_t column, int16_t direction) { return CBaseDetails::SortByColumn(column, direction); }
void CEditTrnDetails::SwapRows(int32_t a, int32_t b) { CBaseDetails::SwapRows(a, b); }
void CEditTrnDetails::EditTrnSwapProc(void*, int32_t, int32_t) {}
void CEditTrnDetails::QuicksortSwapProc(void*, int32_t, int32_t) {}
uint16_t CEditTrnDetails::ShortType() { return owner ? owner->TransType() : transType; }
int16_t CEditTrnDetails::Set() { return owner ? owner->ColumnSet() : 0; }
bool CEditTrnDetails::IsOrderType() { return false; }
int16_t CEditTrnDetails::ProcessMode() { return 0; }
bool CEditTrnDetails::DescriptionProtocol(int32_t) { return false; }
