// The in-cell editor: its own disposal after it exits, the side button, the cell's
// properties in its contextual menu, and the focus border it leaves to the grid.
#include "lists/grid/adhoctext.h"

#include <cstring>

#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/core/bartender.h"
#include "framework/core/contextmenu.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xbutton.h"
#include "framework/views/appimages.h"
#include "framework/views/window.h"
#include "lists/grid/editlist.h"
#include "platform/nativetext.h"
#include "platform/nativeview.h"

const char* const kArrowImages[kArrowColours] = {
    "1135-white-arrow-small", "1235-orange-arrow-small", "1335-red-arrow-small",
    "1435-magenta-arrow-small", "1535-cyan-arrow-small", "1635-blue-arrow-small",
    "1735-green-arrow-small", "1835-brown-arrow-small"};
const char* const kSplitIconImage = "split-icon";
const char* const kSplitButtonTip = "Split line to enter another batch or serial # for item";

namespace {

enum : int32_t { kUndoCommand = 16, kCutCommand = 18, kCopyCommand = 19, kPasteCommand = 20,
                 kClearCommand = 21, kSelectAllCommand = 3006 };

// The small borderless button at the editor's right edge; its command climbs from the
// editor, which has the keyboard, as a menu item's would.
class CSideButton : public CXOButton {
 public:
  void GetToolTipString(int32_t, StringPtr tip) override { StdToP(tipText, tip); }
  std::string tipText;
};

// The form whose window holds the pane.
CForm* FormOf(CView* view) {
  CWindow* window = view ? view->GetEnclosingWindow() : nullptr;
  return window ? dynamic_cast<CForm*>(window->GetSupervisor()) : nullptr;
}

}  // namespace

// ---- The disposal chore ----

void CAdHocDisposeChore::Perform(int32_t&) {
  CAdHocText* gone = editor;
  editor = nullptr;
  if (!gone) return;
  gone->disposeChore = nullptr;
  gone->Dispose();
}

bool CAdHocDisposeChore::SafeToDoNow() {
  if (CAutoReleaseChore::deferAutorelease) {
    mustDefer = 1;
    return false;
  }
  mustDefer = 0;
  return true;
}

// ---- Making and going ----

void CAdHocText::IXEditText(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry,
                            int16_t item) {
  // The editor keeps its cell's height. Its native field shows one line and scrolls it
  // sideways; grown for the lines a long text would wrap to, it covered the rows below
  // with one line of text in the middle of the space.
  fixedSize = 1;
  CXEditText::IXEditText(enclosure, supervisor, entry, item);
  if (auto* native = NativeText()) {
    native->bordered = false;
    native->AppearanceChanged();
  }
}

void CAdHocText::Dispose() {
  if (disposeChore) disposeChore->editor = nullptr;
  disposeChore = nullptr;
  if (CForm* form = FormOf(this); form && form->target == this) form->target = form;
  ForgetDisposal(this);
  // The button is the grid's subview: a grid going disposes of it first.
  if (sideButton && (!enclosure || !enclosure->subviews || !enclosure->subviews->FindIndex(sideButton)))
    sideButton = nullptr;
  ReleaseSideButton();
  CXEditText::Dispose();
}

bool CAdHocText::Exit() {
  if ((entryFlags & kEditAutoGrow) && cellEditor) {
    auto* grid = dynamic_cast<CEditList*>(supervisor);
    if (grid && frame.bottom - frame.top != grid->rowHeight) {
      LongRect under = frame;
      LongInsetRect(under, -1, -1);
      FrameToEnclR(under);
      grid->Prepare();
      grid->RefreshRect(under);
    }
  }
  if (!CXEditText::Exit()) return false;
  if (protectedFlag) return true;
  if (CForm* form = FormOf(this); form && form->target == this) form->target = form;
  Hide();
  // The grid's own text of the cell shows again.
  if (auto* grid = dynamic_cast<CEditList*>(supervisor); grid && cellEditor) {
    LongRect under = frame;
    FrameToEnclR(under);
    grid->Prepare();
    grid->RefreshRect(under);
  }
  if (!disposeChore) {
    disposeChore = new CAdHocDisposeChore(this);
    if (gApplication) gApplication->AssignUrgentChore(disposeChore);
  }
  return true;
}

bool CAdHocText::Protect(bool on) {
  const bool was = protectedFlag != 0;
  protectedFlag = on ? 1 : 0;
  return was;
}

// ---- Mode and the side button ----

void CAdHocText::SetMode(uint32_t mode) {
  CXEditText::SetMode(mode);
  // The side button stands in for the field's own drill-down arrow.
  if (auto* native = NativeText(); native && native->drillDown) {
    native->drillDown = false;
    native->AppearanceChanged();
  }
  if (entryFlags & kEditSideButton)
    MakeSideButton();
  else
    ReleaseSideButton();
}

std::string CAdHocText::SideButtonImage() const {
  if (!sideButton) return {};
  if (entryFlags & kEditSplitButton) return kSplitIconImage;
  return kArrowImages[arrowColour >= 0 && arrowColour < kArrowColours ? arrowColour : 0];
}

std::string CAdHocText::SideButtonTip() const {
  return sideButton && (entryFlags & kEditSplitButton) ? kSplitButtonTip : std::string();
}

