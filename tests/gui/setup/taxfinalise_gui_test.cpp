// The finalise dialog under GTK over a real document file through the real services: a
// generated tax book, its return run, the dialog offered after it. The user clicks
// Finalise and the journal box, types the holding account and leaves it with Tab, and
// clicks the default button. The document read back from its file is stamped, its cycle
// moved on and the journal posted. A picture of the dialog lands in the screenshots folder.
#include <gtk/gtk.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/view_fixture.h"
#include "gui/platform/window_support.h"
#include "gui/support/gtk_fixture.h"
#include "gui/support/messagedialog.h"
#include "lists/reports/report.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxtable.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "platform/clock.h"
#include "platform/gtk/gtkbackend.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/oracles.h"
#include "schema/schema.h"
#include "setup/tax/finalisedlg.h"
#include "setup/tax/taxreturn.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// Carries what the idle callback saw in the dialog back to the test body. It has to be a global
// because a GSourceFunc is a plain function pointer, so the lambda given to g_idle_add can capture
// nothing.
struct FinaliseWatch {
  bool dialogSeen = false;
  bool shot = false;
  bool goEnabledAfterHolding = false;
  std::string holdingName;
};
FinaliseWatch gFinaliseWatch;

// The item must be in the form and already have a native view, as both pointers are followed
// unchecked.
GtkWidget* ItemWidget(CForm* form, int16_t item) { return gw::WidgetOf(*form->GetPane(item)->nativeView); }

class GtkTaxFinalise : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    InstallFinaliseGSTDialog();
    gGlobals.app.useSessionFile = true;
    path = folder.Path("Books.qsd");
    ASSERT_EQ(CreateDocumentFile(path), noErr);
    gPeriods.Data()->OpenCount = 15;
    CSession::WriteGlobals(kPeriodsArea);
  }
  void TearDown() override {
    // The test closes and reopens the document itself, and a failed ASSERT can leave it between
    // the two, so there may be nothing open to close here.
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gTaxReturnHooks = {};
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
  TempFolder folder{"taxfinalise-gui"};
  std::string path;
};

