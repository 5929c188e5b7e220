// Popups of forms: menu definitions, selection by number and by text, the label and its
// width, arrow keys and type-ahead, and what the native pop-up shows.
#include "framework/forms/xpopup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/controls_fixture.h"
#include "framework/core/machineevent.h"
#include "framework/views/paneborder.h"
#include "support/pstr.h"

namespace qs_test {
namespace {

// Item numbers start at 1 and run up to and including the count; 0 stands for no item.
std::vector<std::string> Texts(CPopup* popup) {
  std::vector<std::string> texts;
  for (int16_t n = 1; n <= popup->PCountMItems(); ++n) texts.push_back(popup->MenuItemText(n));
  return texts;
}

std::vector<bool> Enabled(CPopup* popup) {
  std::vector<bool> enabled;
  for (int16_t n = 1; n <= popup->PCountMItems(); ++n)
    enabled.push_back(popup->PGetMenuHandle()->Item(n)->enabled);
  return enabled;
}

class Popups : public ControlsTest {
 protected:
  void SetUp() override {
    ControlsTest::SetUp();
    form = OpenControls();
    // A failed check here makes the framework skip the test body but still run TearDown, which is
    // why TearDown tests the form for null.
    ASSERT_TRUE(form);
    popup = Item<CPopup>(form, 12);
    ASSERT_TRUE(popup);
  }
  void TearDown() override {
    // The form goes before the base fixture is torn down, while what that fixture set up is still
    // there.
    if (form) form->Dispose();
    ControlsTest::TearDown();
  }
  // Hands the key straight to the popup with an empty event, so the result does not depend on
  // which view has the keyboard.
  void Type(int key) {
    CMachineEvent event;
    popup->DoKeyDown(key, &event);
  }
  RecordingForm* form = nullptr;
  CPopup* popup = nullptr;
};

TEST_F(Popups, DefinitionsMakeEnabledDisabledAndSeparatorItems) {
  popup->PDelAllItems();
  // The two overloads read the same marks differently. In a length-prefixed string '(' disables an
  // item and is removed, and '-' makes a separator. In a C string, as further down, "(B" and "-"
  // remain ordinary enabled items.
  popup->PAppendMenu(P("A;(B;-;(-;C"));
  EXPECT_EQ(Texts(popup), (std::vector<std::string>{"A", "B", "(-", "(-", "C"}));
  EXPECT_EQ(Enabled(popup), (std::vector<bool>{true, false, true, false, true}));
  EXPECT_TRUE(popup->PGetMenuHandle()->Item(3)->separator);
  EXPECT_TRUE(popup->PGetMenuHandle()->Item(4)->separator);
  // Plain text pieces stand as they are; only "(-" is a separator.
  popup->PDelAllItems();
  popup->PAppendMenu("(B;-;(-");
  EXPECT_EQ(Texts(popup), (std::vector<std::string>{"(B", "-", "(-"}));
  EXPECT_EQ(Enabled(popup), (std::vector<bool>{true, true, false}));
  EXPECT_TRUE(popup->PGetMenuHandle()->Item(3)->separator);
  // The native pop-up shows the same.
  auto* native = popup->NativeControlView();
  ASSERT_EQ(native->ItemLooks().size(), 3u);
  EXPECT_TRUE(native->ItemLooks()[2].separator);
}

TEST_F(Popups, ADefinitionStopsWhereItemNumbersWouldRunOut) {
  std::string definition;
  // Builds 32001 one-letter items, one more than the limit, so exactly the last is refused and the
  // log gets its message.
  for (int n = 0; n < 32001; ++n) definition += n ? ";x" : "x";
  popup->PDelAllItems();
  popup->PAppendMenu(definition.c_str());
  EXPECT_EQ(popup->PCountMItems(), 32000);
  EXPECT_EQ(GetLastErrorFromLog(), "popup 12: more than 32000 items");
  // The last allowed number must also be selectable; it fits a signed 16-bit item number, which
  // ends at 32767.
  popup->PSetDfltItem(32000);
  EXPECT_EQ(popup->PGetDfltItem(), 32000);
}

TEST_F(Popups, ResourceMenusListTheCompiledInFormsNames) {
  popup->PDelAllItems();
  popup->PAddResMenu(kFormTemplateKind);
  EXPECT_EQ(Texts(popup), std::vector<std::string>{"controls"});
  // Nothing was deleted in between, so a count of 1 means that the second call added nothing and
  // left "controls" in place.
  popup->PAddResMenu(MakeFourCC("MENU"));  // no other kind is compiled in
  EXPECT_EQ(popup->PCountMItems(), 1);
}

TEST_F(Popups, SelectionStaysWithinTheItems) {
  struct Case {
    int16_t asked;
    int16_t selected;
  };
  // The menu has 8 items, so 8 is the last number accepted, and 0, negative numbers and 9 upward
  // select the first. The native value and the check mark must agree with the popup each time.
  for (Case c : {Case{0, 1}, Case{-3, 1}, Case{2, 2}, Case{8, 8}, Case{9, 1}, Case{300, 1}}) {
    popup->PSetDfltItem(c.asked);
    EXPECT_EQ(popup->PGetDfltItem(), c.selected) << c.asked;
    EXPECT_EQ(popup->NativeControlView()->Value(), c.selected);
    EXPECT_TRUE(popup->ItemIsChecked(c.selected));
  }
  Str255 text;
  popup->PGetItem(9, text);
  EXPECT_EQ(PToStd(text), "");
  // Item 9 does not exist: reading it gives an empty string and writing it is refused with a log
  // entry.
  popup->PSetItem(9, P("Peso"));
  EXPECT_EQ(GetLastErrorFromLog(), "item out of range");
  // Case does not matter in a search, and a closing '@' matches by what comes before it: "b@"
  // finds item 7, "Brazilian real", the earlier of the two that start with b. No match gives 0,
  // which is no item number.
  EXPECT_EQ(popup->FindItem(P("usd")), 5);
  EXPECT_EQ(popup->FindItem(P("b@")), 7);
  EXPECT_EQ(popup->FindItem(P("yen")), 0);
  // By text, through the form: an unknown text selects the first.
  form->SelectMenuItemStr(12, "EUR");
  EXPECT_EQ(form->SelectedMenuItem(12), 6);
  form->SelectMenuItemStr(12, "Yen");
  EXPECT_EQ(form->SelectedMenuItem(12), 1);
  form->SetFieldString(12, "AUD");
  EXPECT_EQ(form->GetFieldString(12), "AUD");
}

TEST_F(Popups, TypingSelectsByPrefixUntilAPause) {
  Type('b');
  EXPECT_EQ(popup->PGetDfltItem(), 7);  // "Brazilian real"
  // After 20 ticks the prefix still grows, after 30 it starts afresh. Were it not dropped, the 'e'
  // below would make "bae" and find nothing.
  AdvanceTicks(20);
  Type('A');  // "ba", any case
  EXPECT_EQ(popup->PGetDfltItem(), 8);  // "Baht"
  EXPECT_EQ(form->hits, (std::vector<int16_t>{12, 12}));
  AdvanceTicks(30);  // a pause: a new prefix
  Type('e');
  EXPECT_EQ(popup->PGetDfltItem(), 6);
  AdvanceTicks(30);
  Type('g');  // GBP is disabled: nothing changes
  EXPECT_EQ(popup->PGetDfltItem(), 6);
  // Two hits came from b and a and one from e. The g adds none, since it changed no selection.
  EXPECT_EQ(form->hits.size(), 3u);
  // At most 30 characters are kept.
  for (int i = 0; i < 40; ++i) Type('x');
  // No ticks pass between these keys, so they form one prefix, which stops growing at 30. It is a
  // static member, so popups share it.
  EXPECT_EQ(CPopup::typedPrefix.size(), 30u);
}

TEST_F(Popups, ArrowsStepOverDisabledItemsAndStopAtTheEnds) {
  popup->PSetDfltItem(2);
  Type(kDownArrowChar);  // over the disabled GBP and the separator
  EXPECT_EQ(popup->PGetDfltItem(), 5);
  Type(kUpArrowChar);
  EXPECT_EQ(popup->PGetDfltItem(), 2);
  popup->PSetDfltItem(8);
  // The earlier arrow keys sent hits of their own, so the list is emptied to show that an arrow at
  // the end sends none.
  form->hits.clear();
  Type(kDownArrowChar);
  EXPECT_EQ(popup->PGetDfltItem(), 8);
  EXPECT_TRUE(form->hits.empty());
  popup->PSetDfltItem(1);
  Type(kUpArrowChar);
  EXPECT_EQ(popup->PGetDfltItem(), 1);
  EXPECT_TRUE(form->hits.empty());
}

TEST_F(Popups, TheKeyboardComesAndGoesWithItsFocusBorder) {
  ASSERT_TRUE(popup->BecomeGopher());
  EXPECT_EQ(popup->nativeView->Window()->FirstResponder(), popup->nativeView);
  // The border is put on by hand to see that the popup takes it off again when the keyboard moves
  // on to the next field.
  auto* focus = new CPaneBorder;
  focus->IPaneBorder(kBorderAllSides);
  popup->SetBorder(focus);
  form->GoToNextField();
  EXPECT_NE(CBureaucrat::GetGopher(), popup);
  EXPECT_EQ(popup->GetBorder(), nullptr);
  EXPECT_NE(popup->nativeView->Window()->FirstResponder(), popup->nativeView);
  // A popup that does not take the keyboard never becomes the gopher.
  popup->wantsFocus = kFocusNone;
  EXPECT_FALSE(popup->BecomeGopher());
}

TEST_F(Popups, AChoiceOfTheUserIsTheSelectionAndTheItemsMessage) {
  // The choice is scripted before the click, because the pop-up opens and takes its answer while
  // SendEvent is still running.
  platform::ScriptPopupChoice(5);
  platform::NativeControl* native = popup->NativeControlView();
  platform::NRect f = native->Frame();
  // The frame is in the superview's coordinates, so it is the superview that turns a point 5
  // inside the control into window content coordinates, which the mouse event needs.
  platform::NPoint at = native->Superview()->ConvertToContent({f.x + 5, f.y + 5});
  form->xwindow->nativeWindow->SendEvent(platform::MakeMouseEvent(platform::kLeftMouseDown, at.x, at.y, 0, 1));
  EXPECT_EQ(popup->PGetDfltItem(), 5);
  EXPECT_EQ(form->hits, std::vector<int16_t>{12});
  EXPECT_EQ(form->SelectedMenuItemStr(12), "USD");
}

TEST_F(Popups, LabelsAreEstimatedAndToLinesUpWithFrom) {
  EXPECT_EQ(EstimatedLabelWidth(""), 2);
  // The estimate cuts the scaled width to a whole number and then adds 2: 24 * 1.15 is 27.6, which
  // gives 27 + 2 = 29. An empty label is thus 2 wide.
  EXPECT_EQ(EstimatedLabelWidth("MW"), int16_t(24 * 1.15) + 2);
  EXPECT_EQ(EstimatedLabelWidth("il 0"), int16_t(20 * 1.15) + 2);
  auto* to = Item<CPopup>(form, 13);
  ASSERT_TRUE(to->label && popup->label);
  // The offset of "To:" is taken from the width of "From:", so that the two popups start in one
  // column.
  EXPECT_EQ(to->labelOffset, EstimatedLabelWidth("From:") - 5);
  EXPECT_EQ(to->label->Title(), "To:");
  EXPECT_TRUE(to->label->rightAligned);
  EXPECT_EQ(popup->labelOffset, EstimatedLabelWidth("Currency") - 5);
  // The button starts right of the label, which reaches 10 left of the item.
  LongRect frame = popup->frame;
  popup->FrameToWindR(frame);
  // The template puts the item at 20, and the button is moved right by the label's offset and 2
  // more.
  EXPECT_EQ(frame.left, 20 + popup->labelOffset + 2);
  EXPECT_EQ(popup->label->Frame().x, 10);
  // The label moves and hides with its popup.
  popup->Offset(5, 7, false);
  EXPECT_EQ(popup->label->Frame().x, 15);
  form->HideItem(12);
  EXPECT_TRUE(popup->label->IsHidden());
  form->ShowItem(12);
  EXPECT_FALSE(popup->label->IsHidden());

  tTemplate entry{};
  entry.kind = kItemPopup;
  entry.rect = {20, 20, 40, 120};
  entry.flags = kItemFlagEnabled | kItemFlagVisible;
  StdToP("A;B", entry.text);
  auto* plain = new CPopup;
  plain->IPopup(form->window, form, entry, 1);
  EXPECT_EQ(plain->label, nullptr);
  // With no title the estimate is 2, and 2 - 5 gives -3, so the offset can be negative even though
  // no label is made.
  EXPECT_EQ(plain->labelOffset, -3);
  EXPECT_TRUE(CPopup::tabbablePopups);

  // A title's closing '.' is a mark, not text: the label shows without it, and ends where a
  // title with a closing blank would.
  StdToP("Account.", entry.title);
  auto* marked = new CPopup;
  marked->IPopup(form->window, form, entry, 2);
  StdToP("Account ", entry.title);
  auto* blank = new CPopup;
  // The same entry serves all three popups with only its title changed, so any difference in width
  // or offset would come from the closing character.
  blank->IPopup(form->window, form, entry, 3);
  ASSERT_TRUE(marked->label && blank->label);
  EXPECT_EQ(marked->label->Title(), "Account");
  EXPECT_EQ(marked->label->Frame().width, blank->label->Frame().width);
  EXPECT_EQ(marked->labelOffset, blank->labelOffset);
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// A form offering two properties of its currency popup.
class PropertyForm : public RecordingForm {
 public:
  // The names go in pairs and each flag covers one pair: property 0 is Required when on and
  // Optional when off, property 1 Locked or Unlocked. The flags make property 0 on and property 1
  // off at the start.
  bool GetItemPropertyInfo(int16_t item, std::string* definition, std::vector<bool>* on) override {
    if (item != 12) return false;
    *definition = "Required;Optional;Locked;Unlocked";
    *on = {true, false};
    return true;
  }
  // The change is recorded but not applied, so each menu opens with the same two flags, whatever
  // was chosen before.
  void ItemPropertyChanged(int16_t item, int16_t property, bool on) override {
    changes.push_back(std::to_string(item) + ":" + std::to_string(property) + (on ? " on" : " off"));
  }
  std::vector<std::string> changes;
};

using PopupProperties = ControlsTest;

TEST_F(PopupProperties, ARightClickOffersTheFormsPropertiesOfTheItem) {
  auto* form = Open<PropertyForm>(kControlsForm);
  ASSERT_TRUE(form);
  auto rightClick = [&](int16_t item) {
    platform::NativeControl* native = Item<CPopup>(form, item)->NativeControlView();
    platform::NRect f = native->Frame();
    platform::NPoint at = native->Superview()->ConvertToContent({f.x + 5, f.y + 5});
    form->xwindow->nativeWindow->SendEvent(
        platform::MakeMouseEvent(platform::kRightMouseDown, at.x, at.y, 0, 1));
  };
  // The counter covers earlier pop-ups too, so the checks below compare with its value at the
  // start.
  int shown = platform::PopupCount();
  // Items: Help, a line, Required, Optional, a line, Locked, Unlocked.
  platform::ScriptPopupChoice(6);
  rightClick(12);
  platform::ScriptPopupChoice(4);
  rightClick(12);
  // Choice 0 picks nothing: the menu still counts as shown, but the form hears of no change.
  // Choice 6, Locked, gave "12:1 on", and choice 4, Optional, gave "12:0 off".
  platform::ScriptPopupChoice(0);
  rightClick(12);
  EXPECT_EQ(form->changes, (std::vector<std::string>{"12:1 on", "12:0 off"}));
  EXPECT_EQ(platform::PopupCount(), shown + 3);
  // An item without properties offers Help alone.
  platform::ScriptPopupChoice(2);
  rightClick(13);
  EXPECT_EQ(platform::PopupCount(), shown + 4);
  EXPECT_TRUE(form->changes.size() == 2);
  // Choices still waiting are dropped, so that a later pop-up cannot pick one up.
  platform::ClearScriptedPopupChoices();
  form->Dispose();
}

}  // namespace
}  // namespace qs_test
