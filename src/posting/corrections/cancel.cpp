// Cancelling a posted transaction by a reversing one, and the command that chooses it.
#include "posting/corrections/cancel.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell/changenotify.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/forms/rform.h"
#include "framework/forms/tooltip.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/ledgers/periods.h"
#include "model/business/product.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/correctiontexts.h"
#include "posting/engine/fundstransfer.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/posting.h"
#include "posting/corrections/settlement.h"
#include "schema/schema.h"

// Takes back a posted transaction by writing and posting its opposite, then marking the original
// as cancelled. CancelTransactionBySequence runs one Canceller: checks come first and write
// nothing, then a nested abortable transaction holds the reversal, the repair of payment links or
// banked receipts, the mark on the target and the cancellation of transactions made with it. Those
// linked ones re-enter the same function, with gDepth telling the levels apart. A Refusal ends one
// level; any other exception passes through to the outermost. ModalCancel and CancelTransaction
// only pick the sequence number to work on.
CancelHooks gCancelHooks;
void (*gCancelCrashPoint)(const char* where) = nullptr;

// Named as well as anonymous: the library compiles its sources in shared units.
namespace cancelling {
namespace {

constexpr tDBTransaction kCancelKind = 15;
// Amounts are doubles, so differences below this count as nothing: an invoice with 0.00005 paid is
// still treated as unpaid.
constexpr double kZero = 0.0001;
constexpr int16_t kTypeWordsList = 142;
constexpr size_t kOurRefLength = 11;
constexpr int16_t kWarningKind = 2, kNoteKind = 4;
// Message numbers.
constexpr int16_t kNotPosted = 63, kInvoicePaid = 106, kDummy = 115, kAllocationsIncomplete = 117,
                  kPlainJournal = 160, kProductGone = 182, kReversalNotPosted = 191;

// Why a cancellation stops; its alert has been shown.
struct Refusal {
  std::string text;
};

int gDepth = 0;  // cancellations under way, the outermost first

// Announces the stage just reached to an optional hook: "reversal", "relinked" and "marked" come
// after their step, "linked" before each linked cancellation. With no hook set it does nothing.
void Point(const char* where) {
  if (gCancelCrashPoint) gCancelCrashPoint(where);
}

int16_t GSTCycleNum() {
  gGlobals.ModelToSections();
  return gGlobals.Short(2, 10);
}

// Shows the numbered alert and carries the same text out in the Refusal, so the catch in
// CancelTransactionBySequence has only to store it. The alert's parameters must be set with
// ParamText before the call.
[[noreturn]] void RefuseWithMessage(int16_t kind, int16_t number) {
  std::string text = StdAlertText(number);
  StdAlert(kind, number);
  throw Refusal{std::move(text)};
}

[[noreturn]] void RefuseWithAlert(const std::string& title, const std::string& text) {
  _SimpleAlert(title.c_str(), text.c_str(), kWarningKind, nullptr, nullptr, nullptr, nullptr, 0);
  // Title and text are joined by one space, and an empty part leaves no stray space: title "A"
  // with text "B" gives "A B", an empty title gives "B".
  throw Refusal{title.empty() ? text : title + (text.empty() ? "" : " " + text)};
}

// Document data the cancellation cannot work with: named by the target's reference.
[[noreturn]] void RefuseDamaged(ConstStringPtr ourRef, const std::string& what) {
  ConsoleOutput("[ERROR] cancellation of %s refused: %s", PToStd(ourRef).c_str(), what.c_str());
  RefuseWithAlert(CorrectionText(tCorrectionText::kCannotCancel, PToStd(ourRef)), what);
}

// Joins the messages of the last posting run with carriage returns, skipping blank ones: "a", ""
// and "b" give "a\rb". The result is empty when posting left no text, which the caller has to
// allow for.
std::string PostingRefusalText() {
  std::string text;
  for (const PostingReport& message : LastPostingMessages())
    if (!message.text.empty()) text += (text.empty() ? "" : "\r") + message.text;
  return text;
}

bool IsInvoice(uint16_t type) { return type == kDI || type == kCI; }

bool ProductExists(ConstStringPtr code) {
  Held<CProduct> product(kProductFile);
  product.Selection()->Search(kSearchNew, CProduct::kCode, kRelEqual, code);
  return product.Selection()->RecordsInSelection() > 0;
}

// A type's first two letters followed by the letter.
void SetThirdLetter(CTransaction& trans, char letter) {
  // A Pascal string keeps its length in byte 0, so type[3] is the third letter. "DIC" with 'I'
  // becomes "DII"; a two-letter type grows to three, and anything shorter is left unwritten.
  Str255 type;
  trans.RType(type);
  if (type[0] < 2) return;
  type[0] = 3;
  type[3] = static_cast<unsigned char>(letter);
  trans.WType(type);
}

// The lines of a transaction, disposed of with the scope.
class Lines {
 public:
  Lines() : selection_(CSelection::New(kDetailFile, "")), lines_(new CSubFile) {
    lines_->ISubFile(selection_, kDetailFile);
  }
  ~Lines() {
    // The subfile was set up over the selection, so it is disposed of first, while the selection
    // still exists.
    lines_->DisposeAll();
    selection_->Dispose();
  }
  // A copy would hold the same two pointers and dispose of them a second time.
  Lines(const Lines&) = delete;
  Lines& operator=(const Lines&) = delete;
  CSubFile& operator*() const { return *lines_; }
  CSubFile* operator->() const { return lines_; }
  // Numbering starts at 1, as in the loops that run from GetNumItems() down to 1.
  CDetail* Line(int32_t n) const { return static_cast<CDetail*>(lines_->NthRecord(n)); }

