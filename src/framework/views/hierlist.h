// Tree lists: CHierList holds the nodes of a tree in list order (each with its nesting
// level, name, folder and expanded flags, icon and extra indent); CHierListPane shows the
// rows whose ancestors are all expanded, with disclosure triangles, one selected row,
// double clicks, a highlighted row under the mouse and the arrow keys; CHierNavListPane
// is the sidebar's version, which draws no close button on its selected row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/views/listbase.h"

typedef struct _cairo_surface cairo_surface_t;

struct CHierNode {
  std::string name;
  int16_t level = 0;
  bool folder = false;
  bool expanded = true;
  cairo_surface_t* icon = nullptr;  // owned
  int16_t extraIndent = 0;          // added to the level's indent when drawn
};

class CHierList {
 public:
  CHierList() = default;
  CHierList(const CHierList&) = delete;
  CHierList& operator=(const CHierList&) = delete;
  ~CHierList();

  // Appends a node; its index.
  int32_t AddNode(const std::string& name, int16_t level, bool folder);
  void SetIcon(int32_t node, cairo_surface_t* icon);  // takes it over
  void Clear();
  int32_t NodeCount() const { return int32_t(nodes_.size()); }
  CHierNode* Node(int32_t index);
  bool HasChildren(int32_t node) const;

  // Rows count from 1 over the nodes whose ancestors are all expanded.
  int32_t RowCount() const;
  int32_t RowToNode(int32_t row) const;  // -1 when out of range
  int32_t NodeToRow(int32_t node) const;  // 0 when hidden inside a collapsed folder
  void Expand(int32_t node, bool expanded);
  // Expands the folders that hold the node.
  void Reveal(int32_t node);

  // The first node (in list order) whose name matches: a name ending in "@" matches every
  // name starting with what comes before it, ASCII case ignored. Folders only when asked;
  // hidden nodes only when reveal is set (which then opens the folders above it). The row
  // of the node, 0 when none matches.
  int32_t FindNameRow(const std::string& name, bool reveal, bool foldersToo = true);
  // The names from the outermost folder down to the node.
  std::vector<std::string> GetPath(int32_t node) const;

 private:
  std::vector<CHierNode> nodes_;
};

bool HierNameMatches(const std::string& pattern, const std::string& name);

class CHierListPane : public CListBase {
 public:
  static constexpr int16_t kIndent = 16;

  void IHierListPane(CView* enclosure, CBureaucrat* supervisor, CHierList* list, int16_t item,
                     tStdListFont listFont);
  void Draw(const LongRect& area) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;
  bool RowIsSelected(int32_t row) override { return row == selectedRow; }

  // The rows follow the list's visible nodes.
  void Reload();
  void SelectRow(int32_t row);  // 0 selects nothing
  int32_t SelectedNode() const;
  // Opens or closes the folder of a row; the selection stays on its node.
  void ToggleRow(int32_t row, bool expanded);
  std::vector<std::string> GetPath(int32_t row) const;
  void MouseOverRow(int32_t row);

  CHierList* list = nullptr;
  int16_t item = 0;           // told to the supervisor as a hit on this item
  int32_t selectedRow = 0;
  int32_t hoverRow = 0;
  bool closeButton = true;    // a close mark drawn on the selected row

 protected:
  virtual void DrawRow(int32_t row, const LongRect& box);
  void Hit();
};

class CHierNavListPane : public CHierListPane {
 public:
  void IHierNavListPane(CView* enclosure, CBureaucrat* supervisor, CHierList* list, int16_t item);
};
