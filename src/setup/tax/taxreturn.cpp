// The tax return of the current cycle and the reprint of a finalised one. Both walk the
// same passes: per side (received, paid), on invoice basis the cash transactions that pay
// no invoice and the invoices less what earlier cycles reported of them; on payments basis
// the receipts or payments with the invoices they pay in proportion. Every counted detail
// line adds to the per-code table and to the per-currency table.
#include "setup/tax/taxreturn.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/detail.h"
#include "model/transactions/payments.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "database/selection.h"
#include "schema/schema.h"
#include "setup/tax/gsttab.h"
#include "setup/tax/taxrecords.h"

// Prints the tax return of the open cycle, reprints finalised ones, and converts cycle settings
// and log records to and from their stored form. New_PrintGSTReport gathers the candidates,
// Internal_RunGSTReport runs GSTPasses over them, received side first, and the table and total
// then go on to the finalise. ReprintGSTCycles opens one report and calls ReprintGSTReport for
// each cycle, where the passes choose by the cycle stamped on a record. Either way a TaxReadCache
// stands before the passes walk, so their readers answer from memory. The hooks here are optional
// and are tested for null before use.
TaxReturnHooks gTaxReturnHooks;

namespace {

// Where the cycle lives in the document globals.
constexpr uint32_t kCycleNumberAt = 10;   // section 2
constexpr uint32_t kCycleEndAt = 16;      // section 1
constexpr uint32_t kCycleMonthsAt = 0;    // section 5
constexpr uint32_t kIncomeBasisAt = 12;   // section 4
constexpr uint32_t kExpensesBasisAt = 13;  // section 4

constexpr int32_t kRefundFromCreditor = fTrans_CreditorReimburse;
constexpr int32_t kRefundToDebtor = fTrans_DebtorReimburse;
constexpr int32_t kExpensedTaxes = fTrans_IsNewStyleSalesTax;
// Journals reports on the accounts that carry one of these two system codes.
constexpr uint16_t kSystemGP = TwoLetterCode("GP");
constexpr uint16_t kSystemGR = TwoLetterCode("GR");

std::string TypeText(const CTransaction& t) {
  Str255 type;
  t.RType(type);
  return PToStd(type);
}
// A search from the end limited to position 0 can match only at the start, so this is a prefix
// test. An empty prefix fits every type, which PaymentsBasis uses to order a list it has already
// chosen.
bool TypeBegins(const CTransaction& t, const char* prefix) {
  return TypeText(t).rfind(prefix, 0) == 0;
}
std::string CurrencyOf(const CTransaction& t) {
  Str255 code;
  t.RCurrency(code);
  return PToStd(code);
}
std::string ShortDateText(tDate date) {
  Str255 text;
  ShorterDate(date, text);
  return PToStd(text);
}

// The two-tier setting, switched on for a table with combined codes in a cycle ending before
// 1 July 2011, put back when the scope ends by any road.
class TwoTierForCycle {
 public:
  // The old value is kept before any change. Without country settings held stays false and the
  // destructor writes nothing. The setting is only switched on here, so a document that already
  // has it on keeps it for any cycle.
  explicit TwoTierForCycle(tDate end) {
    if (gDocCountrySettings == nullptr) return;
    kept = gDocCountrySettings->twoTierTax;
    held = true;
    if (gTaxTab != nullptr && gTaxTab->TableIncludesCombinedTaxes() && end < MakeDate(1, 7, 2011))
      gDocCountrySettings->twoTierTax = true;
  }
  ~TwoTierForCycle() {
    if (held && gDocCountrySettings != nullptr) gDocCountrySettings->twoTierTax = kept;
  }
  TwoTierForCycle(const TwoTierForCycle&) = delete;
  TwoTierForCycle& operator=(const TwoTierForCycle&) = delete;

 private:
  bool kept = false, held = false;
};

bool TwoTierOn() { return gDocCountrySettings != nullptr && gDocCountrySettings->twoTierTax; }

// One run over the passes of both sides, the report's or a reprint's.
class GSTPasses {
 public:
  // Without two-tier tax, field 7 gets no width in the summary and line rulers. That is settled
  // here, so the setting has to be right before this object is made. The currency list opens with
  // the base currency, which is therefore summarised first.
  GSTPasses(CReport* report, const tRGParams& params, CGSTTab* table, bool reprint, int16_t cycle)
      : report(report), options(params.flags), table(table), reprint(reprint), cycle(cycle) {
    summaryRuler = GetRULR(143);
    lineRuler = GetRULR(144);
    journalRuler = GetRULR(145);
    if (!TwoTierOn()) {
      summaryRuler->SetFieldWidth(7, 0);
      lineRuler->SetFieldWidth(7, 0);
    }
    baseCurrency = BaseCurrencyCode();
    currencies = baseCurrency + "\t";
  }

