// The statement grid in its host window over a real document, headless: what the cells
// show and take (status texts, amounts, continuations, skipped and allocated lines), the
// remainder line when the last split's amount is left short and none for a middle one,
// skipping and unskipping a split group, the reconcile box refused on a skipped unmatched
// line, an allocation to two invoices, a supplier refused on a receipt, Return wrapping to
// the first row, deleting a split line, a customer code opening the mini receipt and what
// the grid tells it of the other lines' allocations.
#include "banking/qiflist_fixture.h"

#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/tooltip.h"
#include "lists/windows/filelist.h"

namespace qs_test {
namespace {

constexpr tDate kGridDay = 86400;

class QIFListTest : public QIFListFixture {};

TEST_F(QIFListTest, CellsShowTheLinesStatusAmountsAndOnlyTheSplitColumnsOnContinuations) {
  Open({StatementLine(120, "Acme Ltd", "Deposit 1", "R1"), StatementLine(-45.5, "Power Co", "Bill", "C7", "6100"),
        StatementLine(80, "Other", "Split", "R3")});
  L(2)->lineAmount = 50;
  grid->GoToCell(LongPoint{2, CQIFList::kAmountColumn});
  Tab();  // leaving the amount short adds the remainder line 3
  ASSERT_EQ(grid->rows, 4);
  struct Case {
    int32_t row;
    int16_t column;
    const char* shown;
  };
  const Case cases[] = {
      {0, CQIFList::kStatusColumn, "Default"},  {0, CQIFList::kRefColumn, "R1"},
      {0, CQIFList::kPayeeColumn, "Acme Ltd"},  {0, CQIFList::kMemoColumn, "Deposit 1"},
      {0, CQIFList::kDepositColumn, "120.00"},  {0, CQIFList::kWithdrawalColumn, ""},
      {0, CQIFList::kAccountColumn, "4000"},    {0, CQIFList::kAccountNameColumn, "Sales"},
      {0, CQIFList::kAmountColumn, "120.00"},   {1, CQIFList::kStatusColumn, "Manual"},
      {1, CQIFList::kDepositColumn, ""},        {1, CQIFList::kWithdrawalColumn, "45.50"},
      {2, CQIFList::kStatusColumn, "Manual"},   {3, CQIFList::kStatusColumn, ""},
      {3, CQIFList::kPayeeColumn, ""},          {3, CQIFList::kDepositColumn, ""},
      {3, CQIFList::kAccountColumn, ""},        {3, CQIFList::kAmountColumn, "30.00"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cell(c.row, c.column), c.shown) << c.row << "," << c.column;
  EXPECT_EQ(Cell(0, CQIFList::kDateColumn).empty(), false);

  // Editable cells: never Ref, Date, Account Name or Reconcile; on continuations only the
  // account and the amount.
  for (int16_t column = 0; column < 12; ++column) {
    const bool first = column == 4 || column == 5 || column == 8 || column == 9 || column == 11;
    EXPECT_EQ(grid->IsEditable(LongPoint{0, column}), first) << "first line, column " << column;
    EXPECT_EQ(grid->IsEditable(LongPoint{3, column}), column == 9 || column == 11) << "continuation, " << column;
  }
  // The current line's texts, amount and type for the rules.
  grid->GoToCell(LongPoint{1, CQIFList::kPayeeColumn});
  Str255 text;
  grid->GetTransactionText(text, 1);
  EXPECT_EQ(PToStd(text), "Power Co");
  grid->GetTransactionText(text, 2);
  EXPECT_EQ(PToStd(text), "C7");
  EXPECT_NEAR(grid->GetTransactionTotal(), 45.5, 1e-9);
  EXPECT_EQ(grid->GetTransactionType(), CStatementLine::kPayment);
  // A row past the lines shows nothing.
  EXPECT_EQ(Cell(9, CQIFList::kPayeeColumn), "");

  // The host window's layout is sound, as built and as its template says.
  const BuiltInFormTemplate* entry = FindFormTemplateIn(gFormTemplateTable, kGridHostForm);
  FormTemplate formTemplate{};
  ASSERT_TRUE(entry && ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*host, formTemplate)), std::vector<std::string>{});
}

TEST_F(QIFListTest, LeavingTheLastSplitShortAddsTheRemainderAndAMiddleOneAddsNothing) {
  Open({StatementLine(100, "Acme", "Split me")});
  TypeInCell(0, CQIFList::kAmountColumn, "60");
  Tab();
  EXPECT_EQ(Groups(), (std::vector<std::string>{"0 4000 60.00", "1  40.00"}));
  EXPECT_EQ(grid->ActiveCell().v, 1) << "on to the remainder's account";
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kAccountColumn);
  TypeKeys("6000");
  Tab();
  EXPECT_EQ(Cell(1, CQIFList::kAccountNameColumn), "Expenses");
  // The first line, now a middle one, edited short: no line is added, the group sums less.
  TypeInCell(0, CQIFList::kAmountColumn, "50");
  Tab();
  EXPECT_EQ(Groups(), (std::vector<std::string>{"0 4000 50.00", "1 6000 40.00"}));
  // The last one left short again: the rest on a third line.
  TypeInCell(1, CQIFList::kAmountColumn, "30");
  Return();
  EXPECT_EQ(Groups(), (std::vector<std::string>{"0 4000 50.00", "1 6000 30.00", "2  20.00"}));
  EXPECT_EQ(Cell(0, CQIFList::kStatusColumn), "Manual");
}

