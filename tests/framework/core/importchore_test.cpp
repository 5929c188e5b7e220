// Where an imported file goes: the plan by table, extension, head, Option key and document
// kind, and the chore that follows it over real files.
#include "framework/core/importchore.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/superblock.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/files/textfile.h"
#include "framework/framework_fixture.h"
#include "model/document/docglobals.h"
#include "support/fail_capture.h"
#include "support/tempfolder.h"

namespace {

using qs_test::FrameworkTest;

// Checks the choice of route for an imported file first as a plain function over a table of cases,
// then through chores that open real files in a temporary folder. The import hooks are replaced by
// recorders that write into the running test's record, so a test compares the calls made and their
// order. SetUp must point the global at that record before any chore runs. Tests either queue a
// chore and run the loop, or call Perform directly when they need to look at the chore afterwards.
const char* RouteName(ImportRoute route) {
  switch (route) {
    case ImportRoute::kXMLImport:
      return "xml";
    case ImportRoute::kStatementForm:
      return "statement";
    case ImportRoute::kAssetScript:
      return "asset script";
    case ImportRoute::kAccountsForm:
      return "accounts form";
    case ImportRoute::kConfigurationForm:
      return "configuration";
    case ImportRoute::kImporter:
      return "importer";
  }
  // No default case above, so a value outside the enumeration ends here and shows up as a
  // mismatch.
  return "?";
}

TEST(ImportPlan, TheRoadAFileTakes) {
  // The marker is 12 bytes long. Starting at 40 it ends at 52 and is found; starting at 59 it
  // would end at 71 and is not.
  const std::string sgmlAt40 = std::string(40, ' ') + "DATA:OFXSGML";
  const std::string sgmlAt59 = std::string(59, ' ') + "DATA:OFXSGML";
  // The explicit length 4 keeps the zero byte in the string; the marker behind it must not be
  // found.
  const std::string sgmlAfterZero = std::string("abc\0", 4) + "DATA:OFXSGML";
  struct Case {
    const char* what;
    int16_t kind;
    const char* extension;
    std::string head;
    bool option;
    uint8_t flags;
    const char* route;
    int16_t plannedKind;
  };
  // The rows fix an order of precedence. XML wins even with Option held, and a statement wins over
  // kind flag 4 but loses to Option. Option also turns kind 5 into 11 on whichever route is taken.
  // Flag 4 or 8 asks for a configuration, flag 2 alone does not, and plain text for kinds 0 and 21
  // ignores both Option and flags.
  const Case cases[] = {
      {"OFX in capitals into transactions", 5, "OFX", "<?xml version", false, 0, "statement", 5},
      {"ofx into names is text", 10, "ofx", "<?xml version", false, 0, "importer", 10},
      {"qif into transactions", 5, "qif", "!Type:Bank", false, 0, "statement", 5},
      {"QBO into transactions", 5, "QBO", "OFXHEADER:100", false, 0, "statement", 5},
      {"qif into products is text", 13, "qif", "!Type:Bank", false, 0, "importer", 13},
      {"<?xml into transactions", 5, "xml", "<?xml version=\"1.0\"?><rows>", false, 0, "xml", 5},
      {"<?xml into names", 10, "txt", "<?xml version=\"1.0\"?>", false, 0, "xml", 10},
      {"<?xml holding <?OFX into transactions", 5, "xml", "<?xml?><?OFX", false, 0, "statement", 5},
      {"SGML statement inside the head", 5, "txt", sgmlAt40, false, 0, "statement", 5},
      {"SGML inside the head into names", 10, "txt", sgmlAt40, false, 0, "xml", 10},
      {"SGML beyond byte 59", 5, "txt", sgmlAt59, false, 0, "importer", 5},
      {"SGML beyond byte 59 into names", 10, "txt", sgmlAt59, false, 0, "importer", 10},
      {"SGML after a zero byte", 5, "txt", sgmlAfterZero, false, 0, "importer", 5},
      {"a 10-byte xml file", 15, "", "<?xml a=1>", false, 0, "xml", 15},
      {"a 10-byte text file", 15, "", "Code,Name\n", false, 0, "importer", 15},
      {"an empty file", 10, "txt", "", false, 0, "importer", 10},
      {"Option: transactions become payments", 5, "txt", "a,b", true, 0, "configuration", 11},
      {"Option with a statement", 5, "qif", "!Type", true, 0, "configuration", 11},
      {"Option into names", 10, "txt", "a,b", true, 0, "configuration", 10},
      {"Option with xml into transactions", 5, "xml", "<?xml?><?OFX", true, 0, "xml", 11},
      {"kind flag 4", 10, "txt", "a,b", false, 4, "configuration", 10},
      {"kind flag 8", 13, "txt", "a,b", false, 8, "configuration", 13},
      {"kind flag 2 only", 13, "txt", "a,b", false, 2, "importer", 13},
      {"kind flag 4 and a statement", 5, "qif", "!Type", false, 4, "statement", 5},
      {"accounts", 0, "txt", "a,b", true, 12, "accounts form", 0},
      {"asset categories", 21, "txt", "a,b", true, 12, "asset script", 21},
      {"xml into accounts", 0, "xml", "<?xml version", false, 0, "xml", 0},
  };
  for (const Case& c : cases) {
    // The head goes in with its length, as it may hold a zero byte or be empty.
    ImportPlan plan = PlanImport(c.kind, c.extension,
                                 reinterpret_cast<const unsigned char*>(c.head.data()),
                                 c.head.size(), c.option, c.flags);
    EXPECT_STREQ(RouteName(plan.route), c.route) << c.what;
    EXPECT_EQ(plan.kind, c.plannedKind) << c.what;
  }
}

// What the destinations were handed.
struct Received {
  std::vector<std::string> calls;
  std::string text;
  // The configuration hook takes the file over from the chore, so a test that reaches it must
  // dispose this file itself.
  CTextFile* configurationFile = nullptr;
  uint32_t selectedFrom = 0;
  // Counted down by the importer hook, which answers done once it reaches 0.
  int runsBeforeDone = 1;
  // What the XML hook answers; true stands for problems written to a log, and then nothing is
  // selected.
  bool reportLog = false;
  Str255 param0 = {};
};
// The recorders capture nothing and find the current test's record through this pointer.
Received* gReceived = nullptr;

std::string NameOf(CTextFile* file) {
  Str255 name;
  file->GetRealName(name);
  return PToStd(name);
}

void InstallRecordingHooks() {
  gImportHooks.xmlImport = [](CTextFile* file, int16_t table) {
    gReceived->calls.push_back("xml " + std::to_string(table) + " " + NameOf(file));
    // Needs an open document, since the file header comes from gIFS.
    gIFS->SuperBlock()->GetFileHdr(table)->IncrSeqNum();  // as if a record was added
    return gReceived->reportLog;
  };
  gImportHooks.selectNew = [](int16_t table, uint32_t first) {
    gReceived->calls.push_back("select " + std::to_string(table));
    gReceived->selectedFrom = first;
  };
  gImportHooks.assetImport = [](const std::string& text) {
    gReceived->calls.push_back("asset");
    gReceived->text = text;
  };
  gImportHooks.accountsImport = [](CTextFile* file) {
    gReceived->calls.push_back("accounts " + NameOf(file));
  };
  gImportHooks.importConfiguration = [](CTextFile* file, int16_t kind) {
    gReceived->calls.push_back("configure " + std::to_string(kind) + " " + NameOf(file));
    gReceived->configurationFile = file;
  };
  gImportHooks.statementImport = [](const CFileSpec* spec) {
    Str255 name;
    spec->GetRealName(name);
    gReceived->calls.push_back("statement " + PToStd(name));
  };
  gImportHooks.runImporter = [](int16_t kind, CTextFile* file) {
    gReceived->calls.push_back("importer " + std::to_string(kind) + " " + NameOf(file));
    GetParamText(gReceived->param0, nullptr, nullptr, nullptr);
    // Starting from 3 the counter goes 2, 1, 0, so the third run is the last. The test for 0 or
    // less keeps later files done at once: a second import after a start of 1 reaches -1.
    return --gReceived->runsBeforeDone <= 0;
  };
}

class ImportChore : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    ASSERT_TRUE(folder.Made());
    gReceived = &received;
    InstallRecordingHooks();
    gDocGlobals = nullptr;
  }
  void TearDown() override {
    // A test may have pointed this at a local variable of its own, which no longer exists here.
    gDocGlobals = nullptr;
    gReceived = nullptr;
    FrameworkTest::TearDown();
  }

  // Writes the file, opens it for reading and hands it to a new chore. The caller must queue the
  // chore or dispose it. Open is checked with EXPECT because ASSERT can't be used in a function
  // that returns a value.
  CImportChore* Chore(int16_t kind, const std::string& name, const std::string& text) {
    auto* file = new CTextFile;
    file->IDataFile();
    CFileSpec spec;
    spec.Specify(folder.MakeFile(name, text).c_str());
    file->Specify(&spec);
    EXPECT_EQ(file->Open(fsRdPerm), noErr);
    auto* chore = new CImportChore;
    chore->IImportChore(kind, file);
    return chore;
  }
  // Dropped on a list window: queued, then performed by the urgent pass.
  void Drop(int16_t kind, const std::string& name, const std::string& text) {
    // The urgent pass disposes the chore once it has run, so after a Drop only the record may be
    // examined.
    app->AssignUrgentChore(Chore(kind, name, text));
    RunLoop();
  }

  qs_test::TempFolder folder{"import"};
  Received received;
};

