// The menu-bar manager over the authored menu bar, and the machine-menu helpers.
#include "framework/core/bartender.h"

#include <functional>
#include <map>
#include <stdexcept>
#include <set>
#include <utility>

#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/core/panels.h"
#include "foundation/text/pstring.h"
#include "framework/framework_fixture.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/menu.h"

namespace bartender_test {
namespace {

using qs_test::FrameworkTest;

// A bureaucrat that enables the commands it is given.
class Enabler : public CBureaucrat {
 public:
  // Enables its own commands first, then passes the update up to its supervisor. It works through
  // gBartender, which must therefore be set before any update runs.
  void UpdateMenus() override {
    ++updates;
    for (int32_t command : handles) gBartender->EnableCmd(command);
    CBureaucrat::UpdateMenus();
  }
  std::vector<int32_t> handles;
  // Counts how often the chain was asked, which lets tests tell a full update from one that only
  // dims.
  int updates = 0;
};

// Keeps the length byte in front, hence the extra 1: "two" becomes four bytes, 3 followed by the
// letters.
std::string P(const std::string& text) {
  Str255 s;
  StdToP(text, s);
  return std::string(reinterpret_cast<char*>(s), s[0] + 1u);
}
// Points into the string it is given, so that string must outlive the pointer. A temporary lasts
// only to the end of the full expression.
ConstStringPtr Bytes(const std::string& p) { return reinterpret_cast<ConstStringPtr>(p.data()); }

class Bartender : public FrameworkTest {
 protected:
  // Order matters: the base fixture supplies app, the menu bar is in place before IBartender runs,
  // and gBartender is set before the enabler becomes the gopher.
  void SetUp() override {
    FrameworkTest::SetUp();
    platform::SetMainMenu(BuildMainMenuBar());
    bartender = new CBartender;
    bartender->IBartender();
    gBartender = bartender;
    gInSavePanel = false;
    enabler = new Enabler;
    enabler->IBureaucrat(app);
    CBureaucrat::SetGopher(enabler);
  }
  // The gopher and gBartender are cleared before the objects they point to are disposed, so
  // neither global is left dangling.
  void TearDown() override {
    CBureaucrat::SetGopher(nullptr);
    enabler->Dispose();
    gBartender = nullptr;
    bartender->Dispose();
    platform::SetMainMenu(nullptr);
    gInSavePanel = false;
    FrameworkTest::TearDown();
  }
  // Searches submenus too and gives null when no item has the command. Each call looks again, so
  // the result follows insertions and removals.
  const platform::MenuItem* ItemOf(int32_t command) {
    platform::Menu* menu = nullptr;
    int16_t n = 0;
    return platform::MainMenu()->FindTagDeep(command, &menu, &n) ? menu->Item(n) : nullptr;
  }

