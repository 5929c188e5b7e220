// The print spooling window from its form: the message and the pages done, redraws at most
// every 2 ticks on the test clock, no window while the busy cursor holds its own or
// without a user interface, the unposted warning, the modal session's nesting, and Cancel,
// which stops a run at the next form place rather than at once.
#include "render/spoolwait.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/core/alerts.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "framework/core/application.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/view_fixture.h"
#include "framework/views/window.h"
#include "model/ledgers/ledger.h"
#include "platform/printing.h"
#include "render/devices.h"
#include "render/devices_support.h"
#include "support/pstr.h"

namespace spoolwait_test {

using namespace qs_test;

class SpoolWindowTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    InstallFormItemMakers();
    gSpoolCancelHit = false;
  }
  void TearDown() override {
    KillSpoolingProgressWindow();
    gSpoolCancelHit = false;
    ViewTest::TearDown();
  }
  static std::string Text(int16_t item) {
    Str255 text;
    gSpoolWindow->GetTextString(item, text, 255);
    return PToStd(text);
  }
};

TEST_F(SpoolWindowTest, ShowsTheMessageThenThePagesDone) {
  CreateSpoolingProgressWindow(P("Spooling for Preview"), P("March Statements"), -1);
  ASSERT_TRUE(HaveSpoolWindow());
  EXPECT_EQ(Text(5), "Spooling for Preview");
  EXPECT_EQ(Text(2), "Press Esc to stop.");
  Str255 title;
  gSpoolWindow->window->GetTitle(title);
  EXPECT_EQ(PToStd(title), "March Statements");
  EXPECT_EQ(gSpoolWindow->number, -1);
  EXPECT_FALSE(gSpoolWindow->GetPane(4)->IsVisible());
  struct PageCase {
    int16_t pages;
    const char* shown;
  };
  for (const PageCase& c :
       {PageCase{1, "1 page"}, PageCase{2, "2 pages"}, PageCase{0, "2 pages"}}) {
    SpoolingPageNumIdle(c.pages);
    EXPECT_EQ(Text(5), c.shown) << c.pages;
  }
  ChangeSpoolingMessage(P("Saving PDF..."));
  EXPECT_EQ(Text(5), "Saving PDF...");
}

TEST_F(SpoolWindowTest, TwoUpdatesWithinTwoTicksRedrawOnce) {
  CreateSpoolingProgressWindow(P("Spooling to PDF"), nullptr, -1);
  ASSERT_TRUE(HaveSpoolWindow());
  ShowSpoolingProgressWindow(true);
  AdvanceTicks(3);
  uint32_t before = gSpoolWindow->redraws;
  SpoolingPageNumIdle(1);
  AdvanceTicks(1);
  SpoolingPageNumIdle(2);
  EXPECT_EQ(gSpoolWindow->redraws, before + 1);
  EXPECT_EQ(Text(5), "2 pages");  // the text is set, only the drawing waits
  AdvanceTicks(2);
  SpoolingPageNumIdle(3);
  EXPECT_EQ(gSpoolWindow->redraws, before + 2);
}

TEST_F(SpoolWindowTest, NoWindowWhileTheBusyCursorHoldsOneOrWithoutAUserInterface) {
  auto* watch = new CWaitCursor;
  watch->IWaitCursor();
  auto* own = new CObject;
  watch->progress = own;
  gWatch = watch;
  CreateSpoolingProgressWindow(P("Spooling"), nullptr, -1);
  EXPECT_FALSE(HaveSpoolWindow());
  watch->Dispose();
  EXPECT_EQ(gWatch, nullptr);

  gNoGUI = true;
  CreateSpoolingProgressWindow(P("Spooling"), nullptr, -1);
  EXPECT_FALSE(HaveSpoolWindow());
  ShowSpoolingProgressWindow(true);  // nothing to show: nothing happens
  SpoolingPageNumIdle(4);
  gNoGUI = false;
}

TEST_F(SpoolWindowTest, TheUnpostedWarningShowsForRunsWithUnpostedTransactions) {
  CreateSpoolingProgressWindow(P("Spooling"), nullptr, -1);
  ASSERT_TRUE(HaveSpoolWindow());
  SpoolingUnpostedWarning();
  EXPECT_FALSE(gSpoolWindow->GetPane(4)->IsVisible());
  TempLedgerTable* before = gIncludeUnpostedTable;
  gIncludeUnpostedTable = reinterpret_cast<TempLedgerTable*>(this);  // only its presence counts
  SpoolingUnpostedWarning();
  gIncludeUnpostedTable = before;
  EXPECT_TRUE(gSpoolWindow->GetPane(4)->IsVisible());
}

TEST_F(SpoolWindowTest, ItsSessionNestsTheEventLoopUntilKilled) {
  int32_t nesting = gEventLoopNesting;
  CreateSpoolingProgressWindow(P("Spooling"), nullptr, -1);
  ShowSpoolingProgressWindow(true);
  EXPECT_EQ(gEventLoopNesting, nesting + 1);
  EXPECT_EQ(gSpoolWindow->modalSession, 1);
  ShowSpoolingProgressWindow(true);  // shown again: still one session
  EXPECT_EQ(gEventLoopNesting, nesting + 1);
  ShowSpoolingProgressWindow(false);
  EXPECT_FALSE(HaveSpoolWindow());
  EXPECT_EQ(gEventLoopNesting, nesting);
  KillSpoolingProgressWindow();  // without a window: nothing
}

TEST_F(SpoolWindowTest, CancelStopsARunAtTheNextPlace) {
  CardPrinter cards;
  cards.records = 20;
  cards.margins = LongRect{36, 36, 36, 36};
  auto* device = new CXPrinter;
  device->IXPrinter(&cards);
  device->cardWidth = 180;
  device->cardHeight = 288;
  CreateSpoolingProgressWindow(P("Spooling"), nullptr, -1);
  ShowSpoolingProgressWindow(true);
  cards.onPrint = [](int record) {
    if (record != 4) return;
    // The user clicks Cancel: the window stays, and the form being printed finishes.
    gSpoolWindow->DoCommand(kItemMessage | 1);
    EXPECT_TRUE(HaveSpoolWindow());
    EXPECT_EQ(gSpoolWindow->cancelled, 1);
  };
  device->OpenPrintMgr();
  device->PrintPageRange(1, 9999);
  EXPECT_EQ(cards.printed.size(), 5u);
  EXPECT_EQ(device->status, kUserCancelledStatus);
  KillSpoolingProgressWindow();
  EXPECT_FALSE(gSpoolCancelHit);  // a later run is not stopped by this one's Cancel
  device->Dispose();
}

}  // namespace spoolwait_test
