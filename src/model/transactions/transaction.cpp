// The transaction record: typed fields, new and duplicated transactions, the mutability
// and deletion rules, the composed texts and the order-processing pop-up.
#include "model/transactions/transaction.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "model/document/currentuser.h"
#include "model/document/docglobals.h"
#include "model/records/enumfields.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "schema/schema.h"
#include "model/records/stringspace.h"
#include "model/transactions/transactiontypes.h"

// Keeps a transaction's values in a record image that small accessors read and write, with
// business rules laid over the CRecord base. Field access as text runs through Fetch and Stash,
// which divert a few fields to composed or defaulted values and pass the rest to the base. The
// two-letter code in the type text steers amounts, dates, hold, deletion and addresses, so it must
// be in place before methods such as WGross run. TestMutability judges a proposed text, and
// ReplacedField marks posted records whose texts changed. New takes its type from defaultNewType,
// one value shared by all transactions, where 0 means no preference.
uint16_t CTransaction::defaultNewType = 0;

namespace {

// New treats this code like 0, as no preference for a type.
constexpr uint16_t kNoType = TwoLetterCode("??");

// The previous format's string-space table of transactions.
constexpr int16_t kTransactionStringSpaceFile = 12;

// Flags a duplicate keeps: the journal kind, the credit-note kinds, new-style sales tax,
// locked prompt-payment terms, deposit, and bit 25 up.
constexpr int32_t kDuplicateKeptFlags =
    fTrans_JournalType | fTrans_IsDiscountCreditNote | fTrans_IsWriteoffCreditNote |
    fTrans_IsNewStyleSalesTax | fTrans_PPDTermsLocked | fTrans_IsDeposit | int32_t(0xFE000000u);

// The open document's globals; empty ones while no document is open.
const tDocGlobals& Globals() {
  // Static, so the reference handed out stays valid after the return; callers can read the globals
  // without first testing for an open document.
  static const tDocGlobals none;
  return gDocGlobals ? *gDocGlobals : none;
}

// A stored text field of the globals, its length byte never trusted beyond the field.
template <size_t N>
std::string_view GlobalText(const unsigned char (&field)[N]) {
  // The view borrows the field's own bytes and must not outlive them. A 32-byte field has room for
  // 31 characters, so a length byte of 200 yields 31.
  return {reinterpret_cast<const char*>(field + 1), std::min<size_t>(field[0], N - 1)};
}

bool IsReceiptOrPayment(uint16_t shortType) {
  return shortType == kCR || shortType == kCP;
}

// Shortens a Pascal string in place to at most max bytes. A multi-byte character split by the cut
// is dropped whole, so the result can be a few bytes shorter than max.
void Cut(StringPtr text, int16_t max) {
  if (text[0] > max) {
    text[0] = static_cast<unsigned char>(max);
    UTF8TruncatePartialPstr(text);
  }
}

// A date value of 0 stands for no date, so text that converts to 0 is refused.
bool ReadsAsDate(ConstStringPtr text) {
  return NumberFormatter().PtoD(text) != 0;
}

// Appends a field's text to the full text: control characters become blanks, and an
// empty text adds nothing.
void AppendSearchText(std::string& full, std::string_view text) {
  // Returning here also keeps the separating blank out, so empty fields leave no run of blanks
  // behind.
  if (text.empty()) return;
  const size_t at = full.size();
  full += text;
  // Only the newly added tail is scanned. The unsigned cast matters: UTF-8 bytes from 128 up would
  // be negative as signed chars and be blanked as if they were control characters. An address
  // "Acme\rLeeds" is added as "Acme Leeds ".
  for (size_t k = at; k < full.size(); ++k)
    if (static_cast<unsigned char>(full[k]) < 32) full[k] = ' ';
  full += ' ';
}

// The address of the name with the code, read from the open document's Name table;
// empty when no name has the code.
void NameAddress(ConstStringPtr code, bool delivery, StringPtr out) {
  // Emptied before the lookup, because the callback that fills it does not run when no name has
  // the code.
  out[0] = 0;
  Records().ReadName(code, [&](CName& name) {
    if (delivery)
      name.RDeliveryString(out);
    else
      name.RMailingString(out);
  });
}

// The view points into the Pascal string, so it has to be used before that buffer is filled again.
std::string_view View(ConstStringPtr text) {
  return {reinterpret_cast<const char*>(text + 1), text[0]};
}

}  // namespace

CTransaction::CTransaction() : CRecord(kTransactionFile) {}

// The base sets up the selection first; the string-space selection attached afterwards is what
// FullTextSource later tests for.
void CTransaction::IRecord(CSelection* selection) {
  CRecord::IRecord(selection);
  if (useStringspace)
    AttachStringSpaceSelection(NewStringSpaceSelection(kTransactionStringSpaceFile));
}

// --- Accessors ---

