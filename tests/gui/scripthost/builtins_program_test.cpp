// The script host's built-ins in the real program without windows: --eval prints what the
// expression answers, and a function that needs windows refuses.
#include <regex>
#include <string>

#include "gui/app/program_fixture.h"

namespace {

using namespace qs_program;

TEST_F(QuillstackProgram, EvalPrintsWhatTheScriptHostsBuiltInsAnswer) {
  struct Case {
    const char* expression;
    const char* printed;  // a regular expression of the line
  } cases[] = {
      {R"(URLEncode("a b&c"))", "a%20b%26c"},
      {R"(URLEncode("x=y", "="))", "x=3Dy"},
      {"MakeGUID()", "[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}"},
      {R"(GetPlugins("Reports", "all"))", ""},
  };
  for (const Case& c : cases) {
    std::string output;
    EXPECT_EQ(Run({"--no-gui", "--eval", c.expression}, &output), 0) << c.expression;
    EXPECT_TRUE(std::regex_match(output, std::regex(std::string(c.printed) + "\\s*")))
        << c.expression << " printed " << output;
  }
}

// Without windows a function that needs them is registered as one that says so.
TEST_F(QuillstackProgram, EvalOfAFunctionNeedingWindowsSaysItIsNotAvailable) {
  std::string output, errors;
  EXPECT_NE(Run({"--no-gui", "--eval", R"(Alert("x"))"}, &output, &errors), 0);
  EXPECT_NE(errors.find("Function not available in command-line mode"), std::string::npos) << errors;
}

}  // namespace
