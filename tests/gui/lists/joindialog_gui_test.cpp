// The join dialog of Show Related under GTK over the sample company, driven with clicks:
// a receipt's six destinations, the records themselves turned on and then off again by a
// click on "Invoices for Receipt", its tab chosen for it, "Show only them", Show. The
// dialog passes the layout check on what GTK made of it, also when it closes up below the
// three destinations of a name, and pictures of both are left to look at.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/document/globals.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "gui/lists/sample_dialog.h"
#include "gui/platform/control_harness.h"
#include "lists/related/joindialog.h"
#include "lists/related/showrelated.h"
#include "lists/search/searchtables.h"

namespace qs_test {
namespace {

struct JoinDialogRun {
  std::vector<std::string> faults;
  bool checked = false;
  bool themselvesAfterClick = true;
  std::string tabShown;
  int32_t height = 0;
};
JoinDialogRun* gJoinRun = nullptr;

class GtkJoinDialog : public GtkSampleDialogTest {
 protected:
  void SetUp() override {
    GtkSampleDialogTest::SetUp();
    gGlobals.app.findSelectedAfterJoin = false;
  }
  void TearDown() override {
    gJoinRun = nullptr;
    GtkSampleDialogTest::TearDown();
  }
};

CSelection* Coded(int16_t table, const char* code) {
  CSelection* sel = CSelection::New(table, "start");
  Str255 text;
  StdToP(code, text);
  sel->AllRecords();
  sel->SearchRaw(kSearchNarrow, 4, kRelEqual, text, nullptr);
  return sel;
}

void CheckLayout(CForm* form, platform::NativeWindow& window) {
  gJoinRun->faults = BuiltInFormFaults(form, CJoin::kForm, window);
  gJoinRun->checked = true;
  GtkWidget* content = GTK_WIDGET(platform::gtk::ContentLayoutOf(window));
  gJoinRun->height = gtk_widget_get_allocated_height(content);
}

TEST_F(GtkJoinDialog, AReceiptsInvoicesAreChosenWithTheirTabAndShownAlone) {
  JoinDialogRun run;
  gJoinRun = &run;
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    CheckLayout(form, window);
    qs_gui::ClickCentre(ItemWidget(form, CJoin::kThemselvesItem));
    gw::PumpFor(100);
    qs_gui::ClickCentre(ItemWidget(form, 4));  // "4. Invoices for Receipt"
    gw::PumpFor(100);
    gJoinRun->themselvesAfterClick = form->IsSet(CJoin::kThemselvesItem);
    gJoinRun->tabShown = form->SelectedMenuItemStr(CJoin::kTabItem);
    qs_gui::ClickCentre(ItemWidget(form, CJoin::kOnlyItem));
    gw::PumpFor(200);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("join-29800-receipt.png"));
    qs_gui::ClickCentre(ItemWidget(form, CJoin::kShowItem));
  });
  DialogSafety safety;
  CSelection* receipt = Coded(kTransactionFile, "301");
  ASSERT_EQ(receipt->RecordsInSelection(), 1);
  CJoin::conditions = JoinConditions(receipt, kJoinByTransactionType);
  EXPECT_TRUE(RunJoinDialog(receipt));
  receipt->Dispose();
  EXPECT_EQ(stateTOS, 0);
  EXPECT_TRUE(run.checked);
  EXPECT_EQ(run.faults, std::vector<std::string>{});
  EXPECT_FALSE(run.themselvesAfterClick);
  EXPECT_EQ(run.tabShown, "Sales Invoices");
  ASSERT_NE(CJoin::destination, nullptr);
  EXPECT_STREQ(CJoin::destination->label, "Invoices for Receipt");
  EXPECT_EQ(CJoin::tab, 5903);
  EXPECT_TRUE(gGlobals.app.findSelectedAfterJoin);
}

TEST_F(GtkJoinDialog, ANamesThreeDestinationsCloseTheStackUp) {
  JoinDialogRun run;
  gJoinRun = &run;
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    CheckLayout(form, window);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("join-29800-names.png"));
    qs_gui::ClickCentre(ItemWidget(form, CJoin::kCancelItem));
  });
  DialogSafety safety;
  CSelection* name = Coded(kNameFile, "ACME");
  CJoin::conditions = JoinConditions(name, 0);
  EXPECT_FALSE(RunJoinDialog(name));
  name->Dispose();
  EXPECT_TRUE(run.checked);
  EXPECT_EQ(run.faults, std::vector<std::string>{});
  // Nine of the twelve buttons' rows are gone.
  EXPECT_EQ(run.height, 478 - 9 * 22);
}

}  // namespace
}  // namespace qs_test
