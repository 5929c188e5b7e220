// The tax amount override window over the sample company with codes of its own (G1 15 %,
// S5 5 %, the combined CMB of both): the rows it opens with from the tax table's
// accumulators, the codes a row may take, what an accepted run leaves in the accumulators,
// the remove button, the row limit, and a posted transaction's window that changes nothing.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/forms/tooltip.h"
#include "lists/checks/checks_fixture.h"
#include "lists/grid/adhoctext.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "setup/tax/override.h"

namespace qs_test {
namespace {

// Runs the tax override window on the amounts accumulated in gTaxTab and checks what each way of
// closing it leaves there. A test fills the accumulators first, because the window builds its rows
// from them as it opens, then queues a step that works the grid, and calls RunTaxOverride, whose
// answer tells accepted, cancelled and remove apart. Accumulators() afterwards shows whether the
// amounts were replaced. The transaction handed over decides whether the rows can be changed: once
// it is posted, they cannot.
class TaxOverrideTest : public ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    InstallTaxOverride();
    AddTaxCode("G1", 15, "", "");
    AddTaxCode("S5", 5, "", "");
    // Written as a record of its own, since AddTaxCode takes a plain rate and a combined code has
    // a formula in place of one.
    AddRecord<CTaxRate>(kTaxRateFile, [](CTaxRate& r) {
      Str255 text;
      StdToP("CMB", text);
      r.WCode(text);
      r.WType(kTaxCombined);
      StdToP("G1+S5", text);
      r.WCombination(text);
    });
    // The table is a copy read from the file, so it must be read again before the new codes can
    // take amounts.
    ASSERT_TRUE(gTaxTab->ReadTaxRates());
    Str255 star;
    StdToP("*", star);
    // "*" is added only when the company lacks it, so that the table does not get the code twice.
    if (!gTaxTab->GetTaxRateRec(star)) {
      AddTaxCode("*", 0, "", "");
      ASSERT_TRUE(gTaxTab->ReadTaxRates());
    }
    transaction = new CTransaction;
    transaction->IRecord(nullptr);
    // The tooltip text is global and could still hold a message from an earlier test.
    gToolTipText.clear();
  }
  void TearDown() override {
    transaction->Dispose();
    // The hooks are global too and outlive this fixture, so they are emptied before the base class
    // tears down.
    gTrnEntryHooks = {};
    ChecksFixture::TearDown();
  }

  static void Accumulated(const std::map<std::string, double>& amounts) {
    // Accumulate adds to what is there, so the old amounts go first; a test may call this several
    // times.
    gTaxTab->ClearScratchpad();
    for (const auto& [code, amount] : amounts) {
      Str255 p;
      StdToP(code, p);
      ASSERT_TRUE(gTaxTab->Accumulate(p, amount)) << code;
    }
  }
  static std::map<std::string, double> Accumulators() {
    std::map<std::string, double> out;
    // Items of the table are numbered from 1, so the last one is GetNumItems() itself.
    for (int32_t n = 1; n <= gTaxTab->GetNumItems(); ++n) {
      CTaxRate* rate = gTaxTab->NthRate(n);
      // Codes without an amount are left out, so the size of the map is the number of codes that
      // carry tax.
      if (rate->scratchpad == 0) continue;
      Str255 code;
      out[PToStd(rate->RCode(code))] = rate->scratchpad;
    }
    return out;
  }
  // Looks at the topmost form only and gives null when that is some other window.
  static CTaxOverrideForm* Window() { return dynamic_cast<CTaxOverrideForm*>(ModalStackForm(stateTOS - 1)); }
  static std::vector<std::string> Row(CTaxOverride* grid, int32_t row) {
    std::vector<std::string> cells;
    // The four columns are code, name, rate and tax, as the grid displays them: {"S5", "", "5%",
    // "2.50"} once the name is blanked.
    for (int16_t column = 0; column < 4; ++column) {
      Str255 text;
      grid->GetText(row, column, text);
      cells.push_back(PToStd(text));
    }
    return cells;
  }
  // Types into the cell and leaves it as the user does; whether it let go.
  static bool Type(CTaxOverride* grid, int32_t row, int16_t column, const std::string& text) {
    // Going to the cell opens its editor, and Exit() at the end makes the cell judge the text.
    // False therefore means either that no editor opened or that the cell refused to let the text
    // go. The change has to be marked and reported before Exit().
    grid->GoToCell(LongPoint{row, column});
    CAdHocText* editor = grid->CurrentEditor();
    if (!editor) return false;
    editor->SetTextPtr(text.data(), text.size());
    editor->SetChanged(true);
    grid->DoCommand(kItemMessage | grid->itemNumber);
    return editor->Exit();
  }
  static bool Enabled(CForm* form, int16_t item) { return form->GetPane(item)->IsEnabled(); }