 private:
  CSelection* selection_;
  CSubFile* lines_;
};

// One cancellation from check to commit. Check copies what is needed of the target into the
// fields, because later steps reopen the record by sequence number and Reverse turns its own copy
// into the reversal. The result belongs to the caller and is filled in as the work proceeds, so a
// failure has to clear it again.
class Canceller {
 public:
  Canceller(int32_t sequence, const tCanConfPB* given, CancelResult& result)
      : sequence_(sequence), given_(given), result_(result) {}

  void Run() {
    // Checks and the user's confirmation come before the abortable transaction is opened, so a
    // refusal there has nothing to take back and no transaction stays open while a dialog waits.
    Check();
    // A refused record does not throw by itself; comparing this count before Commit is what
    // reveals it. Linked cancellations raise the same counter, so their failed writes are noticed
    // here too.
    const uint32_t failuresBefore = gRecordWriteFailures;
    StAbortableTransaction transaction(kCancelKind);
    // Kept or taken back whole: its records need no journal transaction each.
    StChangeRun run;
    if (flags_ & fTrans_FundsXfer)
      CancelTransfer();
    else
      Reverse();
    // The mark comes after the reversal is posted and the payments are put right, and before the
    // linked transactions, whose refusals do not undo it.
    MarkTarget();
    // The transactions made with the target, each in its own nested share: a refusal there
    // takes back only that share, and the cancellation of the target stands.
    for (int32_t linked : linked_) {
      Point("linked");
      // The linked cancellation takes over period, date, analysis and the statement choice from
      // this one. The description "*" makes Description build a text from the linked transaction
      // instead of repeating this one's, and passing a block at all means the user is not asked
      // again.
      tCanConfPB block = block_;
      StdToP("*", block.description);
      block.transaction = nullptr;
      CancelTransactionBySequence(linked, &block);
    }
    // A record the document refused to store takes back the whole command, not just this
    // share of it: the exception passes through every enclosing cancellation.
    if (gRecordWriteFailures != failuresBefore)
      throw std::runtime_error(CorrectionText(tCorrectionText::kCancelWriteFailed));
    transaction.Commit();
    result_.cancelled = true;
    // Lists are told once the outermost cancellation has committed.
    if (gDepth == 1) Notify();
  }

  // The tables a refusal after the checks may have touched in open windows.
  void Notify() const {
    // The product and name tables are announced only if this cancellation got as far as meeting a
    // stock line or reading a name code. A refusal early in Check therefore announces transactions
    // alone.
    std::vector<int32_t> files{kTransactionFile};
    if (hadStock_) files.push_back(kProductFile);
    if (nameCode_[0] != 0) files.push_back(kNameFile);
    NotifyFilesChanged(files);
  }

