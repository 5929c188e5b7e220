// Names (customers and suppliers) and their further contacts: the Name record with its
// addresses, two built-in contacts, terms and the debtor and creditor balances kept on it
// (the debtor balance split into current, 30, 60 and 90-day buckets); the Contacts record;
// the look-ups of contacts by role; and debtor ageing, which moves every customer's
// buckets on by one cycle.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

// One contact as callers receive it: the Contacts record image from ParentSeq on.
#pragma pack(push, 2)
struct tContactPerson {
  int32_t ParentSeq;
  int16_t Order;
  int16_t Role;
  unsigned char Contact[40];
  unsigned char Position[40];
  unsigned char Salutation[40];
  unsigned char DDI[20];
  unsigned char Email[140];
  unsigned char Mobile[20];
  unsigned char AfterHours[20];
  unsigned char Memo[256];
  double UserNum;
  unsigned char UserText[256];
  unsigned char TaggedText[256];
};
#pragma pack(pop)
static_assert(offsetof(tContactPerson, Contact) == 8);
static_assert(offsetof(tContactPerson, UserNum) == 584);
static_assert(sizeof(tContactPerson) == 1104);

// Request bits beyond the 16 roles: the first or the second built-in contact, whatever
// its roles.
inline constexpr int32_t kFirstBuiltInContact = 0x10000;
inline constexpr int32_t kSecondBuiltInContact = 0x20000;

class CName : public CRecord {
 public:
  enum : int16_t {
    kCode = 4,
    kName = 5,
    kContact = 6,
    kPosition = 7,
    kAddress1 = 8,
    kDelivery1 = 12,
    kPhone = 16,
    kFax = 17,
    kCategory1 = 18,
    kCustomerType = 22,
    kD90Plus = 23,
    kD60Plus = 24,
    kD30Plus = 25,
    kDCurrent = 26,
    kCCurrent = 27,
    kDebtorTerms = 28,
    kCreditorTerms = 29,
    kBank = 30,
    kAccountName = 31,
    kBankBranch = 32,
    kTheirRef = 33,
    kHold = 34,
    kRecAccount = 35,
    kPayAccount = 36,
    kKind = 37,
    kCreditLimit = 38,
    kDiscount = 39,
    kComment = 40,
    kSupplierType = 41,
    kColour = 42,
    kTaxCode = 44,
    kPostCode = 46,
    kState = 47,
    kBankAccountNumber = 48,
    kCurrency = 49,
    kPaymentMethod = 50,
    kDBalance = 51,
    kDDI = 52,
    kEmail = 53,
    kMobile = 54,
    kAfterHours = 55,
    kContact2 = 56,
    kPosition2 = 57,
    kDDI2 = 58,
    kEmail2 = 59,
    kMobile2 = 60,
    kAfterHours2 = 61,
    kWebURL = 62,
    kProductPricing = 63,
    kDateOfLastSale = 64,
    kSplitAcct1 = 65,
    kSplitAcct2 = 66,
    kSplitPercent = 67,
    kUserNum = 69,
    kUserText = 70,
    kCustPromptTerms = 71,
    kCustPromptDiscount = 72,
    kSuppPromptTerms = 73,
    kSuppPromptDiscount = 74,
    kCreditCardNum = 76,
    kCreditCardExpiry = 77,
    kCreditCardName = 78,
    kTaxNumber = 79,
    kCustom1 = 80,
    kDeliveryPostcode = 84,
    kDeliveryState = 85,
    kAddressCountry = 86,
    kDeliveryCountry = 87,
    kReceiptMethod = 88,
    kFlags = 91,
    kSalutation = 92,
    kSalutation2 = 93,
    kMemo = 94,
    kMemo2 = 95,
    kRole = 96,
    kRole2 = 97,
    kEInvoicingID = 103,
  };
  // Kind: a template name, an ordinary name, a name made from a template.
  enum : int16_t { kSundryMaster = 0, kOrdinary = 1, kClone = 2 };
  // CustomerType and SupplierType of a name with a posted balance.
  static constexpr int16_t kHasBalance = 2;

  CName();

  void IRecord(CSelection* selection) override;
  // Types from the document's defaults, its debtor terms, creditor terms the 20th of
  // the following month, price code A, an ordinary name.
  void New() override;
  void Stash(int16_t field, ConstStringPtr text) override;
  bool TestMutability(int16_t field, StringPtr proposed) override;
  bool IsDeletable() override;
  bool IsBusy() override;
  int16_t RColour() override;

