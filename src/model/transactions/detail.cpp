// The detail line record: its fields, the account-department code kept with its
// department part, the net by transaction type, and the calculations transaction entry
// runs on a line.
//
// Money is stored in hundredths; "money-rounding" below is a store and read back, so a
// figure computed from a stored one sees what the document will hold.
#include "model/transactions/detail.h"

#include <cmath>
#include <cstring>

#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "model/ledgers/accounts.h"
#include "model/business/product.h"
#include "schema/schema.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transactiontypes.h"


namespace {

// Applies to both signs in CalcExtension, where a larger result is dropped to zero and not stored.
constexpr double kLargestExtension = 999999999.99;

// Purchase types keep their net in Debit and sale types in Credit. kJN is in neither group, so
// callers handle it separately.
bool IsPurchase(uint16_t type) {
  return type == kCI || type == kCP || type == kPO;
}

bool IsSale(uint16_t type) {
  return type == kCR || type == kDI || type == kQU || type == kSO;
}

double MoneyRound(double amount) {
  int48 stored{};
  Num2Fi48(amount, stored);
  double back = 0;
  Fi482Num(stored, back);
  return back;
}

// 1-based position of the first '-' in a P-string; 0 when none.
int FirstDash(ConstStringPtr code) {
  // Byte 0 of a P-string is its length, so the scan runs from 1 through code[0], and an empty
  // string gives 0.
  for (int i = 1; i <= code[0]; ++i)
    if (code[i] == '-') return i;
  return 0;
}

}  // namespace

CDetail::CDetail() : CRecord(kDetailFile) {}

void CDetail::IRecord(CSelection* boundTo) {
  CRecord::IRecord(boundTo);
  // Written directly, not through WAccount, so kDept is not touched. The lone '-' lets RDept read
  // an empty department from a new line instead of failing.
  SetShort(kFlags, int16_t(fDetail_no_stock_effect));
  static const unsigned char kDash[] = {1, '-'};
  SetText(kAccount, kDash);
}

void CDetail::Dispose() {
  delete savedDescription;
  savedDescription = nullptr;
  CRecord::Dispose();
}

CObject* CDetail::Copy() {
  auto* copy = static_cast<CDetail*>(CRecord::Copy());
  // Each line deletes its own saved string in Dispose. Sharing the pointer would delete it twice,
  // so the copy starts with none.
  copy->savedDescription = nullptr;
  return copy;
}

// Going through WAccount also refreshes kDept, which a plain store of the code would leave at the
// old department.
void CDetail::Stash(int16_t field, ConstStringPtr text) {
  if (field == kAccount)
    WAccount(text);
  else
    CRecord::Stash(field, text);
}

// --- The account-department code ---

void CDetail::RAccount(StringPtr account) const {
  ConstStringPtr code = TextAt(kAccount);
  int dash = FirstDash(code);
  account[0] = 0;
  // "4000-10" has its dash at 5, giving the 4 characters "4000". The account part is at most 7
  // characters; a missing dash, or one past position 8, gives an empty account.
  if (dash >= 1 && dash <= 8) {
    account[0] = uint8_t(dash - 1);
    std::memcpy(account + 1, code + 1, std::size_t(dash - 1));
  }
}

void CDetail::RDept(StringPtr dept) const {
  ConstStringPtr code = TextAt(kAccount);
  int dash = FirstDash(code);
  if (dash == 0) QS_FAIL("bad detail.acc");
  // For "4000-10" this is 7 - 5 = 2, the length of "10". A code ending in its first dash gives an
  // empty department.
  dept[0] = uint8_t(code[0] - dash);
  std::memcpy(dept + 1, code + dash + 1, dept[0]);
}

void CDetail::RAccDept(StringPtr code) const {
  GetText(kAccount, code);
  // "4000-" reads as "4000" and the "-" of a new line as empty, while "4000-10" is unchanged.
  if (code[0] > 0 && code[code[0]] == '-') --code[0];
}

void CDetail::WAccount(ConstStringPtr code) {
  // One character is held back for the dash. When the first dash lies beyond room, or is missing,
  // the first room characters contain none, so one is appended and the stored code still has its
  // separator.
  int room = FieldSchema(kAccount).length - 1;
  int dash = FirstDash(code);
  Str255 stored;
  if (dash >= 1 && dash <= room) {
    CopyPStringLL(code, stored, int16_t(room + 1));
  } else {
    CopyPStringLL(code, stored, int16_t(room));
    stored[++stored[0]] = '-';
  }
  SetText(kAccount, stored);
  Str255 dept;
  // The department is taken from the shortened code, so both fields agree on what was kept.
  ExtractDept(stored, dept);
  SetText(kDept, dept);
}

