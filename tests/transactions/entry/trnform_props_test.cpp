// The entry window's field properties, keys and layout changes over a real document,
// headless: the property menus by field and type, Don't Tab Into taking effect at once,
// the date's Always Today kept apart for orders, Remember Value, Ctrl+Down opening what the
// keyboard is in, Ctrl+Tab moving to the grid, Super and a digit choosing a type, the
// address panel and the rows of custom fields.
#include "transactions/entry/trnform.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/resources/builtinresources.h"
#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/xbutton.h"
#include "framework/forms/xedittext.h"
#include "framework/views/picture.h"
#include "lists/grid/edlist.h"
#include "lists/panes/menutoolicon.h"
#include "lists/toolbar/toolbar.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/cursor.h"
#include "platform/events.h"
#include "platform/menu.h"
#include "transactions/entry/trnform_noting_fixture.h"
#include "transactions/list/transsettings.h"
#include "transactions/transaction_lookup.h"

namespace trnform_props_test {

using namespace qs_test;
using namespace trnitem;

// Adds key presses with modifiers held, and lookup of edit fields, to the noting window. The tests
// read the window's recorded hits and commands, which are noted before the window's own handling
// runs, so a test clears them just before the action it wants to observe.
class TrnPropsTest : public NotingTrnFormTest {
 protected:
  // The modifier flags sit in a shared instance that outlives the test, so they are reset here
  // even though Key clears them on its way out; a leftover Ctrl would change the next test's keys.
  void TearDown() override {
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
    NotingTrnFormTest::TearDown();
  }
  // Null when the item is absent or is not a CXEditText, such as a pop-up. Callers dereference the
  // result directly, so pass only items known to be edit fields.
  CXEditText* Field(int16_t item) { return dynamic_cast<CXEditText*>(form->GetPane(item)); }
  // Calls the window's DoKeyDown directly, with no event queue. The modifiers go into the shared
  // cursor state while the event stays as constructed, so a handler has to read them from there.
  // In these tests kCommandKeyFlag plays Ctrl and kControlKeyFlag plays Super.
  void Key(int key, uint32_t modifiers) {
    platform::HeadlessCursors::Instance().SetModifierFlags(modifiers);
    CMachineEvent event;
    form->DoKeyDown(key, &event);
    platform::HeadlessCursors::Instance().SetModifierFlags(0);
  }
};

// Opens a new window per row and compares the menu text and its states. The labels come in pairs
// with one state per pair, true meaning the first label holds: "Tab Into;Don't Tab Into;Remember
// Value;Always Today" with {true, false} reads as Tab Into and Always Today.
TEST_F(TrnPropsTest, EachFieldOffersItsPropertyMenu) {
  // Written before any window opens, to move three states off their usual value: the description's
  // Tab state becomes false, the colour's second state true and the order date's second state
  // false. The DI date row stays {true, true}, which shows the order setting does not leak into
  // it.
  WriteTransSetting(tTransSettingId::kDontTabIntoDescription, 1);
  WriteTransSetting(tTransSettingId::kRememberColour, 1);
  WriteTransSetting(tTransSettingId::kAlwaysTodayOrderDate, 1);
  struct Case {
    const char* type;
    int16_t item;
    const char* menu;  // empty: none
    std::vector<bool> states;
  };
  // Three pairs, so three states. The rows keep only its c_str(), so this string has to outlive
  // the table.
  const std::string validated = "Tab Into;Don't Tab Into;Remember Value;Clear Each Time;Custom Validation...;No Validation";
  const Case cases[] = {
      {"DI", kName, "Custom Validation...;No Validation", {false}},
      {"DI", trnitem::kDate, "Tab Into;Don't Tab Into;Remember Value;Always Today", {true, true}},
      {"SO", trnitem::kDate, "Tab Into for orders;Don't Tab Into for orders;Remember Value for orders;Always Today for orders",
       {true, false}},
      {"DI", kDescription, "Tab Into;Don't Tab Into", {false}},
      {"DI", kPeriod, "Tab Into;Don't Tab Into", {true}},
      {"DI", kColour, "Tab Into;Don't Tab Into;Remember Value;Clear Each Time", {true, true}},
      {"CR", kPayMethod, "Tab Into;Don't Tab Into;Remember Value;Clear Each Time", {true, false}},
      {"DI", kAnalysis, validated.c_str(), {true, false, false}},
      {"DI", 25, validated.c_str(), {true, false, false}},
      {"SO", kFreightCode, validated.c_str(), {true, false, false}},
      {"PO", kFreightCode, "Tab Into;Don't Tab Into", {true}},
      {"DI", kOurRef, "", {}},
      {"DI", kGross, "", {}},
      {"DI", 0, "", {}},
  };
  for (const Case& c : cases) {
    ASSERT_NE(OpenNew(c.type), nullptr) << c.type;
    std::string menu;
    std::vector<bool> states;
    const bool offered = form->GetItemPropertyInfo(c.item, &menu, &states);
    // The return value alone says whether there is a menu; the outputs are compared only when it
    // is true.
    EXPECT_EQ(offered, c.menu[0] != 0) << c.type << " " << c.item;
    if (offered) {
      EXPECT_EQ(menu, c.menu) << c.type << " " << c.item;
      EXPECT_EQ(states, c.states) << c.type << " " << c.item;
    }
    // Open in this fixture overwrites the form pointer without disposing the previous window, so
    // each pass closes its own.
    Close();
  }
}

// Changes the property on an open window and tabs again in that same window, so both the stored
// setting and the live field have to follow without reopening.
TEST_F(TrnPropsTest, DontTabIntoTheDescriptionSkipsItAtOnce) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  ASSERT_TRUE(Shown(kToFrom) && Shown(kDescription));
  form->GoToField(kToFrom);
  ASSERT_EQ(form->FindActiveItemID(), kToFrom);
  form->GoToNextField();
  EXPECT_EQ(form->FindActiveItemID(), kDescription) << "Tab stops in the description to begin with";