StringPtr CTransaction::ROurRef(StringPtr out) const {
  return TextOf(kTransOurRef, out);
}
void CTransaction::WOurRef(ConstStringPtr ref) {
  SetText(kTransOurRef, ref);
}
tDate CTransaction::RTransDate() const {
  return GetDate(kTransTransDate);
}
void CTransaction::WTransDate(tDate date) {
  SetDate(kTransTransDate, date);
}
tDate CTransaction::REnterDate() const {
  return GetDate(kTransEnterDate);
}
void CTransaction::WEnterDate(tDate date) {
  SetDate(kTransEnterDate, date);
}
tDate CTransaction::RDueDate() const {
  return GetDate(kTransDueDate);
}
void CTransaction::WDueDate(tDate date) {
  SetDate(kTransDueDate, date);
}
tDate CTransaction::RPromptDiscountDueDate() const {
  return GetDate(kTransPromptPaymentDate);
}
void CTransaction::WPromptDiscountDueDate(tDate date) {
  SetDate(kTransPromptPaymentDate, date);
}
int16_t CTransaction::RPeriod() const {
  return GetShort(kTransPeriod);
}
void CTransaction::WPeriod(int16_t period) {
  SetShort(kTransPeriod, period);
}

StringPtr CTransaction::RType(StringPtr out) const {
  return TextOf(kTransType, out);
}

// A type is at most three characters: the two-letter code and an optional state letter, such as
// the 'C' that IsComplete looks for.
void CTransaction::WType(ConstStringPtr type) {
  if (type[0] > 3) QS_FAIL("");
  SetText(kTransType, type);
}

// Gives the type as a number for comparing with constants such as kCR. A third letter does not
// disturb the comparison, which RHold and Duplicate rely on when they test the code of
// three-letter types.
uint16_t CTransaction::RShortType() const {
  return Str2Type(TextAt(kTransType));
}

StringPtr CTransaction::RTheirRef(StringPtr out) {
  return FetchedText(kTransTheirRef, out);
}
// Goes through Stash rather than SetText, so the write takes the same path as text given for the
// field by number.
void CTransaction::WTheirRef(ConstStringPtr ref) {
  Stash(kTransTheirRef, ref);
}

StringPtr CTransaction::RDebtorCreditor(StringPtr out) const {
  return TextOf(kTransNameCode, out);
}
void CTransaction::WDebtorCreditor(ConstStringPtr code) {
  SetText(kTransNameCode, code);
}

StringPtr CTransaction::RFlag(StringPtr out) const {
  return TextOf(kTransFlag, out);
}
void CTransaction::WFlag(ConstStringPtr flag) {
  SetText(kTransFlag, flag);
}

// The stored text may end in the middle of a UTF-8 character, so an incomplete last character is
// dropped from the copy; the record itself is left as it is.
StringPtr CTransaction::RDescription(StringPtr out) const {
  GetText(kTransDescription, out);
  UTF8TruncatePartialPstr(out);
  return out;
}

bool CTransaction::HasDescription() const {
  return TextAt(kTransDescription)[0] != 0;
}

void CTransaction::WDescription(ConstStringPtr text) {
  WLongPField(ImageBuffer(), kTransDescription, text, 255);
}

void CTransaction::RLongDescription(char* text, int16_t* length, size_t size) {
  RLongField(kTransDescription, text, length, size);
}

void CTransaction::WLongDescription(const char* text, int16_t length) {
  WLongField(kTransDescription, text, length);
}

double CTransaction::RGross() const {
  return GetMoney(kTransGross);
}

// A receipt or payment is settled by its own amount, so amount paid and pay amount follow the
// gross. The test reads the current type: setting the gross before the type leaves those two
// fields alone.
void CTransaction::WGross(double amount) {
  SetMoney(kTransGross, amount);
  if (IsReceiptOrPayment(RShortType())) {
    SetMoney(kTransAmtPaid, amount);
    SetMoney(kTransPayAmount, amount);
  }
}

double CTransaction::RPromptPaymentGross() const {
  return GetMoney(kTransPromptPaymentAmt);
}
void CTransaction::WPromptPaymentGross(double amount) {
  SetMoney(kTransPromptPaymentAmt, amount);
}

StringPtr CTransaction::RAnalysis(StringPtr out) const {
  return TextOf(kTransAnalysis, out);
}
void CTransaction::WAnalysis(ConstStringPtr analysis) {
  SetText(kTransAnalysis, analysis);
}

StringPtr CTransaction::RContra(StringPtr out) const {
  return TextOf(kTransContra, out);
}
void CTransaction::WContra(ConstStringPtr account) {
  SetText(kTransContra, account);
}

StringPtr CTransaction::RToFor(StringPtr out) const {
  GetText(kTransToFrom, out);
  UTF8TruncatePartialPstr(out);
  return out;
}

StringPtr CTransaction::RLongToFor(StringPtr out) {
  RLongPField(ImageView(), kTransToFrom, 255, out);
  UTF8TruncatePartialPstr(out);
  return out;
}

void CTransaction::WToFor(ConstStringPtr text) {
  // The text replaces any overflow the previous format kept in the string space.
  if (!IsNew() && StringSpaceExists())
    StringSpace()->PutString(kTransactionFile, kTransToFrom, 0, "", 0);
  SetText(kTransToFrom, text);
}

