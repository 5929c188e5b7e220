// Duplicating a sales invoice to many debtors. The copies are one abortable database
// transaction: a crash keeps all of them or none. Each name's copy (its record, lines,
// reference number and schedule) is a nested part of it, so that a copy the document can
// take only in part (a disk running short, a store refused) is taken back whole; the names
// done before it are kept and the user is told how many got their copy.
#include "transactions/list/duplicateform.h"

#include <exception>
#include <stdexcept>
#include <string>

#include "app/document/sessionstate.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/log.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/progress.h"
#include "lists/checks/codechecks.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/search/finddialogs.h"
#include "lists/search/findform.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "transactions/list/transsettings.h"

namespace {

constexpr tDBTransaction kDuplicateKind = 3;
constexpr int32_t kFindCommand = 3007, kSortCommand = 3012, kFindSelectedCommand = 3028;
constexpr int32_t kFindDialogCommand = 3030, kShowAllCommand = 3099;
constexpr uint8_t kFindCommandsDocType = 8;
// Several rows may be highlighted; the window hears of each change while the mouse tracks.
constexpr uint16_t kNamesSelectionMode = CListPane::kSelectable | CListPane::kNotifyWhileTracking;
constexpr int16_t kRealName = 1;
constexpr int16_t kDebtor = 2;
constexpr int64_t kSecondsPerDay = 86400;
// A credit limit of this size or less counts as no limit, so a debtor with limit 0 is not held for
// its balance.
constexpr double kCreditFloor = 0.001;
constexpr int16_t kNameNotFoundBeep = 20;

void SearchText(CSelection* selection, int16_t mode, int16_t field, const std::string& value) {
  Str255 text;
  StdToP(value, text);
  selection->Search(mode, field, kRelEqual, text);
}

std::string Text(ConstStringPtr text) { return PToStd(text); }

// The one name of the code, or null; the record reads it over the selection.
bool FindName(CSelection* selection, CName* name, ConstStringPtr code) {
  // An empty code finds nobody, and no search is made for it. A code shared by several names also
  // counts as not found, because exactly one match is required before the record is read.
  if (code[0] == 0) return false;
  selection->Search(kSearchNew, CName::kCode, kRelEqual, code);
  if (selection->RecordsInSelection() != 1) return false;
  selection->FirstRecord();
  name->Read();
  return name->ReadError() == noErr;
}

// Record objects over selections of their own, disposed with the scope.
template <typename Record>
struct Over {
  // The selection member is declared before the record, so it exists when the body ties the record
  // to it. The destructor goes the other way, record first, since the record works over the
  // selection. Copying is barred because two owners would dispose of the same pair twice.
  explicit Over(int16_t table, const char* what) : selection(CSelection::New(table, what)), record(new Record) {
    record->IRecord(selection);
  }
  ~Over() {
    record->Dispose();
    selection->Dispose();
  }
  Over(const Over&) = delete;
  Over& operator=(const Over&) = delete;
  Record* operator->() const { return record; }
  CSelection* selection;
  Record* record;
};

}  // namespace

bool CDuplicate::IForm(int16_t number, CObject* data, CBureaucrat* owner) {
  // Kept before the base class runs, because Setup and After work from it. Data that is not a
  // selection leaves it null: Setup then names no invoice and After writes no copies.
  given = dynamic_cast<CSelection*>(data);
  return CForm::IForm(number, data, owner);
}

