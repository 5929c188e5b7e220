// The Diagnostics window's offer to repost after the transaction check, on a real book whose
// ledger lost agreement with its posted lines: only a window with repairs enabled asks, a
// "no" changes nothing, a "yes" rebuilds the ledgers so that the next run finds them sound.
#include <gtest/gtest.h>

#include <string>

#include "framework/core/application.h"
#include "framework/views/desktop.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "integrity_fixture.h"
#include "platform/alert.h"
#include "posting/diagnostic_clock.h"
#include "posting/checks/diagnosticwindow.h"

namespace qs_test {
namespace {

// A book whose ledger lost agreement with its posted lines: the transaction check counts the
// bad balances, and only a window with repairs enabled offers to repost.
class DiagnosticRepostQuestion : public IntegrityFixture {
 protected:
  void SetUp() override {
    IntegrityFixture::SetUp();
    platform::SetClock(&moving);
    gEventLoopNesting = 1;
    app = new CApplication;
    app->IApplication();
    gApplication = app;
    desktop = new CDesktop;
    desktop->IDesktop(app);
    gDesktop = desktop;
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    platform::HeadlessAlerts::Instance().Reset();
    const tPeriod earlier = gPeriods.Offset(current, -3);
    ASSERT_TRUE(Post({Sale("D0", 100, earlier), Purchase("C0", 80, earlier)}));
    ASSERT_TRUE(ChangeLedger("3100-", [&](CLedger& l) { (void)l.Debit(gPeriods.Offset(current, -1), 2.5); }));
  }
  void TearDown() override {
    if (window && !Disposed(window)) window->Close(false);
    ForgetDisposal(window);
    for (auto& maker : gFormItemMakers) maker = nullptr;
    platform::HeadlessAlerts::Instance().Reset();
    if (gDesktop) gDesktop->Dispose();
    gDesktop = nullptr;
    app->Dispose();
    gApplication = nullptr;
    CBureaucrat::SetGopher(nullptr);
    platform::SetClock(nullptr);
    IntegrityFixture::TearDown();
  }
  // A run of the transaction check alone; whether "Fix account balances?" was asked.
  bool RunAsks() {
    if (!window) {
      window = new CDiagnostic;
      EXPECT_TRUE(window->IForm(CDiagnostic::kForm, nullptr, nullptr));
      DetectDisposal(window);
    }
    for (int16_t box : {CDiagnostic::kFileSystemBox, CDiagnostic::kIndexBox, CDiagnostic::kLedgerBox})
      window->SetCheck(box, false);
    window->SetCheck(CDiagnostic::kTransactionBox, true);
    size_t before = platform::HeadlessAlerts::Instance().Shown().size();
    window->ItemHit(CDiagnostic::kStartItem);
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    for (size_t i = before; i < shown.size(); ++i)
      if (shown[i].messageText == "Fix account balances?") return true;
    return false;
  }

  MovingClock moving;
  CApplication* app = nullptr;
  CDesktop* desktop = nullptr;
  CDiagnostic* window = nullptr;
};

TEST_F(DiagnosticRepostQuestion, OnlyAWindowWithRepairsEnabledOffersToRepost) {
  EXPECT_FALSE(RunAsks());
  EXPECT_EQ(window->balanceErrors, 2);
  EXPECT_NE(window->LogText().find("Bad balance for acct: 3100-"), std::string::npos);
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Enable
  window->ItemHit(CDiagnostic::kRepairsItem);
  ASSERT_TRUE(window->repairsEnabled);
  // Declined: nothing is reposted and the next run finds the same.
  platform::HeadlessAlerts::Instance().QueueAnswer(1);
  EXPECT_TRUE(RunAsks());
  EXPECT_EQ(window->balanceErrors, 2);
  // Accepted: the ledgers are rebuilt and the next run finds them sound.
  platform::HeadlessAlerts::Instance().QueueAnswer(0);
  EXPECT_TRUE(RunAsks());
  EXPECT_FALSE(RunAsks());
  EXPECT_EQ(window->balanceErrors, 0);
}

}  // namespace
}  // namespace qs_test
