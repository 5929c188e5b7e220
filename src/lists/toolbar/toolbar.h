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

class CBorder;
class CMenuToolIcon;
class CStatusText;
class CToolIcon;
class CXEditText;
class CXIconPane;

// One tool of a layout: its command, icon and label ("name:n" a pop-up of tool menu n,
// ":/" the filter pop-up; command 0 without a label a gap).
struct tToolDecl {
  int32_t command;
  int16_t icon;
  const char* label;
};
// The tools of a layout id; empty for an id the table does not hold.
std::vector<tToolDecl> ToolbarLayout(int16_t id);
// Tool menu n: its text and the command of each item (-1 prints the report of that name).
bool ToolMenu(int16_t n, std::string* text, std::vector<int32_t>* commands);

class CToolbar : public CPane {
 public:
  static constexpr int16_t kSearchItem = 4000;
  static constexpr int16_t kClearItem = 4001;
  static constexpr int16_t kCommonLayout = 128;
  static constexpr int16_t kNoTools = 999;

  void IToolbar(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height, int32_t left,
                int32_t top);
  // The search field at the right end, its left edge `width` pixels before the edge.
  void AddSearch(int16_t width);
  // The status text under the search field (or at the right end without one).
  CStatusText* AddStatusText();
  void LoadToolbar(int16_t id, bool common, bool withFilter);
  bool AddToolIcon(int16_t iconID, int32_t command, const std::string& label);
  void SetIconEnabling();
  CXIconPane* GetToolByCmd(int32_t command);
  CXIconPane* GetToolByIconId(int16_t icon);
  void FixVisibility();
  // The labels the "»" menu offers, in order (the hidden tools').
  std::vector<std::string> OverflowMenuItems() const;
  // The tools, from the first after the fixed panes.
  const std::vector<CXIconPane*>& Tools() const { return tools_; }
  // The search field's text (empty without one).
  std::string SearchText();
  void SetSearchText(const std::string& text);
  void ShowClearButton(bool on);

  void Dispose() override;
  void DoCommand(int32_t command) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void ChangeSize(const LongRect& delta, bool redraw) override;
  void Draw(const LongRect& area) override;

  int16_t layoutId = 0;
  int16_t commonMark = 0;
  int16_t spacing = 57;
  uint8_t compact = 0;
  int16_t firstTool = 1;
  CMenuToolIcon* filterPopup = nullptr;
  CXEditText* searchField = nullptr;
  CBorder* searchBorder = nullptr;
  CXIconPane* clearButton = nullptr;
  CXIconPane* magnifier = nullptr;
  CStatusText* status = nullptr;
  LongRect overflow{};
  int16_t hidden = 0;
  uint8_t separator = 0;
  uint8_t pendingLayout = 0;
  // Where the item hits of the search field, its clear button and the pop-up go.
  CBureaucrat* owner = nullptr;
  // Told when a later layout replaced the tools (the window's NotifyToolbarLoaded).
  std::function<void()> loaded;

 private:
  void RemoveTools(size_t keep);
  std::vector<CXIconPane*> tools_;
  size_t commonCount_ = 0;
};

// Fills the forms' toolbar hooks: windows asking for a toolbar get a CToolbar.
void InstallToolbar();
