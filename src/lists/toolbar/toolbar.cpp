// The toolbar: its fixed panes (the search field in its border with the clear button and
// magnifier, the status text) stand at the right, the tools from the left: the common
// tools first, then the layout's own. Laying out walks the tools from the right and hides
// those that reach the search field, drawing "»" where they were; a click there pops up
// the hidden tools as a menu.
#include "lists/toolbar/toolbar.h"

#include <algorithm>

#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/core/bartender.h"
#include "framework/forms/dummypane.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/xborder.h"
#include "framework/forms/xedittext.h"
#include "framework/views/canvas.h"
#include "framework/views/window.h"
#include "lists/panes/menutoolicon.h"
#include "lists/panes/toolicon.h"
#include "lists/reclist.h"
#include "platform/menu.h"

namespace {

constexpr int16_t kFilterPopupIcon = 5000;
constexpr int32_t kFilterPopupCommand = 3015;
constexpr int32_t kModifyCommand = 3009;
constexpr int16_t kViewIcon = 5021;
constexpr int16_t kToolHeight = 46;
constexpr int16_t kGapHeight = 54;
constexpr int16_t kGapWidth = 20;
constexpr int16_t kFieldHeight = 22;
constexpr int16_t kFieldMargin = 8;  // between the search field and the toolbar's right edge

bool IsFindCommand(int32_t command) { return command == 3007 || command == 3099; }

std::string LabelOf(const CXIconPane* tool) { return PToStd(tool->name); }

// Where a pane stands in its enclosure now (its nominal location does not follow resizes).
LongRect InEnclosure(const CPane* pane) {
  LongRect r = pane->frame;
  pane->FrameToEnclR(r);
  return r;
}

CWindow* WindowOf(CBureaucrat* bureaucrat) {
  if (auto* view = dynamic_cast<CView*>(bureaucrat)) return view->GetEnclosingWindow();
  if (auto* director = dynamic_cast<CDirector*>(bureaucrat)) return director->window;
  return nullptr;
}

}  // namespace

void CToolbar::IToolbar(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                        int32_t left, int32_t top) {
  IPane(enclosure, supervisor, width, height, left, top, sizeELASTIC, sizeFIXEDTOP);
  wantsClicks = 1;
  enabled = 1;
  spacing = compact ? 51 : 57;
  firstTool = 1;
  if (!owner) owner = supervisor;
}

// ---- the fixed panes ----

void CToolbar::AddSearch(int16_t fieldWidth) {
  if (searchField) return;
  const int16_t boxWidth = int16_t(std::max(fieldWidth - kFieldMargin, 40));
  tTemplate frameEntry{};
  frameEntry.kind = kItemBorder;
  frameEntry.flags = kItemFlagEnabled | kItemFlagVisible;
  const int32_t left = width - fieldWidth, top = (height - kFieldHeight) / 2;
  frameEntry.rect = LongRect{top, left, top + kFieldHeight, left + boxWidth};
  frameEntry.hSizing = sizeFIXEDRIGHT;
  frameEntry.vSizing = sizeFIXEDTOP;
  frameEntry.borderStyle = CXBorder::kStyleSearchField;
  frameEntry.borderOption = CXBorder::kFillWhite;
  searchBorder = new CXBorder;
  searchBorder->IXBorder(this, owner, frameEntry);
  searchBorder->SetWidth(1);

  // The field's own frame is off (a borderless entry): the border above is its frame.
  tTemplate fieldEntry{};
  fieldEntry.kind = kItemEditText;
  fieldEntry.flags = kItemFlagEnabled | kItemFlagVisible;
  fieldEntry.rect = LongRect{3, 20, kFieldHeight - 3, boxWidth - 20};
  // Held at the right: the filter pop-up grows the box to the left without covering it.
  fieldEntry.hSizing = sizeFIXEDRIGHT;
  fieldEntry.vSizing = sizeFIXEDTOP;
  fieldEntry.fontSize = 11;
  fieldEntry.alignment = 'L';
  searchField = new CXEditText;
  searchField->framed = 1;
  searchField->IXEditText(searchBorder, owner, fieldEntry, kSearchItem);
  searchField->SetLengthLimit(255);
  searchField->SetMode(searchField->GetMode() | kEditNoExpression);
  // One line that keeps the border's height, whatever is typed.
  searchField->entryFlags &= ~kEditAutoGrow;
  searchField->searchField = 1;

  magnifier = new CXIconPane;
  magnifier->IXIconPane(searchBorder, owner, 16, 16, 3, 3, sizeFIXEDLEFT, sizeFIXEDTOP, kMagnifierIcon, true, 0,
                        nullptr);
  magnifier->naturalSize = 1;
  magnifier->whiteBackground = 1;
  magnifier->wantsClicks = 0;
  clearButton = new CXIconPane;
  clearButton->IXIconPane(searchBorder, searchField, 16, 16, boxWidth - 19, 3, sizeFIXEDRIGHT, sizeFIXEDTOP,
                          kClearIcon, true, 0, nullptr);
  clearButton->naturalSize = 1;
  clearButton->whiteBackground = 1;
  clearButton->itemNumber = kClearItem;
  clearButton->Hide();
  ++firstTool;
}