void CDetail::WDept(ConstStringPtr dept) {
  Str255 code;
  GetText(kAccount, code);
  int dash = FirstDash(code);
  if (dash == 0) {
    code[++code[0]] = '-';
  } else {
    // Shortening to the dash drops the old department but keeps the separator: "4000-10" becomes
    // "4000-", and department "20" then makes "4000-20".
    code[0] = uint8_t(dash);
  }
  ConcatPStrings(code, dept);
  SetText(kAccount, code);  // cut to the field
  Str255 cut;
  CopyPStringLL(dept, cut, FieldSchema(kDept).length);
  SetText(kDept, cut);
}

// --- Amounts by type ---

double CDetail::RNet(uint16_t shortType) const {
  if (IsPurchase(shortType)) return RDebit();
  if (IsSale(shortType)) return RCredit();
  // The side is lost here: a debit of 50 and a credit of 50 both read as 50. WNet accordingly
  // refuses kJN.
  if (shortType == kJN) return std::fabs(RDebit() - RCredit());
  QS_FAIL("bad net type");
}

void CDetail::WNet(double amount, uint16_t shortType) {
  if (IsPurchase(shortType))
    WDebit(amount);
  else if (IsSale(shortType))
    WCredit(amount);
  else
    QS_FAIL("bad net type");
}

void CDetail::SetFlags(uint16_t mask, uint16_t value) {
  // Work is done unsigned because fDetail_system occupies the sign bit of the stored short. Bits
  // of value outside mask are ignored: flags 6, mask 4 and value 0 leave 2.
  auto flags = uint16_t(GetShort(kFlags));
  SetShort(kFlags, int16_t((flags & ~mask) | (value & mask)));
}

void CDetail::SetMoreFlags(uint16_t mask, uint16_t value) {
  auto flags = uint16_t(GetShort(kMoreFlags));
  SetShort(kMoreFlags, int16_t((flags & ~mask) | (value & mask)));
}

bool CDetail::FullyShipped() const {
  // The tolerance absorbs small floating-point differences: with 10 ordered, 9.99996 counts as
  // shipped and 9.9999 does not.
  return RPrevShipQty() > ROrderQty() - 0.00005;
}

double CDetail::RReceivedAndNotInvoicedQty() const {
  return GetDouble(kNonInvRcvdNotInvoicedQty) + receivedQty;
}

void CDetail::WParentLinks(uint32_t parentSeq, int16_t line) {
  // SetField takes the address of the value. kSort must match the number under which the line's
  // text is stored, since GetGeneralDetailDescription uses it to find the overflow.
  auto seq = int32_t(parentSeq);
  SetField(kParentSeq, &seq);
  SetField(kSort, &line);
}

// --- Calculations ---

void CDetail::Reverse(uint16_t shortType) {
  // A journal line changes sides instead of sign, so debit 100 and credit 0 become debit 0 and
  // credit 100. The debit is held first because WDebit overwrites it.
  if (shortType == kJN) {
    double debit = RDebit();
    WDebit(RCredit());
    WCredit(debit);
  } else if (IsPurchase(shortType) || IsSale(shortType)) {
    WNet(-RNet(shortType), shortType);
    WTax(-RTax());
    WGross(-RGross());
  } else {
    // Unknown types leave before the quantity is negated, so the line stays wholly unchanged.
    return;
  }
  WStockQty(-RStockQty());
}

double CalcDiscount(uint16_t shortType, CProduct& product, double customerDiscount, char priceCode,
                    bool withoutLevelDiscount) {
  if (IsPurchase(shortType)) return 0;
  double discount = 0;
  switch (product.RDiscountMode()) {
    case 2: discount = customerDiscount; break;
    case 3: discount = product.RDiscount(); break;
    case 4: discount = customerDiscount + product.RDiscount(); break;
    default: break;
  }
  // Levels D to F rely on consecutive flag bits and price fields: 'E' shifts by 1 and reads
  // kSellPriceD + 1. With the flag set, that field holds a percentage, which replaces the mode's
  // discount instead of adding to it.
  if (priceCode >= 'D' && priceCode <= 'F') {
    int shift = priceCode - 'D';
    if (product.TestFlags(CProduct::kDiscountD << shift))
      discount = withoutLevelDiscount ? 0 : product.GetDouble(int16_t(CProduct::kSellPriceD + shift));
  }
  return discount;
}

