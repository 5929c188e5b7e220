// The transactions list pane over the sample company's document, headless: transactions
// written with the chosen fields (and lines, payment records, a 15 % tax code), and a pane
// over them in a window of its own, owned by a director that records the commands reaching it.
#pragma once

#include <gtest/gtest.h>

#include <cairo.h>

#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/sample_company.h"
#include "app/shell/appresources.h"
#include "app/shell_fixture.h"
#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/view_fixture.h"
#include "framework/views/listbase.h"
#include "framework/views/panorama.h"
#include "lists/columns.h"
#include "lists/recordlist.h"
#include "lists/recordlist_fixture.h"
#include "model/transactions/detail.h"
#include "model/business/servicerecords.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "platform/nativeview.h"
#include "schema/schema.h"
#include "support/tempfolder.h"
#include "transactions/list/transpane.h"

namespace qs_test {

// What a test transaction is given; the rest as a new transaction has it.
struct NewTrans {
  // The defaults describe an unposted DI with zero amounts. Empty strings and zero printed or
  // emailed counts are not written at all, so the record keeps what New gave it; amounts, prompt
  // fields, hold and recurring are written even when zero or false.
  std::string type = "DI";
  bool posted = false;
  double gross = 0, paid = 0, tax = 0;
  std::string name;
  std::string description;
  std::string toFrom;
  tDate promptDate = 0;
  double promptGross = 0;
  bool hold = false, recurring = false;
  std::string flag;
  int16_t printed = 0, emailed = 0;
  std::string currency;
};

// One order line: quantities, price, discount percent, tax code, price includes tax.
struct NewOrderLine {
  // Price is written as both the stock price and the cost price, so a test gets the same figure
  // whichever of the two is read.
  double ordered = 0, backordered = 0, price = 0, discount = 0;
  std::string taxCode;
  bool inclusive = false;
  double tax = 0;  // the line's Tax, for the printed split
  bool system = false;
};

// Acts as both the pane's director and its list owner. A test picks the sorted column by setting
// sortColumn, an index into the pane's columns: the print test sets 0 to subtotal by description,
// while -1 names no column.
class TransPaneOwner : public RecordingDirector, public RecordListOwner {
 public:
  int16_t OwnerSortColumn() override { return sortColumn; }
  int16_t OwnerListId() override { return 999; }
  void EnableHeading(bool) override {}
  int16_t sortColumn = -1;
};

class TransPaneTest : public DocumentAppTest {
 protected:
  // A failed assertion returns from here at once, leaving ours null, which is why TearDown tests
  // each pointer before using it.
  void SetUp() override {
    DocumentAppTest::SetUp();
    ASSERT_TRUE(folder.Made());
    ASSERT_TRUE(OpenSampleCompany(folder.Path("Dova Widgets.quillstack")));
    ours = CSelection::New(kTransactionFile, "trans pane test");
    ours->ClearSelection();
  }
  // The order matters: the window and its pane go first, then the selection, and the document they
  // read from is closed last. The hooks are globals, so they are cleared to keep one test's
  // recorders from being called in the next.
  void TearDown() override {
    if (owner) owner->Close(false);
    if (ours) ours->Dispose();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    InstallAppResources(nullptr, 0);
    gListHooks = {};
    gTransPaneHooks = {};
    gFormHooks.displayCoachTipAsync = nullptr;
    DocumentAppTest::TearDown();
  }

  static void Text(CRecord& record, int16_t field, const std::string& text) {
    Str255 p;
    StdToP(text, p);
    record.Stash(field, p);
  }

