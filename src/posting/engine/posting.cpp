// The posting driver and its batches. A batch is one abortable database transaction
// (kind 25) and each transaction posted in it a nested one: every check that can refuse
// runs before the first write, and a failure met while writing (a balance beyond the
// largest, a damaged record) aborts the nested transaction, which puts back everything
// the transaction wrote, cached records included, and refuses it. The batch's ledgers,
// names, products and jobs are cached by code and written once when it ends: the batch is
// one database transaction, so that is the same as writing them with each transaction.
#include "posting/engine/posting.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/alertchore.h"
#include "app/shell/changenotify.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/core/timing.h"
#include "foundation/core/waitcursor.h"
#include "framework/forms/progress.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/document/docsettings.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/postingcontext.h"
#include "posting/checks/tablescan.h"
#include "schema/keyedtables.h"
#include "schema/schema.h"

PostingHooks gPostingHooks;
void (*gPostingCrashPoint)(const char* where) = nullptr;

namespace {

using posting::PostingContext;
using posting::PostingRefusal;

constexpr tDBTransaction kTransPosting = 25;
constexpr uint16_t kTypeCI = TwoLetterCode("CI");
constexpr uint16_t kTypeCP = TwoLetterCode("CP");
constexpr uint16_t kTypeCR = TwoLetterCode("CR");
constexpr uint16_t kTypeDI = TwoLetterCode("DI");
constexpr uint16_t kTypeJN = TwoLetterCode("JN");
constexpr uint16_t kSystemAP = TwoLetterCode("AP");
constexpr uint16_t kSystemAR = TwoLetterCode("AR");
constexpr uint16_t kSystemPL = TwoLetterCode("PL");
constexpr int32_t kAccountNeedsJob = 0x4;
constexpr int16_t kStockTransferJournal = 6;
constexpr tPrivilege kStockTransferPosting = tPrivilege(136);
constexpr int16_t kPostingMessage = 12;
constexpr double kPostingTolerance = 0.0001;
// What a batch tells of a transaction it passes over.
constexpr const char* kUnreadableText = "A transaction could not be read. It was not posted.";
constexpr const char* kOnHoldText = "The transaction was on hold so it was not posted.";
constexpr const char* kLockedPeriodText = "The transaction was in a locked period so it was not posted.";

int32_t gPostingDepth = 0;
int32_t gDeltaChecksDeferred = 0;
bool gDeltaCheckOwed = false;
bool gPostingSettlesInvoices = false;
uint32_t gPostingCounter = 0;
std::vector<PostingReport> gLastMessages;

std::string PostingText(ConstStringPtr p) { return PToStd(p); }

std::string Format(const char* format, const std::string& a, const std::string& b = {},
                   const std::string& c = {}, const std::string& d = {}, const std::string& e = {},
                   const std::string& f = {}) {
  // The texts' "%#s" placeholders, filled in order.
  const std::string* args[] = {&a, &b, &c, &d, &e, &f};
  std::string out;
  int next = 0;
  for (const char* s = format; *s; ++s) {
    if (s[0] == '%' && s[1] == '#' && s[2] == 's') {
      out += next < 6 ? *args[next++] : std::string();
      s += 2;
    } else {
      out += *s;
    }
  }
  return out;
}

// The account code of a line's key: the part before its first "-".
std::string AccountOf(const std::string& key) {
  const size_t dash = key.find('-');
  return dash == std::string::npos ? key : key.substr(0, dash);
}

bool SameCode(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// Whether a line's key (a Pascal string) names the account: read in place, for every line.
bool KeyIsOfAccount(ConstStringPtr key, std::string_view account) {
  std::string_view text(reinterpret_cast<const char*>(key + 1), key[0]);
  const size_t dash = text.find('-');
  if (dash != std::string_view::npos) text = text.substr(0, dash);
  return SameCode(text, account);
}

bool PostingHasBalanceSlot(tPeriod p) {
  const int16_t slot = gPeriods.PerToBalIndex(p);
  return p != 0 && slot >= 0 && slot < kBalanceSlots;
}

int32_t AccountFlags(const std::string& code) {
  int32_t flags = 0;
  Str255 p;
  CopyCtoPstr(code.c_str(), p, 255);
  Records().ReadAccount(p, [&](CAccount& account) { flags = account.GetLong(CAccount::kFlags); });
  return flags;
}

std::string PandLKeyOf(const std::string& accountCode) {
  Str255 p, pandl = {0};
  CopyCtoPstr(accountCode.c_str(), p, 255);
  Records().ReadAccount(p, [&](CAccount& account) { account.RPandL(pandl); });
  return PostingText(pandl) + "-";
}

// The document's profit-and-loss ledger (System PL): its Concat, empty when none.
std::string SystemPLLedger() {
  CSelection* selection = CSelection::New(kLedgerFile, "");
  std::string found;
  selection->AllRecords();
  auto* ledger = new CLedger;
  ledger->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    ledger->Read();
    if (ledger->ReadError() == 0 && ledger->RSystem() == kSystemPL) {
      Str255 concat;
      ledger->RConcat(concat);
      found = PostingText(concat);
      break;
    }
  }
  ledger->Dispose();
  selection->Dispose();
  return found;
}

// Each transaction's lines as one pass over the detail table's own blocks found them, for a
// run that posts a large part of the transactions: a transaction's lines are then read
// through the table's slot map, not found through the parent index, whose pages lie spread
// over the document's blocks and would be read block by block. Posting writes only the lines
// of the transaction it is posting, which the run does not read again, so the lists hold
// while nothing else changes the table; when something does, they are dropped.
class ScannedLines {
 public:
  // False when the pass does not pay or the table cannot be read so.
  bool Read(CSelection* transactions) {
    auto* chosen = dynamic_cast<CFilesystemSelection*>(transactions);
    if (chosen == nullptr || !posting::PassPays(chosen->RecordsInSelection(), chosen->FileSize())) return false;
    std::unique_ptr<CSelection, void (*)(CSelection*)> details(CSelection::New(kDetailFile, ""),
                                                               [](CSelection* s) { s->Dispose(); });
    auto* table = dynamic_cast<CFilesystemSelection*>(details.get());
    if (table == nullptr) return false;
    CLFile* lines = table->TableFile();
    const size_t parentAt = size_t(lines->Schema()->fields[CDetail::kParentSeq].offset - kRecordHeaderSize);
    children.reserve(lines->FileSize());
    const bool read = posting::ScanTableFields(
        lines, {CDetail::kParentSeq}, nullptr, [&](CLFile&, const unsigned char* values, uint32_t recordNumber) {
          uint32_t parent;
          std::memcpy(&parent, values + parentAt, sizeof parent);
          children.push_back(uint64_t(parent) << 32 | recordNumber);
        });
    if (!read) {
      children = {};
      return false;
    }
    // A parent's lines in record-number order: the order its index gives them in.
    if (!std::is_sorted(children.begin(), children.end())) std::sort(children.begin(), children.end());
    file = lines;
    Accept();
    return true;
  }

