// The payment run's remittance advices and summary as the report lines they print, and the
// e-mailed remittances: more than ten messages are asked about first.
#include "model/records/enumfields.h"
#include "receivables/chequerun_fixture.h"

namespace qs_test {
namespace {

// The report opener in the last test captures nothing, so it reaches that test's local vector
// through this pointer. It is null except while that test runs.
std::vector<std::string>* sReportSink = nullptr;

class RemittanceTest : public ChequeRunFixture {
 protected:
  // The report lines mix several layouts, and the ruler number picks one out: here 129 gives the
  // invoice lines, 133 the address block and 132 the summary's cheque lines. Running headers are
  // dropped even under the ruler asked for, so expectations list body lines only.
  static std::vector<std::string> Texts(const std::vector<PayRunLine>& lines, int16_t ruler) {
    std::vector<std::string> texts;
    for (const PayRunLine& line : lines)
      if (line.ruler == ruler && line.style != kPayRunRunningHeader) texts.push_back(line.text);
    return texts;
  }
  static void SetAddress(const std::string& code, const std::vector<std::string>& lines) {
    Str255 p;
    StdToP(code, p);
    StSessionTransaction change(25);
    Records().UpdateName(p, [&](CName& name) {
      // All four address lines are written, the missing ones as empty strings, so a shorter
      // address leaves nothing behind from a longer one. With three lines given, n = 4 writes "".
      // Lines past the fourth are ignored.
      for (int16_t n = 1; n <= 4; ++n) {
        Str255 line;
        StdToP(n <= int16_t(lines.size()) ? lines[size_t(n - 1)] : "", line);
        name.WAddress(n, line);
      }
    });
  }
};

// A cheque paying 60.00 of an invoice of 100.00 (40.00 paid before) and taking a credit
// note of -20.00 whole: its lines show each invoice's amount and what this cheque pays, the
// total both sums.
TEST_F(RemittanceTest, InvoiceLinesShowTheInvoiceAmountAndWhatThisChequePays) {
  AddSupplier("SUPA");
  SetAddress("SUPA", {"1 Quay Street", "Harbourside", "Wellington"});
  const uint32_t invoice = Invoice("A1", "SUPA", 100, "INV-100");
  const uint32_t credit = Invoice("AC", "SUPA", -20, "CN-20");
  {
    StSessionTransaction part(22);
    const uint32_t cash = AddCashHeader("EARLIER", "SUPA", 40, false);
    Entry earlier("EARLIER", "SUPA", 40);
    earlier->AddAllocation(int32_t(invoice), 40);
    std::string refusal;
    ASSERT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *earlier, ReceiptConf(), false, &refusal)) << refusal;
  }
  // The cheque is worth 60 - 20 = 40.00, the net of both allocations.
  CTempChqInfo* cheque = AddCheque("000123", "SUPA", {Pays(invoice, 60), Pays(credit, -20)});
  Str255 date, invoiceDate;
  ShortDate(run.date, date);
  ShortDate(CurrentDate(), invoiceDate);
  const std::vector<PayRunLine> lines = RemittanceLines(run, *cheque);
  // The third column keeps the invoice's full 100.00, not the 60.00 still owing, so its total is
  // 100 - 20 = 80.00 while the paid column comes to 40.00.
  EXPECT_EQ(Texts(lines, 129), (std::vector<std::string>{"INV-100\t" + PText(invoiceDate) + "\t$100.00\t$60.00\n",
                                                          "CN-20\t" + PText(invoiceDate) + "\t-$20.00\t-$20.00\n",
                                                          "\tTotal\t$80.00\t$40.00\n"}));
  // Address lines share their rows with the creditor code, account reference and date, and the
  // block is filled up to six rows however short the address is. The date here is the run's,
  // whereas the invoice lines carry the invoice's own.
  EXPECT_EQ(Texts(lines, 133), (std::vector<std::string>{"To:\t1 Quay Street\tCreditor Code\tSUPA\n",
                                                          "\tHarbourside\tAccount Ref\t\n",
                                                          "\tWellington\tDate\t" + PText(date) + "\n", "\t\t\t\n",
                                                          "\t\t\t\n", "\t\t\t\n"}));
  bool advised = false;
  for (const PayRunLine& line : lines)
    if (line.text == "on payment reference number 000123\n") advised = true;
  EXPECT_TRUE(advised);
}