 private:
  // Decides whether the target may be cancelled and fills block_ with how. The order matters: the
  // flags are tested before the posted state, the type word is set before the alerts and defaults
  // that use it, and the defaults exist before the confirmation shows them.
  void Check() {
    if (!Allowed(kAdjustmentsPrivilege, true)) throw Refusal{"Not allowed"};
    Held<CTransaction> target(kTransactionFile);
    if (!target.Find(sequence_))
      RefuseWithAlert(CorrectionText(tCorrectionText::kCancelNotFoundTitle),
                      CorrectionText(tCorrectionText::kCancelNotFound));
    flags_ = target->RFlags();
    type_ = target->RShortType();
    target->RType(fullType_);
    target->ROurRef(ourRef_);
    target->RDebtorCreditor(nameCode_);
    gross_ = target->RGross();
    // A cancelling transaction is refused just like a cancelled one, so a reversal cannot itself
    // be reversed. Funds transfers get a passing tip instead of an alert.
    if (flags_ & (fTrans_Cancelled | fTrans_Cancellation)) {
      if (flags_ & fTrans_FundsXfer) {
        const std::string tip = CorrectionText(tCorrectionText::kTransferAlreadyCancelled);
        DisplayCoachTipAsync(tip, 0);
        throw Refusal{tip};
      }
      RefuseWithAlert(CorrectionText(tCorrectionText::kAlreadyCancelledTitle),
                      CorrectionText(tCorrectionText::kAlreadyCancelled));
    }
    if (!target->IsPosted()) RefuseWithMessage(kNoteKind, kNotPosted);
    // Of the journals only those flagged as banking journals pass; Unbank later depends on that
    // kind.
    if (type_ == kJN && !(flags_ & fTrans_BankingJournal)) RefuseWithMessage(kNoteKind, kPlainJournal);
    Str255 word;
    // Picks the word for the transaction's type from the list: item 2 for kCP, 3 for kCR, 9 for
    // kJN and 4 for the rest.
    const int16_t item = type_ == kCP ? 2 : type_ == kCR ? 3 : type_ == kJN ? 9 : 4;
    GetIndStringFromResource(word, kTypeWordsList, item);
    ParamText(word, nullptr, nullptr, nullptr);
    if (flags_ & (fTrans_WriteOffDummy | fTrans_ContraDummy)) RefuseWithMessage(kWarningKind, kDummy);
    if (IsInvoice(type_) && std::fabs(target->RAmtPaid()) >= kZero) RefuseWithMessage(kWarningKind, kInvoicePaid);
    const std::string full = PToStd(fullType_);
    if (full == "CPC" || full == "CRD") CheckAllocations(target->RGross());

    Defaults(*target, word);
    if (given_ == nullptr) {
      Str255 gross;
      StdToP(FormatMoney(gross_), gross);
      Str255 p0;
      CopyPString(word, p0);
      ParamText(p0, nullptr, ourRef_, gross);
      // The block points at the record held in this scope, for the hook's use alone. The pointer
      // is cleared right after the call because the record goes away when Check returns while
      // block_ lives on.
      block_.transaction = &*target;
      block_.hideFromStatement = 0;
      // Without a hook the answer is gNoGUI: a run without an interface goes ahead on the
      // defaults, and otherwise a missing hook counts as a no.
      const bool accepted = gCancelHooks.confirm ? gCancelHooks.confirm(&block_) : gNoGUI;
      block_.transaction = nullptr;
      // An empty Refusal: the user declined, so there is no alert and no text to report.
      if (!accepted) throw Refusal{};
    } else {
      // The caller's block replaces the defaults whole, period and date included; fields the
      // caller left unset are not filled in from the target.
      block_ = *given_;
    }
  }

  static std::string FormatMoney(double amount) {
    char text[64];
    std::snprintf(text, sizeof text, "%.2f", amount);
    return text;
  }

  // Requires the payment links of the receipt or payment to add up to its gross, since Relink
  // reverses link by link. Links of 60 and 40 against a gross of 100 pass; the 60 alone is
  // refused.
  void CheckAllocations(double gross) {
    double sum = 0;
    // One record object for all the invoices: a receipt may pay thousands.
    Held<CTransaction> invoice(kTransactionFile);
    for (const tPaymentLink& link : PaymentsByCash(sequence_)) {
      // Masking off the top bit catches both a zero invoice and one that has nothing but that bit
      // set; neither names an invoice or an overpayment.
      if ((uint32_t(link.invoice) & 0x7FFFFFFFu) == 0) RefuseWithMessage(kWarningKind, kAllocationsIncomplete);
      // An overpayment has no invoice record to look up, yet its amount still counts towards the
      // sum.
      if (!IsOverpaymentID(link.invoice)) {
        if (!invoice.Find(link.invoice)) RefuseWithMessage(kWarningKind, kAllocationsIncomplete);
      }
      sum += link.amount;
    }
    if (std::fabs(sum - gross) >= kZero) RefuseWithMessage(kWarningKind, kAllocationsIncomplete);
  }

