// The interactive payment import, headless, as the command runs it: the options window, the
// progress window after a clean check (Import, then Close), the back button returning to
// the options, a check with errors that offers no Import, Stop during the check and during
// the import (which keeps nothing), too many errors told, the map kept for the next import, and a dropped file on the transactions list with Alt. PNGs of
// both windows go to the build folder.
#include <gtest/gtest.h>

#include <string>

#include "banking/payimport/paymentroads.h"
#include "banking/payimport/payoptions.h"
#include "banking/textimport/importprogress.h"
#include "framework/core/importchore.h"
#include "framework/views/window.h"
#include "paymentimport_fixture.h"
#include "platform/alert.h"
#include "platform/nativeview.h"

namespace qs_test {
namespace paymentwindow {

// Presses Stop while the check pass hands the window its events, once armed.
class StoppingLoop : public ScriptedRunLoop {
 public:
  // Looks from the top of the modal stack downwards for the progress window and presses its Stop
  // item. If no such window is open yet, it stays armed and tries again at the next call. Once
  // pressed it disarms itself, so Stop is pressed once and a test can see from the flag that it
  // happened.
  void RunPendingEvents() override {
    if (!armed) return;
    for (int n = kModalStackSize - 1; n >= 0; --n)
      if (auto* window = dynamic_cast<CImportProgress*>(ModalStackForm(n))) {
        window->DoCommand(kItemMessage | CImportProgress::kStopItem);
        armed = false;
        return;
      }
  }
  bool armed = false;
};

// Runs the real windows from a script. A test queues its steps first, because RunOn does not
// return until the windows are closed, and each step then acts on the window that is waiting at
// that moment. A test that finds steps left over knows that an expected window never came.
class PaymentWindowTest : public PaymentImportFixture {
 protected:
  void SetUp() override {
    PaymentImportFixture::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&stopping);
    InstallPaymentImport();
    i1 = AddPostedInvoice({"W1", "ACME", "1100", 40});
    i2 = AddPostedInvoice({"W2", "ACME", "1100", 60});
    // The map the window starts from: the tests' columns.
    SetLastImportMap(TestMap(), kPaymentsFile);
  }
  void TearDown() override {
    // The fixture's own loop goes back before anything else, since the stopping loop is a member
    // of this object and must not stay registered after it is gone.
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    PaymentImportFixture::TearDown();
  }
  template <typename Form>
  static Form* Front() {
    // Searches from the top, so the frontmost window of the wanted type is the one returned; with
    // none open the result is null.
    for (int n = kModalStackSize - 1; n >= 0; --n)
      if (auto* form = dynamic_cast<Form*>(ModalStackForm(n))) return form;
    return nullptr;
  }
  static void Click(CForm* form, int16_t item) { form->DoCommand(kItemMessage | item); }
  static void Png(CForm* form, const std::string& name) {
    EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/" + name));
  }
  // Returns what the command returns: true once the progress window has been closed, even after a
  // stop or errors, and false when the options are cancelled. The file belongs to the caller,
  // which closes and disposes of it here.
  bool RunOn(const std::string& text) {
    CTextFile* file = OpenFile(WriteFile(text));
    const bool done = RunPaymentImport(file);
    file->Close();
    file->Dispose();
    return done;
  }
  void Step(std::function<void()> step) { stopping.steps.push_back(std::move(step)); }
  std::string Status() { return Front<CImportProgress>()->GetFieldString(CImportProgress::kStatusItem); }

