// The application object as the program makes it, headless: a test clock, an empty main
// queue, recorded alerts, and everything the start-up made taken down afterwards.
#pragma once

#include <gtest/gtest.h>

#include "app/quillapp.h"
#include "foundation/alerts.h"
#include "foundation/numformat.h"
#include "foundation/waitcursor.h"
#include "framework/appdelegate.h"
#include "framework/bartender.h"
#include "framework/bureaucrat.h"
#include "framework/clipboard.h"
#include "framework/desktop.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "platform/clock.h"
#include "platform/mainqueue.h"

namespace qs_test {

class AppTest : public ::testing::Test {
 protected:
  static constexpr uint64_t kTick = 1'000'000'000 / 60;

  void SetUp() override {
    platform::SetClock(&clock);
    clock.SetMonotonicNanoseconds(1'000'000'000'000);
    Queue().Reset();
    platform::HeadlessAlerts::Instance().Reset();
    platform::QSApplication::Shared().Reset();
    CBureaucrat::SetGopher(nullptr);
    gEventLoopNesting = 1;
    gAlertIsUp = 0;
    gNoGUI = false;
    gProgress = nullptr;
    app = new CQuillApp;
    app->IQuillApp();
    gApplication = app;
  }

  void TearDown() override {
    if (app) app->Dispose();
    app = nullptr;
    gApplication = nullptr;
    if (gDesktop) gDesktop->Dispose();
    gDesktop = nullptr;
    if (gDecorator) gDecorator->Dispose();
    gDecorator = nullptr;
    gClipboard = nullptr;  // a director: it went with the application
    if (gWatch) gWatch->Dispose();
    gNavigator = nullptr;
    gCloseAllHACK = false;
    gAppDelegateHooks = {};
    CBureaucrat::SetGopher(nullptr);
    Queue().Reset();
    platform::HeadlessAlerts::Instance().Reset();
    platform::QSApplication::Shared().Reset();
    gEventLoopNesting = 1;
    gAlertIsUp = 0;
    gNoGUI = false;
    gProgress = nullptr;
    platform::SetClock(nullptr);
  }

  static platform::HeadlessMainQueue& Queue() { return platform::HeadlessMainQueue::Instance(); }
  size_t RunLoop(size_t limit = 1000) { return Queue().RunPending(limit); }
  void AdvanceTicks(uint64_t ticks) { clock.AdvanceNanoseconds(ticks * kTick); }
  static const std::vector<platform::AlertSpec>& Alerts() {
    return platform::HeadlessAlerts::Instance().Shown();
  }

  platform::TestClock clock;
  CQuillApp* app = nullptr;
};

}  // namespace qs_test
