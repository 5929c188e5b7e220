// The finalise dialog under GTK over a real document file through the real services: a
// generated tax book, its return run, the dialog offered after it, for a document that
// is neither Quebec nor uses the WET code, a Quebec one with two tiers of tax and an
// Australian one with the WET code (the last two ask for a second holding account). The
// user clicks Finalise and the journal box, types the holding accounts (ordinary accounts
// of the book) leaving each with Tab, and clicks the default button. The document read
// back from its file is stamped, its cycle moved on, the journal posted and the holding
// accounts kept. Pictures of the dialog land in the screenshots folder.
#include <gtk/gtk.h>

#include <set>
#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/country.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/modal.h"
#include "framework/view_fixture.h"
#include "gui/platform/window_support.h"
#include "gui/support/gtk_fixture.h"
#include "gui/support/messagedialog.h"
#include "lists/reports/device/report.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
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

struct FinaliseGstCase {
  const char* name;  // the pictures' and the test's
  char letter;
  const char* province;
  bool twoTier, wetCode;
  bool second;  // asks for the second holding account
  const char* secondLabel;
};
const FinaliseGstCase kFinaliseGstCases[] = {
    {"neither", 'N', "", false, false, false, ""},
    {"quebec", 'C', "QC", true, false, true, "and QST holding account:"},
    {"wet", 'A', "", false, true, true, "and WET holding account:"},
};

struct FinaliseGstWatch {
  bool dialogSeen = false;
  bool shot = false;
  bool goEnabledAfterHolding = false;
  bool secondShown = false;
  std::string holdingName, secondName, secondLabel;
};
FinaliseGstWatch gFinaliseGstWatch;
const FinaliseGstCase* gFinaliseGstCase = nullptr;

// An ordinary account (no system type) with its ledger, named as a user names it.
void AddFinaliseGstHolding(const std::string& code, const std::string& description) {
  Str255 text;
  AddRecord<CAccount>(kAccountFile, [&](CAccount& account) {
    StdToP(code, text);
    account.WCode(text);
    account.WType(TwoLetterCode("CL"));
    StdToP(description, text);
    account.WDescription(text);
  });
  AddRecord<CLedger>(kLedgerFile, [&](CLedger& ledger) {
    StdToP(code, text);
    ledger.WCode(text);
    text[0] = 0;
    ledger.WDept(text);
    ledger.WType(TwoLetterCode("CL"));
    ledger.WSystem(TwoLetterCode("  "));
  });
}

// What each fault is about: a transaction, or a ledger whatever its figures.
std::set<std::string> FinaliseGstFaultSubjects() {
  std::set<std::string> subjects;
  for (const std::string& fault : BookFaults()) subjects.insert(fault.substr(0, fault.find(" moved ")));
  return subjects;
}

GtkWidget* FinaliseGstItem(CForm* form, int16_t item) { return gw::WidgetOf(*form->GetPane(item)->nativeView); }

// The code typed into the field as keys, then left with Tab.
void TypeFinaliseGstCode(CFinaliseGSTForm* form, int16_t item, const std::string& code) {
  gtk_widget_grab_focus(FinaliseGstItem(form, item));
  form->GoToField(item);
  qs_gui::SpinFor(0.2);
  const platform::NativeWindow& window = *form->window->nativeWindow;
  for (char digit : code) {
    const guint key = GDK_KEY_0 + guint(digit - '0');
    gw::PutKey(window, gw::KeycodeOf(key), key, 0, true);
    gw::PutKey(window, gw::KeycodeOf(key), key, 0, false);
    qs_gui::SpinFor(0.05);
  }
  gw::PutKey(window, gw::KeycodeOf(GDK_KEY_Tab), GDK_KEY_Tab, 0, true);
  gw::PutKey(window, gw::KeycodeOf(GDK_KEY_Tab), GDK_KEY_Tab, 0, false);
  qs_gui::SpinFor(0.5);
}

class GtkFinaliseGst : public ViewTest, public ::testing::WithParamInterface<FinaliseGstCase> {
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
    ASSERT_NE(gDocCountrySettings, nullptr);
    savedCountry = *gDocCountrySettings;
  }
  void TearDown() override {
    if (gDocCountrySettings) *gDocCountrySettings = savedCountry;
    if (DocumentIsOpenHere()) CloseOpenDocument();
    gTaxReturnHooks = {};
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
  TempFolder folder{"finalisegst-gui"};
  std::string path;
  tCountrySettings savedCountry;
};

