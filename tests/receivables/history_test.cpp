// The payment history over a real document: the rows of the Invoices and Payments tabs
// and their cell texts (bold heads, overpayments, missing payments, contras and
// write-offs, the unpaid-only box), head-office balances, the window's lookup, tabs, Sum
// and print lines, and the property that every Payments record of a name's invoices and
// payments is listed once under its head.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "model/business/names.h"
#include "model/transactions/transaction.h"
#include "posting/corrections/writeoff.h"
#include "receivables/history/history.h"
#include "receivables/history/historyrows.h"
#include "history_oracle.h"
#include "minireceipt_fixture.h"
#include "property.h"

namespace qs_test {
namespace {

class HistoryTest : public MiniReceiptFixture {
 protected:
  void TearDown() override {
    if (gHistory) gHistory->Dispose();
    MiniReceiptFixture::TearDown();
  }

  static uint32_t Invoice(const std::string& reference, const std::string& name, double gross, bool purchase = false) {
    const uint32_t sequence = AddPostedInvoice({reference, name, purchase ? "2100" : "1100", gross, 0, purchase});
    EXPECT_NE(sequence, 0u) << reference;
    return sequence;
  }
  // A receipt of the name paying the invoices their amounts; the rest is held as an overpayment.
  static uint32_t Receipt(const std::string& reference, const std::string& name, double gross,
                          const std::vector<std::pair<uint32_t, double>>& pays) {
    StSessionTransaction batch(22);
    const uint32_t cash = AddCashHeader(reference, name, gross);
    Entry entry(reference, name, gross);
    for (const auto& [invoice, amount] : pays) entry->AddAllocation(int32_t(invoice), amount);
    std::string refusal;
    EXPECT_TRUE(CreateInvoicePaymentDetails(int32_t(cash), *entry, ReceiptConf(), true, &refusal)) << refusal;
    return cash;
  }
  static void WriteOff(uint32_t invoice) {
    tWriteOffConfPB block = DefaultWriteOffBlock();
    StdToP("6900", block.debtorWriteOffAccount);
    StdToP("6950", block.creditorWriteOffAccount);
    CSelection* one = CSelection::New(kTransactionFile, "");
    one->Search(kSearchNew, 1, kRelEqual, int32_t(invoice));
    EXPECT_TRUE(WriteOffInvoices(one, &block));
    one->Dispose();
  }
  static void DeleteTransaction(uint32_t sequence) {
    StSessionTransaction operation(5);
    CSelection* one = CSelection::New(kTransactionFile, "");
    one->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
    EXPECT_TRUE(one->TryDeleteSelection());
    one->Dispose();
  }
  // Each row as "type|description|gross|outstanding", heads marked "*".
  static std::vector<std::string> Rows(const tHistoryQuery& query) {
    std::vector<std::string> shown;
    CSelection* reading = CSelection::New(kTransactionFile, "rows");
    auto* transaction = new CTransaction;
    transaction->IRecord(reading);
    for (const tHistoryRow& row : BuildHistoryRows(query)) {
      CTransaction* read = row.record >= 0 && ReadTransactionAt(row.record, transaction) ? transaction : nullptr;
      std::string text = row.head ? "*" : "";
      text += HistoryCellText(row, kTransType, read) + "|";
      text += (read ? HistoryCellText(row, kTransOurRef, read) : HistoryCellText(row, kTransDescription, read)) + "|";
      text += HistoryCellText(row, kTransGross, read) + "|" + HistoryCellText(row, kHistoryOutstandingField, read);
      shown.push_back(text);
    }
    transaction->Dispose();
    reading->Dispose();
    return shown;
  }
  static tHistoryQuery Query(const std::string& code, tHistoryTab tab, bool unpaid = false,
                             int16_t lookup = kHistoryLookupDebtor) {
    tHistoryQuery query;
    query.code = code;
    query.tab = tab;
    query.unpaidOnly = unpaid;
    query.lookup = lookup;
    return query;
  }
  static uint32_t AddBranch(const std::string& code) {
    return AddRecord<CName>(kNameFile, [&](CName& name) {
      Str255 p;
      StdToP(code, p);
      name.WCode(p);
      name.WName(p);
      name.WKind(1);
      name.WCustType(2);
      StdToP("1100", p);
      name.WAccRec(p);
    });
  }
};

// The six cases a user meets: heads and allocated amounts, an overpayment, a missing
// payment, a write-off, the unpaid-only box and a head office's balances.
TEST_F(HistoryTest, AReceiptPayingTwoInvoicesListsThemUnderItsBoldHead) {
  const uint32_t i1 = Invoice("I1", "ACME", 100), i2 = Invoice("I2", "ACME", 80);
  Receipt("R1", "ACME", 150, {{i1, 100}, {i2, 50}});
  EXPECT_EQ(Rows(Query("ACME", tHistoryTab::kPayments)),
            (std::vector<std::string>{"*CRD|R1|150.00|", "DIC|I1|100.00|0.00", "DII|I2|50.00|30.00"}));
  // Newest first on Invoices: each invoice and the receipt that paid it.
  const std::vector<std::string> invoices = Rows(Query("ACME", tHistoryTab::kInvoices));
  ASSERT_EQ(invoices.size(), 4u);
  EXPECT_EQ(std::count_if(invoices.begin(), invoices.end(), [](const std::string& r) { return r[0] == '*'; }), 2);
  EXPECT_NE(std::find(invoices.begin(), invoices.end(), "CRD|R1|100.00|"), invoices.end());
  EXPECT_NE(std::find(invoices.begin(), invoices.end(), "CRD|R1|50.00|"), invoices.end());
}

TEST_F(HistoryTest, AnOverpaymentShowsAsPlusPlusUnderItsPayment) {
  const uint32_t i1 = Invoice("I1", "ACME", 100);
  Receipt("R1", "ACME", 130, {{i1, 100}});
  EXPECT_EQ(Rows(Query("ACME", tHistoryTab::kPayments)),
            (std::vector<std::string>{"*CRD|R1|130.00|", "DIC|I1|100.00|0.00", "++|Overpayment|30.00|"}));
  for (const tHistoryRow& row : BuildHistoryRows(Query("ACME", tHistoryTab::kPayments)))
    if (!row.head && row.record < 0) EXPECT_NE(HistoryCellText(row, kTransTransDate, nullptr), "");
}

TEST_F(HistoryTest, APaymentWhoseTransactionIsGoneShowsMissing) {
  const uint32_t i1 = Invoice("I1", "ACME", 100);
  const uint32_t r1 = Receipt("R1", "ACME", 40, {{i1, 40}});
  DeleteTransaction(r1);
  EXPECT_EQ(Rows(Query("ACME", tHistoryTab::kInvoices)),
            (std::vector<std::string>{"*DII|I1|100.00|60.00", "??|Missing!|40.00|"}));
}

TEST_F(HistoryTest, AWriteOffShowsAsContraUnderTheInvoice) {
  const uint32_t i1 = Invoice("I1", "ACME", 100);
  Receipt("R1", "ACME", 60, {{i1, 60}});
  WriteOff(i1);
  const std::vector<std::string> rows = Rows(Query("ACME", tHistoryTab::kInvoices));
  ASSERT_GE(rows.size(), 3u);
  const auto head = std::find(rows.begin(), rows.end(), "*DIC|I1|100.00|0.00");
  ASSERT_NE(head, rows.end());
  EXPECT_NE(std::find(head, rows.end(), "~|Contra/Writeoff|40.00|"), rows.end());
  EXPECT_NE(std::find(head, rows.end(), "CRD|R1|60.00|"), rows.end());
}

TEST_F(HistoryTest, UnpaidOnlyDropsAPaymentThatPaidOnlyCompletedInvoices) {
  const uint32_t i1 = Invoice("I1", "ACME", 100), i2 = Invoice("I2", "ACME", 100);
  Receipt("R1", "ACME", 100, {{i1, 100}});  // I1 complete
  Receipt("R2", "ACME", 30, {{i2, 30}});    // I2 still open
  MakeOverpayment("R3", "ACME", 10);        // no invoice at all: stays
  const std::vector<std::string> all = Rows(Query("ACME", tHistoryTab::kPayments));
  const std::vector<std::string> unpaid = Rows(Query("ACME", tHistoryTab::kPayments, true));
  auto has = [](const std::vector<std::string>& rows, const std::string& row) {
    return std::find(rows.begin(), rows.end(), row) != rows.end();
  };
  EXPECT_TRUE(has(all, "*CRD|R1|100.00|"));
  EXPECT_FALSE(has(unpaid, "*CRD|R1|100.00|"));
  EXPECT_TRUE(has(unpaid, "*CRD|R2|30.00|"));
  EXPECT_TRUE(has(unpaid, "*CRD|R3|10.00|"));
  // Invoices: completed ones only without the box.
  EXPECT_EQ(Rows(Query("ACME", tHistoryTab::kInvoices, true)).front(), "*DII|I2|100.00|70.00");
}

TEST_F(HistoryTest, AHeadOfficeCodeSumsTheBalancesOfItsBranches) {
  AddBranch("HQ.");
  AddBranch("HQ.A");
  AddBranch("HQ.B");
  Invoice("I1", "HQ.A", 100);
  Invoice("I2", "HQ.B", 25.5);
  Invoice("I3", "ACME", 999);
  const tHistoryBalances sums = HistoryBalances("HQ.");
  EXPECT_NEAR(sums.total, 125.5, 1e-9);
  EXPECT_NEAR(HistoryBalances("HQ.A").total, 100, 1e-9);
  // The head office's lists take in the branches' invoices too.
  EXPECT_EQ(Rows(Query("HQ.", tHistoryTab::kInvoices)).size(), 2u);
}

// The window as the names list opens it: the hint looked up, the Invoices tab first, the
// Payments tab on its command, the print lines with bold heads, Sum on the All tab.
TEST_F(HistoryTest, TheWindowTakesAHintAndShowsItsTabsPrintLinesAndSums) {
  const uint32_t i1 = Invoice("I1", "ACME", 100), i2 = Invoice("I2", "ACME", 80);
  Receipt("R1", "ACME", 150, {{i1, 100}, {i2, 50}});
  DoApplicationCommand(CHistory::kCommand);
  ASSERT_NE(gHistory, nullptr) << "the command opened no window";
  EXPECT_EQ(BuildHistoryRows(Query("", tHistoryTab::kInvoices)).size(), 0u);
  CHistory* window = OpenPaymentHistory("ACME");
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(gHistory, window);
  EXPECT_EQ(window->tab, tHistoryTab::kInvoices);
  EXPECT_EQ(window->GetFieldString(CHistory::kNameItem), "ACME");
  auto* list = static_cast<CHistoryList*>(window->historyPane->list);
  EXPECT_EQ(list->rows, 4);
  window->DoCommand(CHistory::kPaymentsTab);
  EXPECT_EQ(list->rows, 3);
  const std::vector<tHistoryPrintLine> lines = window->ReportLines(false);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].text, "Payments History for ACME\n");
  EXPECT_EQ(lines[1].text, "Date\tType\tOurRef\tDescription\tAmount\tOutstanding");
  EXPECT_EQ(lines[2].style, 2);
  EXPECT_TRUE(lines[2].ruleBefore);
  EXPECT_NE(lines[2].text.find("\tCRD\tR1\t"), std::string::npos) << lines[2].text;
  EXPECT_EQ(lines[3].style, 0);
  EXPECT_NE(lines[3].text.find("\t100.00\t0.00"), std::string::npos) << lines[3].text;
  EXPECT_EQ(list->GetRowSlotsString(2, 0), std::to_string(list->table[2].record) + "\t" +
                                               std::to_string(list->table[1].record) + "\t" +
                                               std::to_string(list->table[0].record) + "\t");
  // All: every posted transaction of the name; Sum over them.
  window->DoCommand(CHistory::kAllTab);
  CRecordList* all = window->historyPane->list;
  ASSERT_EQ(all->rows, 3);
  all->highlight->Select(0);
  all->highlight->Select(1);
  all->highlight->Select(2);
  EXPECT_TRUE(window->SumSelected());
  ASSERT_EQ(window->lastSum.size(), 4u);
  EXPECT_EQ(window->lastSum[0].second, "3");
  EXPECT_NE(window->lastSum[1].second.find("180.00"), std::string::npos);
  EXPECT_NE(window->lastSum[2].second.find("150.00"), std::string::npos);
  EXPECT_NE(window->lastSum[3].second.find("30.00"), std::string::npos);
  // A reference looks up its invoice and chooses the Invoices tab.
  window->DoCommand(CHistory::kInvoicesTab);
  window->SetFieldString(CHistory::kCodeItem, "I2");
  window->ItemHit(CHistory::kLookupButton);
  EXPECT_EQ(window->SelectedMenuItem(CHistory::kLookupPopup), kHistoryLookupInvoice);
  EXPECT_EQ(window->GetFieldString(CHistory::kNameItem), "ACME: ACME");
  EXPECT_EQ(list->rows, 2);
  // Neither a name nor a reference: the lists empty.
  window->SetFieldString(CHistory::kCodeItem, "NOSUCH");
  window->ItemHit(CHistory::kLookupButton);
  EXPECT_EQ(list->rows, 0);
}