// Shares WToFor, so the long form also clears the old string-space overflow.
void CTransaction::WLongToFor(ConstStringPtr text) {
  WToFor(text);
}

StringPtr CTransaction::RStatus(StringPtr out) const {
  return TextOf(kTransStatus, out);
}
void CTransaction::WStatus(ConstStringPtr status) {
  SetText(kTransStatus, status);
}

// The length is tested first because the byte after a zero length is not part of the text. Only
// the first letter decides; whatever follows the 'P' is ignored.
bool CTransaction::IsPosted() const {
  ConstStringPtr status = TextAt(kTransStatus);
  return status[0] != 0 && status[1] == 'P';
}

bool CTransaction::RHold() const {
  // A completed or deposited receipt or payment is never on hold.
  if (TextAt(kTransType)[0] == 3 && IsReceiptOrPayment(RShortType())) return false;
  return GetBool(kTransHold);
}
void CTransaction::WHold(bool hold) {
  SetBool(kTransHold, hold);
}

tDate CTransaction::RDatePaid() const {
  return GetDate(kTransDatePaid);
}
void CTransaction::WDatePaid(tDate date) {
  SetDate(kTransDatePaid, date);
}
double CTransaction::RAmtPaid() const {
  return GetMoney(kTransAmtPaid);
}
void CTransaction::WAmtPaid(double amount) {
  SetMoney(kTransAmtPaid, amount);
}
double CTransaction::RPayAmount() const {
  return GetMoney(kTransPayAmount);
}
void CTransaction::WPayAmount(double amount) {
  SetMoney(kTransPayAmount, amount);
}
int16_t CTransaction::RAging() const {
  return GetShort(kTransAging);
}
void CTransaction::WAging(int16_t cycle) {
  SetShort(kTransAging, cycle);
}
double CTransaction::RGSTAmount() const {
  return GetMoney(kTransTaxAmount);
}
void CTransaction::WGSTAmount(double amount) {
  SetMoney(kTransTaxAmount, amount);
}
int16_t CTransaction::RGSTCycle() const {
  return GetShort(kTransTaxCycle);
}
void CTransaction::WGSTCycle(int16_t cycle) {
  SetShort(kTransTaxCycle, cycle);
}
bool CTransaction::RRecurring() const {
  return GetBool(kTransRecurring);
}
void CTransaction::WRecurring(bool recurring) {
  SetBool(kTransRecurring, recurring);
}
int16_t CTransaction::RPrinted() const {
  return GetShort(kTransPrinted);
}

// The count serves only as a switch: 0 resets the field, and any other value adds one to what is
// stored. With 2 stored, WPrinted(5) leaves 3.
void CTransaction::WPrinted(int16_t count) {
  SetShort(kTransPrinted, count == 0 ? 0 : int16_t(RPrinted() + 1));
}

int16_t CTransaction::REmailed() const {
  return GetShort(kTransEmailed);
}

// Works as a switch like WPrinted. Each emailing also counts as a printing, so both counters go up
// together, but a reset with 0 clears the emailed count alone and leaves the printed count
// standing.
void CTransaction::WEmailed(int16_t count) {
  if (count == 0) {
    SetShort(kTransEmailed, 0);
    return;
  }
  SetShort(kTransEmailed, int16_t(REmailed() + 1));
  SetShort(kTransPrinted, int16_t(RPrinted() + 1));
}

int32_t CTransaction::RFlags() const {
  return GetLong(kTransFlags);
}
void CTransaction::WFlags(int32_t flags) {
  SetLong(kTransFlags, flags);
}
// The journal kind occupies bits 8 to 10 of the flags. Flags of 0x0501 shift down to 5, and the
// mask of 7 removes everything above the three bits.
tJnType CTransaction::RJournalType() const {
  return tJnType((RFlags() >> 8) & 7);
}

// The old kind is cleared before the new one is merged in, since OR alone would mix the two.
// Masking with 7 keeps an oversized kind from spilling into neighbouring flags.
void CTransaction::WJournalType(tJnType kind) {
  WFlags((RFlags() & ~fTrans_JournalType) | ((int32_t(kind) & 7) << 8));
}

int16_t CTransaction::RColour() {
  return GetShort(kTransColour);
}
void CTransaction::WColour(int16_t colour) {
  SetShort(kTransColour, colour);
}

StringPtr CTransaction::RSalesPerson(StringPtr out) const {
  return TextOf(kTransSalesperson, out);
}
void CTransaction::WSalesPerson(ConstStringPtr code) {
  SetText(kTransSalesperson, code);
}

StringPtr CTransaction::REnteredBy(StringPtr out) const {
  return TextOf(kTransEnteredBy, out);
}
void CTransaction::WEnteredBy(ConstStringPtr initials) {
  SetText(kTransEnteredBy, initials);
}

