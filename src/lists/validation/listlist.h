// The Lists window (CListList): the named validation lists in a sidebar tree, the members
// of the chosen list beside it; and the item form (CListForm) that names a new list or
// adds and edits a list's members.
#pragma once

#include <cstdint>

#include "framework/forms/rform.h"
#include "lists/toolbar/tabbedfilelist.h"
#include "platform/mactypes.h"

class CListList : public CTabbedFileList {
 public:
  static constexpr int16_t kForm = 5991;
  static constexpr int32_t kCommand = 12590;
  static constexpr int16_t kColumnSet = 1996;
  enum : int16_t { kMembersItem = 1, kTreeItem = 3, kSearchFieldItem = 4, kStripItem = 5 };
  static constexpr int32_t kShowListCommand = 329786;
  static constexpr int32_t kListMenuCommand = 85473;
  static constexpr int32_t kNewListCommand = 85474;

  // The list shown: "Lists" while a new list is being named, empty when none is chosen.
  static Str255 listID;

  CListList();
  void Setup(CObject* data) override;
  void BuildList();
  void PerformTabSearch(CSelection* sel) override;
  void ItemHit(int16_t item) override;
  void DoCommand(int32_t command) override;
  void AddRecord() override;
  void ModifyHighlight() override;
  void AddRecordToSelection(int32_t slot) override;
  void UpdateMenus() override;
  void Dispose() override;
  int16_t GetFilterTabSet() override { return 39; }

  // The tree row of the list, -1 when none.
  int32_t RowOfList(const std::string& name);
  std::string HighlightedListName();

 private:
  void ListMenu();
  void NewList();
  void DeleteListAsked(const std::string& name);
};

class CListForm : public CRForm {
 public:
  static constexpr int16_t kForm = 5992;
  enum : int16_t {
    kCancelItem = 1, kOKItem = 2, kItemLabel = 3, kCommentLabel = 4, kItemField = 5, kCommentField = 6,
    kPreviousItem = 7, kNextItem = 8, kHeading = 9,
  };
  bool IForm(int16_t formNumber, CObject* data, CBureaucrat* caller) override;
  void Before(CObject* data) override;
  void ValidityCheck() override;
  void ItemHit(int16_t item) override;
  void After() override;

  bool NamingList() const;
};

// The Lists window in front (opened when needed); null when it did not open.
CListList* OpenListsWindow();
extern CListList* gListsList;
