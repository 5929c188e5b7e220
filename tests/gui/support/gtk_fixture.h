// Gui tests bring the GTK backend up once per program; a test without a display fails.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>

#include "platform/gtk/gtkbackend.h"

namespace qs_gui {

// Runs the main loop until done() or the seconds pass; answers done().
inline bool SpinUntil(const std::function<bool()>& done, double seconds = 10) {
  gint64 end = g_get_monotonic_time() + gint64(seconds * 1e6);
  while (!done() && g_get_monotonic_time() < end)
    if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  return done();
}

inline void SpinFor(double seconds) {
  SpinUntil([] { return false; }, seconds);
}

class GtkTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
};

}  // namespace qs_gui
