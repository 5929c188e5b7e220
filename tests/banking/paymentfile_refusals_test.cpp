// What the payment file writers refuse before a byte is written: account numbers that are
// not plain digits in their parts or outgrow their places, empty accounts, amounts below a
// cent or beyond their fields, totals and counters beyond theirs, an ABA user ID the file
// would cut, FastNet's blank and comma batches. Each refusal names the payment and the field and
// gives no bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "banking/paymentfile_fixture.h"
#include "banking/paymentfiles/writers.h"
#include "platform/alert.h"

namespace qs_test {
namespace {

using K = tPayFileRefusalKind;
using S = tPayFileSubject;

// Every row starts from a fresh book, makes one change and builds the file, so a refusal can only
// come from that change. Rows that expect kNone sit beside the refusing ones to pin the other side
// of a limit: a check that became too strict fails here just as one that became too loose does.
TEST(PaymentFileRefusals, EachCheckRefusesTheWholeFileNamingPaymentAndField) {
  // A row gives the format and country used for the lookup, the change to the book and the
  // expected outcome. Fields left out of a row take the defaults below.
  struct Case {
    const char* what;
    const char* format;
    int country;
    std::function<void(PayFileBook&)> change;
    K kind;  // kNone: the file is built
    // Rows that name no subject expect the refusal to be about a payment, which also switches on
    // the comparison of its reference and creditor code in the loop.
    S subject = S::kPayment;
    // Left empty, the refused value is not compared; it does not mean that an empty value is
    // expected.
    std::string value = {};
  };
  // The change goes to the second payment, so a refusal that merely named the first one in the
  // list would fail the loop's comparison. The lambda keeps only the pointer, which is enough
  // because the rows pass string literals, and those live as long as the program.
  auto payee = [](const char* account) {
    return [=](PayFileBook& book) { book.payments[1].payeeAccount = account; };
  };
  auto ours = [](const char* account) {
    return [=](PayFileBook& book) { book.settings.ourAccount = account; };
  };
  auto gross = [](double amount) {
    return [=](PayFileBook& book) { book.payments[1].gross = amount; };
  };
  // Spreads an amount over two payments so that each fits its own field and only the sum does not:
  // 60,000,000.00 is 6,000,000,000 cents, ten digits, while two of them make 12,000,000,000,
  // eleven digits. With one large payment the amount check would answer instead of the total
  // check.
  auto both = [](double amount) {
    return [=](PayFileBook& book) { book.payments[0].gross = book.payments[1].gross = amount; };
  };
  // Leaves a single payment, so that the largest amount can be tried without the total
  // overflowing: 99,999,999.99 is 9,999,999,999 cents, and any further cent in the file would take
  // an ABA total to eleven digits.
  auto alone = [](double amount) {
    return [=](PayFileBook& book) {
      // The braces copy the second payment before the list is replaced, and the comma makes the
      // amount go in afterwards, so index 0 here is the payment that used to be at index 1.
      book.payments = {book.payments[1]}, book.payments[0].gross = amount;
    };
  };
  auto batch = [](const char* text) {
    return [=](PayFileBook& book) { book.settings.batch = text; };
  };

  // Widths are counted in digits of cents, two more than the dollars show. 100,000,000.00 is
  // 10,000,000,000 cents, eleven digits, too wide for ABA and FastNet; 1,000,000,000.00 has
  // twelve, too wide for TSB but accepted by WestPac, which refuses the sixteen digits of
  // 10,000,000,000,000.00. In account parts leading zeros do not count: 000456789 is nine
  // characters but passes in FastNet, where 12345678 is refused.
  const Case cases[] = {
      // Account numbers are read part by part as "%ld" reads them; only plain digits pass.
      {"letters in a part", "ANZ Direct", 0, payee("03-1702-04567x9-01"), K::kAccountNotDigits,
       S::kPayment, "03-1702-04567x9-01"},
      {"a signed part", "ANZ Direct", 0, payee("03-+1702-0456789-01"), K::kAccountNotDigits},
      {"a blank in a part", "National DirectLink", 0, payee("03-1702- 456789-01"),
       K::kAccountNotDigits},
      {"a fifth part", "TSB Bank Access", 0, payee("03-1702-0456789-01-7"), K::kAccountNotDigits},
      {"a missing part", "WestPac DeskBank", 0, payee("03-1702-0456789"), K::kAccountNotDigits},
      {"an empty part", "ASB FastNet", 0, payee("03--0456789-01"), K::kAccountNotDigits},
      {"an empty account", "ANZ Direct", 0, payee(""), K::kAccountEmpty},
      {"an account of blanks", "TSB Bank Access", 0, payee("   "), K::kAccountEmpty},
      {"blanks around the number", "ASB FastNet", 0, payee(" 03-1702-0456789-01 "), K::kNone},
      // Widths are the patterns' own: eight account digits pass only where the file has eight.
      {"eight account digits in FastNet", "ASB FastNet", 0, payee("03-1702-12345678-01"),
       K::kAccountTooWide},
      {"eight account digits in ANZ Direct", "ANZ Direct", 0, payee("03-1702-12345678-01"),
       K::kAccountTooWide},
      {"eight account digits in National", "National DirectLink", 0, payee("03-1702-12345678-01"),
       K::kNone},
      {"leading zeros beyond the width", "ASB FastNet", 0, payee("03-1702-000456789-01"), K::kNone},
      {"a five-digit branch", "TSB Bank Access", 0, payee("03-17020-0456789-01"),
       K::kAccountTooWide},
      // Our own account is checked where the file carries it.
      {"our account with letters", "ASB FastNet", 0, ours("12-3140-123x-000"), K::kAccountNotDigits,
       S::kOurAccount, "12-3140-123x-000"},
      {"our three-digit suffix in BNZ", "BNZ Cash Management", 0, ours("12-3140-0123456-123"),
       K::kAccountTooWide, S::kOurAccount},
      {"our three-digit suffix in Kiwibank", "Kiwibank", 0, ours("12-3140-0123456-123"),
       K::kAccountTooWide, S::kOurAccount},
      {"our account unused by ANZ Direct", "ANZ Direct", 0, ours("12-3140-0123456-123"), K::kNone},
      {"our empty account in TSB", "TSB Bank Access", 0, ours(""), K::kAccountEmpty,
       S::kOurAccount},
      {"our empty account in WestPac", "WestPac DeskBank", 0, ours(""), K::kAccountEmpty,
       S::kOurAccount},
      {"a ten-digit ABA account", "ABA balanced", 1, payee("062-000-1234567890"),
       K::kAccountTooWide},
      {"an empty ABA account", "ABA non balanced", 1, payee(""), K::kAccountEmpty},
      {"an ABA account of two parts", "ABA balanced", 1, payee("062-12345678"),
       K::kAccountNotDigits},
      {"our empty ABA account", "ABA balanced", 1, ours(""), K::kAccountEmpty, S::kOurAccount},
      {"our four-digit ABA BSB", "ABA non balanced", 1, ours("1083-004-001234567"),
       K::kAccountTooWide, S::kOurAccount},
      {"a seven-character user ID", "ABA balanced", 1,
       [](PayFileBook& book) { book.settings.userID = "1234567"; }, K::kUserIDInvalid, S::kUserID,
       "1234567"},
      {"a line end in the user ID", "ABA non balanced", 1,
       [](PayFileBook& book) { book.settings.userID = "12\r\n34"; }, K::kUserIDInvalid, S::kUserID},
      {"a user ID between blanks", "ABA balanced", 1,
       [](PayFileBook& book) { book.settings.userID = " 301500 "; }, K::kNone},
      {"a user ID unused by TSB", "TSB Bank Access", 0,
       [](PayFileBook& book) { book.settings.userID = "12\r\n34567"; }, K::kNone},
      // Amounts.
      {"no amount", "ANZ Direct", 0, gross(0), K::kAmountBelowCent, S::kPayment, "0.00"},
      {"a negative amount", "ABA balanced", 1, gross(-5), K::kAmountBelowCent, S::kPayment,
       "-5.00"},
      {"less than half a cent", "National DirectLink", 0, gross(0.004), K::kAmountBelowCent},
      {"not a number", "Kiwibank", 0, gross(std::nan("")), K::kAmountBelowCent},
      {"eleven digits of ABA cents", "ABA balanced", 1, gross(100'000'000.00), K::kAmountTooWide,
       S::kPayment, "100000000.00"},
      {"ten digits of ABA cents", "ABA balanced", 1, alone(99'999'999.99), K::kNone},
      {"eleven digits of FastNet cents", "ASB FastNet", 0, gross(100'000'000.00),
       K::kAmountTooWide},
      {"twelve digits of TSB cents", "TSB Bank Access", 0, gross(1'000'000'000.00),
       K::kAmountTooWide},
      {"twelve digits of WestPac cents", "WestPac DeskBank", 0, gross(1'000'000'000.00), K::kNone},
      {"sixteen digits of WestPac cents", "WestPac DeskBank", 0, gross(10'000'000'000'000.00),
       K::kAmountTooWide},
      // Totals.
      {"an ABA total of eleven digits", "ABA balanced", 1, both(60'000'000.00), K::kTotalTooWide,
       S::kFile},
      {"a non-balanced total of eleven digits", "ABA non balanced", 1, both(60'000'000.00),
       K::kTotalTooWide, S::kFile},
      {"a TSB total of twelve digits", "TSB Bank Access", 0, both(600'000'000.00), K::kTotalTooWide,
       S::kFile},
      {"an ANZ total past 32 bits", "ANZ Direct", 0, both(60'000'000.00), K::kNone},
      // FastNet's batch.
      {"a blank FastNet batch", "ASB FastNet", 0, batch(""), K::kBatchBlank, S::kBatch},
      {"a FastNet batch of blanks", "ASB FastNet", 0, batch("   "), K::kBatchBlank, S::kBatch},
      {"a comma in the FastNet batch", "ASB FastNet", 0, batch("DEC,23"), K::kBatchSeparator,
       S::kBatch, "DEC,23"},
      {"a quote in the FastNet batch", "ASB FastNet", 0, batch("DEC\"23"), K::kBatchSeparator,
       S::kBatch},
      {"a blank batch elsewhere", "ANZ Direct", 0, batch(""), K::kNone},
      {"a comma in the ABA batch", "ABA balanced", 1, batch("DEC,23"), K::kNone},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The book is built anew inside the loop; one shared between rows would carry the changes of
    // earlier rows into later ones.
    PayFileBook book = PaymentFileFixtureBook(c.country);
    c.change(book);
    const tPayFileFormat* format = FindPaymentFileFormat(c.country, c.format);
    // The format is dereferenced on the next line, so a name not found for the country has to end
    // the test here. That also skips the rows after it.
    ASSERT_NE(format, nullptr);
    tPayFileBuild build = BuildPaymentFile(*format, book.settings, book.payments);
    // For a row that must build, success is the whole check; the refusal's text is printed if it
    // fails, and the refusal checks below are skipped.
    if (c.kind == K::kNone) {
      EXPECT_TRUE(build.ok) << build.refusal.Text();
      continue;
    }
    EXPECT_FALSE(build.ok);
    EXPECT_TRUE(build.bytes.empty());
    EXPECT_EQ(build.refusal.kind, c.kind);
    EXPECT_EQ(build.refusal.subject, c.subject);
    // The expected names are read from the changed book, not written into the rows. A refusal
    // about the file, the batch, the user ID or our own account must leave the payment reference
    // empty.
    if (c.subject == S::kPayment) {
      EXPECT_EQ(build.refusal.ourRef, book.payments[1].ourRef);
      EXPECT_EQ(build.refusal.creditorCode, book.payments[1].creditorCode);
    } else {
      EXPECT_EQ(build.refusal.ourRef, "");
    }
    if (!c.value.empty()) EXPECT_EQ(build.refusal.value, c.value);
    EXPECT_FALSE(build.refusal.Title().empty());
    EXPECT_FALSE(build.refusal.Text().empty());
    // A caret left in the text would be a placeholder such as ^1 that was never filled in. The
    // rows put no caret into their own data, so finding one points to the message and not to the
    // value quoted in it.
    EXPECT_EQ(build.refusal.Text().find('^'), std::string::npos) << build.refusal.Text();
  }
}

// Fixes the exact wording for a payment, for our own account, for an amount and for the batch,
// where the table above only asks that the texts are not empty.
TEST(PaymentFileRefusals, AlertsNameThePaymentAndTheField) {
  PayFileBook book = PaymentFileFixtureBook(0);
  book.payments[1].payeeAccount = "03-1702-04567x9-01";
  book.payments[1].ourRef = "CP^1";  // a placeholder in the data stays as it is
  tPayFileBuild build =
      BuildPaymentFile(*FindPaymentFileFormat(0, "ANZ Direct"), book.settings, book.payments);
  EXPECT_EQ(build.refusal.Title(), "The payment CP^1 to PLUMB cannot go into the payment file");
  EXPECT_EQ(build.refusal.Text(),
            "The bank account number (03-1702-04567x9-01) must be plain digits in the parts, "
            "separated by hyphens, that the bank's file expects.");

  // A fresh book drops the bad payee account, which would otherwise still be there to be refused.
  book = PaymentFileFixtureBook(0);
  book.settings.ourAccount = "12-3140-0123456-123";
  build = BuildPaymentFile(*FindPaymentFileFormat(0, "BNZ Cash Management"), book.settings,
                           book.payments);
  EXPECT_EQ(build.refusal.Title(), "Your bank account number cannot go into the payment file");
  EXPECT_EQ(build.refusal.Text(),
            "The bank account number (12-3140-0123456-123) has a part with more digits than the "
            "bank's file has room for.");

  book = PaymentFileFixtureBook(0);
  book.payments[1].gross = 0;
  build = BuildPaymentFile(*FindPaymentFileFormat(0, "ANZ Direct"), book.settings, book.payments);
  EXPECT_EQ(build.refusal.Text(), "Its amount (0.00) is less than one cent.");

  // The book still holds the payment of zero, but the build below is given an empty list, so the
  // batch alone can cause the refusal. It also shows that the batch is checked when there are no
  // payments.
  book.settings.batch = "";
  build = BuildPaymentFile(*FindPaymentFileFormat(0, "ASB FastNet"), book.settings, {});
  EXPECT_EQ(build.refusal.Title(), "The Batch may not be blank");
  EXPECT_EQ(build.refusal.Text(), "ASB Fastnet requires a batch number");
  // With a blank batch FastNet has no default file name to offer, and the answer is an empty
  // string.
  EXPECT_EQ(PaymentFileDefaultName(*FindPaymentFileFormat(0, "ASB FastNet"), book.settings), "");
}

TEST(PaymentFileRefusals, TheAlertShowsTheRefusal) {
  PayFileBook book = PaymentFileFixtureBook(1);
  book.payments[1].payeeAccount = "062-000-1234567890";
  book.payments[1].ourRef = "CP^1";
  tPayFileBuild build =
      BuildPaymentFile(*FindPaymentFileFormat(1, "ABA balanced"), book.settings, book.payments);
  platform::HeadlessAlerts& alerts = platform::HeadlessAlerts::Instance();
  // The alerts are one shared instance, so they are emptied before the call, to count only this
  // one, and again at the end, to leave nothing for later tests.
  alerts.Reset();
  ShowPaymentFileRefusal(build.refusal);
  // The lines below index the first alert, so the count must hold before they run.
  ASSERT_EQ(alerts.Shown().size(), 1u);
  EXPECT_EQ(alerts.Shown()[0].messageText, build.refusal.Title());
  EXPECT_EQ(alerts.Shown()[0].informativeText, build.refusal.Text());
  // The caret in the reference has to survive the alert as well as the building of the title: a
  // second round of placeholder filling would change CP^1.
  EXPECT_EQ(alerts.Shown()[0].messageText,
            "The payment CP^1 to ONEILL cannot go into the payment file");
  alerts.Reset();
}

// TSB counts its records in four digits and sums the accounts' last digits in four.
TEST(PaymentFileRefusals, TSBCounterAndCheckSumKeepTheirWidths) {
  const tPayFileFormat& tsb = *FindPaymentFileFormat(0, "TSB Bank Access");
  tPayFilePayment payment = NZPaymentFilePayments()[0];
  payment.payeeAccount = "03-1702-0456780-01";  // adds 0 to the check sum
  // 9999 is the largest count four digits hold. The account ending in 0 keeps the check sum at 0;
  // with a last digit of 9 the same list would sum to 89,991 and be refused for that instead.
  std::vector<tPayFilePayment> payments(9999, payment);
  tPayFileBuild build = BuildPaymentFile(tsb, NZPaymentFileSettings(), payments);
  ASSERT_TRUE(build.ok);
  // The file holds 10,001 records of 162 bytes: the 9999 payments and two more, which the
  // four-digit count evidently leaves out, since it still fits.
  EXPECT_EQ(build.bytes.size(), 162u * 10001);
  payments.push_back(payment);
  build = BuildPaymentFile(tsb, NZPaymentFileSettings(), payments);
  EXPECT_EQ(build.refusal.kind, K::kCountTooWide);
  EXPECT_EQ(build.refusal.value, "10000");
  EXPECT_TRUE(build.bytes.empty());

  // Now the check sum is taken to its limit while the count stays well inside: 1111 payments of 9
  // give 9999, and one more gives 10,008, five digits.
  payment.payeeAccount = "03-1702-0456789-01";  // adds 9
  build =
      BuildPaymentFile(tsb, NZPaymentFileSettings(), std::vector<tPayFilePayment>(1111, payment));
  EXPECT_TRUE(build.ok);  // 9999
  build =
      BuildPaymentFile(tsb, NZPaymentFileSettings(), std::vector<tPayFilePayment>(1112, payment));
  EXPECT_EQ(build.refusal.kind, K::kCheckSumTooWide);
  EXPECT_EQ(build.refusal.value, "10008");
}

// The six-digit counters of ABA and WestPac: the writer is taken to the edge of its field
// rather than made to write a million payments first.
TEST(PaymentFileRefusals, SixDigitCountersRefuseTheRecordPastTheirField) {
  // ABA counts the payment being written, and the balanced file also its balancing record: 999,997
  // + 1 + 1 = 999,999 fits, 999,998 + 1 + 1 does not. WestPac's number is the one the record
  // itself will carry, so 999,999 is still written.
  struct Case {
    const char* format;
    int country;
    int64_t before;  // payments already written (WestPac: the next sequence number)
    bool written;
  } cases[] = {
      {"ABA balanced", 1, 999'997, true},       // 999,999 records with the balancing one
      {"ABA balanced", 1, 999'998, false},      // 1,000,000
      {"ABA non balanced", 1, 999'998, true},   // 999,999
      {"ABA non balanced", 1, 999'999, false},  // 1,000,000
      {"WestPac DeskBank", 0, 999'999, true},  {"WestPac DeskBank", 0, 1'000'000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " after " + std::to_string(c.before));
    const tPayFileFormat& format = *FindPaymentFileFormat(c.country, c.format);
    // The settings and the payment below are references into this book, and the context gets a
    // pointer to the payment, so the book must outlive the calls to the writer.
    const PayFileBook book = PaymentFileFixtureBook(c.country);
    const tPayFileSettings& settings = book.settings;
    const tPayFilePayment& payment = book.payments[0];
    tPayFileContext context = payfile::MakeContext(format, settings);
    tPayFileHeader header{settings.ourAccount, settings.date, settings.userID, settings.ourName};
    ASSERT_EQ(format.WriteHeader(context, header), 0);
    // Set only after the header is written, so that nothing the header does to the counters can
    // undo it. The two families count in different fields: ABA in the count, WestPac in the
    // sequence.
    if (c.country == 1)
      context.totals.count = c.before;
    else
      context.totals.sequence = c.before;
    // The writer is called directly here and not through BuildPaymentFile, so the test itself puts
    // the current payment into the context.
    context.payment = &payment;
    // Drops the header's bytes, so that the size checked below is that of the payment record
    // alone.
    context.output.clear();
    int16_t answer = format.WritePayment(context, payment, true);
    EXPECT_EQ(answer == 0, c.written);
    if (!c.written) {
      EXPECT_EQ(context.refusal.kind, K::kCountTooWide);
      // The refused value is the number that would have been needed, not the one reached so far;
      // in all three refused rows that is 1,000,000.
      EXPECT_EQ(context.refusal.value, "1000000");
    } else {
      // One record of 120 or 180 characters plus two more bytes. The balanced format gives the
      // same size, so its balancing record is counted ahead but not written by this call.
      EXPECT_EQ(context.output.size(), (c.country == 1 ? 120u : 180u) + 2);
    }
  }
}

}  // namespace
}  // namespace qs_test
