// String lists and their panes: finding, replacing, joining, sorting and copying strings;
// separator rows drawn as lines; rows of a compiled-in list; dragging a row to a new place.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/recordset.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/forms/form.h"
#include "framework/view_fixture.h"
#include "framework/views/panorama.h"
#include "lists/stringlist.h"
#include "lists/stringlistpane.h"
#include "platform/cursor.h"
#include "platform/events.h"

namespace qs_test {
namespace {

// Makes a list the caller has to dispose of or hand on to a pane. Each text passes through a
// Str255, so it can hold 255 bytes at most.
CStringList* StringListOf(const std::vector<std::string>& texts) {
  auto* list = new CStringList;
  list->IStringList();
  for (const std::string& text : texts) {
    Str255 p;
    StdToP(text, p);
    list->AddString(p);
  }
  return list;
}

// Positions in a string list run from 1 to Count, so the first text lands at index 0 of the
// vector.
std::vector<std::string> StringListTexts(const CStringList& list) {
  std::vector<std::string> texts;
  for (int32_t n = 1; n <= list.Count(); ++n) texts.push_back(list.Text(n));
  return texts;
}

int32_t StringListFind(const CStringList& list, const char* text) {
  Str255 p;
  CopyCtoPstr(text, p, 255);
  return list.FindString(p);
}

// "abc" stands at 1 and "ABC" at 3, and either spelling finds 3. "ab" and "abcd" make sure that a
// shared beginning is not taken for a match, and a text that is not there gives -1.
TEST(StringList, FindStringTakesTheLastEqualItemIgnoringCase) {
  CStringList* list = StringListOf({"abc", "Total", "ABC", "x"});
  struct Case {
    const char* text;
    int32_t position;
  } cases[] = {{"ABC", 3}, {"abc", 3}, {"total", 2}, {"x", 4}, {"ab", -1}, {"abcd", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(StringListFind(*list, c.text), c.position) << c.text;
  list->Dispose();
}

TEST(StringList, PutStringReplacesAnExistingItemAndAppendsOtherwise) {
  CStringList* list = StringListOf({"a", "b", "c"});
  Str255 text;
  CopyCtoPstr("B", text, 255);
  list->PutString(2, text);
  CopyCtoPstr("e", text, 255);
  list->PutString(5, text);  // beyond the end: the fourth item
  CopyCtoPstr("z", text, 255);
  // Position 0 is treated like one past the end: "z" is appended as the fifth item and nothing is
  // replaced.
  list->PutString(0, text);
  EXPECT_EQ(StringListTexts(*list), (std::vector<std::string>{"a", "B", "c", "e", "z"}));
  // Out of range reads empty.
  list->GetString(0, text);
  // The buffer still held "z" before the call, so a length byte of 0 shows that GetString emptied
  // it and did not just leave it alone.
  EXPECT_EQ(text[0], 0);
  list->GetString(6, text);
  EXPECT_EQ(text[0], 0);
  list->Dispose();
}

// The delimiter stands between items, so three items give two of them and {"", "x", ""} becomes
// ";x;". Blanking it inside an item, "a;b" to "a b", keeps the number of parts equal to the number
// of items.
TEST(StringList, DelimitedStringBlanksTheDelimiterInsideItems) {
  struct Case {
    std::vector<std::string> items;
    char c;
    std::string joined;
  } cases[] = {
      {{"a;b", "c"}, ';', "a b;c"},
      {{"a,b", "c"}, ',', "a b;c"},
      {{"one"}, ';', "one"},
      {{}, ';', ""},
      {{"", "x", ""}, ';', ";x;"},
  };
  for (const Case& c : cases) {
    CStringList* list = StringListOf(c.items);
    EXPECT_EQ(list->GetDelimString(c.c), c.joined);
    list->Dispose();
  }
}

TEST(StringList, SortHandsTheListToTheComparisonSoSortsCanNest) {
  CStringList* outer = StringListOf({"pear", "Apple", "fig", "banana"});
  CStringList* inner = StringListOf({"3", "1", "2"});
  int innerSorts = 0;
  // The comparison gets the list and two positions counted from 0, while Text and GetString count
  // from 1, hence the + 1 in both comparisons.
  outer->Sort([&](CStringList& list, int32_t a, int32_t b) {
    EXPECT_EQ(&list, outer);
    // A sort of another list inside the comparison sees its own list.
    if (innerSorts++ == 0)
      inner->Sort([&](CStringList& own, int32_t x, int32_t y) {
        EXPECT_EQ(&own, inner);
        return own.Text(x + 1).compare(own.Text(y + 1));
      });
    Str255 x, y;
    list.GetString(a + 1, x);
    list.GetString(b + 1, y);
    return int(MatchPStrings(x, y));
  });
  EXPECT_EQ(StringListTexts(*outer), (std::vector<std::string>{"Apple", "banana", "fig", "pear"}));
  EXPECT_EQ(StringListTexts(*inner), (std::vector<std::string>{"1", "2", "3"}));
  outer->Dispose();
  inner->Dispose();
}

// The original is changed and then disposed before the copy is read. A copy that shared its
// strings would show "Changed" or read freed memory.
TEST(StringList, CopiesOwnTheirStringsAndNumbers) {
  auto* name = new CNameString;
  name->IString();
  Str255 text;
  CopyCtoPstr("Code", text, 255);
  name->SetString(text);
  name->SetNumber(-7);
  auto* list = new CStringList;
  list->IStringList();
  // Append puts the CNameString itself into the list, which keeps its number; the list disposes of
  // it along with the rest, so the test does not.
  list->Append(name);
  auto* copy = static_cast<CStringList*>(list->Copy());
  CopyCtoPstr("Changed", text, 255);
  list->PutString(1, text);
  list->Dispose();
  ASSERT_EQ(copy->Count(), 1);
  EXPECT_EQ(copy->Text(1), "Code");
  // The cast holds only if copying kept the element's type. The -7 shows that the number came
  // along with the text.
  EXPECT_EQ(static_cast<CNameString*>(copy->StringAt(1))->GetNumber(), -7);
  copy->DeleteString(1);
  EXPECT_EQ(copy->Count(), 0);
  copy->Dispose();
}

// ---- Panes ----

constexpr int16_t kStringPaneLine = 18;
// The item number the panes are given. They report to their supervisor with it combined with
// kItemMessage, and the tests count those commands.
constexpr int16_t kStringPaneItem = 6;

// Shared by the three kinds of pane. A derived Make calls MakeScroll, creates and initialises its
// pane, then calls Finish; Render has to come before Pixel or CountInRow, which read the last
// picture taken.
template <class Pane>
class StringPaneTest : public ViewTest {
 protected:
  // The default height of 180 leaves room for ten rows of 18, so the short lists in these tests
  // fit without scrolling.
  void MakeScroll(int width = 200, int height = 180) {
    window = NewWindow(width, height);
    scroll = new CScrollPane;
    scroll->IScrollPane(window, DirectorOf(window), int16_t(width), int16_t(height), 0, 0, sizeELASTIC,
                        sizeELASTIC, false, true, false);
  }
  void Finish() {
    // The form is the supervisor in a dialog; here the window's director stands in.
    pane->supervisor = DirectorOf(window);
    window->Show();
    window->Activate();
  }
  void TearDown() override {
    if (shot) cairo_surface_destroy(shot);
    ViewTest::TearDown();
  }
  // The picture belongs to the fixture. Each call destroys the previous one, so a data pointer
  // taken from shot is no longer valid after the next Render.
  void Render() {
    if (shot) cairo_surface_destroy(shot);
    shot = window->nativeWindow->RenderContent();
  }
  // Turns a point of the pane into a pixel of the picture. The scroll position counts rows, so two
  // rows scrolled move the point up by 36, and the content view's origin is added last. A
  // LongPoint takes the vertical part first, hence {y, x}.
  uint32_t Pixel(int x, int y) {
    LongPoint at{y, x};
    pane->FrameToWind(at);
    LongPoint scrolled;
    pane->GetPosition(scrolled);
    const platform::NRect clip = scroll->ScrollView()->ContentView()->Frame();
    const int wx = at.h + int(clip.x), wy = at.v - scrolled.v * kStringPaneLine + int(clip.y);
    const unsigned char* data = cairo_image_surface_get_data(shot);
    const int stride = cairo_image_surface_get_stride(shot);
    // A pixel takes four bytes and rows are stride bytes apart, which may be more than width times
    // four. The mask drops the top byte, leaving red, green and blue to compare.
    return *reinterpret_cast<const uint32_t*>(data + wy * stride + wx * 4) & 0xFFFFFF;
  }
  // Whether any pixel of the row's band, a point away from its edges, is of the colour.
  int CountInRow(int32_t row, uint32_t colour, int fromY = 1, int toY = kStringPaneLine - 1) {
    // A count, not a yes or no. With x from 4 to 149, a line one pixel high gives at most 146,
    // which is why the separator test asks for more than 100.
    int n = 0;
    for (int y = row * kStringPaneLine + fromY; y < row * kStringPaneLine + toY; ++y)
      for (int x = 4; x < 150; ++x) n += Pixel(x, y) == colour;
    return n;
  }

  SnappingWindow* window = nullptr;
  CScrollPane* scroll = nullptr;
  Pane* pane = nullptr;
  cairo_surface_t* shot = nullptr;
};

class StringListPaneTest : public StringPaneTest<CStringListPane> {
 protected:
  void Make(const std::vector<std::string>& texts) {
    MakeScroll();
    pane = new CStringListPane;
    pane->IStringListPane(scroll, nullptr, kStringPaneLine, StringListOf(texts), kStringPaneItem);
    Finish();
  }
};

TEST_F(StringListPaneTest, RowsShowTheListAndFollowItsCount) {
  Make({"Alpha", "(-", "Beta"});
  EXPECT_EQ(pane->rows, 3);
  EXPECT_EQ(pane->columns, 1);
  EXPECT_EQ(pane->selectionMode, 0xE000);
  // Row 0 shows the list's string 1. Row 3 lies past the last of three strings and reads as empty.
  EXPECT_EQ(pane->CellText(0, 0), "Alpha");
  EXPECT_EQ(pane->CellText(2, 0), "Beta");
  EXPECT_EQ(pane->CellText(3, 0), "");
  // The one column fills what the pane shows beside its scroller.
  EXPECT_EQ(pane->Columns()[0].width, int(scroll->ScrollView()->ContentView()->Frame().width));

  // Selects a row first so that there is a selection for ChangedListSize to drop.
  pane->SetSelect(1, false, true);
  Str255 text;
  CopyCtoPstr("Gamma", text, 255);
  pane->List()->AddString(text);
  // Forgets what was sent until now, so the single command expected below can come only from
  // ChangedListSize.
  DirectorOf(window)->commands.clear();
  pane->ChangedListSize();
  EXPECT_EQ(pane->rows, 4);
  EXPECT_TRUE(pane->SelectedRows().empty());
  EXPECT_EQ(DirectorOf(window)->commands, (std::vector<int32_t>{kItemMessage | kStringPaneItem}));
}

TEST_F(StringListPaneTest, ASeparatorItemIsALightGreyLineInsteadOfText) {
  Make({"Alpha", "(-", "(-x", "Beta"});
  Render();
  // 0xD000 of 0xFFFF is 208 of 255 in cairo's pixels; the stripe of odd rows lies behind.
  const uint32_t rule = 0xD0D0D0;
  EXPECT_GT(CountInRow(1, rule, kStringPaneLine / 2, kStringPaneLine / 2 + 1), 100);
  EXPECT_EQ(CountInRow(1, rule, 1, kStringPaneLine / 2 - 1), 0);
  // Only exactly "(-" is a separator; others are text (black pixels somewhere).
  EXPECT_EQ(CountInRow(2, rule), 0);
  // "(-x" must be drawn as text, so some of its pixels are black, while the true separator in row
  // 1 has none.
  EXPECT_GT(CountInRow(2, 0x000000), 0);
  EXPECT_EQ(CountInRow(1, 0x000000), 0);
  EXPECT_TRUE(window->nativeWindow->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/stringlist-separator.png"));
}

class StringResListTest : public StringPaneTest<CStringResList> {
 protected:
  void Make(int16_t list) {
    MakeScroll();
    pane = new CStringResList;
    pane->IStringResList(scroll, nullptr, kStringPaneLine, list, kStringPaneItem);
    Finish();
  }
};

TEST_F(StringResListTest, RowsAreTheCompiledListsItemsAndParenthesisedOnesAreGreyLines) {
  // A list of the program's own with a '(' item, found rather than assumed.
  int16_t listNumber = 0, separatorRow = -1;
  // The table ends at an entry without items. The inner break leaves just the one list, and the
  // outer loop then stops because separatorRow is no longer negative.
  for (const tStringList* list = STRLIST_Resources; list->items && separatorRow < 0; ++list)
    for (int16_t i = 0; i < list->count; ++i)
      if (list->items[i][0] == '(') {
        listNumber = list->listNumber;
        separatorRow = i;
        break;
      }
  // The test depends on what the compiled lists contain, so with no suitable list it is skipped
  // and does not fail.
  if (separatorRow < 0) GTEST_SKIP() << "no compiled list holds a '(' item";
  Make(listNumber);
  EXPECT_EQ(pane->rows, GetNumberOfStringsInResource(listNumber));
  Str255 expected;
  // Compiled strings count from 1, so string 1 is the pane's row 0.
  GetIndStringFromResource(expected, listNumber, 1);
  EXPECT_EQ(pane->CellText(0, 0), PToStd(expected));
  EXPECT_EQ(pane->CellText(pane->rows, 0), "");
  // The selection serves to scroll the row into view, as the list may be longer than the window.
  // It is cleared before drawing so that no highlight covers the line.
  pane->SetSelect(separatorRow, false, true);
  pane->ScrollToSelection();
  pane->SelectNone();
  Render();
  // The grey line runs across the pane (0x8080 of 0xFFFF is 128 of 255).
  const unsigned char* data = cairo_image_surface_get_data(shot);
  const int stride = cairo_image_surface_get_stride(shot);
  int widest = 0;
  // Takes the greatest number of grey pixels on any one line of the picture, so the test need not
  // know where the row ended up after scrolling. Scattered grey pixels in text do not add up to
  // 150 on one line.
  for (int y = 0; y < cairo_image_surface_get_height(shot); ++y) {
    int n = 0;
    for (int x = 0; x < cairo_image_surface_get_width(shot); ++x)
      n += (*reinterpret_cast<const uint32_t*>(data + y * stride + x * 4) & 0xFFFFFF) == 0x808080;
    widest = std::max(widest, n);
  }
  EXPECT_GT(widest, 150);

  // A list that does not exist has no rows.
  CStringResList* none = new CStringResList;
  none->IStringResList(scroll, nullptr, kStringPaneLine, 32000, 0);
  EXPECT_EQ(none->rows, 0);
  none->Dispose();
}

// ---- Dragging ----

struct StringDragMoves {
  std::vector<std::pair<int32_t, int32_t>> moves;
  // Static because the pane takes a plain function and a context pointer. The context must be the
  // StringDragMoves given with it, as the cast does not check. Both positions are the list's,
  // counted from 1.
  static void Record(void* context, int32_t from, int32_t to) {
    static_cast<StringDragMoves*>(context)->moves.emplace_back(from, to);
  }
};

class DragStringListTest : public StringPaneTest<CDragStringListPane> {
 protected:
  void Make(const std::vector<std::string>& texts) {
    MakeScroll();
    pane = new CDragStringListPane;
    pane->IStringListPane(scroll, nullptr, kStringPaneLine, StringListOf(texts), kStringPaneItem);
    pane->SetMoveCallback(&StringDragMoves::Record, &moves);
    Finish();
  }
  // Tracking events carry window coordinates while the tests think in the pane's, where row n
  // starts at n times 18.
  platform::NPoint InWindow(int32_t v, int32_t h = 40) {
    LongPoint p{v, h};
    pane->FrameToWind(p);
    return {double(p.h), double(p.v)};
  }
  // Queues the event without handling it. DoClick follows the mouse until the release before it
  // returns, so the moves and then the release must be waiting before Press is called.
  void Move(int32_t v) {
    platform::NPoint at = InWindow(v);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, at.x, at.y, 0));
  }
  void Release(int32_t v) {
    platform::NPoint at = InWindow(v);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, at.x, at.y, 0));
  }
  // A press at v with the moves and the release queued before it.
  void Press(int32_t v) {
    CPane::gMouseDown = true;
    pane->DoClick(LongPoint{v, 40}, nullptr);
  }
  std::vector<std::string> Order() { return StringListTexts(*pane->List()); }
  size_t ItemHits() {
    size_t n = 0;
    for (int32_t c : DirectorOf(window)->commands) n += c == (kItemMessage | kStringPaneItem);
    return n;
  }

