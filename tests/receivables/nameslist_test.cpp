// The names list over a real document: the rows of its sidebar and who each shows, the
// filter numbers scripts see, Sum by row, the overpayment marker and the sorts, and
// deleting names (with their contacts and notes), merging those with transactions and
// refusing those holding an overpayment, and Receipts on the highlighted names.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "app/shell/changenotify.h"
#include "framework/core/bartender.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/views/hierlist.h"
#include "lists/columnsoverride.h"
#include "lists/reclist.h"
#include "model/business/names.h"
#include "model/records/sticky.h"
#include "posting/codes/mergewindows.h"
#include "posting/corrections/writeoff.h"
#include "receivables/batch/receiveconf.h"
#include "receivables/batch/receiveform.h"
#include "receivables/nameslist/namelist.h"
#include "minireceipt_fixture.h"

namespace qs_test {
namespace {

// Fixture for the tests that need a document. Its helpers read names two ways, straight from the
// names file and through the selection of an open list, so a test can hold what the list shows
// against what the book contains.
class NamesListTest : public MiniReceiptFixture {
 protected:
  void SetUp() override {
    MiniReceiptFixture::SetUp();
    // The list opens on the row held in this global, and choosing a sidebar row writes it, so it
    // goes back to "All" before each test; otherwise one test's last row would decide how the next
    // one opens.
    gNamesListRow = 0;
    // Beside the book's ACME (debtor), SUPP (creditor), EURO and D0..D3: one name of each kind.
    AddName("TMPL", 2, 0, CName::kSundryMaster);
    AddName("BOTH", 2, 2);
    AddName("CASHC", 1, 0);
    AddName("CASHS", 0, 1);
    AddName("OTHER", 0, 0);
  }
  void TearDown() override {
    // A test may leave its list open, or open none at all, so the pointer is checked here. The
    // list goes before the base fixture takes down its own state.
    if (gNamesList) gNamesList->Dispose();
    MiniReceiptFixture::TearDown();
  }