CStatusText* CToolbar::AddStatusText() {
  LongRect rect;
  if (searchBorder) {
    // The field moves up to make room for the status text under it.
    searchBorder->Offset(0, -12, false);
    rect = InEnclosure(searchBorder);
    rect.top += 32, rect.bottom += 32, rect.left -= 8, rect.right -= 8;
  } else {
    rect = LongRect{height - 19, width - 150, height, width};
  }
  rect.top -= height / 16 + 2;
  rect.bottom = rect.top + 14;
  rect.left -= 20, rect.right += 20;
  // The line, and the progress bar a search draws in it, end inside the toolbar.
  if (rect.right > width - 2) {
    rect.left -= rect.right - (width - 2);
    rect.right = width - 2;
  }
  status = new CStatusText;
  status->IStatusText(this, owner, rect, sizeFIXEDRIGHT, sizeFIXEDTOP);
  status->SetWantsClicks(true);
  ++firstTool;
  return status;
}

// ---- layouts ----

void CToolbar::RemoveTools(size_t keep) {
  while (tools_.size() > keep) {
    CXIconPane* tool = tools_.back();
    tools_.pop_back();
    tool->Refresh();
    tool->Dispose();
  }
}

void CToolbar::RemoveLastTool() {
  if (tools_.empty()) return;
  RemoveTools(tools_.size() - 1);
  commonCount_ = std::min(commonCount_, tools_.size());
}

void CToolbar::LoadToolbar(int16_t id, bool common, bool withFilter) {
  if (layoutId == id && id != 0) return;
  if (withFilter && !filterPopup) AddToolIcon(kFilterPopupIcon, kFilterPopupCommand, ":/");
  const bool present = commonMark == kCommonLayout;
  const bool keepCommon = common && present;
  RemoveTools(keepCommon ? commonCount_ : 0);
  if (common && !present) {
    commonMark = kCommonLayout;
    if (const auto* tools = ToolbarLayout(kCommonLayout))
      for (const tToolDecl& tool : *tools) AddToolIcon(tool.icon, tool.command, tool.label);
    commonCount_ = tools_.size();
  } else {
    // Kept common tools are rebuilt by the next load that wants them.
    commonMark = 0;
    if (!keepCommon) commonCount_ = 0;
  }
  const bool loadedBefore = layoutId != 0;
  layoutId = id;
  if (const auto* tools = ToolbarLayout(id))
    for (const tToolDecl& tool : *tools) AddToolIcon(tool.icon, tool.command, tool.label);
  pendingLayout = 1;
  if (loadedBefore && loaded) loaded();
  FixVisibility();
}