TEST_F(QIFListTest, SkippingASplitLineRemovesItsContinuationsAndUnskippingRestoresTheWholeAmount) {
  Open({StatementLine(100, "Acme", "Split"), StatementLine(20, "Next", "After")});
  TypeInCell(0, CQIFList::kAmountColumn, "70");
  Tab();
  ASSERT_EQ(grid->rows, 3);
  L(0)->reconcile = 1;
  host->hits.clear();
  ClickCell(0, CQIFList::kStatusColumn);
  EXPECT_EQ(grid->rows, 2);
  EXPECT_TRUE(L(0)->skip);
  EXPECT_FALSE(L(0)->reconcile) << "no existing bank line: not reconciled";
  EXPECT_EQ(Cell(0, CQIFList::kStatusColumn), "Skip");
  EXPECT_EQ(Cell(0, CQIFList::kAmountColumn), "");
  EXPECT_EQ(Cell(0, CQIFList::kAccountColumn), "");
  EXPECT_EQ(PToStd(L(1)->payee), "Next");
  EXPECT_FALSE(host->hits.empty()) << "the owner is told";
  for (int16_t column = 0; column < 12; ++column) EXPECT_FALSE(grid->IsEditable(LongPoint{0, column})) << column;

  // A press released outside the cell changes nothing.
  LongRect other;
  grid->CellToRect(LongPoint{1, CQIFList::kStatusColumn}, other);
  const LongPoint away{(other.top + other.bottom) / 2, (other.left + other.right) / 2};
  ClickCell(0, CQIFList::kStatusColumn, &away);
  EXPECT_TRUE(L(0)->skip);

  ClickCell(0, CQIFList::kStatusColumn);
  EXPECT_FALSE(L(0)->skip);
  EXPECT_EQ(Groups(), (std::vector<std::string>{"0 4000 100.00", "0 4000 20.00"}));
  EXPECT_EQ(grid->ActiveCell().v, 0);
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kAmountColumn);
}