// A supplier without an address: nothing after "To:" and five empty address lines; the
// method line names the method and, for Electronic, the supplier's bank account.
TEST_F(RemittanceTest, AnEmptyAddressAndEachPaymentMethodLine) {
  AddSupplier("BARE");
  {
    Str255 p;
    StdToP("BARE", p);
    StSessionTransaction change(25);
    Records().UpdateName(p, [](CName& name) {
      Str255 account;
      StdToP("12-3456-7890123-00", account);
      name.WBankAccountNumber(account);
    });
  }
  const uint32_t invoice = Invoice("B1", "BARE", 10);
  CTempChqInfo* cheque = AddCheque("55", "BARE", {Pays(invoice, 10)});
  const std::vector<std::string> address = Texts(RemittanceLines(run, *cheque), 133);
  // Stops the test before the indexing below if the block is short. Rows 1 and 2 are not compared
  // because they also hold the account reference and date columns.
  ASSERT_EQ(address.size(), 6u);
  EXPECT_EQ(address[0], "To:\t\tCreditor Code\tBARE\n");
  for (size_t n = 3; n < 6; ++n) EXPECT_EQ(address[n], "\t\t\t\n");

  // The method's name is read from the enumeration, so the expected text follows its wording.
  auto method = [](int16_t value) {
    Str255 text;
    GetEnumerationText(kNameFile, CName::kPaymentMethod, value, text);
    return PText(text);
  };
  struct MethodCase {
    int16_t method;
    // The supplier has a bank account in all three cases, yet only method 3 prints it; method 0
    // names no method at all.
    std::string line;
  } const cases[] = {
      {0, "on payment reference number 55\n"},
      {3, "by " + method(3) + " into account 12-3456-7890123-00 with reference number 55\n"},
      {1, "by " + method(1) + " with reference number 55\n"},
  };
  for (const MethodCase& c : cases) {
    run.paymentMethod = c.method;
    bool found = false;
    for (const PayRunLine& line : RemittanceLines(run, *cheque)) found = found || line.text == c.line;
    EXPECT_TRUE(found) << c.line;
  }
  // The loop left method 1 in the run, so it is set again before the title is read.
  run.paymentMethod = 3;
  EXPECT_EQ(PaymentSummaryTitle(run), "Payment Summary : " + method(3));
}

// Three cheques of 10, 20 and 30 add up to 60.00. S2's empty second address line is skipped rather
// than leaving a doubled comma, and a payee without an address shows its code alone.
TEST_F(RemittanceTest, TheSummaryListsEveryChequeWithItsPayeeAndTheTotal) {
  NumberedRun("101", 3);
  SetAddress("S2", {"2 Hill Road", "", "Nelson"});
  const std::vector<PayRunLine> lines = ChequeRunSummaryLines(run);
  EXPECT_EQ(Texts(lines, 132), (std::vector<std::string>{"101\tS1\t$10.00\n", "102\tS2, 2 Hill Road, Nelson\t$20.00\n",
                                                          "103\tS3\t$30.00\n", "\tTotal:\t$60.00\n"}));
  EXPECT_EQ(PaymentSummaryTitle(run), "Payment Summary");
}

// One message a supplier: eleven are asked about (and made when the user agrees), ten are
// made without asking; "Cancel" sends nothing.
class RemittanceMailTest : public RemittanceTest, public ::testing::WithParamInterface<int> {};

TEST_P(RemittanceMailTest, ElevenEmailsAreAskedAboutTenAreNot) {
  const int count = GetParam();
  NumberedRun("101", count);
  std::vector<std::string> written;
  int messages = 0;
  gChequeRunPrintHooks.openMail = [&](const PayRunOutput&, const std::string&, const std::vector<ListReportTab>&) {
    ++messages;
    return std::unique_ptr<ListReportDevice>(new RecordingReport(&written));
  };
  PayRunOutput output;
  output.emailEach = true;
  // Alerts are counted from here, so any shown while the run was set up do not matter.
  const size_t asked = Shown().size();
  EXPECT_TRUE(PrintRemittances(run, output));
  EXPECT_EQ(Shown().size() - asked, count > 10 ? 1u : 0u);
  if (count > 10) EXPECT_EQ(LastAlert(), "About to create 11 email messages.");
  EXPECT_EQ(messages, count);
  // Each message has its own device, and each must be closed once.
  EXPECT_EQ(std::count(written.begin(), written.end(), "<closed>"), count);
  // Ten messages raise no question, so there is nothing to cancel.
  if (count <= 10) return;
  messages = 0;
  // Answer 1 is Cancel. The first printing queued no answer and still went ahead.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  EXPECT_FALSE(PrintRemittances(run, output));
  EXPECT_EQ(messages, 0);
}
// The two counts on either side of the limit.
INSTANTIATE_TEST_SUITE_P(Counts, RemittanceMailTest, ::testing::Values(10, 11));

// Printed through the report hooks: one report, a page a cheque, the running headers.
TEST_F(RemittanceTest, PrintedRemittancesAndSummaryGoThroughTheReportHooks) {
  NumberedRun("101", 2);
  std::vector<std::string> written;
  gListPrintHooks.openReport = [](const ListPrintOptions&, const std::vector<ListReportTab>&) {
    return std::unique_ptr<ListReportDevice>(new RecordingReport(sReportSink));
  };
  // Set before printing, since the opener reads the pointer when the report is opened.
  sReportSink = &written;
  PayRunOutput output;
  EXPECT_TRUE(PrintRemittances(run, output));
  // Two headers but one close: both cheques' pages belong to a single report.
  EXPECT_EQ(std::count(written.begin(), written.end(), "<header>Invoice\tDate\tInvoice Amt\tAmount Paid\n"), 2);
  EXPECT_EQ(std::count(written.begin(), written.end(), "<closed>"), 1);
  // Emptied so that the first and last-but-one entries checked below are the summary's own.
  written.clear();
  EXPECT_TRUE(PrintPaymentSummary(run, output));
  EXPECT_EQ(written.front(), "<company>");
  EXPECT_EQ(written[written.size() - 2], "\tTotal:\t$30.00\n");
  // The vector is about to go out of scope, so the pointer must not outlive it.
  sReportSink = nullptr;
}

}  // namespace
}  // namespace qs_test