  // Counts the lines of `owner` with factor f; walked is the transaction being walked (the
  // payer for a payment, else the owner). Answers whether a line was marked.
  bool CountLines(CTransaction* owner, uint32_t ownerSeq, double f, CTransaction* payer,
                  int16_t side) {
    // For a payment, the tax type and date are those of the payer, while the lines, the type used
    // for their net and the expensed flag are those of the invoice it pays.
    CTransaction* walked = payer != nullptr ? payer : owner;
    const uint16_t ownerType = owner->RShortType();
    const uint16_t taxType = walked->RShortType();
    const tDate taxDate = walked->RTransDate();
    const bool notExpensed = (owner->RFlags() & kExpensedTaxes) == 0;
    const std::string walkedCurrency = CurrencyOf(*walked);
    const std::string toleranceCurrency = reprint ? CurrencyOf(*owner) : walkedCurrency;
    // Without a currency code a line's tax may be out by 0.02, with one by 0.15, as converted
    // amounts round less exactly. A reprint goes by the owner's currency, a new report by that of
    // the transaction walked.
    const double tolerance = toleranceCurrency.empty() ? 0.02 : 0.15;
    bool marked = false;
    double expensedSum = 0, secondarySum = 0;
    TaxLines lines(ownerSeq);
    for (size_t i = 0; i < lines.size(); ++i) {
      const CDetail& line = lines[i];
      // System lines are left out except those that balance currencies. These count in the main
      // table, but the test further down keeps them out of the currency table.
      if (line.TestFlags(fDetail_system) && !line.TestFlags(fDetail_currency_balancing)) continue;
      Str255 codeText;
      line.RTaxRate(codeText);
      const std::string code = PToStd(codeText);
      // With a gross of 115, tax of 15, a primary part of 5 and a factor of 0.5, this gives
      // primary 2.5, tax 7.5, net 57.5 - 7.5 = 50 and secondary 5. The unscaled primary is kept
      // for the detail listing.
      const double primaryUnscaled = line.RTax1(taxType, taxDate, notExpensed);
      const double primary = primaryUnscaled * f;
      const double tax = line.RTax() * f;
      const double net = line.RGross() * f - tax;
      const double secondary = tax - primary;
      // The reference is held to the end of the loop body so that the check below can mark this
      // code. The other Accumulate works on a separate table and leaves it alone.
      CGSTTabEntry& entry = table->Accumulate(code, primary, net, secondary, side, 1);
      if (!line.TestFlags(fDetail_currency_balancing))
        byCurrency.Accumulate(code, primary, net, secondary, side, 1,
                              walkedCurrency.empty() ? &baseCurrency : &walkedCurrency);
      if (options & kGSTListDetailLines) {
        report->UseRuler(lineRuler.get());
        WriteFiddlyDetails(report, walked, line, primaryUnscaled, side);
      }
      const double rate = gTaxTab != nullptr ? gTaxTab->GetTaxRate(codeText, taxDate) : 0;
      double difference = 0;
      const bool expensedWalk = (walked->RFlags() & kExpensedTaxes) != 0;
      if (reprint || side == kTaxReceived || !expensedWalk) {
        // The check uses the line's full amounts and not those scaled by f, so a part payment does
        // not shrink a difference. With a rate of 0.1, a net of 100, tax of 10.50 and no expensed
        // tax, the difference is -0.5, which is marked under either tolerance.
        difference = rate * (line.RNet(ownerType) - line.RExpensedTax()) -
                     (line.RTax() + line.RExpensedTax());
      } else {
        // On the paid side of an expensed transaction, only the value added part of the rate is
        // compared, against the tax without its expensed part. If the code has no rate record the
        // subrate stays 0, so tax beyond the tolerance is marked.
        double subrate = 0;
        if (gTaxTab != nullptr) {
          Str255 key;
          CopyCtoPstr(code.empty() ? "*" : code.c_str(), key, 255);
          if (CTaxRate* record = gTaxTab->GetTaxRateRec(key))
            subrate = record->SubrateForType(taxDate, *gTaxTab, kTaxValueAdded, 99);
        }
        difference = (line.RNet(ownerType) - line.RExpensedTax()) * subrate - line.RTax();
      }
      if (std::fabs(difference) > tolerance + kToleranceSlack) {
        entry.marked = true;
        marked = true;
      }
      expensedSum += line.RExpensedTax();
      secondarySum += secondary;
    }
    // The movement line follows its detail lines because it shows the sums and the mark found in
    // the loop. The subtotal attribute is meant for that line alone and is taken off again below.
    if (options & kGSTListDetailLines) lineRuler->SetAttr(kRepSubtotalLines);
    if (options & kGSTListTransactions) {
      report->UseRuler(lineRuler.get());
      GSTWriteMovement(report, owner, f, payer, secondarySum, marked, expensedSum, ownerSeq);
    }
    if (options & kGSTListDetailLines) {
      lineRuler->SetAttr(0);
      report->NewLine();
    }
    return marked;
  }

  // A code is searched for with a tab on both sides, so that only a whole code matches. Once the
  // list has reached 250 characters a new currency is not added: it gets no section in the
  // currency summary, though its lines still count in both tables.
  void NoteCurrency(const CTransaction& t) {
    std::string code = CurrencyOf(t);
    if (code.empty()) return;
    const std::string item = code + "\t";
    if (("\t" + currencies).find("\t" + item) != std::string::npos) return;
    if (currencies.size() < 250) currencies += item;
  }