TEST_F(ImportChore, FilesDroppedOnListsReachTheirDestinations) {
  Drop(5, "Bank.OFX", "OFXHEADER:100\nDATA:OFXSGML\n");
  Drop(5, "Bank.qif", "!Type:Bank\n");
  Drop(10, "Names.txt", "Code\tName\nA1\tAcme\n");
  Drop(0, "Chart.txt", "Code\tName\n");
  Drop(21, "Assets.txt", "Category\nVehicles\n");
  // The marker starts at byte 60, too far in to count, so this goes to the importer as ordinary
  // text.
  Drop(13, "Stock.txt", std::string(60, 'x') + "DATA:OFXSGML");
  EXPECT_EQ(received.calls,
            (std::vector<std::string>{"statement Bank.OFX", "statement Bank.qif",
                                      "importer 10 Names.txt", "accounts Chart.txt", "asset",
                                      "importer 13 Stock.txt"}));
  EXPECT_EQ(received.text, "Category\nVehicles\n");
  // Two files reached the importer; the parameter text is that of the later one.
  EXPECT_EQ(PToStd(received.param0), "Stock.txt");
  EXPECT_TRUE(gAccepted);
}

TEST_F(ImportChore, TheOptionKeyMakesPaymentsAndAsksForAConfiguration) {
  platform::HeadlessCursors::Instance().SetModifierFlags(platform::kOptionKeyFlag);
  CImportChore* chore = Chore(5, "Receipts.csv", "a,b\n");
  int32_t sleep = 0;
  // Performed directly instead of dropped, so that the chore is still there to show its changed
  // kind and its released file.
  chore->Perform(sleep);
  EXPECT_EQ(chore->kind, 11);
  EXPECT_EQ(received.calls, std::vector<std::string>{"configure 11 Receipts.csv"});
  // The form took the file over: the chore no longer holds it.
  EXPECT_EQ(chore->file, nullptr);
  chore->Dispose();
  received.configurationFile->Dispose();
}

