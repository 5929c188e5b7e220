// The data model's questions answered by a real document: accounts found by code through
// their index, the year's profit-and-loss roll booked once into the first of two
// departments of retained earnings and read back after the document is closed and
// reopened, and currency records changed and read back.
#include <gtest/gtest.h>

#include <string>

#include "document_fixture.h"
#include "foundation/pstring.h"
#include "model/accounts.h"
#include "model/names.h"
#include "model/transaction.h"
#include "model/documentservices.h"
#include "model/ledger.h"
#include "model/offledger.h"
#include "model/periodops.h"
#include "model/stock.h"
#include "support/pstr.h"

namespace {

using qs_test::P;

constexpr uint16_t kIN = TwoLetterCode("IN");
constexpr uint16_t kEX = TwoLetterCode("EX");
constexpr uint16_t kCA = TwoLetterCode("CA");
constexpr uint16_t kSF = TwoLetterCode("SF");
constexpr uint16_t kBK = TwoLetterCode("BK");
constexpr uint16_t kPL = TwoLetterCode("PL");
constexpr uint16_t kBlank = TwoLetterCode("  ");

// Twelve periods a year, the current period 901: the year 8 sold 1000 and spent 400.
class DocumentServicesTest : public qs_test::DocumentFixture {
 protected:
  void SetUp() override {
    DocumentFixture::SetUp();
    globals.periods.PeriodsPerYear = 12;
    globals.periods.CurrentPeriod = 901;
    globals.periods.OpenCount = 2;
    BindDocumentServices(fs);

    AddAccount("1000", kCA, "", kBK, "USD");
    AddAccount("3900", kSF, "", kPL, "");
    AddAccount("4000", kIN, "3900", kBlank, "");
    AddAccount("5000", kEX, "3900", kBlank, "");
    AddLedger("1000", "", kCA, kBK, 0);
    AddLedger("3900", "A", kSF, kPL, 0);
    AddLedger("3900", "B", kSF, kPL, 0);
    AddLedger("4000", "", kIN, kBlank, -1000);
    AddLedger("5000", "", kEX, kBlank, 400);
  }
  void TearDown() override {
    UnbindDocumentServices();
    DocumentFixture::TearDown();
  }

  static void AddAccount(const char* code, uint16_t type, const char* pandl, uint16_t system,
                         const char* currency) {
    CSelection* selection = CSelection::New(kAccountFile, "");
    auto* account = new CAccount;
    account->IRecord(selection);
    account->WCode(P(code));
    account->WType(type);
    account->WPandL(P(pandl));
    account->WSystem(system);
    account->SetText(CAccount::kCurrency, P(currency));
    selection->CreateAndWrite(account->ImageBuffer());
    account->Dispose();
    selection->Dispose();
  }
  // Balances of the year 8 and of period 901, before the roll.
  static void AddLedger(const char* code, const char* dept, uint16_t type, uint16_t system,
                        double balance) {
    CSelection* selection = CSelection::New(kLedgerFile, "");
    auto* ledger = new CLedger;
    ledger->IRecord(selection);
    ledger->WCode(P(code));
    ledger->WDept(P(dept));
    ledger->WType(type);
    ledger->WSystem(system);
    for (tPeriod p : {812, 901}) ledger->WBalance(p, balance);
    selection->CreateAndWrite(ledger->ImageBuffer());
    ledger->Dispose();
    selection->Dispose();
  }

  // The ledger's figures for period 901 as the document holds them.
  struct Figures {
    double balance = 0;
    double actual = 0;
    double correction = 0;
  };
  static Figures LedgerFigures(const char* code, const char* dept) {
    Figures figures;
    std::string concat = std::string(code) + "-" + dept;
    Records().UpdateLedgersOf(P(code), [&](CLedger& ledger) {
      Str255 text;
      ledger.RConcat(text);
      if (PToStd(text) != concat && PToStd(text) != code) return;
      figures.balance = ledger.RBalance(901);
      figures.actual = ledger.RActual(901);
      figures.correction = ledger.PLCorrection(901);
    });
    return figures;
  }
};

}  // namespace

TEST_F(DocumentServicesTest, AccountsAreFoundByCodeThroughTheirIndex) {
  EXPECT_EQ(SystemLineDocument().AccountSystem(P("1000")), kBK);
  EXPECT_EQ(SystemLineDocument().AccountSystem(P("3900")), kPL);
  EXPECT_EQ(SystemLineDocument().AccountSystem(P("9999")), 0);
  EXPECT_EQ(SystemLineDocument().AccountSystem(P("")), 0);
  Str255 text;
  Queries().AccountCurrency(P("1000"), text);
  EXPECT_EQ(PToStd(text), "USD");
  Queries().FirstBankAccountIn(P("USD"), text);
  EXPECT_EQ(PToStd(text), "1000");
  Queries().FirstBankAccountIn(P("EUR"), text);
  EXPECT_EQ(PToStd(text), "");
  EXPECT_TRUE(Queries().CurrencyInUse(P("USD")));
  EXPECT_FALSE(Queries().CurrencyInUse(P("EUR")));
  Queries().FirstLedgerOf(P("3900"), text);
  EXPECT_EQ(PToStd(text), "3900-A");
  EXPECT_EQ(Records().ProfitAndLossAccounts(), std::vector<std::string>{"3900"});
  EXPECT_EQ(Records().PandLSourceAccounts(P("3900")), (std::vector<std::string>{"4000", "5000"}));
}

