// Installing the GTK application, main loop, main queue, timers, menus, clipboard and
// dialogs; and what each new window gets from them.
#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

void InstallApplication();  // app.cpp
void InstallMainQueue();    // mainqueue.cpp
void InstallMenuBar();      // menubar.cpp
void AddMenuBar(GtkBox* slot);
void InstallClipboard();  // clipboard.cpp
void AcceptDrops(GtkWindow* toplevel);
void InstallDialogs();  // dialogs.cpp
void InstallPrinting();  // printing.cpp
void InstallLog();      // log.cpp
void InstallPopUpMenus();  // popupmenu.cpp
void InstallThemeDrawing();  // themedraw.cpp
void InstallThemeMarks();    // theme.cpp

namespace {

// Document windows get the menu bar (panels and dialogs have no slot for one); every window
// takes drops.
void WindowMade(NativeWindow&, GtkWindow* toplevel, GtkBox* menuBarSlot) {
  if (menuBarSlot) AddMenuBar(menuBarSlot);
  if (toplevel) AcceptDrops(toplevel);
}

}  // namespace

void InstallServices() {
  InstallLog();
  InstallApplication();
  InstallMainQueue();
  InstallMenuBar();
  InstallClipboard();
  InstallDialogs();
  InstallPrinting();
  InstallPopUpMenus();
  InstallThemeDrawing();
  InstallThemeMarks();
  gWindowMade = WindowMade;
}

}  // namespace platform::gtk
