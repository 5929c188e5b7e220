// The jobs list (command 12521): the jobs beside a sidebar of status views: all jobs, and
// with extended job costing the quoted, active and completed ones, the view remembered in
// the document. From here jobs are made, changed and deleted; a deleted job takes its
// job-sheet entries with it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/toolbar/tabbedfilelist.h"
#include "platform/mactypes.h"

// The record list of the jobs list. Jobs are copied out as tab-delimited text by the export
// of jobs, which is not there yet: nothing is made.
class CJobListPane : public CRecordList {
 public:
  static constexpr int16_t kClass = 18;
  bool CanonicalExportSelection(CSelection*, std::string&) override { return false; }
};

class CJobRecList : public CRecList {
 public:
  CRecordList* MakeRecordList() override;
};

class CJobList : public CTabbedFileList {
 public:
  static constexpr int16_t kForm = 14547;
  static constexpr int32_t kCommand = 12521;
  static constexpr int16_t kEntryForm = 8637;
  static constexpr int16_t kEntryClass = 10;
  static constexpr int16_t kColumnSet = 972;
  static constexpr int16_t kDeleteKind = 31;  // "Job", the noun ConfirmDelete uses
  enum : int16_t { kListItem = 1, kSidebarItem = 2, kDividerItem = 3, kStripItem = 4 };
  enum : int32_t {
    kQuotedView = 314431, kActiveView = 314432, kCompletedView = 314433, kAllView = 314434,
    kRefreshCommand = 90100, kFindAllCommand = 3099, kNewCommand = 3008, kModifyCommand = 3009,
    kDeleteCommand = 3010, kDuplicateCommand = 3011, kExportCommand = 1001, kPrintFormsCommand = 2016,
  };

  CJobList();
  void Setup(CObject* data) override;
  void Dispose() override;
  void DoCommand(int32_t command) override;
  void UpdateMenus() override;
  void PerformTabSearch(CSelection* sel) override;
  void ModifyHighlight() override;
  void DeleteHighlight(int16_t mode) override;

  // The status views the sidebar offers for the document: all four with extended job
  // costing, else "All Jobs" alone.
  static std::vector<int32_t> ViewCommands();

 private:
  void SwitchView(int32_t command);
};

extern CJobList* gJobsList;

// Opens the list (bringing an open one forward); null when it did not open.
CJobList* OpenJobsList();

// Deletes the jobs (by sequence number) as the list's Delete does once confirmed: in one
// database operation, each job with its job-sheet entries in a nested transaction; a job
// whose entries cannot go keeps them and stays. Returns how many jobs went.
int32_t DeleteJobs(const std::vector<uint32_t>& sequences);

// The remembered view index as stored in the document (unchecked) and the command it
// stands for: an index outside the table reads as all jobs.
int32_t JobViewCommandForIndex(int32_t index);

// Registers the list with the list windows and its pane class.
void InstallJobList();
