// Page formats as devices read them: the page and paper rectangles (scaled, landscape,
// without a user interface, without a format), repair of a damaged format, release, and
// the page setup dialog through the headless printer.
#include "render/pageformat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "foundation/core/alerts.h"
#include "platform/cursor.h"
#include "platform/printing.h"
#include "render/devices.h"
#include "support/errorlog.h"

namespace pageformat_test {

// Rectangles compare as top, left, bottom, right.
testing::AssertionResult SameRect(const LongRect& a, const LongRect& b) {
  if (a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right)
    return testing::AssertionSuccess();
  return testing::AssertionFailure()
         << "(" << a.top << ", " << a.left << ", " << a.bottom << ", " << a.right << ") is not ("
         << b.top << ", " << b.left << ", " << b.bottom << ", " << b.right << ")";
}

struct RectCase {
  const char* what;
  platform::PageFormat format;
  LongRect page, paper;
};

platform::PageFormat Scaled(double scale) {
  platform::PageFormat f;
  f.scale = scale;
  return f;
}

platform::PageFormat Landscape() {
  platform::PageFormat f;
  f.landscape = true;
  f.top = 36;
  return f;
}

TEST(PageFormat, PageAndPaperRectangles) {
  const RectCase cases[] = {
      {"the default: US Letter, margins 18", {}, {0, 0, 756, 576}, {-18, -18, 774, 594}},
      {"at 50% a drawing has twice the room",
       Scaled(50),
       {0, 0, 1512, 1152},
       {-36, -36, 1548, 1188}},
      {"landscape, a wider top margin", Landscape(), {0, 0, 558, 756}, {-36, -18, 576, 774}},
  };
  for (const RectCase& c : cases) {
    SCOPED_TRACE(c.what);
    platform::PageFormat format = c.format;
    LongRect page{}, paper{};
    GetPageAndPaperFromTHPrint(&format, &page, &paper);
    EXPECT_TRUE(SameRect(page, c.page));
    EXPECT_TRUE(SameRect(paper, c.paper));
    GetPageAndPaperFromTHPrint(&format, nullptr, &paper);  // either may be left out
    EXPECT_TRUE(SameRect(paper, c.paper));
  }
}

TEST(PageFormat, WithoutAUserInterfaceBothAre600By800) {
  platform::PageFormat format;
  LongRect page{}, paper{};
  gNoGUI = true;
  GetPageAndPaperFromTHPrint(&format, &page, &paper);
  gNoGUI = false;
  EXPECT_TRUE(SameRect(page, LongRect{0, 0, 800, 600}));
  EXPECT_TRUE(SameRect(paper, LongRect{0, 0, 800, 600}));
}

TEST(PageFormat, NoFormIsLoggedAndLeavesTheRectangles) {
  qs_test::ErrorLog log;
  LongRect page{1, 2, 3, 4}, paper{5, 6, 7, 8};
  GetPageAndPaperFromTHPrint(nullptr, &page, &paper);
  EXPECT_TRUE(SameRect(page, LongRect{1, 2, 3, 4}));
  EXPECT_TRUE(SameRect(paper, LongRect{5, 6, 7, 8}));
  EXPECT_TRUE(log.Has("Error -50 from PMGetAdjustedPageRect"));
  EXPECT_TRUE(log.Has("Error -50 from PMGetAdjustedPaperRect"));
}

TEST(PageFormat, ValidationRepairsADamagedFormat) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  platform::PageFormat format;
  format.paperWidth = nan;
  format.top = -5;
  format.left = format.right = 400;  // nothing left to print on
  format.scale = 0;
  EXPECT_TRUE(MyPrValidate(&format));
  EXPECT_EQ(format.paperWidth, 612);
  EXPECT_EQ(format.top, 0);
  EXPECT_EQ(format.left, 0);
  EXPECT_EQ(format.right, 0);
  EXPECT_EQ(format.scale, 1);
  LongRect page{}, paper{};
  GetPageAndPaperFromTHPrint(&format, &page, &paper);
  EXPECT_GT(page.right, 0);
  EXPECT_TRUE(MyPrValidate(nullptr));
  platform::PageFormat sound;
  EXPECT_FALSE(sound.Validate());
}

TEST(PageFormat, ReleaseClearsTheReference) {
  OpaquePMPageFormat* format = NewDefaultPageFormat();
  ASSERT_NE(format, nullptr);
  ReleasePREC(format);
  EXPECT_EQ(format, nullptr);
  ReleasePREC(format);  // a cleared one is left alone
}

TEST(PageFormat, TheScaleIsReadInWholePercent) {
  CFormPrinter forms;
  auto* device = new CXPrinter;
  device->noPrinter = 1;
  device->IXPrinter(&forms);
  EXPECT_EQ(device->GetPrintRecord(), nullptr);
  EXPECT_EQ(device->GetPageScaling(), 100);  // none: 100
  platform::PageFormat format = Scaled(73.9);
  device->SetPrintRecord(&format);
  EXPECT_EQ(device->GetPageScaling(), 73);
  device->Dispose();
}

TEST(PageFormat, ThePageSetupDialogChangesTheFormatOnlyWhenConfirmed) {
  auto& printing = platform::HeadlessPrinting::Instance();
  printing.Reset();
  CFormPrinter forms;
  auto* device = new CXPrinter;
  device->IXPrinter(&forms);
  printing.QueueCancel();
  EXPECT_FALSE(device->DoPageSetup());
  EXPECT_FALSE(device->GetPrintRecord()->landscape);
  printing.QueuePageSetup(Landscape());
  EXPECT_TRUE(device->DoPageSetup());
  EXPECT_TRUE(device->GetPrintRecord()->landscape);
  ASSERT_EQ(printing.Shown().size(), 2u);
  EXPECT_TRUE(printing.Shown()[0].pageSetup);
  device->Dispose();
  printing.Reset();
}

TEST(PageFormat, ACancelledPrintThrowsAwayTheKeysWaiting) {
  auto& cursors = platform::HeadlessCursors::Instance();
  cursors.Reset();
  cursors.QueueKeyDown(0x1B, 0);
  DoUserCancelledPrintgDialog();
  EXPECT_FALSE(cursors.CheckEventQueueForUserCancel());
}

}  // namespace pageformat_test
