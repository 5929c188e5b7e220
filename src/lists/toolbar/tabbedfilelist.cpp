// The tabbed list window: the sidebar tree in its scroll pane, choosing rows by click, key,
// name or command, the toolbar over the list's width, and the divider dragged by the strip.
#include "lists/toolbar/tabbedfilelist.h"

#include <algorithm>

#include "app/shell/commandstrings.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formtemplate.h"
#include "framework/views/hierlist.h"
#include "framework/views/panorama.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/toolbar/toolbar.h"

namespace {

constexpr int kLeftArrowKey = 28;
constexpr int kRightArrowKey = 29;

// The node (1-based index) nearest the top whose test holds; 0 for none.
template <typename Test>
int32_t FirstNode(const CHierList& tree, Test test) {
  // Counts tree nodes rather than shown lines, so a node inside a closed folder is found too.
  // Callers must turn the index into a line before using it with the pane.
  for (int32_t i = 1; i <= tree.CountNodes(); ++i)
    if (test(*tree.GetNode(i))) return i;
  return 0;
}

}  // namespace

// ---- the sidebar ----

CPane* CTabbedFileList::InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  if (item != sidebarItem && item != stripItem) return CFileList::InstallListPane(entry, item, enclosure);
  const LongRect& r = entry.rect;
  const int16_t w = int16_t(r.right - r.left), h = int16_t(r.bottom - r.top);
  // InstallSidebar later reads this pane's enclosure, place and size for the strip, so the
  // template's entry decides where the strip goes.
  if (item == stripItem) {
    // A placeholder the strip replaces once the tree is in.
    auto* holder = new CPane;
    holder->IPane(enclosure, this, w, h, r.left, r.top, entry.hSizing, entry.vSizing);
    return holder;
  }
  auto* scroll = new CScrollPane;
  scroll->IScrollPane(enclosure, this, w, h, r.left, r.top, entry.hSizing, entry.vSizing, false, true, false);
  scroll->SetOverlaps(0, 0);
  return scroll;
}

void CTabbedFileList::InstallSidebar(CHierNavList* tree) {
  auto* scroll = sidebarItem ? dynamic_cast<CScrollPane*>(GetPane(sidebarItem, 0)) : nullptr;
  // The tree belongs to this method from the call on, so it is deleted even when there is no
  // scroll pane to show it in.
  if (!scroll || !tree) {
    delete tree;
    return;
  }
  sidebar = new CHierNavListPane;
  sidebar->IHierNavListPane(scroll, this, tree, sidebarItem);
  sidebar->ownsTree = true;
  sidebar->sidebarStyle = true;
  sidebar->SetForm(this);
  scroll->InstallPanorama(sidebar);
  sidebar->FitToEnclFrame(true, true);
  sidebar->Reload();
  if (CPane* holder = stripItem ? GetPane(stripItem, 0) : nullptr) {
    // The strip stands at the bottom of its holder: with the holder at 300 and 40 high, its top is
    // 340 less the strip's height. The geometry is read here because the holder is disposed of
    // below.
    strip = new CSidebarStatus;
    strip->ISidebarStatus(holder->enclosure, this, holder->width, CSidebarStatus::kHeight, holder->hLocation,
                          holder->vLocation + holder->height - CSidebarStatus::kHeight, stripItem);
    strip->showGrip = true;
    holder->Dispose();
    // Item numbers start at 1 and the slots at 0, so item 5 is slot 4. The slot must stop naming
    // the holder just disposed of.
    items[size_t(stripItem - 1)].pane = strip;
    strip->FitNavbar(sidebar);
  }
  currentCommand = 0;
}

void CTabbedFileList::ChooseLine(int32_t line) {
  auto* node = dynamic_cast<CHierNavListNode*>(sidebar->PrepareNode(line));
  if (!node) return;
  sidebar->HighlightLine(line);
  sidebar->ScrollToSelection();
  // Command and tab are set before the command is sent, because GetFilterTab reads currentCommand
  // and handling the command may ask for it. A row with command 0 becomes current but sends
  // nothing.
  currentCommand = node->command;
  currentTab = node->tab;
  if (node->command) DoCommand(node->command);
}

void CTabbedFileList::SelectTabByCmd(int32_t command) {
  if (!sidebar || !sidebar->list || command == 0) return;
  CHierList& tree = *sidebar->list;
  const int32_t index = FirstNode(tree, [&](const CHierListNode& node) { return node.Command() == command; });
  if (!index) return;
  // Reveal is given the index from 0, IndexToLine the one from 1: node 7 is passed as 6, then as
  // 7. The line is asked for only after revealing and reloading, since opening folders shifts the
  // lines below them.
  tree.Reveal(index - 1);
  sidebar->Reload();
  ChooseLine(tree.IndexToLine(index));
}

