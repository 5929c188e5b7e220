// The entry window as the transactions list opens it over the sample company: New makes a
// new transaction of the tab's type, Modify shows the highlighted invoice with its lines,
// Duplicate copies it; a window that changed transactions tells the list as it goes.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/sample_company.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "framework/forms/modal.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/grid/editclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist_fixture.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"
#include "support/tempfolder.h"
#include "transactions/transaction_lookup.h"
#include "transactions/transactions.h"
#include "transactions/list/translist.h"
#include "transactions/list/transsettings.h"
#include "transactions/list/transtabs.h"
#include "transactions/entry/payrequest.h"
#include "transactions/list/transpane.h"
#include "transactions/entry/trndetails.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform.h"

namespace trnform_list_test {

// Each test gets the sample company opened from a file in a temporary folder, with the
// transactions module installed on it. Entry windows are made modeless so that a list command
// returns while its window is still open and the test can look at it.
class TrnFormListTest : public qs_test::FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    ASSERT_TRUE(qs_test::OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    InstallTransactions();
    modeless = gModelessEntryWindows;
    gModelessEntryWindows = true;
  }
  void TearDown() override {
    // Other suites share this global, so the value found in SetUp goes back before the base
    // fixture is taken down.
    gModelessEntryWindows = modeless;
    FileListFixture::TearDown();
  }

  // The list on its All tab.
  CTransList* OpenList() {
    // The tab is written before the command runs because the list picks its starting tab up from
    // this setting.
    WriteTransSetting(tTransSettingId::kLastListCommand, kAllTab);
    app->DoCommand(CTransList::kCommand);
    return gTransactionList;
  }
  // Highlights the row of the reference; false when the list does not show it.
  static bool Highlight(CTransList* list, const std::string& ref) {
    // The search walks a copy of the selection, so the list's own cursor stays where it was. Rows
    // count from 0, and the old highlight is cleared first, so a reference that is not found
    // leaves nothing highlighted.
    CRecordList* rows = list->pane->list;
    auto* record = new CTransaction;
    auto* copy = static_cast<CSelection*>(list->selection->Copy());
    record->IRecord(copy);
    copy->Tabularise();
    rows->SelectNone();
    bool found = false;
    for (int32_t row = 0; row < rows->rows && !found; ++row) {
      copy->SeekToIndex(row);
      record->Read();
      Str255 text;
      found = PToStd(record->ROurRef(text)) == ref;
      if (found) rows->Highlight().Select(row);
    }
    // The record reads through the copied selection, so it goes before the copy does.
    record->Dispose();
    copy->Dispose();
    return found;
  }
  // Modify on the row of the reference: the entry window it opened, or null.
  static CTrnForm* Modify(CTransList* list, const std::string& ref) {
    // Null means either that the row was not found or that the command opened no window.
    if (!Highlight(list, ref)) return nullptr;
    list->ModifyHighlight();
    return OpenEntryWindow();
  }
  static CTrnForm* OpenEntryWindow() {
    if (!gDesktop || !gDesktop->windows) return nullptr;
    // Items count from 1 and the walk runs backwards, so of several entry windows the one latest
    // in the desktop's list is returned. A window counts as an entry window when its supervisor is
    // a CTrnForm.
    for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i)
      if (auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i)))
        if (auto* form = dynamic_cast<CTrnForm*>(window->supervisor)) return form;
    return nullptr;
  }

  qs_test::TempFolder folder;
  bool modeless = true;
};

TEST_F(TrnFormListTest, NewModifyAndDuplicateOpenTheEntryWindow) {
  CTransList* list = OpenList();
  ASSERT_NE(list, nullptr);
  CTrnForm* form = Modify(list, "1010");
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->mode, kExistingMode);
  EXPECT_EQ(form->transType, kDI);
  EXPECT_EQ(form->GetFieldString(trnitem::kOurRef), "1010");
  EXPECT_EQ(form->GetFieldString(trnitem::kName), "CORA");
  EXPECT_EQ(form->details->GetNumItems(), 1);
  ASSERT_NE(form->Grid(), nullptr);
  EXPECT_EQ(form->Grid()->rows, 1);
  Str255 account;
  form->Grid()->GetText(0, 0, account);
  EXPECT_EQ(PToStd(account), "4000");
  EXPECT_TRUE(form->Close(false));

  ASSERT_TRUE(Highlight(list, "1010"));
  list->DuplicateRec();
  form = OpenEntryWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->mode, kDuplicateMode);
  EXPECT_EQ(form->details->GetNumItems(), 1);
  // The copy is to be dropped rather than saved, so its changed mark is cleared before it closes.
  form->changed = 0;
  EXPECT_TRUE(form->Close(false));

  list->AddRecord();
  form = OpenEntryWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->mode, kNewRecordMode);
  EXPECT_TRUE(form->Close(false));
  // The search covers the whole desktop, so this also catches a window left over from the Modify
  // or Duplicate steps.
  EXPECT_EQ(OpenEntryWindow(), nullptr);
}

