// The layout check on built forms: every compiled-in template and every fixture form,
// built with the controller's test item makers, passes it on its items' final frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/form_fixture.h"
#include "framework/forms/formtemplatelayout.h"

namespace qs_test {
namespace {

using BuiltFormLayoutCheck = FormTest;

// Walks the table up to the entry numbered 0, which ends it, and checks the frames the form's
// items hold after building. The ASSERT returns from this helper only: a form that can't be built
// ends this table, while the caller still goes on to its next one.
void ExpectSoundBuiltForms(const BuiltInFormTemplate* table) {
  for (const BuiltInFormTemplate* entry = table; entry->number != 0; ++entry) {
    SCOPED_TRACE(entry->source);
    FormLayout layout;
    ASSERT_TRUE(BuildFormLayout(table, entry->number, &layout)) << GetLastErrorFromLog();
    std::vector<std::string> faults = CheckFormLayout(layout);
    EXPECT_TRUE(faults.empty()) << testing::PrintToString(faults);
  }
}

TEST_F(BuiltFormLayoutCheck, EveryCompiledInTemplateIsSoundAsBuilt) {
  ExpectSoundBuiltForms(kBuiltInFormTemplates);
}

TEST_F(BuiltFormLayoutCheck, EveryFixtureFormIsSoundAsBuilt) {
  ExpectSoundBuiltForms(kFixtureFormTemplates);
  ExpectSoundBuiltForms(ControllerFormTemplates());
}
// Templates sound as written whose built frames are not: the builder widens tab controls
// and heightens check boxes.
TEST_F(BuiltFormLayoutCheck, FindsFramesTheBuilderMovedOutOfTheWindow) {
  struct Case {
    const char* item;
    const char* fault;
  };
  // Each rectangle, written left, top, right, bottom, fits the 300 x 200 window but has little
  // room at one edge: the first starts 4 from the left, the second ends at 196 of 200, the third
  // starts at top 0. Growth beyond that room is the fault.
  const Case cases[] = {
      {"item 1 tabs rect=4,40,200,150 flags=enabled,visible text=\"A;B\"",
       "item 1 lies outside the window's 300 x 200"},
      {"item 1 tabs rect=20,40,200,196 flags=enabled,visible text=\"A;B\"",
       "item 1 lies outside"},
      {"item 1 checkbox rect=20,0,200,20 flags=enabled,visible title=\"Top\"",
       "item 1 lies outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    std::string source =
        "form 120 name=\"edge\" title=\"Edge\" rect=0,0,300,200 kind=document placement=0\n" +
        std::string(c.item) + "\n";
    CompiledForm compiled;
    FormSourceError error;
    ASSERT_TRUE(CompileFormSource("120-edge.txt", source, &compiled, &error)) << error.Text();
    // The entry points into compiled.bytes, so compiled must outlive the table; the entry numbered
    // 0 ends it.
    const BuiltInFormTemplate table[] = {
        {compiled.number, compiled.bytes.data(), compiled.bytes.size(), "120-edge.txt"},
        {0, nullptr, 0, nullptr}};
    FormTemplate formTemplate{};
    ASSERT_TRUE(ReadFormTemplate(compiled.bytes.data(), compiled.bytes.size(), &formTemplate));
    // The same form passes on its template rectangles, so the fault found below must come from
    // building.
    EXPECT_TRUE(CheckFormLayout(TemplateLayout(formTemplate)).empty());
    FormLayout layout;
    ASSERT_TRUE(BuildFormLayout(table, 120, &layout)) << GetLastErrorFromLog();
    std::vector<std::string> faults = CheckFormLayout(layout);
    ASSERT_EQ(faults.size(), 1u) << testing::PrintToString(faults);
    // rfind from position 0 can match only at the start, which makes this a prefix test.
    EXPECT_EQ(faults[0].rfind(c.fault, 0), 0u) << faults[0];
  }
}

}  // namespace
}  // namespace qs_test
