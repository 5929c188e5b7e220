// GLib's and GTK's warnings and criticals reach the application's warning logger with a
// backtrace.
#include <string>
#include <vector>

#include "gui/platform/app_support.h"

namespace {

using GLibLog = qs_gui::GtkTest;

TEST_F(GLibLog, CriticalsAndWarningsReachTheLoggerWithABacktrace) {
  std::vector<std::pair<std::string, std::string>> logged;
  platform::QSApplication::Shared().SetWarningLogger(
      [&](const char* domain, const char* message) { logged.emplace_back(domain, message); });
  gtk_widget_show(nullptr);  // a failed assertion of GTK's
  g_log_structured("QsTest", G_LOG_LEVEL_WARNING, "MESSAGE", "structured %d", 5);
  platform::QSApplication::Shared().SetWarningLogger(nullptr);
  ASSERT_EQ(logged.size(), 2u);
  EXPECT_EQ(logged[0].first, "Gtk");
  EXPECT_NE(logged[0].second.find("GTK_IS_WIDGET"), std::string::npos);
  EXPECT_NE(logged[0].second.find("\n  "), std::string::npos);  // the backtrace
  EXPECT_EQ(logged[1].first, "QsTest");
  EXPECT_EQ(logged[1].second.substr(0, 12), "structured 5");
  EXPECT_NE(logged[1].second.find("\n  "), std::string::npos);
}

}  // namespace