int32_t CTabbedFileList::RowOfCommand(int32_t command) {
  if (!sidebar || command == 0) return -1;
  // Walks shown lines only and opens no folder, unlike SelectTabByCmd, which searches the whole
  // tree.
  for (int32_t line = 0; line < sidebar->CountLines(); ++line) {
    auto* node = dynamic_cast<CHierNavListNode*>(sidebar->PrepareNode(line));
    if (node && node->command == command) return line;
  }
  return -1;
}

bool CTabbedFileList::HighlightViewRow(int32_t command) {
  const int32_t line = RowOfCommand(command);
  if (line < 0) return false;
  sidebar->HighlightLine(line);
  // Only the tab is taken over; currentCommand keeps its earlier value.
  if (auto* node = dynamic_cast<CHierNavListNode*>(sidebar->PrepareNode(line))) currentTab = node->tab;
  return true;
}

void CTabbedFileList::RunView(bool cancelSearch) {
  if (!selection || !pane || !pane->list) return;
  if (cancelSearch) CancelSearch();
  // The order matters: the tab search works on the selection, the rows are rebuilt after it and
  // then sorted, and scrolling comes last because sorting can move the highlighted row.
  PerformTabSearch(selection);
  RebuildRows(false);
  pane->Resort();
  ContentsChanged();
  pane->list->ScrollToSelection();
  Redraw();
}

void CTabbedFileList::SelectTabByName(ConstStringPtr name) {
  if (!sidebar || !sidebar->list || !name) return;
  CHierList& tree = *sidebar->list;
  const std::string wanted = PToStd(name);
  const int32_t index = FirstNode(tree, [&](const CHierListNode& node) {
    // A folder that may not be selected is passed over, so a later selectable row of the same name
    // can still be found.
    return node.selectable && !(node.folder && tree.foldersUnselectable) && HierNameMatches(wanted, node.name);
  });
  if (!index) return;
  tree.Reveal(index - 1);
  sidebar->Reload();
  ChooseLine(tree.IndexToLine(index));
}

void CTabbedFileList::SelectTabNamed(const std::string& name) {
  Str255 text;
  StdToP(name, text);
  SelectTabByName(text);
}

int16_t CTabbedFileList::GetFilterTab() {
  if (!sidebar) return 1;
  return sidebar->FindCmdTab(currentCommand);
}

void CTabbedFileList::SelectMatchingRecords(int32_t command, CSelection* other) {
  // The row is chosen first so that its command and tab are current when the inherited search
  // runs. Command 0 leaves the sidebar as it is.
  if (command) SelectTabByCmd(command);
  CFileList::SelectMatchingRecords(command, other);
}

void CTabbedFileList::FindMatchingRecords(int32_t command, CSelection* other) {
  if (command) SelectTabByCmd(command);
  CFileList::FindMatchingRecords(command, other);
}

void CTabbedFileList::ForgetPanes() {
  CFileList::ForgetPanes();
  // The pointers are only cleared, not disposed of; the null tests in the other methods then treat
  // the sidebar as absent.
  sidebar = nullptr;
  strip = nullptr;
  companion = nullptr;
}

// ---- the toolbar over the list ----

CPane* CTabbedFileList::ListOuterPane() { return itemCount >= kListItem ? GetPane(kListItem, 0) : nullptr; }

void CTabbedFileList::InsertToolbar() {
  if (!window || !gFormHooks.makeToolbar) return;
  const int16_t line = std::max<int16_t>(ListLineHeight(), 1);
  // The smallest multiple of the line height above 55: a line of 16 gives (3 + 1) * 16 = 64. The
  // minimum of 1 above keeps the division from failing on a zero height.
  InsertToolbar(-2, int16_t((55 / line + 1) * line));
  AttachToolbar(true);
  if (CPane* list = ListOuterPane()) list->Refresh();
}

void CTabbedFileList::InsertToolbar(int32_t top, int16_t height) {
  CPane* list = ListOuterPane();
  if (!window || !gFormHooks.makeToolbar || !list || !window->subviews) return;
  LongRect listFrame = list->frame;
  list->FrameToWindR(listFrame);
  // Everything over the list's width moves down; the sidebar beside it stays.
  for (int32_t n = 1; n <= window->subviews->GetNumItems(); ++n) {
    auto* pane = dynamic_cast<CPane*>(static_cast<CObject*>(window->subviews->NthItem(n)));
    if (!pane || pane->excludedFromSpace || pane->overlayItem) continue;
    if (pane->vLocation >= top) {
      // A pane ending at most one pixel past the list's left edge counts as beside it: with the
      // list at 200, one ending at 201 stays and one ending at 202 moves. Panes fixed to the
      // bottom stay too.
      if (pane->hLocation + pane->width <= listFrame.left + 1 || pane->vSizing == sizeFIXEDBOTTOM) continue;
      pane->Place(pane->hLocation, pane->vLocation + height, true);
      // An elastic pane gives up the height it was moved by, keeping its bottom edge: at 0 and 400
      // high, a toolbar of 64 leaves it at 64 and 336 high.
      if (pane->vSizing == sizeELASTIC) pane->ChangeSize(LongRect{0, 0, -height, 0}, true);
    } else if (pane->vLocation + pane->height > top) {
      // A pane that starts above the insertion point and reaches past it is stretched instead of
      // moved.
      pane->ChangeSize(LongRect{0, 0, height, 0}, true);
    }
  }
  CPane* made = gFormHooks.makeToolbar(this, int16_t(listFrame.right - listFrame.left), int16_t(height + 1), top);
  bar = dynamic_cast<CToolbar*>(made);
  if (!bar) {
    if (made) made->Dispose();
    return;
  }
  toolbar = bar;
  bar->compact = 1;
  bar->spacing = 51;
  // The toolbar hook makes the bar at the window's left edge, so it is moved over to the list's.
  bar->Place(listFrame.left, top, false);
  bar->separator = 1;
  // Also makes the loop above skip the bar if another toolbar is inserted.
  bar->excludedFromSpace = 1;
  bar->Refresh();
}

