// The form controller: building a form from the compiled-in templates, item access,
// keys, the script host, and forms that do not open.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/memory.h"
#include "framework/core/bartender.h"
#include "framework/forms/dummypane.h"
#include "foundation/core/waitcursor.h"
#include "framework/form_fixture.h"
#include "framework/core/machineevent.h"
#include "platform/events.h"
#include "platform/menu.h"
#include "support/fail_capture.h"

namespace qs_test {
namespace {

using FormBuild = FormTest;

void SetFieldString(CForm* form, int16_t item, const char* text) { form->SetFieldString(item, text); }

TEST_F(FormBuild, AnEntryDialogOpensCentredWithItsTitleFilledAndItsSizeAsMinimum) {
  // A Pascal string: the first byte is the length, 8 for "Customer". The literal is in two pieces
  // because a hex escape takes in every hex digit after it, so "\x08C" would be read as the one
  // byte 0x8C.
  const unsigned char customer[] = "\x08" "Customer";
  const unsigned char empty[] = "\x00";
  // Has to come before Open, as the title's placeholder is filled while the window is made.
  ParamText(customer, empty, empty, empty);
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  EXPECT_TRUE(gAccepted);
  ASSERT_TRUE(form->xwindow);
  platform::NativeWindow* native = form->xwindow->nativeWindow;
  EXPECT_EQ(native->title, "Entry Customer");
  // Centred on the 1920 x 1080 screen, 320 x 160.
  EXPECT_NEAR(native->ContentRect().x, (1920 - 320) / 2.0, 1);
  // The top and left of sizeLimits hold the least height and the least width, here the size the
  // form opens at.
  EXPECT_EQ(form->xwindow->sizeLimits.top, 160);
  EXPECT_EQ(form->xwindow->sizeLimits.left, 320);
  EXPECT_EQ(form->itemCount, 5);
  EXPECT_EQ(form->defaultItem, 4);
  EXPECT_EQ(form->cancelItem, 5);
  EXPECT_EQ(form->plainDigitKeys, 0);  // it has edit fields
  EXPECT_EQ(form->KindOf(3), kItemCheckBox);
  // The first text field has the keyboard.
  EXPECT_EQ(CBureaucrat::GetGopher(), form->GetPane(1, kItemEditText));
  EXPECT_EQ(gEditText, form->GetPane(1, 0));
  EXPECT_EQ(form->FindActiveItemID(), 1);
  EXPECT_EQ(form->FindItemID(form->GetPane(5, 0)), 5);
  // The form is no item of its own, and 0 is the answer for anything that is not an item.
  EXPECT_EQ(form->FindItemID(form), 0);
  // Under the items lies the background pane, filling the window.
  auto* background = dynamic_cast<CDummyPane*>(form->window->NthSubview(1));
  ASSERT_TRUE(background);
  EXPECT_EQ(background->width, 320);
  EXPECT_EQ(background->vSizing, 5);
  // Room for the longest Pascal string, one length byte and 255 characters. The text begins at
  // symbolic + 1 and symbolic[0] says how long it is.
  unsigned char symbolic[256];
  form->GetSymbolicID(symbolic);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(symbolic + 1), symbolic[0]), "entry");
  EXPECT_EQ(form->GetID(), 110);
  form->Dispose();
  EXPECT_EQ(WindowCount(), 0u);
}

