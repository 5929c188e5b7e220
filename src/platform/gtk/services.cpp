// The GTK application, main loop, main queue, timers, menus, clipboard and dialogs.
#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

void InstallServices() {}

GtkApplication* Application() {
  return nullptr;
}

}  // namespace platform::gtk
