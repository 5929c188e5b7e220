// Gui tests bring the GTK backend up once per program; a test without a display fails.
#pragma once

#include <glib.h>
#include <gtest/gtest.h>

#include <functional>
#include <vector>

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

// Timeouts a test sets to act on its windows later. One left running after its test would
// act on the next test's windows (cancel its dialog, answer its alert, take its steps), so
// they all end with the test that set them.
inline std::vector<GSource*>& TestTimeouts() {
  static std::vector<GSource*> sources;
  return sources;
}

inline void AddTestTimeout(guint milliseconds, GSourceFunc function, gpointer data = nullptr) {
  GSource* source = g_timeout_source_new(milliseconds);
  g_source_set_callback(source, function, data, nullptr);
  g_source_attach(source, nullptr);
  TestTimeouts().push_back(source);  // the reference kept until the test ends
}

inline void EndTestTimeouts() {
  for (GSource* source : TestTimeouts()) {
    g_source_destroy(source);
    g_source_unref(source);
  }
  TestTimeouts().clear();
}

class TestTimeoutsEnder : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo&) override { EndTestTimeouts(); }
};
inline const bool kTestTimeoutsEnded =
    (testing::UnitTest::GetInstance()->listeners().Append(new TestTimeoutsEnder), true);

class GtkTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
};

}  // namespace qs_gui
