// The grid's set-up, geometry and cells.
#include "lists/grid/editlist.h"

#include "lists/grid/adhoctext.h"

RGBColor (*CEditList::headerBackground)(CEListHdr* header) = nullptr;
void (*CEditList::refreshFooterColumn)(CEListFtr* footer, int16_t column) = nullptr;

void CEditList::IEditList(CView*, CBureaucrat*, CForm*, std::vector<tColumn>, int16_t, int16_t,
                          int32_t, int16_t) {}
void CEditList::DrawCell(int32_t, int16_t, const LongRect&, char) {}
bool CEditList::ExitTextField(const LongPoint&) { return true; }
void CEditList::EnterTextField(const LongPoint&) {}
void CEditList::ItemHit(const LongPoint&) {}
void CEditList::TweakTemplate(int16_t, int16_t, tTemplate*) {}
std::string CEditList::GetString(int32_t, int16_t) { return {}; }
void CEditList::Range(const LongPoint&, double* low, double* high) {
  *low = -99999999999.99;
  *high = 99999999999.99;
}
void CEditList::GoToCell(const LongPoint&, uint8_t) {}
void CEditList::GetCellColour(const LongPoint&, RGBColor*) {}
void CEditList::GoToNextCell() {}
bool CEditList::IsEditable(const LongPoint&) { return false; }
void CEditList::PrintEditList(const ListPrintOptions&) {}
void CEditList::TweakColumnList(int16_t, pb_colList*, int16_t) {}
void CEditList::GetText(int32_t, int16_t, StringPtr text) { text[0] = 0; }
bool CEditList::PointToCell(const LongPoint&, LongPoint&) { return false; }
void CEditList::CellToRect(const LongPoint&, LongRect& rect) { rect = LongRect{}; }
void CEditList::Scroll(int32_t h, int32_t v, bool redraw, bool now) {
  CListBase::Scroll(h, v, redraw, now);
}
void CEditList::ScrollToSelection() {}
void CEditList::FitEnclosingWindowToMe() {}
void CEditList::FitMeToWholeLines() {}
void CEditList::Dispose() { CListBase::Dispose(); }
void CEditList::DoKeyDown(int key, CMachineEvent* event) { CListBase::DoKeyDown(key, event); }
void CEditList::DoCommand(int32_t command) { CListBase::DoCommand(command); }
void CEditList::UpdateMenus() { CListBase::UpdateMenus(); }
void CEditList::Hide() { CListBase::Hide(); }
void CEditList::Activate() { CListBase::Activate(); }
void CEditList::Deactivate() { CListBase::Deactivate(); }
void CEditList::DoClick(const LongPoint&, CMachineEvent*) {}
void CEditList::AdjustCursor(const LongPoint& point) { CListBase::AdjustCursor(point); }
void CEditList::ChangeSize(const LongRect& delta, bool redraw) { CListBase::ChangeSize(delta, redraw); }
void CEditList::Draw(const LongRect&) {}
void CEditList::ResizeFrame(const LongRect& delta) { CListBase::ResizeFrame(delta); }
void CEditList::Enable() { CListBase::Enable(); }
void CEditList::Disable() { CListBase::Disable(); }
void CEditList::GoToPrevCell() {}
int16_t CEditList::NextEditable(const LongPoint&) { return -1; }
void CEditList::RefreshCell(int32_t, int16_t) {}
void CEditList::SetFooterStr(int16_t, int16_t, const std::string&) {}
void CEditList::SetFooterFloat(int16_t, int16_t, double) {}
CAdHocText* CEditList::ProtectCurrentCellFromDestruction() { return nullptr; }
void CEditList::UnprotectCurrentCell(CAdHocText*) {}
void CEditList::ScriptAppendUserColumn(const std::string&, const std::string&) {}
RGBColor CEditList::RowTint() { return rowTint; }
CAdHocText* CEditList::CurrentEditor() const { return nullptr; }
bool CEditList::ScriptsListen() { return false; }
bool CEditList::WindowGone() { return false; }
