// The data repairs of the Repair menu on a real document: each gives the expected records,
// and one whose write fails part way leaves the document exactly as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "database/fsselection.h"
#include "database/tablefile.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/records/record.h"
#include "model/transactions/systemlines.h"
#include "platform/files.h"
#include "repair_fixture.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/posting_fixture.h"
#include "posting/checks/repairs.h"
#include "posting/repairs_records.h"
#include "structure_check.h"
#include "posting/checks/versioncheck.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/document/docglobals.h"
#include "posting/oracles.h"

// Builds small documents record by record, runs one data repair at a time on them, and compares
// the records read back as text with the expected rows. To test failure, it refuses record stores
// through gRecordStoreFault, posts a balance too large to correct, or kills a child process in
// mid-repair, and then checks that the tables are unchanged or the repair is complete. Several
// tests run the same repair again after a refusal, which shows that nothing left behind blocks it.
// The fault hook is global, so each test that sets it clears it before going on. The environment
// declared here is handed to the spawned child.
extern char** environ;

namespace {

using qs_test::FieldOf;
using qs_test::LogFeedback;
using qs_test::Repairs;

// The serial inventory repair's cases in one document: merge, clear, tracked, two plain
// records (left alone, logged) and no location.
TEST_F(Repairs, SerialInventoryOfUntrackedProductsBecomesThePlainRecord) {
  // Answers the product's sequence number, which the inventory records below store in ProductSeq
  // to name their product.
  const auto product = [](const char* code, double flags) {
    return Add(kProductFile, {{"Code", code}, {"Type", "P"}, {"Flags", flags}});
  };
  const auto inventory = [](uint32_t p, const char* location, const char* identifier, double qty) {
    Add(kInventoryFile, {{"ProductSeq", double(p)}, {"Location", location}, {"Identifier", identifier}, {"Qty", qty}});
  };
  // P3 alone has 0x01000000 in its flags, and it is the product whose serial record must come
  // through untouched.
  const uint32_t p1 = product("P1", 8), p2 = product("P2", 8), p3 = product("P3", 8 + 0x01000000),
                 p4 = product("P4", 0), p5 = product("P5", 8);
  // Merge case: the plain record of 5 and serial S1 of 3 share location A, so one plain record of
  // 8 remains.
  inventory(p1, "A", "", 5);
  inventory(p1, "A", "S1", 3);
  // There is no plain record at B to merge into, so this record stays, with its identifier cleared
  // and its quantity still 2.
  inventory(p2, "B", "S2", 2);
  inventory(p3, "C", "S3", 1);
  // With two plain records at D there is no single one to merge S4 into, so all three P4 records
  // are expected back as they are.
  inventory(p4, "D", "", 1);
  inventory(p4, "D", "", 1);
  inventory(p4, "D", "S4", 4);
  // A serial record without a location has no row in the expected list: the repair removes it, and
  // eight records become six.
  inventory(p5, "", "S5", 6);
  const std::vector<std::string> before = Inventory();

  // A write refused part way: nothing changes.
  static int storesLeft;
  // One store passes and the second is refused, as is each one after it. The repair has therefore
  // already written a record when it fails, and that write must be taken back too. The counter is
  // static because a lambda without captures can use it only then.
  storesLeft = 1;
  gRecordStoreFault = [](int16_t, tPRec) { return storesLeft-- > 0 ? OSErr(noErr) : OSErr(ioErr); };
  LogFeedback failed;
  EXPECT_NE(FixSerialQuantities(&failed), noErr);
  // The counter is used up by now, so leaving the hook set would also refuse the stores of the
  // second run.
  gRecordStoreFault = nullptr;
  EXPECT_EQ(Inventory(), before);

  LogFeedback log;
  ASSERT_EQ(FixSerialQuantities(&log), noErr) << log.All();
  auto s = [](uint32_t p) { return std::to_string(p); };
  std::vector<std::string> after = Inventory();
  // Both lists are sorted as text, so the test does not depend on the order in which the repair
  // leaves the records.
  std::sort(after.begin(), after.end());
  std::vector<std::string> expected = {s(p1) + "|A||8",    s(p2) + "|B||2",    s(p3) + "|C|S3|1",
                                       s(p4) + "|D||1",    s(p4) + "|D||1",    s(p4) + "|D|S4|4"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(after, expected) << log.All();
  EXPECT_EQ(log.Count("Location record exists: merging with loc A = 5.000000 + 3.000000 = 8.000000"), 1);
  EXPECT_EQ(log.Count("Clearing serial ident S2"), 1);
  EXPECT_EQ(log.Count("Product P4 has 2 plain inventory records at loc=D: left unchanged"), 1);
  EXPECT_EQ(log.Count("Non-serialised product"), 3);
}

TEST_F(Repairs, ProductRecodingMovesCodesAndEveryUseFollows) {
  const int16_t custom4 = kReCodeProductField;
  // The test sets and reads the field by the name Custom4 but passes the repair its number, so the
  // two must agree. The name is a Pascal string: the + 1 skips its length byte, and 7 is the
  // length of "Custom4".
  ASSERT_EQ(std::string(reinterpret_cast<const char*>(gSchema8.tables[kProductFile].fields[custom4].name + 1), 7),
            "Custom4");
  Add(kProductFile, {{"Code", "P1"}, {"Type", "P"}});
  Add(kProductFile, {{"Code", "P2"}, {"Type", "P"}, {"Custom4", "new2"}});
  Add(kProductFile, {{"Code", "P3"}, {"Type", "P"}, {"Custom4", "NEW2"}});  // clashes once P2 has it
  Add(kProductFile, {{"Code", "S1"}, {"Type", "S"}, {"Custom4", "X"}});     // not a stocked product
  Add(kDetailFile, {{"Detail.StockCode", "P1"}});
  Add(kDetailFile, {{"Detail.StockCode", "P2"}});
  Add(kBuildFile, {{"Build.PartCode", "P1"}});
  Add(kJobSheetFile, {{"Job", "J1"}, {"Resource", "P2"}});
  ASSERT_EQ(ReCodeProducts(custom4), noErr);
  // P1 has no new code and gets the number 1000000; P2 takes its "new2" in capitals. Both keep the
  // old code in Custom4, so the two fields have changed places. P3 wants NEW2, which P2 now holds,
  // and stays as it was, as does S1 with its type S.
  EXPECT_EQ(Dump(kProductFile, {"Code", "Custom4"}),
            (std::vector<std::string>{"1000000|P1", "NEW2|P2", "P3|NEW2", "S1|X"}));
  EXPECT_EQ(Dump(kDetailFile, {"Detail.StockCode"}), (std::vector<std::string>{"1000000", "NEW2"}));
  EXPECT_EQ(Dump(kBuildFile, {"Build.PartCode"}), std::vector<std::string>{"1000000"});
  EXPECT_EQ(Dump(kJobSheetFile, {"Resource"}), std::vector<std::string>{"NEW2"});
}

TEST_F(Repairs, JobRecodingTakesTheNextFreeNumber) {
  // This job moves to KEEP and so gives up 1000000, which J2, having no OrderNum, then receives.
  // The expected rows hold only if a code given up earlier in the run counts as free.
  Add(kJobFile, {{"Code", "1000000"}, {"OrderNum", "KEEP"}});  // "KEEP" is free: recoded
  Add(kJobFile, {{"Code", "J2"}});
  Add(kDetailFile, {{"Detail.JobCode", "J2"}});
  Add(kJobSheetFile, {{"Job", "J2"}, {"Resource", "R"}});
  ASSERT_EQ(ReCodeJobs(kReCodeJobField), noErr);
  EXPECT_EQ(Dump(kJobFile, {"Code", "OrderNum"}), (std::vector<std::string>{"KEEP|1000000", "1000000|J2"}));
  EXPECT_EQ(Dump(kDetailFile, {"Detail.JobCode"}), std::vector<std::string>{"1000000"});
  EXPECT_EQ(Dump(kJobSheetFile, {"Job"}), std::vector<std::string>{"1000000"});
}

TEST_F(Repairs, WindowRepairsOfDeltaTypesInvoicesAndStock) {
  // The two ledgers differ only in department. The one in ~~DEL loses its system type, and the
  // other must keep BK.
  Add(kLedgerFile, {{"AccountCode", "1200"}, {"Department", "~~DEL"}, {"Concat", "1200-~~DEL"}, {"System", "BK"}});
  Add(kLedgerFile, {{"AccountCode", "1200"}, {"Department", ""}, {"Concat", "1200-"}, {"System", "BK"}});
  ASSERT_EQ(ClearDeltaSystemTypes(), noErr);
  EXPECT_EQ(Dump(kLedgerFile, {"Department", "System"}), (std::vector<std::string>{"~~DEL|", "|BK"}));

  // Starting from -1 shows that the repair itself stores the 0 when there is nothing to complete.
  int32_t count = -1;
  ASSERT_EQ(FixInvoiceCompletion(&count), noErr);
  EXPECT_EQ(count, 0);  // "Operation complete" with 0
  // Only posted invoices paid in full are completed: DII with 100 of 100 becomes DIC, and CII with
  // 40 of 40 becomes CIC. The one paid 60 of 100 and the unposted one keep their type, which gives
  // the count of 2.
  Add(kTransactionFile, {{"Type", "DII"}, {"Status", "P"}, {"Gross", 100.0}, {"AmtPaid", 100.0}});
  Add(kTransactionFile, {{"Type", "DII"}, {"Status", "P"}, {"Gross", 100.0}, {"AmtPaid", 60.0}});
  Add(kTransactionFile, {{"Type", "CII"}, {"Status", "P"}, {"Gross", 40.0}, {"AmtPaid", 40.0}});
  Add(kTransactionFile, {{"Type", "DII"}, {"Status", "U"}, {"Gross", 10.0}, {"AmtPaid", 10.0}});
  ASSERT_EQ(FixInvoiceCompletion(&count), noErr);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(Dump(kTransactionFile, {"Type"}), (std::vector<std::string>{"DIC", "DII", "CIC", "DII"}));

  // A holds exactly zero stock and B a remainder of 1e-9 that counts as zero, so both lose their
  // stock value. C has real stock. D has flags 0 and is not even checked, hence three products
  // checked, two corrected, and D's value of 7 kept.
  Add(kProductFile, {{"Code", "A"}, {"Flags", 8}, {"StockOnHand", 0.0}, {"StockValue", 5.0}});
  Add(kProductFile, {{"Code", "B"}, {"Flags", 8}, {"StockOnHand", 1e-9}, {"StockValue", 2.0}});
  Add(kProductFile, {{"Code", "C"}, {"Flags", 8}, {"StockOnHand", 2.0}, {"StockValue", 2.0}});
  Add(kProductFile, {{"Code", "D"}, {"Flags", 0}, {"StockOnHand", 0.0}, {"StockValue", 7.0}});
  LogFeedback log;
  ASSERT_EQ(FixInexactZeroStockQuantities(&log), noErr);
  EXPECT_EQ(log.Count("Corrected inexact zero SOH and value for "), 2) << log.All();
  EXPECT_EQ(log.Count("3 product(s) checked"), 1) << log.All();
  std::vector<std::string> stock = Dump(kProductFile, {"Code", "StockValue"});
  EXPECT_EQ(stock[0], "A|0");
  EXPECT_EQ(stock[1], "B|0");
  EXPECT_EQ(stock[3], "D|7");
}

TEST_F(Repairs, YearEndRollOverMovesWhatAnIncomeLedgerStartedTheYearWith) {
  using qs_test::AddAccount;
  // 3900 is the profit and loss ledger that 4000 and 4100 name as their PandL account.
  AddAccount("3900", TwoLetterCode("EQ"), TwoLetterCode("PL"), "", nullptr);
  AddAccount("4000", TwoLetterCode("IN"), 0, "3900", nullptr);
  AddAccount("4100", TwoLetterCode("IN"), 0, "3900", nullptr);
  AddAccount("5000", TwoLetterCode("EX"), 0, "9999", nullptr);  // a PandL naming no account
  const tPeriod first = gPeriods.FirstPerOfYear(gPeriods.CurrentPeriod());
  // 4000 starts the year holding 50 that no posted line explains.
  {
    // The inner block ends this operation before the repair begins one of its own.
    StSessionTransaction operation(3);
    // The literal is a Pascal string with length byte 4. It is written in two pieces because a hex
    // escape takes in every hex digit that follows, so "\x044000" would be read as one character.
    Records().UpdateLedgersOf(reinterpret_cast<ConstStringPtr>("\x04" "4000"),
                              [&](CLedger& ledger) { PostLineSpecial(50, ledger, first); });
  }
  LogFeedback log;
  ASSERT_EQ(FixYearEndPL(&log), noErr) << log.All();
  // The unexplained 50 leaves 4000 and arrives in 3900. 4100 started the year at zero, so only one
  // account is reported as corrected.
  EXPECT_NEAR(qs_test::LedgerBalance("4000-", first), 0, 1e-9);
  EXPECT_NEAR(qs_test::LedgerBalance("3900-", first), 50, 1e-9);
  EXPECT_NEAR(qs_test::LedgerBalance("4100-", first), 0, 1e-9);
  EXPECT_EQ(log.Count("... 5000 had invalid PL acct 9999"), 1) << log.All();
  EXPECT_EQ(log.Count("... P&L Acct 3900 adjusted 50.000000"), 1) << log.All();
  EXPECT_EQ(log.Count("1 IN/EX accounts corrected."), 1);
  // 5000 was added last and so is the last row. Its PandL, which named the missing 9999, now names
  // 3900.
  EXPECT_EQ(Dump(kAccountFile, {"Code", "PandL"}).back(), "5000|3900");

  // Run again: nothing left to correct.
  LogFeedback again;
  ASSERT_EQ(FixYearEndPL(&again), noErr);
  EXPECT_EQ(again.Count("adjusted"), 0) << again.All();
  EXPECT_NEAR(qs_test::LedgerBalance("3900-", first), 50, 1e-9);
}

// A correction the P&L ledger cannot hold stops the repair: reported, the document as it
// was and nothing left half-done, so that the repair runs once the balance is put right.
TEST_F(Repairs, YearEndRollOverBeyondTheLargestBalanceChangesNothing) {
  using qs_test::AddAccount;
  AddAccount("3900", TwoLetterCode("EQ"), TwoLetterCode("PL"), "", nullptr);
  AddAccount("4000", TwoLetterCode("IN"), 0, "3900", nullptr);
  const tPeriod first = gPeriods.FirstPerOfYear(gPeriods.CurrentPeriod());
  // Each call is an operation of its own, finished before the repair starts, so a refused repair
  // has only its own changes to take back.
  const auto post = [&](const char* account, double amount) {
    StSessionTransaction operation(3);
    Str255 code;
    StdToP(account, code);
    Records().UpdateLedgersOf(code, [&](CLedger& ledger) { PostLineSpecial(amount, ledger, first); });
  };
  post("4000", 50);
  // This balance is itself within the limit, but the correction would make it 999,999,999,999 + 50
  // = 1,000,000,000,049, beyond 999,999,999,999.99.
  post("3900", 999999999999.0);
  const std::string before = qs_test::TablesDigest({kAccountFile, kLedgerFile});
  LogFeedback log;
  EXPECT_NE(FixYearEndPL(&log), noErr);
  EXPECT_EQ(qs_test::TablesDigest({kAccountFile, kLedgerFile}), before);
  EXPECT_EQ(log.Count("The repair stopped: A balance beyond 999,999,999,999.99: 50.00 into ledger 3900-"), 1)
      << log.All();
  EXPECT_EQ(log.Count("Nothing was changed."), 1) << log.All();

  // Brings 3900 back to zero, so the 50 still standing in 4000 now fits and the same repair goes
  // through.
  post("3900", -999999999999.0);
  LogFeedback again;
  ASSERT_EQ(FixYearEndPL(&again), noErr) << again.All();
  EXPECT_NEAR(qs_test::LedgerBalance("4000-", first), 0, 1e-9);
  EXPECT_NEAR(qs_test::LedgerBalance("3900-", first), 50, 1e-9);
}

// A program re-coding products killed as each of its records is about to be stored:
// reopening restores the journal, and the repair is there whole or not at all.
TEST_F(Repairs, KilledRecodingIsRestoredWholeOrNotAtAll) {
  // Each product has one detail line using its code, so a repair restored only in part would show
  // as products and lines that disagree.
  for (int i = 0; i < 4; ++i) {
    const std::string code = "P" + std::to_string(i);
    Add(kProductFile, {{"Code", code}, {"Type", "P"}});
    Add(kDetailFile, {{"Detail.StockCode", code}});
  }
  // Saved and closed first, so that the copy taken next holds all the records and can serve as the
  // start of each run.
  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);
  const std::vector<std::string> before = {"P0|", "P1|", "P2|", "P3|"};
  const std::vector<std::string> after = {"1000000|P0", "1000001|P1", "1000002|P2", "1000003|P3"};
  int whole = 0, none = 0;
  // 1 and 5 must end in a kill, while 0 must let the child finish and exit with 0.
  for (int store : {1, 5, 0}) {
    SCOPED_TRACE("killed at store " + std::to_string(store));
    // Session files of the previous run go before the document is replaced, so that reopening
    // restores from this run's journal alone.
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    const std::string n = std::to_string(store), path = DocumentPath();
    // The argument list must end with a null pointer, and the strings it points to are named
    // variables so that they outlive the spawn.
    const char* argv[] = {QS_REPAIRCRASH_HELPER, path.c_str(), n.c_str(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, QS_REPAIRCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ), 0);
    int status = 0;
    // The document may be opened here only after the child has ended, since until then the child
    // could still be writing to it.
    waitpid(child, &status, 0);
    if (store == 0)
      ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    else
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
    const std::vector<std::string> products = Dump(kProductFile, {"Code", "Custom4"});
    const std::vector<std::string> lines = Dump(kDetailFile, {"Detail.StockCode"});
    // The product codes decide which outcome this run had, and the detail lines must then match
    // it. Anything between the two states fails in the other branch.
    if (products == before) {
      ++none;
      EXPECT_EQ(lines, (std::vector<std::string>{"P0", "P1", "P2", "P3"}));
    } else {
      ++whole;
      EXPECT_EQ(products, after);
      EXPECT_EQ(lines, (std::vector<std::string>{"1000000", "1000001", "1000002", "1000003"}));
    }
    // The records can read correctly while the file's structure is damaged, so that is checked as
    // well; an empty description means nothing was found.
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "");
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
  // Both outcomes must occur, or the loop would have tested only one side of the restore.
  EXPECT_GE(none, 1);
  EXPECT_GE(whole, 1);
}

}  // namespace