TEST_F(FormBuild, TitlesMakeSlidersAndIconButtonsAndButtonsGetFreeKeys) {
  CForm* form = Open(113);
  ASSERT_TRUE(form);
  struct Case {
    int16_t item;
    int16_t kind;  // entered under
    char key;
  };
  // A key is the first letter of the title that no other item has taken. For "Opt" both O and P
  // are gone, so T is left.
  const Case cases[] = {
      {1, kItemDefaultButton, 'O'},  // "OK" frees 'O' for itself
      {2, kItemButton, 'P'},         // "Open": 'O' is taken
      {3, kItemButton, 0},           // "@slid": a slider, no key
      {4, kItemIconButton, 0},       {5, kItemIconButton, 0}, {6, kItemIconButton, 0},
      {7, kItemIconButton, 0},       {8, kItemCheckBox, 'T'},  // "Opt": O and P taken
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    EXPECT_EQ(form->KindOf(c.item), c.kind);
    // Items are numbered from 1 while the vector starts at 0, hence the minus 1.
    EXPECT_EQ(form->items[size_t(c.item - 1)].key, c.key);
    // The cast gives null for panes that are not test controls, and for those the key held in the
    // item's entry is the only check.
    if (auto* button = dynamic_cast<TestControl*>(form->GetPane(c.item, 0))) {
      EXPECT_EQ(button->keyEquivalent, c.key);
    }
  }
  // What the makers were handed: the slider made as one, icon numbers from the titles.
  auto made = [](int16_t item) {
    // Finds the record of how an item was made. An item never handed to a maker gives an empty
    // record, so the comparisons below fail instead of reading past the end.
    for (const MadeItem& m : MadeItems())
      if (m.item == item) return m;
    return MadeItem{};
  };
  EXPECT_EQ(made(4).number, 12345);
  EXPECT_EQ(made(5).number, 1234);
  EXPECT_EQ(made(6).number, 12);
  // The number in a title may be negative, and the sign is kept.
  EXPECT_EQ(made(7).number, -42);
  // A check box grows a point above and below; a tab control 8 each side and 6 down.
  EXPECT_EQ(made(8).rect.top, 359);
  // The template has the check box from 360 to 378; one point more at each end gives 359 and 379.
  EXPECT_EQ(made(8).rect.bottom, 379);
  // 20 less 8 on the left, and 200 plus 6 at the bottom.
  EXPECT_EQ(made(9).rect.left, 12);
  EXPECT_EQ(made(9).rect.bottom, 206);
  // The text on the tab lies in the tab control, its rectangle made relative to it; the
  // radio buttons in the borders that hold them, the later of two nested ones.
  EXPECT_EQ(made(10).enclosure, form->GetPane(9, 0));
  EXPECT_EQ(form->tabControl, form->GetPane(9, 0));
  EXPECT_EQ(made(12).enclosure, form->GetPane(11, 0));
  EXPECT_EQ(made(14).enclosure, form->GetPane(13, 0));
  // An item that lies in no tab control or border is placed directly in the window.
  EXPECT_EQ(made(1).enclosure, form->window);
  form->Dispose();
}

TEST_F(FormBuild, AListItemWithoutAListMakerLeavesAPlaceholder) {
  // Taken out before Open, since the makers are looked up while the form is built.
  gFormItemMakers[kItemList] = nullptr;
  CForm* form = Open(112);
  ASSERT_TRUE(form);
  EXPECT_EQ(form->KindOf(3), kItemList);
  EXPECT_TRUE(form->items[2].placeholder);
  // The placeholder is a plain pane with the place and size from the template, ready for a list to
  // be put there later.
  CPane* place = form->GetPane(3, 0);
  ASSERT_TRUE(place);
  EXPECT_EQ(place->hLocation, 20);
  EXPECT_EQ(place->width, 80);
  auto* list = new TestField;
  list->IPane(form->window, form, 80, 30, 20, 60, 0, 0);
  // Set by hand so that the clearing done by InstallNewListPane can be seen: with a list in the
  // form, digits typed belong to it.
  form->plainDigitKeys = 1;
  form->InstallNewListPane(3, list);
  EXPECT_EQ(form->GetPane(3, 0), list);
  EXPECT_FALSE(form->plainDigitKeys);
  // Installing the list swaps the pane in the item's entry and leaves the old one to the caller,
  // so the placeholder is disposed of here.
  place->Dispose();
  form->Dispose();
}

