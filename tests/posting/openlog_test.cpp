// Opening documents as the program does, with its log and version check at open: a fresh
// new document and a generated book written by an earlier version each take their
// "Changed to application version" entry in the audit log, and nothing is logged as an
// error on the way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/document/startup.h"
#include "database/fsselection.h"
#include "foundation/core/log.h"
#include "posting/checks/doclog.h"
#include "posting/checks/loglist.h"
#include "posting/posting_fixture.h"
#include "posting/checks/versioncheck.h"
#include "structure_check.h"

namespace openlog_test {
namespace {

using namespace qs_test;

std::vector<std::string> gLoggedErrors;

class OpenLogTest : public PostingFixture {
 protected:
  void SetUp() override {
    gLoggedErrors.clear();
    PostingFixture::SetUp();  // made as an earlier version would: no stamp, no log entry
  }
  void TearDown() override {
    gErrorHook = nullptr;
    gStartupHooks = StartupHooks();
    PostingFixture::TearDown();
  }
  // From now on opens run the program's version check, and errors are collected.
  static void AsTheProgramOpens() {
    InstallDocumentLogHooks();
    InstallVersionCheckHooks();
    gErrorHook = [](const char* message) { gLoggedErrors.emplace_back(message); };
  }
  static std::vector<std::string> Sentences() {
    std::vector<std::string> sentences;
    for (const tLogRow& row : ReadLogRows()) sentences.push_back(row.sentence);
    return sentences;
  }
  static std::string Errors() {
    std::string text;
    for (const std::string& message : gLoggedErrors) text += message + "\n";
    return text;
  }
};

const std::vector<std::string> kVersionEntry = {"Changed to application version: S/Linux/9.0.1"};

TEST_F(OpenLogTest, AGeneratedBookAndAFreshDocumentOpenWithTheirVersionEntryAndNoError) {
  BookOptions options;
  options.transactions = 12;
  GenerateBook(options);
  ASSERT_TRUE(Sentences().empty());

  AsTheProgramOpens();
  SaveAndReopen();
  EXPECT_EQ(Sentences(), kVersionEntry);
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
  SaveAndReopen();  // the same version again: nothing more
  EXPECT_EQ(Sentences(), kVersionEntry);
  ASSERT_EQ(CloseOpenDocument(), noErr);

  // A new document has no profit-and-loss account yet: the check at open makes one and
  // logs that too.
  ASSERT_EQ(CreateDocumentFile(folder.Path("Fresh.qsd")), noErr);
  const std::vector<std::string> fresh = Sentences();
  EXPECT_NE(std::find(fresh.begin(), fresh.end(), kVersionEntry[0]), fresh.end());
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
  EXPECT_EQ(Errors(), "");
}

}  // namespace
}  // namespace openlog_test