  // The second argument is the zero-based pair in the property menu and the third picks its first
  // label (true) or second (false).
  form->ItemPropertyChanged(kDescription, 0, false);  // Don't Tab Into
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kDontTabIntoDescription), 1);
  EXPECT_TRUE(Field(kDescription)->GetMode() & kDontTabIntoMode);
  // Starts again from the field before the description, so the next step would land on it if the
  // mode bit were ignored.
  form->GoToField(kToFrom);
  form->GoToNextField();
  EXPECT_NE(form->FindActiveItemID(), kDescription) << "the same window passes it by now";

  form->ItemPropertyChanged(kDescription, 0, true);  // Tab Into again
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kDontTabIntoDescription), 0);
  EXPECT_FALSE(Field(kDescription)->GetMode() & kDontTabIntoMode);
  // A pop-up's Tab flag follows as well.
  form->ItemPropertyChanged(kPeriod, 0, false);
  // A pop-up carries the property in wantsFocus, not in an edit field's mode bit: kFocusNone takes
  // it out of the Tab order and kFocusText puts it back.
  EXPECT_EQ(form->GetPane(kPeriod)->wantsFocus, kFocusNone);
  form->ItemPropertyChanged(kPeriod, 0, true);
  EXPECT_EQ(form->GetPane(kPeriod)->wantsFocus, kFocusText);
}