TEST_F(FormBuild, ItemAccessChecksNumbersAndKinds) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  // Form 110 has items 1 to 5, so 0 and 6 lie just outside at either end. KindOf logs the bad
  // number and answers 0, while GetPane below treats the same number as a failure.
  EXPECT_EQ(form->KindOf(0), 0);
  EXPECT_EQ(form->KindOf(6), 0);
  EXPECT_NE(GetLastErrorFromLog().find("bad item #"), std::string::npos);
  EXPECT_EQ(form->GetFieldString(9), "");
  try {
    form->GetPane(6, 0);
    ADD_FAILURE() << "no failure";
  } catch (const FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "bad item #");
  }
  try {
    // Item 1 exists but is a text field. Asking for a kind is a demand, and a mismatch fails
    // instead of giving null; kind 0 takes any.
    form->GetPane(1, kItemButton);
    ADD_FAILURE() << "no failure";
  } catch (const FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "bad kind");
  }
  EXPECT_THROW(form->IsSet(1), FailCalled);
  // An item message entering a field while nothing has the keyboard.
  form->target = nullptr;
  // Both target and gopher are emptied, so the entering message finds no pane that could have the
  // keyboard.
  CBureaucrat::SetGopher(nullptr);
  try {
    form->DoCommand(kItemMessage | kItemEntering | 1);
    ADD_FAILURE() << "no failure";
  } catch (const FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "NULL gopher");
  }
  // Put back before disposal, so the form is taken down with its chain of command as it was.
  form->target = form;
  form->Dispose();
}

TEST_F(FormBuild, FieldStringsEnablingAndVisibility) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  // A check box reads any non-zero number as on.
  form->SetFieldString(3, "12");
  EXPECT_TRUE(form->IsSet(3));
  EXPECT_EQ(form->GetFieldString(3), "1");
  // Numbers are read by value, so "12" turned the box on and came back as "1", and "0" turns it
  // off.
  form->SetFieldString(3, "0");
  EXPECT_FALSE(form->IsSet(3));
  form->SetFieldString(2, "42.50");
  EXPECT_EQ(form->GetFieldString(2), "42.50");
  // The call logs the item and returns; it does not throw as GetPane does for a bad number.
  form->SetFieldString(4, "1");  // a button takes no text
  EXPECT_NE(GetLastErrorFromLog().find("bad item #"), std::string::npos);

  // Disabling the field with the keyboard moves the keyboard on first.
  ASSERT_EQ(form->FindActiveItemID(), 1);
  // Item 1 has the keyboard. It goes to item 2, the next one able to take it, so no disabled field
  // goes on receiving keys.
  form->DisableItem(1);
  EXPECT_FALSE(form->GetPane(1, 0)->IsEnabled());
  EXPECT_EQ(form->FindActiveItemID(), 2);
  form->HideItem(2);
  EXPECT_FALSE(form->GetPane(2, 0)->IsVisible());
  // Item 1 is disabled and item 2 now hidden, so the keyboard must have gone elsewhere; where
  // exactly is left open.
  EXPECT_NE(form->FindActiveItemID(), 2);
  form->ShowItem(2);
  form->EnableItem(1);
  EXPECT_TRUE(form->GetPane(2, 0)->IsVisible());
  EXPECT_TRUE(form->GetPane(1, 0)->IsEnabled());

  // Two items of width 17: the second 16 to the right of the first.
  form->TidyItems({4, 5}, 17, 20);
  // The step is the width less one, 17 - 1 = 16, so neighbouring items overlap by a point.
  EXPECT_EQ(form->GetPane(5, 0)->hLocation, form->GetPane(4, 0)->hLocation + 16);
  EXPECT_EQ(form->GetPane(5, 0)->width, 17);
  form->Dispose();
}

