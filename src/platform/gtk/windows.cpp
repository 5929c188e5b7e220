// GTK windows and views behind the platform's native window model.
#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

void InstallWindowSystem() {}

GtkWindow* ToplevelOf(const NativeWindow&) {
  return nullptr;
}

NativeWindow* WindowOf(GtkWindow*) {
  return nullptr;
}

GtkLayout* ContentLayoutOf(const NativeWindow&) {
  return nullptr;
}

double EventSeconds(guint32 time) {
  return time / 1000.0;
}

}  // namespace platform::gtk