TEST_F(TrnPropsTest, AlwaysTodayAndRememberValueAreKeptPerKindOfTransaction) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  // Pair 1 of the date is Remember Value or Always Today, so false here turns Always Today on.
  form->ItemPropertyChanged(trnitem::kDate, 1, false);  // Always Today
  form->ItemPropertyChanged(trnitem::kDate, 0, false);  // Don't Tab Into
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kAlwaysTodayDate), 1);
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kDontTabIntoDate), 1);
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kAlwaysTodayOrderDate), 0) << "orders keep their own pair";
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kDontTabIntoOrderDate), 0);
  form->ItemPropertyChanged(kColour, 1, true);
  form->ItemPropertyChanged(kUser4, 1, true);
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kRememberColour), 1);
  // The user fields' settings are reached by a zero-based offset from the first one, so field 4 is
  // offset 3.
  EXPECT_EQ(ReadTransSetting(TransSettingOf(tTransSettingId::kRememberUser1, 3)), 1);
  Close();

  // The DI settings written above are still in force, so an order date that shared them would
  // report {false, false} here.
  ASSERT_NE(OpenNew("SO"), nullptr);
  std::string menu;
  std::vector<bool> states;
  ASSERT_TRUE(form->GetItemPropertyInfo(trnitem::kDate, &menu, &states));
  EXPECT_EQ(states, (std::vector<bool>{true, true})) << "an order's date still tabs and is remembered";
  form->ItemPropertyChanged(trnitem::kDate, 1, false);
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kAlwaysTodayOrderDate), 1);
  // A purchase order's freight code keeps only its Tab property.
  Close();
  ASSERT_NE(OpenNew("PO"), nullptr);
  // The purchase order's menu for this field has a single pair, so pair 1 does not exist and the
  // call must leave the setting at 0.
  form->ItemPropertyChanged(kFreightCode, 1, true);
  EXPECT_EQ(ReadTransSetting(tTransSettingId::kRememberFreightCode), 0);
}

// Checks the key by the item hit it causes: first on a stored stock journal, then on new
// transactions, including a field that has nothing to open.
TEST_F(TrnPropsTest, CtrlDownOpensWhatTheKeyboardIsIn) {
  const uint32_t journal = Make("JN", [](CTransaction* t) { t->WJournalType(1); });
  ASSERT_NE(Open(SelectedTransaction(journal)), nullptr);
  ASSERT_TRUE(Shown(kJournalProduct)) << "a stock journal shows its product";
  form->GoToField(kJournalProduct);
  ASSERT_EQ(form->FindActiveItemID(), kJournalProduct);
  // Moving the keyboard can itself cause hits, so the list is emptied after the field is reached
  // and before the key is pressed.
  form->hits.clear();
  Key(kDownArrowChar, platform::kCommandKeyFlag);
  EXPECT_EQ(form->hits, (std::vector<int16_t>{kOpenProduct})) << "as the product's open button";
  // Without Ctrl the arrow only moves on.
  // (Leaving the empty product field runs its check, which hits the field itself.)
  form->GoToField(kJournalProduct);
  form->hits.clear();
  Key(kDownArrowChar, 0);
  // Looks only for the open button, because other hits are legitimate when the field is left.
  EXPECT_EQ(std::count(form->hits.begin(), form->hits.end(), kOpenProduct), 0) << testing::PrintToString(form->hits);
  Close();

  // A hit of 0 means no item may be hit, and only then is the command compared, with 0 again
  // meaning none.
  struct Case {
    const char* type;
    int16_t field;
    int16_t hit;
    int32_t command;
  };
  // The description opens its editor, which the user cancels.
  ScriptedRunLoop loop;
  // The description's editor is modal and would wait for a user; the scripted loop supplies the
  // step that cancels it.
  platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  for (const Case& c : {Case{"DI", kName, kNameIcon, 0}, Case{"DI", kDescription, 99, 0},
                        Case{"SO", kFreightCode, 90, 0}, Case{"DI", kOurRef, 0, 0}}) {
    // Queued only for the description, the one row that opens the editor. For the other rows a
    // leftover step would fail the check that the script is empty.
    if (c.field == kDescription)
      loop.steps.push_back([] {
        // Searches from the highest slot down and cancels the first form found, leaving any form
        // in a lower slot alone.
        for (int n = kModalStackSize - 1; n >= 0; --n)
          if (CForm* editor = ModalStackForm(n)) {
            editor->HitCancel();
            return;
          }
        ADD_FAILURE() << "no description editor is up";
      });
    ASSERT_NE(OpenNew(c.type), nullptr);
    // A field may be hidden in the layout the window opens with; it is shown first so that the
    // keyboard can be put in it, which the assertion below confirms.
    if (!Shown(c.field)) form->ShowItem(c.field);
    form->GoToField(c.field);
    ASSERT_EQ(form->FindActiveItemID(), c.field) << c.type << " " << c.field;
    form->hits.clear();
    form->commands.clear();
    Key(kDownArrowChar, platform::kCommandKeyFlag);
    EXPECT_EQ(form->hits, c.hit ? std::vector<int16_t>{c.hit} : std::vector<int16_t>{}) << c.field;
    // What a hit goes on to send (a drill-down's commands) is the hit's own.
    if (!c.hit)
      EXPECT_EQ(form->commands, c.command ? std::vector<int32_t>{c.command} : std::vector<int32_t>{}) << c.field;
    // An empty script after the description's key proves the editor really came up and its
    // cancelling step ran.
    EXPECT_TRUE(loop.steps.empty());
    Close();
  }
  // The loop is a local of this test, so the application must let go of it before the test
  // returns.
  platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
}