  // The transaction's lines in record-number order; false when the lists no longer hold.
  bool Of(uint32_t parent, const int32_t** records, size_t* count) {
    if (file == nullptr || file->Status() != status || file->Deletions() != deletions) {
      Drop();
      return false;
    }
    auto at = std::lower_bound(children.begin(), children.end(), uint64_t(parent) << 32);
    found.clear();
    for (; at != children.end() && uint32_t(*at >> 32) == parent; ++at) found.push_back(int32_t(uint32_t(*at)));
    *records = found.data();
    *count = found.size();
    return true;
  }

  // After a transaction was posted or refused: the lines it wrote were its own.
  void Accept() {
    if (file == nullptr) return;
    status = file->Status();
    deletions = file->Deletions();
  }

  void Drop() {
    file = nullptr;
    children = {};
  }

 private:
  CLFile* file = nullptr;
  uint32_t status = 0;
  uint32_t deletions = 0;
  std::vector<uint64_t> children;  // parent << 32 | record number, sorted
  std::vector<int32_t> found;
};

// Where the transaction being posted and its lines come from.
enum class PostedFrom : uint8_t {
  kStored,       // stored unposted: its lines are read, and it is written again posted
  kFresh,        // new, its lines in memory: nothing is read, and both are written once, posted
  kStoredLines,  // stored unposted with its lines, which the caller gives as a read gives them
  kNewHeader,    // new, its lines in memory and the caller's to store after: written once, posted
};

// One transaction, posted in its own nested abortable transaction or refused whole.
// payments: its Payments records as the caller gave them, for this transaction only (null:
// they are read).
class TransactionPoster {
 public:
  TransactionPoster(PostingContext& ctx, CTransaction& trans, CSubFile& lines, ScannedLines* scanned,
                    PostedFrom from = PostedFrom::kStored, const std::vector<PostedPayment>* payments = nullptr)
      : ctx(ctx), trans(trans), lines(lines), scanned(scanned),
        fresh(from == PostedFrom::kFresh || from == PostedFrom::kNewHeader), readLines(from == PostedFrom::kStored),
        writeLines(from == PostedFrom::kFresh) {
    ctx.givenPayments = payments;
  }
  ~TransactionPoster() { ctx.givenPayments = nullptr; }
  TransactionPoster(const TransactionPoster&) = delete;
  TransactionPoster& operator=(const TransactionPoster&) = delete;

  std::string NotWritten() const {
    return Format("The transaction \"%#s\" could not be written to the document. It was not posted.", ourRef);
  }

  // True when posted; false when refused (the message is in the context).
  bool Post() {
    CSession::tAbortMark mark = CSession::SessionBeginAbortableTransaction(kTransPosting);
    ctx.BeginTransaction();
    const uint32_t failures = gTableWriteFailures;
    try {
      Check();
      Write();
      if (ctx.writeEachTransaction) ctx.WriteChanged();
      // A record the document refused (damage met while writing) refuses the transaction.
      if (gTableWriteFailures != failures) Refuse(NotWritten());
    } catch (const PostingRefusal& refusal) {
      ctx.AbortTransaction();
      CSession::SessionAbortTransaction(mark);
      ctx.Report(posting::kMessageRefused, refusal.text);
      return false;
    } catch (const RecordNotWritten&) {
      // A record the document refused refuses the transaction, as damage met does.
      ctx.AbortTransaction();
      CSession::SessionAbortTransaction(mark);
      ctx.Report(posting::kMessageRefused, NotWritten());
      return false;
    } catch (...) {
      ctx.AbortTransaction();
      CSession::SessionAbortTransaction(mark);
      throw;
    }
    ctx.CommitTransaction();
    CSession::SessionEndTransaction(mark);
    return true;
  }

 private:
  [[noreturn]] void Refuse(std::string text) { throw PostingRefusal{std::move(text)}; }

  int16_t ReadLines() {
    const uint32_t sequence = trans.Selection()->SequenceNumber();
    const int32_t* listed = nullptr;
    size_t count = 0;
    if (scanned != nullptr && scanned->Of(sequence, &listed, &count))
      return lines.ReadListedSubRecords(sequence, listed, count);
    return lines.ReadSubRecords(sequence);
  }