  void Defaults(CTransaction& target, ConstStringPtr word) {
    const tPeriod period = target.RPeriod();
    // The reversal goes into the target's own period and date when that period is open and
    // unlocked. Otherwise both move together to the current period and today's date, so that the
    // date is not left behind in a closed period.
    const bool open = gPeriods.PeriodIsOpen(period) && !gPeriods.PeriodIsLocked(period);
    block_.period = open ? period : gPeriods.CurrentPeriod();
    block_.date = open ? target.RTransDate() : CurrentDate();
    Str255 analysis;
    target.RAnalysis(analysis);
    // Shortening the length byte cuts the analysis to nine characters before it is copied into the
    // block.
    if (analysis[0] > 9) analysis[0] = 9;
    CopyPString(analysis, block_.analysis);
    if (flags_ & fTrans_FundsXfer) {
      StdToP("Cancel transfer", block_.description);
    } else {
      Str255 description;
      GetIndStringFromResource(description, kTypeWordsList, 1);
      // Works on the parameters Check set through ParamText, so Defaults has to run after that
      // call.
      InsertParams(description);
      CopyPString(description, block_.description);
      (void)word;
    }
  }

  // Any text but "*" is used as given. "*" becomes starText if there is one, else "Cancel " and
  // the target's own description.
  std::string Description(ConstStringPtr targetDescription, const char* starText) const {
    const std::string given = PToStd(block_.description);
    if (given != "*") return given;
    return starText ? std::string(starText) : "Cancel " + PToStd(targetDescription);
  }

  // Reverses a funds transfer by making another through FundsTransferPayment instead of copying
  // the record. The bank is taken from the first line left after the system lines are removed, the
  // other account from the target's contra.
  void CancelTransfer() {
    Held<CTransaction> target(kTransactionFile);
    if (!target.Find(sequence_))
      RefuseDamaged(ourRef_, CorrectionText(tCorrectionText::kNoLongerRead));
    Str255 reference;
    CopyPString(ourRef_, reference);
    // The dash is added only up to ten characters, keeping the reference within eleven. An
    // eleven-character reference stays as it is, the same outcome as the cut in Reverse.
    if (reference[0] <= 10) reference[++reference[0]] = '-';
    Lines lines;
    lines->ReadSubRecords(uint32_t(sequence_));
    RemoveSystemDetailLines(*target, *lines);
    CDetail* first = lines->GetNumItems() > 0 ? lines.Line(1) : nullptr;
    Str255 destination = {0};
    if (first) first->RAccount(destination);
    Str255 account;
    ExtractAccount(destination, account);
    // A bank account by its System, whatever its Type (current asset, liability).
    uint16_t system = 0;
    Records().ReadAccount(account, [&](CAccount& a) { system = a.RSystem(); });
    if (first == nullptr || system != kBK)
      RefuseDamaged(ourRef_, CorrectionText(tCorrectionText::kNoDestinationBank));
    Str255 description;
    target->RDescription(description);
    StdToP(Description(description, "Cancel currency clearing transfer"), description);
    Str255 source;
    target->RContra(source);
    FundsTransferRefusal refusal;
    // A result of 0 means no transfer was made; otherwise it is the new transaction's sequence
    // number. The fTrans_Cancellation flag marks the new transfer so that Check will refuse to
    // cancel it in turn.
    const int32_t made = FundsTransferPayment(account, source, block_.date, block_.period, reference,
                                              block_.analysis, description, first->RDebit(), target->RGross(),
                                              fTrans_Cancellation, &refusal);
    // The transfer's own texts name no transaction: the refusal names the target.
    if (made == 0)
      RefuseWithAlert(CorrectionText(tCorrectionText::kCannotCancel, PToStd(ourRef_)),
                      StdAlertText(kReversalNotPosted) + (refusal.text.empty() ? "" : "\r" + refusal.text));
    result_.cancelling = made;
    Point("reversal");
  }