TEST_F(ImportChore, TheDocumentKindDecidesWhetherToConfigureFirst) {
  tDocGlobals globals;
  gDocGlobals = &globals;
  globals.kindFlags = 8;
  Drop(10, "Names.txt", "a,b\n");
  globals.kindFlags = 2;
  Drop(10, "Names.txt", "a,b\n");
  // Stops the test here if a call is missing, since the next lines index into the list.
  ASSERT_EQ(received.calls.size(), 2u);
  EXPECT_EQ(received.calls[0], "configure 10 Names.txt");
  EXPECT_EQ(received.calls[1], "importer 10 Names.txt");
  // Only the first drop went to the configuration hook, so there is one file to dispose.
  received.configurationFile->Dispose();
}

TEST_F(ImportChore, AnImporterAskingAgainRunsAgainOverTheSameFile) {
  // One Drop is enough for all three runs: the chore repeats the importer until it answers done.
  received.runsBeforeDone = 3;
  Drop(15, "Jobs.txt", "J1\tFence\n");
  EXPECT_EQ(received.calls,
            (std::vector<std::string>(3, "importer 15 Jobs.txt")));
}

TEST_F(ImportChore, AnXMLImportSelectsWhatItAdded) {
  const std::string path = folder.Path("Books.qsd");
  ASSERT_TRUE(qs_test::MakeDocumentFile(path));
  CFileSpec spec;
  spec.Specify(path.c_str());
  ASSERT_TRUE(qs_test::OpenDocumentFile(&spec));
  // The XML hook raises the sequence number by one, so the first added record gets the present
  // number plus 1. It has to be read before the drop.
  uint32_t before = gIFS->SuperBlock()->GetFileHdr(10)->GetSeqNum() + 1;

  Drop(10, "Names.xml", "<?xml version=\"1.0\"?><names/>");
  EXPECT_EQ(received.calls, (std::vector<std::string>{"xml 10 Names.xml", "select 10"}));
  EXPECT_EQ(received.selectedFrom, before);

  // An import that reported problems in a log selects nothing; a 10-byte file is enough.
  received.calls.clear();
  received.reportLog = true;
  Drop(13, "Prod.xml", "<?xml a=1>");
  EXPECT_EQ(received.calls, std::vector<std::string>{"xml 13 Prod.xml"});
}

