// Tree lists: the sidebars of list windows, the navigator's panels, the recent documents
// and the reports browser. CHierList holds the nodes in display order, each with its
// nesting level, and notes while they are added which nodes are folders and where each
// folder's subtree ends; CHierNavList adds nodes bound to a command and a tab. The panes
// show the nodes that no collapsed folder hides as rows, with disclosure triangles, folder
// and document icons, link rows, the sidebar colours, arrow keys and type-ahead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/views/listbase.h"
#include "framework/views/typeselect.h"

typedef struct _cairo_surface cairo_surface_t;

// The sidebar colours, active and inactive: the highlight and the background.
extern RGBColor kHighlightBlue, kHighlightInactive, kPyjamaBlue, kPyjamaInactive;
// Sidebars are drawn on white when set (a preference).
extern bool gWhiteSidebars;
// Set while the user's own reports folder is walked; nodes added meanwhile remember it.
extern uint8_t traversingUserFolder;
// The heading of a sidebar's reports section.
extern const char* const REPORT_HEADING;

// Colour 0 or none sets the standard blue; another colour sets the highlight to it and
// the background to a pale shade of it.
void SetSidebarColour(const RGBColor* colour);

class CHierListNode {
 public:
  CHierListNode() = default;
  CHierListNode(const CHierListNode&) = delete;
  CHierListNode& operator=(const CHierListNode&) = delete;
  virtual ~CHierListNode();
  // The command a link row sends; plain nodes have none.
  virtual int32_t Command() const { return 0; }

  std::string name;               // at most 255 bytes
  int32_t nextIndex = 0;          // a folder's: the 1-based index after its subtree, 0 to the end
  int16_t iconId = 0;             // 325 folder, 320 to 324 report kinds, 0 none
  cairo_surface_t* icon = nullptr;  // the row's image, owned unless imageNotOwned
  OSType docType = 0;             // the file type whose document icon the row shows
  int16_t level = 0;              // top-level rows have the tree's first level (1)
  bool folder = false;
  bool expanded = true;
  bool userFolder = false;        // from the user's own reports folder
  bool imageNotOwned = false;
  bool link = false;              // a click sends the node's command
  bool selectable = true;
  RGBColor textColour{0, 0, 0};
  int16_t extraIndent = 0;        // added to the level's indent when drawn
};
// The name the navigator and the welcome window know the node by.
using CHierNode = CHierListNode;

class CHierNavListNode : public CHierListNode {
 public:
  int32_t Command() const override { return command; }

  int32_t command = 0;
  int16_t tabSet = 0;
  int16_t tab = 0;
};

class CHierList {
 public:
  // The remembered collapsed states cover this many first positions.
  static constexpr int32_t kRememberedPositions = 32;

  CHierList() = default;
  CHierList(const CHierList&) = delete;
  CHierList& operator=(const CHierList&) = delete;
  virtual ~CHierList();

  // Appends a node at a level (1 for the top); a node at one of the first 32 positions
  // starts open or closed as the node there was last left.
  CHierListNode* AddNode(int16_t level, ConstStringPtr name, int16_t iconId);
  CHierListNode* AddNode(int16_t level, const std::string& name, int16_t iconId);
  // After nodes were taken out: the folders' ends are worked out again.
  void NodesRemoved();
  // Takes the node (1-based) out and disposes of it; call NodesRemoved after the last.
  void RemoveNode(int32_t index);

  int32_t CountNodes() const { return int32_t(nodes_.size()); }
  // 1-based; null outside.
  CHierListNode* GetNode(int32_t index) const;
  // The name of the node (1-based), empty outside.
  void GetString(int32_t index, StringPtr out) const;
  // The first node with that name (bytes compared), -1 when none.
  int32_t FindString(ConstStringPtr name) const;

  // The visible lines, 0-based: a collapsed folder hides its subtree.
  int32_t CountLines() const;
  // The 1-based index of the node on a line, 0 past the end. Stepping forward from the
  // line last asked for is cheap; an earlier line starts again from the top.
  int32_t LineToIndex(int32_t line) const;
  // The line of a node, -1 while it is hidden.
  int32_t IndexToLine(int32_t index) const;
  // The node after this one on screen (1-based), 0 at the end.
  int32_t NextVisible(int32_t index) const;
  // Opens or closes a folder, remembering it for the first 32 positions.
  void SetExpanded(int32_t index, bool expanded);
  // Moves the node (1-based) to another place among the nodes; the levels stay, and the
  // folders and their ends are worked out again.
  void MoveNode(int32_t from, int32_t to);

