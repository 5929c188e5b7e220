// A new document's chart replaced by a template, and its opening bank balances posted, by a
// program killed as records are about to be stored: after the journal is written, in the
// posting, after the reconciliation records. A new document made along the whole road,
// killed in the road's completion at each record store, each journal flush and each step of
// its save. Reopening restores the journal: the document is all as before or all changed,
// its structure sound, its ledgers adding up, and each bank's ledger equal to its
// reconciliation's closing balance.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/structure_check.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "posting/checks/ledgercheck.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "receivables/banking/bankrecs.h"
#include "setup/assistant/openingbal.h"
#include "setup/charts/builtincharts.h"
#include "support/processes.h"

extern char** environ;

namespace newdocroadcrash_test {

class NewDocumentRoadCrash : public qs_test::PostingFixture {
 protected:
  void SetUp() override {
    // The new document gets its country's minimal chart, as the program's do.
    InstallChartHooks();
    PostingFixture::SetUp();
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    path = DocumentPath();
  }
  void TearDown() override {
    PostingFixture::TearDown();
    gNewDocumentHooks = NewDocumentHooks();
  }

  // Runs the helper; its exit status, or -1 when it was killed. What it printed goes to out.
  int RunHelper(const std::string& what, const std::string& point, std::string* out = nullptr) {
    const std::string printed = folder.Path("helper.out");
    const int status = qs_test::RunProgramWritingTo({QS_NEWDOCROADCRASH_HELPER, what == "road" ? roadPath : path, what, point}, printed);
    if (out) {
      std::ifstream in(printed);
      std::getline(in, *out);
    }
    return status;
  }
  void Restore(const std::string& pristine) {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("")))
      if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
    std::filesystem::copy_file(pristine, path, std::filesystem::copy_options::overwrite_existing);
  }
  // The document as reopened, checked; the Log table left out, as reopening after a crash
  // logs the recovery. The road's document adds its set-up mark, tax codes and year names.
  std::string Reopened(const std::string& where, bool road = false) {
    const std::string& file = road ? roadPath : path;
    if (!std::filesystem::exists(file)) return "no document";
    EXPECT_EQ(::OpenDocumentFile(file), noErr) << where;
    std::string images =
        qs_test::TablesDigest({kAccountFile, kLedgerFile, kGeneralFile, kDepartmentFile, kLinkFile,
                               kTransactionFile, kDetailFile, kBankRecsFile});
    // Short enough to read in a failure: the tables' digest hashed.
    if (road) images = "tables " + std::to_string(std::hash<std::string>{}(images)) + "; " + RoadState();
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "") << where;
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "") << where;
    qs_test::RecordingFeedback ledgers;
    DoLedgerIntegrity(&ledgers);
    for (const std::string& line : ledgers.lines)
      EXPECT_TRUE(line.find("dated later than now") != std::string::npos || line.find("Problems found") != std::string::npos ||
                  line.find("Ledgers OK") != std::string::npos)
          << where << ": " << line;
    // Each bank's ledger is what its reconciliation closed at.
    for (const auto& [code, description] : OpeningBalanceAccounts()) {
      tReconPB block;
      StdToP(code, block.account);
      LoadBankRecDetails(block);
      EXPECT_NEAR(qs_test::LedgerBalance(code + "-", gPeriods.FirstOpen()), block.closing, 0.005) << where << " " << code;
    }
    EXPECT_EQ(CloseOpenDocument(), noErr) << where;
    return images;
  }

  // The set-up mark, the tax codes with their control accounts, and the year names.
  static std::string RoadState() {
    std::string state = "set up " + std::to_string(gGlobals.Byte(4, 0)) + "; codes";
    for (int32_t i = 1; gTaxTab != nullptr && i <= gTaxTab->GetNumItems(); ++i) {
      Str255 code, in, out;
      gTaxTab->NthRate(i)->RCode(code);
      gTaxTab->NthRate(i)->RAccountIn(in);
      gTaxTab->NthRate(i)->RAccountEx(out);
      state += " " + PToStd(code) + ":" + PToStd(in) + "/" + PToStd(out);
    }
    state += "; years";
    for (int16_t year = 0; year < gPeriods.NumYears(); ++year) {
      Str255 name;
      gPeriods.YearName(year, name);
      state += " " + PToStd(name);
    }
    return state;
  }
  // The road's document and everything beside it gone, for the next run.
  void ClearRoad() {
    for (const auto& entry : std::filesystem::directory_iterator(folder.Path("")))
      if (entry.path().filename().string().rfind("Road", 0) == 0 || entry.path().extension() == ".sess")
        std::filesystem::remove_all(entry.path());
  }

  void KillThroughout(const std::string& what) {
    const std::string pristine = folder.Path("pristine.qsd");
    std::filesystem::copy_file(path, pristine, std::filesystem::copy_options::overwrite_existing);
    const std::string before = Reopened("before");
    std::string printed;
    ASSERT_EQ(RunHelper(what, "none", &printed), 0);
    const int stores = std::atoi(printed.c_str());
    ASSERT_GT(stores, 3);
    const std::string after = Reopened("to the end");
    ASSERT_FALSE(after == before);
    int asBefore = 0;
    // Every store for a short run, else a spread of them and the last.
    const int step = std::max(1, stores / 12);
    std::vector<int> points;
    for (int at = 1; at <= stores; at += step) points.push_back(at);
    points.push_back(stores);
    for (int at : points) {
      const std::string where = what + " killed at store " + std::to_string(at) + " of " + std::to_string(stores);
      Restore(pristine);
      ASSERT_EQ(RunHelper(what, "store:" + std::to_string(at)), -1) << where;
      const std::string images = Reopened(where);
      EXPECT_TRUE(images == before || images == after) << where;
      asBefore += images == before;
    }
    EXPECT_GT(asBefore, 0);
  }

  std::string path;
  std::string roadPath;
};

