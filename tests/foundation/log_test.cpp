#include "foundation/fail.h"
#include "foundation/log.h"

#include <gtest/gtest.h>

#include "support/fail_capture.h"

TEST(Log, TaggedMessagesBecomeTheLastError) {
  ClearLastError();
  ConsoleOutput("plain %d", 1);
  EXPECT_EQ(GetLastErrorFromLog(), "");
  ConsoleOutput("[ERROR] disk %s", "full");
  EXPECT_EQ(GetLastErrorFromLog(), "disk full");
  ConsoleOutput("[INFO] noted");
  EXPECT_EQ(GetLastErrorFromLog(), "noted");
  ConsoleOutput("[FAIL]  broken (f(), 3)");
  EXPECT_EQ(GetLastErrorFromLog(), " broken (f(), 3)");
  ClearLastError();
  EXPECT_EQ(GetLastErrorFromLog(), "");
}

TEST(Log, ShortFunctionNamesDropTheParameters) {
  EXPECT_EQ(Shorten_Func_Name("void MPSetHandleSize(Handle, Size)"), "void MPSetHandleSize()");
  EXPECT_EQ(Shorten_Func_Name("no parens"), "no parens");
}

TEST(Fail, AssertionLogsAndFails) {
  try {
    QS_FAIL("bad thing");
    FAIL() << "QS_FAIL returned";
  } catch (const qs_test::FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "bad thing");
    EXPECT_NE(failure.function.find("TestBody()"), std::string::npos);
  }
  EXPECT_EQ(GetLastErrorFromLog().substr(0, 11), " bad thing ");
}