// Narrows the Name table to real names that are debtors, then builds the list over that selection.
// The list shows whatever names holds at the moment, so the later finds change names itself, while
// candidates keeps the full set to go back to.
void CDuplicate::Setup(CObject* data) {
  CForm::Setup(data);
  names = CSelection::New(kNameFile, "debtors");
  names->Search(kSearchNew, CName::kCustomerType, kRelEqual, int(kDebtor));
  names->Search(kSearchNarrow, CName::kKind, kRelEqual, int(kRealName));
  std::string reference;
  if (given && given->RecordsInSelection() > 0) {
    Over<CTransaction> source(kTransactionFile, "source");
    source.selection->UseSelection(given, false);
    source.selection->FirstRecord();
    source->Read();
    Str255 text;
    reference = Text(source->ROurRef(text));
    // After does not rewrite a copy's currency, so with multi-currency on only debtors in the
    // source invoice's currency are offered.
    if (TransOption(tTransSettingId::kMultiCurrency))
      SearchText(names, kSearchNarrow, CName::kCurrency, Text(source->RCurrency(text)));
  }
  // Copied after the last narrowing, so that Show All and Find can never bring in a name that this
  // window ruled out.
  candidates = static_cast<CSelection*>(names->Copy());

  auto* record = new CName;
  record->IRecord(names);
  pane = new CRecList;
  pane->IRecList(this, kColumnSet, names, kList, true, false, true, record);
  if (pane->list) {
    pane->list->SetSelectionMode(kNamesSelectionMode);
    listPane = pane->list;
  }
  SetFieldString(kPrompt, "Each debtor you highlight gets a copy of invoice " + reference +
                              ", as a new unposted invoice with its own reference.");
  // Nothing is highlighted yet; UpdateOK enables the button once a row is.
  DisableItem(kOK);
}

void CDuplicate::Dispose() {
  // Each pointer is cleared as its selection goes, so the null tests in the other methods hold and
  // a second call disposes of nothing twice.
  for (CSelection** owned : {&names, &given, &candidates}) {
    if (*owned) (*owned)->Dispose();
    *owned = nullptr;
  }
  pane = nullptr;
  CForm::Dispose();
}

// The buttons run the same commands as the menu, through DoCommand. OK is worked out again after
// any item, since a click in the list may have changed the highlight.
void CDuplicate::ItemHit(int16_t item) {
  CForm::ItemHit(item);
  switch (item) {
    case kShowAll: DoCommand(kShowAllCommand); break;
    case kFind: DoCommand(kFindCommand); break;
    case kShowHighlighted: DoCommand(kFindSelectedCommand); break;
    default: break;
  }
  UpdateOK();
}

void CDuplicate::UpdateOK() {
  SetItemEnable(kOK, pane && pane->list && pane->list->Highlight().PopCount() > 0);
}

void CDuplicate::DoCommand(int32_t command) {
  switch (command) {
    case kShowAllCommand:
      if (names && candidates) names->UseSelection(candidates, false);
      break;
    case kFindSelectedCommand:
      if (names && pane && pane->list) {
        // The set is a copy of the highlight and is disposed of here, once the selection has been
        // cut down to those rows.
        CSet* rows = pane->list->Highlight().Copy();
        names->UseSubset(rows);
        rows->Dispose();
      }
      break;
    case kFindCommand:
      if (!names || !candidates) return;
      // The find searches the debtors the window may list, not only those shown.
      if (CFindForm::stuffedConstraintSel) CFindForm::stuffedConstraintSel->Dispose();
      CFindForm::stuffedConstraintSel = static_cast<CSelection*>(candidates->Copy());
      // When the find returns false the list is left as it stands, with no scrolling or redrawing.
      if (!Find(names, nullptr)) return;
      break;
    default:
      CForm::DoCommand(command);
      return;
  }
  ShowNames();
}

// Brings the list into line after names has changed underneath it: the list learns its new size
// first, as the scrolling, the status counts and the redraw depend on it. OK comes last, because
// the highlight may differ by then.
void CDuplicate::ShowNames() {
  if (!pane || !pane->list) return;
  pane->list->ChangedListSize();
  pane->DoCommand(CRecList::kContentsChanged);
  pane->list->ScrollTo(LongPoint{0, 0}, true);
  pane->SetStatus(pane->list->Highlight().PopCount(), pane->list->rows);
  pane->list->Refresh();
  UpdateOK();
}

void CDuplicate::UpdateMenus() {
  CForm::UpdateMenus();
  if (!gBartender) return;
  for (int32_t command : {kFindCommand, kShowAllCommand, kSortCommand, kFindSelectedCommand})
    gBartender->EnableCmd(command);
  gBartender->SetCmdString(kFindSelectedCommand, "Find Selected");
  if (kDocumentType & kFindCommandsDocType) gBartender->EnableCmd(kFindDialogCommand);
}

