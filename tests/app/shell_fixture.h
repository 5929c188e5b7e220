// The application object as the program makes it, headless: the framework fixture's test
// clock, empty main queue and launch globals, with the program's own application object in
// place of the framework's test one, recorded alerts, and everything the start-up made
// taken down afterwards.
#pragma once

#include <gtest/gtest.h>

#include "app/document/prefs.h"
#include "app/document/sessionstate.h"
#include "app/shell/quillapp.h"
#include "database/journalwindows.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/appdelegate.h"
#include "framework/core/bartender.h"
#include "framework/core/clipboard.h"
#include "framework/views/desktop.h"
#include "framework/framework_fixture.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "schema/schema.h"

namespace qs_test {

class AppTest : public FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    FrameworkTest::app->Dispose();
    FrameworkTest::app = nullptr;
    platform::HeadlessAlerts::Instance().Reset();
    SetJournalWindowBackend(nullptr);
    platform::QSApplication::Shared().Reset();
    gProgress = nullptr;
    // The last-chance tests raise it for good; the idle pass does nothing while it is.
    alertEventSuppression = 0;
    app = new CQuillApp;
    app->IQuillApp();
    gApplication = app;
  }

  void TearDown() override {
    app->Dispose();
    app = nullptr;
    gApplication = nullptr;
    if (gDesktop) gDesktop->Dispose();
    gDesktop = nullptr;
    if (gDecorator) gDecorator->Dispose();
    gDecorator = nullptr;
    gClipboard = nullptr;  // a director: it went with the application
    if (gWatch) gWatch->Dispose();
    if (gGlobalPrefs) gGlobalPrefs->Dispose();
    gNavigator = nullptr;
    gCloseAllHACK = false;
    gAppDelegateHooks = {};
    platform::HeadlessAlerts::Instance().Reset();
    SetJournalWindowBackend(nullptr);
    platform::QSApplication::Shared().Reset();
    gProgress = nullptr;
    gNoGUI = false;
    FrameworkTest::TearDown();
  }

  static const std::vector<platform::AlertSpec>& Alerts() {
    return platform::HeadlessAlerts::Instance().Shown();
  }

  CQuillApp* app = nullptr;  // in place of the framework fixture's
};

// With the document schema and the session's hooks in place, so that real documents open.
class DocumentAppTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ischema(gSchema8);
    gSessionShell = SessionShellHooks();
    InstallSessionHooks();
  }
  void TearDown() override {
    gSessionShell = SessionShellHooks();
    AppTest::TearDown();
  }
};

}  // namespace qs_test
