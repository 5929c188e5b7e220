// The record chooser on the headless list window over the sample company's names: Continue
// follows the highlight; a highlight record that is not a candidate highlights nothing;
// cancelling leaves the caller's selection as it was; a find inside the chooser narrows only
// its copy, and Continue answers the highlighted rows, not the rows found.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "database/fssearch.h"
#include "foundation/core/alerts.h"
#include "framework/views/picture.h"
#include "framework/views/window.h"
#include "lists/checks/checks_fixture.h"
#include "posting/corrections/recordchooser.h"

namespace recordchooser_test {

using qs_test::ChecksFixture;

// Each test starts with every name as a candidate, sorted by code, and a filled request that it
// adjusts before opening the chooser.
class RecordChooser : public ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    names = CSelection::New(kNameFile, "candidates");
    names->AllRecords();
    names->SortByField(1, int(CName::kCode), int(kAscending));
    all = names->RecordsInSelection();
    // The find test needs at least two names that match its pattern and one that does not.
    ASSERT_GE(all, 3);
    block.title = "Cancel ^0";
    block.prompt = "Choose the name for ^0.";
    block.candidates = names;
    block.columnSet = 1010;
    block.singleSelection = 1;
    Str255 verb;
    StdToP("Refund", verb);
    // The chooser's title and prompt hold ^0, so "Cancel ^0" should show as "Cancel Refund".
    ParamText(verb, nullptr, nullptr, nullptr);
  }
  void TearDown() override {
    names->Dispose();
    ChecksFixture::TearDown();
  }
  // The record number of the name of that code.
  int32_t SlotOf(const std::string& code) {
    for (int32_t row = 0; row < names->RecordsInSelection(); ++row) {
      names->SeekToIndex(row);
      Str255 text;
      names->FetchField(CName::kCode, text, sizeof text);
      if (PToStd(text) == code) return names->RecordNumber();
    }
    ADD_FAILURE() << code << " is not a name";
    return -1;
  }
  static bool ContinueEnabled(CChooseRecs* list) { return list->GetPane(5, 0)->IsEnabled(); }

  CSelection* names = nullptr;
  int32_t all = 0;
  tSelectRecordPB block;
};