  // Turns a copy of the target into its reversal, posts it and then undoes the effects specific to
  // its type. What is needed of the target must be read before Duplicate, because from then on the
  // same object stands for the new record.
  void Reverse() {
    Held<CTransaction> trans(kTransactionFile);
    if (!trans.Find(sequence_))
      RefuseDamaged(ourRef_, CorrectionText(tCorrectionText::kNoLongerRead));
    Lines lines;
    lines->ReadSubRecords(uint32_t(sequence_));
    RemoveSystemDetailLines(*trans, *lines);
    ClearReconciliationFlags(*lines);

    const int32_t transferSeq = trans->GetLong(kTransCurrencyTransferSeq);
    // Queued for Run, which cancels it once the target is marked. The reversal's own field is
    // zeroed below so that it does not point at the same transfer.
    if (transferSeq != 0) linked_.push_back(transferSeq);
    const double rate = trans->RExchangeRate();
    const int16_t targetCycle = trans->RGSTCycle();
    Str255 targetDescription;
    trans->RDescription(targetDescription);
    trans->Duplicate();
    trans->WExchangeRate(rate);
    trans->SetLong(kTransCurrencyTransferSeq, 0);

    // "INV100" becomes "INV100-". With an eleven-character reference the cut drops the dash again,
    // and the reversal carries the target's reference unchanged.
    std::string reference = PToStd(ourRef_) + "-";
    if (reference.size() > kOurRefLength) reference.resize(kOurRefLength);
    Str255 text;
    StdToP(reference, text);
    trans->WOurRef(text);
    // The copy must not keep the target's posted status; it goes in as "U" and PostTransactions
    // below does the posting.
    StdToP("U", text);
    trans->WStatus(text);
    trans->WPeriod(block_.period);
    trans->WTransDate(block_.date);
    trans->WEnterDate(CurrentDate());
    trans->WRecurring(false);
    StdToP(Description(targetDescription, nullptr), text);
    trans->WDescription(text);
    trans->WAnalysis(block_.analysis);
    // A gross of 110 with 10 of GST becomes -110 and -10. The amount paid is set to the whole
    // negative gross, leaving nothing outstanding on the reversal. Journals skip this; their lines
    // alone are reversed.
    if (type_ != kJN) {
      trans->WGross(-gross_);
      trans->WAmtPaid(-gross_);
      trans->WGSTAmount(-trans->RGSTAmount());
    }
    // Built afresh from the flags seen in Check instead of copied, so only the two reimbursement
    // marks carry over from the target.
    int32_t flags = (flags_ & (fTrans_CreditorReimburse | fTrans_DebtorReimburse)) | fTrans_Cancellation;
    if (type_ == kJN) flags |= fTrans_BankingJournal;
    if (block_.hideFromStatement) flags |= fTrans_NotOnStatement;
    trans->WFlags(flags);
    if (IsInvoice(type_) && targetCycle >= 0) trans->WGSTCycle(GSTCycleNum());

    for (int32_t n = lines->GetNumItems(); n >= 1; --n) {
      CDetail* line = lines.Line(n);
      line->Reverse(type_);
      Str255 code;
      line->RStockCode(code);
      if (code[0] == 0) continue;
      // Set before the product is looked up, so that a refusal over a missing product still has
      // Notify announce the product table.
      hadStock_ = true;
      if (!ProductExists(code)) {
        ParamText(code, nullptr, nullptr, nullptr);
        RefuseWithMessage(kWarningKind, kProductGone);
      }
    }
    Str255 holdAccount = {0};
    // Found before anything is written: a banking journal without the flagged line could not give
    // its receipts an account to return to.
    if (type_ == kJN && !GetFlaggedDetailAcc(*lines, fDetail_bj_hold_line, holdAccount))
      RefuseDamaged(ourRef_, CorrectionText(tCorrectionText::kNoFlaggedLine));

    // The target's system lines were removed after reading; they are made anew here from the
    // reversed lines, so this has to follow the loop above.
    TransAddSystemLines(*trans, *lines, nullptr, 0);
    const uint32_t made = WriteTransactionAndDetails(*trans, *lines);
    gLastSlot = trans.Selection()->RecordNumber();
    result_.cancelling = int32_t(made);

    CSelection* posting = CSelection::New(kTransactionFile, "");
    posting->ClearSelection();
    posting->AddToSelection(gLastSlot);
    bool posted = false;
    // The selection is a bare pointer, so it is disposed of on the throwing path as well as the
    // normal one.
    try {
      posted = PostTransactions(posting, 0, sequence_);
    } catch (...) {
      posting->Dispose();
      throw;
    }
    posting->Dispose();
    // The reversal is read again because posting works on the stored record, and its own status
    // has the last word even if PostTransactions answered true. The throw leaves Run before
    // Commit, so the reversal just written is taken back too.
    if (!posted || !trans.Find(int32_t(made)) || !trans->IsPosted()) {
      result_.cancelling = 0;
      std::string text = StdAlertText(kReversalNotPosted);
      const std::string why = PostingRefusalText();
      _SimpleAlert(text.c_str(), why.c_str(), kWarningKind, nullptr, nullptr, nullptr, nullptr, 0);
      throw Refusal{why.empty() ? text : text + "\r" + why};
    }
    Point("reversal");

    if (type_ == kJN)
      Unbank(holdAccount);
    else if (type_ == kCP || type_ == kCR)
      Relink(int32_t(made));
    else if (IsInvoice(type_))
      SettleInvoicePair(int32_t(made), targetCycle);
    Point("relinked");
  }

