// The creation of receipts and payments from batch entries, in the home currency and in a
// foreign one. One EntryMaker holds what both share (the allocations, Payments records,
// invoice updates, credit notes, the ageing moved by an allocated overpayment, posting);
// the two routines differ in the cash transaction's lines and in the currency of the
// credit notes.
//
// Nothing here ends the program on document data: a name gone, an invoice gone or booked
// without a rate, a credit note or the receipt that posting refuses all become a refusal,
// which aborts the entry's nested transaction and hands its text to the caller.
#include "posting/engine/receiptcreation.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <numeric>
#include <optional>
#include <vector>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/currency.h"
#include "model/transactions/detail.h"
#include "model/document/docsettings.h"
#include "model/business/names.h"
#include "model/transactions/payments.h"
#include "model/records/recordqueries.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/posting.h"
#include "posting/engine/postingcontext.h"
#include "posting/engine/tempchqinfo.h"
#include "schema/schema.h"

void (*gReceiptCrashPoint)(const char* where) = nullptr;

struct CReceiptRun::Records {
  Records() { lines->ISubFile(lineSelection, kDetailFile); }
  ~Records() {
    lines->DisposeAll();
    lineSelection->Dispose();
  }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  Held<CTransaction> invoice{kTransactionFile};  // the invoice being paid
  Held<CTransaction> cash{kTransactionFile};     // the transaction being posted
  Held<CPayment> payment{kPaymentsFile};
  Held<CDetail> line{kDetailFile};
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  CSubFile* lines = new CSubFile;  // the lines of the transaction being posted
};

CReceiptRun::CReceiptRun() : posting(std::make_unique<CFreshPosting>(0)), records(std::make_unique<Records>()) {}
CReceiptRun::~CReceiptRun() = default;

bool CReceiptRun::Finish() { return posting->Finish(); }

