// Which application commands the menus offer in each state, their texts, the menu bar
// dimmed around modal states, and the types the Open command offers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "app/document/document.h"
#include "app/shell/menuenabling.h"
#include "app/document/sessionstate.h"
#include "foundation/core/panels.h"
#include "foundation/text/pstring.h"
#include "platform/menu.h"
#include "app/shell_fixture.h"
#include "support/tempfolder.h"

namespace {

using qs_test::AppTest;

// Tests describe a state by hand, apply it with Update and read the result back from the menu bar
// through gBartender.
class MenuEnabling : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    // Every registry command carried out, so that only the state decides.
    for (int32_t command : {1004, 1007, 1012, 1013, 1014, 1017, 1018, 1019, 1025, 1031, 2001,
                            2002, 2007, 2010, 2013, 2014, 2015, 2017, 2018, 2019, 2024, 3101,
                            3102, 6401, 6403, 6404, 6405, 6406, 6408, 6409, 6410, 6411, 6412,
                            6413, 6414, 6415, 12500, 12501, 12503, 12506, 12508, 12509, 12510,
                            12511, 12512, 12514, 12516, 12520, 12521, 12530, 12531, 12577,
                            12590, 12600, 12608, 12609, 13301, 13302, 13303, 13304, 38, 66,
                            1006, 1011, 13600})
      RegisterCommandMaker(command, CommandMaker{nullptr, [](int32_t) { return true; }});
    Str255 title;
    StdToP("Post", title);
    // Puts command 2009 in the menus so that the test of the texts can watch its title change.
    gBartender->InsertMenuCmd(2009, title, 21, 0);
  }
  void TearDown() override {
    // The document is closed before the base class takes the application down. The makers and the
    // two flags are globals and would otherwise carry over into the next test.
    if (DocumentIsOpenHere()) CloseOpenDocument();
    ClearCommandMakers();
    gModal = false;
    gInSavePanel = false;
    AppTest::TearDown();
  }

  void Update(const MenuState& state) {
    gBartender->UpdateAllMenus();  // everything dimmed first, as before a menu opens
    // UpdateAllMenus can itself enable commands from the application's own state, as the
    // real-document test shows. Turning the watched ones off again means that one found enabled
    // was enabled by UpdateApplicationMenus.
    for (int32_t c : kWatched) gBartender->DisableCmd(c);
    UpdateApplicationMenus(state);
  }
  std::string Text(int32_t command) {
    Str255 title;
    // A zero length byte makes this an empty Pascal string, so the result is empty should
    // GetCmdText write nothing.
    title[0] = 0;
    gBartender->GetCmdText(command, title);
    return PToStd(title);
  }
  bool On(int32_t command) { return gBartender->CmdIsEnabled(command); }

  // The commands Update turns off by hand. One that a case expects to be off should be listed
  // here; -134 is not, and relies on UpdateAllMenus alone.
  static constexpr int32_t kWatched[] = {1, 2, 5, 7, 6, 256, 1003, 1005, 1033, 1018, 2010, 2013,
                                         6403, 6408, 12511, 12608, 13301, 13600, 1012, 12500};
};

// The common starting point, a saved and writable document after launching. Cases change a field
// or two, so a difference from the "saved document" row comes from those fields.
MenuState Doc() {
  MenuState s;
  s.launched = true;
  s.documentOpen = true;
  s.documentSaved = true;
  s.documentName = "Books";
  return s;
}

TEST_F(MenuEnabling, CommandsAndTextsFollowTheDocumentAndTheUser) {
  struct Case {
    const char* name;
    MenuState state;
    std::vector<int32_t> on;
    std::vector<int32_t> off;
  };
  MenuState none;
  none.launched = true;
  none.canSetUpNew = true;
  MenuState noSetUp = none;
  noSetUp.canSetUpNew = false;
  MenuState readOnly = Doc();
  readOnly.docReadOnly = true;
  // Unsaved is set here and for the read-only user, so command 5 has something to save in both.
  // The read-only document turns 5 and 1005 off, while the read-only user keeps them and loses
  // 6403 and -134.
  readOnly.unsaved = true;
  MenuState readOnlyUser = Doc();
  readOnlyUser.userReadOnly = true;
  readOnlyUser.unsaved = true;
  MenuState unsaved = Doc();
  unsaved.unsaved = true;
  MenuState jobs = Doc();
  jobs.jobCosting = true;
  MenuState taxOff = Doc();
  taxOff.taxSuppressed = true;
  MenuState modal = Doc();
  modal.modal = true;
  MenuState tracking = Doc();
  tracking.tracking = true;
  MenuState notLaunched = Doc();
  // The document fields stay set, so this row shows that nothing checked is offered before
  // launching, whatever is open.
  notLaunched.launched = false;
  // A row checks only the commands it lists: "job costing" needs just 6408, which the "saved
  // document" row expects off. A negative number is a menu's tag, as in menuOn below, so -134 is
  // menu 134.
  const Case cases[] = {
      {"no document", none, {1, 2, 256, 1033, 1012, 13600}, {5, 7, 6, 1003, 1005, 2010, 12608, 12500}},
      {"no document, no set-up window", noSetUp, {1, 3, 256}, {2}},
      {"saved document", Doc(), {1, 6, 1003, 1005, 2010, 2013, 6403, -134, 12511, 12500, 13301},
       {2, 5, 7, 6408}},
      {"unsaved", unsaved, {5, 7}, {2}},
      {"read-only document", readOnly, {6403, 12500}, {5, 7, 1005, 2010, 2013, 13301}},
      {"read-only user", readOnlyUser, {5, 1005, 13301, 12500}, {7, 6403, -134, 2010, 2013}},
      {"job costing", jobs, {6408}, {}},
      {"tax suppressed", taxOff, {12500}, {12511}},
      {"modal", modal, {1012}, {1033, 13600, 256, 1018, 1, 5, 12500}},
      {"tracking", tracking, {1012, 13600}, {256, 1033, 1, 12500}},
      {"before launching", notLaunched, {}, {1012, 1, 12500}},
  };
  for (const Case& c : cases) {
    Update(c.state);
    for (int32_t command : c.on) EXPECT_TRUE(On(command)) << c.name << " " << command;
    for (int32_t command : c.off) EXPECT_FALSE(On(command)) << c.name << " " << command;
  }
}

