// The toolbar: its fixed panes (the search field in its border with the clear button and
// magnifier, the status text) come first, then the common tools, then the layout's own.
// Laying out walks the tools from the right and hides those that reach the search field,
// drawing "»" where they were; a click there pops up the hidden tools as a menu.
#include "lists/toolbar/toolbar.h"

#include <algorithm>

#include "app/document/sessionstate.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xedittext.h"
#include "framework/views/control.h"
#include "framework/views/window.h"
#include "lists/panes/menutoolicon.h"
#include "lists/panes/toolicon.h"
#include "lists/reclist.h"
#include "platform/menu.h"

namespace {

constexpr int16_t kClearIcon = 9208;
constexpr int16_t kMagnifierIcon = 9209;
constexpr int16_t kFilterPopupIcon = 5000;
constexpr int32_t kFilterPopupCommand = 3015;
constexpr int16_t kViewIcon = 5021;
constexpr int32_t kModifyCommand = 3009;
constexpr int16_t kToolHeight = 46;
constexpr int16_t kGapWidth = 20;
constexpr int16_t kFieldHeight = 22;

bool IsFindCommand(int32_t command) { return command == 3007 || command == 3099; }

// The "»" menu's wording of a hidden tool's label.
std::string OverflowLabel(std::string label) {
  if (label == "Adjust") return "Cancel";
  if (label == "List") return "Print List";
  if (label == "Details") return "Print Details";
  std::replace(label.begin(), label.end(), '_', ' ');
  return label;
}

std::string LabelOf(const CXIconPane* tool) { return PToStd(tool->name); }

}  // namespace

void CToolbar::IToolbar(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int32_t left,
                        int32_t top) {
  IPane(enclosure, supervisor, width, height, left, top, sizeELASTIC, sizeFIXEDTOP);
  wantsClicks = 1;
  enabled = 1;
  spacing = compact ? 51 : 57;
  firstTool = 1;
  if (!owner) owner = supervisor;
}

void CToolbar::AddSearch(int16_t width) {
  // The border sits 1 pixel outside the field: a GtkEntry's own frame stays inside it.
  const int32_t left = this->width - width;
  const int32_t top = (height - kFieldHeight) / 2;
  searchBorder = new CBorder;
  searchBorder->IBorder(this, owner, int16_t(width - 8), kFieldHeight, left, top, sizeFIXEDRIGHT, sizeFIXEDTOP);
  tTemplate entry{};
  entry.kind = kItemEditText;
  entry.flags = kItemFlagEnabled | kItemFlagVisible;
  entry.rect = LongRect{1, 18, kFieldHeight - 1, width - 8 - 18};
  entry.hSizing = sizeELASTIC;
  entry.vSizing = sizeFIXEDTOP;
  entry.fontSize = 11;
  entry.alignment = 'L';
  searchField = new CXEditText;
  searchField->IXEditText(searchBorder, owner, entry, kSearchItem);
  searchField->SetLengthLimit(255);
  searchField->SetMode(searchField->GetMode() | kEditNoExpression);
  magnifier = new CXIconPane;
  magnifier->IXIconPane(searchBorder, owner, 16, 16, 2, 3, sizeFIXEDLEFT, sizeFIXEDTOP, kMagnifierIcon, true, 0,
                        nullptr);
  magnifier->naturalSize = 1;
  magnifier->whiteBackground = 1;
  magnifier->wantsClicks = 0;
  clearButton = new CXIconPane;
  clearButton->IXIconPane(searchBorder, owner, 16, 16, width - 8 - 18, 3, sizeFIXEDRIGHT, sizeFIXEDTOP, kClearIcon,
                          true, 0, nullptr);
  clearButton->naturalSize = 1;
  clearButton->whiteBackground = 1;
  clearButton->itemNumber = kClearItem;
  clearButton->Hide();
  ++firstTool;
}

CStatusText* CToolbar::AddStatusText() {
  LongRect rect;
  if (searchBorder) {
    searchBorder->Offset(0, -12, false);
    rect = searchBorder->frame;
    rect.top += 32, rect.bottom += 32, rect.left -= 8, rect.right -= 8;
  } else {
    rect = LongRect{height - 19, width - 150, height, width};
  }
  rect.top -= height / 16 + 2;
  rect.bottom = rect.top + 14;
  rect.left -= 20, rect.right += 20;
  status = new CStatusText;
  status->IStatusText(this, owner, rect, sizeFIXEDRIGHT, sizeFIXEDTOP);
  status->SetWantsClicks(true);
  ++firstTool;
  return status;
}

void CToolbar::RemoveTools(size_t keep) {
  while (tools_.size() > keep) {
    CXIconPane* tool = tools_.back();
    tools_.pop_back();
    if (tool == filterPopup) filterPopup = nullptr;
    tool->Refresh();
    tool->Dispose();
  }
}

