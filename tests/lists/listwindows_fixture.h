// The application as list windows meet it, headless: the program's application object
// with an empty registry of list windows and of command makers, every privilege granted,
// and everything a test opened or registered taken down again. List windows the tests
// make are put on the screen in front, as the program's makers put them.
#pragma once

#include "app/shell/appcommands.h"
#include "app/shell/appresources.h"
#include "app/shell_fixture.h"
#include "app/document/document.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "lists/listwindows.h"
#include "platform/nativeview.h"

namespace qs_test {

class ListWindowsAppTest : public DocumentAppTest {
 protected:
  void SetUp() override {
    DocumentAppTest::SetUp();
    ClearCommandMakers();
    ClearListWindows();
    InstallListWindows();
    gAppCommandHooks.allowed = [](int16_t, bool) { return true; };
  }
  void TearDown() override {
    app->CloseAll(false);
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    ClearListWindows();
    ClearCommandMakers();
    gAppCommandHooks = {};
    DocumentAppTest::TearDown();
  }

  // The form, of the form number, under the application in a window of its own, in front.
  void OnScreen(CForm* form, int16_t formNumber) {
    form->IDirector(app);
    form->formNumber = formNumber;
    auto* view = new CWindow;
    view->IWindow(1, false, gDesktop, form);
    view->AttachNativeWindow(
        new platform::NativeWindow({100, 100, 300, 200}, platform::kTitledWindow | platform::kClosableWindow));
    form->window = view;
    view->Select();
  }
};

}  // namespace qs_test
