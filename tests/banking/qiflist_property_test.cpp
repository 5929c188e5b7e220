// Random statements in the grid's host window over a book with a customer's open invoices,
// worked by random steps as the user works them: the last split's amount typed short,
// skips clicked on and off, split lines deleted, rules applied (fixed and percentage
// splits, a skip rule, a rule allocating to the customer), and the customer's code typed
// into a receipt, opening the mini receipt, which records the outstanding amounts it was
// shown and distributes in order. After every step the grid's groups must be whole (split
// indices in order, one statement amount, line amounts adding up to it, skipped and
// allocated lines alone), what the grid says the lines pay against each invoice must equal
// the test's own sum, no invoice may be paid more than it owes, and the mini receipt must
// have been shown each invoice less what the other lines pay. Seeds are logged
// (QS_PROPERTY_SEED repeats one); a failure is shrunk to the fewest steps.
#include <cmath>
#include <filesystem>
#include <map>
#include <random>
#include <sstream>

#include "banking/qiflist_fixture.h"
#include "receivables/property.h"

namespace qs_test {
namespace {

constexpr tDate kPropertyDay = 86400;
const char* const kPayees[] = {"Acme Ltd", "Power Co", "Phone Co", "Bank fee", "Corner shop"};

class QIFListProperty : public QIFListFixture {
 protected:
  void Fresh() {
    if (host && !Disposed(host)) host->Close(false);
    if (host) ForgetDisposal(host);
    host = nullptr;
    QIFListFixture::TearDown();
    std::filesystem::remove_all(folder.Path(""));
    std::filesystem::create_directories(folder.Path(""));
    QIFListFixture::SetUp();
  }
  static double Cents(std::mt19937& random, int from, int to) {
    return (from + int(random() % uint32_t(to - from))) / 100.0;
  }

  void MakeBook(std::mt19937& random) {
    invoices.clear();
    for (int n = 0; n < 4; ++n) {
      const double gross = Cents(random, 2000, 20000);
      const tDate date = CurrentDate() - tDate(10 - n) * kPropertyDay;
      const uint32_t sequence = AddPostedInvoice({"I" + std::to_string(n), "ACME", "1100", gross, 0, false, "", 0, date});
      invoices[int32_t(sequence)] = gross;
    }
    AddRule({"Power", CSplit::kContains | CSplit::kFixedFirst, {"6100", "6000"}, Cents(random, 1000, 30000)});
    AddRule({"Phone", CSplit::kContains, {"6100", "6000"}, double(random() % 100)});
    AddRule({"Bank fee", CSplit::kContains | CSplit::kSkip});
    AddRule({"Acme", CSplit::kContains | CSplit::kReceiveFromName, {}, 100, 0, 0, "ACME"});
    std::vector<CStatementLine*> made;
    for (int n = 0; n < 8; ++n) {
      const char* payee = kPayees[random() % 5];
      const bool in = payee == kPayees[0] || random() % 4 == 0;
      made.push_back(StatementLine((in ? 1 : -1) * Cents(random, 500, 25000), payee, "Line " + std::to_string(n)));
    }
    Open(made);
  }

  std::vector<int32_t> FirstRows() const {
    std::vector<int32_t> firsts;
    for (int32_t row = 0; row < grid->rows; ++row)
      if (L(row)->IsFirst()) firsts.push_back(row);
    return firsts;
  }
  // What the lines other than `except` pay against the invoice, by the test's own count.
  double PaidByLines(int32_t invoice, const CStatementLine* except = nullptr) const {
    double sum = 0;
    for (int32_t row = 0; row < grid->rows; ++row) {
      const CStatementLine* line = L(row);
      if (line == except || !line->allocation) continue;
      for (const tChqAllocation& a : line->allocation->Allocations())
        if (a.invoice == invoice) sum += CTempChqInfo::AmountOf(a);
    }
    return sum;
  }