TEST_F(NewDocumentRoadCrash, AKilledChartReplacementLeavesOneChartWhole) { KillThroughout("chart"); }

TEST_F(NewDocumentRoadCrash, KilledOpeningBalancesAreAllPostedAndReconciledOrNotAtAll) { KillThroughout("balances"); }

// The road's completion killed at each record store, each flush of the journal and each step
// of the save: the document comes back as the accepted set-up left it (not yet set up, its
// codes those of the empty document) or completed, never a mixture.
TEST_F(NewDocumentRoadCrash, AKilledCompletionLeavesTheSetUpAsAcceptedOrTheDocumentComplete) {
  roadPath = folder.Path("Road.quillstack");
  ClearRoad();
  ASSERT_EQ(RunHelper("road", "setup:1"), -1);
  const std::string accepted = Reopened("killed as the set-up was accepted", true);
  ASSERT_NE(accepted, "no document");
  EXPECT_NE(accepted.find("set up 0"), std::string::npos) << accepted;
  ClearRoad();
  std::string printed;
  ASSERT_EQ(RunHelper("road", "none", &printed), 0);
  int stores = 0, flushes = 0;
  ASSERT_EQ(std::sscanf(printed.c_str(), "%d %d", &stores, &flushes), 2) << printed;
  ASSERT_GT(stores, 3);
  ASSERT_GE(flushes, 1);
  const std::string complete = Reopened("to the end", true);
  EXPECT_NE(complete.find("set up 1"), std::string::npos) << complete;
  ASSERT_NE(complete, accepted);

  std::vector<std::string> points;
  for (int at = 1; at <= stores; ++at) points.push_back("store:" + std::to_string(at));
  for (int at = 1; at <= flushes; ++at) points.push_back("flush:" + std::to_string(at));
  for (const char* save : {"chunk:1", "beforeflush:1", "afterflush:1", "beforerename:1", "afterrename:1"})
    points.push_back(save);
  int asAccepted = 0, asComplete = 0;
  for (const std::string& point : points) {
    SCOPED_TRACE(point);
    ClearRoad();
    const int status = RunHelper("road", point);
    ASSERT_TRUE(status == -1 || status == 0) << status;
    const std::string state = Reopened("the road killed at " + point, true);
    EXPECT_TRUE(state == accepted || state == complete) << state;
    asAccepted += state == accepted;
    asComplete += state == complete;
    // Once the completion's journal is flushed it is durable, whatever comes after.
    if (point.rfind("flush:", 0) == 0 || point.find("rename") != std::string::npos) EXPECT_EQ(state, complete);
  }
  EXPECT_GT(asAccepted, 0);
  EXPECT_GT(asComplete, 0);
  ClearRoad();
}

}  // namespace newdocroadcrash_test