  // Posts an invoice against control account 2100 for a purchase or 1100 for a sale, the same
  // accounts AddName gives its names. A sequence of 0 means nothing was posted; that fails the
  // test but lets it run on.
  static uint32_t Invoice(const std::string& reference, const std::string& name, double gross, bool purchase = false) {
    const uint32_t sequence = AddPostedInvoice({reference, name, purchase ? "2100" : "1100", gross, 0, purchase});
    EXPECT_NE(sequence, 0u) << reference;
    return sequence;
  }
  // The two type arguments are 0 for not of that side, 1 for cash-only and 2 for credit, so (2, 2)
  // makes a name that is debtor and creditor at once and (0, 1) a cash-only supplier. The full
  // name is the code with " Ltd" added.
  static uint32_t AddName(const std::string& code, int16_t customer, int16_t supplier,
                          int16_t kind = CName::kOrdinary) {
    return AddRecord<CName>(kNameFile, [&](CName& name) {
      Str255 p;
      StdToP(code, p);
      name.WCode(p);
      StdToP(code + " Ltd", p);
      name.WName(p);
      name.WKind(kind);
      name.WCustType(customer);
      name.WSuppType(supplier);
      StdToP("1100", p);
      name.WAccRec(p);
      StdToP("2100", p);
      name.WAccPay(p);
    });
  }
  struct NameSeen {
    std::string code;
    int16_t customer, supplier, kind;
  };
  // Walks the whole names file, templates included, whatever row a list is showing.
  static std::vector<NameSeen> AllNames() {
    std::vector<NameSeen> names;
    Walk<CName>(kNameFile, [&](CName& name, CSelection&) {
      Str255 p;
      name.RCode(p);
      names.push_back({PText(p), name.RCustType(), name.RSuppType(), name.RKind()});
    });
    return names;
  }
  static bool NameExists(const std::string& code) {
    for (const NameSeen& name : AllNames())
      if (name.code == code) return true;
    return false;
  }
  // Moves the list's own selection to the row, so the current record afterwards is that row's.
  // Rows count from 0.
  static std::string CodeOfRow(CFileList* list, int32_t row) {
    list->selection->SeekToIndex(row);
    Str255 code;
    list->selection->FetchField(CName::kCode, code, sizeof code);
    return PToStd(code);
  }
  static std::vector<std::string> ShownInOrder(CFileList* list) {
    std::vector<std::string> codes;
    for (int32_t row = 0; row < list->RowCount(); ++row) codes.push_back(CodeOfRow(list, row));
    return codes;
  }
  // For comparisons where the sort order does not matter.
  static std::set<std::string> ShownCodes(CFileList* list) {
    const std::vector<std::string> codes = ShownInOrder(list);
    return {codes.begin(), codes.end()};
  }
  // Replaces the highlight with the rows of these codes, looked up in the view now showing. A code
  // that view leaves out fails here, and the ASSERT returns from this helper only, not from the
  // calling test.
  static void HighlightCodes(CFileList* list, const std::vector<std::string>& codes) {
    list->pane->list->SelectNone();
    for (const std::string& code : codes) {
      int32_t found = -1;
      for (int32_t row = 0; row < list->RowCount(); ++row)
        if (CodeOfRow(list, row) == code) found = row;
      ASSERT_GE(found, 0) << code;
      list->pane->list->Highlight().Select(found);
    }
  }
  // The text of the column showing the field, on the row of the code.
  static std::string Cell(CNameList* list, const std::string& code, int16_t field) {
    // The field is turned into a column of the column set now in use, so a field that set lacks
    // gives a negative column and fails. A code without a row gives "<no row>", which keeps it
    // apart from a cell that is merely blank.
    CRecordList* pane = list->pane->list;
    const int16_t column = list->pane->FieldToColumn(field);
    EXPECT_GE(column, 0) << field;
    for (int32_t row = 0; row < list->RowCount(); ++row) {
      if (CodeOfRow(list, row) != code) continue;
      pane->PrepareLine(row);
      Str255 text;
      pane->GetText(row, column, text);
      return PToStd(text);
    }
    return "<no row>";
  }
  // Searches the table itself, so it sees records whose owner has already been deleted.
  static int32_t Count(int16_t table, int16_t field, int32_t value) {
    CSelection* found = CSelection::New(table, "count");
    found->Search(kSearchNew, field, kRelEqual, value);
    const int32_t count = found->RecordsInSelection();
    found->Dispose();
    return count;
  }
  // Joins both parts of each alert, so a search for a phrase finds it in either.
  std::vector<std::string> AlertTexts() {
    std::vector<std::string> texts;
    for (const auto& alert : Shown()) texts.push_back(alert.messageText + " | " + alert.informativeText);
    return texts;
  }
};

// Needs no document, so it is a plain TEST. The check returns its complaints as a list; comparing
// that with an empty list prints the complaints when it fails.
TEST(NamesListTemplates, TheNamesListAndHistoryFormsPassTheLayoutCheck) {
  for (int16_t number : {int16_t(8608), int16_t(6840)}) {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, number);
    ASSERT_NE(entry, nullptr) << number;
    FormTemplate formTemplate{};
    ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) << number;
    EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{}) << number;
  }
}

TEST(NamesListRows, FilterNumbersAndNestingFollowTheRowsCommands) {
  // Position is the sidebar row and value the filter number: row 2, Cash-only Suppliers, is 7. A
  // row outside 0 to 7 gives 0, which is also the number of row 1, so 0 alone does not tell a bad
  // row from Suppliers.
  const int16_t expected[] = {5, 0, 7, 2, 1, 6, 3, 4};
  for (int32_t row = 0; row < 8; ++row) EXPECT_EQ(NameListFilterNumber(row), expected[row]) << row;
  EXPECT_EQ(NameListFilterNumber(8), 0);
  EXPECT_EQ(NameListFilterNumber(-1), 0);
  std::vector<int16_t> levels;
  for (const tNameListRow& row : NameListRows()) levels.push_back(row.level);
  // "All" is the root; Suppliers, Customers and Others sit beneath it, and the cash-only and
  // credit rows beneath their own side.
  EXPECT_EQ(levels, (std::vector<int16_t>{1, 2, 3, 3, 2, 3, 3, 2}));
}

