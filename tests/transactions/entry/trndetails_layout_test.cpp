// The detail grid's layouts over the sample company: every column set's fields by column
// and back with the tax column on, off and with tax suppressed, the columns a document's
// options add, each cell's kind, format, length and bounds, which cells may be typed into,
// and what a new line starts with.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/core/country.h"
#include "foundation/core/fail.h"
#include "transactions/entry/trnowner_fixture.h"

namespace trndetails_layout_test {

using namespace qs_test;
using D = CDetail;

// Adds two things to the shared grid fixture: a reset of the tax suppression flag after each test,
// and a way to read the current layout as a list of fields.
class TrnLayoutTest : public TrnGridTest {
 protected:
  // The test that suppresses tax leaves the flag set in the document globals, so it is cleared
  // here, before the base class takes its own things down. The pointer is tested first because a
  // test may end with no globals in place.
  void TearDown() override {
    if (gDocGlobals) gDocGlobals->gstProcessingSuppressed = false;
    TrnGridTest::TearDown();
  }
  // Asks the grid for each column's field from left to right, so the result describes the layout
  // of the moment and has to be read again after a change of layout.
  std::vector<int16_t> Fields() {
    std::vector<int16_t> fields;
    for (int16_t column = 0; column < grid->columns; ++column) fields.push_back(grid->ColumnToField(column));
    return fields;
  }
};

// One row of the table below: the first four members are passed to Open, and the fields are those
// expected in column order, with none of the optional columns.
struct LayoutCase {
  uint16_t type;
  int16_t set;
  bool item;
  uint8_t kind;
  std::vector<int16_t> fields;
};

TEST_F(TrnLayoutTest, EveryColumnSetMapsItsColumnsToFieldsAndBack) {
  // The position in each list is the column number. For set 198, field 16 must be column 0 and
  // field 9 column 7, and the length of the list is also the expected number of columns.
  const std::vector<LayoutCase> cases = {
      {kJN, 199, false, 0, {6, -99, 14, 12, 13}},
      {kCP, 200, false, 0, {6, -99, 14, 12, 9, 11, 10}},
      {kCP, 208, false, 0, {6, -99, 14, 12, 9, 11, 10}},
      {kDI, 198, true, 0, {16, 15, 14, 18, 21, 22, 12, 9}},
      {kDI, 209, true, 0, {16, 15, 14, 18, 21, 22, 12, 9}},
      {kQU, 211, true, 0, {16, 24, -98, 15, 25, 26, 14, 18, 21, 22, 12, 9}},
      {kSO, 212, true, 0, {16, 24, -98, 15, 25, 26, 14, 18, 21, 22, 12, 9}},
      {kPO, 213, true, 0, {16, 24, -98, 15, 25, 26, 14, 17, 21, 22, 12, 9}},
      {kJN, 194, true, 7, {16, 15, 14, 18, 17, 12}},
      {kJN, 195, true, 4, {16, 15, 14, 17, 12}},
      {kJN, 196, true, 1, {16, 15, 14, 17, 12}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.set);
    Open(c.type, c.set, c.item, c.kind);
    EXPECT_EQ(Fields(), c.fields);
    for (size_t column = 0; column < c.fields.size(); ++column) {
      const int16_t field = c.fields[column];
      // A field maps back to a single column, so if one stood twice in a layout only its first
      // place could be checked. No row here repeats a field, so every column is checked both ways.
      bool earlier = false;
      for (size_t before = 0; before < column; ++before) earlier |= c.fields[before] == field;
      if (!earlier) EXPECT_EQ(grid->FieldToColumn(field), int16_t(column)) << "field " << field;
    }
    // Columns just outside either end give field 0, while a field absent from the layout gives
    // column -1. The serial number serves as the absent field because its column joins only when
    // the option is on.
    EXPECT_EQ(grid->ColumnToField(-1), 0);
    EXPECT_EQ(grid->ColumnToField(grid->columns), 0);
    EXPECT_EQ(grid->FieldToColumn(D::kSerialNumber), -1);
    form->Close(false);
    ForgetDisposal(form);
    // After the last row no further Open replaces the pointer, so it is cleared rather than left
    // on a closed window.
    form = nullptr;
  }
}

TEST_F(TrnLayoutTest, TheTaxColumnFollowsTheOptionAndTaxProcessing) {
  owner.options.taxColumnOnItems = true;
  Open(kDI, 198, true);
  // The window's first load comes before the grid: the options join when the layout is set.
  form->edList->ChangeListDef(209, kDetailFile);
  // Set 198 is already showing, so the test goes through 209 and back to have it laid out anew
  // with the option on. Its own eight columns are 0 to 7, which puts the tax column at 8 and makes
  // nine.
  form->edList->ChangeListDef(198, kDetailFile);
  ASSERT_EQ(grid->columns, 9);
  EXPECT_EQ(grid->ColumnToField(8), D::kTax);
  EXPECT_EQ(grid->FieldToColumn(D::kTax), 8);
  EXPECT_EQ(*grid->colList[8].title, PToStd(gTaxName));

  owner.options.taxColumnOnItems = false;
  form->edList->ChangeListDef(209, kDetailFile);
  form->edList->ChangeListDef(198, kDetailFile);
  EXPECT_EQ(grid->columns, 8);
  EXPECT_EQ(grid->FieldToColumn(D::kTax), -1);

  // Tax suppressed: the window takes layout 209 and no tax column is added.
  owner.options.taxColumnOnItems = true;
  // The option is switched on again first, so that the count of eight shows suppression winning
  // over it.
  gDocGlobals->gstProcessingSuppressed = true;
  owner.itemSet = 209;
  form->edList->ChangeListDef(209, kDetailFile);
  EXPECT_EQ(grid->columns, 8);
  EXPECT_EQ(grid->FieldToColumn(D::kTax), -1);
  // Column 7 holds the tax code, which stays in the layout but takes no typing while tax is
  // suppressed.
  EXPECT_FALSE(grid->IsEditable(LongPoint{0, 7}));
}

TEST_F(TrnLayoutTest, OptionalColumnsJoinTheirLayoutsInOrder) {
  // All the options are on at once, together with location tracking from the document globals, so
  // the order of the added columns can be checked as well as their presence.
  owner.options = {.taxColumnOnItems = true, .jobsOnLines = true, .serialTracking = true, .detailDateColumn = true};
  gDocGlobals->stockLocationTracking = true;
  Open(kSO, 212, true);
  form->edList->ChangeListDef(211, kDetailFile);
  form->edList->ChangeListDef(212, kDetailFile);
  std::vector<std::string> titles;
  // Set 212 has twelve columns of its own, 0 to 11, so whatever was added starts at 12.
  for (int16_t column = 12; column < grid->columns; ++column) titles.push_back(*grid->colList[size_t(column)].title);
  EXPECT_EQ(titles, (std::vector<std::string>{PToStd(gTaxName), "Job", "Serial/Batch", "Date", "Location"}));
  const std::vector<int16_t> fields = Fields();
  EXPECT_EQ((std::vector<int16_t>(fields.begin() + 12, fields.end())),
            (std::vector<int16_t>{D::kTax, D::kJobCode, D::kSerialNumber, D::kDate, D::kStockLocation}));
  EXPECT_EQ(grid->colList[12].cellAlign, 'D');
  EXPECT_TRUE(grid->colList[13].flags & kColumnEditable);
  // The account layout takes the job alone; the stock journal of set 195 the stock columns.
  owner.accountSet = 0;
  // The job column joins layout 200 only when the owner names that set as its account set: seven
  // columns with accountSet at 0, eight with it at 200, the job last at index 7.
  form->edList->ChangeListDef(200, kDetailFile);
  EXPECT_EQ(grid->columns, 7);
  owner.accountSet = 200;
  form->edList->ChangeListDef(208, kDetailFile);
  form->edList->ChangeListDef(200, kDetailFile);
  EXPECT_EQ(grid->columns, 8);
  EXPECT_EQ(grid->ColumnToField(7), D::kJobCode);
  form->edList->ChangeListDef(195, kDetailFile);
  EXPECT_EQ(grid->columns, 8);
  // Set 195 has five columns of its own, and tax and job come ahead of the serial number in the
  // adding order. Finding the serial number at 5 therefore shows that neither of them joined.
  EXPECT_EQ(grid->ColumnToField(5), D::kSerialNumber);
  // This class's TearDown clears only the tax flag, so the location flag is put back here. An
  // ASSERT added above would skip this line when it fails.
  gDocGlobals->stockLocationTracking = false;
}

TEST_F(TrnLayoutTest, ASetWithoutATableIsAProgramFailure) {
  Open(kDI, 198, true);
  // The id is written straight into the list, not through ChangeListDef, so the grid keeps its
  // columns while the lookups see a set they have no table for.
  form->edList->listId = 128;
  // Throwing turns the program failure into something EXPECT_THROW can catch. The previous handler
  // goes back before the remaining checks, which expect no failure.
  FailHandler previous = SetFailHandler([](const char* message, const char*, int) {
    throw std::runtime_error(message);
  });
  EXPECT_THROW(grid->FieldToColumn(D::kDebit), std::runtime_error);
  SetFailHandler(previous);
  // Only the lookup from field to column fails for set 128; the other direction answers 0. For set
  // 999 the lookup from field to column does not fail either and gives 0, not -1.
  EXPECT_EQ(grid->ColumnToField(0), 0);
  form->edList->listId = 999;
  EXPECT_EQ(grid->FieldToColumn(D::kDebit), 0);
  // The real set is put back so that the window is closed with the layout it was opened with.
  form->edList->listId = 198;
}

// One cell to check: the first four members open the window, column picks the cell in row 0, and
// the rest are the expected answers. Low and high are given for text cells too, since Range
// answers for them as well.
struct CellCase {
  uint16_t type;
  int16_t set;
  bool item;
  uint8_t kind;
  int16_t column;
  int16_t kindOfCell, format, length;
  double low, high;
};

TEST_F(TrnLayoutTest, CellsHaveTheirKindFormatLengthAndBounds) {
  // Ordinary cells run equally far below and above zero. Unit and cost prices start at 0 and have
  // a whole number as their top.
  constexpr double kBig = 99999999999.99, kPrice = 99999999999.0;
  const std::vector<CellCase> cases = {
      {kDI, 198, true, 0, 0, kCellText, -1, 39, -kBig, kBig},   // item code of an invoice
      {kDI, 198, true, 0, 1, kCellPercent, 11, 64, -kBig, kBig},  // quantity
      {kDI, 198, true, 0, 2, kCellText, -1, 1020, -kBig, kBig},  // description
      {kDI, 198, true, 0, 3, kCellPercent, 12, 64, 0, kPrice},  // unit price
      {kDI, 198, true, 0, 4, kCellText, -1, 5, -kBig, kBig},    // unit
      {kDI, 198, true, 0, 5, kCellPercent, 11, 64, -kBig, kBig},  // discount
      {kDI, 198, true, 0, 6, kCellPercent, 1, 64, -kBig, kBig},   // extension
      {kDI, 198, true, 0, 7, kCellText, -1, 5, -kBig, kBig},    // tax code
      {kSO, 212, true, 0, 0, kCellText, -1, 31, -kBig, kBig},   // an order's item code
      {kSO, 212, true, 0, 2, kCellPercent, 11, 64, -kBig, kBig},  // available
      {kSO, 212, true, 0, 8, kCellText, -1, 3, -kBig, kBig},    // an order's unit
      {kPO, 213, true, 0, 7, kCellPercent, 12, 64, 0, kPrice},  // cost price
      {kCP, 200, false, 0, 0, kCellText, -1, 13, -kBig, kBig},
      {kCP, 200, false, 0, 1, kCellText, -1, 63, -kBig, kBig},
      {kCP, 200, false, 0, 3, kCellPercent, 1, 64, -kBig, kBig},
      {kCP, 200, false, 0, 4, kCellText, -1, 5, -kBig, kBig},
      {kCP, 200, false, 0, 5, kCellPercent, 1, 64, -kBig, kBig},
      {kCP, 200, false, 0, 6, kCellPercent, 1, 64, -kBig, kBig},
      {kJN, 199, false, 0, 3, kCellPercent, 1, 64, -kBig, kBig},
      {kJN, 199, false, 0, 4, kCellPercent, 1, 64, -kBig, kBig},
      {kJN, 196, true, 1, 0, kCellText, -1, 31, -kBig, kBig},
      {kJN, 196, true, 1, 1, kCellPercent, 11, 64, -kBig, kBig},
      {kJN, 196, true, 1, 3, kCellPercent, 11, 64, 0, kPrice},
      {kJN, 196, true, 1, 4, kCellPercent, 1, 64, -kBig, kBig},
      {kJN, 194, true, 7, 1, kCellText, 11, 64, -kBig, kBig},
      {kJN, 194, true, 7, 3, kCellPercent, 12, 64, 0, kPrice},
      {kJN, 194, true, 7, 4, kCellPercent, 12, 64, 0, kPrice},
      {kJN, 194, true, 7, 5, kCellPercent, 1, 64, -kBig, kBig},
  };
  for (const CellCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "set " << c.set << " column " << c.column);
    // The window is reopened only when the set or type changes, so rows of one set are kept
    // together. Kind is not compared: rows that share a set and type must also share their kind,
    // as the three of set 196 do, or the later ones would be checked in the wrong window.
    if (!grid || owner.set != c.set || owner.type != c.type) {
      if (form) {
        form->Close(false);
        ForgetDisposal(form);
      }
      Open(c.type, c.set, c.item, c.kind);
    }
    // No line is added in this test, so the grid answers for row 0 while it is still empty.
    const LongPoint cell{0, c.column};
    EXPECT_EQ(grid->Type(cell), c.kindOfCell);
    EXPECT_EQ(grid->Format(cell), c.format);
    EXPECT_EQ(grid->Length_(cell), c.length);
    double low = 0, high = 0;
    grid->Range(cell, &low, &high);
    EXPECT_EQ(low, c.low);
    EXPECT_EQ(high, c.high);
  }
}

