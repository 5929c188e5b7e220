// The period maintenance window: what the selected period shows and allows, and each of its
// actions as one journalled operation. The window holds no database transaction across its
// life, so a close, lock or purge done in it is on disk as soon as it is done.
#include "posting/periods/periodwindow.h"

#include <string>
#include <vector>

#include "app/document/sessionstate.h"
#include "app/shell/appcommands.h"
#include "app/shell/changenotify.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "framework/core/application.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/views/window.h"
#include "lists/listwindows.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/ledgers/periodmenus.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "posting/periods/periodstrip.h"
#include "schema/schema.h"

namespace {

// Both places here that begin a session transaction, JournalledPeriodChange and ClosePeriods, pass
// this same number.
constexpr int16_t kPeriodSession = 19;
constexpr int16_t kTransactionsListCommand = 2007;
constexpr int16_t kUnpostedTab = 5930;
constexpr uint32_t kTipTicks = 60;
constexpr uint16_t kSystemBK = TwoLetterCode("BK");
constexpr int16_t kAccountNotBankFlag = 1;  // a BK account that reconciles as no bank
// These bounds must stay in step with kLegendStates: InstallListPane subtracts kLegendFirst from
// the item number and uses the result as the array index, so item 21 gives index 2, the closed
// box.
constexpr int16_t kLegendFirst = 19, kLegendLast = 22;
// The trailing space is needed, since PurgeUpTo sets these words directly before "that will not be
// purged".
constexpr const char* kPriorWords = "in or prior to the selected period ";

// The legend's boxes, in item order.
constexpr tPeriodState kLegendStates[] = {tPeriodState::kOpen, tPeriodState::kLocked,
                                          tPeriodState::kClosed, tPeriodState::kPurged};

// One box of the legend beside its name.
class CPeriodSwatch : public CPane {
 public:
  // The pane takes its size and place from the template's rectangle, and the state is kept for
  // Draw, which has no other source for it.
  void ISwatch(CView* enclosure, CBureaucrat* supervisor, const tTemplate& entry, tPeriodState shown) {
    const LongRect& r = entry.rect;
    IPane(enclosure, supervisor, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
          entry.hSizing, entry.vSizing);
    state = shown;
  }
  void Draw(const LongRect&) override {
    // The box is 14 by 14 from the frame's top left corner, whatever size the template gave the
    // pane.
    LongRect box{frame.top, frame.left, frame.top + 14, frame.left + 14};
    DrawPeriodBox(*this, box, state, false);
  }
  tPeriodState state = tPeriodState::kOpen;
};

// A transactions selection of the open document, searched afresh by each count.
class TransactionCounter {
 public:
  // The counter owns its selection from construction to destruction. Copying is barred because two
  // counters would dispose of the same selection.
  TransactionCounter() : selection_(CSelection::New(kTransactionFile, "periods")) {}
  ~TransactionCounter() { selection_->Dispose(); }
  TransactionCounter(const TransactionCounter&) = delete;
  TransactionCounter& operator=(const TransactionCounter&) = delete;

  // Transactions of period p (or of p and before), narrowed to a text field's pattern.
  int32_t Count(tPeriod p, bool upTo, int16_t field = 0, const char* pattern = nullptr) {
    // Each count begins with a new search, so nothing is left over from the count before and the
    // calls may come in any order.
    selection_->Search(kSearchNew, kTransPeriod, upTo ? kRelLessEqual : kRelEqual, int(p));
    // Field 0 means the period alone decides, and the pattern, null by default, is then not read.
    if (field != 0) {
      Str255 text;
      StdToP(pattern, text);
      selection_->Search(kSearchNarrow, field, kRelEqual, text);
    }
    return selection_->RecordsInSelection();
  }
  // The tax cycle is compared as a number, which Count cannot do because it narrows by text only.
  // A cycle of 0 is what PurgeUpTo reports as not processed for tax.
  int32_t CountUntaxed(tPeriod p) {
    selection_->Search(kSearchNew, kTransPeriod, kRelLessEqual, int(p));
    selection_->Search(kSearchNarrow, kTransTaxCycle, kRelEqual, 0);
    return selection_->RecordsInSelection();
  }
  // Hands the selection over: the unposted transactions up to p.
  CSelection* TakeUnposted(tPeriod p) {
    Count(p, true, kTransStatus, "U");
    // The caller becomes the owner of the searched selection. A new one takes its place at once,
    // so the destructor disposes of the replacement and the counter can still be used.
    CSelection* taken = selection_;
    selection_ = CSelection::New(kTransactionFile, "periods");
    return taken;
  }

