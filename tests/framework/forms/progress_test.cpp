// The progress window through its procedural interface and the lower layers' hooks: when
// it shows, how often it redraws, nesting, the Stop button, and a document copy stopped
// from it. Ticks come from the test clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/progress.h"
#include "framework/realforms_fixture.h"
#include "framework/workingcopy_fixture.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

class ProgressTest : public RealFormsTest {
 protected:
  void SetUp() override {
    RealFormsTest::SetUp();
    saved_ = gProgressHooks;
    InstallProgressHooks();
    gProgressNesting = 0;
    nesting_ = gEventLoopNesting;
  }
  void TearDown() override {
    while (CurrentProgress()) ProgressClose();
    gProgressNesting = 0;
    gProgressHooks = saved_;
    gWindowHooks.progressDefers = nullptr;
    gNoGUI = false;
    RealFormsTest::TearDown();
  }


 public:
  // Whole ticks of the program's count, which a plain advance by 1/60 s can fall short of.
  void Tick(uint64_t ticks) {
    ticks_ += ticks;
    clock.SetMonotonicNanoseconds(kStart + (ticks_ * 1'000'000'000 + 59) / 60);
  }
  static constexpr uint64_t kStart = 1'000'000'000'000;
  uint64_t ticks_ = 0;

 protected:
  static CProgress* Progress() { return CurrentProgress(); }
  static bool Visible() {
    CProgress* progress = Progress();
    return progress && progress->window && progress->window->nativeWindow &&
           progress->window->nativeWindow->IsVisible();
  }
  static platform::NativeControl* Native(int16_t item) {
    return dynamic_cast<platform::NativeControl*>(Progress()->GetPane(item, 0)->nativeView);
  }
  // Steps of one each, a tick apart; answers how many times the bar was drawn anew.
  int Steps(int count, uint64_t ticksEach = 1) {
    int redraws = 0;
    for (int i = 0; i < count; ++i) {
      Tick(ticksEach);
      double before = Native(2)->Value();
      ProgressUpdate();
      if (Native(2)->Value() != before) ++redraws;
    }
    return redraws;
  }

  ProgressHooks saved_;
  int32_t nesting_ = 0;
};

TEST_F(ProgressTest, ShortWorkShowsNoWindowAndLeavesTheLoopNestingAlone) {
  ASSERT_NE(ProgressOpen(5, 100, false), nullptr);
  EXPECT_EQ(gProgress, Progress());
  for (int i = 0; i < 20; ++i) {
    Tick(1);
    ProgressUpdate();
    EXPECT_FALSE(Visible());
  }
  EXPECT_EQ(gEventLoopNesting, nesting_);
  ProgressClose();
  EXPECT_EQ(gProgress, nullptr);
  EXPECT_EQ(gEventLoopNesting, nesting_);
  EXPECT_EQ(WindowCount(), 0u);
  EXPECT_FALSE(gModal);
}

TEST_F(ProgressTest, TheWindowShowsAfterHalfASecondUnlessTheWorkIsHalfDone) {
  struct Case {
    int32_t maximum;
    int32_t doneBefore;  // value reached before the half second
    bool shows;
    bool indeterminate;
  };
  for (const Case& c : {Case{100, 10, true, false}, Case{100, 50, false, false},
                        Case{100, 49, true, false}, Case{0, 0, true, true}}) {
    SCOPED_TRACE(c.maximum * 1000 + c.doneBefore);
    ProgressOpen(0, c.maximum, false);
    Tick(25);
    ProgressUpdateCount(c.doneBefore);
    EXPECT_FALSE(Visible());
    Tick(5);  // the half second, and the five ticks between drawn updates
    ProgressUpdateCount(c.doneBefore + 1);
    EXPECT_EQ(Visible(), c.shows);
    EXPECT_EQ(gEventLoopNesting, nesting_ + (c.shows ? 1 : 0));
    EXPECT_EQ(Progress()->bar->indeterminate != 0, c.indeterminate);
    if (c.indeterminate) {
      EXPECT_LE(Native(2)->Maximum(), Native(2)->Minimum());
    }
    if (c.shows) {
      EXPECT_TRUE(Progress()->window->nativeWindow->modal);
      EXPECT_GT(platform::QSApplication::Shared().PendingEventRuns(), 0);
    }
    ProgressClose();
    EXPECT_EQ(gEventLoopNesting, nesting_);
    EXPECT_EQ(WindowCount(), 0u);
  }
}

TEST_F(ProgressTest, TheMessageComesFromTheProgressTexts) {
  ProgressOpen(69, 10, false);
  EXPECT_EQ(Progress()->GetFieldString(3), "Purging...");
  Progress()->ChMessage(0);
  EXPECT_EQ(Progress()->GetFieldString(3), "Please wait a moment...");
  Progress()->ChMessage(81);  // past the list
  EXPECT_EQ(Progress()->GetFieldString(3), "Please wait a moment...");
  EXPECT_EQ(ProgressMessageText(12), "Posting Transactions…");
}

TEST_F(ProgressTest, NestedOpensShareTheWindowAndOnlyTheOutermostWorkMovesTheBar) {
  CProgress* outer = ProgressOpen(12, 100, false);
  Tick(30);
  ProgressUpdateCount(10);
  ASSERT_TRUE(Visible());
  EXPECT_EQ(ProgressOpen(5, 7, true), outer);
  EXPECT_EQ(outer->bar->maximum, 100);  // a nested open's length is ignored
  Tick(30);
  ProgressUpdateCount(60);
  ProgressUpdate();
  EXPECT_EQ(outer->bar->value, 10);
  EXPECT_EQ(Native(2)->Value(), 10);
  ProgressClose();
  EXPECT_EQ(Progress(), outer);
  EXPECT_TRUE(Visible());
  Tick(30);
  ProgressUpdateCount(20);
  EXPECT_EQ(Native(2)->Value(), 20);
  ProgressClose();
  EXPECT_EQ(Progress(), nullptr);
  EXPECT_EQ(WindowCount(), 0u);
}

TEST_F(ProgressTest, RedrawsComeEveryFiveTicksOrEveryTwentyFiveForSubPixelSteps) {
  struct Case {
    int32_t maximum;
    int ticks;  // one step a tick
    int redraws;
  };
  // The bar is 380 points wide: 100 steps move it several pixels each, 5000 less than one.
  for (const Case& c : {Case{100, 90, 18}, Case{5000, 100, 4}}) {
    SCOPED_TRACE(c.maximum);
    ProgressOpen(0, c.maximum, false);
    Tick(30);
    ProgressUpdate();
    ASSERT_TRUE(Visible());
    EXPECT_EQ(Steps(c.ticks), c.redraws);
    ProgressClose();
  }
  // Reaching the maximum is drawn at once.
  ProgressOpen(0, 40, false);
  Tick(30);
  ProgressUpdate();
  ProgressUpdateCount(40);
  EXPECT_EQ(Native(2)->Value(), 40);
}

TEST_F(ProgressTest, TheStopButtonStopsOnlyWhileTheWorkIsStoppable) {
  ProgressOpen(0, 100, false);
  EXPECT_FALSE(Native(1)->IsEnabled());
  EXPECT_FALSE(ProgressStopped());
  ProgressSetStoppable(true, false);
  EXPECT_TRUE(Native(1)->IsEnabled());
  EXPECT_EQ(Native(1)->Title(), "Stop");
  EXPECT_FALSE(ProgressStopped());
  ProgressSetStoppable(false, true);
  EXPECT_FALSE(Native(1)->IsEnabled());
  EXPECT_EQ(Native(1)->Title(), "Cancel");
  ProgressSetStoppable(true, false);
  Native(1)->Click();
  EXPECT_TRUE(ProgressStopped());
  ProgressClose();
  EXPECT_FALSE(ProgressStopped());
  ProgressOpen(0, 100, false);
  EXPECT_FALSE(ProgressStopped());  // a new window starts afresh
}

TEST_F(ProgressTest, WithoutAUserInterfaceNothingIsMadeAndNothingStops) {
  gNoGUI = true;
  EXPECT_EQ(ProgressOpen(5, 100, false), nullptr);
  ProgressSetStoppable(true, false);
  ProgressUpdate();
  EXPECT_FALSE(ProgressStopped());
  ProgressClose();
  EXPECT_EQ(gProgress, nullptr);
  EXPECT_EQ(WindowCount(), 0u);
}

TEST_F(ProgressTest, OtherWindowsDeferWhileAWindowWithoutOthersLiveIsUp) {
  EXPECT_FALSE(CWindow::DeferExcept(nullptr));
  CProgress* progress = ProgressOpen(0, 10, false);
  EXPECT_TRUE(CWindow::DeferExcept(nullptr));
  EXPECT_FALSE(CWindow::DeferExcept(progress->window));
  ProgressOpen(0, 10, true);
  EXPECT_FALSE(CWindow::DeferExcept(nullptr));
}

TEST_F(ProgressTest, AScriptsWindowShowsItsOwnMessageAndUnknownLength) {
  gProgressHooks.openForScript("Counting the stock", true);
  ASSERT_NE(Progress(), nullptr);
  EXPECT_EQ(Progress()->GetFieldString(3), "Counting the stock");
  EXPECT_EQ(Progress()->bar->maximum, 0);
  EXPECT_TRUE(Native(1)->IsEnabled());
  gProgressHooks.close();
  EXPECT_EQ(Progress(), nullptr);
}

// The working copy of a document stopped with the Stop button of its progress window.
TEST_F(ProgressTest, ADocumentCopyStoppedFromItsWindowAnswersStoppedAndLeavesNoCopy) {
  TempFolder folder{"progress"};
  ASSERT_TRUE(folder.Made());
  std::string path = MakeLargeDocument(folder, 3);
  static ProgressTest* test;
  static int chunks;
  test = this;
  chunks = 0;
  // Each chunk takes a quarter of a second; once the window shows, the user presses Stop.
  SetReplaceWatcher([](ReplaceStep step, uint32_t) {
    if (step != ReplaceStep::kChunkWritten) return;
    ++chunks;
    test->Tick(15);
    if (Visible() && Native(1)->IsEnabled()) Native(1)->Click();
  });
  int16_t error = 0;
  EXPECT_TRUE(WorkingCopyStopped(path, 2, &error));
  SetReplaceWatcher(nullptr);
  EXPECT_EQ(error, kCopyStoppedErr);
  EXPECT_LT(chunks, 10);
  EXPECT_EQ(Progress(), nullptr);
  EXPECT_EQ(FilesBesideDocument(folder, path), 0u);
}

}  // namespace
}  // namespace qs_test
