// The data model's questions answered by a real document: accounts found by code through
// their index, the year's profit-and-loss roll booked once into the first of two
// departments of retained earnings and read back after the document is closed and
// reopened, and currency records changed and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "document_fixture.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/business/names.h"
#include "model/transactions/transaction.h"
#include "model/document/documentservices.h"
#include "database/tablefile.h"
#include "foundation/core/exceptions.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/offledger.h"
#include "model/ledgers/periodops.h"
#include "model/document/currentuser.h"
#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/business/stock.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "platform/alert.h"
#include "schema/fieldvalues.h"
#include "support/pstr.h"

namespace documentservices_test {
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

  // Writes a transaction of the type and status in period p; answers its sequence number.
  static uint32_t AddTransaction(const char* type, const char* status, tPeriod p,
                                 const char* name = "") {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* record = new CTransaction;
    record->IRecord(selection);
    record->SetText(kTransType, P(type));
    record->SetText(kTransStatus, P(status));
    record->SetText(kTransNameCode, P(name));
    record->WPeriod(p);
    selection->CreateAndWrite(record->ImageBuffer());
    selection->FirstRecord();
    const uint32_t sequence = selection->SequenceNumber();
    record->Dispose();
    selection->Dispose();
    return sequence;
  }
  static void AddLine(uint32_t parent, int16_t line, const char* account, double debit,
                      double credit, tPeriod p) {
    CSelection* selection = CSelection::New(kDetailFile, "");
    auto* record = new CDetail;
    record->IRecord(nullptr);
    record->WAccount(P(account));
    record->WParentLinks(parent, line);
    record->WDebit(debit);
    record->WCredit(credit);
    record->WPeriod(p);
    selection->CreateAndWrite(record->ImageBuffer());
    record->Dispose();
    selection->Dispose();
  }
  // Every stored record of the table as its bytes, in record order.
  static std::vector<std::vector<unsigned char>> Images(int16_t table) {
    CSelection* selection = CSelection::New(table, "");
    std::vector<std::vector<unsigned char>> images;
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      std::vector<unsigned char> image(size_t(selection->BufferSize()));
      selection->LoadRecord(image.data());
      images.push_back(std::move(image));
    }
    selection->Dispose();
    return images;
  }
  // A purchase of 100 and 15 tax on code G, its line in a list over the Detail table; none
  // of it stored.
  struct Purchase {
    Purchase() {
      transaction->IRecord(nullptr);
      transaction->WType(P("CI"));
      transaction->WContra(P("2100"));
      transaction->WGross(115);
      lines->ISubFile(details, kDetailFile);
      line = static_cast<CDetail*>(lines->MakeSubRecord());
      line->WAccount(P("5000"));
      line->WTaxRate(P("G"));
      line->WDebit(100);
      line->WTax(15);
      line->WGross(115);
      lines->Append(line);
    }
    ~Purchase() {
      lines->DisposeAll();
      transaction->Dispose();
      details->Dispose();
    }
    Purchase(const Purchase&) = delete;
    Purchase& operator=(const Purchase&) = delete;
    CSelection* details = CSelection::New(kDetailFile, "");
    CTransaction* transaction = new CTransaction;
    CSubFile* lines = new CSubFile;
    CDetail* line = nullptr;
  };

  // Closes and opens the document again as the shell does, binding its services anew.
  void ReopenAndBind() {
    UnbindDocumentServices();
    Reopen();
    BindDocumentServices(fs);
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
// after the date moves to the new cycle, paid or not, and what it owes stays current;
// the rest age.
TEST_F(DocumentServicesTest, DebtorAgeingToADateKeepsLaterStoredInvoicesCurrent) {
  tDocSettings& settings = globals.settings;
  settings.agingCycle = 10;
  auto addName = [](const char* code, double current, int16_t type = CName::kHasBalance) {
    CSelection* selection = CSelection::New(kNameFile, "");
    auto* name = new CName;
    name->IRecord(selection);
    name->WCode(P(code));
    name->WCustType(type);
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
  addName("C", 30, 1);  // not a debtor: never aged
  addInvoice("1", "A", 10, 100, MakeDate(15, 3, 2024));
  addInvoice("2", "A", 10, 40, MakeDate(2, 4, 2024));
  addInvoice("3", "B", 10, 0.004, MakeDate(5, 4, 2024));  // stored as nothing owed: paid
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
  EXPECT_EQ(buckets("C"), (std::vector<double>{0, 0, 0, 30}));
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
  EXPECT_EQ(cycles, (std::vector<int16_t>{10, 11, 11, 9}));
  EXPECT_EQ(settings.agingCycle, 11);
  EXPECT_SOUND_STRUCTURE(*fs);
}

int gStoresUntilFault = -1;

// The store that many stores from now is refused, once.
OSErr FailOneStore(int16_t, tPRec) {
  return gStoresUntilFault-- == 0 ? OSErr(-36) : OSErr(noErr);
}

void ThrowingAuditLog(uint32_t, const std::string&, const std::string&, const std::string&) {
  throw Exception(-36, "injected");
}

// A failure part way, the second of three debtors' writes refused or an exception once
// every debtor is aged: the ageing is taken back whole, in memory and in the saved
// document, and a second try ages each debtor once.
TEST_F(DocumentServicesTest, DebtorAgeingThatFailsPartWayLeavesEveryDebtorAsItWas) {
  tDocSettings& settings = globals.settings;
  for (const char* code : {"A", "B", "C"}) {
    CSelection* selection = CSelection::New(kNameFile, "");
    auto* name = new CName;
    name->IRecord(selection);
    name->WCode(P(code));
    name->WCustType(CName::kHasBalance);
    name->WDBal30(10);
    name->WDCurrent(100);
    selection->CreateAndWrite(name->ImageBuffer());
    name->Dispose();
    selection->Dispose();
  }
  auto buckets = [](const char* code) {
    std::vector<double> figures;
    EXPECT_TRUE(Records().ReadName(P(code), [&](CName& name) {
      figures = {name.RDBal90(), name.RDBal60(), name.RDBal30(), name.RDCurrent()};
    }));
    return figures;
  };
  const std::vector<double> asEntered = {0, 0, 10, 100}, agedOnce = {0, 10, 100, 0};

  for (const bool throws : {false, true}) {
    settings.agingCycle = 10;
    auto* const savedLog = gRecordAuditLog;
    if (throws) {
      gRecordAuditLog = ThrowingAuditLog;
      EXPECT_THROW((void)AgeDebtors(0), Exception);
    } else {
      gStoresUntilFault = 1;
      gRecordStoreFault = FailOneStore;
      EXPECT_THROW((void)AgeDebtors(0), DieException);
    }
    gRecordStoreFault = nullptr;
    gRecordAuditLog = savedLog;
    for (const char* code : {"A", "B", "C"}) EXPECT_EQ(buckets(code), asEntered) << code << " " << throws;
    EXPECT_EQ(settings.agingCycle, 10) << throws;
    EXPECT_EQ(session->Depth(), 0) << "no transaction left open";
  }
  Reopen();
  for (const char* code : {"A", "B", "C"}) EXPECT_EQ(buckets(code), asEntered) << code << " as saved";

  ASSERT_TRUE(AgeDebtors(0));
  for (const char* code : {"A", "B", "C"}) EXPECT_EQ(buckets(code), agedOnce) << code;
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

namespace {

// An invoice for a name without an address of its own takes the name's addresses from the
// Name table, as stored and read back; a special address still wins.
TEST_F(DocumentServicesTest, AnInvoiceForANameShowsTheNamesAddresses) {
  {
    CSelection* selection = CSelection::New(kNameFile, "");
    auto* name = new CName;
    name->IRecord(selection);
    name->WCode(P("ACME"));
    name->WName(P("Acme Ltd"));
    name->WAddress(1, P("PO Box 9"));
    name->WAddress(2, P("Townsville"));
    name->WDelivery(1, P("12 Dock Road"));
    name->WPostCode(P("4810"));
    selection->CreateAndWrite(name->ImageBuffer());
    name->Dispose();
    selection->Dispose();
  }
  AddTransaction("DII", "P", 901, "ACME");
  ReopenAndBind();

  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* invoice = new CTransaction;
  invoice->IRecord(selection);
  selection->AllRecords();
  selection->FirstRecord();
  invoice->Read();
  Str255 text;
  EXPECT_EQ(PToStd(invoice->RMailingString(text)), "Acme Ltd\rPO Box 9\rTownsville 4810");
  EXPECT_EQ(PToStd(invoice->RDeliveryString(text)), "Acme Ltd\r12 Dock Road");
  invoice->Fetch(kTransMailingAddress, text);
  EXPECT_EQ(PToStd(text), "Acme Ltd\rPO Box 9\rTownsville 4810");
  invoice->SetText(kTransMailingAddress, P("Attn: Accounts"));
  EXPECT_EQ(PToStd(invoice->RMailingString(text)), "Attn: Accounts");
  invoice->SetText(kTransNameCode, P("NOBODY"));
  EXPECT_EQ(PToStd(invoice->RDeliveryString(text)), "");
  invoice->Dispose();
  selection->Dispose();
}

// Opening the first period of a year names the new year and the next; the names are in
// the document, so they come back when it is opened again.
TEST_F(DocumentServicesTest, YearNamesSurviveANewYearAndAReopen) {
  globals.periods.CurrentPeriod = 812;
  for (int16_t year = 0; year <= 8; ++year)
    gPeriods.SetYearName(year, P(std::to_string(2016 + year)));
  const uint32_t operations = Operations();
  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  EXPECT_EQ(Operations() - operations, 1u);  // the names go with the opening
  ReopenAndBind();
  ASSERT_EQ(gPeriods.NumYears(), 11);
  Str255 name;
  for (int16_t year = 0; year <= 10; ++year) {
    gPeriods.YearName(year, name);
    EXPECT_EQ(PToStd(name), std::to_string(2016 + year)) << year;
  }
  EXPECT_SOUND_STRUCTURE(*fs);
}

// The oldest kept period has no earlier balance: its movement comes from the posted lines
// of exactly that ledger and period.
TEST_F(DocumentServicesTest, TheOldestKeptPeriodsMovementIsItsPostedLines) {
  globals.periods.ClosedCount = 90;  // with the two open periods, slot 0 is not purged
  const tPeriod oldest = gPeriods.BalIndexToPer(0);
  ASSERT_FALSE(gPeriods.PeriodIsPurged(oldest));
  AddAccount("1200", kCA, "", kBlank, "");
  AddLedger("1200", "", kCA, kBlank, 0);
  AddLedger("1200", "A", kCA, kBlank, 0);
  double posted = 0;
  for (int n = 1; n <= 25; ++n) {
    const uint32_t sequence = AddTransaction("JN", "P", oldest);
    AddLine(sequence, 1, "1200", n, 0, oldest);
    AddLine(sequence, 2, "1200-A", 0, 1000, oldest);  // another department's ledger
    posted += n;
  }
  const uint32_t unposted = AddTransaction("JN", "U", oldest);
  AddLine(unposted, 1, "1200", 500, 0, oldest);
  const uint32_t later = AddTransaction("JN", "P", gPeriods.BalIndexToPer(1));
  AddLine(later, 1, "1200", 700, 0, gPeriods.BalIndexToPer(1));
  ReopenAndBind();

  double actual = 0, actualA = 0;
  Records().UpdateLedgersOf(P("1200"), [&](CLedger& ledger) {
    Str255 concat;
    ledger.RConcat(concat);
    (PToStd(concat) == "1200-" ? actual : actualA) = ledger.RActual(oldest);
  });
  EXPECT_DOUBLE_EQ(actual, posted);
  EXPECT_DOUBLE_EQ(actualA, -25000);
}

// A roll whose debit a profit-and-loss ledger cannot hold is refused before anything is
// written: every ledger stays byte for byte as it was, and the new year does not open.
TEST_F(DocumentServicesTest, ARefusedYearEndRollLeavesEveryLedgerAndThePeriodAsTheyWere) {
  globals.periods.CurrentPeriod = 812;
  {
    CSelection* selection = CSelection::New(kLedgerFile, "");
    auto* ledger = new CLedger;
    ledger->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      ledger->Read();
      Str255 concat;
      ledger->RConcat(concat);
      if (PToStd(concat) != "3900-A") continue;
      ledger->ReadForPrivilegedUpdate();
      ledger->WBalance(812, -999999999999.0);
      ledger->WriteCombined();
    }
    ledger->Dispose();
    selection->Dispose();
  }
  const auto before = Images(kLedgerFile);
  const tPerData periods = globals.periods;
  auto& alerts = platform::HeadlessAlerts::Instance();
  alerts.Reset();

  EXPECT_FALSE(OpenPeriod(kOpenQuietly));
  EXPECT_EQ(Images(kLedgerFile), before);
  EXPECT_EQ(std::memcmp(&globals.periods, &periods, sizeof periods), 0);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_NE(alerts.Shown()[0].informativeText.find("3900-A"), std::string::npos);
  EXPECT_FALSE(DoPAndL(812));
  EXPECT_EQ(Images(kLedgerFile), before);
  ReopenAndBind();
  EXPECT_EQ(Images(kLedgerFile), before);
  alerts.Reset();
}

// A purchase whose line has a tax code, in a document without tax codes: the tax table
// cannot divide the tax, so the user is told and the purchase is left as it was.
TEST_F(DocumentServicesTest, APurchaseWithATaxCodeInADocumentWithoutCodesIsRefused) {
  ASSERT_NE(gTaxTab, nullptr);
  ASSERT_EQ(gTaxTab->GetNumItems(), 0);
  Purchase purchase;
  CDetail* line = purchase.line;
  CTransaction* transaction = purchase.transaction;
  const std::vector<unsigned char> transactionBefore(
      transaction->ImageBuffer(), transaction->ImageBuffer() + transaction->ImageSize());
  const std::vector<unsigned char> lineBefore(line->ImageBuffer(),
                                              line->ImageBuffer() + line->ImageSize());
  auto& alerts = platform::HeadlessAlerts::Instance();
  alerts.Reset();

  bool refused = false;
  EXPECT_EQ(TransAddSystemLines(*transaction, *purchase.lines, nullptr, 0, &refused), nullptr);
  EXPECT_TRUE(refused);
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].messageText, "The tax rate G does not exist.");
  ASSERT_EQ(purchase.lines->GetNumItems(), 1);
  EXPECT_EQ(std::vector<unsigned char>(line->ImageBuffer(), line->ImageBuffer() + line->ImageSize()),
            lineBefore);
  EXPECT_EQ(std::vector<unsigned char>(transaction->ImageBuffer(),
                                       transaction->ImageBuffer() + transaction->ImageSize()),
            transactionBefore);
  EXPECT_EQ(Count(kTransactionFile), 0);
  EXPECT_EQ(Count(kDetailFile), 0);
  alerts.Reset();
}

// The tax codes stored in the document are read when it is opened; a purchase with one of
// them is completed.
TEST_F(DocumentServicesTest, StoredTaxCodesAreReadWhenTheDocumentOpens) {
  {
    CSelection* selection = CSelection::New(kTaxRateFile, "");
    auto* rate = new CTaxRate;
    rate->IRecord(selection);
    rate->WCode(P("G"));
    rate->WRate2(15);
    rate->WType(kTaxValueAdded);
    rate->WAccountEx(P("2210"));
    selection->CreateAndWrite(rate->ImageBuffer());
    rate->Dispose();
    selection->Dispose();
  }
  ReopenAndBind();
  ASSERT_NE(gTaxTab, nullptr);
  ASSERT_EQ(gTaxTab->GetNumItems(), 1);
  EXPECT_NE(gTaxTab->GetTaxRateRec(P("g")), nullptr);

  Purchase purchase;
  bool refused = true;
  EXPECT_NE(TransAddSystemLines(*purchase.transaction, *purchase.lines, nullptr, 0, &refused),
            nullptr);
  EXPECT_FALSE(refused);
  EXPECT_EQ(purchase.lines->GetNumItems(), 3);  // the line, the contra and the tax control line
}

// New and duplicated transactions carry the logged-in user's initials, as stored; with
// nobody logged in they carry none.
TEST_F(DocumentServicesTest, EnteredByIsTheLoggedInUsersInitials) {
  auto enteredBy = [&](bool duplicate) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* record = new CTransaction;
    record->IRecord(selection);
    record->New();
    if (duplicate) record->Duplicate();
    selection->CreateAndWrite(record->ImageBuffer());
    selection->FirstRecord();
    record->Read();
    Str255 initials;
    record->GetText(kTransEnteredBy, initials);
    record->Dispose();
    selection->Dispose();
    return PToStd(initials);
  };
  EXPECT_EQ(enteredBy(false), "");
  gCurrentUserHooks.initials = [](StringPtr out) { StdToP("JQP", out); };
  EXPECT_EQ(enteredBy(false), "JQP");
  EXPECT_EQ(enteredBy(true), "JQP");
  gCurrentUserHooks.initials = [](StringPtr out) { StdToP("ABCD", out); };
  EXPECT_EQ(enteredBy(false), "ABC");
  gCurrentUserHooks = CurrentUserHooks();
}