TEST_F(TrnPropsTest, CtrlTabLeavesTheFieldForTheGrid) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  form->GoToField(kDescription);
  ASSERT_EQ(form->FindActiveItemID(), kDescription);
  CEditList* grid = form->detailEdList->grid;
  ASSERT_NE(grid, nullptr);
  Key(kTabChar, platform::kCommandKeyFlag);
  // A row of 0 or more counts as an active cell; the next check makes sure the keyboard also left
  // the description.
  EXPECT_GE(grid->activeCell.v, 0) << "the grid took a cell";
  EXPECT_NE(form->FindActiveItemID(), kDescription);
}

TEST_F(TrnPropsTest, SuperAndADigitChoosesTheTypeToolsItem) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  auto* bar = dynamic_cast<CToolbar*>(form->toolbar);
  ASSERT_TRUE(bar && !bar->Tools().empty());
  auto* tool = dynamic_cast<CMenuToolIcon*>(bar->Tools().front());
  ASSERT_NE(tool, nullptr);
  // Fixes the boundary the rows rely on: digit 5 is the last item, while 6 and 8 fall past the
  // end.
  ASSERT_EQ(tool->itemCommands.size(), 5u);
  struct Case {
    char key;
    int16_t item;  // 0: past the menu's items, nothing chosen
  };
  for (const Case& c : {Case{'1', 1}, Case{'3', 3}, Case{'5', 5}, Case{'6', 0}, Case{'8', 0}}) {
    form->commands.clear();
    // Each digit is tried first with the tool disabled, so the commands seen afterwards can only
    // come from the enabled press.
    tool->enabled = 0;
    Key(c.key, platform::kControlKeyFlag);
    EXPECT_TRUE(form->commands.empty()) << "a disabled type tool chooses nothing";
    tool->enabled = 1;
    // Item 2 is not among the digits tried, so a choice always shows as a change and a digit past
    // the end shows as 2 left alone.
    tool->PSetDfltItem(2);
    Key(c.key, platform::kControlKeyFlag);
    if (!c.item) {
      EXPECT_TRUE(form->commands.empty()) << c.key;
      EXPECT_EQ(tool->PGetDfltItem(), 2) << c.key;
      continue;
    }
    EXPECT_EQ(tool->PGetDfltItem(), c.item) << c.key;
    ASSERT_FALSE(form->commands.empty()) << c.key;
    // Items count from 1 and itemCommands from 0, so '3' must send itemCommands[2]. Only the first
    // command is compared, since handling it may send others.
    EXPECT_EQ(form->commands.front(), tool->itemCommands[size_t(c.item - 1)]) << c.key;
  }
}

