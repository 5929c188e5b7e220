// The window that carries the menu bar while no other window of the program is open:
// menus sit atop windows here, so without one the user would have no menus at all.
// Closing it quits, as the last way back into the program would otherwise go.
#pragma once

#include "framework/core/director.h"

class CMenuBarWindow : public CDirector {
 public:
  // Shows it at the top left of the screen, in front.
  void IMenuBarWindow(CApplication* application);
  void Dispose() override;
  bool CloseWind(CWindow* window) override;
};

// Opens the menu-bar window when a user interface is up and it is not open; the launch
// calls it in place of the welcome window until there is one.
void ShowMenuBarWindow();
// The open menu-bar window, or null.
CMenuBarWindow* MenuBarWindow();
