// The reconciliation window's printed summary through the lists' print hooks with a
// recording report: printed only when the report closed finished, never when the print
// options are cancelled or the user cancels part way (the difference then stays as the
// silent summary gives it), the ticked items in tick order or, with Alt, in the list's
// order, and a later tick making the printed summary stale.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "banking/bankrec/bankrec5.h"
#include "banking/bankrec/statementlist.h"
#include "banking/bankrec5_fixture.h"
#include "foundation/core/waitcursor.h"
#include "lists/listreport.h"
#include "platform/events.h"

namespace qs_test {
namespace {

struct SummaryPrintScript {
  bool acceptOptions = true;
  // The print options dialogs to cancel before accepting again.
  int cancelOptions = 0;
  int cancelAtLine = -1;
  int opened = 0;
  std::vector<std::string> lines;
  std::vector<bool> closedFinished;
};
SummaryPrintScript* gSummaryScript = nullptr;

class SummaryScriptDevice : public ListReportDevice {
 public:
  void CompanyHeader() override {}
  void CentredHeader(const std::string&) override {}
  void RunningHeader(const std::string&, int16_t) override {}
  void Line(const std::string& text, int16_t, int16_t) override {
    gSummaryScript->lines.push_back(text);
    if (int(gSummaryScript->lines.size()) == gSummaryScript->cancelAtLine) gSpoolCancelHit = true;
  }
  void BlankLine() override {}
  bool Error() override { return false; }
  void Cancel() override {}
  void Close(bool completed, bool) override { gSummaryScript->closedFinished.push_back(completed); }
};

class ReconSummaryWindowTest : public BankRec5Fixture {
 protected:
  void SetUp() override {
    BankRec5Fixture::SetUp();
    RegisterReconListPanes();
    saved = gListPrintHooks;
    gSummaryScript = &script;
    gListPrintHooks.readOptions = [](int16_t, ListPrintOptions&) { return true; };
    gListPrintHooks.writeOptions = [](int16_t, const ListPrintOptions&) {};
    gListPrintHooks.usablePageFormat = [](const ListPrintOptions&) { return true; };
    gListPrintHooks.pageSetup = [](ListPrintOptions&) { return true; };
    gListPrintHooks.printDialog = [](ListPrintOptions&, const std::string&) {
      if (gSummaryScript->cancelOptions > 0) return --gSummaryScript->cancelOptions, false;
      return gSummaryScript->acceptOptions;
    };
    gListPrintHooks.openReport = [](const ListPrintOptions&,
                                    const std::vector<ListReportTab>&) -> std::unique_ptr<ListReportDevice> {
      ++gSummaryScript->opened;
      return std::make_unique<SummaryScriptDevice>();
    };
  }
  void TearDown() override {
    gListPrintHooks = saved;
    gSummaryScript = nullptr;
    gSpoolCancelHit = false;
    platform::SetCurrentEvent(nullptr);
    BankRec5Fixture::TearDown();
  }
  std::vector<std::string> Refs() const {
    std::vector<std::string> refs;
    for (const std::string& line : script.lines)
      if (line.find("\tJN\t") != std::string::npos) refs.push_back(line.substr(line.find("\tJN\t") + 4, 2));
    return refs;
  }

