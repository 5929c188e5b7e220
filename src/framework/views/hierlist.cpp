// The tree list and its panes. The list keeps its nodes in display order, a folder's
// subtree following it at deeper levels; while nodes are added a stack of the open
// folders notes each folder's end, so that stepping over a closed folder is one jump.
// The rows are the nodes no collapsed folder hides; the panes walk them forward from the
// line they last drew, which keeps drawing a screen of a long tree cheap.
#include "framework/views/hierlist.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>
#include <cstring>

#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/bridges/qsview.h"
#include "framework/core/application.h"
#include "framework/core/contextmenu.h"
#include "framework/core/machineevent.h"
#include "framework/forms/form.h"
#include "framework/views/appimages.h"
#include "framework/views/window.h"
#include "model/ledgers/periodops.h"
#include "platform/cursor.h"

// Keeps a tree as a flat run of nodes with levels, and shows, selects, drags, searches and draws
// the rows that no closed folder hides. Four numberings meet here: an index counts nodes from 1, a
// node position counts them from 0, a line counts shown rows from 0 and a row counts them from 1.
// The pane goes from line to index through LineToIndex and holds the node found in current. A
// change to the nodes or to what is open must be followed by Forget in the list and Reload in the
// pane, or cached places and the row count go stale. Clicks and keys end in Hit, whose command may
// dispose the pane.
RGBColor kHighlightBlue{0x3D3D, 0x8080, 0xDFDF};
RGBColor kHighlightInactive{0xC000, 0xC000, 0xC000};
RGBColor kPyjamaBlue{0xD6D6, 0xDDDD, 0xE5E5};
RGBColor kPyjamaInactive{0xE8E8, 0xE8E8, 0xE8E8};
bool gWhiteSidebars = false;
// While this is not 0, Append marks each node it adds as belonging to a user folder; the pane's
// GetPath reports that mark.
uint8_t traversingUserFolder = 0;
const char* const REPORT_HEADING = "Report on selection...";

namespace {

constexpr int16_t kFolderIcon = 325;
constexpr int32_t kPointerOverMessage = 0x4000000;
constexpr int32_t kDeleteCommand = 3010;
constexpr int16_t kGrabbingCursor = 131;
constexpr int32_t kDragThreshold = 4;     // pixels the mouse moves before a row is dragged
constexpr int16_t kHoverPressed = 2;      // pressedState of the hover button held down
constexpr const char* kRecentItemNoun = "Recent Item";
// The typed range runs from '!' to 'z', so a space does not start a search by typing.
enum : int { kLeftArrow = 28, kRightArrow = 29, kUpArrow = 30, kDownArrow = 31, kFirstTyped = 33, kLastTyped = 122 };

// An 8-bit component repeated into 16 bits.
uint16_t Wide(uint32_t byte) { return uint16_t((byte & 0xFF) * 0x101); }

// Asks the native event when there is one and falls back on the stored modifier flags; a null
// event holds no key.
bool HierKeyHeld(CMachineEvent* event, tModifierKey key) {
  if (!event) return false;
  return event->event ? event->ModifierKeyWasDown(key) : ModifierFlagsHoldKey(event->modifiers, key);
}

// Names are handed out as Pascal strings, whose length byte stops at 255.
std::string CutName(std::string name) {
  if (name.size() > 255) name.resize(255);
  return name;
}

}  // namespace

void SetSidebarColour(const RGBColor* colour) {
  // Null and pure black both mean the default colours, so black itself cannot be chosen.
  if (!colour || (colour->red == 0 && colour->green == 0 && colour->blue == 0)) {
    kHighlightBlue = RGBColor{Wide(0x3D), Wide(0x80), Wide(0xDF)};
    kPyjamaBlue = RGBColor{Wide(0xD6), Wide(0xDD), Wide(0xE5)};
    return;
  }
  kHighlightBlue = *colour;
  // Keeps a third of the distance from white: a component of 0x3D is 61, 194 short of 255, so it
  // becomes 255 - 64 = 191, or 0xBFBF.
  auto pale = [](uint16_t component) { return Wide(255 - (255 - (component >> 8)) / 3); };
  kPyjamaBlue = RGBColor{pale(colour->red), pale(colour->green), pale(colour->blue)};
}

CHierListNode::~CHierListNode() {
  // A node owns its icon unless imageNotOwned says that the surface belongs to someone else.
  if (icon && !imageNotOwned) cairo_surface_destroy(icon);
}

// ---- The list ----

CHierList::~CHierList() = default;

// Nodes have to arrive in display order. The level is compared with that of the node before, which
// shows whether a folder opens or closes here.
CHierListNode* CHierList::Append(std::unique_ptr<CHierListNode> node, int16_t level) {
  node->level = level;
  node->userFolder = traversingUserFolder != 0;
  const int32_t index = CountNodes() + 1;
  if (!nodes_.empty()) {
    CHierListNode* before = nodes_.back().get();
    if (before->level < level) {
      before->folder = true;
      // The stack holds 1-based indexes, and index - 1 is the node before, which has just become a
      // folder.
      folderStack_.push_back(index - 1);
    } else {
      // Each level climbed closes the folder that was open at it.
      for (int32_t steps = before->level - level; steps > 0 && !folderStack_.empty(); --steps) {
        // Levels 1, 2, 3, 1 leave indexes 1 and 2 on the stack; the fourth node climbs two levels,
        // so both get nextIndex 4. One entry is taken off for each level, which assumes that the
        // levels went down one at a time.
        nodes_[size_t(folderStack_.back() - 1)]->nextIndex = index;
        folderStack_.pop_back();
      }
    }
  }
  node->selectable = true;
  nodes_.push_back(std::move(node));
  Forget();
  return nodes_.back().get();
}

CHierListNode* CHierList::AddNode(int16_t level, const std::string& name, int16_t iconId) {
  auto node = std::make_unique<CHierListNode>();
  node->name = CutName(name);
  node->iconId = iconId;
  const int32_t position = CountNodes();
  // What was closed is remembered by position, not by name, so a list rebuilt in the same order
  // opens as it was left. Positions beyond the remembered ones start open.
  node->expanded = position >= kRememberedPositions || !collapsed[position];
  return Append(std::move(node), level);
}

CHierListNode* CHierList::AddNode(int16_t level, ConstStringPtr name, int16_t iconId) {
  return AddNode(level, name ? PToStd(name) : std::string(), iconId);
}

CHierNavListNode* CHierNavList::AddNode(int16_t level, const char* name, int16_t tabSet, int16_t tab,
                                        int32_t command) {
  auto node = std::make_unique<CHierNavListNode>();
  node->name = CutName(name ? name : "");
  node->tabSet = tabSet;
  node->tab = tab;
  node->command = command;
  // The cast holds because Append returns the very node made above.
  return static_cast<CHierNavListNode*>(Append(std::move(node), level));
}