TEST_F(TrnLayoutTest, TypingIsRefusedWhereTheLineOrTheModeForbidsIt) {
  Open(kPO, 213, true);
  CDetail* line = Line();
  Text(line, D::kStockCode, "WID-S");
  // Receive: only in the modes that receive stock, never with the pop-up's first item.
  for (int16_t item = 1; item <= 6; ++item) {
    owner.processItem = item;
    const int16_t mode = GetProcessModeFromMenuItem(kPO, item);
    // Item 6 gives mode 1, so its cell must open; item 4 gives mode 3, so it must not. Item 1 is
    // refused whatever mode it gives.
    const bool receives = mode == 1 || mode == 2 || mode == 5 || mode == 6 || mode == 7;
    EXPECT_EQ(grid->IsEditable(LongPoint{0, 3}), item != 1 && receives) << "item " << item;
  }
  // A partly received line keeps its code: the cell opens but takes no typing.
  grid->GoToCell(LongPoint{0, 0});
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  EXPECT_EQ(grid->CurrentEditor()->GetMode() & kEditReadOnly, 0u);
  line->WPrevShipQty(2);
  // The cell is left and entered again so that its editor is set up from the line as it now
  // stands, with 2 already received.
  grid->GoToCell(LongPoint{0, 1});
  grid->GoToCell(LongPoint{0, 0});
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  EXPECT_EQ(grid->CurrentEditor()->GetMode() & kEditReadOnly, kEditReadOnly);
  // Scripts meet the same lock as typing, and are told so by the result.
  EXPECT_EQ(grid->ScriptSetFieldValue(0, 0, "WID-L"), kScriptCellLocked);
  grid->GoToCell(LongPoint{0, 1});
  // An anomalous tax line is read-only everywhere.
  line->SetFlags(fDetail_anomalous_tax, fDetail_anomalous_tax);
  for (int16_t column = 0; column < grid->columns; ++column) EXPECT_FALSE(grid->IsEditable(LongPoint{0, column}));
  form->Close(false);
  ForgetDisposal(form);

  // A sales order's prices need "Override Pricing and Terms".
  Open(kSO, 212, true);
  Line();
  EXPECT_TRUE(grid->IsEditable(LongPoint{0, 7}));
  gAppCommandHooks.allowed = RefuseOverridePricing;
  // These columns are the unit price, discount and extension. Column 1 stays open below, which
  // shows that the refusal covers pricing and not the whole line.
  for (int16_t column : {7, 9, 10}) EXPECT_FALSE(grid->IsEditable(LongPoint{0, column})) << column;
  EXPECT_TRUE(grid->IsEditable(LongPoint{0, 1}));
  // The hook is global and nothing in this class's TearDown clears it, so it must be removed
  // before the next window opens.
  gAppCommandHooks.allowed = nullptr;
  form->Close(false);
  ForgetDisposal(form);

  // "*": no tax to type on the line; no code to choose for an account without one.
  Open(kCP, 200, false);
  CDetail* expense = Line();
  Text(expense, D::kAccount, "6000");
  Text(expense, D::kTaxCode, "*");
  CDetail* bank = Line();
  Text(bank, D::kAccount, "6200");
  Text(bank, D::kTaxCode, "E");
  // The same column gives different answers on the two rows, so the answer depends on the line's
  // own tax code and not on the layout alone.
  EXPECT_FALSE(grid->IsEditable(LongPoint{0, 5}));
  EXPECT_TRUE(grid->IsEditable(LongPoint{1, 5}));
  EXPECT_TRUE(grid->IsEditable(LongPoint{0, 4}));
  EXPECT_FALSE(grid->IsEditable(LongPoint{0, 1}));  // the account's name
}

