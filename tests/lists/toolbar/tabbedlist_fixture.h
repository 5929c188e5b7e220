// A tabbed list window for the tests, on fixture form 161: a sidebar of tabs (three at the
// top, a folder holding a folder holding "Back Orders", and "Inactive"), the list beside it
// drawn as rows naming the chosen tab, and the list toolbar over the list. It records the
// commands that reach it.
#pragma once

#include <string>
#include <vector>

#include "foundation/text/pstring.h"
#include "framework/views/hierlist.h"
#include "lists/toolbar/tabbedfilelist.h"
#include "lists/toolbar/toolbar.h"

namespace qs_test {

constexpr int16_t kTabbedListForm = 161;
constexpr int32_t kPrintCommand = 9;  // the "List" tool's; taken here
constexpr int32_t kTabAll = 7001, kTabStocked = 7002, kTabServices = 7003, kTabInactive = 7004,
                  kTabBackOrders = 7005;

// The list's stand-in: rows that name the tab shown.
class TabRowsPane : public CPane {
 public:
  void Draw(const LongRect& area) override {
    EraseViewBackground(area);
    SmallFont();
    const RGBColor ink{0x2000, 0x2000, 0x2000}, rule{0xE8E8, 0xE8E8, 0xF4F4};
    for (int row = 0; row * 18 < height; ++row) {
      const int32_t top = frame.top + row * 18;
      if (row % 2) {
        SetForeColor(&rule, 1);
        LongRect band{top, frame.left, top + 18, frame.right};
        FillSolidRect(&band);
      }
      SetForeColor(&ink, 1);
      const std::string text = tab + " " + std::to_string(row + 1);
      LongRect line{top + 2, frame.left + 8, top + 18, frame.right};
      WriteText(text.data(), int16_t(text.size()), &line, 'L');
    }
  }
  std::string tab = "No tab";
};

class FixtureTabbedList : public CTabbedFileList {
 public:
  FixtureTabbedList() {
    sidebarItem = 2;
    stripItem = 3;
    listId = 126;
    filters = 1;
  }
  CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) override {
    if (item != kListItem) return CTabbedFileList::InstallListPane(entry, item, enclosure);
    const LongRect& r = entry.rect;
    rowsPane = new TabRowsPane;
    rowsPane->IPane(enclosure, this, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
                    entry.hSizing, entry.vSizing);
    return rowsPane;
  }
  void Setup(CObject* data) override {
    // The rows pane stands for the record list: the form's own setup, not the table list's.
    CForm::Setup(data);
    auto* tree = new CHierNavList;
    tree->AddNode(1, "All Products", 0, 1, kTabAll);
    tree->AddNode(1, "Stocked", 0, 2, kTabStocked);
    tree->AddNode(1, "Services", 0, 3, kTabServices);
    tree->AddNode(1, "Sales", 0, 0, 0);
    tree->AddNode(2, "Orders", 0, 0, 0);
    tree->AddNode(3, "Back Orders", 0, 5, kTabBackOrders);
    tree->AddNode(1, "Inactive", 0, 4, kTabInactive);
    // Both folders closed: "Back Orders" is hidden two folders deep.
    tree->SetExpanded(4, false);
    tree->SetExpanded(5, false);
    InstallSidebar(tree);
    InsertToolbar();
  }
  void DoCommand(int32_t command) override {
    commands.push_back(command);
    if (command == kPrintCommand) return;
    if (command >= kTabAll && command <= kTabBackOrders) {
      tabCommands.push_back(command);
      if (rowsPane && sidebar && sidebar->HighlightedLine() >= 0) {
        rowsPane->tab = sidebar->PrepareNode(sidebar->HighlightedLine())->name;
        rowsPane->Refresh();
      }
      return;
    }
    CTabbedFileList::DoCommand(command);
  }
  int16_t StretchColumnWidth() override { return 400; }

  // ListWindow: no records here.
  CSelection* Selection() override { return nullptr; }
  int32_t HighlightedCount() override { return 0; }
  int32_t RowCount() override { return 0; }
  void HighlightRecord(int32_t) override {}
  void Redraw() override {}
  void PaneCommand(int32_t) override {}

  // The highlighted sidebar row's name; empty for none.
  std::string HighlightedName() {
    const int32_t line = sidebar ? sidebar->HighlightedLine() : -1;
    return line >= 0 ? sidebar->PrepareNode(line)->name : std::string();
  }

  TabRowsPane* rowsPane = nullptr;
  std::vector<int32_t> tabCommands;
  std::vector<int32_t> commands;  // every command that reached the window
};

}  // namespace qs_test
