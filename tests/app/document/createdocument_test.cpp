// The New command's document made with the user: the set-up window's answer decides whether
// anything is kept; accepted, the document gets its opening balances asked for, its periods
// opened up to today, its set-up marked done, and is saved.
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/createdocument.h"
#include "app/document/document.h"
#include "app/document/startup.h"
#include "app/app_fixture.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/periods.h"
#include "support/pstr.h"

namespace {

using qs_test::AppFixture;
using qs_test::P;

std::vector<std::string> gCalls;
bool gAccept = true;

class CreateDocument : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    gCalls.clear();
    gAccept = true;
    gCreateDocumentHooks.runSetup = [](const std::string& name) {
      gCalls.push_back("setup " + name);
      return gAccept;
    };
    gCreateDocumentHooks.runOpeningBalances = [](tDate end) {
      gCalls.push_back(end == gPeriods.REndDate(gPeriods.FirstOpen()) ? "balances" : "balances at a wrong date");
    };
    gCreateDocumentHooks.makeNavigator = [] { gCalls.push_back("navigator"); };
    gCreateDocumentHooks.showWelcome = [] { gCalls.push_back("welcome"); };
    gStartupHooks.appVersionCheck = [] { gCalls.push_back("version"); };
  }
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    gCreateDocumentHooks = CreateDocumentHooks();
    gStartupHooks = StartupHooks();
    AppFixture::TearDown();
  }

  std::vector<std::string> FolderItems() const {
    std::vector<std::string> items;
    std::error_code ignored;
    for (const auto& item : std::filesystem::directory_iterator(folder.Root(), ignored)) {
      if (item.path().filename() != ".quillstack-temp") items.push_back(item.path().filename().string());
    }
    return items;
  }
};

TEST_F(CreateDocument, WithoutASetUpWindowNothingIsMade) {
  gCreateDocumentHooks.runSetup = nullptr;
  EXPECT_FALSE(CanCreateDocumentInteractively());
  EXPECT_EQ(CreateDocumentInteractively(DocumentPath()), kNoSetupWindowErr);
  EXPECT_TRUE(FolderItems().empty());
}

TEST_F(CreateDocument, ADeclinedSetUpLeavesNoFileBehindAndShowsTheWelcome) {
  gAccept = false;
  EXPECT_EQ(CreateDocumentInteractively(DocumentPath()), kSetupDeclinedErr);
  // The document was opened through the shell's road, whose start-up checks the version.
  EXPECT_EQ(gCalls, std::vector<std::string>({"version", "setup Books.qsd", "welcome"}));
  EXPECT_FALSE(DocumentIsOpenHere());
  EXPECT_EQ(gIFS, nullptr);
  EXPECT_TRUE(FolderItems().empty());  // neither the document nor a journal
}

TEST_F(CreateDocument, AnAcceptedSetUpIsCompletedAndSaved) {
  gCreateDocumentHooks.runSetup = [](const std::string& name) {
    gCalls.push_back("setup " + name);
    // The set-up made an account asking for opening balances.
    CSelection* selection = CSelection::New(kAccountFile, "");
    auto* account = static_cast<CAccount*>(MakeNativeRecord(kAccountFile));
    account->IRecord(selection);
    account->New();
    account->WCode(P("SETUP1"));
    account->Write();
    account->Dispose();
    selection->Dispose();
    return true;
  };
  ASSERT_EQ(CreateDocumentInteractively(DocumentPath()), noErr);
  EXPECT_EQ(gCalls, std::vector<std::string>({"version", "setup Books.qsd", "balances", "navigator", "version"}));
  EXPECT_TRUE(DocumentIsOpenHere());
  EXPECT_GE(gPeriods.REndDate(gPeriods.CurrentPeriod()), CurrentDate());
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_EQ(gGlobals.Byte(4, 0), 1);
}

TEST_F(CreateDocument, PeriodsAreOpenedUpToTodayWithinTwoYears) {
  const tDate today = MakeDate(15, 6, 2026);
  struct Case {
    tDate lastDay;
    int opened;
  } cases[] = {
      {MakeDate(31, 5, 2026), 1},  // the month before
      {MakeDate(31, 3, 2026), 3},  // up to the period holding today
      {MakeDate(30, 6, 2026), 0},  // this month
      {MakeDate(31, 7, 2026), 1},  // a later month: one
      {MakeDate(30, 6, 2024), 0},  // two years or more: none
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    std::filesystem::remove(DocumentPath(), ignored);
    CFileSpec spec;
    spec.Specify(DocumentPath().c_str());
    ASSERT_EQ(CreateEmptyDocument(&spec, c.lastDay, c.lastDay), noErr);
    OpenDocument(DocumentPath());
    EXPECT_EQ(OpenPeriodsUpToToday(today), c.opened) << c.lastDay;
    if (c.opened > 1) {
      EXPECT_GE(gPeriods.REndDate(gPeriods.CurrentPeriod()), today);
    }
    CloseDocument();
  }
}

}  // namespace
