// Item access by kind: texts, numbers, button titles, boxes, popups and tabs through the
// form, and the wrong kinds that are the program's own fault or that scripts may pass.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "framework/form_fixture.h"
#include "framework/views/panorama.h"
#include "support/fail_capture.h"
#include "support/pstr.h"

namespace qs_test {
namespace {

// Form 100 has one item of every kind: 1-3 buttons, 4 check box, 5 and 6 radio buttons,
// 7 popup, 8 static text, 9 edit text, 10 border, 11 line, 12 list, 13 picture, 14 web
// view, 15 slider, 16 tabs.
class FormAccess : public FormTest {
 protected:
  // The base set-up runs first so that nothing it sets can undo the table and popup maker chosen
  // here. Both must be in place before Open, which builds item 7 through the maker. If the form
  // does not open, the fatal assertion keeps the test body from running.
  void SetUp() override {
    FormTest::SetUp();
    gFormTemplateTable = kFixtureFormTemplates;
    gFormItemMakers[kItemPopup] = MakeTestPopup;
    form = Open(100);
    ASSERT_TRUE(form);
  }
  // Runs even when SetUp failed, hence the null check. The form goes before the base class takes
  // down the environment it lives in.
  void TearDown() override {
    if (form) form->Dispose();
    FormTest::TearDown();
  }
  // A Str255 holds its length in byte 0 and its characters from byte 1, with no terminating zero,
  // so the string is built from that count. max limits the characters, not counting the length
  // byte.
  std::string Text(int16_t item, uint8_t max = 255) {
    Str255 text;
    form->GetTextString(item, text, max);
    return std::string(reinterpret_cast<const char*>(text) + 1, text[0]);
  }
  TestPopup* Popup() { return dynamic_cast<TestPopup*>(form->GetPopup(7)); }
  // TearDown disposes whatever this points to, so a test that closes the form early must store its
  // replacement here.
  CForm* form = nullptr;
};

TEST_F(FormAccess, TextsOfButtonsTextsAndBordersAndTheirNumbers) {
  form->SetTextString(3, P("Save"));
  EXPECT_EQ(Text(3), "Save");
  form->SetTextStringF(8, "%d of %s", 3, "12");
  EXPECT_EQ(Text(8), "3 of 12");
  // With room for 4 characters, "3 of 12" comes back as "3 of".
  EXPECT_EQ(Text(8, 4), "3 of");
  // A text takes any length; a title is cut to 255 bytes, never inside a character.
  std::string longText = std::string(254, 'x') + "é and more";
  // The text is 254 + 2 + 9 = 265 bytes in UTF-8, more than a length byte can count, so it is read
  // back through GetFieldString and not through Text.
  form->SetTextCString(9, longText.c_str());
  EXPECT_EQ(form->TextLength(9), longText.size());
  EXPECT_EQ(form->GetFieldString(9), longText);
  // The é takes bytes 255 and 256. A plain cut at 255 would keep half of it, so the title ends at
  // 254.
  form->SetTextCString(1, longText.c_str());
  EXPECT_EQ(Text(1), std::string(254, 'x'));
  form->SetTextCString(10, "Totals");  // the border's title
  // The border is a control too, and giving it a title must leave its value at 0.
  EXPECT_EQ(dynamic_cast<CControl*>(form->GetPane(10, 0))->GetValue(), 0);

  // Numbers are kept as the item's text: -42 is stored as "-42" and parsed again by GetLong.
  form->SetLong(9, -42);
  EXPECT_EQ(form->GetFieldString(9), "-42");
  EXPECT_EQ(form->GetLong(9), -42);
  form->SetFloat(8, 2.5);
  EXPECT_DOUBLE_EQ(form->GetFloat(8), 2.5);
  // The day number must survive the trip through the field; how the date is written there is left
  // open.
  form->SetDate(9, 45000);
  EXPECT_EQ(form->GetDate(9), 45000);

  // Only a title that differs other than in case is replaced.
  form->SetTextString(2, P("Cancel"));
  form->ForceButtonName(2, P("CANCEL"));
  EXPECT_EQ(Text(2), "Cancel");
  form->ForceButtonName(2, P("Close"));
  EXPECT_EQ(Text(2), "Close");
}

// A fatal failure reaches the test as a FailCalled exception whose what() is the message. An empty
// expected message means that the call fails without a text, while "bad kind" and "bad item #"
// name the check that stopped it.
TEST_F(FormAccess, WrongKindsForAParticularControlAreFatal) {
  struct Case {
    const char* what;
    std::function<void(CForm*)> call;
    const char* message;
  };
  // The GetTextString cases capture this buffer by reference, so it has to outlive the list of
  // cases.
  Str255 out;
  const std::vector<Case> cases = {
      {"GetTextString of a border", [&](CForm* f) { f->GetTextString(10, out, 255); }, ""},
      {"TextLength of a check box", [](CForm* f) { f->TextLength(4); }, ""},
      {"GetLong of a button", [](CForm* f) { f->GetLong(1); }, ""},
      {"SetDate of a popup", [](CForm* f) { f->SetDate(7, 1); }, ""},
      {"ForceButtonName of a text", [](CForm* f) { f->ForceButtonName(8, P("A")); }, ""},
      {"IsSet of a button", [](CForm* f) { f->IsSet(3); }, "bad kind"},
      {"SelectedMenuItem of a text", [](CForm* f) { f->SelectedMenuItem(8); }, "bad kind"},
      {"SelectMenuItemStr of a list", [](CForm* f) { f->SelectMenuItemStr(12, "A"); }, "bad kind"},
      {"EditText of a static text", [](CForm* f) { f->EditText(8); }, "bad kind"},
      {"GetTextString of item 17", [&](CForm* f) { f->GetTextString(17, out, 255); }, "bad item #"},
  };
  for (const Case& c : cases) {
    try {
      c.call(form);
      // Reached when the call returns normally. The failure is recorded and the loop goes on, so
      // one missing check does not hide the others.
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const FailCalled& failure) {
      EXPECT_STREQ(failure.what(), c.message) << c.what;
    }
  }
  // Setting a text a kind cannot show is logged with the item and its kind first.
  static std::vector<std::string> errors;
  // The vector is static so that a hook without captures can reach it, and therefore keeps its
  // contents if the test is repeated in one process.
  errors.clear();
  gErrorHook = [](const char* message) { errors.push_back(message); };
  for (int16_t item : {11, 7, 16}) {
    try {
      form->SetTextCString(item, "x");
      ADD_FAILURE() << item << ": no failure";
    } catch (const FailCalled& failure) {
      EXPECT_STREQ(failure.what(), "") << item;
    }
  }
  gErrorHook = nullptr;
  // One entry per item, in call order, shows that each call logs once before it fails. The number
  // after the equals sign is the kind, which need not match the item: item 11 has kind 10.
  EXPECT_EQ(errors, (std::vector<std::string>{"type of object 11 = 10", "type of object 7 = 6",
                                              "type of object 16 = 16"}));
}

// Scripts may name any item, so SetFieldString has to pass over kinds it cannot set, where
// SetTextCString would fail fatally on some of them, such as the line, item 11.
TEST_F(FormAccess, ScriptOperationsSetBoxesSlidersAndPopupsAndIgnoreOtherKinds) {
  struct Case {
    int16_t item;
    const char* text;
    std::string field;  // GetFieldString afterwards
  };
  // The cases share one form and run in order. "Euro" comes before "Yen" so that reading "Dollar"
  // afterwards proves a fallback from an unknown name, not a popup left alone. For the check box
  // and the slider a nonzero number reads back as 1, so 12 and -3 give the same result.
  const std::vector<Case> cases = {
      {4, "12", "1"},  {4, "0", "0"},   {15, "12", "1"}, {15, "0", "0"},
      {15, "-3", "1"}, {7, "Euro", "Euro"}, {7, "Yen", "Dollar"}, {7, "", "Dollar"},
      {8, "Shown", "Shown"},
  };
  for (const Case& c : cases) {
    form->SetFieldString(c.item, c.text);
    EXPECT_EQ(form->GetFieldString(c.item), c.field) << c.item << " " << c.text;
  }
  // An edit field takes the text cut to its limit.
  Field(form, 9)->limit = 4;
  form->SetFieldString(9, "123456");
  EXPECT_EQ(form->GetFieldString(9), "1234");
  // Radio buttons, borders, lines, lists, pictures and web views take nothing.
  for (int16_t item : {5, 10, 11, 12, 13, 14}) {
    // The kinds read back differently, so the value is compared with what it was before and not
    // with a constant.
    std::string before = form->GetFieldString(item);
    form->SetFieldString(item, "1");
    EXPECT_EQ(form->GetFieldString(item), before) << item;
  }

  form->SetCheck(4, true);
  EXPECT_TRUE(form->IsSet(4));
  form->SetCheck(5, false);  // clearing a radio button does nothing
  form->SetRadio(5);
  EXPECT_TRUE(form->IsSet(5));
  // Now the button is on, so this call shows that clearing is really ignored; the earlier one
  // could not tell.
  form->SetCheck(5, false);
  EXPECT_TRUE(form->IsSet(5));
  form->SetCheck(3, true);  // a button: nothing
  form->SetRadio(4);        // a check box: nothing
  EXPECT_EQ(form->GetFieldString(3), "0");
  // Still on from the SetCheck above: SetRadio neither clears a check box nor treats it as part of
  // a group.
  EXPECT_TRUE(form->IsSet(4));
}

TEST_F(FormAccess, PopupSelectionAndTabs) {
  // Menu items count from 1, and a request for item 0 ends up on item 1.
  form->SelectMenuItem(7, 0);
  EXPECT_EQ(form->SelectedMenuItem(7), 1);
  form->SelectMenuItemStr(7, "Pound (GBP)");
  EXPECT_EQ(form->SelectedMenuItem(7), 3);
  EXPECT_EQ(form->SelectedMenuItemStr(7), "Pound (GBP)");
  // The text is cut where the given mark begins, so " (" turns "Pound (GBP)" into "Pound". A mark
  // that does not occur leaves the whole text.
  EXPECT_EQ(form->SelectedMenuItemStrTruncated(7, " ("), "Pound");
  EXPECT_EQ(form->SelectedMenuItemStrTruncated(7, "#"), "Pound (GBP)");
  // The popup stands on Pound here, so the unknown name visibly changes the selection to Dollar.
  form->SelectMenuItemStr(7, "Yen");
  EXPECT_EQ(form->SelectedMenuItemStr(7), "Dollar");

  form->SelectTab(16, 2);
  EXPECT_EQ(form->SelectedTab(16), 2);
}

TEST_F(FormAccess, ABandOfSpaceMovesGrowsOrHoldsEachPaneAndComesOutAgain) {
  // Form 110: fields at 20 and 50, the check box about 80, buttons at 120.
  form->Dispose();
  gFormTemplateTable = ControllerFormTemplates();
  // Stored in the fixture's member, so TearDown disposes this form in place of the one closed
  // above.
  form = Open(110);
  ASSERT_TRUE(form);
  CPane* first = form->GetPane(1, 0);
  CPane* box = form->GetPane(3, 0);
  CPane* ok = form->GetPane(4, 0);
  CPane* cancel = form->GetPane(5, 0);
  // The sizing is changed on the open form, so InsertSpace must read it at the time of the call.
  ok->vSizing = 3;     // held at the bottom
  cancel->vSizing = 5;  // stretches
  const int16_t boxHeight = box->height;
  // The order is top, left, bottom, right: a band 10 high, from 90 to 100.
  const LongRect band{90, 0, 100, 320};
  form->InsertSpace(band);
  EXPECT_EQ(first->vLocation, 20);  // above the band: untouched
  EXPECT_EQ(first->height, 20);
  EXPECT_EQ(box->height, boxHeight + 10);  // reaches into it: grows
  EXPECT_EQ(ok->vLocation, 120);  // held
  EXPECT_EQ(cancel->vLocation, 130);  // moves, its bottom kept
  // Top 120 and height 20 put the bottom at 140. With the top moved to 130, a height of 10 keeps
  // it there.
  EXPECT_EQ(cancel->height, 10);
  // Removing the same band must be the exact inverse, or forms that open and close a band would
  // drift.
  form->RemoveSpace(band);
  EXPECT_EQ(box->height, boxHeight);
  EXPECT_EQ(cancel->vLocation, 120);
  EXPECT_EQ(cancel->height, 20);
  EXPECT_EQ(ok->vLocation, 120);
}

TEST_F(FormAccess, OverlayAndExcludedPanesStayWhenABandOpens) {
  CPane* box = form->GetPane(4, 0);
  CPane* open = form->GetPane(3, 0);
  CPane* popup = form->GetPane(7, 0);
  box->overlayItem = 1;
  open->excludedFromSpace = 1;
  const int32_t boxTop = box->vLocation, openTop = open->vLocation, popupTop = popup->vLocation;
  // The band is 30 high but has no width, and the popup still moves by 30: the vertical extent
  // alone decides.
  form->InsertSpace(LongRect{0, 0, 30, 0});
  EXPECT_EQ(box->vLocation, boxTop);
  EXPECT_EQ(open->vLocation, openTop);
  EXPECT_EQ(popup->vLocation, popupTop + 30);
}

// The toolbar and the lists' panes come from the lists' subsystem through the form hooks.
struct MadeToolbar {
  int16_t width = 0, height = 0;
  // Starts at a value the form does not pass, so a recorded 0 proves that the hook ran.
  int32_t top = -1;
};
// Global because the hook is a lambda without captures and has nowhere else to leave its
// arguments.
MadeToolbar gMadeToolbar;

TEST_F(FormAccess, TheToolbarBandOpensAboveEveryItem) {
  CPane* popup = form->GetPane(7, 0);
  const int32_t popupTop = popup->vLocation;
  form->InsertToolbar();  // no lists installed: nothing happens
  EXPECT_EQ(form->toolbar, nullptr);
  EXPECT_EQ(popup->vLocation, popupTop);

  gMadeToolbar = {};
  // Stands in for the lists' subsystem: it notes the size and position asked for and returns a
  // plain pane, which the form then keeps as its toolbar.
  gFormHooks.makeToolbar = [](CForm* f, int16_t width, int16_t height, int32_t top) -> CPane* {
    gMadeToolbar = {width, height, top};
    auto* bar = new CPane;
    bar->IPane(f->window, f, width, height, 0, top, 1, 0);
    return bar;
  };
  form->InsertToolbar();
  LongRect interior;
  form->window->GetInterior(interior);
  EXPECT_EQ(gMadeToolbar.width, interior.right - interior.left);
  EXPECT_EQ(gMadeToolbar.height, 54);
  EXPECT_EQ(gMadeToolbar.top, 0);
  ASSERT_NE(form->toolbar, nullptr);
  // The items move by 55, one more than the toolbar's height of 54.
  EXPECT_EQ(popup->vLocation, popupTop + 55);
  // A later band leaves the toolbar where it is.
  form->InsertSpace(LongRect{0, 0, 10, 0});
  // The new band starts at the toolbar's own top, so without special treatment the toolbar would
  // move down with the items. The popup's total is 55 + 10 = 65.
  EXPECT_EQ(form->toolbar->vLocation, 0);
  EXPECT_EQ(popup->vLocation, popupTop + 65);
}

TEST_F(FormAccess, ListPanesComeFromTheListsAndScriptFormsGetTheCustomOne) {
  EXPECT_EQ(form->MakeListPane(12, 0), nullptr);  // no lists installed
  static std::vector<bool> custom;
  custom.clear();
  gFormHooks.makeListPane = [](CForm*, int16_t, bool isCustom) -> CPane* {
    custom.push_back(isCustom);
    return nullptr;
  };
  form->MakeListPane(12, 0);
  form->MakeListPane(12, 512);
  // A form number of -1 asks for the custom pane even when the second argument is 0.
  form->formNumber = -1;
  form->MakeListPane(12, 0);
  form->formNumber = 100;
  // The call made before the hook was installed is not recorded, which leaves three: plain, custom
  // through 512, and custom through the form number.
  EXPECT_EQ(custom, (std::vector<bool>{false, true, true}));
  EXPECT_EQ(GetUIScale(), 1.0f);
  EXPECT_EQ(form->scale, 1.0f);
}

TEST_F(FormAccess, AListPlaceholderBecomesABorderedScrollPane) {
  CPane* holder = form->GetPane(12, 0);
  // The placeholder's geometry is read first, because GetScrollPane replaces that pane and the
  // form drops its pointer to it.
  const int32_t h = holder->hLocation, v = holder->vLocation;
  const int16_t width = holder->width, height = holder->height;
  CView* enclosure = holder->enclosure;
  form->plainDigitKeys = 1;
  CScrollPane* scroll = form->GetScrollPane(12);
  ASSERT_TRUE(scroll);
  auto* border = dynamic_cast<CBorder*>(scroll->enclosure);
  ASSERT_TRUE(border);
  EXPECT_EQ(border->enclosure, enclosure);
  EXPECT_EQ(border->hLocation, h);
  EXPECT_EQ(border->vLocation, v);
  EXPECT_EQ(border->width, width);
  // The border takes over the placeholder's full width, and the scroll pane loses the thickness on
  // both sides.
  EXPECT_EQ(scroll->width, width - 2 * border->thickness);
  EXPECT_EQ(scroll->height, height - 2 * border->thickness);
  EXPECT_EQ(scroll->vSizing, 5);
  // The array counts from 0, so item 12 is entry 11.
  EXPECT_EQ(form->items[11].pane, nullptr);
  EXPECT_EQ(form->plainDigitKeys, 0);
  EXPECT_FALSE(form->OwnsList(scroll));
  // Making the scroll pane does not yet make it one of the form's lists; installing it under the
  // item number does.
  form->InstallNewListPane(12, scroll);
  EXPECT_TRUE(form->OwnsList(scroll));
  EXPECT_FALSE(form->OwnsList(form->GetPane(13, 0)));  // the picture
  EXPECT_FALSE(form->OwnsList(nullptr));
}

TEST_F(FormAccess, WideningTheWindowLeavesEveryItemInPlace) {
  // The cancel button follows the right edge, the list stretches.
  CPane* cancel = form->GetPane(2, 0)->PaneToResize();
  CPane* list = form->GetPane(12, 0)->PaneToResize();
  const int32_t cancelH = cancel->hLocation;
  const int16_t listWidth = list->width;
  LongRect before;
  form->window->GetInterior(before);
  // The argument is the new interior width, not the increase. An ordinary resize by 100 would
  // carry the cancel button along and stretch the list, and ExpandWindow must prevent both.
  form->ExpandWindow(before.right - before.left + 100);
  LongRect after;
  form->window->GetInterior(after);
  EXPECT_EQ(after.right - after.left, before.right - before.left + 100);
  EXPECT_EQ(after.bottom - after.top, before.bottom - before.top);
  EXPECT_EQ(cancel->hLocation, cancelH);
  EXPECT_EQ(list->width, listWidth);
}

// Form 116: radio buttons 1, 3, 5 in group 1 and 2, 4 in group 2, check box 6, button 7.
using FormRadioGroups = FormTest;

// The steps run in order on one form, and each starts from the state the one before left, so a
// step cannot be moved or dropped without changing those after it.
TEST_F(FormRadioGroups, EachGroupKeepsOneStation) {
  CForm* form = Open(116);
  ASSERT_TRUE(form);
  enum Action { kStart, kSetRadio, kSetCheckOn, kSetCheckOff, kClick };
  struct Step {
    const char* what;
    Action action;
    int16_t item;
    int16_t station1, station2;
    const char* on;  // the values of items 1 to 5
  };
  // In the last column character n is item n. Stations 5 and 2 therefore read "01001": items 2 and
  // 5 on, the rest off.
  const Step steps[] = {
      {"the first button of each group starts on", kStart, 0, 1, 2, "11000"},
      {"SetRadio moves the station", kSetRadio, 5, 5, 2, "01001"},
      {"the station again stays on", kSetRadio, 5, 5, 2, "01001"},
      {"the other group keeps its own", kSetRadio, 4, 5, 4, "00011"},
      {"SetCheck on selects", kSetCheckOn, 3, 3, 4, "00110"},
      {"SetCheck off does nothing", kSetCheckOff, 3, 3, 4, "00110"},
      {"a click makes the button the station", kClick, 1, 1, 4, "10010"},
      {"a check box is no radio button", kSetRadio, 6, 1, 4, "10010"},
  };
  for (const Step& step : steps) {
    switch (step.action) {
      case kStart:
        // No action: this checks the state that opening the form leaves.
        break;
      case kSetRadio:
        form->SetRadio(step.item);
        break;
      case kSetCheckOn:
      case kSetCheckOff:
        form->SetCheck(step.item, step.action == kSetCheckOn);
        break;
      case kClick:
        // A click is imitated by sending the form the command a button would send, with the item
        // number in the low bits.
        form->DoCommand(kItemMessage | step.item);
        break;
    }
    EXPECT_EQ(form->GetStation(1), step.station1) << step.what;
    EXPECT_EQ(form->GetStation(2), step.station2) << step.what;
    std::string on;
    for (int16_t item = 1; item <= 5; ++item) on += form->IsSet(item) ? '1' : '0';
    EXPECT_EQ(on, step.on) << step.what;
  }
  form->Dispose();
}

TEST_F(FormRadioGroups, NoSuchGroupIsFatal) {
  CForm* form = Open(116);
  ASSERT_TRUE(form);
  // The form must remain usable after the failure, which the next line checks with a group that
  // exists.
  EXPECT_THROW(form->GetStation(3), FailCalled);
  EXPECT_EQ(form->GetStation(1), 1);
  form->Dispose();
}

// Form 112's content is 220 x 100.
TEST_F(FormRadioGroups, ExpandingToAHeader) {
  struct Case {
    int16_t width, height;
    bool addWidth, addHeight;
    int32_t wantWidth, wantHeight;
  };
  // An added dimension is summed and the other takes the larger value. For 100 x 50 with width
  // added, the result is 220 + 100 = 320 wide and max(100, 50) = 100 high.
  const Case cases[] = {
      {100, 50, false, false, 220, 100},   // smaller: as it was
      {300, 80, false, false, 300, 100},   // each dimension at least the header's
      {300, 180, false, false, 300, 180},
      {100, 50, true, false, 320, 100},    // added width only
      {100, 50, false, true, 220, 150},
      {100, 50, true, true, 320, 150},
  };
  for (const Case& c : cases) {
    // A new form for each case, since an expanded window would change the starting size of the
    // next.
    CForm* form = Open(112);
    ASSERT_TRUE(form);
    tForm header = {};
    // The order is top, left, bottom, right. The origin is not zero, so code that took the right
    // edge for the width would show: a width of 300 has its right edge at 320. The casts are
    // needed because the sums are int and braces do not allow narrowing.
    header.rect = {10, 20, int16_t(10 + c.height), int16_t(20 + c.width)};
    form->ExpandWindow(header, c.addWidth, c.addHeight);
    LongRect interior;
    form->window->GetInterior(interior);
    EXPECT_EQ(interior.right - interior.left, c.wantWidth) << c.width << " x " << c.height;
    EXPECT_EQ(interior.bottom - interior.top, c.wantHeight) << c.width << " x " << c.height;
    form->Dispose();
  }
}

}  // namespace
}  // namespace qs_test