  CDetail& Line(int32_t i) { return *static_cast<CDetail*>(lines.NthRecord(i)); }
  int32_t LineCount() const { return lines.GetNumItems(); }

  void Check() {
    Str255 p;
    ourRef = PostingText(trans.ROurRef(p));
    shortType = trans.RShortType();
    ctx.fullType = PostingText(trans.RType(p));
    const tPeriod period = tPeriod(trans.RPeriod());
    if (readLines && ReadLines() != 0 && LineCount() == 0)
      Refuse(Format("The transaction \"%#s\" has detail lines that cannot be read. It was not posted.", ourRef));
    for (int32_t i = 1; i <= LineCount(); ++i)
      if (Line(i).ReadError() != 0)
        Refuse(Format("The transaction \"%#s\" has detail lines that cannot be read. It was not posted.", ourRef));
    ctx.trans = &trans;
    ctx.lines = &lines;
    ctx.currentPeriod = gPeriods.CurrentPeriod();

    // Lines: periods, types, the contra amount, products.
    const std::string contra = PostingText(trans.RContra(p));
    bool contraFound = false;
    double contraAmount = 0;
    ctx.hasStockLines = false;
    const tPeriod firstOpen = gPeriods.FirstOpen();
    for (int32_t i = LineCount(); i >= 1; --i) {
      CDetail& line = Line(i);
      const tPeriod lp = tPeriod(line.RPeriod());
      if (lp < firstOpen || lp > ctx.currentPeriod || lp != period || line.RType() != shortType ||
          !PostingHasBalanceSlot(lp))
        Refuse(Format("The transaction \"%#s\" has a faulty detail line. Please correct the transaction and try "
                      "posting it again.",
                      ourRef));
      if (!contra.empty()) {
        line.RConcatKey(p);
        if (KeyIsOfAccount(p, contra)) {
          contraFound = true;
          contraAmount = (shortType == kTypeCP || shortType == kTypeCI) ? line.RCredit() : line.RDebit();
        }
      }
      line.RStockCode(p);
      if (p[0] != 0) {
        if (ctx.Product(p) == nullptr)
          Refuse(Format("The product code \"%#s\" no longer exists. The transaction cannot be posted.", PostingText(p)));
        ctx.hasStockLines = true;
      }
    }
    trans.RCurrency(p);
    const bool hasCurrency = p[0] != 0;
    if (contraFound && !hasCurrency &&
        (shortType == kTypeCR || shortType == kTypeCI || shortType == kTypeCP || shortType == kTypeDI) &&
        std::fabs(contraAmount - trans.RGross()) >= kPostingTolerance)
      Refuse(Format("The transaction \"%#s\" has a faulty detail line. Please correct the transaction and try "
                    "posting it again.",
                    ourRef));

    // System lines, rebuilt in memory.
    const std::string& type = ctx.fullType;
    rebuilt = ctx.hasStockLines ||
              (hasCurrency && !(trans.RFlags() & fTrans_FundsXfer) && type != "CRD" && type != "CPC" &&
               type != "CRC" && type != "CPD");
    // Lines the caller stores after posting cannot be rebuilt here.
    if (rebuilt && fresh && !writeLines)
      Refuse(Format("The transaction \"%#s\" has system lines to rebuild. It was not posted.", ourRef));
    if (rebuilt) RebuildSystemLines();

    // The name.
    Str255 nameCode;
    trans.RDebtorCreditor(nameCode);
    if (nameCode[0] != 0) {
      CName* name = ctx.NameCount(nameCode) == 1 ? ctx.Name(nameCode) : nullptr;
      if (name == nullptr)
        Refuse(Format("Transaction \"%#s\" has an invalid customer or supplier code (%#s). It can not been posted.",
                      ourRef, PostingText(nameCode)));
      const int32_t flags = trans.RFlags();
      if (!(flags & (fTrans_Cancellation | fTrans_CreditorReimburse | fTrans_DebtorReimburse))) {
        const int16_t cust = name->RCustType();
        const int16_t supp = name->RSuppType();
        const char* role = nullptr;
        if (shortType == kTypeDI && cust != 2) role = "debtor";
        if (shortType == kTypeCR && cust == 0) role = "customer";
        if (shortType == kTypeCI && supp != 2) role = "creditor";
        if (shortType == kTypeCP && supp == 0) role = "supplier";
        if (role) {
          const std::string document = (shortType == kTypeDI || shortType == kTypeCI) ? "invoice" : "transaction";
          Refuse(Format("\"%#s\" is not a %#s. The %#s \"%#s\" can not be posted until you make %#s a %#s.",
                        PostingText(nameCode), role, document, ourRef, PostingText(nameCode), role));
        }
      }
    }

    // Accounts, balance, jobs, P&L ledgers.
    double debits = 0, credits = 0;
    ctx.receivables = ctx.payables = 0;
    std::string plLedger;
    bool plLooked = false;
    for (int32_t i = LineCount(); i >= 1; --i) {
      CDetail& line = Line(i);
      const double debit = line.RDebit(), credit = line.RCredit();
      debits += debit;
      credits += credit;
      // The key is looked up as the line holds it; its text is made only for a message.
      Str255 key;
      line.RConcatKey(key);
      const int32_t count = ctx.LedgerCount(key);
      if (count == 0)
        Refuse(Format("The transaction \"%#s\" has an invalid account (%#s). It was not posted.", ourRef,
                      PostingText(key)));
      if (count > 1)
        Refuse(Format("There is a serious problem with account \"%#s\" (Non-unique ledger). Please revert to "
                      "latest backup and contact Vantrel support.",
                      PostingText(key)));
      CLedger* ledger = ctx.Ledger(key);
      if (ledger == nullptr)
        Refuse(Format("Serious error: Missing or non-unique ledger for account \"%#s\". The transaction \"%#s\" "
                      "was not posted.",
                      PostingText(key), ourRef));
      const uint16_t system = ledger->RSystem();
      if (system == kSystemAP) ctx.payables += credit - debit;
      if (system == kSystemAR) ctx.receivables += debit - credit;
      line.RJobCode(p);
      if (p[0] != 0 && DocSettings().extendedJobCosting && ctx.Job(p) == nullptr &&
          (AccountFlags(AccountOf(PostingText(key))) & kAccountNeedsJob))
        Refuse(Format("The job \"%#s\" cannot be found and is required to post transaction \"%#s\".", PostingText(p),
                      ourRef));
      // A year end crossed needs the account's P&L ledger or the document's.
      if (IsProfitAndLossType(ledger->RType()) && CPeriods::PYearOf(period) < CPeriods::PYearOf(ctx.currentPeriod)) {
        Str255 plKey;
        CopyCtoPstr(PandLKeyOf(AccountOf(PostingText(key))).c_str(), plKey, 255);
        if (ctx.LedgerCount(plKey) != 1) {
          if (!plLooked) plLedger = SystemPLLedger(), plLooked = true;
          if (plLedger.empty())
            Refuse(Format("The transaction \"%#s\" cannot be posted: the profit and loss account \"%#s\" cannot "
                          "be found and the document has no P&L account.",
                          ourRef, PostingText(plKey)));
        }
      }
    }
    if (std::fabs(debits - credits) >= kPostingTolerance)
      Refuse(Format("The transaction \"%#s\" does not balance. It has not been posted.", ourRef));
    if (shortType == kTypeJN && trans.RJournalType() != 0) trans.WGross(debits);

    // The rate step 15 stores, known before the effects use it.
    ctx.exchangeRate = trans.RExchangeRate();
    trans.RCurrency(p);
    if (MultiCurrencyEnabled() && p[0] != 0 && Equal(trans.RExchangeRate(), 0, 4)) {
      try {
        ctx.exchangeRate = GetCurrencyRateForPeriod(p, period);
      } catch (const Exception&) {
        Refuse(Format("The transaction \"%#s\" has no exchange rate for its currency %#s. It was not posted.", ourRef,
                      PostingText(p)));
      }
      setRate = true;
    }

    for (auto check : {posting::CheckStockEffects, posting::CheckJobEffects, posting::CheckNameEffects}) {
      std::string refusal = check(ctx);
      if (!refusal.empty()) Refuse(std::move(refusal));
    }
  }