// Each row shows the names its types pick, templates only under "All", a customer who is
// also a supplier under both sides and never under "Others".
TEST_F(NamesListTest, EachSidebarRowShowsTheNamesOfItsTypes) {
  CNameList* list = OpenNamesList();
  ASSERT_NE(list, nullptr);
  std::vector<std::string> titles;
  // Nested rows count as lines too, so finding all eight titles also shows that the tree starts
  // expanded.
  for (int32_t line = 0; line < list->sidebar->CountLines(); ++line)
    titles.push_back(list->sidebar->PrepareNode(line)->name);
  EXPECT_EQ(titles, (std::vector<std::string>{"All", "Suppliers", "Cash-only Suppliers", "Creditors (Credit Suppliers)",
                                              "Customers", "Cash-only Customers", "Debtors (Credit Customers)",
                                              "Others"}));
  const std::vector<NameSeen> names = AllNames();
  for (int32_t row = 0; row < 8; ++row) {
    const tNameListRow& view = NameListRows()[size_t(row)];
    SCOPED_TRACE(view.title);
    list->SelectTab(view.command);
    std::set<std::string> expected;
    // The expected set is worked out with NameInRow, so this loop proves that the list's search
    // agrees with that rule; the rule's own cases are tested after the loop.
    for (const NameSeen& n : names)
      if (NameInRow(row, n.customer, n.supplier, n.kind)) expected.insert(n.code);
    // Without this, a row matching no name would pass by comparing two empty sets.
    EXPECT_FALSE(expected.empty());
    EXPECT_EQ(ShownCodes(list), expected);
    EXPECT_EQ(list->GetFilterTab(), NameListFilterNumber(row));
    EXPECT_EQ(gNamesListRow, row);
    EXPECT_EQ(gNamesTypeMask, view.typeMask);
    EXPECT_EQ(list->listId, view.columnSet);
  }
  // The rule itself, by its cases.
  list->SelectTab(125206);
  EXPECT_TRUE(ShownCodes(list).count("TMPL"));
  // Customer type 2 would otherwise fit Customers and Debtors, so it is the kind alone that keeps
  // the template out. Row 0 is "All" and is left out of the loop.
  for (int32_t row = 1; row < 8; ++row) EXPECT_FALSE(NameInRow(row, 2, 0, CName::kSundryMaster)) << row;
  EXPECT_TRUE(NameInRow(1, 2, 2, 1) && NameInRow(3, 2, 2, 1) && NameInRow(4, 2, 2, 1) && NameInRow(6, 2, 2, 1));
  EXPECT_FALSE(NameInRow(7, 2, 2, 1));
  // A clone, unlike a template, does count as an ordinary member of a row.
  EXPECT_TRUE(NameInRow(7, 0, 0, CName::kClone));
}

TEST_F(NamesListTest, TheRememberedRowOpensTheListAndSelectTabByNumClearsTheFilter) {
  // Set before opening, because the row is read as the list opens. Row 6 is Debtors, with command
  // 125204 and column set 968.
  gNamesListRow = 6;
  CNameList* list = OpenNamesList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentCommand, 125204);
  EXPECT_EQ(list->listId, 968);
  // Takes a filter number, not a row: 7 leads to row 2.
  list->SelectTabByNum(7);  // Cash-only Suppliers
  EXPECT_EQ(list->currentCommand, 125208);
  EXPECT_EQ(ShownCodes(list), (std::set<std::string>{"CASHS"}));
  // The first list has to go before the second opening can show how a remembered row is read.
  list->Dispose();
  gNamesListRow = 200;  // a bad byte opens "All"
  list = OpenNamesList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentCommand, 125206);
}

// Sum of two debtors: the count alone under "All", the debtors' total too under "Debtors".
TEST_F(NamesListTest, SumShowsTheCountAndTheTotalOfItsRowOnly) {
  Invoice("I1", "ACME", 100);
  Invoice("I2", "BOTH", 50.25);
  Invoice("P1", "SUPP", 70, true);
  CNameList* list = OpenNamesList();
  ASSERT_NE(list, nullptr);
  // One run of Sum: the row's command, the codes to highlight, and the label and amount expected
  // on each line.
  struct SumCase {
    int32_t command;
    std::vector<std::string> codes;
    std::vector<std::pair<std::string, std::string>> lines;
  };
  // Under Debtors 100 + 50.25 gives 150.25. Under Creditors BOTH is highlighted as well, yet the
  // total stays 70.00, because what it owes as a debtor does not enter the supplier side.
  // Customers mixes cash and credit names and gets the count alone.
  const SumCase cases[] = {
      {125206, {"ACME", "BOTH"}, {{"Number of selected names:", "2"}}},
      {125204, {"ACME", "BOTH"}, {{"Number of selected names:", "2"}, {"Total Owing from Debtors:", "150.25"}}},
      {125203, {"SUPP", "BOTH"}, {{"Number of selected names:", "2"}, {"Total Owed to Creditors:", "70.00"}}},
      {125202, {"ACME"}, {{"Number of selected names:", "1"}}},
  };
  // Commands are enabled through the gopher, so the list's pane must be it before the bartender is
  // asked whether Sum is available.
  list->pane->list->BecomeGopher();
  list->pane->list->SelectNone();
  EXPECT_FALSE(gBartender->UpdateAndTestEnabled(CNameList::kSumCommand)) << "Sum needs a highlighted name";
  for (const SumCase& c : cases) {
    SCOPED_TRACE(c.command);
    list->SelectTab(c.command);
    HighlightCodes(list, c.codes);
    list->pane->list->BecomeGopher();
    EXPECT_TRUE(gBartender->UpdateAndTestEnabled(CNameList::kSumCommand));
    // Cleared so that lines left by the previous case cannot satisfy this one.
    list->lastSum.clear();
    list->DoCommand(CNameList::kSumCommand);
    ASSERT_EQ(list->lastSum.size(), c.lines.size());
    for (size_t i = 0; i < c.lines.size(); ++i) {
      EXPECT_EQ(list->lastSum[i].first, c.lines[i].first);
      // Looks for the digits within the text, so formatting around the amount does not matter.
      EXPECT_NE(list->lastSum[i].second.find(c.lines[i].second), std::string::npos) << list->lastSum[i].second;
    }
  }
}

