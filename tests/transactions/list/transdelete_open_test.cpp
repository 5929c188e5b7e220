// A transaction open in its entry window is never deleted: the others highlighted with it go,
// and the question counts it among those that cannot be.
#include <gtest/gtest.h>

#include <algorithm>

#include "framework/forms/rform.h"
#include "platform/alert.h"
#include "transactions/list/transdelete.h"
#include "transactions/list/transforms_fixture.h"

namespace transdelete_open_test {

using namespace qs_test;

class TransactionShown : public CRForm {};

class TransDeleteOpenTest : public TransFormsTest {};

TEST_F(TransDeleteOpenTest, ATransactionOpenInItsWindowStays) {
  const uint32_t open = Make("CR", [](CTransaction*) {});
  const uint32_t closed = Make("CP", [](CTransaction*) {});
  // The entry window's template is not authored yet: another stands in for it.
  const BuiltInFormTemplate* stand = FindFormTemplateIn(kBuiltInFormTemplates, 3002);
  ASSERT_NE(stand, nullptr);
  const BuiltInFormTemplate entryForm[] = {
      {EntryFormOfTable(kTransactionFile), stand->bytes, stand->length, stand->source}, {0, nullptr, 0, nullptr}};
  ASSERT_NE(entryForm[0].number, 0);
  CSelection* shown = SelectedTransaction(open);
  auto* form = new TransactionShown;
  form->selection = shown;
  form->record = MakeNativeRecord(kTransactionFile);
  form->record->IRecord(shown);
  gFormTemplateTable = entryForm;
  ASSERT_TRUE(form->IForm(entryForm[0].number, shown, nullptr));
  gFormTemplateTable = kBuiltInFormTemplates;

  CSelection* highlighted = SelectedTransaction(open);
  CSelection* other = SelectedTransaction(closed);
  highlighted->Union(other);
  other->Dispose();
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_TRUE(DeleteTransactions(highlighted, 1));
  highlighted->Dispose();
  const auto& alerts = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_FALSE(alerts.empty());  // the question, naming the one that stays
  CSelection* left = SelectedTransaction(open);
  EXPECT_EQ(left->RecordsInSelection(), 1);
  left->Dispose();
  left = SelectedTransaction(closed);
  EXPECT_EQ(left->RecordsInSelection(), 0);
  left->Dispose();
  form->Dispose();
}

}  // namespace transdelete_open_test
