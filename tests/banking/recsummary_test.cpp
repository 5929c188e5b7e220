// The reconciliation summary over a real document: its figures against a test-side
// computation (ticked, unpresented posted and unposted lines, the ledger balance over every
// department but the currency-delta one, ticked unposted lines, posted lines dated after the
// statement in its period), and the printed lines through a recording report device: the
// five cases (all ticked and matching, a later posted line, ticked unposted lines, the
// list's order with Alt, a cancel part way), the balanced departmental account at D = 0
// and the differences 0.0001 and 0.00009.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "banking/bankrec/bankrecitem.h"
#include "banking/bankrec/recsummary.h"
#include "receivables/banking/bankrecs.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/core/waitcursor.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "lists/listreport.h"
#include "model/ledgers/ledger.h"
#include "posting/receiptbook.h"
#include "banking/bankrec5_fixture.h"

namespace qs_test {
namespace {

// Makes bank lines on one account and its departments, has ComputeReconFigures work out a
// reconciliation from them, and checks the result against sums done in the test. WriteReconSummary
// then prints the figures to a device that records each line. A test goes from ReconLine and
// SetBalance to Figures and then Printed. Both later steps read the shared `block`, so its opening
// and closing are set before Figures and kept until printing is done. Dates count in seconds,
// hence the length of a day.
constexpr uint32_t kReconDay = 86400;

// Everything a report is told, one entry a call.
class ReconRecordingDevice : public ListReportDevice {
 public:
  void CompanyHeader() override { calls.push_back("company"); }
  void CentredHeader(const std::string& text) override { calls.push_back("centred:" + text); }
  void RunningHeader(const std::string& text, int16_t attribute) override {
    calls.push_back("header:" + text + "@" + std::to_string(attribute));
  }
  void Line(const std::string& text, int16_t attribute, int16_t) override {
    // An attribute other than 0 goes before the colon: attribute 136 with text x becomes
    // "line@136:x", and without one it is "line:x".
    calls.push_back(attribute ? "line@" + std::to_string(attribute) + ":" + text : "line:" + text);
    // The line is recorded before the flag is raised, so the one that triggers the cancel still
    // appears among the calls.
    if (++lines == cancelAtLine) gSpoolCancelHit = true;
  }
  void BlankLine() override { calls.push_back("blank"); }
  void SetRuler(const std::vector<ListReportTab>& ruler) override {
    // Records only how many tabs the ruler has, not where they stand.
    calls.push_back("ruler:" + std::to_string(ruler.size()));
  }
  void PageBreak() override { calls.push_back("page"); }
  // No device error is staged, so the cancel flag is the one interruption these tests bring about.
  bool Error() override { return false; }
  void Cancel() override { calls.push_back("cancel"); }
  // Left out of the calls, so a check on the last recorded call sees what came before closing.
  void Close(bool, bool) override {}

  // Cuts at the first colon, which ends the prefix with or without an attribute; colons in the
  // printed text itself are kept.
  std::vector<std::string> Lines() const {
    std::vector<std::string> found;
    for (const std::string& call : calls)
      if (call.rfind("line", 0) == 0) found.push_back(call.substr(call.find(':') + 1));
    return found;
  }
  // Matches a whole line, its tabs and final newline included, so a partial text is not found.
  bool Has(const std::string& line) const {
    const std::vector<std::string> found = Lines();
    return std::find(found.begin(), found.end(), line) != found.end();
  }