  // The cash and payment loops pass true and so heed the user's cancel; the invoice loop passes
  // false and stops for a report error alone.
  bool Stopped(bool cancelToo) const {
    return report->Error() != 0 || (cancelToo && CWaitCursor::UserCancel());
  }

  // The candidates (or base) of the side whose type begins with one of the prefixes.
  std::vector<uint32_t> OfSide(const std::vector<uint32_t>& from, const char* prefix) {
    // The order is by date and then by sequence number, and matters only when transactions are
    // listed; otherwise the order of the input is kept. Each candidate is loaded into owner, so
    // whatever owner held before the call is lost.
    std::vector<std::pair<tDate, uint32_t>> found;
    for (uint32_t seq : from) {
      if (!owner.Load(seq) || !TypeBegins(*owner.Get(), prefix)) continue;
      found.emplace_back(owner->RTransDate(), seq);
    }
    if (options & kGSTListTransactions) std::sort(found.begin(), found.end());
    std::vector<uint32_t> sequences;
    for (const auto& f : found) sequences.push_back(f.second);
    return sequences;
  }

  // Without a listing of transactions this does nothing, and neither does EndListing. With one,
  // the two belong together: EndListing takes away the running header that is put up here.
  void StartListing(const char* title) {
    if (!(options & kGSTListTransactions)) return;
    if (title != nullptr) {
      report->UseStdRuler();
      report->Print({RepCell::Text(title)});
      report->NewLine();
    }
    report->UseRuler(lineRuler.get());
    InstallDetailHeader(report, lineRuler.get());
  }
  void EndListing() {
    if (options & kGSTListTransactions) report->KillRunningHeader();
  }

  // The report's invoice-basis pass of a side; false when stopped.
  bool InvoiceBasis(const std::vector<uint32_t>& base, int16_t side, const std::string& heading) {
    report->UseStdRuler();
    report->Print({RepCell::Text(heading)});
    report->NewLine();
    const bool received = side == kTaxReceived;
    StartListing("Cash Transactions:");
    for (uint32_t seq : OfSide(base, received ? "CR" : "CP")) {
      owner.Load(seq);
      // Transactions of a finalised cycle are told apart by the sign of the stamp. For cycle 7
      // this walk takes cash transactions stamped 7, and the next one takes invoices stamped -7.
      if (reprint && owner->RGSTCycle() != cycle) continue;
      NoteCurrency(*owner.Get());
      // A cash transaction with links pays invoices, which the second walk counts on their own;
      // counting it here as well would report the same tax twice. Its currency is noted either
      // way.
      if (!TaxPaymentLinksByCash(int32_t(seq)).empty()) continue;
      CountLines(owner.Get(), seq, 1, nullptr, side);
      if (Stopped(true)) return false;
    }
    EndListing();
    if (options & kGSTListTransactions) report->NewLine();
    StartListing("Invoices:");
    for (uint32_t seq : OfSide(base, received ? "DI" : "CI")) {
      owner.Load(seq);
      if (reprint && owner->RGSTCycle() != -cycle) continue;
      NoteCurrency(*owner.Get());
      double reported = 0;
      // Adds up what other cycles have reported through payments. A new report takes each stamped
      // payment; a reprint takes only stamps below its own cycle, since later ones were made after
      // it. The absolute value lets negative stamps count as well.
      for (const tPaymentLink& p : TaxPaymentLinksByInvoice(int32_t(seq)))
        if (p.gstCycle != 0 && (!reprint || std::abs(int(p.gstCycle)) < cycle)) reported += p.amount;
      const double gross = owner->RGross();
      // A zero gross has nothing to share out: the invoice counts whole.
      const double factor =
          std::fabs(reported) < 0.0001 || std::fabs(gross) < 0.0001 ? 1 : 1 - reported / gross;
      CountLines(owner.Get(), seq, factor, nullptr, side);
      if (Stopped(false)) return false;
    }
    EndListing();
    return true;
  }