TEST_F(DocumentServicesTest, TheYearsRollIsBookedOnceAndTakenOutOnlyWhereItWent) {
  DoPAndL(901);
  auto check = [&] {
    const Figures a = LedgerFigures("3900", "A");
    const Figures b = LedgerFigures("3900", "B");
    EXPECT_DOUBLE_EQ(a.balance, -600);
    EXPECT_DOUBLE_EQ(a.correction, -600);
    EXPECT_DOUBLE_EQ(a.actual, 0);
    EXPECT_DOUBLE_EQ(b.balance, 0);
    EXPECT_DOUBLE_EQ(b.correction, 0);
    EXPECT_DOUBLE_EQ(b.actual, 0);
    EXPECT_DOUBLE_EQ(LedgerFigures("4000", "").balance, 0);
    EXPECT_DOUBLE_EQ(LedgerFigures("5000", "").balance, 0);
  };
  check();
  EXPECT_SOUND_STRUCTURE(*fs);
  Reopen();
  check();
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(DocumentServicesTest, ACurrencyRecordIsChangedAndReadBackAfterReopening) {
  CSelection* selection = CSelection::New(kOffLedgerFile, "");
  auto* record = new COffLedger;
  record->IRecord(selection);
  record->SetText(COffLedger::kKind, std::string_view("CUR"));
  record->SetText(COffLedger::kName, std::string_view("USD"));
  selection->CreateAndWrite(record->ImageBuffer());
  record->Dispose();
  selection->Dispose();

  EXPECT_TRUE(Queries().UpdateCurrency(P("USD"), [](COffLedger& currency) {
    currency.SetText(COffLedger::kDescription, std::string_view("US dollar"));
  }));
  EXPECT_FALSE(Queries().UpdateCurrency(P("EUR"), [](COffLedger&) {}));
  Reopen();
  int seen = 0;
  Queries().ForEachCurrency(P("USD"), [&](COffLedger& currency) {
    Str255 text;
    currency.RDescription(text);
    EXPECT_EQ(PToStd(text), "US dollar");
    ++seen;
  });
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(Records().CountLedgersAndOffLedgers(), 6);
  EXPECT_SOUND_STRUCTURE(*fs);
}

// Ageing to a date over stored names and invoices: an invoice of the running cycle dated
// after the date moves to the new cycle and its amount stays current; the rest age.
TEST_F(DocumentServicesTest, DebtorAgeingToADateKeepsLaterStoredInvoicesCurrent) {
  tDocSettings& settings = globals.settings;
  settings.agingCycle = 10;
  auto addName = [](const char* code, double current) {
    CSelection* selection = CSelection::New(kNameFile, "");
    auto* name = new CName;
    name->IRecord(selection);
    name->WCode(P(code));
    name->WCustType(CName::kHasBalance);
    name->WDCurrent(current);
    selection->CreateAndWrite(name->ImageBuffer());
    name->Dispose();
    selection->Dispose();
  };
  auto addInvoice = [](const char* ref, const char* name, int16_t cycle, double gross, tDate date) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* invoice = new CTransaction;
    invoice->IRecord(selection);
    invoice->SetText(kTransOurRef, P(ref));
    invoice->SetText(kTransType, P("DII"));
    invoice->SetText(kTransStatus, P("P"));
    invoice->SetText(kTransNameCode, P(name));
    invoice->SetShort(kTransAging, cycle);
    invoice->SetMoney(kTransGross, gross);
    invoice->SetDate(kTransTransDate, date);
    selection->CreateAndWrite(invoice->ImageBuffer());
    invoice->Dispose();
    selection->Dispose();
  };
  addName("A", 140);
  addName("B", 20);
  addInvoice("1", "A", 10, 100, MakeDate(15, 3, 2024));
  addInvoice("2", "A", 10, 40, MakeDate(2, 4, 2024));
  addInvoice("3", "B", 10, 0.004, MakeDate(5, 4, 2024));  // stored as nothing owed
  addInvoice("4", "A", 9, 7, MakeDate(6, 4, 2024));        // of an older cycle

  ASSERT_TRUE(AgeDebtors(MakeDate(31, 3, 2024)));
  Reopen();
  auto buckets = [](const char* code) {
    std::vector<double> figures;
    EXPECT_TRUE(Records().ReadName(P(code), [&](CName& name) {
      figures = {name.RDBal90(), name.RDBal60(), name.RDBal30(), name.RDCurrent()};
    }));
    return figures;
  };
  EXPECT_EQ(buckets("A"), (std::vector<double>{0, 0, 100, 40}));
  EXPECT_EQ(buckets("B"), (std::vector<double>{0, 0, 20, 0}));
  std::vector<int16_t> cycles;
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* invoice = new CTransaction;
  invoice->IRecord(selection);
  selection->AllRecords();
  selection->SortByKey(selection->KeyNumber(kTransOurRef), kAscending);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    invoice->Read();
    cycles.push_back(invoice->RAging());
  }
  invoice->Dispose();
  selection->Dispose();
  EXPECT_EQ(cycles, (std::vector<int16_t>{10, 11, 10, 9}));
  EXPECT_EQ(settings.agingCycle, 11);
  EXPECT_SOUND_STRUCTURE(*fs);
}