TEST_F(MenuEnabling, TheDocumentCommandsNameTheDocument) {
  MenuState s = Doc();
  Update(s);
  EXPECT_EQ(Text(5), "Save \"Books\"");
  EXPECT_EQ(Text(7), "Revert \"Books\"");
  EXPECT_EQ(Text(1003), "Close \"Books\"");
  EXPECT_EQ(Text(6), "Save a Copy As...");
  EXPECT_EQ(Text(2009), "Post");
  // Both fields go into one update, which turns "Revert" into "Rollback" and "Post" into
  // "Post/Ship/Receive".
  s.rollbackPossible = true;
  s.kindFlags = 8;
  Update(s);
  EXPECT_EQ(Text(7), "Rollback \"Books\"");
  EXPECT_EQ(Text(2009), "Post/Ship/Receive");
  // With no document there is no name to quote, and the texts fall back to the word "Document".
  MenuState none;
  none.launched = true;
  Update(none);
  EXPECT_EQ(Text(5), "Save Document");
  EXPECT_EQ(Text(7), "Revert Document");
  EXPECT_EQ(Text(1003), "Close Document");
}

TEST_F(MenuEnabling, ACommandWithoutMakerStaysDisabled) {
  // Undoes the registrations made in SetUp. Doc() enables 12500, 2010 and 6403 in the table above,
  // so here only the lack of a maker can keep them off.
  ClearCommandMakers();
  Update(Doc());
  for (int32_t command : {12500, 2010, 6403, 1012}) EXPECT_FALSE(On(command)) << command;
  EXPECT_TRUE(On(1003));  // the shell's own
}

TEST_F(MenuEnabling, ARealDocumentThroughTheApplicationsMenuUpdate) {
  // This folder is local and goes when the body ends, before TearDown runs, which is why the test
  // closes the document itself.
  qs_test::TempFolder folder{"menus"};
  ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
  // Set only while the menus update, then put back so that later tests do not find it on.
  gOAPP_Or_ODOC_Received = true;
  gBartender->UpdateAllMenus();
  gOAPP_Or_ODOC_Received = false;
  EXPECT_TRUE(On(1003));
  EXPECT_TRUE(On(12500));
  EXPECT_FALSE(On(2));
  // Searching backwards from position 0 can match only at the start. The rest of the title is left
  // open, so the test does not depend on how the file name ends.
  EXPECT_EQ(Text(1003).rfind("Close \"Books", 0), 0u) << Text(1003);
  MenuState now = CurrentMenuState();
  EXPECT_TRUE(now.documentOpen);
  EXPECT_FALSE(now.docReadOnly);
  // Closed while its folder is still there.
  EXPECT_EQ(CloseOpenDocument(), noErr);
}

TEST_F(MenuEnabling, ModalStatesDimTheMenusAndASavePanelKeepsTheEditCommands) {
  auto menuOn = [](int16_t id) {
    platform::Menu* bar = platform::MainMenu();
    // Menus are found by their negated id, 136 under tag -136. One that is not found counts as
    // off.
    platform::MenuItem* item = bar->Item(bar->FindTag(-int32_t(id)));
    return item && item->enabled;
  };
  DimMenusModal(true);
  EXPECT_FALSE(menuOn(136));
  EXPECT_FALSE(menuOn(126));
  DimMenusModal(false);
  EXPECT_TRUE(menuOn(136));
  EXPECT_FALSE(menuOn(126));  // the reports menu waits for a document
  // The flag has to be on before the menus are dimmed, and the full update that follows must still
  // leave 18, 19 and 20 enabled.
  gInSavePanel = true;
  DimMenusModal(true);
  gBartender->UpdateAllMenus();
  for (int32_t command : {18, 19, 20}) EXPECT_TRUE(On(command)) << command;
  gInSavePanel = false;
  DimMenusModal(false);
}

TEST_F(MenuEnabling, OpenOffersFourteenTypesAndAnalysesWithADocument) {
  EXPECT_EQ(OpenPanelTypes(false).size(), 14u);
  std::vector<OSType> with = OpenPanelTypes(true);
  // Stops the test on a wrong count, so back() is not called on an empty list.
  ASSERT_EQ(with.size(), 15u);
  EXPECT_EQ(with.back(), MakeFourCC("ADF_"));
}

}  // namespace
