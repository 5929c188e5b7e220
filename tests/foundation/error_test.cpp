/*
 * Checks how the core reports errors, along with version parsing, version comparison and point
 * pinning. The ErrorChecks fixture swaps the real process exit for a handler that throws, so a
 * test outlives a call that must not return, and EndStatus turns the throw back into a status.
 * Alerts collect in the shared platform::HeadlessAlerts instance, which SetUp empties and Shown
 * reads back. The tests outside the fixture call the functions directly, most of them over a table
 * of inputs.
 */
#include "foundation/core/error.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/geometry.h"
#include "foundation/text/pstring.h"
#include "platform/alert.h"
#include "platform/memory.h"
#include "support/tempfolder.h"

namespace {

// Thrown in place of leaving the process. It does not derive from std::exception, so a handler for
// that type would let it pass on to EndStatus.
struct ExitCalled {
  int status;
};

// Lives outside the fixture because the hook that counts here is a lambda without captures.
int exitStepsRun = 0;

class ErrorChecks : public testing::Test {
 protected:
  void SetUp() override {
    // The alert store is shared by the whole test process, so alerts left from an earlier test
    // would spoil the counts below.
    platform::HeadlessAlerts::Instance().Reset();
    gNoGUI = false;
    exitStepsRun = 0;
    // Throwing unwinds the code under test back to EndStatus. A handler that returned would let
    // that code run on past the point where the process should be gone.
    previousExit_ = SetExitToShellHandler([](int status) { throw ExitCalled{status}; });
    gSevereErrorExitHook = [] { ++exitStepsRun; };
  }
  void TearDown() override {
    // Without this a later test that ends the process would throw ExitCalled with nobody there to
    // catch it.
    SetExitToShellHandler(previousExit_);
    gSevereErrorExitHook = nullptr;
  }

  static const std::vector<platform::AlertSpec>& Shown() {
    return platform::HeadlessAlerts::Instance().Shown();
  }

  // Runs a call that must end the process; answers the exit status it asked for.
  template <class Call>
  static int EndStatus(Call call) {
    try {
      call();
    } catch (const ExitCalled& exit) {
      return exit.status;
    }
    // Reached only when the call came back normally. The 0 returned next also fails the callers,
    // which expect a status other than 0.
    ADD_FAILURE() << "the process was not ended";
    return 0;
  }

 private:
  ExitToShellHandler previousExit_ = nullptr;
};

}  // namespace

// The sign does not matter for finding the message, so -43 and 43 share a title, but the text
// repeats the code as it was passed. -12345 has no message and gets the generic title. -32768 is
// the edge case of a 16-bit code, as its positive counterpart does not fit.
TEST_F(ErrorChecks, CheckOSErrorShowsTheTableMessageOrAGenericTitle) {
  struct Case {
    OSErr error;
    const char* title;
    const char* text;
  };
  const Case cases[] = {
      {-43, "The file could not be found", "Error code = -43"},
      {43, "The file could not be found", "Error code = 43"},
      {-34, "The disk is full.", "Error code = -34"},
      {-1001, "Cannot open file created by newer version of Quillstack", "Error code = -1001"},
      {-12345, "Operating system error", "Error code = -12345"},
      {-32768, "Operating system error", "Error code = -32768"},
  };
  for (const Case& c : cases) {
    // Each row must see exactly one alert, its own.
    platform::HeadlessAlerts::Instance().Reset();
    EXPECT_FALSE(CError::CheckOSError(c.error)) << c.error;
    // Asserted, not just expected, because the lines below index the first alert and would read
    // past an empty vector.
    ASSERT_EQ(Shown().size(), 1u) << c.error;
    EXPECT_EQ(Shown()[0].messageText, c.title);
    EXPECT_EQ(Shown()[0].informativeText, c.text);
    EXPECT_EQ(Shown()[0].style, platform::AlertStyle::Critical);
    EXPECT_TRUE(Shown()[0].buttons.empty()) << "only the default button";
  }
}

