// Reference numbers through the real document: a program that saves invoices and a payment,
// has a save refused and a nested step taken back, and types numbers past their series is
// killed before and during its save; reopening the document (and restoring its journal)
// leaves every series after the highest number used, so that no number is handed out twice.
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_fixture.h"
#include "app/document/document.h"
#include "helpers/refnum_script.h"

extern char** environ;

namespace {

using qs_test::AppFixture;

// Runs the helper and answers the signal that ended it, or minus its exit status.
int RunRefnumHelper(const std::string& document, const std::string& point) {
  std::vector<char*> argv = {const_cast<char*>(QS_REFNUMCRASH_HELPER), const_cast<char*>(document.c_str()),
                             const_cast<char*>(point.c_str()), nullptr};
  pid_t child = 0;
  if (posix_spawn(&child, QS_REFNUMCRASH_HELPER, nullptr, nullptr, argv.data(), environ) != 0) return 1000;
  int status = 0;
  if (waitpid(child, &status, 0) != child) return 1000;
  return WIFSIGNALED(status) ? WTERMSIG(status) : -WEXITSTATUS(status);
}

class RefnumLife : public AppFixture {
 protected:
  void TearDown() override {
    if (gIFS != nullptr) CloseOpenDocument();
    AppFixture::TearDown();
  }
};

TEST_F(RefnumLife, NoNumberIsIssuedTwiceAfterACrashBeforeOrDuringASave) {
  struct Case {
    const char* point;
    int ended;                // SIGKILL, or 0 for a clean exit
    const char* nextInvoice;  // the invoice series after reopening
    const char* nextCheque;   // the bank's manual cheque series
  };
  // Only a restored journal moves the series past numbers typed by hand; a document saved
  // whole keeps the series it was saved with, which the numbers drawn had moved on.
  const Case cases[] = {
      {"ops", SIGKILL, "INV0151", "000151"},
      {"rename", SIGKILL, "INV0151", "000151"},
      {"renamed", SIGKILL, "INV0103", "000101"},
      {"none", 0, "INV0103", "000101"},
  };
  std::vector<std::string> expectedUsed = {"000100", "000150", "INV0100", "INV0101", "INV0102", "INV0150"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    std::error_code ignored;
    std::filesystem::remove(DocumentPath(), ignored);
    ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
    qs_test::PrepareRefnumDocument();
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);

    ASSERT_EQ(RunRefnumHelper(DocumentPath(), c.point), c.ended == 0 ? 0 : c.ended);
    ASSERT_EQ(OpenDocumentFile(DocumentPath()), noErr);
    std::vector<std::string> used = qs_test::UsedReferences();
    std::sort(used.begin(), used.end());
    EXPECT_EQ(used, expectedUsed);
    EXPECT_EQ(PToStd(DocSettings().nextDI), c.nextInvoice);
    EXPECT_EQ(qs_test::ManualChequeNumber(), c.nextCheque);
    for (int i = 0; i < 3; ++i) {
      for (const std::string& drawn :
           {qs_test::DrawNumber(kDI), qs_test::DrawNumber(kCP, qs_test::kRefnumBank)}) {
        EXPECT_FALSE(drawn.empty());
        EXPECT_EQ(std::count(used.begin(), used.end(), drawn), 0) << drawn;
        used.push_back(drawn);
      }
    }
    ASSERT_EQ(CloseOpenDocument(), noErr);
  }
}

}  // namespace