 private:
  CSelection* selection_;
};

// Detail lines up to p of the bank accounts (System BK, account flag 1 clear) that no
// statement has reconciled.
int32_t CountUnreconciledBankLines(tPeriod p) {
  CSelection* accounts = CSelection::New(kAccountFile, "banks");
  accounts->Search(kSearchNew, CAccount::kSystem, kRelEqual, int(kSystemBK));
  std::vector<std::string> codes;
  for (accounts->FirstRecord(); !accounts->EndSelection(); accounts->NextRecord()) {
    int16_t flags = 0;
    accounts->FetchField(CAccount::kFlags, &flags, sizeof flags);
    // A set flag leaves the account out, so only those with the bit clear give a code to the
    // second pass.
    if (flags & kAccountNotBankFlag) continue;
    Str255 code;
    accounts->FetchField(CAccount::kCode, code, sizeof code);
    codes.push_back(PToStd(code));
  }
  accounts->Dispose();
  int32_t count = 0;
  CSelection* lines = CSelection::New(kDetailFile, "banklines");
  for (const std::string& code : codes) {
    Str255 pattern;
    // Detail lines are matched on the account code followed by a hyphen, so code 1000 searches for
    // "1000-@". The hyphen keeps account 1000 from also taking in lines of an account 10005.
    StdToP(code + "-@", pattern);
    lines->Search(kSearchNew, CDetail::kAccount, kRelEqual, pattern);
    lines->Search(kSearchNarrow, CDetail::kPeriod, kRelLessEqual, int(p));
    // A statement number of 0 or below counts as not reconciled.
    lines->Search(kSearchNarrow, CDetail::kStatement, kRelLessEqual, int32_t(0));
    count += lines->RecordsInSelection();
  }
  lines->Dispose();
  return count;
}

// A stored date of 0 stands for an event that has not happened, so it must be caught before the
// formatter would try to write it as a date.
std::string DateOrNever(tDate date) {
  if (date == 0) return "Never";
  Str255 text;
  NumberFormatter().DtoP(date, text);
  return PToStd(text);
}

// One change of the periods block, journalled as an operation of its own.
template <typename Change>
void JournalledPeriodChange(const Change& change) {
  RecordQueries& records = Records();
  const int32_t session = records.BeginSessionTransaction(kPeriodSession);
  change(*gPeriods.Data());
  records.JournalPeriods();
  records.EndSessionTransaction(session);
}

// Whether the date may end period p: after the end of the period before it and before the
// end of the one after it, as finding a date's period reads the ends in order.
bool EndDateFits(tPeriod p, tDate date) {
  const int16_t slot = gPeriods.PerToBalIndex(p);
  // A period without a slot in the balance table has no neighbours to compare with, and no date at
  // all is no end, so both are refused before the arrays are read.
  if (date == 0 || slot < 0 || slot >= kBalanceSlots) return false;
  const tPerData& data = *gPeriods.Data();
  // The first slot has no earlier neighbour and the current slot no later one. Such a side gets 0,
  // which sets no bound, as does a neighbour whose stored end is 0.
  const tDate before = slot > 0 ? tDate(data.EndDates[slot - 1]) : 0;
  const tDate after = slot < kCurrentBalanceSlot ? tDate(data.EndDates[slot + 1]) : 0;
  // Both comparisons are strict, so no two neighbours can share an end. With neighbours ending on
  // 31 January and 31 March, 1 February to 30 March are accepted.
  return (before == 0 || date > before) && (after == 0 || date < after);
}

}  // namespace

