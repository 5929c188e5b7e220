// The tax code window over the sample company (codes *, G 12.5 % then 15 %, E, Z and the
// all-tax A; 1300 tax paid, 2100 tax received), headless: its template and both layers,
// combined codes built in the grid (their rate, their order, their parts refused), all
// tax, a U.S. document's new codes, codes in use, and the formula that does not fit.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "foundation/core/country.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/tooltip.h"
#include "framework/forms/xpopup.h"
#include "framework/views/window.h"
#include "platform/menu.h"
#include "lists/checks/checks_fixture.h"
#include "lists/grid/adhoctext.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/detail.h"
#include "posting/addrecord.h"
#include "posting/oracles.h"
#include "setup/tax/taxcombo.h"
#include "setup/tax/taxlist.h"
#include "setup/tax/taxwindow.h"
#include "support/pstr.h"

namespace tax_window_test {

using W = CTaxRateEntry6;
using qs_test::P;

// A copy of one tax record taken out of the file, so a test can compare it after the window and
// its selection are gone. When no record has the code, found stays false and the rest keep their
// zero and empty defaults, so check found before trusting a value.
struct StoredCode {
  bool found = false;
  int16_t type = 0;
  double rate1 = 0, rate2 = 0;
  std::string formula, name, paid, received;
  // The record's sequence number in its file, compared before and after a save to tell a rewrite
  // from a new record.
  uint32_t sequence = 0;
};

// Keeps at most one window open at a time, in form. Open closes the one before it, and the
// disposal watch set there lets the helpers tell a window that has closed itself from one still
// up, without touching freed memory.
class TaxCodeWindow : public qs_test::ChecksFixture {
 protected:
  void SetUp() override {
    ChecksFixture::SetUp();
    InstallTaxList();
    // Saved because a test may change the global country; TearDown puts it back even when an
    // assertion ended the test early.
    savedCountry = gCountryCode;
  }
  void TearDown() override {
    // The window goes first, while the country it was opened under and the fixture's data are
    // still there.
    CloseForm();
    gCountryCode = savedCountry;
    ChecksFixture::TearDown();
  }

  // A plain code (type 1 or 2) or a combined one (type 3, its formula).
  static void AddCode(const std::string& code, int16_t type, double rate, const std::string& formula = "") {
    // Both rates get the same value, so the result for a code made here does not depend on the
    // date. The received account is filled for each type, the paid account for type 1 alone.
    qs_test::AddRecord<CTaxRate>(kTaxRateFile, [&](CTaxRate& r) {
      r.WCode(P(code).data());
      r.WType(tTaxType(type));
      r.WRate1(rate);
      r.WRate2(rate);
      r.WName(P(code + " tax").data());
      r.WAccountIn(P("2100").data());
      if (type == kTaxValueAdded) r.WAccountEx(P("1300").data());
      r.WCombination(P(formula).data());
    });
  }
  static void PutOnDetailLine(const std::string& code) {
    // One detail record carrying the code is enough for the window to treat the code as used by a
    // transaction.
    qs_test::AddRecord<CDetail>(kDetailFile, [&](CDetail& d) { d.WTaxRate(P(code).data()); });
  }
  // Reads the code back from the file by walking its records, not through the window, so it shows
  // what was really saved.
  static StoredCode Stored(const std::string& code) {
    StoredCode s;
    qs_test::Walk<CTaxRate>(kTaxRateFile, [&](CTaxRate& r, CSelection& sel) {
      // One buffer serves all the text fields: each is turned into a std::string before the next
      // read overwrites it.
      Str255 text;
      // Leaves the lambda for this record only; the walk goes on to the next.
      if (PToStd(r.RCode(text)) != code) return;
      s.found = true;
      s.type = r.RType();
      s.rate1 = r.RRate1();
      s.rate2 = r.RRate2();
      s.formula = PToStd(r.RCombination(text));
      s.name = PToStd(r.RName(text));
      s.paid = PToStd(r.RAccountEx(text));
      s.received = PToStd(r.RAccountIn(text));
      s.sequence = sel.SequenceNumber();
    });
    return s;
  }