StringPtr CTransaction::RPostedBy(StringPtr out) const {
  return TextOf(kTransPostedBy, out);
}
void CTransaction::WPostedBy(ConstStringPtr initials) {
  SetText(kTransPostedBy, initials);
}

int16_t CTransaction::RPaymentMethod() const {
  return GetShort(kTransPaymentMethod);
}
void CTransaction::WPaymentMethod(int16_t method) {
  SetShort(kTransPaymentMethod, method);
}

// An empty field reads as 'A', the same default that New, Stash and WPriceCode store.
char CTransaction::RPriceCode() const {
  ConstStringPtr code = TextAt(kTransProdPriceCode);
  return code[0] == 0 ? 'A' : char(code[1]);
}

// Codes outside 'A' to 'F', lower case included, are stored as 'A'. The two bytes form a Pascal
// string: length 1, then the letter.
void CTransaction::WPriceCode(char code) {
  unsigned char text[2] = {1, static_cast<unsigned char>(code >= 'A' && code <= 'F' ? code : 'A')};
  SetText(kTransProdPriceCode, text);
}

uint32_t CTransaction::RDateTimePosted() const {
  return GetStamp(kTransTimePosted);
}
void CTransaction::WDateTimePosted(uint32_t stamp) {
  SetStamp(kTransTimePosted, stamp);
}

StringPtr CTransaction::RSpecialMailing(StringPtr out) {
  RLongPField(ImageView(), kTransMailingAddress, 255, out);
  return out;
}
void CTransaction::WSpecialMailing(ConstStringPtr text) {
  WLongPField(ImageBuffer(), kTransMailingAddress, text, 255);
}
StringPtr CTransaction::RSpecialDelivery(StringPtr out) {
  RLongPField(ImageView(), kTransDeliveryAddress, 255, out);
  return out;
}
void CTransaction::WSpecialDelivery(ConstStringPtr text) {
  WLongPField(ImageBuffer(), kTransDeliveryAddress, text, 255);
}

StringPtr CTransaction::RUser1(StringPtr out) {
  return FetchedText(kTransUser1, out);
}
void CTransaction::WUser1(ConstStringPtr text) {
  Stash(kTransUser1, text);
}
StringPtr CTransaction::RUser2(StringPtr out) {
  return FetchedText(kTransUser2, out);
}
void CTransaction::WUser2(ConstStringPtr text) {
  Stash(kTransUser2, text);
}
StringPtr CTransaction::RUser3(StringPtr out) {
  return FetchedText(kTransUser3, out);
}
void CTransaction::WUser3(ConstStringPtr text) {
  Stash(kTransUser3, text);
}
StringPtr CTransaction::RFreightCode(StringPtr out) {
  return FetchedText(kTransFreightCode, out);
}
void CTransaction::WFreightCode(ConstStringPtr code) {
  Stash(kTransFreightCode, code);
}
StringPtr CTransaction::RFreightDetail(StringPtr out) {
  return FetchedText(kTransFreightDetails, out);
}
void CTransaction::WFreightDetail(ConstStringPtr text) {
  Stash(kTransFreightDetails, text);
}

double CTransaction::RFreightAmount() const {
  return GetMoney(kTransFreightAmount);
}
void CTransaction::WFreightAmount(double amount) {
  SetMoney(kTransFreightAmount, amount);
}
double CTransaction::ROrderTotal() const {
  return GetMoney(kTransOrderTotal);
}
void CTransaction::WOrderTotal(double amount) {
  SetMoney(kTransOrderTotal, amount);
}
double CTransaction::ROrderShipped() const {
  return GetMoney(kTransOrderShipped);
}
double CTransaction::ROrderDeposit() const {
  return GetMoney(kTransOrderDeposit);
}
void CTransaction::WOrderDeposit(double amount) {
  SetMoney(kTransOrderDeposit, amount);
}
void CTransaction::WAmtWrittenOff(double amount) {
  SetMoney(kTransAmtWrittenOff, amount);
}

StringPtr CTransaction::RCurrency(StringPtr out) const {
  return TextOf(kTransCurrency, out);
}
void CTransaction::WCurrency(ConstStringPtr code) {
  SetText(kTransCurrency, code);
}
double CTransaction::RExchangeRate() const {
  return GetDouble(kTransExchangeRate);
}
void CTransaction::WExchangeRate(double rate) {
  SetDouble(kTransExchangeRate, rate);
}

// The state is the third letter, so a type of only two letters is never complete.
bool CTransaction::IsComplete() const {
  ConstStringPtr type = TextAt(kTransType);
  return type[0] == 3 && type[3] == 'C';
}

// Writes one letter at a 1-based position, working on a copy because the type can only be stored
// back as a whole text. A shorter type is first padded with blanks: "CI" with index 3 becomes "CI
// " and then, for 'C', "CIC". The index must lie between 1 and 15, the room in the copy.
void CTransaction::SetTypeLetter(int index, char letter) {
  Str15 type;
  RType(type);
  while (type[0] < index) type[++type[0]] = ' ';
  type[index] = static_cast<unsigned char>(letter);
  SetText(kTransType, type);
}