// ---- the window ----

CScrollPane* CPeriodMaintForm::GetScrollPane(int16_t item) {
  CScrollPane* scroll = CForm::GetScrollPane(item);
  // The strip is one row: it scrolls sideways only, by fourteen points a step.
  if (auto* view = scroll->ScrollView()) {
    view->SetHasVerticalScroller(false);
    view->SetHasHorizontalScroller(true);
  }
  scroll->SetSteps(14, 1);
  // Item numbers start at 1 and the items array at 0, so the strip, item 5, is entry 4. The entry
  // is pointed at the scroll pane's enclosure in place of the placeholder InstallListPane put
  // there.
  items[size_t(item - 1)].pane = static_cast<CPane*>(scroll->enclosure);
  return scroll;
}

CPane* CPeriodMaintForm::InstallListPane(const tTemplate& entry, int16_t item, CView* enclosure) {
  if (item >= kLegendFirst && item <= kLegendLast) {
    auto* swatch = new CPeriodSwatch;
    swatch->ISwatch(enclosure, this, entry, kLegendStates[item - kLegendFirst]);
    return swatch;
  }
  // The strip's place until Setup puts its scroll pane there.
  auto* placeholder = new CPane;
  const LongRect& r = entry.rect;
  placeholder->IPane(enclosure, this, int16_t(r.right - r.left), int16_t(r.bottom - r.top), r.left, r.top,
                     entry.hSizing, entry.vSizing);
  return placeholder;
}

void CPeriodMaintForm::Setup(CObject* data) {
  CForm::Setup(data);
  godMode = HaveGodMode();
  // The outcome is kept in two flags: singleUser tells Dispose whether there is a mode to leave,
  // and singleUserRefused makes Writable answer false. Both must be set before the items are
  // enabled further down.
  singleUser = TryEnterSingleUserMode(false, true);
  singleUserRefused = !singleUser;
  CScrollPane* scroll = GetScrollPane(kStripItem);
  pane = new CPeriodPane;
  pane->IPeriodPane(scroll, this);
  // The window opens on the current period, and the selection must be set before DisplayPeriod is
  // given it below.
  pane->selected = gPeriods.CurrentPeriod();
  SetCheck(kAutoLockItem, gPeriods.Data()->AutoLock != 0);
  SetItemVisibility(kReopenItem, godMode);
  if (singleUserRefused) DisableItem(kAutoLockItem);
  SetItemEnable(kOpenItem, Writable());
  DisplayPeriod(pane->selected);
}

void CPeriodMaintForm::Dispose() {
  // Cleared first, because ItemHit, ExitTextField and MayLeavePeriod test it and then do without a
  // selected period.
  pane = nullptr;
  // Single-user mode is left only if this window entered it, and the flag is cleared so that it is
  // not left twice.
  if (singleUser) DoneSingleUserOperation(true);
  singleUser = false;
  // Entry windows' period pop-ups show the periods as they now are.
  RefreshPeriodPopups();
  CForm::Dispose();
}

void CPeriodMaintForm::Dawdle(int32_t& sleep) {
  CForm::Dawdle(sleep);
  // The tip is repeated while the window stays read-only for want of single-user mode, with at
  // least kTipTicks between two showings.
  if (!singleUserRefused || !TestWaitedTicks(lastTipTicks, kTipTicks)) return;
  lastTipTicks = GetCurrentTicks();
  if (gFormHooks.displayCoachTip)
    gFormHooks.displayCoachTip(GetPane(kStripItem), "You must be the only logged-in user to open or close periods.");
}

// Needs both single-user mode and a user who may write. The actions ask again themselves and do
// not rely on a disabled button.
bool CPeriodMaintForm::Writable() { return !singleUserRefused && !UserIsReadOnly(); }

