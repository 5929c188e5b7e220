// Which of the shell's main windows is up: the navigator while a document is open, the
// welcome window while none is, and the menu-bar window when the welcome window is closed
// (so that the menus stay reachable).
#include <string>

#include "app/shell/appcommands.h"
#include "app/shell/commandstrings.h"
#include "app/document/createdocument.h"
#include "app/document/document.h"
#include "app/windows/menubarwindow.h"
#include "app/windows/navigator.h"
#include "app/shell/quillapp.h"
#include "app/document/startup.h"
#include "app/windows/welcome.h"
#include "app/shell/shellhelpers.h"
#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/core/application.h"
#include "framework/core/documentchore.h"
#include "framework/views/window.h"
#include "platform/mainqueue.h"

namespace {

// The document generation the navigator was made for: a navigator left from another
// document (or from before a revert) shows that one's title and folders, so it goes.
uint32_t gNavigatorGeneration = 0;

uint32_t CurrentGeneration() {
  return gApplication ? uint32_t(gApplication->documentGeneration) : 0;
}

void CloseWelcomeWindows() {
  // The welcome window keeps nothing to save: it closes without a question.
  if (CWelcome* welcome = Welcome()) {
    welcome->changed = 0;
    welcome->valid = 1;
    welcome->Close(false);
  }
  if (CMenuBarWindow* bar = MenuBarWindow()) bar->Dispose();
}

}  // namespace

void MakeNavigatorWindow() {
  if (gNoGUI || !DocumentIsOpenHere()) return;
  CloseWelcomeWindows();
  if (CNavigator6* open = Navigator()) {
    if (gNavigatorGeneration == CurrentGeneration()) {
      open->ChangePanel(static_cast<const unsigned char*>(nullptr));
      open->SetNavWindowProxy();
      return;
    }
    open->Dispose();
  }
  gNavigatorGeneration = CurrentGeneration();
  auto* navigator = new CNavigator6;
  gNavigator = navigator;
  if (!navigator->INavigator6()) {
    gNavigator = nullptr;
    return;
  }
  navigator->SetNavWindowProxy();
}

void RestartNavigator() {
  if (!DocumentIsOpenHere()) {
    CloseWelcomeWindows();
    WelcomePage();
    return;
  }
  if (CNavigator6* open = Navigator()) open->Dispose();
  MakeNavigatorWindow();
}

void WelcomePage() {
  if (gNoGUI || DocumentIsOpenHere()) return;
  if (CWelcome* open = Welcome()) {
    if (open->window) open->window->Select();
    return;
  }
  if (CMenuBarWindow* bar = MenuBarWindow()) bar->Dispose();
  // The build date reads "Mmm dd yyyy": its year ends the copyright line.
  SetAlertParams(std::string_view(BuildDate()).substr(7));
  auto* welcome = new CWelcome;
  if (!welcome->IForm(CWelcome::kForm, nullptr, nullptr)) ShowMenuBarWindow();
}

void InstallNavigatorHooks() {
  gAppDelegateHooks.welcomePage = WelcomePage;
  gDocumentChoreHooks.welcomePage = WelcomePage;
  gDocumentChoreHooks.documentIsOpen = DocumentIsOpenHere;
  gCreateDocumentHooks.showWelcome = WelcomePage;
  gCreateDocumentHooks.makeNavigator = MakeNavigatorWindow;
  gStartupHooks.openNavigator = MakeNavigatorWindow;
  gNavHooks.changePanel = [](const std::string& panel) {
    if (CNavigator6* navigator = Navigator()) navigator->ChangePanel(panel);
  };
  gNavHooks.refreshPanel = [] {
    if (CNavigator6* navigator = Navigator()) navigator->RefreshCurrentPanel();
  };
  RegisterCommandMaker(kNavigatorCommand, {[](int32_t) -> CDirector* {
                                             MakeNavigatorWindow();
                                             return Navigator();
                                           },
                                           nullptr});
}
