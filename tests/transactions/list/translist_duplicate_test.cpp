// Duplicate to Names from the transactions list over the sample company, headless, as the
// Transactions menu sends it: offered for one highlighted sales invoice on its tab only;
// the window opens on the invoice, the debtors picked get their copies, and the list then
// shows the copies, entered today; cancelled, nothing is written.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/core/bartender.h"
#include "framework/forms/modal.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "model/transactions/transaction.h"
#include "platform/application.h"
#include "transactions/list/duplicateform.h"
#include "transactions/list/translist.h"
#include "transactions/list/translist_fixture.h"
#include "transactions/list/transtabs.h"

namespace {

class TransListDuplicateTest : public qs_test::TransListFixture {
 protected:
  void SetUp() override {
    TransListFixture::SetUp();
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
  }
  void TearDown() override {
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    ResetModalStack();
    TransListFixture::TearDown();
  }
  CTransList* Open() {
    app->DoCommand(CTransList::kCommand);
    return gTransactionList;
  }
  // The rows' references and names, in the list's order.
  static std::vector<std::pair<std::string, std::string>> Rows(CTransList* list) {
    std::vector<std::pair<std::string, std::string>> rows;
    auto* record = new CTransaction;
    auto* copy = static_cast<CSelection*>(list->selection->Copy());
    record->IRecord(copy);
    copy->Tabularise();
    for (int32_t row = 0; row < list->pane->list->rows; ++row) {
      copy->SeekToIndex(row);
      record->Read();
      Str255 ref, name;
      record->ROurRef(ref);
      record->RDebtorCreditor(name);
      rows.emplace_back(PToStd(ref), PToStd(name));
    }
    record->Dispose();
    copy->Dispose();
    return rows;
  }
  static void HighlightOnly(CTransList* list, int32_t row) {
    list->pane->list->SelectNone();
    list->pane->list->Highlight().Select(row);
  }
  static bool Offered() {
    gBartender->UpdateAllMenus();
    return gBartender->CmdIsEnabled(CTransList::kDuplicateToNamesCommand);
  }
  // The window's step: the first debtors listed highlighted, then OK (or Cancel).
  std::vector<std::string> picked;
  void AnswerWindow(int count, bool ok) {
    loop.steps.push_back([this, count, ok] {
      auto* window = dynamic_cast<CDuplicate*>(ModalStackForm(stateTOS - 1));
      if (!window) return;
      CRecordList* names = window->Pane()->list;
      names->SelectNone();
      for (int32_t row = 0; row < count && row < names->rows; ++row) {
        names->Highlight().Select(row);
        names->PrepareRow(row);
        picked.push_back(names->CellText(row, 0));
      }
      window->ItemHit(CDuplicate::kList);
      if (ok)
        window->HitDefault();
      else
        window->HitCancel();
    });
  }

  qs_test::ScriptedRunLoop loop;
};

TEST_F(TransListDuplicateTest, OneSalesInvoiceIsCopiedToTheDebtorsPickedAndTheListShowsTheCopies) {
  CTransList* list = Open();
  ASSERT_NE(list, nullptr);
  list->DoCommand(kPaymentsTab);
  HighlightOnly(list, 0);
  EXPECT_FALSE(Offered()) << "not a sales invoice";
  list->DoCommand(kSalesInvoicesTab);
  const auto invoices = Rows(list);
  ASSERT_GE(invoices.size(), 2u);
  list->pane->list->SelectAll();
  EXPECT_FALSE(Offered()) << "several highlighted";
  HighlightOnly(list, 0);
  EXPECT_TRUE(Offered());

  // Cancelled: nothing is written and the tab stays.
  const uint32_t next = list->selection->NextSequenceNumber();
  AnswerWindow(2, false);
  list->DoCommand(CTransList::kDuplicateToNamesCommand);
  EXPECT_TRUE(loop.steps.empty()) << "the window did not open";
  EXPECT_EQ(list->selection->NextSequenceNumber(), next);
  EXPECT_EQ(list->currentCommand, kSalesInvoicesTab);

  // The sample's debtors of the invoice's currency: Harbor Tool Co. buys in US dollars.
  picked.clear();
  AnswerWindow(3, true);
  list->DoCommand(CTransList::kDuplicateToNamesCommand);
  EXPECT_TRUE(loop.steps.empty());
  ASSERT_EQ(picked.size(), 2u);
  // The list shows what was entered today, the copies highlighted among them.
  EXPECT_EQ(list->currentCommand, kEnteredTodayTab);
  std::multiset<std::string> names;
  for (const auto& [ref, name] : Rows(list)) names.insert(name);
  for (const std::string& name : picked) EXPECT_EQ(names.count(name), 1u) << name;
  EXPECT_EQ(list->pane->list->Highlight().PopCount(), 2);
}

}  // namespace
