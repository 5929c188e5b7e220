// Currencies over a document in memory whose base currency is NZD: rates by period,
// conversions, a zero rate refused without ending the program, relative equality,
// linked and preferred accounts, the off-ledger record's own operations and the three
// ways of showing an amount with its currency.
#include "model/ledgers/currency.h"

#include <gtest/gtest.h>

#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/moneytext.h"
#include "foundation/text/numformat.h"
#include "model/document/docglobals.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periods.h"
#include "memorydocument.h"
#include "platform/alert.h"
#include "platform/locale.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

using qs_test::MakeDetached;
using qs_test::MemoryDocument;
using qs_test::P;

namespace currency_test {
namespace {

// CP and CR choose which preferred bank account is read or set, while BK and CA fill in the
// account rows of the fixture.
constexpr uint16_t kCP = TwoLetterCode("CP");
constexpr uint16_t kCR = TwoLetterCode("CR");
constexpr uint16_t kBK = TwoLetterCode("BK");
constexpr uint16_t kCA = TwoLetterCode("CA");

// The current period 903 ended long ago, so today falls in it. EUR's rate is 0.65 now
// and was 0.6 + slot / 1000 before; USD has two records by mistake.
class Currencies : public testing::Test {
 protected:
  // Every test starts from the same periods, rates and accounts, so a test may change a rate or a
  // global without restoring it.
  void SetUp() override {
    globals = {};
    StdToP("NZD", globals.baseCurrency);
    globals.multiCurrencyEnabled = true;
    gDocGlobals = &globals;
    tPerData& d = globals.periods;
    d.PeriodsPerYear = 12;
    d.CurrentPeriod = 903;
    d.OpenCount = 3;
    // Slot 91 belongs to the current period 903, slot 90 to 902 and slot 89 to 901. The rates use
    // the same slots, so going back from 903 the oldest one, slot 0, is period 108.
    d.EndDates[89] = MakeDate(31, 1, 2020);
    d.EndDates[90] = MakeDate(29, 2, 2020);
    d.EndDates[91] = MakeDate(31, 3, 2020);
    gPeriods.IPeriods(&d);
    // The alerts are kept in one shared object, and tests that count them need to start from none.
    platform::HeadlessAlerts::Instance().Reset();

    eur = &doc.AddCurrency("EUR");
    // Each slot gets a different rate, so a lookup that is off by one period shows up: slot 90
    // holds 0.69 and slot 89 holds 0.689. Slot 91 would hold 0.691 and is set to 0.65 just below.
    for (int16_t slot = 0; slot < kBalanceSlots; ++slot) eur->SetSlotValue(slot, 0.6 + slot / 1000.0);
    eur->SetSlotValue(91, 0.65);
    doc.AddCurrency("USD").SetSlotValue(91, 0.7);
    doc.AddCurrency("USD").SetSlotValue(91, 0.71);
    // The order matters: 1100 comes before 1200, and the first bank account in EUR is the fallback
    // when none is preferred. Account 2000 is in USD but has no system type, so it is not a bank
    // account.
    doc.accounts = {{"1100", kCA, "", "EUR", kBK},
                    {"1200", kCA, "", "EUR", kBK},
                    {"2000", kCA, "", "USD", 0}};
  }
  // The globals belong to the fixture and go away with it, so the shared pointers are cleared
  // first.
  void TearDown() override {
    gDocGlobals = nullptr;
    gPeriods.IPeriods(nullptr);
  }