  // Writes the transaction with its lines; its sequence number. It joins the test's rows.
  uint32_t Add(const NewTrans& wanted, const std::vector<NewOrderLine>& orderLines = {}) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    trans->New();
    // One buffer serves every string in turn, so each conversion must be followed by its setter
    // before the next one overwrites it.
    Str255 p;
    StdToP(wanted.type, p);
    trans->WType(p);
    StdToP(wanted.posted ? "P" : "U", p);
    trans->WStatus(p);
    trans->WGross(wanted.gross);
    trans->WAmtPaid(wanted.paid);
    trans->WGSTAmount(wanted.tax);
    if (!wanted.name.empty()) {
      StdToP(wanted.name, p);
      trans->WDebtorCreditor(p);
    }
    if (!wanted.description.empty()) {
      StdToP(wanted.description, p);
      trans->WDescription(p);
    }
    if (!wanted.toFrom.empty()) Text(*trans, kTransToFrom, wanted.toFrom);
    trans->WPromptDiscountDueDate(wanted.promptDate);
    trans->WPromptPaymentGross(wanted.promptGross);
    trans->WHold(wanted.hold);
    trans->WRecurring(wanted.recurring);
    if (!wanted.flag.empty()) {
      StdToP(wanted.flag, p);
      trans->WFlag(p);
    }
    if (wanted.printed) trans->WPrinted(wanted.printed);
    if (wanted.emailed) trans->WEmailed(wanted.emailed);
    if (!wanted.currency.empty()) {
      StdToP(wanted.currency, p);
      trans->WCurrency(p);
    }
    CSelection* lineSelection = CSelection::New(kDetailFile, "");
    auto* lines = new CSubFile;
    lines->ISubFile(lineSelection, kDetailFile);
    // Read after WType has run, because every line is made with the transaction's own short type.
    const uint16_t shortType = trans->RShortType();
    for (const NewOrderLine& o : orderLines) {
      Str255 account, code;
      StdToP("4000", account);
      StdToP(o.taxCode, code);
      // The tax and its code go in with this call; quantities, prices, discount and flags are set
      // on the line it returns, before anything is written.
      CDetail* line = AddSimpleLine(*lines, account, 0, 0, o.tax, 0, code, shortType, 1);
      line->WOrderQty(o.ordered);
      line->WBOQty(o.backordered);
      line->WStockPrice(o.price);
      line->WCostPrice(o.price);
      line->WDiscount(o.discount);
      if (o.inclusive) line->SetFlags(fDetail_uprice_inclusive, fDetail_uprice_inclusive);
      if (o.system) line->SetFlags(fDetail_system, fDetail_system);
    }
    const uint32_t sequence = WriteTransactionAndDetails(*trans, *lines);
    // The record number is taken after the write and before the selection is disposed. Adding it
    // here puts the rows in the order of the Add calls, so the first one is row 0.
    ours->AddToSelection(selection->RecordNumber());
    // Lines and transaction are disposed before the selections they were made over.
    lines->DisposeAll();
    lineSelection->Dispose();
    trans->Dispose();
    selection->Dispose();
    return sequence;
  }

  // A payment record: the cash transaction settled that much of the invoice.
  static void Settle(uint32_t cash, uint32_t invoice, double amount) {
    // Only the payment record is written here; the invoice's paid amount is left alone. A test
    // that needs both gives both, as with .paid = 115 in Add and then Settle(receipt, invoice,
    // 115).
    CSelection* selection = CSelection::New(kPaymentsFile, "");
    auto* payment = new CPayment;
    payment->IRecord(selection);
    payment->New();
    payment->WCash(int32_t(cash));
    payment->WInvoice(int32_t(invoice));
    payment->WGross(amount);
    payment->Write();
    payment->Dispose();
    selection->Dispose();
  }

  // A value-added tax code at the rate (percent) from any date.
  static void AddTaxCode(const std::string& code, double percent) {
    CSelection* selection = CSelection::New(kTaxRateFile, "");
    auto* rate = new CTaxRate;
    rate->IRecord(selection);
    rate->New();
    Str255 p;
    StdToP(code, p);
    rate->WCode(p);
    // Both rates get the same percentage, so it makes no difference which of them a date selects.
    rate->WRate1(percent);
    rate->WRate2(percent);
    rate->WType(kTaxValueAdded);
    rate->Write();
    rate->Dispose();
    selection->Dispose();
    // The table is read again so that it takes in the code just written. A failed assertion ends
    // this helper only, not the test that called it.
    ASSERT_TRUE(gTaxTab != nullptr);
    gTaxTab->ReadTaxRates();
  }

  static tColumns Column(int16_t width, int16_t field, char align = 'L', const char* title = "") {
    return {width, field, align, std::string(title), std::nullopt};
  }

  // The pane over the test's transactions in the order added, in a window of its own.
  void Make(ColumnSet columns, int width = 640, int height = 240, CForm* form = nullptr) {
    // The pane works on a copy, so ours remains the test's own to pass on and dispose. Rows added
    // after this point are not shown, so Make comes after every Add, and once per test, since
    // TearDown closes a single owner.
    CSelection* shown = dynamic_cast<CSelection*>(ours->Copy());
    owner = new TransPaneOwner;
    owner->IDirector(app);
    CScrollPane* scroll = RecordListWindow(*owner, width, height);
    auto* record = new CTransaction;
    record->IRecord(shown);
    pane = new CTransListPane;
    // Counted before the call because the order in which arguments are evaluated is not fixed:
    // size() written beside the std::move could see an emptied set.
    const auto count = int16_t(columns.size());
    pane->IRecordList(scroll, owner, form, std::move(columns), count, -1, 0, shown->RecordsInSelection(), 7,
                      record);
    owner->window->Show();
  }

  // GetText works on the row that PrepareLine loaded, so the two go together. Row and column both
  // count from 0.
  std::string Cell(int32_t row, int16_t column) {
    pane->PrepareLine(row);
    Str255 text;
    pane->GetText(row, column, text);
    return PToStd(text);
  }

  // The caller destroys the returned surface.
  cairo_surface_t* Render() { return owner->window->nativeWindow->RenderContent(); }

  // Destroyed with the fixture, after TearDown has closed the document kept in it.
  TempFolder folder;
  CSelection* ours = nullptr;
  TransPaneOwner* owner = nullptr;
  CTransListPane* pane = nullptr;
};

}  // namespace qs_test
