// The merge windows under GTK over a generated book in a real document file: the account
// merge says why each typed target cannot take the merge, then merges into a fitting one and
// the account is gone with its ledgers; the names merge likewise. Saved and reopened, the
// books are sound. PNGs of the windows are left in the screenshots folder.
#include <gtk/gtk.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/view_fixture.h"
#include "gui/framework/dialog_support.h"
#include "gui/platform/control_harness.h"
#include "gui/platform/window_support.h"
#include "gui/support/messagedialog.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "platform/gtk/gtkbackend.h"
#include "posting/bookgenerator.h"
#include "posting/checks/ledgercheck.h"
#include "posting/checks/transactioncheck.h"
#include "posting/codes/mergewindows.h"
#include "posting/engine/posting.h"
#include "posting/oracles.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// What the steps saw of the window.
struct MergeRun {
  // The message text read after each typed code: one that does not exist, one of an unsuitable
  // kind, and one that fits.
  std::string missing, wrongType, ready;
  // Both start at the opposite of what the tests expect, so a window handler that never ran fails
  // the checks instead of passing them.
  bool enabledWhenMissing = true, enabledWhenReady = false;
};
// The handlers given to WhenDialogShown capture nothing and reach the test's results through this
// pointer. It points at a local of the running test, so TearDown clears it.
MergeRun* gRun = nullptr;

// Sends one key press per byte, which suits ASCII codes only: a multi-byte character would be
// split into several keys.
void Type(platform::NativeWindow& window, const std::string& text) {
  for (char c : text) qs_gui::PressKey(window, gdk_unicode_to_keyval(guint32(c)));
}
// The count must match the length of the text typed before, or the next code is appended to what
// is left of it.
void Erase(platform::NativeWindow& window, size_t count) {
  for (size_t i = 0; i < count; ++i) qs_gui::PressKey(window, GDK_KEY_BackSpace);
}
std::string Message(CForm* form) {
  Str255 text;
  form->GetTextString(CMergeForm::kMessageItem, text, 255);
  return PToStd(text);
}

class GtkMerge : public ViewTest {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(platform::gtk::Install()) << "no X display"; }
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    // Emptied before installing, and again in TearDown, so that no maker carries over from one
    // test to another.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    InstallPostingHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(folder.Path("Books.qsd")), noErr);
    // One open period: no year end inside the book.
    gPeriods.Data()->OpenCount = 1;
    CSession::WriteGlobals(kPeriodsArea);
    BookOptions options;
    options.transactions = 40;
    options.closeIntoPL = true;  // all but 6100, whose P&L account is missing
    book = GenerateBook(options);
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->AllRecords();
    PostTransactions(selection, 0, -1);
    selection->Dispose();
    // The book must balance before any merge, so a fault found afterwards can be laid to the
    // merge.
    ASSERT_EQ(Joined(BookFaults()), "");
    before = Faults();
  }
  void TearDown() override {
    gRun = nullptr;
    // The document may not be open here: SetUp can stop before creating it, and SaveAndReopen can
    // stop between closing and reopening.
    if (DocumentIsOpenHere()) CloseOpenDocument();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
  // A form the steps fail to end is cancelled rather than left waiting.
  static guint Safety() {
    // Fires once, after 30 seconds. The merge calls wait for their window to end, so without this
    // a handler that missed its button would hang the test.
    return g_timeout_add(30000, [](gpointer) -> gboolean {
      if (GtkWidget* dialog = qs_gui::MessageDialogUp()) gtk_dialog_response(GTK_DIALOG(dialog), 1);
      if (CForm* form = ModalStackForm(stateTOS - 1)) form->HitCancel();
      return G_SOURCE_REMOVE;
    }, nullptr);
  }
  // Joins the findings of three checks into one text; an empty result means that none of them
  // found anything.
  static std::string Faults() {
    std::string faults = Joined(BookFaults());
    RecordingFeedback ledgers, transactions;
    if (!DoLedgerIntegrity(&ledgers)) faults += " ledger check: " + ledgers.All();
    if (!DoTransactionIntegrity(&transactions)) faults += " transaction check: " + transactions.All();
    return faults;
  }
  // Compares whole account codes, so a longer code that merely begins with this one is not
  // counted.
  static int LedgersOf(const std::string& account) {
    int count = 0;
    Walk<CLedger>(kLedgerFile, [&](CLedger& ledger, CSelection&) {
      Str255 code;
      ledger.RCode(code);
      count += PToStd(code) == account;
    });
    return count;
  }
  // The checks after this read what was written to the file, not what the merge left in memory.
  void SaveAndReopen() {
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    ASSERT_EQ(::OpenDocumentFile(folder.Path("Books.qsd")), noErr);
  }

  Book book;
  std::string before;  // what the checks say of the book as generated
  // As a member it outlives TearDown, where the document inside it is closed.
  TempFolder folder{"merge-gui"};
};

