// The jobs list window: its sidebar of status views, the searches behind them, and the
// deletion of jobs with their job-sheet entries.
#include "setup/jobs/joblist.h"

#include <set>
#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "app/shell/shellhelpers.h"
#include "app/windows/windowfactory.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/views/hierlist.h"
#include "framework/views/sidebarstatus.h"
#include "framework/views/window.h"
#include "lists/listpane.h"
#include "lists/listwindows.h"
#include "lists/windows/filelist.h"
#include "model/business/jobs.h"
#include "model/document/docsettings.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "setup/jobs/jobform.h"
#include "transactions/list/transsettings.h"

// Lists jobs under a status view and carries out the commands given there. DoCommand takes sidebar
// and menu commands alike: a view choice goes through SwitchView, which sets currentCommand, the
// state PerformTabSearch turns into a status search. Delete runs from DeleteHighlight, which
// collects sequence numbers and asks for confirmation, to DeleteJobs, which reads each job afresh
// and removes it with its entries. gJobsList points at the open window: Setup sets it, Dispose
// clears it, and OpenJobsList selects that window instead of making another.
CJobList* gJobsList = nullptr;

namespace {

constexpr int16_t kDeleteJobsKind = 32;
constexpr int16_t kJobSequenceField = 1;
constexpr tPrivilege kNewJobPrivilege = 85, kDeleteJobPrivilege = 87;
// A view's position here is the index kept in the document, so reordering the table changes which
// view a saved index opens: 1 is Active, for instance. The sidebar has its own order in
// ViewCommands.
constexpr int32_t kViewsByIndex[] = {CJobList::kQuotedView, CJobList::kActiveView, CJobList::kCompletedView,
                                     CJobList::kAllView};

const char* ViewTitle(int32_t command) {
  switch (command) {
    case CJobList::kQuotedView: return "Quoted";
    case CJobList::kActiveView: return "Active";
    case CJobList::kCompletedView: return "Completed";
    default: return "All Jobs";
  }
}

// Zero stands for no status restriction, and PerformTabSearch then takes all records.
uint16_t StatusOfView(int32_t command) {
  switch (command) {
    case CJobList::kQuotedView: return kJobQuoted;
    case CJobList::kActiveView: return kJobActive;
    case CJobList::kCompletedView: return kJobCompleted;
    default: return 0;
  }
}

int32_t IndexOfView(int32_t command) {
  // The bound must match the length of kViewsByIndex. An unknown command falls to 3, the slot of
  // kAllView.
  for (int32_t n = 0; n < 4; ++n)
    if (kViewsByIndex[n] == command) return n;
  return 3;
}

// A range test, so the view commands must stay consecutive, 314431 to 314434, with no other
// command numbered between them.
bool IsView(int32_t command) { return command >= CJobList::kQuotedView && command <= CJobList::kAllView; }

// One job by its sequence number, read, in a selection of its own; null when gone.
CJob* ReadJob(uint32_t sequence) {
  CSelection* one = CSelection::New(kJobFile, "job to delete");
  one->Search(kSearchNew, kJobSequenceField, kRelEqual, int32_t(sequence));
  // Anything but exactly one match counts as gone, and the selection is released here because no
  // job has taken it up. On success it stays alive behind the job, so the caller must release both
  // through DisposeJob.
  if (one->RecordsInSelection() != 1) {
    one->Dispose();
    return nullptr;
  }
  one->FirstRecord();
  auto* job = new CJob;
  job->IRecord(one);
  job->Read();
  return job;
}

void DisposeJob(CJob* job) {
  if (!job) return;
  // Fetched before the job is disposed, as the job cannot be asked for it afterwards.
  CSelection* selection = job->Selection();
  job->Dispose();
  if (selection) selection->Dispose();
}

// The job and its entries in one nested transaction; false, both kept, when either refused.
// jobRefused tells the two failures apart.
bool DeleteJobWithEntries(CJob* job, bool* jobRefused) {
  Str255 code;
  // Entries refer to their job by code, not by sequence number, so the code is copied out while
  // the job still exists.
  job->RCode(code);
  StAbortableTransaction one(kTransDeleteRecord);
  *jobRefused = false;
  // ReadJob left exactly one record in this selection, so deleting the selection deletes this job
  // alone.
  if (!job->Selection()->TryDeleteSelection()) {
    *jobRefused = true;
    one.Abort();
    return false;
  }
  CSelection* entries = CSelection::New(kJobSheetFile, "entries of deleted job");
  entries->Search(kSearchNew, CJobEntry::kJob, kRelEqual, code);
  // A job without entries succeeds here without a delete being tried on an empty selection.
  const bool gone = entries->RecordsInSelection() == 0 || entries->TryDeleteSelection();
  entries->Dispose();
  if (!gone) {
    // The job itself was already deleted above; aborting brings it back along with its entries.
    one.Abort();
    return false;
  }
  one.Commit();
  return true;
}

}  // namespace