namespace {

// A document with the sales tax code "Q" (type 2), a bank account, and two posted
// purchases whose lines expensed tax, in two periods.
struct QuebecBook {
  // Make sets second to the current period and first to the one just before it.
  tPeriod first = 0, second = 0;
};

// Adds a new rate record on each call rather than changing an existing one, so it is called once
// per document. The tax table in memory learns of the record only when ReadTaxRates runs
// afterwards.
void SetQuebecTaxType(int16_t type) {
  StSessionTransaction operation(3);
  CSelection* selection = CSelection::New(kTaxRateFile, "");
  auto* rate = new CGenericRecord(kTaxRateFile);
  rate->IRecord(selection);
  rate->New();
  rate->SetText(kTaxRateTaxCode, std::string_view("Q"));
  rate->SetText(kTaxRatePaidAccount, std::string_view("2210"));
  rate->SetText(kTaxRateRecAccount, std::string_view("2220"));
  rate->SetDouble(kTaxRateRate1, 7.5);
  rate->SetShort(kTaxRateType, type);
  rate->Write();
  rate->Dispose();
  selection->Dispose();
}

// Asks the tax table in memory, not the stored record, so a test can tell whether a refused repair
// left the two apart. Answers -1 when the table has no Q.
int16_t QuebecTaxType() {
  Str255 q;
  StdToP("Q", q);
  CTaxRate* rate = gTaxTab->GetTaxRateRec(q);
  return rate ? int16_t(rate->RType()) : -1;
}

}  // namespace

