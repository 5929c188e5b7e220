// Modal forms: the stack of forms up, nesting, forms that do not open, and when a
// modeless window may open.
#include <gtest/gtest.h>

#include <functional>

#include "framework/form_fixture.h"
#include "platform/application.h"
#include "support/fail_capture.h"

namespace qs_test {
namespace {

// A modal loop that runs what the user does, one step a loop, innermost last.
class ScriptedRunLoop : public platform::RunLoopBackend {
 public:
  void ScheduleTimer(const std::shared_ptr<platform::RepeatingTimer>&) override {}
  // The step is copied and taken off the list before it runs, because a step may open another
  // modal form whose own loop then takes the next one. Left in place, it would be run again inside
  // itself. The loop returns after one step, so a step has to end its form itself.
  void RunModal() override {
    ++runs;
    if (steps.empty()) return;
    auto step = steps.front();
    steps.erase(steps.begin());
    step();
  }
  // Counting is enough here: RunModal returns by itself and has nothing to be stopped.
  void AbortModal() override { ++aborts; }
  void Terminated() override {}
  std::vector<std::function<void()>> steps;
  int runs = 0;
  int aborts = 0;
};

// Every dimming call in order, true for dim. It is a function static so that the hook, a lambda
// without captures, can reach it; SetUp empties it because it outlives a test.
std::vector<bool>& Dims() {
  static std::vector<bool> dims;
  return dims;
}

class FormModal : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    Dims().clear();
    gAlertHooks.dimMenusModal = [](bool dim) { Dims().push_back(dim); };
  }
  void TearDown() override {
    // The loop is a member of this fixture, so the shared application must let go of it before the
    // fixture is destroyed.
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    FormTest::TearDown();
  }
  ScriptedRunLoop loop;
};

TEST_F(FormModal, NestedDialogsBringTheOuterOneBackWithTheMenusStillDimmed) {
  CForm* outer = new CForm;
  CForm* inner = new CForm;
  // The outer form's step. It opens the inner form from within the outer loop, so the second step
  // runs before the ModalForm call in here returns.
  loop.steps.push_back([&] {
    EXPECT_EQ(stateTOS, 1);
    EXPECT_TRUE(gModal);
    EXPECT_FALSE(TestSafeToInstantiateModeless());
    EXPECT_FALSE(ModalForm(inner, 111, nullptr, nullptr));  // cancelled below
    EXPECT_EQ(stateTOS, 1);
    EXPECT_TRUE(gModal);
    EXPECT_EQ(Dims(), (std::vector<bool>{true, true}));  // not undimmed between
    EXPECT_EQ(platform::NativeWindow::KeyWindow(), outer->window->nativeWindow);
    EXPECT_EQ(FindBottomModal(), outer->window);
    // Last in the step, as accepting disposes of the outer form and its window.
    outer->HitDefault();
  });
  loop.steps.push_back([&] {
    EXPECT_EQ(stateTOS, 2);
    // The stack counts from 0: the outer form is entry 0 and the inner one entry 1, with stateTOS
    // one past the top.
    EXPECT_EQ(ModalStackForm(1), inner);
    // Both were made in the modal state: dialogs without a minimize button.
    EXPECT_FALSE(inner->window->nativeWindow->style & platform::kMiniaturizableWindow);
    EXPECT_FALSE(outer->window->nativeWindow->style & platform::kMiniaturizableWindow);
    inner->HitCancel();
  });
  EXPECT_TRUE(ModalForm(outer, 110, nullptr, nullptr));
  EXPECT_EQ(loop.runs, 2);
  EXPECT_EQ(loop.aborts, 2);  // each form's disposal ended its loop
  EXPECT_EQ(stateTOS, 0);
  EXPECT_FALSE(gModal);
  // Each form dims the menus as it goes up, and they are undimmed once, when the depth is back at
  // 0.
  EXPECT_EQ(Dims(), (std::vector<bool>{true, true, false}));
  EXPECT_EQ(WindowCount(), 0u);
  EXPECT_TRUE(TestSafeToInstantiateModeless());
}

// Closing a dialog through its window (the close box, or the window manager's close that
// GTK offers every window) never counts as accepting it; only Save does.
TEST_F(FormModal, ADialogClosedThroughItsWindowAnswersAcceptedOnlyWhenSaved) {
  struct Case {
    const char* what;
    int16_t form;
    bool edit;
    int answer;  // the close question's button, from 1; 0 for none asked
    bool accepted;
    const char* after;  // the call that ended the form, if any
  };
  // An unchanged form closes through its close box without After or CancelForm being called. Form
  // 117 is edited too, but having no close box it goes straight to Cancel and asks nothing.
  const Case cases[] = {
      {"close box, unchanged", 110, false, 0, false, nullptr},
      {"close box, changed, Don't Save", 110, true, 3, false, "CancelForm"},
      {"close box, changed, Save", 110, true, 1, true, "After"},
      {"no close box: the window manager's close is Cancel", 117, true, 0, false, "CancelForm"},
  };
  struct Recording : CForm {
    // Points to a list owned by the test, since the form is gone by the time ModalForm returns and
    // the calls are compared.
    std::vector<std::string>* calls = nullptr;
    void After() override {
      calls->push_back("After");
      CForm::After();
    }
    void CancelForm() override {
      calls->push_back("CancelForm");
      CForm::CancelForm();
    }
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Alerts().Reset();
    // The answer has to be waiting before the loop runs, because the question comes up inside
    // PerformClose. Rows with 0 queue none.
    if (c.answer) Alerts().QueueAnswer(c.answer - 1);
    std::vector<std::string> calls;
    auto* form = new Recording;
    form->calls = &calls;
    loop.steps.push_back([&] {
      if (c.edit) form->changed = 1;
      form->window->nativeWindow->PerformClose();
    });
    gAccepted = true;  // what an earlier dialog left
    EXPECT_EQ(ModalForm(form, c.form, nullptr, nullptr), c.accepted);
    EXPECT_EQ(Alerts().Shown().size(), c.answer ? 1u : 0u);
    EXPECT_EQ(calls, c.after ? std::vector<std::string>{c.after} : std::vector<std::string>{});
    EXPECT_EQ(stateTOS, 0);
    EXPECT_EQ(WindowCount(), 0u);
  }
}

