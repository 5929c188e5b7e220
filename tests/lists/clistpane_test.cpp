// The list pane over objects in memory: columns made for a negative column set, cells from
// the objects' fields, Delete disposing of the row's object, and rows reordered by dragging.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "lists/clistpane.h"
#include "model/records/record.h"
#include "platform/events.h"

namespace qs_test {
namespace {

constexpr int16_t kItem = 7;

// A row object whose field k reads "<name>.<k>"; it notes its disposal.
class Row : public CStructure {
 public:
  Row(std::string rowName, std::vector<std::string>* disposedLog) : name(std::move(rowName)), disposed(disposedLog) {}
  void Fetch(int16_t field, StringPtr text) override { StdToP(name + "." + std::to_string(field), text); }
  void Dispose() override {
    disposed->push_back(name);
    CStructure::Dispose();
  }
  std::string name;
  std::vector<std::string>* disposed;
};

struct Reorders {
  std::vector<std::pair<int32_t, int32_t>> calls;
  static void Record(void* context, int32_t from, int32_t to) {
    static_cast<Reorders*>(context)->calls.emplace_back(from, to);
  }
};

class CListPaneTest : public ViewTest {
 protected:
  void Make(std::vector<std::string> names, int16_t columnSet = -2) {
    window = NewWindow(300, 200);
    scroll = new CScrollPane;
    scroll->IScrollPane(window, DirectorOf(window), 300, 200, 0, 0, sizeELASTIC, sizeELASTIC, false, true, false);
    list = new CList;
    list->IList();
    lists.push_back(list);
    for (std::string& name : names) list->Append(new Row(name, &disposed));
    pane = new CCListPane;
    pane->ICListPane(scroll, nullptr, columnSet, list, kItem);
    pane->supervisor = DirectorOf(window);
    pane->SetForm(DirectorOf(window));
    window->Show();
    window->Activate();
  }
  void TearDown() override {
    ViewTest::TearDown();
    for (CList* each : lists) each->DisposeAll();
  }
  std::string Cell(int32_t row, int16_t column) {
    Str255 text;
    pane->PrepareLine(row);
    pane->GetText(row, column, text);
    return PToStd(text);
  }
  std::vector<std::string> Order() {
    std::vector<std::string> names;
    for (int32_t n = 1; n <= list->GetNumItems(); ++n) names.push_back(static_cast<Row*>(list->NthItem(n))->name);
    return names;
  }
  void Queue(uint8_t type, int32_t v) {
    LongPoint p{v, 40};
    pane->FrameToWind(p);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(type, double(p.h), double(p.v), 0));
  }
  // Moves to each v, releases at the last, then presses at from (the events wait in the queue).
  void Drag(int32_t from, const std::vector<int32_t>& moves) {
    for (int32_t v : moves) Queue(platform::kLeftMouseDragged, v);
    Queue(platform::kLeftMouseUp, moves.empty() ? from : moves.back());
    CPane::gMouseDown = true;
    pane->DoClick(LongPoint{from, 40}, nullptr);
  }
  int32_t Line() { return pane->LineHeight(); }