TEST_F(FormBuild, TheDefaultRoleMovesAndOKKeepsItsKey) {
  CForm* form = Open(113);
  ASSERT_TRUE(form);
  auto* ok = dynamic_cast<TestControl*>(form->GetPane(1, 0));
  auto* open = dynamic_cast<TestControl*>(form->GetPane(2, 0));
  // Moving the role has to change both buttons: the old one loses its mark and gets its letter
  // back, the new one gets the mark and the Return key.
  form->ChangeDefaultButton(2);
  EXPECT_EQ(form->defaultItem, 2);
  EXPECT_FALSE(ok->defaultMark);
  EXPECT_EQ(ok->keyEquivalent, 'O');  // Command-Shift-O still reaches it
  EXPECT_TRUE(open->defaultMark);
  EXPECT_EQ(open->keyEquivalent, MFormButton::kReturnKey);
  // Item 0 means no default button at all, so Return is taken from item 2 and given to nobody.
  form->ChangeDefaultButton(0);
  EXPECT_EQ(open->keyEquivalent, 0);  // its own key was 'P'
  EXPECT_EQ(form->defaultItem, 0);
  form->Dispose();
}

TEST_F(FormBuild, LayersShowHideAndEncloseTheirItems) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  // A layer is a list of item numbers ended by 0; without the 0 the calls below would read past
  // the array.
  const int16_t layer[] = {3, 4, 0};
  form->SetLayerVisibility(layer, false);
  EXPECT_FALSE(form->GetPane(3, 0)->IsVisible());
  EXPECT_FALSE(form->GetPane(4, 0)->IsVisible());
  form->SetLayerVisibility(layer, true);
  form->SetLayerEnabling(layer, false);
  EXPECT_FALSE(form->GetPane(4, 0)->IsEnabled());
  LongRect rect;
  // The smallest rectangle around both items: top and left come from the check box, bottom and
  // right from the button.
  form->GetLayerEnclosingRect(layer, rect);
  // The check box (79 to 99, grown a point each way) and the OK button (220 to 300).
  EXPECT_EQ(rect.top, 79);
  EXPECT_EQ(rect.left, 20);
  EXPECT_EQ(rect.bottom, 140);
  EXPECT_EQ(rect.right, 300);

  auto* list = new TestField;
  // Made 10 by 10 at 0, 0, which differs from item 2's place throughout, so the values checked
  // below can only come from ReplaceItem.
  list->IPane(form->window, form, 10, 10, 0, 0, 0, 0);
  form->ReplaceItem(2, list, kItemList);
  EXPECT_EQ(form->KindOf(2), kItemList);
  EXPECT_EQ(list->hLocation, 20);
  EXPECT_EQ(list->vLocation, 50);
  EXPECT_EQ(list->width, 180);
  form->Dispose();
}

TEST_F(FormBuild, CloseIsEnabledOnlyForAWindowWithACloseBox) {
  // The menu bar and the bartender are set up by hand because UpdateMenus works on the global
  // gBartender.
  platform::SetMainMenu(BuildMainMenuBar());
  auto* bartender = new CBartender;
  bartender->IBartender();
  gBartender = bartender;
  for (auto [number, closable] : {std::pair<int16_t, bool>{110, true}, {112, false}}) {
    CForm* form = Open(number);
    ASSERT_TRUE(form);
    // Starts each round from disabled, so that an enabled Close can only be the work of
    // UpdateMenus and nothing is carried over from the form before.
    bartender->DisableCmd(cmdClose);
    form->UpdateMenus();
    EXPECT_EQ(bartender->CmdIsEnabled(cmdClose), closable) << number;
    form->Dispose();
  }
  // The global is cleared before the bartender is disposed of, so nothing can reach it afterwards.
  gBartender = nullptr;
  bartender->Dispose();
  platform::SetMainMenu(nullptr);
}

// ---- forms that do not open ----

class CancellingForm : public CForm {
 public:
  void Setup(CObject*) override {
    ++setups;
    cancelled = cancelInSetup;
  }
  void Before(CObject* data) override {
    CForm::Before(data);
    // Disposes of the form from inside its own opening, after the base class has done its part. No
    // member may be touched after this, here or in the callers up to IForm.
    if (disposeInBefore) Dispose();
  }
  // These are static so that the test can set them before a form exists and reset them after it is
  // gone.
  static inline int setups = 0;
  static inline bool cancelInSetup = false;
  static inline bool disposeInBefore = false;
};