  CTransaction* transaction = nullptr;
};

TEST_F(TaxOverrideTest, OpensWithACodesRowInReverseTableOrderForEachAmountThatIsNotNegligible) {
  struct Case {
    std::map<std::string, double> accumulated;
    std::vector<std::vector<std::string>> rows;
  };
  const std::vector<Case> cases = {
      {{{"G1", 15}, {"S5", 2.5}}, {{"S5", "", "5%", "2.50"}, {"G1", "", "15%", "15.00"}}},
      {{{"G1", 0.00005}, {"S5", -3}}, {{"S5", "", "5%", "-3.00"}}},
      {{{"G1", 0.0001}}, {{"G1", "", "15%", "0.00"}}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Accumulated(c.accumulated);
    std::vector<std::vector<std::string>> rows;
    bool addEnabled = false, deleteShown = false;
    loop.steps.push_back([&] {
      CTaxOverrideForm* form = Window();
      ASSERT_NE(form, nullptr);
      for (int32_t row = 0; row < form->Grid()->rows; ++row) rows.push_back(Row(form->Grid(), row));
      addEnabled = Enabled(form, CTaxOverrideForm::kAdd);
      deleteShown = form->GetPane(CTaxOverrideForm::kDelete)->IsVisible();
      form->DoCommand(kItemMessage | CTaxOverrideForm::kCancel);
    });
    EXPECT_EQ(RunTaxOverride(*transaction), TrnTaxOverride::kCancelled);
    // An ASSERT, so that a step left over from this case cannot run in the next one.
    ASSERT_TRUE(loop.steps.empty());
    // The names are the codes' own (none given here); the rate is today's.
    for (auto& row : rows) row[1].clear();
    EXPECT_EQ(rows, c.rows);
    EXPECT_TRUE(addEnabled);
    EXPECT_TRUE(deleteShown);
    // In the second case this expects 2 although only one row was shown: the 0.00005 on G1 is
    // still in the table.
    EXPECT_EQ(Accumulators().size(), c.accumulated.size()) << "a cancelled run leaves the accumulators";
  }
}

TEST_F(TaxOverrideTest, AcceptedAmountsReplaceTheAccumulatorsAndOneCodeTwiceAddsUp) {
  Accumulated({{"G1", 15}, {"S5", 2.5}});
  double footer = 0;
  std::vector<bool> refused;
  std::vector<std::string> tips;
  loop.steps.push_back([&] {
    CTaxOverrideForm* form = Window();
    ASSERT_NE(form, nullptr);
    CTaxOverride* grid = form->Grid();
    // Row 1 is G1: its amount corrected; a new row of S5 beside the existing one.
    EXPECT_TRUE(Type(grid, 1, CTaxOverride::kTaxColumn, "14.98"));
    form->ItemHit(CTaxOverrideForm::kAdd);
    ASSERT_EQ(grid->rows, 3);
    // Neither a combined code nor "*" carries tax.
    for (const char* code : {"CMB", "*"}) {
      // Emptied before each try, so the text collected afterwards was set by this code and not by
      // the one before.
      gToolTipText.clear();
      refused.push_back(!Type(grid, 2, CTaxOverride::kCodeColumn, code));
      tips.push_back(gToolTipText);
    }
    // Lower case is taken as the code S5, as its total below shows. The row can still be edited
    // after the two refusals.
    EXPECT_TRUE(Type(grid, 2, CTaxOverride::kCodeColumn, "s5"));
    EXPECT_TRUE(Type(grid, 2, CTaxOverride::kTaxColumn, "0.75"));
    form->ItemHit(CTaxOverrideForm::kGrid);
    footer = grid->Total();
    form->DoCommand(kItemMessage | CTaxOverrideForm::kOK);
  });
  // The combined code is no base code: the check lets it through only from the choice
  // list, where the user takes it.
  WhenList([](CChooseRecs* list) { Choose(list, "CMB"); });
  EXPECT_EQ(RunTaxOverride(*transaction), TrnTaxOverride::kAccepted);
  ASSERT_TRUE(loop.steps.empty());
  EXPECT_EQ(refused, (std::vector<bool>{true, true}));
  EXPECT_EQ(tips, (std::vector<std::string>{"Base taxes only", "'*' can't have tax"}));
  EXPECT_EQ(lists.size(), 1u);
  EXPECT_NEAR(footer, 14.98 + 2.5 + 0.75, 1e-9);
  const auto after = Accumulators();
  // Two codes from three rows: G1 is 14.98, replacing 15 rather than adding to it, and S5 is 2.5 +
  // 0.75 = 3.25.
  ASSERT_EQ(after.size(), 2u);
  EXPECT_NEAR(after.at("G1"), 14.98, 1e-9);
  EXPECT_NEAR(after.at("S5"), 3.25, 1e-9);
}

TEST_F(TaxOverrideTest, TheRemoveButtonClosesWithoutAcceptingAndTheAddButtonStopsAt99Rows) {
  Accumulated({{"G1", 15}});
  int32_t rows = 0;
  // Both flags start at the value that fails, so a step that never ran cannot pass the test.
  bool addAt98 = false, addAt99 = true;
  loop.steps.push_back([&] {
    CTaxOverrideForm* form = Window();
    ASSERT_NE(form, nullptr);
    // The grid opens with the one row of G1, so 97 hits reach 98 rows; the bound of 200 ends the
    // loop should adding stop early.
    for (int n = 0; n < 200 && form->Grid()->rows < 98; ++n) form->ItemHit(CTaxOverrideForm::kAdd);
    addAt98 = Enabled(form, CTaxOverrideForm::kAdd);
    form->ItemHit(CTaxOverrideForm::kAdd);
    addAt99 = Enabled(form, CTaxOverrideForm::kAdd);
    // The command does not go through the disabled button, so the limit has to hold on this path
    // as well.
    form->DoCommand(kAddLineCommand);
    rows = form->Grid()->rows;
    form->DoCommand(kItemMessage | gTaxOverrideDefaultButton);
  });
  EXPECT_EQ(RunTaxOverride(*transaction), TrnTaxOverride::kRemoveOverrides);
  EXPECT_TRUE(addAt98);
  EXPECT_FALSE(addAt99);
  EXPECT_EQ(rows, 99) << "no row past 99";
  EXPECT_NEAR(Accumulators().at("G1"), 15, 1e-9) << "only an accepted run changes the accumulators";
}

// A posted transaction is never reposted here: its window shows the amounts, offers no
// change, and even OK answers that nothing was accepted.
TEST_F(TaxOverrideTest, APostedTransactionsWindowChangesNothing) {
  Str255 posted;
  StdToP("P", posted);
  // The status must be set before the window is run, because that is when the transaction is
  // handed over.
  transaction->WStatus(posted);
  ASSERT_TRUE(transaction->IsPosted());
  Accumulated({{"G1", 15}, {"S5", 2.5}});
  std::map<int16_t, bool> enabled;
  bool editable = true, typed = true;
  loop.steps.push_back([&] {
    CTaxOverrideForm* form = Window();
    ASSERT_NE(form, nullptr);
    for (int16_t item : {CTaxOverrideForm::kOK, CTaxOverrideForm::kRemove, CTaxOverrideForm::kAdd,
                         CTaxOverrideForm::kDelete, CTaxOverrideForm::kCancel})
      enabled[item] = Enabled(form, item);
    CTaxOverride* grid = form->Grid();
    editable = grid->IsEditable(LongPoint{0, CTaxOverride::kTaxColumn}) ||
               grid->IsEditable(LongPoint{0, CTaxOverride::kCodeColumn});
    // SetText goes straight to the grid without an editor, so this checks that the grid itself
    // refuses the change and not merely the opening of a cell.
    grid->SetText(0, CTaxOverride::kTaxColumn, "99");
    typed = Row(grid, 0)[3] == "99.00";
    form->DoCommand(kAddLineCommand);
    EXPECT_EQ(grid->rows, 2);
    form->DoCommand(kItemMessage | CTaxOverrideForm::kOK);
  });
  EXPECT_EQ(RunTaxOverride(*transaction), TrnTaxOverride::kCancelled);
  ASSERT_TRUE(loop.steps.empty());
  // Of the five buttons, item 1 alone stays enabled.
  EXPECT_EQ(enabled, (std::map<int16_t, bool>{{1, true}, {2, false}, {4, false}, {5, false}, {7, false}}));
  EXPECT_FALSE(editable);
  EXPECT_FALSE(typed);
  const auto after = Accumulators();
  EXPECT_NEAR(after.at("G1"), 15, 1e-9);
  EXPECT_NEAR(after.at("S5"), 2.5, 1e-9);
}

}  // namespace
}  // namespace qs_test