// Applies only to types whose second letter is 'I'; others return unchanged, with no date paid
// set. Otherwise the third letter becomes 'C', which IsComplete tests, and today becomes the date
// paid.
void CTransaction::SetComplete() {
  ConstStringPtr type = TextAt(kTransType);
  if (type[0] < 2 || type[2] != 'I') return;
  SetTypeLetter(3, 'C');
  WDatePaid(CurrentDate());
}

void CTransaction::RDetailText(int16_t line, char* text, int32_t size) {
  if (size <= 0) return;
  // Ended before the lookup, so a caller gets an empty C string when there is no string space. The
  // size test above guarantees room for this byte.
  text[0] = '\0';
  int16_t length = 0;
  if (StringSpaceExists()) StringSpace()->GetString(kDetailFile, 14, line, text, &length, size);
}

void CTransaction::WDetailText(int16_t, const char*) {}

// --- Record operations ---

void CTransaction::New() {
  CRecord::New();
  tDate today = CurrentDate();
  // The transaction date comes from the periods and is clamped by them, while the entry and due
  // dates below take the actual current date. The two can therefore differ.
  WTransDate(gPeriods.ClampedCurrentDate());
  WEnterDate(today);
  WDueDate(today);
  WPeriod(gPeriods.CurrentPeriod());
  // Without a preference the type falls back to kCR. The contra account below is chosen by
  // defaultNewType itself, so this fallback sets no account here.
  bool noDefault = defaultNewType == 0 || defaultNewType == kNoType;
  Str15 type;
  Type2Str(noDefault ? kCR : defaultNewType, type);
  SetText(kTransType, type);
  SetText(kTransStatus, std::string_view("U"));
  if (defaultNewType == kCP) SetText(kTransContra, GlobalText(Globals().paymentsBankAccount));
  if (defaultNewType == kCR) SetText(kTransContra, GlobalText(Globals().receiptsBankAccount));
  SetText(kTransProdPriceCode, std::string_view("A"));
  Str15 initials;
  CurrentUserInitials(initials);
  SetText(kTransEnteredBy, initials);
}

// The base makes the copy first; everything after it strips what belonged to the source's own
// history: payments, shipping, deposit, printing, posting, approvals and links to other records.
// The order total and the gross are not reset here.
void CTransaction::Duplicate() {
  CRecord::Duplicate();
  WFlags(RFlags() & kDuplicateKeptFlags);
  Str15 status;
  RStatus(status);
  // An empty status is given length 1 so that the 'U' written next counts as part of the text. Any
  // letters after the first are kept from the source.
  if (status[0] == 0) status[0] = 1;
  status[1] = 'U';
  SetText(kTransStatus, status);
  for (int16_t field :
       {kTransPayAmount, kTransAmtPaid, kTransTaxProcessed, kTransOrderShipped, kTransOrderDeposit})
    SetMoney(field, 0);
  SetDate(kTransDatePaid, 0);
  SetShort(kTransTaxCycle, 0);
  SetShort(kTransPrinted, 0);
  SetShort(kTransEmailed, 0);
  SetLong(kTransBankJNSeq, 0);
  SetLong(kTransOriginatingOrderSeq, 0);
  SetLong(kTransCurrencyTransferSeq, 0);
  SetStamp(kTransTimePosted, 0);
  SetDouble(kTransExchangeRate, 0);
  // The copy takes the document's present aging cycle instead of the one the source was entered
  // under.
  SetShort(kTransAging, DocSettings().agingCycle);
  Str15 initials;
  CurrentUserInitials(initials);
  SetText(kTransEnteredBy, initials);
  for (int16_t field : {kTransPostedBy, kTransApprovedBy1, kTransApprovedBy2})
    SetText(field, std::string_view());
  // A completed source must not give a completed copy, so for these four types the third letter
  // goes back to 'I': "CIC" becomes "CII". Two-letter types have no state to reset.
  uint16_t shortType = RShortType();
  if ((shortType == kCI || shortType == kDI || shortType == kSO ||
       shortType == kPO) &&
      TextAt(kTransType)[0] == 3)
    SetTypeLetter(3, 'I');
  WEnterDate(CurrentDate());
}

void CTransaction::Write() {
  // A receipt or payment counts as paid on its own date unless another was given. This has to
  // happen before the base writes, or the date would miss the stored record.
  if (RDatePaid() == 0 && IsReceiptOrPayment(RShortType())) WDatePaid(RTransDate());
  CRecord::Write();
}

// Gives the field as the text a reader should see. A zero prompt-payment date or amount comes out
// empty, and the two address fields give the address in effect, fallbacks included, not merely the
// text stored in them.
void CTransaction::Fetch(int16_t field, StringPtr text) {
  switch (field) {
    case kTransToFrom:
      RLongToFor(text);
      return;
    case kTransPromptPaymentDate:
      if (GetDate(field) == 0) {
        text[0] = 0;
        return;
      }
      break;
    case kTransPromptPaymentAmt:
      if (GetMoney(field) == 0) {
        text[0] = 0;
        return;
      }
      break;
    case kTransMailingAddress:
      RMailingString(text);
      return;
    case kTransDeliveryAddress:
      RDeliveryString(text);
      return;
  }
  CRecord::Fetch(field, text);
}

