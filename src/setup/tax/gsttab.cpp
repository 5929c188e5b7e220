// The tax return's per-code accumulator and its line writers.
#include "setup/tax/gsttab.h"

#include <cmath>

#include "app/document/globals.h"
#include "foundation/core/country.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "lists/reports/device/report.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"

// Adds up tax by code and writes the tax return's report lines. Accumulate files each amount under
// its code, on the received or the paid side, and PrintGSTTaxcodeSummary later prints one side of
// those entries with totals. GSTWriteMovement and WriteFiddlyDetails write single transactions and
// their lines straight to the report, without using the table. Doubtful figures are shown in red,
// and the ruler is set back to black afterwards because later lines share it. This flag is raised
// when the summary prints a marked code and is not lowered here.
bool gTaxCodeMarked = false;

namespace {

// Either flag makes a transaction a refund: its detail amounts are printed with the opposite sign,
// and a paying transaction keeps its own type letters.
constexpr int32_t kRefundFlags = fTrans_CreditorReimburse | fTrans_DebtorReimburse;
constexpr const char* kBullet = "\xE2\x80\xA2";

double RoundedToCents(double amount) { return std::nearbyint(amount * 100) / 100; }

// The casts matter because tolower is undefined for negative char values, which accented bytes can
// be.
bool EqualsIgnoringCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

std::string TwoLetters(const CTransaction& t) {
  Str255 type;
  t.RType(type);
  return PToStd(type).substr(0, 2);
}

std::string Currency(const CTransaction& t) {
  Str255 code;
  t.RCurrency(code);
  return PToStd(code);
}

// The rate is a fraction: 0.1 is printed as 10 in the summary. Without a tax table it is 0.
double CodeRate(const std::string& code, tDate date) {
  if (gTaxTab == nullptr) return 0;
  Str255 p;
  CopyCtoPstr(code.c_str(), p, 255);
  return gTaxTab->GetTaxRate(p, date);
}

void SetRed(CRepRuler* ruler) { ruler->SetColour(kRepRed, kRepBlack, kRepWhite); }
void SetBlack(CRepRuler* ruler) { ruler->SetColour(kRepBlack, kRepBlack, kRepWhite); }

bool TwoTierHST() {
  return gDocCountrySettings != nullptr && gDocCountrySettings->letter == 'C' &&
         gDocCountrySettings->twoTierTax && PToStd(gTaxName1) == "HST";
}

bool TwoTier() { return gDocCountrySettings != nullptr && gDocCountrySettings->twoTierTax; }

}  // namespace

// In a two-tier document with letter 'C' whose first tax is HST, the columns read "GST/HST" and
// "PST". Otherwise the document's own tax names are used, with "Secondary" standing in for an
// empty second name.
std::string PrimaryTaxColumnName() { return TwoTierHST() ? "GST/HST" : PToStd(gTaxName1); }

std::string SecondaryTaxColumnName() {
  if (TwoTierHST()) return "PST";
  std::string second = PToStd(gTaxName2);
  return second.empty() ? "Secondary" : second;
}

std::string BaseCurrencyCode() {
  Str255 code;
  gGlobals.Text(6, gtext::kBaseCurrency, code);
  return PToStd(code);
}