TEST_F(TrnLayoutTest, ANewLineTakesTheRestOfTheGrossTheLastJobAndItsKindsQuantity) {
  owner.gross = 500;
  Open(kCP, 200, false);
  CDetail* first = Line();
  first->WGross(120);
  Text(first, D::kJobCode, "J1");
  // Counted after the first line has been filled in, so that only the notice sent by AddLine makes
  // the difference of one.
  const int changedBefore = owner.linesChanged;
  grid->AddLine(0, -1);
  ASSERT_EQ(grid->rows, 2);
  CDetail* made = grid->DetailAt(1);
  // The transaction's gross of 500 less the 120 already on the first line leaves 380 for the new
  // one.
  EXPECT_DOUBLE_EQ(made->RGross(), 380);
  Str255 text;
  made->RTaxRate(text);
  EXPECT_EQ(PToStd(text), "*");
  made->RJobCode(text);
  EXPECT_EQ(PToStd(text), "J1");
  EXPECT_EQ(owner.linesChanged, changedBefore + 1);
  EXPECT_EQ(grid->maxLines, 10000);
  form->Close(false);
  ForgetDisposal(form);

  // Pairs a journal kind with the quantity its new line starts with, stored with its sign: -1 for
  // kinds 1 and 4, 1 for 2, 5 and 6, and 0 for 0 and 7.
  const std::vector<std::pair<uint8_t, double>> kinds = {{0, 0}, {1, -1}, {2, 1}, {4, -1}, {5, 1}, {6, 1}, {7, 0}};
  for (auto [kind, quantity] : kinds) {
    // Every kind but 7 is opened in set 196, even kind 4, which the layout table pairs with 195.
    // The differing quantities therefore come from the kind and not from the column set.
    Open(kJN, kind == 7 ? 194 : 196, true, kind);
    grid->AddLine(0, -1);
    // The kind is converted to int because a uint8_t would be printed as a character.
    EXPECT_DOUBLE_EQ(grid->DetailAt(0)->RStockQty(), quantity) << int(kind);
    EXPECT_DOUBLE_EQ(grid->DetailAt(0)->ROrderQty(), quantity) << int(kind);
    form->Close(false);
    ForgetDisposal(form);
  }
  Open(kPO, 213, true);
  grid->AddLine(0, -1);
  EXPECT_DOUBLE_EQ(grid->DetailAt(0)->RBOQty(), 1);
}

// The function is static, so no window is opened. Payables and receivables types give 2 and 1,
// while the sales order and the journal give 0, taking neither side.
TEST_F(TrnLayoutTest, NameLookupsTakeTheSideOfTheType) {
  EXPECT_EQ(CEditTrnDetails::GetFilterByTransType(kCI), 2);
  EXPECT_EQ(CEditTrnDetails::GetFilterByTransType(kCP), 2);
  EXPECT_EQ(CEditTrnDetails::GetFilterByTransType(kCR), 1);
  EXPECT_EQ(CEditTrnDetails::GetFilterByTransType(kDI), 1);
  EXPECT_EQ(CEditTrnDetails::GetFilterByTransType(kSO), 0);
  EXPECT_EQ(CEditTrnDetails::GetFilterByTransType(kJN), 0);
}

}  // namespace trndetails_layout_test