  std::vector<std::string> calls;
  int lines = 0;
  // The count starts at 1 with the first line, so -1 is never reached and no cancel happens unless
  // a test sets this.
  int cancelAtLine = -1;
};

// Formats a complete printed line around one amount, so the format must hold a single %$ and no
// other conversion. The buffer limits the result to 299 characters.
std::string Money(const char* format, double amount) {
  char text[300];
  my_snprintf(text, sizeof text, format, amount);
  return text;
}

// A bank line made by the test, and what the test expects of it.
struct ReconTestLine {
  std::string ref;
  // Stays -1 until a record has been made for the line.
  int32_t line = -1;
  double amount = 0;
  bool posted = true;
};

// The figures are worked out on account 1070, which has a plain ledger, departments A and B, and
// the currency-delta department ~~DEL. The selection, the ticked set and the items are members
// because the source passed to the computation refers to them.
class ReconSummaryTest : public BankRec5Fixture {
 protected:
  void SetUp() override {
    BankRec5Fixture::SetUp();
    // Six days before the period's end leaves room for lines dated two days after the statement
    // that still belong to the period.
    statementDate = gPeriods.REndDate(period) - 6 * kReconDay;
    ASSERT_EQ(gPeriods.FindPeriod(statementDate, false), period);
    AddBankAccount("1070", "", &book);
    AddLedgerOnly("1070", "A", TwoLetterCode("CA"));
    AddLedgerOnly("1070", "B", TwoLetterCode("CA"));
    // This ledger exists so that tests can put a balance or a line on it and show that neither
    // reaches the figures.
    AddLedgerOnly("1070", "~~DEL", TwoLetterCode("CA"));
    block.date = statementDate;
    block.statement = 4;
    StdToP("1070", block.account);
  }
  void TearDown() override {
    // The fixture owns the items that Figures makes; the source is only given their pointers.
    for (CBankRecItem* item : items) item->Dispose();
    // The flag is global, so a cancel staged by one test would otherwise stop the next test's
    // report.
    gSpoolCancelHit = false;
    BankRec5Fixture::TearDown();
  }

  // A bank line of `amount` (debit when positive) on the key, posted or not, dated `date`
  // (the day before the statement when 0).
  ReconTestLine ReconLine(const std::string& ref, const std::string& key, double amount, bool posted = true,
                          tDate date = 0) {
    const BankRecLineMade made =
        Line(ref, key, amount, "JN", posted ? "P" : "U", date ? date : statementDate - kReconDay);
    return ReconTestLine{ref, made.line, amount, posted};
  }
  // Balances are privileged fields: written as posting writes them.
  static void SetBalance(const std::string& concat, tPeriod p, double amount) {
    CSelection* ledgers = CSelection::New(kLedgerFile, "");
    auto* ledger = new CLedger;
    ledger->IRecord(ledgers);
    Str255 key;
    StdToP(concat, key);
    ledgers->Search(kSearchNew, CLedger::kConcat, kRelEqual, key);
    // Exactly one ledger has to match, or the balance would go to a record the test did not mean.
    ASSERT_EQ(ledgers->RecordsInSelection(), 1) << concat;
    ledgers->FirstRecord();
    // The record is read for update before the balance is changed, and WritePrivileged then stores
    // it.
    ledger->ReadForPrivilegedUpdate();
    ledger->WBalance(p, amount);
    ledger->WritePrivileged();
    // The ledger goes before the selection it was set up on.
    ledger->Dispose();
    ledgers->Dispose();
  }