// Named as well as anonymous: the library compiles its sources in shared units.
namespace receipts {
namespace {

// A receipt batch's kind of database transaction.
constexpr tDBTransaction kTransReceiptBatch = 22;
// Amounts within this of zero count as zero.
constexpr double kZero = 0.0001;
constexpr uint16_t kSystemTaxPaid = TwoLetterCode("GP");
constexpr uint16_t kSystemTaxReceived = TwoLetterCode("GR");
constexpr int32_t kDiscountNoteFlags = fTrans_IsDiscountCreditNote | fTrans_IsNewStyleSalesTax;
constexpr int32_t kWriteOffNoteFlags = fTrans_IsWriteoffCreditNote | fTrans_IsNewStyleSalesTax;

void Point(const char* where) {
  if (gReceiptCrashPoint) gReceiptCrashPoint(where);
}

// Why an entry is not made; thrown inside, answered by the routines as false.
struct Refusal {
  std::string text;
};

[[noreturn]] void Refuse(std::string text) { throw Refusal{std::move(text)}; }

// The refusal posting gave for the transaction just offered, or the fallback.
std::string PostingRefusal(const std::string& fallback) {
  std::string text;
  for (const PostingReport& message : LastPostingMessages())
    if (!message.text.empty()) text += (text.empty() ? "" : "\n") + message.text;
  return text.empty() ? fallback : text;
}

bool IsZero(double amount) { return std::fabs(amount) < kZero; }

// The name with exactly this code: its SequenceNumber (0 when not exactly one has it).
uint32_t UniqueName(ConstStringPtr code, Str255 recAccount = nullptr) {
  if (code[0] == 0) return 0;
  Held<CName> name(kNameFile);
  name.Selection()->Search(kSearchNew, CName::kCode, kRelEqual, code);
  if (name.Selection()->RecordsInSelection() != 1) return 0;
  name.Selection()->FirstRecord();
  name->Read();
  if (name->ReadError() != 0) return 0;
  if (recAccount) name->RAccRec(recAccount);
  return name.Selection()->SequenceNumber();
}

// The transaction's ageing cycle; the document's current one when it cannot be read.
int16_t AgeOf(int32_t sequence) {
  Held<CTransaction> trans(kTransactionFile);
  return trans.Find(sequence) ? trans->RAging() : DocSettings().agingCycle;
}

// Posts the transaction unless it is already posted, without questions or alerts: in the
// caller's run when given, else in a run of its own. lineRecords: the record numbers of the
// lines just written for it, rising, so that the run reads them without a search (null:
// they are searched for). False when posting refused it, with why when the run told.
// payments: every Payments record of the transaction, for the run to post it without
// searching for them (null: searched for).
bool PostUnlessPosted(int32_t sequence, CReceiptRun* run = nullptr, const std::vector<int32_t>* lineRecords = nullptr,
                      std::string* why = nullptr, const std::vector<PostedPayment>* payments = nullptr) {
  std::optional<Held<CTransaction>> own;
  Held<CTransaction>& trans = run != nullptr ? run->WorkingRecords().cash : own.emplace(kTransactionFile);
  if (!trans.Find(sequence)) return false;
  Str255 status;
  if (PToStd(trans->RStatus(status)) == "P") return true;
  if (run == nullptr) return PostTransactions(trans.Selection(), 0, -1);
  CSubFile& lines = *run->WorkingRecords().lines;
  if (lineRecords != nullptr)
    lines.ReadListedSubRecords(uint32_t(sequence), lineRecords->data(), lineRecords->size());
  else
    lines.ReadSubRecords(uint32_t(sequence));
  return run->Posting().PostStored(*trans, lines, why, payments);
}

tPaymentLink WritePayment(int32_t invoice, int32_t cash, tDate date, double amount, int16_t gstCycle,
                          CReceiptRun* run) {
  std::optional<Held<CPayment>> own;
  Held<CPayment>& payment = run != nullptr ? run->WorkingRecords().payment : own.emplace(kPaymentsFile);
  tPaymentLink link;
  link.sequence = payment.Add([&](CPayment& p) {
    p.WInvoice(invoice);
    p.WCash(cash);
    p.WDate(date);
    p.WGross(amount);
    p.WGSTCycle(gstCycle);
  });
  // As the record reads back (its image holds what was stored: the amount to the cent).
  link.invoice = payment->RInvoice();
  link.cash = payment->RCash();
  link.date = payment->RDate();
  link.gstCycle = payment->RGSTCycle();
  link.amount = payment->RGross();
  Point("payment");
  return link;
}

std::string Quoted(ConstStringPtr text) { return "\u201c" + PToStd(text) + "\u201d"; }

// A paid invoice as the allocation reads it.
struct Invoice {
  int32_t sequence = 0;
  double gross = 0, amtPaid = 0;
  Str255 contra = {0}, nameCode = {0}, ourRef = {0}, theirRef = {0}, currency = {0};
  double rate = 0;
  int16_t taxCycle = 0;
  int16_t aging = 0;
};

// One cash line of the receipt or payment.
struct CashLine {
  std::string account;
  double debit = 0, credit = 0, gross = 0;
  bool system = false;   // Flags bit 15
  bool noTax = false;    // tax code "*"
  const char* description = nullptr;
};

class EntryMaker {
 public:
  // newCash: the receipt or payment not yet stored, posted from memory in the run and
  // stored once, posted, before its lines and Payments records (cashSeq then 0).
  EntryMaker(int32_t cashSeq, CTempChqInfo& entry, const tRecConfPB& conf, bool receipt, bool foreign,
             CReceiptRun* run, CTransaction* newCash = nullptr)
      : cashSeq_(cashSeq), entry_(entry), conf_(conf), receipt_(receipt), foreign_(foreign), run_(run),
        newCash_(newCash) {
    lineType_ = receipt ? kCR : kCP;
    noteType_ = receipt ? kDI : kCI;
  }

  void Run() {
    if (foreign_) {
      entry_.exchangeRate = conf_.exchangeRate;
      receiptRate_ = Equal(entry_.exchangeRate, 0, 4) ? GetCurrencyRateForPeriod(entry_.currency, conf_.period)
                                                      : entry_.exchangeRate;
    }
    for (const tChqAllocation& allocation : entry_.Allocations()) Allocate(allocation);
    if (entry_.overpaymentSlot == -1) {
      if (foreign_) {
        if (allocated_ < entry_.RGross() - kZero) Refuse("Overpayments in foreign currencies are not allowed");
        WriteForeignCashLines();
      } else {
        WriteHomeCashLines();
      }
    } else {
      ShrinkOverpayment();
      // The receipt that overpaid may have been purged since: its overpayment still pays.
      if (!Held<CTransaction>(kTransactionFile).Find(cashSeq_)) return;
    }
    if (newCash_ != nullptr) return;  // posted with its lines
    std::string why;
    const bool linesWritten = !cashLines_.empty();
    if (!PostUnlessPosted(cashSeq_, run_, linesWritten ? &cashLines_ : nullptr, &why,
                          linesWritten ? &payments_ : nullptr))
      RefuseNotPosted(why);
  }