  // Opens the window on an existing code, or on a new one when code is empty. Returns null if the
  // form cannot be set up, so callers assert on the result before using form.
  W* Open(const std::string& code) {
    CloseForm();
    CSelection* selection = CSelection::New(kTaxRateFile, "tax code window");
    if (code.empty()) {
      // An empty selection is what makes the window start a new code.
      selection->ClearSelection();
    } else {
      selection->Search(kSearchNew, kTaxRateTaxCode, kRelEqual, P(code).data());
      // EXPECT and not ASSERT, since the ASSERT macros return without a value and this function
      // returns a pointer.
      EXPECT_EQ(selection->RecordsInSelection(), 1) << code;
      selection->FirstRecord();
    }
    form = new W;
    // The selection and the record are both attached before IForm runs.
    form->selection = selection;
    auto* rate = new CTaxRate;
    rate->IRecord(selection);
    form->record = rate;
    // The watch starts before IForm, so the failure path below has to end it before the pointer is
    // dropped.
    DetectDisposal(form);
    if (!form->IForm(W::kForm, selection, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
      return nullptr;
    }
    // On the screen, as the user has it: cells are edited only in a window that shows.
    form->window->Show();
    form->window->Select();
    return form;
  }
  // May be called with no form, with one still open, or with one that OK has already disposed of;
  // the Disposed test keeps the last from being disposed of twice. The watch ends before the
  // pointer is cleared.
  void CloseForm() {
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  // After a successful OK, form is still non-null but points to a disposed window. This stays true
  // until CloseForm or Open, and form must not be used in between.
  bool Gone() const { return form && Disposed(form); }
  // Imitates typing: the text is set, an edit field is marked changed because setting it from code
  // is not a user's edit, and then the form is told of the hit so that it reacts.
  void Type(int16_t item, const std::string& text) {
    form->SetFieldString(item, text);
    if (auto* field = dynamic_cast<CXEditText*>(form->GetPane(item))) field->SetChanged(true);
    form->ItemHit(item);
  }
  void ChooseType(int16_t type) {
    form->SelectMenuItem(W::kType, type);
    form->ItemHit(W::kType);
  }
  void Radio(int16_t item) {
    form->SetRadio(item);
    form->ItemHit(item);
  }
  // A new row through the Add button, the code typed into it and the cell left; whether
  // the cell let go.
  bool AddRow(const std::string& code, bool compound = false) {
    form->ItemHit(W::kAddRow);
    CTaxCombo* grid = form->Grid();
    // The Add button is expected to leave the new row's code cell open for editing, so a missing
    // editor fails the test here.
    CAdHocText* editor = grid->CurrentEditor();
    if (!editor) {
      ADD_FAILURE() << "no cell editor for " << code;
      return false;
    }
    editor->SetTextString(P(code).data());
    editor->SetChanged(true);
    // Cleared just before the cell is left, so a tip found afterwards comes from the check made on
    // leaving it.
    gToolTipText.clear();
    const bool left = editor->Exit();
    // The new row is the last one, hence rows - 1. It is ticked only if its code was accepted.
    if (left && compound) grid->ToggleCompound(grid->rows - 1);
    return left;
  }
  // True when the save went through and the window closed; a refused save leaves it up and gives
  // false.
  bool OK() {
    form->ItemHit(W::kOK);
    return Gone();
  }
  bool Enabled(int16_t item) { return form->GetPane(item)->IsEnabled(); }
  // A pane can be visible itself while the layer holding it is hidden, so each enclosing view is
  // tested too, up to but not including the window.
  bool Shown(int16_t item) {
    for (CView* view = form->GetPane(item); view && view != form->window; view = view->GetEnclosure())
      if (!view->IsVisible()) return false;
    return true;
  }
  // Runs the check afresh before reading its result. The check also sets the tip and the OK
  // button, so tests look at those after calling this.
  bool Valid() {
    form->ValidityCheck();
    return form->valid != 0;
  }
  std::vector<std::string> LayoutFaults() {
    const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, W::kForm);
    FormTemplate formTemplate{};
    // A missing template is returned as a fault, because an empty list would pass for a clean
    // layout.
    if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
    return CheckFormLayout(BuiltFormLayout(*form, formTemplate));
  }
  void Png(const std::string& name) {
    EXPECT_TRUE(form->window->GetNativeWindow()->WritePNG(std::string(QS_TEST_OUTPUT_DIR) + "/" + name + ".png"));
  }

  W* form = nullptr;
  tCountryLocalisation savedCountry = 0;
};

TEST_F(TaxCodeWindow, BothLayersPassTheLayoutCheckAndShowTheirTypesItems) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, W::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  // The template is checked on its own first, then below as the live form lays it out for each
  // type.
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});

  ASSERT_NE(Open("G"), nullptr);
  EXPECT_EQ(form->ChosenType(), kTaxValueAdded);
  EXPECT_EQ(form->GetFieldString(W::kCode), "G");
  EXPECT_EQ(form->GetFieldString(W::kPaidAccount), "1300");
  EXPECT_FALSE(Enabled(W::kCode)) << "an existing code keeps its code";
  EXPECT_TRUE(form->IsSet(W::kByDate));
  struct Case {
    int16_t type;
    bool paid, received, salesNote, grid;
  };
  const Case cases[] = {
      {kTaxValueAdded, true, true, false, false},
      {kTaxSales, false, true, true, false},
      {kTaxCombined, false, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // The same window is switched from type to type without saving, so each case also shows that
    // the items of the type before it were hidden again.
    ChooseType(c.type);
    EXPECT_EQ(Shown(W::kPaidAccount), c.paid);
    EXPECT_EQ(Shown(W::kPaidLabel), c.paid);
    EXPECT_EQ(Shown(W::kRecAccount), c.received);
    EXPECT_EQ(Shown(W::kRate1), !c.grid);
    EXPECT_EQ(Shown(W::kSalesNote), c.salesNote);
    EXPECT_EQ(Shown(W::kGrid), c.grid);
    EXPECT_EQ(Shown(W::kCombinedRate), c.grid);
    EXPECT_EQ(LayoutFaults(), std::vector<std::string>{});
    Png("setup-taxcode-type" + std::to_string(c.type));
  }
}

