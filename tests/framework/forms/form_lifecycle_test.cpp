// The form's lifecycle: accepting, cancelling, the close confirmation, and Tab and
// Shift-Tab through text fields, lists and controls.
#include <gtest/gtest.h>

#include "framework/form_fixture.h"
#include "framework/core/machineevent.h"

namespace qs_test {
namespace {

using FormLifecycle = FormTest;

// A form that records its calls and whose validity the test sets.
class RecordingForm : public CForm {
 public:
  // Copies the test's answer into valid whenever the form rechecks itself. A test that writes
  // valid directly therefore keeps its value only until the next check.
  void ValidityCheck() override { valid = validity; }
  // Recorded before the base class runs, so the call is noted while the form surely still exists.
  void After() override {
    calls.push_back("After");
    CForm::After();
  }
  void CancelForm() override {
    calls.push_back("CancelForm");
    CForm::CancelForm();
  }
  bool validity = true;
  std::vector<std::string> calls;
};

// Form 111 has one text field, so Return there means accept. The first Return stops at the
// validity check and the second goes through.
TEST_F(FormLifecycle, ReturnInAnInvalidFormLeavesItOpenWithoutAfter) {
  auto* form = Open<RecordingForm>(111);
  ASSERT_TRUE(form);
  form->validity = false;
  form->DoKeyDown(kReturnChar, nullptr);
  EXPECT_FALSE(Disposed(form));
  EXPECT_TRUE(form->calls.empty());
  form->validity = true;
  // The caller is attached after the refused attempt, and the single command it holds at the end
  // comes from the accepted one.
  auto* caller = NewDirector();
  form->caller = caller;
  // Set so that gChanged has something to report. Once the form is disposed of, the globals are
  // what is left to tell how it ended.
  form->changed = 1;
  form->DoKeyDown(kReturnChar, nullptr);
  EXPECT_TRUE(Disposed(form));
  EXPECT_TRUE(gAccepted);
  EXPECT_TRUE(gChanged);
  // The caller hears the form closed, accepted.
  ASSERT_EQ(caller->commands.size(), 1u);
  // The accepted bit is added to the closing command; a cancelled form sends kClosingCommand bare.
  EXPECT_EQ(caller->commands[0], kClosingCommand | kClosingAccepted);
  caller->Dispose();
}

TEST_F(FormLifecycle, AFieldThatRefusesToBeLeftBlocksAcceptance) {
  auto* form = Open<RecordingForm>(110);
  ASSERT_TRUE(form);
  // The form opens with the keyboard in item 1, so accepting has to leave that field first, and
  // its refusal stops everything after it.
  Field(form, 1)->exitAllowed = false;
  form->HitDefault();
  EXPECT_FALSE(Disposed(form));
  // The test never sets changed itself: the refused acceptance leaves it set, so a later close
  // would still ask about the entry.
  EXPECT_TRUE(form->changed);
  EXPECT_TRUE(form->calls.empty());
  EXPECT_EQ(gEditText, form->GetPane(1, 0));
  Field(form, 1)->exitAllowed = true;
  form->HitDefault();
  EXPECT_TRUE(Disposed(form));
}

TEST_F(FormLifecycle, ClosingAChangedFormAsksFirst) {
  struct Case {
    const char* what;
    bool valid;
    int answer;  // the button, from 1
    std::vector<std::string> buttons;
    bool closes;
    std::vector<std::string> calls;
  };
  const std::vector<std::string> save = {"Save", "Cancel", "Don't Save"};
  const std::vector<std::string> discard = {"Discard", "Don't Discard"};
  // A valid form is offered Save, an invalid one can only be discarded or kept. Answers 1 and 3
  // close a valid form, answer 1 closes an invalid one.
  const Case cases[] = {
      {"Save stores and closes", true, 1, save, true, {"After"}},
      {"Cancel keeps the form", true, 2, save, false, {}},
      {"Don't Save closes without storing", true, 3, save, true, {"CancelForm"}},
      {"Discard closes", false, 1, discard, true, {"CancelForm"}},
      {"Don't Discard keeps the form", false, 2, discard, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Alerts().Reset();
    auto* form = Open<RecordingForm>(110);
    ASSERT_TRUE(form);
    form->changed = 1;
    // This writes valid and not validity, which stays true. The two Discard rows work because
    // Close picks its question from valid as it stands, without a recheck that would turn it back
    // to true.
    form->valid = c.valid;
    // Queued before Close, which asks and acts on the answer within the one call. Don't Save,
    // answer 3, goes in as 2.
    Alerts().QueueAnswer(c.answer - 1);  // the platform counts buttons from 0
    bool closed = form->Close(false);
    EXPECT_EQ(closed, c.closes);
    EXPECT_EQ(Disposed(form), c.closes);
    ASSERT_EQ(Alerts().Shown().size(), 1u);
    const platform::AlertSpec& shown = Alerts().Shown()[0];
    std::vector<std::string> titles;
    for (const auto& button : shown.buttons) titles.push_back(button.title);
    EXPECT_EQ(titles, c.buttons);
    // Two fragments are matched and not the whole sentence, so the rest of the wording may change
    // without breaking the test.
    EXPECT_NE(shown.messageText.find("Entry "), std::string::npos) << shown.messageText;
    EXPECT_NE(shown.messageText.find("closing"), std::string::npos) << shown.messageText;
    if (!c.closes) {
      EXPECT_TRUE(form->calls.empty());
      // A form that was kept must still go before the next round. With changed cleared, Close asks
      // nothing, and no further answer needs to be queued.
      form->changed = 0;
      form->Close(false);
    }
  }
  // An unchanged form closes without a question.
  Alerts().Reset();
  auto* form = Open<RecordingForm>(110);
  EXPECT_TRUE(form->Close(true));
  EXPECT_TRUE(Alerts().Shown().empty());
}

TEST_F(FormLifecycle, TheHelperScriptHearsTheLifecycle) {
  InstallRecordingScript();
  // Put in after InstallRecordingScript so that it takes the place of the recorder's own validate.
  // It records first and then refuses form 111 alone, so the refused call appears in the list too.
  gFormScriptHooks.validate = [](CForm* form) {
    Record("validate", form);
    return form->formNumber != 111;
  };
  CForm* refused = Open(111);
  ASSERT_TRUE(refused);
  refused->HitDefault();
  EXPECT_FALSE(Disposed(refused));  // the script refused: the form stays, changed
  EXPECT_TRUE(refused->changed);
  refused->HitCancel();
  EXPECT_TRUE(Disposed(refused));
  EXPECT_FALSE(gAccepted);

  CForm* form = Open(110);
  ASSERT_TRUE(form);
  // An item message carries the item's number in its low part, here 3, with no entering or leaving
  // flag: a plain hit.
  form->DoCommand(kItemMessage | 3);  // the check box was hit
  form->HitDefault();
  // The refused default button of 111 leaves "validate" with no "after" behind it. Cancelling
  // skips validation, and in both endings "dispose" comes last.
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{
                               "before 111", "validate 111", "cancel 111", "dispose 111",
                               "before 110", "hit 3 110", "validate 110", "after 110",
                               "dispose 110"}));
}

TEST_F(FormLifecycle, ADateFieldWithNoValidDateKeepsTheKeyboard) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  Field(form, 1)->validValue = false;
  // The leaving flag makes this the message for a field being left, which is when the form looks
  // at validValue and beeps.
  form->DoCommand(kItemMessage | kItemLeaving | 1);
  EXPECT_EQ(Alerts().BeepCount(), 1);
  form->Dispose();
}