  // The candidates in the order given (the list's), ticked in tickOrder.
  ReconFigures Figures(const std::vector<ReconTestLine>& candidates, const std::vector<ReconTestLine>& tickOrder,
                       bool includeUnposted = false) {
    // Made on the first call and emptied on every later one, so a test can call Figures
    // repeatedly.
    if (!candidateSelection) candidateSelection = CSelection::New(kDetailFile, "recon summary candidates");
    candidateSelection->ClearSelection();
    std::vector<int32_t> numbers;
    for (const ReconTestLine& line : candidates) {
      candidateSelection->AddToSelection(line.line);
      numbers.push_back(line.line);
    }
    // The list's order as given: by record number ascending, or reversed.
    const bool reversed = numbers.size() > 1 && numbers.front() > numbers.back();
    // Only two orders can be produced, so a caller must pass the lines in the order they were made
    // or exactly reversed. First 9 and last 12 sorts ascending; first 12 and last 9 sorts
    // descending.
    candidateSelection->SortByKey(0, reversed ? kDescending : kAscending);
    ticked.clear();
    // The items of an earlier call are released before the list is emptied, as nothing else here
    // would release them.
    for (CBankRecItem* item : items) item->Dispose();
    items.clear();
    for (const ReconTestLine& line : tickOrder) {
      ticked.insert(line.line);
      auto* item = new CBankRecItem;
      // The item has no selection of its own, so its contents are loaded by hand from the
      // temporary one below.
      item->IRecord(nullptr);
      // A selection of one record, needed just long enough to copy that record into the item's
      // buffer.
      CSelection* one = CSelection::New(kDetailFile, "");
      one->ClearSelection();
      one->AddToSelection(line.line);
      one->FirstRecord();
      one->LoadRecord(item->ImageBuffer());
      one->Dispose();
      // Set by hand beside the loaded contents, since this is the number by which a test
      // recognises the item in the figures' tick order.
      item->recordNumber = line.line;
      items.push_back(item);
    }
    ReconSummarySource source;
    source.block = &block;
    source.includeUnposted = includeUnposted;
    source.candidates = candidateSelection;
    // Looks into the fixture's set at the time of the call, so the set must stay unchanged while
    // the figures are computed.
    source.isTicked = [this](int32_t n) { return ticked.count(n) == 1; };
    // Items are added in the order of ticking, which is the order the summary is expected to keep.
    for (CBankRecItem* item : items) source.statementItems.push_back(item);
    // The caller's mode governs only the first search. The second always narrows, so it takes the
    // ~~DEL lines out of what the first one found.
    source.matchAccount = [](int16_t mode, CSelection* details) {
      Str255 pattern;
      StdToP("1070-@", pattern);
      details->Search(mode, CDetail::kAccount, kRelEqual, pattern);
      StdToP("1070-~~DEL", pattern);
      details->Search(kSearchNarrow, CDetail::kAccount, kRelNotEqual, pattern);
    };
    // The source is local to this method, so the computation has to be finished with it on return;
    // the figures come back by value.
    return ComputeReconFigures(source);
  }
  std::vector<std::string> Printed(const ReconFigures& figures, bool listOrder, ReconRecordingDevice& device) {
    // The result is kept in a member because the method already returns the lines; it is false
    // after a cancel.
    finished = WriteReconSummary(figures, block, listOrder, device);
    return device.Lines();
  }

  // Builds the expected item line, its fields parted by tabs. Date 0 means the day before the
  // statement, the same default as in ReconLine, so a line made with another date needs it passed
  // here too.
  std::string Item(const ReconTestLine& line, tDate date = 0) {
    Str255 shown;
    ShortDate(date ? date : statementDate - kReconDay, shown);
    return PToStd(shown) + "\tJN\t" + line.ref + "\t" + NameAndDescOf(line) + "\t" + Money("%$\n", line.amount);
  }
  // Walks every transaction and keeps the last match, so references must be unique for this to
  // find the right one.
  static std::string NameAndDescOf(const ReconTestLine& line) {
    std::string text;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 ref;
      if (PToStd(t.ROurRef(ref)) == line.ref) text = PToStd(t.RNameAndDesc(ref));
    });
    return text;
  }

  CSelection* candidateSelection = nullptr;
  std::set<int32_t> ticked;
  std::vector<CBankRecItem*> items;
  bool finished = false;
};

