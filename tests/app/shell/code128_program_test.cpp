// The Code128 built-in asked of the real program from the command line: a text answers its
// symbol values, one byte each; a text no barcode can hold answers nothing and the refusal
// is said on stderr, and the run still succeeds, as a script's other steps would go on.
#include <gtest/gtest.h>

#include <string>

#include "app/program_runner.h"
#include "support/tempfolder.h"

namespace {

TEST(Code128Program, AnswersTheSymbolValuesOrRefusesWhatItCannotHold) {
  qs_test::TempFolder folder{"code128"};
  // Start C, 12, 34, 56, check 44, stop.
  qs_test::ProgramRun digits =
      qs_test::RunProgram({"--no-gui", "--eval", "Code128(\"123456\")"}, folder.Root());
  EXPECT_FALSE(digits.timedOut);
  EXPECT_EQ(digits.status, 0) << digits.err;
  EXPECT_EQ(digits.out, std::string("\x69\x0c\x22\x38\x2c\x6a\n")) << digits.out;

  qs_test::ProgramRun tooLong = qs_test::RunProgram(
      {"--no-gui", "--eval", "Code128(\"" + std::string(300, 'x') + "\")"}, folder.Root());
  EXPECT_FALSE(tooLong.timedOut);
  EXPECT_EQ(tooLong.status, 0) << tooLong.err;
  EXPECT_EQ(tooLong.out, "");
  EXPECT_NE(tooLong.err.find("Code128: 300 bytes of text are more than a barcode holds"),
            std::string::npos)
      << tooLong.err;
}

}  // namespace