  // The payments-basis pass of a side; false when stopped.
  bool PaymentsBasis(const std::vector<uint32_t>& base, int16_t side, const std::string& heading,
                     bool incomeInvoice, bool expensesInvoice) {
    const bool received = side == kTaxReceived;
    std::vector<uint32_t> walked;
    for (uint32_t seq : base) {
      if (!owner.Load(seq)) continue;
      const std::string type = TypeText(*owner.Get());
      // Besides the receipts or payments, a DIC or CIC with a gross of exactly zero is walked. One
      // with an amount comes in only as the invoice of some link.
      if (type.rfind(received ? "CR" : "CP", 0) == 0 ||
          (type == (received ? "DIC" : "CIC") && owner->RGross() == 0))
        walked.push_back(seq);
    }
    report->UseStdRuler();
    report->Print({RepCell::Text(heading)});
    report->NewLine();
    StartListing(nullptr);
    walked = OfSide(walked, "");
    for (uint32_t seq : walked) {
      payer.Load(seq);
      NoteCurrency(*payer.Get());
      const std::span<const tPaymentLink> held = TaxPaymentLinksByCash(int32_t(seq));
      // With no links there is nothing to share out, so the transaction counts whole. A new report
      // needs no cycle test here, because GSTCandidates takes only unstamped transactions.
      if (held.empty()) {
        if (!reprint || payer->RGSTCycle() == cycle) CountLines(payer.Get(), seq, 1, nullptr, side);
      } else {
        const int32_t flags = payer->RFlags();
        // A refund is set against an invoice of the other side. When that side is on invoice basis
        // the invoice is counted there, so in a new report the refund's links are dropped here. A
        // reprint goes by the stamps alone.
        const bool skipped = !reprint && ((side == kTaxPaid && (flags & kRefundToDebtor) && incomeInvoice) ||
                                          (side == kTaxReceived && (flags & kRefundFromCreditor) && expensesInvoice));
        // A copy is needed because held is a read-only view and the links are wanted in date
        // order. The stable sort keeps links of equal date in table order.
        std::vector<tPaymentLink> links;
        if (!skipped) links.assign(held.begin(), held.end());
        std::stable_sort(links.begin(), links.end(),
                         [](const tPaymentLink& a, const tPaymentLink& b) { return a.date < b.date; });
        for (const tPaymentLink& link : links) {
          if (link.invoice <= 0) continue;
          // A new report takes unstamped links and a reprint those stamped with its cycle, so one
          // receipt can be shared between cycles link by link.
          if (reprint ? link.gstCycle != cycle : link.gstCycle != 0) continue;
          if (!owner.Load(uint32_t(link.invoice))) continue;
          const double gross = owner->RGross();
          // A payment of 55 on a gross of 110 gives 0.5, so each line adds half its amounts. A
          // gross near zero gives 0, which avoids the division and adds no amounts, whereas the
          // invoice basis counts such an invoice whole.
          const double ratio = std::fabs(gross) < 0.0001 ? 0 : link.amount / gross;
          const uint16_t invoiceType = owner->RShortType();
          // An invoice of the other side lowers this side's figures: on the received side, a kCI
          // invoice with a ratio of 0.5 is counted at -0.5.
          const bool against = (received && invoiceType == kCI) || (!received && invoiceType == kDI);
          CountLines(owner.Get(), uint32_t(link.invoice), against ? -ratio : ratio, payer.Get(), side);
        }
      }
      if (Stopped(true)) return false;
    }
    EndListing();
    return true;
  }

  void Summary(int16_t side) {
    EndListing();
    PrintGSTTaxcodeSummary(report, summaryRuler.get(), table, side, nullptr);
  }

  // The journals touching the tax control accounts: counted, listed and summed per account.
  void Journals(const std::vector<uint32_t>& journals) {
    // Everything is gathered before anything prints, because the heading needs the number of
    // journals and nothing is printed when there are none. A vector keeps the accounts in the
    // order they were first met.
    std::vector<std::pair<std::string, std::pair<double, double>>> sums;
    struct Listed {
      std::string ref, account;
      double debit, credit;
    };
    std::vector<Listed> listed;
    int32_t count = 0;
    std::map<std::string, uint16_t> systems;
    for (uint32_t seq : journals) {
      if (!owner.Load(seq)) continue;
      Str255 ref;
      owner->ROurRef(ref);
      bool counts = false;
      TaxLines lines(seq);
      for (size_t i = 0; i < lines.size(); ++i) {
        Str255 account;
        lines[i].RAccount(account);
        const std::string code = PToStd(account);
        auto found = systems.find(code);
        // Each account's system code is read once per call and kept, since the same accounts recur
        // on many lines. An account that does not exist gives 0 and so fails the test below.
        if (found == systems.end()) found = systems.emplace(code, TaxAccountSystem(account)).first;
        if (found->second != kSystemGP && found->second != kSystemGR) continue;
        counts = true;
        listed.push_back({PToStd(ref), code, lines[i].RDebit(), lines[i].RCredit()});
        auto sum = std::find_if(sums.begin(), sums.end(), [&](const auto& s) { return s.first == code; });
        if (sum == sums.end()) {
          sums.push_back({code, {0, 0}});
          sum = sums.end() - 1;
        }
        sum->second.first += lines[i].RDebit();
        sum->second.second += lines[i].RCredit();
      }
      // A journal counts once, however many of its lines touch a tax account, while each such line
      // is listed and added to the sums.
      if (counts) ++count;
    }
    if (count == 0) return;
    const std::string taxName = PToStd(gTaxName);
    report->UseStdRuler();
    report->NewLine();
    report->Print({RepCell::Text("There are " + std::to_string(count) + " journals affecting the " +
                                 taxName + " accounts for this " + taxName + " cycle.")});
    report->Print({RepCell::Text("These journals have not been included in the above figures")});
    report->NewLine();
    report->UseRuler(journalRuler.get());
    journalRuler->SetStyle(4);
    journalRuler->SetAttr(kRepHeadingAttribute);
    report->Print({RepCell::Text((options & kGSTListTransactions) ? "Reference" : ""),
                   RepCell::Text("Account"), RepCell::Text("Debit"), RepCell::Text("Credit")});
    journalRuler->SetStyle(0);
    journalRuler->SetAttr(0);
    if (options & kGSTListTransactions) {
      for (const Listed& l : listed)
        report->Print({RepCell::Text(l.ref), RepCell::Text(l.account), RepCell::Amount(l.debit),
                       RepCell::Amount(l.credit)});
      report->RuleLine(1);
      report->NewLine();
    }
    bool first = true;
    for (const auto& [account, dc] : sums) {
      report->Print({RepCell::Text(first ? "Totals:" : ""), RepCell::Text(account),
                     RepCell::Amount(dc.first), RepCell::Amount(dc.second)});
      first = false;
    }
  }