TEST_F(ReconSummaryTest, EveryFigureIsTheTestsOwnSumOfTheLines) {
  block.opening = 500;
  const std::vector<ReconTestLine> made = {
      ReconLine("T1", "1070-", 100),        ReconLine("T2", "1070-A", -40.5),     ReconLine("T3", "1070-B", 12.25),
      ReconLine("P1", "1070-", -7),         ReconLine("P2", "1070-A", 30),        ReconLine("U1", "1070-", 9, false),
      ReconLine("U2", "1070-B", -3.5, false), ReconLine("TU", "1070-", 20, false),
  };
  const ReconTestLine later = ReconLine("LATER", "1070-A", 44, true, statementDate + 2 * kReconDay);
  const ReconTestLine laterUnposted = ReconLine("LATERU", "1070-", 1000, false, statementDate + 2 * kReconDay);
  const ReconTestLine delta = ReconLine("DELTA", "1070-~~DEL", 77, true, statementDate + 2 * kReconDay);
  SetBalance("1070-", period, 800);
  SetBalance("1070-A", period, -20);
  SetBalance("1070-B", period, 15.5);
  SetBalance("1070-~~DEL", period, 999);
  // Differs from the order the lines were made in, so the tick order check at the end cannot pass
  // by accident.
  const std::vector<ReconTestLine> tickOrder = {made[2], made[0], made[7], made[1]};

  for (bool includeUnposted : {false, true}) {
    SCOPED_TRACE(includeUnposted);
    const ReconFigures f = Figures(made, tickOrder, includeUnposted);
    // Worked through, the ticked lines sum to 91.75, the posted unticked ones to 23, and the two
    // unposted unticked ones to 5.5. The ticked unposted line adds 20 to u only when unposted
    // lines are included.
    double s = 0, p = 0, u = 0, t = 0;
    int n = 0;
    for (const ReconTestLine& line : made) {
      const bool isTicked = std::any_of(tickOrder.begin(), tickOrder.end(), [&](auto& x) { return x.line == line.line; });
      if (isTicked) {
        s += line.amount;
        if (!line.posted && includeUnposted) u += line.amount;
      } else if (line.posted) {
        p += line.amount;
      } else {
        ++n;
        t += line.amount;
      }
    }
    // The delta ledger's 999 is left out, giving 795.5. Only the posted later line counts as an
    // extra, so e is 44.
    const double l = 800 - 20 + 15.5, e = later.amount;
    EXPECT_NEAR(f.ticked, s, 1e-9);
    EXPECT_EQ(f.tickedCount, 4);
    EXPECT_NEAR(f.posted, p, 1e-9);
    EXPECT_EQ(f.unpostedCount, n);
    EXPECT_NEAR(f.unpostedTotal, t, 1e-9);
    EXPECT_NEAR(f.ledger, l, 1e-9) << "every department but the currency-delta ledger";
    EXPECT_NEAR(f.unpostedTicked, u, 1e-9);
    EXPECT_EQ(f.unpostedTaken, includeUnposted);
    EXPECT_NEAR(f.extras, e, 1e-9) << "posted, after the statement, never the delta ledger's";
    // Must hold before the next check reads the first element.
    ASSERT_EQ(f.extraItems.size(), 1u);
    EXPECT_EQ(f.extraItems[0].recordNumber, later.line);
    // With unposted lines left out this is 795.5 - 614.75 - 44 = 136.75; with them it is 20 more.
    EXPECT_NEAR(f.difference, ((l + u) - (p + s + 500)) - e, 1e-9);
    EXPECT_EQ(f.period, period);
    std::vector<int32_t> order;
    for (const ReconItem& item : f.tickOrder) order.push_back(item.recordNumber);
    EXPECT_EQ(order, (std::vector<int32_t>{made[2].line, made[0].line, made[7].line, made[1].line}));
  }
  // Neither the unposted later line nor the currency-delta ledger's line is an extra.
  (void)laterUnposted;
  (void)delta;
}

