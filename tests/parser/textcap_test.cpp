// The one cap on text: growing a text without end in a script or a formula (doubling in a
// loop, nested Replace, repeating, joining) ends in error 23 and the program goes on.
#include <gtest/gtest.h>

#include <string>

#include "platform/alert.h"
#include "script_support.h"

namespace qs_test {
namespace {

// The script tables must exist before a module is compiled. The alerts object is one shared
// instance, so it is reset on both sides of a test to keep alerts from passing between tests.
class TextCapTest : public testing::Test {
 protected:
  void SetUp() override {
    EnsureScriptTables();
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override { platform::HeadlessAlerts::Instance().Reset(); }
};

TEST_F(TextCapTest, DoublingATextInALoopEndsInAnErrorValue) {
  ScriptModule module;
  // Each pass doubles s, so its length is 2 times 2 to the power of times. Compilation is asserted
  // because the calls below need the module.
  ASSERT_TRUE(module.Compile("on Double(times)\n"
                             "  let s = \"ab\"\n"
                             "  let i = 0\n"
                             "  while i < times\n"
                             "    let s = s + s\n"
                             "    let i = i + 1\n"
                             "  endwhile\n"
                             "  return Length(s)\n"
                             "end\n"))
      << module.message;
  // The 24th doubling would make 33554432 bytes, twice the cap, so the loop ends there and never
  // reaches 40 passes.
  EXPECT_EQ(module.Call("Double", {NumberValue(40)}), Error(kErrTextTooLong));
  // Just within the cap: 2 bytes doubled 23 times is 16 MB.
  EXPECT_EQ(module.Call("Double", {NumberValue(23)}), Number(double(kMaxTextBytes)));
  // A short run after a failed one shows that the module can still be called: 2 bytes doubled 3
  // times are 16.
  EXPECT_EQ(module.Call("Double", {NumberValue(3)}), Number(16));
}

TEST_F(TextCapTest, EveryGrowingOperationStopsAtTheCap) {
  ScriptModule module;
  // In Nested each pass makes s 30 times longer, from 10 bytes to 8100000 after four. The inner
  // Replace of the fifth pass would need 81000000, so the error has to come out through the outer
  // one. Wide lands exactly on the cap of 16777216 and must succeed.
  ASSERT_TRUE(module.Compile("on Nested\n"
                             "  let s = \"aaaaaaaaaa\"\n"
                             "  let i = 0\n"
                             "  while i < 12\n"
                             "    let s = Replace(Replace(s, \"a\", \"aaaaaaaaaa\"), \"a\", \"aaa\")\n"
                             "    let i = i + 1\n"
                             "  endwhile\n"
                             "  return Length(s)\n"
                             "end\n"
                             "on Wide\n"
                             "  let s = \"x\" * 16777216\n"
                             "  return Length(s)\n"
                             "end\n"
                             "on Joined(how)\n"
                             "  let s = \"x\" * 16777216\n"
                             "  if how = 1\n"
                             "    return Concat(s, \"y\")\n"
                             "  elseif how = 2\n"
                             "    return ConcatWith(\",\", s, \"y\")\n"
                             "  elseif how = 3\n"
                             "    return Replace(s, \"xx\", \"xxx\")\n"
                             "  endif\n"
                             "  return \"x\" * 16777217\n"
                             "end\n"))
      << module.message;
  EXPECT_EQ(module.Call("Nested"), Error(kErrTextTooLong));
  EXPECT_EQ(module.Call("Wide"), Number(double(kMaxTextBytes)));
  // The cases go over the cap by different amounts: Concat by one byte, ConcatWith by two with its
  // separator, and Replace by half as much again, as 8388608 pairs become triples. A how of 4
  // matches no branch and falls to the final return, one byte too long.
  for (int how = 1; how <= 4; ++how)
    EXPECT_EQ(module.Call("Joined", {NumberValue(how)}), Error(kErrTextTooLong)) << how;
  // The machine is whole afterwards.
  EXPECT_EQ(module.Call("Wide"), Number(double(kMaxTextBytes)));
}

}  // namespace
}  // namespace qs_test