// The marker shows a bullet for a name holding an overpayment; sorting by it and by the
// debtor balance orders the rows by those values.
TEST_F(NamesListTest, TheMarkerAndTheBalanceShowAndSort) {
  // The three amounts differ so that the sort has one right order: 300, 70, 20. With the
  // supplier's 70 falling between the two debtors, the sort must treat what the books owe as a
  // size, not as a negative balance.
  Invoice("I1", "ACME", 300);
  Invoice("I2", "BOTH", 20);
  Invoice("P1", "SUPP", 70, true);  // the books owe the supplier
  MakeOverpayment("R1", "CASHC", 40);
  CNameList* list = OpenNamesList();
  ASSERT_NE(list, nullptr);
  // Cell needs the marker and balance columns, so the test stops if another column set is in use.
  ASSERT_EQ(list->listId, 983);
  EXPECT_EQ(Cell(list, "CASHC", CNameListPane::kMarkerField), "\xE2\x80\xA2");
  EXPECT_EQ(Cell(list, "ACME", CNameListPane::kMarkerField), "");
  EXPECT_NE(Cell(list, "ACME", CNameListPane::kBalanceField).find("300.00"), std::string::npos);
  EXPECT_NE(Cell(list, "SUPP", CNameListPane::kBalanceField).find("70.00"), std::string::npos);
  auto* holder = static_cast<CNamReclist*>(list->pane);
  // The direction is set first because SelectColumn sorts by it.
  holder->sortDirection = kSortDescending;
  ASSERT_EQ(holder->SelectColumn(holder->FieldToColumn(CNameListPane::kMarkerField)), CNameListPane::kMarkerField);
  EXPECT_EQ(ShownInOrder(list).front(), "CASHC");
  holder->sortDirection = kSortAscending;
  holder->SelectColumn(holder->FieldToColumn(CNameListPane::kMarkerField));
  EXPECT_EQ(ShownInOrder(list).back(), "CASHC");
  holder->sortDirection = kSortDescending;
  // SelectColumn returns the field it sorted on. For the balance column that is the record's
  // kDBalance, not the column's own field number, while the marker column returns its own.
  ASSERT_EQ(holder->SelectColumn(holder->FieldToColumn(CNameListPane::kBalanceField)), CName::kDBalance);
  const std::vector<std::string> order = ShownInOrder(list);
  EXPECT_EQ(order[0], "ACME");
  EXPECT_EQ(order[1], "SUPP");
  EXPECT_EQ(order[2], "BOTH");
}

