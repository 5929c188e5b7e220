/*
 * Drives the alert functions against a headless alert recorder and checks how alert text is
 * rewritten, what an alert shows and what answer comes back. Text checks set parameters and then
 * run InsertParams through Expand. Alert checks queue button numbers on the recorder, raise an
 * alert and read the last entry of its shown list, so an answer must be queued before the alert
 * that uses it. The parameters, gNoGUI, the country and the recorder are shared by the whole
 * process, and the fixtures reset them around the tests.
 */
#include "foundation/core/alerts.h"

#include <gtest/gtest.h>

#include "foundation/core/country.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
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

// The recorder is a single instance, so without the Reset the shown alerts and beeps would run on
// from one test to the next. gNoGUI is put back afterwards too, since tests that set it leave it
// on.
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

// Expansion is a single pass: a ^0 holding "Acme ^1 Ltd" keeps its ^1 as plain text. A caret that
// ends the string or stands before a letter is left alone.
TEST_F(Alerts, ParametersExpandOnceAndVanishWhenEmpty) {
  EXPECT_EQ(Expand("Delete ^0?"), "Delete ?");
  SetParam0("Acme ^1 Ltd");
  EXPECT_EQ(Expand("Delete ^0?"), "Delete Acme ^1 Ltd?");
  EXPECT_EQ(Expand("^4 needs ^9"), "Quillstack needs Quillstack Lumo");
  EXPECT_EQ(Expand("ends with ^"), "ends with ^");
  EXPECT_EQ(Expand("^x stays"), "^x stays");
}

// SetAlertParams with one argument must blank the other three; otherwise "Build date" from the
// first call would turn up as ^1 in the next alert.
TEST_F(Alerts, SettingParametersLeavesNoneFromAnEarlierAlert) {
  SetAlertParams("9.0.1", "Build date", "Dova Widgets Lumo", "extra");
  SetAlertParams("Books.qsd");
  EXPECT_EQ(Expand("\"^0\" [^1] [^2] [^3]"), "\"Books.qsd\" [] [] []");
  // A Pascal string keeps its length in one byte, so 300 characters are cut to 255 and must not
  // wrap round to 44.
  SetAlertParams(std::string(300, 'x'));
  Str255 p0;
  GetParamText(p0, nullptr, nullptr, nullptr);
  EXPECT_EQ(p0[0], 255);
}

// The number plays no part in the choice: ^0 is 3 and the result is still "Invoice 3". A group
// with an empty alternative stays as written, and so does the backslash after the colon in a path.
TEST_F(Alerts, BracesKeepTheFirstAlternativeAndBackslashesBecomeBlanks) {
  SetParam0("3");
  EXPECT_EQ(Expand("{Invoice,Invoices} ^0"), "Invoice 3");
  EXPECT_EQ(Expand("{a,b} x"), "a x");
  EXPECT_EQ(Expand("{a,} short"), "{a,} short");
  EXPECT_EQ(Expand("one\\two"), "one two");
  EXPECT_EQ(Expand("C:\\path"), "C:\\path");
}

namespace {

// Alert texts in a country, with no document open.
class AlertsInCountry : public Alerts {
 protected:
  // The country goes back to New Zealand so that tests run later don't inherit the last one tried
  // here.
  void TearDown() override {
    InCountry(kCountryNewZealand);
    Alerts::TearDown();
  }
  static void InCountry(tCountryLocalisation country) {
    gCountryCode = country;
    Localise();
  }
};

}  // namespace

// New Zealand and Australia keep the text as it is. The others put one fixed name in place of all
// three spellings, so lower-case gst turns into VAT, Tax or, in Singapore, upper-case GST.
TEST_F(AlertsInCountry, GSTBecomesTheTaxNameOutsideNewZealandAndAustralia) {
  struct Case {
    tCountryLocalisation country;
    const char* expected;
  } cases[] = {
      {kCountryNewZealand, "GST Report: gst Gst"},
      {kCountryAustralia, "GST Report: gst Gst"},
      {kCountryUK, "VAT Report: VAT VAT"},
      {kCountryNepal, "VAT Report: VAT VAT"},
      {kCountryUSA, "Tax Report: Tax Tax"},
      {4, "GST Report: GST GST"},  // Singapore: its own name, in its own case
  };
  for (const Case& c : cases) {
    InCountry(c.country);
    EXPECT_EQ(Expand("GST Report: gst Gst"), c.expected) << int(c.country);
  }
}