TEST_F(ErrorChecks, NoErrorShowsNothing) {
  EXPECT_TRUE(CError::CheckOSError(noErr));
  EXPECT_TRUE(Shown().empty());
}

TEST_F(ErrorChecks, SevereErrorAlertsRunsTheExitStepsAndEndsWithAFailureStatus) {
  EXPECT_NE(EndStatus([] { CError::SevereMacError(-12345); }), 0);
  // Read before the second fatal call further down, which runs the hook again.
  EXPECT_EQ(exitStepsRun, 1);
  ASSERT_EQ(Shown().size(), 1u);
  EXPECT_EQ(Shown()[0].messageText, "Unrecoverable OS Error");
  EXPECT_EQ(Shown()[0].informativeText, "Error code = -12345");

  // There is no reset in between, so the newer alert is at the back. -36 has a message of its own,
  // which takes the place of the generic title seen for -12345.
  EXPECT_NE(EndStatus([] { CError::SevereMacError(-36); }), 0);
  EXPECT_EQ(Shown().back().messageText,
            "The disk is faulty. This is very serious: you should contact your computer "
            "hardware supplier.");
}

TEST_F(ErrorChecks, MissingResourcesAndAllocationsEndTheProcess) {
  int anything = 0;
  // Any pointer that is not null passes. A wrong verdict would throw ExitCalled straight out of
  // the test, as EndStatus is not around these calls.
  CheckResource(&anything);
  CheckAllocation(&anything);
  EXPECT_TRUE(Shown().empty());

  EXPECT_NE(EndStatus([] { CheckResource(nullptr); }), 0);
  EXPECT_EQ(Shown().back().messageText, "Tried to get a nonexistent resource");
  EXPECT_EQ(Shown().back().informativeText, "Error code = -192");

  // The impossible size makes the allocation fail just before the check. Further down the same
  // check follows a successful allocation, and both must report -108.
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_NE(EndStatus([] { CheckAllocation(nullptr); }), 0);
  EXPECT_EQ(Shown().back().messageText, "Insufficient memory");
  EXPECT_EQ(Shown().back().informativeText, "Error code = -108");

  // A null allocation is a memory failure even when no error was recorded.
  DisposeHandle(NewHandle(4));
  EXPECT_NE(EndStatus([] { CheckAllocation(nullptr); }), 0);
  EXPECT_EQ(Shown().back().informativeText, "Error code = -108");
}

// A code without a message comes out as the bare number, with no comma. Unlike the alert title for
// -1001 above, the string keeps the ^4 mark unreplaced.
TEST(ErrorStrings, CodeWithItsMessageWhenKnown) {
  struct Case {
    OSErr error;
    const char* text;
  };
  const Case cases[] = {
      {-108, "-108, Insufficient memory"},
      {43, "43, The file could not be found"},
      {-1001, "-1001, Cannot open file created by newer version of ^4"},
      {5, "5"},
      {0, "0"},
      {-32768, "-32768"},
  };
  for (const Case& c : cases) {
    Str255 text;
    GetErrorString(c.error, text);
    EXPECT_EQ(PToStd(text), c.text);
  }
  Str255 longest;
  GetErrorString(-1003, longest);
  // Compares just the 21 characters of the literal, so the rest of this long message is left open.
  EXPECT_EQ(PToStd(longest).substr(0, 21), "-1003, This file has ");
}

// Reading stops at the first part that is not a number: in 6.x.3 the minor is 0 and the 3 is not
// taken as patch. A fourth number is ignored, and a number too large for 32 bits becomes INT32_MAX
// while the minor after it is still read.
TEST(SystemVersion, ReleaseTextsGiveMajorMinorAndPatch) {
  struct Case {
    const char* release;
    int32_t major, minor, patch;
  };
  const Case cases[] = {
      {"6.1.0-18-amd64", 6, 1, 0},
      {"5.15.153.1-microsoft-standard-WSL2", 5, 15, 153},
      {"4.19", 4, 19, 0},
      {"6.x.3", 6, 0, 0},
      {"", 0, 0, 0},
      {"linux", 0, 0, 0},
      {"99999999999.2", INT32_MAX, 2, 0},
      {nullptr, 0, 0, 0},
  };
  for (const Case& c : cases) {
    SystemVersion v = ParseSystemVersion(c.release);
    EXPECT_EQ(v.major, c.major) << (c.release ? c.release : "null");
    EXPECT_EQ(v.minor, c.minor) << (c.release ? c.release : "null");
    EXPECT_EQ(v.patch, c.patch) << (c.release ? c.release : "null");
  }
}