  void MarkedNote() {
    if (!gTaxCodeMarked) return;
    report->UseStdRuler();
    report->NewLine();
    report->Print({RepCell::Text("Important note: Tax codes marked with \xE2\x80\xA2 have tax amount that "
                                 "differs from what it should be according to rate.")});
    report->Print({RepCell::Text("One or more transactions has had the tax amount manually changed.")});
  }

  void CurrencySummary() {
    // With three-letter codes, the base currency and its tab take 4 characters, so a longer list
    // means that a second currency was noted. A report in the base currency alone prints nothing
    // here.
    if (currencies.size() <= 4) return;
    report->UseStdRuler();
    report->NewLine();
    report->RuleLine(1);
    report->NewLine();
    report->Print({RepCell::Text("Summary by Currencies Used")});
    report->NewLine();
    const std::string taxName = PrimaryTaxColumnName();
    size_t from = 0;
    // Each code in the list ends with a tab, so the loop steps from tab to tab and stops when none
    // is left after from.
    for (size_t tab; (tab = currencies.find('\t', from)) != std::string::npos; from = tab + 1) {
      const std::string code = currencies.substr(from, tab - from);
      report->UseStdRuler();
      report->Print({RepCell::Text("Transactions in Currency " + code.substr(0, 3))});
      report->NewLine();
      report->Print({RepCell::Text(taxName + " Received in " + code)});
      PrintGSTTaxcodeSummary(report, summaryRuler.get(), &byCurrency, kTaxReceived, &code);
      report->UseStdRuler();
      report->Print({RepCell::Text(taxName + " Paid " + code)});
      PrintGSTTaxcodeSummary(report, summaryRuler.get(), &byCurrency, kTaxPaid, &code);
      report->NewLine();
    }
  }

  CReport* report;
  int32_t options;
  CGSTTab* table;
  CGSTTab byCurrency;
  bool reprint;
  int16_t cycle;
  std::string currencies;
  std::string baseCurrency;  // an empty currency's, read once a run
  std::unique_ptr<CRepRuler> summaryRuler, lineRuler, journalRuler;
  // Two readers are needed because PaymentsBasis keeps a payment in payer while it loads one
  // invoice after another into owner.
  TaxTransReader owner, payer;
};

// A reprint's months text already contains the word month, or says that the period is unknown, so
// only the other form adds it. Three months read as "3 month period ending" both ways.
std::string Heading(bool reprint, int16_t cycle, bool received, const std::string& months,
                    const std::string& date, bool invoiceBasis) {
  const std::string basis = invoiceBasis ? "Invoice Basis" : "Payments Basis";
  const std::string way = received ? "Received" : "Made";
  if (reprint)
    return "REPRINT FOR CYCLE: " + std::to_string(cycle) + "; Payments " + way + " for " + months +
           " period ending " + date + " (" + basis + ")";
  return "Payments " + way + " for " + months + " month period ending " + date + " (" + basis +
         ", cycle " + std::to_string(cycle) + ")";
}

// A listing shows fields of transactions and lines beyond those the passes read.
bool ListsAny(const tRGParams& params) {
  return (params.flags & (kGSTListTransactions | kGSTListDetailLines)) != 0;
}

// Opens the report at the width of its widest lines.
bool OpenGSTReport(CReport* report, int16_t mode) {
  // This ruler is a fresh one, on which field 7 has not been narrowed, so the page width allows
  // for that column even in a report that leaves it out.
  std::unique_ptr<CRepRuler> sizing = GetRULR(144);
  report->SizeRuler(sizing.get());
  report->SetBestPageWidth(sizing->Width());
  return report->OpenReport(mode, 0);
}

// A reprint sets byCycle to pick out the journals stamped with its cycle; a new report passes
// false, since its candidates carry no stamp. The reader is local, so those of the passes are left
// as they were.
std::vector<uint32_t> JournalsOf(const std::vector<uint32_t>& from, int16_t cycle, bool byCycle) {
  std::vector<uint32_t> journals;
  TaxTransReader t;
  for (uint32_t seq : from)
    if (t.Load(seq) && TypeBegins(*t.Get(), "JN") && (!byCycle || t->RGSTCycle() == cycle))
      journals.push_back(seq);
  return journals;
}

}  // namespace

