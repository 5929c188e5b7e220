// The entry window over a new document, headless, opened as the transactions list opens it,
// with its item hits and commands noted so that what a key or a script sets off is seen
// whatever the hit itself does.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app/windows/windowfactory.h"
#include "database/selection.h"
#include "model/transactions/transaction.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transforms_fixture.h"

namespace qs_test {

class NotingTrnForm : public CTrnForm {
 public:
  void ItemHit(int16_t item) override {
    hits.push_back(item);
    CTrnForm::ItemHit(item);
  }
  void DoCommand(int32_t command) override {
    commands.push_back(command);
    CTrnForm::DoCommand(command);
  }
  std::vector<int16_t> hits;
  std::vector<int32_t> commands;
};

class NotingTrnFormTest : public TransFormsTest {
 protected:
  void SetUp() override {
    TransFormsTest::SetUp();
    InstallTransactionEntry();
    savedType = CTransaction::defaultNewType;
  }
  void TearDown() override {
    Close();
    CTransaction::defaultNewType = savedType;
    ClearClassMakers();
    TransFormsTest::TearDown();
  }
  NotingTrnForm* Open(CSelection* chosen) {
    form = new NotingTrnForm;
    DetectDisposal(form);
    if (!form->IForm(CTrnForm::kForm, chosen, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  // A new transaction of the two-letter type.
  NotingTrnForm* OpenNew(const char* type) {
    CTransaction::defaultNewType = uint16_t(uint8_t(type[0]) << 8 | uint8_t(type[1]));
    CSelection* none = CSelection::New(kTransactionFile, "new");
    none->ClearSelection();
    return Open(none);
  }
  void Close() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  bool Shown(int16_t item) { return form->GetPane(item) && form->GetPane(item)->IsVisible(); }

  NotingTrnForm* form = nullptr;
  uint16_t savedType = 0;
};

}  // namespace qs_test