 private:
  const char* Kind() const { return receipt_ ? "receipt" : "payment"; }

  // Why posting refused the transaction just offered: in a run, the run's reason for it
  // (posting's messages there hold the whole run's); else posting's last messages; else
  // the fallback.
  std::string PostingFailure(const std::string& fallback, const std::string& why) const {
    if (run_ == nullptr) return PostingRefusal(fallback);
    return why.empty() ? fallback : why;
  }

  // Posting refused the receipt or payment itself.
  [[noreturn]] void RefuseNotPosted(const std::string& why) const {
    Refuse(PostingFailure(Format("The %s %s could not be posted.", Kind(), Quoted(entry_.reference).c_str()), why));
  }

 public:
  int32_t CashSequence() const { return cashSeq_; }

 private:
  // An allocation's Payments record: written now, or for a receipt not yet stored kept to
  // be written after it, its amount as the record will hold it.
  void PayInvoice(const Invoice& invoice, double settled) {
    if (newCash_ == nullptr) {
      Paid(WritePayment(invoice.sequence, cashSeq_, entry_.date, settled, invoice.taxCycle, run_), &invoice.aging);
      return;
    }
    Held<CPayment>& payment = run_->WorkingRecords().payment;
    payment->New();
    payment->WGross(settled);
    tPaymentLink link;
    link.invoice = invoice.sequence;
    link.date = entry_.date;
    link.gstCycle = invoice.taxCycle;
    link.amount = payment->RGross();
    Paid(link, &invoice.aging);
  }

  // A Payments record of the cash transaction written, with its invoice's ageing cycle when
  // known, for a run to post the transaction without searching for them.
  void Paid(const tPaymentLink& link, const int16_t* aging = nullptr) {
    if (run_ == nullptr) return;
    PostedPayment payment;
    payment.link = link;
    payment.agingKnown = aging != nullptr;
    if (aging != nullptr) payment.aging = *aging;
    payments_.push_back(payment);
  }

  std::string Format(const char* format, const char* a, const char* b) const {
    char text[512];
    std::snprintf(text, sizeof text, format, a, b);
    return text;
  }

  void ReadInvoice(int32_t sequence, Held<CTransaction>& trans, Invoice& invoice, bool lock = false) {
    if (!trans.Find(sequence, lock))
      Refuse(Format("An invoice that the %s %s pays no longer exists. Nothing of it was recorded.", Kind(),
                    Quoted(entry_.reference).c_str()));
    if (trans->RShortType() != noteType_)
      Refuse(Format("The %s %s pays a transaction that is not an invoice it can pay.", Kind(),
                    Quoted(entry_.reference).c_str()));
    invoice.sequence = sequence;
    invoice.gross = trans->RGross();
    invoice.amtPaid = trans->RAmtPaid();
    trans->RContra(invoice.contra);
    trans->RDebtorCreditor(invoice.nameCode);
    trans->ROurRef(invoice.ourRef);
    trans->RTheirRef(invoice.theirRef);
    trans->RCurrency(invoice.currency);
    invoice.rate = trans->RExchangeRate();
    invoice.taxCycle = trans->RGSTCycle();
    invoice.aging = trans->RAging();
  }