TEST_F(GtkMerge, TheAccountMergeExplainsEachTargetAndMergesIntoAFittingOne) {
  MergeRun run;
  gRun = &run;
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    GtkWidget* merge = ItemWidget(form, CMergeForm::kMergeItem);
    // Type sends its keys to the window, so the code field must have the focus first.
    form->GoToField(CMergeForm::kCodeItem);
    gw::PumpFor(100);
    Type(window, "9999");
    // Lets the window react to the keys before its message and button are read.
    gw::PumpFor(400);
    gRun->missing = Message(form);
    gRun->enabledWhenMissing = gtk_widget_get_sensitive(merge);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("merge_accounts_missing.png"));
    Erase(window, 4);
    Type(window, "1000");  // a bank account: not offered for an expense account
    gw::PumpFor(400);
    gRun->wrongType = Message(form);
    Erase(window, 4);
    Type(window, "6000");
    gw::PumpFor(400);
    gRun->ready = Message(form);
    gRun->enabledWhenReady = gtk_widget_get_sensitive(merge);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("merge_accounts_ready.png"));
    qs_gui::ClickCentre(merge);
  });
  // Armed before the merge call, which does not return until the window has ended.
  const guint safety = Safety();
  // The codes are Pascal strings with the length in front. The literal is split because the hex
  // escape would otherwise take in the digits of 6100.
  EXPECT_TRUE(MergeAccountFromList(reinterpret_cast<ConstStringPtr>("\x04" "6100")));
  g_source_remove(safety);
  EXPECT_EQ(run.missing, "Account code does not exist.\n");
  EXPECT_FALSE(run.enabledWhenMissing);
  // An existing account of the wrong kind gets the same message as a code that does not exist.
  EXPECT_EQ(run.wrongType, "Account code does not exist.\n");
  EXPECT_EQ(run.ready, "");
  EXPECT_TRUE(run.enabledWhenReady);
  EXPECT_FALSE(Records().ReadAccount(reinterpret_cast<ConstStringPtr>("\x04" "6100"), [](CAccount&) {}));
  EXPECT_EQ(LedgersOf("6100"), 0);
  // The one ledger fault of the book was 6100's missing P&L account.
  EXPECT_NE(before, "");
  // The fault belonged to 6100 itself, so merging that account away takes the text from something
  // to nothing.
  EXPECT_EQ(Faults(), "");
  SaveAndReopen();
  EXPECT_EQ(LedgersOf("6100"), 0);
  EXPECT_EQ(Faults(), "");
}

TEST_F(GtkMerge, TheNamesMergeEnablesMergeForACandidateAndMerges) {
  MergeRun run;
  gRun = &run;
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    GtkWidget* merge = ItemWidget(form, CMergeForm::kMergeItem);
    form->GoToField(CMergeForm::kCodeItem);
    gw::PumpFor(100);
    Type(window, "C1");  // a supplier: not offered for a customer
    gw::PumpFor(400);
    // Here the field records the refusal of an existing name of the wrong kind, not of a missing
    // one.
    gRun->enabledWhenMissing = gtk_widget_get_sensitive(merge);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("merge_names_not_offered.png"));
    Erase(window, 2);
    Type(window, "D1");
    gw::PumpFor(400);
    gRun->enabledWhenReady = gtk_widget_get_sensitive(merge);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("merge_names_ready.png"));
    qs_gui::ClickCentre(merge);
  });
  const guint safety = Safety();
  EXPECT_TRUE(MergeNameFromList(reinterpret_cast<ConstStringPtr>("\x02" "D0")));
  g_source_remove(safety);
  EXPECT_FALSE(run.enabledWhenMissing);
  EXPECT_TRUE(run.enabledWhenReady);
  EXPECT_FALSE(Records().NameCodeExists(reinterpret_cast<ConstStringPtr>("\x02" "D0")));
  EXPECT_FALSE(Records().TransactionNamesCode(reinterpret_cast<ConstStringPtr>("\x02" "D0")));
  // This merge leaves account 6100 alone, so its fault must still be reported: the text is
  // compared with the earlier one, not with an empty one.
  EXPECT_EQ(Faults(), before);
  SaveAndReopen();
  EXPECT_EQ(Faults(), before);
}

TEST_F(GtkMerge, ACancelledMergeDeletesNothing) {
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    form->GoToField(CMergeForm::kCodeItem);
    gw::PumpFor(100);
    // A target that fits, as the first test shows, so only the Cancel button keeps the merge from
    // happening.
    Type(window, "6000");
    gw::PumpFor(400);
    qs_gui::ClickCentre(ItemWidget(form, 6));  // Cancel
  });
  const guint safety = Safety();
  // Taken before the window opens; an equal digest afterwards shows that neither the typing nor
  // the cancelling changed these four tables.
  const std::string digest = TablesDigest({kAccountFile, kLedgerFile, kDetailFile, kTransactionFile});
  EXPECT_FALSE(MergeAccountFromList(reinterpret_cast<ConstStringPtr>("\x04" "6100")));
  g_source_remove(safety);
  EXPECT_EQ(TablesDigest({kAccountFile, kLedgerFile, kDetailFile, kTransactionFile}), digest);
  EXPECT_EQ(qs_gui::MessageDialogUp(), nullptr);
}

}  // namespace
}  // namespace qs_test
