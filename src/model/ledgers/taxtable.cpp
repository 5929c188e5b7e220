// The tax table: lookups by code, the rates and accounts of combined codes, the division
// of a line's tax among codes and types, the return figures, reading and writing the
// TaxRate records with the conversion of an older document's untyped codes, and the
// defaults of a new document.
#include "model/ledgers/taxtable.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "foundation/core/alerts.h"
#include "foundation/core/country.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "model/document/docglobals.h"
#include "model/ledgers/taxdefaults.h"

// Holds the open document's tax codes in memory and answers questions of rate, account and tax
// division from them. A read fills the table from the bound TaxDocument and converts untyped
// codes; lookups by code go through GetTaxRateRec. A combined code is resolved by walking its
// formula and looking up the sub-codes in the same table, with a chain of open codes to stop
// circles. Edits stay in memory with the changed flag set until WriteTaxRates stores the whole
// table, but an account rename is stored at once.
CTaxTab* gTaxTab = nullptr;

namespace {
TaxDocument emptyDocument;
TaxDocument* boundDocument = nullptr;
}  // namespace

std::vector<std::vector<unsigned char>> TaxDocument::ReadTaxRecords() {
  return {};
}
void TaxDocument::ReplaceTaxRecords(const std::vector<const unsigned char*>&) {}
std::vector<TaxDocument::StoredRate> TaxDocument::ReadStoredRates() {
  std::vector<StoredRate> rates;
  for (auto& image : ReadTaxRecords()) rates.push_back({0, std::move(image)});
  return rates;
}
// The sequence pointers are left alone here, so with this base a record's storedSequence stays 0
// after a write. The image pointers are borrowed from the records and must stay valid until
// ReplaceTaxRecords returns.
void TaxDocument::RewriteTaxRecords(const std::vector<RateToStore>& rates) {
  std::vector<const unsigned char*> images;
  for (const RateToStore& rate : rates) images.push_back(rate.image);
  ReplaceTaxRecords(images);
}
std::vector<std::string> TaxDocument::SystemAccounts(uint16_t) {
  return {};
}
bool TaxDocument::MakeTaxReceivedAccount(ConstStringPtr) {
  return false;
}
bool TaxDocument::TaxCodeInUse(ConstStringPtr) {
  return false;
}

TaxDocument& TaxDocumentOpen() {
  return boundDocument ? *boundDocument : emptyDocument;
}
// The pointer is kept without taking ownership, so null must be bound before the document object
// goes away.
void SetTaxDocument(TaxDocument* document) {
  boundDocument = document;
}

// The codes of the combined codes being resolved, innermost last; a sub-code already on
// it would resolve forever.
struct CTaxTab::Chain {
  // Borrowed pointers to the local code buffers of the FormulaRate or AccountOf calls still
  // running. A call must pop its entry before it returns, or the chain would point at a dead stack
  // frame.
  std::vector<const unsigned char*> codes;

  bool Holds(ConstStringPtr code) const {
    for (const unsigned char* held : codes)
      if (MatchPStrings(held, code) == 0) return true;
    return false;
  }
};

namespace {

constexpr uint16_t kSystemTaxReceived = TwoLetterCode("GR");
constexpr uint16_t kSystemTaxPaid = TwoLetterCode("GP");

// Rounded to the cent through the stored money form, symmetric for negative amounts.
double RoundToCent(double amount) {
  int48 stored;
  Num2Fi48(amount, stored);
  double rounded;
  Fi482Num(stored, rounded);
  return rounded;
}

// Without country settings this gives 0, so the comparisons with a country letter fail and no
// country rule applies.
char TaxTableCountry() {
  return gDocCountrySettings ? gDocCountrySettings->letter : 0;
}

bool InQuebec() {
  return gDocCountrySettings && MatchPCStrings(gDocCountrySettings->subLocale, "QC") == 0;
}

bool TwoTierTax() {
  return gDocCountrySettings && gDocCountrySettings->twoTierTax;
}

// The document's PST account; empty when none or no document is open.
void GetPSTAccount(StringPtr out) {
  out[0] = 0;
  if (gDocGlobals) CopyPStringLL(gDocGlobals->pstAccount, out, sizeof gDocGlobals->pstAccount);
}

void ClearPSTAccount() {
  if (gDocGlobals) gDocGlobals->pstAccount[0] = 0;
}

bool IsSystemCode(ConstStringPtr code) {
  return code[0] == 1 && code[1] == '*';
}

void LogCircular(const CTaxRate& record) {
  Str255 code;
  ConsoleOutput("[ERROR] Combined tax code %#s has circular definition", record.RCode(code));
}

// A sales tax keeps its rate in the primary fields: a second-tier rate moves there.
void KeepSalesRateInRate(CTaxRate& record) {
  // The two periods are treated apart, and a second-tier rate of 0 leaves the primary rate alone.
  // For example, Rate1 0 with CombRate1 8 becomes Rate1 8 with CombRate1 0; running it again
  // changes nothing.
  if (record.RCombRate1() != 0) {
    record.WRate1(record.RCombRate1());
    record.WCombRate1(0);
  }
  if (record.RCombRate2() != 0) {
    record.WRate2(record.RCombRate2());
    record.WCombRate2(0);
  }
}

// The second sub-code of a combined record's formula; empty when it has none.
void SecondSubCode(const CTaxRate& record, StringPtr out) {
  char op;
  // The returned position is where the next read starts: in "G+P" the first read yields G and
  // stops at position 2, the second yields P. Since both reads use the same buffer, it has to be
  // emptied when there is no second sub-code, or the first would be reported.
  int16_t at = record.GetNextSubTax(1, out, op);
  if (at == 0 || record.GetNextSubTax(at, out, op) == 0) out[0] = 0;
}

}  // namespace

