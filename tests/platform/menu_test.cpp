// The headless menus: insertion, the deep searches, opening and scripted pop-ups.
#include "platform/menu.h"

#include <gtest/gtest.h>

#include <memory>

#include "platform/events.h"

namespace {

TEST(HeadlessMenu, DeepSearchFindsTheFirstItemDepthFirst) {
  platform::Menu bar;
  auto file = std::make_shared<platform::Menu>("File");
  auto recent = std::make_shared<platform::Menu>("Open Recent");
  // Append answers the new item's position, counted from 1, which is what SetSubmenu takes.
  bar.SetSubmenu(bar.Append("File", -2), file);
  bar.SetSubmenu(bar.Append("Edit", -3), std::make_shared<platform::Menu>("Edit"));
  file->SetSubmenu(file->Append("Open Recent", -138), recent);
  recent->Append("Twice", 7);
  file->Append("Twice", 7);
  platform::Menu* menu = nullptr;
  int16_t item = 0;
  // This menu's own items come before any submenu's.
  ASSERT_TRUE(bar.FindTagDeep(7, &menu, &item));
  // The submenu hangs from item 1 and the menu's own match is item 2, yet item 2 wins.
  EXPECT_EQ(menu, file.get());
  EXPECT_EQ(item, 2);
  file->Remove(2);
  ASSERT_TRUE(bar.FindTagDeep(7, &menu, &item));
  EXPECT_EQ(menu, recent.get());
  EXPECT_FALSE(bar.FindTagDeep(8, &menu, &item));

  recent->Item(1)->key = 'z';
  recent->Item(1)->keyModifiers = platform::kCommandKeyFlag;
  EXPECT_TRUE(bar.FindKeyDeep('z', platform::kCommandKeyFlag, &menu, &item));
  // Modifiers must match exactly; an extra shift is no match.
  EXPECT_FALSE(bar.FindKeyDeep('z', platform::kCommandKeyFlag | platform::kShiftKeyFlag, &menu,
                               &item));
}

TEST(HeadlessMenu, InsertingPastTheEndAppends) {
  platform::Menu menu;
  menu.Append("A");
  // Positions past the end become the next free one, and 0 puts the item first. A separator
  // inserted at 1 goes after item 1, so the menu ends as C, separator, A, B.
  EXPECT_EQ(menu.Insert(40, "B"), 2);
  EXPECT_EQ(menu.Insert(0, "C"), 1);
  EXPECT_EQ(menu.InsertSeparator(1), 2);
  EXPECT_TRUE(menu.Item(2)->separator);
  EXPECT_FALSE(menu.Item(2)->enabled);
  menu.Remove(9);  // no such item
  EXPECT_EQ(menu.Count(), 4);
}

TEST(HeadlessMenu, PopUpsOpenTheMenuAndAnswerTheScriptedChoice) {
  platform::Menu menu;
  menu.Append("One");
  menu.AppendSeparator();
  menu.Append("Three");
  menu.SetEnabled(3, false);
  int opened = 0;
  menu.willOpen = [&](platform::Menu&) { ++opened; };
  // Scripted choices are kept outside the menu, so one left by another test would answer here.
  platform::ClearScriptedPopupChoices();
  // Pairs of scripted choice and expected answer: item 1 can be chosen, while the separator, the
  // disabled item, a missing item and 0 all answer 0.
  const std::pair<int16_t, int16_t> cases[] = {{1, 1}, {2, 0}, {3, 0}, {9, 0}, {0, 0}};
  for (auto& [scripted, answer] : cases) {
    platform::ScriptPopupChoice(scripted);
    EXPECT_EQ(menu.PopUp(), answer) << scripted;
  }
  EXPECT_EQ(menu.PopUp(), 0);  // nothing scripted: dismissed
  // Five scripted pop-ups and the dismissed one each opened the menu.
  EXPECT_EQ(opened, 6);
}

}  // namespace
