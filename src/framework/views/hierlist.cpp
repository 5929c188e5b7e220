// The tree list and its panes. The list keeps its nodes in list order, a folder's contents
// following it at deeper levels, so a node's ancestors are the nearest earlier nodes of
// each smaller level; the rows are the nodes none of whose ancestors is collapsed.
#include "framework/views/hierlist.h"

#include <cairo.h>

#include <algorithm>
#include <cctype>

#include "foundation/pstring.h"
#include "framework/forms/form.h"
#include "framework/bridges/qsview.h"

CHierList::~CHierList() { Clear(); }

int32_t CHierList::AddNode(const std::string& name, int16_t level, bool folder) {
  CHierNode node;
  node.name = name;
  node.level = std::max<int16_t>(level, 0);
  node.folder = folder;
  nodes_.push_back(std::move(node));
  return int32_t(nodes_.size() - 1);
}

void CHierList::SetIcon(int32_t node, cairo_surface_t* icon) {
  CHierNode* n = Node(node);
  if (!n) {
    if (icon) cairo_surface_destroy(icon);
    return;
  }
  if (n->icon) cairo_surface_destroy(n->icon);
  n->icon = icon;
}

void CHierList::Clear() {
  for (CHierNode& node : nodes_)
    if (node.icon) cairo_surface_destroy(node.icon);
  nodes_.clear();
}

CHierNode* CHierList::Node(int32_t index) {
  return index >= 0 && index < NodeCount() ? &nodes_[size_t(index)] : nullptr;
}

bool CHierList::HasChildren(int32_t node) const {
  return node >= 0 && node + 1 < NodeCount() &&
         nodes_[size_t(node + 1)].level > nodes_[size_t(node)].level;
}

// Walks the nodes in order, skipping the insides of collapsed folders; visit answers true
// to stop, and the walk answers the node it stopped at, else -1.
template <typename Visit>
static int32_t WalkVisible(const std::vector<CHierNode>& nodes, Visit visit) {
  int16_t hiddenBelow = INT16_MAX;
  for (size_t i = 0; i < nodes.size(); ++i) {
    const CHierNode& node = nodes[i];
    if (node.level > hiddenBelow) continue;
    hiddenBelow = INT16_MAX;
    if (visit(int32_t(i))) return int32_t(i);
    if (!node.expanded) hiddenBelow = node.level;
  }
  return -1;
}

int32_t CHierList::RowCount() const {
  int32_t rows = 0;
  WalkVisible(nodes_, [&](int32_t) {
    ++rows;
    return false;
  });
  return rows;
}

int32_t CHierList::RowToNode(int32_t row) const {
  if (row < 1) return -1;
  int32_t seen = 0;
  return WalkVisible(nodes_, [&](int32_t) { return ++seen == row; });
}

int32_t CHierList::NodeToRow(int32_t node) const {
  int32_t seen = 0;
  int32_t found = WalkVisible(nodes_, [&](int32_t index) {
    ++seen;
    return index == node;
  });
  return found < 0 ? 0 : seen;
}

void CHierList::Expand(int32_t node, bool expanded) {
  if (CHierNode* n = Node(node)) n->expanded = expanded;
}

void CHierList::Reveal(int32_t node) {
  if (!Node(node)) return;
  int16_t level = nodes_[size_t(node)].level;
  for (int32_t i = node - 1; i >= 0 && level > 0; --i)
    if (nodes_[size_t(i)].level < level) {
      nodes_[size_t(i)].expanded = true;
      level = nodes_[size_t(i)].level;
    }
}

bool HierNameMatches(const std::string& pattern, const std::string& name) {
  auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  if (!pattern.empty() && pattern.back() == '@') {
    size_t stem = pattern.size() - 1;
    return name.size() >= stem && std::equal(pattern.begin(), pattern.begin() + long(stem), name.begin(), same);
  }
  return name.size() == pattern.size() && std::equal(pattern.begin(), pattern.end(), name.begin(), same);
}

