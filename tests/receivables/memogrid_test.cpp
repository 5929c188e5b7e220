// The memo grid over a real document: a window's memo list shown and typed into through
// the grid as the names window embeds it, a new memo dated now, Tab adding memos at the
// end (or not, as the setting says), the 10000-memo ceiling, the window's list never freed
// by the grid, and the program failures of a column or row that does not exist.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "app/document/globals.h"
#include "foundation/core/dates.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/form_fixture.h"
#include "framework/forms/form.h"
#include "framework/views/window.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "model/records/record.h"
#include "platform/alert.h"
#include "platform/events.h"
#include "platform/nativeview.h"
#include "receivables/names/contacteditlist.h"
#include "transactions/list/transforms_fixture.h"

namespace qs_test {
namespace {

// The number must match the form in 162-edlist.txt, which SetUp puts in the template table for
// IForm to find.
constexpr int16_t kMemoHarnessForm = 162;
constexpr int16_t kMemoGridItem = 1;
// Field numbers of the memo record, as its SetDate, Stash and Fetch take them. They are not the
// grid's columns, which the tests name through CContactEditList.
constexpr int16_t kMemoDate = 6, kMemoRecall = 7, kMemoText = 9;
// A tDate counts seconds, so one day is 24 * 3600 = 86400.
constexpr tDate kMemoDay = 86400;

// A window that embeds the memo grid as the names window does, over a list it owns.
class MemoHarness : public CForm {
 public:
  // Grid() casts the embedded list to CContactEditList unchecked, so the pane made here has to be
  // of that class.
  CPane* MakeListPane(int16_t, int16_t) override { return new CContactEditList; }
  void Setup(CObject*) override {
    edList = new CEdList;
    // Setup returns nothing, so the result is kept for Open to assert before it touches the grid.
    built = edList->IEdList(this, CContactEditList::kColumnList, kMemoGridItem, false, 0);
  }
  void ItemHit(int16_t item) override {
    // Counted before the base class handles the hit, so a test can tell that the grid reported to
    // its window.
    if (item == kMemoGridItem) ++gridHits;
    CForm::ItemHit(item);
  }
  CContactEditList* Grid() { return static_cast<CContactEditList*>(edList->grid); }
  CEdList* edList = nullptr;
  bool built = false;
  int gridHits = 0;
};

// The fixture, not the form or the grid, owns the memo list: tests fill it, Open hands it to the
// grid, and TearDown frees it after the form has closed.
class MemoGridTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    gFormTemplateTable = WithBuiltInForms(CompiledFixtureForms("lists", {"162-edlist.txt"}));
    platform::HeadlessAlerts::Instance().Reset();
    memos = new CList;
    memos->IList();
  }
  void TearDown() override {
    // A form that is already disposed must not be closed again, hence the disposal watch started
    // in Open.
    if (form && !Disposed(form)) form->Close(false);
    ForgetDisposal(form);
    // Chores still queued by the closing form run before the memos are freed below.
    app->PerformUrgentChores();
    // The window's list outlived the grid: each memo is still there to free.
    memos->DisposeAll();
    // One test turns this program-wide setting on, so it is put back for the tests that follow.
    gGlobals.app.tabAlwaysWraps = false;
    platform::HeadlessAlerts::Instance().Reset();
    TransFormsTest::TearDown();
  }
  // Builds the window over whatever memos already holds. SetList comes last, once the grid exists
  // and has somewhere to report changes.
  void Open() {
    form = new MemoHarness;
    ASSERT_TRUE(form->IForm(kMemoHarnessForm, nullptr, nullptr));
    DetectDisposal(form);
    ASSERT_TRUE(form->built);
    grid = form->Grid();
    // The grid reports edits through this pointer into the fixture, so a test can clear the flag
    // and see whether the next edit sets it.
    grid->memosChanged = &changed;
    grid->SetList(memos);
  }
  // Appends straight to the list without telling the grid, so call it before Open or call SetList
  // again afterwards. The texts are numbered from 1 on each call, and a recall date of 0 means
  // none.
  void AddMemos(int count, tDate date, tDate recall = 0) {
    for (int i = 0; i < count; ++i) {
      auto* memo = new CMemoRecord;
      memo->IRecord(nullptr);
      memo->SetDate(kMemoDate, date);
      memo->SetDate(kMemoRecall, recall);
      Str255 text;
      StdToP("memo " + std::to_string(i + 1), text);
      memo->Stash(kMemoText, text);
      memos->Append(memo);
    }
  }
  std::string Cell(int32_t row, int16_t column) {
    Str255 text;
    grid->GetText(row, column, text);
    return PToStd(text);
  }
  // Formats the date through a memo record's own Fetch, so expected texts follow the program's
  // date format instead of a fixed spelling.
  static std::string DateText(tDate date) {
    auto* probe = new CMemoRecord;
    probe->IRecord(nullptr);
    probe->SetDate(kMemoDate, date);
    Str255 text;
    probe->Fetch(kMemoDate, text);
    probe->Dispose();
    return PToStd(text);
  }
  // Grid rows count from 0 and list items from 1: row 0 is item 1.
  CRecord* Memo(int32_t row) { return dynamic_cast<CRecord*>(memos->NthItem(row + 1)); }
  // Reads the record itself, past the grid, to prove that an edit was stored and not merely
  // displayed.
  std::string MemoText(int32_t row) {
    Str255 text;
    Memo(row)->Fetch(kMemoText, text);
    return PToStd(text);
  }
  // Sends the key through the native window as a user's would arrive, then runs the urgent chores
  // so that deferred work is done before the test looks.
  void Press(const std::string& characters, uint16_t keyCode = 0) {
    form->window->GetNativeWindow()->SendEvent(platform::MakeKeyEvent(platform::kKeyDown, keyCode, characters, 0));
    app->PerformUrgentChores();
  }
  void Type(const std::string& text) {
    for (char c : text) Press(std::string(1, c));
  }
  void Tab() { Press("\t", platform::kTabKeyCode); }