  // Frees the receipts the cancelled banking journal had banked: each loses its link to the
  // journal and gets the hold account as its contra.
  void Unbank(ConstStringPtr holdAccount) {
    Held<CTransaction> receipts(kTransactionFile);
    receipts.Selection()->Search(kSearchNew, kTransBankJNSeq, kRelEqual, sequence_);
    // The record numbers are collected first because the loop below changes the very field the
    // search was made on, and works with one record at a time in the same selection.
    std::vector<int32_t> slots;
    for (receipts.Selection()->FirstRecord(); !receipts.Selection()->EndSelection();
         receipts.Selection()->NextRecord())
      slots.push_back(receipts.Selection()->RecordNumber());
    for (int32_t slot : slots) {
      receipts.Selection()->ClearSelection();
      receipts.Selection()->AddToSelection(slot);
      receipts.Selection()->FirstRecord();
      receipts->ReadWithLock();
      if (receipts->ReadError() != 0 || receipts->RShortType() != kCR) {
        receipts->Unlock();
        continue;
      }
      receipts->SetLong(kTransBankJNSeq, 0);
      receipts->WContra(holdAccount);
      receipts->Write();
    }
  }

  // Mirrors every payment link of the target with a negative one under the reversal and takes the
  // amounts back off the invoices. For a receipt of 100 with 60 on an invoice, that invoice's paid
  // amount drops by 60 and a link of -60 is added. Overpayment links are handled apart.
  void Relink(int32_t cancelling) {
    // Overpayment links are first rewritten to invoice 0, on record and in this vector. The second
    // loop recognises them by that 0, so the two passes cannot be merged carelessly or swapped.
    std::vector<tPaymentLink> links = PaymentsByCash(sequence_);
    for (tPaymentLink& link : links) {
      if (!IsOverpaymentID(link.invoice)) continue;
      link.invoice = 0;
      link.gstCycle = GSTCycleNum();
      if (!RewritePaymentLink(link))
        RefuseDamaged(ourRef_, CorrectionText(tCorrectionText::kPaymentUnreadable));
    }
    const tDate today = CurrentDate();
    const bool debtorRefund = (flags_ & fTrans_DebtorReimburse) != 0;
    double refunded = 0;  // the overpayments a debtor refund paid back
    Held<CTransaction> invoice(kTransactionFile);
    CPaymentLinkWriter writer;
    for (auto it = links.rbegin(); it != links.rend(); ++it) {
      const tPaymentLink& link = *it;
      if (link.invoice == 0 && debtorRefund) {
        refunded += link.amount;
        continue;
      }
      tPaymentLink reversal = link;
      reversal.cash = cancelling;
      reversal.gstCycle = 0;
      if (link.invoice != 0) {
        if (!invoice.Find(link.invoice))
          RefuseDamaged(ourRef_, CorrectionText(tCorrectionText::kPaidInvoiceGone));
        invoice->ReadWithLock();
        // The amount must come off before Run reaches the linked credit notes, since Check refuses
        // an invoice that still has something paid.
        invoice->WAmtPaid(invoice->RAmtPaid() - link.amount);
        const int32_t flags = invoice->RFlags();
        invoice->WFlags(flags & ~fTrans_WrittenOff);
        SetThirdLetter(*invoice, 'I');
        // A positive cycle is reset to 0 on the invoice and the new link keeps 0. A cycle of 0 or
        // below stays on the invoice and is copied to the link: -1 gives a link with -1.
        const int16_t cycle = invoice->RGSTCycle();
        if (cycle > 0)
          invoice->WGSTCycle(0);
        else
          reversal.gstCycle = cycle;
        invoice->Write();
        // Credit notes made for a discount or write-off belong to this payment, so they are queued
        // for cancelling as well.
        if (flags & (fTrans_IsDiscountCreditNote | fTrans_IsWriteoffCreditNote)) linked_.push_back(link.invoice);
      }
      reversal.amount = -link.amount;
      reversal.date = today;
      writer.Add(reversal);
    }
    // The reversal gives the debtor back the credit the refund paid out: what was refunded
    // of overpayments is an overpayment of the name again, else the name's balance would
    // hold a credit no Payments record carries.
    if (debtorRefund && refunded >= kZero) {
      // The overpayment's ID is derived from the name's sequence number, so a blank, unknown or
      // ambiguous name code stops the cancellation here.
      const uint32_t name = UniqueNameSequence(nameCode_);
      if (name == 0)
        RefuseDamaged(ourRef_, CorrectionText(tCorrectionText::kRefundNoName, PToStd(nameCode_)));
      tPaymentLink overpayment;
      overpayment.invoice = OverpaymentInvoiceID(name);
      overpayment.cash = cancelling;
      overpayment.amount = refunded;
      overpayment.date = today;
      AddPaymentLink(overpayment);
    }
  }

