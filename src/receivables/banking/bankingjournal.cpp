// The banking journal and the deposit slip. The receipts are locked and checked first; then
// the journal, its posting and the receipts' new Contra and BankJNSeq are one abortable
// database transaction: a journal that posting refuses leaves no journal, no ledger change
// and no receipt marked banked.
#include "receivables/banking/bankingjournal.h"

#include <cmath>

#include "app/shell/changenotify.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "lists/listreport.h"
#include "model/business/names.h"
#include "model/ledgers/accounts.h"
#include "model/records/enumfields.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

constexpr tDBTransaction kBankingKind = 35;
// Amounts nearer to zero than this count as none: a fee of 0.00005 left over from rounding gets
// neither a journal line nor a "Fees" line on the slip.
constexpr double kNegligibleAmount = 0.0001;

// A plain account code gets the "-" of its ledger without department.
std::string LedgerKey(const std::string& code) { return code.find('-') == std::string::npos ? code + "-" : code; }
// The account code of a ledger key.
std::string AccountOf(const std::string& key) { return key.substr(0, key.find('-')); }

// The text is a P-string: byte 0 is its length and the characters start at byte 1. The length is
// compared first, so bytes left behind the end of a short text can't match. Case matters.
bool StartsWith(ConstStringPtr text, const char* prefix) {
  const size_t n = std::char_traits<char>::length(prefix);
  if (text[0] < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (text[1 + i] != uint8_t(prefix[i])) return false;
  return true;
}

// The receipts of the record numbers, over a selection of their own.
class ReceiptSet {
 public:
  // The selection is cleared before the slots are added, so it holds the given records and nothing
  // else. Callers move the selection and then call Read on the receipt, which is tied to it.
  explicit ReceiptSet(const std::vector<int32_t>& slots)
      : selection(CSelection::New(kTransactionFile, "banking")), receipt(new CTransaction) {
    receipt->IRecord(selection);
    selection->ClearSelection();
    for (int32_t slot : slots) selection->AddToSelection(slot);
  }
  // The receipt goes before the selection it reads through.
  ~ReceiptSet() {
    receipt->Dispose();
    selection->Dispose();
  }
  // A copy would hold the same two pointers and dispose of both objects a second time.
  ReceiptSet(const ReceiptSet&) = delete;
  ReceiptSet& operator=(const ReceiptSet&) = delete;

  CSelection* selection;
  CTransaction* receipt;
};

// Locks every receipt; false (none left locked) when one is held elsewhere.
bool LockAll(ReceiptSet& set) {
  std::vector<int32_t> locked;
  for (set.selection->FirstRecord(); !set.selection->EndSelection(); set.selection->NextRecord()) {
    // One failure gives up the whole attempt. The locks are released before returning, so
    // BankReceipts holds none of the receipts while its alert waits for an answer.
    if (!set.receipt->TryReadWithLock()) {
      for (set.selection->FirstRecord(); !set.selection->EndSelection(); set.selection->NextRecord())
        set.selection->UnlockCurrentRecord();
      return false;
    }
  }
  return true;
}

// Once LockAll has succeeded, each return of BankReceipts comes through here, as does the catch
// around its transaction; a new way out must do the same. It leaves the selection past its last
// record, so a later walk has to begin with FirstRecord.
void UnlockAll(ReceiptSet& set) {
  for (set.selection->FirstRecord(); !set.selection->EndSelection(); set.selection->NextRecord())
    set.selection->UnlockCurrentRecord();
}

// Writes the journal with its lines; its record number and SequenceNumber.
uint32_t WriteJournal(const BankingPlan& plan, double total, int32_t* slot) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  CSelection* detailSelection = CSelection::New(kDetailFile, "");
  auto* trans = new CTransaction;
  auto* lines = new CSubFile;
  trans->IRecord(selection);
  lines->ISubFile(detailSelection, kDetailFile);
  uint32_t sequence = 0;
  try {
    trans->New();
    Str255 text;
    StdToP("JN", text);
    trans->WType(text);
    text[0] = 0;
    trans->WContra(text);
    Str255 bank;
    StdToP(AccountOf(plan.deposit), bank);
    // The bank's code goes in without its department: a deposit account "1000-20" asks for the
    // number with "1000". The text buffer comes back holding the reference that WOurRef stores.
    NumberService::GetNextReferenceNumberAndIncrement(kBK, text, bank);
    trans->WOurRef(text);
    trans->WTransDate(plan.date);
    trans->WDueDate(plan.date);
    // The Gross is all the receipts together, before cash and fee come off; only the deposit line
    // carries the net.
    trans->WGross(total);
    trans->WPeriod(int16_t(plan.period));
    StdToP(plan.description, text);
    trans->WDescription(text);
    // Cut to 9 characters, the most that the confirmation block's reference can hold.
    StdToP(plan.reference.substr(0, 9), text);
    trans->WAnalysis(text);
    trans->WFlags(fTrans_BankingJournal);
    static const unsigned char kNoTax[] = {0};
    for (const BankingJournalLine& line : BankingJournalLines(plan, total)) {
      Str255 key, description;
      StdToP(line.account, key);
      // Each line has only one side filled, so debit + credit is simply the line's amount,
      // whichever side it is on.
      CDetail* made = AddSimpleLine(*lines, key, line.debit, line.credit, 0, line.debit + line.credit, kNoTax, kJN,
                                    int16_t(plan.period));
      StdToP(line.description, description);
      made->WDescription(description);
      made->WPeriod(int16_t(plan.period));
      if (line.flags) made->SetFlags(line.flags, line.flags);
    }
    // Both identifiers are needed afterwards: the record number puts the journal into the
    // selection that is posted, and the SequenceNumber is stored in each receipt as its BankJNSeq.
    sequence = WriteTransactionAndDetails(*trans, *lines);
    *slot = selection->RecordNumber();
  } catch (...) {
    // The same clean-up as on the normal way out, then the exception goes on to BankReceipts,
    // which unlocks the receipts.
    lines->DisposeAll();
    detailSelection->Dispose();
    trans->Dispose();
    selection->Dispose();
    throw;
  }
  lines->DisposeAll();
  detailSelection->Dispose();
  trans->Dispose();
  selection->Dispose();
  return sequence;
}

}  // namespace