  // Texts; a stored text is cut to the field (or to the width named).
  void RCode(StringPtr code) const { GetText(kCode, code); }
  void WCode(ConstStringPtr code) { PutCut(kCode, code, 11); }
  void RName(StringPtr text);
  void WName(ConstStringPtr text);
  void RContact(StringPtr text) const { GetText(kContact, text); }
  void WContact(ConstStringPtr text) { PutCut(kContact, text, 39); }
  void RPosition(StringPtr text) const { GetText(kPosition, text); }
  void WPosition(ConstStringPtr text) { PutCut(kPosition, text, 39); }
  void RContact2(StringPtr text) { RLong(kContact2, text, 39); }
  void WContact2(ConstStringPtr text) { WLong(kContact2, text, 39); }
  void REmail(StringPtr text) { RLong(kEmail, text, 139); }
  void WEmail(ConstStringPtr text) { WLong(kEmail, text, 139); }
  void REmail2(StringPtr text) { RLong(kEmail2, text, 139); }
  void WEmail2(ConstStringPtr text) { WLong(kEmail2, text, 139); }
  void RPosition2(StringPtr text) { Fetch(kPosition2, text); }
  void WPosition2(ConstStringPtr text) { Stash(kPosition2, text); }
  void RDDI(StringPtr text) { Fetch(kDDI, text); }
  void WDDI(ConstStringPtr text) { Stash(kDDI, text); }
  void RDDI2(StringPtr text) { Fetch(kDDI2, text); }
  void WDDI2(ConstStringPtr text) { Stash(kDDI2, text); }
  void RMobile(StringPtr text) { Fetch(kMobile, text); }
  void WMobile(ConstStringPtr text) { Stash(kMobile, text); }
  void RMobile2(StringPtr text) { Fetch(kMobile2, text); }
  void WMobile2(ConstStringPtr text) { Stash(kMobile2, text); }
  void RAfterHours(StringPtr text) { Fetch(kAfterHours, text); }
  void WAfterHours(ConstStringPtr text) { Stash(kAfterHours, text); }
  void RAfterHours2(StringPtr text) { Fetch(kAfterHours2, text); }
  void WAfterHours2(ConstStringPtr text) { Stash(kAfterHours2, text); }
  void RWebURL(StringPtr text) { Fetch(kWebURL, text); }
  void WWebURL(ConstStringPtr text) { Stash(kWebURL, text); }
  // n 1 to 4: the address lines; 5: the country. Other n: nothing.
  void RAddress(int16_t n, StringPtr text);
  void WAddress(int16_t n, ConstStringPtr text);
  void RDelivery(int16_t n, StringPtr text);
  void WDelivery(int16_t n, ConstStringPtr text);
  void RState(StringPtr text) const { GetText(kState, text); }
  void WState(ConstStringPtr text) { PutCut(kState, text, 3); }
  void RDeliveryState(StringPtr text) const { GetText(kDeliveryState, text); }
  void WDeliveryState(ConstStringPtr text) { PutCut(kDeliveryState, text, 3); }
  void RPostCode(StringPtr text) const { GetText(kPostCode, text); }
  void WPostCode(ConstStringPtr text) { PutCut(kPostCode, text, 11); }
  void RDeliveryPostCode(StringPtr text) const { GetText(kDeliveryPostcode, text); }
  void WDeliveryPostCode(ConstStringPtr text) { PutCut(kDeliveryPostcode, text, 11); }
  void RPhone(StringPtr text) const { GetText(kPhone, text); }
  void WPhone(ConstStringPtr text) { PutCut(kPhone, text, 19); }
  void RFax(StringPtr text) const { GetText(kFax, text); }
  void WFax(ConstStringPtr text) { PutCut(kFax, text, 19); }
  void RCategory(int16_t n, StringPtr text) const;
  void WCategory(int16_t n, ConstStringPtr text);
  // n 1 to 4: Custom1 to Custom4; 5 to 8: Custom5 to Custom8 (fields n + 93); other n:
  // nothing.
  void RUser(int16_t n, StringPtr text);
  void WUser(int16_t n, ConstStringPtr text);
  void RAccRec(StringPtr code) const { GetText(kRecAccount, code); }
  void WAccRec(ConstStringPtr code) { PutCut(kRecAccount, code, 7); }
  void RAccPay(StringPtr code) const { GetText(kPayAccount, code); }
  void WAccPay(ConstStringPtr code) { PutCut(kPayAccount, code, 7); }
  void RABN(StringPtr text) const { GetText(kTaxNumber, text); }
  void WABN(ConstStringPtr text) { PutCut(kTaxNumber, text, 19); }
  void RBank(StringPtr text) const { GetText(kBank, text); }
  void WBank(ConstStringPtr text) { PutCut(kBank, text, 7); }
  void RBranch(StringPtr text) const { GetText(kBankBranch, text); }
  void WBranch(ConstStringPtr text) { PutCut(kBankBranch, text, 21); }
  void RBankAccountName(StringPtr text) { RLong(kAccountName, text, 63); }
  void WBankAccountName(ConstStringPtr text) { WLong(kAccountName, text, 63); }
  void RBankAccountNumber(StringPtr text) const { GetText(kBankAccountNumber, text); }
  void WBankAccountNumber(ConstStringPtr text) { PutCut(kBankAccountNumber, text, 23); }
  void RTheirRef(StringPtr text) const { GetText(kTheirRef, text); }
  void WTheirRef(ConstStringPtr text) { PutCut(kTheirRef, text, 15); }
  void RTaxCode(StringPtr text) const { GetText(kTaxCode, text); }
  void WTaxCode(ConstStringPtr text) { PutCut(kTaxCode, text, 5); }
  void RCurrency(StringPtr text) const { GetText(kCurrency, text); }
  void WCurrency(ConstStringPtr text) { PutCut(kCurrency, text, 3); }
  void RSplitAcct1(StringPtr text) const { GetText(kSplitAcct1, text); }
  void WSplitAcct1(ConstStringPtr text) { PutCut(kSplitAcct1, text, 13); }
  void RSplitAcct2(StringPtr text) const { GetText(kSplitAcct2, text); }
  void WSplitAcct2(ConstStringPtr text) { PutCut(kSplitAcct2, text, 13); }
  void RUserText(StringPtr text) const { GetText(kUserText, text); }
  void WUserText(ConstStringPtr text) { PutCut(kUserText, text, 255); }
  void REInvoiceID(StringPtr text) const { GetText(kEInvoicingID, text); }
  void WEInvoiceID(ConstStringPtr text) { PutCut(kEInvoicingID, text, 31); }
  // The Comment as a C text of at most 1,023 bytes.
  void RLongComment(char* text, int16_t* length, std::size_t size) {
    RLongField(kComment, text, length, size);
  }
  void WLongComment(const char* text, int16_t length);