TEST_F(TrnFormListTest, AWindowThatChangedTransactionsTellsTheListAsItGoes) {
  CTransList* list = OpenList();
  ASSERT_NE(list, nullptr);
  CTrnForm* form = Modify(list, "1010");
  ASSERT_NE(form, nullptr);
  // Counted before the extra transaction is written, so the rise of one can come only from the
  // refresh at closing.
  const int32_t before = list->pane->list->rows;
  // A transaction written meanwhile, as another window would.
  qs_test::AddUnpostedTransaction("DI", "1099");
  // The window did not write the transaction itself, so the mark that makes it tell the list is
  // set by hand.
  form->transChanged = true;
  EXPECT_TRUE(form->Close(false));
  EXPECT_EQ(list->pane->list->rows, before + 1);
}

// The invoice list receivables would give the window.
class TestInvoicePane : public CEditCList {};

// A posted sales invoice of the sample company still owing and not on hold: its reference
// and its name.
std::pair<std::string, std::string> OwingInvoice() {
  // The three searches narrow one selection by type, status and hold. The loop then stops at the
  // first invoice that has a name and whose gross exceeds the amount paid. Both strings are empty
  // when none qualifies.
  CSelection* found = CSelection::New(kTransactionFile, "owing");
  Str255 text;
  StdToP("DII", text);
  found->Search(kSearchNew, kTransType, kRelEqual, text);
  StdToP("P", text);
  found->Search(kSearchNarrow, kTransStatus, kRelEqual, text);
  found->Search(kSearchNarrow, kTransHold, kRelEqual, 0);
  std::pair<std::string, std::string> owing;
  auto* invoice = new CTransaction;
  invoice->IRecord(found);
  for (found->FirstRecord(); !found->EndSelection() && owing.first.empty(); found->NextRecord()) {
    invoice->Read();
    Str255 name;
    invoice->RDebtorCreditor(name);
    if (name[0] && invoice->RGross() > invoice->RAmtPaid()) owing = {PToStd(invoice->ROurRef(text)), PToStd(name)};
  }
  invoice->Dispose();
  found->Dispose();
  return owing;
}

TEST_F(TrnFormListTest, ReceivingOneInvoiceOpensAReceiptOfItsNameAndAmountOnItsRow) {
  // The hooks are global and the lambda below captures locals by reference, so the saved set must
  // be put back before the test returns.
  const TrnEntryHooks saved = gTrnEntryHooks;
  gTrnEntryHooks.makeInvoicePane = [](CTrnForm*) -> CPane* { return new TestInvoicePane; };
  // Starting below zero makes the later check on the row fail if the hook never ran.
  int16_t row = -2;
  std::vector<std::pair<double, int16_t>> distributed;
  gTrnEntryHooks.distributeToInvoices = [&](double amount, int16_t method, CPane*, CXList*, tDate) {
    distributed.push_back({amount, method});
    // The row is copied while the hook runs, because the request is no longer active once the
    // window is open.
    row = gPayInvoiceRequest.invoiceRow;
  };
  const auto [ref, name] = OwingInvoice();
  ASSERT_FALSE(ref.empty()) << "the sample company owes no invoice";
  CTransList* list = OpenList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(Highlight(list, ref));
  list->pane->list->DoCommand(CTransListPane::kReceiveForInvoice);
  CTrnForm* form = OpenEntryWindow();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->mode, kNewRecordMode);
  EXPECT_EQ(form->transType, kCR);
  EXPECT_EQ(form->GetFieldString(trnitem::kName), name);
  ASSERT_EQ(distributed.size(), 1u);
  EXPECT_EQ(distributed[0].second, 2);
  EXPECT_DOUBLE_EQ(form->GetFloat(trnitem::kGross), distributed[0].first);
  ASSERT_GE(row, 0);
  // The row counts from 0 and NthItem from 1, so row 0 is item 1.
  auto* listed = static_cast<CTransaction*>(form->invoiceList->NthItem(row + 1));
  ASSERT_NE(listed, nullptr);
  Str255 text;
  EXPECT_EQ(PToStd(listed->ROurRef(text)), ref);
  EXPECT_TRUE(form->payingInvoices);
  EXPECT_EQ(gPayInvoiceRequest.active, 0);
  form->changed = 0;
  EXPECT_TRUE(form->Close(false));
  gTrnEntryHooks = saved;
}

}  // namespace trnform_list_test
