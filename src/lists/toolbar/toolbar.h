// CToolbar, the band of tools across the top of list windows and other windows: tool icons
// laid out from the compiled-in layout table, each bound to a menu command and enabled
// exactly when its command is; list windows add a search field with its clear button, the
// filter pop-up inside the field and a status text. Tools that do not fit are hidden and
// offered from a "»" menu.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "framework/views/view.h"

class CMenuToolIcon;
class CStatusText;
class CXBorder;
class CXEditText;
class CXIconPane;

// One tool of a layout: its command, icon and label ("name:n" a pop-up of tool menu n,
// ":/" the filter pop-up; command 0 without a label a gap).
struct tToolDecl {
  int32_t command = 0;
  int16_t icon = 0;
  std::string label;
};
// One layout declaration of the table; layouts listing the same tools share them.
struct tToolbarLayout {
  int16_t id = 0;
  const std::vector<tToolDecl>* tools = nullptr;
};
// A pop-up tool's menu: ";"-separated items and each item's command (-1 prints the report
// named by the item, 0 none).
struct tToolMenu {
  std::string text;
  std::vector<int32_t> commands;
};

// The layout table in its order, read once from the compiled-in text.
const std::vector<tToolbarLayout>& ToolbarLayouts();
// The tools of a layout id; null for an id the table does not hold.
const std::vector<tToolDecl>* ToolbarLayout(int16_t id);
// Tool menu n from 0; null beyond the table.
const tToolMenu* ToolMenu(int16_t n);
// What the "»" menu shows for a hidden tool's label.
std::string OverflowLabel(std::string label);

class CToolbar : public CPane {
 public:
  static constexpr int16_t kSearchItem = 4000;
  static constexpr int16_t kClearItem = 4001;
  static constexpr int16_t kCommonLayout = 128;
  static constexpr int16_t kNoTools = 999;
  static constexpr int16_t kClearIcon = 9208;
  static constexpr int16_t kMagnifierIcon = 9209;

  // Takes clicks; spacing 51 when compact was set before, else 57.
  void IToolbar(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                int32_t left, int32_t top);
  // The search field at the right end, its left edge `width` pixels before the edge.
  void AddSearch(int16_t width);
  // The status text under the search field (or at the right end without one); the first
  // tool index grows by one.
  CStatusText* AddStatusText();
  void LoadToolbar(int16_t id, bool common, bool withFilter);
  // False when no tool was made (a find tool beside the search field). A plain label is
  // shown as it stands: no pop-up is read from it (scripts' tools).
  bool AddToolIcon(int16_t iconID, int32_t command, const std::string& label, bool plainLabel = false);
  void SetIconEnabling();
  // Takes the last tool away (a script's tool, when its window moves to another record).
  void RemoveLastTool();
  // The tool at index (from 0 among the tools) takes the command and icon.
  void ChangeIcon(int16_t index, int16_t iconID, int32_t command);
  CXIconPane* GetToolByCmd(int32_t command);
  CXIconPane* GetToolByIconId(int16_t icon);
  // The right edge of the last sub-pane in the enclosure; 0 without sub-panes.
  int32_t GetWidth();
  void FixVisibility();
  // The "»" menu's items, in order: the hidden tools' labels as the menu shows them.
  std::vector<std::string> OverflowMenuItems() const;
  // The tools after the fixed panes, in order (the filter pop-up is a fixed pane).
  const std::vector<CXIconPane*>& Tools() const { return tools_; }
  int32_t ScriptToolCount() const;
  // The search field's text (empty without one).
  std::string SearchText();
  void SetSearchText(const std::string& text);
  void ShowClearButton(bool on);

  void Dispose() override;
  void DoCommand(int32_t command) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void AdjustCursor(const LongPoint& point) override;
  void ChangeSize(const LongRect& delta, bool redraw) override;
  void Draw(const LongRect& area) override;

  int16_t layoutId = 0;
  int16_t commonMark = 0;
  int16_t spacing = 57;
  uint8_t compact = 0;
  int16_t firstTool = 1;
  CMenuToolIcon* filterPopup = nullptr;
  CXEditText* searchField = nullptr;
  CXBorder* searchBorder = nullptr;
  CXIconPane* clearButton = nullptr;
  CXIconPane* magnifier = nullptr;
  CStatusText* status = nullptr;
  LongRect overflow{};
  int16_t hidden = 0;
  uint8_t customBackground = 0;
  RGBColor background{0xFFFF, 0xFFFF, 0xFFFF};
  uint8_t separator = 0;
  uint8_t transparent = 0;
  uint8_t pendingLayout = 0;
  // The window's form: the search field, its clear button and the filter pop-up report to
  // it, and tools clicked while the keyboard is in the toolbar act on it.
  CBureaucrat* owner = nullptr;
  // Told when a later layout replaced the tools (the window's NotifyToolbarLoaded).
  std::function<void()> loaded;

 private:
  void RemoveTools(size_t keep);
  void PopOverflowMenu(CMachineEvent* event);
  std::vector<CXIconPane*> tools_;
  size_t commonCount_ = 0;
};

// Fills the forms' toolbar hooks: windows asking for a toolbar get a CToolbar, scripts add
// their tools to it, and its tools follow the menus when the window comes forward.
void InstallToolbar();