// Called with 0 when no period is selected: the name, dates and count are then hidden and the
// period's buttons disabled. It is run again after an action, since closing or purging changes
// which buttons apply.
void CPeriodMaintForm::DisplayPeriod(tPeriod p) {
  const bool shown = p != 0;
  for (int16_t item : {kNameItem, kOpenedItem, kClosedItem, kPurgedItem}) SetItemVisibility(item, shown);
  const bool writable = Writable();
  Str255 text;
  gPeriods.LongName(p, text);
  SetTextString(kNameItem, text);
  SetTextCString(kOpenedItem, DateOrNever(gPeriods.ROpenedDate(p)).c_str());
  SetTextCString(kClosedItem, DateOrNever(gPeriods.RClosedDate(p)).c_str());
  SetTextCString(kPurgedItem, DateOrNever(gPeriods.RPurgedDate(p)).c_str());
  if (shown) {
    SetDate(kEndDateItem, int32_t(gPeriods.REndDate(p)));
  } else {
    SetTextCString(kEndDateItem, "");
  }
  // The date starts out disabled for each period shown and is opened by the change button.
  // ExitTextField relies on this: a disabled field is merely showing the stored end and is not
  // taken.
  DisableItem(kEndDateItem);
  // Changing an end date writes the document: not for a reader.
  SetItemEnable(kChangeEndItem, shown && gPeriods.GoodPeriod(p) && writable);

  // Three counts are needed because closing reaches back: unposted work in p itself is told beside
  // the total, while unposted work in p or any period before it stops the close.
  int32_t inPeriod = 0, unpostedIn = 0, unpostedUpTo = 0;
  if (shown && DocumentIsOpen()) {
    TransactionCounter counter;
    inPeriod = counter.Count(p, false);
    unpostedIn = counter.Count(p, false, kTransStatus, "U@");
    unpostedUpTo = counter.Count(p, true, kTransStatus, "U@");
  }
  const char* plural = inPeriod == 1 ? "" : "s";
  if (unpostedIn > 0)
    SetTextStringF(kCountItem, "%d transaction%s (%d unposted)", int(inPeriod), plural, int(unpostedIn));
  else
    SetTextStringF(kCountItem, "%d transaction%s", int(inPeriod), plural);
  SetItemVisibility(kCountItem, shown);

  const tPeriod current = gPeriods.CurrentPeriod();
  const tPeriod firstOpen = gPeriods.FirstOpen();
  const bool open = shown && gPeriods.PeriodIsOpen(p);
  if (godMode) {
    // Only the period directly before the first open one can be reopened, which keeps the open
    // periods in one unbroken run.
    const bool justBefore = shown && gPeriods.Offset(p, 1) == firstOpen;
    SetItemEnable(kReopenItem, justBefore && !gPeriods.PeriodIsPurged(p) && !UserIsReadOnly());
  }
  // The current period is left out, so closing never uses up the last open period.
  SetItemEnable(kCloseItem, open && unpostedUpTo == 0 && p != current && writable);
  // Unlike Close, this is also offered for the current period, whose unposted transactions can be
  // listed although it cannot be closed.
  SetItemVisibility(kUnpostedItem, unpostedUpTo > 0 && p >= firstOpen);
  // The reason is given only when unposted transactions are what prevents the close. The wording
  // turns on whether p is the first open period, since a later p would close several at once.
  if (open && p != current && unpostedUpTo > 0)
    SetTextCString(kWhyItem, p == firstOpen ? "The selected period cannot be closed because it contains "
                                              "unposted transactions."
                                            : "The selected periods cannot be closed because one or more of "
                                              "them contain unposted transactions.");
  else
    SetTextCString(kWhyItem, "");
  // Purging is for periods already closed, so p must lie before the first open one. The lower
  // bound of 101 also rules out 0, the value for no selection.
  SetItemEnable(kPurgeItem, shown && p >= 101 && p < firstOpen && writable);
  SetItemEnable(kLockItem, open && p != current && writable);
  Str255 title;
  StdToP(shown && gPeriods.PeriodIsLocked(p) ? "Unlock" : "Lock", title);
  ForceButtonName(kLockItem, title);
}