TEST_F(QIFListTest, TheReconcileBoxTicksOnlyWhileShownAndASkippedUnmatchedLineRefusesItWithABeep) {
  Open({StatementLine(100, "Acme"), StatementLine(50, "Matched"), StatementLine(30, "Plain")});
  L(0)->skip = 1;
  L(1)->skip = 1;
  L(1)->existingBankLine = 0;  // the document's first detail line
  // Hidden column: clicks do nothing.
  ClickCell(2, CQIFList::kReconcileColumn, nullptr, false);
  EXPECT_FALSE(L(2)->reconcile);
  host->SetCheck(kHostReconcileItem, true);
  host->ItemHit(kHostReconcileItem);
  ASSERT_TRUE(grid->ReconcileColumnOn());
  const int before = Beeps();
  ClickCell(0, CQIFList::kReconcileColumn, nullptr, false);
  EXPECT_FALSE(L(0)->reconcile);
  EXPECT_EQ(Beeps(), before + 1);
  ClickCell(1, CQIFList::kReconcileColumn);
  EXPECT_TRUE(L(1)->reconcile) << "a skipped line matching a bank line may be reconciled";
  ClickCell(2, CQIFList::kReconcileColumn);
  EXPECT_TRUE(L(2)->reconcile);
  ClickCell(2, CQIFList::kReconcileColumn);
  EXPECT_FALSE(L(2)->reconcile);
  EXPECT_EQ(Beeps(), before + 1);
}

TEST_F(QIFListTest, ALineAllocatedToTwoInvoicesShowsTheirCountAndNoAccountName) {
  Open({StatementLine(150, "Acme"), StatementLine(150, "Acme", "", "", "", 0)});
  auto* entry = new CTempChqInfo;
  entry->ITempChqInfo();
  entry->AddAllocation(11, 100);
  entry->AddAllocation(12, 50);
  StdToP("ACME", entry->nameCode);
  L(0)->SetAllocation(entry);
  StdToP("ACME", L(0)->name);
  L(1)->skip = 1;
  L(1)->SetAllocation(static_cast<CTempChqInfo*>(entry->Copy()));
  EXPECT_EQ(Cell(0, CQIFList::kAccountColumn), "<2 invoices>");
  EXPECT_EQ(Cell(0, CQIFList::kAccountNameColumn), "");
  EXPECT_EQ(Cell(0, CQIFList::kNameColumn), "ACME");
  EXPECT_EQ(Cell(0, CQIFList::kStatusColumn), "Manual");
  EXPECT_EQ(Cell(1, CQIFList::kAccountColumn), "<2 invoices>") << "skipped, still allocated";
  for (int16_t column : {CQIFList::kAccountColumn, CQIFList::kAccountNameColumn, CQIFList::kAmountColumn})
    EXPECT_FALSE(grid->IsEditable(LongPoint{0, column})) << column;
  EXPECT_TRUE(grid->IsEditable(LongPoint{0, CQIFList::kNameColumn}));
}

TEST_F(QIFListTest, ASupplierCodeOnAReceiptLineIsRefusedByTheNameCheck) {
  Open({StatementLine(100, "Someone")});
  TypeInCell(0, CQIFList::kNameColumn, "SUPP");
  // No customer has the code: the customers' choice list opens; the user cancels it.
  std::vector<std::string> offered;
  loop.steps.push_back([&] {
    auto* list = dynamic_cast<CChooseRecs*>(Top());
    ASSERT_NE(list, nullptr);
    list->HitCancel();
  });
  Tab();
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kNameColumn) << "the cell is kept";
  EXPECT_EQ(L(0)->allocation, nullptr);
  EXPECT_EQ(stateTOS, 0) << "no mini receipt";
}

TEST_F(QIFListTest, ReturnMovesDownTheColumnAndFromTheLastRowToTheFirst) {
  Open({StatementLine(10, "One"), StatementLine(20, "Two"), StatementLine(30, "Three")});
  grid->GoToCell(LongPoint{1, CQIFList::kPayeeColumn});
  Return();
  EXPECT_EQ(grid->ActiveCell().v, 2);
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kPayeeColumn);
  Return();
  EXPECT_EQ(grid->ActiveCell().v, 0) << "past the last row: the first";
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kPayeeColumn);
  EXPECT_EQ(grid->rows, 3) << "no line is added";
  // A target left of the account column goes right to the first editable cell; a skipped
  // line's account cell passes to the next row's name.
  L(1)->skip = 1;
  grid->GoToCell(LongPoint{1, CQIFList::kRefColumn});
  EXPECT_EQ(grid->ActiveCell().v, 2);
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kNameColumn);
  grid->GoToCell(LongPoint{0, CQIFList::kDateColumn});
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kPayeeColumn);
}

