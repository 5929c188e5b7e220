// The headless application's boundary: the window system's warnings reach the logger
// installed, and exceptions stop there.
#include "platform/application.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(HeadlessApplication, WarningsAndExceptionsStopAtTheBoundary) {
  auto& application = platform::QSApplication::Shared();
  std::string logged;
  // Starts as true so that the false expected after the warning can only come from the logger.
  bool critical = true;
  application.SetWarningLogger([&](const char*, const char* message, bool fault) {
    logged = message;
    critical = fault;
  });
  g_warning("a toolkit warning %d", 7);
  EXPECT_EQ(logged, "a toolkit warning 7");
  EXPECT_FALSE(critical);
  g_critical("a failed assertion");
  EXPECT_EQ(logged, "a failed assertion");
  EXPECT_TRUE(critical);
  // The logger holds references to this test's locals, so it is removed before they go out of
  // scope.
  application.SetWarningLogger(nullptr);

  std::string reported;
  application.reportException = [&](const char* what) { reported = what; };
  // An exception that got past RunGuarded would fail the test before the report is compared.
  application.RunGuarded([] { throw std::runtime_error("boom"); });
  EXPECT_EQ(reported, "boom");
  application.Reset();
}

}  // namespace
