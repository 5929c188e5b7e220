// The menu-bar window.
#include "app/windows/menubarwindow.h"

#include "foundation/core/alerts.h"
#include "framework/core/application.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "platform/mainqueue.h"
#include "platform/nativeview.h"

namespace {

// Puts up one small titled window under its own director and turns its close box into a quit
// command. IMenuBarWindow records the director in gMenuBarWindow, which keeps ShowMenuBarWindow
// from opening a second one, and Dispose clears it.
CMenuBarWindow* gMenuBarWindow = nullptr;

// Below where the menu bar and the title bar go.
constexpr double kLeft = 20;
constexpr double kTop = 80;
constexpr double kWidth = 640;
constexpr double kHeight = 80;
constexpr int32_t kMenuBarQuitCommand = 1;

}  // namespace

void CMenuBarWindow::IMenuBarWindow(CApplication* application) {
  IDirector(application);
  window = new CWindow;
  window->IWindow(0, false, gDesktop, this);
  window->AttachNativeWindow(new platform::NativeWindow(
      {kLeft, kTop, kWidth, kHeight},
      platform::kTitledWindow | platform::kClosableWindow | platform::kMiniaturizableWindow));
  window->SetTitleString("Quillstack");
  window->Show();
  window->Select();
  gMenuBarWindow = this;
}

void CMenuBarWindow::Dispose() {
  // Cleared so that ShowMenuBarWindow can open a new window later.
  if (gMenuBarWindow == this) gMenuBarWindow = nullptr;
  CDirector::Dispose();
}

bool CMenuBarWindow::CloseWind(CWindow*) {
  // Not from inside the window's own close: the quit closes this window.
  platform::PostToMainQueue([] {
    // This runs later from the main queue, when the application object may already be gone.
    if (gApplication) gApplication->DoCommand(kMenuBarQuitCommand);
  });
  // False refuses the close, so the window stays until the quit disposes of it.
  return false;
}

void ShowMenuBarWindow() {
  if (gNoGUI || gMenuBarWindow || !gApplication || !gDesktop) return;
  auto* director = new CMenuBarWindow;
  director->IMenuBarWindow(gApplication);
}

CMenuBarWindow* MenuBarWindow() {
  return gMenuBarWindow;
}
