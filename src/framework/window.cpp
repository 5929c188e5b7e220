// The window's part in the chain of command.
#include "framework/window.h"

#include "framework/director.h"

void CWindow::IWindow(CDirector* director, bool isFloating) {
  IBureaucrat(director);
  floating = isFloating;
}

void CWindow::Dispose() {
  beingDisposed = 1;
  CBureaucrat::Dispose();
}

void CWindow::HideSuspend() {
  if (floating) hiddenWhileSuspended = 1;
}

void CWindow::ShowResume() {
  hiddenWhileSuspended = 0;
}