  void Allocate(const tChqAllocation& allocation) {
    const double a = CTempChqInfo::AmountOf(allocation);
    std::optional<Held<CTransaction>> own;
    Held<CTransaction>& trans = run_ != nullptr ? run_->WorkingRecords().invoice : own.emplace(kTransactionFile);
    Invoice invoice;
    // A run reads the invoice once, locked; else it is read, then read again locked to be paid.
    const bool lockedRead = run_ != nullptr;
    ReadInvoice(allocation.invoice, trans, invoice, lockedRead);
    const double rest = invoice.gross - invoice.amtPaid - a;
    const bool writeOff = allocation.writeOff != 0;
    const bool discount = !writeOff && allocation.discount != 0;
    const double w = writeOff ? rest : 0;
    const double d = discount ? rest : 0;
    const double settled = a + w + d;
    if (IsZero(settled)) return;
    if (foreign_ && Equal(invoice.rate, 0, 4))
      Refuse(Format("The invoice %s has no exchange rate, so it cannot be paid in %s.", Quoted(invoice.ourRef).c_str(),
                    PToStd(entry_.currency).c_str()));

    if (!lockedRead) trans->ReadWithLock();
    auto& control = controlTotals_[Upper(invoice.contra)];
    control.first += a;
    control.second = PToStd(invoice.contra);
    allocated_ += a;
    PayInvoice(invoice, settled);

    trans->WAmtPaid(trans->RAmtPaid() + settled);
    trans->WPayAmount(0);
    int32_t flags = trans->RFlags() & ~(fTrans_WrittenOff | fTrans_PromptDiscountTaken);
    if (writeOff) flags |= fTrans_WrittenOff;
    if (discount) flags |= fTrans_PromptDiscountTaken;
    trans->WFlags(flags);
    trans->WAmtWrittenOff(w + d);
    if (IsZero(trans->RGross() - trans->RAmtPaid())) trans->SetComplete();
    trans->WDatePaid(entry_.date);
    if (trans->RPromptDiscountDueDate() != 0 && !discount &&
        trans->RAmtPaid() >= trans->RPromptPaymentGross() - kZero) {
      trans->WPromptDiscountDueDate(0);
      trans->WPromptPaymentGross(0);
    }
    trans->Write();
    Point("invoice");

    if (discount && !IsZero(d)) MakeCreditNote(invoice, d, false);
    if (writeOff && !IsZero(w)) MakeCreditNote(invoice, w, true);
    if (foreign_) exchangeDifference_ += a / receiptRate_ - a / invoice.rate;

    if (entry_.overpaymentSlot != -1) {
      if (!ModifyDebtorBalance(entry_.nameCode, AgeOf(cashSeq_), a))
        Refuse(Format("The name %s cannot be found, so its overpayment %s was not allocated.",
                      Quoted(entry_.nameCode).c_str(), Quoted(entry_.reference).c_str()));
      if (!ModifyDebtorBalance(invoice.nameCode, AgeOf(invoice.sequence), -a))
        Refuse(Format("The name %s of the invoice cannot be found, so the overpayment %s was not allocated.",
                      Quoted(invoice.nameCode).c_str(), Quoted(entry_.reference).c_str()));
    }
  }

  // The invoice's tax in proportion to the amount written off: its tax lines' amounts on
  // the side the invoice's money comes in on.
  double InvoiceTaxShare(const Invoice& invoice, double w) {
    const double ratio = invoice.gross == 0 ? 1 : w / invoice.gross;
    CSelection* selection = CSelection::New(kDetailFile, "");
    auto* lines = new CSubFile;
    lines->ISubFile(selection, kDetailFile);
    lines->ReadSubRecords(uint32_t(invoice.sequence));
    double tax = 0;
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
      auto* line = dynamic_cast<CDetail*>(lines->NthRecord(n));
      if (!line) continue;
      Str255 account;
      line->RAccount(account);
      uint16_t system = 0;
      Records().ReadAccount(account, [&](CAccount& a) { system = a.RSystem(); });
      if (system == kSystemTaxPaid || system == kSystemTaxReceived)
        tax += (receipt_ ? line->RCredit() : line->RDebit()) * ratio;
    }
    lines->DisposeAll();
    selection->Dispose();
    return tax;
  }