TEST_P(GtkFinaliseGst, FinaliseWithTheJournalToTypedHoldingAccountsStampsAndPostsIt) {
  const FinaliseGstCase& c = GetParam();
  gFinaliseGstCase = &c;
  const tDate end = gPeriods.REndDate(gPeriods.CurrentPeriod());
  BookOptions options;
  options.transactions = 0;
  options.tax = true;
  options.taxTransactions = 30;
  options.taxCycleEnd = end;
  GenerateBook(options);
  // The holding accounts are ordinary accounts of the book, as a user's are.
  AddFinaliseGstHolding("2310", "Tax Holding");
  AddFinaliseGstHolding("2320", "Second Tax Holding");
  if (c.wetCode) AddTaxCode("WET", 29, "2200", "2210");
  {
    StSessionTransaction operation(25);
    WriteGSTCycle({0, end, 3, false, false});
    Str255 none = {0};
    gGlobals.SetText(6, tGlobalText{268, 14}, none);  // the user types them
    gGlobals.SetText(6, tGlobalText{1358, 14}, none);
    Records().JournalGlobals();
  }
  ASSERT_TRUE(gTaxTab->ReadTaxRates());
  gDocCountrySettings->letter = c.letter;
  StdToP(c.province, gDocCountrySettings->subLocale);
  gDocCountrySettings->twoTierTax = c.twoTier;
  const tGSTCandidates candidates = GSTCandidates(end);
  ASSERT_FALSE(candidates.empty());

  // The generated tax book's own transactions are written, not posted: its faults are
  // known beforehand, and the finalise may add none.
  const std::set<std::string> faultsBefore = FinaliseGstFaultSubjects();
  gFinaliseGstWatch = FinaliseGstWatch{};
  // Looked for while the return runs (its progress window steps the loop too) until the
  // dialog is up.
  g_timeout_add(100, [](gpointer) -> gboolean {
    auto* form = dynamic_cast<CFinaliseGSTForm*>(ModalStackForm(stateTOS - 1));
    if (!form) return G_SOURCE_CONTINUE;
    FinaliseGstWatch& watch = gFinaliseGstWatch;
    const std::string name = gFinaliseGstCase->name;
    watch.dialogSeen = true;
    gw::ShowAndWait(*form->window->nativeWindow);
    const platform::NativeWindow& window = *form->window->nativeWindow;
    qs_gui::SaveScreenOf(gw::ToplevelWidget(window), gw::OutputPath("finalisegst-" + name + "-offered.png"));
    gtk_button_clicked(GTK_BUTTON(FinaliseGstItem(form, CFinaliseGSTForm::kFinalise)));
    qs_gui::SpinFor(0.2);
    if (!form->IsSet(CFinaliseGSTForm::kJournal))
      gtk_button_clicked(GTK_BUTTON(FinaliseGstItem(form, CFinaliseGSTForm::kJournal)));
    qs_gui::SpinFor(0.2);
    TypeFinaliseGstCode(form, CFinaliseGSTForm::kHolding, "2310");
    watch.secondShown = form->GetPane(CFinaliseGSTForm::kSecond)->IsVisible();
    if (watch.secondShown) {
      watch.secondLabel = form->GetFieldString(CFinaliseGSTForm::kSecondLabel);
      if (form->GetPane(CFinaliseGSTForm::kSecond)->IsEnabled())
        TypeFinaliseGstCode(form, CFinaliseGSTForm::kSecond, "2320");
      watch.secondName = form->GetFieldString(CFinaliseGSTForm::kSecondName);
    }
    watch.holdingName = form->GetFieldString(CFinaliseGSTForm::kHoldingName);
    watch.goEnabledAfterHolding = form->GetPane(CFinaliseGSTForm::kGo)->IsEnabled();
    watch.shot = qs_gui::SaveScreenOf(gw::ToplevelWidget(window), gw::OutputPath("finalisegst-" + name + ".png"));
    if (watch.goEnabledAfterHolding)
      gtk_button_clicked(GTK_BUTTON(FinaliseGstItem(form, CFinaliseGSTForm::kGo)));
    else
      form->DoCommand(kItemMessage | CFinaliseGSTForm::kCancel);
    return G_SOURCE_REMOVE;
  }, nullptr);
  CReport report;
  New_PrintGSTReport(&report, {0, 0}, false);
  const FinaliseGstWatch& watch = gFinaliseGstWatch;
  EXPECT_TRUE(watch.dialogSeen);
  EXPECT_TRUE(watch.shot);
  EXPECT_TRUE(watch.goEnabledAfterHolding);
  EXPECT_NE(watch.holdingName, "") << "the holding account's name is shown";
  EXPECT_EQ(watch.secondShown, c.second);
  EXPECT_EQ(watch.secondLabel, c.secondLabel);
  if (c.second) EXPECT_NE(watch.secondName, "") << "the second holding account's name is shown";

  // Read back from the file.
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(path), noErr);
  EXPECT_EQ(ReadGSTCycle().number, 2);
  int stamped = 0;
  for (uint32_t seq : candidates)
    ReadRecord<CTransaction>(kTransactionFile, seq, [&](CTransaction& t) { stamped += t.RGSTCycle() != 0; });
  EXPECT_GT(stamped, 0);
  int journals = 0, posted = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 text;
    t.RType(text);
    if (PToStd(text).rfind("JN", 0) != 0 || t.RGSTCycle() != 1) return;
    t.RDescription(text);
    if (PToStd(text).find("Cycle 1") == std::string::npos) return;
    ++journals;
    posted += t.IsPosted();
  });
  EXPECT_EQ(journals, 1);
  EXPECT_EQ(posted, 1);
  for (const std::string& subject : FinaliseGstFaultSubjects())
    EXPECT_TRUE(faultsBefore.count(subject)) << "a new fault: " << subject;
  // The holding accounts typed are kept for the next finalise.
  Str255 kept;
  gGlobals.Text(6, tGlobalText{268, 14}, kept);
  EXPECT_EQ(PToStd(kept), "2310");
  gGlobals.Text(6, tGlobalText{1358, 14}, kept);
  EXPECT_EQ(PToStd(kept), c.second ? "2320" : "");
}

INSTANTIATE_TEST_SUITE_P(Countries, GtkFinaliseGst, ::testing::ValuesIn(kFinaliseGstCases),
                         [](const ::testing::TestParamInfo<FinaliseGstCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qs_test
