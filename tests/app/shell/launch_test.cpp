// The command line, the usage text and the last-chance handler.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "app/shell/launch.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "platform/alert.h"
#include "platform/application.h"

namespace {

// Checks how command-line words become LaunchOptions, and how an exception that escapes becomes
// one alert and exit status 1. Parse builds an argv as main would get it: the program name first,
// a null pointer last and not counted. The pointers are taken only after the name is inserted,
// since inserting may move the strings. The handler tests capture a thrown exception as an
// exception_ptr, pass it to LastChanceHandler and read what the shared HeadlessAlerts object
// recorded, so that object has to be reset between runs.
LaunchOptions Parse(std::vector<std::string> words) {
  words.insert(words.begin(), "quillstack");
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseLaunchArguments(int(words.size()), argv.data());
}

TEST(CommandLine, DocumentsAndTheActivateFlag) {
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> files;
    bool bringToFront;
  };
  // Options that take a value swallow the next word, so "ann", "x" and "f" are not documents. An
  // unknown option swallows nothing, and "doc" after --frobnicate is still a file.
  const Case cases[] = {
      {{}, {}, false},
      {{"-psn_0_123"}, {}, false},
      {{"-NSFoo", "YES", "doc"}, {}, false},  // the platform's: nothing is read
      {{"--user", "ann", "doc"}, {"doc"}, false},
      {{"-a", "d1", "d2"}, {"d1", "d2"}, true},
      {{"--activate", "d1"}, {"d1"}, true},
      {{"--frobnicate", "doc"}, {"doc"}, false},
      {{"--logfile", "x", "doc"}, {"doc"}, false},
      {{"doc", "--readonly", "--folder", "f", "other"}, {"doc", "other"}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.words));
    LaunchOptions options = Parse(c.words);
    EXPECT_EQ(options.files, c.files);
    EXPECT_EQ(options.bringToFront, c.bringToFront);
    EXPECT_FALSE(options.noGui);
  }
}

TEST(CommandLine, ActionsKeepTheirOrderAndNoGuiIsAnOption) {
  // A value may be the next word or follow an equals sign, and a document may stand between two
  // actions without disturbing their order.
  LaunchOptions options = Parse({"--no-gui", "--command", "3", "doc", "--command=12"});
  EXPECT_TRUE(options.noGui);
  ASSERT_EQ(options.actions.size(), 2u);
  EXPECT_EQ(options.actions[0].name, "command");
  EXPECT_EQ(options.actions[0].value, "3");
  EXPECT_EQ(options.actions[1].value, "12");
  EXPECT_EQ(options.files, std::vector<std::string>{"doc"});
  EXPECT_TRUE(Parse({"--help"}).help);
  EXPECT_TRUE(Parse({"--version"}).version);
  // An action missing its value and an unknown option are usage errors naming them; the
  // long-standing options are not.
  EXPECT_TRUE(Parse({"--command"}).actions.empty());
  EXPECT_EQ(Parse({"--command"}).usageError, "option --command needs a value");
  EXPECT_EQ(Parse({"--frobnicate", "doc"}).usageError, "unknown option --frobnicate");
  // The error names the option without its "=2".
  EXPECT_EQ(Parse({"--frobnicate=2"}).usageError, "unknown option --frobnicate");
  // Short flags may be run together: the a is accepted and only the x is reported.
  EXPECT_EQ(Parse({"-ax"}).usageError, "unknown option -x");
  EXPECT_EQ(Parse({"--user", "ann", "--readonly", "-a", "doc"}).usageError, "");
  // The document actions: one with a value, two without.
  options = Parse({"--no-gui", "--new", "a.quillstack", "--save", "--close"});
  ASSERT_EQ(options.actions.size(), 3u);
  EXPECT_EQ(options.actions[0].name, "new");
  EXPECT_EQ(options.actions[0].value, "a.quillstack");
  EXPECT_EQ(options.actions[1].name, "save");
  EXPECT_EQ(options.actions[1].value, "");
  EXPECT_EQ(options.actions[2].name, "close");
  // "a.quillstack" was taken as the value of --new, so it must not also be listed as a document to
  // open.
  EXPECT_TRUE(options.files.empty());
}