  CBartender* bartender = nullptr;
  Enabler* enabler = nullptr;
};

// Walks every item of the bar, submenus included.
void Walk(platform::Menu* menu, const std::function<void(const platform::MenuItem&)>& visit) {
  // Items are numbered from 1. A parent is visited before the items of its submenu.
  for (int16_t n = 1; n <= menu->Count(); ++n) {
    visit(*menu->Item(n));
    if (menu->Item(n)->submenu) Walk(menu->Item(n)->submenu.get(), visit);
  }
}

TEST_F(Bartender, TheAuthoredBarHasItsMenusAndUniqueTagsAndKeys) {
  platform::Menu* bar = platform::MainMenu();
  std::vector<int32_t> barTags;
  for (int16_t n = 1; n <= bar->Count(); ++n) barTags.push_back(bar->Item(n)->tag);
  // A menu's own item carries its negated id, so menu 128 has tag -128, while commands have
  // positive tags. The two cannot collide.
  EXPECT_EQ(barTags, (std::vector<int32_t>{-1, -2, -3, -128, -21, -125, -127, -126, -136}));
  EXPECT_EQ(bar->Item(1)->text, "Quillstack");
  for (int16_t id : {86, 134, 138}) EXPECT_TRUE(ItemOf(-id) && ItemOf(-id)->submenu) << id;
  for (int16_t id : {1, 2, 3, 128, 21, 125, 127, 126, 136})
    EXPECT_NE(CBartender::FindMacMenu(id), nullptr) << id;

  std::set<int32_t> tags;
  std::set<std::pair<char, uint32_t>> keys;
  Walk(bar, [&](const platform::MenuItem& item) {
    // Separators have tag 0, so a second one would count as a duplicate.
    if (item.separator) return;
    EXPECT_TRUE(tags.insert(item.tag).second) << "tag " << item.tag << " twice";
    if (item.key) {
      // The key is paired with its modifiers, because "z" is used twice: with Command for 16 and
      // with Command and Shift for 17.
      EXPECT_TRUE(keys.insert({item.key, item.keyModifiers}).second) << item.text;
    }
    if (item.tag > 0) {
      EXPECT_EQ(item.action, "doCommand:");
    }
    if (item.tag > 0) {
      EXPECT_FALSE(item.enabled) << item.text;  // until a handler enables it
    }
  });
  // The commands the application dispatches all have an item.
  for (int32_t command :
       {1, 2, 3, 4, 5, 6, 7, 22, 38, 66, 89, 256, 1003, 1004, 1005, 1006, 1007, 1011, 1012, 1013,
        1014, 1017, 1018, 1019, 1025, 1031, 1033, 2001, 2002, 2007, 2010, 2013, 2014, 2015,
        2017, 2018, 2019, 2024, 3015, 3018, 3019, 3101, 3102, 6401, 6403, 6404, 6405, 6406,
        6408, 6409, 6410, 6411, 6412, 6413, 6414, 6415, 12500, 12501, 12503, 12506, 12508,
        12509, 12510, 12511, 12512, 12514, 12516, 12520, 12521, 12530, 12531, 12577, 12590,
        12600, 12608, 12609, 12999, 13301, 13302, 13303, 13304, 13600, 16, 17, 18, 19, 20, 21,
        3006, 3016, 3017, 3033, 8, 9})
    EXPECT_NE(ItemOf(command), nullptr) << command;
  const uint32_t cmd = platform::kCommandKeyFlag;
  const std::map<int32_t, std::pair<char, uint32_t>> expected = {
      {2, {'n', cmd}},  {3, {'o', cmd}},  {4, {'w', cmd}}, {5, {'s', cmd}},
      {9, {'p', cmd}},  {1, {'q', cmd}},  {16, {'z', cmd}},   {17, {'z', cmd | platform::kShiftKeyFlag}},
      {18, {'x', cmd}}, {19, {'c', cmd}}, {20, {'v', cmd}},   {3006, {'a', cmd}}, {3007, {'f', cmd}}};
  for (auto& [command, key] : expected) {
    EXPECT_EQ(ItemOf(command)->key, key.first) << command;
    EXPECT_EQ(ItemOf(command)->keyModifiers, key.second) << command;
  }
  // The pairs are distinct and each was found above, so equal sizes mean that no other item in the
  // bar has a key.
  EXPECT_EQ(keys.size(), expected.size());
}

// The cases are an item before any menu, an odd indent, a command that is no number, a key without
// a modifier, a key of two letters, an item nested too deep and a menu without an id.
TEST_F(Bartender, MalformedMenuTextsAreRefusedWithTheLine) {
  const std::pair<const char*, const char*> cases[] = {
      {"  1 Quit", "line 1"},
      {"menu 1 A\n   1 Odd indent", "line 2"},
      {"menu 1 A\n  x Quit", "line 2"},
      {"menu 1 A\n  1 Quit [Q]", "line 2"},
      {"menu 1 A\n  1 Quit [Cmd+QQ]", "line 2"},
      {"menu 1 A\n      1 Too deep", "line 2"},
      {"menu A", "line 1"},
  };
  for (auto& [text, where] : cases) {
    std::string error;
    EXPECT_EQ(BuildMenuBar(text, &error), nullptr) << text;
    // Searching backwards from position 0 can only match at the start, so this requires the
    // message to begin with the line.
    EXPECT_EQ(error.rfind(where, 0), 0u) << text << ": " << error;
  }
}

TEST_F(Bartender, UpdateDimsThenTheChainEnables) {
  enabler->handles = {1003, 19, 1};
  bartender->UpdateAllMenus();
  EXPECT_TRUE(bartender->CmdIsEnabled(1003));
  EXPECT_TRUE(bartender->CmdIsEnabled(1));
  EXPECT_FALSE(bartender->CmdIsEnabled(3));
  EXPECT_FALSE(bartender->CmdIsEnabled(3101));
  EXPECT_TRUE(bartender->menusValid);
  EXPECT_FALSE(bartender->UpdateAndTestEnabled(3));  // no bureaucrat handles it
  EXPECT_TRUE(bartender->UpdateAndTestEnabled(1003));
  // One update from UpdateAllMenus and one from each UpdateAndTestEnabled. CmdIsEnabled reads the
  // present state and does not ask the chain.
  EXPECT_EQ(enabler->updates, 3);

  // Under an alert the chain is not asked.
  gAlertIsUp = 1;
  bartender->UpdateAllMenus();
  EXPECT_EQ(enabler->updates, 3);
  EXPECT_FALSE(bartender->CmdIsEnabled(1003));
  // This fixture's TearDown resets gInSavePanel but not this counter, so the test puts it back
  // itself.
  gAlertIsUp = 0;
}

// The first update enables all six commands through the chain. The second does not ask the chain,
// so the four edit commands are on only because they were left as they were, while 16 and 1003
// were dimmed.
TEST_F(Bartender, ASavePanelKeepsTheEditCommandsItsFieldUses) {
  enabler->handles = {18, 19, 20, 3006, 16, 1003};
  bartender->UpdateAllMenus();
  gInSavePanel = true;
  bartender->UpdateAllMenus();
  EXPECT_EQ(enabler->updates, 1);
  for (int32_t kept : {18, 19, 20, 3006}) EXPECT_TRUE(bartender->CmdIsEnabled(kept)) << kept;
  for (int32_t dimmed : {16, 1003}) EXPECT_FALSE(bartender->CmdIsEnabled(dimmed)) << dimmed;
}

TEST_F(Bartender, OnlyTheFirstItemFoundChanges) {
  // A second item of command 1003 inside a later submenu.
  Str255 title;
  StdToP("Close Again", title);
  bartender->InsertMenuCmd(1003, title, 138, 99);
  platform::Menu* recent = CBartender::FindMacMenu(138);
  ASSERT_NE(recent, nullptr);
  int16_t second = recent->FindTag(1003);
  ASSERT_NE(second, 0);
  // Dimmed by hand so that an EnableCmd reaching this second item would show.
  recent->SetEnabled(second, false);
  bartender->EnableCmd(1003);
  bartender->CheckMarkCmd(1003, true);
  bartender->SetCmdString(1003, "Close \"Books\"");
  EXPECT_TRUE(ItemOf(1003)->enabled && ItemOf(1003)->checked);
  EXPECT_EQ(ItemOf(1003)->text, "Close \"Books\"");
  EXPECT_FALSE(recent->Item(second)->enabled || recent->Item(second)->checked);
  EXPECT_EQ(recent->Item(second)->text, "Close Again");
  bartender->CheckMarkCmd(1003, false);
  EXPECT_FALSE(bartender->CmdIsChecked(1003));
  bartender->SetCmdString(1003, "");  // ignored
  Str255 text;
  bartender->GetCmdText(1003, text);
  EXPECT_EQ(PToStd(text), "Close \"Books\"");
  // The buffer still holds the title read above, so a zero length shows that an unknown command
  // empties it.
  bartender->GetCmdText(777777, text);
  EXPECT_EQ(text[0], 0);
}

TEST_F(Bartender, CommandsWithoutAnItemAreRememberedUntilTheNextUpdate) {
  // No menu item has this command, so its state can only come from the bartender's own list, which
  // UpdateAllMenus empties.
  bartender->EnableCmd(40001);  // a toolbar command
  EXPECT_TRUE(bartender->CmdIsEnabled(40001));
  bartender->UpdateAllMenus();
  EXPECT_FALSE(bartender->CmdIsEnabled(40001));
  // At most 80, no duplicates.
  for (int round = 0; round < 2; ++round)
    for (int32_t c = 50000; c < 50100; ++c) bartender->EnableCmd(c);
  EXPECT_TRUE(bartender->CmdIsEnabled(50079));
  EXPECT_FALSE(bartender->CmdIsEnabled(50080));
  bartender->UpdateAllMenus();
  bartender->EnableCmd(40002);
  EXPECT_TRUE(bartender->CmdIsEnabled(40002));  // room again after the update
}

TEST_F(Bartender, InsertingRemovingAndFindingCommands) {
  platform::Menu* reports = CBartender::FindMacMenu(126);
  int16_t before = reports->Count();
  Str255 title;
  StdToP("Profit and Loss", title);
  // Position 500 lies past the end, so the item goes last, at before + 1.
  bartender->InsertMenuCmd(32001, title, 126, 500, "report");
  EXPECT_EQ(reports->Count(), before + 1);
  EXPECT_EQ(bartender->FindCmdNumber(126, int16_t(before + 1)), 32001);
  EXPECT_EQ(reports->Item(int16_t(before + 1))->image, "report");
  EXPECT_EQ(bartender->FindItemText(126, title), before + 1);
  StdToP("(-", title);
  // Position 0 puts the item in front of the first, moving the others down by one. The text "(-"
  // makes it a separator, and it gets tag 0 instead of 32002.
  bartender->InsertMenuCmd(32002, title, 126, 0);
  EXPECT_TRUE(reports->Item(1)->separator);
  EXPECT_EQ(reports->Item(1)->tag, 0);
  EXPECT_EQ(bartender->FindCmdNumber(126, 1), 0);
  bartender->RemoveMenuCmd(32001);
  EXPECT_EQ(ItemOf(32001), nullptr);
  // Deletes everything after item 1, so only the separator is left.
  bartender->DeleteItemsFromMenu(126, 1);
  EXPECT_EQ(reports->Count(), 1);
  EXPECT_EQ(bartender->FindCmdNumber(999, 1), 0);
  bartender->InsertMenuCmd(32003, title, 999, 0);  // no such menu: nothing

  bartender->DisableMenu(126);
  // Disabling a menu dims its item in the bar, the one tagged -126.
  EXPECT_FALSE(platform::MainMenu()->Item(platform::MainMenu()->FindTag(-126))->enabled);
  bartender->EnableMenu(126);
  EXPECT_TRUE(platform::MainMenu()->Item(platform::MainMenu()->FindTag(-126))->enabled);
}

TEST_F(Bartender, DimOptionsAndUncheckingByMenu) {
  EXPECT_EQ(bartender->records.size(), 9u);
  bartender->SetDimOption(136, kDimNone);
  bartender->SetUnchecking(3, true);
  // 500 is not in the bar, so a record is added after the nine existing ones, at zero-based index
  // 9.
  bartender->SetDimOption(500, kDimAll);  // a menu with no record gets one
  EXPECT_EQ(bartender->records.size(), 10u);
  EXPECT_EQ(bartender->FindMenuIndex(500), 9);
  bartender->EnableCmd(1031);
  bartender->CheckMarkCmd(19, true);
  // The enabler handles nothing here, so 1031 can stay enabled only through kDimNone on its menu.
  bartender->UpdateAllMenus();
  EXPECT_TRUE(bartender->CmdIsEnabled(1031));  // the Window menu keeps its state
  EXPECT_FALSE(bartender->CmdIsChecked(19));
}

TEST(MachineMenus, DefinitionsAreParsedIntoItems) {
  std::unique_ptr<platform::Menu> menu(new platform::Menu);
  // A semicolon separates items, a leading "(" disables one, and "(-" makes a separator.
  AppendMachineMenu(menu.get(), std::string("Red;(Green;(-;Blue"), true);
  ASSERT_EQ(CountMachineMenuItems(menu.get()), 4);
  EXPECT_EQ(menu->Item(1)->text, "Red");
  EXPECT_EQ(menu->Item(2)->text, "Green");
  EXPECT_FALSE(menu->Item(2)->enabled);
  EXPECT_TRUE(menu->Item(3)->separator);
  EXPECT_EQ(menu->Item(4)->text, "Blue");
  EXPECT_EQ(menu->Item(4)->action, "myContextualMenuItemSelected:");

  // An empty definition still gives one item and a trailing semicolon adds none, but an empty
  // stretch between two semicolons counts as an item.
  const std::pair<std::string, int> counts[] = {{"", 1}, {"a;", 1}, {"a;b", 2}, {"a;;b", 3}};
  for (auto& [text, count] : counts) {
    platform::Menu m;
    AppendMachineMenu(&m, text, true);
    EXPECT_EQ(m.Count(), count) << text;
  }
  platform::Menu whole;
  // With false the text is not split, so the semicolon stays part of a single title.
  AppendMachineMenu(&whole, std::string("a;b"), false);
  EXPECT_EQ(whole.Count(), 1);

  // A title longer than 255 bytes is cut before a character, never inside one.
  std::string longTitle(254, 'x');
  // The character takes bytes 255 to 257. A plain cut at 255 would keep only its first byte, so
  // the title ends at 254.
  longTitle += "\xE2\x80\x99";  // ’ straddles byte 255
  platform::Menu cut;
  AppendMachineMenu(&cut, longTitle, false);
  EXPECT_EQ(cut.Item(1)->text, std::string(254, 'x'));
}

TEST(MachineMenus, BuiltInDefinitionsAndUnknownIds) {
  // The caller owns the menu that NewMachineMenu returns, hence the unique_ptr.
  std::unique_ptr<platform::Menu> colours(NewMachineMenu(227));
  ASSERT_NE(colours, nullptr);
  EXPECT_EQ(colours->Title(), "Contextual Menu");
  EXPECT_EQ(colours->Count(), 9);
  EXPECT_EQ(colours->Item(3)->text, "Orange");
  std::unique_ptr<platform::Menu> formats(NewMachineMenu(142));
  EXPECT_EQ(formats->Item(formats->Count())->text, "0.#### no thousands sep");
  std::unique_ptr<platform::Menu> empty(NewMachineMenu(0));
  EXPECT_EQ(empty->Count(), 0);

  auto& alerts = platform::HeadlessAlerts::Instance();
  int beeps = alerts.BeepCount();
  // An unknown id beeps and gives null, whereas id 0 above gives an empty menu.
  EXPECT_EQ(NewMachineMenu(15), nullptr);
  EXPECT_EQ(alerts.BeepCount(), beeps + 1);

  // GetResMenuDef reports an unknown id through the fail handler. Throwing from it turns that
  // failure into something EXPECT_THROW can catch, and the old handler is put back afterwards.
  FailHandler old = SetFailHandler([](const char* message, const char*, int) {
    throw std::runtime_error(message);
  });
  Str255 definition;
  EXPECT_THROW(GetResMenuDef(15, definition), std::runtime_error);
  SetFailHandler(old);
}

TEST(MachineMenus, PopUpsCheckSearchAndActions) {
  platform::Menu menu;
  AppendMachineMenu(&menu, std::string("One;Two;Three"), true);
  // With no scripted choice left, a pop-up counts as dismissed and returns 0. Item 2 is checked
  // all the same, since the mark is set whatever the user picks.
  platform::ClearScriptedPopupChoices();
  EXPECT_EQ(DoMachinePopupMenu(&menu, 10, 10, 2, nullptr), 0);  // dismissed
  EXPECT_EQ(lastPopupMenuItem, 0);
  EXPECT_TRUE(menu.Item(2)->checked);
  platform::ScriptPopupChoice(3);
  EXPECT_EQ(DoMachinePopupMenu(&menu, 10, 10, 0, nullptr), 3);
  EXPECT_EQ(lastPopupMenuItem, 3);

  CheckMachineMenuItem(&menu, 2, false);
  EXPECT_FALSE(menu.Item(2)->checked);
  CheckMachineMenuItem(&menu, 1, true);
  EXPECT_TRUE(menu.Item(1)->checked);

  std::string two = P("two");
  // Case is ignored, so "two" finds "Two".
  EXPECT_EQ(FindMachineMenuItem(&menu, Bytes(two)), 2);  // compared as MatchPStrings does
  std::string none = P("Four");
  EXPECT_EQ(FindMachineMenuItem(&menu, Bytes(none)), 0);
  Str255 text;
  GetMachineMenuText(&menu, 9, text);
  EXPECT_EQ(text[0], 0);
  SetMachineMenuText(&menu, 1, Bytes(P("Uno")));
  GetMachineMenuText(&menu, 1, text);
  EXPECT_EQ(PToStd(text), "Uno");
  // Keeps the first item and deletes those after it.
  DeleteItems(&menu, 1);
  EXPECT_EQ(menu.Count(), 1);

  // Slot 0 holds the number of actions and must start at zero; the codes follow from slot 1. After
  // two calls slot 0 is 2 and 'prnt' sits in slot 2, so four slots have room for three actions.
  int32_t actions[4] = {0};
  platform::Menu actionMenu;
  AddAction(&actionMenu, "Open", actions, 'open');
  AddAction(&actionMenu, "Print", actions, 'prnt');
  EXPECT_EQ(actions[0], 2);
  EXPECT_EQ(actions[2], int32_t('prnt'));
  EXPECT_EQ(actionMenu.Item(2)->text, "Print");

  ClearLastError();
  SortMachineMenuSections(&actionMenu);
  EXPECT_EQ(GetLastErrorFromLog().find("FIXME SortMachineMenuSections") != std::string::npos, true);
}

}  // namespace

}  // namespace bartender_test