TEST_F(AlertsInCountry, AmericanSpellingsInTheUSA) {
  const char* british =
      "Cheque colour: customise, finalise, recognise, realise, departmentalise, "
      "organisation, Enquiry, enquire, centre, analyse. Cheques in colour!";
  InCountry(kCountryUK);
  EXPECT_EQ(Expand(british), british);
  InCountry(kCountryUSA);
  EXPECT_EQ(Expand("Cheque colour"), "Check color");
  EXPECT_EQ(Expand(british),
            "Check color: customize, finalize, recognize, realize, departmentalize, "
            "organization, Inquiry, inquire, center, analyze. Checks in color!");
  // Case-sensitive: only the listed spellings change.
  EXPECT_EQ(Expand("CHEQUE COLOUR ENQUIRY"), "CHEQUE COLOUR ENQUIRY");
  // Inserted parameters are spelt the American way too.
  SetParam0("Colour centre");
  EXPECT_EQ(Expand("^0 GST"), "Color center Tax");
}

// Queued answers count buttons from 0 while SimpleAlert answers from 1, so 0, 1, 2 come back as 1,
// 2, 3. The time-out on the two-button alert comes back as 2, the same as its second button;
// gAlertTimedOut is what tells them apart.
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

// With no GUI nothing reaches the recorder: SimpleAlert answers 0 and YesNoAlert false. The logged
// entry joins title and text with a blank and drops the leading [INFO] tag.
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

// NoYesAlert moves the Return key to the second button but keeps the button order, so answer 0
// means yes in both forms. The button without Return gets its letter, y or n.
TEST_F(Alerts, ReturnChoosesYesOfAYesNoQuestionAndNoOfANoYesOne) {
  auto& ui = platform::HeadlessAlerts::Instance();
  ui.QueueAnswer(0);
  ui.QueueAnswer(0);
  EXPECT_TRUE(YesNoAlert("Load it?", nullptr));
  EXPECT_TRUE(NoYesAlert("Load it?", nullptr)) << "the first button still answers yes";
  ASSERT_EQ(ui.Shown().size(), 2u);
  EXPECT_EQ(ui.Shown()[0].buttons[0].keyEquivalent, "\r");
  EXPECT_EQ(ui.Shown()[0].buttons[1].keyEquivalent, "n");
  EXPECT_EQ(ui.Shown()[1].buttons[0].keyEquivalent, "y");
  EXPECT_EQ(ui.Shown()[1].buttons[1].keyEquivalent, "\r");
  // The next question is a plain one again.
  SimpleAlert("t", "", 1, nullptr, "One", "Two");
  EXPECT_EQ(ui.Shown().back().buttons[0].keyEquivalent, "\r");
}

namespace {

std::string ListItem(int16_t list, int16_t item) {
  Str255 out;
  GetIndStringFromResource(out, list, item);
  return PToStd(out);
}

}  // namespace

// In the cases tried the item is (number - 1) % 50 + 1, with a new list after every 50 messages:
// 151 is item 1 of list 150 and 238 is item 38 of list 153. The list numbers jump from 141 to 150
// and then to 153.
TEST_F(Alerts, StdAlertShowsItsNumberedMessage) {
  struct Case {
    int16_t number, list, item;
  } cases[] = {{1, 139, 1},   {50, 139, 50},  {51, 140, 1},   {100, 140, 50}, {101, 141, 1},
               {150, 141, 50}, {151, 150, 1}, {200, 150, 50}, {201, 153, 1},  {238, 153, 38}};
  auto& ui = platform::HeadlessAlerts::Instance();
  for (const Case& c : cases) {
    StdAlert(2, c.number);
    EXPECT_EQ(ui.Shown().back().messageText, Expand(ListItem(c.list, c.item))) << c.number;
  }
  StdAlert(2, 4);
  EXPECT_EQ(ui.Shown().back().messageText,
            "There are too many errors in the import file to continue. Please correct the "
            "errors and try again.");
  EXPECT_EQ(ui.Shown().back().informativeText, "");
  EXPECT_TRUE(ui.Shown().back().buttons.empty());
  EXPECT_FALSE(ui.Shown().back().showsHelp);
  // Numbers outside the lists still raise an alert, with an empty message; 239 is the first one
  // past the last message tested above.
  for (int16_t missing : {0, -3, 239, 32767}) {
    StdAlert(2, missing);
    EXPECT_EQ(ui.Shown().back().messageText, "") << missing;
  }
}