void CTaxTab::IList() {
  CList::IList();
  changed = false;
}

CObject* CTaxTab::Copy() {
  auto* copy = static_cast<CTaxTab*>(CXList::Copy());
  // The copy is marked so that WriteTaxRates stores it even if nobody edits it.
  copy->changed = true;
  return copy;
}

CTaxRate* CTaxTab::NthRate(int32_t index) const {
  return static_cast<CTaxRate*>(NthItem(index));
}

CTaxRate* CTaxTab::GetTaxRateRec(ConstStringPtr code) const {
  if (code[0] == 0) return nullptr;
  Str255 held;
  for (int32_t i = numItems; i >= 1; --i) {
    CTaxRate* record = NthRate(i);
    if (MatchPStrings(record->RCode(held), code) == 0) return record;
  }
  return nullptr;
}

bool CTaxTab::Exists(ConstStringPtr code) const {
  // As a result a true answer does not promise a record: callers still have to handle null from
  // GetTaxRateRec.
  if (numItems == 0) return true;  // an empty table accepts every code
  return GetTaxRateRec(code) != nullptr;
}

// RateIn and FormulaRate call each other down through nested combined codes, sharing one chain. An
// unknown code counts as rate 0. For a plain code in a two-tier document the record's full
// effective rate is used; otherwise the dated percentage alone is turned into a fraction. The
// chain must not be null, since a combined code dereferences it.
double CTaxTab::RateIn(ConstStringPtr code, tDate date, Chain* chain) const {
  const CTaxRate* record = GetTaxRateRec(code);
  if (!record) return 0;
  if (record->RType() != kTaxCombined) {
    if (TwoTierTax()) return record->EffectiveTaxRate(date, *this);
    return record->DatedRate(date) / 100.0;
  }
  return FormulaRate(*record, date, *chain);
}

double CTaxTab::FormulaRate(const CTaxRate& record, tDate date, Chain& chain) const {
  Str255 own;
  record.RCode(own);
  chain.codes.push_back(own);
  // Starts at 1.0 so that '*' compounds on the net plus the taxes before it. With G at 0.05 and P
  // at 0.08, "G+P" gives 1.13 and so 0.13, while "G*P" gives 1.05 * 1.08 = 1.134 and so 0.134. The
  // first sub-code comes out the same under either operator.
  double accumulator = 1.0;
  Str255 sub;
  char op;
  for (int16_t at = record.GetNextSubTax(1, sub, op); at != 0;
       at = record.GetNextSubTax(at, sub, op)) {
    // The test is against codes still being resolved, so one sub-code used in two separate
    // branches is not taken for a circle. A circular sub-code is logged and adds nothing, and the
    // walk goes on with the next one.
    if (chain.Holds(sub)) {
      LogCircular(record);
      continue;
    }
    double rate = RateIn(sub, date, &chain);
    accumulator = op == '*' ? accumulator * (1.0 + rate) : accumulator + rate;
  }
  chain.codes.pop_back();
  return accumulator - 1.0;
}