  // Settles the target and its reversal against each other with two links whose amounts cancel
  // out. With a target of 110 the reversal's gross is -110: the target gets a link of -110 and the
  // reversal one of 110.
  void SettleInvoicePair(int32_t cancelling, int16_t targetCycle) {
    Held<CTransaction> reversal(kTransactionFile);
    if (!reversal.Find(cancelling))
      RefuseDamaged(ourRef_, CorrectionText(tCorrectionText::kReversalUnreadable));
    reversal->ReadWithLock();
    reversal->SetComplete();
    reversal->Write();
    const double gross = reversal->RGross();
    const int16_t cycle = GSTCycleNum();
    tPaymentLink first, second;
    // No cash transaction stands behind the pair, so both links share one fresh payment number,
    // made negative to keep it apart from transaction sequences.
    first.cash = second.cash = -int32_t(NextPaymentSequence());
    first.date = second.date = block_.date;
    first.invoice = sequence_;
    first.amount = gross;
    // The target's cycle before the cancellation decides both stamps: at 0 both links get the
    // current cycle, above 0 only the reversal's link does, and below 0 both stay at 0.
    first.gstCycle = targetCycle == 0 ? cycle : 0;
    second.invoice = cancelling;
    second.amount = -gross;
    second.gstCycle = targetCycle >= 0 ? cycle : 0;
    AddPaymentLink(first);
    AddPaymentLink(second);
  }

  void MarkTarget() {
    Held<CTransaction> target(kTransactionFile);
    if (!target.Find(sequence_))
      RefuseDamaged(ourRef_, CorrectionText(tCorrectionText::kNoLongerRead));
    target->ReadWithLock();
    // The flags are read again under the lock instead of taken from flags_, which dates from Check
    // and would overwrite anything changed since.
    int32_t flags = target->RFlags() | fTrans_Cancelled;
    if (block_.hideFromStatement) flags |= fTrans_NotOnStatement;
    target->WFlags(flags);
    if (IsInvoice(type_)) {
      target->SetComplete();
      // Paid equals gross, so the cancelled invoice has nothing outstanding. This must come after
      // the payment check in Check, which would refuse it.
      target->WAmtPaid(target->RGross());
      if (target->RGSTCycle() == 0) target->WGSTCycle(GSTCycleNum());
    }
    target->Write();
    Point("marked");
  }