// Works out every nextIndex afresh from the levels alone, for use after nodes were removed or
// reordered. Levels 1, 2, 2, 1 give the first node nextIndex 4. Folders still on the stack at the
// end keep 0, which StepVisible reads as reaching the end of the list.
void CHierList::NodesRemoved() {
  folderStack_.clear();
  for (auto& node : nodes_) node->nextIndex = 0;
  for (int32_t i = 0; i < CountNodes(); ++i) {
    CHierListNode* node = nodes_[size_t(i)].get();
    if (i > 0 && nodes_[size_t(i - 1)]->level < node->level) {
      // Counting from 0, i is also the 1-based index of the node before this one.
      folderStack_.push_back(i);
    } else {
      while (!folderStack_.empty() && nodes_[size_t(folderStack_.back() - 1)]->level >= node->level) {
        nodes_[size_t(folderStack_.back() - 1)]->nextIndex = i + 1;
        folderStack_.pop_back();
      }
    }
  }
  Forget();
}

// Leaves the nextIndex of other nodes as they were, so NodesRemoved must be called after the last
// removal and before the closed folders are stepped over again.
void CHierList::RemoveNode(int32_t index) {
  if (index < 1 || index > CountNodes()) return;
  nodes_.erase(nodes_.begin() + (index - 1));
  Forget();
}

CHierListNode* CHierList::GetNode(int32_t index) const {
  return index >= 1 && index <= CountNodes() ? nodes_[size_t(index - 1)].get() : nullptr;
}

void CHierList::GetString(int32_t index, StringPtr out) const {
  const CHierListNode* node = GetNode(index);
  CopyCtoPstr(node ? node->name.c_str() : "", out, 255);
}

// An exact comparison, case included. The result counts from 1, and a miss is -1, not 0.
int32_t CHierList::FindString(ConstStringPtr name) const {
  const std::string wanted = name ? PToStd(name) : std::string();
  for (int32_t i = 0; i < CountNodes(); ++i)
    if (nodes_[size_t(i)]->name == wanted) return i + 1;
  return -1;
}

// Takes a position counted from 0. Since the list is in display order, looking at the next node is
// enough.
bool CHierList::HasChildren(int32_t node) const {
  return node >= 0 && node + 1 < CountNodes() && nodes_[size_t(node + 1)]->level > nodes_[size_t(node)]->level;
}

// Takes and returns positions counted from 0. An open folder steps to its first child, a closed
// one past its whole subtree.
int32_t CHierList::StepVisible(int32_t index) const {
  const CHierListNode* node = nodes_[size_t(index)].get();
  // A folder marked by its builder that holds nothing hides nothing.
  if (!node->folder || node->expanded || !HasChildren(index)) return index + 1;
  // A nextIndex of 4 becomes position 3; 0 means that nothing follows the subtree, so the walk
  // ends.
  return node->nextIndex > 0 ? node->nextIndex - 1 : CountNodes();
}

int32_t CHierList::CountLines() const {
  int32_t lines = 0;
  for (int32_t i = 0; i < CountNodes(); i = StepVisible(i)) ++lines;
  return lines;
}

int32_t CHierList::LineToIndex(int32_t line) const {
  if (line < 0) return 0;
  int32_t at = 0, index = 0;
  if (cacheLine_ >= 0 && cacheLine_ <= line) {
    at = cacheLine_;
    index = cacheIndex_;
  }
  while (at < line && index < CountNodes()) {
    index = StepVisible(index);
    ++at;
  }
  if (index >= CountNodes()) {
    Forget();
    return 0;
  }
  cacheLine_ = line;
  cacheIndex_ = index;
  return index + 1;
}

// Gives -1 for a node inside a closed folder. With a closed folder at 1 and the next shown node at
// 4, asking for 3 goes from 1 to 4 and stops.
int32_t CHierList::IndexToLine(int32_t index) const {
  int32_t line = 0;
  for (int32_t i = 0; i < CountNodes(); i = StepVisible(i), ++line)
    if (i + 1 == index) return line;
    else if (i + 1 > index) break;
  return -1;
}

// Both the argument and the result count from 1, and 0 means that there is no further shown node.
int32_t CHierList::NextVisible(int32_t index) const {
  if (index < 1 || index > CountNodes()) return 0;
  int32_t next = StepVisible(index - 1);
  return next < CountNodes() ? next + 1 : 0;
}

void CHierList::SetExpanded(int32_t index, bool expanded) {
  CHierListNode* node = GetNode(index);
  if (!node) return;
  node->expanded = expanded;
  // Stored under the node's position, where AddNode looks when the list is filled again.
  if (index - 1 < kRememberedPositions) collapsed[index - 1] = !expanded;
  Forget();
}

// Passes the node along by swapping neighbours, so those between shift by one: moving 2 to 5
// brings 3, 4 and 5 to 2, 3 and 4. It moves a single node and keeps its level; nodes below a moved
// folder do not travel with it.
void CHierList::MoveNode(int32_t from, int32_t to) {
  if (from < 1 || to < 1 || from > CountNodes() || to > CountNodes() || from == to) return;
  const int32_t step = to > from ? 1 : -1;
  for (int32_t i = from; i != to; i += step) std::swap(nodes_[size_t(i - 1)], nodes_[size_t(i - 1 + step)]);
  // A node followed by a deeper one now holds it; the remembered states follow the nodes
  // to their new positions.
  for (int32_t i = 0; i + 1 < CountNodes(); ++i)
    if (nodes_[size_t(i + 1)]->level > nodes_[size_t(i)]->level) nodes_[size_t(i)]->folder = true;
  for (int32_t i = 0; i < std::min(CountNodes(), kRememberedPositions); ++i)
    collapsed[i] = !nodes_[size_t(i)]->expanded;
  // The order has changed, so the subtree ends must be worked out again.
  NodesRemoved();
}

// ---- The tree as the navigator and the welcome window use it ----

int32_t CHierList::AddNode(const std::string& name, int16_t level, bool isFolder) {
  auto node = std::make_unique<CHierListNode>();
  node->name = CutName(name);
  CHierListNode* added = Append(std::move(node), std::max<int16_t>(level, 0));
  // Marks a folder that has no children yet; Append marks the others when a deeper node follows.
  if (isFolder) added->folder = true;
  // A position counted from 0, unlike the index that GetNode takes.
  return CountNodes() - 1;
}

// Takes over the caller's reference to the surface, even when there is no such node, in which case
// it is released at once.
void CHierList::SetIcon(int32_t node, cairo_surface_t* icon) {
  CHierNode* n = Node(node);
  if (!n) {
    if (icon) cairo_surface_destroy(icon);
    return;
  }
  if (n->icon && !n->imageNotOwned) cairo_surface_destroy(n->icon);
  n->icon = icon;
  n->imageNotOwned = false;
}

