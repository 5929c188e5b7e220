// The transaction entry window opened headless over a new document, as the transactions
// list opens it: new, existing or duplicated transactions, the coach tips it shows
// recorded, alerts answered from a queue, and the window closed after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "framework/forms/form.h"
#include "foundation/text/pstring.h"
#include "model/business/product.h"
#include "model/transactions/transaction.h"
#include "posting/addrecord.h"
#include "platform/alert.h"
#include "transactions/entry/trnform.h"
#include "transactions/entry/trnmemory.h"
#include "transactions/list/transforms_fixture.h"

namespace qs_test {

class TrnWindowTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    InstallTransactionEntry();
    savedType = CTransaction::defaultNewType;
    Tips().clear();
    savedTip = gFormHooks.displayCoachTipAsync;
    gFormHooks.displayCoachTipAsync = [](const std::string& text, int16_t) { Tips().push_back(text); };
    ForgetTrnEntryMemory();
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    CloseForm();
    CTransaction::defaultNewType = savedType;
    gFormHooks.displayCoachTipAsync = savedTip;
    ForgetTrnEntryMemory();
    ClearClassMakers();
    platform::HeadlessAlerts::Instance().Reset();
    TransFormsTest::TearDown();
  }

  // The coach tips shown since the test began.
  static std::vector<std::string>& Tips() {
    static std::vector<std::string> tips;
    return tips;
  }
  static uint16_t Code(const char* type) { return uint16_t(uint8_t(type[0]) << 8 | uint8_t(type[1])); }

  // A stocked product BOLT: 10 on hand worth 50, so 5 each.
  static void AddStockedBolts() {
    AddRecord<CProduct>(kProductFile, [](CProduct& product) {
      Str255 text;
      StdToP("BOLT", text);
      product.WCode(text);
      product.WType(reinterpret_cast<ConstStringPtr>("\1P"));
      product.SetFlags(CProduct::kStocked, CProduct::kStocked);
      product.WSOHCurrent(10);
      product.WStockValue(50);
    });
  }

  CTrnForm* Open(CSelection* chosen) {
    form = dynamic_cast<CTrnForm*>(new_by_enum(CTrnForm::kClass));
    if (!form) return nullptr;
    DetectDisposal(form);
    if (!form->IForm(CTrnForm::kForm, chosen, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  CTrnForm* OpenNew(const char* type) {
    CTransaction::defaultNewType = Code(type);
    CSelection* none = CSelection::New(kTransactionFile, "new");
    none->ClearSelection();
    return Open(none);
  }
  CTrnForm* OpenExisting(uint32_t sequence) { return Open(SelectedTransaction(sequence)); }
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }

  CTrnForm* form = nullptr;
  uint16_t savedType = 0;
  void (*savedTip)(const std::string&, int16_t) = nullptr;
};

}  // namespace qs_test
