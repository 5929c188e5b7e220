// The payment import over a real document through a control block: allocations in one
// column, groups of lines, the three ways of working out invoices, references by sequence
// number and name-code prefixes, the checks that write nothing, the error limit, the
// numbers a check pass leaves as they were, name codes cut and cleaned, and an import pass
// the receipt builder refuses or an exception breaks taken back whole.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "banking/import/textscanner.h"
#include "banking/payimport/paymentimport.h"
#include "banking/textimport/importmap.h"
#include "model/document/docglobals.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "parser/expression_support.h"
#include "paymentimport_fixture.h"
#include "posting/engine/receiptcreation.h"
#include <stdexcept>

namespace qs_test {
namespace paymentimport {

// Joins several values inside one column of a line. With it the reference column can carry 1001
// and 1002 while the amount column carries 50 and 70, and the values pair up by position: the
// first reference takes the first amount, the second the second.
constexpr char kSep = 29;

class PaymentImportTest : public PaymentImportFixture {};

// The two amounts add up to the gross, 50 + 70 = 120, which the check pass demands. Invoice 1001
// is paid in full; 1002 takes 70 of its 100 and keeps 30 open, so a part payment is accepted.
TEST_F(PaymentImportTest, OneColumnHoldsSeveralAllocations) {
  const uint32_t i1 = AddPostedInvoice({"1001", "ACME", "1100", 50});
  const uint32_t i2 = AddPostedInvoice({"1002", "ACME", "1100", 100});
  const Run run = Import(Line("ACME", std::string("1001") + kSep + "1002", std::string("50") + kSep + "70", "120"),
                         TestMap());
  ASSERT_TRUE(run.result) << run.LogText();
  // An assertion rather than an expectation, because the next line reads written[0], which must
  // exist.
  ASSERT_EQ(run.written.size(), 1u);
  const PaidSeen seen = Seen(run.written[0]);
  EXPECT_EQ(seen.type, "CRD");
  EXPECT_EQ(seen.nameCode, "ACME");
  EXPECT_EQ(seen.contra, "1000");
  EXPECT_DOUBLE_EQ(seen.gross, 120);
  EXPECT_TRUE(seen.posted);
  EXPECT_DOUBLE_EQ(Paid(i1), 50);
  EXPECT_DOUBLE_EQ(Paid(i2), 70);
  // The count is of transactions, not of allocations: two invoices paid by one line still give 1.
  EXPECT_EQ(run.block.created, 1);
}

// The first three lines pay 10, 20 and 30, which together make the 60 that each of them repeats as
// its gross. The fourth has its own reference and makes a second transaction of 40.
TEST_F(PaymentImportTest, LinesWithOneGroupingValueMakeOneTransaction) {
  std::vector<uint32_t> invoices;
  for (int n = 1; n <= 4; ++n) invoices.push_back(AddPostedInvoice({"G" + std::to_string(n), "ACME", "1100", 10.0 * n}));
  CMapList map = TestMap();
  // The second line spells its reference r7 where its neighbours have R7, and it must still fall
  // into their group: the grouping value is compared without regard to case.
  map.groupingKey = 8;  // OurRef
  // Every line of a group gives the transaction its columns; the group's lines pay its invoices.
  const std::string text = Line("ACME", "G1", "10", "60", "CR", "R7") + Line("ACME", "G2", "20", "60", "CR", "r7") +
                           Line("ACME", "G3", "30", "60", "CR", "R7") + Line("ACME", "G4", "40", "40", "CR", "R8");
  const Run run = Import(text, map);
  ASSERT_TRUE(run.result) << run.LogText();
  ASSERT_EQ(run.written.size(), 2u);
  // The gross repeated on the three lines is taken once. Added up it would come to 180 and no
  // longer match the 60 of allocations.
  EXPECT_DOUBLE_EQ(Seen(run.written[0]).gross, 60);
  EXPECT_DOUBLE_EQ(Seen(run.written[1]).gross, 40);
  for (int n = 0; n < 4; ++n) EXPECT_DOUBLE_EQ(Paid(invoices[size_t(n)]), 10.0 * (n + 1)) << n;
}

// One row of the allocation table: the method bits to add to kPayByOurRef, the gross of a single
// line, and what each invoice should have been paid afterwards, in the order the invoices are
// posted.
struct MethodCase {
  uint16_t option;
  double gross;
  std::vector<double> paid;  // of the invoices 60, -20 and 80
};

TEST_F(PaymentImportTest, WorkedOutInvoicesFollowTheAllocationMethod) {
  // With a gross of 130, kPayMethod2 leaves the credit alone and pays 60 + 70. kPayMethod1 takes
  // everything, 60 - 20 + 80 = 120, and 10 stays unallocated. kPayMethod0 uses just as much credit
  // as it needs: 60 + 80 is 10 too much, so 10 of the 20 is taken. With a gross of 100 it needs
  // the whole credit, and the last invoice gets the remaining 60.
  const std::vector<MethodCase> cases = {
      {kPayMethod2, 130, {60, 0, 70}},
      {kPayMethod1, 130, {60, -20, 80}},
      {kPayMethod0, 130, {60, -10, 80}},
      {kPayMethod0, 100, {60, -20, 60}},
      {0, 200, {60, 0, 80}},  // all the positive ones, no credit needed: 60 over
  };
  // Every round posts A1, A2 and A3 anew under the same references, so the round ends with Fresh()
  // before the next one adds them again.
  for (const MethodCase& c : cases) {
    SCOPED_TRACE("option " + std::to_string(c.option) + " gross " + std::to_string(c.gross));
    const uint32_t a = AddPostedInvoice({"A1", "ACME", "1100", 60});
    const uint32_t b = AddPostedInvoice({"A2", "ACME", "1100", -20});
    const uint32_t d = AddPostedInvoice({"A3", "ACME", "1100", 80});
    CMapList map = TestMap(uint16_t(kPayByOurRef | c.option));
    // Reference and amount are both left to the importer, which is why the line below passes them
    // as empty strings and states only the gross.
    map.entries[1].kind = kMapWorkItOut;
    map.entries[2].kind = kMapWorkItOut;
    const Run run = Import(Line("ACME", "", "", std::to_string(int(c.gross))), map);
    ASSERT_TRUE(run.result) << run.LogText();
    EXPECT_DOUBLE_EQ(Paid(a), c.paid[0]);
    EXPECT_DOUBLE_EQ(Paid(b), c.paid[1]);
    EXPECT_DOUBLE_EQ(Paid(d), c.paid[2]);
    Fresh();
  }
}

// The import pass pays what the earlier lines left: a worked-out allocation checked over
// invoices no line had paid yet goes elsewhere once the line before has paid them, and two
// lines naming one invoice both pay it.
TEST_F(PaymentImportTest, LaterLinesPayWhatTheEarlierLinesLeft) {
  const uint32_t a = AddPostedInvoice({"A1", "ACME", "1100", 60});
  const uint32_t b = AddPostedInvoice({"A2", "ACME", "1100", 80});
  CMapList worked = TestMap(uint16_t(kPayByOurRef | kPayMethod1));
  worked.entries[1].kind = kMapWorkItOut;
  worked.entries[2].kind = kMapWorkItOut;
  // R1 takes the 60 of A1. R2 must then put its whole 80 on A2, which works only if its allocation
  // is worked out again after R1 has been written.
  Run run = Import(Line("ACME", "", "", "60", "CR", "R1") + Line("ACME", "", "", "80", "CR", "R2"), worked);
  ASSERT_TRUE(run.result) << run.LogText();
  EXPECT_EQ(run.written.size(), 2u);
  EXPECT_DOUBLE_EQ(Paid(a), 60);
  EXPECT_DOUBLE_EQ(Paid(b), 80);
  Fresh();
  const uint32_t c = AddPostedInvoice({"C1", "ACME", "1100", 100});
  // The two amounts fit together, 30 + 40 = 70 of 100, so naming one invoice on two lines is not
  // an error as long as enough of it is still open.
  run = Import(Line("ACME", "C1", "30", "30", "CR", "R3") + Line("ACME", "C1", "40", "40", "CR", "R4"), TestMap());
  ASSERT_TRUE(run.result) << run.LogText();
  EXPECT_EQ(run.written.size(), 2u);
  EXPECT_DOUBLE_EQ(Paid(c), 70);
}

// The supplier's invoices come to 60 + 80 = 140, so 60 of the payment has nowhere to go. A
// customer's receipt of 200 over the same open amounts is accepted with 60 left over; a payment to
// a supplier is not.
TEST_F(PaymentImportTest, APaymentOfMoreThanItsInvoicesIsRefused) {
  AddPostedInvoice({"S1", "SUPP", "2100", 60, 0, true});
  AddPostedInvoice({"S2", "SUPP", "2100", 80, 0, true});
  CMapList map = TestMap(kPayByOurRef | kPayMethod0);
  map.entries[1].kind = kMapWorkItOut;
  map.entries[2].kind = kMapWorkItOut;
  // Taken after the invoices are posted, so that a difference at the end can come only from the
  // import.
  const std::string before = Digest();
  const Run run = Import(Line("SUPP", "", "", "200", "CP", "P1"), map);
  EXPECT_FALSE(run.result);
  EXPECT_TRUE(run.Logged("Line 1: Details don’t match gross.")) << run.LogText();
  EXPECT_TRUE(Digest() == before);
}

// A reference that starts with @ is looked up by the sequence number AddPostedInvoice returned,
// not by the invoice's own reference. The number alone is not enough: the invoice must also belong
// to the name on the line.
TEST_F(PaymentImportTest, AReferenceBySequenceNumberPaysOnlyTheNamesInvoice) {
  const uint32_t mine = AddPostedInvoice({"Q1", "ACME", "1100", 25});
  const uint32_t other = AddPostedInvoice({"Q2", "SUPP", "1100", 25});
  const Run good = Import(Line("ACME", "@" + std::to_string(mine), "25", "25"), TestMap());
  ASSERT_TRUE(good.result) << good.LogText();
  EXPECT_DOUBLE_EQ(Paid(mine), 25);
  // Taken after the good import, which did write. The digest then covers the four refused ones
  // together.
  const std::string before = Digest();
  // The references are an invoice of another name, an @ with no number, a number with a letter
  // behind it, and a ten-digit number. Each fails with the same message, which quotes the
  // reference as the file gave it.
  for (const std::string& reference : {"@" + std::to_string(other), std::string("@"), std::string("@12x"),
                                       std::string("@1234567890")}) {
    const Run bad = Import(Line("ACME", reference, "25", "25", "CR", "R2"), TestMap());
    EXPECT_FALSE(bad.result) << reference;
    EXPECT_TRUE(bad.Logged("Line 1: The reference “" + reference +
                           "” does not uniquely identify any outstanding invoice for “ACME”"))
        << bad.LogText();
  }
  EXPECT_TRUE(Digest() == before);
}

// The full stop at the end is what turns a code into a prefix. SMITH. finds the invoice of
// SMITH.1, while SMIT is taken as a complete code and finds nothing, although SMITH.1 begins with
// it too.
TEST_F(PaymentImportTest, ANameCodeEndingInAFullStopMatchesTheCodesItBegins) {
  AddCustomer("SMITH.1", "1100", "");
  const uint32_t invoice = AddPostedInvoice({"M1", "SMITH.1", "1100", 40});
  Str255 code, reference;
  StdToP("SMITH.", code);
  StdToP("M1", reference);
  // The importer is called directly, with no file or control block, so the test has to initialise
  // it itself.
  CImportPayment importer;
  importer.Initialise();
  // The result is the sequence number of the invoice found, and 0 when there is no match.
  EXPECT_EQ(importer.FindMatchingInvoice(kCR, code, reference), int32_t(invoice));
  StdToP("SMIT", code);
  EXPECT_EQ(importer.FindMatchingInvoice(kCR, code, reference), 0);
  EXPECT_EQ(importer.FindMatchingInvoice(kDI, code, reference), 0);
}

TEST_F(PaymentImportTest, OneBadLineWritesNothingAndIsNamedOnce) {
  AddPostedInvoice({"B1", "ACME", "1100", 30});
  AddPostedInvoice({"B2", "ACME", "1100", 30});
  const std::string before = Digest();
  const Run run = Import(Line("ACME", "B1", "30", "30") + Line("NOBODY", "B2", "30", "30", "CR", "R2") +
                             Line("ACME", "B2", "30", "30", "CR", "R3"),
                         TestMap());
  EXPECT_FALSE(run.result);
  int named = 0;
  // Adds 1 for each log line that holds the message, so a repeated message would show as 2.
  for (const std::string& line : run.log) named += line.find("Name “NOBODY” does not exist") != std::string::npos;
  EXPECT_EQ(named, 1) << run.LogText();
  EXPECT_TRUE(run.Logged("Line 2: The Name “NOBODY” does not exist.")) << run.LogText();
  EXPECT_EQ(run.log.size(), 2u) << "the name, and the invoice it cannot have: " << run.LogText();
  EXPECT_TRUE(run.written.empty());
  EXPECT_TRUE(Digest() == before);
}

// Each row spoils one thing in a line that is otherwise plausible. The test looks for the expected
// message among those logged and does not count them, since one mistake can bring a second message
// with it.
TEST_F(PaymentImportTest, EachCheckRefusesItsLine) {
  AddPostedInvoice({"C1", "ACME", "1100", 30});
  // A supplier's invoice of 30, needed by the row that pays 40 against it: amount and gross agree
  // there, so the overpayment is what gets refused.
  AddPostedInvoice({"C2", "SUPP", "2100", 30, 0, true});
  struct Case {
    std::string line, message;
  };
  const std::vector<Case> cases = {
      {Line("ACME", "C1", "30", "30", "XX"), "Line 1: “XX” is not a valid transaction type."},
      {Line("ACME", "C1", "30", "30", ""), "Line 1: Could not determine transaction type."},
      {Line("", "C1", "30", "30"), "Line 1: Name code missing."},
      {Line("SUPP", "C1", "30", "30"), "Line 1: The Name “SUPP” is not of the correct type."},
      {Line("ACME", "C1", "30", "-30"), "Line 1: Payments must be positive."},
      {Line("ACME", "C1", "40", "30"), "Line 1: Details don’t match gross."},
      {Line("ACME", "C9", "30", "30"),
       "Line 1: The reference “C9” does not uniquely identify any outstanding invoice for “ACME”"},
      {Line("SUPP", "C2", "40", "40", "CP"), "Line 1: Can’t overpay a creditor invoice."},
      {Line("EURO", "C1", "30", "30"), "Line 1: Currency error"},
  };
  // One digest serves all the rows and the contra case below, because none of them may write.
  const std::string before = Digest();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    const Run run = Import(c.line, TestMap());
    EXPECT_FALSE(run.result);
    EXPECT_TRUE(run.Logged(c.message)) << run.LogText();
  }
  // A contra that is no account, and one that is no bank account.
  std::string line = Line("ACME", "C1", "30", "30");
  // The tabs in the search text make sure that the whole contra column is replaced and not part of
  // another value; the 6 counts both tabs and the four digits. The import goes on checking after
  // the account is not found, so both messages appear.
  const Run missing = Import(line.replace(line.find("\t1000\t"), 6, "\t9999\t"), TestMap());
  EXPECT_TRUE(missing.Logged("Line 1: Contra account “9999” does not exist.")) << missing.LogText();
  EXPECT_TRUE(missing.Logged("Line 1: Contra account “9999” is not a bank account.")) << missing.LogText();
  EXPECT_TRUE(Digest() == before);
}

// The limit is 100 errors. The 101st is still logged and then ends the run, so the last 49 of
// these 150 lines are not reported.
TEST_F(PaymentImportTest, TooManyErrorsEndTheRun) {
  std::string text;
  // The invalid type is the one error logged for such a line, although its reference X matches no
  // invoice either. That keeps the number of errors equal to the number of lines.
  for (int n = 0; n < 150; ++n) text += Line("ACME", "X", "1", "1", "XX");
  const Run run = Import(text, TestMap());
  EXPECT_FALSE(run.result);
  EXPECT_EQ(run.block.tooManyErrors, 1);
  ASSERT_EQ(run.log.size(), 101u) << "one error a line: the 101st ends the run";
  EXPECT_EQ(run.log.back(), "Line 101: “XX” is not a valid transaction type.");
  // Exactly 100 let the check finish.
  text.clear();
  for (int n = 0; n < 100; ++n) text += Line("ACME", "X", "1", "1", "XX");
  const Run hundred = Import(text, TestMap());
  EXPECT_EQ(hundred.block.tooManyErrors, 0);
  EXPECT_EQ(hundred.log.size(), 100u);
}

// Checking a line whose reference is to be worked out draws a real number from the receipt series.
// The check pass must return what it drew, or each check would leave a gap of twenty numbers here.
TEST_F(PaymentImportTest, ACheckPassPutsBackTheNumbersItDrew) {
  for (int n = 0; n < 20; ++n) AddPostedInvoice({"N" + std::to_string(n), "ACME", "1100", 5});
  CMapList map = TestMap();
  map.entries[7].kind = kMapWorkItOut;  // OurRef: the next receipt number
  std::string text;
  for (int n = 0; n < 20; ++n) text += Line("ACME", "N" + std::to_string(n), "5", "5");
  Str255 start;
  StdToP("R100", start);
  // Sets the series to a known start, so that the twenty receipts can be expected as R100 to R119.
  ASSERT_TRUE(NumberService::ChangeSequence(kCR, start, nullptr));
  // Looks at the next number by drawing it and handing it straight back. Without the second call,
  // looking would itself move the series and spoil the comparisons below.
  auto nextReceipt = [&] {
    Str255 ref;
    NumberService::GetNextReferenceNumberAndIncrement(kCR, ref, nullptr);
    NumberService::PutBackReferenceNumberIfShared(kCR, ref, nullptr);
    return PToStd(ref);
  };
  const std::string first = nextReceipt();
  const std::string before = Digest();
  // The last argument false stops after the check pass, so nothing is imported even though the
  // check is clean.
  const Run checked = Import(text, map, false);
  EXPECT_TRUE(checked.result) << checked.LogText();
  EXPECT_EQ(nextReceipt(), first);
  EXPECT_TRUE(Digest() == before);
  // Stopped by too many errors: the same.
  std::string bad = text;
  // Each of these lines gives two errors, the unknown name and the invoice it cannot have, so 60
  // lines are enough to pass the limit of 100. The twenty good lines come first and have drawn
  // their numbers by the time the run is stopped.
  for (int n = 0; n < 60; ++n) bad += Line("NOBODY", "X", "1", "1");
  EXPECT_FALSE(Import(bad, map).result);
  EXPECT_EQ(nextReceipt(), first);
  // Imported, the numbers are those the check drew.
  const Run run = Import(text, map);
  ASSERT_TRUE(run.result) << run.LogText();
  ASSERT_EQ(run.written.size(), 20u);
  EXPECT_EQ(first, "R100");
  EXPECT_EQ(Seen(run.written[0]).ourRef, "R100");
  // R100 plus 19: neither of the two earlier passes used up a number.
  EXPECT_EQ(Seen(run.written[19]).ourRef, "R119");
}

// The fifteen letters are cut to eleven, and in the second code the space and the @ each become an
// underscore, so "a b@c" turns into A_B_C. The customers exist only under the finished codes, so
// the name must be looked up after the cleaning.
TEST_F(PaymentImportTest, NameCodesAreCutCleanedAndUpperCased) {
  AddCustomer("ABCDEFGHIJK", "1100", "");
  AddCustomer("A_B_C", "1100", "");
  AddPostedInvoice({"L1", "ABCDEFGHIJK", "1100", 10});
  AddPostedInvoice({"L2", "A_B_C", "1100", 10});
  const Run run = Import(Line("abcdefghijklmno", "L1", "10", "10") + Line("a b@c", "L2", "10", "10", "CR", "R2"),
                         TestMap());
  ASSERT_TRUE(run.result) << run.LogText();
  ASSERT_EQ(run.written.size(), 2u);
  EXPECT_EQ(Seen(run.written[0]).nameCode, "ABCDEFGHIJK");
  EXPECT_EQ(Seen(run.written[1]).nameCode, "A_B_C");
}

TEST_F(PaymentImportTest, ARefusalOrAnExceptionInTheImportPassTakesItAllBack) {
  AddPostedInvoice({"E1", "ACME", "1100", 10});
  AddPostedInvoice({"E2", "ACME", "1100", 10});
  const std::string text = Line("ACME", "E1", "10", "10") + Line("ACME", "E2", "10", "10", "CR", "R2");
  const std::string before = Digest();
  // Static, so that the lambda below can count without capturing anything. It is set to 0
  // separately because a static keeps its value if the test is run repeatedly in one process.
  static int calls;
  calls = 0;
  gReceiptCrashPoint = [](const char* where) {
    if (std::string(where) == "lines" && ++calls == 2) throw std::runtime_error("disk on fire");
  };
  const Run run = Import(text, TestMap());
  // Cleared before the expectations, so that the hook does not outlast this one import.
  gReceiptCrashPoint = nullptr;
  EXPECT_FALSE(run.result);
  EXPECT_TRUE(run.Logged("Line 2: disk on fire")) << run.LogText();
  EXPECT_TRUE(run.written.empty());
  EXPECT_TRUE(Digest() == before);
  // Run again, it imports once.
  const Run again = Import(text, TestMap());
  ASSERT_TRUE(again.result) << again.LogText();
  EXPECT_EQ(again.written.size(), 2u);
}

TEST_F(PaymentImportTest, CalculatedEntriesReadTheColumnsAndFailAsErrors) {
  const uint32_t i1 = AddPostedInvoice({"K1", "ACME", "1100", 35});
  CMapList map = TestMap();
  // The amount from the invoice column's own sub-field, the description from two columns.
  map.entries[2].kind = kMapCalculated;
  // The expression is the constant 35. It supplies the amount in place of the line's empty column
  // and agrees with the gross.
  map.entries[2].hasText = true;
  map.entries[2].text = "35";
  map.entries[8].kind = kMapCalculatedAfter;
  map.entries[8].hasText = true;
  // In an expression the columns count from 1, so _1 is the name code and _2 the invoice
  // reference, while the entries of the map count from 0: entries[1] belongs to _2.
  map.entries[8].text = "\"Paid \" + _2 + \" for \" + _1";
  const Run run = Import(Line("ACME", "K1", "", "35"), map);
  ASSERT_TRUE(run.result) << run.LogText();
  EXPECT_DOUBLE_EQ(Paid(i1), 35);
  EXPECT_EQ(Seen(run.written[0]).description, "Paid K1 for ACME");
  // An expression that fails is an error of its line.
  map.entries[2].text = "1 +";
  // The first import has already paid K1 in full, so the test looks for the expression's message
  // and makes no claim about how many others the line gets.
  const Run bad = Import(Line("ACME", "K1", "", "35", "CR", "R2"), map);
  EXPECT_FALSE(bad.result);
  EXPECT_TRUE(bad.Logged("Line 1: Error in Use Value expression")) << bad.LogText();
}

// Feeds the importer without a file. The order matters: the transaction is started and given its
// fields, then each payment is started, filled and ended inside it, and ending the transaction
// checks the whole. The payments add up to the gross, 15 + 25 = 40.
TEST_F(PaymentImportTest, TheRecordByRecordFeedBuildsAndChecksOneTransaction) {
  const uint32_t i1 = AddPostedInvoice({"X1", "ACME", "1100", 15});
  const uint32_t i2 = AddPostedInvoice({"X2", "ACME", "1100", 25});
  CImportPayment importer;
  importer.Initialise();
  // Pass 0 is the check, so the transaction is examined but not written.
  importer.pass = 0;
  importer.StartRecord(kTransactionFile, 0);
  // Name code and type are given in lower case on purpose; the importer has to accept them as ACME
  // and CR.
  for (const auto& [field, text] : std::vector<std::pair<int16_t, std::string>>{
           {kTransNameCode, "acme"}, {kTransType, "cr"}, {kTransContra, "1000"}, {kTransGross, "40"}, {kTransOurRef, "RR"}}) {
    importer.StashField(kTransactionFile, field, 0, text);
  }
  importer.StashField(kTransactionFile, kTransTransDate, 0, Today());
  for (const auto& [ref, amount] : std::vector<std::pair<std::string, std::string>>{{"X1", "15"}, {"X2", "25"}}) {
    importer.StartRecord(kPaymentsFile, 1);
    importer.StashField(kPaymentsFile, 4, 1, ref);
    importer.StashField(kPaymentsFile, 8, 1, amount);
    importer.EndRecord(kPaymentsFile);
  }
  ASSERT_EQ(importer.allocations.size(), 2u);
  EXPECT_EQ(importer.allocations[1].sub, 1);
  // A result of 0 means the transaction was accepted.
  EXPECT_EQ(importer.EndRecord(kTransactionFile), 0) << importer.Log().size();
  EXPECT_DOUBLE_EQ(Paid(i1), 0) << "the check pass writes nothing";
  EXPECT_DOUBLE_EQ(Paid(i2), 0);
}

TEST_F(PaymentImportTest, AWorkedOutChequeNumberIsPutBackByTheCheck) {
  AddPostedInvoice({"V1", "SUPP", "2100", 30, 0, true});
  CMapList map = TestMap();
  map.entries[7].kind = kMapWorkItOut;  // OurRef: the bank's next cheque number
  Str255 bank, start;
  StdToP("1000", bank);
  StdToP("100200", start);
  // Cheque numbers are kept for each bank account, so the bank is passed here, where the receipt
  // series is set with a null pointer.
  ASSERT_TRUE(NumberService::ChangeSequence(kCP, start, bank));
  const std::string before = Digest();
  const Run checked = Import(Line("SUPP", "V1", "30", "30", "CP"), map, false);
  ASSERT_TRUE(checked.result) << checked.LogText();
  EXPECT_TRUE(Digest() == before) << "the cheque series too";
  const Run run = Import(Line("SUPP", "V1", "30", "30", "CP"), map);
  ASSERT_TRUE(run.result) << run.LogText();
  // Still the number the series was set to, although the check before had already drawn it once.
  EXPECT_EQ(Seen(run.written[0]).ourRef, "100200");
  EXPECT_EQ(Seen(run.written[0]).type, "CPC");
}

// Amounts are read strictly in the document's separators: a receipt is written for the
// amount the file says or its line is refused, naming the text; never another amount.
TEST_F(PaymentImportTest, AmountsReadInTheDocumentsFormatOrTheLineIsRefused) {
  // Large enough that the receipts of all the accepted rows fit on this one invoice, so no row
  // fails for want of an open amount.
  const uint32_t invoice = AddPostedInvoice({"F1", "ACME", "1100", 2000000});
  // A grouping mark must have three digits behind it, so in en_NZ 1,234.50 is read while 12,50 and
  // 1,5 are not. Zeros at the end do not count as decimals: 12.500 is 12.5, but 0.125 has too
  // many. The minus must stand in front: -10 is read and refused as negative, 10- cannot be read.
  struct Case {
    const char* locale;
    const char* amount;
    double written;         // when no message
    const char* message;  // after "Line 1: "
  } const cases[] = {
      {"en_NZ", "12.50", 12.5, nullptr},
      {"en_NZ", "1,234.50", 1234.5, nullptr},
      {"en_NZ", "12.500", 12.5, nullptr},
      {"en_NZ", " 7 ", 7, nullptr},
      {"en_NZ", "12,50", 0, "The amount “12,50” cannot be read."},
      {"en_NZ", "1.000,00", 0, "The amount “1.000,00” cannot be read."},
      {"en_NZ", "1,5", 0, "The amount “1,5” cannot be read."},
      {"en_NZ", "10-", 0, "The amount “10-” cannot be read."},
      {"en_NZ", "-10", 0, "Payments must be positive."},
      {"en_NZ", "0.004", 0, "The amount “0.004” has more than two decimals."},
      {"en_NZ", "0.125", 0, "The amount “0.125” has more than two decimals."},
      {"en_NZ", "1,234.567", 0, "The amount “1,234.567” has more than two decimals."},
      {"en_NZ", "1234567890123", 0, "The amount “1234567890123” is too large."},
      {"de_DE", "12,50", 12.5, nullptr},
      {"de_DE", "1.000,00", 1000, nullptr},
      {"de_DE", "12.50", 0, "The amount “12.50” cannot be read."},
      {"de_DE", "0,004", 0, "The amount “0,004” has more than two decimals."},
      {"fr_FR", "1 234,56", 1234.56, nullptr},
      {"fr_FR", "1,234.56", 0, "The amount “1,234.56” cannot be read."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.locale) + " " + c.amount);
    // Lives for one round of the loop, so each row is imported under its own locale.
    PinnedLocale pin(c.locale);
    const std::string before = Digest();
    // The rows share one invoice and its paid amount keeps growing, so a row is judged by the
    // difference it makes.
    const double paidBefore = Paid(invoice);
    // The same text goes into the amount and the gross, so the two cannot disagree and hide the
    // message being tested.
    const Run run = Import(Line("ACME", "F1", c.amount, c.amount), TestMap());
    if (c.message) {
      EXPECT_FALSE(run.result);
      EXPECT_TRUE(run.Logged(std::string("Line 1: ") + c.message)) << run.LogText();
      EXPECT_TRUE(run.written.empty());
      EXPECT_TRUE(Digest() == before) << "nothing written";
      continue;
    }
    EXPECT_TRUE(run.result) << run.LogText();
    ASSERT_EQ(run.written.size(), 1u) << run.LogText();
    EXPECT_DOUBLE_EQ(Seen(run.written[0]).gross, c.written);
    // Compared with a tolerance, because the difference of two running totals need not be exact in
    // floating point.
    EXPECT_NEAR(Paid(invoice) - paidBefore, c.written, 0.001);
  }
  // An exact zero is the file's own amount: read, not refused as unreadable.
  PinnedLocale pin("de_DE");
  // The result is not tested, since a zero receipt may be refused on other grounds. What must not
  // appear is a message about the amount's text.
  const Run zero = Import(Line("ACME", "F1", "0,00", "0,00"), TestMap(), false);
  for (const std::string& line : zero.log) EXPECT_EQ(line.find("amount “"), std::string::npos) << line;
}

}  // namespace paymentimport
}  // namespace qs_test
