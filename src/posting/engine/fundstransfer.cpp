// The funds transfer: a bank payment ("CP") out of the account paid from, its first line
// paying into the other account. Every amount of a line is in its account's currency; a
// foreign account's delta line brings its side to the base-currency value B of the
// transfer, and the difference between the agreed rate and the period's rate is realised
// as an exchange gain or loss. The transaction, its lines and its posting are one
// abortable database transaction: a refusal anywhere takes all of it back.
#include "posting/engine/fundstransfer.h"

#include <cmath>

#include "app/shell/changenotify.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/forms/rform.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace {

constexpr tDBTransaction kFundsTransferKind = 49;
constexpr double kSmallestTransfer = 0.01;
constexpr double kNegligible = 0.0001;
constexpr uint16_t kOtherLine = 0x8000, kForeignLine = 0x100, kIntoDeltaLine = 0x200, kFromDeltaLine = 0x400;

// An amount a transfer can carry: a number of at least a cent (less would make the rate
// 0/0 and put NaN into the ledgers).
bool TransferableAmount(double amount) { return std::isfinite(amount) && amount >= kSmallestTransfer - 1e-9; }

struct TransferSide {
  Str255 account = {0};
  Str255 currency = {0};
  bool foreign = false;
};

TransferSide SideOf(ConstStringPtr account, ConstStringPtr base) {
  TransferSide side;
  CopyPString(account, side.account);
  GetCurrencyForAccount(account, side.currency);
  side.foreign = side.currency[0] != 0 && MatchPStrings(side.currency, base) != 0;
  return side;
}

// A line of the transfer: Debit when the amount is not negative, else its opposite as Credit.
void AddTransferLine(CSubFile& lines, ConstStringPtr account, double debit, uint16_t flags, tPeriod period) {
  static const unsigned char kNoTax[] = {1, '*'};
  const double credit = debit < 0 ? -debit : 0;
  if (debit < 0) debit = 0;
  CDetail* line = AddSimpleLine(lines, account, debit, credit, 0, debit + credit, kNoTax, kCP, int16_t(period));
  line->SetFlags(0xFFFF, flags);
}

// The transfer's lines, built in memory; between currencies the rate the transaction
// stores. False when the transfer is worth less than a cent in the base currency.
bool BuildTransferLines(CSubFile& lines, const TransferSide& from, const TransferSide& to, tPeriod period,
                        double amountFrom, double amountTo, ConstStringPtr base, double* rate) {
  if (!from.foreign && !to.foreign) {
    AddTransferLine(lines, to.account, amountFrom, 0, period);
    AddTransferLine(lines, from.account, -amountFrom, kOtherLine, period);
    return true;
  }
  // The transfer's value in the base currency, and the rate it was made at.
  double b = 0;
  if (!from.foreign) {
    b = amountFrom;
    *rate = amountTo / b;
  } else if (!to.foreign) {
    b = amountTo;
    *rate = amountFrom / b;
  } else {
    b = amountFrom / GetCurrencyRateForPeriod(from.currency, period);
  }
  b = CurrencyRound(b, base);
  if (!TransferableAmount(b)) return false;
  if (from.foreign && to.foreign) *rate = amountTo / b;
  const double periodRate = GetCurrencyRateForPeriod(to.foreign ? to.currency : from.currency, period);
  const double difference = CurrencyRound(b * (*rate - periodRate) / periodRate, base);
  const bool realised = std::fabs(difference) >= kNegligible;
  Str255 delta, gain;

  AddTransferLine(lines, to.account, amountTo, to.foreign ? kForeignLine : 0, period);
  if (to.foreign) {
    GetDeltaAccount(to.account, delta);
    AddTransferLine(lines, delta, CurrencyRound(difference + b - amountTo, base), kOtherLine | kIntoDeltaLine,
                    period);
    if (realised) {
      GetRealisedAccount(to.currency, gain);
      AddTransferLine(lines, gain, -difference, kOtherLine, period);
    }
  }
  AddTransferLine(lines, from.account, -amountFrom, kOtherLine | (from.foreign ? kForeignLine : 0), period);
  if (from.foreign) {
    GetDeltaAccount(from.account, delta);
    const double fromDelta = amountFrom - b - (to.foreign ? 0 : difference);
    AddTransferLine(lines, delta, CurrencyRound(fromDelta, base), kOtherLine | kFromDeltaLine, period);
  }
  if (!to.foreign && realised) {
    GetRealisedAccount(from.currency, gain);
    AddTransferLine(lines, gain, difference, kOtherLine, period);
  }
  return true;
}