// The debits add up to the credit. With a total of 500, cash of 50 and a fee of 2, the holding
// account is credited 500 and the debits are 448 to the deposit account, 50 to cash and 2 to fees.
std::vector<BankingJournalLine> BankingJournalLines(const BankingPlan& plan, double total) {
  // Negligible amounts become exactly 0 before the subtraction below. Dropping only their lines
  // would leave the deposit short by that amount and the journal out of balance.
  const double cash = std::fabs(plan.cashKept) < kNegligibleAmount ? 0 : plan.cashKept;
  const double fee = std::fabs(plan.fee) < kNegligibleAmount ? 0 : plan.fee;
  std::vector<BankingJournalLine> lines;
  lines.push_back({LedgerKey(plan.holding), 0, total, "Receipts", fDetail_bj_hold_line});
  lines.push_back({LedgerKey(plan.deposit), total - cash - fee, 0, "Deposit", fDetail_bj_bank_line});
  if (cash != 0) lines.push_back({LedgerKey(plan.cashAccount), cash, 0, "Transfer Cash", 0});
  if (fee != 0) lines.push_back({LedgerKey(plan.feeAccount), fee, 0, "Fees", 0});
  return lines;
}

// Contra is compared with the plain account code, so a holding key "1230-10" looks for "1230".
CSelection* SelectHeldReceipts(const std::string& holding) {
  CSelection* found = CSelection::New(kTransactionFile, "held receipts");
  Str255 code;
  StdToP(AccountOf(holding), code);
  found->SearchRaw(kSearchNew, kTransContra, kRelEqual, code, nullptr);
  // Type and Status narrowed here: the Contra search leaves few records to look at.
  std::vector<int32_t> keep;
  auto* trans = new CTransaction;
  trans->IRecord(found);
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    trans->Read();
    if (trans->ReadError() != 0) continue;
    Str255 type, status;
    trans->RType(type);
    trans->RStatus(status);
    if (StartsWith(type, "CR") && StartsWith(status, "P")) keep.push_back(found->RecordNumber());
  }
  trans->Dispose();
  // The selection is refilled only after the walk has ended, because changing it inside the loop
  // would disturb FirstRecord and NextRecord. With nothing kept, the caller gets an empty
  // selection, not null.
  found->ClearSelection();
  for (int32_t slot : keep) found->AddToSelection(slot);
  return found;
}

