// The opened document's start-up. Reminder messages and the offer of a new period are for
// documents that may be changed; a read-only one only has its marker set.
#include "app/document/startup.h"

#include <cmath>
#include <cstdio>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/plugins.h"
#include "app/shell/smallhelpers.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/bartender.h"
#include "model/ledgers/accounts.h"
#include "model/records/enumfields.h"
#include "model/business/names.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transaction.h"
#include "parser/intrinsics/textfns.h"
#include "schema/schema.h"

// Brings an opened document into use in two stages. LocalFileStartup works on the books: messages,
// the offer of a new period, recurring transactions and, for restored books, sequence numbers and
// a save. ClientStartup then sets up menus, scripts and windows, and relies on the reports folders
// the first stage located. Work belonging to other parts of the program goes through
// gStartupHooks, where an unset hook skips its step. Messages pass through Post, which also counts
// the record changes they cause.
StartupHooks gStartupHooks;
uint32_t gLastSave = 0;
uint32_t gLastSaveWarning = 0;
uint32_t gFirstChangeTime = 0;
tDate gLastSaveTime = 0;

namespace {

constexpr uint32_t kStartupMarkerOffset = 8;       // section 1
constexpr uint32_t kOfferPeriodOffset = 70;  // section 4
// Dates count seconds, so this is 45 times 86,400.
constexpr tDate kOfferWindow = 3888000;     // 45 days
constexpr int16_t kCannotOpenPeriodMessage = 158;
constexpr int16_t kNewMessagesMessage = 46;
constexpr size_t kMemoTextLimit = 60;
// Packs two counts into one negative outcome: -(created * 1024 + left). The number left over must
// therefore stay below 1024.
constexpr int32_t kRecurringBase = 1024;
constexpr uint32_t kInvoiceMessagesFlag = 3;  // section 4
constexpr int16_t kStartupReportsMenu = 126;
constexpr int16_t kMotdSound = 130;
constexpr tDate kStartupSecondsPerDay = 86400;
constexpr int16_t kMemoNameSeq = 4;
constexpr int16_t kMemoRecallDate = 7;
constexpr int16_t kSequenceField = 1;

void Post(const std::string& text, int16_t kind);

// A selection of one table with its record object, both ended with the scope.
template <class Record>
struct Scoped {
  explicit Scoped(int16_t table) : selection(CSelection::New(table, "")), record(new Record) {
    record->IRecord(selection);
  }
  ~Scoped() {
    // The record goes first because it was initialised on the selection and must not outlive it.
    record->Dispose();
    selection->Dispose();
  }
  // A copy would dispose the same record and selection a second time.
  Scoped(const Scoped&) = delete;
  Scoped& operator=(const Scoped&) = delete;
  CSelection* selection;
  Record* record;
};

// The name of the Name record with this sequence number; empty when there is none.
std::string NameOfSequence(Scoped<CName>& names, uint32_t sequence) {
  names.selection->Search(kSearchNew, kSequenceField, kRelEqual, int32_t(sequence));
  names.selection->FirstRecord();
  // Being at the end straight after FirstRecord means that the search found nothing.
  if (names.selection->EndSelection()) return {};
  names.record->Read();
  Str255 name;
  names.record->RName(name);
  return PToStd(name);
}

void MakeMemoMessage(tDate today) {
  std::vector<uint32_t> sequences = RecalledNameSequences(today);
  // Returns before a name selection is made when there is nobody to call.
  if (sequences.empty()) return;
  Scoped<CName> names(kNameFile);
  std::vector<std::string> called;
  // One lookup for each memo, so a name with two due memos is listed twice.
  for (uint32_t sequence : sequences) called.push_back(NameOfSequence(names, sequence));
  Post(MemoCallText(called), kMemoMessage);
}

// The posted invoices of the type ("DII", "CII") that the test accepts: how many, and their
// outstanding amounts added up, each in the base currency when asked.
struct InvoiceTotal {
  int32_t count = 0;
  double outstanding = 0;
};

template <class Test>
InvoiceTotal PostedInvoices(const char* type, bool inBaseCurrency, Test test) {
  Scoped<CTransaction> transactions(kTransactionFile);
  // Goes through the whole transaction table on each call, and MakeInvoiceMessages can call this
  // three times in one opening.
  transactions.selection->AllRecords();
  InvoiceTotal total;
  for (transactions.selection->FirstRecord(); !transactions.selection->EndSelection();
       transactions.selection->NextRecord()) {
    CTransaction& invoice = *transactions.record;
    invoice.Read();
    Str255 stored;
    invoice.RType(stored);
    // The caller's test comes last, so it sees only posted invoices of the wanted type.
    if (PToStd(stored) != type || !invoice.IsPosted() || !test(invoice)) continue;
    double outstanding = invoice.RGross() - invoice.RAmtPaid();
    if (inBaseCurrency) {
      // The rate is foreign units for one unit of the base currency, hence the division: 110
      // outstanding at a rate of 1.1 adds 100. With no usable rate the amount is added
      // unconverted.
      double rate = invoice.RExchangeRate();
      // A rate of 0 to four places is no rate.
      if (std::fabs(rate) >= 0.00005 && std::isfinite(rate)) outstanding /= rate;
    }
    ++total.count;
    total.outstanding += outstanding;
  }
  return total;
}

std::string OverdueText(int32_t count, const char* who, double total) {
  std::string symbol = PToStd(NumberFormatter().CurrencySymbol());
  char text[256];
  std::snprintf(text, sizeof text, "There are %d overdue %s invoices to the value of %s%0.2f.", int(count), who,
                symbol.c_str(), total);
  return text;
}

// The code of a new account: base, its last letter raised while an account has the code.
void FreeAccountCode(Scoped<CAccount>& accounts, const char* base, StringPtr code) {
  StdToP(base, code);
  // The last byte has 256 values, so further tries would only repeat codes already searched for.
  for (int tries = 0; tries < 256; ++tries) {
    accounts.selection->Search(kSearchNew, CAccount::kCode, kRelEqual, code);
    if (accounts.selection->RecordsInSelection() == 0) return;
    // code[0] is the length of the P-string, so this raises its last character: "ACCREC" becomes
    // "ACCRED", then "ACCREE".
    ++code[code[0]];
  }
}

void MakeControlAccount(Scoped<CAccount>& accounts, const char* base, uint16_t type, uint16_t system,
                        const char* description, StringPtr code) {
  // The code found may differ from base, so it goes back through the parameter for the caller to
  // store in the names.
  FreeAccountCode(accounts, base, code);
  CAccount& account = *accounts.record;
  account.New();
  account.WCode(code);
  account.WType(type);
  account.WSystem(system);
  Str255 text;
  StdToP(description, text);
  account.WDescription(text);
  StdToP("*", text);
  account.WGstType(text);
  account.Write();
  // Called after Write, so the account is already stored when the ledgers are told of its code.
  if (gStartupHooks.updateLedgers) gStartupHooks.updateLedgers(code);
}

std::string Words(int32_t n) {
  char text[256];
  NumToEnglish(n, 0, text, sizeof text, false, false, nullptr);
  return text;
}

// The first counts all record changes made by posted messages, the second only the posts that
// changed exactly one record. LocalFileStartup sets both to zero for documents that are not
// read-only.
uint64_t gOpenMessageChanges = 0;
uint64_t gOpenMessagesMade = 0;

uint64_t UnsavedRecordChanges() { return gIFS != nullptr ? gIFS->BlockFile()->UnsavedChanges() : 0; }

void Post(const std::string& text, int16_t kind) {
  if (text.empty() || !gStartupHooks.makeImmediateMessage) return;
  // The message's share is the difference in unsaved changes around the hook call. The values are
  // unsigned, so the count must not fall while the hook runs.
  const uint64_t before = UnsavedRecordChanges();
  gStartupHooks.makeImmediateMessage(text, false, kind);
  const uint64_t made = UnsavedRecordChanges() - before;
  gOpenMessageChanges += made;
  // A post that changed no record, or several, adds to the changes but is not counted as a message
  // made.
  gOpenMessagesMade += made == 1 ? 1 : 0;
}

std::string StartupPString(ConstStringPtr p) {
  // The length is in the first byte and the characters follow it; no closing zero is needed.
  return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

void OfferNewPeriod(tDate today) {
  tPeriod current = gPeriods.CurrentPeriod();
  // With no read-only question installed, the user is taken to be allowed to change the document.
  bool userMayChange = gUserIsReadOnly == nullptr || !gUserIsReadOnly();
  PeriodOffer offer = NewPeriodOffer(gPeriods.REndDate(current), today, gGlobals.Byte(4, kOfferPeriodOffset) != 0,
                                     userMayChange, CanOpenNewPeriod());
  if (offer == PeriodOffer::kAsk) {
    Str255 name;
    gPeriods.LongName(tPeriod(current + 1), name);
    std::string detail = "Period to be opened: " + StartupPString(name);
    // 1 is the first button, "Open New Period"; any other answer leaves the periods as they are.
    if (_SimpleAlert("Today's date is after the last day in the current open period. Do you want to open a new period now?",
                     detail.c_str(), 3, nullptr, "Open New Period", "Don't Open Period", nullptr, 0) == 1)
      OpenPeriod(kOpenAskAtYearEnd);
  } else if (offer == PeriodOffer::kCannotOpen) {
    StdAlert(3, kCannotOpenPeriodMessage);
  } else if (offer == PeriodOffer::kBehind) {
    Post("The \"Current Open Period\" is behind the current date by more than a month. Use the Open/Close Period "
         "command if you need to open a new period.",
         kStartupNotice);
  }
}

}  // namespace

std::vector<uint32_t> RecalledNameSequences(tDate today) {
  Scoped<CMemoRecord> memos(kMemoFile);
  memos.selection->Search(kSearchNew, kMemoRecallDate, kRelLessEqual, int32_t(today));
  // An undated memo holds 0, which the first search also accepts as being before today; narrowing
  // takes those out again.
  memos.selection->Search(kSearchNarrow, kMemoRecallDate, kRelNotEqual, int32_t(0));
  std::vector<uint32_t> sequences;
  for (memos.selection->FirstRecord(); !memos.selection->EndSelection(); memos.selection->NextRecord()) {
    memos.record->Read();
    sequences.push_back(uint32_t(memos.record->GetLong(kMemoNameSeq)));
  }
  return sequences;
}

int16_t ExpiryDays(tDate today) {
  int16_t day = DayOfWeekOf(today);
  // Days 4 and 5 in DayOfWeekOf's numbering look five days ahead, the others three.
  return day == 4 || day == 5 ? 5 : 3;
}

std::string RecurringMessageText(int32_t outcome) {
  // The empty text makes Post do nothing, so a pass with no outcome gives no message.
  if (outcome == 0) return {};
  if (outcome > 0) return Words(outcome) + " recurring transaction" + (outcome == 1 ? " was" : "s were") + " created.";
  // Widened before the sign is turned, since the lowest 32-bit value has no positive counterpart.
  int64_t whole = -int64_t(outcome);
  // For example, -2051 turns into 2051, which is 2 * 1024 + 3: two transactions created and three
  // left because their period is not open.
  int32_t created = int32_t(whole / kRecurringBase), left = int32_t(whole % kRecurringBase);
  const char* fall = left > 1 ? "they fall" : "it falls";
  if (created > 0)
    return Words(created) + " recurring transaction" + (created < 2 ? " was" : "s were") + " created and " +
           Words(left) + " " + (left > 1 ? "were" : "was") + " not because the period " + fall + " in is not yet open";
  return Words(left) + " recurring transaction" + (left < 2 ? " was" : "s were") + " not created because the period " +
         fall + " in is not yet open";
}

void PostRecurringMessage(int32_t outcome) {
  Post(RecurringMessageText(outcome), kStartupNotice);
}

std::string MemoCallText(const std::vector<std::string>& names) {
  std::string text;
  for (size_t i = 0; i < names.size(); ++i) {
    // The limit is tested before a name is added, so the text can run past 60 characters. The last
    // name is written out, never replaced by "1 others". With five names and the limit passed
    // after the third, the text ends in "and 2 others".
    if (text.size() > kMemoTextLimit && i + 1 < names.size()) {
      char others[48];
      std::snprintf(others, sizeof others, " and %d others", int(names.size() - i));
      text += others;
      break;
    }
    text += text.empty() ? "Call " : ", ";
    text += names[i];
  }
  return text;
}

PeriodOffer NewPeriodOffer(tDate lastDay, tDate today, bool offer, bool userMayChange, bool canOpen) {
  // No offer on or before the period's last day, or when the document's switch is off. This also
  // ensures that the subtraction below is positive.
  if (lastDay >= today || !offer) return PeriodOffer::kNone;
  // A period that ended 30 days ago is 2,592,000 seconds back and within the window; at exactly 45
  // days the answer is already kBehind. A user who may not change the document gets kBehind
  // however short the gap.
  if (today - lastDay < kOfferWindow && userMayChange) return canOpen ? PeriodOffer::kAsk : PeriodOffer::kCannotOpen;
  return PeriodOffer::kBehind;
}

uint64_t OpenMessageChanges() { return gOpenMessageChanges; }
uint64_t OpenMessagesMade() { return gOpenMessagesMade; }

void NoteDocumentSaved() {
  // The warning's clock restarts together with the save's, and a zero gFirstChangeTime stands for
  // no change since then.
  gLastSave = gLastSaveWarning = GetCurrentTicks();
  gFirstChangeTime = 0;
  gLastSaveTime = CurrentDateTime();
}

uint32_t NextSaveStamp(uint32_t previous) {
  uint32_t stamp = uint32_t(CurrentDateTime()) + GetCurrentTicks();
  // The stamp must differ from the previous one even when the clock gives the same sum again.
  if (stamp == previous) ++stamp;
  // Zero is never returned. If previous is the highest 32-bit value and the sum equals it, raising
  // it wraps to 0 and the stamp becomes 1; where previous is itself 1, it becomes 2.
  if (stamp == 0) stamp = previous == 1 ? 2 : 1;
  return stamp;
}

void MakeInvoiceMessages(tDate today) {
  if (gIFS == nullptr) return;
  MakeMemoMessage(today);
  if (gGlobals.Byte(4, kInvoiceMessagesFlag) != 0) {
    // An invoice due today already counts as overdue.
    InvoiceTotal sales = PostedInvoices("DII", true, [today](CTransaction& t) { return t.RDueDate() <= today; });
    if (sales.count > 0) Post(OverdueText(sales.count, "debtor", sales.outstanding), kOverdueSalesMessage);
    InvoiceTotal purchases =
        PostedInvoices("CII", false, [today](CTransaction& t) { return t.RDueDate() <= today; });
    if (purchases.count > 0)
      Post(OverdueText(purchases.count, "creditor", purchases.outstanding), kOverduePurchasesMessage);
    int16_t days = ExpiryDays(today);
    // With three days this is today plus 259,200 seconds, and the test below includes both ends.
    tDate last = today + tDate(days) * kStartupSecondsPerDay;
    InvoiceTotal expiring = PostedInvoices("CII", false, [today, last](CTransaction& t) {
      // A prompt payment date of 0 means the invoice has none.
      tDate prompt = t.GetDate(kTransPromptPaymentDate);
      return prompt != 0 && prompt >= today && prompt <= last;
    });
    if (expiring.count > 0) {
      char text[160];
      std::snprintf(text, sizeof text, "There are %d creditor invoices with discounts due to expire in the next %d days.",
                    int(expiring.count), int(days));
      Post(text, kExpiringDiscountMessage);
    }
  }
  if (gTransactions != nullptr) gTransactions->ClearSelection();
}

void CreateARAPAccounts() {
  if (gIFS == nullptr) return;
  Str255 receivables, payables;
  {
    // This scope ends the account selection and record before the names are gone through; the two
    // codes are declared outside it because the loop below needs them.
    Scoped<CAccount> accounts(kAccountFile);
    MakeControlAccount(accounts, "ACCREC", TwoLetterCode("CA"), TwoLetterCode("AR"), "Accounts Receivable", receivables);
    MakeControlAccount(accounts, "ACCPAY", TwoLetterCode("CL"), TwoLetterCode("AP"), "Accounts Payable", payables);
  }
  Scoped<CName> names(kNameFile);
  names.selection->AllRecords();
  for (names.selection->FirstRecord(); !names.selection->EndSelection(); names.selection->NextRecord()) {
    // A name that cannot be locked is logged and passed over, so the remaining names still get
    // their accounts.
    if (!names.record->TryReadWithLock()) {
      ConsoleOutput("[ERROR] a name could not be locked to take the control accounts");
      continue;
    }
    // Replaces whatever control accounts the name had with the codes actually given, which need
    // not be "ACCREC" and "ACCPAY".
    names.record->SetText(CName::kRecAccount, receivables);
    names.record->SetText(CName::kPayAccount, payables);
    names.record->Write();
    names.record->Unlock();
  }
}

void AutoOpenPeriod() {}

OSErr LocalFileStartup(const LocalStartup& how) {
  // Leaves before the first step that could write to the document: no messages, no period offer,
  // no recurring transactions. The open marker is then set by ClientStartup.
  if (how.readOnly) {
    NoteDocumentSaved();
    SetColourMenuColourNames(-1);
    DetermineReportsFolderLocation();
    return noErr;
  }
  gOpenMessageChanges = gOpenMessagesMade = 0;
  if (how.kind == 2) CreateARAPAccounts();
  Localise();  // the document's country: its tax names and currency symbol
  if (gTransactions != nullptr) gTransactions->ClearSelection();
  // Both cases bring back earlier books, so new messages are held back and the recurring pass
  // waits until the recovered books are saved.
  const bool restored = how.restored || how.rollback;
  // What the start-up changes is one operation of the new session.
  tDBTransRef operation = kNoSessionRef;
  // With no active session the reference stays kNoSessionRef, and the matching end below is
  // skipped as well.
  if (!restored && gSession != nullptr && gSession->Active())
    operation = CSession::SessionBeginTransaction(kTransOpenDocument);

  tDate today = CurrentDate();
  if (gStartupHooks.recalcMessages) gStartupHooks.recalcMessages(today, true);
  if (!restored) MakeInvoiceMessages(today);
  if (gMessages != nullptr) gMessages->ClearSelection();
  OfferNewPeriod(today);
  // From here LocalDocumentOpeningInProgress answers false.
  gGlobals.SetLong(1, kStartupMarkerOffset, kMarkerOpen);
  if (!restored) {
    int32_t outcome = 0;
    // Comes after the period offer: a period the user has just opened can take transactions that
    // would otherwise be reported as left over.
    if (gStartupHooks.createRecurringTrans) outcome = gStartupHooks.createRecurringTrans();
    PostRecurringMessage(outcome);
  }
  SetColourMenuColourNames(-1);
  // Taken after the start-up's own changes, so that the save clocks start from a document ready
  // for the user.
  NoteDocumentSaved();
  if (operation != kNoSessionRef) CSession::SessionEndTransaction(operation);

  if (restored) {
    // Done before the save, so that the saved document already has the recovered numbers.
    NumberService::RecoverLatestSequenceNumbers(how.sequenceAtOpen);
    if (gStartupHooks.log) gStartupHooks.log(how.rollback ? "roll" : "sess");
    // A failed save ends the start-up with its error; the recurring pass and the closing steps are
    // not reached.
    if (OSErr error = SessionSaveDocument()) return error;
    // The restored books hold what the journal kept of any pass; the schedules' dates say
    // what is still due, so this session's pass makes each due date once.
    int32_t outcome = 0;
    if (gStartupHooks.createRecurringTrans) {
      // No operation was begun above for restored books, so this pass gets one of its own.
      const tDBTransRef pass = gSession != nullptr && gSession->Active()
                                   ? CSession::SessionBeginTransaction(kTransOpenDocument)
                                   : kNoSessionRef;
      outcome = gStartupHooks.createRecurringTrans();
      if (pass != kNoSessionRef) CSession::SessionEndTransaction(pass);
    }
    PostRecurringMessage(outcome);
  }
  if (gStartupHooks.appVersionCheck) gStartupHooks.appVersionCheck();
  DetermineReportsFolderLocation();
  if (gStartupHooks.removeLeftoverAttachments) gStartupHooks.removeLeftoverAttachments();
  return noErr;
}

bool ClientStartup(bool loadScripts) {
  // For a read-only document this is the first time the marker is set; otherwise it repeats what
  // the local start-up did.
  gGlobals.SetLong(1, kStartupMarkerOffset, kMarkerOpen);
  if (!gNoGUI && gBartender != nullptr) gBartender->EnableMenu(kStartupReportsMenu);
  Localise();
  // The folders are as the local start-up just left them: the reports menu is built from
  // those; they are looked up again below, once the scripts have run.
  if (gStartupHooks.buildReportsMenu) gStartupHooks.buildReportsMenu();
  if (loadScripts) {
    if (gStartupHooks.loadScripts) gStartupHooks.loadScripts();
    // Asked only after the scripts have loaded, because a script can refuse the login. False ends
    // the start-up here, before the navigator opens or messages are shown.
    if (gStartupHooks.userLoggedIn && !gStartupHooks.userLoggedIn()) {
      ConsoleOutput("[ERROR] login aborted by script");
      return false;
    }
  }
  AutoOpenPeriod();
  SetColourMenuColourNames(-1);
  tPeriod now = gPeriods.FindPeriod(CurrentDate(), false);
  // The reporting range starts as the single period that contains today.
  if (gStartupHooks.setLastReportingPeriod) gStartupHooks.setLastReportingPeriod(now, now);
  DetermineReportsFolderLocation();
  if (gStartupHooks.openNavigator) gStartupHooks.openNavigator();
  DoMessagesOfTheDay(false);
  return true;
}

void DoMessagesOfTheDay(bool quiet) {
  // With the hook unset or no message due, there is no window, no alert and no sound.
  if (!gStartupHooks.messagesDueToday || gStartupHooks.messagesDueToday(CurrentDate()) == 0) return;
  // The messages window is not opened over a modal form. An alert tells the user instead, unless
  // the caller asked for quiet.
  if (!gStartupHooks.modalFormUp || !gStartupHooks.modalFormUp()) {
    if (gStartupHooks.showMessagesWindow) gStartupHooks.showMessagesWindow();
  } else if (!quiet) {
    StdAlert(4, kNewMessagesMessage);
  }
  if (!quiet && !gGlobals.app.silent) PlayResource(kMotdSound);
}