// Compounding applies the second rate to the amount with the first tax already added: 10 + 5 *
// 1.10 = 15.5, stored as "T10*S5". Without it the rates just add up, 10 + 5 = 15, stored as
// "T10+S5".
TEST_F(TaxCodeWindow, ACombinedCodeOfTenAndACompoundedFiveShows15Point5AndIsStored) {
  AddCode("T10", kTaxValueAdded, 10);
  AddCode("S5", kTaxSales, 5);
  struct Case {
    bool compound;
    const char* shown;
    const char* formula;
    double rate;
  };
  const Case cases[] = {{true, "15.5", "T10*S5", 0.155}, {false, "15", "T10+S5", 0.15}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.formula);
    const std::string code = c.compound ? "CC" : "CA";
    ASSERT_NE(Open(""), nullptr);
    Type(W::kCode, code);
    ChooseType(kTaxCombined);
    EXPECT_FALSE(Valid()) << "no rows yet";
    ASSERT_TRUE(AddRow("T10"));
    ASSERT_TRUE(AddRow("S5", c.compound));
    form->ItemHit(W::kGrid);
    EXPECT_EQ(form->GetFieldString(W::kCombinedRate), c.shown);
    EXPECT_TRUE(Valid());
    if (c.compound) Png("setup-taxcode-combined");
    ASSERT_TRUE(OK()) << "OK left the window up";
    const StoredCode s = Stored(code);
    ASSERT_TRUE(s.found);
    EXPECT_EQ(s.type, kTaxCombined);
    EXPECT_EQ(s.formula, c.formula);
    // A fresh table reads the rates from the file, so the stored formula is tested and not the
    // figure the window showed. It gives a fraction, 0.155, where the window shows 15.5.
    auto* table = new CTaxTab;
    table->IList();
    table->ReadTaxRates();
    EXPECT_NEAR(table->GetTaxRate(P(code).data(), CurrentDate()), c.rate, 1e-9);
    table->DisposeAll();
  }
  // Reopened, the rows come back from the formula, the first never compounded.
  ASSERT_NE(Open("CC"), nullptr);
  ASSERT_EQ(form->Grid()->rows, 2);
  EXPECT_FALSE(form->Grid()->Row(0)->compound);
  EXPECT_TRUE(form->Grid()->Row(1)->compound);
  EXPECT_FALSE(form->Grid()->ToggleCompound(0)) << "the first row has no box";
  EXPECT_EQ(form->GetFieldString(W::kCombinedRate), "15.5");
}