void CDetail::CalcDiscount(uint16_t shortType, CProduct& product, double customerDiscount, char priceCode) {
  // The leading :: selects the free function, since the member of the same name hides it. The
  // product flags below are set or cleared on purchases too, so changing the product leaves no old
  // mark.
  WDiscount(::CalcDiscount(shortType, product, customerDiscount, priceCode, false));
  Str255 type;
  product.RType(type);
  char letter = type[0] > 0 ? char(type[1]) : 0;
  SetFlags(fDetail_is_time_prod, letter == 'T' ? fDetail_is_time_prod : 0);
  SetFlags(fDetail_is_freight_prod, letter == 'S' ? fDetail_is_freight_prod : 0);
}

void CDetail::CalcPricing(uint16_t shortType, CProduct& product, char priceCode, bool tieredAllowed,
                          double quantity) {
  Str255 unit;
  if (IsPurchase(shortType)) {
    // Purchases are extended from the cost price and sales from the stock price, so both are
    // filled here.
    WStockPrice(product.RBuyPrice());
    WCostPrice(product.RBuyPrice());
    product.RBuyUnit(unit);
    WStockUnit(unit);
    SetFlags(fDetail_uprice_inclusive, 0);
    return;
  }
  product.RSellUnit(unit);
  WStockUnit(unit);
  if (IsSale(shortType)) {
    bool inclusive = false;
    WStockPrice(product.RUnitPrice(priceCode, kPriceCharged, quantity, &inclusive, tieredAllowed));
    WCostPrice(product.RAverageValue());
    SetFlags(fDetail_uprice_inclusive, inclusive ? fDetail_uprice_inclusive : 0);
    return;
  }
  WStockPrice(product.RAverageValue());
  WCostPrice(product.RAverageValue());
}

void CDetail::CalcExtension(uint16_t shortType) {
  bool purchase = IsPurchase(shortType);
  // Quantity 3 at 20 with a 10 percent discount gives 0.9 * 3 * 20 = 54.
  double extension = DiscountFactor() * RStockQty() * (purchase ? RCostPrice() : RStockPrice());
  if (extension > kLargestExtension || extension < -kLargestExtension) {
    MySysBeep();
    MySysBeep();
    WNet(0, shortType);
    WGross(0);
    return;
  }
  // An inclusive price already contains tax, so the result is a gross. Either way the other amount
  // keeps its old value until a tax calculation follows.
  if (!purchase && TestFlags(fDetail_uprice_inclusive))
    WGross(extension);
  else
    WNet(extension, shortType);
}

void CDetail::CalcTaxFromGross(uint16_t shortType, tDate date) {
  // A gross of 110 at rate 0.1 gives net 100 and tax 10. The tax is taken from the net as stored,
  // so WNet must come first; any rounding of the net then falls into the tax.
  WNet(RGross() / (1 + Rate(date)), shortType);
  WTax(RGross() - RNet(shortType));
}

void CDetail::CalcOrderGross(uint16_t shortType, tDate date) {
  double rate = Rate(date);
  if (shortType == kPO) {
    double amount = DiscountFactor() * ROrderQty() * RCostPrice();
    orderGross = amount + DollarRound(rate * amount);
  } else if (!TestFlags(fDetail_uprice_inclusive)) {
    // The amount is rounded before the tax is worked from it, as ROrderLineTax does, so the
    // order's gross and tax rest on the same base.
    double amount = MoneyRound(DiscountFactor() * ROrderQty() * RStockPrice());
    orderGross = amount + MoneyRound(rate * amount);
  } else {
    orderGross = DiscountFactor() * ROrderQty() * RStockPrice();
  }
}

double CDetail::ROrderLineTax(uint16_t shortType, tDate date) const {
  double rate = Rate(date);
  if (shortType == kPO) return MoneyRound(rate * (DiscountFactor() * ROrderQty() * RCostPrice()));
  double amount = DiscountFactor() * ROrderQty() * RStockPrice();
  // Tax is extracted from an inclusive amount: 110 at rate 0.1 gives 110 - 100 = 10.
  if (TestFlags(fDetail_uprice_inclusive)) return MoneyRound(amount - amount / (1 + rate));
  return MoneyRound(rate * MoneyRound(amount));
}
