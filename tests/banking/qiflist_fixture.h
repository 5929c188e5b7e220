// The statement grid in its host window, headless, over the receipt tests' book: ACME a
// customer, SUPP a supplier, the bank 1000, posted invoices made to order, the accounts
// 4000, 6000 and 6100 named. Statement lines are built directly. Keys and clicks reach the
// grid through the window as the user gives them; modal windows are played by steps.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "banking/statementgrid_host.h"
#include "framework/form_fixture.h"
#include "lists/choice/chooserecs.h"
#include "lists/grid/adhoctext.h"
#include "platform/events.h"
#include "platform/nativeview.h"
#include "receivables/minireceipt_fixture.h"

namespace qs_test {

class QIFListFixture : public MiniReceiptFixture {
 protected:
  void SetUp() override {
    MiniReceiptFixture::SetUp();
    gFormTemplateTable = WithBuiltInForms(CompiledFixtureForms("banking", {"170-statementgrid.txt"}));
    InstallChoiceLists();
    gTabbed = false;
    for (const auto& [code, text] : {std::pair<const char*, const char*>{"4000", "Sales"}, {"6000", "Expenses"},
                                     {"6100", "Power"}})
      DescribeAccount(code, text);
  }
  void TearDown() override {
    if (host && !Disposed(host)) host->Close(false);
    if (host) ForgetDisposal(host);
    host = nullptr;
    gTabbed = false;
    // A release no click followed is not left for another test's.
    while (platform::NextTrackingEvent()) {
    }
    CPane::gMouseDown = false;
    gFormTemplateTable = kBuiltInFormTemplates;
    ForgetAutoSplitCaches();
    MiniReceiptFixture::TearDown();
  }

  // Opens the host over the lines (the grid takes them), closing one opened before.
  void Open(const std::vector<CStatementLine*>& made) {
    if (host && !Disposed(host)) host->Close(false);
    if (host) ForgetDisposal(host);
    host = StatementGridHost::Open(made);
    ASSERT_NE(host, nullptr);
    DetectDisposal(host);
    grid = host->grid;
  }

  CStatementLine* L(int32_t row) const { return grid->Line(row); }
  std::string Cell(int32_t row, int16_t column) const {
    Str255 text;
    grid->GetText(row, column, text);
    return PToStd(text);
  }
  // Each row: split index, account and line amount.
  std::vector<std::string> Groups() const {
    std::vector<std::string> shown;
    char text[128];
    for (int32_t row = 0; row < grid->rows; ++row) {
      const CStatementLine* line = L(row);
      std::snprintf(text, sizeof text, "%d %s %.2f", line->splitIndex, PToStd(line->account).c_str(),
                    line->lineAmount);
      shown.push_back(text);
    }
    return shown;
  }

  // A key pressed in the window, as the user types it.
  void Press(const std::string& characters, uint16_t keyCode = 0, uint32_t modifiers = 0) {
    host->window->GetNativeWindow()->SendEvent(platform::MakeKeyEvent(platform::kKeyDown, keyCode, characters,
                                                                      modifiers));
  }
  void TypeKeys(const std::string& text) {
    for (char c : text) Press(std::string(1, c));
  }
  void Tab() { Press("\t", platform::kTabKeyCode); }
  void Return() { Press("\r", platform::kReturnKeyCode); }
  // Replaces the text of the cell's editor as the user would by selecting it all and typing.
  void TypeInCell(int32_t row, int16_t column, const std::string& text) {
    grid->GoToCell(LongPoint{row, column});
    CAdHocText* editor = grid->CurrentEditor();
    ASSERT_NE(editor, nullptr) << row << "," << column;
    ASSERT_EQ(grid->ActiveCell().v, row);
    ASSERT_EQ(grid->ActiveCell().h, column);
    if (text.empty()) {
      editor->SetTextPtr("", 0);
      editor->SetChanged(true);
      grid->DoCommand(kItemMessage | grid->itemNumber);
      return;
    }
    editor->SelectAll();
    TypeKeys(text);
  }
  // A click in the middle of the cell, released where it began unless told otherwise; a
  // click the grid does not follow (tracks false) gets no release queued.
  void ClickCell(int32_t row, int16_t column, const LongPoint* releaseAt = nullptr, bool tracks = true) {
    LongRect rect;
    grid->CellToRect(LongPoint{row, column}, rect);
    LongPoint down{(rect.top + rect.bottom) / 2, (rect.left + rect.right) / 2};
    LongPoint up = releaseAt ? *releaseAt : down;
    grid->FrameToWind(down);
    grid->FrameToWind(up);
    if (tracks) platform::QueueTrackingEvent(platform::MakeMouseEvent(platform::kLeftMouseUp, up.h, up.v, 0));
    host->window->GetNativeWindow()->SendEvent(platform::MakeMouseEvent(platform::kLeftMouseDown, down.h, down.v, 0));
  }
  int Beeps() const { return platform::HeadlessAlerts::Instance().BeepCount(); }

  StatementGridHost* host = nullptr;
  CQIFList* grid = nullptr;
};

}  // namespace qs_test