TEST_F(FormBuild, AFormCancelledInSetupOrDisposedInBeforeNeverOpens) {
  CancellingForm::cancelInSetup = true;
  auto* form = new CancellingForm;
  // No Dispose follows a failed IForm: the caller must drop the pointer, and the window count
  // shows nothing was left up.
  EXPECT_FALSE(form->IForm(110, nullptr, nullptr));
  EXPECT_FALSE(gAccepted);
  EXPECT_EQ(WindowCount(), 0u);
  CancellingForm::cancelInSetup = false;

  // The second way to fail: Setup passes this time and the form goes away in Before.
  CancellingForm::disposeInBefore = true;
  form = new CancellingForm;
  EXPECT_FALSE(form->IForm(110, nullptr, nullptr));  // ASan: the form is not touched again
  EXPECT_FALSE(gAccepted);
  EXPECT_EQ(WindowCount(), 0u);
  CancellingForm::disposeInBefore = false;
}

// The busy cursor waits while a form builds and is idle again however the build ends.
class WatchedForm : public CForm {
 public:
  void Setup(CObject*) override {
    // The cursor's state has to be sampled here, in the middle of the build, because it is idle
    // again when IForm returns.
    waitingInSetup = gWatch->state != CWaitCursor::kIdle;
    if (cancel) cancelled = 1;
  }
  bool waitingInSetup = false;
  bool cancel = false;
};

TEST_F(FormBuild, TheBusyCursorWaitsWhileAFormBuildsAndStopsAfter) {
  // The global is swapped for a cursor of the test's own, with a known idle start, and put back at
  // the end.
  CWaitCursor* kept = gWatch;
  gWatch = new CWaitCursor;
  gWatch->IWaitCursor();
  for (bool cancel : {false, true}) {
    auto* form = new WatchedForm;
    form->cancel = cancel;
    EXPECT_EQ(form->IForm(110, nullptr, nullptr), !cancel);
    // Checked for both endings: a cancelled build that left the cursor waiting would leave it so
    // for the rest of the program.
    EXPECT_EQ(gWatch->state, CWaitCursor::kIdle) << cancel;
    // A cancelled form is already gone, so waitingInSetup can be read just from the one that
    // opened.
    if (!cancel) {
      EXPECT_TRUE(form->waitingInSetup);
      form->Dispose();
    }
  }
  gWatch->Dispose();
  gWatch = kept;
}

TEST_F(FormBuild, TheStickyNoteClosesOnItsCommandAndGoesWithItsForm) {
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  form->stickyNote = Open(110);
  ASSERT_TRUE(form->stickyNote);
  EXPECT_EQ(WindowCount(), 2u);
  // The command takes the note down and clears the pointer. The clearing is what makes the repeat
  // below harmless and keeps the form from disposing of the note a second time.
  form->DoCommand(kCloseNoteCommand);
  EXPECT_EQ(form->stickyNote, nullptr);
  EXPECT_EQ(WindowCount(), 1u);
  form->DoCommand(kCloseNoteCommand);  // none shown: nothing

  form->stickyNote = Open(110);
  form->Dispose();  // ASan: the note goes too, once
  EXPECT_EQ(WindowCount(), 0u);
}

