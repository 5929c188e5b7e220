// GLib's and GTK's failed assertions reach the application's warning logger as faults with a
// backtrace; their warnings, messages and notices as plain warnings without one.
#include <string>
#include <vector>

#include "gui/platform/app_support.h"

namespace {

using GLibLog = qs_gui::GtkTest;

struct Logged {
  std::string domain, message;
  bool critical;
};

TEST_F(GLibLog, CriticalsCarryABacktraceAndWarningsDoNot) {
  std::vector<Logged> logged;
  platform::QSApplication::Shared().SetWarningLogger(
      [&](const char* domain, const char* message, bool critical) {
        logged.push_back({domain, message, critical});
      });
  gtk_widget_show(nullptr);  // a failed assertion of GTK's
  g_log_structured("QsTest", G_LOG_LEVEL_CRITICAL, "MESSAGE", "structured %d", 5);
  g_log_structured("QsTest", G_LOG_LEVEL_WARNING, "MESSAGE", "deprecated %d", 6);
  g_log_structured("QsTest", G_LOG_LEVEL_MESSAGE, "MESSAGE", "message %d", 7);
  g_log_structured("QsTest", G_LOG_LEVEL_INFO, "MESSAGE", "notice %d", 8);
  platform::QSApplication::Shared().SetWarningLogger(nullptr);
  ASSERT_EQ(logged.size(), 5u);
  EXPECT_EQ(logged[0].domain, "Gtk");
  EXPECT_NE(logged[0].message.find("GTK_IS_WIDGET"), std::string::npos);
  const struct {
    const char* text;
    bool critical;
  } expected[] = {{"GTK_IS_WIDGET", true},
                  {"structured 5", true},
                  {"deprecated 6", false},
                  {"message 7", false},
                  {"notice 8", false}};
  for (size_t i = 0; i < logged.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    EXPECT_NE(logged[i].message.find(expected[i].text), std::string::npos);
    EXPECT_EQ(logged[i].critical, expected[i].critical);
    // The backtrace: one frame a line, only under a fault.
    EXPECT_EQ(logged[i].message.find("\n  ") != std::string::npos, expected[i].critical);
  }
}

}  // namespace