// Clearing the price code stores "A", so the field does not become blank this way. The to/from
// text is sent through WToFor because that also clears its string-space overflow.
void CTransaction::Stash(int16_t field, ConstStringPtr text) {
  if (field == kTransProdPriceCode && text[0] == 0) {
    SetText(field, std::string_view("A"));
    return;
  }
  if (field == kTransToFrom) {
    WToFor(text);
    return;
  }
  CRecord::Stash(field, text);
}

// Says whether the proposed text may replace the field. Fields not listed are refused, so a newly
// editable field needs a case here. Some cases are closed once the transaction is posted; the
// others check only the text. God mode skips all of it, the text checks included.
bool CTransaction::TestMutability(int16_t field, StringPtr proposed) {
  if (HaveGodMode()) return true;
  bool posted = IsPosted();
  switch (field) {
    case kTransOurRef:
    case kTransSalesperson:
      return !posted && IsCleanString(proposed);
    case kTransTransDate:
      return !posted && ReadsAsDate(proposed);
    case kTransDueDate:
      return ReadsAsDate(proposed);
    case kTransPeriod: {
      if (posted || proposed[0] == 0) return false;
      int64_t number = StringToInt(proposed);
      // Checked before narrowing, since periods are held in 16 bits: 65537 would otherwise turn
      // into 1 and could pass as a real period.
      if (number < INT16_MIN || number > INT16_MAX) return false;
      auto period = tPeriod(number);
      return gPeriods.IsValidPeriod(period) && gPeriods.PeriodIsOpen(period) &&
             !gPeriods.PeriodIsLocked(period);
    }
    case kTransFlag:
    case kTransAnalysis:
    case kTransHold:
      return IsCleanString(proposed);
    case kTransDescription:
    case kTransToFrom:
    case kTransMailingAddress:
    case kTransDeliveryAddress:
      return IsCleanStringAllowReturns(proposed);
    case kTransColour:
      return IsGoodColourName(proposed, kTransactionFile);
    case kTransApprovedBy1:
    case kTransApprovedBy2: {
      Str15 initials;
      CurrentUserInitials(initials);
      // An approval can be removed by anyone, but set only to the current user's own initials, so
      // nobody approves in another's name.
      return proposed[0] == 0 || MatchPStrings(proposed, initials) == 0;
    }
    default:
      return false;
  }
}

// Marks a posted transaction when one of these five fields changes. TestMutability lets them
// change after posting; it also allows others, such as the flag, hold and colour, which leave no
// mark.
void CTransaction::ReplacedField(int16_t field) {
  if (!IsPosted()) return;
  if (field == kTransDueDate || field == kTransDescription || field == kTransToFrom ||
      field == kTransMailingAddress || field == kTransDeliveryAddress)
    WFlags(RFlags() | fTrans_ChangedAfterPosting);
}

bool CTransaction::IsDeletable() {
  if (HaveGodMode()) return true;
  uint16_t shortType = RShortType();
  if (shortType == kSO || shortType == kPO) {
    // Orders are held back by a deposit or by outstanding stock receipts. The small tolerance lets
    // rounding residue, say 0.00003, count as no deposit, while one cent still blocks deletion.
    // Orders that pass must still be unposted.
    if (std::fabs(ROrderDeposit()) >= 0.0001) return false;
    if (RFlags() & fTrans_HasOutstandingStockReceipts) return false;
  }
  return !IsPosted();
}

// --- Composed texts ---

StringPtr CTransaction::RNameAndDesc(StringPtr out) {
  // Journals show only their description. Others show the first line of the to/from text and the
  // description in brackets: "Smith\rLeeds" with "May rent" gives "Smith… (May rent)".
  Str255 description;
  RLongPField(ImageView(), kTransDescription, 255, description);
  ConstStringPtr type = TextAt(kTransType);
  if (type[0] != 0 && type[1] == 'J') {
    CopyPString(description, out);
    UTF8TruncatePartialPstr(out);
    return out;
  }
  Str255 toFrom;
  RLongToFor(toFrom);
  std::string text(View(toFrom));
  size_t newline = text.find('\r');
  if (newline != std::string::npos) {
    // The ellipsis appears only when something follows the line break; a lone break at the end is
    // dropped silently.
    bool moreLines = newline + 1 < text.size();
    text.resize(newline);
    if (moreLines) text += "\xE2\x80\xA6";  // …
  }
  if (description[0] != 0) {
    text += " (";
    text += View(description);
    Str255 cut;
    StdToP(text, cut);
    // Cutting to 254 bytes leaves one for the closing bracket, so a long description loses its
    // tail but the bracket survives within the 255 bytes of a Pascal string.
    Cut(cut, 254);
    text = std::string(View(cut)) + ")";
  }
  StdToP(text, out);
  UTF8TruncatePartialPstr(out);
  return out;
}