TEST_F(FormBuild, ScriptToolsOfTheToolbarEnableTheirCommands) {
  // Static because the hooks below capture nothing and still have to reach them.
  static int tools = 0;
  static int enablings = 0;
  gFormHooks.makeToolbar = [](CForm* f, int16_t width, int16_t height, int32_t top) -> CPane* {
    auto* bar = new CPane;
    bar->IPane(f->window, f, width, height, 0, top, 1, 0);
    return bar;
  };
  gFormHooks.scriptToolCount = [](CPane*) { return tools; };
  gFormHooks.updateToolbarEnabling = [](CPane*) { ++enablings; };
  platform::SetMainMenu(BuildMainMenuBar());
  auto* bartender = new CBartender;
  bartender->IBartender();
  gBartender = bartender;
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  form->InsertToolbar();
  // No tools first, then three: the whole range of commands follows whether there are any tools,
  // not how many.
  for (int count : {0, 3}) {
    tools = count;
    for (int32_t command = kFirstScriptToolCommand; command <= kLastScriptToolCommand; ++command)
      bartender->DisableCmd(command);
    form->UpdateMenus();
    for (int32_t command = kFirstScriptToolCommand; command <= kLastScriptToolCommand; ++command)
      EXPECT_EQ(bartender->CmdIsEnabled(command), count > 0) << command;
  }
  // Drops the calls made while the form was opened and its menus updated, so that the 1 below
  // belongs to one Deactivate and Activate.
  enablings = 0;
  form->Deactivate();
  form->Activate();
  EXPECT_EQ(enablings, 1);
  form->Dispose();
  gBartender = nullptr;
  bartender->Dispose();
  platform::SetMainMenu(nullptr);
}

TEST_F(FormBuild, AHelperScriptThatDisposesTheFormInItsBeforeMakesItFailToOpen) {
  InstallRecordingScript();
  // Takes the place of the recorder's own before. It has to record first, since the form cannot be
  // used once it is disposed of.
  gFormScriptHooks.before = [](CForm* form) {
    Record("before", form);
    form->Dispose();
  };
  auto* form = new CForm;
  EXPECT_FALSE(form->IForm(110, nullptr, nullptr));
  EXPECT_FALSE(gAccepted);
  EXPECT_EQ(WindowCount(), 0u);
  // The dispose hook is heard once, although the form goes in the middle of its opening.
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"before 110", "dispose 110"}));
}

TEST_F(FormBuild, SomeFormsNeverGetAScriptHost) {
  for (int16_t number : {3006, 3113, 7390, 19252, 22365, 22366, 25799, 32266})
    EXPECT_TRUE(FormHasNoScriptHost(number)) << number;
  EXPECT_FALSE(FormHasNoScriptHost(110));
  InstallRecordingScript();
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  EXPECT_TRUE(form->hasScriptHost);
  form->Dispose();
  // Opened and disposed of without being accepted or cancelled, so neither "validate", "after" nor
  // "cancel" is heard.
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"before 110", "dispose 110"}));
}

TEST_F(FormBuild, ABrokenScriptTemplateFailsToOpenAndTheProgramRunsOn) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(ControllerFormTemplates(), 110);
  ASSERT_TRUE(entry);
  struct Case {
    const char* what;
    size_t keep;  // bytes of the good template kept
    bool garble;
  };
  // A row's keep of 0 leaves the handle null. Half the length gives a proper beginning that breaks
  // off, and the last row is 16 bytes overwritten with one value.
  const Case cases[] = {{"no template at all", 0, false},
                        {"cut in the middle", entry->length / 2, false},
                        {"not a blob list", 16, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<unsigned char> bytes(entry->bytes, entry->bytes + c.keep);
    if (c.garble)
      for (auto& b : bytes) b = 0xA5;
    auto* form = new CForm;
    Handle supplied = nullptr;
    if (c.keep) {
      ASSERT_EQ(PtrToHand(bytes.data(), &supplied, Size(bytes.size())), noErr);
    }
    form->suppliedTemplate = supplied;
    // Emptied each round, so a message found afterwards was logged by this opening and not by an
    // earlier one.
    ClearLastError();
    // The number -1 stands for a script dialog and makes IForm build from suppliedTemplate instead
    // of the built-in list.
    EXPECT_FALSE(form->IForm(-1, nullptr, nullptr));
    EXPECT_FALSE(gAccepted);
    EXPECT_EQ(WindowCount(), 0u);
    EXPECT_FALSE(GetLastErrorFromLog().empty());
    // The form does not take over the handle, whether it opens or not. The test made it and
    // disposes of it.
    if (supplied) DisposeHandle(supplied);
  }
  // A script dialog from a good template opens, its kind and close box from its number.
  Handle good = nullptr;
  ASSERT_EQ(PtrToHand(entry->bytes, &good, Size(entry->length)), noErr);
  auto* form = new CForm;
  form->suppliedTemplate = good;
  ASSERT_TRUE(form->IForm(-1, nullptr, nullptr));
  EXPECT_TRUE(form->xwindow->nativeWindow->style & platform::kClosableWindow);
  EXPECT_EQ(form->xwindow->windowKind, kFormDialog);
  form->Dispose();
  // After the form, which may look at its template for as long as it is up.
  DisposeHandle(good);
}

