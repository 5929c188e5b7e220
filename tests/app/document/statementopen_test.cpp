// A bank statement handed to the program as a document goes to the open document's
// statement import (recorded here), through the real open road: the document stays open.
// Without an import, or without a document, the user is told and nothing opens.
#include "app/shell/cmdlineactions.h"
#include "app/document/document.h"
#include "app/document/statementopen.h"
#include "app/app_fixture.h"
#include "helpers/lifecycle_script.h"
#include "platform/alert.h"
#include "platform/files.h"

namespace {

using qs_test::AppFixture;

class StatementOpen : public AppFixture {
 protected:
  void SetUp() override {
    AppFixture::SetUp();
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gStatementHooks = StatementHooks();
    platform::HeadlessAlerts::Instance().Reset();
    AppFixture::TearDown();
  }
  static std::string LastAlert() {
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    return shown.empty() ? std::string() : shown.back().messageText;
  }
};

TEST_F(StatementOpen, StatementsAreKnownByTypeOrForTextFilesByExtension) {
  struct Case {
    const char* name;
    OSType type;  // 0: none kept
    bool statement;
  };
  const Case cases[] = {
      {"March.qif", 0, true},
      {"March.ofx", MakeFourCC("TEXT"), true},
      {"March.QFX", MakeFourCC("????"), true},
      {"March.qbo", 0, true},
      {"March.txt", 0, false},
      {"March.csv", MakeFourCC("TEXT"), false},
      {"Books.qif", MakeFourCC("QSD8"), false},  // a document whatever its name
      {"statement", MakeFourCC("OFX "), true},
  };
  for (const Case& row : cases) {
    std::string path = folder.MakeFile(row.name, "!Type:Bank\n");
    if (row.type != 0) {
      ASSERT_EQ(platform::SetTypeAndCreator(path, row.type, 0), noErr);
    }
    EXPECT_EQ(IsStatementFile(path), row.statement) << row.name;
  }
}

TEST_F(StatementOpen, ATextFileWithAStatementExtensionGoesToTheImportAndTheDocumentStaysOpen) {
  std::vector<std::string> imported;
  gStatementHooks.importStatement = [&imported](const std::string& path) { imported.push_back(path); };
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  ASSERT_TRUE(qs_test::LifecycleOperation(1));
  const std::string statement = folder.MakeFile("March.ofx", "OFXHEADER:100\n");
  ASSERT_EQ(platform::SetTypeAndCreator(statement, MakeFourCC("TEXT"), 0), noErr);

  EXPECT_TRUE(OpenNamedDocument(statement));
  EXPECT_EQ(imported, std::vector<std::string>{statement});
  ASSERT_TRUE(DocumentIsOpenHere());
  EXPECT_TRUE(qs_test::LifecycleTake() == qs_test::LifecycleExpected(1));
}

TEST_F(StatementOpen, WithoutAnImportTheUserIsToldAndNothingOpens) {
  ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
  const std::string statement = folder.MakeFile("March.qif", "!Type:Bank\n");
  EXPECT_FALSE(OpenNamedDocument(statement));
  EXPECT_EQ(LastAlert(), "Bank statements cannot be imported yet");
  EXPECT_TRUE(DocumentIsOpenHere());
  ASSERT_EQ(CloseOpenDocument(), noErr);

  // With no document open there is nothing to import into.
  bool called = false;
  gStatementHooks.importStatement = [&called](const std::string&) { called = true; };
  EXPECT_EQ(OpenDocumentFile(statement), kNotADocumentErr);
  EXPECT_EQ(LastAlert(), "No document open");
  EXPECT_FALSE(called);
  EXPECT_FALSE(DocumentIsOpenHere());
}

}  // namespace
