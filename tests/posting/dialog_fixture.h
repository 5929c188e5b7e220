// The correction dialogs over a real document holding the receipt book, headless: the forms
// run modal on a scripted run loop whose steps act on the form on top, as a user would.
#pragma once

#include <gtest/gtest.h>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/scripted_runloop.h"
#include "framework/core/machineevent.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/view_fixture.h"
#include "platform/alert.h"
#include "platform/application.h"
#include "posting/receiptbook.h"
#include "support/tempfolder.h"

namespace qs_test {

class CorrectionDialogTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    platform::HeadlessAlerts::Instance().Reset();
    platform::SetCurrentEvent(nullptr);
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    ASSERT_TRUE(folder.Made());
    clock.SetWallClock(1'700'000'000, 0);  // November 2023
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    gPeriods.Data()->OpenCount = 15;
    CSession::WriteGlobals(kPeriodsArea);
    MakeReceiptBook();
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    platform::SetCurrentEvent(nullptr);
    platform::HeadlessAlerts::Instance().Reset();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
  ScriptedRunLoop loop;
  TempFolder folder{"correctiondialog"};
};

}  // namespace qs_test