// Records positions with the panel closed, opens it, then closes it and expects the same numbers
// back, so any step that is not exactly undone shows up.
TEST_F(TrnPropsTest, TheAddressPanelOpensAndClosesItsBand) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  ASSERT_FALSE(form->expanded);
  CPane* description = form->GetPane(kDescription);
  const int32_t descriptionTop = description->vLocation;
  const int32_t mailingHeight = form->GetPane(kMailing)->height;
  // The lines make room and take it back without reaching over the amount below them.
  CPane* lines = form->Grid() ? form->Grid()->OutermostEnclosingPane() : nullptr;
  ASSERT_NE(lines, nullptr);
  // Worked out afresh at each call, because the lines may both move and change height.
  auto linesEnd = [&] { return lines->vLocation + lines->height; };
  const int32_t linesBottom = linesEnd();
  form->ShowAddressPanel(true, true);
  EXPECT_TRUE(form->expanded);
  // Moving down by the band without also giving up height would push the lines' lower edge past
  // this mark.
  EXPECT_LE(linesEnd(), linesBottom);
  for (int16_t item : {kMailing, kDelivery, kOwnMailing, kOwnDelivery}) EXPECT_TRUE(Shown(item)) << item;
  EXPECT_FALSE(Shown(kToFrom));
  // The band is 55 high: fields below move down by it, and the mailing address grows by the same
  // amount to fill it.
  EXPECT_EQ(description->vLocation, descriptionTop + 55) << "the fields below move down";
  EXPECT_EQ(form->GetPane(kMailing)->height, mailingHeight + 55);
  // The panel's items lie in the band it opened, clear of what moved down.
  auto bottom = [&](int16_t item) { return form->GetPane(item)->vLocation + form->GetPane(item)->height; };
  for (int16_t item : {int16_t(kMailing), int16_t(kDelivery)})
    EXPECT_LE(bottom(item), description->vLocation) << item;
  for (int16_t item : {int16_t(kOwnMailing), int16_t(kOwnDelivery), int16_t(111)})
    EXPECT_LE(bottom(item), form->GetPane(trnitem::kDate)->vLocation) << item;
  auto* expand = dynamic_cast<CXOButton*>(form->GetPane(kExpand));
  ASSERT_NE(expand, nullptr);
  EXPECT_EQ(expand->imageName, "ICON3002");

  form->ShowAddressPanel(false, false);
  EXPECT_FALSE(form->expanded);
  EXPECT_TRUE(Shown(kToFrom));
  for (int16_t item : {kMailing, kDelivery, kOwnMailing, kOwnDelivery}) EXPECT_FALSE(Shown(item)) << item;
  EXPECT_EQ(description->vLocation, descriptionTop);
  EXPECT_EQ(form->GetPane(kMailing)->height, mailingHeight);
  EXPECT_EQ(expand->imageName, "ICON3000");
  EXPECT_EQ(linesEnd(), linesBottom);
}

// Steps down from two rows to the simple layout, then goes straight from simple to one row, which
// needs the layer switched back on as well as the row shown.
TEST_F(TrnPropsTest, TheLayoutCommandsShowTheRowsOfCustomFields) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  struct Case {
    int32_t command;
    bool layer;
    int16_t rows;
  };
  for (const Case& c : {Case{316877, true, 2}, Case{316876, true, 1}, Case{316875, true, 0},
                        Case{316874, false, 0}, Case{316876, true, 1}}) {
    form->hits.clear();
    form->DoCommand(c.command);
    EXPECT_EQ(form->extraLayerShown, c.layer) << c.command;
    // The command sets expandLevel, the level asked for; extraRowLevel, checked further down, is
    // the level laid out.
    EXPECT_EQ(form->expandLevel, c.rows) << c.command;
    EXPECT_EQ(form->hits, (std::vector<int16_t>{995})) << c.command;
    // The hit itself is the window's; the rows follow it.
    form->LayOutCustomRows();
    EXPECT_EQ(form->extraRowLevel, c.rows) << c.command;
    EXPECT_EQ(Shown(kAnalysis), c.layer) << c.command;
    EXPECT_EQ(Shown(kUser1), c.rows > 0) << c.command;
    // The fourth user field belongs to the second row, so it appears only at level 2, while the
    // first user field appears from level 1.
    EXPECT_EQ(Shown(kUser4), c.rows == 2) << c.command;
  }
}

