// The deposit window under GTK over the sample company, at both its sizes: on a sales order
// with the order part, and on a sales invoice cut below it. Each passes the layout check on
// what GTK made of it; pictures of each are left to look at.
#include <gtk/gtk.h>

#include <string>
#include <vector>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "foundation/core/alerts.h"
#include "gui/lists/sample_dialog.h"
#include "model/transactions/transaction.h"
#include "transactions/entry/depositform.h"
#include "transactions/transaction_lookup.h"

namespace qs_test {
namespace {

class GtkDepositForm : public GtkSampleDialogTest {
 protected:
  void SetUp() override {
    GtkSampleDialogTest::SetUp();
    InstallDepositForm();
  }
  // The first transaction of the two-letter type that names a debtor.
  static uint32_t FirstOfType(uint16_t type) {
    CSelection* all = CSelection::New(kTransactionFile, "all");
    all->AllRecords();
    auto* trans = new CTransaction;
    trans->IRecord(all);
    uint32_t sequence = 0;
    Str255 name;
    for (all->FirstRecord(); !all->EndSelection() && sequence == 0; all->NextRecord()) {
      trans->Read();
      if (trans->RShortType() == type && trans->RDebtorCreditor(name)[0]) sequence = all->SequenceNumber();
    }
    trans->Dispose();
    all->Dispose();
    return sequence;
  }
};

TEST_F(GtkDepositForm, AnOrderAndAnInvoicePassTheLayoutCheck) {
  struct Case {
    const char* type;
    const char* prompt;
  };
  const Case cases[] = {
      {"SO", "\rPlease specify deposit amount:"},
      {"DI", "The invoice has been posted to allow lodging of the deposit.\r\rPlease specify deposit amount:"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    const uint32_t sequence = FirstOfType(uint16_t(uint8_t(c.type[0]) << 8 | uint8_t(c.type[1])));
    ASSERT_NE(sequence, 0u);
    CSelection* selection = SelectedTransaction(sequence);
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    trans->Read();
    SetAlertParams(c.prompt);
    auto* form = dynamic_cast<CDepositForm*>(new_by_form(CDepositForm::kForm));
    ASSERT_NE(form, nullptr);
    ASSERT_TRUE(form->IForm(CDepositForm::kForm, trans, nullptr));
    platform::NativeWindow& window = *form->xwindow->nativeWindow;
    ASSERT_TRUE(gw::ShowAndWait(window));
    gw::PumpFor(200);
    EXPECT_EQ(BuiltInFormFaults(form, CDepositForm::kForm, window), std::vector<std::string>{});
    const int height = gtk_widget_get_allocated_height(GTK_WIDGET(platform::gtk::ContentLayoutOf(window)));
    EXPECT_EQ(height, c.type[0] == 'S' ? 398 : 252 + 40);
    platform::gtk::WriteWindowPNG(window, gw::OutputPath(std::string("deposit-29925-") + c.type + ".png"));
    form->HitCancel();
    gw::PumpFor(100);
    trans->Dispose();
    selection->Dispose();
  }
}

}  // namespace
}  // namespace qs_test