  // The tree as the navigator and the welcome window build and read it: nodes counted
  // from 0, levels from 0, rows from 1 (0 for none), folders marked by the caller.
  int32_t AddNode(const std::string& name, int16_t level, bool isFolder);
  void SetIcon(int32_t node, cairo_surface_t* icon);  // takes it over
  void Clear();
  int32_t NodeCount() const { return CountNodes(); }
  CHierNode* Node(int32_t node) { return GetNode(node + 1); }
  bool HasChildren(int32_t node) const;
  int32_t RowCount() const { return CountLines(); }
  int32_t RowToNode(int32_t row) const { return row >= 1 ? LineToIndex(row - 1) - 1 : -1; }
  int32_t NodeToRow(int32_t node) const { return IndexToLine(node + 1) + 1; }
  void Expand(int32_t node, bool expanded);
  void Reveal(int32_t node);  // opens the folders that hold it
  // The row of the first node (in list order) whose name matches, "@" ending a name
  // matching any rest; folders only when asked; hidden nodes only when reveal is set,
  // which opens the folders above it. 0 when none.
  int32_t FindNameRow(const std::string& name, bool reveal, bool foldersToo = true);
  // The names from the outermost folder down to the node.
  std::vector<std::string> GetPath(int32_t node) const;

  // The level of the top-level rows: the first node's.
  int16_t TopLevel() const { return nodes_.empty() ? 1 : nodes_.front()->level; }

  uint8_t collapsed[kRememberedPositions] = {};
  bool foldersUnselectable = false;  // folder rows cannot be highlighted

 protected:
  // Appends a made node at a level: the folder it closes or opens is noted.
  CHierListNode* Append(std::unique_ptr<CHierListNode> node, int16_t level);
  // The 0-based index of the node after this one (0-based) on screen.
  int32_t StepVisible(int32_t index) const;
  void Forget() const { cacheLine_ = -1; }

  std::vector<std::unique_ptr<CHierListNode>> nodes_;
  std::vector<int32_t> folderStack_;  // 1-based indices of the open folders while adding
  mutable int32_t cacheLine_ = -1, cacheIndex_ = -1;  // the last line asked for and its node
};

class CHierNavList : public CHierList {
 public:
  using CHierList::AddNode;
  // A node bound to a command and a tab; the name is cut to 255 bytes.
  CHierNavListNode* AddNode(int16_t level, const char* name, int16_t tabSet, int16_t tab,
                            int32_t command);
};

bool HierNameMatches(const std::string& pattern, const std::string& name);

class CHierListPane : public CListBase {
 public:
  static constexpr int16_t kIndent = 16;
  // Disclosure triangle states: closed and open, drawn active or pressed.
  enum : int16_t { kClosedActive = 3000, kOpenActive = 3002, kClosedPressed = 3003, kOpenPressed = 3004 };
  // The hover button's command: the window closes that row's item with it.
  static constexpr int32_t kHoverButtonCommand = 79999;
  // Called after a drag moved a node: the context, the old and the new 1-based index.
  using ReorderProc = void (*)(void* context, int32_t from, int32_t to);

  // A tree the pane owns: rows 20 pixels high, one highlighted at most.
  void IHierListPane(CView* enclosure, CBureaucrat* supervisor, CDirector* owner, int16_t unused,
                     CHierList* tree, int16_t itemNumber);
  // A tree its window owns, in a standard list font.
  void IHierListPane(CView* enclosure, CBureaucrat* supervisor, CHierList* tree, int16_t itemNumber,
                     tStdListFont listFont);
  void Dispose() override;

  void Draw(const LongRect& area) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void Dawdle(int32_t& sleep) override;
  void Activate() override;
  void Deactivate() override;
  // The delete command while a row is highlighted and the document may change, with the
  // deletable-rows option; the record commands are titled for a recent item.
  void UpdateMenus() override;
  void AddContextualCommands(CContextMenu* menu) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  bool RowIsSelected(int32_t row) override { return row == selectedRow; }
  void ChangedListSize() override;
  // The requested height, else the font's line plus one; a plain tree's snapping window
  // snaps to it.
  void SetLineHeight() override;

  // Lines count from 0. The node shown on a line, made the current one; null past the end.
  CHierListNode* PrepareNode(int32_t line);
  // Rows count from 1, as GetText takes them.
  void PrepareLine(int32_t row) override { PrepareNode(row - 1); }
  int32_t CountLines() const { return list ? list->CountLines() : 0; }
  // The row's names from its top folder down, each after ":"; the answer is whether the
  // top folder is the user's own.
  bool GetPath(int32_t line, std::string& path);
  // Opens a closed folder or closes an open one: the highlight stays on its node, or
  // moves to the folder when it was inside; where the folder cannot be highlighted it
  // stays open instead.
  void ExpandOrCollapse(const LongRect& rowRect, int32_t line, CHierListNode* node);
  // Moves a node (1-based) step by step to another index, redrawing the rows it passes.
  void Swap(int32_t from, int32_t to);
  // The button images of hovered rows (normal, pressed); the pane takes them over.
  void SetHoverImages(cairo_surface_t* normal, cairo_surface_t* pressed);
  // The hover button's rectangle on a line, in the pane's frame.
  LongRect HoverButtonRect(int32_t line) const;
  // The line under a point of the frame, -1 outside the rows.
  int32_t LineAt(const LongPoint& point) const;
  // Whether a line may be highlighted, and whether the keys may stop on it.
  virtual bool LineIsSelectable(int32_t line);
  bool SelectableLine(int32_t line);
  // Highlights the first line with that text (a final "@" matching any rest) and tells
  // the supervisor.
  void HighlightByText(ConstStringPtr text);
  int32_t HighlightedLine() const { return selectedRow - 1; }
  void HighlightLine(int32_t line) { SelectRow(line + 1); }

