// CEditSavedFilters, the "Filter Functions" window: a modal list of the saved filters of one
// table's view (its tab set and tab), where the user adds, duplicates, edits and deletes
// them. Each filter is edited in the expression editor's filter mode: its name, its formula
// and the views it applies to. It is also the editor's name provider: the formula may use
// the edited table's fields.
#pragma once

#include <cstdint>

#include "framework/forms/form.h"
#include "lists/namespace.h"

class CRecord;
class CSelection;
class CXRecList;

class CEditSavedFilters : public CForm, public MNameSpace {
 public:
  static constexpr int16_t kForm = 7000;
  static constexpr int16_t kColumnSet = 1499;
  enum : int16_t {
    kListItem = 1,
    kDoneItem = 2,
    kNewItem = 3,
    kEditItem = 4,
    kDuplicateItem = 5,
    kDeleteItem = 6,
  };
  enum : int32_t {
    kNewCommand = 3008,
    kModifyCommand = 3009,
    kDeleteCommand = 3010,
    kDuplicateCommand = 3011,
    kFindAllCommand = 3099,
    kRefreshCommand = 90100,
  };

  // The view whose filters are edited, and which scopes its lists have.
  void IEditSavedFilters(int16_t table, int16_t tabSet, int16_t tab, bool hasTabs, bool hasTabSets);

  void Setup(CObject* data) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void ItemHit(int16_t item) override;
  void UpdateMenus() override;
  void InsertToolbar() override;
  bool ReplaceAllowed() override { return false; }

  // The filters of the edited table that belong to the view, into `sel`.
  virtual void PerformTabSearch(CSelection* sel);
  virtual void ModifyHighlight();
  virtual void DuplicateRec();
  virtual void AddRecord();
  virtual void DeleteHighlight();
  // Edits the filter the selection (taken) asks for: none, a new one; one positioned
  // before its first record, a duplicate of it; else its first record. Answers the slot
  // of the record written, or -1 when nothing was written.
  virtual int32_t DoForm(CSelection* sel);

  // MNameSpace
  void AddNamesToNameTable(CNameTable* table, unsigned char flag) override;
  void AddNamesToStringList(CFieldList* list) override;
  bool Strict() override { return true; }

  // Whether the filter (read into the record) shows in the edited view.
  bool FilterBelongsToTabAndTabSet(CRecord* filter) const;

  CXRecList* pane = nullptr;
  int16_t table = 0;
  int16_t tabSet = 0;
  int16_t tab = 0;
  uint8_t hasTabs = 0;
  uint8_t hasTabSets = 0;

 private:
  CSelection* Shown() const;
  // A copy of the shown filters narrowed to the highlighted rows; null when none are.
  CSelection* HighlightedCopy() const;
  void ShowFound();
  void SelectBySlot(int32_t slot);
  int16_t ScopeOption() const;
};