// ---- Tab and Shift-Tab ----

TEST_F(FormLifecycle, TabRunsThroughTextFieldsThenControlsAndWraps) {
  struct Case {
    const char* what;
    int16_t form;
    int16_t from;  // 0: as the form opened
    bool back;
    int16_t to;  // 0: nothing has the keyboard among the items
  };
  // In form 110 items 1 and 2 are text fields and 3 to 5 controls. Tab walks 1, 2, 3, 4, 5 and
  // back to 1. Shift-Tab is not its mirror: from 1 it goes round to 2 within the text fields, and
  // from control 4 it jumps to the last control, 5.
  const Case cases[] = {
      {"Tab from the first text field", 110, 1, false, 2},
      {"Tab from the last text field goes to the first control", 110, 2, false, 3},
      {"Tab through the controls", 110, 3, false, 4},
      {"Tab from the last control wraps to the first field", 110, 5, false, 1},
      {"Shift-Tab from the first text field goes to the last one", 110, 1, true, 2},
      {"Shift-Tab from the last text field goes to the one before", 110, 2, true, 1},
      {"Shift-Tab from a control goes to the last control", 110, 4, true, 5},
      {"nothing takes the keyboard: Tab does nothing", 112, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CForm* form = Open(c.form);
    ASSERT_TRUE(form);
    if (c.from) form->GoToField(c.from);
    // Checks the starting point before the move. FindItemID answers 0 for a keyboard holder that
    // is no item, which is what the row for form 112 expects.
    ASSERT_EQ(form->FindItemID(CBureaucrat::GetGopher()), c.from);
    if (c.back)
      form->GoToPrevField();
    else
      form->GoToNextField();
    EXPECT_EQ(form->FindItemID(CBureaucrat::GetGopher()), c.to);
    form->Dispose();
  }
}

TEST_F(FormLifecycle, SkippedAndDisabledFieldsAreLeftOut) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  // With 2 skipped, Tab from 1 passes over it and lands on the check box, 3.
  Field(form, 2)->skipped = true;
  form->GoToNextField();
  EXPECT_EQ(form->FindActiveItemID(), 3);
  form->DisableItem(3);
  // Starts again from 1, since the keyboard was on the item just disabled. Field 2 is still
  // skipped and 3 is now disabled, which leaves 4.
  form->GoToField(1);
  form->GoToNextField();
  EXPECT_EQ(form->FindActiveItemID(), 4);
  form->Dispose();
}

}  // namespace
}  // namespace qs_test