double CTaxTab::CombinedRate(const CTaxRate& record, tDate date) const {
  // The walk starts from the record passed in, not from a lookup of its code, so the record need
  // not be the one the table would find.
  Chain chain;
  return FormulaRate(record, date, chain);
}

double CTaxTab::GetTaxRate(ConstStringPtr code, tDate date) const {
  Chain chain;
  return RateIn(code, date, &chain);
}

double CTaxTab::GetTax1Rate(ConstStringPtr code, tDate date) const {
  const CTaxRate* record = GetTaxRateRec(code);
  return record ? record->EffectiveTaxPrimaryRate(date, *this) : 0;
}

double CTaxTab::GetTax2Rate(ConstStringPtr code, tDate date) const {
  const CTaxRate* record = GetTaxRateRec(code);
  return record ? record->EffectiveTaxCombRate(date, *this) : 0;
}

// A plain code answers with its own account. A combined code's own account fields are not
// consulted: the answer is that of its first sub-code, followed down through nested formulas until
// a plain code is reached. An unknown code or a circle leaves the text empty.
StringPtr CTaxTab::AccountOf(ConstStringPtr code, bool paid, StringPtr out, Chain* chain) const {
  out[0] = 0;
  const CTaxRate* record = GetTaxRateRec(code);
  if (!record) return out;
  if (record->RType() != kTaxCombined)
    return paid ? record->RAccountEx(out) : record->RAccountIn(out);
  Str255 own;
  record->RCode(own);
  if (chain->Holds(own)) {
    LogCircular(*record);
    return out;
  }
  Str255 sub;
  char op;
  int16_t at = record->GetNextSubTax(1, sub, op);
  // Australian wine tax comes first in its codes but posts nowhere of its own.
  if (at != 0 && TaxTableCountry() == 'A' && MatchPCStrings(sub, "WET") == 0)
    record->GetNextSubTax(at, sub, op);
  chain->codes.push_back(own);
  AccountOf(sub, paid, out, chain);
  chain->codes.pop_back();
  return out;
}

StringPtr CTaxTab::GetTaxPaidAccount(ConstStringPtr code, StringPtr out) const {
  Chain chain;
  return AccountOf(code, true, out, &chain);
}

StringPtr CTaxTab::GetTaxRecAccount(ConstStringPtr code, StringPtr out) const {
  Chain chain;
  return AccountOf(code, false, out, &chain);
}

CTaxRate* CTaxTab::HasSecondaryGST(ConstStringPtr code) const {
  const CTaxRate* record = GetTaxRateRec(code);
  if (!record || record->RType() != kTaxCombined) return nullptr;
  Str255 second;
  // With a single sub-code the text is empty, and GetTaxRateRec answers null for an empty code, so
  // the result is null too.
  SecondSubCode(*record, second);
  CTaxRate* found = GetTaxRateRec(second);
  return found && found->RType() == kTaxValueAdded ? found : nullptr;
}

bool CTaxTab::IsSecondaryGST(ConstStringPtr code) const {
  const CTaxRate* record = GetTaxRateRec(code);
  if (!record || record->RType() != kTaxValueAdded) return false;
  Str255 second;
  // The reverse question of HasSecondaryGST: does some combined code name this one in second
  // place? A code named first or third does not count.
  for (int32_t i = 1; i <= numItems; ++i) {
    const CTaxRate* item = NthRate(i);
    if (item->RType() != kTaxCombined) continue;
    SecondSubCode(*item, second);
    if (second[0] != 0 && MatchPStrings(second, code) == 0) return true;
  }
  return false;
}

CTaxRate* CTaxTab::HasWET(ConstStringPtr code) const {
  if (TaxTableCountry() != 'A') return nullptr;
  const CTaxRate* record = GetTaxRateRec(code);
  if (!record || record->RType() != kTaxCombined) return nullptr;
  Str255 first;
  char op;
  // WET has to be the first sub-code here, whereas UsingWET asks just whether the table holds such
  // a code.
  if (record->GetNextSubTax(1, first, op) == 0 || MatchPCStrings(first, "WET") != 0) return nullptr;
  CTaxRate* wet = GetTaxRateRec(first);
  return wet && wet->RType() == kTaxValueAdded ? wet : nullptr;
}

bool CTaxTab::UsingWET() const {
  Str15 wet;
  CopyCtoPstr("WET", wet, 15);
  return TaxTableCountry() == 'A' && GetTaxRateRec(wet) != nullptr;
}