// A null currency keys the entry by code alone. Otherwise the currency goes in front, so "USD" and
// "S" give "USDS", and an empty currency is replaced by the base currency's code. Primary and net
// are rounded to cents before adding, so the totals are sums of rounded amounts.
CGSTTabEntry& CGSTTab::Accumulate(const std::string& code, double primary, double net,
                                  double secondary, int16_t side, int32_t count,
                                  const std::string* currency) {
  std::string key = code;
  if (currency != nullptr) key = (currency->empty() ? BaseCurrencyCode() : *currency) + code;
  primary = RoundedToCents(primary);
  net = RoundedToCents(net);
  CGSTTabEntry* entry = nullptr;
  // Case is ignored, so "gst" and "GST" share one entry, which keeps the spelling that came first.
  for (auto it = entries.rbegin(); it != entries.rend() && entry == nullptr; ++it)
    if (EqualsIgnoringCase(it->key, key)) entry = &*it;
  if (entry == nullptr) {
    entries.push_back(CGSTTabEntry{});
    entry = &entries.back();
    entry->key = key;
  }
  // Any side other than kTaxReceived is added to the paid figures.
  if (side == kTaxReceived) {
    entry->receivedPrimary += primary;
    entry->receivedNet += net;
    entry->receivedCount += count;
    entry->receivedSecondary += secondary;
  } else {
    entry->paidPrimary += primary;
    entry->paidNet += net;
    entry->paidCount += count;
    entry->paidSecondary += secondary;
  }
  return *entry;
}

// Nets the primary tax only: 100 received and 30 paid give 70. A negative result means more was
// paid than received.
double CGSTTab::TaxToPay() const {
  double total = 0;
  for (const CGSTTabEntry& e : entries) total += e.receivedPrimary - e.paidPrimary;
  return total;
}

// Prints one side of the table. The paid side also gathers a combined total of both sides, printed
// at the end unless the country letter is 'U'. A non-null currency limits the rows to entries
// whose key starts with it.
void PrintGSTTaxcodeSummary(CReport* report, CRepRuler* ruler, CGSTTab* table, int16_t side,
                            const std::string* currency) {
  report->UseRuler(ruler);
  report->NewLine();
  ruler->SetStyle(4);
  ruler->SetAttr(kRepHeadingAttribute);
  if (TwoTier()) ruler->SetFieldFormat(2, 12);
  report->Print({RepCell::Text(""), RepCell::Text("Code"), RepCell::Text("Rate(%)"),
                 RepCell::Text("Count"), RepCell::Text(""), RepCell::Text("Net"),
                 RepCell::Text(PrimaryTaxColumnName()), RepCell::Text(SecondaryTaxColumnName()),
                 RepCell::Text("Gross")});
  ruler->SetAttr(0);
  ruler->SetStyle(0);

  const std::string shownCurrency = currency != nullptr ? *currency : std::string();
  int32_t count = 0, bothCount = 0;
  double net = 0, primary = 0, secondary = 0;
  double bothNet = 0, bothPrimary = 0, bothSecondary = 0;
  // The rate column shows each code's rate on this one date, whatever the dates of the
  // transactions behind the row.
  tDate end = tDate(gGlobals.Long(1, 16));
  for (CGSTTabEntry& e : table->Entries()) {
    std::string code = e.key;
    if (currency != nullptr) {
      if (code.compare(0, currency->size(), *currency) != 0) continue;
      // The prefix is removed so that the row shows, and the rate lookup receives, the bare code.
      code.erase(0, currency->size());
    }
    // This comes before the empty-row test below, so a code with receipts but no payments still
    // reaches the combined total. Counts add while amounts subtract: 3 receipts with tax 10 and 2
    // payments with tax 4 give count 5 and tax 6.
    if (side == kTaxPaid) {
      bothCount += e.receivedCount + e.paidCount;
      bothNet += e.receivedNet - e.paidNet;
      bothPrimary += e.receivedPrimary - e.paidPrimary;
      bothSecondary += e.receivedSecondary - e.paidSecondary;
    }
    const bool received = side == kTaxReceived;
    const int32_t n = received ? e.receivedCount : e.paidCount;
    if (n == 0) continue;
    const double sNet = received ? e.receivedNet : e.paidNet;
    const double sPrimary = received ? e.receivedPrimary : e.paidPrimary;
    const double sSecondary = received ? e.receivedSecondary : e.paidSecondary;
    std::string text = code.empty() ? "None" : code;
    const double rate = code.empty() ? 0 : CodeRate(code, end);
    // The mark is used up by printing: the row gets its bullet and red colour once, and a later
    // summary shows the entry plain unless it is marked again.
    if (e.marked) {
      text += kBullet;
      e.marked = false;
      gTaxCodeMarked = true;
      SetRed(ruler);
    }
    report->Print({RepCell::Text(""), RepCell::Text(text), RepCell::Amount(rate * 100),
                   RepCell::Text(std::to_string(n)), RepCell::Text(""),
                   RepCell::Money(sNet, shownCurrency), RepCell::Amount(sPrimary),
                   RepCell::Amount(sSecondary), RepCell::Amount(sNet + sPrimary + sSecondary)});
    SetBlack(ruler);
    count += n;
    net += sNet;
    primary += sPrimary;
    secondary += sSecondary;
  }
  report->NewLine();
  ruler->SetAttr(kRepRuleAbove);
  report->Print({RepCell::Text(""), RepCell::Text(""), RepCell::Text(""),
                 RepCell::Text(std::to_string(count)), RepCell::Text(""),
                 RepCell::Money(net, shownCurrency), RepCell::Amount(primary),
                 RepCell::Amount(secondary), RepCell::Amount(net + primary + secondary)});
  ruler->SetAttr(0);
  report->NewLine();
  const bool unitedStates = gDocCountrySettings != nullptr && gDocCountrySettings->letter == 'U';
  if (side == kTaxPaid && !unitedStates) {
    report->NewLine();
    ruler->SetAttr(kRepRulesAboveAndBelow);
    report->Print({RepCell::Text("Total"), RepCell::Text(""), RepCell::Text(""),
                   RepCell::Text(std::to_string(bothCount)), RepCell::Text(""),
                   RepCell::Money(bothNet, shownCurrency), RepCell::Amount(bothPrimary),
                   RepCell::Amount(bothSecondary),
                   RepCell::Amount(bothNet + bothPrimary + bothSecondary)});
    ruler->SetAttr(0);
  }
}