// Matters only while the end date is being edited; otherwise the selection may move at once. A
// value that is no date beeps and holds the selection where it is.
bool CPeriodMaintForm::MayLeavePeriod() {
  CPane* field = GetPane(kEndDateItem);
  if (!pane || pane->selected < 101 || gEditText != field) return true;
  MFormField* typed = EditText(kEndDateItem);
  if (!typed || !typed->HoldsValidValue() || GetDate(kEndDateItem) == 0) {
    platform::Beep();
    return false;
  }
  // Leaving the field takes its date as the period's end.
  if (!typed->ExitField()) return false;
  // If the field stayed the edited one after being left, the next call would test it and leave it
  // a second time.
  if (gEditText == field) gEditText = nullptr;
  return true;
}

bool CPeriodMaintForm::ExitTextField(int16_t item) {
  if (!CForm::ExitTextField(item)) return false;
  // The result of TakeEndDate is not passed on: a date that does not fit is replaced by the stored
  // end and the field is still left.
  if (item == kEndDateItem && pane && GetPane(kEndDateItem)->IsEnabled()) TakeEndDate(pane->selected);
  return true;
}

void CPeriodMaintForm::TakeEndDate(tPeriod p) {
  if (p == 0 || !Writable()) return;
  const tDate typed = tDate(GetDate(kEndDateItem));
  // An unchanged date stops here, so just passing through the field journals nothing.
  if (typed == gPeriods.REndDate(p)) return;
  // A date out of order is refused before anything is written, and the field goes back to the
  // stored end so that it does not show a date the period lacks.
  if (!EndDateFits(p, typed)) {
    platform::Beep();
    SetDate(kEndDateItem, int32_t(gPeriods.REndDate(p)));
    return;
  }
  JournalledPeriodChange([&](tPerData&) { gPeriods.WEndDate(p, typed); });
}

void CPeriodMaintForm::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  const tPeriod p = pane ? pane->selected : 0;
  switch (item) {
    case kCloseItem:
      ClosePeriods(p);
      break;
    case kOpenItem:
      OpenNewPeriod();
      break;
    case kEndDateItem:
      break;  // taken when the field is left: a date half typed is no end date
    case kPurgeItem:
      PurgeUpTo(p);
      break;
    case kLockItem:
      LockUpTo(p);
      break;
    case kAutoLockItem: {
      const bool on = IsSet(kAutoLockItem);
      JournalledPeriodChange([on](tPerData& data) { data.AutoLock = on ? 1 : 0; });
      break;
    }
    case kReopenItem:
      if (ReopenPeriod(p)) {
        DisplayPeriod(p);
        pane->Refresh();
      }
      break;
    case kChangeEndItem:
      EnableItem(kEndDateItem);
      GoToField(kEndDateItem);
      break;
    case kUnpostedItem:
      ShowUnposted(p);
      return;  // the window has gone
    default:
      // Other items bring the Open button back in line with what the user may do at that moment.
      SetItemEnable(kOpenItem, Writable());
      break;
  }
}

void CPeriodMaintForm::ClosePeriods(tPeriod p) {
  const tPeriod first = gPeriods.FirstOpen();
  const tPeriod current = gPeriods.CurrentPeriod();
  if (p == 0 || p < first || p >= current || !Writable()) return;
  // Both ends count: when p is two periods after the first open one, the difference is 2 and three
  // periods are closed.
  const int count = gPeriods.Difference(first, p) + 1;
  std::string question = "Are you sure you want to close the selected period.";
  if (p != first) question = "Are you sure you want to close the " + std::to_string(count) + " selected periods.";
  SetAlertParams();
  if (!YesNoAlert(question.c_str(), "Closed periods cannot have any more transactions posted into them.", nullptr,
                  p == first ? "Close Period" : "Close Periods", "Cancel"))
    return;
  // All the periods asked for close together, or none does.
  RecordQueries& records = Records();
  const int32_t session = records.BeginSessionTransaction(kPeriodSession);
  // FirstOpen is read afresh on each pass because closing a period moves it on, and that is what
  // brings the loop to its end. It also stops before the current period, or as soon as ClosePeriod
  // returns false.
  while (gPeriods.FirstOpen() <= p && gPeriods.FirstOpen() < current && ClosePeriod(gPeriods.FirstOpen())) {
  }
  records.EndSessionTransaction(session);
  DisplayPeriod(p);
  pane->Refresh();
}