CRecordList* CJobRecList::MakeRecordList() { return new CJobListPane; }

std::vector<int32_t> CJobList::ViewCommands() {
  if (!DocSettings().extendedJobCosting) return {kAllView};
  return {kAllView, kQuotedView, kActiveView, kCompletedView};
}

int32_t JobViewCommandForIndex(int32_t index) {
  // An index of 2 gives Completed, while -1 or 4 gives all jobs, so a stray stored value cannot
  // read past the table.
  return index >= 0 && index < 4 ? kViewsByIndex[index] : CJobList::kAllView;
}

CJobList::CJobList() {
  sidebarItem = kSidebarItem;
  stripItem = kStripItem;
}

void CJobList::Setup(CObject* data) {
  auto* record = dynamic_cast<CRecord*>(data);
  colourField = CJob::kColour;
  listId = kColumnSet;
  auto* recList = new CJobRecList;
  recList->IRecList(this, listId, selection, kListItem, false, false, true, record);
  pane = recList;
  CForm::Setup(data);
  if (pane && pane->list) pane->list->BecomeGopher();
  InstallSidebar(new CHierNavList);
  if (sidebar && sidebar->list) {
    auto* tree = static_cast<CHierNavList*>(sidebar->list);
    // Tabs are numbered in sidebar order, All Jobs 0 and Quoted 1, which differs from the index
    // saved in the document.
    int16_t tab = 0;
    for (int32_t command : ViewCommands())
      tree->AddNode(command == kAllView ? 1 : 2, ViewTitle(command), 0, tab++, command);
    sidebar->Reload();
  }
  // Without extended job costing the saved index is neither read nor overwritten here, so a
  // remembered status view survives opening the list.
  const int32_t start = DocSettings().extendedJobCosting
                            ? JobViewCommandForIndex(ReadTransSetting(tTransSettingId::kJobsListTab))
                            : kAllView;
  HighlightViewRow(start);
  // Must be set before the find-all command below, because the search takes its status from
  // currentCommand.
  currentCommand = start;
  InsertToolbar();
  if (CPane* scroll = GetPane(kSidebarItem, 0); scroll && strip) {
    strip->Place(strip->hLocation, scroll->vLocation + scroll->height, true);
    strip->vSizing = sizeFIXEDBOTTOM;
  }
  gJobsList = this;
  DoCommand(kFindAllCommand);
  // The sidebar's highlighted view took the keyboard: the list is where commands go.
  if (pane && pane->list) pane->list->BecomeGopher();
}

void CJobList::Dispose() {
  // Cleared only when it points at this window, and before the base class disposes of the object.
  if (gJobsList == this) gJobsList = nullptr;
  CTabbedFileList::Dispose();
}

void CJobList::PerformTabSearch(CSelection* sel) {
  // The costing setting is tested again at each search, so a status view left current after it is
  // turned off shows all jobs.
  const uint16_t status = DocSettings().extendedJobCosting ? StatusOfView(currentCommand) : 0;
  if (status == 0) sel->AllRecords();
  else sel->Search(kSearchNew, CJob::kStatus, kRelEqual, int(status));
  ApplyCurrentFilter(sel);
}

void CJobList::SwitchView(int32_t command) {
  CancelSearch();
  if (!DocSettings().extendedJobCosting) command = kAllView;
  HighlightViewRow(command);
  currentCommand = command;
  // Stores the view actually shown: with costing off the command has become kAllView, so index 3
  // is written whatever was asked for.
  WriteTransSetting(tTransSettingId::kJobsListTab, IndexOfView(command));
  BuildFilterPopup();
  RunView();
}

void CJobList::DoCommand(int32_t command) {
  if (IsView(command)) {
    SwitchView(command);
    return;
  }
  switch (command) {
    case kFindAllCommand:
    case kRefreshCommand:
      RunView();
      return;
    case kNewCommand:
      CancelSearch();
      if (!Allowed(kNewJobPrivilege, true)) return;
      // Zeroing the length byte empties the Pascal string, so no earlier job's code is left in it
      // when the new one is added.
      gNewestJob[0] = 0;
      AddRecord();
      return;
    case kDuplicateCommand:
      CancelSearch();
      gNewestJob[0] = 0;
      DuplicateRec();
      return;
    case kDeleteCommand:
      CancelSearch();
      if (!Allowed(kDeleteJobPrivilege, true)) return;
      DeleteHighlight(kDeleteKind);
      return;
    case kExportCommand:
    case kPrintFormsCommand:
      // The export of jobs and the form printing window are not there yet: dim.
      return;
    default:
      break;
  }
  CTabbedFileList::DoCommand(command);
}