  void RebuildSystemLines() {
    CDetail* first = nullptr;
    double sum = 0;
    for (int32_t i = 1; i <= LineCount(); ++i) {
      CDetail& line = Line(i);
      if (line.TestFlags(fDetail_stock_jn_line)) {
        if (!first) first = &line;
      } else {
        sum += line.RDebit() - line.RCredit();
      }
    }
    if (first) {
      if (sum > 0) {
        first->WCredit(sum);
        first->WDebit(0);
      } else {
        first->WDebit(-sum);
        first->WCredit(0);
      }
    }
    const int32_t statement = RemoveSystemDetailLines(trans, lines);
    bool refused = false;
    TransAddSystemLines(trans, lines, nullptr, statement, &refused);
    if (refused)
      Refuse(Format("The transaction \"%#s\" has a tax code that cannot be found. It was not posted.", ourRef));
  }

  void Write() {
    std::unique_ptr<CStringTable, void (*)(CStringTable*)> plTable(NewPLTable(),
                                                                    [](CStringTable* t) { t->Dispose(); });
    tPeriod r = 9999;
    Str255 p;
    for (int32_t i = LineCount(); i >= 1; --i) {
      CDetail& line = Line(i);
      line.RConcatKey(p);
      CLedger* ledger = ctx.Ledger(p);
      if (ledger == nullptr) Refuse(Format("The transaction \"%#s\" has an invalid account (%#s). It was not posted.", ourRef, PostingText(p)));
      ctx.Changing(ledger);
      r = PostLine(line, *ledger, plTable.get(), nullptr);
      if (gPostingCrashPoint) gPostingCrashPoint("ledger");
      posting::PostStockEffects(ctx, line);
      posting::PostJobEffects(ctx, line);
    }
    ApplyPLTable(*plTable, r);
    posting::PostNameEffects(ctx);

    // The marks.
    if (shortType == kTypeCI || shortType == kTypeDI) {
      Str255 type;
      const char* completed = std::fabs(trans.RGross()) >= kPostingTolerance ? (shortType == kTypeCI ? "CII" : "DII")
                                                                      : (shortType == kTypeCI ? "CIC" : "DIC");
      CopyCtoPstr(completed, type, 255);
      trans.WType(type);
      if (gPostingSettlesInvoices) {
        trans.SetComplete();
        trans.WAmtPaid(trans.RGross());
      }
    } else if ((shortType == kTypeCP || shortType == kTypeCR) && ctx.fullType.size() == 3) {
      const char third = ctx.fullType[2];
      if (third == 'X' || third == 'x') {
        std::string type = ctx.fullType.substr(0, 2) + (third == 'X' ? "D" : "C");
        CopyCtoPstr(type.c_str(), p, 255);
        trans.WType(p);
      }
    }
    if (gPostingCrashPoint) gPostingCrashPoint("mark");
    CopyCtoPstr("P", p, 255);
    trans.WStatus(p);
    trans.WDateTimePosted(CurrentDateTime());
    Str255 initials = {0};
    UserInitials(initials);
    trans.WPostedBy(initials);
    if (setRate) trans.WExchangeRate(ctx.exchangeRate);
    if (fresh)
      trans.Write();
    else
      trans.WriteCombined();
    if (trans.ReadError() != 0)
      Refuse(Format("The transaction \"%#s\" could not be written. It was not posted.", ourRef));
    if ((rebuilt || writeLines) && lines.WriteSubRecords(trans.Selection()->SequenceNumber()) != 0)
      Refuse(Format("The detail lines of transaction \"%#s\" could not be written. It was not posted.", ourRef));
  }

