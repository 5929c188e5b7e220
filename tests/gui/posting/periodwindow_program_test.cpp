// The period maintenance window in the real program under Xvfb, as a user works it: Lists >
// Period Maintenance... over a document with three open periods shows the strip; a click on
// the second open period's box and Lock lock the first two; Open New Period... opens the next
// period through the new-period dialog; Done. The document reopened afterwards holds each.
#include <gdk/gdk.h>
#include <gtest/gtest.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "gui/app/logwindow_program.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "schema/schema.h"

namespace {

using namespace qs_program;
using qs_gui::SpinUntil;

// The window's items, from its form: the strip's scroll pane, Lock, Open New Period..., Done.
constexpr int kStripLeft = 20, kStripTop = 36, kStripRight = 620;
constexpr int kLockX = 510, kLockY = 205;
constexpr int kOpenX = 110, kOpenY = 409;
constexpr int kDoneX = 575, kDoneY = 409;
// The strip: 16-pixel slots, the current period's box the last, 24 points from the right end,
// its middle 43 points down.
constexpr int kStripWidth = 1504, kSlot = 16, kRightMargin = 24, kBoxMiddle = 43;
// The new-period dialog's OK once the window is made short (no year begins).
constexpr int kDialogOKX = 464, kDialogOKY = 132;

// What the document's periods are, read from the file.
struct PeriodsSeen {
  tPeriod current = 0;
  int open = 0, locked = 0;
  tDate currentEnd = 0, proposedEnd = 0;
};

class PeriodWindowProgram : public LogWindowProgram {
 protected:
  // Opens the document here without windows, lets `work` change it, and saves it.
  template <typename Work>
  void WithDocument(const Work& work) {
    const bool wasNoGUI = gNoGUI;
    gNoGUI = true;
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(OpenDocumentFile(document_), noErr);
    work();
    EXPECT_EQ(SaveOpenDocument(), noErr);
    EXPECT_EQ(CloseOpenDocument(), noErr);
    gNoGUI = wasNoGUI;
  }

  // The screen point of the middle of the box `back` periods before the current one.
  static void BoxPoint(int windowX, int windowY, int back, int& x, int& y) {
    // The strip shows its right end: the scroll pane's inside, within its 2-point border.
    const int inside = kStripRight - kStripLeft - 4;
    const int currentMiddle = kStripWidth - kRightMargin - kSlot / 2;
    x = windowX + kStripLeft + 2 + (currentMiddle - (kStripWidth - inside)) - back * kSlot;
    y = windowY + kStripTop + 2 + kBoxMiddle;
  }
};

TEST_F(PeriodWindowProgram, LocksTheSecondOfThreeOpenPeriodsAndOpensOneThroughTheDialog) {
  ASSERT_EQ(Run({"--no-gui", "--new", document_, "--close"}), 0);
  PeriodsSeen before;
  WithDocument([&] {
    // Three open periods: the new document's own and those after them.
    while (gPeriods.Data()->OpenCount < 3) ASSERT_TRUE(OpenPeriod(kOpenQuietly));
    before.current = gPeriods.CurrentPeriod();
    before.open = gPeriods.Data()->OpenCount;
    before.locked = gPeriods.Data()->LockedCount;
    before.currentEnd = gPeriods.REndDate(before.current);
  });
  ASSERT_EQ(before.open, 3);
  ASSERT_EQ(before.locked, 0);

  auto instance = Start({document_});
  const std::string books = WindowOf(*instance, "^Books");
  ASSERT_FALSE(books.empty()) << "no navigator";
  Settle(*instance);
  // Lists > Period Maintenance..., the menu's last item.
  const std::string periods = ChooseFromMenu(books, 183, 240, 363, "^Period Maintenance$", "periodwindow-lists-menu");
  ASSERT_FALSE(periods.empty()) << "no period window";
  ASSERT_TRUE(Drawn(periods));
  Shot(periods, "periodwindow-strip");
  int x = 0, y = 0, width = 0, height = 0;
  ASSERT_TRUE(WindowGeometry(periods, x, y, width, height));

  // The second of the three open periods, then Lock.
  int boxX = 0, boxY = 0;
  BoxPoint(x, y, 1, boxX, boxY);
  ClickAt(boxX, boxY);
  ClickAt(x + kLockX, y + kLockY);
  ASSERT_TRUE(Drawn(periods));
  Shot(periods, "periodwindow-locked");

  // Open New Period...: the dialog proposes the next end date; OK takes it.
  ClickAt(x + kOpenX, y + kOpenY, 0);
  const std::string dialog = WindowOf(*instance, "^New Period$");
  ASSERT_FALSE(dialog.empty()) << "no new-period dialog";
  ASSERT_TRUE(Drawn(dialog));
  Shot(dialog, "periodwindow-new-period");
  int dx = 0, dy = 0, dwidth = 0, dheight = 0;
  ASSERT_TRUE(WindowGeometry(dialog, dx, dy, dwidth, dheight));
  EXPECT_EQ(dwidth, 524);
  EXPECT_EQ(dheight, 159);
  ClickAt(dx + kDialogOKX, dy + kDialogOKY, 0);
  EXPECT_TRUE(Closes(*instance, "^New Period$"));
  ASSERT_TRUE(Drawn(periods));
  Shot(periods, "periodwindow-opened");

  ClickAt(x + kDoneX, y + kDoneY, 0);
  EXPECT_TRUE(Closes(*instance, "^Period Maintenance$"));
  auto quit = Start({"--quit"});
  EXPECT_EQ(quit->Wait(), 0);
  EXPECT_EQ(instance->Wait(), 0);

  // The document holds the lock and the new period.
  WithDocument([&] {
    EXPECT_EQ(gPeriods.CurrentPeriod(), gPeriods.Offset(before.current, 1));
    EXPECT_EQ(gPeriods.Data()->OpenCount, 4);
    EXPECT_EQ(gPeriods.Data()->LockedCount, 2);
    EXPECT_TRUE(gPeriods.PeriodIsLocked(gPeriods.Offset(before.current, -1)));
    EXPECT_FALSE(gPeriods.PeriodIsLocked(before.current));
    EXPECT_GT(gPeriods.REndDate(gPeriods.CurrentPeriod()), before.currentEnd);
    EXPECT_NE(gPeriods.ROpenedDate(gPeriods.CurrentPeriod()), 0u);
  });
}

}  // namespace
