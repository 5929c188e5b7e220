// The transactions list pane's cells and marks over the sample company: status texts by
// column width, the no-bank-account warning, a lapsed prompt discount struck through with
// the outstanding amount back at gross less paid, italic state-typed payments, paying or
// receiving one invoice (on hold, or the request filled and New sent up), the join kind by
// tab, the contextual commands, the pseudo-field expressions and sorting by name.
#include <algorithm>
#include <cstring>

#include "framework/core/contextmenu.h"
#include "model/ledgers/periods.h"

#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "lists/columnsoverride.h"
#include "lists/reclist.h"
#include "lists/related/showrelated.h"
#include "model/business/names.h"
#include "model/records/recordqueries.h"
#include "transactions/entry/payrequest.h"
#include "transactions/list/transpane_fixture.h"

namespace qs_test {
namespace {

// Dates are counted in seconds, so a day is 24 * 60 * 60.
constexpr tDate kDay = 86400;

// Expected amounts go through the number formatter, so the tests compare with its own output and
// not with fixed texts.
std::string Money1(double amount) {
  Str255 text;
  NumberFormatter().FmtFtoP(1, amount, text);
  return PToStd(text);
}

// How many pixels of the rectangle are darker than a light grey.
int DarkPixels(cairo_surface_t* shot, int left, int top, int right, int bottom) {
  // Cairo needs the flush before the pixels are read directly, or drawing still pending could be
  // missed.
  cairo_surface_flush(shot);
  const int width = cairo_image_surface_get_width(shot), height = cairo_image_surface_get_height(shot);
  // Rows are stepped by the stride, which may be larger than four bytes times the width.
  const int stride = cairo_image_surface_get_stride(shot);
  const unsigned char* data = cairo_image_surface_get_data(shot);
  int dark = 0;
  // Left and top are included, right and bottom are not. The rectangle is clipped to the image, so
  // one reaching past an edge counts just the part inside.
  for (int y = std::max(0, top); y < std::min(height, bottom); ++y)
    for (int x = std::max(0, left); x < std::min(width, right); ++x) {
      uint32_t pixel;
      // Copied out as a native 32-bit value, which has red in bits 16 to 23, green in 8 to 15 and
      // blue in 0 to 7, whatever the byte order.
      std::memcpy(&pixel, data + y * stride + x * 4, 4);
      const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
      // Dark means a channel sum below 510: a grey of 160 gives 480 and counts, one of 180 gives
      // 540 and does not.
      if (r + g + b < 3 * 170) ++dark;
    }
  return dark;
}

// These recorders are globals and keep their contents between tests, so a test clears them before
// the step it measures.
std::vector<std::string> gTipsQueued;
void RecordTip(const std::string& text, int16_t) { gTipsQueued.push_back(text); }
std::vector<int32_t> gEnabledCommands;
void RecordEnabled(int32_t command) { gEnabledCommands.push_back(command); }
int32_t gTabShown = 0;
int32_t TabShown(CForm*) { return gTabShown; }

// Widths 60 and 61 sit on either side of the limit: at 60 the status is one letter, at 61 the full
// word.
TEST_F(TransPaneTest, StatusTextFollowsTheColumnWidth) {
  Add({.type = "DI", .posted = false, .gross = 10});
  Add({.type = "DII", .posted = true, .gross = 20});
  Make({Column(60, kTransStatus), Column(61, kTransStatus), Column(33, kTransStatus)});
  EXPECT_EQ(Cell(0, 0), "U");
  EXPECT_EQ(Cell(0, 1), "Unposted");
  EXPECT_EQ(Cell(1, 0), "P");
  EXPECT_EQ(Cell(1, 1), "Posted");

  // Texts from a server are reformatted the same way; "-" and empty stay.
  struct Case {
    int16_t column;
    const char* raw;
    const char* shown;
  } cases[] = {{0, "U", "U"}, {1, "U", "Unposted"}, {1, "P", "Posted"}, {0, "P", "P"}, {1, "-", "-"}, {1, "", ""}};
  // Row 0 is unposted, yet "P" becomes "Posted" in column 1: the result follows the text passed in
  // and the column's width, not the row's status.
  for (const Case& c : cases) {
    Str255 text;
    StdToP(c.raw, text);
    pane->PrepareLine(0);
    pane->ReformatColumnText(0, c.column, text);
    EXPECT_EQ(PToStd(text), c.shown) << c.column << " " << c.raw;
  }
}

TEST_F(TransPaneTest, APayeeWithoutBankAccountShowsTheWarningAndItsImage) {
  // Pascal strings start with their length: 4 for GEAR and 0x0B, or 11, for the account number.
  // That literal is split because a hex escape takes in every hex digit after it and would swallow
  // the "12".
  ASSERT_TRUE(Records().UpdateName(reinterpret_cast<ConstStringPtr>("\x04GEAR"), [](CName& name) {
    name.WBankAccountNumber(reinterpret_cast<ConstStringPtr>("\x0B" "12-3456-789"));
  }));
  Add({.type = "CP", .gross = 40, .name = "BOLT"});
  Add({.type = "CP", .gross = 50, .name = "GEAR"});
  Make({Column(60, kTransGross, 'D'), Column(40, CTransListPane::kNoBankAccountField, 'C')});
  EXPECT_EQ(Cell(0, 1), "!");
  EXPECT_EQ(Cell(1, 1), "");

  cairo_surface_t* shot = Render();
  ASSERT_NE(shot, nullptr);
  // Row 0 fills the heights from 0 to line and row 1 those from line to 2 * line. The check on row
  // 1 stays 2 pixels inside the column's sides.
  const int line = pane->LineHeight(), left = pane->ColumnLeft(1);
  EXPECT_GT(DarkPixels(shot, left, 0, left + 40, line), 10);  // the triangle's edge and its "!"
  EXPECT_EQ(DarkPixels(shot, left + 2, line, left + 38, 2 * line), 0);
  cairo_surface_write_to_png(shot, (std::string(QS_TEST_OUTPUT_DIR) + "/transpane-nobank.png").c_str());
  cairo_surface_destroy(shot);
}

TEST_F(TransPaneTest, ALapsedPromptDiscountIsStruckAndOutstandingIsBackAtGrossLessPaid) {
  const tDate today = CurrentDate();
  // The two invoices differ only in the prompt date, one day past and one day ahead. Gross less
  // paid is 100 - 10 = 90, prompt gross less paid 95 - 10 = 85.
  Add({.type = "DII", .posted = true, .gross = 100, .paid = 10, .promptDate = today - kDay, .promptGross = 95});
  Add({.type = "DII", .posted = true, .gross = 100, .paid = 10, .promptDate = today + kDay, .promptGross = 95});
  Make({Column(70, kTransGross, 'D'), Column(70, CTransListPane::kOutstandingField, 'D'),
        Column(90, kTransPromptPaymentAmt, 'D')});
  EXPECT_EQ(Cell(0, 1), Money1(90));  // the prompt option is off in the transactions list
  EXPECT_EQ(Cell(1, 1), Money1(90));
  // Turned on after the pane is made; the next Cell calls work the amounts out afresh, so no
  // rebuilding is needed.
  pane->promptPayment = 1;
  EXPECT_EQ(Cell(0, 1), Money1(90));  // lapsed: gross less paid
  EXPECT_EQ(Cell(1, 1), Money1(85));  // running: prompt gross less paid

  cairo_surface_t* shot = Render();
  ASSERT_NE(shot, nullptr);
  const int line = pane->LineHeight(), left = pane->ColumnLeft(2);
  // The strike runs through the cell's blank left part at mid-height, only on the lapsed row.
  const int mid0 = line / 2, mid1 = line + line / 2;
  EXPECT_GT(DarkPixels(shot, left + 4, mid0 - 1, left + 30, mid0 + 2), 20);
  EXPECT_EQ(DarkPixels(shot, left + 4, mid1 - 1, left + 30, mid1 + 2), 0);
  cairo_surface_destroy(shot);
}

// Being a CP or CR is not enough: the three-letter CPC and CRD are the italic ones, while DII and
// CII show that a third letter alone does not do it.
TEST_F(TransPaneTest, StateTypedPaymentsAndReceiptsAreTheItalicOnes) {
  struct Case {
    const char* type;
    bool italic;
  } cases[] = {{"CP", false}, {"CPC", true}, {"CR", false}, {"CRD", true}, {"DII", false}, {"CII", false}};
  for (const Case& c : cases) {
    // These records exist only in memory; they are never written, so they do not become rows of
    // the pane made below.
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    trans->New();
    Str255 type;
    StdToP(c.type, type);
    trans->WType(type);
    EXPECT_EQ(StateTypedPayment(*trans), c.italic) << c.type;
    trans->Dispose();
    selection->Dispose();
  }
  // Drawn: the italic type differs from the upright one of the same name.
  Add({.type = "CRD", .gross = 5});
  Add({.type = "CR", .gross = 5});
  Make({Column(120, kTransType)});
  // Both rows must read the same, otherwise the pixel comparison below would find different words
  // and prove nothing about the style.
  EXPECT_EQ(Cell(0, 0), Cell(1, 0));
  cairo_surface_t* shot = Render();
  ASSERT_NE(shot, nullptr);
  cairo_surface_write_to_png(shot, (std::string(QS_TEST_OUTPUT_DIR) + "/transpane-italic.png").c_str());
  const int line = pane->LineHeight();
  cairo_surface_flush(shot);
  const int stride = cairo_image_surface_get_stride(shot);
  const unsigned char* data = cairo_image_surface_get_data(shot);
  bool same = true;
  // Compares each pixel line of row 0 with the one a row height further down, over the column's
  // 120 pixels of four bytes. Two lines at the top and bottom are left out, and the loop stops at
  // the first difference.
  for (int y = 2; y < line - 2 && same; ++y)
    same = std::memcmp(data + y * stride, data + (y + line) * stride, 120 * 4) == 0;
  EXPECT_FALSE(same);
  cairo_surface_destroy(shot);
}

// Row 0 is on hold and must leave the request untouched; row 1 is the same kind of invoice without
// the hold, so the two outcomes can be set side by side.
TEST_F(TransPaneTest, ReceivingOneInvoiceFillsTheRequestUnlessItIsOnHold) {
  gFormHooks.displayCoachTipAsync = RecordTip;
  gTipsQueued.clear();
  const tDate today = CurrentDate();
  Add({.type = "DII", .posted = true, .gross = 200, .name = "ACME", .hold = true});
  const uint32_t running = Add({.type = "DII", .posted = true, .gross = 200, .paid = 50, .name = "CORA",
                                .promptDate = today + kDay, .promptGross = 190});
  Make({Column(80, kTransGross, 'D')});
  // The request is a global that the fixture does not reset, so the test clears it both here and
  // at its end.
  gPayInvoiceRequest = {};

  pane->SetSelect(0, false, true);
  // Cleared after the selection is made, so that the counts of 3008 cover only what DoCommand
  // sends up.
  owner->commands.clear();
  pane->DoCommand(CTransListPane::kReceiveForInvoice);
  EXPECT_EQ(gTipsQueued, std::vector<std::string>{"Invoice is on hold"});
  EXPECT_EQ(gPayInvoiceRequest.active, 0);
  EXPECT_EQ(std::count(owner->commands.begin(), owner->commands.end(), 3008), 0);

  pane->SetSelect(1, false, true);
  pane->DoCommand(CTransListPane::kReceiveForInvoice);
  EXPECT_EQ(gPayInvoiceRequest.active, 1);
  EXPECT_EQ(gPayInvoiceRequest.sequence, running);
  EXPECT_EQ(PToStd(gPayInvoiceRequest.nameCode), "CORA");
  // The discount runs until tomorrow, so the amount is 190 - 50 = 140 and not 200 - 50 = 150.
  EXPECT_DOUBLE_EQ(gPayInvoiceRequest.amount, 140);  // the prompt gross while its discount runs, less paid
  // The type holds two letters, the first in the high byte: 'C' is 0x43 and 'R' is 0x52, giving
  // 0x4352.
  EXPECT_EQ(gPayInvoiceRequest.type, uint16_t('C' << 8 | 'R'));
  EXPECT_EQ(std::count(owner->commands.begin(), owner->commands.end(), 3008), 1);

  // The same row is still selected, so the only change to look for is the type, now C and P.
  pane->DoCommand(CTransListPane::kPayInvoice);
  EXPECT_EQ(gPayInvoiceRequest.type, uint16_t('C' << 8 | 'P'));
  gPayInvoiceRequest = {};
}

TEST_F(TransPaneTest, TheJoinKindFollowsTheWindowsTab) {
  Add({.type = "DI", .gross = 1});
  // Needs no IForm call: the test only sets the number that JoinKind looks at.
  auto* form = new CForm;
  form->formNumber = CTransListPane::kTransListForm;
  Make({Column(80, kTransGross, 'D')}, 640, 240, form);
  gTransPaneHooks.currentTab = TabShown;
  struct Case {
    // Several tabs share the kind 256, and the last three listed give 0.
    int32_t tab, kind;
  } cases[] = {{5900, 16}, {5901, 12}, {5902, 64}, {5903, 32}, {5904, 2}, {5921, 256},
               {5924, 256}, {5930, 256}, {5920, 0}, {5922, 0}, {5926, 0}};
  for (const Case& c : cases) {
    gTabShown = c.tab;
    EXPECT_EQ(pane->JoinKind(), c.kind) << c.tab;
  }
  // On a form with another number the tab no longer decides, and the kind is the one by
  // transaction type.
  form->formNumber = 13223;
  gTabShown = 5900;
  EXPECT_EQ(pane->JoinKind(), kJoinByTransactionType);
  // The pane lives until TearDown closes its owner, so it has to let go of the form before the
  // form is disposed.
  pane->form = nullptr;
  form->Dispose();
}

// Of the posted rows, DII offers 80002, CII offers 80000 and DIC offers neither. The last row is a
// DII that differs from the first only in being unposted, and it offers nothing.
TEST_F(TransPaneTest, OnePostedInvoiceStillOwingOffersItsPaymentInTheContextualMenu) {
  Add({.type = "DII", .posted = true, .gross = 10});
  Add({.type = "CII", .posted = true, .gross = 10});
  Add({.type = "DIC", .posted = true, .gross = 10});
  Add({.type = "DII", .posted = false, .gross = 10});
  Make({Column(80, kTransGross, 'D')});
  gListHooks.enableCommand = RecordEnabled;
  struct Case {
    int32_t row;
    std::vector<int32_t> offered;
  } cases[] = {{0, {80002}}, {1, {80000}}, {2, {}}, {3, {}}};
  for (const Case& c : cases) {
    pane->SetSelect(c.row, false, true);
    gEnabledCommands.clear();
    auto* menu = new CContextMenu;
    menu->IContextMenu(pane);
    pane->AddContextualCommands(menu);
    menu->Dispose();
    std::vector<int32_t> offered;
    // The menu may enable other commands too, so only the two payment commands are kept for the
    // comparison.
    for (int32_t command : gEnabledCommands)
      if (command == 80000 || command == 80002) offered.push_back(command);
    EXPECT_EQ(offered, c.offered) << c.row;
  }
  // Modify only for exactly one row.
  gEnabledCommands.clear();
  pane->UpdateMenus();
  EXPECT_EQ(std::count(gEnabledCommands.begin(), gEnabledCommands.end(), 3009), 1);
  // Selects all four rows, so 3009, enabled just before for a single row, must not be enabled now.
  pane->SelectAll();
  gEnabledCommands.clear();
  pane->UpdateMenus();
  EXPECT_EQ(std::count(gEnabledCommands.begin(), gEnabledCommands.end(), 3009), 0);
}

TEST_F(TransPaneTest, PseudoFieldsHaveExpressionsAndTheSelectStringCarriesTheMarks) {
  Add({.type = "DI", .gross = 1});
  Make({Column(80, kTransGross, 'D')});
  EXPECT_EQ(pane->PseudoFieldExpr(-2), "Gross - TaxAmount");
  EXPECT_EQ(pane->PseudoFieldExpr(-1), "Gross - AmtPaid");
  EXPECT_EQ(pane->PseudoFieldExpr(17), "NameAndDesc");
  EXPECT_EQ(pane->PseudoFieldExpr(-3), "if(Lookup(NameCode, `Name.BankAccountNumber`) = ``, `1`, `0`)");
  // With the prompt option on, the expression for -1 must bring in the prompt amount; only that
  // part of it is checked.
  pane->promptPayment = 1;
  EXPECT_NE(pane->PseudoFieldExpr(-1).find("PromptPaymentAmt - AmtPaid"), std::string::npos);
  // Each expression has a tab in front of it, including the first, so the string can follow other
  // columns directly.
  EXPECT_EQ(pane->BuildSelectString(), "\tCurrency\tPrinted or TestFlags(Flags, #20)\tFlag\tType\tRecurring\tEmailed");
}

TEST_F(TransPaneTest, CellsOfPeriodTypeNetAndPrinted) {
  Add({.type = "DI", .gross = 115, .tax = 15, .printed = 1});
  Add({.type = "CP", .gross = 20});
  Make({Column(40, kTransPeriod), Column(140, kTransType), Column(30, kTransType), Column(80, kTransGross, 'D'),
        Column(80, CTransListPane::kNetField, 'D'), Column(20, kTransPrinted)});
  pane->PrepareLine(0);
  auto* trans = static_cast<CTransaction*>(pane->Record());
  Str255 expected;
  // The expected text is worked out from the same record, so the check holds whatever period the
  // new transaction was given.
  if (trans->RPeriod() <= 0)
    StdToP("-", expected);
  else
    gPeriods.ShortName(trans->RPeriod(), expected);
  EXPECT_EQ(Cell(0, 0), PToStd(expected));
  // The name depends on the width it is given, so the expected one is asked for at the column's
  // 140. The column of 30 is only required to be no longer.
  TransTypeName(trans->RShortType(), expected, 140);
  EXPECT_EQ(Cell(0, 1), PToStd(expected));
  EXPECT_LE(Cell(0, 2).size(), Cell(0, 1).size());
  EXPECT_NE(Cell(0, 3).find(Money1(115)), std::string::npos);
  // Net is gross less tax, 115 - 15 = 100. The amount is searched for within the cell, which may
  // hold more than the number.
  EXPECT_NE(Cell(0, 4).find(Money1(100)), std::string::npos);
  EXPECT_EQ(Cell(0, 5), "P");
  EXPECT_EQ(Cell(1, 5), "");
}

}  // namespace
}  // namespace qs_test
