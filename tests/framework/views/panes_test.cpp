// The pane kinds of forms built by their real makers from the fixture form: tab controls
// (labels, selection, the arrow keys with Command, the previous tab while the form handles
// a change), sliders (tick marks, values held to them, the form's field strings) and the
// pictures that stand in a list's place.
#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "framework/core/machineevent.h"
#include "framework/panes_fixture.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/slider.h"
#include "framework/forms/xtabs.h"
#include "platform/events.h"

namespace qs_test {
namespace {

// Records each item hit with the tab control's previous and current tab at that moment.
class TabWatchingForm : public CForm {
 public:
  // The two tab values have to be read inside this call. Once the form has handled the change,
  // GetOldValue returns the current tab again, so a test that looked afterwards could not tell
  // where the change came from. Other items leave just their number, as in "hit 2". The
  // static_cast is unchecked and relies on item 1 of the opened form being a tab control.
  void ItemHit(int16_t item) override {
    std::string line = "hit " + std::to_string(item);
    if (item == 1) {
      auto* tabs = static_cast<CTabControl*>(GetPane(1, kItemTabControl));
      line += " old " + std::to_string(tabs->GetOldValue()) + " now " +
              std::to_string(tabs->GetValue());
    }
    hits.push_back(line);
  }
  std::vector<std::string> hits;
};

using Lines = std::vector<std::string>;

class PanesTest : public PanesFormTest {
 protected:
  // The template table is set before Open so that kPanesForm is built from the fixture's
  // templates. The result may be null, so callers check it first.
  TabWatchingForm* OpenWatched() {
    gFormTemplateTable = PanesFormTemplates();
    return Open<TabWatchingForm>(kPanesForm);
  }
  // The dynamic_cast gives null for a pane of another class, so a test that checks the result for
  // null also checks which class the maker chose.
  static CTabControl* Tabs(CForm* form) {
    return dynamic_cast<CTabControl*>(form->GetPane(1, kItemTabControl));
  }
  static CSlider* Slider(CForm* form) {
    return dynamic_cast<CSlider*>(form->GetPane(2, kItemSlider));
  }
  // Command with an arrow key, typed into the form's window.
  static void CommandArrow(CForm* form, bool right) {
    // The key goes in at the native window, not straight to the tab control, so the tests also
    // cover the route from the window to the control.
    form->xwindow->nativeWindow->SendEvent(platform::MakeKeyEvent(
        platform::kKeyDown, right ? platform::kRightArrowKeyCode : platform::kLeftArrowKeyCode,
        "", platform::kCommandKeyFlag));
  }
};

TEST_F(PanesTest, TheFixtureFormBuiltWithItsPanesPassesTheLayoutCheck) {
  FormLayout layout;
  ASSERT_TRUE(BuildFormLayout(PanesFormTemplates(), kPanesForm, &layout));
  EXPECT_EQ(layout.items.size(), 5u);
  // The check returns a list of complaints. Comparing it with an empty list makes a failure print
  // them.
  EXPECT_EQ(CheckFormLayout(layout), std::vector<std::string>{});
}

TEST_F(PanesTest, ATabControlIsLabelledFromItsDefinitionAndSelectsTabOneOutOfRange) {
  TabWatchingForm* form = OpenWatched();
  ASSERT_NE(form, nullptr);
  CTabControl* tabs = Tabs(form);
  ASSERT_NE(tabs, nullptr);
  EXPECT_EQ(tabs->TabCount(), 3);
  EXPECT_EQ(tabs->NativeControlView()->Items(), (Lines{"General", "Details", "Notes"}));
  // Tabs are counted from 1, so 2 is the second label. Numbers just outside 1 to 3 give an empty
  // name.
  EXPECT_EQ(tabs->GetTabName(2), "Details");
  EXPECT_EQ(tabs->GetTabName(0), "");
  EXPECT_EQ(tabs->GetTabName(4), "");
  EXPECT_TRUE(form->hits.empty()) << "building the tabs sends nothing";
  struct Case {
    int32_t asked, selected;
  };
  // The order matters, because each case starts from the tab the last one left. Asking for 0 comes
  // after tab 3 and asking for 99 after tab 2, so the fall back to tab 1 shows as a real change.
  // The last case, -4, starts on tab 1 and stays there.
  for (Case c : {Case{3, 3}, Case{0, 1}, Case{2, 2}, Case{99, 1}, Case{-4, 1}}) {
    form->SelectTab(1, c.asked);
    EXPECT_EQ(form->SelectedTab(1), c.selected) << c.asked;
  }
  // The field string of a tab control is the label of its selected tab, and the cases above ended
  // on tab 1.
  EXPECT_EQ(form->GetFieldString(1), "General");
  tabs->SetTabName(3, "Memo");
  // There is no fourth tab. The call must neither add one nor disturb the other labels, which the
  // next check shows.
  tabs->SetTabName(4, "Nowhere");
  EXPECT_EQ(tabs->NativeControlView()->Items(), (Lines{"General", "Details", "Memo"}));
  EXPECT_EQ(tabs->NativeControlView()->controlSize, 0) << "the template's font is the system's";
  // An empty string means no tabs at all, not one tab with an empty label.
  tabs->ReplaceTabsMenu("");
  EXPECT_EQ(tabs->TabCount(), 0);
  EXPECT_TRUE(tabs->NativeControlView()->Items().empty());
  tabs->ReplaceTabsMenu("X;Y");
  EXPECT_EQ(tabs->NativeControlView()->Items(), (Lines{"X", "Y"}));
  form->Dispose();
}

TEST_F(PanesTest, CommandArrowsStepThroughTheTabsRoundTheEndsAndEachChangeHitsTheForm) {
  TabWatchingForm* form = OpenWatched();
  ASSERT_NE(form, nullptr);
  form->xwindow->Select();
  CTabControl* tabs = Tabs(form);
  CommandArrow(form, false);  // left on the first: the last
  CommandArrow(form, true);   // right on the last: the first
  CommandArrow(form, true);
  EXPECT_EQ(form->hits, (Lines{"hit 1 old 1 now 3", "hit 1 old 3 now 1", "hit 1 old 1 now 2"}));
  EXPECT_EQ(tabs->GetOldValue(), 2) << "afterwards the old value is the current tab";
  form->Dispose();
}

TEST_F(PanesTest, DuringAClickTheFormSeesThePreviousTabAndAfterwardsTheCurrentOne) {
  TabWatchingForm* form = OpenWatched();
  ASSERT_NE(form, nullptr);
  CTabControl* tabs = Tabs(form);
  tabs->NativeControlView()->UserChanged(0, 3);  // the user clicks the third tab
  // The second click shows that the old value moved on to 3 once the first change was handled. Had
  // it stayed at 1, this line would record "old 1 now 2".
  tabs->NativeControlView()->UserChanged(0, 2);
  EXPECT_EQ(form->hits, (Lines{"hit 1 old 1 now 3", "hit 1 old 3 now 2"}));
  EXPECT_EQ(tabs->GetOldValue(), 2);
  form->SelectTab(1, 2);  // no change, no message
  EXPECT_EQ(form->hits.size(), 2u);
  tabs->Disable();
  // The earlier hits are cleared so that an empty list proves the key did nothing. Tab 2 of 3 is
  // selected, so an enabled control would have had a tab to the right to move to.
  form->hits.clear();
  tabs->QuasiHit(int16_t(0), true, kRightArrowChar);
  EXPECT_TRUE(form->hits.empty()) << "a disabled tab control takes no keys";
  form->Dispose();
}

TEST_F(PanesTest, ASliderHasSevenTickMarksAndHoldsTheUsersValuesToThem) {
  TabWatchingForm* form = OpenWatched();
  ASSERT_NE(form, nullptr);
  CSlider* slider = Slider(form);
  ASSERT_NE(slider, nullptr);
  EXPECT_EQ(slider->GetEnclosure(), Tabs(form)) << "the slider lies on the tab control";
  platform::NativeControl* native = slider->NativeControlView();
  EXPECT_EQ(slider->GetMaxValue(), 7);
  EXPECT_EQ(slider->GetMinValue(), 0);
  EXPECT_EQ(native->TickMarks(), 7);
  EXPECT_TRUE(native->OnlyTickValues());
  // The template's rectangle widened: 4 on the left, 2 above and below.
  EXPECT_EQ(slider->width, 224 - 44 + 4);
  EXPECT_EQ(slider->height, 104 - 80 + 4);
  // The marks nearest to 3.4 are 2 x 7/6 = 2.33 and 3 x 7/6 = 3.5, so the value moves up to 3.5.
  native->UserChanged(0, 3.4);
  EXPECT_DOUBLE_EQ(native->Value(), 3.5);  // seven marks from 0 to 7 lie 7/6 apart
  EXPECT_EQ(form->hits, Lines{"hit 2"});
  // The number of tick marks follows the maximum, so changing the maximum also changes the
  // distance between marks.
  slider->SetMaxValue(10);
  EXPECT_EQ(slider->GetMaxValue(), 10);
  EXPECT_EQ(native->TickMarks(), 10);
  slider->SetMaxValue(9);
  // The marks on either side of 4.2 are 3 x 9/8 = 3.375 and 4 x 9/8 = 4.5, and 4.5 is nearer. The
  // native control keeps the fraction, while GetValue gives the whole number 4.
  native->UserChanged(0, 4.2);
  EXPECT_EQ(slider->GetValue(), 4) << "nine marks over 0 to 9 are a step of 9/8 apart";
  EXPECT_DOUBLE_EQ(native->Value(), 4.5);
  struct Case {
    const char* text;
    int32_t value;
  };
  // Text set on a slider ends up as 0 or 1, not as the number it spells. "12" gives 1 and not the
  // maximum of 9, "0.5" gives 1 although its whole part is 0, and text that is no number gives 0.
  for (Case c : {Case{"12", 1}, Case{"0", 0}, Case{"0.5", 1}, Case{"abc", 0}}) {
    form->SetFieldString(2, c.text);
    EXPECT_EQ(slider->GetValue(), c.value) << c.text;
    EXPECT_EQ(form->GetFieldString(2), std::to_string(c.value));
  }
  form->Dispose();
}

TEST_F(PanesTest, ASliderLeftInactiveKeepsItsNativeControlUsable) {
  TabWatchingForm* form = OpenWatched();
  ASSERT_NE(form, nullptr);
  CSlider* slider = Slider(form);
  slider->Deactivate();
  EXPECT_FALSE(slider->active);
  EXPECT_TRUE(slider->NativeControlView()->IsEnabled());
  std::vector<int32_t> dragged;
  // The thumb action is a lambda without captures, so it reaches the local vector through a static
  // pointer. The pointer is assigned in a separate statement because a static's initializer runs
  // only once, and a repeated run would keep the address of an old vector.
  static std::vector<int32_t>* seen;
  seen = &dragged;
  slider->DoThumbDragged(5);  // no thumb action: nothing
  slider->thumbAction = [](CSlider*, int32_t value) { seen->push_back(value); };
  slider->DoThumbDragged(5);
  EXPECT_EQ(dragged, std::vector<int32_t>{5});
  form->Dispose();
}

TEST_F(PanesTest, AListItemShowingAPictureGetsThePictureOfItsNumber) {
  // The last error is cleared first, so the message checked below must come from building this
  // form.
  ClearLastError();
  TabWatchingForm* form = OpenWatched();
  ASSERT_NE(form, nullptr);
  auto* picture = dynamic_cast<CQTPicture*>(form->GetPane(5, kItemList));
  ASSERT_NE(picture, nullptr);
  // The picture in a list's place is the plain kind, not the draggable one used for picture items.
  EXPECT_EQ(dynamic_cast<CDraggablePicture*>(picture), nullptr);
  EXPECT_FALSE(picture->HavePic());
  EXPECT_EQ(GetLastErrorFromLog(), "no image named ICON10001");
  // The items are stored from index 0, so index 4 is item 5.
  EXPECT_FALSE(form->items[4].placeholder);
  form->Dispose();
}

TEST_F(PanesTest, TabsOfASmallFontAreSmallAndADefinitionWithoutLabelsMakesNoTabs) {
  CForm* form = OpenSource(
      "133-small.txt",
      "form 133 name=\"small\" title=\"Small\" rect=0,0,300,200 kind=document placement=0\n"
      "item 1 tabs rect=10,10,290,190 flags=enabled,visible font=10 text=\"One;;Three\"\n"
      "item 2 tabs rect=10,10,20,20 flags=visible\n");
  ASSERT_NE(form, nullptr);
  auto* small = dynamic_cast<CTabControl*>(form->GetPane(1, kItemTabControl));
  // The font size in the template decides the control size: font 10 gives 1 here, while the
  // fixture form's system font gives 0.
  EXPECT_EQ(small->NativeControlView()->controlSize, 1);
  EXPECT_EQ(small->NativeControlView()->Items(), (Lines{"One", "", "Three"})) << "taken verbatim";
  auto* none = dynamic_cast<CTabControl*>(form->GetPane(2, kItemTabControl));
  EXPECT_EQ(none->TabCount(), 0);
  EXPECT_EQ(form->GetFieldString(2), "");
  // With no tabs the arrow key has no first tab to wrap round to, so the value must stay 0 and not
  // become 1.
  none->QuasiHit(int16_t(0), true, kRightArrowChar);  // nothing to choose
  EXPECT_EQ(none->GetValue(), 0);
  form->Dispose();
}

TEST_F(PanesTest, APictureNumberUpToTenThousandNamesAnImageShownCentred) {
  // Both items carry the same list number and differ in bit 2 alone, so that bit must be what
  // decides between a picture and a list.
  const std::string source =
      "form 131 name=\"lists\" title=\"Lists\" rect=0,0,300,200 kind=document placement=0\n"
      "item 1 list rect=10,10,110,110 flags=enabled,visible,bit2 list=-128\n"
      "item 2 list rect=150,10,250,110 flags=enabled,visible list=-128\n";
  ClearLastError();
  CForm* form = OpenSource("131-lists.txt", source);
  ASSERT_NE(form, nullptr);
  auto* picture = dynamic_cast<CQTPicture*>(form->GetPane(1, kItemList));
  ASSERT_NE(picture, nullptr);
  EXPECT_TRUE(picture->centred);
  // The image name is the list number without its minus sign, and without the ICON prefix seen in
  // the fixture form's list item.
  EXPECT_EQ(GetLastErrorFromLog(), "no image named 128");
  // Without bit 2 the item is a list's place.
  EXPECT_EQ(dynamic_cast<CQTPicture*>(form->GetPane(2, kItemList)), nullptr);
  form->Dispose();
}

}  // namespace
}  // namespace qs_test
