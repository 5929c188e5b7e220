// The entry window opened as the transactions list opens it, over a real document: new of a
// type, an existing transaction, one window at a time.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transforms_fixture.h"

namespace qs_test {

class TrnFormOpenTest : public TransFormsTest {
 protected:
  CTrnForm* Open(CSelection* chosen) {
    Close();
    form = dynamic_cast<CTrnForm*>(new_by_enum(CTrnForm::kClass));
    EXPECT_NE(form, nullptr);
    if (!form) return nullptr;
    if (!form->IForm(CTrnForm::kForm, chosen, nullptr)) form = nullptr;
    return form;
  }
  CTrnForm* OpenNew(const char* type) {
    CTransaction::defaultNewType = TwoLetter(type);
    CSelection* none = CSelection::New(kTransactionFile, "new");
    none->ClearSelection();
    return Open(none);
  }
  CTrnForm* OpenExisting(uint32_t sequence) { return Open(SelectedTransaction(sequence)); }
  void Close() {
    if (form) form->Dispose();
    form = nullptr;
  }
  static uint16_t TwoLetter(const char* type) { return uint16_t(uint8_t(type[0]) << 8 | uint8_t(type[1])); }

  CTrnForm* form = nullptr;
};

}  // namespace qs_test