  MemoHarness* form = nullptr;
  CContactEditList* grid = nullptr;
  CList* memos = nullptr;
  uint8_t changed = 0;
};

TEST_F(MemoGridTest, CellsShowTheMemosFieldsAndAZeroDateIsEmpty) {
  // Ten in the morning of 3 April 2026: the day's date plus 36000 seconds.
  const tDate when = MakeDate(3, 4, 2026) + 3600 * 10;
  AddMemos(2, when, MakeDate(1, 5, 2026));
  // Only the second memo loses its recall date, so one column shows both a filled and an empty
  // cell.
  Memo(1)->SetDate(kMemoRecall, 0);
  Open();
  ASSERT_EQ(grid->rows, 2);
  EXPECT_EQ(Cell(0, CContactEditList::kDateColumn), DateText(when));
  EXPECT_NE(Cell(0, CContactEditList::kDateColumn), "");
  EXPECT_EQ(Cell(0, CContactEditList::kTextColumn), "memo 1");
  EXPECT_EQ(Cell(0, CContactEditList::kRecallColumn), DateText(MakeDate(1, 5, 2026)));
  EXPECT_EQ(Cell(1, CContactEditList::kRecallColumn), "");
  const struct {
    int16_t column;
    int16_t length;
  } limits[] = {{0, 16}, {1, 255}, {2, 16}};
  for (const auto& c : limits) {
    EXPECT_EQ(grid->Type(LongPoint{0, c.column}), kCellText);
    EXPECT_EQ(grid->Format(LongPoint{0, c.column}), -1);
    EXPECT_EQ(grid->Length_(LongPoint{0, c.column}), c.length);
  }
  // A row past the memos is an empty cell and an error in the log, not a crash.
  ClearLastError();
  EXPECT_EQ(Cell(5, CContactEditList::kTextColumn), "");
  EXPECT_NE(GetLastErrorFromLog().find("CContactEditList::GetText"), std::string::npos);
}

TEST_F(MemoGridTest, TabOutOfAnEmptyGridAddsAMemoDatedNowThatTakesTypedText) {
  Open();
  // Taken before the memo is made, so its date can be checked between two clock readings rather
  // than against one exact second.
  const tDate before = CurrentDateTime();
  grid->GoToNextCell();
  app->PerformUrgentChores();
  ASSERT_EQ(grid->rows, 1);
  ASSERT_EQ(memos->GetNumItems(), 1);
  const tDate dated = Memo(0)->GetDate(kMemoDate);
  EXPECT_GE(dated, before);
  EXPECT_LE(dated, CurrentDateTime());
  EXPECT_EQ(Cell(0, CContactEditList::kDateColumn), DateText(dated));
  EXPECT_EQ(Cell(0, CContactEditList::kRecallColumn), "");
  EXPECT_GE(form->gridHits, 1) << "the window hears of the new memo";

  // Typed into the memo's text, then its recall date: stored in the record itself.
  grid->GoToCell(LongPoint{0, CContactEditList::kTextColumn});
  Type("Rang about the May invoice");
  Tab();
  EXPECT_TRUE(changed);
  EXPECT_EQ(MemoText(0), "Rang about the May invoice");
  ASSERT_EQ(grid->ActiveCell().h, CContactEditList::kRecallColumn);
  Type(DateText(MakeDate(20, 1, 2027)));
  // Cleared so that the check below answers for the recall date alone, not for the text typed
  // earlier.
  changed = 0;
  // Leaves the cell without Tab, which from the last cell would add a second memo.
  grid->CurrentEditor()->Exit();
  app->PerformUrgentChores();
  EXPECT_TRUE(changed);
  // The typed text is parsed back to the very date it was formatted from.
  EXPECT_EQ(Memo(0)->GetDate(kMemoRecall), MakeDate(20, 1, 2027));
}

