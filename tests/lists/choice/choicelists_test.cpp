// The choice lists themselves, opened on requests as the checks open them: an empty set
// has nothing to accept; Find All after a narrowing brings the starting set back; filter
// tab 45 has no toolbar and others do; a double click accepts; New asks the caller and
// closes; the account chooser shows the departments of the highlighted account's group,
// leaving hidden ones out, and empties them for an account without one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/fssearch.h"
#include "lists/checks/checks_fixture.h"
#include "lists/choice/chooserecs.h"
#include "lists/filters/xreclist.h"

namespace choicelists_test {

using qs_test::ChecksFixture;

class ChoiceLists : public ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    offered = CSelection::New(kAccountFile, "offered");
    offered->AllRecords();
    record = MakeNativeRecord(kAccountFile);
    record->IRecord(offered);
    request.selection = offered;
    request.record = record;
    request.columnSet = 990;
    request.singleChoice = 1;
    request.filterTab = kNoToolbarTab;
  }
  void TearDown() override {
    record->Dispose();
    offered->Dispose();
    ChecksFixture::TearDown();
  }
  // The list made as ModalForm makes it; the caller runs it with a step or acts on it.
  bool Run(CChooseRecs* list, int16_t form) { return ModalForm(list, form, &request, nullptr); }

  CSelection* offered = nullptr;
  CRecord* record = nullptr;
  tChoiceRequest request;
};

TEST_F(ChoiceLists, AnEmptyStartingSetShowsNothingToAccept) {
  offered->ClearSelection();
  WhenList(Cancel);
  EXPECT_FALSE(Run(new CEscapeList, CEscapeList::kForm));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_TRUE(lists[0].codes.empty());
  EXPECT_FALSE(lists[0].acceptEnabled);
  EXPECT_EQ(offered->RecordsInSelection(), 0);
}

TEST_F(ChoiceLists, FindAllAfterANarrowingBringsBackTheStartingSet) {
  const int32_t all = offered->RecordsInSelection();
  int32_t narrowed = -1, restored = -1;
  WhenList([&](CChooseRecs* list) {
    Str255 pattern;
    StdToP("4@", pattern);
    list->selection->Search(kSearchNarrow, 4, kRelEqual, static_cast<unsigned char*>(pattern));
    list->pane->list->ChangedListSize();  // as a find leaves the rows
    narrowed = list->RowCount();
    list->DoCommand(CChooseRecs::kFindAllCommand);
    restored = list->RowCount();
    Choose(list, "4100");
  });
  EXPECT_TRUE(Run(new CEscapeList, CEscapeList::kForm));
  EXPECT_EQ(restored, all);
  EXPECT_LT(narrowed, all);
  EXPECT_EQ(offered->RecordsInSelection(), 1) << "the caller's selection holds the choice";
}

TEST_F(ChoiceLists, FilterTab45HasNoToolbarAndOtherTabsHaveOne) {
  for (tFilterID tab : {kNoToolbarTab, tFilterID(0)}) {
    lists.clear();
    offered->AllRecords();
    request.filterTab = tab;
    WhenList(Cancel);
    Run(new CEscapeList, CEscapeList::kForm);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0].toolbar, tab != kNoToolbarTab) << int(tab);
  }
}

TEST_F(ChoiceLists, ADoubleClickAcceptsAndNewClosesAskingTheCaller) {
  request.typed = reinterpret_cast<ConstStringPtr>("\0046100");
  WhenList([](CChooseRecs* list) { list->pane->list->DoDoubleClick(nullptr); });
  EXPECT_TRUE(Run(new CEscapeList, CEscapeList::kForm));
  ASSERT_EQ(lists.size(), 1u);
  EXPECT_EQ(lists[0].highlighted, std::vector<std::string>{"6100"});
  EXPECT_EQ(offered->RecordsInSelection(), 1);

  offered->AllRecords();
  request.allowNew = 1;
  WhenList([](CChooseRecs* list) { list->ItemHit(CChooseRecs::kNewItem); });
  EXPECT_FALSE(Run(new CEscapeList, CEscapeList::kForm));
  EXPECT_TRUE(lists[1].newShown);
  EXPECT_EQ(request.newRequested, 1);
  EXPECT_EQ(offered->RecordsInSelection(), 0);
}

TEST_F(ChoiceLists, TheChooserShowsTheDepartmentsOfTheHighlightedAccountsGroup) {
  std::vector<std::string> ofGroup, ofPlain;
  bool acceptWithoutDept = true, acceptWithDept = false;
  WhenList([&](CChooseRecs* list) {
    auto* chooser = dynamic_cast<CEscapeAccDeptList*>(list);
    ASSERT_NE(chooser, nullptr);
    auto departments = [&] {
      std::vector<std::string> codes;
      CSelection* depts = chooser->departments->selection;
      for (int32_t row = 0; row < depts->RecordsInSelection(); ++row) {
        depts->SeekToIndex(row);
        Str255 code;
        depts->FetchField(4, code, sizeof code);
        codes.push_back(PToStd(code));
      }
      return codes;
    };
    Highlight(list, "1510");
    ofGroup = departments();
    acceptWithoutDept = list->GetPane(CChooseRecs::kAcceptItem, 0)->IsEnabled();
    // A click in the departments with nothing highlighted clears the chosen department.
    chooser->ItemHit(CEscapeAccDeptList::kDeptItem);
    EXPECT_EQ(gPopDepartment[0], 0);
    chooser->departments->list->SetSelect(0, false, true);
    chooser->ItemHit(CEscapeAccDeptList::kDeptItem);
    acceptWithDept = list->GetPane(CChooseRecs::kAcceptItem, 0)->IsEnabled();
    Highlight(list, "1200");
    ofPlain = departments();
    Highlight(list, "1510");
    chooser->departments->list->SetSelect(1, false, true);
    chooser->ItemHit(CEscapeAccDeptList::kDeptItem);
    list->HitDefault();
  });
  gPopDepartment[0] = 0;  // a department must be chosen
  EXPECT_TRUE(Run(new CEscapeAccDeptList, CEscapeAccDeptList::kForm));
  EXPECT_EQ(ofGroup, (std::vector<std::string>{"N1", "N2"}));
  EXPECT_TRUE(ofPlain.empty());
  EXPECT_FALSE(acceptWithoutDept);
  EXPECT_TRUE(acceptWithDept);
  EXPECT_EQ(PToStd(gPopDepartment), "N2");
  EXPECT_EQ(offered->RecordsInSelection(), 1);
}

TEST_F(ChoiceLists, AHeaderAccountIsDrawnPaled) {
  const RGBColor pale = PaleHeaderColour(RGBColor{0, 0x3000, 0xFFFF});
  EXPECT_EQ(pale.red >> 8, 170);
  EXPECT_EQ(pale.green >> 8, 255 - (255 - 0x30) / 3);
  EXPECT_EQ(pale.blue >> 8, 255);
}

}  // namespace choicelists_test