  void ApplyPLTable(CStringTable& table, tPeriod r) {
    for (int32_t i = table.Count() - 1; i >= 0; --i) {
      Str255 key;
      table.FetchString(i, key);
      double amount = 0;
      table.FetchData(i, &amount);
      CLedger* ledger = ctx.LedgerCount(key) == 1 ? ctx.Ledger(key) : nullptr;
      if (ledger == nullptr) {
        const std::string pl = SystemPLLedger();
        Str255 plKey;
        CopyCtoPstr(pl.c_str(), plKey, 255);
        ledger = pl.empty() ? nullptr : ctx.Ledger(plKey);
        if (ledger == nullptr)
          Refuse(Format("The transaction \"%#s\" cannot be posted: the document has no P&L account.", ourRef));
        Str255 code;
        ledger->RCode(code);
        ctx.Report(posting::kMessagePLSubstituted,
                   Format("The P&L account \"%#s\" could not be found. Account \"%#s\" used instead.", PostingText(key),
                          PostingText(code)));
      }
      if (r == 9999) continue;
      ctx.Changing(ledger);
      for (tPeriod p = r;; p = gPeriods.Offset(p, 1)) {
        const double balance = ledger->RBalance(p) + amount;
        if (!PostingHasBalanceSlot(p) || !CLedger::BalanceFits(balance) || !ledger->Debit(p, amount))
          Refuse(Format("The transaction \"%#s\" would take a profit and loss balance beyond what a ledger can "
                        "hold. It was not posted.",
                        ourRef));
        if (p >= ctx.currentPeriod) break;
      }
    }
  }

  PostingContext& ctx;
  CTransaction& trans;
  CSubFile& lines;
  ScannedLines* scanned;
  bool fresh;
  bool readLines;
  bool writeLines;
  std::string ourRef;
  uint16_t shortType = 0;
  bool rebuilt = false;
  bool setRate = false;
};

void ReportF2() {
  const char* text = "posting resulted in bad currency deltas. Please contact Vantrel support.";
  ConsoleOutput("[ERROR] %s", text);
  AsynchronousAlert(text, "");
}

// The currency delta check after an outermost run, or owed to the scope deferring it.
void CheckDeltasAfterRun() {
  if (!MultiCurrencyEnabled() || gPostingDepth != 1) return;
  if (gDeltaChecksDeferred > 0) {
    gDeltaCheckOwed = true;
    return;
  }
  if (CheckCurrencyDeltas(nullptr) != 0) ReportF2();
}

}  // namespace

StDeferredDeltaCheck::StDeferredDeltaCheck() : outerOwed(gDeltaCheckOwed) {
  gDeltaCheckOwed = false;
  ++gDeltaChecksDeferred;
}

StDeferredDeltaCheck::~StDeferredDeltaCheck() {
  --gDeltaChecksDeferred;
  gDeltaCheckOwed = outerOwed;
}

void StDeferredDeltaCheck::Check() {
  if (!gDeltaCheckOwed) return;
  gDeltaCheckOwed = false;
  if (gDeltaChecksDeferred > 1) {
    outerOwed = true;
    return;
  }
  if (MultiCurrencyEnabled() && CheckCurrencyDeltas(nullptr) != 0) ReportF2();
}

StPostingSettlesInvoices::StPostingSettlesInvoices() : outer(gPostingSettlesInvoices) {
  gPostingSettlesInvoices = true;
}
StPostingSettlesInvoices::~StPostingSettlesInvoices() { gPostingSettlesInvoices = outer; }

uint32_t LastPostingTime() { return gPostingCounter; }
void SetLastPostingTime() { ++gPostingCounter; }
const std::vector<PostingReport>& LastPostingMessages() { return gLastMessages; }