BankingOutcome BankReceipts(const BankingPlan& plan, const std::vector<int32_t>& receiptSlots) {
  BankingOutcome outcome;
  // The result keeps its initial kRefused here, and nothing has been locked or written yet.
  if (receiptSlots.empty() || plan.deposit.empty() || plan.holding.empty()) {
    outcome.message = "There is nothing to bank, or no bank account to bank it in.";
    return outcome;
  }
  ReceiptSet set(receiptSlots);
  // Each retry starts again from the first receipt, since the failed attempt released its locks.
  // The loop ends when all are locked or the user picks anything but the first button.
  while (!LockAll(set)) {
    if (_SimpleAlert("Exclusive write access required",
                     "Another user has exclusive write access to one or more of the receipts. Try again?", 2, nullptr,
                     "Try again", "Cancel", nullptr, 0) != 1) {
      outcome.result = BankingResult::kCancelled;
      return outcome;
    }
  }
  // Each receipt must still wait in the holding account; its Gross makes the total.
  Str255 holding;
  StdToP(AccountOf(plan.holding), holding);
  double total = 0;
  for (set.selection->FirstRecord(); !set.selection->EndSelection(); set.selection->NextRecord()) {
    set.receipt->Read();
    Str255 contra;
    // This is tested under the locks, so the answer still holds when the receipts are written
    // below. A banking replaces Contra with the deposit account's code, which is how a receipt
    // that was banked in the meantime shows up here.
    if (set.receipt->ReadError() != 0 || MatchPStrings(set.receipt->RContra(contra), holding) != 0 ||
        !set.receipt->IsPosted()) {
      UnlockAll(set);
      LockFailedAlert("Receipt already banked",
                      "One or more of the receipts has already been banked by another user. This Banking can not "
                      "proceed.");
      outcome.result = BankingResult::kAlreadyBanked;
      outcome.message = "One or more of the receipts has already been banked.";
      return outcome;
    }
    // The journal's total comes from the records just read, not from a figure the window worked
    // out earlier.
    total += set.receipt->RGross();
  }

  try {
    // From here to Commit, the journal, the posting and the changed receipts stand or fall
    // together.
    StAbortableTransaction banking(kBankingKind);
    int32_t slot = -1;
    const uint32_t journal = WriteJournal(plan, total, &slot);
    if (gPostingCrashPoint) gPostingCrashPoint("banking");
    CSelection* posted = CSelection::New(kTransactionFile, "");
    posted->ClearSelection();
    posted->AddToSelection(slot);
    bool ok = false;
    try {
      ok = PostTransactions(posted, 0, -1);
    } catch (...) {
      posted->Dispose();
      throw;
    }
    posted->Dispose();
    if (!ok) {
      // Abort takes back the journal that WriteJournal has already written. The result stays
      // kRefused, and the last posting message becomes the reason.
      banking.Abort();
      const auto& messages = LastPostingMessages();
      outcome.message = messages.empty() ? "The banking journal could not be posted." : messages.back().text;
      UnlockAll(set);
      ConsoleOutput("[ERROR] banking refused: %s", outcome.message.c_str());
      return outcome;
    }
    Str255 deposit;
    StdToP(AccountOf(plan.deposit), deposit);
    // The receipts are marked only after posting has succeeded. Each is read again because the one
    // receipt object still holds the last record of the checking loop.
    for (set.selection->FirstRecord(); !set.selection->EndSelection(); set.selection->NextRecord()) {
      set.receipt->Read();
      // The new Contra takes the receipt out of what SelectHeldReceipts finds for the holding
      // account, so it isn't offered for banking again.
      set.receipt->WContra(deposit);
      set.receipt->SetLong(kTransBankJNSeq, int32_t(journal));
      set.receipt->Write();
      if (gPostingCrashPoint) gPostingCrashPoint("banked receipt");
    }
    banking.Commit();
    outcome.result = BankingResult::kBanked;
    outcome.journal = journal;
  } catch (...) {
    UnlockAll(set);
    throw;
  }
  // Unlocked after the commit, so whoever gets a lock next reads the new Contra.
  UnlockAll(set);
  NotifyFilesChanged({kTransactionFile});
  return outcome;
}

// "Payer/NATIONAL BANK/City/123/45" gives the text "Payer", bank "NATIONA", branch "City" and
// account "123/45": slashes after the third stay in the account. With fewer than three, the
// function returns before writing, and all four strings stay as they were.
void TryParseSlashDelimited(StringPtr text, StringPtr bank, StringPtr branch, StringPtr account) {
  const std::string whole = PToStd(text);
  size_t slashes[3];
  size_t from = 0;
  for (size_t& at : slashes) {
    at = whole.find('/', from);
    if (at == std::string::npos) return;
    from = at + 1;
  }
  StdToP(whole.substr(slashes[0] + 1, slashes[1] - slashes[0] - 1).substr(0, 7), bank);
  StdToP(whole.substr(slashes[1] + 1, slashes[2] - slashes[1] - 1), branch);
  StdToP(whole.substr(slashes[2] + 1), account);
  StdToP(whole.substr(0, slashes[0]), text);
}