  SnappingWindow* window = nullptr;
  CScrollPane* scroll = nullptr;
  CList* list = nullptr;
  std::vector<CList*> lists;  // the panes' lists, not theirs to dispose of
  CCListPane* pane = nullptr;
  std::vector<std::string> disposed;
  Reorders reorders;
};

TEST_F(CListPaneTest, ANegativeColumnSetMakesThatManyColumnsShowingFieldsInOrder) {
  Make({"a", "b", "c"}, -2);
  ASSERT_EQ(pane->columns, 2);
  EXPECT_EQ(pane->rows, 3);
  for (const tColumns& column : pane->Columns()) {
    EXPECT_EQ(column.width, 80);
    EXPECT_EQ(column.align, 'L');
    EXPECT_FALSE(column.title.has_value());
  }
  EXPECT_EQ(Cell(0, 0), "a.0");
  EXPECT_EQ(Cell(2, 1), "c.1");
  // Past the list there is no current object and the cell is empty.
  EXPECT_EQ(Cell(3, 0), "");
}

TEST_F(CListPaneTest, DeleteDisposesOfTheSelectedRowsObjectAndTellsTheForm) {
  Make({"a", "b", "c"});
  pane->SetSelect(1, false, true);
  pane->DoCommand(3010);
  EXPECT_EQ(Order(), (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(disposed, std::vector<std::string>{"b"});
  EXPECT_EQ(pane->rows, 2);
  EXPECT_TRUE(pane->SelectedRows().empty());
  EXPECT_EQ(DirectorOf(window)->commands.back(), kItemMessage | kItem);

  // A pane made not deletable passes Delete on and keeps its rows.
  pane->SetDeletable(false);
  pane->SetSelect(0, false, true);
  pane->DoCommand(3010);
  EXPECT_EQ(Order(), (std::vector<std::string>{"a", "c"}));
}

TEST_F(CListPaneTest, DraggingTheFirstRowToTheThirdMovesItAndCallsTheReorderProcedure) {
  Make({"1", "2", "3"});
  pane->SetReorderProc(&Reorders::Record, &reorders);
  Drag(Line() / 2, {Line() / 2 + 5, 2 * Line() + Line() / 2});
  EXPECT_EQ(Order(), (std::vector<std::string>{"2", "3", "1"}));
  EXPECT_EQ(reorders.calls, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}}));
  EXPECT_EQ(pane->SelectedRows(), std::vector<int32_t>{2});
  EXPECT_EQ(DirectorOf(window)->commands.back(), kItemMessage | kItem);
  EXPECT_EQ(Cell(0, 0), "2.0");
}

TEST_F(CListPaneTest, ClicksThatDoNotDragMoveNothing) {
  struct Case {
    const char* what;
    bool reorderable;
    std::vector<int32_t> moves;  // from the middle of row 0
  } cases[] = {
      {"under four points", true, {3}},
      {"released below the rows", true, {20, 400}},
      {"no reorder procedure", false, {20, 40}},
  };
  for (const Case& c : cases) {
    Make({"a", "b", "c"});
    if (c.reorderable) pane->SetReorderProc(&Reorders::Record, &reorders);
    std::vector<int32_t> at;
    for (int32_t dv : c.moves) at.push_back(Line() / 2 + dv);
    Drag(Line() / 2, at);
    EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b", "c"})) << c.what;
    EXPECT_TRUE(reorders.calls.empty()) << c.what;
  }
}

// In a form's place for a list (a plain pane, not a scroll pane) the pane frames itself:
// a titled set gets its heading above the rows, every set a scroll pane the rows move in.
TEST_F(CListPaneTest, InAFormsPlaceTitledColumnsShowAHeadingAboveScrollingRows) {
  constexpr int16_t kPeopleSet = 7878;
  struct Case {
    int16_t columnSet;
    bool titled;
  } cases[] = {{kPeopleSet, true}, {-2, false}};
  for (const Case& c : cases) {
    window = NewWindow(300, 200);
    auto* place = new CPane;
    place->IPane(window, DirectorOf(window), 280, 120, 10, 10, sizeFIXEDLEFT, sizeFIXEDTOP);
    list = new CList;
    list->IList();
    lists.push_back(list);
    for (int n = 0; n < 30; ++n) list->Append(new Row("r" + std::to_string(n), &disposed));
    pane = new CCListPane;
    pane->ICListPane(place, nullptr, c.columnSet, list, kItem);
    auto* scroll = dynamic_cast<CScrollPane*>(pane->enclosure);
    ASSERT_NE(scroll, nullptr) << c.columnSet << ": the rows do not scroll";
    EXPECT_EQ(scroll->panorama, pane);
    ASSERT_EQ(pane->Heading() != nullptr, c.titled) << c.columnSet;
    if (!c.titled) continue;
    EXPECT_EQ(pane->ColumnName(0), "Contact");
    LongRect heading, rows;
    pane->Heading()->GetFrame(heading);
    pane->Heading()->FrameToWindR(heading);
    scroll->GetFrame(rows);
    scroll->FrameToWindR(rows);
    EXPECT_LE(heading.bottom, rows.top + 2) << "the rows start under the titles";
    EXPECT_GT(heading.bottom - heading.top, 10);
    EXPECT_EQ(pane->Heading()->ColumnCount(), pane->columns);
  }
}

}  // namespace
}  // namespace qs_test
