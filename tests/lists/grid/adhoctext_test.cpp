// The in-cell editor: a percentage kept as typed, its disposal from the urgent chores
// (once per exit, never while protected or while autoreleasing is deferred, harmless after
// an early dispose), the cell properties of its contextual menu, and its side button.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/core/chore.h"
#include "framework/core/contextmenu.h"
#include "framework/forms/xbutton.h"
#include "lists/grid/grid_fixture.h"

namespace qs_test {
namespace {

class CellEditor : public GridTest {
 protected:
  CAdHocText* EnterCell(int32_t row, int16_t column) {
    grid->GoToCell(LongPoint{row, column});
    CAdHocText* editor = grid->CurrentEditor();
    // ASSERT needs a function returning void, so a missing editor is reported by EXPECT and the
    // null pointer is still returned.
    EXPECT_TRUE(editor);
    return editor;
  }
};

TEST_F(CellEditor, APercentageIsKeptAsTypedOnLeaving) {
  Open();
  CAdHocText* editor = EnterCell(1, kDiscColumn);
  EXPECT_EQ(editor->fieldType, kCellPercent);
  // With everything selected, the typed text replaces the cell's content instead of being added to
  // it.
  editor->SelectAll();
  Type("10%");
  Tab();
  app->PerformUrgentChores();
  EXPECT_EQ(grid->cells[1][kDiscColumn], "10%");
}

TEST_F(CellEditor, AnExitedEditorIsDisposedOnceFromTheUrgentChores) {
  Open();
  CAdHocText* editor = EnterCell(0, kItemColumn);
  // Watching must begin while the editor exists. After the chores have run, the pointer only
  // serves to ask Disposed about it and is not dereferenced.
  DetectDisposal(editor);
  // Counts are compared with this one, so chores queued by opening the grid or entering the cell
  // do not matter.
  int32_t before = app->UrgentChoreCount();
  ASSERT_TRUE(editor->Exit());
  EXPECT_FALSE(editor->IsVisible());
  EXPECT_TRUE(editor->Exit());  // a second exit queues nothing more
  EXPECT_EQ(app->UrgentChoreCount(), before + 1);
  // Exit hides the editor at once but leaves the object alive until the urgent chores run.
  EXPECT_FALSE(Disposed(editor));
  app->PerformUrgentChores();
  EXPECT_TRUE(Disposed(editor));
}

TEST_F(CellEditor, AProtectedEditorOutlivesItsExit) {
  Open();
  CAdHocText* editor = EnterCell(0, kItemColumn);
  DetectDisposal(editor);
  // Protect returns the previous state: false here, and true when protection is lifted below.
  EXPECT_FALSE(editor->Protect(true));
  int32_t before = app->UrgentChoreCount();
  ASSERT_TRUE(editor->Exit());
  EXPECT_EQ(app->UrgentChoreCount(), before);
  app->PerformUrgentChores();
  EXPECT_FALSE(Disposed(editor));
  EXPECT_TRUE(editor->Protect(false));
  // The exit queued no disposal, so the test has to dispose of the editor itself.
  editor->Dispose();
  EXPECT_TRUE(Disposed(editor));
}

TEST_F(CellEditor, DisposalWaitsWhileAutoreleasingIsDeferred) {
  Open();
  CAdHocText* editor = EnterCell(0, kItemColumn);
  DetectDisposal(editor);
  ASSERT_TRUE(editor->Exit());
  CAutoReleaseChore::deferAutorelease = true;
  app->PerformUrgentChores();
  EXPECT_FALSE(Disposed(editor));
  // The flag is static and outlives the test, so it must be cleared again; the check before it is
  // an EXPECT, which does not return early. The chore passed over in the first run is still queued
  // and disposes of the editor in the second.
  CAutoReleaseChore::deferAutorelease = false;
  app->PerformUrgentChores();
  EXPECT_TRUE(Disposed(editor));
}

TEST_F(CellEditor, TheLeavingCommandIsSentWithAutoreleasingDeferred) {
  Open();
  EnterCell(0, kItemColumn);
  Tab();
  EXPECT_TRUE(grid->deferredAtExit);  // the grid's exit test runs inside the leaving command
  EXPECT_FALSE(CAutoReleaseChore::deferAutorelease);  // and the flag is restored after it
}

TEST_F(CellEditor, DisposingEarlyLeavesTheChoreNothingToDo) {
  Open();
  CAdHocText* editor = EnterCell(0, kItemColumn);
  DetectDisposal(editor);
  ASSERT_TRUE(editor->Exit());
  // The chore is fetched while the editor can still be read. Disposing of the editor clears the
  // chore's pointer to it, which is checked before the chores run.
  CAdHocDisposeChore* chore = editor->disposeChore;
  ASSERT_TRUE(chore);
  editor->Dispose();
  EXPECT_TRUE(Disposed(editor));
  EXPECT_EQ(chore->editor, nullptr);
  app->PerformUrgentChores();  // nothing disposed twice (ASan)
}

// Command -c belongs to pair (c - 1) / 2, rounded down; odd c turns it on and even c off. So -3 is
// pair 1 on and -4 pair 1 off. Command 0 names no property.
TEST_F(CellEditor, PropertyCommandsNameAPairAndAState) {
  Open();
  CAdHocText* editor = EnterCell(0, kItemColumn);
  struct Case {
    int32_t command;
    const char* reported;
  } cases[] = {{-1, "property 0 on"}, {-2, "property 0 off"}, {-3, "property 1 on"}, {-4, "property 1 off"}};
  for (const Case& c : cases) {
    grid->log.clear();
    editor->ProcessContextualMenuCommand(c.command);
    EXPECT_EQ(grid->log, std::vector<std::string>{c.reported}) << c.command;
  }
  grid->log.clear();
  editor->ProcessContextualMenuCommand(0);
  EXPECT_TRUE(grid->log.empty());
}

TEST_F(CellEditor, TheContextualMenuOffersTheCellsPropertiesForAValidationList) {
  Open();
  // The names come in pairs, the on name before the off name, with one state for each pair. All
  // four are offered whatever the states are.
  grid->properties = "Taxed;Untaxed;Billable;Not billable";
  grid->propertyStates = {true, false};
  CAdHocText* editor = EnterCell(0, kItemColumn);
  // The lambda builds a fresh menu at each call, so the second call sees the validation list set
  // in between. Only negative commands are collected, as those are the property commands.
  auto commandsOf = [&] {
    auto* menu = new CContextMenu;
    menu->IContextMenu(editor);
    editor->AddContextualCommands(menu);
    std::vector<int32_t> negatives;
    for (int32_t n = 1; n <= menu->EntryCount(); ++n)
      if (menu->EntryCommand(n) < 0) negatives.push_back(menu->EntryCommand(n));
    menu->Dispose();
    return negatives;
  };
  EXPECT_TRUE(commandsOf().empty());  // no validation list: no properties
  editor->validationList = 12;
  EXPECT_EQ(commandsOf(), (std::vector<int32_t>{-1, -2, -3, -4}));
}

TEST_F(CellEditor, TheSideButtonShowsTheArrowOrTheSplitIcon) {
  Open();
  CAdHocText* editor = EnterCell(0, kItemColumn);
  EXPECT_FALSE(editor->HasSideButton());
  // The number in the arrow's name rises by 100 with each colour: 1135 for 0, 1435 for 3, 1835 for
  // 7. The split icon takes precedence over the colour. One editor serves all cases, so the last
  // one also shows that mode 0 removes the button.
  struct Case {
    uint32_t mode;
    int16_t colour;
    const char* image;
    const char* tip;
  } cases[] = {
      {kEditSideButton, 0, "1135-white-arrow-small", ""},
      {kEditSideButton, 3, "1435-magenta-arrow-small", ""},
      {kEditSideButton, 7, "1835-brown-arrow-small", ""},
      {kEditSideButton | kEditSplitButton, 7, "split-icon",
       "Split line to enter another batch or serial # for item"},
      {0, 7, "", ""},
  };
  for (const Case& c : cases) {
    editor->SetMode(c.mode);
    editor->SetArrowColour(c.colour);
    EXPECT_EQ(editor->HasSideButton(), c.mode != 0);
    EXPECT_EQ(editor->SideButtonImage(), c.image) << c.mode << " " << c.colour;
    EXPECT_EQ(editor->SideButtonTip(), c.tip);
  }
  // The button sends 3052 up from the editor, as the menu command would.
  editor->SetMode(kEditSideButton);
  ASSERT_TRUE(editor->sideButton);
  // The click is delivered directly, without a mouse. The command is searched for among all those
  // received, so others may come with it.
  editor->sideButton->DoGoodClick(0);
  EXPECT_NE(std::find(app->commands.begin(), app->commands.end(), kOpenCellRecordCommand),
            app->commands.end());
}

TEST_F(CellEditor, SettingTheArrowColourAlreadyShownChangesNothing) {
  Open();
  CAdHocText* editor = EnterCell(0, kItemColumn);
  editor->SetMode(kEditSideButton);
  editor->SetArrowColour(2);
  CXOButton* button = editor->sideButton;
  // A made-up name reveals whether the image is set again: it survives the same colour and is
  // replaced by a different one.
  button->imageName = "marker";
  editor->SetArrowColour(2);
  EXPECT_EQ(button->imageName, "marker");
  editor->SetArrowColour(5);
  EXPECT_EQ(button->imageName, "1635-blue-arrow-small");
}

}  // namespace
}  // namespace qs_test