// Make must run before the repair. Corrections then reads the payments the repair added, and
// Digest shows whether any of the listed tables changed.
class QuebecFix : public Repairs {
 protected:
  QuebecBook Make() {
    using qs_test::AddAccount;
    AddAccount("1100", TwoLetterCode("BK"), TwoLetterCode("BK"), "", nullptr);
    AddAccount("2210", TwoLetterCode("CL"), TwoLetterCode("GP"), "", nullptr);
    AddAccount("2220", TwoLetterCode("CL"), TwoLetterCode("GR"), "", nullptr);
    AddAccount("3900", TwoLetterCode("EQ"), TwoLetterCode("PL"), "", nullptr);
    AddAccount("5000", TwoLetterCode("EX"), 0, "3900", nullptr);
    AddAccount("5100", TwoLetterCode("EX"), 0, "3900", nullptr);
    SetQuebecTaxType(kTaxSales);
    EXPECT_TRUE(gTaxTab->ReadTaxRates());
    QuebecBook book;
    book.second = gPeriods.CurrentPeriod();
    book.first = gPeriods.Offset(book.second, -1);
    // The transaction is added first because its lines store its sequence number as their parent.
    // Status P is only set here and nothing is posted, so the ledgers stay at zero and later
    // balances come from the corrections alone.
    const auto purchase = [&](const char* type, tPeriod period, std::vector<std::pair<const char*, double>> lines) {
      const uint32_t seq =
          Add(kTransactionFile, {{"Type", type}, {"Status", "P"}, {"Period", double(period)}, {"Gross", 100.0}});
      for (const auto& [account, expensed] : lines)
        Add(kDetailFile, {{"Detail.ParentSeq", double(seq)}, {"Detail.Account", account},
                          {"Detail.ExpensedTax", expensed}, {"Detail.Period", double(period)}});
      return seq;
    };
    // The first period expenses 3 + 1.5 + 0 here and 2 in the next purchase, 6.5 in all: 5 on
    // account 5000 and 1.5 on 5100. The second period has 4 on 5100.
    purchase("CII", book.first, {{"5000", 3.0}, {"5100", 1.5}, {"5000", 0.0}});
    purchase("CPC", book.first, {{"5000", 2.0}});
    purchase("CII", book.second, {{"5100", 4.0}});
    purchase("DII", book.second, {{"5000", 9.0}});  // a sale: not counted
    return book;
  }
  // The correcting payments: period, tax amount, gross, status.
  static std::vector<std::string> Corrections() {
    std::vector<std::string> rows;
    // The description and its separator are 21 characters, which is what substr cuts off, leaving
    // a row such as CP, period, 6.50, 0.00 and P.
    for (const std::string& row : Dump(kTransactionFile, {"Description", "Type", "Period", "TaxAmount", "Gross", "Status"}))
      if (row.rfind("Correction de la TVQ|", 0) == 0) rows.push_back(row.substr(21));
    return rows;
  }
  static std::string Digest() {
    return qs_test::TablesDigest({kAccountFile, kLedgerFile, kTransactionFile, kDetailFile, kTaxRateFile,
                                  kPaymentsFile, kNameFile});
  }
};

