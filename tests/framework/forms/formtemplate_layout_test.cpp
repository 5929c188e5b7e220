// The layout check: every compiled-in template and every fixture form passes it on its
// template rectangles, and each rule finds what it is for and allows what it must.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"

// Declared by hand at global scope. Inside the unnamed namespace below, the name would stand for a
// different table that nothing defines.
extern const BuiltInFormTemplate kFixtureFormTemplates[];

namespace {

// Ends each fault with a newline, so a sound layout gives exactly the empty string, and a failed
// comparison prints every fault at once.
std::string Joined(const std::vector<std::string>& faults) {
  std::string text;
  for (const std::string& fault : faults) text += fault + "\n";
  return text;
}

// Goes through the table up to the entry numbered 0 and checks the rectangles as the templates
// hold them, with no window or control made. A template that cannot be read ends the walk, as the
// ASSERT returns from here.
void ExpectSoundTemplates(const BuiltInFormTemplate* table) {
  for (const BuiltInFormTemplate* entry = table; entry->number != 0; ++entry) {
    SCOPED_TRACE(entry->source);
    FormTemplate form{};
    ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &form)) << GetLastErrorFromLog();
    EXPECT_EQ(Joined(CheckFormLayout(TemplateLayout(form))), "");
  }
}

TEST(FormLayoutCheck, EveryCompiledInTemplateIsSound) {
  ExpectSoundTemplates(kBuiltInFormTemplates);
}

TEST(FormLayoutCheck, EveryFixtureFormIsSound) {
  ExpectSoundTemplates(kFixtureFormTemplates);
}

TEST(FormLayoutCheck, TemplateLayoutTakesMinimumSizes) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kFixtureFormTemplates, 102);
  ASSERT_NE(entry, nullptr);
  FormTemplate form{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &form));
  FormLayout layout = TemplateLayout(form);
  EXPECT_EQ(layout.width, 400);
  EXPECT_EQ(layout.height, 300);
  // The size marker (item 7) sets the minimum and is no item of the layout.
  EXPECT_EQ(layout.minWidth, 320);
  EXPECT_EQ(layout.minHeight, 220);
  // With the marker left out, an item's place no longer follows from its number: from there on it
  // is two less, so item 8 stands at index 6. The ASSERT guards that access.
  ASSERT_EQ(layout.items.size(), 8u);
  EXPECT_EQ(layout.items[6].number, 8);
  // Hidden items stay in the layout and carry a flag; the check passes over them, as the "hidden
  // item outside" case below shows.
  EXPECT_FALSE(layout.items[6].visible);

  entry = FindFormTemplateIn(kFixtureFormTemplates, 100);  // the template size is the minimum
  ASSERT_NE(entry, nullptr);
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &form));
  layout = TemplateLayout(form);
  EXPECT_EQ(layout.minWidth, 600);
  EXPECT_EQ(layout.minHeight, 500);
}

// Layer 0 and visible are the defaults, so a case names them only where they matter. The frame is
// top, left, bottom, right, unlike the rect= of form sources, which begins with the left side.
LayoutItem Item(int16_t number, int16_t kind, LongRect frame, uint8_t layer = 0,
                bool visible = true) {
  LayoutItem item;
  item.number = number;
  item.kind = kind;
  item.frame = frame;
  item.layer = layer;
  item.visible = visible;
  return item;
}

// Frames as top, left, bottom, right.
constexpr LongRect kGroup = {50, 10, 150, 290};

// One layout and the fault it must give. The minimum size comes last and defaults to 0 x 0, which
// no window is smaller than, so only the cases about it need to name it.
struct LayoutCase {
  const char* what;
  int32_t width, height;
  std::vector<LayoutItem> items;
  const char* fault;  // null: sound
  int32_t minWidth = 0, minHeight = 0;
};