// Builds the open document's own address, skipping empty parts. State and postcode continue the
// last line instead of starting one: "Acme", "1 High St", "NSW" and "2000" give "Acme\r1 High St
// NSW 2000". The fourth delivery line always gets a line to itself.
void ConcatCompanyAddress(StringPtr out) {
  const tDocGlobals& company = Globals();
  std::string text(GlobalText(company.companyName));
  for (std::string_view line : {GlobalText(company.delivery1), GlobalText(company.delivery2),
                                GlobalText(company.delivery3)})
    if (!line.empty()) (text += '\r') += line;
  for (std::string_view word :
       {GlobalText(company.deliveryState), GlobalText(company.deliveryPostcode)}) {
    if (word.empty()) continue;
    if (!text.empty() && text.back() != '\r') text += ' ';
    text += word;
  }
  if (company.delivery4[0] != 0) {
    if (text.empty() || text.back() != '\r') text += '\r';
    text += GlobalText(company.delivery4);
  }
  StdToP(text, out);
  UTF8TruncatePartialPstr(out);
}

// Tries three sources in order: the address typed on the transaction, the address of the name with
// its code, then the to/from text. A code that matches no name gives an empty result and does not
// fall through to the to/from text.
StringPtr CTransaction::RMailingString(StringPtr out) {
  RSpecialMailing(out);
  if (out[0] != 0) return out;
  Str255 code;
  RDebtorCreditor(code);
  if (code[0] != 0) {
    NameAddress(code, false, out);
    return out;
  }
  return RLongToFor(out);
}

StringPtr CTransaction::RDeliveryString(StringPtr out) {
  RSpecialDelivery(out);
  if (out[0] != 0) return out;
  uint16_t shortType = RShortType();
  // For these types the delivery address is the document's own company, so the name's address is
  // not consulted. A special delivery address on the transaction still comes first.
  if (shortType == kCI || shortType == kCP || shortType == kPO) {
    ConcatCompanyAddress(out);
    return out;
  }
  Str255 code;
  RDebtorCreditor(code);
  if (code[0] != 0) {
    NameAddress(code, true, out);
    return out;
  }
  return RLongToFor(out);
}

std::string CTransaction::SearchableFullText(bool flag) {
  std::string full;
  AppendSearchableFullText(full, flag);
  return full;
}

CRecord::tFullTextSource CTransaction::FullTextSource() const {
  return stringSpaceSelection != nullptr ? tFullTextSource::kRecord : tFullTextSource::kFields;
}

// Answers whether the text could occur in something AppendSearchableFullText composes rather than
// copies from a field: a number, a period or colour name, or the hold mark. Doubtful cases answer
// true.
bool CTransaction::FullTextMayComposeText(std::string_view text) {
  // Numbers are written with digits, signs, separators and perhaps an exponent's "E": any
  // text without another letter might be part of one.
  auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) && c != 'e' && c != 'E'; };
  // "12.5E3" passes here because E is not counted as a letter. An empty text passes too, so the
  // search below always has a pattern of at least one character.
  if (std::none_of(text.begin(), text.end(), letter)) return true;
  // The given text is the pattern and each name is what gets searched, so a fragment such as "hol"
  // is found in "#hold".
  BoyerMooreSearch search(text.data(), uint32_t(text.size()), true);
  auto within = [&](std::string_view name) {
    return search.Find(name.data(), uint32_t(name.size())) >= 0;
  };
  // With no period data the names cannot be compared, so the answer has to be true.
  if (within("#hold") || within("yrEnd") || !gPeriods.Data()) return true;
  Str255 name;
  for (int16_t n = 1; n <= std::min<int>(gPeriods.NumPeriods(), kMaxPeriodsPerYear); ++n) {
    gPeriods.GetPerName(n, name);
    if (within(View(name))) return true;
  }
  for (int16_t colour = 0; colour <= 7; ++colour) {
    GetColourName(colour, name, kTransactionFile);
    if (within(View(name))) return true;
  }
  return false;
}

