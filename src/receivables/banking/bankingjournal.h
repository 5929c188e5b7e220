// Banking of receipts held in a "Receipts-for Banking" holding account: the journal that
// moves them to a real bank account (less any cash kept back and bank fees), and the
// deposit slip that goes to the bank with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/core/objects.h"
#include "model/document/perdata.h"
#include "platform/mactypes.h"

class CRecord;
class CSelection;

// The confirmation block: what the banking window hands its confirmation and reads back.
struct tBankingConfPB : public CObject {
  double total = 0;
  double cash = 0;  // kept back, moved to the cash account
  double fees = 0;
  tDate date = 0;
  tPeriod period = 0;
  unsigned char reference[10] = {0};     // P-string, at most 9
  unsigned char description[256] = {0};  // P-string
};

// What a banking does: account codes (a ledger key, "code-dept", or a plain code), the
// amounts kept back (0: none), and the journal's date, period, reference and text.
struct BankingPlan {
  std::string holding, deposit, cashAccount, feeAccount;
  double cashKept = 0, fee = 0;
  tDate date = 0;
  tPeriod period = 0;
  std::string reference, description;
};

// One line of the banking journal as it is written.
struct BankingJournalLine {
  std::string account;  // the ledger key
  double debit = 0, credit = 0;
  std::string description;
  uint16_t flags = 0;
};

// The journal's lines for receipts totalling `total`: the holding account credited with all
// of it, the deposit account debited with the rest after cash and fee, the cash and fee
// accounts with theirs when not 0.
std::vector<BankingJournalLine> BankingJournalLines(const BankingPlan& plan, double total);

enum class BankingResult {
  kBanked,
  kCancelled,      // the receipts could not be locked and the user gave up
  kAlreadyBanked,  // a receipt no longer waits in the holding account
  kRefused,        // posting refused the journal: nothing was kept
};
struct BankingOutcome {
  BankingResult result = BankingResult::kRefused;
  uint32_t journal = 0;  // the journal's SequenceNumber when banked
  std::string message;   // why it was refused
};

// Banks the receipts (record numbers in the Transaction table): locks them, checks each
// still waits in the holding account, then writes and posts the journal and marks each
// receipt deposited (Contra the deposit account, BankJNSeq the journal) in one database
// transaction, which a refusal of posting takes back whole.
BankingOutcome BankReceipts(const BankingPlan& plan, const std::vector<int32_t>& receiptSlots);

// The posted receipts waiting in the holding account: Type "CR…", Status "P…", Contra the
// account. A new selection of the Transaction table (the caller disposes of it).
CSelection* SelectHeldReceipts(const std::string& holding);

// text becomes the part before the first "/", bank the part between the first and second
// (at most 7 characters), branch the part up to the third, account the rest; only when the
// text holds at least three "/". All are P-strings.
void TryParseSlashDelimited(StringPtr text, StringPtr bank, StringPtr branch, StringPtr account);

// One line of the deposit slip; attributes as the list reports use them.
struct DepositSlipLine {
  enum Kind : uint8_t { kText, kCentred, kBlank };
  Kind kind = kText;
  std::string text;
  int16_t attribute = 0;
};
inline constexpr int16_t kDepositSlipBoldAttribute = 1;

// The slip's lines (after the company header) for the receipts (record numbers) banked
// into the deposit account, with the cash kept back and the fee.
std::vector<DepositSlipLine> DepositSlipLines(const std::string& deposit, const std::vector<int32_t>& receiptSlots,
                                              double cashKept, double fee);
// An amount as the slip and the window show money ("%$").
std::string BankingMoney(double amount);
// The slip's ruler: the column widths and alignments.
struct ListReportTab;
std::vector<ListReportTab> DepositSlipRuler();

// The custom deposit slip, which the report engine runs: the named report "~Banking.crep"
// of the standard reports folder, over a selection of the banked receipts, with the deposit
// account's code in its text variable Banking_Account. None installed: the built-in slip.
struct DepositSlipHooks {
  bool (*customSlipExists)() = nullptr;
  void (*runCustomSlip)(CSelection* receipts, const std::string& bankingAccount) = nullptr;
};
extern DepositSlipHooks gDepositSlipHooks;
// The print options of the deposit slip in the local settings.
inline constexpr int16_t kDepositSlipOptions = 203;

// Whether any bank account (System BK) passes the bank menu's test: the banking and the
// reconciliation windows open only when one does.
bool AnyBankAccountWhere(bool (*predicate)(CRecord* account));
