// A new document opened through the shell's own road, with the program's form templates and
// item makers, for the tests of the transactions' windows: transactions are made in it as
// the tests ask.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "app/shell_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "schema/schema.h"
#include "support/tempfolder.h"
#include "transactions/transaction_lookup.h"

namespace qs_test {

class TransFormsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(path), noErr);
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    gFormTemplateTable = kBuiltInFormTemplates;
  }
  void TearDown() override {
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormTemplateTable = kBuiltInFormTemplates;
    if (DocumentIsOpenHere()) CloseOpenDocument();
    AppTest::TearDown();
  }

  // An unposted transaction of the type with two lines, changed as asked.
  template <typename Change>
  static uint32_t Make(const std::string& type, Change change) {
    const tPeriod period = gPeriods.CurrentPeriod();
    const uint32_t sequence =
        AddTransaction("REF-" + type, type, period, "", "1000", 115, {{"1000", period, 115, 0}, {"2000", period, 0, 115}});
    ChangeTransaction(sequence, change);
    return sequence;
  }

  TempFolder folder{"transforms"};
  std::string path = folder.Path("Books.qsd");
};

}  // namespace qs_test