TEST_F(TrnPropsTest, TheLayoutToolMarksTheLayoutShown) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  auto* bar = dynamic_cast<CToolbar*>(form->toolbar);
  ASSERT_NE(bar, nullptr);
  auto* tool = dynamic_cast<CMenuToolIcon*>(bar->GetToolByIconId(5051));
  ASSERT_NE(tool, nullptr);
  EXPECT_EQ(tool->delegate, form);
  struct Case {
    bool layer;
    int8_t rows;
    int16_t marked;
  };
  // The mark is item 1 without the layer, otherwise the row count plus 2: one row gives item 3.
  for (const Case& c : {Case{false, 0, 1}, Case{true, 0, 2}, Case{true, 1, 3}, Case{true, 2, 4}}) {
    platform::Menu menu;
    for (const char* text : {"Simple", "Analysis", "Some", "All"}) menu.Append(text);
    // Set directly, without a layout pass, because the marking is expected to depend on these two
    // fields alone.
    form->extraLayerShown = c.layer;
    form->extraRowLevel = c.rows;
    form->AboutToPopToolMenu(tool->delegateKey.c_str(), &menu);
    // Checks all four items, so a second mark left on another layout fails too.
    for (int16_t n = 1; n <= 4; ++n) EXPECT_EQ(menu.Item(n)->checked, n == c.marked) << int(c.rows) << " " << n;
  }
}

// Contrasts two ways of widening the window: ExpandWindow, which must leave the lower panes alone,
// and an ordinary size change, which must stretch them.
TEST_F(TrnPropsTest, GrowingForScriptsItemsKeepsTheLowerItemsInPlace) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  ASSERT_NE(form->window, nullptr);
  LongRect interior;
  form->window->GetInterior(interior);
  CPane* tabs = form->GetPane(kTabs);  // lower down, stretching with the window
  const int32_t tabsWidth = tabs->width, tabsLeft = tabs->hLocation;
  // The argument is the whole new interior width, not the amount to add.
  form->ExpandWindow(interior.right - interior.left + 100);
  LongRect wider;
  form->window->GetInterior(wider);
  EXPECT_EQ(wider.right - wider.left, interior.right - interior.left + 100);
  EXPECT_EQ(tabs->width, tabsWidth) << "below the top band items keep their place and size";
  EXPECT_EQ(tabs->hLocation, tabsLeft);
  // A plain change of size stretches them.
  form->window->ChangeSize(wider.right - wider.left + 50, wider.bottom - wider.top);
  // Only the later 50 reaches the tabs; the 100 gained through ExpandWindow must not be made up
  // for here.
  EXPECT_EQ(tabs->width, tabsWidth + 50);
}

TEST_F(TrnPropsTest, TheNameIconTakesTheNamesColour) {
  ASSERT_NE(OpenNew("DI"), nullptr);
  auto* icon = dynamic_cast<CPicture*>(form->GetPane(kNameIcon));
  ASSERT_NE(icon, nullptr);
  // Only the low three bits choose the picture, in steps of 100 from 1135: 3 gives ICON1435, 7
  // gives ICON1835, and 9 wraps to 1 and gives ICON1235.
  for (int16_t colour : {0, 3, 7, 9}) {
    form->ShowNameColour(colour);
    EXPECT_EQ(std::string(icon->placeholder), "ICON" + std::to_string(1135 + 100 * (colour & 7)));
  }
}

TEST_F(TrnPropsTest, BalloonsComeFromTheFormsOwnList) {
  // Installed before the window opens, so the help texts looked up below have their resources in
  // place.
  InstallBuiltInResources();
  ASSERT_NE(OpenNew("SO"), nullptr);
  struct Case {
    int16_t list, item;
    const char* starts;  // empty: no text
  };
  const Case cases[] = {
      {2999, 10, "Select order processing action!"}, {2999, 9, "Select order processing action!"},
      {2999, 8, "Select quote processing action!"},   {CTrnForm::kForm, kAttachment, "Attachment!"},
      {CTrnForm::kForm, kName, "Name!"},              {CTrnForm::kForm, 129, ""},
      {CTrnForm::kForm, 130, ""},
  };
  for (const Case& c : cases) {
    const std::string text = form->LoadHelpText(c.list, c.item);
    // Compares only the opening words. For a row expecting no text this prefix is empty and
    // matches anything, which is why the next line compares the whole text.
    EXPECT_EQ(text.substr(0, std::string(c.starts).size()), c.starts) << c.list << " " << c.item;
    if (!c.starts[0]) EXPECT_EQ(text, "") << c.item;
  }
}

}  // namespace trnform_props_test