void CToolbar::LoadToolbar(int16_t id, bool common, bool withFilter) {
  if (layoutId == id && id != 0) return;
  if (withFilter && !filterPopup) AddToolIcon(kFilterPopupIcon, kFilterPopupCommand, ":/");
  const size_t fixedTools = filterPopup && !tools_.empty() && tools_.front() == filterPopup ? 1 : 0;
  const bool keepCommon = common && commonMark == kCommonLayout;
  RemoveTools(fixedTools + (keepCommon ? commonCount_ : 0));
  if (!keepCommon) commonCount_ = 0;
  if (common && !keepCommon) {
    commonMark = kCommonLayout;
    for (const tToolDecl& tool : ToolbarLayout(kCommonLayout))
      AddToolIcon(tool.icon, tool.command, tool.label ? tool.label : "");
    commonCount_ = tools_.size() - fixedTools;
  } else if (!common) {
    commonMark = 0;
  }
  const bool loadedBefore = layoutId != 0;
  layoutId = id;
  for (const tToolDecl& tool : ToolbarLayout(id)) AddToolIcon(tool.icon, tool.command, tool.label ? tool.label : "");
  pendingLayout = 1;
  if (loadedBefore && loaded) loaded();
  FixVisibility();
}

bool CToolbar::AddToolIcon(int16_t iconID, int32_t command, const std::string& given) {
  if (searchField && IsFindCommand(command)) return false;
  std::string label = given;
  if (command == kModifyCommand && UserIsReadOnly()) {
    iconID = kViewIcon;
    label = "View";
  }
  int32_t left = 5;
  for (auto it = tools_.rbegin(); it != tools_.rend(); ++it)
    if (*it != filterPopup) {
      left = (*it)->hLocation + (*it)->width;
      break;
    }
  const bool gap = command == 0 && label.empty();
  int32_t top = (height - 40) / 2 + (height >= 44 ? 2 : 0);
  int16_t toolWidth = gap ? kGapWidth : spacing;
  if (label.size() > 8) toolWidth = int16_t(toolWidth + (label.size() - 8) * (compact ? 6 : 8));
  const size_t colon = label.find(':');
  CXIconPane* tool = nullptr;
  Str255 name;
  if (colon != std::string::npos) {
    const std::string menuName = label.substr(0, colon);
    int16_t menuNumber = 0;
    bool filter = false;
    for (char c : label.substr(colon + 1)) {
      if (c == '/') filter = true;
      menuNumber = int16_t(menuNumber * 10 + (c - '0'));
    }
    auto* popup = new CMenuToolIcon;
    if (menuName.empty() && filter) {
      if (!searchBorder) return false;
      // The pop-up goes inside the search field's left end, in place of the magnifier.
      searchBorder->ChangeSize(LongRect{0, -23, 0, 0}, false);
      searchField->ChangeSize(LongRect{0, 8, 0, 0}, false);
      popup->IXIconPane(searchBorder, owner, 23, 16, 3, 4, sizeFIXEDLEFT, sizeFIXEDTOP, 0, true, 0, nullptr);
      popup->popupStyle = 1;
      popup->boxBorder = searchBorder;
      popup->command = command;
      popup->SetMenu({}, "No Filter");
      if (magnifier) {
        magnifier->Dispose();
        magnifier = nullptr;
      }
      filterPopup = popup;
      tools_.insert(tools_.begin(), popup);
      popup->Refresh();
      return true;
    }
    StdToP(menuName, name);
    popup->IXIconPane(this, this, toolWidth, kToolHeight, left, top, sizeFIXEDLEFT, sizeFIXEDTOP, iconID, true, 0,
                      name);
    std::string text;
    std::vector<int32_t> commands;
    if (ToolMenu(menuNumber, &text, &commands)) {
      Str255 expanded;
      StdToP(text, expanded);
      InsertParams(expanded);
      popup->SetMenu(std::move(commands), PToStd(expanded));
    }
    tool = popup;
  } else {
    StdToP(label, name);
    tool = new CToolIcon;
    tool->IXIconPane(this, this, toolWidth, gap ? int16_t(54) : kToolHeight, left, top, sizeFIXEDLEFT, sizeFIXEDTOP,
                     iconID, true, 0, gap ? nullptr : name);
    if (gap) tool->wantsClicks = 0;
  }
  tool->nameBelow = 1;
  tool->command = command;
  tool->whiteBackground = whiteBackground;
  tools_.push_back(tool);
  tool->Refresh();
  return true;
}

void CToolbar::SetIconEnabling() {
  if (tools_.empty() || firstTool == kNoTools || !gBartender) return;
  CBureaucrat* gopher = GetGopher();
  CForm* form = dynamic_cast<CForm*>(owner);
  if (gopher && form && form->window && dynamic_cast<CView*>(gopher) &&
      static_cast<CView*>(gopher)->GetEnclosingWindow() == form->window)
    gBartender->UpdateAllMenus();
  for (CXIconPane* tool : tools_) {
    if (tool == filterPopup || tool->command == 0) continue;
    tool->SetEnable(gBartender->CmdIsEnabled(tool->command));
  }
}

CXIconPane* CToolbar::GetToolByCmd(int32_t command) {
  if (firstTool == kNoTools) return nullptr;
  for (CXIconPane* tool : tools_)
    if (tool->command == command) return tool;
  return nullptr;
}

