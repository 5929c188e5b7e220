// A program finalising a tax cycle of a thousand candidates with its journal is killed as
// records are stored, as posting reaches its crash points and once the finalise has
// returned. Reopening restores the journal: the document is all as before (cycle
// unchanged) or all finalised (stamps, log, figures, journal posted, cycle moved on, no
// fault added to the book), never a mix; once finalised, the old report cannot be
// finalised again.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "setup/tax_fixture.h"
#include "support/processes.h"

namespace qs_test {
namespace {

constexpr int kCandidates = 1000;

class TaxFinaliseCrash : public TaxReturnFixture {
 protected:
  void SetUp() override {
    TaxReturnFixture::SetUp();
    InstallPostingHooks();
    uint32_t lastInvoice = 0;
    for (int i = 0; i < kCandidates; ++i) {
      const std::string ref = "T" + std::to_string(i);
      const double net = 10 + i % 37;
      switch (i % 4) {
        case 0:
          lastInvoice = Trans("DI", ref, end, {{"G", net, net * 0.15}});
          break;
        case 1:
          Trans("CI", ref, end, {{"G", net, net * 0.15}});
          break;
        case 2: {
          const uint32_t receipt = Trans("CRD", ref, end, {{"", 20, 0, "1100-"}});
          Pay(lastInvoice, receipt, 20, end);
          break;
        }
        default:
          Trans("CP", ref, end, {{"G", net, net * 0.15}});
      }
    }
    SetCycle(4, end, 3, true, false);
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }

  // The helper's exit status, or -1 when it was killed; what it printed goes to out.
  int RunHelper(const std::string& point, std::string* out = nullptr) {
    const std::string printed = folder.Path("helper.out");
    const int status = RunProgramWritingTo({QS_TAXFINALISECRASH_HELPER, DocumentPath(), point}, printed);
    if (out) {
      std::ifstream in(printed);
      std::getline(in, *out);
    }
    return status;
  }
  void Restore(const std::string& pristine) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("")))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
  }
  // The document as reopened (the Log table left out: reopening after a crash logs the
  // recovery) with its cycle; a refinalise of the report as it stood before is tried when
  // the cycle moved.
  std::string Reopened(const std::string& where, int16_t* cycleNumber,
                       const tGSTCandidates* oldCandidates = nullptr,
                       std::vector<std::string>* faults = nullptr) {
    EXPECT_EQ(::OpenDocumentFile(DocumentPath()), noErr) << where;
    const tGSTCycle c = ReadGSTCycle();
    *cycleNumber = c.number;
    if (faults != nullptr) *faults = BookFaults();
    // The journal's posting time is the clock's, which differs from run to run.
    const auto unclocked = [](int16_t table, CRecord& record) {
      if (table == kTransactionFile) static_cast<CTransaction&>(record).WDateTimePosted(0);
    };
    std::string images = TablesDigest({kTransactionFile, kDetailFile, kPaymentsFile, kTaxRateFile,
                                       kLedgerFile}, unclocked) +
                         " cycle " + std::to_string(c.number) + " end " + std::to_string(c.end);
    if (oldCandidates != nullptr && c.number == 5) {
      CGSTTab table;
      table.Accumulate("G", 1, 1, 0, kTaxReceived, 1);
      EXPECT_FALSE(Internal_FinaliseGST(*oldCandidates, true, 4, 1, table)) << where;
      EXPECT_EQ(ReadGSTCycle().number, 5) << where;
    }
    EXPECT_EQ(CloseOpenDocument(), noErr) << where;
    return images;
  }
};

TEST_F(TaxFinaliseCrash, AKilledFinaliseLeavesTheCycleWholeOrAsItWas) {
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine, std::filesystem::copy_options::overwrite_existing);
  int16_t cycle = 0;
  // The cases' transactions are written posted without their contra lines, so the book has
  // faults of its own from the start; the finalise must add none.
  std::vector<std::string> faultsBefore;
  const std::string before = Reopened("before", &cycle, nullptr, &faultsBefore);
  ASSERT_EQ(cycle, 4);
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  const tGSTCandidates candidates = GSTCandidates(ReadGSTCycle().end);
  ASSERT_EQ(candidates.size(), size_t(kCandidates));
  ASSERT_EQ(CloseOpenDocument(), noErr);

  std::string printed;
  ASSERT_EQ(RunHelper("none", &printed), 0);
  const int stores = std::atoi(printed.c_str());
  ASSERT_GT(stores, kCandidates / 2);
  std::vector<std::string> faults;
  const std::string after = Reopened("to the end", &cycle, &candidates, &faults);
  ASSERT_EQ(cycle, 5);
  ASSERT_NE(after, before);
  EXPECT_EQ(Joined(faults), Joined(faultsBefore));

  std::vector<std::string> points;
  const int step = std::max(1, stores / 12);
  for (int at = 1; at <= stores; at += step) points.push_back("store:" + std::to_string(at));
  points.push_back("store:" + std::to_string(stores));
  for (const char* p : {"ledger:1", "mark:1", "flush:1", "end:1"}) points.push_back(p);
  // Killed once the finalise has returned: all of it must be in what reopening restores.
  points.push_back("finalised:1");
  int asBefore = 0, asAfter = 0;
  for (const std::string& point : points) {
    Restore(pristine);
    const int status = RunHelper(point);
    if (status == 0) continue;  // a posting point the journal never reaches
    ASSERT_EQ(status, -1) << point;
    const std::string images = Reopened(point, &cycle, &candidates, &faults);
    EXPECT_TRUE(images == before || images == after) << point;
    EXPECT_EQ(Joined(faults), Joined(faultsBefore)) << point;
    asBefore += images == before;
    asAfter += images == after;
  }
  EXPECT_GT(asBefore, 0);
  EXPECT_GT(asAfter, 0);
}

}  // namespace
}  // namespace qs_test