int32_t CHierList::FindNameRow(const std::string& name, bool reveal, bool foldersToo) {
  for (int32_t i = 0; i < NodeCount(); ++i) {
    const CHierNode& node = nodes_[size_t(i)];
    if ((node.folder && !foldersToo) || !HierNameMatches(name, node.name)) continue;
    if (reveal) Reveal(i);
    if (int32_t row = NodeToRow(i)) return row;
  }
  return 0;
}

std::vector<std::string> CHierList::GetPath(int32_t node) const {
  std::vector<std::string> path;
  if (node < 0 || node >= NodeCount()) return path;
  int16_t level = nodes_[size_t(node)].level;
  path.push_back(nodes_[size_t(node)].name);
  for (int32_t i = node - 1; i >= 0 && level > 0; --i)
    if (nodes_[size_t(i)].level < level) {
      level = nodes_[size_t(i)].level;
      path.insert(path.begin(), nodes_[size_t(i)].name);
    }
  return path;
}

// --- The pane ---

void CHierListPane::IHierListPane(CView* enclosure, CBureaucrat* supervisor, CHierList* tree,
                                  int16_t itemNumber, tStdListFont listFont) {
  LongRect area;
  enclosure->GetInterior(area);
  IPanorama(enclosure, supervisor, int16_t(area.right - area.left), int16_t(area.bottom - area.top),
            0, 0, sizeELASTIC, sizeELASTIC);
  list = tree;
  item = itemNumber;
  columns = 1;
  whiteBackground = 1;
  SetFont(listFont);
  Reload();
}

void CHierNavListPane::IHierNavListPane(CView* enclosure, CBureaucrat* supervisor, CHierList* tree,
                                        int16_t itemNumber) {
  IHierListPane(enclosure, supervisor, tree, itemNumber, kSmallListFont);
  closeButton = false;
}

void CHierListPane::Reload() {
  rows = list ? list->RowCount() : 0;
  if (selectedRow > rows) selectedRow = 0;
  if (hoverRow > rows) hoverRow = 0;
  ChangedListSize();
}

void CHierListPane::SelectRow(int32_t row) {
  selectedRow = row >= 1 && row <= rows ? row : 0;
  Refresh();
}

int32_t CHierListPane::SelectedNode() const {
  return list && selectedRow ? list->RowToNode(selectedRow) : -1;
}

void CHierListPane::ToggleRow(int32_t row, bool expanded) {
  if (!list) return;
  int32_t node = list->RowToNode(row);
  if (!list->HasChildren(node) && !(list->Node(node) && list->Node(node)->folder)) return;
  int32_t selected = SelectedNode();
  list->Expand(node, expanded);
  int32_t kept = selected >= 0 ? list->NodeToRow(selected) : 0;
  Reload();
  // A selection hidden inside the closed folder moves to the folder.
  selectedRow = selected >= 0 && kept == 0 ? row : kept;
  Refresh();
}

std::vector<std::string> CHierListPane::GetPath(int32_t row) const {
  return list ? list->GetPath(list->RowToNode(row)) : std::vector<std::string>{};
}

void CHierListPane::MouseOverRow(int32_t row) {
  if (row == hoverRow) return;
  hoverRow = row;
  Refresh();
}

void CHierListPane::GetText(int32_t row, int16_t, StringPtr text) {
  CHierNode* node = list ? list->Node(list->RowToNode(row)) : nullptr;
  CopyCtoPstr(node ? node->name.c_str() : "", text, 255);
}

void CHierListPane::Hit() {
  if (supervisor) supervisor->DoCommand(kItemMessage | item);
}

void CHierListPane::DoClick(const LongPoint& point, CMachineEvent*) {
  int16_t line = LineHeight();
  int32_t row = line > 0 ? point.v / line + 1 : 0;
  if (!list || row < 1 || row > rows) {
    SelectRow(0);
    Hit();
    return;
  }
  CHierNode* node = list->Node(list->RowToNode(row));
  int32_t triangleRight = node->level * kIndent + kIndent;
  if (node->folder && point.h < triangleRight && point.h >= triangleRight - kIndent) {
    ToggleRow(row, !node->expanded);
    return;
  }
  SelectRow(row);
  Hit();
}

