// The marks of checked, mixed and chosen check boxes and radio buttons under GTK's own
// theme. The theme's style sheet offers each mark as SVG and as a pre-rendered PNG that GTK
// stores in GdkPixbuf's deprecated pixel-data format, and decodes that one too: every such
// button restyled would log a deprecation warning of GdkPixbuf's. Our own marks, plain PNGs
// in a resource bundle compiled into the program, stand in at the same resource paths; a
// bundle registered later is searched first, so the theme loads ours and nothing warns.
// Other themes name their own images and are left alone.
#include "platform/gtk/gtkinternal.h"

extern "C" void qs_theme_register_resource(void);  // generated with the bundle

namespace platform::gtk {

void InstallThemeMarks() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // GTK's own bundle is registered by now (the theme was read when GTK started).
  qs_theme_register_resource();
}

}  // namespace platform::gtk