TEST_F(GtkTaxFinalise, FinaliseWithTheJournalToATypedHoldingAccountStampsAndPostsIt) {
  // One date serves as the generated book's tax cycle end, the stored cycle's end and the cut-off
  // for candidates, so the three agree.
  const tDate end = gPeriods.REndDate(gPeriods.CurrentPeriod());
  BookOptions options;
  options.transactions = 0;
  options.tax = true;
  options.taxTransactions = 30;
  options.taxCycleEnd = end;
  GenerateBook(options);
  {
    // The inner block ends this session transaction before the tax rates and candidates are read.
    StSessionTransaction operation(25);
    WriteGSTCycle({0, end, 3, false, false});
    Str255 none = {0};
    gGlobals.SetText(6, tGlobalText{268, 14}, none);  // the user types it
    Records().JournalGlobals();
  }
  ASSERT_TRUE(gTaxTab->ReadTaxRates());
  // Taken before the report runs; the same sequence numbers are looked up again once the file has
  // been reopened.
  const tGSTCandidates candidates = GSTCandidates(end);
  ASSERT_FALSE(candidates.empty());

  gFinaliseWatch = FinaliseWatch{};
  // Queued before the report is run, because New_PrintGSTReport does not return until the dialog
  // is dismissed. The callback plays the user from inside that call.
  g_idle_add([](gpointer) -> gboolean {
    CFinaliseGSTForm* form = nullptr;
    // The cast stays null while some other form is on top of the modal stack, so the wait ends
    // only on the finalise dialog or at the time limit.
    qs_gui::SpinUntil([&] {
      form = dynamic_cast<CFinaliseGSTForm*>(ModalStackForm(stateTOS - 1));
      return form != nullptr;
    }, 5);
    if (!form) return G_SOURCE_REMOVE;
    gFinaliseWatch.dialogSeen = true;
    gw::ShowAndWait(*form->window->nativeWindow);
    gtk_button_clicked(GTK_BUTTON(ItemWidget(form, CFinaliseGSTForm::kFinalise)));
    qs_gui::SpinFor(0.2);
    // A click toggles the box, so it is clicked only when clear; clicking a set box would turn the
    // journal off.
    if (!form->IsSet(CFinaliseGSTForm::kJournal))
      gtk_button_clicked(GTK_BUTTON(ItemWidget(form, CFinaliseGSTForm::kJournal)));
    qs_gui::SpinFor(0.2);
    // The holding account typed into its field and left with Tab.
    gtk_widget_grab_focus(ItemWidget(form, CFinaliseGSTForm::kHolding));
    form->GoToField(CFinaliseGSTForm::kHolding);
    qs_gui::SpinFor(0.2);
    const platform::NativeWindow& window = *form->window->nativeWindow;
    // Types 2300, each digit as a press followed by its release.
    for (guint key : {GDK_KEY_2, GDK_KEY_3, GDK_KEY_0, GDK_KEY_0}) {
      gw::PutKey(window, gw::KeycodeOf(key), key, 0, true);
      gw::PutKey(window, gw::KeycodeOf(key), key, 0, false);
      qs_gui::SpinFor(0.05);
    }
    gw::PutKey(window, gw::KeycodeOf(GDK_KEY_Tab), GDK_KEY_Tab, 0, true);
    gw::PutKey(window, gw::KeycodeOf(GDK_KEY_Tab), GDK_KEY_Tab, 0, false);
    qs_gui::SpinFor(0.5);
    // Name and button state are copied out before the final click, since that click may dismiss
    // the form.
    gFinaliseWatch.holdingName = form->GetFieldString(CFinaliseGSTForm::kHoldingName);
    gFinaliseWatch.goEnabledAfterHolding = form->GetPane(CFinaliseGSTForm::kGo)->IsEnabled();
    gFinaliseWatch.shot = qs_gui::SaveScreenOf(gw::ToplevelWidget(window), gw::OutputPath("setup_tax_finalise.png"));
    // With the default button disabled, Cancel still ends the modal dialog, so the test fails on
    // its expectation instead of hanging.
    if (gFinaliseWatch.goEnabledAfterHolding)
      gtk_button_clicked(GTK_BUTTON(ItemWidget(form, CFinaliseGSTForm::kGo)));
    else
      form->DoCommand(kItemMessage | CFinaliseGSTForm::kCancel);
    return G_SOURCE_REMOVE;
  }, nullptr);
  CReport report;
  New_PrintGSTReport(&report, {0, 0}, false);
  EXPECT_TRUE(gFinaliseWatch.dialogSeen);
  EXPECT_TRUE(gFinaliseWatch.shot);
  EXPECT_TRUE(gFinaliseWatch.goEnabledAfterHolding);
  EXPECT_NE(gFinaliseWatch.holdingName, "") << "the holding account's name is shown";

  // Read back from the file.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  EXPECT_EQ(ReadGSTCycle().number, 2);
  int stamped = 0;
  // Adds one for each candidate with a nonzero cycle; the check below needs at least one stamped,
  // not all.
  for (uint32_t seq : candidates)
    ReadRecord<CTransaction>(kTransactionFile, seq, [&](CTransaction& t) { stamped += t.RGSTCycle() != 0; });
  EXPECT_GT(stamped, 0);
  int journals = 0, posted = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 text;
    t.RType(text);
    // Finding "JN" with rfind at position 0 is a prefix test. Together with cycle 1 and the
    // description, it keeps the generated book's other transactions out of the count.
    if (PToStd(text).rfind("JN", 0) != 0 || t.RGSTCycle() != 1) return;
    t.RDescription(text);
    if (PToStd(text).find("Cycle 1") == std::string::npos) return;
    ++journals;
    // Adds 1 only for a posted journal, so both totals being 1 means the single journal found is
    // the posted one.
    posted += t.IsPosted();
  });
  EXPECT_EQ(journals, 1);
  EXPECT_EQ(posted, 1);
  EXPECT_TRUE(BookFaults().empty());
}

}  // namespace
}  // namespace qs_test