// The remembered closed positions are kept, so a list filled again by the indexed AddNode gets its
// folders back as they were.
void CHierList::Clear() {
  nodes_.clear();
  folderStack_.clear();
  Forget();
}

// Takes a position from 0 and, unlike SetExpanded, does not record the state for a later rebuild.
void CHierList::Expand(int32_t node, bool expanded) {
  if (CHierNode* n = Node(node)) n->expanded = expanded;
  Forget();
}

// Opens the folders around the node but leaves the node itself as it is. Walking back, each node
// shallower than the last one found is the next folder out.
void CHierList::Reveal(int32_t node) {
  if (!Node(node)) return;
  int16_t level = nodes_[size_t(node)]->level;
  for (int32_t i = node - 1; i >= 0; --i)
    if (nodes_[size_t(i)]->level < level) {
      nodes_[size_t(i)]->expanded = true;
      level = nodes_[size_t(i)]->level;
    }
  Forget();
}

// Case is ignored, and a final '@' matches any ending: "Inv@" finds "invoices", and "@" alone
// matches every name.
bool HierNameMatches(const std::string& pattern, const std::string& name) {
  auto same = [](char a, char b) {
    // The cast matters because tolower is undefined for negative values, which bytes above 127 can
    // be where char is signed.
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  if (!pattern.empty() && pattern.back() == '@') {
    size_t stem = pattern.size() - 1;
    return name.size() >= stem && std::equal(pattern.begin(), pattern.begin() + long(stem), name.begin(), same);
  }
  return name.size() == pattern.size() && std::equal(pattern.begin(), pattern.end(), name.begin(), same);
}

int32_t CHierList::FindNameRow(const std::string& name, bool reveal, bool foldersToo) {
  for (int32_t i = 0; i < CountNodes(); ++i) {
    const CHierListNode& node = *nodes_[size_t(i)];
    if ((node.folder && !foldersToo) || !HierNameMatches(name, node.name)) continue;
    if (reveal) Reveal(i);
    // A match that has no row, being hidden while reveal is off, is passed over and the search
    // goes on.
    if (int32_t row = NodeToRow(i)) return row;
  }
  return 0;
}

// Returns the names from the outermost folder down to the node, and an empty path for a position
// outside the list.
std::vector<std::string> CHierList::GetPath(int32_t node) const {
  std::vector<std::string> path;
  if (node < 0 || node >= CountNodes()) return path;
  int16_t level = nodes_[size_t(node)]->level;
  path.push_back(nodes_[size_t(node)]->name);
  for (int32_t i = node - 1; i >= 0; --i)
    if (nodes_[size_t(i)]->level < level) {
      level = nodes_[size_t(i)]->level;
      path.insert(path.begin(), nodes_[size_t(i)]->name);
    }
  return path;
}

// ---- The pane ----

void CHierListPane::IHierListPane(CView* enclosure, CBureaucrat* sup, CHierList* tree, int16_t itemNumber,
                                  tStdListFont listFont) {
  LongRect area;
  enclosure->GetInterior(area);
  IPanorama(enclosure, sup, int16_t(area.right - area.left), int16_t(area.bottom - area.top), 0, 0,
            sizeELASTIC, sizeELASTIC);
  list = tree;
  item = itemNumber;
  columns = 1;
  whiteBackground = 1;
  SetFont(listFont);
  closedFolder = AppImageSurface("FolderClosed");
  openFolder = AppImageSurface("FolderOpen");
  DetectDisposal(this);
  Reload();
}

void CHierListPane::IHierListPane(CView* enclosure, CBureaucrat* sup, CDirector* owner, int16_t,
                                  CHierList* tree, int16_t itemNumber) {
  // Set before the general setup, because SetLineHeight measures the font when this is 0.
  lineHeight = 20;
  IHierListPane(enclosure, sup, tree, itemNumber, kSmallListFont);
  ApplyLineHeight(20);
  SetForm(owner);
  // From here Dispose deletes the tree, so the caller must not.
  ownsTree = true;
  closeButton = false;
  tracksHover = false;
  if (!sidebarStyle) FitEnclosingWindowToMe();
}

void CHierNavListPane::IHierListPane(CView* enclosure, CBureaucrat* sup, CDirector* owner, int16_t unused,
                                     CHierList* tree, int16_t itemNumber) {
  CHierListPane::IHierListPane(enclosure, sup, owner, unused, tree, itemNumber);
  // DoClick then leaves the keyboard focus where it was.
  noGopherOnClick = 1;
}

void CHierNavListPane::IHierNavListPane(CView* enclosure, CBureaucrat* sup, CHierList* tree, int16_t itemNumber) {
  CHierListPane::IHierListPane(enclosure, sup, tree, itemNumber, kSmallListFont);
  closeButton = false;
}

void CHierListPane::Dispose() {
  // Withdraws the pane from the disposal watch begun in IHierListPane.
  ForgetDisposal(this);
  if (ownsTree) delete list;
  list = nullptr;
  for (cairo_surface_t* image : {closedFolder, openFolder, hoverImage, hoverPressedImage})
    if (image) cairo_surface_destroy(image);
  closedFolder = openFolder = hoverImage = hoverPressedImage = nullptr;
  // A null entry records an image that was not found, so it has nothing to release.
  for (auto& entry : iconCache)
    if (entry.second) cairo_surface_destroy(entry.second);
  iconCache.clear();
  CListBase::Dispose();
}

// To be called after a change to the list's nodes or open folders. A selected row still in range
// keeps its number even if another node now stands there; ExpandOrCollapse corrects that itself.
void CHierListPane::Reload() {
  rows = CountLines();
  if (selectedRow > rows) selectedRow = 0;
  if (hoverRow > rows) hoverRow = 0;
  ChangedListSize();
}

void CHierListPane::ChangedListSize() {
  // The node it pointed to may have been removed.
  current = nullptr;
  CListBase::ChangedListSize();
}

void CHierNavListPane::ChangedListSize() {
  CHierListPane::ChangedListSize();
  AdjustScrollBars();
}

void CHierNavListPane::AdjustScrollBars() {
  // Adding or removing a bar can resize this pane, and ChangeSize would come back here; the flag
  // stops that loop.
  if (adjustingBars || !scrollPane) return;
  adjustingBars = true;
  // The bars' flags follow the scroll view, which shows its scrollers from the start
  // while the flags wait for the scroll pane to be shown.
  if (platform::NativeScrollView* view = scrollPane->ScrollView()) {
    if (scrollPane->vBar) scrollPane->vBar->visible = view->HasVerticalScroller();
    if (scrollPane->hBar) scrollPane->hBar->visible = view->HasHorizontalScroller();
  }
  // A bar is needed when the rows are taller than the scroll pane: 30 rows of 20 make 600, too
  // many for a height of 500.
  scrollPane->AddRemoveScrollBars(false, int32_t(LineHeight()) * rows > scrollPane->height);
  adjustingBars = false;
}

void CHierNavListPane::ChangeSize(const LongRect& delta, bool redraw) {
  CHierListPane::ChangeSize(delta, redraw);
  // A change of width alone does not alter whether the rows fit.
  if (delta.bottom != 0) AdjustScrollBars();
}

void CHierNavListPane::Show() {
  CHierListPane::Show();
  // Showing the scroll pane showed its bar whatever the rows need.
  AdjustScrollBars();
}

void CHierNavListPane::InstalledInScrollPane() {
  CHierListPane::InstalledInScrollPane();
  if (platform::NativeScrollView* view = ScrollView()) {
    view->legacyStyle = false;
    view->autohidesScrollers = true;
  }
  AdjustScrollBars();
}

void CHierListPane::SetLineHeight() {
  const int16_t height = lineHeight != 0 ? lineHeight : int16_t(MeasuredLineHeight() + 1);
  SetScales(1, height);
  if (scrollPane) scrollPane->Calibrate();
  // A sidebar lives beside the window's own list, whose lines the window keeps.
  CWindow* window = GetEnclosingWindow();
  // A snap of 1 or less means the window does not size itself by lines, so it is left so.
  if (!sidebarStyle && window && window->snapHeight > 1) window->SetSnap(height);
}

// A row out of range clears the selection. No command is sent here; callers that need one call
// Hit.
void CHierListPane::SelectRow(int32_t row) {
  const int32_t wanted = row >= 1 && row <= rows ? row : 0;
  if (wanted == selectedRow) return;
  selectedRow = wanted;
  Refresh();
}

int32_t CHierListPane::SelectedNode() const { return list && selectedRow ? list->RowToNode(selectedRow) : -1; }

void CHierListPane::ToggleRow(int32_t row, bool expanded) {
  if (!list) return;
  CHierListNode* node = PrepareNode(row - 1);
  // ExpandOrCollapse flips the state, so a folder already as wanted must be left alone.
  if (!node || !node->folder || node->expanded == expanded) return;
  LongRect box{(row - 1) * LineHeight(), frame.left, row * LineHeight(), frame.right};
  ExpandOrCollapse(box, row - 1, node);
}

std::vector<std::string> CHierListPane::GetPath(int32_t row) const {
  return list ? list->GetPath(list->RowToNode(row)) : std::vector<std::string>{};
}

void CHierListPane::MouseOverRow(int32_t row) {
  if (row == hoverRow) return;
  hoverRow = row;
  Refresh();
}

// Finds the node of a line and leaves it in current, or null when the line is out of range. The
// pointer holds until the list changes, and drawing a row moves current on.
CHierListNode* CHierListPane::PrepareNode(int32_t line) {
  current = list ? list->GetNode(list->LineToIndex(line)) : nullptr;
  return current;
}

void CHierListPane::GetText(int32_t row, int16_t, StringPtr text) {
  CHierListNode* node = PrepareNode(row - 1);
  CopyCtoPstr(node ? node->name.c_str() : "", text, 255);
}

// Measured from the list's top level, so nodes at that level have depth 1 whatever number their
// level starts from.
int16_t CHierListPane::Depth(const CHierListNode* node) const {
  return int16_t(node->level - (list ? list->TopLevel() : 1) + 1);
}

// Builds a path such as ":Reports:Sales:Monthly". The result tells whether the outermost folder
// reached, or the row itself when it has none, is a user folder.
bool CHierListPane::GetPath(int32_t line, std::string& path) {
  path.clear();
  const int32_t index = list ? list->LineToIndex(line) : 0;
  CHierListNode* node = index ? list->GetNode(index) : nullptr;
  if (!node) return false;
  path = ":" + node->name;
  // The rows above a shown row that are less deep are its folders, shown too: the nodes
  // above it in list order lead to the same ones.
  int16_t depth = Depth(node);
  bool user = node->userFolder;
  for (int32_t above = index - 1; depth >= 2 && above >= 1; --above) {
    CHierListNode* parent = list->GetNode(above);
    if (Depth(parent) >= depth) continue;
    path.insert(0, ":" + parent->name);
    depth = Depth(parent);
    user = parent->userFolder;
  }
  return user;
}

// Returns false when the command disposed the pane, after which the caller must not touch it.
// Without a supervisor or an item number nothing is sent.
bool CHierListPane::Hit() {
  if (!supervisor || item <= 0) return true;
  DetectDisposal(this);
  supervisor->DoCommand(kItemMessage | item);
  return !Disposed(this);
}

void CHierListPane::ExpandOrCollapse(const LongRect& rowRect, int32_t line, CHierListNode* node) {
  if (!list || !node) return;
  const int32_t index = list->LineToIndex(line);
  // Refuses a node that no longer stands on that line.
  if (index == 0 || list->GetNode(index) != node) return;
  // Both are read before the change, because Reload recounts the rows and may clear the selection.
  const int32_t highlighted = HighlightedLine(), before = CountLines();
  list->SetExpanded(index, !node->expanded);
  Reload();
  const int32_t d = rows - before;
  if (highlighted > line) {
    if (d >= 0 || highlighted > line - d) {
      selectedRow = highlighted + d + 1;
    } else if (!list->foldersUnselectable && node->selectable) {
      selectedRow = line + 1;
    } else {
      // The highlight may not move to the folder: the folder stays open.
      list->SetExpanded(index, true);
      Reload();
      selectedRow = highlighted + 1;
    }
  }
  // Every row below the folder shifts, so the redraw runs from it to the foot of the pane.
  LongRect below{rowRect.top, frame.left, std::max<int32_t>(frame.bottom, rowRect.bottom), frame.right};
  RefreshRect(below);
}

void CHierListPane::Swap(int32_t from, int32_t to) {
  if (!list || from == to) return;
  // The lines are looked up before the move, and -1 marks a node hidden in a closed folder; then
  // the whole pane is redrawn instead of the span between the two.
  const int32_t fromLine = list->IndexToLine(from), toLine = list->IndexToLine(to);
  list->MoveNode(from, to);
  current = nullptr;
  if (fromLine < 0 || toLine < 0) {
    Refresh();
    return;
  }
  const int32_t height = LineHeight();
  RefreshRect(LongRect{std::min(fromLine, toLine) * height, frame.left, (std::max(fromLine, toLine) + 1) * height,
                       frame.right});
}

// The pane takes over both images, and Dispose releases them. An old image handed in again is
// kept.
void CHierListPane::SetHoverImages(cairo_surface_t* normal, cairo_surface_t* pressed) {
  for (cairo_surface_t* image : {hoverImage, hoverPressedImage})
    if (image && image != normal && image != pressed) cairo_surface_destroy(image);
  hoverImage = normal;
  hoverPressedImage = pressed;
}

LongRect CHierListPane::HoverButtonRect(int32_t line) const {
  const int32_t top = line * LineHeight();
  return LongRect{top + 2, frame.left + 4, top + 17, frame.left + 18};
}

int32_t CHierListPane::LineAt(const LongPoint& point) const {
  const int32_t height = LineHeight();
  if (height <= 0 || point.v < 0 || point.h < frame.left || point.h >= frame.right) return -1;
  const int32_t line = point.v / height;
  return line < rows ? line : -1;
}

bool CHierListPane::LineIsSelectable(int32_t line) { return SelectableLine(line); }

bool CHierListPane::SelectableLine(int32_t line) {
  CHierListNode* node = PrepareNode(line);
  // A link sends its command when clicked and is not highlighted.
  if (!node || node->link) return false;
  if (!node->folder) return node->selectable;
  return !list->foldersUnselectable && node->selectable;
}

bool CHierNavListPane::LineIsSelectable(int32_t line) {
  CHierListNode* node = PrepareNode(line);
  if (!node) return false;
  // While folders may be selected any existing row passes, links included; otherwise the node's
  // own flag decides.
  return !list->foldersUnselectable || node->selectable;
}

// Takes the first shown row that matches and may be selected; names inside closed folders are not
// searched.
void CHierListPane::HighlightByText(ConstStringPtr text) {
  const std::string wanted = text ? PToStd(text) : std::string();
  for (int32_t line = 0; line < rows; ++line) {
    CHierListNode* node = PrepareNode(line);
    if (!node || !HierNameMatches(wanted, node->name)) continue;
    if (!(node->selectable || !node->folder || !list->foldersUnselectable)) continue;
    HighlightLine(line);
    ScrollToSelection();
    // Must stay the last step, since the command may dispose the pane.
    Hit();
    return;
  }
}

// ---- Clicks and keys ----

bool CHierListPane::TrackInside(const LongRect& part, CMachineEvent* event, int32_t line, int16_t inside,
                                int16_t outside) {
  auto within = [&](const LongPoint& p) {
    return p.h >= part.left && p.h < part.right && p.v >= part.top && p.v < part.bottom;
  };
  // DrawRow reads these two fields to show the part pressed, so they are set before the redraw and
  // cleared after the release.
  pressedLine = line;
  pressedState = inside;
  RefreshRect(part);
  bool in = true;
  while (StillDown(event)) {
    const bool now = within(lastMouse);
    // Redraws just when the mouse crosses the edge, not at every movement.
    if (now == in) continue;
    in = now;
    pressedState = in ? inside : outside;
    RefreshRect(part);
  }
  in = within(lastMouse);  // where the button came up
  pressedLine = -1;
  pressedState = 0;
  RefreshRect(part);
  return in;
}

void CHierListPane::DoClick(const LongPoint& point, CMachineEvent* event) {
  // Done first, so the pane has the keyboard before any command goes out.
  if (!noGopherOnClick && IsEnabled()) BecomeGopher();
  lastMouse = point;
  const int32_t height = LineHeight();
  const int32_t line = height > 0 && point.v >= 0 ? point.v / height : -1;
  CHierListNode* node = line >= 0 && line < rows ? PrepareNode(line) : nullptr;
  // A click below the last row clears the selection and still reports it.
  if (!node) {
    SelectRow(0);
    Hit();
    return;
  }
  const LongRect box{line * height, frame.left, (line + 1) * height, frame.right};
  if (hoverButton && hoverRow == line + 1) {
    const LongRect button = HoverButtonRect(line);
    if (point.h >= button.left && point.h < button.right && point.v >= button.top && point.v < button.bottom) {
      if (TrackInside(button, event, line, kHoverPressed, 0)) DoCommand(kHoverButtonCommand);
      return;
    }
  }
  const int16_t depth = Depth(node);
  const int32_t indent = frame.left + node->extraIndent;
  // The whole strip left of the name belongs to the triangle, so a click there does not select the
  // row, although the folder turns only if the button comes up inside the narrower rectangle
  // below.
  if (node->folder && point.h < indent + depth * kIndent + 4) {
    const LongRect triangle{box.top, indent + depth * kIndent - 14, box.bottom, indent + depth * kIndent + 2};
    const bool open = node->expanded;
    const int32_t highlighted = selectedRow;
    if (TrackInside(triangle, event, line, open ? kOpenPressed : kClosedPressed,
                    open ? kOpenActive : kClosedActive))
      ExpandOrCollapse(box, line, node);
    // Closing a folder can move the highlight to another row, and the supervisor hears of it just
    // then.
    if (selectedRow != highlighted) Hit();
    return;
  }
  if (node->link) {
    if (point.h < box.left + 4) return;
    const LongRect inside{box.top, box.left + 4, box.bottom, box.right};
    if (!TrackInside(inside, event, line, 1, 0)) return;
    // Redrawing during the tracking may have left current on another row, so the clicked one is
    // put back before the command goes out.
    PrepareNode(line);
    if (!supervisor) return;
    // The command may close the window with this pane.
    DetectDisposal(this);
    supervisor->DoCommand(node->Command());
    if (Disposed(this)) return;
    return;
  }
  if (node->folder && (list->foldersUnselectable || !node->selectable)) return;
  if (!node->selectable) return;
  // With the command or shift key held, the click selects in the plain way and cannot start a
  // drag.
  if (draggableRows && IsEnabled() && !HierKeyHeld(event, cmdKey) && !HierKeyHeld(event, shiftKey)) {
    DoDraggableClick(line, event);
    return;
  }
  SelectRow(line + 1);
  Hit();
}

void CHierListPane::DoDraggableClick(int32_t line, CMachineEvent* event) {
  const int32_t height = LineHeight();
  const LongPoint start = lastMouse;
  SelectRow(line + 1);
  int32_t target = line;
  bool dragging = false;
  while (StillDown(event)) {
    target = std::clamp<int32_t>(lastMouse.v < 0 ? 0 : lastMouse.v / height, 0, rows - 1);
    if (!dragging && std::abs(lastMouse.v - start.v) >= kDragThreshold) {
      dragging = true;
      SetCursorResource(kGrabbingCursor);
    }
    if (!dragging) continue;
    const int32_t band = target != line ? target : -1;
    // Redraws when the band moves to another row or changes from one edge of it to the other.
    if (band != bandLine || (band >= 0 && bandBelow != (target > line))) {
      DrawInsertionBand();  // the old band's place
      bandLine = band;
      bandBelow = target > line;
      DrawInsertionBand();
    }
  }
  // The release's own place counts too.
  target = std::clamp<int32_t>(lastMouse.v < 0 ? 0 : lastMouse.v / height, 0, rows - 1);
  // The mouse may pass the threshold between the last turn of the loop and the release; this still
  // counts as a drag.
  if (!dragging && std::abs(lastMouse.v - start.v) >= kDragThreshold) dragging = true;
  if (!dragging) target = line;
  if (target != line && list) {
    // Both indexes are taken before Swap, which changes what stands on each line.
    const int32_t from = list->LineToIndex(line), to = list->LineToIndex(target);
    Swap(from, to);
    if (reorderProc) reorderProc(reorderContext, from, to);
  }
  // SelectRow does nothing for a row already selected; clearing it first forces the redraw.
  selectedRow = 0;
  SelectRow(std::min<int32_t>(target, rows - 1) + 1);
  current = nullptr;
  platform::CurrentCursorBackend().SetCursor(platform::Cursor{});
  // Marks the band's place for redrawing, which needs bandLine still set; with -1 the call would
  // return at once.
  DrawInsertionBand();
  bandLine = -1;
  if (CWindow* window = GetEnclosingWindow()) window->Update();
  Hit();
}

void CHierListPane::DrawInsertionBand() {
  if (bandLine < 0) return;
  const int32_t y = (bandLine + (bandBelow ? 1 : 0)) * LineHeight();
  RefreshRect(LongRect{y - 2, frame.left, y + 2, frame.right});
}

void CHierListPane::MoveByKey(int key) {
  if (rows == 0) return;
  const int32_t before = selectedRow;
  const int32_t step = key == kUpArrow ? -1 : 1;
  // With nothing selected, down starts at the first row and up at the last.
  int32_t line = before == 0 ? (step > 0 ? 0 : rows - 1) : std::clamp<int32_t>(before - 1 + step, 0, rows - 1);
  if (before != 0 && line == before - 1) return;
  // Rows that may not be highlighted are passed over; none further on leaves it as it was.
  while (!SelectableLine(line)) {
    const int32_t next = line + step;
    if (next < 0 || next >= rows) {
      line = before - 1;
      break;
    }
    line = next;
  }
  // Also ends a search that found no row when nothing was selected: line is then -1 and before is
  // 0.
  if (line + 1 == before) return;
  SelectRow(line + 1);
  ScrollToSelection();
  Hit();
}

void CHierListPane::DoKeyDown(int key, CMachineEvent* event) {
  const bool command = HierKeyHeld(event, cmdKey);
  if ((key == kLeftArrow || key == kRightArrow) && command) {
    CHierListNode* node = selectedRow > 0 ? PrepareNode(selectedRow - 1) : nullptr;
    // Left closes an open folder and right opens a closed one; the other two pairings fail this
    // test and do nothing.
    if (node && node->folder && node->expanded == (key == kLeftArrow)) {
      const int32_t top = (selectedRow - 1) * LineHeight();
      ExpandOrCollapse(LongRect{top, frame.left + 2, top + LineHeight(), frame.left + 18}, selectedRow - 1, node);
    }
    return;
  }
  // Without the command key, left and right move the highlight as up and down do.
  if (key == kLeftArrow) key = kUpArrow;
  if (key == kRightArrow) key = kDownArrow;
  if (key == kUpArrow || key == kDownArrow) {
    MoveByKey(key);
    return;
  }
  if (key >= kFirstTyped && key <= kLastTyped && !command && !HierKeyHeld(event, optionKey) &&
      !HierKeyHeld(event, controlKey)) {
    // Uses the event's own time when there is one, so keys that waited in a queue keep the gaps
    // they were typed with.
    typeAhead.Key(uint8_t(key), event && event->event ? uint32_t(event->GetTime()) : GetCurrentTicks(),
                  GetCurrentTicks(), gSleepTime);
    return;
  }
  CListBase::DoKeyDown(key, event);
}

void CHierListPane::Dawdle(int32_t& sleep) {
  Str31 pattern;
  // The search waits until the typing is due, then runs once on the gathered pattern.
  if (typeAhead.Due(GetCurrentTicks(), sleep, pattern)) HighlightByText(pattern);
  CListBase::Dawdle(sleep);
}

void CHierListPane::Activate() {
  CListBase::Activate();
  if (sidebarStyle) Refresh();
}

void CHierListPane::Deactivate() {
  // The hover mark must go with the activation, since AdjustCursor sets it just in an active
  // window.
  UnMouseOver();
  hoverRow = 0;
  CListBase::Deactivate();
  if (sidebarStyle) Refresh();
}

void CHierListPane::UpdateMenus() {
  CListBase::UpdateMenus();
  if (gListHooks.titleRecordCommands) {
    Str255 noun;
    StdToP(kRecentItemNoun, noun);
    gListHooks.titleRecordCommands(noun, false);
  }
  // With no such function installed, the user counts as able to change things.
  const bool readOnly = gUserIsReadOnly && gUserIsReadOnly();
  if (deletableRows && selectedRow > 0 && !readOnly && gListHooks.enableCommand)
    gListHooks.enableCommand(kDeleteCommand);
}

void CHierListPane::AddContextualCommands(CContextMenu* menu) {
  if (deletableRows) menu->AddCommands({kDeleteCommand});
  CListBase::AddContextualCommands(menu);
}

// ---- The hover button ----

void CHierNavListPane::AdjustCursor(const LongPoint& point) {
  // A copy is converted, because the base class is given the point as it came.
  LongPoint at = point;
  WindToFrame(at);
  if (hoverButton) {
    CWindow* window = GetEnclosingWindow();
    const int32_t line = window && window->active ? LineAt(at) : -1;
    if (line < 0) {
      if (hoverRow) UnMouseOver();
    } else if (hoverRow != line + 1) {
      // The old row's hover is undone before the new one is noted, as UnMouseOver clears hoverRow.
      if (hoverRow) UnMouseOver();
      hoverRow = line + 1;
      const LongRect button = HoverButtonRect(line);
      RefreshRect(button);
      MouseOver(button);
    }
    CListBase::AdjustCursor(point);
    return;
  }
  if (draggableRows) {
    platform::CurrentCursorBackend().SetCursor(platform::Cursor{});
    // Joined with a different message bit from a click's, so the supervisor can tell pointing from
    // choosing.
    if (LineAt(at) >= 0 && supervisor && item > 0) supervisor->DoCommand(item | kPointerOverMessage);
    return;
  }
  CHierListPane::AdjustCursor(point);
}

void CHierNavListPane::UnMouseOver() {
  if (hoverButton) hoverRow = 0;
  CHierListPane::UnMouseOver();
}

// ---- Finding rows ----

int32_t CHierNavListPane::ClosedFolderAbove(int32_t index) const {
  // The nearest folder above whose subtree holds the node and which is closed.
  int16_t level = list->GetNode(index)->level;
  // Only nodes shallower than the last one found can hold it, so neighbours and their subtrees are
  // passed over. Returns the index of the nearest closed one, or 0.
  for (int32_t i = index - 1; i >= 1; --i) {
    CHierListNode* node = list->GetNode(i);
    if (node->level >= level) continue;
    if (node->folder && !node->expanded) return i;
    level = node->level;
  }
  return 0;
}

// The folder must be closed, since ExpandOrCollapse flips it. A shown folder goes that way so that
// the highlight follows its row; one hidden itself has no row to redraw from.
void CHierNavListPane::OpenFolderAt(int32_t index) {
  const int32_t line = list->IndexToLine(index);
  CHierListNode* folder = list->GetNode(index);
  if (line >= 0) {
    LongRect box{line * LineHeight(), frame.left, (line + 1) * LineHeight(), frame.right};
    ExpandOrCollapse(box, line, folder);
  } else {
    list->SetExpanded(index, true);
    Reload();
  }
}

// Looks through the shown rows first and opens a folder just when that fails, so a command already
// in sight disturbs nothing.
int32_t CHierNavListPane::FindCmdRow(int32_t command) {
  auto visible = [&]() -> int32_t {
    for (int32_t line = 0; line < rows; ++line)
      if (CHierListNode* node = PrepareNode(line); node && node->Command() == command) return line;
    return -1;
  };
  if (int32_t line = visible(); line >= 0) return line;
  // Starts at 2 because the first node has no folder above it.
  for (int32_t i = 2; i <= list->CountNodes(); ++i) {
    if (list->GetNode(i)->Command() != command) continue;
    if (int32_t folder = ClosedFolderAbove(i)) {
      OpenFolderAt(folder);
      break;
    }
  }
  return std::max<int32_t>(visible(), 0);
}

// Searches hidden nodes too and opens nothing; 0 means that no node has the command.
int16_t CHierNavListPane::FindCmdTab(int32_t command) {
  for (int32_t i = 1; i <= list->CountNodes(); ++i)
    if (auto* node = dynamic_cast<CHierNavListNode*>(list->GetNode(i)); node && node->command == command)
      return node->tab;
  return 0;
}

// Returns a line counted from 0 and -1 for a miss, where the list's own FindNameRow returns a row
// from 1 and 0.
int32_t CHierNavListPane::FindNameRow(ConstStringPtr name, bool selectableOnly) {
  const std::string wanted = name ? PToStd(name) : std::string();
  auto visible = [&]() -> int32_t {
    for (int32_t line = 0; line < rows; ++line) {
      CHierListNode* node = PrepareNode(line);
      if (node && HierNameMatches(wanted, node->name) && (!selectableOnly || LineIsSelectable(line))) return line;
    }
    return -1;
  };
  if (int32_t line = visible(); line >= 0) return line;
  for (int32_t i = 2; i <= list->CountNodes(); ++i) {
    if (!HierNameMatches(wanted, list->GetNode(i)->name)) continue;
    if (int32_t folder = ClosedFolderAbove(i)) {
      OpenFolderAt(folder);
      break;
    }
  }
  return visible();
}

// Looks at shown rows alone and highlights without calling Hit, so no command is sent.
bool CHierNavListPane::SelectTab(int16_t tabSet, int16_t tab) {
  for (int32_t line = 0; line < rows; ++line) {
    auto* node = dynamic_cast<CHierNavListNode*>(PrepareNode(line));
    if (node && node->tabSet == tabSet && node->tab == tab) {
      HighlightLine(line);
      return true;
    }
  }
  return false;
}

// ---- Drawing ----

void CHierListPane::Draw(const LongRect& area) {
  const int16_t line = LineHeight();
  if (line <= 0 || !list) return;
  SelectFont();
  if (sidebarStyle) {
    // The sidebar's colour runs on below the last row.
    static const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
    LongRect below{std::max<int32_t>(area.top, rows * line), area.left, area.bottom, area.right};
    if (below.top < below.bottom) {
      SetForeColor(gWhiteSidebars ? &kWhite : (IsActive() ? &kPyjamaBlue : &kPyjamaInactive), 1);
      FillSolidRect(&below);
    }
  }
  const int32_t first = std::max<int32_t>(1, area.top / line + 1);
  // The bottom edge is outside the area, hence the 1 taken off: with 20 pixel rows, an area from
  // 40 to 100 draws rows 3 to 5 and not 6.
  const int32_t last = std::min<int32_t>(rows, (area.bottom - 1) / line + 1);
  for (int32_t row = first; row <= last; ++row) {
    LongRect box{(row - 1) * line, frame.left, row * line, frame.right};
    DrawRow(row, box);
  }
  if (bandLine >= 0) {
    // Where the dragged row will go: 2 pixels over the row's bottom or top edge.
    const int32_t y = (bandLine + (bandBelow ? 1 : 0)) * line;
    // At the very top y is 0; starting at 0 instead of -1 keeps the band its full 2 pixels.
    LongRect band{std::max<int32_t>(y - 1, 0), frame.left, std::max<int32_t>(y - 1, 0) + 2, frame.right};
    static const RGBColor kBand{0x1A1A, 0x5858, 0xC0C0};
    SetForeColor(&kBand, 1);
    FillSolidRect(&band);
  }
}

void CHierListPane::PrepareToDrawNode(int32_t line, CHierListNode* node) {
  static const RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};
  // The highlight of an active sidebar is dark, so its text turns white.
  const bool white = sidebarStyle && IsActive() && line + 1 == selectedRow;
  SetForeColor(white ? &kWhite : &node->textColour, 1);
  CanvasCreateFont(gSystemFontName, 11, 0);
}