// A run over free names, a name with transactions and a name holding an overpayment: the
// free ones go with their contacts and notes, the merge is offered for the one with
// transactions, and the overpayment holder is told and kept.
TEST_F(NamesListTest, DeleteTakesFreeNamesOffersTheMergeAndKeepsAnOverpaymentHolder) {
  // Kept from before the run: once the name is gone its contacts and notes can be found only by
  // this number.
  const uint32_t other = NameSequence("OTHER");
  AddRecord<CPerson>(kContactsFile, [&](CPerson& person) { person.SetLong(CPerson::kParentSeq, int32_t(other)); });
  // A note names its owner by file number and sequence together, so both are set.
  AddRecord<CSticky>(kStickiesFile, [&](CSticky& note) {
    note.SetShort(CSticky::kFileNumField, kNameFile);
    note.SetLong(CSticky::kOwnerSeqField, int32_t(other));
  });
  // Shows that the search finds the contact beforehand, which gives the zero after the deletion
  // its meaning.
  ASSERT_EQ(Count(kContactsFile, CPerson::kParentSeq, int32_t(other)), 1);
  Invoice("I1", "ACME", 100);
  MakeOverpayment("R1", "CASHC", 40);
  std::vector<std::string> offered;
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete
  // CASHS stands last on purpose: its deletion proves that neither the refused CASHC nor the merge
  // offered for ACME ends the run. The callback only notes the code and reports success without
  // merging, so whether ACME remains is not checked.
  const bool done = DeleteNames({NameSequence("OTHER"), NameSequence("CASHC"), NameSequence("ACME"),
                                 NameSequence("CASHS")},
                                [&](ConstStringPtr code) {
                                  offered.push_back(PToStd(code));
                                  return true;
                                });
  EXPECT_TRUE(done);
  // CASHC is missing here because an overpayment holder is refused before any merge is offered.
  EXPECT_EQ(offered, (std::vector<std::string>{"ACME"}));
  EXPECT_FALSE(NameExists("OTHER"));
  EXPECT_FALSE(NameExists("CASHS"));
  EXPECT_TRUE(NameExists("CASHC"));
  EXPECT_EQ(Count(kContactsFile, CPerson::kParentSeq, int32_t(other)), 0);
  EXPECT_EQ(Count(kStickiesFile, CSticky::kOwnerSeqField, int32_t(other)), 0);
  bool told169 = false;
  // Other alerts may be shown in the same run, so one match among them is enough.
  for (const std::string& text : AlertTexts()) told169 |= text.find("outstanding overpayment") != std::string::npos;
  EXPECT_TRUE(told169);
  EXPECT_EQ(Faults(), "");
}

TEST_F(NamesListTest, AConfirmationAnsweredNoDeletesNothingAndAMergeNotMadeStopsTheRun) {
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // Don't Delete
  // The callback would agree to a merge, so the false result can come only from the confirmation.
  EXPECT_FALSE(DeleteNames({NameSequence("OTHER")}, [](ConstStringPtr) { return true; }));
  EXPECT_TRUE(NameExists("OTHER"));
  Invoice("I1", "ACME", 100);
  // ACME first, its merge not made: OTHER after it stays.
  platform::HeadlessAlerts::Instance().QueueAnswer(0);
  // OTHER could be deleted freely, so its survival shows that the run stopped at ACME.
  EXPECT_FALSE(DeleteNames({NameSequence("ACME"), NameSequence("OTHER")}, [](ConstStringPtr) { return false; }));
  EXPECT_TRUE(NameExists("ACME"));
  EXPECT_TRUE(NameExists("OTHER"));
}

// The list's own road: Delete with a name with transactions highlighted runs the merge
// window; merged into another debtor, its invoice follows and the name is gone.
TEST_F(NamesListTest, DeleteFromTheListMergesANameWithTransactionsThroughTheMergeWindow) {
  Invoice("I1", "BOTH", 100);
  CNameList* list = OpenNamesList();
  ASSERT_NE(list, nullptr);
  HighlightCodes(list, {"BOTH"});
  std::string offered;
  // Queued before the command because the merge window runs inside DoCommand; the step acts on it
  // while it is up.
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CMergeForm*>(Top());
    ASSERT_NE(form, nullptr) << "no merge window is up";
    Str255 p0, p1, p2, p3;
    GetParamText(p0, p1, p2, p3);
    // The first text parameter carries the code of the name being merged away.
    offered = PToStd(p0);
    form->SetFieldString(CMergeForm::kCodeItem, "ACME");
    form->ValidityCheck();
    form->ItemHit(CMergeForm::kMergeItem);
  });
  list->DoCommand(CNameList::kDeleteCommand);
  // An empty queue proves that the step ran; had no window come up, the checks inside it would
  // never have been made.
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(offered, "BOTH");
  EXPECT_FALSE(NameExists("BOTH"));
  EXPECT_FALSE(ShownCodes(list).count("BOTH"));
  int32_t acme = 0;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 code;
    t.RDebtorCreditor(code);
    acme += PText(code) == "ACME";
  });
  // This test posts one invoice, to BOTH, so the one transaction now under ACME is that invoice
  // moved over.
  EXPECT_EQ(acme, 1);
  EXPECT_EQ(Faults(), "");
}