void CHierListPane::DoKeyDown(int key, CMachineEvent* event) {
  enum { kLeft = 28, kRight = 29, kUp = 30, kDown = 31 };
  switch (key) {
    case kLeft:
    case kRight: {
      int32_t node = SelectedNode();
      if (node >= 0 && list->Node(node)->folder) ToggleRow(selectedRow, key == kRight);
      return;
    }
    case kUp:
    case kDown: {
      if (rows == 0) return;
      int32_t row = selectedRow == 0 ? (key == kDown ? 1 : rows)
                                     : std::clamp<int32_t>(selectedRow + (key == kDown ? 1 : -1), 1, rows);
      if (row != selectedRow) {
        gClicks = 1;
        SelectRow(row);
        Hit();
      }
      return;
    }
    default:
      CListBase::DoKeyDown(key, event);
  }
}

void CHierListPane::Draw(const LongRect& area) {
  int16_t line = LineHeight();
  if (line <= 0 || !list) return;
  SelectFont();
  int32_t first = std::max<int32_t>(1, area.top / line + 1);
  int32_t last = std::min<int32_t>(rows, (area.bottom - 1) / line + 1);
  for (int32_t row = first; row <= last; ++row) {
    LongRect box{(row - 1) * line, frame.left, row * line, frame.right};
    DrawRow(row, box);
  }
}

void CHierListPane::DrawRow(int32_t row, const LongRect& box) {
  CHierNode* node = list->Node(list->RowToNode(row));
  if (!node) return;
  static const RGBColor kSelected{47000, 56000, 65535}, kHover{60000, 62000, 65535},
      kTriangle{20000, 20000, 20000};
  if (row == selectedRow || row == hoverRow) {
    SetForeColor(row == selectedRow ? &kSelected : &kHover, 1);
    FillSolidRect(&box);
  }
  int32_t left = box.left + node->level * kIndent + node->extraIndent;
  cairo_t* context = GetContext();
  if (node->folder && context) {
    // The disclosure triangle: pointing right when closed, down when open.
    double cx = box.left + node->level * kIndent + kIndent / 2.0, cy = (box.top + box.bottom) / 2.0;
    cairo_set_source_rgb(context, kTriangle.red / 65535.0, kTriangle.green / 65535.0, kTriangle.blue / 65535.0);
    cairo_new_path(context);
    if (node->expanded) {
      cairo_move_to(context, cx - 4, cy - 2);
      cairo_line_to(context, cx + 4, cy - 2);
      cairo_line_to(context, cx, cy + 3);
    } else {
      cairo_move_to(context, cx - 2, cy - 4);
      cairo_line_to(context, cx + 3, cy);
      cairo_line_to(context, cx - 2, cy + 4);
    }
    cairo_close_path(context);
    cairo_fill(context);
  }
  left += kIndent;
  if (node->icon && context) {
    int size = std::max(1, int(box.bottom - box.top) - 2);
    int w = cairo_image_surface_get_width(node->icon), h = cairo_image_surface_get_height(node->icon);
    if (w > 0 && h > 0) {
      cairo_save(context);
      cairo_translate(context, left, box.top + 1);
      cairo_scale(context, double(size) / w, double(size) / h);
      cairo_set_source_surface(context, node->icon, 0, 0);
      cairo_paint(context);
      cairo_restore(context);
    }
    left += size + 4;
  }
  BlackPen();
  int32_t right = box.right - (row == selectedRow && closeButton ? 20 : 0);
  LongRect text{box.top, left, box.bottom, right};
  float size = GetFontSize() > 0 ? GetFontSize() : 11;
  if (node->folder) CanvasCreateFont(gSystemFontName, size, 1);
  WriteText(node->name.c_str(), int16_t(std::min<size_t>(node->name.size(), 255)), &text, 'L');
  if (node->folder) CanvasCreateFont(gSystemFontName, size, 0);
  if (row == selectedRow && closeButton) {
    // The close mark at the right end of the selected row.
    int32_t cx = box.right - 10, cy = (box.top + box.bottom) / 2;
    DrawLine(cx - 3, cy - 3, cx + 3, cy + 3);
    DrawLine(cx - 3, cy + 3, cx + 3, cy - 3);
  }
}