namespace {

// One run of a batch. Unless eachTransaction, the ledgers, names, products and jobs the
// batch changed are written once at its end; a write refused there cannot be laid at one
// transaction's door, so the batch is put back whole and flushFailed set for the caller to
// run it again writing each transaction's records with it.
int32_t RunBatch(CSelection* selection, int32_t* index, int32_t* onHold, int32_t* inLockedPeriod,
                 int32_t paymentsSeq, int32_t timeLimit, PostingReport* message, bool eachTransaction,
                 bool* flushFailed, ScannedLines* scanned) {
  PostingContext ctx;
  ctx.paymentsSeq = paymentsSeq;
  ctx.writeEachTransaction = eachTransaction;
  CSession::tAbortMark batch = CSession::SessionBeginAbortableTransaction(kTransPosting);
  const uint64_t start = GetPrecisionTime();
  auto* transRecord = new CTransaction;
  CTransaction& trans = *transRecord;
  trans.IRecord(selection);
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  auto* lineList = new CSubFile;
  lineList->ISubFile(lineSelection, kDetailFile);
  CSubFile& lines = *lineList;
  auto dispose = [&] {
    lineList->DisposeAll();
    lineSelection->Dispose();
    transRecord->Dispose();
    selection->Unlock();
  };
  // The batch's records written; false when the document refused one and the batch was
  // put back.
  auto flush = [&] {
    const uint32_t failures = gTableWriteFailures;
    bool refused = false;
    try {
      ctx.Flush();
    } catch (const RecordNotWritten&) {
      refused = true;
    } catch (...) {
      // The batch is put back before the exception leaves it.
      ctx.Discard();
      CSession::SessionAbortTransaction(batch);
      dispose();
      throw;
    }
    if (!refused && (gTableWriteFailures == failures || eachTransaction)) return true;
    if (refused) ctx.Discard();
    CSession::SessionAbortTransaction(batch);
    dispose();
    *flushFailed = true;
    return false;
  };
  int32_t posted = 0;
  const int32_t count = selection->RecordsInSelection();
  try {
    while (*index < count) {
      selection->SeekToIndex(*index);
      trans.ReadWithLock();
      const tPeriod period = tPeriod(trans.RPeriod());
      const bool locked = gPeriods.PeriodIsLocked(period);
      if (trans.ReadError() != 0) {
        ctx.Report(posting::kMessageRefused, kUnreadableText);
      } else if (trans.IsPosted() || IsOrderOrQuote(trans.RShortType()) || trans.RHold() || locked) {
        // Only a transaction that would otherwise be posted counts as held back.
        if (!trans.IsPosted()) {
          if (trans.RHold()) ++*onHold;
          if (locked) ++*inLockedPeriod;
        }
        ++*index;
        continue;
      } else {
        if (TransactionPoster(ctx, trans, lines, scanned).Post()) ++posted;
        if (scanned != nullptr) scanned->Accept();
      }
      ++*index;
      if (timeLimit == 1) break;
      if (timeLimit > 1 && ElapsedMilliseconds(start) > timeLimit) break;
    }
  } catch (const Exception& e) {
    // The transaction under way was taken back; the batch's earlier ones are kept and the
    // run ends here, the exception's text shown.
    if (!flush()) return 0;
    CSession::SessionEndTransaction(batch);
    dispose();
    message->kind = posting::kMessageFailure;
    message->text = e.what();
    return posted;
  } catch (...) {
    ctx.Discard();
    CSession::SessionAbortTransaction(batch);
    dispose();
    throw;
  }
  if (!flush()) return 0;
  if (gPostingCrashPoint) gPostingCrashPoint("end");
  if (*index >= count) CheckDeltasAfterRun();
  CSession::SessionEndTransaction(batch);
  dispose();
  if (ctx.HasMessage()) {
    message->kind = ctx.Message().kind;
    message->text = ctx.Message().text;
  }
  return posted;
}

}  // namespace

namespace {

int32_t PostBatch(CSelection* selection, int32_t* index, int32_t* onHold, int32_t* inLockedPeriod,
                  int32_t paymentsSeq, int32_t timeLimit, PostingReport* message, ScannedLines* scanned) {
  struct Depth {
    Depth() { ++gPostingDepth, ++gPostingCounter; }
    ~Depth() { --gPostingDepth; }
  } depth;
  const int32_t startIndex = *index, startHeld = *onHold, startLocked = *inLockedPeriod;
  bool flushFailed = false;
  const int32_t posted = RunBatch(selection, index, onHold, inLockedPeriod, paymentsSeq, timeLimit, message, false,
                                  &flushFailed, scanned);
  if (!flushFailed) return posted;
  // The batch was put back whole: the lines it wrote may have come back elsewhere.
  if (scanned != nullptr) scanned->Drop();
  *index = startIndex, *onHold = startHeld, *inLockedPeriod = startLocked;
  *message = PostingReport();
  return RunBatch(selection, index, onHold, inLockedPeriod, paymentsSeq, timeLimit, message, true, &flushFailed,
                  nullptr);
}

}  // namespace

int32_t PostTransactions_Progressive(CSelection* selection, int32_t* index, int32_t* onHold,
                                     int32_t* inLockedPeriod, int32_t paymentsSeq, int32_t timeLimit,
                                     PostingReport* message) {
  return PostBatch(selection, index, onHold, inLockedPeriod, paymentsSeq, timeLimit, message, nullptr);
}

