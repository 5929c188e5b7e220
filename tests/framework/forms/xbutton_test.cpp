// Buttons, check boxes and radio buttons of forms: sizes and titles as the template asks,
// key equivalents and their display, icon and action titles, small check boxes, radio
// stations, and the form's item operations on the real controls.
#include "framework/forms/xbutton.h"

#include <fontconfig/fontconfig.h>
#include <gtest/gtest.h>

#include <string>

#include "foundation/core/log.h"
#include "framework/controls_fixture.h"
#include "framework/core/machineevent.h"
#include "framework/forms/xcheckbox.h"

namespace qs_test {
namespace xbutton_test {
namespace {

// Fields not set here stay zero. The title and the text are separate strings of the template: a
// button with an empty title can take its words from the text, as the "+ Add" case does.
tTemplate ButtonEntry(int16_t kind, LongRect rect, const std::string& title,
                      const std::string& text = {}, int16_t fontSize = 0) {
  tTemplate entry{};
  entry.kind = kind;
  entry.rect = rect;
  entry.flags = kItemFlagEnabled | kItemFlagVisible;
  entry.fontSize = fontSize;
  StdToP(title, entry.title);
  StdToP(text, entry.text);
  return entry;
}

std::string Rect(const LongRect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Reads the title from the native control, so the tests compare what is shown and not a copy held
// by the framework.
std::string TitleOf(CControl* control) { return control->NativeControlView()->Title(); }

class Buttons : public ControlsTest {
 protected:
  // Opens the shared window on first use. Buttons made without a number all get item 1, which does
  // no harm here because these tests keep the returned pointer and do not look buttons up by
  // number.
  CXOButton* Push(const tTemplate& entry, int16_t item = 1) {
    if (!window) {
      window = NewWindow(400, 300);
      window->Show();
    }
    auto* button = new CXOButton;
    button->IXOButton(window, DirectorOf(window), entry, item);
    return button;
  }
  CWindow* window = nullptr;
};

TEST_F(Buttons, PushButtonsSizeThemselvesFromTheirRectangleAndFont) {
  struct Case {
    const char* what;
    tTemplate entry;
    int16_t sizeClass;
    int16_t kind;
    LongRect frame;  // in the window
    std::string title;
  };
  // Rectangles list top, left, bottom, right. The narrow default button starts 30 wide and 24 high
  // and ends 42 by 26: one further out at the top, left and bottom, and 11 further at the right.
  // The others keep the rectangle they were given.
  const Case cases[] = {
      {"narrow: small", ButtonEntry(kItemButton, {20, 20, 44, 50}, "Go"), 41, 33,
       {20, 20, 44, 50}, "Go"},
      {"narrow default: widened and grown", ButtonEntry(kItemDefaultButton, {20, 20, 44, 50}, "Go"),
       8, 0, {19, 19, 45, 61}, "Go"},
      {"wide and 20 high: small", ButtonEntry(kItemButton, {20, 20, 40, 120}, "Save"), 41, 33,
       {20, 20, 40, 120}, "Save"},
      {"wide and tall: regular", ButtonEntry(kItemButton, {20, 20, 44, 120}, "Save"), 8, 0,
       {20, 20, 44, 120}, "Save"},
      {"text starting '+': small", ButtonEntry(kItemButton, {20, 20, 44, 120}, "", "+ Add"), 41, 33,
       {20, 20, 44, 120}, "+ Add"},
      {"trailing star and blanks dropped", ButtonEntry(kItemButton, {20, 20, 44, 120}, "  Print*"),
       8, 0, {20, 20, 44, 120}, "Print"},
  };
  for (const Case& c : cases) {
    CXOButton* button = Push(c.entry);
    EXPECT_EQ(button->sizeClass, c.sizeClass) << c.what;
    EXPECT_EQ(button->buttonKind, c.kind) << c.what;
    // FrameToWindR changes the rectangle it is given, so it works on a copy and leaves the
    // button's own frame alone.
    LongRect frame = button->frame;
    button->FrameToWindR(frame);
    EXPECT_EQ(Rect(frame), Rect(c.frame)) << c.what;
    EXPECT_EQ(TitleOf(button), c.title) << c.what;
  }
  // The star that is dropped from the title is not lost: it turns on the white background.
  CXOButton* starred = Push(ButtonEntry(kItemButton, {20, 20, 44, 120}, "Print*"));
  EXPECT_TRUE(starred->whiteBackground);
  // Size class 41 reaches the native control as control size 1. This button is 100 wide but 20
  // high, and the height is what makes it small.
  EXPECT_EQ(Push(ButtonEntry(kItemButton, {20, 20, 40, 120}, "Go"))->NativeControlView()->controlSize, 1);
}

TEST_F(Buttons, TitlesKeepTheirCaseAndKeyEquivalentsNeedTheirLetter) {
  CXOButton* button = Push(ButtonEntry(kItemButton, {20, 20, 44, 120}, "Keep"));
  // The key is set first, since the steps below check what a new title does to a key already
  // there: it stays while the title has its letter and goes when the letter is missing.
  button->SetKeyEquivalent('K');
  // The byte in front is the length, 4. A hex escape takes in every hex digit that follows, so the
  // first letter of such a title must not be 0 to 9 or A to F; "\x04Edit" would be read as one
  // wrong character and "dit".
  button->SetTitle(reinterpret_cast<ConstStringPtr>("\x04KEEP"));
  EXPECT_EQ(TitleOf(button), "Keep");  // only the case differs
  EXPECT_EQ(button->TitleKey(), 'K');
  // The button reports the key in upper case, while the native control holds it in lower case.
  EXPECT_EQ(button->NativeControlView()->keyEquivalent, "k");
  button->DisplayKeyEquivs(true, false);
  EXPECT_EQ(TitleOf(button), "Shift+Ctrl+K");
  button->DisplayKeyEquivs(false, false);
  EXPECT_EQ(TitleOf(button), "Keep");

  button->SetTitle(reinterpret_cast<ConstStringPtr>("\x04Hold"));
  EXPECT_EQ(TitleOf(button), "Hold");
  // "Hold" has no K, so both the button's title key and the native key are cleared; otherwise a
  // key press would still work with no letter to show for it.
  EXPECT_EQ(button->TitleKey(), 0);
  EXPECT_EQ(button->NativeControlView()->keyEquivalent, "");
  button->DisplayKeyEquivs(true, false);
  EXPECT_EQ(TitleOf(button), "Hold");  // no key: nothing shown
}

TEST_F(Buttons, TheKeyDisplayNamesDigitsOnFormsThatTakeThem) {
  struct Case {
    char key;
    bool plainDigits;
    const char* shown;
  };
  // The title contains 3, 7 and K, so each key tried finds its character there. Without plain
  // digits 7 shows with its modifiers but 3 leaves the title as it was; with them both show as
  // "key". A lower-case k shows as K.
  const Case cases[] = {
      {'K', false, "Shift+Ctrl+K"}, {'k', true, "Shift+Ctrl+K"}, {'7', true, "7 key"},
      {'7', false, "Shift+Ctrl+7"}, {'3', false, "Button 3 7 K"}, {'3', true, "3 key"},
  };
  for (const Case& c : cases) {
    CXOButton* button = Push(ButtonEntry(kItemButton, {20, 20, 44, 120}, "Button 3 7 K"));
    button->SetKeyEquivalent(c.key);
    button->DisplayKeyEquivs(true, c.plainDigits);
    EXPECT_EQ(TitleOf(button), c.shown) << c.key << c.plainDigits;
    // Each case must bring back the full title, which shows that the key display replaces what is
    // seen and not the stored title.
    button->DisplayKeyEquivs(false, c.plainDigits);
    EXPECT_EQ(TitleOf(button), "Button 3 7 K");
  }
  // A small push button shows no key.
  CXOButton* small = Push(ButtonEntry(kItemButton, {20, 20, 40, 60}, "Kept"));
  small->SetKeyEquivalent('K');
  small->DisplayKeyEquivs(true, false);
  EXPECT_EQ(TitleOf(small), "Kept");
}

TEST_F(Buttons, IconNumbersGiveActionTitlesOrImages) {
  CXOButton* button = Push(ButtonEntry(kItemButton, {20, 20, 44, 120}, "Send"));
  button->SetPushButtonIcon(601, reinterpret_cast<ConstStringPtr>("\x05Whole"));
  // Number 601 brings its own title: neither the template's "Send" nor the "Whole" passed along is
  // shown.
  EXPECT_EQ(TitleOf(button), "Post");
  EXPECT_EQ(button->NativeControlView()->Image(), nullptr);
  button->SetPushButtonIcon(713, reinterpret_cast<ConstStringPtr>("\x05Whole"));
  EXPECT_EQ(TitleOf(button), "Process+Print ➜");
  // Every action title is drawn from glyphs the pinned font has: none shows as a box.
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>("Sans"));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(nullptr, pattern, &result);
  // The set belongs to the matched font pattern and is not a copy. It must not be destroyed here,
  // and the pattern has to live until the loop below is done.
  FcCharSet* glyphs = nullptr;
  ASSERT_TRUE(font && FcPatternGetCharSet(font, FC_CHARSET, 0, &glyphs) == FcResultMatch);
  for (int16_t icon : {601, 602, 603, 611, 612, 613, 701, 703, 711, 713}) {
    button->SetPushButtonIcon(icon, reinterpret_cast<ConstStringPtr>("\x05Whole"));
    const std::string title = TitleOf(button);
    const auto* at = reinterpret_cast<const FcChar8*>(title.data());
    int left = int(title.size());
    // Walks the title one UTF-8 character at a time, by the bytes each one used. "Process+Print ➜"
    // is 17 bytes but 15 characters, the arrow taking three.
    while (left > 0) {
      FcChar32 character = 0;
      const int used = FcUtf8ToUcs4(at, &character, left);
      // Bad UTF-8 gives zero or less. Stopping here keeps the loop from standing still or running
      // backwards.
      ASSERT_GT(used, 0) << title;
      EXPECT_TRUE(FcCharSetHasChar(glyphs, character)) << icon << " \"" << title << "\" U+" << std::hex << character;
      at += used;
      left -= used;
    }
  }
  FcPatternDestroy(font);
  FcPatternDestroy(pattern);
  // Number 42 gives neither an action title nor an image name, so the title passed in is shown and
  // nothing is looked up.
  button->SetPushButtonIcon(42, reinterpret_cast<ConstStringPtr>("\x05Whole"));
  EXPECT_EQ(TitleOf(button), "Whole");
  EXPECT_TRUE(button->imageName.empty());
  EXPECT_EQ(button->NativeControlView()->Image(), nullptr);
  // A numbered image this program does not have: the title shows, and the lack is logged.
  button->SetPushButtonIcon(650, reinterpret_cast<ConstStringPtr>("\x04Post"));
  EXPECT_EQ(TitleOf(button), "Post");
  // The name stays set although no such image was found, so an empty Image(), not an empty name,
  // is the sign that the title is being shown.
  EXPECT_EQ(button->imageName, "650");
  EXPECT_FALSE(button->imageScaled);
  EXPECT_EQ(button->NativeControlView()->Image(), nullptr);
  EXPECT_EQ(GetLastErrorFromLog(), "no image named 650 for a button");
}

TEST_F(Buttons, TheFormsButtonsPressAndShowTheirKeys) {
  RecordingForm* form = OpenControls();
  ASSERT_TRUE(form);
  auto* keep = Item<CXOButton>(form, 3);
  ASSERT_TRUE(keep);
  EXPECT_EQ(keep->KeyEquivalent(), 'K');
  // Command-Shift-K presses it.
  platform::NativeWindow* native = form->xwindow->nativeWindow;
  native->SendEvent(platform::MakeKeyEvent(platform::kKeyDown, 40, "K",
                                           platform::kCommandKeyFlag | platform::kShiftKeyFlag));
  EXPECT_EQ(form->hits, std::vector<int16_t>{3});
  // Holding the modifiers a second shows the keys, letting go brings the titles back.
  form->xwindow->Select();
  // The first call with the modifiers down starts the wait and the second, 61 ticks later, finds
  // it over. With 60 ticks to the second, 61 is just past the limit.
  CForm::FormButtonIdle(true);
  AdvanceTicks(61);
  CForm::FormButtonIdle(true);
  // The expected letter is read from the check box itself, so the test does not depend on which
  // key the form gave it.
  EXPECT_EQ(TitleOf(Item<CXCheckBox>(form, 10)), "Shift+Ctrl+" + std::string(1, Item<CXCheckBox>(form, 10)->KeyEquivalent()));
  CForm::FormButtonIdle(false);
  EXPECT_EQ(TitleOf(Item<CXCheckBox>(form, 10)), "Round up");
  form->Dispose();
}

TEST_F(Buttons, CheckBoxTitlesLoseTheirMarks) {
  struct Case {
    const char* title;
    const char* shown;
    int16_t kind;
    int32_t widthGrowth;
  };
  // The rectangle is 100 wide, so the closing '-' gives a small box of 112, while '*' and '`' are
  // removed without changing kind or width.
  const Case cases[] = {
      {"Round", "Round", kCheckBoxKind, 0},
      {"Round*", "Round", kCheckBoxKind, 0},
      {"Round`", "Round", kCheckBoxKind, 0},
      {"Small-", "Small", kSmallCheckBoxKind, 12},
  };
  // This local window hides the fixture's member of the same name. Push is not used in this test,
  // so the member stays null.
  CWindow* window = NewWindow(300, 200);
  for (const Case& c : cases) {
    auto* box = new CXCheckBox;
    box->IXCheckBox(window, DirectorOf(window), ButtonEntry(kItemCheckBox, {20, 20, 36, 120}, c.title), 1);
    EXPECT_EQ(TitleOf(box), c.shown);
    EXPECT_EQ(box->buttonKind, c.kind);
    EXPECT_EQ(box->width, 100 + c.widthGrowth) << c.title;
    // A small check box has native control size 2, where a small push button has 1.
    EXPECT_EQ(box->NativeControlView()->controlSize, c.kind == kSmallCheckBoxKind ? 2 : 0);
  }
}

TEST_F(Buttons, ACheckBoxTakesFieldStringsAndClicks) {
  RecordingForm* form = OpenControls();
  ASSERT_TRUE(form);
  auto* box = Item<CXCheckBox>(form, 10);
  // "12" checks the box but reads back as "1": the box keeps on or off, not the string. Setting it
  // this way sends the form no hit, as the list after the click below shows by holding a single
  // 10.
  form->SetFieldString(10, "12");
  EXPECT_TRUE(form->IsSet(10));
  EXPECT_EQ(form->GetFieldString(10), "1");
  form->SetFieldString(10, "0");
  EXPECT_FALSE(box->IsChecked());
  box->NativeControlView()->Click();  // the user
  EXPECT_TRUE(box->IsChecked());
  EXPECT_EQ(form->hits, std::vector<int16_t>{10});
  form->HitButton(10, true, true);  // its key
  EXPECT_FALSE(box->IsChecked());
  EXPECT_EQ(form->hits, (std::vector<int16_t>{10, 10}));
  // The key of a disabled item must do nothing, so the hit count stays at 2.
  form->DisableItem(10);
  form->HitButton(10, true, true);
  EXPECT_EQ(form->hits.size(), 2u);
  form->Dispose();
}

TEST_F(Buttons, RadioGroupsKeepOneStationEach) {
  RecordingForm* form = OpenControls();
  ASSERT_TRUE(form);
  auto state = [&](int16_t item) { return Item<CXRadioButton>(form, item)->GetValue(); };
  struct Step {
    const char* what;
    int16_t click;  // 0: none
    int16_t station1, station2;
    std::vector<int16_t> hits;
  };
  // The steps run in order on one form, each starting from the state the last one left, and the
  // hits add up from step to step. The buttons are 5, 6 and 7 in group 1, and 17 and 18 in group
  // 2.
  const Step steps[] = {
      {"the first of each group starts on", 0, 5, 17, {}},
      {"another button turns the first off", 6, 6, 17, {6}},
      {"the same again sends again and stays on", 6, 6, 17, {6, 6}},
      {"the other group keeps its own", 18, 6, 18, {6, 6, 18}},
  };
  for (const Step& step : steps) {
    if (step.click) Item<CXRadioButton>(form, step.click)->NativeControlView()->Click();
    EXPECT_EQ(form->GetStation(1), step.station1) << step.what;
    EXPECT_EQ(form->GetStation(2), step.station2) << step.what;
    // Checks every button of the group and not just the station, so a second button left on would
    // be caught: with station 6, buttons 5, 6 and 7 must read 0, 1 and 0.
    for (int16_t item : {5, 6, 7}) EXPECT_EQ(state(item), item == step.station1) << step.what << item;
    for (int16_t item : {17, 18}) EXPECT_EQ(state(item), item == step.station2) << step.what << item;
    EXPECT_EQ(form->hits, step.hits) << step.what;
  }
  // The old station was off and the new one on before the form heard of the click.
  EXPECT_EQ(form->firstGroupAtHit[0], "6+6");
  // The group sits between its buttons and the form, and its buttons in their frame.
  auto* cash = Item<CXRadioButton>(form, 5);
  // Buttons of one group share one group object and the two groups have different ones; this is
  // what lets a click in one leave the other alone.
  EXPECT_EQ(cash->group, Item<CXRadioButton>(form, 7)->group);
  EXPECT_NE(cash->group, Item<CXRadioButton>(form, 17)->group);
  EXPECT_EQ(cash->GetSupervisor(), cash->group);
  EXPECT_EQ(cash->group->GetStation(), Item<CXRadioButton>(form, 6));
  EXPECT_EQ(cash->GetEnclosure(), form->GetPane(4, 0));
  // Setting the station from code has to turn the old button off just as a click does, so 6 is
  // checked afterwards.
  form->SetRadio(7);
  EXPECT_EQ(cash->group->GetStation(), Item<CXRadioButton>(form, 7));
  EXPECT_EQ(state(6), 0);
  form->Dispose();
}

}  // namespace
}  // namespace xbutton_test
}  // namespace qs_test

