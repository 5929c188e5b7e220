// CTransaction: the header of every invoice, payment, receipt, journal, quote and order,
// a record of the Transaction table. Besides typed access to its fields it sets up new
// and duplicated transactions, decides which fields a user or a script may still change
// and whether the transaction may go, composes the texts that lists, forms and search
// show (name and description, mailing and delivery addresses, full text), and converts
// between the order-processing pop-up and its process modes.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

// Field numbers of the Transaction table.
enum : int16_t {
  kTransOurRef = 4,
  kTransTransDate = 5,
  kTransEnterDate = 6,
  kTransDueDate = 7,
  kTransPeriod = 8,
  kTransType = 9,
  kTransTheirRef = 10,
  kTransNameCode = 11,
  kTransFlag = 12,
  kTransDescription = 13,
  kTransGross = 14,
  kTransAnalysis = 15,
  kTransContra = 16,
  kTransToFrom = 17,
  kTransStatus = 18,
  kTransHold = 19,
  kTransDatePaid = 20,
  kTransAmtPaid = 21,
  kTransPayAmount = 23,
  kTransAging = 24,
  kTransTaxAmount = 25,
  kTransTaxCycle = 26,
  kTransRecurring = 27,
  kTransPrinted = 28,
  kTransFlags = 29,
  kTransTaxProcessed = 30,
  kTransSalesperson = 31,
  kTransColour = 32,
  kTransBankJNSeq = 33,
  kTransPaymentMethod = 34,
  kTransTimePosted = 35,
  kTransSecurityLevel = 36,
  kTransUser1 = 37,
  kTransUser2 = 38,
  kTransUser3 = 39,
  kTransPromptPaymentDate = 40,
  kTransPromptPaymentAmt = 41,
  kTransProdPriceCode = 42,
  kTransMailingAddress = 43,
  kTransDeliveryAddress = 44,
  kTransFreightCode = 45,
  kTransFreightAmount = 46,
  kTransFreightDetails = 47,
  kTransSpecialBank = 48,
  kTransSpecialBranch = 49,
  kTransSpecialAccount = 50,
  kTransCurrency = 51,
  kTransExchangeRate = 52,
  kTransEnteredBy = 53,
  kTransPostedBy = 54,
  kTransAmtWrittenOff = 55,
  kTransOrderTotal = 56,
  kTransOrderShipped = 57,
  kTransOrderDeposit = 58,
  kTransOriginatingOrderSeq = 59,
  kTransCurrencyTransferSeq = 60,
  kTransPromptPaymentTerms = 61,
  kTransPromptPaymentDisc = 62,
  kTransApprovedBy1 = 63,
  kTransApprovedBy2 = 64,
  kTransUserNum = 65,
  kTransUserText = 66,
  kTransUser4 = 67,
  kTransUser8 = 71,
  kTransTaggedText = 72,
  kTransEmailed = 73,
  kTransTransferred = 74,
};

// Bits of Flags; also constants of the expression language.
enum : int32_t {
  fTrans_Cancelled = 1,
  fTrans_Cancellation = 2,
  fTrans_WrittenOff = 4,
  fTrans_CreditorReimburse = 8,
  fTrans_DebtorReimburse = 16,
  fTrans_InvReceiptPrinted = 32,
  fTrans_WriteOffDummy = 64,
  fTrans_ContraDummy = 128,
  fTrans_JournalType = 1792,  // bits 8 to 10: the journal kind, 0 to 7
  fTrans_NotOnStatement = 2048,
  fTrans_BankingJournal = 4096,
  fTrans_IsJobInvoice = 8192,
  fTrans_ChangedAfterPosting = 16384,
  fTrans_PromptDiscountTaken = 32768,
  fTrans_FundsXfer = 65536,
  fTrans_IsDiscountCreditNote = 131072,
  fTrans_IsWriteoffCreditNote = 262144,
  fTrans_IsNewStyleSalesTax = 524288,
  fTrans_HasScan = 1048576,
  fTrans_HasOutstandingStockReceipts = 2097152,
  fTrans_PPDTermsLocked = 4194304,
  fTrans_IsDeposit = 8388608,
  fTrans_BankStatementImport = 16777216,
  fTrans_UpdateOrderLinesFn = 33554432,
};

using tJnType = int16_t;

class CTransaction : public CRecord {
 public:
  CTransaction();

  // The type a new transaction gets; 0 or "??" for none (a receipt).
  static uint16_t defaultNewType;

  void IRecord(CSelection* selection) override;
  void New() override;
  void Duplicate() override;
  void Write() override;
  void Fetch(int16_t field, StringPtr text) override;
  void Stash(int16_t field, ConstStringPtr text) override;
  bool TestMutability(int16_t field, StringPtr proposed) override;
  void ReplacedField(int16_t field) override;
  bool IsDeletable() override;
  int16_t RColour() override;
  std::string SearchableFullText(bool flag) override;
  // The fields, unless texts go on in the string space, which the stored record keys.
  tFullTextSource FullTextSource() const override;
  void AppendSearchableFullText(std::string& text, bool flag) override;
  // A period's or colour's name, an amount or the hold mark.
  bool FullTextMayComposeText(std::string_view text) override;