  // Numbers.
  int16_t RCustType() const { return GetShort(kCustomerType); }
  void WCustType(int16_t type) { SetShort(kCustomerType, type); }
  int16_t RSuppType() const { return GetShort(kSupplierType); }
  void WSuppType(int16_t type) { SetShort(kSupplierType, type); }
  bool RHold() const { return GetBool(kHold); }
  void WHold(bool hold) { SetBool(kHold, hold); }
  int16_t RKind() const { return GetShort(kKind); }
  void WKind(int16_t kind) { SetShort(kKind, kind); }
  bool RSundryMaster() const { return RKind() == kSundryMaster; }
  bool RClone() const { return RKind() == kClone; }
  int16_t RDebtorTerms() const { return GetShort(kDebtorTerms); }
  void WDebtorTerms(int16_t terms) { SetShort(kDebtorTerms, terms); }
  int16_t RCreditorTerms() const { return GetShort(kCreditorTerms); }
  void WCreditorTerms(int16_t terms) { SetShort(kCreditorTerms, terms); }
  int16_t RPromptReceiptTerms() const { return GetShort(kCustPromptTerms); }
  void WPromptReceiptTerms(int16_t terms) { SetShort(kCustPromptTerms, terms); }
  int16_t RPromptPaymentTerms() const { return GetShort(kSuppPromptTerms); }
  void WPromptPaymentTerms(int16_t terms) { SetShort(kSuppPromptTerms, terms); }
  float RPromptReceiptDiscount() const { return GetFloat(kCustPromptDiscount); }
  void WPromptReceiptDiscount(float rate) { SetFloat(kCustPromptDiscount, rate); }
  float RPromptPaymentDiscount() const { return GetFloat(kSuppPromptDiscount); }
  void WPromptPaymentDiscount(float rate) { SetFloat(kSuppPromptDiscount, rate); }
  double RDiscount() const { return GetMoney(kDiscount); }
  void WDiscount(double amount) { SetMoney(kDiscount, amount); }
  double RSplitPercent() const { return GetDouble(kSplitPercent); }
  void WSplitPercent(double percent) { SetDouble(kSplitPercent, percent); }
  double RUserNum() const { return GetDouble(kUserNum); }
  void WUserNum(double value) { SetDouble(kUserNum, value); }
  tDate RDateOfLastSale() const { return GetDate(kDateOfLastSale); }
  void WDateOfLastSale(tDate date) { SetDate(kDateOfLastSale, date); }
  void WColour(int16_t colour) { SetShort(kColour, colour); }
  double RCreditLimit() const { return GetLong(kCreditLimit); }
  void WCreditLimit(double limit);  // truncated toward zero
  // ProductPricing's letter, "A" when empty; the setter stores A for anything but A-F.
  void RPriceCode(StringPtr letter) const;
  void WPriceCode(unsigned char letter);
  // Bank details for a payment kind; kind 4 (card) gives the card's number, expiry and
  // name in accountName, bank and branch.
  void RBankDetails(int16_t kind, StringPtr bank, StringPtr branch, StringPtr accountName);
  // The name and address as lines joined by returns.
  void RMailingString(StringPtr out);
  void RDeliveryString(StringPtr out);
  bool TestFlags(int16_t mask) const { return (GetShort(kFlags) & mask) != 0; }
  void SetFlags(int16_t mask, int16_t value);

