// The script host's built-ins in the real program without windows: --eval prints what the
// expression answers.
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

}  // namespace