  // Rows count from 1 (0 for none), as the navigator and the welcome window use them.
  void Reload();
  void SelectRow(int32_t row);
  int32_t SelectedNode() const;  // 0-based, -1 for none
  void ToggleRow(int32_t row, bool expanded);
  std::vector<std::string> GetPath(int32_t row) const;
  void MouseOverRow(int32_t row);

  CHierList* list = nullptr;
  int16_t item = 0;           // told to the supervisor as a hit on this item
  int32_t selectedRow = 0;
  int32_t hoverRow = 0;
  bool closeButton = true;    // a close mark drawn on the selected row
  bool ownsTree = false;
  bool sidebarStyle = false;  // the sidebar's colours and bold white highlight
  bool stripNumbering = false;  // leading digits, full stops and spaces not drawn
  bool tracksHover = true;    // the row under the mouse is tinted
  bool noGopherOnClick = false;  // a click leaves the keyboard focus where it is
  bool hoverButton = false;   // the hovered row shows a button that sends kHoverButtonCommand
  bool deletableRows = false;  // the delete command applies to the highlighted row
  bool draggableRows = false;  // rows are dragged to reorder them
  ReorderProc reorderProc = nullptr;
  void* reorderContext = nullptr;

 protected:
  virtual void PrepareToDrawNode(int32_t line, CHierListNode* node);
  virtual void DrawRow(int32_t row, const LongRect& box);
  // Follows a press on a row to another row and moves the node there.
  void DoDraggableClick(int32_t line, CMachineEvent* event);
  void DrawInsertionBand();
  void DrawTriangle(int32_t line, CHierListNode* node, const LongRect& box, int16_t state);
  // Tells the supervisor of a hit; false when that closed the window with the pane.
  bool Hit();
  void MoveByKey(int key);
  // The depth of a node's row: 1 for the tree's top level.
  int16_t Depth(const CHierListNode* node) const;
  // Follows the mouse while it stays down over a part of a row; whether it came up inside.
  bool TrackInside(const LongRect& part, CMachineEvent* event, int32_t line, int16_t inside,
                   int16_t outside);

  CHierListNode* current = nullptr;  // the node of the last prepared line
  int32_t pressedLine = -1;
  int16_t pressedState = 0;          // the pressed triangle's state, or 1 for a link
  cairo_surface_t* closedFolder = nullptr;
  cairo_surface_t* openFolder = nullptr;
  cairo_surface_t* hoverImage = nullptr;
  cairo_surface_t* hoverPressedImage = nullptr;
  int32_t bandLine = -1;             // the row an insertion band marks while a row is dragged
  bool bandBelow = false;            // at the row's bottom (moving down), else its top
  std::vector<std::pair<int16_t, cairo_surface_t*>> iconCache;
  TypeAhead typeAhead;
};

class CHierNavListPane : public CHierListPane {
 public:
  // The sidebar of a window whose list keeps the keys: clicks leave the focus alone.
  void IHierListPane(CView* enclosure, CBureaucrat* supervisor, CDirector* owner, int16_t unused,
                     CHierList* tree, int16_t itemNumber);
  void IHierNavListPane(CView* enclosure, CBureaucrat* supervisor, CHierList* tree, int16_t item);

  bool LineIsSelectable(int32_t line) override;
  void ChangedListSize() override;
  // The hovered row with the hover button; the arrow and a pointer-over notice over a
  // tree whose rows are dragged.
  void AdjustCursor(const LongPoint& point) override;
  void ChangeSize(const LongRect& delta, bool redraw) override;
  void Show() override;
  void UnMouseOver() override;
  // Overlay scrollers that hide by themselves.
  void InstalledInScrollPane() override;
  // The line of the first node with the command; a hidden one opens the nearest closed
  // folder above it, one folder a call. 0 when none is shown.
  int32_t FindCmdRow(int32_t command);
  // The tab of the first node with the command, shown or not; 0 when none.
  int16_t FindCmdTab(int32_t command);
  // The line of the first row with the name (case ignored, "@" ending it matching any
  // rest), one that may be highlighted when asked; a hidden one opens the nearest closed
  // folder above it, one folder a call. -1 when none is shown.
  int32_t FindNameRow(ConstStringPtr name, bool selectableOnly);
  // Highlights the first line of that tab; false when none is shown.
  bool SelectTab(int16_t tabSet, int16_t tab);

 private:
  // The nearest closed folder before the node (1-based), 0 when none.
  int32_t ClosedFolderAbove(int32_t index) const;
  void OpenFolderAt(int32_t index);
  // Only a vertical bar, and only while the rows overflow the pane.
  void AdjustScrollBars();
  bool adjustingBars = false;
};