TEST_F(ReconSummaryTest, TheFiveCasesPrintTheirLines) {
  // Every case has a posted line dated after the statement in its period; the case where
  // there is none is the next test.
  struct Case {
    const char* name;
    bool tickUnposted, listOrder;
  } cases[] = {
      {"all ticked, posted and matching", false, false},
      {"ticked unposted lines with unposted included", true, false},
      {"Alt: the list's order", false, true},
  };
  const ReconTestLine a = ReconLine("A", "1070-", 100), b = ReconLine("B", "1070-A", -30), c = ReconLine("C", "1070-B", 5.5);
  const ReconTestLine unposted = ReconLine("UNP", "1070-", 12, false);
  const ReconTestLine later = ReconLine("LATER", "1070-", 60, true, statementDate + 2 * kReconDay);
  block.opening = 1000;
  // Opening 1000 plus the ticked 75.5 gives 1075.5, so the statement's closing balance matches and
  // its difference prints as zero.
  block.closing = 1000 + 100 - 30 + 5.5;
  // The ledger holds the posted lines, the later one among them.
  SetBalance("1070-", period, 1000 + 100 + 60);
  SetBalance("1070-A", period, -30);
  SetBalance("1070-B", period, 5.5);

  for (const Case& c0 : cases) {
    SCOPED_TRACE(c0.name);
    std::vector<ReconTestLine> candidates = {a, b, c};
    // Unlike the candidates' order, so printing in tick order and printing in list order give
    // different results.
    std::vector<ReconTestLine> tickOrder = {c, a, b};
    block.closing = 1000 + 100 - 30 + 5.5;
    if (c0.tickUnposted) {
      candidates.push_back(unposted);
      tickOrder.push_back(unposted);
      // The statement's closing balance rises with the extra tick, to 1087.5, and so still
      // matches.
      block.closing += 12;
    }
    const ReconFigures f = Figures(candidates, tickOrder, c0.tickUnposted);
    ReconRecordingDevice device;
    const std::vector<std::string> lines = Printed(f, c0.listOrder, device);
    EXPECT_TRUE(finished);
    EXPECT_EQ(device.calls[0], "company");
    // The report ends with a page break; closing the device is not recorded and does not show
    // here.
    EXPECT_EQ(device.calls.back(), "page");
    const double s = 75.5 + (c0.tickUnposted ? 12 : 0);
    EXPECT_TRUE(device.Has(Money("Statement Opening Balance:\t%$\n", 1000)));
    EXPECT_TRUE(device.Has(Money(tickOrder.size() == 4 ? "4 items reconciled with a value of:\t%$\n"
                                                        : "3 items reconciled with a value of:\t%$\n",
                                 s)));
    EXPECT_TRUE(device.Has(Money("Calculated closing balance:\t%$\n", 1000 + s)));
    EXPECT_TRUE(device.Has(Money("Difference:\t%$\n", 0)));
    // The items in tick order, or in the list's order with Alt: the same lines either way.
    std::vector<std::string> items;
    // An item line is known by its type between two tabs. The later line has the same form but
    // prints in a section of its own, so it is kept out.
    for (const std::string& line : lines)
      if (line.find("\tJN\t") != std::string::npos && line.find("LATER") == std::string::npos) items.push_back(line);
    std::vector<std::string> expected;
    for (const ReconTestLine& line : c0.listOrder ? candidates : tickOrder) expected.push_back(Item(line));
    // Compares the sequence as well as the contents, which is what tells the two orders apart.
    EXPECT_EQ(items, expected);

    Str255 end;
    ShortDate(gPeriods.REndDate(period), end);
    // The ledger comes to 1135.5 with the later 60 still in it, and to 1147.5 once the ticked
    // unposted 12 is added.
    const double l = 1000 + 100 + 60 - 30 + 5.5, u = c0.tickUnposted ? 12 : 0;
    EXPECT_TRUE(device.Has(Money(("Ledger Balance for period ending " + PToStd(end) +
                                  (c0.tickUnposted ? " (incl. unposted reconciled items)" : "") + ":\t%$\n")
                                     .c_str(),
                                 l + u)));
    // The later posted line is in the ledger: it is listed and taken off, and D is 0.
    const bool laterListed = std::any_of(lines.begin(), lines.end(), [](auto& x) { return x.find("LATER") != x.npos; });
    EXPECT_TRUE(laterListed);
    Str255 date;
    ShortDate(statementDate, date);
    Str255 periodName;
    gPeriods.LongName(period, periodName);
    EXPECT_TRUE(device.Has("Less 1 posted item(s) in the period " + PToStd(periodName) + " dated after " +
                           PToStd(date) + ":\n"));
    EXPECT_TRUE(device.Has(Money("\t\t\t\t%$\n", 60)));
    // Searches the raw calls because Lines strips the attribute, and this total has to carry
    // attribute 136.
    EXPECT_NE(std::find(device.calls.begin(), device.calls.end(), Money("line@136:\t\t\t\t%$\n", 60)),
              device.calls.end());
    // Taking off the later 60 leaves 1075.5, or 1087.5 with the unposted line, which equals the
    // calculated closing balance.
    EXPECT_TRUE(device.Has(Money(("Effective Balance as at " + PToStd(date) + ":\t%$\n").c_str(), l + u - 60)));
    EXPECT_NEAR(f.difference, 0, 1e-9);
    EXPECT_TRUE(device.Has(Money("Difference from calculated ledger balance:\t%$\n", 0)));
    // The unposted line exists in the document throughout, but is a candidate only where it is
    // also ticked, so no case has one left to list.
    EXPECT_FALSE(device.Has("Unpresented (unposted) transactions:\n"));
  }
}

