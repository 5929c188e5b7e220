// The progress window under GTK: the working copy of a large document on a slow disk
// shows it after half a second with a bar that moves, and a click on its Stop button,
// handled from inside the copy's own loop, ends the copy with no copy left behind.
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/files/xdatafile.h"
#include "framework/forms/form.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/progress.h"
#include "framework/workingcopy_fixture.h"
#include "framework/view_fixture.h"
#include "gui/platform/control_harness.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {


class GtkProgress : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);  // the window's timing is real here
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    saved_ = gProgressHooks;
    InstallProgressHooks();
  }
  void TearDown() override {
    SetReplaceWatcher(nullptr);
    while (CurrentProgress()) ProgressClose();
    gProgressHooks = saved_;
    gWindowHooks.progressDefers = nullptr;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
  ProgressHooks saved_;
};

struct Watch {
  double shownAfter = -1;  // seconds from the window's opening
  double fractionAtClick = -1;
  double fractionLater = -1;
  int chunksAfterShown = 0;
  bool clicked = false;
  int chunks = 0;
};
Watch gWatch;

GtkWidget* BarWidget() {
  return gw::WidgetOf(*CurrentProgress()->GetPane(2)->nativeView);
}

TEST_F(GtkProgress, ALargeCopyShowsTheWindowAndItsStopButtonEndsIt) {
  TempFolder folder{"progress-gui"};
  ASSERT_TRUE(folder.Made());
  std::string path = MakeLargeDocument(folder, 48);
  gWatch = Watch{};
  // A slow disk: 5 ms a chunk. The user clicks Stop about a second after the window shows
  // (a bar too narrow for a pixel a step is redrawn every 25 ticks).
  SetReplaceWatcher([](ReplaceStep step, uint32_t) {
    if (step != ReplaceStep::kChunkWritten) return;
    ++gWatch.chunks;
    g_usleep(5000);
    CProgress* progress = CurrentProgress();
    if (!progress || !progress->shown) return;
    if (gWatch.shownAfter < 0)
      // Counted from the window's own opening in its own ticks: on a loaded machine opening
      // the document before it may take seconds.
      gWatch.shownAfter = (GetCurrentTicks() - progress->openedAt) / 60.0;
    ++gWatch.chunksAfterShown;
    if (gWatch.chunksAfterShown == 20) {
      progress->window->nativeWindow->WritePNG(gw::OutputPath("progress_window.png"));
      gWatch.fractionAtClick = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(BarWidget()));
    }
    if (gWatch.chunksAfterShown == 130) {
      gWatch.fractionLater = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(BarWidget()));
      GtkWidget* stop = gw::WidgetOf(*progress->GetPane(1)->nativeView);
      GtkAllocation a;
      gtk_widget_get_allocation(stop, &a);
      double wx, wy;
      GdkWindow* target = qs_gui::PointAt(stop, a.width / 2.0, a.height / 2.0, &wx, &wy);
      if (target) gw::Click(target, wx, wy);  // handled by the window's next update
      gWatch.clicked = true;
    }
  });
  const unsigned char books[] = "\x05" "Books";
  const unsigned char empty[] = "\x00";
  ParamText(books, empty, empty, empty);
  int16_t error = 0;
  EXPECT_TRUE(WorkingCopyStopped(path, 0, &error));  // "Opening “^0”…"
  SetReplaceWatcher(nullptr);
  EXPECT_EQ(error, kCopyStoppedErr);
  EXPECT_TRUE(gWatch.clicked);
  EXPECT_GE(gWatch.shownAfter, 0.45);
  EXPECT_LT(gWatch.shownAfter, 1.5);
  EXPECT_GT(gWatch.fractionAtClick, 0);
  EXPECT_GT(gWatch.fractionLater, gWatch.fractionAtClick);  // the bar moved
  EXPECT_LT(gWatch.chunks, 384);
  EXPECT_EQ(CurrentProgress(), nullptr);
  EXPECT_EQ(FilesBesideDocument(folder, path), 0u);
}

}  // namespace
}  // namespace qs_test