  tDocGlobals globals;
  MemoryDocument doc;
  // Points at the record held by the document, so a rate written through it is the one the next
  // lookup finds.
  COffLedger* eur;
};

}  // namespace

// A foreign currency is good only with exactly one record, which rules out USD with two and GBP
// with none. The empty code and the base code are not foreign, yet both count as good currencies.
// Letter case does not matter in either check.
TEST_F(Currencies, KnownCodes) {
  EXPECT_TRUE(IsGoodForeignCurrency(P("EUR")));
  EXPECT_TRUE(IsGoodForeignCurrency(P("eur")));
  EXPECT_FALSE(IsGoodForeignCurrency(P("USD")));  // two records
  EXPECT_FALSE(IsGoodForeignCurrency(P("GBP")));
  EXPECT_FALSE(IsGoodForeignCurrency(P("")));
  EXPECT_FALSE(IsGoodForeignCurrency(P("NZD")));
  EXPECT_TRUE(IsGoodCurrency(P("")));
  EXPECT_TRUE(IsGoodCurrency(P("nzd")));
  EXPECT_TRUE(IsGoodCurrency(P("EUR")));
  EXPECT_FALSE(IsGoodCurrency(P("USD")));
  EXPECT_FALSE(IsGoodCurrency(P("GBP")));
}

TEST_F(Currencies, RatesByPeriod) {
  struct Case {
    const char* code;
    tPeriod p;
    double rate;
  };
  // Period 0 stands for the current one. For 902 the rate is 0.6 + 90 / 1000 = 0.69, and 108
  // reaches slot 0. A code without exactly one record gives 1.0 with no error, the same as the
  // base currency, so callers that care must check the code first.
  const Case cases[] = {
      {"EUR", 903, 0.65}, {"EUR", 0, 0.65},  {"EUR", 902, 0.69}, {"EUR", 108, 0.6},
      {"eur", 901, 0.689}, {"", 903, 1.0},   {"NZD", 903, 1.0},   {"nzd", 901, 1.0},
      {"USD", 903, 1.0},  {"GBP", 903, 1.0},
  };
  for (const Case& c : cases)
    EXPECT_DOUBLE_EQ(GetCurrencyRateForPeriod(P(c.code), c.p), c.rate) << c.code << " " << c.p;
  // A period after the current one is a failure of the caller and arrives as FailCalled, not as
  // the Exception thrown for a zero rate.
  EXPECT_THROW(GetCurrencyRateForPeriod(P("EUR"), 904), qs_test::FailCalled);
}

TEST_F(Currencies, ConversionsUseTheRateOfThePeriodHoldingToday) {
  // The conversions below take no period, so they rest on today falling in 903. This check makes a
  // wrong period visible before the amounts are looked at.
  EXPECT_EQ(gPeriods.CurrentPeriodByDate(), 903);
  // A rate is the foreign amount for one unit of base currency, so going to base divides, 65 /
  // 0.65 = 100, and coming from base multiplies.
  EXPECT_DOUBLE_EQ(ToBaseCurrency(65.00, P("EUR")), 100.00);
  EXPECT_DOUBLE_EQ(FromBaseCurrency(100.00, P("EUR")), 65.00);
  EXPECT_DOUBLE_EQ(ToBaseCurrency(65.00, P("")), 65.00);
  EXPECT_DOUBLE_EQ(FromBaseCurrency(65.00, P("NZD")), 65.00);
  EXPECT_DOUBLE_EQ(ToBaseCurrency(65.00, P("USD")), 65.00);
}

TEST_F(Currencies, AZeroOrMissingRateIsRefusedWithoutEndingTheProgram) {
  auto& alerts = platform::HeadlessAlerts::Instance();
  // The rate need not be exactly 0 to be refused: one as small as 0.000001 counts as zero too.
  eur->SetSlotValue(91, 0.000001);
  ClearLastError();
  // EXPECT_THROW would not give access to the exception, and both its code and its text are
  // checked here.
  try {
    ToBaseCurrency(65.00, P("EUR"));
    ADD_FAILURE() << "a zero rate converted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.GetErrorCode(), kZeroRateError);
    EXPECT_STREQ(e.what(), "zero rate!");
  }
  // Searching backwards from position 0 makes this a test of how the entry begins, so whatever
  // follows the currency code in the log is left open.
  EXPECT_EQ(GetLastErrorFromLog().rfind("zero rate! EUR", 0), 0u) << GetLastErrorFromLog();
  // ASSERT stops the test here if no alert was shown, since the next lines read the first one.
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].messageText, "Exchange rate missing");
  EXPECT_NE(alerts.Shown()[0].informativeText.find("EUR"), std::string::npos);
  EXPECT_DOUBLE_EQ(eur->SlotValue(91), 0.000001);  // the record is left as it was

  EXPECT_THROW(FromBaseCurrency(1, P("EUR")), Exception);
  // Slot 90 is period 902, so a zero in an older period is refused as well, although the lookup
  // does not concern the current rate.
  eur->SetSlotValue(90, 0);
  EXPECT_THROW(GetCurrencyRateForPeriod(P("EUR"), 902), Exception);
  // Older than the periods kept: no rate is known.
  EXPECT_THROW(GetCurrencyRateForPeriod(P("EUR"), 107), Exception);
  // One alert for each refusal: to base, from base, period 902 and period 107. They are not
  // merged, even for the same currency.
  EXPECT_EQ(alerts.Shown().size(), 4u);
  eur->SetSlotValue(91, -0.5);  // a negative rate is the user's business
  EXPECT_DOUBLE_EQ(GetCurrencyRateForPeriod(P("EUR"), 903), -0.5);
}

