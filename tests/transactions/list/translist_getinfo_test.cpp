// Get Info from the transactions list, headless, as the Edit menu sends it: with one
// transaction highlighted its Get Info window comes to the front over that transaction,
// modeless, and outlives the list that opened it.
#include <gtest/gtest.h>

#include <string>

#include "app/sample_company.h"
#include "database/selection.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist_fixture.h"
#include "support/tempfolder.h"
#include "transactions/list/getinfo.h"
#include "transactions/transactions.h"
#include "transactions/list/translist.h"

namespace {

class TransListGetInfoTest : public qs_test::FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    ASSERT_TRUE(qs_test::OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    InstallTransactions();
  }
  qs_test::TempFolder folder;
};

TEST_F(TransListGetInfoTest, OneHighlightedTransactionOpensItsGetInfo) {
  app->DoCommand(CTransList::kCommand);
  CTransList* list = gTransactionList;
  ASSERT_NE(list, nullptr);
  ASSERT_GT(list->pane->list->rows, 1);
  list->pane->list->SelectNone();
  list->pane->list->Highlight().Select(1);
  list->pane->list->DoCommand(3053);
  auto* info = dynamic_cast<CGetInfo*>(gDesktop->GetTopWindow() ? gDesktop->GetTopWindow()->supervisor : nullptr);
  ASSERT_NE(info, nullptr) << "no Get Info window";
  CSelection* copy = static_cast<CSelection*>(list->selection->Copy());
  copy->Tabularise();
  copy->SeekToIndex(1);
  EXPECT_EQ(info->sequence, int32_t(copy->SequenceNumber()));
  copy->Dispose();
  // The list closed first: Get Info stays and closes later on its own.
  list->Close(false);
  EXPECT_EQ(gTransactionList, nullptr);
  ASSERT_EQ(gDesktop->GetTopWindow() ? gDesktop->GetTopWindow()->supervisor : nullptr, info);
  info->Close(false);
}

}  // namespace