TEST_F(FormBuild, ItemMessagesReachTheFormAndItsCallerHearsItClose) {
  InstallRecordingScript();
  gFormScriptHooks.exitedField = [](CForm* form, int16_t item, const std::string& text) {
    Record("exited " + std::to_string(item) + " " + text, form);
  };
  CForm* form = Open(110);
  ASSERT_TRUE(form);
  // Forgets the "before" of the opening, so the list below holds just what the messages cause.
  ScriptCalls().clear();
  form->DoCommand(kCursorOverNoItem);  // from the background pane: ignored
  form->DoCommand(kItemMessage | 3);  // the check box: the script hears it hit and left
  SetFieldString(form, 1, "abc");
  form->DoCommand(kItemMessage | kItemLeaving | 1);
  // Holds the last item message whole, flags included, and not the bare item number.
  EXPECT_EQ(gModalItem, kItemMessage | kItemLeaving | 1);
  // The check box is reported as left right after its hit, with "0" as its text because it is
  // unchecked. The text field reports the string just put in it.
  EXPECT_EQ(ScriptCalls(), (std::vector<std::string>{"hit 3 110", "exited 3 0 110",
                                                     "exited 1 abc 110"}));
  // All these messages end at the form; none is passed up to the application.
  EXPECT_TRUE(app->commands.empty());

  // With no caller, every open form of the notify number hears the closing command.
  CForm* listener = Open(112);
  auto* caller = NewDirector();
  // Commands sent to form 112 now go to the director, which keeps a list of them.
  listener->target = caller;
  form->notifyFormNumber = 112;
  form->HitCancel();
  // The form was cancelled, so the command comes without the accepted bit.
  EXPECT_EQ(caller->commands, std::vector<int32_t>{kClosingCommand});
  // The director is disposed of below, so the listener has to point back to itself before it is
  // taken down.
  listener->target = listener;
  listener->Dispose();
  caller->Dispose();
}

// ---- keys ----