TEST_F(QIFListTest, TheCodeCommandOnAnEmptyAccountCellRunsItsCheckWhoseListGivesTheAccount) {
  Open({StatementLine(-60, "Hardware")});
  TypeInCell(0, CQIFList::kAccountColumn, "");
  EXPECT_EQ(grid->CurrentEditor()->GetMode() & CQIFList::kCodeCellMode, CQIFList::kCodeCellMode);
  int32_t offered = 0;
  loop.steps.push_back([&] {
    auto* list = dynamic_cast<CChooseRecs*>(Top());
    ASSERT_NE(list, nullptr) << "the account check's list";
    offered = list->RowCount();
    CSelection* selection = list->selection;
    for (int32_t row = 0; row < list->RowCount(); ++row) {
      selection->SeekToIndex(row);
      Str255 text;
      selection->FetchField(4, text, sizeof text);
      if (PToStd(text) != "6100") continue;
      list->pane->list->SetSelect(row, false, true);
      list->ItemHit(CFileList::kListItem);
    }
    list->HitDefault();
  });
  grid->DoCommand(kOpenCellRecordCommand);
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_GT(offered, 1);
  Tab();
  EXPECT_EQ(Cell(0, CQIFList::kAccountColumn), "6100");
  EXPECT_EQ(Cell(0, CQIFList::kAccountNameColumn), "Power");
  EXPECT_EQ(Cell(0, CQIFList::kStatusColumn), "Manual");
}

TEST_F(QIFListTest, DeletingASplitLineGivesItsAmountToTheLineAbove) {
  Open({StatementLine(100, "Acme")});
  TypeInCell(0, CQIFList::kAmountColumn, "25");
  Tab();
  TypeInCell(1, CQIFList::kAmountColumn, "35");
  Tab();
  ASSERT_EQ(Groups(), (std::vector<std::string>{"0 4000 25.00", "1  35.00", "2  40.00"}));
  // Not on a first line.
  grid->GoToCell(LongPoint{0, CQIFList::kPayeeColumn});
  const int before = Beeps();
  grid->DoCommand(CQIFList::kDeleteSplitCommand);
  EXPECT_EQ(Beeps(), before + 1);
  EXPECT_EQ(grid->rows, 3);
  grid->GoToCell(LongPoint{1, CQIFList::kAccountColumn});
  grid->DoCommand(CQIFList::kDeleteSplitCommand);
  EXPECT_EQ(Groups(), (std::vector<std::string>{"0 4000 60.00", "1  40.00"}));
  EXPECT_EQ(grid->ActiveCell().v, 0);
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kAmountColumn);
}

