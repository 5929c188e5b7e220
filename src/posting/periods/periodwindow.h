// The period maintenance window (Lists > Period Maintenance..., command 12501): the strip of
// the document's periods, one box each, and what may be done to the period picked in it:
// close it with the open periods before it, lock or unlock, change its end date, purge the
// closed periods up to it, show its unposted transactions. Opening a new period asks its end
// date (and a new year's name) in the small new-period dialog, which every road that opens a
// period by hand shows. The period arithmetic and the changes themselves are the data
// model's (periods.h, periodops.h); each change is one journalled operation of its own, so
// nothing the window did is lost to a crash while it stays open.
#pragma once

#include <cstdint>

#include "foundation/core/dates.h"
#include "framework/core/chore.h"
#include "framework/forms/form.h"
#include "framework/views/panorama.h"
#include "model/document/perdata.h"

class CPeriodMaintForm;

// The strip: a box for each of the last 91 periods, the current one at the right end and
// each earlier one a 16-pixel slot further left. Grey slots hold no period; purged periods
// are white, closed ones red, open ones green and locked ones white with a green cross.
// Short names stand upwards above the boxes, the years' names in bands below them.
class CPeriodPane : public CPanorama {
 public:
  static constexpr int16_t kSlotWidth = 16;
  static constexpr int16_t kStripWidth = 1504;
  static constexpr int16_t kStripHeight = 66;

  void IPeriodPane(class CScrollPane* scroll, CPeriodMaintForm* owner);
  void IPanorama(CView* enclosure, CBureaucrat* supervisor, int16_t width, int16_t height,
                 int32_t hLocation, int32_t vLocation, uint8_t hSizing, uint8_t vSizing) override;
  void Dispose() override;
  void Draw(const LongRect& area) override;
  void DoClick(const LongPoint& point, CMachineEvent* event) override;

  // The period whose box covers the strip's point (not after the current period), 0 when none.
  tPeriod PeriodAt(const LongPoint& point) const;
  // The period's box in strip coordinates; empty for a period outside the strip.
  LongRect BoxOf(tPeriod p) const;
  // Shows the strip's right end, where the current period is.
  void ScrollToCurrent();

  tPeriod selected = 0;  // 0: none

 private:
  void DrawBox(int16_t slot, tPeriod p);
  void DrawYearBands();
  CPeriodMaintForm* owner_ = nullptr;
};

class CPeriodMaintForm : public CForm {
 public:
  static constexpr int16_t kForm = 6340;
  static constexpr int16_t kDoneItem = 1, kCloseItem = 2, kOpenItem = 3, kStripItem = 5,
                           kNameItem = 6, kCountItem = 7, kOpenedItem = 8, kClosedItem = 9,
                           kPurgedItem = 10, kEndDateItem = 12, kPurgeItem = 13, kLockItem = 18,
                           kAutoLockItem = 26, kReopenItem = 27, kWhyItem = 29,
                           kChangeEndItem = 30, kUnpostedItem = 31;
  static constexpr int16_t kCommand = 12501;

  void Setup(CObject* data) override;
  void Dispose() override;
  void Dawdle(int32_t& sleep) override;
  void ItemHit(int16_t item) override;
  bool ExitTextField(int16_t item) override;
  // The legend's boxes, and a placeholder for the strip.
  CPane* InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) override;
  // Builds the strip's scroll pane in item 5's place: a horizontal scroller only.
  class CScrollPane* GetScrollPane(int16_t item);

  // Shows period p's names, dates and counts and what may be done to it.
  void DisplayPeriod(tPeriod p);
  // Whether the selection may leave the period shown: not while its end date field holds
  // something that is no date.
  bool MayLeavePeriod();
  // Clears the history of every period slot from the oldest up to p (support mode).
  void ObliterateHistory(tPeriod p);

  CPeriodPane* pane = nullptr;
  bool godMode = false;
  bool singleUserRefused = false;  // the window is then read-only
  bool singleUser = false;         // this window entered single-user mode
  uint32_t lastTipTicks = 0;

 private:
  bool Writable();
  void ClosePeriods(tPeriod p);
  void OpenNewPeriod();
  void PurgeUpTo(tPeriod p);
  void LockUpTo(tPeriod p);
  void ShowUnposted(tPeriod p);
  // Takes the date typed in item 12 as p's end when it falls between the neighbours' ends;
  // otherwise beeps and shows the stored end again.
  void TakeEndDate(tPeriod p);
  void TablesChanged();
};

// Shows the transactions list on a selection of transactions once the period window that
// asked for it has gone.
class CShowUnpostedChore : public CChore {
 public:
  // Takes the selection over.
  void IShowUnpostedChore(class CSelection* unposted);
  void Dispose() override;
  void Perform(int32_t& sleep) override;

  class CSelection* selection = nullptr;
};

// The new-period dialog: the proposed end date and, when the period begins a financial year,
// the year's name (at most 9 characters). Alert parameter ^0 names the period.
struct tNewPeriodBlock {
  tDate endDate = 0;
  unsigned char yearName[10] = {};  // a P-string; empty: no year begins
};

class CNewPeriodForm : public CForm {
 public:
  static constexpr int16_t kForm = 11184;
  static constexpr int16_t kOKItem = 1, kCancelItem = 2, kPromptItem = 3, kEndLabelItem = 4,
                           kEndDateItem = 5, kYearLabelItem = 6, kYearNameItem = 7;
  static constexpr int16_t kShortWidth = 524, kShortHeight = 159;

  // The block is the caller's; an accepted form has written it.
  explicit CNewPeriodForm(tNewPeriodBlock* block) : block_(block) {}
  void Before(CObject* data) override;
  void After() override;
  void ItemHit(int16_t item) override;

 private:
  tNewPeriodBlock* block_;
  Str255 periodName_ = {0};
};

// Asks for a new period's end date and year name with the dialog; false when cancelled.
// Without a user interface the proposal is taken as it stands.
bool AskNewPeriod(tDate& endDate, StringPtr yearName);

// Registers command 12501's window and the model's new-period question.
void InstallPeriodWindow();