// Each row here is accepted when its cell is left; it is the check of the whole list that refuses
// a wrong order, three type 1 codes, a single part or the code itself.
TEST_F(TaxCodeWindow, TheOrderAndCountOfPartsDecideValidity) {
  AddCode("V1", kTaxValueAdded, 5);
  AddCode("V2", kTaxValueAdded, 6);
  AddCode("V3", kTaxValueAdded, 7);
  AddCode("S1", kTaxSales, 8);
  struct Case {
    std::vector<std::string> rows;
    bool valid;
    const char* tip;
  };
  const Case cases[] = {
      {{"V1", "V2", "S1"}, true, ""},
      {{"S1", "V1"}, false, "GST must precede sales taxes"},
      {{"V1", "V2", "V3"}, false, ""},
      {{"V1"}, false, ""},
      // A code made combined must not take part in itself.
      {{"V1", "NEWC"}, false, "A combined tax can't name itself as a sub-tax"},
  };
  // Already on file as a plain code, so that its own name can be typed as a row and reach the
  // check of the whole list.
  AddCode("NEWC", kTaxValueAdded, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.rows.size()) + " rows from " + c.rows[0]);
    ASSERT_NE(Open("NEWC"), nullptr);
    ChooseType(kTaxCombined);
    for (const std::string& row : c.rows) ASSERT_TRUE(AddRow(row)) << row << ": " << gToolTipText;
    // Drops any tip left from adding the rows, so the one compared below comes from the validity
    // check.
    gToolTipText.clear();
    EXPECT_EQ(Valid(), c.valid);
    EXPECT_EQ(gToolTipText, c.tip);
    EXPECT_EQ(Enabled(W::kOK), c.valid);
  }
  // Refused at save too: nothing is written.
  ASSERT_NE(Open("NEWC"), nullptr);
  ChooseType(kTaxCombined);
  ASSERT_TRUE(AddRow("V1"));
  ASSERT_TRUE(AddRow("NEWC"));
  // Called directly because the OK button is disabled for an invalid code; the save has to refuse
  // on its own.
  form->OKRecord();
  EXPECT_FALSE(Gone());
  // Still type 1 on file, though the window had been switched to combined.
  EXPECT_EQ(Stored("NEWC").type, kTaxValueAdded);
}

