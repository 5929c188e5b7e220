// The Lists window and its item form over a real document: the tree of lists, the members
// of the chosen one, a new list named through the item form (a used name refused), a new
// member of the list shown, and the tree rebuilt after a list is deleted.
#include "lists/validation/listlist.h"

#include <gtest/gtest.h>

#include "foundation/core/alerts.h"
#include "framework/core/application.h"
#include "framework/forms/modal.h"
#include "framework/views/hierlist.h"
#include "framework/views/window.h"
#include "lists/listwindows.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/validation/validation_fixture.h"
#include "structure_check.h"
#include "support/fieldlengths.h"

namespace valnotes_test {

using namespace qs_test;

class ListsWindowTest : public EntryAidsTest {
 protected:
  void SetUp() override {
    EntryAidsTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    saved = gRecordFormHooks;
    InstallValidationLists();
    ASSERT_TRUE(CreateList("Regions", {"North", "South"}));
    ASSERT_TRUE(CreateList("Sizes", {"S", "M", "L"}));
  }
  void TearDown() override {
    if (item && !Disposed(item)) item->Dispose();
    ForgetDisposal(item);
    if (gListsList) gListsList->Dispose();
    ClearListWindows();
    gRecordFormHooks = saved;
    EntryAidsTest::TearDown();
  }
  std::vector<std::string> TreeNames(CListList* window) {
    std::vector<std::string> names;
    for (int32_t line = 0; line < window->sidebar->rows; ++line)
      names.push_back(window->sidebar->PrepareNode(line)->name);
    return names;
  }
  void Choose(CListList* window, const std::string& name) {
    window->sidebar->HighlightLine(window->RowOfList(name));
    window->ItemHit(CListList::kTreeItem);
  }
  // The item form over an empty selection, as the window opens it for a new record.
  CListForm* NewItemForm() {
    item = new CListForm;
    item->selection = CSelection::New(kListsFile, "");
    item->record = MakeNativeRecord(kListsFile);
    item->record->IRecord(item->selection);
    if (!item->IForm(CListForm::kForm, item->selection, nullptr)) item = nullptr;
    DetectDisposal(item);
    return item;
  }
  bool HitOK() {
    item->ItemHit(CListForm::kOKItem);
    return Disposed(item);
  }

  RecordFormHooks saved;
  CListForm* item = nullptr;
};

TEST_F(ListsWindowTest, TheTreeNamesEveryListAndChoosingOneShowsItsMembers) {
  CListList* window = OpenListsWindow();
  ASSERT_TRUE(window);
  EXPECT_EQ(TreeNames(window), (std::vector<std::string>{"Regions", "Sizes"}));
  EXPECT_EQ(window->RowCount(), 0);  // no list chosen yet
  Choose(window, "Sizes");
  EXPECT_EQ(PToStd(CListList::listID), "Sizes");
  EXPECT_EQ(window->RowCount(), 3);
  Choose(window, "Regions");
  EXPECT_EQ(window->RowCount(), 2);
  // A list made elsewhere, or deleted, shows once the table's change is announced.
  ASSERT_TRUE(CreateList("Colours", {"Red"}));
  ASSERT_TRUE(DeleteList("Sizes"));
  window->DoCommand(CFileList::kTableChanged);
  EXPECT_EQ(TreeNames(window), (std::vector<std::string>{"Regions", "Colours"}));
  EXPECT_EQ(window->HighlightedListName(), "Regions");
  EXPECT_EQ(window->RowCount(), 2);
}

TEST_F(ListsWindowTest, TheItemFormNamesANewListAndRefusesAUsedName) {
  StdToP(kListOfLists, CListList::listID);
  ASSERT_TRUE(NewItemForm());
  EXPECT_EQ(item->GetFieldString(CListForm::kHeading), "Please name the new list...");
  EXPECT_EQ(item->GetFieldString(CListForm::kItemLabel), "List Name:");
  EXPECT_FALSE(item->GetPane(CListForm::kCommentField, 0)->IsVisible());
  EXPECT_FALSE(item->GetPane(CListForm::kOKItem, 0)->IsEnabled());  // no name yet
  item->SetFieldString(CListForm::kItemField, "regions");
  item->ItemHit(CListForm::kItemField);
  EXPECT_TRUE(item->GetPane(CListForm::kOKItem, 0)->IsEnabled());
  EXPECT_FALSE(HitOK());
  ASSERT_FALSE(Alerts().empty());
  EXPECT_EQ(Alerts().back().messageText, "List name already used");
  item->SetFieldString(CListForm::kItemField, " Areas@ ");
  item->ItemHit(CListForm::kItemField);
  EXPECT_TRUE(HitOK());
  EXPECT_EQ(PToStd(CListList::listID), "Areas");
  EXPECT_EQ(ListNames(), (std::vector<std::string>{"Regions", "Sizes", "Areas"}));
  EXPECT_SOUND_STRUCTURE(*gIFS);
}

TEST_F(ListsWindowTest, TheItemFormAddsAMemberToTheListShown) {
  StdToP("Regions", CListList::listID);
  ASSERT_TRUE(NewItemForm());
  EXPECT_EQ(item->GetFieldString(CListForm::kHeading), "Item in list \"Regions\"");
  EXPECT_TRUE(item->GetPane(CListForm::kCommentField, 0)->IsVisible());
  item->SetFieldString(CListForm::kItemField, "West");
  item->SetFieldString(CListForm::kCommentField, "beyond the hills");
  item->ItemHit(CListForm::kItemField);
  EXPECT_TRUE(HitOK());
  std::vector<std::string> members;
  for (const ListMember& m : ListMembers("Regions")) members.push_back(m.item + "/" + m.comment);
  EXPECT_EQ(members, (std::vector<std::string>{"North/", "South/", "West/beyond the hills"}));
  EXPECT_EQ(PToStd(CListList::listID), "Regions");
}

TEST_F(ListsWindowTest, TheItemFormsFieldsTakeTheLengthsTheMemberKeeps) {
  StdToP("Regions", CListList::listID);
  ASSERT_TRUE(NewItemForm());
  qs_test::ExpectBoundLengthsFollowTheSchema(
      *item, {{CListForm::kItemField, kListsFile, "Item"}, {CListForm::kCommentField, kListsFile, "Comment"}},
      "list item");
}

// New in the window opens the item form for a member of the list shown, modeless and in
// front (a modeless form's window shows only when its template asks to come to the front).
TEST_F(ListsWindowTest, NewOpensTheItemFormInFrontForTheListShown) {
  ASSERT_TRUE(gApplication && gApplication->directors);
  CListList* window = OpenListsWindow();
  ASSERT_TRUE(window);
  Choose(window, "Regions");
  const bool modeless = gModelessEntryWindows;
  gModelessEntryWindows = true;
  window->DoCommand(3008);
  gModelessEntryWindows = modeless;
  CListForm* opened = nullptr;
  for (int32_t n = 1; n <= gApplication->directors->GetNumItems(); ++n)
    if (auto* form = dynamic_cast<CListForm*>(gApplication->directors->NthItem(n))) opened = form;
  ASSERT_TRUE(opened) << "New opened no item form";
  item = opened;
  DetectDisposal(item);
  EXPECT_TRUE(opened->window && opened->window->IsVisible());
  EXPECT_EQ(opened->GetFieldString(CListForm::kHeading), "Item in list \"Regions\"");
}

}  // namespace valnotes_test
