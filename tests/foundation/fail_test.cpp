#include "foundation/core/fail.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "foundation/core/alerts.h"
#include "platform/alert.h"

namespace {

// Tells the death test's parent what the user would have seen and heard.
class PrintingAlerts : public platform::AlertBackend {
 public:
  int RunModalAlert(const platform::AlertSpec& alert) override {
    std::fprintf(stderr, "alert %d [%s] [%s]", int(alert.style), alert.messageText.c_str(),
                 alert.informativeText.c_str());
    for (const auto& button : alert.buttons) std::fprintf(stderr, " <%s>", button.title.c_str());
    std::fprintf(stderr, "\n");
    return 0;
  }
  void Beep() override { std::fprintf(stderr, "beep\n"); }
};

// Runs inside the death-test child: the real Fail, never uploading.
void RealFail(bool noGUI) {
  static PrintingAlerts alerts;
  platform::SetAlertBackend(&alerts);
  unsetenv("QUILLSTACK_CRASH_REPORT_URL");
  gNoGUI = noGUI;
  SetFailHandler(nullptr);
  Fail("ledger out of balance", "void Post()", 42);
}

}  // namespace

TEST(FailDeathTest, EndsTheProcessWithAFailureStatus) {
  // With a user interface: three beeps and the critical alert (which sounds its own),
  // then the version, the call stack, and the upload it declined.
  EXPECT_EXIT(RealFail(false), testing::ExitedWithCode(kFailExitStatus),
              "^(beep\n){4}alert 0 \\[Unrecoverable Error: ledger out of balance\\] "
              "\\[If you are consistently experiencing this error, please consider contacting "
              "Vantrel Support\\] <Quit>\n"
              ": Quillstack Lumo version .*\n(.*\n)+.*crash report not uploaded: "
              "QUILLSTACK_CRASH_REPORT_URL is not set");
  // Without one: the alert is logged instead and nothing more is attempted.
  EXPECT_EXIT(RealFail(true), testing::ExitedWithCode(kFailExitStatus),
              "Unrecoverable Error: ledger out of balance If you are consistently experiencing "
              "this error, please consider contacting Vantrel Support\n$");
}

TEST(FailDeathTest, DamagedFileEndsTheProcessWithAFailureStatus) {
  EXPECT_EXIT(
      {
        gGodMode = false;
        FatalFilesystemAlert("block 12 checksum mismatch");
      },
      testing::ExitedWithCode(kFailExitStatus), "\\[ERROR\\] block 12 checksum mismatch \n");
}

TEST(Fail, DamagedFileInSupportModeIsShownAndSurvived) {
  platform::HeadlessAlerts::Instance().Reset();
  gNoGUI = false;
  gGodMode = true;
  std::string detail(1200, 'x');
  detail.replace(998, 2, "\xC3\xA9");  // a two-byte character across the cut
  FatalFilesystemAlert(detail.c_str());
  gGodMode = false;

  EXPECT_EQ(GetLastErrorFromLog(), std::string(998, 'x') + " ");
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "Unrecoverable file system error");
  EXPECT_EQ(shown[0].informativeText, std::string(255, 'x'));
}
