// A program replacing a document's chart by the minimal chart of its country, with the
// journal on, is killed as records are stored. Reopening restores the journal: the chart
// is the old one or the new one whole, never a mix, the structure sound and the ledgers
// adding up.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell_fixture.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/structure_check.h"
#include "foundation/core/country.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/accounts.h"
#include "model/records/recordqueries.h"
#include "platform/memory.h"
#include "posting/addrecord.h"
#include "posting/checks/ledgercheck.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "schema/schema.h"
#include "setup/charts/acdimport.h"
#include "setup/charts/builtincharts.h"
#include "support/pstr.h"
#include "setup/charts_fixture.h"
#include "support/processes.h"

extern char** environ;

namespace charts_crash_test {

using qs_test::P;

class ChartReplacementCrash : public qs_test::ChartsDocumentTest {
 protected:
  void SetUp() override {
    ChartsDocumentTest::SetUp();
    InstallPostingHooks();
    MakeDocument(kCountryUK, "Books.qsd");
    // The United Kingdom's minimal chart and more: a category, and an account in a group of
    // one department.
    qs_test::AddRecord<CGeneral>(kGeneralFile, [](CGeneral& g) {
      g.ChangePrefix(CGeneral::kGroupPrefix);
      g.WCode(P("FLEET"));
    });
    qs_test::AddRecord<CDepartment>(kDepartmentFile, [](CDepartment& d) { d.SetText(CDepartment::kCode, std::string_view("VAN")); });
    qs_test::AddRecord<CDeptSetLink>(kLinkFile, [](CDeptSetLink& l) {
      l.WDept(P("VAN"));
      l.WSet(P("FLEET"));
    });
    const std::string lines = "4000\tSales\tIN\t\tV\tTRADE\tPL\r6000-VAN\tMotor, vans\tEX\tFLEET\tV\tCARS\tPL\r";
    Handle text = nullptr;
    PtrToHand(lines.data(), &text, Size(lines.size()));
    auto* file = new CMemTextFile;
    file->IMemTextFile(text);
    CACDImport importer;
    importer.IACDImport(nullptr, nullptr);
    {
      StSessionTransaction operation(6);
      ASSERT_TRUE(importer.Import(file, false));
    }
    file->Dispose();
    // Another holding account, which the minimal chart sets back.
    {
      StSessionTransaction operation(29);
      gGlobals.SetText(6, tGlobalText{268, 14}, "4000");
      gGlobals.SectionsToModel();
      CSession::WriteGlobals(kDocGlobalsArea);
    }
    ASSERT_EQ(qs_test::Joined(qs_test::BookFaults()), "");
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
  // Runs the helper; its exit status, or -1 when it was killed. What it printed goes to out.
  int RunHelper(const std::string& point, std::string* out = nullptr) {
    const std::string printed = folder.Path("helper.out");
    const int status = qs_test::RunProgramWritingTo({QS_CHARTIMPORTCRASH_HELPER, path, point}, printed);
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
  // The chart as reopened, checked: every record of its tables by sequence number, and the
  // holding account setting.
  std::string Reopened(const std::string& where) {
    EXPECT_EQ(OpenDocumentFile(path), noErr) << where;
    std::string images;
    for (int16_t table : {kAccountFile, kLedgerFile, kGeneralFile, kDepartmentFile, kLinkFile}) {
      std::map<uint32_t, std::string> records;
      CSelection* selection = CSelection::New(table, "crash digest");
      selection->AllRecords();
      CRecord* record = MakeNativeRecord(table);
      record->IRecord(selection);
      for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
        record->Read();
        records[selection->SequenceNumber()].assign(reinterpret_cast<const char*>(record->ImageBuffer()),
                                                    size_t(record->ImageSize()));
      }
      record->Dispose();
      selection->Dispose();
      for (const auto& [sequence, image] : records) images += std::to_string(sequence) + ":" + image;
    }
    Str255 holding;
    gGlobals.Text(6, tGlobalText{268, 14}, holding);
    images += "holding " + PToStd(holding);
    EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*gIFS)), "") << where;
    EXPECT_EQ(qs_test::Joined(qs_test::BookFaults()), "") << where;
    qs_test::RecordingFeedback ledgers;
    DoLedgerIntegrity(&ledgers);
    // The test clock stands at 1970: the log's recovery entry is no fault.
    for (const std::string& line : ledgers.lines)
      EXPECT_TRUE(line.find("dated later than now") != std::string::npos || line.find("Problems found") != std::string::npos ||
                  line.find("Ledgers OK") != std::string::npos)
          << where << ": " << line;
    EXPECT_EQ(CloseOpenDocument(), noErr) << where;
    return images;
  }

  std::string path = folder.Path("Books.qsd");
};

TEST_F(ChartReplacementCrash, AKilledReplacementLeavesTheOldChartOrTheNewOneWhole) {
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(path, pristine, std::filesystem::copy_options::overwrite_existing);
  const std::string before = Reopened("before");
  ASSERT_NE(before.find("holding 4000"), std::string::npos);
  std::string printed;
  ASSERT_EQ(RunHelper("none", &printed), 0);
  const int stores = std::atoi(printed.c_str());
  ASSERT_GT(stores, 20);  // every deletion and every new account and ledger
  const std::string after = Reopened("to the end");
  ASSERT_NE(after.find("holding VATHOLD"), std::string::npos);
  int asBefore = 0;
  const int step = std::max(1, stores / 12);
  for (int at = 1; at <= stores; at += step) {
    const std::string where = "killed at store " + std::to_string(at);
    Restore(pristine);
    ASSERT_EQ(RunHelper("store:" + std::to_string(at)), -1) << where;
    const std::string images = Reopened(where);
    EXPECT_TRUE(images == before || images == after) << where;
    asBefore += images == before;
  }
  EXPECT_GT(asBefore, 0);
}

}  // namespace charts_crash_test