TEST_F(Alerts, StdAlertFillsParametersOnce) {
  auto& ui = platform::HeadlessAlerts::Instance();
  SetParam0("Budget.qsd");
  StdAlert(2, 31);
  EXPECT_EQ(ui.Shown().back().messageText,
            "The document “Budget.qsd” was not closed properly and cannot be used.");
  // The ^1 inside the parameter value must survive; a second pass would replace it.
  SetParam0("Q^1 Plan");
  StdAlert(2, 202);
  EXPECT_EQ(ui.Shown().back().messageText, "The form named “Q^1 Plan” is not present.");
  StdAlert(2, 70);
  EXPECT_EQ(ui.Shown().back().messageText,
            "This document has been opened with a later version of Quillstack. It cannot be "
            "opened with this version.");
}

TEST_F(Alerts, StdAlertKindsChooseAlertStyles) {
  using platform::AlertStyle;
  struct Case {
    int16_t kind;
    AlertStyle style;
  } cases[] = {{2, AlertStyle::Critical},      {3, AlertStyle::Warning},
               {4, AlertStyle::Informational}, {0, AlertStyle::Default},
               {1, AlertStyle::Default},       {5, AlertStyle::Default}};
  auto& ui = platform::HeadlessAlerts::Instance();
  for (const Case& c : cases) {
    EXPECT_EQ(StdAlert(c.kind, 1), 1);
    EXPECT_EQ(ui.Shown().back().style, c.style) << c.kind;
  }
}

TEST_F(Alerts, StdAlertWithoutUserInterfaceIsLoggedAndAnswersZero) {
  gNoGUI = true;
  testing::internal::CaptureStderr();
  EXPECT_EQ(StdAlert(2, 4), 0);
  std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("There are too many errors in the import file to continue."),
            std::string::npos);
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
}

// The noun follows the sum of both counts, the rest of the sentence the in-use count: 1 in use and
// 3 deletable gives "Accounts" but "it is in use". With nothing in use the question is the short
// one. Kinds 0 and 100 both fall back to "Record".
TEST_F(Alerts, ConfirmDeleteAsksWithNounReasonAndCounts) {
  struct Case {
    int16_t kind;
    int32_t inUse, deletable;
    const char* question;
  } cases[] = {
      {16, 1, 3,
       "1 of the selected Accounts cannot be deleted because it is in use or the records are "
       "busy. Do you want to delete the remaining 3?"},
      {1, 2, 1,
       "2 of the selected Transactions cannot be deleted because they have been posted or the "
       "records are busy. Do you want to delete the remaining 1?"},
      {16, 0, 1, "Are you sure you want to delete the selected Account?"},
      {37, 0, 2, "Are you sure you want to delete the selected Tax Codes?"},
      {0, 0, 1, "Are you sure you want to delete the selected Record?"},
      {0, 0, 4, "Are you sure you want to delete the selected Records?"},
      {100, 0, 2, "Are you sure you want to delete the selected Records?"},  // no such kind
  };
  auto& ui = platform::HeadlessAlerts::Instance();
  for (const Case& c : cases) {
    EXPECT_TRUE(ConfirmDelete(c.kind, c.inUse, c.deletable));
    const platform::AlertSpec& shown = ui.Shown().back();
    EXPECT_EQ(shown.messageText, c.question);
    EXPECT_EQ(shown.style, platform::AlertStyle::Critical);
    ASSERT_EQ(shown.buttons.size(), 2u);
    EXPECT_EQ(shown.buttons[0].title, "Delete");
    EXPECT_EQ(shown.buttons[1].title, "Don't Delete");
  }
  ui.QueueAnswer(1);
  EXPECT_FALSE(ConfirmDelete(16, 0, 1));
}

// False tells the caller to delete nothing, so a notice without buttons has to return it too,
// although the recorder stands for the first button when no answer is queued.
TEST_F(Alerts, ConfirmDeleteWithNothingDeletableOnlyInforms) {
  auto& ui = platform::HeadlessAlerts::Instance();
  EXPECT_FALSE(ConfirmDelete(16, 1, 0));
  const platform::AlertSpec& shown = ui.Shown().back();
  EXPECT_EQ(shown.messageText,
            "The selected Account cannot be deleted because it is in use or the records are busy");
  EXPECT_EQ(shown.style, platform::AlertStyle::Informational);
  EXPECT_TRUE(shown.buttons.empty());
  EXPECT_FALSE(ConfirmDelete(1, 3, 0));
  EXPECT_EQ(ui.Shown().back().messageText,
            "The selected Transactions cannot be deleted because they have been posted or the "
            "records are busy");
  gNoGUI = true;
  EXPECT_FALSE(ConfirmDelete(16, 0, 2));
}