  int32_t sequence_;
  // Null means the user is to be asked through the confirm hook.
  const tCanConfPB* given_;
  CancelResult& result_;
  tCanConfPB block_;
  int32_t flags_ = 0;
  uint16_t type_ = 0;
  Str255 fullType_ = {0}, ourRef_ = {0}, nameCode_ = {0};
  double gross_ = 0;
  bool hadStock_ = false;
  // Sequence numbers gathered by Reverse and Relink, cancelled by Run after the target is marked.
  std::vector<int32_t> linked_;
};

}  // namespace
}  // namespace cancelling

// Returns 0 for a blank code, for one no name has and for one that several names share, so the
// caller never gets an arbitrary one of the duplicates.
uint32_t UniqueNameSequence(ConstStringPtr code) {
  if (code[0] == 0) return 0;
  Held<CName> name(kNameFile);
  name.Selection()->Search(kSearchNew, CName::kCode, kRelEqual, code);
  if (name.Selection()->RecordsInSelection() != 1) return 0;
  name.Selection()->FirstRecord();
  return name.Selection()->SequenceNumber();
}

bool GetFlaggedDetailAcc(CSubFile& lines, uint16_t mask, StringPtr out) {
  for (int32_t n = lines.GetNumItems(); n >= 1; --n) {
    auto* line = static_cast<CDetail*>(lines.NthRecord(n));
    if (line && line->TestFlags(mask)) {
      line->RAccount(out);
      return true;
    }
  }
  out[0] = 0;
  return false;
}

CancelResult CancelTransactionBySequence(int32_t sequence, const tCanConfPB* block) {
  using namespace cancelling;
  CancelResult result;
  ++gDepth;
  // Lowers the depth on every way out, including the rethrow below; a depth left too high would
  // keep later cancellations from notifying the windows.
  struct Leave {
    ~Leave() { --gDepth; }
  } leave;
  cancelling::Canceller canceller(sequence, block, result);
  try {
    canceller.Run();
  } catch (const cancelling::Refusal& refusal) {
    result.cancelled = false;
    result.cancelling = 0;
    result.refusal = refusal.text;
    canceller.Notify();
  } catch (const std::exception& problem) {
    // An inner level passes the failure on so that each enclosing transaction is abandoned as
    // well; the outermost alone reports it, with one alert.
    if (gDepth > 1) throw;
    result.cancelled = false;
    result.cancelling = 0;
    result.refusal = problem.what();
    ConsoleOutput("[ERROR] cancellation of transaction %d taken back: %s", int(sequence), problem.what());
    _SimpleAlert(CorrectionText(tCorrectionText::kCancelNotCompleted).c_str(), problem.what(),
                 kWarningKind, nullptr, nullptr, nullptr, nullptr, 0);
    canceller.Notify();
  }
  return result;
}

// Works on the first record of the selection and ignores the others. An empty or null selection
// gives a default result without any alert.
CancelResult CancelTransaction(CSelection* selection, const tCanConfPB* block) {
  if (selection == nullptr || selection->RecordsInSelection() == 0) return {};
  selection->FirstRecord();
  const int32_t sequence = int32_t(selection->SequenceNumber());
  return CancelTransactionBySequence(sequence, block);
}

void ModalCancel(CSelection* current) {
  if (!Allowed(kAdjustmentsPrivilege)) return;
  CSelection* candidates = CSelection::New(kTransactionFile, "");
  Str255 text;
  StdToP("P", text);
  candidates->Search(kSearchNew, kTransStatus, kRelEqual, text);
  StdToP("DIC", text);
  candidates->Search(kSearchRemove, kTransType, kRelEqual, text);
  StdToP("CIC", text);
  candidates->Search(kSearchRemove, kTransType, kRelEqual, text);
  FilterTransactionsForCurrentPrivileges(candidates, true);
  int32_t highlight = -1;
  if (current && current->RecordsInSelection() > 0) {
    current->FirstRecord();
    // The highlight is a record number, whereas the hook answers with a sequence number; the two
    // must not be mixed up. -1 stands for no highlight.
    highlight = current->RecordNumber();
  }
  SetAlertParams("Cancel Transaction");
  const int32_t chosen = gCancelHooks.choose ? gCancelHooks.choose(candidates, highlight) : 0;
  candidates->Dispose();
  // Zero or less means nothing was chosen. The null block makes Check ask for confirmation with
  // the defaults filled in.
  if (chosen > 0) CancelTransactionBySequence(chosen, nullptr);
}