void CPeriodMaintForm::OpenNewPeriod() {
  if (!Writable()) {
    SimpleAlert("Can't open period right now", "You don't have exclusive write access to the database");
    return;
  }
  if (!CanOpenNewPeriod()) {
    SimpleAlert("Please close oldest periods first",
                "You have the maximum of 90 open periods. You need to close the oldest periods before you can "
                "open a new period");
    return;
  }
  // A false result leaves the selection and the strip as they were.
  if (!OpenPeriod(kOpenAsk)) return;
  // The current period is read again after opening, so the selection, the details and the strip's
  // scroll position move to it together.
  pane->selected = gPeriods.CurrentPeriod();
  DisplayPeriod(pane->selected);
  pane->ScrollToCurrent();
  pane->Refresh();
  TablesChanged();
}

void CPeriodMaintForm::PurgeUpTo(tPeriod p) {
  // Only closed periods may be purged, so p must come before the first open one; 0 falls under the
  // lower bound.
  if (p < 101 || p >= gPeriods.FirstOpen() || !Writable()) return;
  int32_t incomplete = 0, untaxed = 0;
  {
    TransactionCounter counter;
    // A transaction has one type, so the two counts cannot overlap and may be added.
    incomplete = counter.Count(p, true, kTransType, "CII") + counter.Count(p, true, kTransType, "DII");
    untaxed = counter.CountUntaxed(p);
  }
  const int32_t unreconciled = CountUnreconciledBankLines(p);
  // Without document globals tax is taken to be in use, so the tax warning is shown rather than
  // dropped.
  const bool usesTax = !(gDocGlobals && gDocGlobals->gstProcessingSuppressed);
  // Only the counts that are not 0 are told, the first of them saying where.
  std::string lines[3];
  bool placed = false;
  // Gives the location words on its first call and an empty string afterwards, so it may be called
  // only for a line that will be shown. If only the second and third counts are above 0, the tax
  // line carries the words.
  auto where = [&placed] {
    const char* words = placed ? "" : kPriorWords;
    placed = true;
    return words;
  };
  Str255 text;
  if (incomplete != 0) {
    psprintf(text, "\rThere are %d incomplete invoices %sthat will not be purged.", int(incomplete), where());
    lines[0] = PToStd(text);
  }
  if (untaxed != 0 && usesTax) {
    Str255 taxName;
    GetLocaleVar(22, taxName);
    const char* words = where();
    psprintf(text, "\rThere are %d transactions not processed for %#s %sthat will not be purged.", int(untaxed),
             taxName, words);
    lines[1] = PToStd(text);
  }
  if (unreconciled != 0) {
    psprintf(text, "\rThere are up to %d unreconciled cash transactions %sthat will not be purged.",
             int(unreconciled), where());
    lines[2] = PToStd(text);
  }
  gPeriods.LongName(p, text);
  // Parameters 0 to 2 are the warning lines, blank where a count was 0, and 3 is the period's
  // name. The text buffer can be used again for the name because each line was copied out of it
  // first.
  SetAlertParams(lines[0], lines[1], lines[2], PToStd(text));
  if (!YesNoAlert("Are you sure you want to purge transactions up to and including ^3?", "^0^1^2", nullptr, "Purge",
                  "Cancel"))
    return;
  // Lets the window redraw before the purge starts, now that the alert has gone.
  if (window) window->Update();
  PurgePeriod(p);
  DisplayPeriod(p);
  pane->Refresh();
  TablesChanged();
}