TEST_F(FormModal, ADialogWithoutCloseBoxOrCancelStaysUpWhenTheWindowManagerClosesIt) {
  CForm* form = new CForm;
  bool stayed = false;
  loop.steps.push_back([&] {
    form->window->nativeWindow->PerformClose();
    form->DoCommand(cmdClose);  // a panel's close reaches the form as the Close command
    // Kept in a variable because the next line disposes of the form, and the result is checked
    // after the loop has ended.
    stayed = ModalStackForm(0) == form && WindowCount() == 1u;
    form->Dispose();  // the only way out the test has
  });
  EXPECT_FALSE(ModalForm(form, 112, nullptr, nullptr));
  EXPECT_TRUE(stayed);
}

class RefusingForm : public CForm {
 public:
  // Setting cancelled during Setup makes the opening fail before the modal loop is entered.
  void Setup(CObject*) override { cancelled = 1; }
};

TEST_F(FormModal, ADialogWhoseSetupCancelsLeavesNoWindowAndTheDepthUnchanged) {
  // An entry with no form raises the depth to 1, so the test can tell a depth put back as it was
  // from one reset to 0.
  _EnterModalState(nullptr);  // something modal is up already
  // Left true on purpose, so that the failed opening has to clear it itself.
  gAccepted = true;
  EXPECT_FALSE(ModalForm(new RefusingForm, 110, nullptr, nullptr));
  EXPECT_FALSE(gAccepted);
  EXPECT_EQ(loop.runs, 0);
  EXPECT_EQ(stateTOS, 1);
  EXPECT_TRUE(gModal);
  EXPECT_EQ(WindowCount(), 0u);
  _ExitModalState();
  EXPECT_FALSE(gModal);

  EXPECT_FALSE(ModalForm(nullptr, 110, nullptr, nullptr));
  // A null form is refused with a beep. The count of 1 also shows that the cancelled setup above
  // made no sound.
  EXPECT_EQ(Alerts().BeepCount(), 1);
}

TEST_F(FormModal, TheEleventhNestedModalFormIsAFault) {
  // Fills the stack to its limit with empty entries; the next one has to fail.
  for (int i = 0; i < kModalStackSize; ++i) _EnterModalState(nullptr);
  try {
    _EnterModalState(nullptr);
    ADD_FAILURE() << "no failure";
  } catch (const FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "Modal depth overflow");
  }
  // The failure comes before the depth is raised, so stateTOS never points past the stack.
  EXPECT_EQ(stateTOS, kModalStackSize);
}

TEST_F(FormModal, ModelessAfterTheModalFormsAfter) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  // Pushes the form by hand, without a modal loop, so After can be called while the form is still
  // up.
  _EnterModalState(form);
  EXPECT_FALSE(TestSafeToInstantiateModeless());
  form->After();
  EXPECT_TRUE(TestSafeToInstantiateModeless());
  form->Dispose();  // clears its entry
  // Disposing empties the form's entry but does not lower the depth. FindBottomModal must cope
  // with an empty entry, and _ExitModalState is still needed to balance the push.
  EXPECT_EQ(ModalStackForm(0), nullptr);
  EXPECT_EQ(FindBottomModal(), nullptr);
  _ExitModalState();
}

TEST_F(FormModal, AnEntryFormOpensAsADocumentWindowOnlyWithNoModalFormUp) {
  for (bool modalUp : {false, true}) {
    // The window kind is chosen while the form is built, so gModal has to be set before Open.
    gModal = modalUp;
    CForm* form = Open(3114);
    ASSERT_TRUE(form);
    EXPECT_EQ(form->xwindow->windowKind, modalUp ? kFormDialog : kFormDocument) << modalUp;
    form->Dispose();
  }
  gModal = false;
}

// Stand at namespace level so that the hooks below, lambdas without captures, can read what each
// row sets.
bool gOption = false;
bool gRemote = false;

TEST_F(FormModal, WhichEntryFormsMayOpenModeless) {
  gModalHooks.optionKeyWasDown = [] { return gOption; };
  gModalHooks.documentIsRemote = [] { return gRemote; };
  struct Case {
    int16_t form;
    bool modal, option, remote, switchOn;
    bool allowed;
  };
  // A modal form up, the switch off, or a form such as 110 each rule it out. The Option key
  // matters together with a remote document: that pair stops 3114 but not 20745, and Option alone
  // stops nothing.
  const Case cases[] = {
      {3114, false, false, false, true, true},   {29380, false, false, false, true, true},
      {110, false, false, false, true, false},   {3114, true, false, false, true, false},
      {3114, false, false, false, false, false}, {3114, false, true, true, true, false},
      {3114, false, true, false, true, true},    {20745, false, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.form << " modal " << c.modal << " option " << c.option
                                    << " remote " << c.remote << " switch " << c.switchOn);
    gModal = c.modal;
    gOption = c.option;
    gRemote = c.remote;
    gModelessEntryWindows = c.switchOn;
    EXPECT_EQ(AllowModeless(c.form), c.allowed);
  }
  // Both are globals that outlive the test, so they go back to the values the other tests expect.
  gModal = false;
  gModelessEntryWindows = true;
}

}  // namespace
}  // namespace qs_test