tGSTCycle ReadGSTCycle() {
  gGlobals.ModelToSections();
  tGSTCycle c;
  c.number = gGlobals.Short(2, kCycleNumberAt);
  c.end = tDate(gGlobals.Long(1, kCycleEndAt));
  c.months = int8_t(gGlobals.Byte(5, kCycleMonthsAt));
  c.incomeInvoiceBasis = gGlobals.Byte(4, kIncomeBasisAt) != 0;
  c.expensesInvoiceBasis = gGlobals.Byte(4, kExpensesBasisAt) != 0;
  return c;
}

// The sections are filled from the model before the values are set, so that the copy back at the
// end does not carry stale values for the other globals.
void WriteGSTCycle(const tGSTCycle& c) {
  gGlobals.ModelToSections();
  gGlobals.SetShort(2, kCycleNumberAt, c.number);
  gGlobals.SetLong(1, kCycleEndAt, int32_t(c.end));
  gGlobals.SetByte(5, kCycleMonthsAt, uint8_t(c.months));
  gGlobals.SetByte(4, kIncomeBasisAt, c.incomeInvoiceBasis ? 1 : 0);
  gGlobals.SetByte(4, kExpensesBasisAt, c.expensesInvoiceBasis ? 1 : 0);
  gGlobals.SectionsToModel();
}

tGSTCandidates GSTCandidates(tDate end) {
  tGSTCandidates candidates;
  auto visit = [&](uint32_t sequence, CTransaction& t) {
    // The scan below decodes only the fields it lists, so a further condition here needs its field
    // added there, or it would test an empty value.
    if (t.IsPosted() && t.RTransDate() <= end && t.RGSTCycle() == 0) candidates.push_back(sequence);
  };
  if (ScanTransactionFields({kTransStatus, kTransTransDate, kTransTaxCycle}, visit)) return candidates;
  // The failed scan may have visited some records already; without this they would be listed
  // twice.
  candidates.clear();
  ForEachTransaction(visit);
  return candidates;
}

// Fills the table and the total as it prints, and answers true only when both sides ran to the end
// without a report error. Otherwise the total goes back to 0 while the table keeps what was added,
// so a caller should not use it. The marked pointer may be null.
bool Internal_RunGSTReport(CReport* report, const tRGParams& params, bool, CGSTTab* table,
                           double* total, const tGSTCandidates& candidates, int16_t cycle,
                           bool* marked) {
  gTaxCodeMarked = false;
  *total = 0;
  const tGSTCycle current = ReadGSTCycle();
  // Stands before GSTPasses is made, whose constructor sets the column widths by this setting, and
  // lasts until the report is closed.
  TwoTierForCycle twoTier(current.end);
  if (!OpenGSTReport(report, params.outputMode)) return false;

  TaxReadCache cache(candidates, ListsAny(params));
  GSTPasses passes(report, params, table, false, cycle);
  report->CompanyHeader();
  const std::string date = ShortDateText(current.end);
  const std::string months = std::to_string(current.months);
  bool finished = true;
  for (int16_t side : {kTaxReceived, kTaxPaid}) {
    const bool invoiceBasis =
        side == kTaxReceived ? current.incomeInvoiceBasis : current.expensesInvoiceBasis;
    const std::string heading = Heading(false, cycle, side == kTaxReceived, months, date, invoiceBasis);
    finished = invoiceBasis ? passes.InvoiceBasis(candidates, side, heading)
                            : passes.PaymentsBasis(candidates, side, heading,
                                                   current.incomeInvoiceBasis,
                                                   current.expensesInvoiceBasis);
    // A stopped side ends the run: its summary, the other side, the total and the closing sections
    // are all left out, and the report is closed as unfinished.
    if (!finished) break;
    passes.Summary(side);
  }
  if (finished) {
    *total = table->TaxToPay();
    passes.Journals(JournalsOf(candidates, cycle, false));
    passes.MarkedNote();
    passes.CurrencySummary();
  }
  if (marked != nullptr) *marked = gTaxCodeMarked;
  if (gTaxCodeMarked && !gNoGUI) StdAlert(3, 180);
  report->CloseReport(finished && report->Error() == 0, true);
  if (!finished || report->Error() != 0) {
    *total = 0;
    return false;
  }
  return true;
}

// The report runs first, and the finalise is offered only if it succeeded. The same candidates,
// total and table go on to the finalise, which so works from the figures just printed. The
// report's read cache has ended by then, so nothing written in the finalise is hidden behind it.
void New_PrintGSTReport(CReport* report, const tRGParams& params, bool noOffer) {
  CGSTTab table;
  double total = 0;
  const tGSTCycle cycle = ReadGSTCycle();
  const tGSTCandidates candidates = GSTCandidates(cycle.end);
  bool marked = false;
  if (!Internal_RunGSTReport(report, params, false, &table, &total, candidates, cycle.number, &marked))
    return;
  if (noOffer || gNoGUI || UserIsReadOnly() ||
      gTaxReturnHooks.finaliseDialog == nullptr)
    return;
  tFinaliseAnswer answer;
  if (!gTaxReturnHooks.finaliseDialog(answer) || !answer.finalise) return;
  if (!Internal_FinaliseGST(candidates, answer.journal, cycle.number, total, table)) return;
  if (answer.printGuide && gTaxReturnHooks.printNamedReport != nullptr) {
    Str255 name;
    if (GuideFormName(name)) gTaxReturnHooks.printNamedReport(PToStd(name));
  }
}