  // A credit note of the invoice's kind for a discount taken or a rest written off,
  // paid by the receipt and posted at once.
  void MakeCreditNote(const Invoice& invoice, double amount, bool writeOff) {
    ConstStringPtr account = writeOff ? conf_.writeOffAccount : conf_.discountAccount;
    Str255 taxCode;
    GetAccountTaxCode(account, taxCode);
    const bool untaxed = PToStd(taxCode) == "*";
    double net = 0, lineTax = 0, headerTax = 0;
    if (writeOff) {
      const double share = untaxed ? 0 : InvoiceTaxShare(invoice, amount);
      headerTax = -share;
      const double shown = foreign_ ? FromBaseCurrency(share, entry_.currency) : share;
      net = -(amount - shown);
      lineTax = -shown;
    } else {
      const double rate = gTaxTab ? gTaxTab->GetTaxRate(taxCode, entry_.date) : 0;
      net = CurrencyRound(-amount / (1 + rate), foreign_ ? invoice.currency : nullptr);
      if (foreign_ && untaxed) net = -amount;
      lineTax = headerTax = -amount - net;
    }

    Held<CTransaction> note(kTransactionFile);
    note->New();
    Str255 text;
    note->WContra(invoice.contra);
    StdToP(noteType_ == kDI ? "DII" : "CII", text);
    note->WType(text);
    CopyPString(invoice.ourRef, text);
    if (text[0] < 255) text[++text[0]] = '-';
    note->WOurRef(text);
    note->WTheirRef(invoice.theirRef);
    note->WTransDate(entry_.date);
    note->WGross(-amount);
    note->WDueDate(CurrentDate());
    note->WPeriod(int16_t(conf_.period));
    note->WDebtorCreditor(invoice.nameCode);
    text[0] = 0;
    Records().ReadName(invoice.nameCode, [&](CName& name) { name.RName(text); });
    note->WToFor(text);
    StdToP(writeOff ? "Write-off" : "Prompt payment discount", text);
    note->WDescription(text);
    note->WAnalysis(conf_.analysis);
    note->WFlags(writeOff ? kWriteOffNoteFlags : kDiscountNoteFlags);
    note->WGSTAmount(headerTax);
    if (foreign_) {
      note->WCurrency(invoice.currency);
      note->WExchangeRate(invoice.rate);
    }
    CSelection* lineSelection = CSelection::New(kDetailFile, "");
    auto* lines = new CSubFile;
    lines->ISubFile(lineSelection, kDetailFile);
    AddSimpleLine(*lines, account, receipt_ ? 0 : net, receipt_ ? net : 0, lineTax, -amount, taxCode, noteType_,
                  int16_t(conf_.period));
    bool refused = false;
    TransAddSystemLines(*note, *lines, nullptr, 0, &refused);
    uint32_t sequence = 0;
    if (!refused) sequence = WriteTransactionAndDetails(*note, *lines);
    lines->DisposeAll();
    lineSelection->Dispose();
    const char* what = writeOff ? "write-off" : "prompt payment discount";
    if (refused)
      Refuse(Format("The %s credit note of invoice %s has a tax code that cannot be found.", what,
                    Quoted(invoice.ourRef).c_str()));

    Paid(WritePayment(int32_t(sequence), cashSeq_, entry_.date, -amount, 0, run_));
    std::string why;
    if (!PostUnlessPosted(int32_t(sequence), run_, nullptr, &why)) {
      ConsoleOutput("[ERROR] %s didn't post", writeOff ? "writeoffs" : "discounts");
      const std::string fallback =
          Format("The %s credit note of invoice %s could not be posted.", what, Quoted(invoice.ourRef).c_str());
      Refuse(PostingFailure(fallback, why));
    }
    if (!note.Find(int32_t(sequence))) Refuse("The credit note just posted cannot be read.");
    note->ReadWithLock();
    note->SetComplete();
    note->WDatePaid(entry_.date);
    note->WAmtPaid(-amount);
    note->Write();
    Point("creditnote");
  }

  // A line of amount on the side a receipt's (debit) or payment's (credit) money comes in.
  CashLine Line(const std::string& account, double amount, bool bankSide) const {
    CashLine line;
    line.account = account;
    (bankSide == receipt_ ? line.debit : line.credit) = amount;
    line.gross = amount;
    return line;
  }

  // The controls in the order of their codes, letter case ignored.
  std::vector<std::pair<std::string, double>> Controls() const {
    std::vector<std::pair<std::string, double>> controls;
    for (const auto& [key, total] : controlTotals_) controls.push_back({total.second, total.first});
    return controls;
  }