bool CTaxTab::IsUsedByCombinedTax(ConstStringPtr code) const {
  if (code[0] == 0) return false;
  for (int32_t i = 1; i <= numItems; ++i)
    if (Composite_Contains(*NthRate(i), code)) return true;
  return false;
}

bool CTaxTab::TableIncludesCombinedTaxes() const {
  for (int32_t i = 1; i <= numItems; ++i)
    if (NthRate(i)->RType() == kTaxCombined) return true;
  return false;
}

bool CTaxTab::ControlAccountUsed(ConstStringPtr account) const {
  // Codes may have blank accounts, which would otherwise match an empty argument.
  if (account[0] == 0) return false;
  Str255 held;
  for (int32_t i = 1; i <= numItems; ++i) {
    const CTaxRate* record = NthRate(i);
    if (MatchPStrings(record->RAccountEx(held), account) == 0 ||
        MatchPStrings(record->RAccountIn(held), account) == 0)
      return true;
  }
  return false;
}

bool CTaxTab::ContainsAccount(ConstStringPtr account) const {
  return ControlAccountUsed(account);
}

// The scratchpads are running totals that Accumulate and AccumulateBaseTaxes add to, so they have
// to be cleared before a new summing run.
void CTaxTab::ClearScratchpad() {
  for (int32_t i = 1; i <= numItems; ++i) NthRate(i)->scratchpad = 0;
}

bool CTaxTab::Accumulate(ConstStringPtr code, double amount) {
  CTaxRate* record = GetTaxRateRec(code);
  if (!record) return false;
  // The amount goes to the named code itself, even a combined one; AccumulateBaseTaxes is the call
  // that divides it among sub-codes.
  record->scratchpad += amount;
  return true;
}

// Walks a combined code's formula and gives each sub-code its part of the tax: what the
// sub-code adds to the cumulative rate, times the net, rounded to the cent; the parts
// never run past the cap nor take the wrong sign. take(sub-code record or null, part)
// decides where each part goes.
template <class Take>
void SplitTax(const CTaxTab& table, const CTaxRate& record, double net, double tax, double cap,
              tDate date, Take take) {
  Str255 own, sub;
  record.RCode(own);
  // Multiplying both sides of a comparison by the sign lets one test serve charges and credits
  // alike.
  double sign = tax < 0 ? -1.0 : 1.0;
  double cumulative = 1.0, taken = 0;
  char op;
  for (int16_t at = record.GetNextSubTax(1, sub, op); at != 0;
       at = record.GetNextSubTax(at, sub, op)) {
    // This catches a formula that names its own code directly. Longer circles are ended inside
    // GetTaxRate by its chain.
    if (MatchPStrings(sub, own) == 0) continue;  // circular: its rate leaves it out too
    double previous = cumulative;
    double rate = table.GetTaxRate(sub, date);
    cumulative = op == '*' ? previous * (1.0 + rate) : previous + rate;
    // The part is the growth of the cumulative rate, so tax on tax falls to the later sub-code.
    // For "G*P" at 0.05 and 0.08 on a net of 100, the rate goes 1, 1.05, 1.134 and the parts are
    // 5.00 and 8.40.
    double part = RoundToCent((cumulative - previous) * net);
    // With a cap of 13.39 and 5.00 already taken, a part of 8.40 is cut to 8.39.
    if ((taken + part) * sign > cap * sign) part = cap - taken;
    // Comes after the cap, because cutting to the cap can itself turn the sign when cap and tax
    // differ in sign.
    if (part * sign < 0) part = 0;
    taken += part;
    // A sub-code the table lacks has rate 0, so its null record arrives with a part of 0.
    take(table.GetTaxRateRec(sub), part);
  }
}

bool CTaxTab::AccumulateBaseTaxes(ConstStringPtr code, const tTaxLine& line, tDate date) {
  if (code[0] == 0) return false;
  CTaxRate* record = GetTaxRateRec(code);
  if (!record) return false;
  double tax = line.tax;
  if (record->RType() != kTaxCombined) {
    record->scratchpad += tax;
    return true;
  }
  // Of a sales tax expensed into the line's net, only the value-added parts are tax.
  bool expensed = std::fabs(line.expensedTax) >= 0.0001;
  double allocated = 0;
  CTaxRate* last = nullptr;
  // The split covers the expensed tax as well, so that sales parts take up their share before
  // being dropped. With gross 113, tax 5, expensed tax 8 and "G+P" at 5 % and 8 %, the net is 100,
  // the cap 13 and the parts 5 and 8; G is credited with 5 and P with nothing.
  SplitTax(*this, *record, line.gross - tax - line.expensedTax, tax, tax + line.expensedTax, date,
           [&](CTaxRate* target, double part) {
             // Returning here also leaves allocated and last alone, so the remainder below is
             // measured against, and given to, codes that were really credited.
             if (!target || (expensed && target->RType() != kTaxValueAdded)) return;
             target->scratchpad += part;
             allocated += part;
             last = target;
           });
  // What rounding or a hand-entered tax leaves over goes to the last credited sub-code, so the
  // parts add up to the line's tax. A tax of 13.02 split as 5.00 and 8.00 adds 0.02 to the second.
  // Differences up to half a cent are ignored.
  double rest = tax - allocated;
  if (std::fabs(rest) > 0.005 && last) last->scratchpad += rest;
  return true;
}