TEST_F(TaxCodeWindow, PartsThatCannotBeSubTaxesAreRefusedWithTheirTips) {
  AddCode("T10", kTaxValueAdded, 10);
  AddCode("T5", kTaxValueAdded, 5);
  AddCode("CMB", kTaxCombined, 0, "T10+T5");
  struct Case {
    const char* code;
    const char* tip;
  };
  const Case cases[] = {
      {"CMB", "A combined tax can't be a sub-tax"},
      {"*", "'*' can't be a sub-tax"},
      {"A", "'All tax' can't be a sub-tax"},
      {"T10", "Codes may not be repeated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(Open(""), nullptr);
    Type(W::kCode, "NEW");
    ChooseType(kTaxCombined);
    // Each case starts with T10 as its first row, which is what makes the last case a repeat.
    ASSERT_TRUE(AddRow("T10"));
    // The code check offers no combined code: one typed is chosen from the list it offers.
    if (std::string(c.code) == "CMB") WhenList([](CChooseRecs* list) { Choose(list, "CMB"); });
    EXPECT_FALSE(AddRow(c.code));
    EXPECT_EQ(gToolTipText, c.tip);
    // No step left over means the list did appear for CMB and the queued choice was used.
    EXPECT_TRUE(loop.steps.empty());
  }
}

// An infinite rate in both fields is how all tax is stored. On reopening, that selects the all-tax
// button and leaves the rate field empty.
TEST_F(TaxCodeWindow, AllTaxStoresBothRatesInfiniteAndReloadsAsAllTax) {
  ASSERT_NE(Open(""), nullptr);
  Type(W::kCode, "ALL");
  Type(W::kName, "Everything is tax");
  Type(W::kPaidAccount, "1300");
  Type(W::kRecAccount, "2100");
  Radio(W::kAllTax);
  EXPECT_FALSE(Enabled(W::kRate1));
  EXPECT_FALSE(Enabled(W::kDate));
  ASSERT_TRUE(OK());
  const StoredCode s = Stored("ALL");
  ASSERT_TRUE(s.found);
  EXPECT_TRUE(std::isinf(s.rate1) && std::isinf(s.rate2));
  ASSERT_NE(Open("ALL"), nullptr);
  EXPECT_TRUE(form->IsSet(W::kAllTax));
  EXPECT_FALSE(form->IsSet(W::kByDate));
  EXPECT_EQ(form->GetFieldString(W::kRate1), "");
  // Rates by date again: both rates are the typed ones.
  Radio(W::kByDate);
  Type(W::kRate1, "7.5");
  Type(W::kRate2, "9");
  ASSERT_TRUE(OK());
  EXPECT_DOUBLE_EQ(Stored("ALL").rate1, 7.5);
  EXPECT_DOUBLE_EQ(Stored("ALL").rate2, 9);
}

TEST_F(TaxCodeWindow, NewCodesAndWhatTheyNeedByCountry) {
  struct Case {
    tCountryLocalisation country;
    int16_t startType;
    bool valueAddedOffered;
  };
  const Case cases[] = {{0, kTaxValueAdded, true}, {kCountryUSA, kTaxSales, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.country));
    // Set before Open, since the type a new code starts with is chosen as the window opens.
    gCountryCode = c.country;
    ASSERT_NE(Open(""), nullptr);
    EXPECT_EQ(form->ChosenType(), c.startType);
    auto* popup = dynamic_cast<CPopup*>(form->GetPane(W::kType));
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->PGetMenuHandle()->Item(kTaxValueAdded), nullptr);
    EXPECT_EQ(popup->PGetMenuHandle()->Item(kTaxValueAdded)->enabled, c.valueAddedOffered);
    Type(W::kCode, "N1");
    EXPECT_FALSE(Valid()) << "the received account is needed";
    Type(W::kRecAccount, "2100");
    // Type 2 is complete with the received account alone; type 1 becomes valid only after the paid
    // account is typed below.
    EXPECT_EQ(Valid(), c.startType == kTaxSales) << "type 1 needs its paid account too";
    Type(W::kPaidAccount, "1300");
    EXPECT_TRUE(Valid());
    // G is in the sample company, so a new code may not take its name.
    Type(W::kCode, "G");
    EXPECT_FALSE(Valid()) << "a code already there";
  }
}

