// The printed transactions list, composed onto a recording report device: the net and tax
// split with a receipt's tax taken from the invoices it paid (in italic), status marks,
// subtotals by the sorted column, totals from the cells' values with the count of rows
// printed, and each row's hot link; and the tax a payment carries from its invoices.
#include <cstdio>

#include "foundation/text/numformat.h"
#include "lists/listreport.h"
#include "transactions/list/transpane_fixture.h"
#include "transactions/list/transprint.h"

namespace qs_test {
namespace {

struct PrintedLine {
  std::string text;
  int16_t attribute = 0;
  int16_t italicCell = -1;
  std::string link;
  bool blank = false;
};

class RecordingReport : public ListReportDevice {
 public:
  void CompanyHeader() override { companyHeader = true; }
  void CentredHeader(const std::string& text) override { centred = text; }
  void RunningHeader(const std::string& text, int16_t) override { running = text; }
  void Line(const std::string& text, int16_t attribute, int16_t) override { lines.push_back({text, attribute}); }
  void StyledLine(const std::string& text, int16_t attribute, int16_t, int16_t italicCell,
                  const std::string& link) override {
    lines.push_back({text, attribute, italicCell, link});
  }
  void BlankLine() override { lines.push_back({"", 0, -1, "", true}); }
  bool Error() override { return false; }
  void Cancel() override {}
  void Close(bool, bool) override {}