// ---- events ----

void CTabbedFileList::ItemHit(int16_t item) {
  if (item == sidebarItem && sidebar && sidebar->rows > 0) {
    const int32_t line = sidebar->HighlightedLine();
    if (auto* node = line >= 0 ? dynamic_cast<CHierNavListNode*>(sidebar->PrepareNode(line)) : nullptr) {
      currentCommand = node->command;
      currentTab = node->tab;
      // The command may dispose of this window. The check after it returns before any member or
      // the inherited ItemHit is touched.
      DetectDisposal(this);
      if (node->command) DoCommand(node->command);
      if (Disposed(this)) return;
    }
  } else if (item == stripItem && strip) {
    // Keeps control until the mouse button is released.
    DoNavbarResize();
  }
  CFileList::ItemHit(item);
}

void CTabbedFileList::DoKeyDown(int key, CMachineEvent* event) {
  // Left and right go to the tree whichever pane has the keyboard; other keys take the inherited
  // way.
  if ((key == kLeftArrowKey || key == kRightArrowKey) && sidebar) {
    sidebar->DoKeyDown(key, event);
    return;
  }
  CFileList::DoKeyDown(key, event);
}

void CTabbedFileList::DoCommand(int32_t command) {
  if (command == kPrintSidebarReport) {
    // The report is named after the highlighted row. Without one nothing is printed, yet the
    // command still counts as handled.
    const int32_t line = sidebar ? sidebar->HighlightedLine() : -1;
    if (CHierListNode* node = line >= 0 ? sidebar->PrepareNode(line) : nullptr) PrintNamedReport(node->name);
    return;
  }
  CFileList::DoCommand(command);
}

// ---- the divider ----

int32_t CTabbedFileList::MoveDivider(int32_t dh, int32_t listFloor) {
  CPane* side = sidebarItem ? GetPane(sidebarItem, 0) : nullptr;
  CPane* list = ListOuterPane();
  if (!side || !list || dh == 0) return 0;
  // The limits are turned into movements: a sidebar 200 wide may move from -183 to 299, ending at
  // 17 or 499.
  dh = std::clamp<int32_t>(dh, kNarrowestSidebar - side->width, kWidestSidebar - side->width);
  // The list keeps more than it had at the start less its stretch column.
  dh = std::min<int32_t>(dh, list->width - listFloor - 1);
  if (dh == 0) return 0;
  side->ChangeSize(LongRect{0, 0, 0, dh}, true);
  if (strip) strip->ChangeSize(LongRect{0, 0, 0, dh}, true);
  if (companion) companion->ChangeSize(LongRect{0, 0, 0, dh}, true);
  // The list and the toolbar move right and give up as much at their right, so that what
  // they hold at their right edges stays where it is on screen.
  for (CPane* pane : {list, static_cast<CPane*>(bar)}) {
    if (!pane) continue;
    pane->Place(pane->hLocation + dh, pane->vLocation, false);
    pane->ChangeSize(LongRect{0, 0, 0, -dh}, true);
  }
  // Drawn at once, since during a drag DoNavbarResize does not return between moves.
  if (window) window->Update();
  // The caller moves its reference point by this amount only. If 40 is asked and 25 made, the
  // other 15 stay in the next difference, so the divider does not drift from the mouse.
  return dh;
}

void CTabbedFileList::DoNavbarResize() {
  CPane* list = ListOuterPane();
  if (!strip || !list) return;
  // Taken once, before the list changes width; worked out again at each move it would sink with
  // the list. A list of 600 with a stretch column of 150 gives 450, so at least 451 remains.
  const int32_t listFloor = list->width - StretchColumnWidth();
  LongPoint previous;
  strip->GetMouse(previous);
  // Starts the loop's first difference at zero instead of at a point left from an earlier drag.
  strip->lastMouse = previous;
  // The strip keeps its left edge, so its coordinates stay those of the drag's start; a
  // divider held at a limit waits for the mouse to come back to it.
  while (strip->StillDown(nullptr)) previous.h += MoveDivider(strip->lastMouse.h - previous.h, listFloor);
}
