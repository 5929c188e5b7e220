// CFileList, the list window of one table: a record list pane over the window's own
// selection of the table, under a toolbar with a search field and the filter pop-up. It
// types ahead to a record, searches as the user types, applies the view's saved filter,
// opens entry forms to add, duplicate and modify records, deletes and colours them, sorts,
// finds and prints, and imports text pasted or dropped on it. Named lists derive from it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "framework/forms/form.h"
#include "lists/listwindows.h"

class CMenuToolIcon;
class CRecList;
class CRecord;
class CToolbar;
struct FindState;

class CFileList : public CForm, public ListWindow {
 public:
  static constexpr int16_t kPlainForm = 8432;
  static constexpr int16_t kListItem = 1;
  static constexpr int16_t kSearchItem = 4000;
  static constexpr int16_t kClearItem = 4001;
  static constexpr int16_t kSearchReturnItem = 4002;
  static constexpr int16_t kFilterItem = 666;
  static constexpr int32_t kTabSearch = 3045;
  static constexpr int32_t kFilterChanged = 3046;
  static constexpr int32_t kTableChanged = 90100;
  // Type-ahead: keys within 77 ticks join; the typed text is acted on 38 ticks after.
  static constexpr uint32_t kJoinTicks = 77;
  static constexpr uint32_t kWaitTicks = 38;
  static constexpr size_t kTypeAheadLimit = 254;
  static constexpr uint32_t kToolCheckTicks = 20;

  CFileList();
  ~CFileList() override;

  // Keeps the selection (owned from now on) and opens the window; false when it did not.
  virtual bool IFileList(int16_t formID, int16_t listID, CSelection* selection, int16_t entryFormID,
                         int16_t entryClass, CRecord* record);
  virtual int16_t GetFilterTabSet() { return 0; }
  virtual int16_t GetFilterTab() { return 0; }
  virtual bool HaveTabSets() { return false; }
  virtual bool HaveTabs() { return false; }
  virtual void KeyboardSelect(char key, uint32_t ticks);
  virtual void HighlightByText(const std::string& text);
  virtual void NotifyListAboutToSearch() {}
  virtual void ModifyHighlight();
  virtual void DuplicateRec();
  virtual void AddRecord();
  virtual void DoForm(CForm* form, int16_t formID, CSelection* selection);
  virtual void DeleteHighlight(int16_t mode);
  virtual void AddRecordToSelection(int32_t slot);
  virtual void CancelSearch();
  virtual void StopSearching();
  // The sort a search put aside, back on the pane unless a column was chosen since; true
  // when it was put back (the caller resorts).
  bool RestoreSortAfterSearch();
  void ForgetPanes() override;
  virtual void SelectBySlot(int32_t slot);
  virtual void SelectNew(uint32_t sequenceNumber);
  void SelectMatchingRecords(int32_t command, CSelection* other) override;
  void FindMatchingRecords(int32_t command, CSelection* other) override;
  virtual std::string GetFilterPopupDefinition();
  virtual std::string GetSelectedFilterFunction();
  virtual void BuildFilterPopup();
  virtual void ApplyCurrentFilter(CSelection* selection);
  virtual bool RecordBelongsInView(int32_t slot, CRecord* record);
  virtual void NotifyToolbarLoaded();
  virtual void SetColour(int16_t colour);
  // The list's line height, of which the toolbar's height is made, and the width of its
  // stretch column, which a dragged sidebar divider may take from it.
  virtual int16_t ListLineHeight();
  virtual int16_t StretchColumnWidth();

  bool ClearFilter();
  std::string LoadPreferredFilterName();
  // The 'Filt' id of the view: tab, tab set and table packed into 16 bits.
  int16_t FilterSettingId();
  void StoreFilterName(const std::string& name);