void TaxRateMissingAlert(ConstStringPtr code) {
  // Large enough for the 29 fixed characters, a Pascal string of up to 255 and the closing zero.
  char message[300];
  my_snprintf(message, sizeof message, "The tax rate %#s does not exist.", code);
  ConsoleOutput("[ERROR] %s", message);
  SimpleAlert(message,
              "Add the code in the tax setup, or give the line a code the document has. "
              "Nothing has been changed.",
              2);
}

// A code the table lacks comes from the document or the user (a document without tax
// codes accepts any), so it is the user's to mend, not a fault of the program.
bool CTaxTab::CalculateByType(ConstStringPtr code, const tTaxLine& line, tDate date,
                              double& type1Tax, double& type2Tax) const {
  type1Tax = 0;
  type2Tax = 0;
  const CTaxRate* record = GetTaxRateRec(code);
  if (!record) {
    TaxRateMissingAlert(code);
    return false;
  }
  // Amounts of an untyped code, or of a sub-code that is itself combined, go to neither total.
  auto addByType = [&](tTaxType type, double amount) {
    if (type == kTaxValueAdded) type1Tax += amount;
    if (type == kTaxSales) type2Tax += amount;
  };
  if (record->RType() != kTaxCombined) {
    addByType(record->RType(), line.tax);
    return true;
  }
  // No remainder is handed out here, unlike in AccumulateBaseTaxes: a tax of 13.02 on a net of 100
  // at 5 % and 8 % gives 5.00 and 8.00, so the two totals can come to less than the line's tax.
  SplitTax(*this, *record, line.gross - line.tax, line.tax, line.tax, date,
           [&](const CTaxRate* target, double part) {
             if (target) addByType(target->RType(), part);
           });
  return true;
}

void CTaxTab::ClearPaidAndReceived() {
  for (int32_t i = 1; i <= numItems; ++i) {
    NthRate(i)->WPaidAmount(0, 0, 0);
    NthRate(i)->WReceivedAmount(0, 0, 0);
  }
}

void CTaxTab::RecordReceivedAmount(ConstStringPtr code, double tax, double net,
                                   double secondTierTax) {
  // The figures change in memory only; the flag lets the next WriteTaxRates store them.
  changed = true;
  if (CTaxRate* record = GetTaxRateRec(code)) record->WReceivedAmount(tax, net, secondTierTax);
}

void CTaxTab::RecordPaidAmount(ConstStringPtr code, double tax, double net, double secondTierTax) {
  changed = true;
  if (CTaxRate* record = GetTaxRateRec(code)) record->WPaidAmount(tax, net, secondTierTax);
}

void CTaxTab::StoreReportCycle(ConstStringPtr code, int16_t start, int16_t end, tDate date) {
  changed = true;
  if (CTaxRate* record = GetTaxRateRec(code)) record->WReportCycle(start, end, date);
}

void CTaxTab::AccountRenamed(ConstStringPtr oldCode, ConstStringPtr newCode) {
  Str255 held;
  for (int32_t i = 1; i <= numItems; ++i) {
    CTaxRate* record = NthRate(i);
    // Both accounts are tested, since one account may serve a code for tax paid and tax received.
    if (MatchPStrings(record->RAccountEx(held), oldCode) == 0) record->WAccountEx(newCode);
    if (MatchPStrings(record->RAccountIn(held), oldCode) == 0) record->WAccountIn(newCode);
  }
  changed = true;
  // Set before the write, so that TaxTableAfterAbort knows the table may be ahead of the document.
  // The next read clears it.
  renamedSinceRead = true;
  WriteItems();
}