TEST_F(QuebecFix, EachPeriodsExpensedTaxIsPaidBackAndQBecomesGST) {
  const QuebecBook book = Make();
  LogFeedback log;
  ASSERT_EQ(DoQuebecFix(&log), noErr) << log.All();
  EXPECT_EQ(QuebecTaxType(), kTaxValueAdded);
  SaveAndReopen();
  // Checked again after reopening, since the first check could pass on the table in memory without
  // the new type having been saved.
  EXPECT_EQ(QuebecTaxType(), kTaxValueAdded);
  const std::string p1 = std::to_string(book.first), p2 = std::to_string(book.second);
  EXPECT_EQ(Corrections(), (std::vector<std::string>{"CP|" + p1 + "|6.50|0.00|P", "CP|" + p2 + "|4.00|0.00|P"})) << log.All();
  EXPECT_EQ(log.Count("Q code changed from Sales Tax type to G.S.T. type"), 1);
  EXPECT_EQ(log.Count("Corrected "), 2) << log.All();
  // The expensed tax comes out of the expense accounts in its own period (a year begins
  // between the two) into the Q code's paid account; the bank is not touched.
  EXPECT_NEAR(qs_test::LedgerBalance("5000-", book.first), -5, 1e-9);
  EXPECT_NEAR(qs_test::LedgerBalance("5100-", book.first), -1.5, 1e-9);
  // -4 and not -5.5: an expense account starts the new year at zero, so the first period's -1.5 is
  // not carried into it.
  EXPECT_NEAR(qs_test::LedgerBalance("5100-", book.second), -4, 1e-9);
  EXPECT_NEAR(qs_test::LedgerBalance("2210-", book.first), 6.5, 1e-9);
  // 2210 does carry its balance over the year end, so it holds 6.5 + 4 = 10.5.
  EXPECT_NEAR(qs_test::LedgerBalance("2210-", book.second), 10.5, 1e-9);
  EXPECT_NEAR(qs_test::LedgerBalance("1100-", book.second), 0, 1e-9);
  EXPECT_EQ(PToStd(gDocGlobals->paymentsBankAccount), "1100");
  // A return that adds up the Q tax of the lines people entered claims each input credit.
  std::map<std::string, double> claimed;
  // Lines flagged kSystemLine are left out so that only entered lines are summed, keyed by the
  // period of the line.
  qs_test::EachRecord(kDetailFile, [&](CRecord& record) {
    Str255 code;
    record.GetText(CDetail::kTaxCode, code);
    if (PToStd(code) == "Q" && (uint16_t(record.GetShort(CDetail::kFlags)) & kSystemLine) == 0)
      claimed[std::to_string(record.GetShort(CDetail::kPeriod))] += record.GetMoney(CDetail::kTax);
  });
  EXPECT_EQ(claimed, (std::map<std::string, double>{{p1, 6.5}, {p2, 4.0}}));
}