  // Texts are copied into the caller's buffer, which is returned.
  StringPtr ROurRef(StringPtr out) const;
  void WOurRef(ConstStringPtr ref);
  tDate RTransDate() const;
  void WTransDate(tDate date);
  tDate REnterDate() const;
  void WEnterDate(tDate date);
  tDate RDueDate() const;
  void WDueDate(tDate date);
  tDate RPromptDiscountDueDate() const;
  void WPromptDiscountDueDate(tDate date);
  int16_t RPeriod() const;
  void WPeriod(int16_t period);
  StringPtr RType(StringPtr out) const;
  void WType(ConstStringPtr type);  // at most three letters
  uint16_t RShortType() const;
  StringPtr RTheirRef(StringPtr out);
  void WTheirRef(ConstStringPtr ref);
  StringPtr RDebtorCreditor(StringPtr out) const;
  void WDebtorCreditor(ConstStringPtr code);
  StringPtr RFlag(StringPtr out) const;
  void WFlag(ConstStringPtr flag);
  StringPtr RDescription(StringPtr out) const;  // the first part
  bool HasDescription() const;
  void WDescription(ConstStringPtr text);  // the first part; the others emptied
  void RLongDescription(char* text, int16_t* length, size_t size);
  void WLongDescription(const char* text, int16_t length);
  double RGross() const;
  void WGross(double amount);
  double RPromptPaymentGross() const;
  void WPromptPaymentGross(double amount);
  StringPtr RAnalysis(StringPtr out) const;
  void WAnalysis(ConstStringPtr analysis);
  StringPtr RContra(StringPtr out) const;
  void WContra(ConstStringPtr account);
  StringPtr RToFor(StringPtr out) const;
  StringPtr RLongToFor(StringPtr out);
  void WToFor(ConstStringPtr text);
  void WLongToFor(ConstStringPtr text);
  StringPtr RStatus(StringPtr out) const;
  void WStatus(ConstStringPtr status);
  bool IsPosted() const;
  bool RHold() const;
  void WHold(bool hold);
  tDate RDatePaid() const;
  void WDatePaid(tDate date);
  double RAmtPaid() const;
  void WAmtPaid(double amount);
  double RPayAmount() const;
  void WPayAmount(double amount);
  int16_t RAging() const;
  void WAging(int16_t cycle);
  double RGSTAmount() const;
  void WGSTAmount(double amount);
  int16_t RGSTCycle() const;
  void WGSTCycle(int16_t cycle);
  bool RRecurring() const;
  void WRecurring(bool recurring);
  int16_t RPrinted() const;
  void WPrinted(int16_t count);  // 0 clears, anything else counts one more
  int16_t REmailed() const;
  void WEmailed(int16_t count);  // 0 clears, anything else counts one more (and printed)
  int32_t RFlags() const;
  void WFlags(int32_t flags);
  tJnType RJournalType() const;
  void WJournalType(tJnType kind);
  void WColour(int16_t colour);
  StringPtr RSalesPerson(StringPtr out) const;
  void WSalesPerson(ConstStringPtr code);
  StringPtr REnteredBy(StringPtr out) const;
  void WEnteredBy(ConstStringPtr initials);
  StringPtr RPostedBy(StringPtr out) const;
  void WPostedBy(ConstStringPtr initials);
  int16_t RPaymentMethod() const;
  void WPaymentMethod(int16_t method);
  char RPriceCode() const;  // 'A' when none
  void WPriceCode(char code);
  uint32_t RDateTimePosted() const;
  void WDateTimePosted(uint32_t stamp);
  StringPtr RSpecialMailing(StringPtr out);
  void WSpecialMailing(ConstStringPtr text);
  StringPtr RSpecialDelivery(StringPtr out);
  void WSpecialDelivery(ConstStringPtr text);
  StringPtr RUser1(StringPtr out);
  void WUser1(ConstStringPtr text);
  StringPtr RUser2(StringPtr out);
  void WUser2(ConstStringPtr text);
  StringPtr RUser3(StringPtr out);
  void WUser3(ConstStringPtr text);
  StringPtr RFreightCode(StringPtr out);
  void WFreightCode(ConstStringPtr code);
  StringPtr RFreightDetail(StringPtr out);
  void WFreightDetail(ConstStringPtr text);
  double RFreightAmount() const;
  void WFreightAmount(double amount);
  double ROrderTotal() const;
  void WOrderTotal(double amount);
  double ROrderShipped() const;
  double ROrderDeposit() const;
  void WOrderDeposit(double amount);
  void WAmtWrittenOff(double amount);
  StringPtr RCurrency(StringPtr out) const;
  void WCurrency(ConstStringPtr code);
  double RExchangeRate() const;
  void WExchangeRate(double rate);
  bool IsComplete() const;
  void SetComplete();
  // Detail line n's text kept in the previous format's string space; empty without one.
  void RDetailText(int16_t line, char* text, int32_t size);
  void WDetailText(int16_t line, const char* text);

  // Composed texts, at most 255 bytes.
  StringPtr RNameAndDesc(StringPtr out);
  StringPtr RMailingString(StringPtr out);
  StringPtr RDeliveryString(StringPtr out);

 private:
  void SetTypeLetter(int index, char letter);
  StringPtr FetchedText(int16_t field, StringPtr out) {
    Fetch(field, out);
    return out;
  }
};

// The company's name and delivery address from the document globals, one part a line.
void ConcatCompanyAddress(StringPtr out);

// The order-processing pop-up of sales orders, quotes and purchase orders: item (from 1)
// to process mode (0 for an item or type not listed) and back (a mode not listed for the
// type is an internal failure).
int16_t GetProcessModeFromMenuItem(uint16_t shortType, int16_t item);
int16_t GetMenuItemForProcessMode(uint16_t shortType, int16_t mode);