namespace qs_test {
namespace xbutton_test {
namespace {

// Ten radio groups of two buttons each: every group is alike, the ninth and tenth too.
TEST_F(ControlsTest, EveryRadioGroupIsItsOwnSetHoweverMany) {
  std::string source =
      "form 131 name=\"groups\" title=\"Groups\" rect=0,0,300,260 kind=document placement=0\n";
  for (int group = 1; group <= 10; ++group)
    for (int n = 0; n < 2; ++n) {
      // Items are numbered across the groups, two to a group: group 9 has 17 and 18, group 10 has
      // 19 and 20. Rows are 24 apart, so group 10 starts at 4 + 9 * 24 = 220 and ends at 240,
      // inside the form's 260.
      int item = (group - 1) * 2 + n + 1, top = 4 + (group - 1) * 24;
      // The source text lists a rectangle as left, top, right, bottom, unlike a LongRect literal.
      // Item 18 comes out as 150,196,280,216.
      source += "item " + std::to_string(item) + " radio rect=" + std::to_string(10 + n * 140) + "," +
                std::to_string(top) + "," + std::to_string(140 + n * 140) + "," +
                std::to_string(top + 20) + " flags=enabled,visible title=\"G" +
                std::to_string(group) + (n ? "b" : "a") + "\" group=" + std::to_string(group) + "\n";
    }
  CompiledForm compiled;
  FormSourceError error;
  ASSERT_TRUE(CompileFormSource("131-groups.txt", source, &compiled, &error)) << error.Text();
  // The table points into the compiled bytes and copies nothing, so both must stay in scope while
  // forms are opened from it. No count goes with it; the row of zeros marks its end.
  const BuiltInFormTemplate table[] = {
      {compiled.number, compiled.bytes.data(), compiled.bytes.size(), "131-groups.txt"},
      {0, nullptr, 0, nullptr}};
  // Must be set before Open, which looks form 131 up through this pointer.
  gFormTemplateTable = table;
  auto* form = Open<RecordingForm>(131);
  ASSERT_TRUE(form);
  for (int16_t item : {18, 20}) Item<CXRadioButton>(form, item)->NativeControlView()->Click();
  EXPECT_EQ(form->GetStation(9), 18);
  EXPECT_EQ(form->GetStation(10), 20);
  for (int16_t item = 1; item <= 20; ++item) {
    // Groups 1 to 8 were not clicked and keep their first button, the odd items up to 15. In
    // groups 9 and 10 the second was clicked, so 18 and 20 are on and 17 and 19 off.
    bool on = item == 18 || item == 20 || (item % 2 == 1 && item < 17);
    EXPECT_EQ(form->IsSet(item), on) << item;
  }
  // The native controls must be in different sets as well, or the click on 20 would have turned 18
  // off.
  EXPECT_NE(Item<CXRadioButton>(form, 17)->NativeControlView()->radioSet,
            Item<CXRadioButton>(form, 19)->NativeControlView()->radioSet);
  EXPECT_EQ(form->hits, (std::vector<int16_t>{18, 20}));
  form->Dispose();
}

}  // namespace
}  // namespace xbutton_test
}  // namespace qs_test