// Can only set the hold, never clear it; an invoice already held returns at once. After therefore
// writes the debtor's own hold state first and calls this next. A debtor that cannot be found
// gives a beep and leaves the invoice as it was.
void CDuplicate::DoHold(CTransaction* trans) {
  if (!TransOption(tTransSettingId::kCreditControl) || trans->RHold()) return;
  Str255 code;
  trans->RDebtorCreditor(code);
  Over<CName> name(kNameFile, "hold");
  if (!FindName(name.selection, name.record, code)) {
    SysBeep(kNameNotFoundBeep);
    return;
  }
  double balance = name->RDTotalBal();
  Over<CTransaction> invoices(kTransactionFile, "unposted invoices");
  SearchText(invoices.selection, kSearchNew, kTransType, "DII");
  SearchText(invoices.selection, kSearchNarrow, kTransStatus, "U@");
  invoices.selection->Search(kSearchNarrow, kTransNameCode, kRelEqual, code);
  // Dates are compared in seconds. With 30 overdue days the threshold is 2,592,000: an invoice due
  // exactly 30 days ago does not count, one due 31 days ago does. The 64-bit arithmetic lets a due
  // date in the future give a plain negative difference.
  const int64_t overdueAfter = int64_t(ReadTransSetting(tTransSettingId::kOverdueDays)) * kSecondsPerDay;
  const int64_t today = int64_t(CurrentDate());
  int32_t overdue = 0;
  for (invoices.selection->FirstRecord(); !invoices.selection->EndSelection(); invoices.selection->NextRecord()) {
    invoices->Read();
    if (today - int64_t(invoices->RDueDate()) > overdueAfter) ++overdue;
    // Only the unpaid part counts: a gross of 300 with 100 paid adds 200.
    balance += invoices->RGross() - invoices->RAmtPaid();
  }
  if (overdue > 0) {
    trans->WHold(true);
    return;
  }
  // The new invoice is not stored yet when After calls this, so the search above cannot have
  // counted it. With a balance of 800, 200 unpaid on unposted invoices and 50 here, the total of
  // 1050 passes a limit of 1000; a total of exactly 1000 would not.
  balance += trans->RGross();
  const double limit = name->RCreditLimit();
  if (limit > kCreditFloor && balance > limit) trans->WHold(true);
}