bool CToolbar::AddToolIcon(int16_t iconID, int32_t command, const std::string& given, bool plainLabel) {
  if (searchField && IsFindCommand(command)) return false;
  std::string label = given;
  if (command == kModifyCommand && UserIsReadOnly()) {
    iconID = kViewIcon;
    label = "View";
  }
  const size_t colon = plainLabel ? std::string::npos : label.find(':');
  if (colon == 0 && label.substr(1) == "/") {
    // The filter pop-up goes inside the search field's left end, in place of the magnifier.
    if (!searchBorder || filterPopup) return false;
    searchBorder->ChangeSize(LongRect{0, -23, 0, 0}, false);
    searchField->ChangeSize(LongRect{0, -15, 0, 0}, false);
    auto* popup = new CMenuToolIcon;
    // Supervised by the toolbar, which lays out again as the pop-up widens with its choice
    // and passes the choice on to the window.
    popup->IXIconPane(searchBorder, this, 23, 16, 3, 4, sizeFIXEDLEFT, sizeFIXEDTOP, 0, true, 0, nullptr);
    popup->popupStyle = 1;
    popup->command = command;
    popup->SetMenu({}, "No Filter");
    if (magnifier) {
      magnifier->Dispose();
      magnifier = nullptr;
    }
    filterPopup = popup;
    popup->Refresh();
    return true;
  }

  int32_t left = 5;
  if (!tools_.empty()) left = InEnclosure(tools_.back()).right;
  const int32_t top = (height - 40) / 2 + (height >= 44 ? 2 : 0);
  const bool gap = command == 0 && label.empty();
  int16_t toolWidth = gap ? kGapWidth : spacing;
  // The width follows the name shown, at most 19 characters.
  const std::string shown = colon == std::string::npos ? label : label.substr(0, colon);
  const size_t characters = std::min<size_t>(UTF8CharacterCount(shown), 19);
  if (!gap && characters > 8) toolWidth = int16_t(toolWidth + (characters - 8) * (compact ? 6 : 8));

  CXIconPane* tool = nullptr;
  Str255 name;
  if (colon != std::string::npos) {
    auto* popup = new CMenuToolIcon;
    StdToP(label.substr(0, colon), name);
    popup->IXIconPane(this, this, toolWidth, kToolHeight, left, top, sizeFIXEDLEFT, sizeFIXEDTOP, iconID, true, 0,
                      name);
    // The menu number is read digit by digit, as each character less "0".
    int32_t menuNumber = 0;
    for (char c : label.substr(colon + 1)) menuNumber = menuNumber * 10 + (c - '0');
    if (const tToolMenu* menu = menuNumber >= 0 && menuNumber <= INT16_MAX ? ToolMenu(int16_t(menuNumber)) : nullptr) {
      Str255 text;
      StdToP(menu->text, text);
      InsertParams(text);
      popup->SetMenu(menu->commands, PToStd(text));
    }
    tool = popup;
  } else {
    StdToP(label, name);
    tool = new CToolIcon;
    tool->IXIconPane(this, this, toolWidth, gap ? kGapHeight : kToolHeight, left, top, sizeFIXEDLEFT, sizeFIXEDTOP,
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

// ---- enabling and finding tools ----

void CToolbar::SetIconEnabling() {
  if (tools_.empty() || firstTool == kNoTools || !gBartender) return;
  // The menus are brought up to date only for this window's own keyboard owner.
  CBureaucrat* gopher = GetGopher();
  if (gopher && WindowOf(gopher) == GetEnclosingWindow()) gBartender->UpdateMenusAsShown();
  for (CXIconPane* tool : tools_) {
    if (tool->command == 0) continue;
    tool->SetEnable(gBartender->CmdIsEnabled(tool->command));
  }
}

void CToolbar::ChangeIcon(int16_t index, int16_t iconID, int32_t command) {
  if (index < 0 || size_t(index) >= tools_.size()) return;
  if (gBartender) gBartender->UpdateMenusAsShown();
  tools_[size_t(index)]->command = command;
  tools_[size_t(index)]->ChangeIcon(iconID, false);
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

int32_t CToolbar::GetWidth() {
  int32_t right = 0;
  bool any = false;
  for (int32_t n = 1; n <= CountSubviews(); ++n)
    if (auto* pane = dynamic_cast<CPane*>(NthSubview(n))) {
      right = std::max(right, InEnclosure(pane).right);
      any = true;
    }
  return any ? InEnclosure(this).left + right : 0;
}

int32_t CToolbar::ScriptToolCount() const {
  return int32_t(std::count_if(tools_.begin(), tools_.end(), [](const CXIconPane* tool) {
    return tool->command >= kFirstScriptToolCommand && tool->command <= kLastScriptToolCommand;
  }));
}

// ---- the search field ----

std::string CToolbar::SearchText() { return searchField ? searchField->GetString() : std::string(); }

void CToolbar::SetSearchText(const std::string& text) {
  if (searchField) searchField->SetTextPtr(text.data(), text.size());
}

void CToolbar::ShowClearButton(bool on) {
  if (!clearButton || clearButton->IsVisible() == on) return;
  on ? clearButton->Show() : clearButton->Hide();
}

// ---- laying out, drawing, the "»" menu ----

void CToolbar::FixVisibility() { ChangeSize(LongRect{}, true); }

void CToolbar::ChangeSize(const LongRect& delta, bool redraw) {
  CPane::ChangeSize(delta, redraw);
  const int32_t limit = searchBorder ? InEnclosure(searchBorder).left - 22 : width - 30;
  const int16_t before = hidden;
  hidden = 0;
  overflow = LongRect{};
  for (auto it = tools_.rbegin(); it != tools_.rend(); ++it) {
    CXIconPane* tool = *it;
    if (InEnclosure(tool).right <= limit) {
      if (!tool->IsVisible()) tool->Show();
      continue;
    }
    if (tool->IsVisible()) tool->Hide();
    ++hidden;
    overflow = InEnclosure(tool);
  }
  if (hidden || before) Refresh();
}

std::vector<std::string> CToolbar::OverflowMenuItems() const {
  std::vector<std::string> items;
  for (const CXIconPane* tool : tools_)
    if (!tool->IsVisible() && tool->command != 0) items.push_back(OverflowLabel(LabelOf(tool)));
  return items;
}

void CToolbar::Draw(const LongRect& area) {
  if (!transparent) {
    if (customBackground) {
      SetForeColor(&background, 1);
      FillSolidRect(&area);
    } else {
      EraseViewBackground(area);
    }
  }
  if (separator) {
    const RGBColor lightGrey{0xD4D4, 0xD4D4, 0xD4D4};
    SetForeColor(&lightGrey, 1);
    DrawLine({frame.bottom - 1, frame.left}, {frame.bottom - 1, frame.right});
  }
  if (hidden) {
    const RGBColor grey{0x7000, 0x7000, 0x7000};
    SetForeColor(&grey, 1);
    CanvasCreateFont(gSystemFontName, 28, 0);
    const char kMark[] = "»";
    // At the hidden tool's left: the rest of its frame lies under the search field.
    LongRect mark{overflow.top, overflow.left, overflow.bottom - 8, overflow.left + 22};
    WriteText(kMark, int16_t(sizeof(kMark) - 1), &mark, 'C');
  }
}

void CToolbar::DoClick(const LongPoint& point, CMachineEvent* event) {
  if (hidden && point.v >= overflow.top && point.v < overflow.bottom && point.h >= overflow.left &&
      point.h < overflow.right) {
    PopOverflowMenu(event);
    return;
  }
  CPane::DoClick(point, event);
}

void CToolbar::PopOverflowMenu(CMachineEvent* event) {
  auto* menu = new platform::Menu;
  std::vector<int32_t> commands;
  for (CXIconPane* tool : tools_) {
    if (tool->IsVisible() || tool->command == 0) continue;
    menu->Append(OverflowLabel(LabelOf(tool)), int32_t(commands.size() + 1));
    menu->SetEnabled(menu->Count(), tool->IsEnabled());
    commands.push_back(tool->command);
  }
  Prepare();
  LongRect global;
  FrameToGlobalR(overflow, global);
  const int16_t item = DoMachinePopupMenu(menu, LongPoint{global.bottom, global.left}, 0, event);
  KillMachineMenu(menu);
  if (item >= 1 && size_t(item) <= commands.size()) DoCommand(commands[size_t(item - 1)]);
}

void CToolbar::AdjustCursor(const LongPoint& point) {
  CPane::AdjustCursor(point);
  if (supervisor) supervisor->DoCommand(kCursorOverNoItem);
}

void CToolbar::DoCommand(int32_t command) {
  // Item notices (the filter pop-up's choice) are the window's.
  if (command > 0 && (command & kItemMessage)) {
    if (owner && owner != this) owner->DoCommand(command);
    return;
  }
  CBureaucrat* gopher = GetGopher();
  // While the keyboard is in the toolbar (its search field) the tool acts on the window.
  const bool inToolbar = gopher == this || gopher == searchField ||
                         (gopher && (gopher->supervisor == this || gopher->supervisor == searchBorder));
  if (!gopher || inToolbar) {
    if (owner && owner != this) owner->DoCommand(command);
    return;
  }
  gopher->DoCommand(command);
}

void CToolbar::Dispose() {
  tools_.clear();
  filterPopup = nullptr;
  searchField = nullptr;
  CPane::Dispose();
}

// ---- the forms' toolbar hooks ----

void InstallToolbar() {
  gFormHooks.makeToolbar = [](CForm* form, int16_t width, int16_t height, int32_t top) -> CPane* {
    if (!form || !form->window) return nullptr;
    auto* toolbar = new CToolbar;
    toolbar->owner = form;
    toolbar->IToolbar(form->window, form, width, height, 0, top);
    return toolbar;
  };
  gFormHooks.addToolIcon = [](CPane* pane, int16_t icon, int32_t command, const std::string& help) {
    auto* toolbar = dynamic_cast<CToolbar*>(pane);
    // A script's text is a plain label, never a pop-up or filter declaration.
    if (!toolbar || !toolbar->AddToolIcon(icon, command, help, true)) return false;
    toolbar->FixVisibility();
    return true;
  };
  gFormHooks.updateToolbarEnabling = [](CPane* pane) {
    if (auto* toolbar = dynamic_cast<CToolbar*>(pane)) toolbar->SetIconEnabling();
  };
  gFormHooks.scriptToolCount = [](CPane* pane) {
    auto* toolbar = dynamic_cast<CToolbar*>(pane);
    return toolbar ? int(toolbar->ScriptToolCount()) : 0;
  };
}