  ListPrintHooks saved;
  SummaryPrintScript script;
};

TEST_F(ReconSummaryWindowTest, ThePrintedSummaryCountsOnlyWhenItsReportFinished) {
  const BankRecLineMade a = Line("AA", "1000-", 100), b = Line("BB", "1000-", 20), c = Line("CC", "1000-", -3);
  Start(Block("1000", 0, 117));
  ASSERT_NE(Open(), nullptr);
  for (const BankRecLineMade& made : {c, a, b}) window->TickLine(uint32_t(made.line), true);

  // The silent summary's difference is the one every printed summary keeps.
  window->SilentSummary();
  const double silent = window->ledgerDifference;
  EXPECT_FALSE(window->summaryPrinted);
  EXPECT_EQ(window->counterAtSummary, window->changeCounter);
  window->ledgerDifference = 12345;
  const int32_t counter = window->changeCounter;
  window->counterAtSummary = 0;

  // Print options cancelled: nothing opened, nothing counted.
  script.acceptOptions = false;
  window->Summary();
  EXPECT_EQ(script.opened, 0);
  EXPECT_FALSE(window->summaryPrinted);
  EXPECT_EQ(window->counterAtSummary, 0);

  // Cancelled while the items print: the report is closed unfinished, the difference kept.
  script.acceptOptions = true;
  script.cancelAtLine = 2;
  window->Summary();
  gSpoolCancelHit = false;
  EXPECT_EQ(script.closedFinished, std::vector<bool>{false});
  EXPECT_FALSE(window->summaryPrinted);
  EXPECT_EQ(window->counterAtSummary, 0);
  EXPECT_DOUBLE_EQ(window->ledgerDifference, silent);

  // In full: the items in tick order; counted printed at this change count.
  script.cancelAtLine = -1;
  script.lines.clear();
  window->Summary();
  EXPECT_EQ(script.closedFinished.back(), true);
  EXPECT_TRUE(window->summaryPrinted);
  EXPECT_EQ(window->counterAtSummary, counter);
  EXPECT_DOUBLE_EQ(window->ledgerDifference, silent);
  std::vector<std::string> refs = Refs();
  ASSERT_GE(refs.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(refs.begin(), refs.begin() + 3), (std::vector<std::string>{"CC", "AA", "BB"}));
  const std::vector<std::string> tickOrderLines = script.lines;

  // With Alt: the list's order, the same totals.
  script.lines.clear();
  platform::SetCurrentEvent(platform::MakeModifierEvent(platform::kOptionKeyFlag));
  window->Summary();
  platform::SetCurrentEvent(nullptr);
  std::vector<std::string> listOrder;
  CSelection* candidates = window->Candidates();
  for (int32_t n = 0; n < candidates->RecordsInSelection(); ++n) {
    candidates->SeekToIndex(n);
    const int32_t line = candidates->RecordNumber();
    if (line == a.line) listOrder.push_back("AA");
    if (line == b.line) listOrder.push_back("BB");
    if (line == c.line) listOrder.push_back("CC");
  }
  refs = Refs();
  ASSERT_GE(refs.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(refs.begin(), refs.begin() + 3), listOrder);
  auto totals = [](const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
      if (line.find("\tJN\t") == std::string::npos) kept.push_back(line);
    return kept;
  };
  EXPECT_EQ(totals(script.lines), totals(tickOrderLines));

  // A tick after printing makes it stale for finalising.
  window->TickLine(uint32_t(c.line), false);
  EXPECT_NE(window->counterAtSummary, window->changeCounter);
}

TEST_F(ReconSummaryWindowTest, FinalisingAsksForTheSummaryAgainUntilItPrintsAndAfterEveryChange) {
  const BankRecLineMade a = Line("AA", "1000-", 100), b = Line("BB", "1000-", 20), c = Line("CC", "1000-", -3);
  Start(Block("1000", 0, 120));
  ASSERT_NE(Open(), nullptr);
  window->TickLine(uint32_t(a.line), true);
  window->TickLine(uint32_t(b.line), true);

  // Print, the options cancelled: asked again; Print, printed; then Cancel at the last question.
  script.cancelOptions = 1;
  platform::HeadlessAlerts::Instance().Reset();
  Answer({0, 0, 1});
  window->HitDefault();
  ASSERT_FALSE(Disposed(window));
  EXPECT_EQ(AlertTitles(), (std::vector<std::string>{"You have not printed the summary.", "You have not printed the summary.",
                                                     "Are you sure you want to finalise this reconciliation?"}));
  EXPECT_EQ(script.opened, 1);
  EXPECT_TRUE(window->summaryPrinted);

  // A tick and an untick since: the reprint question, the options cancelled once, then
  // Don't Print takes the silent summary, and Finalise.
  window->TickLine(uint32_t(c.line), true);
  window->TickLine(uint32_t(c.line), false);
  script.cancelOptions = 1;
  platform::HeadlessAlerts::Instance().Reset();
  Answer({0, 1, 0});
  window->HitDefault();
  EXPECT_TRUE(Disposed(window)) << ::testing::PrintToString(AlertTitles());
  EXPECT_EQ(AlertTitles(), (std::vector<std::string>{"Changes have been made since the summary was printed",
                                                     "Changes have been made since the summary was printed",
                                                     "Are you sure you want to finalise this reconciliation?"}));
  EXPECT_EQ(script.opened, 1) << "nothing printed the second time";
  EXPECT_GT(MarkOf(a.line), 0);
  EXPECT_GT(MarkOf(b.line), 0);
  EXPECT_EQ(MarkOf(c.line), 0);
}

}  // namespace
}  // namespace qs_test