// A long comment whose multi-byte characters fall on every cut between its parts is found,
// after the document is reopened, by a search for any of its words.
TEST_F(DocumentServicesTest, EveryWordOfALongMultiByteTextIsFound) {
  std::vector<std::string> words;
  std::string body;
  for (int n = 0; body.size() < 1100; ++n) {
    words.push_back("w" + std::to_string(n) + "\xC3\xA9\xE2\x82\xAC\xF0\x9D\x84\x9E");
    body += words.back() + " ";
  }
  const std::vector<std::string> prefixes = {"", "a", "ab", "abc"};
  for (size_t k = 0; k < prefixes.size(); ++k) {
    CSelection* selection = CSelection::New(kNameFile, "");
    auto* name = new CName;
    name->IRecord(selection);
    name->WCode(P("N" + std::to_string(k)));
    const std::string text = prefixes[k] + body;
    name->WLongComment(text.data(), int16_t(text.size()));
    selection->CreateAndWrite(name->ImageBuffer());
    name->Dispose();
    selection->Dispose();
  }
  ReopenAndBind();
  for (size_t k = 0; k < prefixes.size(); ++k) {
    ASSERT_TRUE(Records().ReadName(P("N" + std::to_string(k)), [&](CName& name) {
      const std::string stored = name.RLongFieldString(CName::kComment);
      ASSERT_GE(stored.size(), 1017u);  // 1020 bytes, cut between characters
      ASSERT_EQ((prefixes[k] + body).compare(0, stored.size(), stored), 0);
      for (const std::string& word : words) {
        if ((prefixes[k] + body).find(word) + word.size() > stored.size()) continue;
        const tFieldSchema& field = gSchema8.tables[kNameFile].fields[CName::kComment];
        EXPECT_EQ(schm_cmp(field, name.TextAt(CName::kComment), P("@" + word + "@"), 1024), 0)
            << "prefix " << k << " word " << word;
      }
    }));
  }
}

}  // namespace

}  // namespace documentservices_test
