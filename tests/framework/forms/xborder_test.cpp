// Frames and separator lines: what each style draws, as the canvas calls it makes, the
// gaps its top line leaves for a title or a straddling control, and what it redraws.
#include "framework/forms/xborder.h"

#include <cmath>
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "framework/forms/formtemplate.h"
#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"

namespace qs_test {
namespace xborder_test {
namespace {

// The red channel alone picks the name, so any colour with red 0 reads as "black" whatever its
// green and blue. A red value not listed gives "other", which matches no expected string in these
// tests and so makes a wrong shade show up as a failure.
std::string ColourName(const RGBColor& c) {
  if (c.red == 0) return "black";
  if (c.red == 65535) return "white";
  if (c.red == 32768) return "grey";
  if (c.red == 49152) return "ltgrey";
  if (c.red == 40960) return "midgrey";
  return "other";
}

// Prints left, top, right, bottom, while a LongRect literal lists top, left, bottom, right: {40,
// 20, 120, 200} prints as "20,40,200,120". Four ints of at most 11 characters, three commas and
// the closing zero take 48 bytes, so 64 are enough.
std::string Rect(const LongRect& r) {
  char text[64];
  std::snprintf(text, sizeof text, "%d,%d,%d,%d", int(r.left), int(r.top), int(r.right),
                int(r.bottom));
  return text;
}

// Every drawing call, with the colour it was made in.
class RecordingBorder : public CXBorder {
 public:
  // The name is kept before the base class gets the colour, so each call recorded afterwards can
  // carry it. Alpha is passed on but not recorded, so a test here cannot see it.
  void SetForeColor(const RGBColor* c, float alpha) override {
    colour = ColourName(*c);
    CXBorder::SetForeColor(c, alpha);
  }
  // The override does not call the base, so the line is recorded instead of drawn. Points print as
  // h,v, horizontal first, and the two byte arguments are left out of the record.
  void DrawLine(LongPoint a, LongPoint b, uint8_t, uint8_t) override {
    char text[64];
    std::snprintf(text, sizeof text, "line %d,%d-%d,%d", int(a.h), int(a.v), int(b.h), int(b.v));
    calls.push_back(std::string(text) + " " + colour);
  }
  void FrameRoundRect(const LongRect* r, int16_t radius) override {
    calls.push_back("round " + Rect(*r) + " r" + std::to_string(int(radius)) + " " + colour);
  }
  void FillRoundRect(const LongRect* r, int16_t radius) override {
    calls.push_back("fillround " + Rect(*r) + " r" + std::to_string(int(radius)) + " " + colour);
  }
  void EraseRect(const LongRect* r) override { calls.push_back("erase " + Rect(*r)); }
  // The text is cut by its length and not by a closing zero, so it may point into a longer string.
  void WriteText(const char* text, int16_t length, const LongRect* r, char) override {
    calls.push_back("text " + std::string(text, size_t(length)) + " " + colour + " in " + Rect(*r));
  }
  std::vector<std::string> calls;
  // The colour outlives a Draw: Drawn empties the calls but leaves this alone. A call made before
  // the first SetForeColor of a second Draw is therefore recorded in the last colour of the first.
  std::string colour = "black";

