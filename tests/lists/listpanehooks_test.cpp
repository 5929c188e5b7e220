// What the lists give the rest of the program: forms make their list panes and name their
// columns through the hooks installed at start, and commands 3016 and 3017 speak the
// highlighted rows column by column.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/speech.h"
#include "database/recordset.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "lists/listpane.h"
#include "platform/speech.h"

namespace qs_test {
namespace {

// Both tests work through process-wide hook tables: one calls the functions that
// InstallListPaneHooks puts in gFormHooks, the other puts its own column chooser in gSpeechHooks
// and sends the speech commands to a pane. Make builds the pane inside a scroll pane in a new
// window. The recording engine keeps what was spoken, so the fixed cells here decide the expected
// text.
class SpokenPane : public CListPane {
 public:
  void GetText(int32_t row, int16_t column, StringPtr text) override {
    // The table is indexed without a bounds check, so a pane of this class may have at most three
    // rows and two columns.
    static const char* const kCells[3][2] = {{"Cash", "-5.00"}, {"Bank", "12.00"}, {"Loan", "7.00"}};
    StdToP(kCells[row][column], text);
  }
};

class ListPaneHooks : public ViewTest {
 protected:
  // The hooks, the remembered column choice and the recording engine outlive a test. Left set, the
  // remembered choice would keep the first 3017 of a later test from asking.
  void TearDown() override {
    gFormHooks = {};
    gSpeechHooks = {};
    ForgetSpokenColumns();
    ResetSpeech();
    platform::RecordingSpeechEngine::Instance().Reset();
    ViewTest::TearDown();
  }
  template <class Pane>
  Pane* Make(Pane* pane, int32_t rows) {
    SnappingWindow* window = NewWindow(300, 200);
    auto* scroll = new CScrollPane;
    scroll->IScrollPane(window, DirectorOf(window), 300, 200, 0, 0, sizeELASTIC, sizeELASTIC, false,
                        true, false);
    ColumnSet set(2);
    set[0] = {80, 1, 'L', "Account", std::nullopt};
    set[1] = {90, 2, 'D', std::nullopt, std::nullopt};
    pane->IListPane(scroll, DirectorOf(window), nullptr, std::move(set), 2, -1, 18, rows, 4);
    return pane;
  }
};

TEST_F(ListPaneHooks, FormsMakeListPanesAndReadColumnNamesFromOne) {
  InstallListPaneHooks();
  ASSERT_NE(gFormHooks.makeListPane, nullptr);
  CPane* made = gFormHooks.makeListPane(nullptr, 3, false);
  EXPECT_NE(dynamic_cast<CListPane*>(made), nullptr);
  delete made;
  // A script form's list is the script host's.
  EXPECT_EQ(gFormHooks.makeListPane(nullptr, 3, true), nullptr);
  CListPane* pane = Make(new CListPane, 3);
  // Column numbers count from 1 here, while the ColumnSet counts from 0: number 1 reads set[0].
  // Numbers 0 and 3 lie outside the two columns and give an empty name.
  EXPECT_EQ(gFormHooks.listColumnName(pane, 1), "Account");
  EXPECT_EQ(gFormHooks.listColumnName(pane, 2), "");  // a column without a title
  EXPECT_EQ(gFormHooks.listColumnName(pane, 3), "");
  EXPECT_EQ(gFormHooks.listColumnName(pane, 0), "");
}

std::vector<int16_t> gChosen;
int gAsked = 0;
bool ChooseRecorded(SpeakableList& list, std::vector<int16_t>& columns) {
  ++gAsked;
  EXPECT_EQ(list.ColumnCount(), 2);
  EXPECT_EQ(list.ColumnName(0), "Account");
  columns = gChosen;
  return true;
}

TEST_F(ListPaneHooks, SpeakingReadsTheHighlightedRowsInTheChosenColumns) {
  platform::SetSpeechEngine(&platform::RecordingSpeechEngine::Instance());
  gSpeechHooks.chooseColumns = ChooseRecorded;
  gAsked = 0;
  // The chooser's columns count from 0, and their order is the speaking order: the amount first,
  // then the account.
  gChosen = {1, 0};
  SpokenPane* pane = Make(new SpokenPane, 3);
  pane->Highlight().Select(0);
  pane->Highlight().Select(2);
  // 3017 asks the first time, then reuses the choice; 3016 always asks.
  pane->DoCommand(3017);
  pane->DoCommand(3017);
  EXPECT_EQ(gAsked, 1);
  pane->DoCommand(3016);
  EXPECT_EQ(gAsked, 2);
  const std::vector<std::string>& spoken = platform::RecordingSpeechEngine::Instance().spoken;
  ASSERT_EQ(spoken.size(), 3u);
  // Row 1 is not highlighted, so Bank is left out. The search starts after the sign of -5.00,
  // because the sign is spoken as a word, which the next check expects at the very start.
  EXPECT_NE(spoken[0].find("5.00, Cash. 7.00, Loan. "), std::string::npos) << spoken[0];
  EXPECT_EQ(spoken[0].rfind("minus ", 0), 0u) << spoken[0];
}

}  // namespace
}  // namespace qs_test
