// Drawing and clicking the news pane. The message sits at the bottom of the pane, the bold
// heading above it, both in the system font at 11 points.
#include "app/windows/feedpane.h"

#include "app/document/globals.h"
#include "app/network/news.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/views/canvas.h"
#include "framework/views/listbase.h"

namespace {

// Decides when the news pane may be seen, draws its text from the bottom up and opens the news
// link on a click. Vis makes the decision from the pane's position, the rows above it and the
// state of the news; it runs once when MakeFeedPane has set the pane up and again after every
// Offset.
constexpr int16_t kPointingHandCursor = 356;
constexpr int16_t kBold = 1;
constexpr int32_t kRightMargin = 20;
constexpr char kHeading[] = "Latest News";

}  // namespace

bool CFeedPane::Vis() {
  bool clear = true;
  if (rowsAbove) {
    // The top in the enclosure's coordinates: window point = frame point - origin.
    int32_t top = frame.top - vOrigin;
    if (auto* holder = dynamic_cast<CPane*>(enclosure)) top += holder->vOrigin;
    // One spare line is kept below the rows: 6 rows of 20 pixels need the top at 140 or lower
    // down.
    clear = top >= int32_t(rowsAbove->LineHeight()) * (rowsAbove->rows + 1);
  }
  bool show = clear && NewsIsCurrent();
  if (show && !IsVisible()) Show();
  if (!show && IsVisible()) Hide();
  wantsClicks = show;
  return show;
}

void CFeedPane::Offset(int32_t dh, int32_t dv, bool redraw) {
  // The move comes first because Vis judges the new position.
  CPane::Offset(dh, dv, redraw);
  Vis();
}

void CFeedPane::Draw(const LongRect&) {
  UseHQRendering(true);
  if (!GetContext()) return;
  std::string message = PToStd(gGlobals.app.motdMessage);
  CanvasCreateFont(gSystemFontName, 11, 0);
  LongRect box = frame;
  box.right -= kRightMargin;
  // Measured on a copy, at the same width as the drawing, so that box keeps the pane's bottom
  // edge.
  LongRect measured = box;
  SizeText(message.data(), int32_t(message.size()), &measured, 'L');
  const int32_t height = measured.bottom - measured.top;
  // With a bottom of 100 and a text height of 42 the message starts at 58, then at 53 after the
  // 5-pixel lift.
  if (box.bottom - height > 0) box.top = box.bottom - height;
  box.top -= 5;
  TextBox(message.data(), int32_t(message.size()), &box, 'L');
  CanvasCreateFont(gSystemFontName, 11, kBold);
  // The line height is asked for after the bold font is set, as it is the heading's line that must
  // fit.
  box.top -= GetLineHeight() + 14;
  TextBox(kHeading, int32_t(sizeof kHeading - 1), &box, 'L');
  UseHQRendering(false);
}

void CFeedPane::DoClick(const LongPoint&, CMachineEvent*) {
  if (IsVisible()) OpenNewsLink();
}

void CFeedPane::AdjustCursor(const LongPoint&) { SetCursorResource(kPointingHandCursor); }

CFeedPane* MakeFeedPane(CView* enclosure, CBureaucrat* supervisor, const LongRect& frame,
                        CListBase* rowsAbove) {
  auto* pane = new CFeedPane;
  pane->IPane(enclosure, supervisor, int16_t(frame.right - frame.left),
              int16_t(frame.bottom - frame.top), frame.left, frame.top, sizeELASTIC, sizeFIXEDBOTTOM);
  pane->rowsAbove = rowsAbove;
  pane->Vis();
  return pane;
}