 protected:
  void OutlineRect(const LongRect& r) override { calls.push_back("rect " + Rect(r) + " " + colour); }
};

// The title is stored with its length in the first byte and the characters after it, so "Group"
// gives title[0] = 5 and 'G' in title[1]. It must have at most 255 characters to fit that byte.
tTemplate Entry(int16_t kind, LongRect rect, uint8_t style, uint8_t option = 0,
                const std::string& title = {}, uint16_t flags = kItemFlagEnabled | kItemFlagVisible) {
  tTemplate entry{};
  entry.kind = kind;
  entry.rect = rect;
  entry.flags = flags;
  entry.borderStyle = style;
  entry.borderOption = option;
  entry.title[0] = uint8_t(title.size());
  for (size_t i = 0; i < title.size(); ++i) entry.title[i + 1] = uint8_t(title[i]);
  return entry;
}

class Borders : public ViewTest {
 protected:
  // The first call opens the window and later calls in the same test add their borders to it, so
  // borders of earlier cases share the window with the newest. The tests do not delete the borders
  // they get.
  RecordingBorder* Make(const tTemplate& entry) {
    if (!window) {
      window = NewWindow(400, 300);
      window->Show();
    }
    auto* border = new RecordingBorder;
    border->IXBorder(window, DirectorOf(window), entry);
    return border;
  }
  // Draws directly into the recorder without waiting for a repaint. Old calls are dropped first,
  // so the result holds one Draw and can be compared as a whole list.
  std::vector<std::string> Drawn(RecordingBorder* border) {
    border->calls.clear();
    border->Draw(border->frame);
    return border->calls;
  }
  CWindow* window = nullptr;
};

TEST_F(Borders, EachStyleDrawsItsOutline) {
  struct Case {
    const char* what;
    tTemplate entry;
    std::vector<std::string> calls;
  };
  const LongRect box{40, 20, 120, 200};  // 180 wide, 80 high
  // Expected calls are in the border's own coordinates, with 0,0 at its top left. Outlines end at
  // 179,79 for a frame of 180 by 80, so their last pixel stays inside. The separators are 4 thick:
  // a single line lies at 2, the middle, and a double one at 1 and 3.
  const Case cases[] = {
      {"nothing to draw, even with a title", Entry(kItemBorder, box, 0, 0, "Group"), {}},
      {"plain ('X' reads as 4)", Entry(kItemBorder, box, 'X'), {"rect 0,0,179,79 midgrey"}},
      {"plain ('a' reads as 4)", Entry(kItemBorder, box, 'a'), {"rect 0,0,179,79 midgrey"}},
      {"plain", Entry(kItemBorder, box, 4), {"rect 0,0,179,79 midgrey"}},
      {"rounded", Entry(kItemBorder, box, 7), {"round 0,0,179,79 r8 ltgrey"}},
      {"white", Entry(kItemBorder, box, 20), {"round 0,0,179,79 r8 white"}},
      {"white fill only (24 reads as 20)", Entry(kItemBorder, box, 0, 24), {"erase 1,1,179,79"}},
      {"sunken",
       Entry(kItemBorder, box, 'c'),
       {"line 0,0-180,0 midgrey", "line 0,0-0,80 midgrey", "line 179,1-179,79 white",
        "line 1,79-179,79 white", "rect 1,1,179,79 black", "erase 3,3,177,77"}},
      {"search field, not rounded", Entry(kItemBorder, box, 'e'), {"rect 1,1,179,79 ltgrey"}},
      {"horizontal separator", Entry(kItemLine, LongRect{10, 10, 14, 110}, 4),
       {"line 0,2-100,2 ltgrey"}},
      {"horizontal separator, other style", Entry(kItemLine, LongRect{10, 10, 14, 110}, 1),
       {"line 0,2-100,2 ltgrey"}},
      {"vertical separator", Entry(kItemLine, LongRect{10, 10, 110, 14}, 4),
       {"line 2,-1-2,99 ltgrey"}},
      {"vertical double separator",
       Entry(kItemLine, LongRect{10, 10, 110, 14}, 1, 0, {},
             kItemFlagEnabled | kItemFlagVisible | kItemFlagBit3),
       {"line 1,0-1,100 ltgrey", "line 3,0-3,100 ltgrey"}},
  };
  for (const Case& c : cases) {
    // A new recorder for each case starts with no calls and the colour black, so one style's
    // colour cannot carry over to the next.
    RecordingBorder* border = Make(c.entry);
    EXPECT_EQ(Drawn(border), c.calls) << c.what;
  }
}

TEST_F(Borders, ATitledGroupLeavesItsTitlesWidthOpenInTheTopLine) {
  RecordingBorder* border = Make(Entry(kItemBorder, LongRect{40, 20, 120, 200}, 4, 0, "Group"));
  // The width comes from the border's own measuring, so the expected gap follows whatever font is
  // in use. It is rounded up because the recorded coordinates are whole pixels.
  int32_t w = int32_t(std::ceil(border->XTextWidth("Group", 0, 5)));
  ASSERT_GT(w, 10);
  std::vector<std::string> calls = Drawn(border);
  // The outline starts at the title's left and comes back to its right, 5 below the top.
  ASSERT_EQ(calls.size(), 7u) << testing::PrintToString(calls);
  // With w = 40 the top line would be open from 6 to 46, and the erased box would run from 6 to
  // 52, six past the gap. The first five calls are the outline; its two top pieces are checked
  // here, the three between them are not.
  EXPECT_EQ(calls[0], "line 6,5-0,5 midgrey");
  EXPECT_EQ(calls[4], "line 179,5-" + std::to_string(6 + w) + ",5 midgrey");
  // The title's box is erased to the window's background and the title written in it.
  std::string box = "6,-3," + std::to_string(12 + w) + ",12";
  EXPECT_EQ(calls[5], "erase " + box);
  EXPECT_EQ(calls[6], "text Group black in " + box);
}

TEST_F(Borders, AControlAcrossTheTopEdgeOpensTheLineFromFourLeftOfItToItsRight) {
  RecordingBorder* border = Make(Entry(kItemBorder, LongRect{40, 20, 120, 200}, 4));
  auto* box = new CPane;
  box->IPane(window, DirectorOf(window), 80, 16, 30, 32, 0, 0);  // straddles y = 40
  std::vector<std::string> calls = Drawn(border);
  ASSERT_EQ(calls.size(), 5u) << testing::PrintToString(calls);
  // The control's left is 30 in the window and the frame's is 20, so it starts at 10 in the frame;
  // four less gives 6. Its right is 30 + 80 - 20 = 90, where the line resumes.
  EXPECT_EQ(calls[0], "line 6,0-0,0 midgrey");
  EXPECT_EQ(calls[4], "line 179,0-90,0 midgrey");
  // Hidden, or wholly inside the frame, it leaves the line whole.
  box->Hide();
  EXPECT_EQ(Drawn(border), std::vector<std::string>{"rect 0,0,179,79 midgrey"});
  EXPECT_TRUE(Intersects_Box_Top_Edge(box, border) == false);
  // It is shown again before it moves, so that the next false result comes from its place and not
  // from its being hidden. With its top at 60 it lies between the frame's 40 and 120.
  box->Show();
  box->Place(30, 60, false);
  EXPECT_FALSE(Intersects_Box_Top_Edge(box, border));
  EXPECT_FALSE(Intersects_Box_Top_Edge(border, border));
}

TEST_F(Borders, DisablingAVisibleFrameRedrawsOnlyItsEdge) {
  RecordingBorder* border = Make(Entry(kItemBorder, LongRect{40, 20, 120, 200}, 7));
  // Marks left from creating the border are cleared, so what is counted below comes from Disable
  // alone. Four strips one pixel thick are the four sides; a repaint of the interior would add a
  // thicker rectangle.
  border->nativeView->ClearDirty();
  border->Disable();
  const auto& dirty = border->nativeView->DirtyRects();
  ASSERT_EQ(dirty.size(), 4u);
  for (const platform::NRect& r : dirty) EXPECT_TRUE(r.width == 1 || r.height == 1);
  // Again: no change, nothing redrawn; disabled, the outline is grey.
  border->nativeView->ClearDirty();
  border->Disable();
  EXPECT_TRUE(border->nativeView->DirtyRects().empty());
  EXPECT_EQ(Drawn(border), std::vector<std::string>{"round 0,0,179,79 r8 grey"});
}

TEST_F(Borders, ANewFillRepaintsTheWholeFrame) {
  RecordingBorder* border = Make(Entry(kItemBorder, LongRect{40, 20, 120, 200}, 4));
  border->nativeView->ClearDirty();
  // The border has no fill yet, so asking for none changes nothing and must mark nothing.
  border->SetFillPattern(CXBorder::kFillNone);
  EXPECT_TRUE(border->nativeView->DirtyRects().empty());
  border->SetFillPattern(CXBorder::kFillWhite);
  ASSERT_EQ(border->nativeView->DirtyRects().size(), 1u);
  EXPECT_EQ(border->nativeView->DirtyRects()[0].width, 180);
  // The erase has to come first: made after the outline, it could paint over what was just drawn.
  EXPECT_EQ(Drawn(border).front(), "erase 1,1,179,79");
}

TEST_F(Borders, TheInteriorIsInsideThePenWidth) {
  RecordingBorder* border = Make(Entry(kItemBorder, LongRect{40, 20, 120, 200}, 4));
  border->SetWidth(2);
  LongRect inside;
  border->GetInterior(inside);
  // The pen width comes off each side: 180 by 80 with a pen of 2 leaves 2,2 to 178,78.
  EXPECT_EQ(Rect(inside), "2,2,178,78");
  EXPECT_EQ(border->GetFrameThickness(), 2);
}

// The form's makers build frames from the template: the title, the items it encloses, and
// the form sets its title.
using BorderItems = FormTest;

TEST_F(BorderItems, TheFormMakesFramesThatEncloseTheirItems) {
  // The makers must be in place before the form opens, because opening it is what builds the items
  // from the template.
  InstallButtonMakers();
  CForm* form = Open(113);
  ASSERT_TRUE(form);
  auto* group = dynamic_cast<CXBorder*>(form->GetPane(11, kItemBorder));
  auto* inner = dynamic_cast<CXBorder*>(form->GetPane(13, kItemBorder));
  // A cast gives null when the item is absent or is not a border, so this stops the test before
  // either pointer is used.
  ASSERT_TRUE(group && inner);
  EXPECT_EQ(group->Title(), "Group");
  EXPECT_EQ(inner->GetEnclosure(), form->window);  // a plain item is not embedded
  form->SetTextCString(11, "Totals");
  EXPECT_EQ(group->Title(), "Totals");
  platform::NativeWindow* native = form->xwindow->nativeWindow;
  cairo_surface_t* drawn = native->RenderContent();
  EXPECT_TRUE(drawn);
  // The test owns the rendered surface and must release it. The check above does not end the test
  // on failure, so null is ruled out here and the form is still disposed of.
  if (drawn) cairo_surface_destroy(drawn);
  form->Dispose();
}

}  // namespace
}  // namespace xborder_test
}  // namespace qs_test