void CPeriodMaintForm::LockUpTo(tPeriod p) {
  if (!gPeriods.PeriodIsOpen(p) || p == gPeriods.CurrentPeriod() || !Writable()) return;
  // Locking p locks every open period up to it; unlocking p unlocks it and every later one.
  const int16_t k = gPeriods.PeriodIsLocked(p) ? 1 : 0;
  // A signed step for the locked count. With none locked and p the first open period it is 0 - 0 +
  // 1 = 1. With the last locked period two after p, unlocking gives -2 - 1 = -3: p and the two
  // after it.
  int16_t more;
  if (gPeriods.Data()->LockedCount == 0)
    more = int16_t(gPeriods.Difference(gPeriods.FirstOpen(), p) - k + 1);
  else
    more = int16_t(gPeriods.Difference(gPeriods.LastLocked(), p) - k);
  AdvanceLockedPeriodCount(more);
  pane->Refresh();
  Str255 title;
  StdToP(gPeriods.PeriodIsLocked(p) ? "Unlock" : "Lock", title);
  ForceButtonName(kLockItem, title);
}

// The period window is modal, so the list is not opened from here. The selection goes to a chore,
// which is queued before the window cancels itself.
void CPeriodMaintForm::ShowUnposted(tPeriod p) {
  if (!DocumentIsOpen()) return;
  CSelection* unposted = nullptr;
  {
    TransactionCounter counter;
    unposted = counter.TakeUnposted(p);
  }
  // The chore owns the selection from here on. Without an application to run it, disposing of the
  // chore frees the selection as well.
  auto* chore = new CShowUnpostedChore;
  chore->IShowUnpostedChore(unposted);
  if (gApplication)
    gApplication->AssignUrgentChore(chore);
  else
    chore->Dispose();
  HitCancel();
}

void CPeriodMaintForm::ObliterateHistory(tPeriod p) {
  // Slots run from the oldest period upwards, so clearing 0 to last takes in p and all before it.
  // A period without a slot is refused, as the index would fall outside the arrays.
  const int16_t last = gPeriods.PerToBalIndex(p);
  if (last < 0 || last >= kBalanceSlots || !Writable()) return;
  // The slots are cleared in one journalled change. Afterwards a cleared date reads as Never in
  // the window, and a cleared end sets no bound in EndDateFits.
  JournalledPeriodChange([last](tPerData& data) {
    for (int16_t slot = 0; slot <= last; ++slot) {
      data.EndDates[slot] = 0;
      data.OpenedDates[slot] = 0;
      data.ClosedDates[slot] = 0;
      data.PurgedDates[slot] = 0;
    }
  });
  DisplayPeriod(pane->selected);
  pane->Refresh();
}

// Called after opening and purging; closing and locking do not call it.
void CPeriodMaintForm::TablesChanged() { NotifyFilesChanged({kTransactionFile}); }

// ---- the transactions list on the unposted transactions ----

void CShowUnpostedChore::IShowUnpostedChore(CSelection* unposted) { selection = unposted; }

// Frees the selection whether or not Perform ran, and clears the pointer so that it is not freed
// twice.
void CShowUnpostedChore::Dispose() {
  if (selection) selection->Dispose();
  selection = nullptr;
  CChore::Dispose();
}

void CShowUnpostedChore::Perform(int32_t&) {
  if (!gApplication || !selection) return;
  // The command brings up the transactions list first, and the lookup after it may still give
  // null, in which case nothing is searched. The selection stays with the chore, which frees it in
  // Dispose.
  gApplication->DoCommand(kTransactionsListCommand);
  if (ListWindow* list = OpenListWindow(kTransactionsListCommand)) list->FindMatchingRecords(kUnpostedTab, selection);
}

// ---- the command ----

void InstallPeriodWindow() {
  // The command answers false when no document is open. Otherwise each run makes a new form, so
  // Setup tries for single-user mode and reads the current period afresh every time.
  CommandMaker maker;
  maker.run = [](int32_t) {
    if (!DocumentIsOpen()) return false;
    return ModalForm(new CPeriodMaintForm, CPeriodMaintForm::kForm, nullptr, nullptr);
  };
  RegisterCommandMaker(CPeriodMaintForm::kCommand, std::move(maker));
  // Gives the model the dialog as its way to ask for a new period's end date and year name, so the
  // model need not know the form.
  gRecordQueryHooks.askNewPeriod = AskNewPeriod;
}