void CJobList::UpdateMenus() {
  CTabbedFileList::UpdateMenus();
  const int32_t highlighted = pane && pane->list ? pane->list->Highlight().PopCount() : 0;
  Str255 noun;
  StdToP("Job", noun);
  AdjustEditMenu(noun, highlighted != 1);
  if (!gBartender) return;
  // Done after the base class has set up the menus, so these two stay dimmed whatever it enabled.
  gBartender->DisableCmd(kExportCommand);
  gBartender->DisableCmd(kPrintFormsCommand);
}

void CJobList::ModifyHighlight() {
  // Cleared first, so that a true value afterwards can only come from this modification.
  gDickedWithStatus = false;
  CTabbedFileList::ModifyHighlight();
  // A modal window may have moved the job to another view; a modeless one refreshes on save.
  if (gDickedWithStatus) DoCommand(kRefreshCommand);
}

void CJobList::DeleteHighlight(int16_t) {
  if (!selection || !pane || !pane->list) return;
  SingleUser single;
  CRecordList* list = pane->list;
  // Works on a copy, so narrowing it to the highlighted rows leaves the window's own selection
  // whole.
  auto* doomed = static_cast<CSelection*>(selection->Copy());
  CSet* rows = list->Highlight().Copy();
  doomed->UseSubset(rows);
  rows->Dispose();
  // Counted before open records are dropped, so they show up as refused. With 5 highlighted, 1
  // open and 1 not deletable, ConfirmDelete is given 2 refused and 3 deletable.
  const int32_t highlighted = doomed->RecordsInSelection();
  RemoveOpenRecordsFromSelection(doomed);
  std::vector<uint32_t> deletable;
  auto* job = new CJob;
  job->IRecord(doomed);
  for (doomed->FirstRecord(); !doomed->EndSelection(); doomed->NextRecord()) {
    job->Read();
    // Sequence numbers outlast this selection, which is disposed before the deletion starts.
    if (job->IsDeletable()) deletable.push_back(doomed->SequenceNumber());
  }
  job->Dispose();
  doomed->Dispose();
  if (!ConfirmDelete(kDeleteKind, highlighted - int32_t(deletable.size()), int32_t(deletable.size()))) return;
  if (DeleteJobs(deletable) > 0) NotifyFilesChanged({kJobSheetFile});
  list->SelectNone();
  DoCommand(kRefreshCommand);
}

int32_t DeleteJobs(const std::vector<uint32_t>& sequences) {
  int32_t deleted = 0;
  StSessionTransaction operation(kDeleteJobsKind);
  for (uint32_t sequence : sequences) {
    CJob* job = ReadJob(sequence);
    if (!job) continue;
    // The checks are made on the freshly read job, since it may have changed while the
    // confirmation was showing. A refusal skips this job only, and the rest still go.
    if (job->IsBusy()) {
      SimpleAlert("Record cannot be deleted", "Code is in use on an open entry screen");
    } else if (job->IsDeletable()) {
      bool jobRefused = false;
      if (DeleteJobWithEntries(job, &jobRefused)) ++deleted;
      else if (jobRefused) SimpleAlert("Delete Failed", "The record is in use.");
      else SimpleAlert("Could not delete job sheet entries", "They are in use by other users.");
    }
    DisposeJob(job);
  }
  return deleted;
}

CJobList* OpenJobsList() {
  if (gJobsList) {
    if (gJobsList->window) gJobsList->window->Select();
    return gJobsList;
  }
  CSelection* jobs = CSelection::New(kJobFile, "jobs");
  jobs->AllRecords();
  auto* record = new CJob;
  record->IRecord(jobs);
  auto* made = new CJobList;
  if (!made->IFileList(CJobList::kForm, CJobList::kColumnSet, jobs, CJobList::kEntryForm, CJobList::kEntryClass,
                       record))
    return nullptr;
  if (made->window) made->window->Select();
  return made;
}

void InstallJobList() {
  RegisterClassMaker(CJobListPane::kClass, [] { return static_cast<CObject*>(new CJobListPane); });
  RegisterListWindow(CJobList::kCommand, tListWindow::kJobs, [](int32_t) -> ListWindow* {
    // The privilege is tested here and not in OpenJobsList, so any other caller of that function
    // must do its own test.
    if (!Allowed(84, true)) return nullptr;
    return OpenJobsList();
  });
}
