// The tax code list over the sample company, headless, run as the shell runs it (Lists >
// Tax Rates...): its template, the rates each code has in effect, and OK keeping what the
// tax code windows saved while Cancel puts the codes back as they were, in place.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/shell/appcommands.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/views/window.h"
#include "lists/checks/checks_fixture.h"
#include "lists/toolbar/toolbar.h"
#include "model/ledgers/periods.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/detail.h"
#include "platform/alert.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "setup/tax/taxlist.h"
#include "setup/tax/taxwindow.h"
#include "support/fieldlengths.h"
#include "support/pstr.h"

namespace tax_list_test {

using qs_test::P;

// Drives the tax code list and the code window it opens without a user, then compares what the
// list shows with what the tax rate file and gTaxTab hold afterwards. A test queues one step per
// modal run in loop.steps and then starts the list with CTaxForm::Run or the application command.
// Steps must be queued in the order the windows come up: the list's step first, then one for each
// code window which that step opens, since those run nested inside it. The steps write into locals
// of the test body, which stay alive because the run ends before the test does.
class TaxCodeList : public qs_test::ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    InstallTaxList();
  }

  static CTaxForm* ListOnTop() {
    // The search goes from the top slot down, so the list is still found while a code window lies
    // above it. A form of another class fails the cast and is passed over.
    for (int n = kModalStackSize - 1; n >= 0; --n)
      if (auto* list = dynamic_cast<CTaxForm*>(ModalStackForm(n))) return list;
    return nullptr;
  }
  static CTaxRateEntry6* WindowOnTop() {
    for (int n = kModalStackSize - 1; n >= 0; --n)
      if (auto* window = dynamic_cast<CTaxRateEntry6*>(ModalStackForm(n))) return window;
    return nullptr;
  }
  // The list's next modal run: `act` with the list up.
  void WhenListUp(std::function<void(CTaxForm*)> act) {
    // The step holds its own copy of `act`, because it runs long after this method has returned.
    loop.steps.push_back([act] {
      CTaxForm* list = ListOnTop();
      // A failed ASSERT here leaves only the step: `act` is skipped, but the test body goes on
      // after the modal run.
      ASSERT_NE(list, nullptr) << "the tax code list is not up";
      act(list);
    });
  }
  // The tax code window's next modal run: `act` with it up.
  void WhenWindowUp(std::function<void(CTaxRateEntry6*)> act) {
    loop.steps.push_back([act] {
      CTaxRateEntry6* window = WindowOnTop();
      ASSERT_NE(window, nullptr) << "no tax code window is up";
      act(window);
    });
  }
  // Finds the row by reading the code of each record in the list's own selection, so the answer is
  // what the list holds now and not what the file holds. The match is exact, case included; -1
  // means the code is not listed. The selection is left on the last row looked at.
  static int32_t RowOf(CTaxForm* list, const std::string& code) {
    for (int32_t row = 0; row < list->RowCount(); ++row) {
      list->selection->SeekToIndex(row);
      Str255 text;
      list->selection->FetchField(kTaxRateTaxCode, text, sizeof text);
      if (PToStd(text) == code) return row;
    }
    return -1;
  }
  // The cell of the row's column whose field is `field`.
  static std::string Cell(CTaxForm* list, const std::string& code, int16_t field) {
    CRecordList* pane = list->pane->list;
    const int32_t row = RowOf(list, code);
    // The two bracketed texts stand for a missing row or column, so that a comparison fails with a
    // readable value.
    if (row < 0) return "<no row>";
    // The column is found by its field, so the tests do not depend on the order of the columns.
    for (int16_t column = 0; column < pane->columns; ++column)
      if (pane->cols[size_t(column)].field == field) {
        Str255 text;
        pane->GetText(row, column, text);
        return PToStd(text);
      }
    return "<no column>";
  }
  static void Highlight(CTaxForm* list, const std::string& code) {
    const int32_t row = RowOf(list, code);
    ASSERT_GE(row, 0) << code;
    // The row is selected in the grid first and the form is told afterwards, so the form handles
    // the hit with the new selection in place. Commands 3009 and delete then act on this row.
    list->pane->list->SetSelect(row, false, true);
    list->ItemHit(CTaxForm::kCodesItem);
  }
  static void Type(CTaxRateEntry6* window, int16_t item, const std::string& text) {
    window->SetFieldString(item, text);
    // Setting the text from code is not typing, so an edit field is marked as changed before the
    // form hears of the hit. Panes of other kinds skip this step.
    if (auto* field = dynamic_cast<CXEditText*>(window->GetPane(item))) field->SetChanged(true);
    window->ItemHit(item);
  }
  struct Code {
    bool found = false;
    std::string name;
    uint32_t sequence = 0;
  };
  static Code Stored(const std::string& code) {
    Code c;
    // Reads the records of the file itself, not gTaxTab or the list, so it shows what was really
    // kept. The return in the lambda skips one record only; if a code were stored twice, the later
    // record would win.
    qs_test::Walk<CTaxRate>(kTaxRateFile, [&](CTaxRate& r, CSelection& s) {
      Str255 text;
      if (PToStd(r.RCode(text)) != code) return;
      c.found = true;
      c.name = PToStd(r.RName(text));
      c.sequence = s.SequenceNumber();
    });
    return c;
  }
  // In the list: a new code "NEW" at 3 %, and G renamed; then the list closes by `close`.
  void NewCodeAndRenameG(std::function<void(CTaxForm*)> close) {
    // `close` is copied because the step outlives this call. Inside the step, 3008 uses up the
    // first queued window step and 3009 the second, so those two must stay in this order below.
    // Each command returns after its window has closed, which is why NEW can be looked up straight
    // afterwards.
    WhenListUp([close](CTaxForm* list) {
      list->DoCommand(3008);
      Highlight(list, "G");
      list->DoCommand(3009);
      EXPECT_GE(RowOf(list, "NEW"), 0) << "the new code is in the list";
      close(list);
    });
    WhenWindowUp([](CTaxRateEntry6* window) {
      Type(window, CTaxRateEntry6::kCode, "NEW");
      Type(window, CTaxRateEntry6::kName, "New tax");
      Type(window, CTaxRateEntry6::kRecAccount, "2100");
      Type(window, CTaxRateEntry6::kPaidAccount, "1300");
      // Both rates are 3, so the code stands at 3 % whichever of them is in effect.
      Type(window, CTaxRateEntry6::kRate1, "3");
      Type(window, CTaxRateEntry6::kRate2, "3");
      window->ItemHit(CTaxRateEntry6::kOK);
    });
    WhenWindowUp([](CTaxRateEntry6* window) {
      Type(window, CTaxRateEntry6::kName, "Renamed");
      window->ItemHit(CTaxRateEntry6::kOK);
    });
  }
};