void CHierListPane::DrawTriangle(int32_t, CHierListNode* node, const LongRect& box, int16_t state) {
  cairo_t* context = GetContext();
  if (!context) return;
  const bool open = state == kOpenActive || state == kOpenPressed;
  const bool pressed = state == kOpenPressed || state == kClosedPressed;
  // A node at depth 1 has its triangle at the left edge, and each further level moves it in by one
  // kIndent. In a box from left 0 and top 40 the centre is at 8, 50.
  const double left = box.left + node->extraIndent + (Depth(node) - 1) * kIndent;
  const double cx = left + 8, cy = box.top + 2 + 8;
  const double grey = pressed ? 0.15 : 0.45;
  cairo_save(context);
  cairo_set_source_rgb(context, grey, grey, grey);
  cairo_new_path(context);
  if (open) {
    cairo_move_to(context, cx - 4.5, cy - 2.5);
    cairo_line_to(context, cx + 4.5, cy - 2.5);
    cairo_line_to(context, cx, cy + 3);
  } else {
    cairo_move_to(context, cx - 2.5, cy - 4.5);
    cairo_line_to(context, cx + 3, cy);
    cairo_line_to(context, cx - 2.5, cy + 4.5);
  }
  cairo_close_path(context);
  cairo_fill(context);
  cairo_restore(context);
}

