/*
 * Checks the text and code the exception types carry, which handlers take them and when the call
 * stack is logged.
 */
#include "foundation/core/exceptions.h"

#include <gtest/gtest.h>

#include <string>

TEST(Exceptions, TextsAndCodes) {
  struct Case {
    // Held by value, which cuts the LoadFaultException row down to its Exception part, so text and
    // code must live in that base.
    Exception exception;
    const char* what;
    int32_t code;
  };
  const Case cases[] = {
      {Exception(-43, "file not found"), "file not found", -43},
      {Exception(7, nullptr), "", 7},
      {LoadFaultException(), "load fault", 0},
  };
  for (const Case& c : cases) {
    EXPECT_STREQ(c.exception.what(), c.what);
    EXPECT_EQ(c.exception.GetErrorCode(), c.code);
  }
  EXPECT_STREQ(ShutdownException("quitting").what(), "quitting");
  EXPECT_STREQ(ShutdownException(nullptr).what(), "");
}

TEST(Exceptions, RecoverableFailuresAreCaughtApartFromFatalOnes) {
  try {
    throw LoadFaultException();
  } catch (const Exception& caught) {
    EXPECT_STREQ(caught.what(), "load fault");
  }

  // The inner handler must be passed over, leaving DieException to the outer one for
  // std::exception.
  bool caughtAsException = false;
  try {
    try {
      throw DieException("cannot go on");
    } catch (const Exception&) {
      caughtAsException = true;
    }
  } catch (const std::exception& top) {
    EXPECT_STREQ(top.what(), "cannot go on");
  }
  EXPECT_FALSE(caughtAsException);
}

TEST(Exceptions, DieExceptionLogsTheCallStackWhenMadeNotWhenCopied) {
  testing::internal::CaptureStderr();
  DieException made("stop");
  std::string stack = testing::internal::GetCapturedStderr();
  EXPECT_NE(stack.find("[0x"), std::string::npos) << stack;

  // Reading the captured text ended the first capture, so the copy needs its own.
  testing::internal::CaptureStderr();
  // Copies arise when exceptions are thrown or caught by value; they must not log again.
  DieException copy = made;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_STREQ(copy.what(), "stop");
}