TEST_F(TaxCodeList, TheTemplatePassesTheLayoutCheckAndTheListShowsEffectiveRates) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CTaxForm::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  // The stored template is checked here before any form exists; the same check runs again on the
  // live form inside the step, where the panes have been built.
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});

  // A change of rate next month: today's rate is still the first.
  const tDate today = gPeriods.ClampedCurrentDate();
  qs_test::AddRecord<CTaxRate>(kTaxRateFile, [&](CTaxRate& r) {
    r.WCode(P("LATER").data());
    r.WType(kTaxValueAdded);
    r.WRate1(5);
    r.WRate2(8);
    r.WDate(today + 30);
  });
  qs_test::AddRecord<CTaxRate>(kTaxRateFile, [&](CTaxRate& r) {
    r.WCode(P("T10").data());
    r.WType(kTaxValueAdded);
    r.WRate1(10);
    r.WRate2(10);
  });
  qs_test::AddRecord<CTaxRate>(kTaxRateFile, [&](CTaxRate& r) {
    r.WCode(P("BOTH").data());
    r.WType(kTaxCombined);
    // LATER counts at its present rate: 1.10 × 1.05 = 1.155, shown as 15.50. Had its second rate
    // been taken, 1.10 × 1.08 would give 18.80. The date set below must not show in the list for a
    // combined code.
    r.WCombination(P("T10*LATER").data());
    r.WDate(today);
  });
  std::vector<std::string> layout;
  WhenListUp([&](CTaxForm* list) {
    // Measured while the window is up and carried out through `layout`, since the form exists only
    // during the modal run.
    layout = CheckFormLayout(BuiltFormLayout(*list, formTemplate));
    EXPECT_NE(list->bar, nullptr) << "the toolbar";
    EXPECT_TRUE(list->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/setup-taxrates.png"));
    struct Case {
      const char* code;
      int16_t field;
      const char* text;
    };
    const Case cases[] = {
        {"LATER", CTaxRecList::kEffectiveRateNow, "5.00"},
        {"LATER", CTaxRecList::kEffectiveRate1, "5.00"},
        {"LATER", CTaxRecList::kEffectiveRate2, "8.00"},
        {"T10", CTaxRecList::kEffectiveRateNow, "10.00"},
        // 10 % compounded with 5 %.
        {"BOTH", CTaxRecList::kEffectiveRateNow, "15.50"},
        {"BOTH", kTaxRateDate, ""},
        {"A", CTaxRecList::kEffectiveRateNow, "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(Cell(list, c.code, c.field), c.text) << c.code << " field " << c.field;
    EXPECT_NE(Cell(list, "LATER", kTaxRateDate), "");
    list->HitCancel();
  });
  EXPECT_FALSE(CTaxForm::Run());
  EXPECT_EQ(layout, std::vector<std::string>{});
}

TEST_F(TaxCodeList, CancelPutsTheCodesBackInPlaceAndOKKeepsThem) {
  // The state before the first run is what Cancel has to bring back, so it is taken before any
  // step is queued.
  const Code g = Stored("G");
  ASSERT_TRUE(g.found);
  NewCodeAndRenameG([](CTaxForm* list) { list->ItemHit(CTaxForm::kCancelItem); });
  DoApplicationCommand(CTaxForm::kCommand);
  // An empty queue proves that the list and both code windows came up; without this, a window that
  // never opened would make the checks on Cancel pass for nothing.
  EXPECT_TRUE(loop.steps.empty());
  EXPECT_FALSE(Stored("NEW").found) << "the code added is gone";
  EXPECT_EQ(Stored("G").name, g.name);
  // An equal name alone would also be true of a record deleted and added again; the sequence
  // number tells the two apart.
  EXPECT_EQ(Stored("G").sequence, g.sequence) << "rewritten in place, its notes kept";
  EXPECT_FALSE(gTaxTab->Exists(P("NEW").data()));

  // The same edits run again, now closed by OK. They can start afresh only because Cancel has
  // removed NEW and restored the name of G.
  NewCodeAndRenameG([](CTaxForm* list) { list->ItemHit(CTaxForm::kOKItem); });
  DoApplicationCommand(CTaxForm::kCommand);
  EXPECT_TRUE(Stored("NEW").found);
  EXPECT_EQ(Stored("G").name, "Renamed");
  ASSERT_NE(gTaxTab->GetTaxRateRec(P("NEW").data()), nullptr) << "the document's table was read again";
  Str255 name;
  EXPECT_EQ(PToStd(gTaxTab->GetTaxRateRec(P("G").data())->RName(name)), "Renamed");
}

TEST_F(TaxCodeList, TheCodeWindowsFieldsTakeTheLengthsTheRateKeeps) {
  int checked = 0;
  WhenListUp([](CTaxForm* list) {
    list->DoCommand(3008);
    list->ItemHit(CTaxForm::kCancelItem);
  });
  // Runs inside the list's DoCommand(3008); once this window is cancelled, control returns to the
  // list's step, which cancels the list too.
  WhenWindowUp([&checked](CTaxRateEntry6* window) {
    // Code, name and the two accounts.
    checked = qs_test::ExpectEditLengthsFollowTheSchema(*window, CTaxRateEntry6::kForm, kTaxRateFile, "tax code");
    window->ItemHit(CTaxRateEntry6::kCancel);
  });
  DoApplicationCommand(CTaxForm::kCommand);
  EXPECT_TRUE(loop.steps.empty());
  // The count guards against a helper that finds no fields to compare and so reports no mismatch.
  EXPECT_EQ(checked, 4);
}

TEST_F(TaxCodeList, DeleteTakesAFreeCodeAndKeepsOneInUse) {
  for (const char* code : {"FREE", "USED"})
    qs_test::AddRecord<CTaxRate>(kTaxRateFile, [&](CTaxRate& r) {
      r.WCode(P(code).data());
      r.WType(kTaxValueAdded);
    });
  // One detail line carrying the code is what makes USED a code in use; FREE has none.
  qs_test::AddRecord<CDetail>(kDetailFile, [](CDetail& d) { d.WTaxRate(P("USED").data()); });
  gTaxTab->ReadTaxRates();  // the codes were there before the list opened
  std::vector<std::string> texts;
  WhenListUp([&](CTaxForm* list) {
    for (const char* code : {"FREE", "USED"}) {
      Highlight(list, code);
      // Cleared for each code, so Shown() holds only the alerts of this deletion and `texts` does
      // not gather earlier ones twice.
      platform::HeadlessAlerts::Instance().Reset();
      platform::HeadlessAlerts::Instance().QueueAnswer(0);  // Delete
      list->DoCommand(CTaxForm::kDeleteCommand);
      for (const auto& shown : platform::HeadlessAlerts::Instance().Shown())
        texts.push_back(shown.messageText + " " + shown.informativeText);
    }
    EXPECT_LT(RowOf(list, "FREE"), 0);
    EXPECT_GE(RowOf(list, "USED"), 0);
    list->ItemHit(CTaxForm::kOKItem);
  });
  EXPECT_TRUE(CTaxForm::Run());
  EXPECT_FALSE(Stored("FREE").found);
  EXPECT_TRUE(Stored("USED").found);
  // One alert per code, in loop order: the first belongs to FREE, the second to USED. The ASSERT
  // also keeps texts[1] within range.
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_NE(texts[1].find("in use"), std::string::npos) << texts[1];
}

}  // namespace tax_list_test