  bool companyHeader = false;
  std::string centred, running;
  std::vector<PrintedLine> lines;
};

std::vector<std::string> Cells(std::string text) {
  if (!text.empty() && text.back() == '\n') text.pop_back();
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t tab; (tab = text.find('\t', start)) != std::string::npos; start = tab + 1)
    cells.push_back(text.substr(start, tab - start));
  cells.push_back(text.substr(start));
  return cells;
}

std::string M(double amount) {
  Str255 text;
  NumberFormatter().FmtFtoP(1, amount, text);
  return PToStd(text);
}

class TransPrintTest : public TransPaneTest {};

TEST_F(TransPrintTest, HighlightedRowsPrintWithSubtotalsAndTheReceiptsTaxInItalic) {
  // An invoice of 115.00 with 15.00 tax on its lines (a system line's tax does not count),
  // paid in full by a receipt; another invoice; and one row that is not highlighted.
  const uint32_t invoice = Add({.type = "DIC", .posted = true, .gross = 115, .paid = 115, .tax = 15,
                                .description = "Alpha"},
                               {{.taxCode = "G", .tax = 15}, {.taxCode = "G", .tax = 99, .system = true}});
  Add({.type = "DII", .posted = true, .gross = 230, .tax = 30, .description = "alpha"});
  const uint32_t receipt = Add({.type = "CRD", .gross = 115, .description = "Beta", .recurring = true, .flag = "X"});
  Add({.type = "DII", .gross = 999, .description = "Gamma"});
  Settle(receipt, invoice, 115);
  Make({Column(90, kTransDescription, 'L', "Description"), Column(61, kTransStatus, 'L', "Status"),
        Column(80, kTransGross, 'D', "Gross"), Column(80, CTransListPane::kOutstandingField, 'D', "Owing")});
  owner->sortColumn = 0;
  pane->SetSelect(0, false, true);
  pane->SetSelect(1, true, false);
  pane->SetSelect(2, true, false);

  const TransPrintLayout layout = TransPrintRuler(*pane, true, "GST");
  EXPECT_EQ(layout.ruler.size(), 6u);
  EXPECT_EQ(layout.heading, "Description\tStatus\tNet\tGST\tGross\tOwing\n");
  RecordingReport report;
  ASSERT_TRUE(ComposeTransPrint(*pane, layout, report, true, true));
  EXPECT_TRUE(report.companyHeader);
  EXPECT_EQ(report.running, layout.heading);
  EXPECT_NE(report.centred.find("Subtotalled by "), std::string::npos);

  std::vector<std::vector<std::string>> rows;
  std::vector<const PrintedLine*> printed;
  for (const PrintedLine& line : report.lines) printed.push_back(&line);
  ASSERT_EQ(printed.size(), 8u);
  // Alpha (subtotalled with the differently cased alpha), Beta, then the totals.
  const auto alpha1 = Cells(printed[0]->text), alpha2 = Cells(printed[1]->text);
  EXPECT_EQ(alpha1[0], "Alpha");
  EXPECT_EQ(alpha1[1], "Posted  ");  // a blank, no flag, not recurring
  EXPECT_EQ(alpha1[2], M(100));
  EXPECT_EQ(alpha1[3], M(15));
  EXPECT_EQ(printed[0]->italicCell, -1);
  EXPECT_EQ(printed[0]->link, "[Transaction:SequenceNumber=" + std::to_string(invoice) + "]");
  EXPECT_EQ(alpha2[0], "alpha");
  EXPECT_EQ(printed[2]->attribute, kListSubtotalAttribute);
  EXPECT_EQ(Cells(printed[2]->text), (std::vector<std::string>{"", "", M(300), M(45), M(345), M(230)}));
  EXPECT_TRUE(printed[3]->blank);

  const auto beta = Cells(printed[4]->text);
  EXPECT_EQ(beta[0], "Beta");
  EXPECT_EQ(beta[1], "Unposted FR");
  EXPECT_EQ(beta[2], M(100));
  EXPECT_EQ(beta[3], M(15));  // from the invoice it paid, not its own (none)
  EXPECT_EQ(printed[4]->italicCell, 3);
  EXPECT_EQ(printed[4]->link, "[Transaction:SequenceNumber=" + std::to_string(receipt) + "]");
  EXPECT_EQ(printed[5]->attribute, kListSubtotalAttribute);
  EXPECT_TRUE(printed[6]->blank);

  // The totals count only the rows printed; Owing prints with two decimals and no grouping.
  EXPECT_EQ(printed[7]->attribute, kListTotalAttribute);
  EXPECT_EQ(Cells(printed[7]->text), (std::vector<std::string>{"3 Transactions", "", M(400), M(60), M(460), "345.00"}));
}

TEST_F(TransPrintTest, TotalsAddValuesNotTheirPrintedTexts) {
  // Thousands separators and a currency code would misread as text.
  Add({.type = "DII", .gross = 1234567.5, .currency = "NZD"});
  Add({.type = "DII", .gross = 2000});
  Make({Column(90, kTransDescription, 'L', "Description"), Column(120, kTransGross, 'D', "Gross")});
  const TransPrintLayout layout = TransPrintRuler(*pane, false, "GST");
  EXPECT_EQ(layout.ruler.size(), 2u);
  RecordingReport report;
  ASSERT_TRUE(ComposeTransPrint(*pane, layout, report, false, false));
  ASSERT_FALSE(report.lines.empty());
  EXPECT_EQ(Cells(report.lines.back().text), (std::vector<std::string>{"2 Transactions", M(1236567.5)}));
}

TEST_F(TransPrintTest, APaymentsTaxComesFromItsInvoicesInTheirShareAndSign) {
  const uint32_t sales = Add({.type = "DII", .posted = true, .gross = 200}, {{.taxCode = "G", .tax = 20}});
  const uint32_t purchase = Add({.type = "CII", .posted = true, .gross = 100}, {{.taxCode = "G", .tax = 10}});
  const uint32_t receipt = Add({.type = "CRD", .gross = 100});
  Settle(receipt, sales, 100);    // half of the sales invoice: +10
  Settle(receipt, purchase, 50);  // half of a purchase invoice, by a receipt: -5
  CSelection* selection = CSelection::New(kTransactionFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  ASSERT_TRUE(selection->LoadRecordBySeqnum(int32_t(receipt), nullptr, trans, false));
  EXPECT_NEAR(TaxOfPaidInvoices(*trans, receipt), 5, 1e-9);
  trans->Dispose();
  selection->Dispose();
}

}  // namespace
}  // namespace qs_test