bool PostTransactions(CSelection* selection, int32_t checking, int32_t paymentsSeq) {
  gLastMessages.clear();
  if (!selection->TryLock()) {
    LockFailedAlert("Sorry, You can not post the transactions at this time",
                    "Another user has exclusive write access to some of the transactions.");
    return false;
  }
  selection->Tabularise();
  const int32_t count = selection->RecordsInSelection();
  int32_t alreadyPosted = 0, heldBack = 0, ordersAndQuotes = 0;
  bool result = false;
  bool progress = false;
  auto finish = [&] {
    if (progress) ProgressClose();
    selection->Unlock();
    NotifyFilesChanged({kTransactionFile, kJobSheetFile});
    NotifyFilesChanged({kChangedRefreshOnly, kNameFile, kLedgerFile, kProductFile, kJobFile});
    // Callers that post without checking report a refusal themselves, from the messages.
    if (checking == 0) return result;
    for (const PostingReport& report : gLastMessages) {
      const size_t feed = report.text.find('\n');
      const std::string title = report.text.substr(0, feed);
      const std::string text = feed == std::string::npos ? std::string() : report.text.substr(feed + 1);
      AsynchronousAlert(title.c_str(), text.c_str());
    }
    return result;
  };
  if (checking != 0) {
    auto* transRecord = new CTransaction;
    CTransaction& trans = *transRecord;
    trans.IRecord(selection);
    bool stop = false;
    for (int32_t i = 0; i < count && !stop; ++i) {
      trans.ReadAtIndex(i);
      if (trans.ReadError() != 0) continue;
      const uint16_t type = trans.RShortType();
      if (IsOrderOrQuote(type)) ++ordersAndQuotes;
      if (trans.IsPosted())
        ++alreadyPosted;
      else if (trans.RHold() || gPeriods.PeriodIsLocked(tPeriod(trans.RPeriod())))
        ++heldBack;  // once, though both on hold and in a locked period
      if (type == kTypeJN && trans.RJournalType() == kStockTransferJournal && !Allowed(kStockTransferPosting))
        stop = true;
    }
    transRecord->Dispose();
    if (stop) return finish();
    if (gPostingHooks.allowPostTransactions) {
      CSelection* copy = static_cast<CSelection*>(selection->Copy());
      const bool allowed = gPostingHooks.allowPostTransactions(copy);
      copy->Dispose();
      if (!allowed) return finish();
    }
    if (alreadyPosted > 0 && alreadyPosted >= count) {
      Str255 p0;
      CopyCtoPstr(Format("The highlighted transaction%#s already posted", alreadyPosted == 1 ? " is" : "s are").c_str(), p0, 255);
      ParamText(p0, nullptr, nullptr, nullptr);
      SimpleAlert("^0", "");
      return finish();
    }
    if (alreadyPosted == 0 && ordersAndQuotes != 0) {
      Str255 p0;
      CopyCtoPstr("Can't post orders or quotes. Please just select unposted transactions.", p0, 255);
      ParamText(p0, nullptr, nullptr, nullptr);
      SimpleAlert("^0", "");
      return finish();
    }
  }
  if (checking != 0 && checking != -1) {
    MySysBeep();
    char text[80];
    std::snprintf(text, sizeof text, "%d transaction(s) selected for posting.", int(count));
    if (!YesNoAlert("Are you sure you want to post the highlighted transactions?", text, nullptr, "Post", "Cancel"))
      return finish();
  }
  if (count >= 2) {
    ProgressOpen(kPostingMessage, count - alreadyPosted - heldBack, false);
    if (checking != 0) ProgressSetStoppable(true, false);
    progress = true;
  }
  int32_t index = 0, onHold = 0, inLocked = 0, total = 0;
  ScannedLines scanned;
  const bool haveScan = scanned.Read(selection);
  while (index < count) {
    PostingReport message;
    total += PostBatch(selection, &index, &onHold, &inLocked, paymentsSeq, 200, &message,
                       haveScan ? &scanned : nullptr);
    if (!message.text.empty()) gLastMessages.push_back(message);
    // Nothing posted yet, or an exception ended the batch: the run stops.
    if (total == 0 || message.kind == posting::kMessageFailure) index = count;
    if (progress) {
      ProgressUpdateCount(index);
      if (checking != 0 && ProgressStopped()) break;
    }
  }
  result = total == count;
  if (total > 0 && gPostingHooks.postedTransactionsAsync) {
    CSelection* copy = static_cast<CSelection*>(selection->Copy());
    Str255 posted;
    CopyCtoPstr("P", posted, 255);
    copy->Search(kSearchNarrow, kTransStatus, kRelEqual, posted);
    gPostingHooks.postedTransactionsAsync(copy);
  }
  auto skipped = [&](int32_t n, const char* one, const char* many) {
    if (n <= 0) return;
    if (count == 1) {
      gLastMessages.push_back({one, posting::kMessageRefused});
      return;
    }
    const char* verb = n == 1 ? "was" : "were";
    char text[200];
    std::snprintf(text, sizeof text, many, int(n), verb, verb);
    gLastMessages.push_back({text, posting::kMessageRefused});
  };
  skipped(onHold, kOnHoldText,
          "%d of the selected transactions %s on hold and %s not posted.");
  skipped(inLocked, kLockedPeriodText,
          "%d of the selected transactions %s in a locked period and %s not posted.");
  return finish();
}

namespace {

bool NeedsItsSequence(const CTransaction& trans, CSubFile& lines) {
  const uint16_t type = trans.RShortType();
  if (type == kTypeCR || type == kTypeCP) return true;
  for (int32_t i = 1; i <= lines.GetNumItems(); ++i) {
    Str255 job;
    static_cast<CDetail*>(lines.NthRecord(i))->RJobCode(job);
    if (job[0] != 0) return true;
  }
  return false;
}

}  // namespace

struct CFreshPosting::Run {
  PostingContext ctx;
  CSession::tAbortMark batch{};
  bool open = true;
  bool progress = false;
  bool abandoned = false;
  int32_t posted = 0;
  std::vector<int32_t> postedRecords;  // of the Transaction table, for the helper scripts' event
};

CFreshPosting::CFreshPosting(int32_t expected) : run(new Run) {
  gLastMessages.clear();
  ++gPostingDepth, ++gPostingCounter;
  run->batch = CSession::SessionBeginAbortableTransaction(kTransPosting);
  if (expected >= 2) {
    ProgressOpen(kPostingMessage, expected, false);
    run->progress = true;
  }
}

CFreshPosting::~CFreshPosting() {
  if (run->open) {
    run->ctx.Discard();
    CSession::SessionAbortTransaction(run->batch);
  }
  if (run->progress) ProgressClose();
  --gPostingDepth;
  delete run;
}