  StoppingLoop stopping;
  uint32_t i1 = 0, i2 = 0;
};

TEST_F(PaymentWindowTest, ACleanCheckIsImportedAndTheMapKept) {
  const std::string text = Line("ACME", "W1", "40", "40") + Line("ACME", "W2", "60", "60", "CR", "R2");
  Step([] {
    auto* options = Front<CImportPayOptions>();
    ASSERT_NE(options, nullptr);
    // Item 2 of the popup stands for kPayMethod1. The last expectation of the test finds it in the
    // map kept for the next import.
    options->SelectMenuItem(CImportPayOptions::kMethodPopup, 2);
    Png(options, "payimport-8345.png");
    options->HitButton(CImportPayOptions::kOKItem, false, true);
  });
  Step([&] {
    auto* window = Front<CImportProgress>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->State(), CImportProgress::kCheckPassed);
    EXPECT_EQ(Status(), "There are no errors in the data. You may click Import to begin the import.");
    EXPECT_NE(window->LogContents().find("Start check: "), std::string::npos) << window->LogContents();
    // The window waits here between the two passes, so the invoices must still be unpaid.
    EXPECT_DOUBLE_EQ(Paid(i1), 0) << "nothing written before Import";
    Png(window, "payimport-9321-checked.png");
    Click(window, CImportProgress::kImportItem);
  });
  Step([&] {
    auto* window = Front<CImportProgress>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->State(), CImportProgress::kDone);
    EXPECT_EQ(Status(), "Done. Click Close to finish.");
    EXPECT_NE(window->LogContents().find("Finish import: "), std::string::npos);
    Png(window, "payimport-9321-done.png");
    Click(window, CImportProgress::kCloseItem);
  });
  EXPECT_TRUE(RunOn(text));
  // Shows that all three windows came up; a window that was skipped would leave its step in the
  // queue.
  EXPECT_TRUE(stopping.steps.empty());
  EXPECT_EQ(Front<CImportProgress>(), nullptr);
  EXPECT_DOUBLE_EQ(Paid(i1), 40);
  EXPECT_DOUBLE_EQ(Paid(i2), 60);
  EXPECT_EQ(LastImportMap(kPaymentsFile, false).options, kPayByOurRef | kPayByTheirRef | kPayMethod1);
}

// The script goes forward to the progress window, back to the options and out by Cancel, which is
// why RunOn returns false here.
TEST_F(PaymentWindowTest, ErrorsOfferNoImportAndBackReturnsToTheOptions) {
  const std::string before = Digest();
  Step([] { Front<CImportPayOptions>()->HitButton(CImportPayOptions::kOKItem, false, true); });
  Step([&] {
    auto* window = Front<CImportProgress>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->State(), CImportProgress::kStopped);
    EXPECT_EQ(Status(), "There were errors in the data. It cannot be imported.");
    // The Import button stays in the window but is disabled, so a file with errors cannot be
    // imported from it.
    EXPECT_FALSE(window->GetPane(CImportProgress::kImportItem)->IsEnabled());
    EXPECT_NE(window->LogContents().find("Line 1: The Name “NOBODY” does not exist."), std::string::npos);
    Png(window, "payimport-9321-errors.png");
    Click(window, CImportProgress::kBackItem);
  });
  Step([] {
    auto* options = Front<CImportPayOptions>();
    ASSERT_NE(options, nullptr) << "the back button returns to the options";
    options->HitButton(CImportPayOptions::kCancelItem, false, true);
  });
  EXPECT_FALSE(RunOn(Line("NOBODY", "W1", "40", "40")));
  EXPECT_TRUE(stopping.steps.empty());
  EXPECT_TRUE(Digest() == before);
}

TEST_F(PaymentWindowTest, StopDuringTheCheckEndsItWithNothingWritten) {
  std::string text;
  // 400 receipts of 0.1 make exactly the 40 that W1 has open, so no line is in error and the check
  // can end early only through Stop. The number of lines gives it time to hand out events.
  for (int n = 0; n < 400; ++n) text += Line("ACME", "W1", "0.1", "0.1", "CR", "R" + std::to_string(n));
  const std::string before = Digest();
  Step([&] {
    Front<CImportPayOptions>()->HitButton(CImportPayOptions::kOKItem, false, true);
    // Armed only once the options are accepted, so that Stop falls into the check pass.
    stopping.armed = true;
  });
  Step([&] {
    auto* window = Front<CImportProgress>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->State(), CImportProgress::kStopped);
    EXPECT_EQ(Status(), "The process was stopped.");
    EXPECT_NE(window->LogContents().find("Interrupted: "), std::string::npos);
    Click(window, CImportProgress::kCloseItem);
  });
  EXPECT_TRUE(RunOn(text));
  EXPECT_FALSE(stopping.armed) << "Stop was pressed";
  EXPECT_TRUE(Digest() == before);
}

