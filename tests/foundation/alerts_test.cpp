#include "foundation/alerts.h"

#include <gtest/gtest.h>

#include "foundation/log.h"
#include "foundation/pstring.h"
#include "platform/alert.h"

namespace {

std::string Expand(const std::string& text) {
  Str255 p;
  StdToP(text, p);
  InsertParams(p);
  return PToStd(p);
}

void SetParam0(const std::string& value) {
  Str255 p;
  StdToP(value, p);
  ParamText(p, nullptr, nullptr, nullptr);
}

class Alerts : public testing::Test {
 protected:
  void SetUp() override {
    platform::HeadlessAlerts::Instance().Reset();
    gNoGUI = false;
    SetParam0("");
  }
  void TearDown() override { gNoGUI = false; }
};

}  // namespace

TEST_F(Alerts, ParametersExpandOnceAndVanishWhenEmpty) {
  EXPECT_EQ(Expand("Delete ^0?"), "Delete ?");
  SetParam0("Acme ^1 Ltd");
  EXPECT_EQ(Expand("Delete ^0?"), "Delete Acme ^1 Ltd?");
  EXPECT_EQ(Expand("^4 needs ^9"), "Quillstack needs Quillstack Lumo");
  EXPECT_EQ(Expand("ends with ^"), "ends with ^");
  EXPECT_EQ(Expand("^x stays"), "^x stays");
}

TEST_F(Alerts, BracesKeepTheFirstAlternativeAndBackslashesBecomeBlanks) {
  SetParam0("3");
  EXPECT_EQ(Expand("{Invoice,Invoices} ^0"), "Invoice 3");
  EXPECT_EQ(Expand("{a,b} x"), "a x");
  EXPECT_EQ(Expand("{a,} short"), "{a,} short");
  EXPECT_EQ(Expand("one\\two"), "one two");
  EXPECT_EQ(Expand("C:\\path"), "C:\\path");
}

TEST_F(Alerts, AnswersFollowTheButtonChosen) {
  auto& ui = platform::HeadlessAlerts::Instance();
  ui.QueueAnswer(0);
  ui.QueueAnswer(1);
  ui.QueueAnswer(2);
  ui.QueueAnswer(platform::kAlertTimedOut);
  EXPECT_EQ(SimpleAlert("t", "x", 0, nullptr, "One", "Two", "Three"), 1);
  EXPECT_EQ(SimpleAlert("t", "x", 0, nullptr, "One", "Two", "Three"), 2);
  EXPECT_EQ(SimpleAlert("t", "x", 0, nullptr, "One", "Two", "Three"), 3);
  EXPECT_EQ(SimpleAlert("t", "x", 0, nullptr, "One", "Two", nullptr, 5), 2);
  EXPECT_TRUE(gAlertTimedOut);
  ASSERT_EQ(ui.Shown().size(), 4u);
  EXPECT_EQ(ui.Shown()[0].style, platform::AlertStyle::Critical);
  EXPECT_EQ(ui.Shown()[0].buttons[1].keyEquivalent, "t");
  EXPECT_EQ(ui.BeepCount(), 4);
  EXPECT_EQ(gAlertIsUp, 0);
}

TEST_F(Alerts, WithoutUserInterfaceAlertsAreLoggedAndAnswerNo) {
  gNoGUI = true;
  ClearLastError();
  EXPECT_EQ(SimpleAlert("[INFO] Title", "text"), 0);
  EXPECT_EQ(GetLastErrorFromLog(), "Title text");
  EXPECT_FALSE(YesNoAlert("Sure?", nullptr));
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
}

TEST_F(Alerts, YesNoUsesDefaultTitlesAndLongButtonsAreCut) {
  auto& ui = platform::HeadlessAlerts::Instance();
  EXPECT_TRUE(YesNoAlert("Sure?", nullptr));
  ASSERT_EQ(ui.Shown().back().buttons.size(), 2u);
  EXPECT_EQ(ui.Shown().back().buttons[0].title, "Yes");
  EXPECT_EQ(ui.Shown().back().buttons[1].title, "No");
  SimpleAlert("t", "", 1, nullptr, std::string(40, 'b').c_str());
  EXPECT_EQ(ui.Shown().back().buttons[0].title.size(), 32u);
  SimpleAlert("t", "", 1, nullptr, kNoButton);
  EXPECT_TRUE(ui.Shown().back().buttons.empty());
}
