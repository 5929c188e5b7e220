// The detail-line grid headless over the sample company's document: a recording owner that
// stands for the entry window (the transaction's type, date, gross, process mode and
// document options as the test sets them; the item hits, line changes and order-line
// requests it is told), and a window whose embedded edit list makes the real grid over a
// real transaction's lines.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/sample_company.h"
#include "app/shell/appcommands.h"
#include "app/shell/appresources.h"
#include "app/shell_fixture.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/form_fixture.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/tooltip.h"
#include "lists/grid/adhoctext.h"
#include "lists/grid/edlist.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "schema/schema.h"
#include "support/tempfolder.h"
#include "transactions/entry/trndetails.h"

namespace qs_test {

// These classes let a test drive the detail grid without the entry window. The test sets the
// owner's fields, Open copies the layout choices into them and builds a TrnGridForm, and the form
// hands the same owner to the grid it makes. The grid then reads its settings from that owner and
// reports back into its counters and lists, which the test inspects. The fixture holds the owner
// by value, while form and grid only point at it. Open must come before the helpers that use the
// grid, since the grid pointer is null until then.
class RecordingTrnOwner : public ITrnDetailsOwner {
 public:
  uint16_t TransType() override { return type; }
  CTransaction* Transaction() override { return transaction; }
  tDate TransDate() override { return date; }
  double TransGross() override { return gross; }
  int16_t ProcessModeItem() override { return processItem; }
  bool ProcessModeAffectsStock() override { return movesStock; }
  CName* NameRecord() override { return nullptr; }
  double NameDiscount() override { return 0; }
  double PromptDiscountPercent() override { return 0; }
  CXEditText* SalesPersonField() override { return nullptr; }
  int16_t ColumnSet() override { return set; }
  int16_t ItemLayoutSet() override { return itemSet; }
  int16_t AccountLayoutSet() override { return accountSet; }
  tTrnGridOptions GridOptions() override { return options; }
  // Written into the same options that GridOptions returns, so the next call of GridOptions shows
  // the change.
  void SetAvailabilityNetOfOrders(bool on) override { options.availabilityNetOfOrders = on; }
  std::string DefaultLocation() override { return location; }
  void SetDefaultLocation(const std::string& text) override { location = text; }
  std::string FlagFieldText() override { return {}; }
  uint32_t OrderSeqNum() override { return 0; }
  CSelection* ProductSelection() override { return nullptr; }
  std::string DetailsTitle() override { return "Details"; }
  void JournalTotals(double* d, double* c) override {
    *d = debits;
    *c = credits;
  }
  void GridItemHit(int16_t item) override { hits.push_back(item); }
  void SumColumns() override { ++sums; }
  void LinesChanged() override { ++linesChanged; }
  void MarkChanged() override { ++changes; }
  // The request is only recorded: false is returned whatever the arguments, and no line is divided
  // here. MergeOrderLines answers the same way.
  bool SplitOrderLine(int32_t row, double quantity) override {
    splits.push_back({row, quantity});
    return false;
  }
  bool MergeOrderLines(int32_t row) override {
    merges.push_back(row);
    return false;
  }

  uint16_t type = kDI;
  CTransaction* transaction = nullptr;
  tDate date = 0;
  double gross = 0;
  int16_t processItem = 0;
  bool movesStock = false;
  // Open overwrites `set` and just one of the other two. Open(kJN, 209, false) leaves set 209,
  // itemSet 198 and accountSet 209.
  int16_t set = 198, itemSet = 198, accountSet = 200;
  tTrnGridOptions options;
  std::string location;
  double debits = 0, credits = 0;
  std::vector<int16_t> hits;
  int sums = 0, linesChanged = 0, changes = 0;
  std::vector<std::pair<int32_t, double>> splits;
  std::vector<int32_t> merges;
};

// The fixture form 162 whose list item is the detail grid over column list `set`.
class TrnGridForm : public CForm {
 public:
  TrnGridForm(int16_t set, RecordingTrnOwner* owner) : set(set), owner(owner) {}
  // Both arguments are ignored, so whichever list pane is asked for is a detail grid. The owner is
  // set before the grid is returned, so whoever receives it can already query it.
  CPane* MakeListPane(int16_t, int16_t) override {
    auto* grid = new CEditTrnDetails;
    grid->SetOwner(owner);
    return grid;
  }
  void Setup(CObject*) override {
    edList = new CEdList;
    // The result is kept because Setup returns nothing; Open asserts it once IForm is back.
    built = edList->IEdList(this, set, 1, false, kDetailFile);
  }
  // Usable only after Setup, as edList is null before it. The cast is unchecked and relies on
  // MakeListPane having made the grid.
  CEditTrnDetails* Grid() { return static_cast<CEditTrnDetails*>(edList->grid); }