void TaxTableAfterAbort() {
  // The read disposes of the records, so pointers obtained from the table earlier are dead
  // afterwards, and edits not yet written are replaced by what the document holds.
  if (gTaxTab && gTaxTab->renamedSinceRead) gTaxTab->ReadTaxRates();
}

bool CTaxTab::MakeUniqueTaxCode(ConstStringPtr base, StringPtr out) const {
  CopyPString(base, out);
  if (base[0] == 0 || numItems == 0 || !GetTaxRateRec(base)) return true;
  // Numbers are put after the original base, giving G, G1, G2 and so on to G98. As WCode does not
  // cut and expects at most 5 characters, the base should have no more than 3. When the result is
  // false, out still holds the last candidate, which is in use.
  for (int n = 1; n <= 98; ++n) {
    psprintf(out, "%#s%d", base, n);
    if (!GetTaxRateRec(out)) return true;
  }
  // Every candidate is taken: the document's codes, not the program, are at fault.
  ConsoleOutput("[ERROR] tax code meltdown: %#s and %#s1 to %#s98 are all in use", base, base, base);
  return false;
}

CTaxRate* CTaxTab::AppendCode(ConstStringPtr code, ConstStringPtr name) {
  auto* record = new CTaxRate;
  record->IRecord(nullptr);
  record->WCode(code);
  record->WName(name);
  // The record's storedSequence is still 0, so the next write adds it to the document. Standing
  // last, it is found before an earlier record with the same code.
  Append(record);
  return record;
}

void CTaxTab::CreateDefaults() {
  // The defaults are appended to whatever the table holds and are not written here; the flag
  // leaves that to WriteTaxRates.
  changed = true;
  Str255 code, name;
  CopyCtoPstr("*", code, 255);
  psprintf(name, "System (%#s n/a)", gTaxName);
  AppendCode(code, name)->WType(gCountryCode == kCountryUSA ? kTaxSales : kTaxValueAdded);

  Str255 pstAccount = {0};
  GetPSTAccount(pstAccount);
  bool quebec = InQuebec();
  std::vector<std::string> received, salesReceived;
  // Sets the document's PST account apart from the other received-tax accounts, so that sales
  // codes can post to it while value-added codes do not pick it up.
  for (const std::string& account : TaxDocumentOpen().SystemAccounts(kSystemTaxReceived)) {
    StdToP(account, code);
    (pstAccount[0] != 0 && MatchPStrings(code, pstAccount) == 0 ? salesReceived : received)
        .push_back(account);
  }
  std::vector<std::string> paid = TaxDocumentOpen().SystemAccounts(kSystemTaxPaid);
  // The second account is chosen only in Quebec and only when there are two. From 2310 and 2320, a
  // request for the second gives 2320 in Quebec and 2310 elsewhere; an empty list gives a blank
  // account.
  auto pick = [quebec](const std::vector<std::string>& accounts, bool second) {
    if (accounts.empty()) return std::string();
    return accounts[second && quebec && accounts.size() >= 2 ? 1 : 0];
  };
  Str255 a, b, c, d, salesTax;
  StdToP(pick(received, false), a);
  StdToP(pick(received, true), b);
  StdToP(pick(paid, false), c);
  StdToP(pick(paid, true), d);
  // Without a PST account among the system accounts, sales codes share the ordinary received-tax
  // account.
  if (!salesReceived.empty())
    StdToP(salesReceived.front(), salesTax);
  else
    CopyPString(a, salesTax);

  const char* locale = GetLocaleStr();
  // The table ends with a row whose locale is null, so new rows must go before it.
  for (const tMasterRate* row = master_rate_table; row->locale; ++row) {
    if (std::strcmp(row->locale, locale) != 0) continue;
    CopyCtoPstr(row->code, code, 4);
    CopyCtoPstr(row->name, name, 255);
    CTaxRate* record = AppendCode(code, name);
    bool quebecQST = quebec && std::strcmp(row->code, "Q") == 0;
    record->WAccountIn(quebecQST ? b : a);
    record->WAccountEx(quebecQST ? d : c);
    // With an infinite primary rate and no second-tier rate, the conversion in
    // TransmogrifyTaxcodes types this code as sales tax in the U.S. and as value-added elsewhere.
    if (row->rateBefore == kAllTaxRate) {
      // Left untyped: the next read types it.
      record->WRate1(std::numeric_limits<double>::infinity());
      record->WRate2(std::numeric_limits<double>::infinity());
    } else {
      record->WRate1(row->rateBefore);
      record->WRate2(row->rateFrom);
      record->WType(tTaxType(row->type));
      // Replaces the received account set above for every row, so it has to come after it.
      if (row->type == kTaxSales) record->WAccountIn(salesTax);
      Str255 formula;
      CopyCtoPstr(row->formula, formula, 31);
      record->WCombination(formula);
    }
    Str255 changeover;
    CopyCtoPstr(row->changeover, changeover, 255);
    record->WDate(ParseDMYDate(changeover));
  }
}