TEST_F(QIFListTest, ACustomerCodeOpensTheMiniReceiptWhichLearnsWhatTheOtherLinesPay) {
  const tDate today = CurrentDate();
  const uint32_t first = AddPostedInvoice({"I1", "ACME", "1100", 100, 0, false, "", 0, today - 9 * kGridDay});
  const uint32_t second = AddPostedInvoice({"I2", "ACME", "1100", 80, 0, false, "", 0, today - 2 * kGridDay});
  ASSERT_TRUE(first && second);
  Open({StatementLine(60, "Acme", "First"), StatementLine(120, "Acme", "Second")});
  // The first line pays 60 of I1 already.
  auto* paid = new CTempChqInfo;
  paid->ITempChqInfo();
  paid->AddAllocation(int32_t(first), 60);
  StdToP("ACME", paid->nameCode);
  paid->WGross(60);
  L(0)->SetAllocation(paid);
  StdToP("ACME", L(0)->name);
  // Splitting the second line first: the allocation takes the whole amount on one line.
  TypeInCell(1, CQIFList::kAmountColumn, "20");
  Tab();
  ASSERT_EQ(grid->rows, 3);

  std::vector<double> outstanding;
  std::string title;
  loop.steps.push_back([&] {
    auto* mini = dynamic_cast<CReceiveMini*>(Top());
    ASSERT_NE(mini, nullptr);
    title = TitleOf(mini);
    for (int32_t n = 0; n < mini->Invoices()->GetNumItems(); ++n) {
      auto* invoice = dynamic_cast<CTransaction*>(mini->Invoices()->NthItem(n + 1));
      outstanding.push_back(mini->Grid()->OutStandingAtDate(invoice, today));
    }
    for (int32_t n = 0; n < mini->Invoices()->GetNumItems(); ++n)
      dynamic_cast<CTransaction*>(mini->Invoices()->NthItem(n + 1))->WPayAmount(n == 0 ? 40 : 80);
    mini->DoCommand(kItemMessage | CReceiveMini::kOK);
  });
  TypeInCell(1, CQIFList::kNameColumn, "ACME");
  Tab();
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(title, "Allocate Receipt to Invoices");
  EXPECT_EQ(outstanding, (std::vector<double>{40, 80})) << "I1 less the first line's 60";
  ASSERT_NE(L(1)->allocation, nullptr);
  EXPECT_EQ(grid->rows, 2) << "the continuation went";
  EXPECT_NEAR(L(1)->lineAmount, 120, 1e-9);
  EXPECT_EQ(Cell(1, CQIFList::kAccountColumn), "<2 invoices>");
  EXPECT_EQ(grid->SumPaymentsInBatchAgainstInvoice(int32_t(first)), 100);
  EXPECT_EQ(grid->SumPaymentsInBatchAgainstInvoice(int32_t(second)), 80);

  // Reopened from its account cell, the line's own allocation is left out of the sums; a
  // cancel keeps it.
  outstanding.clear();
  loop.steps.push_back([&] {
    auto* mini = dynamic_cast<CReceiveMini*>(Top());
    ASSERT_NE(mini, nullptr);
    for (int32_t n = 0; n < mini->Invoices()->GetNumItems(); ++n) {
      auto* invoice = dynamic_cast<CTransaction*>(mini->Invoices()->NthItem(n + 1));
      outstanding.push_back(mini->Grid()->OutStandingAtDate(invoice, today));
    }
    mini->DoCommand(kItemMessage | CReceiveMini::kCancel);
  });
  CTempChqInfo* kept = L(1)->allocation;
  ClickCell(1, CQIFList::kAccountColumn, nullptr, false);
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(outstanding, (std::vector<double>{40, 80}));
  EXPECT_EQ(L(1)->allocation, kept);

  // Another code, the mini receipt cancelled: the name cell is emptied and kept, the
  // allocation stays.
  AddCustomer("BETA", "1100", "");
  loop.steps.push_back([&] {
    auto* mini = dynamic_cast<CReceiveMini*>(Top());
    ASSERT_NE(mini, nullptr);
    mini->DoCommand(kItemMessage | CReceiveMini::kCancel);
  });
  TypeInCell(1, CQIFList::kNameColumn, "BETA");
  Tab();
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_EQ(grid->ActiveCell().v, 1);
  EXPECT_EQ(grid->ActiveCell().h, CQIFList::kNameColumn);
  ASSERT_NE(grid->CurrentEditor(), nullptr);
  EXPECT_EQ(grid->CurrentEditor()->GetString(), "");
  EXPECT_EQ(L(1)->allocation, kept);

  // A line arriving while the window is open goes after the last.
  grid->AppendLine(StatementLine(15, "Late"));
  EXPECT_EQ(grid->rows, 3);
  EXPECT_EQ(Cell(2, CQIFList::kPayeeColumn), "Late");

  // The name emptied: the line is its account's again.
  TypeInCell(1, CQIFList::kNameColumn, "");
  Tab();
  EXPECT_EQ(L(1)->allocation, nullptr);
  EXPECT_EQ(Cell(1, CQIFList::kNameColumn), "");
  EXPECT_EQ(Cell(1, CQIFList::kAccountColumn), "4000");
}

}  // namespace
}  // namespace qs_test