// Opening the first period of year 9 quietly scrolls every stored ledger and rolls the
// year's result once, into the first department of retained earnings; then closing and
// purging the oldest period leaves a sound document that reopens with the same figures.
TEST_F(DocumentServicesTest, OpeningTheNewYearScrollsEveryLedgerAndRollsOnce) {
  globals.periods.CurrentPeriod = 812;  // the stored current slot is now period 812's
  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  EXPECT_EQ(globals.periods.CurrentPeriod, 901);
  auto check = [&] {
    const Figures a = LedgerFigures("3900", "A");
    const Figures b = LedgerFigures("3900", "B");
    EXPECT_DOUBLE_EQ(a.balance, -600);
    EXPECT_DOUBLE_EQ(a.actual, 0);
    EXPECT_DOUBLE_EQ(b.balance, 0);
    EXPECT_DOUBLE_EQ(b.actual, 0);
    EXPECT_DOUBLE_EQ(LedgerFigures("4000", "").balance, 0);
    EXPECT_DOUBLE_EQ(LedgerFigures("5000", "").balance, 0);
    double sales812 = 0;
    Records().UpdateLedgersOf(P("4000"), [&](CLedger& ledger) { sales812 = ledger.RBalance(812); });
    EXPECT_DOUBLE_EQ(sales812, -1000);
  };
  check();
  EXPECT_SOUND_STRUCTURE(*fs);
  ASSERT_TRUE(ClosePeriod(812));
  EXPECT_SOUND_STRUCTURE(*fs);
  Reopen();
  check();
  EXPECT_SOUND_STRUCTURE(*fs);
}

TEST_F(DocumentServicesTest, StockByLocationIsWrittenAndReadBack) {
  ProductQueries& products = ProductDocument();
  tInventoryEntry north;
  north.productSeq = 7;
  north.location = "NORTH";
  north.identifier = "B-1";
  north.expiry = MakeDate(1, 6, 2025);
  north.qty = 12.5;
  tInventoryEntry south = north;
  south.location = "SOUTH";
  south.qty = 3;
  tInventoryEntry other = north;
  other.productSeq = 8;
  for (const tInventoryEntry& entry : {north, south, other}) products.WriteInventory(entry);

  std::vector<tInventoryEntry> stock = products.InventoryOf(7);
  ASSERT_EQ(stock.size(), 2u);
  tInventoryEntry changed = stock[0].location == "NORTH" ? stock[0] : stock[1];
  changed.qty = 20;
  changed.stockTakeNewQty = 19;
  products.WriteInventory(changed);
  Reopen();
  stock = products.InventoryOf(7);
  ASSERT_EQ(stock.size(), 2u);
  double northQty = 0, total = 0;
  for (const tInventoryEntry& entry : stock) {
    total += entry.qty;
    if (entry.location == "NORTH") {
      northQty = entry.qty;
      EXPECT_EQ(entry.identifier, "B-1");
      EXPECT_EQ(entry.expiry, MakeDate(1, 6, 2025));
      EXPECT_DOUBLE_EQ(entry.stockTakeNewQty, 19);
    }
  }
  EXPECT_DOUBLE_EQ(northQty, 20);
  EXPECT_DOUBLE_EQ(total, 23);
  EXPECT_EQ(products.InventoryOf(9).size(), 0u);
  EXPECT_SOUND_STRUCTURE(*fs);
}

// A code holding "@" is a code like any other where the document asks which records hold
// it: it finds only itself, never the codes it would match as a pattern.
TEST_F(DocumentServicesTest, CodesHoldingAtSignsFindOnlyThemselves) {
  EXPECT_EQ(SystemLineDocument().AccountSystem(P("1@")), 0);
  EXPECT_FALSE(Queries().CurrencyInUse(P("US@")));
  AddAccount("1@", kCA, "", kPL, "");
  EXPECT_EQ(SystemLineDocument().AccountSystem(P("1@")), kPL);
  EXPECT_EQ(SystemLineDocument().AccountSystem(P("1000")), kBK);
  // Nothing is posted to "5@" and no ledger of it holds a balance, whatever 5000 holds.
  AddAccount("5@", kEX, "", kBlank, "");
  bool deletable = false;
  ASSERT_TRUE(Records().ReadAccount(P("5@"), [&](CAccount& account) { deletable = account.IsDeletable(); }));
  EXPECT_TRUE(deletable);
  ASSERT_TRUE(Records().ReadAccount(P("5000"), [&](CAccount& account) { deletable = account.IsDeletable(); }));
  EXPECT_FALSE(deletable);
}