bool CTaxTab::ReadTaxRates() {
  // Frees the current records, so pointers to them must not be kept across a read.
  DisposeItems();
  renamedSinceRead = false;
  TaxDocument& document = TaxDocumentOpen();
  bool anyUntyped = false, anyValueAdded = false, anyCombined = false;
  for (const auto& stored : document.ReadStoredRates()) {
    const auto& image = stored.image;
    auto* record = new CTaxRate;
    record->IRecord(nullptr);
    // Kept so that a later write goes back to the same stored record instead of adding a new one.
    record->storedSequence = stored.sequence;
    // Copies no more than the shorter of the two sizes: a short image leaves the record's
    // remaining fields as they were set up, and a long one cannot run past the buffer.
    std::memcpy(record->ImageBuffer(), image.data(),
                std::min<size_t>(image.size(), size_t(record->ImageSize())));
    Append(record);
    tTaxType type = record->RType();
    anyUntyped |= type == kTaxUntyped;
    anyValueAdded |= type == kTaxValueAdded;
    anyCombined |= type == kTaxCombined;
    if (type == kTaxSales) KeepSalesRateInRate(*record);
  }
  // A U.S. document does not use value-added codes; only the sample document has them.
  if (TaxTableCountry() == 'U' && anyValueAdded && !IsDemoFile()) return false;
  // Converted codes are written back straight away, so the next read finds them typed. This path
  // returns before twoTierTax is worked out; that setting is made by a read in which no code is
  // untyped.
  if (anyUntyped) {
    changed = true;
    TransmogrifyTaxcodes();
    if (changed) WriteItems();
    return true;
  }
  // Decides which rate RateIn uses for plain codes: the full effective rate when combined and
  // value-added codes occur together, otherwise the dated rate alone.
  if (gDocCountrySettings) gDocCountrySettings->twoTierTax = anyCombined && anyValueAdded;
  return true;
}