// Writes one transaction's line, scaled by factor. With a payer, the line takes the payer's date,
// and for kCI and kDI owners also its reference, with the owner's in brackets. Returns true when
// the report is in error, so the caller can stop.
bool GSTWriteMovement(CReport* report, CTransaction* owner, double factor, CTransaction* payer,
                      double secondary, bool marked, double expensed, uint32_t ownerSequence) {
  const uint16_t ownerType = owner->RShortType();
  std::string type = TwoLetters(*owner);
  Str255 text;
  // Copied into a string at once, because the same buffer is filled again by the calls below.
  std::string reference = PToStd(owner->ROurRef(text));
  if (payer != nullptr) {
    if (ownerType == kCI) type = "CP";
    if (ownerType == kDI) type = "CR";
    // Tested after the two owner types, so a refund's own letters replace "CP" or "CR".
    if (payer->RFlags() & kRefundFlags) type = TwoLetters(*payer);
    if (ownerType == kCI || ownerType == kDI)
      reference = PToStd(payer->ROurRef(text)) + " (" + reference + ")";
  }
  const std::string name = PToStd(owner->RNameAndDesc(text));
  ShorterDate(payer != nullptr ? payer->RTransDate() : owner->RTransDate(), text);
  const std::string date = PToStd(text);
  // For these types the expensed tax is ignored and only the transaction's own tax amount counts.
  if (ownerType == kCI || ownerType == kPO || ownerType == kCP) expensed = 0;
  // A gross of 110 with tax 10 and factor 0.5 gives tax 5, gross 55 and net 50. The secondary part
  // is subtracted from this scaled tax further down, so it must arrive already scaled.
  const double tax = (expensed + owner->RGSTAmount()) * factor;
  const double gross = owner->RGross() * factor;
  const double net = gross - tax;
  const std::string currency = Currency(*owner);
  CRepRuler* ruler = report->CurrentRuler();
  if (marked) SetRed(ruler);
  report->Print({RepCell::Text(type), RepCell::Text(date), RepCell::Text(""),
                 RepCell::Text(reference), RepCell::Text(name), RepCell::Money(net, currency),
                 RepCell::Money(tax - secondary, currency), RepCell::Money(secondary, currency),
                 RepCell::Money(gross, currency)});
  if (marked) SetBlack(ruler);
  if (report->WantMetaData() && ownerSequence != 0)
    report->PutMetaData(kTransactionFile, {ownerSequence});
  return report->Error() != 0;
}