TEST_F(RecordChooser, ContinueFollowsTheHighlightAndCancelLeavesTheCandidates) {
  std::vector<bool> enabled;
  std::string title, prompt;
  bool cancelIcon = false;
  WhenList([&](CChooseRecs* list) {
    enabled.push_back(ContinueEnabled(list));
    Highlight(list, "SOLO.");
    enabled.push_back(ContinueEnabled(list));
    EXPECT_TRUE(list->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/recordchooser.png"));
    // Clearing the rows is followed by a list hit passed to the form by hand, so the button is
    // read after the form has handled the change.
    list->pane->list->SelectNone();
    list->ItemHit(CFileList::kListItem);
    enabled.push_back(ContinueEnabled(list));
    Str255 text;
    list->window->GetTitle(text);
    title = PToStd(text);
    list->GetTextString(3, text, 255);
    prompt = PToStd(text);
    if (auto* icon = dynamic_cast<CPicture*>(list->GetPane(7, 0))) cancelIcon = std::string(icon->placeholder) == "ICON5017";
    // A row is highlighted again before cancelling, so the full count afterwards shows that Cancel
    // ignores the highlight.
    Highlight(list, "SOLO.");
    Cancel(list);
  });
  EXPECT_FALSE(SelectRecords(block));
  EXPECT_EQ(enabled, (std::vector<bool>{false, true, false}));
  EXPECT_EQ(title, "Cancel Refund");
  EXPECT_EQ(prompt, "Choose the name for Refund.");
  EXPECT_TRUE(cancelIcon);
  EXPECT_EQ(names->RecordsInSelection(), all) << "cancelling keeps every candidate";
}

TEST_F(RecordChooser, AHighlightOutsideTheCandidatesStartsWithNone) {
  // Both record numbers are looked up before SUND is removed, because afterwards SlotOf could no
  // longer find it among the candidates.
  const int32_t solo = SlotOf("SOLO.");
  const int32_t sundry = SlotOf("SUND");
  names->RemoveFromSelection(sundry);
  const int32_t offered = names->RecordsInSelection();
  // The second round highlights a record that is still a candidate, which shows that the empty
  // highlight of the first comes from the removal and not from the request being ignored.
  for (int32_t highlight : {sundry, solo}) {
    lists.clear();
    block.highlight = highlight;
    bool on = false;
    WhenList([&](CChooseRecs* list) {
      on = ContinueEnabled(list);
      Cancel(list);
    });
    EXPECT_FALSE(SelectRecords(block));
    ASSERT_EQ(lists.size(), 1u);
    if (highlight == sundry) {
      EXPECT_TRUE(lists[0].highlighted.empty());
      EXPECT_FALSE(on);
    } else {
      EXPECT_EQ(lists[0].highlighted, std::vector<std::string>{"SOLO."});
      EXPECT_TRUE(on);
    }
    EXPECT_EQ(names->RecordsInSelection(), offered);
  }
}

TEST_F(RecordChooser, ContinueAfterAFindAnswersTheHighlightedRowsOnly) {
  // With several rows allowed, an answer made of all the rows found would be possible, so getting
  // one record back tells the highlight from the find.
  block.singleSelection = 0;
  int32_t foundRows = -1, callersDuringFind = -1;
  WhenList([&](CChooseRecs* list) {
    Str255 pattern;
    StdToP("S@", pattern);
    list->selection->Search(kSearchNarrow, CName::kCode, kRelEqual, static_cast<unsigned char*>(pattern));
    // The list must take up the narrowed set before its rows are counted or highlighted.
    list->pane->list->ChangedListSize();
    foundRows = list->RowCount();
    // Read while the chooser is still up, since Continue then replaces the caller's selection with
    // the answer.
    callersDuringFind = names->RecordsInSelection();
    Highlight(list, "SOLO.");
    list->HitDefault();
  });
  EXPECT_TRUE(SelectRecords(block));
  EXPECT_GE(foundRows, 2);
  EXPECT_LT(foundRows, all);
  EXPECT_EQ(callersDuringFind, all) << "a find narrows the chooser's copy only";
  ASSERT_EQ(names->RecordsInSelection(), 1);
  names->FirstRecord();
  Str255 code;
  names->FetchField(CName::kCode, code, sizeof code);
  EXPECT_EQ(PToStd(code), "SOLO.");
}

TEST_F(RecordChooser, ChooseRecordAnswersTheSequenceNumberAndLeavesTheCandidates) {
  const int32_t solo = SlotOf("SOLO.");
  names->SeekToIndex(names->IndexFromSlot(solo));
  // The highlight is given as a record number but the answer is a sequence number, so the expected
  // one is read from SOLO.'s row beforehand.
  const uint32_t soloSeq = names->SequenceNumber();
  WhenList([](CChooseRecs* list) { list->HitDefault(); });  // the highlight given is taken
  EXPECT_EQ(ChooseRecord(names, "Pick", "Pick one", 1010, solo), soloSeq);
  WhenList(Cancel);
  EXPECT_EQ(ChooseRecord(names, "Pick", "Pick one", 1010, solo), 0u);
  EXPECT_EQ(names->RecordsInSelection(), all);
  CSelection* none = CSelection::New(kNameFile, "none");
  // The answer 0 stands both for a cancelled list and for an empty set. No step is queued for this
  // call, and the count of two lists below covers only the accepted and the cancelled one.
  EXPECT_EQ(ChooseRecord(none, "Pick", "Pick one", 1010), 0u) << "nothing to choose opens nothing";
  none->Dispose();
  EXPECT_EQ(lists.size(), 2u);
}

}  // namespace recordchooser_test