TEST(SystemVersion, ComparisonUsesMajorThenMinor) {
  SystemVersion saved = gSystem;
  InspectSystem();
  EXPECT_GT(gSystem.major, 0);

  // A fixed version makes the answers independent of the machine. 11.9 passes although 4 is below
  // 9, because the major number already decides; 12.5 fails on the minor.
  gSystem = {12, 4, 1};
  EXPECT_TRUE(CheckOSVersionGreaterThanOrEqualTo(11, 9));
  EXPECT_TRUE(CheckOSVersionGreaterThanOrEqualTo(12, 0));
  EXPECT_TRUE(CheckOSVersionGreaterThanOrEqualTo(12, 4));
  EXPECT_FALSE(CheckOSVersionGreaterThanOrEqualTo(12, 5));
  EXPECT_FALSE(CheckOSVersionGreaterThanOrEqualTo(13, 0));
  // Other code in the process reads this global, and the failed expectations above do not leave
  // the test early, so the restore is reached.
  gSystem = saved;
}

// Points are written vertical first, like the rectangle. The far edges belong to the range: {500,
// 500} lands on 110 and 220 themselves, not one short of them.
TEST(PinInRect, MovesThePointOntoTheNearestEdge) {
  const LongRect rect = {10, 20, 110, 220};  // top, left, bottom, right
  struct Case {
    LongPoint point, pinned;
  };
  const Case cases[] = {
      {{0, 0}, {10, 20}},        // left of and above: top-left corner
      {{50, 100}, {50, 100}},    // inside
      {{10, 20}, {10, 20}},      // on the corner
      {{500, 500}, {110, 220}},  // right of and below
      {{50, -2000000000}, {50, 20}},
      {{-5, 221}, {10, 220}},
  };
  for (const Case& c : cases) {
    LongPoint p = c.point;
    PinInRect(rect, p);
    EXPECT_EQ(p.v, c.pinned.v);
    EXPECT_EQ(p.h, c.pinned.h);
  }
  // The vertical 0 is raised to the top, 30, and then cut to the bottom, 20.
  LongPoint p = {0, 45};
  PinInRect(LongRect{30, 50, 20, 40}, p);  // inverted: right and bottom win
  EXPECT_EQ(p.h, 40);
  EXPECT_EQ(p.v, 20);
}

TEST(SystemVersion, OSVersionStringFromOsRelease) {
  struct Case {
    const char* contents;
    const char* expected;
  };
  const Case cases[] = {
      {"NAME=\"Debian GNU/Linux\"\nVERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\n", "12"},
      {"VERSION='22.04.3 LTS'\n", "22.04.3 LTS"},
      {"ID=arch\nVERSION_ID=rolling", "rolling"},
  };
  qs_test::TempFolder folder{"os-release"};
  const std::string path = folder.Path("os-release");
  for (const Case& c : cases) {
    // Mode "w" empties the file, so no row sees lines of the one before.
    FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_NE(file, nullptr);
    std::fputs(c.contents, file);
    // Closing flushes the buffered text, which must be on file before GetOSVersionStr reads it.
    std::fclose(file);
    EXPECT_EQ(GetOSVersionStr(path.c_str()), c.expected) << c.contents;
  }
  std::remove(path.c_str());
  // Without the file the kernel's release stands in.
  EXPECT_FALSE(GetOSVersionStr("/nonexistent/os-release").empty());
  const std::string arch = GetArchitectureStr();
  EXPECT_FALSE(arch.empty());
  // Linux gives this name on 64-bit ARM machines, so only there can the check fail; the function
  // must answer another name for it.
  EXPECT_NE(arch, "aarch64");
}