void CHierListPane::DrawRow(int32_t row, const LongRect& box) {
  const int32_t line = row - 1;
  CHierListNode* node = PrepareNode(line);
  if (!node) return;
  const bool highlighted = row == selectedRow, active = IsActive();
  const bool mayHighlight = !node->folder || (!list->foldersUnselectable && node->selectable);
  static const RGBColor kSelected{47000, 56000, 65535}, kHover{60000, 62000, 65535},
      kDarkGrey{0x4000, 0x4000, 0x4000}, kWhiteColour{0xFFFF, 0xFFFF, 0xFFFF};
  if (sidebarStyle) {
    // The sidebar's ground is painted under every row, so that one no longer selected loses its
    // highlight.
    const RGBColor& back = gWhiteSidebars ? kWhiteColour : (active ? kPyjamaBlue : kPyjamaInactive);
    SetForeColor(&back, 1);
    FillSolidRect(&box);
    if (highlighted) {
      SetForeColor(active ? &kHighlightBlue : &kHighlightInactive, 1);
      FillSolidRect(&box);
    }
  } else if (highlighted || (tracksHover && row == hoverRow)) {
    SetForeColor(highlighted ? &kSelected : &kHover, 1);
    FillSolidRect(&box);
  }
  cairo_t* context = GetContext();
  const int16_t depth = Depth(node);
  const int32_t indent = box.left + node->extraIndent + depth * kIndent;
  // The icon column.
  auto paint = [&](cairo_surface_t* image, double x) {
    if (!image || !context) return;
    const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
    if (w <= 0 || h <= 0) return;
    // A 20 pixel row gives a size of 16, set 2 pixels down; a 16 pixel row gives 14, set 1 down.
    // The image is stretched to that square whatever its shape.
    const double size = std::min(16, int(box.bottom - box.top) - 2);
    cairo_save(context);
    cairo_translate(context, x, box.top + 1 + (box.bottom - box.top - 2 - size) / 2);
    cairo_scale(context, size / w, size / h);
    cairo_set_source_surface(context, image, 0, 0);
    cairo_paint(context);
    cairo_restore(context);
  };
  auto cached = [&](int16_t key, const std::string& name) -> cairo_surface_t* {
    for (auto& entry : iconCache)
      if (entry.first == key) return entry.second;
    cairo_surface_t* image = AppImageSurface(name.c_str());
    // A missing image is stored as null too, so it is looked up once and not at every redraw.
    iconCache.emplace_back(key, image);
    // A missing colour icon (the document icons' keys are negative) is said once a list: it
    // stays missing, and the list redraws at every scroll.
    if (!image && key > 0) ConsoleOutput("[ERROR] FIXME cicn in context");
    return image;
  };
  // Decides the text's left edge by what the node asks for, so names stay in line even when an
  // image is missing.
  bool iconShown = node->iconId != 0 || node->icon || node->docType;
  if (node->docType) {
    // The type's four bytes become letters, the highest first: 0x41424344 gives "ABCD" and the
    // image name "DocABCD".
    char type[5] = {char(node->docType >> 24), char(node->docType >> 16), char(node->docType >> 8),
                    char(node->docType), 0};
    paint(cached(int16_t(-1 - (node->docType & 0x7FFF)), std::string("Doc") + type), indent + 8);
  } else if (node->iconId == kFolderIcon) {
    paint(node->expanded ? openFolder : closedFolder, indent + 4);
  } else if (node->icon) {
    paint(node->icon, indent + 4);
  } else if (node->iconId != 0) {
    paint(cached(node->iconId, "ICON" + std::to_string(node->iconId)), indent + 4);
  }
  if (node->folder && IsHQRendering()) {
    int16_t state = node->expanded ? kOpenActive : kClosedActive;
    // The same field serves the link and the hover button, so just the values from kClosedActive
    // up are taken as a triangle's state.
    if (line == pressedLine && pressedState >= kClosedActive) state = pressedState;
    DrawTriangle(line, node, box, state);
  }
  // The name.
  std::string text = node->name;
  // "12. Sales" is shown as "Sales"; a name made of nothing but digits, dots and spaces comes out
  // empty.
  if (stripNumbering) text.erase(0, text.find_first_not_of("0123456789. "));
  const int32_t textLeft = indent + (iconShown ? 26 : 4);
  // Leaves room for the close mark, so a long name does not run under it.
  const int32_t right = box.right - (highlighted && closeButton ? 20 : 0);
  LongRect textBox{box.top, textLeft, box.bottom, right};
  PrepareToDrawNode(line, node);
  const float size = GetFontSize() > 0 ? GetFontSize() : 11;
  // Comes after PrepareToDrawNode, which sets the node's own colour and would undo the grey.
  if (!mayHighlight) SetForeColor(&kDarkGrey, 1);
  const int16_t length = int16_t(std::min<size_t>(text.size(), 255));
  if (highlighted && sidebarStyle && active) {
    CanvasCreateFont(gSystemFontName, 11, 1);
    // A grey copy one pixel lower goes down first, and the white name is then written over it.
    LongRect shadow = textBox;
    ++shadow.top;
    ++shadow.bottom;
    SetForeColor(&kDarkGrey, 0.7f);
    WriteText(text.c_str(), length, &shadow, 'L');
    SetForeColor(&kWhiteColour, 1);
  } else if (node->folder && !sidebarStyle && node->iconId == 0 && !node->icon) {
    CanvasCreateFont(gSystemFontName, size, 1);
  }
  WriteText(text.c_str(), length, &textBox, 'L');
  // Puts the plain face back, so a row drawn in the heavier one does not affect what is drawn
  // next.
  CanvasCreateFont(gSystemFontName, size, 0);
  if (node->link && line == pressedLine && pressedState == 1) {
    static const RGBColor kLinkFrame{0, 0, 0xA000};
    SetForeColor(&kLinkFrame, 0.3f);
    LongRect frameBox{box.top, box.left + 2, box.bottom, box.right - 2};
    FrameRect(&frameBox);
  }
  if (hoverButton && row == hoverRow) {
    // The images come from the window that uses the button; without them nothing shows.
    const bool pressed = line == pressedLine && pressedState == kHoverPressed;
    cairo_surface_t* image = pressed && hoverPressedImage ? hoverPressedImage : hoverImage;
    if (image && context) {
      const int w = cairo_image_surface_get_width(image), h = cairo_image_surface_get_height(image);
      if (w > 0 && h > 0) {
        cairo_save(context);
        cairo_translate(context, box.left + 4, box.top + 2);
        // Scales any image to the 14 pixels that HoverButtonRect allows across.
        cairo_scale(context, 14.0 / w, 14.0 / h);
        cairo_set_source_surface(context, image, 0, 0);
        cairo_paint(context);
        cairo_restore(context);
      }
    }
  }
  if (highlighted && closeButton) {
    // The close mark at the right end of the selected row.
    BlackPen();
    const int32_t cx = box.right - 10, cy = (box.top + box.bottom) / 2;
    // Points are given as v, then h. In a box ending at 200 and running from 40 to 60 the centre
    // is at h 190, v 50, and the strokes reach 3 pixels each way.
    DrawLine({cy - 3, cx - 3}, {cy + 3, cx + 3});
    DrawLine({cy + 3, cx - 3}, {cy - 3, cx + 3});
  }
}