  void WriteHomeCashLines() {
    const double gross = entry_.RGross();
    std::vector<CashLine> cash;
    CashLine bank = Line(PToStd(conf_.bankAccount), gross, true);
    bank.system = true;
    cash.push_back(bank);
    for (const auto& [account, total] : Controls()) cash.push_back(Line(account, total, false));
    if (allocated_ < gross - kZero) {
      Str255 recAccount = {0};
      const uint32_t name = UniqueName(entry_.nameCode, recAccount);
      if (name == 0)
        Refuse(Format("The name %s cannot be found, so the overpayment of the %s could not be kept.",
                      Quoted(entry_.nameCode).c_str(), Kind()));
      if (recAccount[0] == 0)
        Refuse(Format("The name %s has no receivables account, so the overpayment of the %s could not be kept.",
                      Quoted(entry_.nameCode).c_str(), Kind()));
      CashLine over = Line(PToStd(recAccount), gross - allocated_, false);
      over.description = "Overpayment";
      cash.push_back(over);
      Paid(WritePayment(OverpaymentInvoiceID(name), cashSeq_, entry_.date, gross - allocated_, 0, run_));
    }
    // The bank line sorts after the others.
    WriteCashLines(cash, [&](size_t n) { return int16_t(n == 0 ? 2 : 1); });
  }

  template <class SortOf>
  void WriteCashLines(const std::vector<CashLine>& cash, SortOf sortOf) {
    if (newCash_ != nullptr) PostNewCash(cash, sortOf);
    std::optional<Held<CDetail>> own;
    Held<CDetail>& line = run_ != nullptr ? run_->WorkingRecords().line : own.emplace(kDetailFile);
    for (size_t n = 0; n < cash.size(); ++n) {
      line.Add([&](CDetail& l) {
        l.WParentLinks(uint32_t(cashSeq_), sortOf(n));
        FillLine(l, cash[n]);
      });
      // A run posts them as a search would find them, in record-number order.
      if (run_ != nullptr) cashLines_.push_back(line.Selection()->RecordNumber());
    }
    std::sort(cashLines_.begin(), cashLines_.end());
    Point("lines");
    if (newCash_ == nullptr) return;
    for (PostedPayment& payment : payments_) {
      const tPaymentLink link = payment.link;
      payment.link = WritePayment(link.invoice, cashSeq_, link.date, link.amount, link.gstCycle, run_);
    }
  }

