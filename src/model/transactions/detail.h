// Detail lines: the child records of a transaction, one per line (an account and
// department with its amounts and tax and, for a product, quantities and prices). Besides
// its fields a line knows where its net lies for the transaction's type, and carries the
// calculations transaction entry runs on it: pricing from a product, the discount, the
// extension, tax from the gross or the net, the order gross and tax, the reversal and the
// primary part of a combined tax.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/dates.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

class CProduct;
class CSubFile;
class CTransaction;

// Flag bits of a line (its Flags field); also constants of the expression language.
enum : uint16_t {
  fDetail_salesperson_dept = 1,
  fDetail_is_freight_prod = 2,
  fDetail_uprice_inclusive = 4,
  fDetail_tax_line = 8,
  fDetail_anomalous_tax = 16,
  fDetail_is_time_prod = 32,
  fDetail_discountable = 64,
  fDetail_foreign_currency = 256,
  fDetail_currency_balancing = 512,
  fDetail_contra_delta = 1024,
  fDetail_no_stock_effect = 2048,
  fDetail_bj_hold_line = 4096,
  fDetail_bj_bank_line = 8192,
  fDetail_stock_jn_line = 16384,
  fDetail_system = 32768,
};

// Set while a report is being generated: line descriptions then keep every line.
extern bool gGeneratingReport;


class CDetail : public CRecord {
 public:
  enum : int16_t {
    kParentSeq = 4,
    kSort = 5,
    kAccount = 6,
    kDept = 7,
    kPostedQty = 8,
    kTaxCode = 9,
    kGross = 10,
    kTax = 11,
    kDebit = 12,
    kCredit = 13,
    kDescription = 14,
    kStockQty = 15,
    kStockCode = 16,
    kCostPrice = 17,
    kUnitPrice = 18,
    kStatement = 19,
    kJobCode = 20,
    kSaleUnit = 21,
    kDiscount = 22,
    kFlags = 23,
    kOrderQty = 24,
    kBackorderQty = 25,
    kPrevShipQty = 26,
    kBaseCurrencyNet = 27,
    kSerialNumber = 28,
    kPeriod = 29,
    kTransactionType = 30,
    kSecurityLevel = 31,
    kStockLocation = 33,
    kOrderStatus = 34,
    kExpensedTax = 35,
    kDate = 36,
    kMoreFlags = 37,
    kNonInvRcvdNotInvoicedQty = 41,
  };

  CDetail();

  // A new line: Flags fDetail_no_stock_effect and Account "-".
  void IRecord(CSelection* selection) override;
  void Dispose() override;
  CObject* Copy() override;  // without the saved description
  // Account through WAccount, so that the '-' stays.
  void Stash(int16_t field, ConstStringPtr text) override;

  // "account-dept": the account part when the first '-' is among the first 8 characters.
  void RAccount(StringPtr account) const;
  // After the first '-'; a code without one is a failure of the caller.
  void RDept(StringPtr dept) const;
  void RConcatKey(StringPtr code) const { GetText(kAccount, code); }
  // Without a trailing '-'.
  void RAccDept(StringPtr code) const;
  void WAccount(ConstStringPtr code);
  void WDept(ConstStringPtr dept);
  void RTaxRate(StringPtr code) const { GetText(kTaxCode, code); }
  void WTaxRate(ConstStringPtr code) { SetText(kTaxCode, code); }
  // The first part of the long description; writing leaves the other parts.
  void RDescription(StringPtr text) const { GetText(kDescription, text); }
  void WDescription(ConstStringPtr text) { SetText(kDescription, text); }

  double RGross() const { return GetMoney(kGross); }
  void WGross(double amount) { SetMoney(kGross, amount); }
  double RTax() const { return GetMoney(kTax); }
  void WTax(double amount) { SetMoney(kTax, amount); }
  double RDebit() const { return GetMoney(kDebit); }
  void WDebit(double amount) { SetMoney(kDebit, amount); }
  double RCredit() const { return GetMoney(kCredit); }
  void WCredit(double amount) { SetMoney(kCredit, amount); }
  double RExpensedTax() const { return GetMoney(kExpensedTax); }
  void WExpensedTax(double amount) { SetMoney(kExpensedTax, amount); }
  double RBaseCurrencyNet() const { return GetMoney(kBaseCurrencyNet); }
  void WBaseCurrencyNet(double amount) { SetMoney(kBaseCurrencyNet, amount); }
  // Debit for CI, CP and PO; Credit for CR, DI, QU and SO; reading a JN gives the size of
  // Debit less Credit. Any other type, and writing a JN, is a failure of the caller.
  double RNet(uint16_t shortType) const;
  void WNet(double amount, uint16_t shortType);

