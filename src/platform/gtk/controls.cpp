// Native GTK controls behind the platform's controls.
#include "platform/gtk/gtkinternal.h"

namespace platform::gtk {

std::unique_ptr<ViewPeer> MakeControlPeer(NativeControl&) {
  return nullptr;
}

}  // namespace platform::gtk
