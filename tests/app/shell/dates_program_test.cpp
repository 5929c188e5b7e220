// Dates and long texts beyond what the program can hold, asked of the real program from the
// command line: each is refused with the error that says why and a non-zero status, never
// answered with another date or an empty one.
#include <gtest/gtest.h>

#include <string>

#include "app/program_runner.h"
#include "support/tempfolder.h"

namespace {

struct EvalCase {
  const char* expression;
  int status;
  const char* said;  // part of stdout for a value, of stderr for an error
};

TEST(DatesProgram, DatesBeyondTheRangeAreErrorsAndTheTextCapIsNamed) {
  qs_test::TempFolder folder{"dates"};
  const EvalCase cases[] = {
      {"TimeAdd(Date(1, 1, 2024), Pow(10, 10))", 1, "Date out of range"},
      {"TimeAdd(Date(1, 1, 2024), -Pow(10, 10))", 1, "Date out of range"},
      {"TimeAdd(Date(6, 2, 2040), 86400)", 1, "Date out of range"},
      {"Date(1, 1, 2100)", 1, "Date out of range"},
      {"Year(Date(1, 1, 2100))", 1, "Date out of range"},
      {"Date(1, 1, 2100) < Date(1, 1, 2024)", 1, "Date out of range"},
      {"Date(1, 1, 2024) + Pow(10, 6)", 1, "Date out of range"},
      {"Length(\"x\" * 16777217)", 1, "16 MB"},
      {"Year(TimeAdd(Date(31, 12, 2024), 86400))", 0, "2025"},
      {"Year(Date(6, 2, 2040))", 0, "2040"},
  };
  for (const EvalCase& c : cases) {
    SCOPED_TRACE(c.expression);
    const qs_test::ProgramRun run = qs_test::RunProgram({"--no-gui", "--eval", c.expression}, folder.Root());
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status) << run.out << run.err;
    const std::string& said = c.status == 0 ? run.out : run.err;
    EXPECT_NE(said.find(c.said), std::string::npos) << run.out << run.err;
    if (c.status != 0) EXPECT_EQ(run.err.find("Number out of range"), std::string::npos) << run.err;
  }
}

}  // namespace