TEST_F(FormBuild, KeysMoveFieldsAcceptAndCancel) {
  struct Case {
    const char* what;
    int16_t form;
    int key;
    uint32_t modifiers;
    bool keypadClear;
    const char* expect;  // "accepted", "cancelled", "open@<item>"
  };
  // Return depends on the form: with two text fields it moves on like Tab, with one it accepts,
  // and with no default button it does nothing. Enter accepts wherever there is a default button.
  const Case cases[] = {
      {"Return with two fields moves on", 110, kReturnChar, 0, false, "open@2"},
      {"Tab moves on", 110, kTabChar, 0, false, "open@2"},
      {"down arrow moves on", 110, kDownArrowChar, 0, false, "open@2"},
      {"Enter accepts", 110, kEnterChar, 0, false, "accepted"},
      {"Escape cancels", 110, kEscapeChar, 0, false, "cancelled"},
      {"the keypad's Clear does not cancel", 110, kEscapeChar, 0, true, "open@1"},
      {"Command-period cancels", 110, '.', platform::kCommandKeyFlag, false, "cancelled"},
      {"a period alone does nothing", 110, '.', 0, false, "open@1"},
      {"Return with one field accepts", 111, kReturnChar, 0, false, "accepted"},
      {"no default: Return does nothing", 112, kReturnChar, 0, false, "open@0"},
      {"no default: Enter does nothing", 112, kEnterChar, 0, false, "open@0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CForm* form = Open(c.form);
    ASSERT_TRUE(form);
    DetectDisposal(form);
    CMachineEvent event;
    event.kind = CMachineEvent::kKeyKind;
    event.modifiers = c.modifiers;
    // Clear and Escape bring the same character, so the key code is the one thing that tells them
    // apart.
    event.event = platform::MakeKeyEvent(platform::kKeyDown, c.keypadClear ? kKeypadClearKey : 0,
                                         std::string(1, char(c.key)), c.modifiers);
    form->DoKeyDown(c.key, &event);
    std::string outcome;
    if (Disposed(form)) {
      outcome = gAccepted ? "accepted" : "cancelled";
    } else {
      int16_t active = form->FindActiveItemID();
      // A number above itemCount means that no item has the keyboard, and is written as 0. Form
      // 112 gives "open@0" in this way.
      outcome = "open@" + std::to_string(active > form->itemCount ? 0 : active);
      form->Dispose();
    }
    EXPECT_EQ(outcome, c.expect);
  }
}

TEST_F(FormBuild, EscapeClosesAFormThatOnlyShows) {
  // A form that only shows closes; an editable one without a cancel button stays.
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only" : "editable");
    CForm* form = Open(111);
    ASSERT_TRUE(form);
    // Both rounds use form 111 and differ in this flag alone, so the flag decides what Escape
    // does.
    form->readOnly = readOnly;
    DetectDisposal(form);
    CMachineEvent event;
    event.kind = CMachineEvent::kKeyKind;
    event.event = platform::MakeKeyEvent(platform::kKeyDown, 0, std::string(1, char(kEscapeChar)), 0);
    form->DoKeyDown(kEscapeChar, &event);
    EXPECT_EQ(Disposed(form), readOnly);
    if (!Disposed(form)) form->Dispose();
  }
}

// A window's tab strip, as far as the form sees it: the keys it is handed.
class TabStripKeys : public CPane {
 public:
  void DoKeyDown(int key, CMachineEvent*) override { keys.push_back(key); }
  std::vector<int> keys;
};

// Form 112 has no item that takes the keyboard, so the arrows are not wanted by a field.
TEST_F(FormBuild, CommandArrowsGoToTheWindowsTabStrip) {
  CForm* form = Open(112);
  ASSERT_TRUE(form);
  auto* strip = new TabStripKeys;
  strip->IPane(form->window, form, 200, 28, 0, 0, 0, 0);
  form->window->tabPane = strip;
  // Command with left or right goes to the strip. An arrow without Command, or Command with an up
  // arrow, does not.
  struct Case {
    int key;
    uint32_t modifiers;
    bool toStrip;
  } const cases[] = {
      {kRightArrowChar, platform::kCommandKeyFlag, true},
      {kLeftArrowChar, platform::kCommandKeyFlag, true},
      {kRightArrowChar, 0, false},
      {kUpArrowChar, platform::kCommandKeyFlag, false},
  };
  for (const Case& c : cases) {
    strip->keys.clear();
    CMachineEvent event;
    event.kind = CMachineEvent::kKeyKind;
    event.modifiers = c.modifiers;
    event.event = platform::MakeKeyEvent(platform::kKeyDown, 0, std::string(1, char(c.key)), c.modifiers);
    form->DoKeyDown(c.key, &event);
    EXPECT_EQ(strip->keys, c.toStrip ? std::vector<int>{c.key} : std::vector<int>{}) << c.key;
  }
  // The window must not keep a pointer to the strip while it and its panes are being taken down.
  form->window->tabPane = nullptr;
  form->Dispose();
}

}  // namespace
}  // namespace qs_test
