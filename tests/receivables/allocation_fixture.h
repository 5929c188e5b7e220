// The allocation grid as the user meets it: a new receipt or payment in the entry window
// over a real document holding the receipt book, the program's receivables hooks
// installed, the name typed and its invoices listed in the grid.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "framework/forms/xedittext.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "posting/receiptbook.h"
#include "receivables/allocation/entrypane.h"
#include "receivables/receivables.h"
#include "transactions/entry/trnentryhooks.h"
#include "transactions/entry/trnform_fixture.h"
#include "transactions/list/transsettings.h"

namespace qs_test {

class AllocationTest : public TrnWindowTest {
 protected:
  void SetUp() override {
    TrnWindowTest::SetUp();
    savedHooks = gTrnEntryHooks;
    InstallReceivablesHooks();
    MakeReceiptBook();
    Str255 text;
    StdToP("1000", text);
    WriteTransText(tTransSettingId::kBankForReceipts, text);
    WriteTransText(tTransSettingId::kPreferredBank, text);
    StdToP("6900", text);
    WriteTransText(tTransSettingId::kDIWriteOff, text);
  }
  void TearDown() override {
    CloseForm();
    gTrnEntryHooks = savedHooks;
    TrnWindowTest::TearDown();
  }

  static const std::vector<platform::AlertSpec>& Shown() { return platform::HeadlessAlerts::Instance().Shown(); }
  static std::string Told() {
    std::string told;
    for (const auto& shown : Shown()) told += shown.messageText + " | " + shown.informativeText + "\n";
    for (const std::string& tip : Tips()) told += "tip: " + tip + "\n";
    return told;
  }
  static void ForgetTold() {
    platform::HeadlessAlerts::Instance().Reset();
    Tips().clear();
  }

  // A posted invoice of the name (a credit note for a negative gross), dated the date,
  // with a prompt-payment discount when discounted is above 0.
  static uint32_t Invoice(const std::string& reference, const std::string& name, double gross, tDate date = 0,
                          double discounted = 0, tDate expires = 0) {
    const bool purchase = name == "SUPP";
    const uint32_t sequence = AddPostedInvoice({reference, name, purchase ? "2100" : "1100", gross, 0, purchase, "",
                                                0, date});
    EXPECT_NE(sequence, 0u) << reference;
    if (sequence && discounted > 0)
      ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
        t.WPromptPaymentGross(discounted);
        t.WPromptDiscountDueDate(expires);
      });
    return sequence;
  }

  // A new receipt (CR) or payment (CP) with the name typed and left: its invoices listed.
  void OpenFor(const char* type, const std::string& code, tDate date = 0) {
    ASSERT_NE(OpenNew(type), nullptr);
    if (date) form->SetDate(trnitem::kDate, int32_t(date));
    auto* field = dynamic_cast<CXEditText*>(form->GetPane(trnitem::kName));
    ASSERT_NE(field, nullptr);
    form->SetCheck(trnitem::kWithName, true);
    form->ItemHit(trnitem::kWithName);
    form->GoToField(trnitem::kName);
    ASSERT_EQ(gEditText, field);
    field->SetTextPtr(code.data(), code.size());
    field->SetChanged(true);
    form->GoToField(trnitem::kDescription);
    ASSERT_TRUE(form->payingInvoices) << "no invoices listed for " << code;
    grid = dynamic_cast<CEntryPane*>(form->invoicePane);
    ASSERT_NE(grid, nullptr);
  }

  CTransaction* Row(int32_t row) const { return grid->Invoice(row); }
  double PayOf(int32_t row) const { return Row(row) ? Row(row)->RPayAmount() : -999; }
  bool Marked(int32_t row, int32_t mark) const { return Row(row) && (Row(row)->RFlags() & mark) != 0; }
  std::string Cell(int32_t row, int16_t column) const { return grid->GetString(row, column); }

  // Typed into the pay cell and left as the user does; whether the cell let go.
  bool Type(int32_t row, const std::string& text) {
    grid->GoToCell(LongPoint{row, CEntryPane::kPayColumn});
    CAdHocText* editor = grid->CurrentEditor();
    if (!editor) {
      ADD_FAILURE() << "the pay cell of row " << row << " took no editor";
      return false;
    }
    editor->SetTextPtr(text.data(), text.size());
    editor->SetChanged(true);
    grid->DoCommand(kItemMessage | grid->itemNumber);  // the keystroke's notice
    const bool left = editor->Exit();
    if (left) lastTyped = row;
    return left;
  }
  // What the open pay cell's editor shows; empty without one.
  std::string EditorText() const {
    CAdHocText* editor = grid->CurrentEditor();
    return editor ? editor->GetString() : std::string();
  }
  // A click in the middle of the cell.
  void Click(int32_t row, int16_t column) {
    LongRect rect;
    grid->CellToRect(LongPoint{row, column}, rect);
    grid->DoClick(LongPoint{(rect.top + rect.bottom) / 2, (rect.left + rect.right) / 2}, nullptr);
  }

  TrnEntryHooks savedHooks;
  CEntryPane* grid = nullptr;
  int32_t lastTyped = -1;
};

}  // namespace qs_test
