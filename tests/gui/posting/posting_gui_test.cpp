// Posting under GTK in a real document file through the real services: a generated book
// with stock, jobs and receipts, one transaction of it unbalanced, posted as the program
// posts a selection. The progress window shows while it runs, its bar moving, and once it
// closes the refusal comes up as an alert naming the transaction; the others are posted.
#include <gtk/gtk.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/progress.h"
#include "framework/view_fixture.h"
#include "gui/platform/window_support.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "platform/clock.h"
#include "gui/support/messagedialog.h"
#include "platform/gtk/gtkbackend.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// What the test saw of the run.
struct Watch {
  int marks = 0;
  int marksShown = 0;
  double fractionAtShot = -1;
  double fractionLater = -1;
  std::string alertText;
  bool alertShot = false;
  bool progressShot = false;
};
Watch gWatch;

GtkWidget* BarWidget() { return gw::WidgetOf(*CurrentProgress()->GetPane(2)->nativeView); }

using qs_gui::MessageDialogUp;

// What the X server shows of the widget's window, as a PNG in the screenshots folder.
bool SaveScreenOf(GtkWidget* widget, const std::string& name) {
  return qs_gui::SaveScreenOf(widget, gw::OutputPath(name));
}

class GtkPosting : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    platform::SetClock(nullptr);  // the progress window's timing is real here
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    saved_ = gProgressHooks;
    InstallProgressHooks();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    gPeriods.Data()->OpenCount = 15;
    CSession::WriteGlobals(kPeriodsArea);
  }
  void TearDown() override {
    gPostingCrashPoint = nullptr;
    while (CurrentProgress()) ProgressClose();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gProgressHooks = saved_;
    gWindowHooks.progressDefers = nullptr;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
  ProgressHooks saved_;
  TempFolder folder{"posting-gui"};
};

TEST_F(GtkPosting, ASelectionPostsUnderTheProgressWindowAndARefusalComesUpAsAnAlert) {
  BookOptions options;
  options.transactions = 60;
  options.faultyEvery = 60;  // the last one, unbalanced
  options.products = 2;
  options.jobs = 2;
  options.payments = true;
  const Book book = GenerateBook(options);
  const BookTransaction& faulty = book.transactions.back();
  ASSERT_EQ(faulty.fault, "unbalanced");
  gWatch = Watch{};
  // Each transaction takes 40 ms, so that the run lasts long enough for the window to show
  // and its batches end on time.
  gPostingCrashPoint = [](const char* where) {
    if (std::string(where) != "mark") return;
    g_usleep(40000);
    ++gWatch.marks;
    CProgress* progress = CurrentProgress();
    if (!progress || !progress->shown) return;
    ++gWatch.marksShown;
    if (gWatch.marksShown == 12) {
      gWatch.progressShot = SaveScreenOf(gw::ToplevelWidget(*progress->window->nativeWindow), "posting_progress.png");
      gWatch.fractionAtShot = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(BarWidget()));
    }
    if (gWatch.marksShown == 30)
      gWatch.fractionLater = gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(BarWidget()));
  };
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  EXPECT_FALSE(PostTransactions(selection, -1, -1));
  selection->Dispose();
  gPostingCrashPoint = nullptr;
  EXPECT_EQ(gWatch.marks, 59);
  EXPECT_GE(gWatch.marksShown, 30);
  EXPECT_GT(gWatch.fractionAtShot, 0);
  EXPECT_TRUE(gWatch.progressShot);
  EXPECT_GT(gWatch.fractionLater, gWatch.fractionAtShot);  // the bar moved
  EXPECT_EQ(CurrentProgress(), nullptr);

  // The refusal, queued while the window was up, shows at the next urgent pass.
  // A GLib source: the fixture's main queue is the headless one.
  static guint safety = 0;
  g_idle_add([](gpointer) -> gboolean {
    GtkWidget* dialog = nullptr;
    qs_gui::SpinUntil([&] { return (dialog = MessageDialogUp()) != nullptr; }, 5);
    if (!dialog) return G_SOURCE_REMOVE;
    gchar* text = nullptr;
    gchar* secondary = nullptr;
    g_object_get(dialog, "text", &text, "secondary-text", &secondary, nullptr);
    gWatch.alertText = std::string(text ? text : "") + " / " + (secondary ? secondary : "");
    g_free(text);
    g_free(secondary);
    gWatch.alertShot = SaveScreenOf(dialog, "posting_refusal_alert.png");
    gtk_dialog_response(GTK_DIALOG(dialog), 0);
    return G_SOURCE_REMOVE;
  }, nullptr);
  // An alert the steps leave up is answered rather than left waiting.
  safety = g_timeout_add(15000, [](gpointer) -> gboolean {
    safety = 0;
    if (GtkWidget* dialog = MessageDialogUp()) gtk_dialog_response(GTK_DIALOG(dialog), 0);
    return G_SOURCE_REMOVE;
  }, nullptr);
  app->PerformUrgentChores();
  if (safety) g_source_remove(safety);
  EXPECT_NE(gWatch.alertText.find("\"" + faulty.ourRef + "\" does not balance"), std::string::npos)
      << gWatch.alertText;
  EXPECT_TRUE(gWatch.alertShot);
  EXPECT_EQ(MessageDialogUp(), nullptr);

  // The others posted, the faulty one not.
  CSelection* posted = CSelection::New(kTransactionFile, "");
  Str255 status;
  CopyCtoPstr("P", status, 255);
  posted->Search(kSearchNew, kTransStatus, kRelEqual, status);
  EXPECT_EQ(posted->RecordsInSelection(), 59);
  posted->Dispose();
}

}  // namespace
}  // namespace qs_test
