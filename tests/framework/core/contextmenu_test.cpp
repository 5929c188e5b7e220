// Contextual menus over the authored menu bar: Help first, groups set off by one
// separator, commands offered only while the bar enables them, titles of the commands
// only contextual menus have, and the command a right click on a pane chooses.
#include "framework/core/contextmenu.h"

#include <string>
#include <vector>

#include "foundation/core/log.h"
#include "framework/core/bartender.h"
#include "framework/view_fixture.h"
#include "platform/menu.h"

namespace qs_test {
namespace contextmenu_test {
namespace {

// A pane that offers its commands and records the one chosen.
class OfferingPane : public CPane {
 public:
  void AddContextualCommands(CContextMenu* menu) override {
    menu->AddCommands({18, 19, 20, -1});
    menu->AddCommands({cmdImportImage, -1});
    CPane::AddContextualCommands(menu);
  }
  void DoCommand(int32_t command) override { chosen.push_back(command); }
  std::vector<int32_t> chosen;
};

class ContextMenuTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetMainMenu(BuildMainMenuBar());
    bartender = new CBartender;
    bartender->IBartender();
    gBartender = bartender;
    platform::ClearScriptedPopupChoices();
  }
  void TearDown() override {
    platform::ClearScriptedPopupChoices();
    gBartender = nullptr;
    bartender->Dispose();
    platform::SetMainMenu(nullptr);
    ViewTest::TearDown();
  }

  CContextMenu* NewMenu() {
    auto* menu = new CContextMenu;
    menu->IContextMenu(nullptr);
    return menu;
  }

  // The menu's texts, "-" for a separator.
  static std::vector<std::string> Shown(CContextMenu* menu) {
    std::vector<std::string> texts;
    platform::Menu* native = menu->NativeMenu();
    for (int16_t n = 1; n <= native->Count(); ++n)
      texts.push_back(native->Item(n)->separator ? "-" : native->Item(n)->text);
    return texts;
  }

  CBartender* bartender = nullptr;
};

using Texts = std::vector<std::string>;

TEST_F(ContextMenuTest, StartsWithHelpAloneAndChoosingHelpAnswersItsCommand) {
  CContextMenu* menu = NewMenu();
  EXPECT_EQ(Shown(menu), Texts{"Help"});
  EXPECT_EQ(menu->NativeMenu()->Title(), "Contextual Menu");
  platform::ScriptPopupChoice(1);
  EXPECT_EQ(menu->DoMenu({0, 0}), kHelpCommand);
  EXPECT_EQ(menu->DoMenu({0, 0}), 0);  // dismissed
  menu->Dispose();
}

TEST_F(ContextMenuTest, GroupsAreSetOffByExactlyOneSeparator) {
  for (int32_t command : {18, 19, 20, 21, cmdImportImage, cmdDeleteImage})
    bartender->EnableCmd(command);
  CContextMenu* menu = NewMenu();
  menu->AddCommands({18, 19, -1});
  menu->AddCommands({0, 20, 0, 0, 21, -1});  // a 0 adds one separator, never two
  menu->AddCommands({cmdImportImage, 80050, cmdDeleteImage, -1});  // 80050 has no title
  EXPECT_EQ(Shown(menu), (Texts{"Help", "-", "Cut", "Copy", "-", "Paste", "-", "Clear", "-",
                                "Import Image...", "Delete Image..."}));
  EXPECT_EQ(menu->EntryCount(), 11);
  EXPECT_EQ(menu->EntryCommand(2), 0);
  EXPECT_EQ(menu->EntryCommand(10), cmdImportImage);
  platform::ScriptPopupChoice(4);
  EXPECT_EQ(menu->DoMenu({0, 0}), 19);
  platform::ScriptPopupChoice(5);  // a separator chooses nothing
  EXPECT_EQ(menu->DoMenu({0, 0}), 0);
  menu->Dispose();
}

TEST_F(ContextMenuTest, DisabledOrUnknownCommandsStayOutAndAnUnknownOneIsLogged) {
  bartender->EnableCmd(19);
  bartender->DisableCmd(18);
  bartender->EnableCmd(65000);  // enabled, but no item of the bar holds it
  CContextMenu* menu = NewMenu();
  ClearLastError();
  menu->AddCommands({18, 19, 65000, cmdDisplayImage, -1});
  EXPECT_EQ(Shown(menu), (Texts{"Help", "-", "Copy"}));
  EXPECT_EQ(GetLastErrorFromLog(), "menu item not found for 65000 ");
  menu->Dispose();
}

TEST_F(ContextMenuTest, TitlesOfTheContextOnlyCommands) {
  struct Case {
    int32_t command;
    const char* title;
  };
  for (const Case& c : {Case{80000, "Pay This Invoice"}, Case{80004, "Statement For Debtor"},
                        Case{80104, "Paste List View Settings"}, Case{83065, "Save as PDF..."},
                        Case{83082, "Merge Order Lines"}, Case{80008, ""}, Case{83063, ""},
                        Case{18, ""}}) {
    Str255 title;
    CContextMenu::GetNonMenuBarCmdText(c.command, title);
    EXPECT_EQ(PToStd(title), c.title) << c.command;
  }
}

TEST_F(ContextMenuTest, NeverHoldsMoreThanFiftyEntries) {
  CContextMenu* menu = NewMenu();
  for (int i = 0; i < 80; ++i) menu->AddCommand(std::string("Item"), 30000 + i);
  EXPECT_EQ(menu->EntryCount(), CContextMenu::kMaxEntries);
  EXPECT_EQ(menu->NativeMenu()->Count(), CContextMenu::kMaxEntries);
  menu->Dispose();
}

TEST_F(ContextMenuTest, ARightClickOnAPaneOffersItsCommandsAndSendsTheChosenOne) {
  CWindow* window = NewWindow(200, 120);
  auto* pane = new OfferingPane;
  pane->IPane(window, window->GetSupervisor(), 80, 60, 20, 30, 0, 2);
  // The chain enables what it handles when the menu is brought up to date.
  gContextMenuHooks.updateAllMenus = [] {
    for (int32_t command : {19, 20, cmdImportImage}) gBartender->EnableCmd(command);
  };
  platform::ScriptPopupChoice(4);  // Help, -, Copy, Paste, -, Import Image...
  pane->DoContextualMenu({10, 10}, nullptr);
  gContextMenuHooks.updateAllMenus = nullptr;
  EXPECT_EQ(pane->chosen, std::vector<int32_t>{20});
  EXPECT_EQ(lastPopupMenuItem, 4);
}

}  // namespace
}  // namespace contextmenu_test
}  // namespace qs_test