// Detail lines in memory, with their selection, for a scope.
class TransferLines {
 public:
  TransferLines() : selection(CSelection::New(kDetailFile, "")), lines(new CSubFile) {
    lines->ISubFile(selection, kDetailFile);
  }
  ~TransferLines() {
    lines->DisposeAll();
    selection->Dispose();
  }
  TransferLines(const TransferLines&) = delete;
  TransferLines& operator=(const TransferLines&) = delete;
  CSubFile& operator*() { return *lines; }

 private:
  CSelection* selection;
  CSubFile* lines;
};

// Writes the transfer with its lines; its sequence number, and its slot.
uint32_t WriteTransfer(CSubFile& lines, const TransferSide& from, const TransferSide& to, tDate date, tPeriod period,
                       ConstStringPtr ourRef, ConstStringPtr analysis, ConstStringPtr description, double amountFrom,
                       double rate, int32_t flags, ConstStringPtr base, int32_t* slot) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  trans->New();
  Str255 text;
  StdToP("CP", text);
  trans->WType(text);
  trans->WContra(from.account);
  if (from.currency[0])
    trans->WCurrency(from.currency);
  else if (to.currency[0])
    trans->WCurrency(base);
  trans->WOurRef(ourRef);
  trans->WTransDate(date);
  trans->WPeriod(int16_t(period));
  trans->WAnalysis(analysis);
  Str255 account, toDescription = {0};
  ExtractAccount(to.account, account);
  Records().ReadAccount(account, [&](CAccount& record) { record.GetText(CAccount::kDescription, toDescription); });
  trans->WToFor(toDescription);
  trans->WDescription(description);
  trans->WDueDate(CurrentDate());
  trans->WGross(amountFrom);
  trans->WGSTAmount(0);
  trans->WFlags(flags | fTrans_FundsXfer);
  if (from.foreign || to.foreign) trans->WExchangeRate(rate);
  uint32_t sequence = 0;
  try {
    sequence = WriteTransactionAndDetails(*trans, lines);
    *slot = selection->RecordNumber();
  } catch (...) {
    trans->Dispose();
    selection->Dispose();
    throw;
  }
  trans->Dispose();
  selection->Dispose();
  return sequence;
}

}  // namespace

int32_t FundsTransferPayment(ConstStringPtr fromAccount, ConstStringPtr toAccount, tDate date, tPeriod period,
                             ConstStringPtr ourRef, ConstStringPtr analysis, ConstStringPtr description,
                             double amountFrom, double amountTo, int32_t flags, FundsTransferRefusal* refusal) {
  auto refuse = [&](std::string text, bool shown) {
    ConsoleOutput("[ERROR] funds transfer %s refused: %s", PToStd(ourRef).c_str(), text.c_str());
    if (refusal) *refusal = {std::move(text), shown};
    return 0;
  };
  Str255 base;
  BaseCurrency(base);
  const TransferSide from = SideOf(fromAccount, base);
  const TransferSide to = SideOf(toAccount, base);
  // Checked before anything is written.
  if (!TransferableAmount(amountFrom) || ((from.foreign || to.foreign) && !TransferableAmount(amountTo)))
    return refuse("The amount to transfer must be at least 0.01.", false);

  TransferLines lines;
  double rate = 0;
  try {
    if (!BuildTransferLines(*lines, from, to, period, amountFrom, amountTo, base, &rate))
      return refuse("The transfer is worth less than 0.01 in the base currency.", false);
  } catch (const Exception& problem) {
    // A currency without a rate, which its own alert has told of.
    const bool zeroRate = problem.GetErrorCode() == kZeroRateError;
    return refuse(zeroRate ? "An exchange rate of the transfer is missing or zero." : problem.what(), zeroRate);
  }

  StAbortableTransaction transfer(kFundsTransferKind);
  int32_t slot = -1;
  const uint32_t sequence = WriteTransfer(*lines, from, to, date, period, ourRef, analysis, description, amountFrom,
                                          rate, flags, base, &slot);
  if (gPostingCrashPoint) gPostingCrashPoint("transfer");
  CSelection* posted = CSelection::New(kTransactionFile, "");
  posted->ClearSelection();
  posted->AddToSelection(slot);
  bool ok = false;
  try {
    ok = PostTransactions(posted, 0, -1);
  } catch (...) {
    posted->Dispose();
    throw;  // the transfer is taken back as the scope ends
  }
  posted->Dispose();
  if (!ok) {
    transfer.Abort();
    const auto& messages = LastPostingMessages();
    return refuse(messages.empty() ? "The transfer could not be posted." : messages.back().text, false);
  }
  transfer.Commit();
  gLastSlot = slot;
  NotifyFilesChanged({kTransactionFile});
  return int32_t(sequence);
}