// Random books of invoices, receipts paying some of them, overpayments and write-offs: on
// each name's Invoices tab every Payments record of its invoices is listed once, under its
// invoice; on its Payments tab every record of its payments once, under its payment.
TEST_F(HistoryTest, EveryPaymentsRecordOfANameIsListedOnceUnderItsHead) {
  const std::vector<std::string> names = {"ACME", "D0", "D1", "D2"};
  for (uint32_t seed : PropertySeeds(1)) {
    std::cout << "[ property ] seed " << seed << " (QS_PROPERTY_SEED=" << seed << " repeats it)" << std::endl;
    std::mt19937 random(seed);
    std::map<std::string, std::vector<uint32_t>> open;
    int n = 0;
    for (int step = 0; step < 40; ++step) {
      const std::string name = names[random() % names.size()];
      const int what = int(random() % 10);
      const std::string reference = "X" + std::to_string(++n);
      if (what < 5 || open[name].empty()) {
        open[name].push_back(Invoice(reference, name, double(10 + random() % 200)));
      } else if (what < 9) {
        std::vector<std::pair<uint32_t, double>> pays;
        double gross = double(random() % 20);  // some overpaid
        for (uint32_t invoice : open[name])
          if (random() % 2) {
            double outstanding = 0;
            ReadRecord<CTransaction>(kTransactionFile, invoice,
                                     [&](CTransaction& t) { outstanding = t.RGross() - t.RAmtPaid(); });
            if (outstanding < 0.005) continue;
            const double amount = random() % 2 ? outstanding : std::floor(outstanding / 2);
            if (amount < 0.005) continue;
            pays.push_back({invoice, amount});
            gross += amount;
          }
        if (gross > 0.005) Receipt(reference, name, gross, pays);
      } else {
        const uint32_t invoice = open[name][random() % open[name].size()];
        double outstanding = 0;
        ReadRecord<CTransaction>(kTransactionFile, invoice,
                                 [&](CTransaction& t) { outstanding = t.RGross() - t.RAmtPaid(); });
        if (outstanding > 0.005) WriteOff(invoice);
      }
    }
    ASSERT_EQ(Faults(), "") << "seed " << seed;
    EXPECT_EQ(HistoryListingFaults(names), "") << "seed " << seed;
  }
}

}  // namespace
}  // namespace qs_test