  int16_t set;
  RecordingTrnOwner* owner;
  CEdList* edList = nullptr;
  bool built = false;
};

class TrnGridTest : public DocumentAppTest {
 protected:
  void SetUp() override {
    DocumentAppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    gFormTemplateTable = CompiledFixtureForms("lists", {"162-edlist.txt"});
    // Emptied first, so a slot that the install does not fill holds null and not a maker left from
    // earlier.
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    platform::HeadlessAlerts::Instance().Reset();
    transSelection = CSelection::New(kTransactionFile, "grid test");
    transaction = new CTransaction;
    transaction->IRecord(transSelection);
    transaction->New();
    owner.transaction = transaction;
    // Copied once: a later change to the transaction's date does not reach the owner.
    owner.date = transaction->RTransDate();
  }
  // Runs even when an ASSERT stopped SetUp halfway, hence the null checks. The form closes first,
  // while the transaction and selections it works over still exist; records go before their
  // selections, and the document closes after both.
  void TearDown() override {
    if (form && !Disposed(form)) form->Close(false);
    ForgetDisposal(form);
    app->PerformUrgentChores();
    if (transaction) transaction->Dispose();
    if (transSelection) transSelection->Dispose();
    if (lineSelection) lineSelection->Dispose();
    // These globals outlive the fixture, so whatever a test put in them must be undone before the
    // next one.
    gAppCommandHooks.allowed = nullptr;
    gGlobals.app.tabAlwaysWraps = false;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormTemplateTable = kBuiltInFormTemplates;
    gEditText = nullptr;
    platform::HeadlessAlerts::Instance().Reset();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    DocumentAppTest::TearDown();
  }

  // The window with the grid over an empty list of lines, as the form lays out the type.
  void Open(uint16_t type, int16_t set, bool itemLayout, uint8_t kind = 0) {
    // The owner and the transaction are filled in before the form exists, because the grid is
    // built inside IForm and may ask for them there.
    owner.type = type;
    owner.set = set;
    if (itemLayout) owner.itemSet = set;
    else owner.accountSet = set;
    Str15 letters;
    Type2Str(type, letters);
    transaction->WType(letters);
    if (type == kJN) transaction->WJournalType(kind);
    form = new TrnGridForm(set, &owner);
    // A failed ASSERT leaves only Open, not the calling test, and the grid pointer is then not
    // set.
    ASSERT_TRUE(form->IForm(162, nullptr, nullptr));
    DetectDisposal(form);
    ASSERT_TRUE(form->built);
    grid = form->Grid();
    grid->itemLayout = itemLayout;
    grid->journalKind = kind;
    // Made once and reused if Open is called again, so TearDown has a single selection to dispose.
    if (!lineSelection) lineSelection = CSelection::New(kDetailFile, "grid lines");
    auto* lines = new CSubFile;
    lines->ISubFile(lineSelection, kDetailFile);
    grid->SetList(lines);
  }
  // A line at the end, set up by the caller.
  CDetail* Line() {
    auto* line = static_cast<CDetail*>(grid->SubFile()->MakeSubRecord());
    grid->SubFile()->Append(line);
    // The row count is taken after the append and before the grid is told: the first line on an
    // empty list gives 1.
    grid->rows = grid->SubFile()->GetNumItems();
    grid->ChangedListSize();
    return line;
  }
  // A line of the item and quantity, tracked by serial number (0x01) or batch (0x02).
  CDetail* TrackedLine(const std::string& item, double quantity, uint16_t tracking) {
    CDetail* line = Line();
    Text(line, CDetail::kStockCode, item);
    line->WStockQty(quantity);
    // 0x03 covers both tracking bits, so passing 0x02 selects batch with the serial bit off.
    line->SetMoreFlags(0x03, tracking);
    return line;
  }
  // The window's columns again, with what the options add.
  void RelayOut() {
    const int16_t set = form->edList->listId;
    // Goes by way of a different list so that the return is a real change: 198 goes to 209 and
    // back, 209 to 198 and back.
    form->edList->ChangeListDef(set == 209 ? 198 : 209, kDetailFile);
    form->edList->ChangeListDef(set, kDetailFile);
  }
  // The cell's top left and bottom right corners in its window.
  std::pair<LongPoint, LongPoint> CellCorners(int32_t row, int16_t column) {
    LongRect rect;
    grid->CellToRect(LongPoint{row, column}, rect);
    LongPoint topLeft{rect.top, rect.left}, bottomRight{rect.bottom, rect.right};
    // Each corner is converted in place from the grid's frame to window coordinates.
    grid->FrameToWind(topLeft);
    grid->FrameToWind(bottomRight);
    return {topLeft, bottomRight};
  }
  // Puts the text straight into the line's field, without passing through a cell editor.
  static void Text(CDetail* line, int16_t field, const std::string& text) {
    Str255 p;
    StdToP(text, p);
    line->Stash(field, p);
  }
  // Rows count from 0, whereas the list's items count from 1.
  std::string Cell(int32_t row, int16_t column) {
    Str255 text;
    grid->GetText(row, column, text);
    return PToStd(text);
  }
  std::string EditorText() {
    CAdHocText* editor = grid->CurrentEditor();
    // The marker tells a missing editor from one that is open but empty.
    return editor ? editor->GetString() : std::string("<no editor>");
  }
  // An open cell editor gets the key first; the grid gets it only when there is none. No event
  // accompanies the key.
  void Key(int key) {
    if (CAdHocText* editor = grid->CurrentEditor())
      editor->DoKeyDown(key, nullptr);
    else
      grid->DoKeyDown(key, nullptr);
  }
  // Refuses privilege 111 alone and grants the others, whatever the second argument.
  static bool RefuseOverridePricing(int16_t privilege, bool) { return privilege != 111; }

  TempFolder folder{"trndetails"};
  RecordingTrnOwner owner;
  CSelection* transSelection = nullptr;
  CSelection* lineSelection = nullptr;
  CTransaction* transaction = nullptr;
  TrnGridForm* form = nullptr;
  CEditTrnDetails* grid = nullptr;
};

}  // namespace qs_test
