// Name and contact records: field access with the widths the names window relies on, the
// rules for new names, edits and deletion, the debtor buckets, and the contact look-ups
// by role. What walks the document's tables goes through Records().
#include "model/business/names.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/document/docsettings.h"
#include "model/records/enumfields.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "model/records/stringspace.h"

namespace {

// Keeps a name's texts, terms, contacts and balances in its record, finds contacts by role, and
// ages the debtors of the document. Debtor amounts arrive through AdjustDebtor or the bucket
// setters, which end in SumBuckets so that DBalance stays the total. Contact requests look at the
// two built-in contacts before those Records() finds. AgeDebtors locks the later invoices, moves
// the buckets, puts those invoices back into current, and then commits or takes back the whole
// run. The ageing cycle in DocSettings() links the two halves: AgeDebtors advances it, and
// AdjustDebtor measures an amount's age from it.
constexpr double kBalanceTolerance = 0.0001;
constexpr int16_t kNameStringSpaceTable = 16;

bool IsZeroBalance(double amount) {
  // Balances are sums of doubles and can miss zero by a trace: 0.00005 counts as zero, 0.01 does
  // not.
  return std::fabs(amount) <= kBalanceTolerance;
}

bool HasRole(int16_t role, int32_t mask) {
  // The cast to uint16_t stops sign extension. A role value of 0x8000 is negative as int16_t and
  // would widen to 0xFFFF8000, matching the built-in contact bits 0x10000 and 0x20000.
  return (int32_t(uint16_t(role)) & mask) != 0;
}

// A payment or receipt method written as its number, 0 to 9.
bool IsMethodNumber(ConstStringPtr text) {
  // At most two characters are read, so "07" passes as 7, while "10" fails the last test and an
  // empty text fails here.
  if (text[0] == 0 || text[0] > 2) return false;
  int value = 0;
  for (int i = 1; i <= text[0]; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return value <= 9;
}

void AppendField(std::string& out, const unsigned char* text, char end) {
  // Byte 0 of a P-string is its length. An empty field still adds its separator, which keeps the
  // columns in place.
  out.append(reinterpret_cast<const char*>(text + 1), text[0]);
  out.push_back(end);
}

void AppendLine(std::string& out, const tContactPerson& c) {
  AppendField(out, c.Contact, '\t');
  AppendField(out, c.Position, '\t');
  AppendField(out, c.DDI, '\t');
  AppendField(out, c.Email, '\t');
  AppendField(out, c.Mobile, '\t');
  AppendField(out, c.AfterHours, '\t');
  AppendField(out, c.Salutation, '\t');
  AppendField(out, c.Memo, '\n');
}

void AppendEmail(std::string& out, const tContactPerson& c) {
  // Leaving before the separator is added keeps contacts without an e-mail from putting stray
  // commas in the list.
  if (c.Email[0] == 0) return;
  if (!out.empty()) out += ", ";
  std::string email = PToStd(c.Email);
  // A field with a comma may hold several addresses, which one name with brackets could not
  // enclose, so it is added bare. The name is also left off when there is no GUI.
  if (email.find(',') == std::string::npos && c.Contact[0] != 0 && !gNoGUI)
    out += PToStd(c.Contact) + " <" + email + ">";
  else
    out += email;
}

// Copies a P-string into a contact field of `size` bytes.
template <std::size_t size>
void Put(unsigned char (&to)[size], ConstStringPtr text) {
  // The size is deduced from the array and counts the length byte: Contact passes 40, for 39
  // characters.
  CopyPStringLL(text, to, int16_t(size));
}

}  // namespace

// --- CName ---

CName::CName() : CRecord(kNameFile) {}

void CName::IRecord(CSelection* boundTo) {
  CRecord::IRecord(boundTo);
  if (useStringspace && boundTo)
    AttachStringSpaceSelection(NewStringSpaceSelection(kNameStringSpaceTable));
}

void CName::New() {
  CRecord::New();
  const tDocSettings& settings = DocSettings();
  // One setting packs both types, the customer's in the high byte and the supplier's in the low:
  // 0x0102 gives 1 and 2.
  WCustType(int16_t(settings.defaultNameTypes >> 8));
  WSuppType(int16_t(settings.defaultNameTypes & 0xFF));
  WDebtorTerms(settings.defaultDebtorTerms);
  WCreditorTerms(-20);
  SetText(kProductPricing, std::string_view("A"));
  WKind(kOrdinary);
}

void CName::Stash(int16_t field, ConstStringPtr text) {
  if (field == kColour) {
    CRecord::Stash(field, text);
    return;
  }
  // Clearing the price code stores "A", so an edit through here cannot leave it blank.
  if (field == kProductPricing && text[0] == 0) {
    SetText(field, std::string_view("A"));
    return;
  }
  // Strings go in as text; other types are parsed by schm_scan straight into the field's place in
  // the record.
  const tFieldSchema& schema = FieldSchema(field);
  if (schema.type == kString)
    SetText(field, text);
  else
    schm_scan(schema, text, FieldPtr(field));
}

bool CName::TestMutability(int16_t field, StringPtr proposed) {
  switch (field) {
    case kColour:
      return IsGoodColourName(proposed, kNameFile);
    case kPaymentMethod:
    case kReceiptMethod:
      return IsMethodNumber(proposed);
    case kProductPricing:
      // Exactly one capital from A to F. Unlike WPriceCode, which turns anything else into A, this
      // refuses it.
      return proposed[0] == 1 && proposed[1] >= 'A' && proposed[1] <= 'F';
    default:
      return CRecord::TestMutability(field, proposed);
  }
}

bool CName::IsDeletable() {
  // Each balance is tested by itself because opposite amounts can cancel: 100 in D30Plus and -100
  // in DCurrent make a DBalance of 0, yet the name must stay.
  if (!IsZeroBalance(RDCurrent()) || !IsZeroBalance(RCCurrent()) || !IsZeroBalance(RDBal30()) ||
      !IsZeroBalance(RDBal60()) || !IsZeroBalance(RDBal90()))
    return false;
  Str255 code;
  RCode(code);
  return !Records().TransactionNamesCode(code);
}

bool CName::IsBusy() {
  Str255 code;
  RCode(code);
  return gCodeUsedInOpenRecord != nullptr && gCodeUsedInOpenRecord(kNameFile, code);
}

int16_t CName::RColour() {
  // Only the low three bits are the colour, so a stored 9 reads as 1.
  return int16_t(GetShort(kColour) & 7);
}

void CName::PutCut(int16_t field, ConstStringPtr text, int16_t most) {
  Str255 cut;
  // The size passed includes the length byte: a width of 39 needs 40 bytes, and 255 needs the full
  // 256 of a Str255.
  CopyPStringLL(text, cut, int16_t(most + 1));
  SetText(field, cut);
}

void CName::RLong(int16_t field, StringPtr text, int16_t most) {
  RLongPField(ImageView(), field, most, text);
}

void CName::WLong(int16_t field, ConstStringPtr text, int16_t most) {
  Str255 cut;
  // Cut in the same way as PutCut, but stored by WLongPField, the counterpart of the RLongPField
  // that RLong reads with.
  CopyPStringLL(text, cut, int16_t(most + 1));
  WLongPField(ImageBuffer(), field, cut, most);
}

void CName::RName(StringPtr text) {
  RLong(kName, text, 255);
}

void CName::WName(ConstStringPtr text) {
  WLong(kName, text, 255);
}

void CName::RAddress(int16_t n, StringPtr text) {
  // Emptied first, so that an n outside 1 to 5 gives an empty text, not the caller's old one.
  text[0] = 0;
  if (n >= 1 && n <= 4) RLong(int16_t(kAddress1 + n - 1), text, 59);
  if (n == 5) Fetch(kAddressCountry, text);
}

void CName::WAddress(int16_t n, ConstStringPtr text) {
  if (n >= 1 && n <= 4) WLong(int16_t(kAddress1 + n - 1), text, 59);
  if (n == 5) Stash(kAddressCountry, text);
}

void CName::RDelivery(int16_t n, StringPtr text) {
  text[0] = 0;
  if (n >= 1 && n <= 4) RLong(int16_t(kDelivery1 + n - 1), text, 59);
  if (n == 5) Fetch(kDeliveryCountry, text);
}

void CName::WDelivery(int16_t n, ConstStringPtr text) {
  if (n >= 1 && n <= 4) WLong(int16_t(kDelivery1 + n - 1), text, 59);
  if (n == 5) Stash(kDeliveryCountry, text);
}

void CName::RCategory(int16_t n, StringPtr text) const {
  text[0] = 0;
  if (n >= 1 && n <= 4) GetText(int16_t(kCategory1 + n - 1), text);
}

void CName::WCategory(int16_t n, ConstStringPtr text) {
  if (n >= 1 && n <= 4) PutCut(int16_t(kCategory1 + n - 1), text, 15);
}

void CName::RUser(int16_t n, StringPtr text) {
  text[0] = 0;
  if (n >= 1 && n <= 4) Fetch(int16_t(kCustom1 + n - 1), text);
  // Custom5 to Custom8 are fields 98 to 101. Counting on from kCustom1 would give 84 for n = 5,
  // which is the delivery postcode.
  if (n >= 5 && n <= 8) Fetch(int16_t(n + 93), text);
}

void CName::WUser(int16_t n, ConstStringPtr text) {
  if (n >= 1 && n <= 4) Stash(int16_t(kCustom1 + n - 1), text);
  if (n >= 5 && n <= 8) Stash(int16_t(n + 93), text);
}

void CName::WLongComment(const char* text, int16_t length) {
  WLongField(kComment, text, length);
}

void CName::WCreditLimit(double limit) {
  double whole = std::trunc(limit);
  // Converting a double outside the range of int32_t is undefined, so it is clamped: 3,000,000,000
  // becomes 2,147,483,647. The negated test also catches NaN, which ends as the maximum.
  if (!(whole >= INT32_MIN && whole <= INT32_MAX)) whole = whole < 0 ? INT32_MIN : INT32_MAX;
  SetLong(kCreditLimit, int32_t(whole));
}

void CName::RPriceCode(StringPtr letter) const {
  GetText(kProductPricing, letter);
  if (letter[0] == 0) StdToP("A", letter);
}

void CName::WPriceCode(unsigned char letter) {
  if (letter < 'A' || letter > 'F') letter = 'A';
  const unsigned char code[2] = {1, letter};
  SetText(kProductPricing, code);
}

void CName::RBankDetails(int16_t kind, StringPtr bank, StringPtr branch, StringPtr accountName) {
  if (kind == 4) {
    GetText(kCreditCardNum, accountName);
    GetText(kCreditCardExpiry, bank);
    GetText(kCreditCardName, branch);
  } else {
    RBank(bank);
    RBranch(branch);
    RBankAccountName(accountName);
  }
}

namespace {

void AppendAddress(StringPtr out, CName& name, bool delivery) {
  Str255 line;
  name.RName(out);
  for (int16_t n = 1; n <= 4; ++n) {
    if (delivery)
      name.RDelivery(n, line);
    else
      name.RAddress(n, line);
    // The return goes in front of a line that has text, so blank address lines leave no gaps.
    if (line[0] == 0) continue;
    ConcatCtoPString(out, "\r");
    ConcatPStrings(out, line);
  }
  const int16_t stateField = delivery ? CName::kDeliveryState : CName::kState;
  const int16_t postField = delivery ? CName::kDeliveryPostcode : CName::kPostCode;
  // State and postcode continue the last line after spaces: "Hill St", "VIC" and "3000" give "Hill
  // St VIC 3000". The country then gets a line of its own.
  for (int16_t field : {stateField, postField}) {
    name.GetText(field, line);
    if (line[0] == 0) continue;
    ConcatCtoPString(out, " ");
    ConcatPStrings(out, line);
  }
  if (delivery)
    name.RDelivery(5, line);
  else
    name.RAddress(5, line);
  if (line[0] != 0) {
    ConcatCtoPString(out, "\r");
    ConcatPStrings(out, line);
  }
}

}  // namespace

void CName::RMailingString(StringPtr out) {
  AppendAddress(out, *this, false);
}

void CName::RDeliveryString(StringPtr out) {
  AppendAddress(out, *this, true);
}

void CName::SetFlags(int16_t mask, int16_t value) {
  // Bits outside the mask keep their values, and those in value are ignored: flags 5 with mask 3
  // and value 2 become 6.
  SetShort(kFlags, int16_t((GetShort(kFlags) & ~mask) | (value & mask)));
}

void CName::SumBuckets() {
  // The total is rebuilt from the buckets and not adjusted, so code that sets a bucket by SetMoney
  // must call this afterwards.
  SetMoney(kDBalance, RDBal90() + RDBal60() + RDBal30() + RDCurrent());
}

void CName::SetBucket(int16_t field, double amount) {
  SetMoney(field, amount);
  SumBuckets();
}

void CName::AdjustDebtor(double amount, int16_t cycle) {
  static constexpr int16_t kBuckets[] = {kDCurrent, kD30Plus, kD60Plus};
  // The age is the number of cycles since the amount was posted. With the document at cycle 12,
  // cycle 12 goes to DCurrent, 11 to D30Plus, 10 to D60Plus and 9 to D90Plus.
  int32_t age = int32_t(DocSettings().agingCycle) - cycle;
  int16_t bucket = age >= 0 && age <= 2 ? kBuckets[age] : int16_t(kD90Plus);
  SetMoney(bucket, GetMoney(bucket) + amount);
  // Any real amount marks the name as a customer with a balance; a later amount that brings it
  // back to zero does not undo the mark.
  if (!IsZeroBalance(amount)) WCustType(kHasBalance);
  SumBuckets();
}

void CName::AdjustCreditor(double amount) {
  // The creditor side is one balance without buckets, so there is no total to rebuild.
  WCCurrent(RCCurrent() + amount);
  if (!IsZeroBalance(amount)) WSuppType(kHasBalance);
}

void CName::AgeOneCycle() {
  // Oldest first, so each bucket is read before it is overwritten. With 10, 20, 30 and 40 from
  // D90Plus to DCurrent, the result is 30, 30, 40 and 0, and the total stays 100. The other order
  // would carry the current amount through every bucket.
  SetMoney(kD90Plus, RDBal90() + RDBal60());
  SetMoney(kD60Plus, RDBal30());
  SetMoney(kD30Plus, RDCurrent());
  SetMoney(kDCurrent, 0);
  SumBuckets();
}

void CName::SetSundryNumber() {
  Str255 base, code;
  RCode(base);
  AutoUniqueNameStr(base, code);
  WCode(code);
}

// --- Contacts ---

void CName::FirstContact(tContactPerson& out) {
  Str255 text;
  // One buffer serves all the fields, so each value must be copied out before the next read.
  RContact(text), Put(out.Contact, text);
  RPosition(text), Put(out.Position, text);
  RDDI(text), Put(out.DDI, text);
  REmail(text), Put(out.Email, text);
  RMobile(text), Put(out.Mobile, text);
  RAfterHours(text), Put(out.AfterHours, text);
  GetText(kSalutation, text), Put(out.Salutation, text);
  GetText(kMemo, text), Put(out.Memo, text);
  out.Role = GetShort(kRole);
}

void CName::SecondContact(tContactPerson& out) {
  Str255 text;
  RContact2(text), Put(out.Contact, text);
  RPosition2(text), Put(out.Position, text);
  RDDI2(text), Put(out.DDI, text);
  REmail2(text), Put(out.Email, text);
  RMobile2(text), Put(out.Mobile, text);
  RAfterHours2(text), Put(out.AfterHours, text);
  GetText(kSalutation2, text), Put(out.Salutation, text);
  GetText(kMemo2, text), Put(out.Memo, text);
  out.Role = GetShort(kRole2);
}

bool CName::FirstQualifies(int32_t mask) const {
  // A mask of 0 asks for no role in particular and is answered by the first contact;
  // SecondQualifies has no such case.
  return HasRole(GetShort(kRole), mask) || mask == 0 || (mask & kFirstBuiltInContact) != 0;
}

bool CName::SecondQualifies(int32_t mask) const {
  return HasRole(GetShort(kRole2), mask) || (mask & kSecondBuiltInContact) != 0;
}

bool CName::GetContactForRole(int32_t mask, tContactPerson& out) {
  if (FirstQualifies(mask)) {
    FirstContact(out);
    return true;
  }
  if (SecondQualifies(mask)) {
    SecondContact(out);
    return true;
  }
  // Reached only when neither built-in contact answers, so a built-in one wins over a further
  // contact with the same role.
  std::vector<tContactPerson> found = Records().ContactsOf(*this, mask);
  if (found.empty()) {
    std::memset(&out, 0, sizeof out);
    return false;
  }
  out = found.front();
  return true;
}

namespace {

// The contacts of a mask in the order every list of them uses.
std::vector<tContactPerson> ContactsInOrder(CName& name, int32_t mask) {
  std::vector<tContactPerson> contacts;
  tContactPerson contact = {};
  // Unlike GetContactForRole, the list goes on after a match: a mask holding both built-in bits
  // gives both contacts, then the further ones.
  if (name.FirstQualifies(mask)) {
    name.FirstContact(contact);
    contacts.push_back(contact);
  }
  contact = {};
  if (name.SecondQualifies(mask)) {
    name.SecondContact(contact);
    contacts.push_back(contact);
  }
  for (const tContactPerson& more : Records().ContactsOf(name, mask)) contacts.push_back(more);
  return contacts;
}

}  // namespace

std::string CName::GetAllContactFieldsForRoles(int32_t mask) {
  std::string out;
  for (const tContactPerson& c : ContactsInOrder(*this, mask)) AppendLine(out, c);
  return out;
}

std::string CName::GetAllContactEmailsForRole(int32_t mask) {
  std::string out;
  for (const tContactPerson& c : ContactsInOrder(*this, mask)) AppendEmail(out, c);
  return out;
}

// --- CPerson ---

CPerson::CPerson() : CRecord(kContactsFile) {}

void CPerson::Fetch(int16_t field, StringPtr text) {
  if (field == kRole) {
    // Only the text form differs; GetShort(kRole) still gives the mask itself.
    GetContactRoleName(GetShort(kRole), text);
    return;
  }
  CRecord::Fetch(field, text);
}

void CPerson::Load(const tContactPerson& contact) {
  // The struct has the layout of the record image, so it is copied as bytes; taking the smaller
  // size keeps the copy inside both.
  std::memcpy(ImageBuffer(), &contact,
              std::min<std::size_t>(sizeof contact, std::size_t(ImageSize())));
}

void GetContactRoleName(int32_t mask, StringPtr names) {
  names[0] = 0;
  const tDocSettings& settings = DocSettings();
  for (int bit = 0; bit < kContactRoleCount; ++bit) {
    // The cast drops the built-in request bits, which have no names. A mask of 5 lists the names
    // of roles 0 and 2.
    if ((uint16_t(mask) & (1u << bit)) == 0) continue;
    if (names[0] != 0) ConcatCtoPString(names, ", ");
    ConcatPStrings(names, settings.roleNames[bit]);
  }
}

std::string ContactForRole(CName& name, int32_t mask, const std::string* field) {
  if (field == nullptr) return name.GetAllContactEmailsForRole(mask);
  Str255 fieldName;
  StdToP(std::string_view(*field).substr(0, 31), fieldName);
  if (PToStd(fieldName) == "*") return name.GetAllContactFieldsForRoles(mask);
  int16_t number = FindFieldNum(kContactsFile, fieldName);
  // A text that names no Contacts field falls back to the e-mails and is not an error.
  if (number < 0) return name.GetAllContactEmailsForRole(mask);
  // Zeroed because FirstContact and SecondContact leave fields such as UserNum and UserText unset,
  // and the caller may ask for one of them.
  tContactPerson contact = {};
  name.GetContactForRole(mask, contact);
  // A temporary record bound to no selection turns the field number into text by the Contacts
  // schema. The text is in a local buffer before Dispose ends the record.
  auto* record = new CGenericRecord(kContactsFile);
  record->IRecord(nullptr);
  std::memcpy(record->ImageBuffer(), &contact,
              std::min<std::size_t>(sizeof contact, std::size_t(record->ImageSize())));
  Str255 text;
  record->TryFetch(number, text);
  record->Dispose();
  return PToStd(text);
}

// --- Debtor ageing ---

namespace {

constexpr int16_t kAgeingSession = 21;

// Invoices dated after the ageing date were current before it and stay so: their total
// goes back from D30Plus, where the move put it, into DCurrent.
void KeepCurrent(const std::string& code, double total) {
  // Less than half a cent is not worth an update. This also ends the first call from AgeDebtors,
  // made with no name and a total of 0.
  if (std::fabs(total) <= 0.005) return;
  Str255 p;
  StdToP(code, p);
  Records().UpdateName(p, [total](CName& name) {
    // With 40 in D30Plus and a total of 15, 25 stays there and 15 goes to DCurrent, so DBalance
    // ends unchanged.
    name.WDBal30(name.RDBal30() - total);
    name.WDCurrent(name.RDCurrent() + total);
  });
}

}  // namespace

// One abortable database transaction: a failure part way (a write refused, an exception)
// takes every debtor and invoice back to the cycle they were in, so none is aged twice
// or left behind by a second try.
bool AgeDebtors(tDate date) {
  RecordQueries& records = Records();
  std::vector<tAgeingInvoice> invoices;
  // The locks are taken before anything changes, so a refusal has nothing to undo. Without a date
  // there is no lock and the list stays empty.
  if (date != 0 && !records.LockInvoicesAfter(date, invoices)) return false;
  // The destructor frees the invoices on every way out, exceptions included. Being declared before
  // the transaction, the lock is destroyed after it, so the invoices stay held until the
  // transaction has ended.
  struct InvoiceLock {
    RecordQueries& records;
    bool held;
    ~InvoiceLock() {
      if (held) records.UnlockInvoices();
    }
  } lock{records, date != 0};

  tDocSettings& settings = DocSettings();
  const int16_t oldCycle = settings.agingCycle;
  // A refused write is counted and need not throw, so the count is compared again before the
  // commit.
  const uint32_t failuresBefore = gTableWriteFailures;
  StAbortableTransaction ageing(kAgeingSession);
  auto takeBack = [&] {
    ageing.Abort();
    // The cycle was changed in the settings object, so it is put back by hand beside the abort.
    settings.agingCycle = oldCycle;
  };
  try {
    // One operation: each record change is an entry of it, all stamped with its one time.
    StChangeRun run;
    GetSharedGlobals("aging", 1);
    // This must come before the invoice loop, because KeepCurrent takes its totals out of D30Plus,
    // where this move puts them.
    records.UpdateDebtors([](CName& name) { name.AgeOneCycle(); });
    Str255 when = {};
    if (date != 0) YMDDate(date, when);
    records.AuditLog(MakeFourCC("aged"), std::to_string(oldCycle), PToStd(when), std::string());
    // Advanced before the loop, which stamps the new cycle on the invoices that stay current.
    settings.agingCycle = int16_t(oldCycle + 1);

    std::string name;
    double total = 0;
    for (const tAgeingInvoice& invoice : invoices) {
      // A change of name settles the one before. For A 10, A 5 and B 7, A gets 15 when B is
      // reached, and B gets 7 after the loop.
      if (invoice.nameCode != name) {
        KeepCurrent(name, total);
        name = invoice.nameCode;
        total = 0;
      }
      // Only an invoice of the cycle just ended was in DCurrent and has moved to D30Plus; taking
      // out an older one would draw on the wrong bucket.
      if (invoice.aging != oldCycle) continue;
      total += invoice.outstanding;
      records.SetInvoiceAging(invoice.sequence, settings.agingCycle);
    }
    // The loop settles a name only when the next one starts, so the last is settled here.
    KeepCurrent(name, total);
    PutSharedGlobals(nullptr);
  } catch (...) {
    takeBack();
    throw;
  }
  if (gTableWriteFailures != failuresBefore) {
    takeBack();
    ConsoleOutput("[ERROR] Ageing not done: a name or an invoice could not be written");
    return false;
  }
  ageing.Commit();
  // Announced only after the commit, so nothing is told of changes that were taken back.
  records.FilesChanged({1001, kNameFile});
  return true;
}
