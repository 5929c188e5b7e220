// The models of the two modal windows over a journal's list of top-level operations: the
// restore window, shown when a document is opened and a journal of its last session is
// found, and the rollback window of the Revert command. Each keeps the scan list, the list
// pane's rows, texts and selection, and the state of its buttons, and turns the user's
// clicks into the decision the journal acts on. The windows themselves are run through a
// backend; the default one is headless and plays a script of clicks, so that tests and
// runs without a window toolkit decide predictably.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct tSessionScanPB;

// How a modal window ended.
enum class FormOutcome : uint8_t {
  kAccepted,
  kCancelled,  // closed as cancelled (HitCancel)
  kClosed,     // closed any other way without accepting
};

// The list pane over a scan list: one row per operation, in journal order.
class CSessionList {
 public:
  // With the user column set before the call, three columns; otherwise two.
  void ISessionList(const tSessionScanPB* pb, int16_t item);
  std::string GetText(int32_t row, int16_t column) const;
  int16_t ColumnCount() const { return userColumn ? 3 : 2; }
  int16_t ColumnWidth(int16_t column) const;
  int32_t Rows() const { return rows; }
  int16_t LineHeight() const { return 16; }
  int16_t Item() const { return item; }

  // The selection: a set of row numbers.
  bool IsSelected(int32_t row) const;
  void SetSelected(int32_t row, bool selected);
  void SelectAll();
  void SelectNone();
  int32_t SelectedCount() const;
  int32_t LastSelected() const;  // -1 with none
  int32_t FirstSelected() const;

  bool userColumn = false;
  uint16_t selectionMode = 0;

 private:
  const tSessionScanPB* pb = nullptr;
  int16_t item = 0;
  int32_t rows = 0;
  std::vector<bool> selected;
};

// The restore window: item 2 the list, item 4 the restore button (accepting), item 8
// discard (cancelling).
class CSessionForm {
 public:
  enum : int16_t { kListItem = 2, kRestoreItem = 4, kDiscardItem = 8 };
  void Before(const tSessionScanPB* pb);
  void ItemHit(int16_t item);
  void Close() { Finish(FormOutcome::kClosed); }
  bool ItemEnabled(int16_t item) const { return item != kRestoreItem || restoreEnabled; }
  bool Done() const { return done; }
  FormOutcome Outcome() const { return outcome; }
  const CSessionList& List() const { return list; }

 private:
  void Finish(FormOutcome how);
  CSessionList list;
  bool restoreEnabled = true;
  bool done = false;
  FormOutcome outcome = FormOutcome::kClosed;
};

// The rollback window: item 1 the list, item 3 roll back (accepting), item 5 revert all.
// The selected rows are the operations kept; the rows after them are rolled back.
class CRollbackForm {
 public:
  enum : int16_t { kListItem = 1, kRollbackItem = 3, kRevertAllItem = 5 };
  enum : uint16_t { kMultipleSelection = 0xA000 };
  void Before(tSessionScanPB* pb);
  // A click in the list leaves the rows given selected; the window then adjusts them.
  void ClickList(const std::vector<int32_t>& rows);
  void ItemHit(int16_t item);
  void Cancel() { Finish(FormOutcome::kCancelled); }
  // Sets the scan list's count to the operations kept.
  void After();
  bool ItemEnabled(int16_t item) const { return item != kRollbackItem || rollbackEnabled; }
  bool Done() const { return done; }
  FormOutcome Outcome() const { return outcome; }
  const CSessionList& List() const { return list; }

 private:
  void Finish(FormOutcome how);
  tSessionScanPB* pb = nullptr;
  CSessionList list;
  bool rollbackEnabled = false;
  bool revertAll = false;
  bool done = false;
  FormOutcome outcome = FormOutcome::kClosed;
};

class JournalWindowBackend {
 public:
  virtual ~JournalWindowBackend() = default;
  // Each runs its window, already through Before, until it is done.
  virtual void RunRestore(CSessionForm& form) = 0;
  virtual void RunRollback(CRollbackForm& form) = 0;
};

// The backend in use; never null. Setting null restores the headless backend.
JournalWindowBackend& CurrentJournalWindowBackend();
void SetJournalWindowBackend(JournalWindowBackend* backend);

// Shows the window over the list and answers how it ended; an accepted rollback window has
// set the list's count to the operations kept (0 for revert all).
FormOutcome RunSessionForm(const tSessionScanPB* pb);
FormOutcome RunRollbackForm(tSessionScanPB* pb);

// The headless backend: each window shown takes the next script of steps queued for its
// kind. With no script the restore window is accepted and the rollback window cancelled;
// a window still open when its steps run out is closed.
class HeadlessJournalWindows : public JournalWindowBackend {
 public:
  struct Step {
    enum What : uint8_t { kHit, kSelectRows, kClose, kCancel } what;
    int16_t item = 0;
    std::vector<int32_t> rows;
  };
  // What a window looked like when it came up and when it closed.
  struct Shown {
    bool rollback = false;
    std::vector<std::vector<std::string>> texts;  // row by row, column by column
    bool acceptEnabledAtStart = false;
    bool acceptEnabledAtEnd = false;
    std::vector<int32_t> selectedAtEnd;
  };

  static HeadlessJournalWindows& Instance();
  void RunRestore(CSessionForm& form) override;
  void RunRollback(CRollbackForm& form) override;

  void QueueRestore(std::vector<Step> steps);
  void QueueRollback(std::vector<Step> steps);
  const std::vector<Shown>& ShownWindows() const { return shown_; }
  void Reset();

 private:
  std::vector<std::vector<Step>> restoreScripts_;
  std::vector<std::vector<Step>> rollbackScripts_;
  std::vector<Shown> shown_;
};