TEST_F(PaymentWindowTest, StopDuringTheImportTakesBackAllOfIt) {
  std::string text;
  // 40 receipts of 0.5 come to 20, well within the 40 open on W1, so the check passes and Import
  // is offered.
  for (int n = 0; n < 40; ++n) text += Line("ACME", "W1", "0.5", "0.5", "CR", "S" + std::to_string(n));
  const std::string before = Digest();
  Step([] { Front<CImportPayOptions>()->HitButton(CImportPayOptions::kOKItem, false, true); });
  Step([&] {
    auto* window = Front<CImportProgress>();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(window->State(), CImportProgress::kCheckPassed);
    clock.AdvanceNanoseconds(1'000'000'000);  // the import's first move is drawn, with its events
    // Armed after the check has passed and before Import is clicked. Earlier it would stop the
    // check instead; later the import could be over before Stop is pressed.
    stopping.armed = true;
    Click(window, CImportProgress::kImportItem);
  });
  Step([&] {
    auto* window = Front<CImportProgress>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->State(), CImportProgress::kStopped);
    EXPECT_EQ(Status(), "The process was stopped.");
    Click(window, CImportProgress::kCloseItem);
  });
  EXPECT_TRUE(RunOn(text));
  EXPECT_FALSE(stopping.armed) << "Stop was pressed";
  EXPECT_TRUE(stopping.steps.empty());
  EXPECT_TRUE(Digest() == before) << "a stopped import keeps nothing";
  EXPECT_DOUBLE_EQ(Paid(i1), 0);
}

TEST_F(PaymentWindowTest, TooManyErrorsAreToldAndOfferNoImport) {
  std::string text;
  // One error a line, and 120 lines to go past the limit of 100.
  for (int n = 0; n < 120; ++n) text += Line("ACME", "W1", "1", "1", "XX");
  // Clears alerts left by earlier tests, so that the count below is of this run alone.
  platform::HeadlessAlerts::Instance().Reset();
  Step([] { Front<CImportPayOptions>()->HitButton(CImportPayOptions::kOKItem, false, true); });
  Step([&] {
    auto* window = Front<CImportProgress>();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->State(), CImportProgress::kStopped);
    EXPECT_FALSE(window->GetPane(CImportProgress::kImportItem)->IsEnabled());
    Click(window, CImportProgress::kCloseItem);
  });
  EXPECT_TRUE(RunOn(text));
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  // The two texts are joined because the phrase may stand in either of them.
  EXPECT_NE((shown[0].messageText + shown[0].informativeText).find("too many errors"), std::string::npos);
}

// Calls the hook directly with an open file, in place of the drop itself, and then goes through
// the same three windows as the command.
TEST_F(PaymentWindowTest, AFileDroppedWithAltOnTheTransactionsListOpensTheOptions) {
  ASSERT_NE(gImportHooks.importConfiguration, nullptr);
  Step([] { Front<CImportPayOptions>()->HitButton(CImportPayOptions::kOKItem, false, true); });
  Step([] { Click(Front<CImportProgress>(), CImportProgress::kImportItem); });
  Step([] { Click(Front<CImportProgress>(), CImportProgress::kCloseItem); });
  // The file is handed over to the hook; the test does not close it, as RunOn does for the
  // command.
  gImportHooks.importConfiguration(OpenFile(WriteFile(Line("ACME", "W2", "60", "60"))), kPaymentsFile);
  EXPECT_TRUE(stopping.steps.empty());
  EXPECT_DOUBLE_EQ(Paid(i2), 60);
  // Another table is told the road comes later, and its file is closed.
  platform::HeadlessAlerts::Instance().Reset();
  gImportHooks.importConfiguration(OpenFile(WriteFile("x\r", "names.txt")), kNameFile);
  // No steps are queued for this second call, so it must be answered with a single alert and not
  // with a window.
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
}

}  // namespace paymentwindow
}  // namespace qs_test