TEST_F(QuebecFix, UnpostedPurchasesOrAnInjectedFailureChangeNothing) {
  Make();
  const uint32_t unposted = Add(kTransactionFile, {{"Type", "CPU"}, {"Status", "U"}, {"Gross", 1.0}});
  const std::string before = Digest();
  LogFeedback refused;
  // Refusing because of an unposted purchase is not an error: the repair answers noErr, and only
  // the unchanged digest and tax type show that it did nothing.
  EXPECT_EQ(DoQuebecFix(&refused), noErr);
  EXPECT_EQ(Digest(), before);
  EXPECT_EQ(QuebecTaxType(), kTaxSales);
  {
    StSessionTransaction operation(3);
    CSelection* selection = SelectTransactions({unposted});
    selection->DeleteSelection();
    selection->Dispose();
  }

  // A store refused anywhere along the repair, in the tax table, the first period's
  // payment or its posting, or the second's: the document stays exactly as it was.
  const std::string clean = Digest();
  static int storesLeft;
  // The number is how many stores succeed: 0 refuses the very first, 20 the twenty-first. A
  // failure is expected even at 20, so the repair must make more than twenty stores on this book.
  for (int stores : {0, 2, 6, 12, 20}) {
    SCOPED_TRACE("stores before the fault: " + std::to_string(stores));
    storesLeft = stores;
    gRecordStoreFault = [](int16_t, tPRec) { return storesLeft-- > 0 ? OSErr(noErr) : OSErr(ioErr); };
    LogFeedback failed;
    EXPECT_NE(DoQuebecFix(&failed), noErr) << failed.All();
    gRecordStoreFault = nullptr;
    EXPECT_EQ(Digest(), clean);
    EXPECT_EQ(QuebecTaxType(), kTaxSales);
    // The first byte of a Pascal string is its length, so this means no bank account is set. It is
    // held in the document globals, outside the tables that Digest covers, and needs its own
    // check.
    EXPECT_EQ(gDocGlobals->paymentsBankAccount[0], 0);
  }
  // After five refused attempts the repair still runs and adds exactly one correction per period,
  // so none of them left a payment behind.
  LogFeedback log;
  ASSERT_EQ(DoQuebecFix(&log), noErr) << log.All();
  EXPECT_EQ(Corrections().size(), 2u) << log.All();
}