  // One random step; what it did.
  std::string Step(std::mt19937& random) {
    const std::vector<int32_t> firsts = FirstRows();
    const int32_t first = firsts[random() % firsts.size()];
    const int32_t last = grid->GroupLast(first);
    CStatementLine* head = L(first);
    std::ostringstream did;
    switch (random() % 5) {
      case 0: {
        const double amount = Cents(random, 0, int(L(last)->lineAmount * 100) + 2);
        did << "amount " << last << "=" << amount;
        if (!grid->IsEditable(LongPoint{last, CQIFList::kAmountColumn})) return did.str() + " (not editable)";
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", amount);
        TypeInCell(last, CQIFList::kAmountColumn, text);
        Tab();
        return did.str();
      }
      case 1:
        ClickCell(first, CQIFList::kStatusColumn);
        return "skip " + std::to_string(first);
      case 2: {
        if (last == first) return "delete split (none)";
        const int32_t row = first + 1 + int32_t(random() % uint32_t(last - first));
        grid->GoToCell(LongPoint{row, CQIFList::kAmountColumn});
        grid->DoCommand(CQIFList::kDeleteSplitCommand);
        return "delete split " + std::to_string(row);
      }
      case 3:
        grid->GoToCell(LongPoint{first, CQIFList::kPayeeColumn});
        grid->DoCommand(CQIFList::kApplyRuleCommand);
        return "rule " + std::to_string(first);
      default: {
        did << "name " << first;
        if (head->amount < 0 || !grid->IsEditable(LongPoint{first, CQIFList::kNameColumn}))
          return did.str() + " (not a receipt)";
        loop.steps.push_back([&, head] {
          auto* mini = dynamic_cast<CReceiveMini*>(Top());
          if (!mini) return;
          for (int32_t n = 0; n < mini->Invoices()->GetNumItems(); ++n) {
            auto* invoice = dynamic_cast<CTransaction*>(mini->Invoices()->NthItem(n + 1));
            shown.push_back(mini->Grid()->OutStandingAtDate(invoice, CurrentDate()));
          }
          expected.clear();
          for (const auto& [sequence, gross] : invoices)
            expected.push_back(std::max(0.0, gross - PaidByLines(sequence, head)));
          for (int32_t n = 0; n < mini->Invoices()->GetNumItems(); ++n)
            dynamic_cast<CTransaction*>(mini->Invoices()->NthItem(n + 1))->WPayAmount(0);
          mini->SelectMenuItem(CReceiveMini::kMethod, 2);  // in order
          mini->DoCommand(CReceiveMini::kDistributeCommand);
          DetectDisposal(mini);
          mini->DoCommand(kItemMessage | CReceiveMini::kOK);
          if (!Disposed(mini)) mini->DoCommand(kItemMessage | CReceiveMini::kCancel);
          ForgetDisposal(mini);
        });
        TypeInCell(first, CQIFList::kNameColumn, "ACME");
        Tab();
        if (!loop.steps.empty()) {
          loop.steps.clear();
          return did.str() + " (no window)";
        }
        return did.str();
      }
    }
  }

  // What is wrong with the grid now; empty when sound.
  std::string Faults() {
    std::ostringstream faults;
    for (int32_t row = 0; row < grid->rows; ++row) {
      const CStatementLine* line = L(row);
      if (!line) return "a row without a line";
      const int32_t first = grid->GroupFirst(row);
      const CStatementLine* head = L(first);
      if (line->splitIndex != row - first) faults << " row " << row << " split index " << line->splitIndex;
      if (line->amount != head->amount) faults << " row " << row << " another statement amount";
      if (line->allocation && grid->GroupLast(row) != row) faults << " row " << row << " allocated with splits";
      if (line->allocation && std::fabs(line->lineAmount - line->AbsoluteAmount()) > 0.0001)
        faults << " row " << row << " allocated short";
      if (!line->IsFirst()) continue;
      const int32_t last = grid->GroupLast(row);
      if (line->skip && last != row) faults << " row " << row << " skipped with splits";
      double sum = 0;
      for (int32_t r = row; r <= last; ++r) sum += L(r)->lineAmount;
      if (!line->skip && std::fabs(sum - line->AbsoluteAmount()) > 0.0001)
        faults << " group " << row << " adds up to " << sum << " of " << line->AbsoluteAmount();
      const std::string status = Cell(row, CQIFList::kStatusColumn);
      if (status != "Skip" && status != "Auto" && status != "Manual" && status != "Default")
        faults << " row " << row << " status " << status;
    }
    for (const auto& [sequence, gross] : invoices) {
      const double sum = PaidByLines(sequence);
      if (std::fabs(grid->SumPaymentsInBatchAgainstInvoice(sequence) - sum) > 0.0001)
        faults << " invoice " << sequence << " batch sum " << grid->SumPaymentsInBatchAgainstInvoice(sequence)
               << " not " << sum;
      if (sum > gross + 0.001) faults << " invoice " << sequence << " paid " << sum << " of " << gross;
    }
    if (shown.size() != expected.size() && !shown.empty()) faults << " the mini receipt showed another count";
    for (size_t n = 0; n < shown.size() && n < expected.size(); ++n)
      if (std::fabs(shown[n] - expected[n]) > 0.001)
        faults << " the mini receipt showed " << shown[n] << " not " << expected[n] << " outstanding";
    shown.clear();
    expected.clear();
    return faults.str();
  }

  std::map<int32_t, double> invoices;  // sequence: gross
  std::vector<double> shown, expected;  // the mini receipt's outstanding amounts, and the test's
};

TEST_F(QIFListProperty, RandomGridWorkKeepsTheGroupsWholeAndTheBatchSumsTrue) {
  for (uint32_t seed : PropertySeeds(3)) {
    CheckPropertySeed(seed, 40, [&](uint32_t s, int steps, std::string* trace) -> std::string {
      Fresh();
      std::mt19937 random(s);
      MakeBook(random);
      trace->clear();
      for (int step = 0; step < steps; ++step) {
        const std::string did = Step(random);
        *trace += "\n  " + did;
        const std::string fault = Faults();
        if (!fault.empty()) return did + ":" + fault;
      }
      return {};
    });
  }
}

}  // namespace
}  // namespace qs_test
