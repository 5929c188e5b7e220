// The in-cell editor.
#include "lists/grid/adhoctext.h"

const char* const kArrowImages[kArrowColours] = {
    "1135-white-arrow-small", "1235-orange-arrow-small", "1335-red-arrow-small",
    "1435-magenta-arrow-small", "1535-cyan-arrow-small", "1635-blue-arrow-small",
    "1735-green-arrow-small", "1835-brown-arrow-small"};
const char* const kSplitIconImage = "split-icon";
const char* const kSplitButtonTip = "Split line to enter another batch or serial # for item";

void CAdHocDisposeChore::Perform(int32_t&) {}
bool CAdHocDisposeChore::SafeToDoNow() { return true; }

void CAdHocText::Dispose() { CXEditText::Dispose(); }
void CAdHocText::Notify(const char* message) { CXEditText::Notify(message); }
void CAdHocText::DoKeyDown(int key, CMachineEvent* event) { CXEditText::DoKeyDown(key, event); }
void CAdHocText::UpdateMenus() { CXEditText::UpdateMenus(); }
bool CAdHocText::BecomeGopher() { return CXEditText::BecomeGopher(); }
void CAdHocText::Activate() { CXEditText::Activate(); }
void CAdHocText::Deactivate() { CXEditText::Deactivate(); }
void CAdHocText::DoContextualMenu(const LongPoint& point, CMachineEvent* event) {
  CXEditText::DoContextualMenu(point, event);
}
void CAdHocText::AddContextualCommands(CContextMenu* menu) { CXEditText::AddContextualCommands(menu); }
void CAdHocText::AdjustCursor(const LongPoint& point) { CXEditText::AdjustCursor(point); }
void CAdHocText::Prepare() { CXEditText::Prepare(); }
void CAdHocText::ChangeSize(const LongRect& delta, bool redraw) { CXEditText::ChangeSize(delta, redraw); }
void CAdHocText::Draw(const LongRect& area) { CXEditText::Draw(area); }
void CAdHocText::Reformat() { CXEditText::Reformat(); }
void CAdHocText::IXEditText(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry,
                            int16_t item) {
  CXEditText::IXEditText(enclosure, supervisor, entry, item);
}
bool CAdHocText::Protect(bool on) {
  bool was = protectedFlag != 0;
  protectedFlag = on;
  return was;
}
void CAdHocText::SetMode(uint32_t mode) { CXEditText::SetMode(mode); }
bool CAdHocText::Exit() { return CXEditText::Exit(); }
void CAdHocText::ProcessContextualMenuCommand(int32_t command) {
  CXEditText::ProcessContextualMenuCommand(command);
}
void CAdHocText::SetArrowColour(int16_t index) { arrowColour = index; }
std::string CAdHocText::SideButtonImage() const { return {}; }
std::string CAdHocText::SideButtonTip() const { return {}; }
void CAdHocText::MakeSideButton() {}
void CAdHocText::ReleaseSideButton() {}