  double RStockQty() const { return GetDouble(kStockQty); }
  void WStockQty(double quantity) { SetDouble(kStockQty, quantity); }
  double ROrderQty() const { return GetDouble(kOrderQty); }
  void WOrderQty(double quantity) { SetDouble(kOrderQty, quantity); }
  double RBOQty() const { return GetDouble(kBackorderQty); }
  void WBOQty(double quantity) { SetDouble(kBackorderQty, quantity); }
  double RPrevShipQty() const { return GetDouble(kPrevShipQty); }
  void WPrevShipQty(double quantity) { SetDouble(kPrevShipQty, quantity); }
  double RCostPrice() const { return GetDouble(kCostPrice); }
  void WCostPrice(double price) { SetDouble(kCostPrice, price); }
  double RStockPrice() const { return GetDouble(kUnitPrice); }
  void WStockPrice(double price) { SetDouble(kUnitPrice, price); }
  double RDiscount() const { return GetDouble(kDiscount); }
  void WDiscount(double percent) { SetDouble(kDiscount, percent); }
  void WPostingQty(double quantity) { SetDouble(kPostedQty, quantity); }

  void RStockCode(StringPtr code) const { GetText(kStockCode, code); }
  void WStockCode(ConstStringPtr code) { SetText(kStockCode, code); }
  void RStockUnit(StringPtr unit) const { GetText(kSaleUnit, unit); }
  void WStockUnit(ConstStringPtr unit) { SetText(kSaleUnit, unit); }
  void RJobCode(StringPtr code) const { GetText(kJobCode, code); }
  void WJobCode(ConstStringPtr code) { SetText(kJobCode, code); }
  void RSerial(StringPtr serial) const { GetText(kSerialNumber, serial); }
  void WSerial(ConstStringPtr serial) { SetText(kSerialNumber, serial); }
  void RLocation(StringPtr location) const { GetText(kStockLocation, location); }
  void WLocation(ConstStringPtr location) { SetText(kStockLocation, location); }

  int16_t RPeriod() const { return GetShort(kPeriod); }
  void WPeriod(int16_t period) { SetShort(kPeriod, period); }
  uint16_t RType() const { return GetTwoLetter(kTransactionType); }
  void WType(uint16_t shortType) { SetTwoLetter(kTransactionType, shortType); }
  tDate RDate() const { return GetDate(kDate); }
  void WDate(tDate date) { SetDate(kDate, date); }
  int32_t RReconSeq() const { return GetLong(kStatement); }
  void WReconSeq(int32_t statement) { SetLong(kStatement, statement); }

  uint16_t TestFlags(uint16_t mask) const { return uint16_t(GetShort(kFlags)) & mask; }
  void SetFlags(uint16_t mask, uint16_t value);
  uint16_t TestMoreFlags(uint16_t mask) const { return uint16_t(GetShort(kMoreFlags)) & mask; }
  void SetMoreFlags(uint16_t mask, uint16_t value);

  // Shipped at least what was ordered, to 5 places.
  bool FullyShipped() const;
  // The stored quantity received and not invoiced plus what this object was assigned.
  double RReceivedAndNotInvoicedQty() const;
  void SetReceivedQty(double quantity) { receivedQty = quantity; }
  void WParentLinks(uint32_t parentSeq, int16_t line);

  // Calculations of transaction entry. shortType is the line's transaction's two-letter
  // type; rates are those of the line's tax code at the date.
  void Reverse(uint16_t shortType);
  void CalcDiscount(uint16_t shortType, CProduct& product, double customerDiscount, char priceCode);
  void CalcPricing(uint16_t shortType, CProduct& product, char priceCode, bool tieredAllowed,
                   double quantity);
  void CalcExtension(uint16_t shortType);
  void CalcTaxFromGross(uint16_t shortType, tDate date);
  void CalcTaxFromNet(uint16_t shortType, tDate date, const CTransaction* transaction,
                      double promptDiscount);
  void CalcOrderGross(uint16_t shortType, tDate date);
  double ROrderGross() const { return orderGross; }
  double ROrderLineTax(uint16_t shortType, tDate date) const;
  // The part of Tax that belongs to the primary tax of a combined code.
  double RTax1(uint16_t shortType, tDate date, bool force) const;

  // Keeps line n's description aside while the lines are rebuilt, and stores it back as
  // line n's (which may by then be another line).
  void SaveLongTextStandalone(CTransaction& transaction, CSubFile& lines, int16_t n);
  void RestoreLongTextStandalone(CTransaction& transaction, CSubFile& lines, int16_t n);

 private:
  double Rate(tDate date) const;
  double DiscountFactor() const { return 1 - RDiscount() / 100; }

  double orderGross = 0;
  double receivedQty = 0;
  std::string* savedDescription = nullptr;  // made on demand while lines are rebuilt
};

// The discount of a line of the product at the price code: none on purchases; by the
// product's discount mode the customer's, the product's or both; a discount level D to F
// gives its own percentage (or none with withoutLevelDiscount).
double CalcDiscount(uint16_t shortType, CProduct& product, double customerDiscount, char priceCode,
                    bool withoutLevelDiscount);

// Line n (from 1) of the transaction's lines: its whole description stored, and read back
// into a buffer of size bytes (NUL-terminated when there is room) with its length; 0 for
// a line that does not exist.
void StoreDetailDescription(CTransaction& transaction, CSubFile& lines, int16_t n, const char* text,
                            int32_t length);
int32_t RetrieveDetailDescription(CTransaction& transaction, CSubFile& lines, int16_t n, char* buffer,
                                  int32_t size);
// One line of at most 255 bytes describing the line for lists and reports, with the
// transaction's name in front when asked.
void GetGeneralDetailDescription(CTransaction& transaction, CDetail& line, StringPtr out, bool withName);
