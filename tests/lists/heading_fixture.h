// A column heading with its sort box over a small list pane, in a window built in code,
// for the headless and the gui tests: the list pane and the owner record what the heading
// asks of them, and the helpers press, move and release the mouse as tracking reads it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/view_fixture.h"
#include "framework/views/listbase.h"
#include "lists/heading.h"
#include "lists/sortbox.h"
#include "platform/cursor.h"
#include "platform/events.h"

namespace qs_test {

// The list pane under the heading: the columns, a stretch column and the drag indicator.
class HeadingTestList : public CListBase, public HeadingListView {
 public:
  CListBase* HeadingPane() override { return this; }
  ColumnSet& HeadingColumns() override { return set; }
  int16_t HeadingColumnCount() override { return count; }
  int16_t HeadingStretch() override { return stretch; }
  void SetHeadingStretch(int16_t column) override { stretch = column; }
  const ColumnDrag& HeadingDrag() override { return drag; }
  void SetHeadingDrag(const ColumnDrag& newDrag) override {
    drag = newDrag;
    drags.push_back(newDrag);
    cursors.push_back(platform::HeadlessCursors::Instance().CurrentCursor());
    Refresh();
  }
  void ClearRowCache() override { ++rowCachesCleared; }
  // Striped rows with the column separators, and the drag indicator over them.
  void Draw(const LongRect& area) override {
    if (!UsingHQ()) return;
    RGBColor stripe{0xF1F1, 0xF5F5, 0xFAFA}, white{0xFFFF, 0xFFFF, 0xFFFF}, rule{0xC000, 0xC000, 0xC000};
    for (int32_t top = 0; top < frame.bottom; top += 18) {
      LongRect line{top, frame.left, top + 18, frame.right};
      SetForeColor((top / 18) % 2 ? &stripe : &white, 1);
      FillSolidRect(&line);
    }
    SetForeColor(&rule, 1);
    PenWidth(1);
    int32_t x = 0;
    for (int16_t i = 0; i + 1 < count; ++i) {
      x += set[size_t(i)].width;
      DrawLine({area.top, x - 1}, {area.bottom, x - 1});
    }
    if (drag.shown) {
      DrawColumnDragIndicator(*this, drag.column);
      DrawColumnDragIndicator(*this, drag.insertion);
    }
  }

  ColumnSet set;
  int16_t count = 0;
  int16_t stretch = -1;
  ColumnDrag drag;
  std::vector<ColumnDrag> drags;
  std::vector<platform::Cursor> cursors;  // showing as each drag state was set
  int rowCachesCleared = 0;
};

// The pane that owns the heading, the sort box and the list, as the record list pane does.
class HeadingTestOwner : public CPane, public HeadingSupervisor {
 public:
  HeadingListView* HeadingList() override { return list; }
  CSortBox* HeadingSortBox() override { return sortBox; }
  int16_t SelectColumn(int16_t column) override {
    sorted.push_back(column);
    if (heading) heading->ChangeSelColumn(column);
    return column;
  }
  void SetWindowMaxShrink(bool) override { ++shrinks; }
  void GetHighlight() override { ++highlightsTaken; }
  void ReapplyHighlight() override { ++highlightsReapplied; }
  void DoCommand(int32_t command) override { commands.push_back(command); }

  HeadingTestList* list = nullptr;
  CSortBox* sortBox = nullptr;
  CHeading* heading = nullptr;
  std::vector<int16_t> sorted;
  std::vector<int32_t> commands;
  int shrinks = 0;
  int highlightsTaken = 0;
  int highlightsReapplied = 0;
};

inline tColumns HeadingColumn(int16_t width, const char* title, char align = 'L') {
  tColumns c;
  c.width = width;
  c.title = title;
  c.align = align;
  return c;
}

inline std::vector<int16_t> HeadingWidths(const ColumnSet& set) {
  std::vector<int16_t> widths;
  for (const tColumns& c : set) widths.push_back(c.width);
  return widths;
}

inline std::string HeadingTitles(const ColumnSet& set) {
  std::string titles;
  for (const tColumns& c : set) titles += c.title->front();
  return titles;
}

// The mouse over a heading in a headless window, as tracking reads it: moves and a release
// queued, then a press that tracks until the release.
class HeadingMouseTest : public ViewTest {
 protected:
  // A point of the heading's frame where the window's events and the screen's mouse put it.
  platform::NPoint InWindow(int32_t h, int32_t v) {
    LongPoint p{v, h};
    heading->FrameToWind(p);
    return {double(p.h), double(p.v)};
  }
  void Move(int32_t h, int32_t v = 10) {
    platform::NPoint at = InWindow(h, v);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseDragged, at.x, at.y, 0));
  }
  void Release(int32_t h, int32_t v = 10) {
    platform::NPoint at = InWindow(h, v);
    platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, at.x, at.y, 0));
  }
  // Where the screen's mouse is when the heading first looks (the window's content is at
  // (100, 100) on the screen).
  void MouseAt(int32_t h, int32_t v = 10) {
    platform::NPoint at = InWindow(h, v);
    platform::SetMouseLocation({100 + at.x, 100 + at.y});
  }
  // A press at h with the moves queued before it; the heading tracks until the release.
  void Click(int32_t h, int32_t v = 10) {
    CPane::gMouseDown = true;
    heading->DoClick(LongPoint{v, h}, nullptr);
  }

  CHeading* heading = nullptr;
};

class Heading : public HeadingMouseTest {
 protected:
  void SetUp() override {
    HeadingMouseTest::SetUp();
    window = NewWindow(400, 200);
    owner = new HeadingTestOwner;
    owner->IPane(window, DirectorOf(window), 400, 200, 0, 0, sizeELASTIC, sizeELASTIC);
    heading = new CHeading;
    heading->IHeading(owner, owner, owner, sizeELASTIC, false);
    owner->heading = heading;
    list = new HeadingTestList;
    list->IPanorama(owner, owner, 400, 182, 0, 18, sizeELASTIC, sizeELASTIC);
    list->set = {HeadingColumn(80, "Alpha"), HeadingColumn(60, "Beta"), HeadingColumn(100, "Gamma", 'R'), HeadingColumn(50, "Delta", 'C')};
    list->count = 4;
    owner->list = list;
    sortBox = new CSortBox;
    sortBox->ISortBox(owner, owner, owner->frame, true, false);
    owner->sortBox = sortBox;
    window->Show();
    window->Activate();
  }

  SnappingWindow* window = nullptr;
  HeadingTestOwner* owner = nullptr;
  HeadingTestList* list = nullptr;
  CSortBox* sortBox = nullptr;
};

}  // namespace qs_test