// Prints one cycle into a report that the caller has opened and will close. The figures go into a
// table of this call's own, so the summaries show this cycle alone, and are added to accumulated
// afterwards if that is not null.
bool ReprintGSTReport(CReport* report, const tRGParams& params, const tGSTLogValues& logged,
                      CGSTTab* accumulated, bool last) {
  gTaxCodeMarked = false;
  const tGSTCycle current = ReadGSTCycle();
  TwoTierForCycle twoTier(current.end);
  const int16_t n = logged.cycle;
  CGSTTab table;
  GSTPasses passes(report, params, &table, true, n);

  std::vector<uint32_t> base;
  auto visit = [&](uint32_t sequence, CTransaction& t) {
    // The base is all posted transactions up to the logged date, whatever their stamp, because the
    // passes also need invoices whose payments fall in this cycle. With no logged date there is no
    // limit.
    if (t.IsPosted() && (logged.date == 0 || t.RTransDate() <= logged.date)) base.push_back(sequence);
  };
  if (!ScanTransactionFields({kTransStatus, kTransTransDate}, visit)) {
    base.clear();
    ForEachTransaction(visit);
  }

  TaxReadCache cache(base, ListsAny(params));
  bool incomeInvoice = logged.incomeInvoice, expenseInvoice = logged.expenseInvoice;
  int16_t months = logged.months;
  tDate end = logged.date;
  // Without a logged date the bases are worked out from the stamps: for cycle 7, a DI transaction
  // stamped -7 shows that income was on invoice basis, and a CI one does the same for expenses.
  // The months and end date are then those of the current cycle.
  if (logged.date == 0) {
    incomeInvoice = expenseInvoice = false;
    TaxTransReader t;
    for (uint32_t seq : base) {
      if (!t.Load(seq) || t->RGSTCycle() != -n) continue;
      incomeInvoice |= TypeBegins(*t.Get(), "DI");
      expenseInvoice |= TypeBegins(*t.Get(), "CI");
    }
    months = current.months;
    end = current.end;
  }
  const std::string monthsText = months == 0 ? "\t<unknown>" : std::to_string(months) + " month";
  const std::string dateText = end == 0 ? "<unknown date>" : ShortDateText(end);

  report->CompanyHeader();
  for (int16_t side : {kTaxReceived, kTaxPaid}) {
    const bool invoiceBasis = side == kTaxReceived ? incomeInvoice : expenseInvoice;
    const std::string heading = Heading(true, n, side == kTaxReceived, monthsText, dateText, invoiceBasis);
    const bool finished = invoiceBasis ? passes.InvoiceBasis(base, side, heading)
                                       : passes.PaymentsBasis(base, side, heading, false, false);
    if (!finished) return false;
    passes.Summary(side);
  }
  for (CGSTTabEntry& e : table.Entries()) {
    e.marked = false;
    if (accumulated == nullptr) continue;
    // The entry's own count is passed on, so that the grand total counts lines and not cycles.
    accumulated->Accumulate(e.key, e.receivedPrimary, e.receivedNet, e.receivedSecondary,
                            kTaxReceived, e.receivedCount);
    accumulated->Accumulate(e.key, e.paidPrimary, e.paidNet, e.paidSecondary, kTaxPaid, e.paidCount);
  }
  passes.Journals(JournalsOf(base, n, true));
  passes.MarkedNote();
  passes.CurrencySummary();
  if (accumulated != nullptr && last) {
    report->UseStdRuler();
    report->NewLine();
    report->RuleLine(1);
    report->NewLine();
    report->CentredHeader("Grand total for selected " + PToStd(gTaxName) + " cycles.");
    report->RuleLine(1);
    PrintGSTTaxcodeSummary(report, passes.summaryRuler.get(), accumulated, kTaxReceived, nullptr);
    PrintGSTTaxcodeSummary(report, passes.summaryRuler.get(), accumulated, kTaxPaid, nullptr);
  }
  return true;
}

// One report holds all the cycles. A single cycle is run with last false, since a grand total
// would only repeat its figures. The first failure stops the run, and figures are stored only when
// all cycles printed. The first and last items are stored as the range, so the list should be in
// cycle order.
bool ReprintGSTCycles(CReport* report, const tRGParams& params,
                      const std::vector<tGSTLogValues>& cycles, bool storeFigures) {
  if (cycles.empty() || !OpenGSTReport(report, params.outputMode)) return false;
  CGSTTab table;
  bool all = true;
  if (cycles.size() == 1) {
    all = ReprintGSTReport(report, params, cycles.front(), &table, false);
  } else {
    for (size_t i = 0; i < cycles.size(); ++i) {
      all = ReprintGSTReport(report, params, cycles[i], &table, i + 1 == cycles.size());
      if (!all) break;
      report->UseStdRuler();
      for (const char* line : {" ", "######", " "}) report->CentredHeader(line);
    }
  }
  all = all && report->Error() == 0;
  report->CloseReport(all, true);
  if (all && storeFigures)
    StoreReprintFigures(table, cycles.front().cycle, cycles.back().cycle, cycles.back().date);
  return all;
}