bool CTaxTab::TransmogrifyTaxcodes() {
  tDate today = CurrentDate();
  bool quebec = InQuebec();
  bool usa = gCountryCode == kCountryUSA;
  std::vector<std::string> receivedAccounts = TaxDocumentOpen().SystemAccounts(kSystemTaxReceived);
  std::vector<std::string> paidAccounts = TaxDocumentOpen().SystemAccounts(kSystemTaxPaid);
  Str255 firstReceived = {0}, firstPaid = {0};
  if (!receivedAccounts.empty()) StdToP(receivedAccounts.front(), firstReceived);
  if (!paidAccounts.empty()) StdToP(paidAccounts.front(), firstPaid);

  // All types are settled before any formula is built, because findPart below must be able to pass
  // over combined codes.
  for (int32_t i = numItems; i >= 1; --i) {
    CTaxRate* record = NthRate(i);
    if (record->RType() != kTaxUntyped) continue;
    // Both rates are percentages as of today, and which of them is present decides the type.
    // Outside the U.S. and Quebec, 7 and 0 make a value-added code, 0 and 8 a sales code, and 7
    // and 8 a combined one.
    double rate = record->DatedRate(today), second = record->DatedCombRate(today);
    tTaxType type;
    if (rate > 0.00001 && second < 0.000001)
      type = usa ? kTaxSales : kTaxValueAdded;
    else if (rate < 0.000001 && second > 0.00001)
      type = quebec ? kTaxValueAdded : kTaxSales;
    else if (rate > 0.00001 && second > 0.000001)
      type = kTaxCombined;
    else
      type = usa ? kTaxSales : kTaxValueAdded;
    record->WType(type);
  }

  // The last code other than a combined one or "*" whose rate today is the fraction.
  auto findPart = [&](double fraction) -> CTaxRate* {
    Str255 code;
    for (int32_t i = numItems; i >= 1; --i) {
      CTaxRate* record = NthRate(i);
      if (record->RType() == kTaxCombined || IsSystemCode(record->RCode(code))) continue;
      // Compares fractions, so the tolerance is a hundredth of a percentage point: 7.505 % still
      // matches 7.5 %.
      if (std::fabs(record->EffectiveTaxRate(today, *this) - fraction) < 0.0001) return record;
    }
    return nullptr;
  };
  // Limits MakeTaxReceivedAccount to the first combined code that needs a new PST part. Once it
  // has succeeded the account is a system account, so a second call would answer false and the PST
  // account would be cleared by mistake.
  bool pstAccountExamined = false;
  Str255 base, first, second, formula;
  // The codes appended in this loop extend it, but being of a plain type they pass through without
  // getting a formula.
  for (int32_t i = 1; i <= numItems; ++i) {
    CTaxRate* record = NthRate(i);
    Str255 held;
    if (record->RType() == kTaxSales) KeepSalesRateInRate(*record);
    // A combined code that already has a formula keeps it.
    if (record->RType() != kTaxCombined || record->RCombination(held)[0] != 0) continue;
    double baseRate = record->DatedRate(today), secondRate = record->DatedCombRate(today);

    if (CTaxRate* part = findPart(baseRate / 100.0)) {
      part->RCode(first);
    } else {
      CopyCtoPstr("G", base, 255);
      if (!MakeUniqueTaxCode(base, first)) continue;
      CopyCtoPstr("GST base rate", held, 255);
      CTaxRate* made = AppendCode(first, held);
      made->WAccountEx(firstPaid);
      made->WAccountIn(firstReceived);
      made->WType(kTaxValueAdded);
      made->WRate2(baseRate);
    }

    if (CTaxRate* part = findPart(secondRate / 100.0)) {
      part->RCode(second);
    } else {
      // Fetched afresh for each new code, so once the document's PST account has been cleared,
      // later codes see it empty and use the first received-tax account.
      Str255 pstAccount = {0};
      if (!quebec) {
        GetPSTAccount(pstAccount);
        if (!pstAccountExamined && pstAccount[0] != 0 &&
            !TaxDocumentOpen().MakeTaxReceivedAccount(pstAccount)) {
          pstAccount[0] = 0;
          ClearPSTAccount();
        }
        pstAccountExamined = true;
      }
      CopyCtoPstr(quebec ? "Q" : "P", base, 255);
      if (!MakeUniqueTaxCode(base, second)) continue;
      CopyCtoPstr(quebec ? "QST base rate" : "PST base rate", held, 255);
      CTaxRate* made = AppendCode(second, held);
      made->WType(quebec ? kTaxValueAdded : kTaxSales);
      made->WRate2(secondRate);
      // Outside Quebec the new part is a sales tax and gets a blank paid account.
      Str255 none = {0};
      made->WAccountEx(quebec ? firstPaid : none);
      made->WAccountIn(quebec || pstAccount[0] == 0 ? firstReceived : pstAccount);
    }
    // The formula has one operator for both periods, so compounding in either one gives '*'. With
    // parts of 7 % and 8 %, "G*P" comes to 0.1556 and "G+P" to 0.15.
    char op = record->TestFlags(kCombineCompound1 | kCombineCompound2) ? '*' : '+';
    psprintf(formula, "%#s%c%#s", first, op, second);
    record->WCombination(formula);
  }
  return true;
}

void CTaxTab::WriteItems() {
  // In place by sequence number, so that what hangs on a record (its notes) stays with it.
  std::vector<TaxDocument::RateToStore> rates;
  // Passes the address of storedSequence, so the document can fill in the number of a newly added
  // record. Because stored records not in this list are deleted, the list must hold the entire
  // table.
  for (int32_t i = 1; i <= numItems; ++i)
    rates.push_back({&NthRate(i)->storedSequence, NthRate(i)->ImageBuffer()});
  TaxDocumentOpen().RewriteTaxRecords(rates);
}

void CTaxTab::WriteTaxRates() {
  if (changed) WriteItems();
}

bool GuideFormName(StringPtr name) {
  // Indexed by country code, so the entries must keep the order of those codes; null marks a
  // country without a guide.
  static const char* const kGuides[kCountryCount] = {
      "GST Guide (NZ)", "BAS Guide (Aus)", "VAT Guide (UK)", nullptr, "GST F5 Guide (Singapore)",
      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, "VAT Guide (SA)",
      "VAT Guide (Nepal)"};
  const char* guide = gCountryCode < kCountryCount ? kGuides[gCountryCode] : nullptr;
  CopyCtoPstr(guide != nullptr ? guide : "", name, 255);
  return guide != nullptr;
}