// Joins the searchable texts, each followed by a blank so that neighbouring fields do not run
// together. The one buffer is reused throughout, which works because AppendSearchText copies it
// before the next fetch. The unnamed flag has no effect.
void CTransaction::AppendSearchableFullText(std::string& full, bool) {
  full += ' ';
  Str255 text;
  auto fetched = [&](int16_t field) {
    // A short text field as Fetch gives it (no more than its room, a character cut at the
    // end dropped), read in place: this runs once a record of every full-text search.
    const tFieldSchema& schema = FieldSchema(field);
    if (schema.type == kString && schema.length > 0 && !IsLongField(field) && !IsColourField(field)) {
      ConstStringPtr stored = TextAt(field);
      const uint32_t room = uint32_t(std::min<int>(schema.length, 256));
      uint32_t length = stored[0];
      // One byte of the field's room is the length byte: with room for 16, a stored length of 16
      // or more is read as 15, and then any split character at the end is dropped.
      if (length >= room) {
        length = room - 1;
        UTF8TruncatePartial(stored + 1, length);
      }
      AppendSearchText(full, std::string_view(reinterpret_cast<const char*>(stored + 1), length));
      return;
    }
    // Named with its class to bypass this class's own Fetch and its special cases.
    CRecord::Fetch(field, text);
    AppendSearchText(full, View(text));
  };
  fetched(kTransTheirRef);
  // A number that is zero counts as empty, as no period does: every record would match it.
  if (RPeriod() != 0) {
    gPeriods.ShortName(RPeriod(), text);
    AppendSearchText(full, View(text));
  }
  fetched(kTransAnalysis);
  fetched(kTransFlag);
  fetched(kTransContra);
  fetched(kTransCurrency);
  if (int16_t colour = RColour(); colour != 0) {
    GetColourName(colour, text, kTransactionFile);
    AppendSearchText(full, View(text));
  }
  // Read as a string of its own rather than through the 255-byte buffer the shorter texts share.
  AppendSearchText(full, RLongFieldString(kTransDescription));
  AppendSearchText(full, View(RLongToFor(text)));
  fetched(kTransSalesperson);
  fetched(kTransUser1);
  fetched(kTransUser2);
  fetched(kTransUser3);
  if (RGross() != 0) {
    char gross[64];
    // Two decimals and no thousands separators, so 1234.5 is found as "1234.50".
    std::snprintf(gross, sizeof gross, "%0.2f", RGross());
    AppendSearchText(full, gross);
  }
  fetched(kTransFreightCode);
  fetched(kTransEnteredBy);
  // Only addresses typed on the transaction are added. RMailingString would bring in the name's
  // address and read the Name table for each record.
  AppendSearchText(full, View(RSpecialMailing(text)));
  AppendSearchText(full, View(RSpecialDelivery(text)));
  AppendSearchText(full, RLongFieldString(kTransUserText));
  if (GetDouble(kTransUserNum) != 0) fetched(kTransUserNum);
  fetched(kTransApprovedBy1);
  fetched(kTransApprovedBy2);
  // Relies on the constants from kTransUser4 to kTransUser8 being consecutive.
  for (int16_t field = kTransUser4; field <= kTransUser8; ++field) fetched(field);
  fetched(kTransPostedBy);
  fetched(kTransTaggedText);
  fetched(kTransFreightDetails);
  // Uses RHold rather than the stored field, so receipts and payments with a three-letter type do
  // not match "#hold".
  if (RHold()) full += " #hold";
}

// --- The order-processing pop-up ---

namespace {

// The two directions have separate tables because they are not exact inverses: several items can
// share mode 0, while each mode leads back to one item.
struct ModeItem {
  int16_t item, mode;
};

// item -> mode, then mode -> item, per type.
constexpr ModeItem kSOItemToMode[] = {{3, 4}, {5, 1}};
// Mode 0 maps to item 1 in each of the mode tables. These rows are needed because a mode without a
// row is a failure in GetMenuItemForProcessMode.
constexpr ModeItem kSOModeToItem[] = {{1, 0}, {5, 1}, {3, 4}};
constexpr ModeItem kQUItemToMode[] = {{3, 8}};
constexpr ModeItem kQUModeToItem[] = {{1, 0}, {3, 8}};
constexpr ModeItem kPOItemToMode[] = {{3, 4}, {4, 3}, {5, 0}, {6, 1},
                                      {7, 6}, {8, 7}, {9, 0}, {10, 5}};
constexpr ModeItem kPOModeToItem[] = {{1, 0}, {6, 1}, {4, 3}, {3, 4}, {10, 5}, {7, 6}, {8, 7}};

}  // namespace

// Items without a row, and types without a table, give mode 0. For kPO, item 3 gives mode 4, while
// items 5 and 9 are listed explicitly with 0.
int16_t GetProcessModeFromMenuItem(uint16_t shortType, int16_t item) {
  auto find = [item](const auto& table) -> int16_t {
    for (const ModeItem& row : table)
      if (row.item == item) return row.mode;
    return 0;
  };
  if (shortType == kSO) return find(kSOItemToMode);
  if (shortType == kQU) return find(kQUItemToMode);
  if (shortType == kPO) return find(kPOItemToMode);
  return 0;
}

// Stricter than the other direction: an unknown mode or type fails instead of falling back. For
// kPO, mode 4 returns to item 3, but mode 0 always returns item 1, even if it came from item 5 or
// 9.
int16_t GetMenuItemForProcessMode(uint16_t shortType, int16_t mode) {
  auto find = [mode](const auto& table) -> int16_t {
    for (const ModeItem& row : table)
      if (row.mode == mode) return row.item;
    // No return follows, so this relies on QS_FAIL not coming back.
    QS_FAIL("bad process mode");
  };
  if (shortType == kSO) return find(kSOModeToItem);
  if (shortType == kQU) return find(kQUModeToItem);
  if (shortType == kPO) return find(kPOModeToItem);
  QS_FAIL("bad process mode");
}
