// CTransList, the transactions list window (command 2007): the Transaction table by type,
// status and period in a sidebar, each row a tab with its own search, columns, toolbar
// and type for new transactions. From here transactions are entered, changed, deleted,
// posted, summed, printed, exported and paid by bank transfer.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/toolbar/tabbedfilelist.h"
#include "platform/mactypes.h"

class CPicture;
class CRecList;
class CRecord;
class CTabView;

class CTransList : public CTabbedFileList {
 public:
  static constexpr int16_t kForm = 32252;
  static constexpr int32_t kCommand = 2007;
  static constexpr int16_t kEntryForm = 20745;
  static constexpr int16_t kEntryClass = 3;
  static constexpr int16_t kGetInfoForm = 19001;
  enum : int16_t { kPaneItem = 1, kTreeItem = 3, kPictureItem = 4, kStripItem = 5 };
  // Cancel, contra and write-off work on the highlighted transactions, or through their
  // choosers when the highlight is not what they take.
  enum : int32_t {
    kExportCommand = 1001, kBankTransferCommand = 1002, kPostCommand = 2009, kCancelCommand = 2015,
    kPrintInvoicesCommand = 2016,
    kReorderCommand = 2033, kSumCommand = 3023, kDuplicateToNamesCommand = 3051, kGetInfoCommand = 3053,
    kDetailsReportCommand = 5899, kContraCommand = 13303, kWriteOffCommand = 13304,
  };
  static constexpr int16_t kElectivePostingPrivilege = 72;
  // More new records than this at a refresh are sorted in with the whole list.
  static constexpr int32_t kMergeLimit = 32;

  CTransList();

  void InitialCmd(int32_t command, bool run);
  void AddPeriodsAndReportsToSidebar();
  // The tab of a script's name (see TransTabCommandForName); nothing for another name.
  void SelectTabByName(ConstStringPtr name);
  std::string ScriptGetWindowMoreContext() override;
  // Runs the tab's search into sel (the list's selection or a copy).
  void TabSearch(int32_t command, CSelection* sel);

  // CFileList
  void Setup(CObject* record) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void DoKeyDown(int key, CMachineEvent* event) override;
  void ItemHit(int16_t item) override;
  void UpdateMenus() override;
  void PerformTabSearch(CSelection* sel) override;
  bool RecordBelongsInView(int32_t slot, CRecord* record) override;
  void SelectBySlot(int32_t slot) override;
  void SelectNew(uint32_t sequenceNumber) override;
  void SelectMatchingRecords(int32_t command, CSelection* other) override;
  void FindMatchingRecords(int32_t command, CSelection* other) override;
  void AddRecord() override;
  void DuplicateRec() override;
  void ModifyHighlight() override;
  void DeleteHighlight(int16_t mode) override;
  int16_t GetFilterTabSet() override;
  int16_t GetFilterTab() override;
  bool HaveTabSets() override { return true; }
  void SelectTabNamed(const std::string& name) override;
  // A view's command, with or without a sidebar row, as InitialCmd runs it.
  void SelectTabByCmd(int32_t command) override;

  uint32_t notedSequence = 0;
  int16_t notedSortField = -999;
  uint16_t newType = 0;
  int16_t tabSet = 0;
  CTabView* savedView = nullptr;  // owned
  bool newFromStatus = false;
  int16_t builtForPeriod = 0;
  CPicture* typePicture = nullptr;

 private:
  void SwitchTab(int32_t command);
  // Whether any highlighted transaction may be deleted (the first rows of a large
  // highlight are looked at).
  bool HighlightHoldsDeletable();
  void CommonRebuild(int16_t oldListId, bool tabChanged, bool resort = true);
  void Refresh();
  void Post();
  // Contra of the two highlighted transactions, write-off of the highlighted invoices.
  void Cancel();
  void Contra();
  void WriteOff();
  void BankTransfer();
  void Reorder();
  void PrintInvoices();
  void GetInfo();
  // The highlighted sales invoice copied to the debtors the user picks; the copies are
  // then the list's selection.
  void DuplicateToNames();
  void Sum();
  void EscapeToSavedView();
  void CycleFolder(bool back);
  void SaveView();
  void ShowTypePicture();
  void BuildSidebar();
  CSelection* HighlightedCopy();
  uint32_t FolderBits();
};

extern CTransList* gTransactionList;

// The pane the window lists its transactions in.
CRecList* MakeTransListPane(CForm* form, int16_t listId, CSelection* selection, CRecord* record);
// Puts the few new records (fresh) that the tab's search found (tabRecords) into the
// pane's sorted selection at their places, the order a sort would give them; false when the
// list must be searched and sorted anew: too many new records, a member that left the tab,
// an order no field gives. Records placed before a false answer belong to the tab. rows,
// when given, gets the rows of those placed.
bool MergeNewRecords(CRecList* pane, CSelection* fresh, CSelection* tabRecords, std::vector<int32_t>* rows = nullptr);
// Refreshes that put the new records in place rather than sorting the list again.
extern int32_t gTransListMerges;
// Opens the list (bringing an open one forward); null when it did not open.
CTransList* OpenTransList();