// Receipts on two highlighted debtors opens the batch receipts window on them: each new
// receipt starts with the next of them, none once both are used; recorded, the list shows
// what they owe now.
TEST_F(NamesListTest, ReceiptsStartsEachNewReceiptWithTheNextHighlightedName) {
  const uint32_t both = Invoice("B1", "BOTH", 40), d0 = Invoice("Z1", "D0", 25);
  CNameList* list = OpenNamesList();
  ASSERT_NE(list, nullptr);
  ASSERT_TRUE(gBartender->UpdateAndTestEnabled(CNameList::kReceiptsCommand));
  HighlightCodes(list, {"BOTH", "D0"});
  EXPECT_NE(Cell(list, "BOTH", CNameListPane::kBalanceField).find("40.00"), std::string::npos);
  std::vector<std::string> started;
  std::vector<int32_t> rows;
  loop.steps.push_back([&] {
    auto* form = dynamic_cast<CReceive*>(Top());
    ASSERT_NE(form, nullptr) << "Receipts opened no batch receipts window";
    // Each amount pays its name's single invoice in full: 40 for BOTH, then 25 for D0. The code is
    // read before anything is entered, so it is what the window itself filled in.
    for (double amount : {40.0, 25.0}) {
      started.push_back(form->GetFieldString(CReceive::kCode));
      rows.push_back(form->InvoiceRows()->GetNumItems());
      form->SetFloat(CReceive::kAmount, amount);
      // Distribute spreads the amount over the invoice rows and must come before Accept, which
      // takes the receipt and starts the next.
      form->ItemHit(CReceive::kDistribute);
      form->ItemHit(CReceive::kAccept);
    }
    // Read after the second Accept, when both highlighted names are used up.
    started.push_back(form->GetFieldString(CReceive::kCode));
    form->ItemHit(CReceive::kFinish);
  });
  // Finish brings up a confirmation above the batch window, so it needs a step of its own, queued
  // after the first.
  loop.steps.push_back([&] {
    auto* conf = dynamic_cast<CReceiveConf*>(Top());
    ASSERT_NE(conf, nullptr) << "Finish asked nothing";
    conf->DoCommand(kItemMessage | CReceiveConf::kOK);
  });
  list->DoCommand(CNameList::kReceiptsCommand);
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(started, (std::vector<std::string>{"BOTH", "D0", ""}));
  EXPECT_EQ(rows, (std::vector<int32_t>{1, 1}));
  EXPECT_NEAR(AmtPaid(both), 40, 1e-9);
  EXPECT_NEAR(AmtPaid(d0), 25, 1e-9);
  EXPECT_NE(Cell(list, "BOTH", CNameListPane::kBalanceField).find("0.00"), std::string::npos);
  // "0.00" is also found inside "40.00", so the check above would pass on an unchanged balance;
  // this one shows that the old amount is gone.
  EXPECT_EQ(Cell(list, "BOTH", CNameListPane::kBalanceField).find("40.00"), std::string::npos);
  EXPECT_EQ(Faults(), "");
}

TEST_F(NamesListTest, TheCommandOpensOneListThroughTheRegistryAndChoiceListsUseTheNamesPane) {
  // Given twice, since the second command must bring back the open list and not make another.
  DoApplicationCommand(CNameList::kCommand);
  DoApplicationCommand(CNameList::kCommand);
  ASSERT_NE(gNamesList, nullptr);
  EXPECT_EQ(ListWindowOfKind(tListWindow::kNames), static_cast<ListWindow*>(gNamesList));
  int lists = 0;
  // The directors list counts from 1, and the cast gives null for directors of other classes, so
  // only names lists are added up.
  for (int32_t n = 1; n <= gApplication->directors->GetNumItems(); ++n)
    lists += dynamic_cast<CNameList*>(gApplication->directors->NthItem(n)) != nullptr;
  EXPECT_EQ(lists, 1);
  // Made by class number alone, with no list around it, so the test must dispose of it itself.
  CObject* pane = new_by_enum(CNamReclist::kChoiceClass);
  EXPECT_NE(dynamic_cast<CNameListPane*>(pane), nullptr);
  pane->Dispose();
}

}  // namespace
}  // namespace qs_test