TEST(CommandLine, TheUsageListsWhatAUserMayGive) {
  std::string usage = UsageText("quillstack");
  // The trailing space in "--save " and "--close " keeps a longer option with the same beginning
  // from matching.
  for (const char* option : {"--no-gui", "--help", "--version", "--activate", "--command NUMBER",
                             "--new PATH", "--save ", "--close "})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(usage.find("--hubvault"), std::string::npos);  // accepted, ignored, not listed
}

// ---- The last-chance handler ----------------------------------------------------------------

class LastChance : public ::testing::Test {
 protected:
  // The alerts, gNoGUI and the last logged error are shared by the whole program, so each test
  // starts them afresh.
  void SetUp() override {
    platform::HeadlessAlerts::Instance().Reset();
    gNoGUI = false;
    ClearLastError();
  }
  void TearDown() override { platform::HeadlessAlerts::Instance().Reset(); }
};

// The exception_ptr keeps the thrown object alive after the catch block ends. Catching everything
// lets it hold types outside std::exception, such as the int 42; if nothing is thrown the result
// is null.
template <typename Throw>
std::exception_ptr Escaped(Throw thrower) {
  try {
    thrower();
  } catch (...) {
    return std::current_exception();
  }
  return nullptr;
}

TEST_F(LastChance, EveryEscapedExceptionBecomesAnAlertAndAFailureStatus) {
  // Static, so the lambdas below can use it without a capture. At 300 characters it is longer than
  // the 255 an alert's message may hold.
  static const std::string longText(300, 'x');
  struct Case {
    std::exception_ptr escaped;
    const char* title;
    std::string message;
    std::string logged;
  };
  // An Exception's code is added in parentheses, as in "the file went away (-43)". With the long
  // text the cut at 255 drops the " (7)" too, while the log keeps all 300 characters.
  const Case cases[] = {
      {Escaped([] { throw ShutdownException("bye"); }), "Server has closed the connection", "bye",
       ""},
      {Escaped([] { throw DieException(longText.c_str()); }), "Unexpected Fatal Error",
       std::string(255, 'x'), ""},
      {Escaped([] { throw Exception(-43, "the file went away"); }), "Unrecoverable Error",
       "the file went away (-43)", "Unrecoverable Error: the file went away "},
      {Escaped([] { throw Exception(7, longText.c_str()); }), "Unrecoverable Error",
       std::string(255, 'x'), "Unrecoverable Error: " + longText + " "},
      {Escaped([] { throw std::runtime_error("vector too long"); }), "Unrecoverable Error",
       "vector too long", ""},
      {Escaped([] { throw 42; }), "Unexpected Exception", "Quillstack has to quit", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    platform::HeadlessAlerts::Instance().Reset();
    ClearLastError();
    EXPECT_EQ(LastChanceHandler(c.escaped), 1);
    const auto& shown = platform::HeadlessAlerts::Instance().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].messageText, c.title);
    EXPECT_EQ(shown[0].informativeText, c.message);
    EXPECT_LE(shown[0].buttons.size(), 1u);  // the default button only
    // An empty string means the log is not checked for that case, not that nothing was logged.
    if (!c.logged.empty()) {
      EXPECT_NE(GetLastErrorFromLog().find(c.logged), std::string::npos);
    }
  }
}

TEST(EscapingTheLoop, AnExceptionFromACallbackEndsTheRunAndWaitsForTheHandler) {
  platform::QSApplication& application = platform::QSApplication::Shared();
  application.Reset();
  application.exceptionsEndRun = true;
  bool after = false;
  application.RunGuarded([] { throw Exception(-108, "out of memory"); });
  application.RunGuarded([&] { after = true; });  // the loop goes on until it stops
  std::exception_ptr escaped = application.TakeEscapedException();
  ASSERT_TRUE(escaped);
  EXPECT_TRUE(after);
  // Taking the exception also clears it, so a second take gives null.
  EXPECT_FALSE(application.TakeEscapedException());
  platform::HeadlessAlerts::Instance().Reset();
  // This test does not use the LastChance fixture, so it sets the alert state up itself.
  gNoGUI = false;
  EXPECT_EQ(LastChanceHandler(escaped), 1);
  ASSERT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown()[0].informativeText, "out of memory (-108)");
  platform::HeadlessAlerts::Instance().Reset();
  // The application object is shared, and exceptionsEndRun must not stay set for later tests.
  application.Reset();
}

}  // namespace
