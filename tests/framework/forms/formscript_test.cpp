// What scripts may do to a form (values, names, enabling, presses deferred to the urgent
// chores) and the overlays helper scripts add to a built-in window.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "framework/form_fixture.h"
#include "framework/forms/formscript.h"

namespace qs_test {
namespace {

// Form 140 is the window under test; 141 and 142 serve only as sources of overlay bytes.
const BuiltInFormTemplate* ScriptForms() {
  return CompiledFixtureForms("script", {"140-scripted.txt", "141-overlay-a.txt", "142-overlay-b.txt"});
}

// A payment window that will not be marked paid and refuses an amount of "bad".
class PaymentForm : public CForm {
 public:
  // The base class handles the hit first and item 2 is cleared after it. In the other order the
  // base could leave the box checked, and setting it to "1" would no longer read back as "0".
  void ItemHit(int16_t item) override {
    CForm::ItemHit(item);
    hits.push_back(item);
    if (item == 2) SetCheck(2, false);
  }
  // Notes each text it is asked about, refused ones too, so a test can tell a refusal by the form
  // from a text that never got this far.
  bool ExitTextField(int16_t item) override {
    exits.push_back(GetFieldString(item));
    return GetFieldString(item) != "bad";
  }
  // The overlay test sets the flag before IForm; a form left at the default answers 0 and is built
  // without overlays.
  int16_t GetClass() override { return overlays ? kOverlayFormClass : 0; }
  std::vector<int16_t> hits;
  std::vector<std::string> exits;
  bool overlays = false;
};

class FormScript : public FormTest {
 protected:
  // The base set-up runs first, so the table and the popup maker assigned here are the ones in
  // force when a test opens its form.
  void SetUp() override {
    FormTest::SetUp();
    gFormTemplateTable = ScriptForms();
    gFormItemMakers[kItemPopup] = MakeTestPopup;
    TestPopup::nextMenu = {"Sales", "Purchases"};
    TestPopup::nextSelected = 1;
    InstallFormScriptHooks();
  }
  // The popup's menu and selection and the deferral flag are static and outlive the test. Without
  // this reset, later tests in the same process would start with the two-entry menu or with
  // presses still deferred.
  void TearDown() override {
    TestPopup::nextMenu = {"Dollar", "Euro", "Pound (GBP)"};
    TestPopup::nextSelected = 2;
    CHitButtonChore::deferButtons = false;
    FormTest::TearDown();
  }
  PaymentForm* OpenPayment() { return Open<PaymentForm>(140); }
  // Gives null when the pane is not a TestControl, so it is meant for the button items.
  static TestControl* Button(CForm* form, int16_t item) {
    return dynamic_cast<TestControl*>(form->GetPane(item, 0));
  }
};

TEST_F(FormScript, SettingValuesAnswersWhatTheFormMadeOfThem) {
  PaymentForm* form = OpenPayment();
  // One character more than the limit of 40 that item 1 is given below.
  static const std::string tooLong(41, '9');
  struct Case {
    const char* what;
    int16_t item;
    const char* value;
    int16_t answer;
    const char* after;  // the item's value afterwards
  };
  // The rows run in order on one form and build on each other: "bad" and the overlong text must
  // both leave the "12.50" of the first row, and "0" and "Settled" find the box already off.
  // Moving a row changes what the later ones should expect.
  const Case cases[] = {
      {"an amount the form takes", 1, "12.50", 0, "12.50"},
      {"an amount the form refuses keeps the old one", 1, "bad", kScriptValueInvalid, "12.50"},
      {"past the length limit", 1, tooLong.c_str(), kScriptValueInvalid, "12.50"},
      {"a box the form clears again", 2, "1", kScriptValueInvalid, "0"},
      {"a box off", 2, "0", 0, "0"},
      {"another text retitles the box", 2, "Settled", 0, "0"},
      {"a popup choice", 3, "Purchases", 0, "Purchases"},
      {"a text no popup item has selects the first", 3, "Wages", kScriptValueInvalid, "Sales"},
      {"a static text", 6, "Total due", 0, "Total due"},
      {"a disabled built-in field", 7, "1", kScriptFieldLocked, ""},
      {"no such item", 9, "1", kScriptValueInvalid, ""},
      {"item 0", 0, "1", kScriptValueInvalid, ""},
  };
  Field(form, 1)->limit = 40;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(form->ScriptSetFieldValue(c.item, c.value, false), c.answer);
    // Items 9 and 0 lie outside 1 to itemCount, so for them just the answer is checked.
    if (c.item >= 1 && c.item <= form->itemCount) {
      EXPECT_EQ(form->GetFieldString(c.item), c.after);
    }
  }
  // The form heard of each change as if the user made it, and the script was told nothing.
  EXPECT_EQ(form->exits, (std::vector<std::string>{"12.50", "bad", "12.50"}));
  // With true as the last argument the text is added to the old value instead of replacing it:
  // "12.50" and "0" give "12.500".
  EXPECT_EQ(form->ScriptSetFieldValue(1, "0", true), 0);
  EXPECT_EQ(form->GetFieldString(1), "12.500");
  form->readOnly = 1;
  EXPECT_EQ(form->ScriptSetFieldValue(1, "3", false), kScriptFieldLocked);
  EXPECT_EQ(form->ScriptSetFieldValue(6, "still", false), 0);  // static texts stay settable
  form->Dispose();
}

TEST_F(FormScript, ScriptsFindItemsByNameAndMayNotEnableOrHideBuiltInOnes) {
  PaymentForm* form = OpenPayment();
  EXPECT_EQ(form->ScriptFindNamedField("amount"), 1);
  EXPECT_EQ(form->ScriptFindNamedField("PRINT"), 8);
  EXPECT_EQ(form->ScriptFindNamedField("nothing"), -1);
  std::string name;
  form->ScriptGetFieldName(2, name);
  EXPECT_EQ(name, "paid");
  // A number outside the form's own items may still have a name, as 4003 does. One without a name,
  // such as 99, must empty the string, or the caller would keep the name from the call before.
  form->ScriptGetFieldName(4003, name);
  EXPECT_EQ(name, "SearchModePopupItem");
  form->ScriptGetFieldName(99, name);
  EXPECT_EQ(name, "");
  std::string value;
  // Item -1 reads "Payment", which differs in case from the identifying string below. That
  // lower-case string is also the start of the "payment_overlay" pattern in the overlay test.
  form->ScriptGetFieldValue(-1, value);
  EXPECT_EQ(value, "Payment");
  EXPECT_EQ(form->ScriptGetWindowIdentString(), "payment");

  // Emptied first, so that the message read below can only come from this refusal.
  ClearLastError();
  EXPECT_EQ(form->ScriptSetFieldEnabling(8, false), kScriptValueInvalid);
  EXPECT_EQ(GetLastErrorFromLog(), "cannot set enabling for system controls");
  EXPECT_TRUE(form->GetPane(8)->IsEnabled());
  EXPECT_EQ(form->ScriptSetFieldVisibility(8, false), kScriptValueInvalid);
  EXPECT_TRUE(form->GetPane(8)->IsVisible());
  // Marking the pane as an overlay item is the one change between the refused calls above and the
  // granted ones below, so this mark alone decides.
  form->GetPane(8)->overlayItem = 1;
  EXPECT_EQ(form->ScriptSetFieldEnabling(8, false), 0);
  EXPECT_FALSE(form->GetPane(8)->IsEnabled());
  EXPECT_EQ(form->ScriptSetFieldVisibility(8, false), 0);
  EXPECT_FALSE(form->GetPane(8)->IsVisible());
  EXPECT_FALSE(form->ScriptAddToolIcon(1, "Post", "Post it"));  // no toolbar
  form->Dispose();
}

TEST_F(FormScript, AButtonPressIsDeferredUntilTheModalDialogIsUp) {
  auto* form = new PaymentForm;
  // The modal state begins before IForm and the values are set before ModalForm, which puts the
  // script's calls in the time when the dialog is not yet up.
  _EnterModalState(form);
  ASSERT_TRUE(form->IForm(140, nullptr, nullptr));
  EXPECT_EQ(form->ScriptSetFieldValue(8, "1", false), 0);
  EXPECT_TRUE(Button(form, 8)->presses.empty());  // never inside the script's own call
  // Neither "0" nor a text asks for a press: after all three calls a single chore waits, and the
  // button is pressed once.
  EXPECT_EQ(form->ScriptSetFieldValue(8, "0", false), 0);
  EXPECT_EQ(form->ScriptSetFieldValue(8, "Print all", false), 0);
  // ModalForm performs the urgent chores while the dialog opens: the press waits.
  ModalForm(form, 0, nullptr, nullptr);
  EXPECT_TRUE(Button(form, 8)->presses.empty());
  EXPECT_EQ(app->UrgentChoreCount(), 1);
  // The dialog is up now, so the same chore that waited through ModalForm runs, and the press
  // reaches both the control and the form's ItemHit.
  app->PerformUrgentChores();
  EXPECT_EQ(Button(form, 8)->presses, std::vector<bool>{false});
  EXPECT_EQ(form->hits.back(), 8);
  // A disabled button is refused at once with the locked answer, not queued for later.
  form->DisableItem(8);
  EXPECT_EQ(form->ScriptSetFieldValue(8, "1", false), kScriptFieldLocked);
  form->Dispose();
  // A press for a form gone meanwhile does nothing.
  app->AssignUrgentChore(new CHitButtonChore(form, 8));
  app->PerformUrgentChores();
  // The chore must also be used up; one kept for a form that is gone would wait for ever.
  EXPECT_EQ(app->UrgentChoreCount(), 0);
}

// The hook lambdas capture nothing, so they reach the overlays through this static map. Its sorted
// names hand out 141 before 142, and the item numbers expected below rest on that order.
std::map<std::string, std::vector<uint8_t>>& Overlays() {
  static std::map<std::string, std::vector<uint8_t>> overlays;
  return overlays;
}

TEST_F(FormScript, TwoOverlaysStackRightOfTheFormsItemsAndWidenTheWindow) {
  for (int16_t number : {141, 142}) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(ScriptForms(), number);
    Overlays()["payment_overlay_" + std::to_string(number)] =
        std::vector<uint8_t>(entry->bytes, entry->bytes + entry->length);
  }
  Overlays()["payment_overlay_none"] = {1, 2, 3};  // damaged: left out
  // Comes before the two assignments below, so that those hooks are the ones in force.
  InstallRecordingScript();
  static std::string asked;
  gFormScriptHooks.findPropertiesMatching = [](const std::string& pattern) {
    asked = pattern;
    std::vector<std::string> names;
    for (const auto& [name, bytes] : Overlays()) names.push_back(name);
    return names;
  };
  gFormScriptHooks.getNamedScript = [](const std::string& name) {
    auto found = Overlays().find(name);
    // An unknown name is answered with no bytes at all.
    return found == Overlays().end() ? std::vector<uint8_t>() : found->second;
  };
  // Opened without overlays to learn the window's usual minimum width, against which the widening
  // is measured further down.
  PaymentForm* plain = OpenPayment();
  int32_t plainMinimum = plain->window->sizeLimits.left;
  plain->Dispose();
  auto* form = new PaymentForm;
  form->overlays = true;
  ClearLastError();
  ASSERT_TRUE(form->IForm(140, nullptr, nullptr));
  EXPECT_EQ(asked, "payment_overlay");
  // The damaged overlay is reported in the log, yet IForm has succeeded with the two sound ones.
  EXPECT_FALSE(GetLastErrorFromLog().empty());
  // The form's own 8 items plus 3 from the overlays, which are numbered on from 9.
  ASSERT_EQ(form->itemCount, 11);
  // The base width keeps the form's own 320, while the interior grows to 320 + 260 = 580.
  EXPECT_EQ(form->baseWidth, 320);
  LongRect interior;
  form->window->GetInterior(interior);
  EXPECT_EQ(interior.right, 320 + 260);  // the wider overlay
  EXPECT_EQ(form->window->sizeLimits.left, plainMinimum + 260);
  // All three items expect left 330, which is 10 past the base width of 320: the second overlay
  // stands below the first, not beside it, so the window widens by the wider one and not by the
  // sum.
  struct Placed {
    int16_t item;
    int32_t left, top;
  };
  // A check box reaches a point higher than its template says.
  for (const Placed& p : {Placed{9, 330, 10}, Placed{10, 330, 40}, Placed{11, 330, 109}}) {
    SCOPED_TRACE(p.item);
    CPane* pane = form->GetPane(p.item);
    ASSERT_NE(pane, nullptr);
    LongRect frame;
    pane->GetFrame(frame);
    // Turns the pane's own coordinates into the window's, in which the expected places are given.
    pane->FrameToWindR(frame);
    EXPECT_EQ(frame.left, p.left);
    EXPECT_EQ(frame.top, p.top);
    EXPECT_TRUE(pane->overlayItem);
  }
  EXPECT_FALSE(form->GetPane(8)->overlayItem);
  // Overlay items are the scripts' own: they may change even on a built-in form.
  EXPECT_EQ(form->ScriptFindNamedField("flag"), 11);
  EXPECT_EQ(form->ScriptSetFieldEnabling(10, false), 0);
  form->Dispose();
}

}  // namespace
}  // namespace qs_test