  // CForm
  void Setup(CObject* record) override;
  void Dispose() override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void DoCommand(int32_t command) override;
  void Dawdle(int32_t& sleep) override;
  void UpdateMenus() override;
  int16_t GetClass() override { return 1; }
  void InsertToolbar() override;
  bool ExitTextField(int16_t item) override;
  void ItemHit(int16_t item) override;
  void GetHelpKeywords(StringPtr out) override;
  int16_t ReceiveDrag(void* pasteboard) override;

  // ListWindow
  CForm* Form() override { return this; }
  CSelection* Selection() override { return selection; }
  int32_t HighlightedCount() override;
  int32_t RowCount() override;
  void HighlightRecord(int32_t recordNumber) override;
  void Redraw() override;
  void PaneCommand(int32_t command) override;
  void CopyHighlighted(CSelection* into) override;
  void PerformTabSearch(CSelection* sel) override;
  bool FilterChosen() override { return checkedFilter > 1; }

  // Whether this window takes pastes and drops: an importer is there to run them.
  bool AcceptsImports() const;
  // Queues the text's import into the window's table; false when refused.
  bool ImportText(const std::string& text);
  // Queues a dropped file by its name; 1 refused, 0 taken, or the open error.
  int16_t ImportFile(const std::string& path);

  CSelection* selection = nullptr;  // owned
  CRecList* pane = nullptr;
  CToolbar* bar = nullptr;
  uint32_t lastKeyTicks = 0;
  std::string typed;       // the type-ahead buffer
  std::string lastSearch;  // the search field's standing text
  uint32_t deadline = 0;
  int16_t entryClass = -1;
  int16_t listId = 0;
  uint8_t commonTools = 0;
  int16_t entryFormId = 0;
  int16_t colourField = 0;
  uint8_t sortColumnTypeAhead = 0;
  uint8_t filters = 0;
  CMenuToolIcon* filterPopup = nullptr;
  int16_t checkedFilter = 1;
  int32_t countBeforeFilter = -1;
  std::unique_ptr<FindState> search;
  std::string restriction;  // applied after every tab search
  std::string customFormScript;
  int16_t storedSortColumn = -999;
  uint32_t searchStartTicks = 0;
  uint32_t toolsCheckedTicks = 0;
  // The last coach tip this window asked for (tests read it).
  std::string coachTip;

 protected:
  // The made toolbar becomes the window's: search field, status text (always, or with
  // filters only), the list's layout with the common tools and the filter pop-up.
  virtual void AttachToolbar(bool statusAlways);
  void RebuildRows(bool keepHighlight);
  void ContentsChanged();
  void ScrollHome();
  void SendSelectionChanged();
  void HighlightRowAlone(int32_t row);
  void SearchFieldChanged(int16_t item);
  void ProgressiveStep(int32_t& sleep);
  void ChooseFilterItem();
  int16_t TableNumber() const;

 private:
  bool HighlightByCode(std::string pattern);
  bool HighlightBySortColumn(std::string pattern);
  void ShowCoachTip(const std::string& text);
};

// The open list window of the table, the most recently opened first; null for none.
CFileList* FileListForFile(int16_t table);
bool AnyOpenTransactions();
// Takes out of the selection the records open in entry windows of its table.
void RemoveOpenRecordsFromSelection(CSelection* selection);

// What the filter pop-up asks of the saved filters; none installed: there are none.
struct FileListFilterHooks {
  // The pop-up's items of the table's saved filters for the tab set and tab (";"-joined).
  std::string (*menuString)(int16_t table, int16_t tabSet, int16_t tab) = nullptr;
  // The search formula of the filter of that name; false when there is no such filter.
  bool (*lookup)(int16_t table, int16_t tabSet, int16_t tab, const std::string& name, std::string* formula) =
      nullptr;
  // The saved filters editor over the table's view; true when it ran.
  bool (*edit)(int16_t table, int16_t tabSet, int16_t tab, bool hasTabSets, bool hasTabs) = nullptr;
};
extern FileListFilterHooks gFileListFilterHooks;

// Registers the plain list of every table (10000 + table) and fills the record forms' and
// the importer's list hooks. The program does it once at start.
void InstallFileLists();