  // The receipt not yet stored, posted from memory with its lines as a read would give them
  // (by their line numbers, which differ here) and its Payments records: stored once, posted.
  template <class SortOf>
  void PostNewCash(const std::vector<CashLine>& cash, SortOf sortOf) {
    CSubFile& lines = *run_->WorkingRecords().lines;
    lines.DisposeItems();
    std::vector<size_t> order(cash.size());
    std::iota(order.begin(), order.end(), size_t(0));
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return sortOf(a) < sortOf(b); });
    for (size_t n : order) {
      auto* line = static_cast<CDetail*>(lines.MakeSubRecord());
      lines.Append(line);
      line->WParentLinks(0, sortOf(n));
      FillLine(*line, cash[n]);
    }
    std::string why;
    const uint32_t sequence = run_->Posting().PostNew(*newCash_, lines, &payments_, &why);
    if (sequence == 0) RefuseNotPosted(why);
    cashSeq_ = int32_t(sequence);
  }

  void FillLine(CDetail& l, const CashLine& made) const {
    Str255 text;
    StdToP(made.account, text);
    l.WAccount(text);
    l.WDebit(made.debit);
    l.WCredit(made.credit);
    l.WGross(made.gross);
    l.WPeriod(int16_t(conf_.period));
    l.WType(lineType_);
    if (made.system) l.SetFlags(fDetail_system, fDetail_system);
    if (made.noTax) l.WTaxRate(reinterpret_cast<ConstStringPtr>("\1*"));
    if (made.description) {
      StdToP(made.description, text);
      l.WDescription(text);
    }
  }

  // Each foreign amount with the delta line that brings it to its home value, and the
  // exchange difference moved from unrealised to realised.
  void WriteForeignCashLines() {
    const double periodRate = GetCurrencyRateForPeriod(entry_.currency, conf_.period);
    std::vector<CashLine> cash;
    double deltaTotal = 0;
    for (const auto& [account, total] : Controls()) {
      cash.push_back(Line(account, total, false));
      CashLine line = Line(DeltaOf(account), total / periodRate - total, false);
      line.system = line.noTax = true;
      line.gross = NetOf(line);
      deltaTotal += line.gross;
      cash.push_back(line);
    }
    CashLine bank = Line(PToStd(conf_.bankAccount), entry_.RGross(), true);
    bank.system = true;
    cash.push_back(bank);
    CashLine bankDelta = Line(DeltaOf(bank.account), deltaTotal, true);
    bankDelta.system = bankDelta.noTax = true;
    bankDelta.gross = NetOf(bankDelta);
    cash.push_back(bankDelta);
    if (!IsZero(exchangeDifference_)) {
      Str255 account;
      GetRealisedAccount(entry_.currency, account);
      CashLine realised = Line(PToStd(account), exchangeDifference_, false);
      GetUnrealisedAccount(entry_.currency, account);
      CashLine unrealised = Line(PToStd(account), exchangeDifference_, true);
      for (CashLine* line : {&realised, &unrealised}) {
        line->system = line->noTax = true;
        line->gross = NetOf(*line);
        cash.push_back(*line);
      }
    }
    // Sort numbers run from 1 in the order written.
    WriteCashLines(cash, [](size_t n) { return int16_t(n + 1); });
  }

  static std::string DeltaOf(const std::string& account) {
    Str255 code, delta;
    StdToP(account, code);
    GetDeltaAccount(code, delta);
    return PToStd(delta);
  }

  // The line's net as its type reads it: Credit of a receipt's line, Debit of a payment's.
  double NetOf(const CashLine& line) const { return receipt_ ? line.credit : line.debit; }

  // The overpayment record whose money was allocated keeps what is left, or goes.
  void ShrinkOverpayment() {
    Held<CPayment> payment(kPaymentsFile);
    CSelection* selection = payment.Selection();
    selection->Search(kSearchNew, CPayment::kCashTrans, kRelEqual, cashSeq_);
    bool found = false;
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord())
      if (selection->RecordNumber() == entry_.overpaymentSlot) {
        payment->Read();
        found = payment->ReadError() == 0 && IsOverpaymentID(payment->RInvoice());
        break;
      }
    if (!found)
      Refuse(Format("The overpayment %s of %s being allocated no longer exists.", Quoted(entry_.reference).c_str(),
                    Quoted(entry_.nameCode).c_str()));
    const double rest = payment->RGross() - allocated_;
    if (IsZero(rest)) {
      selection->DeleteRecord();
    } else {
      payment->ReadWithLock();
      payment->WGross(rest);
      payment->Write();
    }
    Point("payment");
  }

  static std::string Upper(ConstStringPtr code) {
    std::string text = PToStd(code);
    for (char& c : text) c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }

  int32_t cashSeq_;
  CTempChqInfo& entry_;
  const tRecConfPB& conf_;
  bool receipt_, foreign_;
  CReceiptRun* run_;
  CTransaction* newCash_;
  std::vector<int32_t> cashLines_;  // the receipt's lines written, for the run to post
  std::vector<PostedPayment> payments_;  // its Payments records written, for the run
  uint16_t lineType_ = 0, noteType_ = 0;
  double receiptRate_ = 1;
  double allocated_ = 0;
  double exchangeDifference_ = 0;
  // Control account (upper case, for the order) to its total and its code as typed.
  std::map<std::string, std::pair<double, std::string>> controlTotals_;
};

bool IsForeign(ConstStringPtr currency) {
  if (currency[0] == 0) return false;
  Str255 base;
  BaseCurrency(base);
  return MatchPStrings(currency, base) != 0;
}