std::vector<DepositSlipLine> DepositSlipLines(const std::string& deposit, const std::vector<int32_t>& receiptSlots,
                                              double cashKept, double fee) {
  std::vector<DepositSlipLine> lines;
  Str255 code, description = {0}, number = {0};
  StdToP(AccountOf(deposit), code);
  Records().ReadAccount(code, [&](CAccount& account) {
    account.RDescription(description);
    account.RBankAccountNum(number);
  });
  lines.push_back({DepositSlipLine::kCentred, "Deposit to account " + PToStd(description) + " " + PToStd(number)});
  lines.push_back({DepositSlipLine::kBlank, ""});
  lines.push_back({DepositSlipLine::kBlank, ""});

  double total = 0, cash = 0;
  int32_t cheques = 0;
  ReceiptSet set(receiptSlots);
  for (set.selection->FirstRecord(); !set.selection->EndSelection(); set.selection->NextRecord()) {
    CTransaction& receipt = *set.receipt;
    receipt.Read();
    if (receipt.ReadError() != 0) continue;
    const double gross = receipt.RGross();
    total += gross;
    // Cash counts towards the totals but gets no line of its own; every other payment method is
    // counted and listed as a cheque.
    if (receipt.RPaymentMethod() == PayMethCash) {
      cash += gross;
      continue;
    }
    ++cheques;
    Str255 payer, bank, branch, account, nameCode, theirRef;
    receipt.RLongToFor(payer);
    receipt.GetText(kTransSpecialBank, bank);
    receipt.GetText(kTransSpecialBranch, branch);
    receipt.GetText(kTransSpecialAccount, account);
    receipt.RDebtorCreditor(nameCode);
    // The name's bank details are used only when the receipt has none of the three itself. One
    // filled field is enough to keep the receipt's own.
    if (bank[0] == 0 && branch[0] == 0 && account[0] == 0 && nameCode[0] != 0) {
      const int16_t method = receipt.RPaymentMethod();
      Records().ReadName(nameCode, [&](CName& name) { name.RBankDetails(method, bank, branch, account); });
    }
    if (nameCode[0] == 0) {
      // Without a name the payer text may hold an address after its first line.
      const std::string text = PToStd(payer);
      StdToP(text.substr(0, text.find('\r')), payer);
    }
    // Runs last, so details written into the payer text with slashes replace those from the
    // receipt or the name.
    TryParseSlashDelimited(payer, bank, branch, account);
    receipt.RTheirRef(theirRef);
    lines.push_back({DepositSlipLine::kText, PToStd(payer) + "\t" + PToStd(bank) + "\t" + PToStd(branch) + "\t" +
                                                 PToStd(account) + "\t" + PToStd(theirRef) + "\t" + BankingMoney(gross)});
  }
  const std::string chequeWord = PToStd(gCheque);
  auto closing = [&](std::string text, int16_t attribute = 0) {
    lines.push_back({DepositSlipLine::kBlank, ""});
    lines.push_back({DepositSlipLine::kText, std::move(text), attribute});
  };
  // The five tabs carry the figure to the sixth column, where the receipt lines have their amount.
  closing("Number of " + chequeWord + "s\t\t\t\t\t" + std::to_string(cheques));
  closing("Total of " + chequeWord + "s\t\t\t\t\t" + BankingMoney(total - cash));
  closing("Total cash\t\t\t\t\t" + BankingMoney(cash - cashKept));
  // With 300 in cheques, 200 in cash and 50 kept back, the slip shows 300, 150 and a TOTAL of 450.
  // A fee is listed below and not taken off the TOTAL, although the journal's deposit line is
  // reduced by it.
  closing("TOTAL\t\t\t\t\t" + BankingMoney(total - cashKept), kDepositSlipBoldAttribute);
  if (std::fabs(fee) >= kNegligibleAmount) closing("Fees\t\t\t\t\t" + BankingMoney(fee));
  return lines;
}

std::vector<ListReportTab> DepositSlipRuler() {
  // Six entries for the six tab-separated fields that DepositSlipLines writes; a field added there
  // needs one here.
  return {{115, -1, 'L'}, {70, -1, 'L'}, {100, -1, 'L'}, {-100, -1, 'L'}, {70, -1, 'L'}, {100, 1, 'D'}};
}

DepositSlipHooks gDepositSlipHooks;

std::string BankingMoney(double amount) {
  char text[64];
  // "%$" is a conversion of my_snprintf, not of the standard printf family, so snprintf can't
  // replace it.
  my_snprintf(text, sizeof text, "%$", amount);
  return text;
}

bool AnyBankAccountWhere(bool (*predicate)(CRecord* account)) {
  CSelection* accounts = CSelection::New(kAccountFile, "");
  accounts->AllRecords();
  auto* account = new CAccount;
  account->IRecord(accounts);
  bool any = false;
  for (accounts->FirstRecord(); !accounts->EndSelection() && !any; accounts->NextRecord()) {
    account->Read();
    // The predicate runs only on an account that was read without error and is a BK account; the
    // first one that passes ends the loop.
    any = account->ReadError() == 0 && account->RSystem() == TwoLetterCode("BK") && predicate(account);
  }
  account->Dispose();
  accounts->Dispose();
  return any;
}
