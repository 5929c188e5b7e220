// The Get Info window under GTK over the sample company, opened as the transactions list
// opens it (by its form number, modeless): a sales invoice with its payment rows and a
// receipt cut above them pass the layout check on what GTK made of them, and a click on the
// check box is stored at once; the modal window, as an entry window opens it, shows Cancel
// and closes up where the transaction's own rows would stand.
// Pictures of each are left to look at.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "gui/lists/sample_dialog.h"
#include "gui/platform/control_harness.h"
#include "model/transactions/transaction.h"
#include "transactions/list/getinfo.h"
#include "transactions/transaction_lookup.h"

namespace qs_test {
namespace {

class GtkGetInfo : public GtkSampleDialogTest {
 protected:
  void SetUp() override {
    GtkSampleDialogTest::SetUp();
    InstallGetInfo();
  }

  // The first transaction of the two-letter type, current in a selection of its own.
  static CSelection* FirstOfType(uint16_t type) {
    CSelection* all = CSelection::New(kTransactionFile, "all");
    all->AllRecords();
    auto* trans = new CTransaction;
    trans->IRecord(all);
    uint32_t sequence = 0;
    for (all->FirstRecord(); !all->EndSelection() && sequence == 0; all->NextRecord()) {
      trans->Read();
      if (trans->RShortType() == type) sequence = all->SequenceNumber();
    }
    trans->Dispose();
    all->Dispose();
    return SelectedTransaction(sequence);
  }
  static int32_t FlagsOf(uint32_t sequence) { return TransactionFlags(sequence); }
  static std::vector<std::string> Faults(CForm* form, platform::NativeWindow& window) {
    return BuiltInFormFaults(form, CGetInfo::kForm, window);
  }
};

TEST_F(GtkGetInfo, AnInvoiceAndAReceiptPassTheLayoutCheckAndTheCheckBoxIsStored) {
  for (const char* type : {"DI", "CR"}) {
    SCOPED_TRACE(type);
    CSelection* selection = FirstOfType(uint16_t((type[0] << 8) | type[1]));
    ASSERT_EQ(selection->RecordsInSelection(), 1);
    const uint32_t sequence = selection->SequenceNumber();
    auto* form = dynamic_cast<CGetInfo*>(new_by_form(CGetInfo::kForm));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->IForm(CGetInfo::kForm, selection, nullptr));
    selection->Dispose();
    platform::NativeWindow& window = *form->xwindow->nativeWindow;
    ASSERT_TRUE(gw::ShowAndWait(window));
    gw::PumpFor(200);
    EXPECT_EQ(Faults(form, window), std::vector<std::string>{});
    const bool before = (FlagsOf(sequence) & fTrans_NotOnStatement) != 0;
    qs_gui::ClickCentre(ItemWidget(form, CGetInfo::kNotOnStatementItem));
    gw::PumpFor(200);
    EXPECT_NE(form->IsSet(CGetInfo::kNotOnStatementItem), before);
    EXPECT_NE((FlagsOf(sequence) & fTrans_NotOnStatement) != 0, before);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath(std::string("getinfo-19001-") + type + ".png"));
    form->Dispose();
    gw::PumpFor(100);
  }
}

TEST_F(GtkGetInfo, TheModalWindowShowsCancel) {
  static std::vector<std::string> faults;
  static bool cancelShown = false;
  static int height = 0;
  faults = {"not shown"};
  WhenDialogShown([](CForm* form, platform::NativeWindow& window) {
    faults = Faults(form, window);
    cancelShown = gtk_widget_get_mapped(ItemWidget(form, CGetInfo::kCancelItem));
    height = gtk_widget_get_allocated_height(GTK_WIDGET(platform::gtk::ContentLayoutOf(window)));
    platform::gtk::WriteWindowPNG(window, gw::OutputPath("getinfo-19001-modal.png"));
    qs_gui::ClickCentre(ItemWidget(form, CGetInfo::kCancelItem));
  });
  DialogSafety safety;
  CSelection* selection = FirstOfType(TwoLetterCode("DI"));
  ASSERT_EQ(selection->RecordsInSelection(), 1);
  auto* form = dynamic_cast<CForm*>(new_by_form(CGetInfo::kForm));
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(ModalForm(form, CGetInfo::kForm, selection, nullptr));
  selection->Dispose();
  EXPECT_EQ(stateTOS, 0);
  EXPECT_EQ(faults, std::vector<std::string>{});
  EXPECT_TRUE(cancelShown);
  // The transaction's own rows closed up: the window is shorter by their band.
  EXPECT_EQ(height, 420 - (70 - 12));
}

}  // namespace
}  // namespace qs_test