// Makes the entry in a nested transaction; false when refused, nothing of it kept. made:
// its cash transaction's SequenceNumber.
bool Create(int32_t cashSeq, CTempChqInfo& entry, const tRecConfPB& conf, bool receipt, bool foreign,
            std::string* refusal, CReceiptRun* run, CTransaction* newCash = nullptr, uint32_t* made = nullptr) {
  if (run != nullptr && entry.overpaymentSlot != -1) QS_FAIL("an overpayment's allocation is made in no posting run");
  StAbortableTransaction nested(kTransReceiptBatch);
  try {
    EntryMaker maker(cashSeq, entry, conf, receipt, foreign, run, newCash);
    maker.Run();
    if (made != nullptr) *made = uint32_t(maker.CashSequence());
  } catch (const Refusal& refused) {
    nested.Abort();
    // What the entry posted into the run was taken back with it.
    if (run != nullptr) run->Posting().Abandon();
    ConsoleOutput("[ERROR] the %s %s was not made: %s", receipt ? "receipt" : "payment",
                  PToStd(entry.reference).c_str(), refused.text.c_str());
    if (refusal) *refusal = refused.text;
    return false;
  } catch (...) {
    if (run != nullptr) run->Posting().Abandon();
    throw;
  }
  nested.Commit();
  return true;
}

// Whether the entry's receipt can be posted before anything names it: one invoice paid its
// whole gross, nothing written off or discounted (no credit note, one control line and the
// bank's, no overpayment), and not a head office's, whose posting reads its Payments records.
bool PostsFromMemory(const CTempChqInfo& entry, const CTransaction& cash) {
  const auto& allocations = entry.Allocations();
  if (entry.overpaymentSlot != -1 || allocations.size() != 1) return false;
  const tChqAllocation& one = allocations.front();
  if (one.writeOff != 0 || one.discount != 0 || std::fabs(CTempChqInfo::AmountOf(one) - entry.RGross()) >= kZero)
    return false;
  Str255 name;
  cash.RDebtorCreditor(name);
  return !posting::IsHeadOfficeCode(name);
}

uint32_t CreateNew(CTransaction& cash, CTempChqInfo& entry, const tRecConfPB& conf, bool receipt, bool foreign,
                   std::string* refusal, CReceiptRun& run) {
  uint32_t made = 0;
  if (PostsFromMemory(entry, cash))
    return Create(0, entry, conf, receipt, foreign, refusal, &run, &cash, &made) ? made : 0;
  cash.Write();
  const auto sequence = int32_t(cash.Selection()->SequenceNumber());
  return Create(sequence, entry, conf, receipt, foreign, refusal, &run) ? uint32_t(sequence) : 0;
}

}  // namespace
}  // namespace receipts

bool CreateInvoicePaymentDetails(int32_t cashSeq, CTempChqInfo& entry, const tRecConfPB& conf, bool receipt,
                                 std::string* refusal, CReceiptRun* run) {
  if (receipts::IsForeign(entry.currency)) QS_FAIL("wrong codepath for foreign currency");
  return receipts::Create(cashSeq, entry, conf, receipt, false, refusal, run);
}

bool CreateInvoicePaymentDetailsMultiCurrency(int32_t cashSeq, CTempChqInfo& entry, const tRecConfPB& conf,
                                              bool receipt, std::string* refusal, CReceiptRun* run) {
  if (!receipts::IsForeign(entry.currency)) QS_FAIL("wrong codepath for base currency");
  return receipts::Create(cashSeq, entry, conf, receipt, true, refusal, run);
}

uint32_t CreateInvoicePaymentDetails(CTransaction& cash, CTempChqInfo& entry, const tRecConfPB& conf, bool receipt,
                                     CReceiptRun& run, std::string* refusal) {
  if (receipts::IsForeign(entry.currency)) QS_FAIL("wrong codepath for foreign currency");
  return receipts::CreateNew(cash, entry, conf, receipt, false, refusal, run);
}

uint32_t CreateInvoicePaymentDetailsMultiCurrency(CTransaction& cash, CTempChqInfo& entry, const tRecConfPB& conf,
                                                  bool receipt, CReceiptRun& run, std::string* refusal) {
  if (!receipts::IsForeign(entry.currency)) QS_FAIL("wrong codepath for base currency");
  return receipts::CreateNew(cash, entry, conf, receipt, true, refusal, run);
}

bool ModifyDebtorBalance(ConstStringPtr nameCode, int16_t age, double amount) {
  if (receipts::UniqueName(nameCode) == 0) {
    ConsoleOutput("[ERROR] name not found: %s", PToStd(nameCode).c_str());
    return false;
  }
  return Records().UpdateName(nameCode, [&](CName& name) { name.AdjustDebtor(amount, age); });
}