CXIconPane* CToolbar::GetToolByIconId(int16_t icon) {
  if (firstTool == kNoTools) return nullptr;
  for (CXIconPane* tool : tools_)
    if (tool->iconID == icon) return tool;
  return nullptr;
}

void CToolbar::FixVisibility() { ChangeSize(LongRect{}, true); }

std::string CToolbar::SearchText() { return searchField ? searchField->GetString() : std::string(); }

void CToolbar::SetSearchText(const std::string& text) {
  if (searchField) searchField->SetString(text);
}

void CToolbar::ShowClearButton(bool on) {
  if (!clearButton) return;
  on ? clearButton->Show() : clearButton->Hide();
}

std::vector<std::string> CToolbar::OverflowMenuItems() const {
  std::vector<std::string> items;
  for (CXIconPane* tool : tools_)
    if (tool != filterPopup && !tool->visible && tool->command != 0) items.push_back(OverflowLabel(LabelOf(tool)));
  return items;
}

void CToolbar::Dispose() {
  tools_.clear();
  CPane::Dispose();
}

void CToolbar::DoCommand(int32_t command) {
  CBureaucrat* gopher = GetGopher();
  if (!gopher || gopher == this) return;
  // A tool clicked while the search field types goes to the window, which acts on it.
  if (gopher == searchField || gopher->supervisor == this) {
    if (owner) owner->DoCommand(command);
    return;
  }
  gopher->DoCommand(command);
}

void CToolbar::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (hidden == 0 || point.v < overflow.top || point.v >= overflow.bottom || point.h < overflow.left ||
      point.h >= overflow.right) {
    CPane::DoClick(point, event);
    return;
  }
  auto* menu = new platform::Menu;
  std::vector<CXIconPane*> shown;
  for (CXIconPane* tool : tools_) {
    if (tool == filterPopup || tool->visible || tool->command == 0) continue;
    menu->Append(OverflowLabel(LabelOf(tool)), int32_t(shown.size() + 1));
    menu->SetEnabled(menu->Count(), tool->IsEnabled());
    shown.push_back(tool);
  }
  Prepare();
  LongRect global;
  FrameToGlobalR(overflow, global);
  const int16_t item = DoMachinePopupMenu(menu, LongPoint{global.bottom, global.left}, 0, event);
  KillMachineMenu(menu);
  if (item >= 1 && size_t(item) <= shown.size()) DoCommand(shown[size_t(item - 1)]->command);
}

void CToolbar::ChangeSize(const LongRect& delta, bool redraw) {
  CPane::ChangeSize(delta, redraw);
  int32_t limit = width - 30;
  if (searchBorder) limit = searchBorder->hLocation - 22;
  hidden = 0;
  overflow = LongRect{};
  for (auto it = tools_.rbegin(); it != tools_.rend(); ++it) {
    CXIconPane* tool = *it;
    if (tool == filterPopup) continue;
    if (tool->hLocation + tool->width <= limit) {
      if (!tool->visible) tool->Show();
      continue;
    }
    if (tool->visible) tool->Hide();
    ++hidden;
    overflow = tool->frame;
  }
  if (hidden) {
    overflow.right = overflow.left + 30;
    RefreshRect(overflow);
  }
  if (redraw) Refresh();
}

void CToolbar::Draw(const LongRect& area) {
  EraseViewBackground(area);
  if (separator) {
    const RGBColor grey{0xD0D0, 0xD0D0, 0xD0D0};
    SetForeColor(&grey, 1);
    DrawLine(frame.left, frame.bottom - 1, frame.right, frame.bottom - 1);
  }
  if (hidden) {
    const RGBColor grey{0x8000, 0x8000, 0x8000};
    SetForeColor(&grey, 1);
    CanvasCreateFont("Lucida Sans Unicode", 28, 0);
    WriteText("»", int16_t(sizeof("»") - 1), &overflow, 'C');
  }
}

// ---- the forms' toolbar hooks ----

void InstallToolbar() {
  gFormHooks.makeToolbar = [](CForm* form, int16_t width, int16_t height, int32_t top) -> CPane* {
    if (!form->window) return nullptr;
    auto* toolbar = new CToolbar;
    toolbar->owner = form;
    toolbar->IToolbar(form->window, form, width, height, 0, top);
    return toolbar;
  };
  gFormHooks.addToolIcon = [](CPane* pane, int16_t icon, int32_t command, const std::string& help) {
    auto* toolbar = dynamic_cast<CToolbar*>(pane);
    if (!toolbar || !toolbar->AddToolIcon(icon, command, help)) return false;
    toolbar->FixVisibility();
    return true;
  };
  gFormHooks.updateToolbarEnabling = [](CPane* pane) {
    if (auto* toolbar = dynamic_cast<CToolbar*>(pane)) toolbar->SetIconEnabling();
  };
  gFormHooks.scriptToolCount = [](CPane* pane) {
    auto* toolbar = dynamic_cast<CToolbar*>(pane);
    if (!toolbar) return 0;
    int count = 0;
    for (CXIconPane* tool : toolbar->Tools())
      if (tool->command >= kFirstScriptToolCommand && tool->command <= kLastScriptToolCommand) ++count;
    return count;
  };
}