// Writes one detail line and checks its tax against what its code's rate would give. The caller
// supplies the primary share, and the secondary column is whatever remains of the line's tax.
void WriteFiddlyDetails(CReport* report, CTransaction* owner, const CDetail& line, double primary,
                        int16_t side) {
  Str255 text;
  line.RDescription(text);
  std::string description = PToStd(text);
  if (description.empty() && line.TestFlags(fDetail_currency_balancing))
    description = BaseCurrencyCode() + " balance";
  line.RAccDept(text);
  const std::string account = PToStd(text);
  line.RTaxRate(text);
  std::string code = PToStd(text);
  double net = line.RGross() - line.RTax();
  const double rate = CodeRate(code, owner->RTransDate());
  const bool expensedTaxes = (owner->RFlags() & fTrans_IsNewStyleSalesTax) != 0;
  double expected = rate * net;
  if (side != kTaxReceived && expensedTaxes) {
    // Here the expectation uses the code's value added subrate, on a net without the expensed tax:
    // net 110 with 10 expensed at 0.05 gives 5. An empty code looks up "*". If no record is found
    // the subrate stays 0, so tax beyond the tolerance is flagged.
    double subrate = 0;
    if (gTaxTab != nullptr) {
      Str255 key;
      CopyCtoPstr(code.empty() ? "*" : code.c_str(), key, 255);
      if (CTaxRate* record = gTaxTab->GetTaxRateRec(key))
        subrate = record->SubrateForType(owner->RTransDate(), *gTaxTab, kTaxValueAdded, 99);
    }
    expected = (net - line.RExpensedTax()) * subrate;
  }
  double tax = line.RTax();
  double gross = line.RGross();
  // A transaction with a currency code is allowed a wider difference, 0.15 instead of 0.02. Net
  // 100 at 0.1 expects 10, so a tax of 10.50 exceeds either base figure.
  const double tolerance = Currency(*owner).empty() ? 0.02 : 0.15;
  CRepRuler* ruler = report->CurrentRuler();
  const bool off = std::fabs(expected - tax) > tolerance + kToleranceSlack;
  if (off) {
    code += kBullet;
    SetRed(ruler);
  }
  // Signs are turned only after the check, which compares the line's own figures. All four amounts
  // turn together, so the net and tax columns still add up to the gross.
  if (owner->RFlags() & kRefundFlags) {
    net = -net;
    primary = -primary;
    tax = -tax;
    gross = -gross;
  }
  report->Print({RepCell::Text(""), RepCell::Text(""), RepCell::Text(code),
                 RepCell::Text(account), RepCell::Text(description), RepCell::Amount(net),
                 RepCell::Amount(primary), RepCell::Amount(tax - primary), RepCell::Amount(gross)});
  SetBlack(ruler);
}

void InstallDetailHeader(CReport* report, CRepRuler* ruler) {
  // The heading style is set on a copy, leaving the caller's ruler as it was.
  std::unique_ptr<CRepRuler> heading = ruler->Copy();
  heading->SetStyle(4);
  report->InstallRunningHeader(
      *heading, {RepCell::Text(""), RepCell::Text(""), RepCell::Text(""), RepCell::Text(""),
                 RepCell::Text(""), RepCell::Text("Net"), RepCell::Text(PrimaryTaxColumnName()),
                 RepCell::Text(SecondaryTaxColumnName()), RepCell::Text("Gross")});
  // Installing and printing are separate calls; this one puts the heading out at the current
  // place.
  report->PrintRunningHdr();
}