  // Balances. DBalance is always the sum of the four debtor buckets.
  double RCCurrent() const { return GetMoney(kCCurrent); }
  void WCCurrent(double amount) { SetMoney(kCCurrent, amount); }
  double RDBal90() const { return GetMoney(kD90Plus); }
  double RDBal60() const { return GetMoney(kD60Plus); }
  double RDBal30() const { return GetMoney(kD30Plus); }
  double RDCurrent() const { return GetMoney(kDCurrent); }
  double RDTotalBal() const { return GetMoney(kDBalance); }
  void WDBal90(double amount) { SetBucket(kD90Plus, amount); }
  void WDBal60(double amount) { SetBucket(kD60Plus, amount); }
  void WDBal30(double amount) { SetBucket(kD30Plus, amount); }
  void WDCurrent(double amount) { SetBucket(kDCurrent, amount); }
  // A debtor amount posted in ageing cycle `cycle` goes to the bucket of its age.
  void AdjustDebtor(double amount, int16_t cycle);
  void AdjustCreditor(double amount);
  // Moves the buckets on one ageing cycle.
  void AgeOneCycle();
  // Replaces Code by a code no name has yet, made with the present code as its prefix.
  void SetSundryNumber();

  // Contacts by role mask (see tContactPerson and the request bits above).
  bool GetContactForRole(int32_t mask, tContactPerson& out);
  std::string GetAllContactFieldsForRoles(int32_t mask);
  std::string GetAllContactEmailsForRole(int32_t mask);
  // The built-in contacts in the contact layout; the other fields are left alone.
  void FirstContact(tContactPerson& out);
  void SecondContact(tContactPerson& out);
  // Whether a built-in contact answers a request of the mask.
  bool FirstQualifies(int32_t mask) const;
  bool SecondQualifies(int32_t mask) const;

 private:
  void PutCut(int16_t field, ConstStringPtr text, int16_t most);
  void RLong(int16_t field, StringPtr text, int16_t most);
  void WLong(int16_t field, ConstStringPtr text, int16_t most);
  void SetBucket(int16_t field, double amount);
  void SumBuckets();
};

class CPerson : public CRecord {
 public:
  enum : int16_t {
    kParentSeq = 4,
    kOrder = 5,
    kRole = 6,
    kContact = 7,
    kPosition = 8,
    kSalutation = 9,
    kDDI = 10,
    kEmail = 11,
    kMobile = 12,
    kAfterHours = 13,
    kMemo = 14,
  };

  CPerson();
  // The Role as the names of its roles joined by ", ".
  void Fetch(int16_t field, StringPtr text) override;
  // The contact's fields into the image.
  void Load(const tContactPerson& contact);
};

// The document's names of the roles in a mask, joined by ", ".
void GetContactRoleName(int32_t mask, StringPtr names);

// The result of the expression method that asks a name record for a contact: with no
// field, the e-mails of the contacts of the mask; "*", every field of them; the name of a
// Contacts field, that field of the first contact found (empty when none); any other
// text, the e-mails. The field text is cut to 31 characters.
std::string ContactForRole(CName& name, int32_t mask, const std::string* field);

// Ages every debtor one cycle. With a date, the unpaid invoices dated after it stay
// current. False, changing nothing, when those invoices are locked by another user.
bool AgeDebtors(tDate date);
