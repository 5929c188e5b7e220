// CTabbedFileList, the list window with a sidebar: a tree of tabs, each row bound to a
// command and to a tab set and tab, beside the list, with a strip under the tree whose grip
// drags the divider. Choosing a row (a click, the arrow keys, a name or a command) makes its
// command current and sends it; the window's tab searches and filters follow the chosen
// tab. The toolbar runs over the list's width only, clear of the sidebar.
#pragma once

#include <cstdint>
#include <string>

#include "lists/windows/filelist.h"
#include "platform/mactypes.h"

class CHierNavList;
class CHierNavListPane;
class CSidebarStatus;

class CTabbedFileList : public CFileList {
 public:
  static constexpr int16_t kNarrowestSidebar = 17;
  static constexpr int16_t kWidestSidebar = 499;
  static constexpr int32_t kPrintSidebarReport = 12610;

  // Puts the tree (the window's from now on) into the sidebar item's scroll pane and the
  // strip in the strip item's place. Subclasses set the two item numbers, make their list
  // pane, and call it from Setup with their tree, then InsertToolbar.
  void InstallSidebar(CHierNavList* tree);
  // Highlights the row of that name, makes it current and sends its command; nothing when
  // no row has the name.
  void SelectTabByName(ConstStringPtr name);
  // The same for the row bound to the command. A command no row carries changes nothing;
  // a row inside closed folders is revealed.
  virtual void SelectTabByCmd(int32_t command);
  // The shown sidebar line of the row bound to the command; -1 when no shown row carries it.
  int32_t RowOfCommand(int32_t command);
  // Highlights the shown row bound to the command and takes its tab as current, sending
  // nothing; false when no shown row carries it.
  bool HighlightViewRow(int32_t command);
  // The current view afresh: its tab search (a search typed cancelled first, when asked),
  // the rows rebuilt and sorted, the highlight scrolled into sight.
  void RunView(bool cancelSearch = true);
  // The strip dragged by dh pixels (the sidebar wider for dh > 0), held so that the
  // sidebar stays 17 to 499 wide and the list wider than listFloor; the movement made.
  int32_t MoveDivider(int32_t dh, int32_t listFloor);
  // Follows the mouse while it stays down on the strip.
  void DoNavbarResize();

  // CFileList
  int16_t GetFilterTab() override;
  bool HaveTabs() override { return true; }
  void SelectMatchingRecords(int32_t command, CSelection* other) override;
  void FindMatchingRecords(int32_t command, CSelection* other) override;

  // ListWindow
  void SelectTab(int32_t tabCommand) override { SelectTabByCmd(tabCommand); }
  void ForgetPanes() override;
  void SelectTabNamed(const std::string& name) override;

  // CForm
  using CForm::InsertToolbar;
  void InsertToolbar() override;
  void InsertToolbar(int32_t top, int16_t height) override;
  CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) override;
  void DoCommand(int32_t command) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void ItemHit(int16_t item) override;

  int32_t currentCommand = 0;
  CHierNavListPane* sidebar = nullptr;
  CSidebarStatus* strip = nullptr;
  // A pane under the sidebar that moves with it (a list item with option 4 of no column
  // set of its own), or none.
  CPane* companion = nullptr;
  int16_t currentTab = 0;
  int16_t sidebarItem = 0;
  int16_t stripItem = 0;

 private:
  // Makes the row current and sends its node's command.
  void ChooseLine(int32_t line);
  CPane* ListOuterPane();
};