TEST_F(MemoGridTest, TabOutOfTheLastRecallDateAddsAMemoUnlessTheSettingSaysNot) {
  for (bool wraps : {false, true}) {
    SCOPED_TRACE(wraps);
    memos->DisposeAll();
    memos = new CList;
    memos->IList();
    AddMemos(2, CurrentDateTime() - kMemoDay);
    if (form && !Disposed(form)) form->Close(false);
    ForgetDisposal(form);
    app->PerformUrgentChores();
    Open();
    gGlobals.app.tabAlwaysWraps = wraps;
    grid->GoToCell(LongPoint{1, CContactEditList::kRecallColumn});
    Tab();
    // Starting from two memos, Tab in the last cell makes a third, unless the setting makes it
    // wrap, which leaves two.
    EXPECT_EQ(memos->GetNumItems(), wraps ? 2 : 3);
    EXPECT_EQ(grid->rows, wraps ? 2 : 3);
    if (!wraps) {
      EXPECT_EQ(grid->ActiveCell().v, 2);
      EXPECT_EQ(grid->ActiveCell().h, CContactEditList::kDateColumn);
    }
    // Tab from a cell that is not the last moves on without adding.
    grid->GoToCell(LongPoint{0, CContactEditList::kRecallColumn});
    Tab();
    EXPECT_EQ(grid->ActiveCell().v, 1);
    EXPECT_EQ(memos->GetNumItems(), wraps ? 2 : 3);
  }
}

TEST_F(MemoGridTest, TenThousandMemosTakeNoMoreButFewerStillGrow) {
  // Above the plain grids' limit, the memo list still takes new memos.
  AddMemos(2500, CurrentDateTime());
  Open();
  grid->DoCommand(kAddLineCommand);
  app->PerformUrgentChores();
  EXPECT_EQ(memos->GetNumItems(), 2501);
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());

  // Adds 7499 to the 2501 present, which brings the list to exactly 10000.
  AddMemos(10000 - 2501, CurrentDateTime());
  // The memos were appended behind the grid's back; setting the list again makes it count its rows
  // anew.
  grid->SetList(memos);
  ASSERT_EQ(grid->rows, 10000);
  grid->GoToCell(LongPoint{9999, CContactEditList::kRecallColumn});
  Tab();
  // Both ways of adding are tried at the ceiling, Tab out of the last cell and the command, and
  // neither may add a memo.
  grid->DoCommand(kAddLineCommand);
  app->PerformUrgentChores();
  EXPECT_EQ(memos->GetNumItems(), 10000);
  EXPECT_EQ(grid->rows, 10000);
  EXPECT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty()) << "the user is told why";
}

TEST_F(MemoGridTest, AColumnOrRowThatDoesNotExistIsAProgramFailure) {
  AddMemos(1, CurrentDateTime());
  Open();
  // The handler throws, so a program failure comes back to the test as an exception that
  // EXPECT_THROW can catch.
  FailHandler previous = SetFailHandler([](const char* message, const char*, int) {
    throw std::runtime_error(message);
  });
  Str255 text;
  EXPECT_THROW(grid->GetText(0, 3, text), std::runtime_error);
  EXPECT_THROW(grid->SetText(0, -1, "x"), std::runtime_error);
  // Writing past the last memo is a failure, whereas reading there gives only an empty cell and a
  // log entry.
  EXPECT_THROW(grid->SetText(4, CContactEditList::kTextColumn, "x"), std::runtime_error);
  EXPECT_THROW(grid->Length_(LongPoint{0, 7}), std::runtime_error);
  // Restored before the last read, which shows that the refused writes left the memo as it was.
  SetFailHandler(previous);
  EXPECT_EQ(Cell(0, CContactEditList::kTextColumn), "memo 1");
}

TEST_F(MemoGridTest, HidingEndsTheEditAndHidesThePaneShowingBringsBothBack) {
  AddMemos(1, CurrentDateTime());
  Open();
  grid->GoToCell(LongPoint{0, CContactEditList::kTextColumn});
  // With everything selected, the typed text replaces "memo 1" instead of joining it.
  grid->CurrentEditor()->SelectAll();
  Type("kept");
  // Hiding has to store the open edit first, since the editor is gone afterwards.
  grid->Hide();
  app->PerformUrgentChores();
  EXPECT_EQ(grid->CurrentEditor(), nullptr);
  EXPECT_EQ(Cell(0, CContactEditList::kTextColumn), "kept");
  EXPECT_FALSE(form->edList->IsVisible());
  grid->Show();
  EXPECT_TRUE(form->edList->IsVisible());
  EXPECT_TRUE(grid->IsVisible());
}

TEST_F(MemoGridTest, Screenshot) {
  AddMemos(6, MakeDate(12, 11, 2026) + 9 * 3600, MakeDate(1, 2, 2027));
  Open();
  grid->GoToCell(LongPoint{2, CContactEditList::kTextColumn});
  app->PerformUrgentChores();
  // Checks only that the picture could be written; its contents are not compared with anything.
  EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/memogrid.png"));
}

}  // namespace
}  // namespace qs_test