void CAdHocText::MakeSideButton() {
  if (!sideButton) {
    tTemplate entry{};
    entry.kind = kItemButton;
    entry.flags = kItemFlagEnabled | kItemFlagVisible;
    const LongRect place{vLocation + 2, hLocation + width - 13, vLocation + 2 + 15,
                         hLocation + width - 13 + 11};
    entry.rect = place;
    entry.fontSize = 9;
    auto* button = new CSideButton;
    button->IXButton(enclosure, this, entry, 0, kPushButtonKind);
    button->SetCommand(kOpenCellRecordCommand);
    button->imageAlone = true;
    sideButton = button;
  }
  auto* button = static_cast<CSideButton*>(sideButton);
  button->imageName = SideButtonImage();
  button->tipText = SideButtonTip();
  if (!button->tipText.empty()) button->SetHasToolTip(0, 1);
  const AppImage* image = FindAppImage(button->imageName.c_str());
  if (auto* control = button->NativeControlView())
    control->SetImage(image ? image->data : nullptr, image ? image->size : 0, true);
}

void CAdHocText::ReleaseSideButton() {
  if (!sideButton) return;
  CXOButton* button = sideButton;
  sideButton = nullptr;
  button->Dispose();
}

void CAdHocText::SetArrowColour(int16_t index) {
  if (index == arrowColour) return;
  arrowColour = index;
  if (sideButton && !(entryFlags & kEditSplitButton)) {
    Prepare();
    MakeSideButton();
  }
}

// ---- Focus, keys, menus ----

void CAdHocText::Notify(const char* message) {
  gEditText = this;
  CXEditText::Notify(message);
}

void CAdHocText::DoKeyDown(int key, CMachineEvent* event) { CXEditText::DoKeyDown(key, event); }

void CAdHocText::UpdateMenus() {
  CXEditText::UpdateMenus();
  if (sideButton && gBartender) gBartender->EnableCmd(kOpenCellRecordCommand);
}

bool CAdHocText::BecomeGopher() {
  if (GetGopher() == this && gEditText == this) {
    CWindow* window = GetEnclosingWindow();
    platform::NativeWindow* native = window ? window->GetNativeWindow() : nullptr;
    if (native && nativeView && native->FirstResponder() == nativeView) return true;
  }
  return CXEditText::BecomeGopher();
}

void CAdHocText::Activate() {
  const uint8_t was = protectedFlag;
  protectedFlag = 1;
  CXEditText::Activate();
  protectedFlag = was;
}

void CAdHocText::Deactivate() {
  CXEditText::Deactivate();
  if (!cellEditor) return;
  auto* grid = dynamic_cast<CEditList*>(supervisor);
  CWindow* window = GetEnclosingWindow();
  // The grid's bordered container carries the focus ring.
  for (CView* view = enclosure; view && view != window; view = view->enclosure) {
    auto* pane = dynamic_cast<CPane*>(view);
    if (!pane || !pane->GetBorder()) continue;
    if (!grid || !(grid->gridFlags & kGridMovingToCell)) pane->SetBorder(nullptr);
    break;
  }
}

void CAdHocText::DoContextualMenu(const LongPoint& point, CMachineEvent*) {
  if (gContextMenuHooks.updateAllMenus) gContextMenuHooks.updateAllMenus();
  auto* menu = new CContextMenu;
  menu->IContextMenu(this);
  AddContextualCommands(menu);  // the grid's own follow, as the view's
  const int32_t command = menu->DoMenu(point);
  menu->Dispose();
  ProcessContextualMenuCommand(command);
}

void CAdHocText::AddContextualCommands(CContextMenu* menu) {
  // Every editor has a native text control of its own here.
  if (IsEnabled() && !(entryFlags & (kEditDisabled | kEditReadOnly)))
    menu->AddCommands({kUndoCommand, 0, kCutCommand, kCopyCommand, kPasteCommand, kClearCommand, 0,
                       kSelectAllCommand});
  CView::AddContextualCommands(menu);
  auto* grid = dynamic_cast<CEditList*>(supervisor);
  if (!cellEditor || !grid || validationList == 0) return;
  std::string names;
  std::vector<bool> on;
  if (grid->GetActiveCellPropertyInfo(&names, &on)) menu->AddProperties(names, on);
}

void CAdHocText::ProcessContextualMenuCommand(int32_t command) {
  if (command == 0) return;
  if (command < 0 && cellEditor) {
    if (auto* grid = dynamic_cast<CEditList*>(supervisor)) {
      const int32_t piece = -command;
      grid->ActiveCellPropertyChanged(int16_t((piece - 1) / 2), piece % 2 == 1);
    }
    return;
  }
  DoCommand(command);
}

// ---- Drawing and size ----

void CAdHocText::AdjustCursor(const LongPoint& point) { CXEditText::AdjustCursor(point); }

void CAdHocText::Prepare() { CXEditText::Prepare(); }

void CAdHocText::ChangeSize(const LongRect& delta, bool redraw) {
  if (redraw && enclosure) {
    LongRect around = frame;
    LongInsetRect(around, -1, -1);
    FrameToEnclR(around);
    if (auto* pane = dynamic_cast<CPane*>(enclosure)) {
      pane->Prepare();
      pane->RefreshRect(around);
    }
  }
  CXEditText::ChangeSize(delta, redraw);
}

void CAdHocText::Draw(const LongRect& area) {
  CXEditText::Draw(area);
  Prepare();
}

void CAdHocText::Reformat() {
  const uint32_t pending = entryFlags & kEditPending;
  if (fieldType == kCellPercent && GetString().find('%') != std::string::npos) {
    entryFlags |= pending;
    return;
  }
  CXEditText::Reformat();
  entryFlags |= pending;
}