// One transaction record and one set of lines serve all the copies: each pass rewrites them for
// the next debtor and stores them as new records. Whatever differs between debtors must therefore
// be set again in every pass, or it carries over from the one before.
void CDuplicate::After() {
  made = asked = 0;
  if (!given || given->RecordsInSelection() == 0 || !names || !pane || !pane->list) {
    CForm::After();
    return;
  }
  // The highlighted names, in the list's order.
  auto* chosen = static_cast<CSelection*>(names->Copy());
  CSet* rows = pane->list->Highlight().Copy();
  chosen->UseSubset(rows);
  rows->Dispose();
  asked = chosen->RecordsInSelection();

  Over<CTransaction> trans(kTransactionFile, "duplicates");
  trans.selection->UseSelection(given, false);
  trans.selection->FirstRecord();
  trans->Read();
  const uint32_t sourceSequence = trans.selection->SequenceNumber();
  const tPeriod sourcePeriod = trans->RPeriod();
  // Copies go into the source's period while it is open and unlocked, otherwise into the current
  // one. The transaction date stays the source's either way.
  const tPeriod period = gPeriods.PeriodIsOpen(sourcePeriod) && !gPeriods.PeriodIsLocked(sourcePeriod)
                             ? sourcePeriod
                             : gPeriods.CurrentPeriod();
  const tDate date = trans->RTransDate();
  CSelection* details = CSelection::New(kDetailFile, "duplicates");
  auto* lines = new CSubFile;
  lines->ISubFile(details, kDetailFile);
  lines->ReadSubRecords(sourceSequence);
  // A recurring source hands its schedule on only when it has exactly one.
  Over<CMessage> schedule(kMessageFile, "duplicates");
  schedule.selection->Search(kSearchNew, CMessage::kRef, kRelEqual, int32_t(sourceSequence));
  const bool oneSchedule = schedule.selection->RecordsInSelection() == 1;
  if (oneSchedule) {
    schedule.selection->FirstRecord();
    schedule->Read();
  }
  Over<CName> name(kNameFile, "duplicates");
  name.selection->UseSelection(chosen, true);

  ProgressOpen(0, asked, false);
  bool complete = true;
  {
    StAbortableTransaction whole(kDuplicateKind);
    for (name.selection->FirstRecord(); !name.selection->EndSelection(); name.selection->NextRecord()) {
      if (ShortOfSpace()) {
        complete = false;
        break;
      }
      StAbortableTransaction copy(kDuplicateKind);
      // Failed stores are noticed by this counter moving, so its value is taken before the first
      // write of the copy and compared after the last.
      const uint32_t failures = gTableWriteFailures;
      try {
        name->Read();
        // The lines still hold the system lines added for the previous debtor, or the source's own
        // in the first pass. They go before new ones are added below, or they would pile up from
        // copy to copy.
        RemoveSystemDetailLines(*trans.record, *lines);
        ClearReconciliationFlags(*lines);
        const bool recurring = trans->RRecurring();
        trans->Duplicate();
        Str255 text;
        name->RCode(text);
        trans->WDebtorCreditor(text);
        StdToP("DII", text);
        trans->WType(text);
        name->RAccRec(text);
        trans->WContra(text);
        name->RName(text);
        trans->WLongToFor(text);
        // The number is drawn inside the nested transaction. Without one the copy is given up
        // before anything of it is written.
        if (!NumberService::GetNextReferenceNumberAndIncrement(kDI, text, nullptr)) throw std::runtime_error("no reference");
        trans->WOurRef(text);
        StdToP("U", text);
        trans->WStatus(text);
        trans->WPeriod(period);
        trans->WTransDate(date);
        trans->WEnterDate(CurrentDate());
        // Counted from the source's transaction date by this debtor's terms, not from the day the
        // copy is entered.
        trans->WDueDate(CalcDueDate(date, name->RDebtorTerms()));
        trans->WHold(name->RHold());
        DoHold(trans.record);
        bool refused = false;
        TransAddSystemLines(*trans.record, *lines, nullptr, 0, &refused);
        if (refused) throw std::runtime_error("system lines refused");
        // A recurring source with no schedule, or with two, gives copies that are not marked
        // recurring, as no schedule goes with them.
        trans->WRecurring(recurring && oneSchedule);
        const uint32_t sequence = WriteTransactionAndDetails(*trans.record, *lines);
        if (recurring && oneSchedule) {
          schedule->Duplicate();
          // The schedule points at its invoice by sequence number, which is known only once the
          // invoice has been written.
          schedule->WReference(int32_t(sequence));
          schedule->Write();
        }
        if (gTableWriteFailures != failures) throw std::runtime_error("a store failed");
        copy.Commit();
        ++made;
        ProgressUpdateCount(made);
      } catch (const std::exception& failure) {
        // Takes back this copy alone and ends the loop. If the fourth of ten fails, made stays at
        // 3, the outer commit below keeps those three, and the alert says 3 of 10.
        copy.Abort();
        ConsoleOutput("[ERROR] duplicating to names stopped after %d of %d: %s", int(made), int(asked), failure.what());
        complete = false;
        break;
      }
    }
    // Reached after a break as well, so the finished copies are kept. The block closes here, so
    // the database transaction is over before the alert waits for the user.
    whole.Commit();
  }
  ProgressClose();
  lines->DisposeAll();
  details->Dispose();
  if (!complete) {
    SetAlertParams(std::to_string(made), std::to_string(asked));
    SimpleAlert("Not every debtor got a copy",
                "^0 of the ^1 debtors highlighted got their copy of the invoice: the document could not take more. "
                "Make room on the disk and duplicate the invoice again to the others.",
                2);
  }
  CForm::After();
}