// The type is locked for a code on a detail line and for a part of a combined code, but all tax is
// locked only for the part. InUse and its note are true here only for the combined code on a line.
TEST_F(TaxCodeWindow, CodesInUseKeepTheirTypeAndACombinedOneItsParts) {
  AddCode("T10", kTaxValueAdded, 10);
  AddCode("T5", kTaxValueAdded, 5);
  AddCode("CMB", kTaxCombined, 0, "T10+T5");
  AddCode("FREE", kTaxValueAdded, 3);
  AddCode("LINE", kTaxValueAdded, 3);
  PutOnDetailLine("CMB");
  PutOnDetailLine("LINE");
  struct Case {
    const char* code;
    bool typeEnabled, allTaxEnabled, inUse;
  };
  const Case cases[] = {
      {"FREE", true, true, false},
      {"LINE", false, true, false},
      {"T10", false, false, false},  // a part of a combined code
      {"CMB", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    ASSERT_NE(Open(c.code), nullptr);
    EXPECT_EQ(Enabled(W::kType), c.typeEnabled);
    EXPECT_EQ(Enabled(W::kAllTax), c.allTaxEnabled);
    EXPECT_EQ(form->InUse(), c.inUse);
    EXPECT_EQ(Shown(W::kInUseNote), c.inUse);
  }
  // The combined code on a line: no rows gained or lost, nothing typed or ticked.
  ASSERT_NE(Open("CMB"), nullptr);
  EXPECT_FALSE(Enabled(W::kAddRow));
  EXPECT_FALSE(Enabled(W::kDeleteRow));
  // The command reaches the form without the disabled button, so the row count shows that this way
  // in is closed too.
  form->DoCommand(W::kAddRowCommand);
  EXPECT_EQ(form->Grid()->rows, 2);
  EXPECT_FALSE(form->Grid()->IsEditable(LongPoint{0, CTaxCombo::kCodeColumn}));
  // Row 1 is tried because row 0 never has a box; a refusal here comes from the code being in use.
  EXPECT_FALSE(form->Grid()->ToggleCompound(1));
  Png("setup-taxcode-inuse");
}

// Codes of five characters with a sign between them: five take 5 * 5 + 4 = 29 characters, six take
// 6 * 5 + 5 = 35, past the 31 that fit.
TEST_F(TaxCodeWindow, AFormulaPast31CharactersIsRefusedAtSaveNotCut) {
  AddCode("VAT01", kTaxValueAdded, 1);
  AddCode("VAT02", kTaxValueAdded, 1);
  for (const char* code : {"SAL01", "SAL02", "SAL03", "SAL04"}) AddCode(code, kTaxSales, 1);
  ASSERT_NE(Open(""), nullptr);
  Type(W::kCode, "LONG");
  ChooseType(kTaxCombined);
  for (const char* code : {"VAT01", "VAT02", "SAL01", "SAL02", "SAL03"}) ASSERT_TRUE(AddRow(code)) << code;
  // Five codes of five: 29 characters fit.
  EXPECT_EQ(TaxFormulaOfRows(form->Grid()->List()).size(), 29u);
  ASSERT_TRUE(AddRow("SAL04"));
  // The validity check lets the long formula pass; its length is refused only at save.
  EXPECT_TRUE(Valid());
  gToolTipText.clear();
  form->OKRecord();
  EXPECT_FALSE(Gone()) << "the window stays for the user to shorten the formula";
  EXPECT_EQ(gToolTipText, "The sub-tax codes are too long together: they must fit 31 characters");
  EXPECT_FALSE(Stored("LONG").found);
  // One part fewer fits and is stored whole.
  form->Grid()->DeleteLine(5);
  form->ItemHit(W::kGrid);
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored("LONG").formula, "VAT01+VAT02+SAL01+SAL02+SAL03");
}

TEST_F(TaxCodeWindow, ChangingACodeRewritesItsRecordInPlace) {
  // Read before the window opens, to compare with the number after the save.
  const uint32_t before = Stored("G").sequence;
  ASSERT_NE(Open("G"), nullptr);
  Type(W::kName, "Goods and services");
  ASSERT_TRUE(OK());
  const StoredCode s = Stored("G");
  EXPECT_EQ(s.name, "Goods and services");
  EXPECT_EQ(s.sequence, before);
  // A rate that was not touched must survive a save that changes the name.
  EXPECT_DOUBLE_EQ(s.rate2, 15);
}

}  // namespace tax_window_test