TEST(FormLayoutCheck, FindsFaultsAndAllowsEnclosuresLayersAndTitleControls) {
  // Edges may touch: a right side of 100 and a left side of 100 do not overlap. Items in layers 1
  // and 2 may share a place, but layer 0 collides with layer 1. A border may be made before or
  // after the field it encloses, a tab control only before it. The check box from 42 to 60 may
  // cross the border's top at 50, as its title would, but not when it starts at 5, left of the
  // border's 10, nor across the bottom or on a tab control. 1280 x 800 still fits; one more either
  // way does not.
  const LayoutCase cases[] = {
      {"items side by side, edges touching",
       300,
       200,
       {Item(1, kItemButton, {10, 10, 30, 100}), Item(2, kItemButton, {10, 100, 30, 200})},
       nullptr},
      {"item past the right edge",
       300,
       200,
       {Item(1, kItemButton, {10, 250, 30, 301})},
       "item 1 lies outside the window's 300 x 200"},
      {"item above the top",
       300,
       200,
       {Item(1, kItemEditText, {-1, 10, 20, 100})},
       "item 1 lies outside"},
      {"item of negative size",
       300,
       200,
       {Item(1, kItemEditText, {20, 100, 10, 90})},
       "item 1 has a negative size"},
      {"hidden item outside",
       300,
       200,
       {Item(1, kItemButton, {10, 250, 30, 400}, 0, false)},
       nullptr},
      {"two buttons overlapping",
       300,
       200,
       {Item(1, kItemButton, {10, 10, 30, 100}), Item(2, kItemButton, {20, 90, 40, 180})},
       "items 1 and 2 overlap"},
      {"field inside a border",
       300,
       200,
       {Item(1, kItemBorder, kGroup), Item(2, kItemEditText, {60, 20, 80, 200})},
       nullptr},
      {"field inside a tab control",
       300,
       200,
       {Item(1, kItemTabControl, kGroup), Item(2, kItemEditText, {60, 20, 80, 200})},
       nullptr},
      {"tab control made over a field",
       300,
       200,
       {Item(1, kItemEditText, {60, 20, 80, 200}), Item(2, kItemTabControl, kGroup)},
       "item 2 takes the clicks of item 1, made before it"},
      {"border made over a field",
       300,
       200,
       {Item(1, kItemEditText, {60, 20, 80, 200}), Item(2, kItemBorder, kGroup)},
       nullptr},
      {"field half out of a border",
       300,
       200,
       {Item(1, kItemBorder, kGroup), Item(2, kItemEditText, {140, 20, 160, 200})},
       "items 1 and 2 overlap"},
      {"border inside a list",
       300,
       200,
       {Item(1, kItemList, kGroup), Item(2, kItemBorder, {60, 20, 80, 200})},
       "items 1 and 2 overlap"},
      {"pages in layers 1 and 2",
       300,
       200,
       {Item(1, kItemStaticText, {60, 20, 80, 200}, 1),
        Item(2, kItemStaticText, {60, 20, 80, 200}, 2)},
       nullptr},
      {"layer 0 over layer 1",
       300,
       200,
       {Item(1, kItemStaticText, {60, 20, 80, 200}, 0),
        Item(2, kItemStaticText, {60, 20, 80, 200}, 1)},
       "items 1 and 2 overlap"},
      {"both in layer 2",
       300,
       200,
       {Item(1, kItemStaticText, {60, 20, 80, 200}, 2),
        Item(2, kItemStaticText, {70, 20, 90, 200}, 2)},
       "items 1 and 2 overlap"},
      {"check box across a border's top edge",
       300,
       200,
       {Item(1, kItemBorder, kGroup), Item(2, kItemCheckBox, {42, 20, 60, 140})},
       nullptr},
      {"check box across the top edge and out at the left",
       300,
       200,
       {Item(1, kItemBorder, kGroup), Item(2, kItemCheckBox, {42, 5, 60, 140})},
       "items 1 and 2 overlap"},
      {"check box across a border's bottom edge",
       300,
       200,
       {Item(1, kItemBorder, kGroup), Item(2, kItemCheckBox, {140, 20, 160, 140})},
       "items 1 and 2 overlap"},
      {"check box across a tab control's top edge",
       300,
       200,
       {Item(1, kItemTabControl, kGroup), Item(2, kItemCheckBox, {42, 20, 60, 140})},
       "items 1 and 2 overlap"},
      {"window of the whole screen", 1280, 800, {}, nullptr},
      {"window too wide",
       1281,
       800,
       {},
       "the window's 1281 x 800 does not fit a 1280 x 800 screen"},
      {"window too high", 600, 801, {}, "does not fit"},
      {"window of no size", 0, 100, {}, "the window is 0 x 100"},
      {"minimum the window's size", 300, 200, {}, nullptr, 300, 200},
      {"minimum beyond the window",
       300,
       200,
       {},
       "the minimum size 310 x 200 is larger than the window's 300 x 200",
       310,
       200},
  };
  for (const LayoutCase& c : cases) {
    // Names the case in each failure message, since all of them fail at the same lines below.
    SCOPED_TRACE(c.what);
    FormLayout layout;
    layout.width = c.width;
    layout.height = c.height;
    layout.minWidth = c.minWidth;
    layout.minHeight = c.minHeight;
    layout.items = c.items;
    std::string faults = Joined(CheckFormLayout(layout));
    if (c.fault) {
      // Looks for the fault anywhere in the joined text, so a faulty case may report others
      // besides; a sound case must report none at all.
      EXPECT_NE(faults.find(c.fault), std::string::npos) << faults;
    } else {
      EXPECT_EQ(faults, "");
    }
  }
}

}  // namespace
