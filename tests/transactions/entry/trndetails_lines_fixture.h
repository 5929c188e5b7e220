// The detail grid over the sample company with the records the line tests type into it:
// tax codes, accounts with their ledgers, products, names and currencies added to the
// document, and a cell typed into and left with Tab as a user does.
#pragma once

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "database/session.h"
#include "model/ledgers/accounts.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/ledgers/offledger.h"
#include "model/business/product.h"
#include "model/ledgers/taxtable.h"
#include "posting/addrecord.h"
#include "posting/currency_records.h"
#include "transactions/entry/trnowner_fixture.h"

namespace qs_test {

class TrnLinesTest : public TrnGridTest {
 protected:
  void SetUp() override {
    TrnGridTest::SetUp();
    platform::HeadlessAlerts::Instance().Reset();
    gToolTipText.clear();
    // "Just Beep" holds until the program ends: each test starts as a fresh program.
    gJustBeepOnTaxChange = false;
  }
  void TearDown() override {
    gToolTipText.clear();
    TrnGridTest::TearDown();
  }

  // A code at the rate in percent from any date; infinity for a code that is all tax.
  static void AddTaxCode(const std::string& code, double percent) {
    AddRecord<CTaxRate>(kTaxRateFile, [&](CTaxRate& rate) {
      Str255 p;
      StdToP(code, p);
      rate.WCode(p);
      rate.WRate1(percent);
      rate.WRate2(percent);
      rate.WType(kTaxValueAdded);
    });
    ASSERT_TRUE(gTaxTab != nullptr);
    gTaxTab->ReadTaxRates();
  }
  // An account with its ledger; a department's ledger too when one is named.
  static void AddAccount(const std::string& code, const std::string& tax, uint16_t system = 0,
                         const std::string& dept = "") {
    Str255 p;
    AddRecord<CAccount>(kAccountFile, [&](CAccount& account) {
      StdToP(code, p);
      account.WCode(p);
      account.WType(TwoLetterCode(system ? "CA" : "EX"));
      account.WSystem(system);
      StdToP(tax, p);
      account.WGstType(p);
      StdToP(code + " account", p);
      account.WDescription(p);
    });
    AddLedger(code, "");
    if (!dept.empty()) AddLedger(code, dept);
  }
  static void AddLedger(const std::string& code, const std::string& dept) {
    AddRecord<CLedger>(kLedgerFile, [&](CLedger& ledger) {
      Str255 p;
      StdToP(code, p);
      ledger.WCode(p);
      StdToP(dept, p);
      ledger.WDept(p);
    });
  }
  static uint32_t AddProduct(const std::string& code, const std::function<void(CProduct&)>& fill) {
    return AddRecord<CProduct>(kProductFile, [&](CProduct& product) {
      Str255 p;
      StdToP(code, p);
      product.WCode(p);
      product.WType(reinterpret_cast<ConstStringPtr>("\1P"));
      product.SetFlags(0x2 | 0x4, 0x2 | 0x4);  // bought and sold
      StdToP("7750", p);  // the item tests' control account
      product.WSalesAcct(p);
      product.WStockAcct(p);
      product.WCOGSAcct(p);
      fill(product);
    });
  }
  // Types the text into the cell and leaves it with Tab; whether the editor let go.
  bool Type(int32_t row, int16_t column, const std::string& text) {
    if (!(grid->ActiveCell().v == row && grid->ActiveCell().h == column && grid->CurrentEditor()))
      grid->GoToCell(LongPoint{row, column});
    CAdHocText* editor = grid->CurrentEditor();
    if (editor == nullptr) {
      ADD_FAILURE() << "no editor on " << row << "," << column;
      return false;
    }
    editor->SetString(text);
    editor->SetChanged(true);
    Key(kTabChar);
    const LongPoint now = grid->ActiveCell();
    return !(now.v == row && now.h == column);
  }
  static double Money(double amount) { return std::round(amount * 100) / 100; }
  static std::string TextOf(CDetail* line, int16_t field) {
    Str255 text;
    line->GetText(field, text);
    return PToStd(text);
  }
  static const std::vector<platform::AlertSpec>& Shown() { return platform::HeadlessAlerts::Instance().Shown(); }
  static int Beeps() { return platform::HeadlessAlerts::Instance().BeepCount(); }
};

}  // namespace qs_test