TEST_F(ReconSummaryTest, WithoutLaterLinesOrUnpostedOnesTheirSectionsAreLeftOut) {
  const ReconTestLine a = ReconLine("A", "1070-", 100), b = ReconLine("B", "1070-", -25);
  const ReconTestLine unposted = ReconLine("OPEN", "1070-", 8, false);
  block.opening = 0;
  block.closing = 75;
  SetBalance("1070-", period, 75);
  // The unposted line is a candidate but not ticked, which is what brings up the unpresented
  // section.
  const ReconFigures f = Figures({a, b, unposted}, {a, b});
  ReconRecordingDevice device;
  Printed(f, false, device);
  EXPECT_NEAR(f.difference, 0, 1e-9);
  for (const std::string& line : device.Lines()) EXPECT_EQ(line.find("Less "), std::string::npos) << line;
  EXPECT_TRUE(device.Has("Unpresented (unposted) transactions:\n"));
  EXPECT_TRUE(device.Has(Item(unposted)));
  EXPECT_TRUE(device.Has(Money("Total of unpresented unposted transactions:\t%$\n", 8)));
  // Posted lines left unticked are reported even when there are none, unlike the two sections
  // named in the test.
  EXPECT_TRUE(device.Has(Money("0 (posted) items not reconciled with a value of:\t%$\n", 0)));
}

TEST_F(ReconSummaryTest, ACancelPartWayStopsTheReportButNotTheFigures) {
  const ReconTestLine a = ReconLine("A", "1070-", 100), b = ReconLine("B", "1070-", 50), c = ReconLine("C", "1070-", 25);
  block.closing = 175;
  SetBalance("1070-", period, 170);
  // The third line stays unticked and so counts as 25 of unpresented posted lines.
  const ReconFigures whole = Figures({a, b, c}, {a, b});
  ReconRecordingDevice device;
  device.cancelAtLine = 2;  // the user cancels while the first item prints
  Printed(whole, false, device);
  EXPECT_FALSE(finished);
  EXPECT_NE(std::find(device.calls.begin(), device.calls.end(), "cancel"), device.calls.end());
  EXPECT_FALSE(device.Has(Item(b))) << "nothing prints after the cancel";
  // The difference does not depend on how far the report got.
  EXPECT_NEAR(whole.difference, 170 - (25 + 150), 1e-9);
}

TEST_F(ReconSummaryTest, ABalancedDepartmentalAccountHasNoDifference) {
  const ReconTestLine a = ReconLine("A", "1070-A", 100), b = ReconLine("B", "1070-B", -40), plain = ReconLine("P", "1070-", 15);
  block.opening = 0;
  block.closing = 75;
  SetBalance("1070-", period, 15);
  SetBalance("1070-A", period, 100);
  SetBalance("1070-B", period, -40);
  SetBalance("1070-~~DEL", period, 123);
  // Everything is ticked: 100 - 40 + 15 = 75 agrees with the three ledgers, while the 123 on the
  // delta ledger would upset the balance if it were added.
  const ReconFigures f = Figures({a, b, plain}, {a, b, plain});
  EXPECT_NEAR(f.ledger, 75, 1e-9);
  EXPECT_NEAR(f.difference, 0, 1e-9);
}

TEST_F(ReconSummaryTest, TheDifferenceIsExactToTheTenThousandth) {
  const ReconTestLine a = ReconLine("A", "1070-", 100);
  SetBalance("1070-", period, 100);
  for (double off : {0.0001, -0.0001, 0.00009, -0.00009}) {
    SCOPED_TRACE(off);
    // The opening carries the error: 100 - (100 - off) leaves a difference of exactly off, with
    // its sign.
    block.opening = -off;
    const ReconFigures f = Figures({a}, {a});
    // A much finer tolerance than elsewhere, because the values to be told apart differ by only
    // 0.00001.
    EXPECT_NEAR(f.difference, off, 1e-12);
    // 0.0001 either way does not balance; 0.00009 does.
    EXPECT_EQ(std::abs(f.difference) < 0.0001, std::abs(off) < 0.0001);
  }
}

}  // namespace
}  // namespace qs_test