// Puts the reprinted figures into the document's tax table in place of those there; without the
// clearing, amounts of an earlier reprint could remain under codes that this one does not use.
// Entries with an empty key have no code to be recorded under. The table is written last, once the
// amounts and the cycle range are in.
void StoreReprintFigures(const CGSTTab& table, int16_t firstCycle, int16_t lastCycle, tDate date) {
  if (gTaxTab == nullptr) return;
  gTaxTab->ClearPaidAndReceived();
  Str255 code;
  for (const CGSTTabEntry& e : table.Entries()) {
    if (e.key.empty()) continue;
    CopyCtoPstr(e.key.c_str(), code, 255);
    gTaxTab->RecordReceivedAmount(code, e.receivedPrimary, e.receivedNet, e.receivedSecondary);
  }
  for (const CGSTTabEntry& e : table.Entries()) {
    if (e.key.empty()) continue;
    CopyCtoPstr(e.key.c_str(), code, 255);
    gTaxTab->RecordPaidAmount(code, e.paidPrimary, e.paidNet, e.paidSecondary);
  }
  CopyCtoPstr("*", code, 255);
  gTaxTab->StoreReportCycle(code, firstCycle, lastCycle, date);
  gTaxTab->WriteTaxRates();
}

// Goes to the day after the wanted end and takes off one day in seconds, so the length of the
// month does not matter. From 31 March with 3 months, month 7 gives 1 July and so 30 June; from 31
// December with 2, month 15 is March of the next year, which gives the last day of February. The
// Nepal form ends on the 15th.
tDate NextGSTCycleEnd(tDate end, int16_t months, bool nepal) {
  const int16_t m = MonthOf(end), y = YearOf(end);
  // MakeDate carries a month past 12 into the following years.
  if (nepal) return MakeDate(16, int16_t(m + months), y) - 86400;
  return MakeDate(1, int16_t(m + months + 1), y) - 86400;
}

// Cycle 7 with income on invoice basis, expenses on payments basis, 3 months and an end of 30 June
// 2015 becomes "7", "iIeP,3" and "30/6/2015". DecodeGSTLogRecord reads exactly this form, so the
// two have to change together.
void EncodeGSTLogRecord(const tGSTLogValues& v, std::string& info1, std::string& info2,
                        std::string& info3) {
  info1 = std::to_string(v.cycle);
  info2 = std::string("i") + (v.incomeInvoice ? 'I' : 'P') + "e" + (v.expenseInvoice ? 'I' : 'P') +
          "," + std::to_string(v.months);
  info3 = std::to_string(DayOf(v.date)) + "/" + std::to_string(MonthOf(v.date)) + "/" +
          std::to_string(YearOf(v.date));
}

// The values are to be used only when the answer is true, since the cycle is filled in before the
// other two texts are checked.
bool DecodeGSTLogRecord(const std::string& info1, const std::string& info2,
                        const std::string& info3, tGSTLogValues& v) {
  v = tGSTLogValues{};
  char* rest = nullptr;
  const long cycle = std::strtol(info1.c_str(), &rest, 10);
  // The number must reach the end of the text, so "7x" is refused, and the upper limit keeps the
  // cast to int16_t exact.
  if (info1.empty() || *rest != 0 || cycle <= 0 || cycle > 32767) return false;
  v.cycle = int16_t(cycle);
  if (info2.empty()) return true;  // a record without bases: the reprint finds them
  int months = 0;
  char income = 0, expense = 0;
  int consumed = 0;
  // sscanf answers 3 even when text is left over, so the length read, which %n stores, is compared
  // too: "iIeP,3" passes and "iIeP,3x" does not. The limit of 127 is the most that the signed byte
  // for months in the globals can hold.
  if (std::sscanf(info2.c_str(), "i%ce%c,%d%n", &income, &expense, &months, &consumed) != 3 ||
      size_t(consumed) != info2.size() || (income != 'I' && income != 'P') ||
      (expense != 'I' && expense != 'P') || months < 0 || months > 127)
    return false;
  int day = 0, month = 0, year = 0;
  if (std::sscanf(info3.c_str(), "%d/%d/%d%n", &day, &month, &year, &consumed) != 3 ||
      size_t(consumed) != info3.size() || day < 1 || day > 31 || month < 1 || month > 12 ||
      year < 1904 || year > 2100)
    return false;
  v.incomeInvoice = income == 'I';
  v.expenseInvoice = expense == 'I';
  v.months = int16_t(months);
  v.date = MakeDate(int16_t(day), int16_t(month), int16_t(year));
  return true;
}