  StringDragMoves moves;
};

TEST_F(DragStringListTest, DraggingTheFirstOfThreeToTheLastMovesItOnce) {
  Make({"1", "2", "3"});
  // Three points from the press at 9, not yet a drag; the next move, to 45, lies in row 2 and
  // starts it.
  Move(9 + 3);
  Move(2 * kStringPaneLine + 9);
  Release(2 * kStringPaneLine + 9);
  Press(9);
  EXPECT_EQ(Order(), (std::vector<std::string>{"2", "3", "1"}));
  // The callback reports list positions, 1 to 3, while the selection and the anchor below are
  // rows, so the same place is 2 there. The selection has followed the moved string.
  EXPECT_EQ(moves.moves, (std::vector<std::pair<int32_t, int32_t>>{{1, 3}}));
  EXPECT_EQ(pane->SelectedRows(), std::vector<int32_t>{2});
  EXPECT_EQ(pane->anchor, 2);
  EXPECT_EQ(ItemHits(), 1u);
  // The insertion mark is gone.
  EXPECT_EQ(pane->dropHighlight.bottom, pane->dropHighlight.top);
}

TEST_F(DragStringListTest, ClicksThatDoNotDragOnlySelect) {
  struct Case {
    const char* what;
    std::vector<int32_t> moves;  // then a release at the last
    int32_t press;
    int32_t selected;
  } cases[] = {
      // Three points down is under the slop, even across into the next row.
      {"under the slop", {kStringPaneLine + 3}, kStringPaneLine, 1},
      {"below the rows", {}, 10 * kStringPaneLine, 3},
      // Dragged down the list, then released off its rows: nothing moves.
      {"released outside", {9 + kStringPaneLine * 2, 20 * kStringPaneLine}, 9, 0},
  };
  // Each case makes a new window with its own director, so ItemHits starts from zero. The recorded
  // moves belong to the fixture and are cleared at the end of the loop.
  for (const Case& c : cases) {
    Make({"a", "b", "c", "d"});
    for (int32_t v : c.moves) Move(v);
    Release(c.moves.empty() ? c.press : c.moves.back());
    Press(c.press);
    // Four rows end at 72, so the press at 180 falls below them and selects the last, row 3. The
    // third case gets as far as row 2 and is released at 360, and the selection stays at the
    // pressed row 0.
    EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b", "c", "d"})) << c.what;
    EXPECT_TRUE(moves.moves.empty()) << c.what;
    EXPECT_EQ(pane->SelectedRows(), std::vector<int32_t>{c.selected}) << c.what;
    EXPECT_EQ(ItemHits(), 1u) << c.what;
    moves.moves.clear();
  }
}

// The events are the same that would drag the first string to the end in an enabled pane, so the
// unchanged order is due to Disable alone.
TEST_F(DragStringListTest, ADisabledPaneIgnoresClicks) {
  Make({"a", "b", "c"});
  pane->Disable();
  Move(2 * kStringPaneLine + 9);
  Release(2 * kStringPaneLine + 9);
  Press(9);
  EXPECT_TRUE(pane->SelectedRows().empty());
  EXPECT_EQ(Order(), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(ItemHits(), 0u);
}

TEST_F(DragStringListTest, SwapMovesStepwiseAndAlwaysTellsTheOwner) {
  Make({"a", "b", "c", "d", "e"});
  // Not an exchange of two strings: "e" goes from 5 to 2, and "b", "c" and "d" each move one place
  // down, keeping their order.
  pane->Swap(5, 2);
  EXPECT_EQ(Order(), (std::vector<std::string>{"a", "e", "b", "c", "d"}));
  pane->Swap(3, 3);
  pane->Swap(9, 1);  // a position the list lacks moves nothing
  EXPECT_EQ(Order(), (std::vector<std::string>{"a", "e", "b", "c", "d"}));
  // The owner hears of all three calls, also where source and target are equal or the position
  // does not exist. A callback that mirrors the move in its own data must therefore check the
  // positions itself.
  EXPECT_EQ(moves.moves, (std::vector<std::pair<int32_t, int32_t>>{{5, 2}, {3, 3}, {9, 1}}));
}

TEST_F(DragStringListTest, ThePointerOverARowIsToldOnlyWhileActive) {
  Make({"a", "b"});
  constexpr int32_t kPointerOver = 0x4000000;
  auto overs = [&] {
    size_t n = 0;
    for (int32_t c : DirectorOf(window)->commands) n += c == (kPointerOver | kStringPaneItem);
    return n;
  };
  // A height of 22 lies in row 1 of two. The next call, at 90, is below both rows, and the last is
  // over row 0 but in an inactive window, so the total stays at 1.
  pane->AdjustCursor(LongPoint{kStringPaneLine + 4, 30});
  EXPECT_EQ(overs(), 1u);
  pane->AdjustCursor(LongPoint{5 * kStringPaneLine, 30});  // below the rows
  EXPECT_EQ(overs(), 1u);
  window->Deactivate();
  pane->AdjustCursor(LongPoint{4, 30});
  EXPECT_EQ(overs(), 1u);
}

}  // namespace
}  // namespace qs_test