// The difference is weighed against the size of the numbers. At three places 1000 and 1000.2 are
// equal, being 0.0002 of their size apart, and 1000 and 1001 are not. Against zero the check is
// tighter: 0.00005 still passes and 0.0002 does not. The order of the arguments makes no
// difference, but opposite signs are never equal in these cases.
TEST_F(Currencies, EqualComparesToOneMorePlaceRelatively) {
  struct Case {
    double x, y;
    int16_t n;
    bool equal;
  };
  const Case cases[] = {
      {1.2345, 1.2346, 3, true},   {0, 0.00005, 3, true},      {0, 0.0002, 3, false},
      {0.00005, 0, 3, true},       {0, 0, 0, true},            {1.2345, 1.2445, 3, false},
      {1000, 1000.2, 3, true},     {1000, 1001, 3, false},     {1.5, 1.6, 0, true},
      {1.5, 2.5, 0, false},        {-1.2345, -1.2346, 3, true}, {-1.2345, 1.2345, 3, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Equal(c.x, c.y, c.n), c.equal) << c.x << " " << c.y << " " << c.n;
}

TEST_F(Currencies, RoundingAndTheDeltaLedger) {
  // A half cent goes to the even cent: 12.345 falls to 12.34 while 12.355 rises to 12.36.
  EXPECT_DOUBLE_EQ(CurrencyRound(12.345, P("EUR")), 12.34);
  EXPECT_DOUBLE_EQ(CurrencyRound(12.355, P("")), 12.36);
  // EXPECT_DOUBLE_EQ treats -0.0 and 0.0 as equal, so the sign of the zero is not tested.
  EXPECT_DOUBLE_EQ(CurrencyRound(-0.005, P("")), -0.0);
  Str255 out;
  GetDeltaAccount(P("1100"), out);
  EXPECT_EQ(PToStd(out), "1100-~~DEL");
}

TEST_F(Currencies, AccountsOfACurrency) {
  Str255 out;
  // The department is dropped before the lookup, so 1100-SALES finds the row of account 1100.
  GetCurrencyForAccount(P("1100-SALES"), out);
  EXPECT_EQ(PToStd(out), "EUR");
  GetCurrencyForAccount(P("2000"), out);
  EXPECT_EQ(PToStd(out), "USD");
  // The buffer still holds USD from the call before, so this also shows that an unknown account
  // empties the output.
  GetCurrencyForAccount(P("9999-A-B"), out);
  EXPECT_EQ(PToStd(out), "");
  // With multi-currency off the answer is empty even for 1100, which does have a currency in its
  // row.
  globals.multiCurrencyEnabled = false;
  GetCurrencyForAccount(P("1100"), out);
  EXPECT_EQ(PToStd(out), "");

  // The old fields are read only while the new ones are empty: 8100 is found here, and once
  // WLinkedU has written a code that one is returned instead.
  eur->SetText(COffLedger::kOldLinkedU, std::string_view("8100"));
  eur->SetText(COffLedger::kOldLinkedR, std::string_view("8200"));
  GetUnrealisedAccount(P("EUR"), out);
  EXPECT_EQ(PToStd(out), "8100");
  // A linked account is cut to 13 characters: "8150-" and the first eight of HEADOFFICE.
  eur->WLinkedU(P("8150-HEADOFFICE"));
  eur->WLinkedR(P("8250"));
  GetUnrealisedAccount(P("EUR"), out);
  EXPECT_EQ(PToStd(out), "8150-HEADOFFI");
  GetRealisedAccount(P("EUR"), out);
  EXPECT_EQ(PToStd(out), "8250");
  GetRealisedAccount(P("GBP"), out);
  EXPECT_EQ(PToStd(out), "");
}

TEST_F(Currencies, PreferredBankAccounts) {
  Str255 out;
  GetPreferredBankForCurrency(P("EUR"), kCP, out);
  EXPECT_EQ(PToStd(out), "1100");  // none preferred: the first bank account in EUR
  // A preferred bank account keeps seven characters, so "1200-EXTRA" comes back as "1200-EX". CP
  // and CR are kept apart, and 1210 shows that the code is stored without looking for such an
  // account.
  SetPreferredBankForCurrency(P("EUR"), kCP, P("1200-EXTRA"));
  SetPreferredBankForCurrency(P("EUR"), kCR, P("1210"));
  GetPreferredBankForCurrency(P("EUR"), kCP, out);
  EXPECT_EQ(PToStd(out), "1200-EX");
  GetPreferredBankForCurrency(P("EUR"), kCR, out);
  EXPECT_EQ(PToStd(out), "1210");
  // A type without a preference of its own falls back to the first bank account in the currency,
  // even when CP and CR have theirs.
  GetPreferredBankForCurrency(P("EUR"), TwoLetterCode("JN"), out);
  EXPECT_EQ(PToStd(out), "1100");

  ClearLastError();
  SetPreferredBankForCurrency(P("GBP"), kCP, P("1300"));
  EXPECT_EQ(GetLastErrorFromLog(), "currency missing");
  // The log is cleared between the two calls so that the second message can only come from the
  // read.
  ClearLastError();
  GetPreferredBankForCurrency(P("GBP"), kCP, out);
  EXPECT_EQ(GetLastErrorFromLog(), "currency missing");
  EXPECT_EQ(PToStd(out), "");
}

TEST_F(Currencies, CurrencyRecordsScrollCombineDuplicateAndGo) {
  auto record = MakeDetached<COffLedger>();
  // Each slot holds its own number, and each budget slot 100 more, so a value read later tells
  // which slot it came from.
  for (int16_t slot = 0; slot < kBalanceSlots; ++slot) record->SetSlotValue(slot, slot);
  for (int16_t slot = 0; slot < kBudgetSlots; ++slot) record->SetSlotBudget(slot, 100 + slot);
  EXPECT_FALSE(record->AllZeroBalances());
  // Scrolling moves every slot down by one, drops the oldest and repeats the newest. Slot 0 now
  // holds 1, and 902 and 903 both hold 91; likewise the last two budget slots both hold 147.
  record->ScrollPeriods();
  EXPECT_DOUBLE_EQ(record->RBalance(903), 91);
  EXPECT_DOUBLE_EQ(record->RBalance(902), 91);
  EXPECT_DOUBLE_EQ(record->SlotValue(0), 1);
  EXPECT_DOUBLE_EQ(record->SlotBudget(46), 147);
  EXPECT_DOUBLE_EQ(record->SlotBudget(47), 147);
  // Budgets reach into the future. After the scroll budget slot n holds 101 + n, so 130 is slot 29
  // for period 903, and 18 more slots follow up to 47. That is why 19 periods ahead reads 0.
  EXPECT_DOUBLE_EQ(record->RBudget(903), 130);
  EXPECT_DOUBLE_EQ(record->RBudget(gPeriods.Offset(903, 19)), 0);
  // Slot 0 is 91 periods back, so 92 back lies before the first one and reads 0. A balance after
  // the current period is a failure instead, as the next line shows.
  EXPECT_DOUBLE_EQ(record->RBalance(gPeriods.Offset(903, -92)), 0);
  EXPECT_THROW(record->RBalance(904), qs_test::FailCalled);

  // Combine adds slot by slot, 91 + 0.65 for the current period, and leaves the budget of 101 as
  // it was because the EUR record brings none.
  record->Combine(*eur);
  EXPECT_DOUBLE_EQ(record->RBalance(903), 91.65);
  EXPECT_DOUBLE_EQ(record->SlotBudget(0), 101);

  // Duplicate blanks the name and keeps the rates. Two records of one name would make the currency
  // unusable, as with USD.
  eur->Duplicate();
  Str255 name;
  eur->RName(name);
  EXPECT_EQ(PToStd(name), "");
  EXPECT_DOUBLE_EQ(eur->SlotValue(91), 0.65);

  auto other = MakeDetached<COffLedger>();
  // The name EUR alone does not hold a record back. Only a record of kind CUR is tied to the
  // accounts kept in that currency.
  other->SetText(COffLedger::kKind, std::string_view("BUD"));
  other->SetText(COffLedger::kName, std::string_view("EUR"));
  EXPECT_TRUE(other->IsDeletable());
  other->SetText(COffLedger::kKind, std::string_view("CUR"));
  EXPECT_FALSE(other->IsDeletable());  // accounts 1100 and 1200 are kept in EUR
  other->SetText(COffLedger::kName, std::string_view("GBP"));
  EXPECT_TRUE(other->IsDeletable());
  EXPECT_TRUE(MakeDetached<COffLedger>()->AllZeroBalances());
}

namespace {

// The amounts in a pinned locale, with its "$" currency symbol.
class CurrencyText : public Currencies {
 protected:
  // The base fixture is set up first and taken down last, so the globals are there for as long as
  // the formatter is.
  void SetUp() override {
    Currencies::SetUp();
    platform::SetLocaleID("en_NZ");
    gFormat = new CNumFormatter;
  }
  void TearDown() override {
    delete gFormat;
    gFormat = nullptr;
    platform::SetLocaleID("");
    Currencies::TearDown();
  }

  // Reaches the P-string form of FormatCurrency and copies its result out before the local buffer
  // goes away.
  static std::string PForm(double amount, const char* code, tFmtIndex format) {
    Str255 out;
    return PToStd(FormatCurrency(amount, P(code), format, out));
  }
};

}  // namespace

TEST_F(CurrencyText, ThreeWaysOfShowingAnAmountWithItsCurrency) {
  std::string one = FormatAmountText(1234.5, 1);
  std::string symbol = FormatAmountText(1234.5, 129);
  // These two are asserted because every text expected below is built from them. If the locale
  // gave other separators or another symbol, all the later checks would fail for that one reason.
  ASSERT_EQ(one, "1,234.50");
  ASSERT_EQ(symbol, "$1,234.50");

  // FormatCurrency: the P-string form shows any code, the standard one no base code.
  EXPECT_EQ(PForm(1234.5, "EUR", 1), "EUR 1,234.50");
  EXPECT_EQ(PForm(1234.5, "NZD", 1), "NZD 1,234.50");
  EXPECT_EQ(PForm(1234.5, "", 129), "$1,234.50");
  EXPECT_EQ(FormatCurrency(1234.5, P("EUR"), 1), "EUR 1,234.50");
  EXPECT_EQ(FormatCurrency(1234.5, P("nzd"), 1), "1,234.50");
  EXPECT_EQ(FormatCurrency(1234.5, P(""), 129), "$1,234.50");

  // FormatCurrencySymbolic: a foreign code in format 1, else the currency symbol.
  Str255 out;
  // The P-string form writes the base code as it would any other, while the standard form below
  // turns NZD into the symbol. The two are not interchangeable for base amounts.
  EXPECT_EQ(PToStd(FormatCurrencySymbolic(1234.5, P("NZD"), out)), "NZD 1,234.50");
  EXPECT_EQ(PToStd(FormatCurrencySymbolic(1234.5, P(""), out)), "$1,234.50");
  EXPECT_EQ(FormatCurrencySymbolic(1234.5, P("EUR")), "EUR 1,234.50");
  EXPECT_EQ(FormatCurrencySymbolic(1234.5, P("NZD")), "$1,234.50");
  EXPECT_EQ(FormatCurrencySymbolic(1234.5, P("")), "$1,234.50");

  // FormatCurrencyAlways: always a code, the base one unless a foreign one is given.
  EXPECT_EQ(FormatCurrencyAlways(1234.5, P("EUR")), "EUR 1,234.50");
  EXPECT_EQ(FormatCurrencyAlways(1234.5, P("")), "NZD 1,234.50");
  EXPECT_EQ(FormatCurrencyAlways(1234.5, P("NZD")), "NZD 1,234.50");
  globals.multiCurrencyEnabled = false;
  // With multi-currency off no code is written, not even for EUR, but the space that would follow
  // it stays. The same happens below when there are no globals at all.
  EXPECT_EQ(FormatCurrencyAlways(1234.5, P("EUR")), " 1,234.50");
  gDocGlobals = nullptr;
  EXPECT_EQ(FormatCurrencyAlways(-2, P("")), " -2.00");
}

}  // namespace currency_test