TEST_F(ImportChore, AMissingDestinationIsLoggedAndTheFileClosed) {
  // Lasts for this test only, as SetUp installs the recorders again for the next one.
  gImportHooks = {};
  struct Case {
    int16_t kind;
    const char* name;
    const char* text;
    const char* logged;
  };
  // Each row takes a different route, and each route must log its own message when its hook is
  // empty.
  const Case cases[] = {
      {10, "Names.xml", "<?xml?>", "no document is open"},
      {5, "Bank.qif", "!Type", "bank statement import"},
      {10, "Names.txt", "a,b", "no importer"},
      {0, "Chart.txt", "a,b", "accounts import"},
      {21, "Assets.txt", "a,b", "asset import"},
  };
  for (const Case& c : cases) {
    // Otherwise a message left by the previous row could satisfy the search.
    ClearLastError();
    CImportChore* chore = Chore(c.kind, c.name, c.text);
    int32_t sleep = 0;
    chore->Perform(sleep);
    EXPECT_EQ(chore->file, nullptr) << c.name;
    EXPECT_NE(GetLastErrorFromLog().find(c.logged), std::string::npos)
        << c.name << ": " << GetLastErrorFromLog();
    chore->Dispose();
  }
}

TEST_F(ImportChore, AnUnknownListOnTheTextRoadIsAnInternalFailure) {
  CImportChore* chore = Chore(7, "Log.txt", "a,b");
  int32_t sleep = 0;
  // The failure leaves Perform by an exception, so the test still has to dispose the chore.
  EXPECT_THROW(chore->Perform(sleep), qs_test::FailCalled);
  chore->Dispose();

  // Without a file there is nothing to do.
  auto* empty = new CImportChore;
  empty->IImportChore(5, nullptr);
  // Set beforehand to show that Perform clears the deferral even when it has no file to work on; a
  // chore left deferring would stay queued.
  empty->mustDefer = 1;
  empty->Perform(sleep);
  EXPECT_FALSE(empty->MustDefer());
  empty->Dispose();
  EXPECT_TRUE(received.calls.empty());
}

}  // namespace