uint32_t CFreshPosting::Post(CTransaction& trans, CSubFile& lines) {
  // What a batch passes over is refused here: the caller made it to be posted.
  if (gPeriods.PeriodIsLocked(tPeriod(trans.RPeriod()))) {
    gLastMessages.push_back({kLockedPeriodText, posting::kMessageRefused});
    return 0;
  }
  if (trans.IsPosted() || IsOrderOrQuote(trans.RShortType()) || trans.RHold()) return 0;
  // A receipt's or payment's Payments records and a job line's sheet entry name the stored
  // transaction's SequenceNumber, which a fresh one has not got while it is posted: such a
  // one is stored first, unposted, and posted as PostTransactions posts it, the two one
  // change taken back whole when refused.
  std::optional<StAbortableTransaction> storedFirst;
  if (NeedsItsSequence(trans, lines)) {
    storedFirst.emplace(kTransPosting);
    WriteTransactionAndDetails(trans, lines);
  }
  const PostedFrom from = storedFirst ? PostedFrom::kStored : PostedFrom::kFresh;
  if (!TransactionPoster(run->ctx, trans, lines, nullptr, from).Post()) {
    gLastMessages.push_back({run->ctx.Message().text, run->ctx.Message().kind});
    return 0;
  }
  if (storedFirst) storedFirst->Commit();
  Posted(trans);
  return trans.Selection()->SequenceNumber();
}

bool CFreshPosting::PostStored(CTransaction& trans, CSubFile& lines, std::string* refusal,
                               const std::vector<PostedPayment>* payments) {
  if (trans.ReadError() == 0 && trans.IsPosted()) return true;
  return PostCash(trans, lines, refusal, payments, true);
}

uint32_t CFreshPosting::PostNew(CTransaction& trans, CSubFile& lines, const std::vector<PostedPayment>* payments,
                                std::string* refusal) {
  if (trans.IsPosted()) {
    if (refusal != nullptr) *refusal = "The transaction is posted already.";
    return 0;
  }
  return PostCash(trans, lines, refusal, payments, false) ? trans.Selection()->SequenceNumber() : 0;
}

bool CFreshPosting::PostCash(CTransaction& trans, CSubFile& lines, std::string* refusal,
                             const std::vector<PostedPayment>* payments, bool stored) {
  // What a batch passes over, told as PostTransactions tells it of one transaction, or
  // why posting refused it.
  std::vector<PostingReport> passed;
  if (trans.ReadError() != 0) {
    passed.push_back({kUnreadableText, posting::kMessageRefused});
  } else if (!IsOrderOrQuote(trans.RShortType())) {
    if (trans.RHold())
      passed.push_back({kOnHoldText, posting::kMessageRefused});
    if (gPeriods.PeriodIsLocked(tPeriod(trans.RPeriod())))
      passed.push_back({kLockedPeriodText, posting::kMessageRefused});
  }
  if (passed.empty() && !IsOrderOrQuote(trans.RShortType())) {
    const PostedFrom from = stored ? PostedFrom::kStoredLines : PostedFrom::kNewHeader;
    if (TransactionPoster(run->ctx, trans, lines, nullptr, from, payments).Post()) {
      Posted(trans);
      return true;
    }
    passed.push_back({run->ctx.Message().text, run->ctx.Message().kind});
  }
  std::string text;
  for (const PostingReport& report : passed) {
    gLastMessages.push_back(report);
    if (!report.text.empty()) text += (text.empty() ? "" : "\n") + report.text;
  }
  if (refusal != nullptr) *refusal = text;
  return false;
}

void CFreshPosting::Posted(CTransaction& trans) {
  run->postedRecords.push_back(trans.Selection()->RecordNumber());
  if (run->progress && ++run->posted % 256 == 0) ProgressUpdateCount(run->posted);
}

void CFreshPosting::Abandon() { run->abandoned = true; }

bool CFreshPosting::Finish() {
  // A selection of the run's transactions only for a hook that asks for one.
  CSelection* posted = nullptr;
  if (gPostingHooks.postedTransactionsAsync != nullptr && !run->postedRecords.empty()) {
    posted = CSelection::New(kTransactionFile, "");
    posted->ClearSelection();
    for (int32_t record : run->postedRecords) posted->AddToSelection(record);
  }
  const bool finished = Finish(posted);
  if (posted != nullptr) posted->Dispose();
  return finished;
}

bool CFreshPosting::Finish(CSelection* posted) {
  if (run->abandoned) return false;
  const uint32_t failures = gTableWriteFailures;
  bool written = true;
  try {
    run->ctx.Flush();
  } catch (const RecordNotWritten&) {
    written = false;
  }
  if (!written || gTableWriteFailures != failures) return false;  // taken back by the destructor
  if (gPostingCrashPoint) gPostingCrashPoint("end");
  CheckDeltasAfterRun();
  CSession::SessionEndTransaction(run->batch);
  run->open = false;
  if (run->ctx.HasMessage()) gLastMessages.push_back({run->ctx.Message().text, run->ctx.Message().kind});
  NotifyFilesChanged({kTransactionFile, kJobSheetFile});
  NotifyFilesChanged({kChangedRefreshOnly, kNameFile, kLedgerFile, kProductFile, kJobFile});
  if (posted != nullptr && gPostingHooks.postedTransactionsAsync) {
    CSelection* copy = static_cast<CSelection*>(posted->Copy());
    gPostingHooks.postedTransactionsAsync(copy);
  }
  return true;
}
