// The rule window over a generated book in a real document, headless, as the rules list
// opens it: New, Modify and Duplicate open it; each of the Part's edge cases beside the
// rule it is stored as and reopened; the amount that is no number and the condition too long
// keep OK dim, the latter with a tip; the formula editor offers the condition variables and
// hands its formula back; random rules of every mode written and reopened show the same
// items; New Rule from a statement line's group opens the window on the rule it prepared.
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "app/scripted_runloop.h"
#include "app/windows/windowfactory.h"
#include "banking/rules/newrule.h"
#include "banking/rules/splitform5.h"
#include "banking/statement/statementline.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/modal.h"
#include "framework/views/desktop.h"
#include "framework/views/window.h"
#include "lists/fielddialog.h"
#include "lists/recordlist.h"
#include "lists/stringlistpane.h"
#include "lists/windows/filelist_fixture.h"
#include "model/business/servicerecords.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transactiontypes.h"
#include "posting/addrecord.h"
#include "posting/bookgenerator.h"
#include "posting/engine/tempchqinfo.h"
#include "posting/oracles.h"
#include "receivables/autosplit.h"
#include "receivables/splitwindows.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace splitform_window {

using F = CSplitForm5;

// What the window shows of a rule besides its condition.
struct tActionItems {
  // The action and the kind hold the item number of the radio button that is set, so they can be
  // passed straight to Radio and compared with what IsSet finds.
  int16_t action = F::kSplitRadio, kind = F::kBothRadio;
  double amounts[3] = {100, 0, 0};
  bool percents[3] = {true, true, true};
  std::string accounts[4];
  bool third = false, fourth = false, inactive = false;
  std::string name;
  int16_t priority = 1;  // the pop-up's entry: priority 0
  // Compares the doubles exactly, without a tolerance: an amount has to come back from the stored
  // rule as the very same double for two sets of items to be equal.
  bool operator==(const tActionItems&) const = default;
};

// Holds at most one rule window, in form. Open and Close manage it for most tests; a test that
// gets its window from the rules list puts it in form itself and calls DetectDisposal. The window
// disposes of itself when OK succeeds, so form may point to a dead object, and Disposed has to be
// asked before it is used again.
class SplitFormWindowTest : public FileListFixture {
 protected:
  void SetUp() override {
    FileListFixture::SetUp();
    ASSERT_TRUE(folder.Made());
    ASSERT_EQ(CreateDocumentFile(folder.Path("Rules.quillstack")), noErr);
    gPeriods.Data()->OpenCount = 1;
    CSession::WriteGlobals(kPeriodsArea);
    BookOptions options;
    options.transactions = 4;
    options.names = 3;
    book = GenerateBook(options);
    // The loop is a member that plays the steps a test pushes on it. A modal window opened by a
    // call under test is driven by such a step, which must be queued before that call.
    platform::QSApplication::Shared().SetRunLoopBackend(&loop);
    InstallSplitWindows();
    InstallRuleWindow();
    modeless = gModelessEntryWindows;
    gModelessEntryWindows = true;
    // The rule caches are global and outlast a document, so they are dropped here and again in
    // TearDown. Otherwise FindSplit could answer from the rules of the test before.
    ForgetAutoSplitCaches();
    tips.clear();
    // The lambda captures nothing and reaches the tips through the static member. Being static
    // they also outlive a test, which is why they are cleared just before.
    gFormHooks.displayCoachTip = [](CPane*, const std::string& text) { tips.push_back(text); };
  }
  void TearDown() override {
    // The window goes first, while its document and the run loop are still there; the base fixture
    // is torn down last.
    Close();
    ForgetAutoSplitCaches();
    gModelessEntryWindows = modeless;
    gRuleWindow = {};
    // The backend is this fixture's own member, so the shared application has to let go of it
    // before the fixture is destroyed.
    platform::QSApplication::Shared().SetRunLoopBackend(nullptr);
    FileListFixture::TearDown();
  }

  // The window over a new rule (index -1) or the rules' record at index, the others to step to.
  F* Open(int32_t index = -1) {
    // A window still open is disposed of, not confirmed with OK, so whatever it showed is dropped
    // unsaved.
    Close();
    auto* selection = CSelection::New(kAutoSplitFile, "");
    if (index >= 0) {
      // The selection has to be filled and tabularised before it can be moved to an index. The
      // whole file is selected, not just the one record, so that Next and Previous have rules to
      // step to.
      selection->AllRecords();
      selection->Tabularise();
      selection->SeekToIndex(index);
    }
    form = new F;
    form->selection = selection;
    form->record = MakeNativeRecord(kAutoSplitFile);
    form->record->IRecord(selection);
    DetectDisposal(form);
    // When the form cannot be opened, tracking stops and null is returned, so a test checks the
    // result of Open before it touches an item.
    if (!form->IForm(F::kForm, selection, nullptr)) {
      ForgetDisposal(form);
      form = nullptr;
    }
    return form;
  }
  void Close() {
    // After a successful OK the window is already gone, and a second Dispose would act on a dead
    // object. The tracking entry is removed in both cases, so that a later window at the same
    // address is not taken for a disposed one.
    if (form && !Disposed(form)) form->Dispose();
    if (form) ForgetDisposal(form);
    form = nullptr;
  }
  bool Open_() const { return form && !Disposed(form); }
  // The one rule window on the desktop, or null.
  static F* Shown() {
    if (!gDesktop || !gDesktop->windows) return nullptr;
    // The list counts from 1, so the loop runs from the item count down to 1. The form is found
    // through its window's supervisor, as the desktop lists windows and not forms.
    for (int32_t i = gDesktop->windows->GetNumItems(); i >= 1; --i)
      if (auto* window = dynamic_cast<CWindow*>(gDesktop->windows->NthItem(i)))
        if (auto* shown = dynamic_cast<F*>(window->supervisor)) return shown;
    return nullptr;
  }

  // Sets the items as the user would: each changed item's handler runs.
  void Hit(int16_t item) { form->ItemHit(item); }
  void Check(int16_t item, bool on) {
    form->SetCheck(item, on);
    Hit(item);
  }
  void Choose(int16_t item, int16_t entry) {
    form->SelectMenuItem(item, entry);
    Hit(item);
  }
  void Type(int16_t item, const std::string& text) {
    form->SetFieldString(item, text);
    Hit(item);
  }
  void Radio(int16_t item) {
    form->SetRadio(item);
    Hit(item);
  }
  void Show(const tRuleCondition& c) {
    // The mode is set before anything else, and each term is ticked or unticked before its
    // relation and text are filled in. Terms that are off are set too, so nothing from the
    // window's opening state is left in them.
    Choose(F::kModeItem, c.mode);
    Type(F::kFormulaItem, c.formula);
    for (int term = 0; term < kTermCount; ++term) {
      const tRuleTerm& t = c.terms[size_t(term)];
      Check(F::kTermChecks[term], t.on);
      Choose(F::kTermRelations[term], t.relation);
      Type(F::kTermTexts[term], t.text);
    }
    Check(F::kContraCheck, c.contra.on);
    Choose(F::kContraRelation, c.contra.relation);
    Type(F::kContraText, c.contra.text);
  }
  void Show(const tActionItems& a) {
    Radio(a.kind);
    const int16_t amounts[] = {F::kAmount1Item, F::kAmount2Item, F::kAmount3Item};
    const int16_t percents[] = {F::kPercent1Check, F::kPercent2Check, F::kPercent3Check};
    for (int n = 0; n < 3; ++n) {
      Type(amounts[n], FloatText(a.amounts[n]));
      // Typing the digits runs the field's handler; SetFloat then puts the double itself in the
      // field. The exact comparison in tActionItems so rests on the value and not on how its text
      // was read.
      form->SetFloat(amounts[n], a.amounts[n]);
      Check(percents[n], a.percents[n]);
    }
    const int16_t accounts[] = {F::kAccount1Item, F::kAccount2Item, F::kAccount3Item, F::kAccount4Item};
    for (int n = 0; n < 4; ++n) Type(accounts[n], a.accounts[n]);
    Check(F::kThirdCheck, a.third);
    Check(F::kFourthCheck, a.fourth);
    Type(F::kNameCodeItem, a.name);
    Choose(F::kPriorityItem, a.priority);
    Check(F::kInactiveCheck, a.inactive);
    Radio(a.action);
  }
  tActionItems Action() {
    tActionItems a;
    // If no radio button of a group is set, the struct's default stays: split for the action, both
    // for the kind.
    for (int16_t radio : {F::kSplitRadio, F::kAllocateRadio, F::kSkipRadio})
      if (form->IsSet(radio)) a.action = radio;
    for (int16_t radio : {F::kReceiptsRadio, F::kPaymentsRadio, F::kBothRadio})
      if (form->IsSet(radio)) a.kind = radio;
    const int16_t amounts[] = {F::kAmount1Item, F::kAmount2Item, F::kAmount3Item};
    const int16_t percents[] = {F::kPercent1Check, F::kPercent2Check, F::kPercent3Check};
    for (int n = 0; n < 3; ++n) {
      a.amounts[n] = form->GetFloat(amounts[n]);
      a.percents[n] = form->IsSet(percents[n]);
    }
    const int16_t accounts[] = {F::kAccount1Item, F::kAccount2Item, F::kAccount3Item, F::kAccount4Item};
    for (int n = 0; n < 4; ++n) a.accounts[n] = form->GetFieldString(accounts[n]);
    a.third = form->IsSet(F::kThirdCheck);
    a.fourth = form->IsSet(F::kFourthCheck);
    a.name = form->GetFieldString(F::kNameCodeItem);
    a.priority = form->SelectedMenuItem(F::kPriorityItem);
    a.inactive = form->IsSet(F::kInactiveCheck);
    return a;
  }
  // Gives the shortest digits that read back as the same double, whatever the locale: 12.5 gives
  // 12.5 and 100 gives 100. The shorter of plain and exponent form is taken, so 100000 would come
  // out as 1e+05, a form the amount term does not read. Amounts used in a condition have to stay
  // small enough to avoid that.
  static std::string FloatText(double value) {
    char digits[32];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  }
  // A dim button is not hit at all and counts as a failure. True means that the window closed
  // itself, and form then still holds the dead pointer until Close, Open or ForgetDisposal deals
  // with it.
  bool OK() {
    if (!form->GetPane(F::kOKItem)->IsEnabled()) return false;
    Hit(F::kOKItem);
    return Disposed(form);
  }

  // The stored rules: condition and flags.
  struct tStored {
    std::string match;
    int32_t flags = 0;
    double amounts[3] = {};
    std::string accounts[4], name;
    int16_t priority = 0;
  };
  // Reads the file anew on each call, in record order. A rule just added is therefore the last
  // one, and position n here is the rule that Open(n) shows.
  static std::vector<tStored> Stored() {
    std::vector<tStored> rules;
    Walk<CSplit>(kAutoSplitFile, [&](CSplit& r, CSelection&) {
      tStored s;
      Str255 text;
      r.RSplitMatch(text);
      s.match = PToStd(text);
      s.flags = r.RFlags();
      s.amounts[0] = r.RSplitPercent();
      s.amounts[1] = r.RSplitAmt2();
      s.amounts[2] = r.RSplitAmt3();
      for (int n = 0; n < 4; ++n) {
        r.RSplitAcct(n + 1, text);
        s.accounts[n] = PToStd(text);
      }
      r.RNameCode(text);
      s.name = PToStd(text);
      s.priority = r.RPriority();
      rules.push_back(s);
    });
    return rules;
  }
  // Writes the record directly, past the window and its checks, so a test can store a condition
  // just as it wants the window to find it.
  static uint32_t AddRule(const std::string& match, int32_t flags, double first = 100,
                          const std::string& account1 = "6000", const std::string& account2 = "") {
    return AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& rule) {
      Str255 text;
      StdToP(match, text);
      rule.WSplitMatch(text);
      // The first argument is the mask of bits to change. With -1 every bit is taken from flags,
      // so nothing the new record started with remains.
      rule.SetFlags(-1, flags);
      rule.WSplitPercent(first);
      StdToP(account1, text);
      rule.WSplitAcct1(text);
      StdToP(account2, text);
      rule.WSplitAcct2(text);
    });
  }

  TempFolder folder;
  Book book;
  ScriptedRunLoop loop;
  F* form = nullptr;
  bool modeless = true;
  static inline std::vector<std::string> tips;
};

TEST_F(SplitFormWindowTest, TheTemplatePassesTheLayoutCheckBuiltAndAsWritten) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, F::kForm);
  ASSERT_NE(entry, nullptr);
  FormTemplate formTemplate{};
  ASSERT_TRUE(ReadFormTemplate(entry->bytes, entry->length, &formTemplate));
  EXPECT_EQ(CheckFormLayout(TemplateLayout(formTemplate)), std::vector<std::string>{});
  // Each mode as it shows: the terms' or the formula's layer, or neither.
  ASSERT_NE(Open(), nullptr);
  // The all-terms mode comes last on purpose: the label read after the loop belongs to the mode
  // the loop ended on.
  for (int16_t mode : {kFormulaMode, kAutoMatchMode, kAnyTermMode, kAllTermsMode}) {
    Choose(F::kModeItem, mode);
    EXPECT_EQ(CheckFormLayout(BuiltFormLayout(*form, formTemplate)), std::vector<std::string>{}) << mode;
    EXPECT_EQ(form->GetPane(F::kFormulaItem)->IsVisible(), mode == kFormulaMode);
    // The comparison relies on the two term modes having the lowest numbers. In the auto-match
    // mode both this line and the one above expect false, as neither layer shows.
    EXPECT_EQ(form->GetPane(F::kMemoText)->IsVisible(), mode <= kAnyTermMode);
  }
  EXPECT_EQ(form->GetFieldString(F::kTrueLabel), "are true");
  Choose(F::kModeItem, kFormulaMode);
  EXPECT_EQ(form->GetFieldString(F::kTrueLabel), "is true");
}

TEST_F(SplitFormWindowTest, TheRulesListsNewModifyAndDuplicateOpenIt) {
  AddRule("POWER", 0, 60, "6000", "6100");
  CEditSplits* list = OpenAutoSplitsList();
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->pane->list->rows, 1);
  // AddRecord returns with the window still open, so the test looks it up on the desktop. Open did
  // not make this one, and its disposal has to be tracked by hand.
  list->AddRecord();
  form = Shown();
  ASSERT_NE(form, nullptr) << "New opened no rule window";
  DetectDisposal(form);
  EXPECT_EQ(form->mode, kNewRecordMode);
  EXPECT_FALSE(form->GetPane(F::kOKItem)->IsEnabled()) << "no term ticked";
  // Typing the text is enough to enable OK here; the test itself ticks no check box.
  Type(F::kNameOrMemoText, "RENT");
  EXPECT_TRUE(form->GetPane(F::kOKItem)->IsEnabled());
  Type(F::kAccount1Item, "6200");
  ASSERT_TRUE(OK());
  // The next window will be put in the same variable, so the tracking of this one has to end
  // before its pointer is overwritten.
  ForgetDisposal(form);
  form = nullptr;
  EXPECT_EQ(list->pane->list->rows, 2) << "the new rule is listed";
  ASSERT_EQ(Stored().size(), 2u);
  EXPECT_EQ(Stored()[1].match, "RENT");
  EXPECT_EQ(Stored()[1].accounts[0], "6200");

  list->pane->list->SelectNone();
  list->pane->list->Highlight().Select(0);
  list->ModifyHighlight();
  form = Shown();
  ASSERT_NE(form, nullptr) << "Modify opened no rule window";
  DetectDisposal(form);
  EXPECT_EQ(form->mode, kExistingMode);
  // Which rule stands in the first row depends on the list's order, so either is accepted. The
  // text is kept, because the duplicate made from the same row must show it too.
  const std::string first = form->GetFieldString(F::kNameOrMemoText);
  EXPECT_TRUE(first == "POWER" || first == "RENT") << first;
  Close();

  list->pane->list->SelectNone();
  list->pane->list->Highlight().Select(0);
  list->DuplicateRec();
  form = Shown();
  ASSERT_NE(form, nullptr) << "Duplicate opened no rule window";
  DetectDisposal(form);
  EXPECT_EQ(form->mode, kDuplicateMode);
  EXPECT_EQ(form->GetFieldString(F::kNameOrMemoText), first);
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored().size(), 3u);
}

TEST_F(SplitFormWindowTest, ThePartsEdgeCasesReopenAsStored) {
  // Five terms: four are read, so it shows as its formula.
  const std::string five = "NameOrMemo = \"a@\" and Memo = \"b\" and Name = \"c\" and Ref = \"d\" and Amount = 1";
  // The rules are added in the order in which Next will reach them: this one is index 0, the bank
  // account rule 1, the plain text 2 and the auto-match rule 3.
  AddRule(five, CSplit::kFormula);
  // A bank account term: its check box, and the terms under it.
  AddRule("Contra = \"1000\" and (Memo = \"@fee@\" or Amount < 5)", CSplit::kFormula);
  // A plain text, starts with.
  AddRule("POWER", 0);
  // An auto-match rule.
  AddRule(kAutoMatchCondition, CSplit::kMatchInvoice);
  ASSERT_NE(Open(0), nullptr);
  EXPECT_EQ(form->SelectedMenuItem(F::kModeItem), kFormulaMode);
  EXPECT_EQ(form->GetFieldString(F::kFormulaItem), five);

  Hit(F::kNextItem);
  EXPECT_EQ(form->SelectedMenuItem(F::kModeItem), kAnyTermMode);
  EXPECT_TRUE(form->IsSet(F::kContraCheck));
  EXPECT_EQ(form->GetFieldString(F::kContraText), "1000");
  EXPECT_EQ(form->SelectedMenuItem(F::kContraRelation), 1);
  EXPECT_TRUE(form->IsSet(F::kMemoCheck));
  EXPECT_EQ(form->SelectedMenuItem(F::kMemoRelation), kContains);
  EXPECT_EQ(form->GetFieldString(F::kMemoText), "fee");
  EXPECT_TRUE(form->IsSet(F::kAmountCheck));
  // The amount pop-up's entries are =, <>, <, <=, > and >= counted from 1, so the stored < is
  // entry 3. The bank account pop-up starts the same way, with = as 1 and <> as 2.
  EXPECT_EQ(form->SelectedMenuItem(F::kAmountRelation), 3);
  EXPECT_EQ(form->GetFieldString(F::kAmountText), "5");
  EXPECT_FALSE(form->IsSet(F::kNameOrMemoCheck));
  EXPECT_TRUE(form->GetPane(F::kMemoText)->IsEnabled());
  EXPECT_FALSE(form->GetPane(F::kNameText)->IsEnabled());

  // Previous steps back, Next on again.
  EXPECT_TRUE(form->GetPane(F::kPreviousItem)->IsEnabled());
  Hit(F::kPreviousItem);
  EXPECT_EQ(form->GetFieldString(F::kFormulaItem), five);
  EXPECT_FALSE(form->GetPane(F::kPreviousItem)->IsEnabled()) << "the first rule";
  Hit(F::kNextItem);
  EXPECT_TRUE(form->IsSet(F::kContraCheck));
  // A plain text changed to formula mode is stored as an expression.
  Hit(F::kNextItem);
  EXPECT_EQ(form->SelectedMenuItem(F::kModeItem), kAllTermsMode);
  EXPECT_EQ(form->SelectedMenuItem(F::kNameOrMemoRelation), kStartsWith);
  Choose(F::kModeItem, kFormulaMode);
  // OK is not hit for this rule. Next stores what the window shows before it steps on, which the
  // later look at rules[2] depends on.
  Type(F::kFormulaItem, "Length(Memo) > 3");
  // The auto-match rule changed to formula mode is no auto-match rule any more.
  Hit(F::kNextItem);
  EXPECT_EQ(form->SelectedMenuItem(F::kModeItem), kAutoMatchMode);
  EXPECT_EQ(form->GetFieldString(F::kFormulaItem), "");
  EXPECT_FALSE(form->GetPane(F::kMemoText)->IsVisible());
  Choose(F::kModeItem, kFormulaMode);
  Type(F::kFormulaItem, "Ref = \"9\" or Amount = 42");
  ASSERT_TRUE(OK());
  std::vector<tStored> rules = Stored();
  ASSERT_EQ(rules.size(), 4u);
  EXPECT_EQ(rules[2].match, "Length(Memo) > 3");
  EXPECT_TRUE(rules[2].flags & CSplit::kFormula);
  EXPECT_EQ(rules[3].match, "Ref = \"9\" or Amount = 42");
  EXPECT_EQ(rules[3].flags & (CSplit::kFormula | CSplit::kMatchInvoice), CSplit::kFormula);
  // Reopened it reads as its terms; it matches by its formula.
  ASSERT_NE(Open(3), nullptr);
  EXPECT_EQ(form->SelectedMenuItem(F::kModeItem), kAnyTermMode);
  EXPECT_TRUE(form->IsSet(F::kRefCheck));
  EXPECT_EQ(form->SelectedMenuItem(F::kRefRelation), kIs);
  Close();
  tSplitLine line;
  line.kind = kCP;
  line.memo = "no";  // too short for the rule before it
  line.amount = 42;
  // Traced in record order: the first rule wants an amount of 1, the second a memo with fee or an
  // amount under 5, and the third a memo longer than three characters, where this one has two. The
  // amount of 42 fits just the fourth. The rule returned is not disposed of here.
  CSplit* found = FindSplit(line);
  ASSERT_NE(found, nullptr);
  Str255 text;
  found->RSplitMatch(text);
  EXPECT_EQ(PToStd(text), "Ref = \"9\" or Amount = 42");
}

TEST_F(SplitFormWindowTest, TermsWithADoubleQuoteAndIsNotAreStoredAsExpressionsAndMatch) {
  struct Case {
    const char* what;
    int16_t relation;
    std::string text, stored;
    int32_t flags;
  } cases[] = {
      {"is not: an expression", kIsNot, "Rent", "NameOrMemo <> \"Rent\"", CSplit::kFormula},
      {"starts with: plain", kStartsWith, "Rent", "Rent", 0},
      {"contains: plain", kContains, "Rent", "Rent", CSplit::kContains},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(Open(), nullptr);
    // No box is ticked here, as the name-or-memo term of a new rule needs just its relation and
    // text. Starts with and contains are kept as plain text, with a flag telling them apart; is
    // not has no plain form.
    Choose(F::kNameOrMemoRelation, c.relation);
    Type(F::kNameOrMemoText, c.text);
    ASSERT_TRUE(OK());
    const tStored made = Stored().back();
    EXPECT_EQ(made.match, c.stored);
    EXPECT_EQ(made.flags & (CSplit::kFormula | CSplit::kContains), c.flags);
    ASSERT_NE(Open(int32_t(Stored().size()) - 1), nullptr);
    EXPECT_EQ(form->SelectedMenuItem(F::kModeItem), kAllTermsMode);
    EXPECT_EQ(form->SelectedMenuItem(F::kNameOrMemoRelation), c.relation);
    EXPECT_EQ(form->GetFieldString(F::kNameOrMemoText), c.text);
    Close();
  }

  // A payee with double quotes, contained, with a bank account term: it round-trips and matches.
  ASSERT_NE(Open(), nullptr);
  Check(F::kNameOrMemoCheck, false);
  Check(F::kNameCheck, true);
  Choose(F::kNameRelation, kContains);
  Type(F::kNameText, "Joe \"Q\"");
  // The bank account's relation is left as the new window has it, and the stored text below shows
  // that this is =.
  Check(F::kContraCheck, true);
  Type(F::kContraText, "1000");
  Type(F::kAccount1Item, "6000");
  Choose(F::kPriorityItem, 10);  // tried before the rules above
  ASSERT_TRUE(OK());
  // Contains puts an @ at both ends of the text, and each double quote inside gets a backslash so
  // that the literal does not end early. The terms are put in brackets after the bank account term
  // even when there is just one.
  EXPECT_EQ(Stored().back().match, "Contra = \"1000\" and (Name = \"@Joe \\\"Q\\\"@\")");
  ASSERT_NE(Open(int32_t(Stored().size()) - 1), nullptr);
  EXPECT_EQ(form->SelectedMenuItem(F::kModeItem), kAllTermsMode);
  EXPECT_TRUE(form->IsSet(F::kNameCheck));
  EXPECT_EQ(form->GetFieldString(F::kNameText), "Joe \"Q\"");
  EXPECT_TRUE(form->IsSet(F::kContraCheck));
  Close();
  tSplitLine line;
  line.kind = kCR;
  line.name = "Big Joe \"Q\" Ltd";
  line.memo = "Sale";
  line.contra = "1000";
  line.amount = 10;
  // The line is captured by reference, so changing its bank account below is enough to look again.
  // When no rule matches, text keeps its zero length and the result is an empty string.
  const auto found = [&]() -> std::string {
    CSplit* rule = FindSplit(line);
    Str255 text = {0};
    if (rule) rule->RSplitMatch(text);
    return PToStd(text);
  };
  EXPECT_EQ(found(), Stored().back().match) << "the payee with the double quotes matches";
  line.contra = "1010";
  EXPECT_EQ(found(), "NameOrMemo <> \"Rent\"") << "another bank's line: the next rule";
}

TEST_F(SplitFormWindowTest, AnAmountThatIsNoNumberOrAConditionTooLongKeepsOKDim) {
  ASSERT_NE(Open(), nullptr);
  // With the name-or-memo term off, the amount term alone decides whether OK is enabled.
  Check(F::kNameOrMemoCheck, false);
  Check(F::kAmountCheck, true);
  Choose(F::kAmountRelation, 5);
  struct {
    const char* text;
    bool ok;
  } amounts[] = {{"", false}, {"1 or 1", false}, {"Length(Memo)", false}, {"12,5", false}, {"120.50", true}, {"-4", true}};
  for (const auto& a : amounts) {
    Type(F::kAmountText, a.text);
    EXPECT_EQ(form->GetPane(F::kOKItem)->IsEnabled(), a.ok) << a.text;
  }
  EXPECT_NE(std::find(tips.begin(), tips.end(),
                      "The amount to compare with must be a plain number, such as 120.50."),
            tips.end());
  // Switched off, a rule may be saved whatever its terms say.
  Type(F::kAmountText, "x");
  // Switching the rule off excuses a bad amount, but further down it does not excuse a condition
  // that is too long.
  Check(F::kInactiveCheck, true);
  EXPECT_TRUE(form->GetPane(F::kOKItem)->IsEnabled());
  Check(F::kInactiveCheck, false);

  // Over 255 bytes the condition is not stored cut: OK stays dim, and a tip says why, once.
  tips.clear();
  Type(F::kAmountText, "5");
  Check(F::kMemoCheck, true);
  Type(F::kMemoText, std::string(100, 'm'));
  Check(F::kNameCheck, true);
  Type(F::kNameText, std::string(100, 'n'));
  // Besides the texts the condition takes 38 to 42 bytes, depending on the relations. Two texts of
  // 100 therefore give at most 242 bytes, which fits in 255, while 100 and 120 give at least 258.
  EXPECT_TRUE(form->GetPane(F::kOKItem)->IsEnabled()) << WriteCondition(form->ShownCondition()).text.size();
  Type(F::kNameText, std::string(120, 'n'));
  EXPECT_GT(WriteCondition(form->ShownCondition()).text.size(), kConditionBytes);
  EXPECT_FALSE(form->GetPane(F::kOKItem)->IsEnabled());
  Check(F::kInactiveCheck, true);
  EXPECT_FALSE(form->GetPane(F::kOKItem)->IsEnabled()) << "switched off it would still be stored cut";
  ASSERT_EQ(tips.size(), 1u);
  EXPECT_EQ(tips[0], "The rule's condition is longer than 255 characters: shorten its texts.");
  // Hit is called directly because the OK helper would return at the dim button. This shows that
  // the window itself refuses the item: it stays open and nothing is stored.
  Hit(F::kOKItem);
  EXPECT_TRUE(Open_());
  EXPECT_TRUE(Stored().empty());
}

TEST_F(SplitFormWindowTest, TheFormulaEditorOffersTheVariablesAndHandsBackItsFormula) {
  ASSERT_NE(Open(), nullptr);
  Choose(F::kModeItem, kFormulaMode);
  Type(F::kFormulaItem, "Amount > 1");
  static std::vector<std::string> offered;
  offered.clear();
  // The step has to be queued before the editor's button is hit, since that call does not return
  // until the dialog has closed. The lambda has no captures and so collects the names in a static
  // vector, emptied first in case the test is repeated.
  loop.steps.push_back([] {
    auto* dialog = dynamic_cast<CFieldDialog*>(ModalStackForm(0));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->GetFieldString(CFieldDialog::kExpressionItem), "Amount > 1");
    ASSERT_NE(dialog->namesList, nullptr);
    CStringList* names = dialog->namesList->List();
    // Looks at no more than the first six names, because the list may go on after the variables.
    // They appear here in alphabetical order, not in the order the provider adds them.
    for (int32_t n = 1; n <= names->Count() && n <= 6; ++n) {
      Str255 text;
      names->GetString(n, text);
      offered.push_back(PToStd(text));
    }
    dialog->SetFieldString(CFieldDialog::kExpressionItem, "Amount > 1 and Contra = \"1000\"");
    dialog->HitDefault();
  });
  Hit(F::kFormulaEditorItem);
  EXPECT_EQ(offered, (std::vector<std::string>{"Amount", "Contra", "Memo", "Name", "NameOrMemo", "Ref"}));
  EXPECT_EQ(form->GetFieldString(F::kFormulaItem), "Amount > 1 and Contra = \"1000\"");
  ASSERT_TRUE(OK());
  EXPECT_EQ(Stored().back().match, "Amount > 1 and Contra = \"1000\"");
  EXPECT_TRUE(Stored().back().flags & CSplit::kFormula);
}

TEST_F(SplitFormWindowTest, RandomRulesOfEveryModeWrittenAndReopenedShowTheSameItems) {
  const uint32_t seed = std::random_device{}();
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  const auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  // The quotes and the backslash are there to exercise the escaping. The @ is left out because it
  // marks the open end of a text: one that is exactly x@ would be read back as starting with x.
  const std::string letters = "abcXYZ 019\"\\'-&";
  const auto text = [&](int most) {
    std::string made;
    const int length = 1 + pick(most);
    for (int n = 0; n < length; ++n) made += letters[size_t(pick(int(letters.size())))];
    return made;
  };
  const char* accounts[] = {"", "4000", "6000", "6100", "6200", "1000"};
  // None of these reads as a sequence of terms: each has a function, a calculation or a variable
  // where a term needs a variable on the left or a constant on the right. They therefore reopen in
  // formula mode.
  const char* formulas[] = {"Length(Memo) > 3", "Amount * 2 > 10", "Left(Name, 1) = \"J\"", "Memo = Name"};
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    tRuleCondition c;
    c.mode = int16_t(1 + pick(4));
    if (c.mode <= kAnyTermMode) {
      int on = 0;
      for (int term = 0; term < kTermCount; ++term) {
        // Each term is left out half of the time, and no more than four are used, because a
        // condition of five would reopen as its formula.
        if (pick(2) == 0 || on == 4) continue;
        ++on;
        tRuleTerm& t = c.terms[size_t(term)];
        t.on = true;
        if (term == kAmountTerm) {
          t.relation = int16_t(1 + pick(6));
          // Gives -1000.00 to 1000.00 in hundredths, a range in which FloatText writes no
          // exponent.
          t.text = FloatText((pick(200001) - 100000) / 100.0);
        } else {
          t.relation = int16_t(1 + pick(4));
          t.text = text(12);
        }
      }
      // At least one term is needed: without any, OK would stay dim, and a bank account term on
      // its own would reopen as a formula.
      if (on == 0) c.terms[kMemoTerm] = {true, kIs, text(8)};
      if (pick(3) == 0) c.contra = {true, int16_t(1 + pick(2)), text(6).substr(0, 13)};
      if (on < 2) c.mode = kAllTermsMode;  // one term has no joining word to show
    } else if (c.mode == kFormulaMode) {
      c.formula = formulas[pick(4)];
    }
    tActionItems a;
    a.action = std::vector<int16_t>{F::kSplitRadio, F::kAllocateRadio, F::kSkipRadio}[size_t(pick(3))];
    a.kind = std::vector<int16_t>{F::kReceiptsRadio, F::kPaymentsRadio, F::kBothRadio}[size_t(pick(3))];
    for (int n = 0; n < 3; ++n) {
      a.amounts[n] = pick(20001) / 100.0;
      a.percents[n] = pick(2) == 0;
    }
    for (auto& account : a.accounts) account = accounts[pick(6)];
    a.third = pick(2) == 0;
    // A fourth part is drawn only together with a third, the combination that comes back
    // unchanged.
    a.fourth = a.third && pick(2) == 0;
    a.name = a.action == F::kAllocateRadio ? "D" + std::to_string(pick(3)) : "";
    if (a.action == F::kAllocateRadio) a.accounts[3].clear();  // the name's rule shows no fourth account
    a.priority = int16_t(1 + pick(10));
    a.inactive = pick(4) == 0;

    ASSERT_NE(Open(), nullptr);
    Show(c);
    Show(a);
    ASSERT_TRUE(OK()) << WriteCondition(c).text;
    // The book starts without rules and each round adds one, so the round's number is the index of
    // the rule just stored.
    ASSERT_NE(Open(round), nullptr);
    tRuleCondition expected = c;
    // A reopened condition also carries its stored text as the formula, even in the term modes; an
    // auto-match rule carries an empty one.
    expected.formula = c.mode == kAutoMatchMode ? "" : WriteCondition(c).text;
    if (c.mode <= kAnyTermMode)
      for (tRuleTerm* t : {&expected.terms[0], &expected.terms[1], &expected.terms[2], &expected.terms[3],
                           &expected.terms[4], &expected.contra})
        if (!t->on) *t = {};
    tRuleCondition shown = form->ShownCondition();
    if (c.mode > kAnyTermMode) {
      // Terms that are not shown are not stored.
      shown.terms = expected.terms;
      shown.contra = expected.contra;
    }
    EXPECT_EQ(shown, expected) << WriteCondition(c).text;
    EXPECT_EQ(Action(), a);
    // The second part's box is not among the compared items because it follows from the others. It
    // is off just for a first part of 100 percent with no third part: 60 percent or a fixed 100
    // sets it.
    const bool whole = std::fabs(a.amounts[0] - 100) < 0.0001;
    EXPECT_EQ(form->IsSet(F::kSecondCheck), !a.percents[0] || !whole || a.third);
    Close();
  }
}

// Each part gives an account, its share of the money and its place in the split, where 0 starts a
// new group. The amount is the whole statement line's and is repeated on each of its parts. The
// caller owns the lines and frees them with Dispose.
std::vector<CStatementLine*> Group(std::initializer_list<std::tuple<const char*, double, int16_t>> parts,
                                   double amount, const std::string& memo, const std::string& payee) {
  std::vector<CStatementLine*> lines;
  for (const auto& [account, part, index] : parts) {
    auto* line = new CStatementLine;
    line->splitIndex = index;
    line->amount = amount;
    line->lineAmount = part;
    StdToP(memo, line->memo);
    StdToP(payee, line->payee);
    StdToP(account, line->account);
    lines.push_back(line);
  }
  return lines;
}
void Dispose(std::vector<CStatementLine*>& lines) {
  for (CStatementLine* line : lines) line->Dispose();
  lines.clear();
}

TEST_F(SplitFormWindowTest, BestKeyValueAndTheRuleFromALinesGroup) {
  // In these rows the first text wins just where it has more letters. Digits and blanks do not
  // help it, and a tie goes to the second: ab and AB have two letters each, Rent 2 and Rent four.
  struct {
    const char* a;
    const char* b;
    const char* best;
  } keys[] = {{"POWER CO", "0042 7781", "POWER CO"}, {"12-34", "Acme Ltd", "Acme Ltd"}, {"ab", "AB", "AB"},
              {"   ", "9", "9"},                 {"x", "  ", "x"},               {"", "", ""},
              {"a1", "b", "b"},                 {"Rent 2", "Rent", "Rent"}};
  for (const auto& k : keys) EXPECT_EQ(BestKeyValue(k.a, k.b), k.best) << k.a << " | " << k.b;

  // A line split over two accounts: the first line's share and both accounts.
  std::vector<CStatementLine*> lines = Group({{"6000", 60, 0}, {"6100", 40, 1}}, -100, "4471 0021", "Power Co");
  auto* rule = new CSplit;
  rule->IRecord(nullptr);
  // Index 1 is the second line of the split, yet the rule is made from the whole group. The first
  // part's 60 out of -100 gives a share of 60 percent, without the sign.
  ASSERT_TRUE(MakeRuleFromLine(lines, 1, "", rule));
  Str255 text;
  // The comma expression fills text first and then passes it on, so one buffer serves each of
  // these checks in turn.
  EXPECT_EQ(PToStd((rule->RSplitMatch(text), text)), "Power Co");
  EXPECT_TRUE(rule->TestFlags(CSplit::kContains));
  EXPECT_DOUBLE_EQ(rule->RSplitPercent(), 60);
  EXPECT_EQ(PToStd((rule->RSplitAcct1(text), text)), "6000");
  EXPECT_EQ(PToStd((rule->RSplitAcct2(text), text)), "6100");
  // A text selected in the cell editor is the match text; no amount gives the whole share.
  Dispose(lines);
  lines = Group({{"6200", 0, 0}}, 0.004, "Fee", "Bank");
  ASSERT_TRUE(MakeRuleFromLine(lines, 0, "Fe", rule));
  EXPECT_EQ(PToStd((rule->RSplitMatch(text), text)), "Fe");
  EXPECT_DOUBLE_EQ(rule->RSplitPercent(), 100);
  // The same record is filled a second time, so this also shows that the 6100 left by the split
  // above was cleared.
  EXPECT_EQ(PToStd((rule->RSplitAcct2(text), text)), "");
  // An allocated line pays its name's invoices.
  auto* allocation = new CTempChqInfo;
  StdToP("D1", allocation->nameCode);
  // The test does not dispose of the allocation after this; it disposes of the line that holds it.
  lines[0]->SetAllocation(allocation);
  ASSERT_TRUE(MakeRuleFromLine(lines, 0, "", rule));
  EXPECT_TRUE(rule->TestFlags(CSplit::kReceiveFromName));
  EXPECT_EQ(PToStd((rule->RNameCode(text), text)), "D1");
  // The group has a single line, so index 5 is outside it, and the call reports failure.
  EXPECT_FALSE(MakeRuleFromLine(lines, 5, "", rule));
  rule->Dispose();
  Dispose(lines);
}

TEST_F(SplitFormWindowTest, NewRuleFromALineOpensTheWindowOnThePreparedRule) {
  std::vector<CStatementLine*> lines =
      Group({{"4000", 10, 0}, {"6000", 120, 0}, {"6100", 80, 1}}, 200, "Monthly power", "0000");
  static tActionItems seen;
  static tRuleCondition condition;
  // The window is modal and gone by the time NewRuleFromLine returns, so what it shows is copied
  // to statics while it is open. Hitting OK at the end of the step is what lets the call return.
  loop.steps.push_back([] {
    auto* shown = dynamic_cast<F*>(ModalStackForm(0));
    ASSERT_NE(shown, nullptr);
    condition = shown->ShownCondition();
    seen.amounts[0] = shown->GetFloat(F::kAmount1Item);
    seen.accounts[0] = shown->GetFieldString(F::kAccount1Item);
    seen.accounts[1] = shown->GetFieldString(F::kAccount2Item);
    shown->ItemHit(F::kOKItem);
  });
  // The chosen line is the second part of a split that starts at index 1. The rule must begin
  // there: 120 of 200 is 60 percent, and the 4000 line before it, a group of its own, must not get
  // in.
  ASSERT_TRUE(NewRuleFromLine(lines, 2, ""));
  EXPECT_EQ(condition.mode, kAllTermsMode);
  EXPECT_EQ(condition.terms[kNameOrMemoTerm], (tRuleTerm{true, kContains, "Monthly power"}));
  EXPECT_DOUBLE_EQ(seen.amounts[0], 60);
  EXPECT_EQ(seen.accounts[0], "6000");
  EXPECT_EQ(seen.accounts[1], "6100");
  ASSERT_EQ(Stored().size(), 1u);
  EXPECT_EQ(Stored()[0].match, "Monthly power");
  EXPECT_EQ(Stored()[0].flags & CSplit::kContains, CSplit::kContains);
  EXPECT_DOUBLE_EQ(Stored()[0].amounts[0], 60);
  // The prepared rule is used once: the next window starts afresh.
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(form->GetFieldString(F::kNameOrMemoText), "");
  Close();
  Dispose(lines);
}

// A fixed first amount over the line's gives the first account all and the second a part of
// 0; a percentage rule's parts add up to the amount.
TEST_F(SplitFormWindowTest, TheStoredSharesDivideTheAmountAsTheImportDividesIt) {
  ASSERT_NE(Open(), nullptr);
  Type(F::kNameOrMemoText, "FEE");
  Check(F::kPercent1Check, false);
  EXPECT_TRUE(form->IsSet(F::kSecondCheck)) << "a fixed amount always leaves a second part";
  Type(F::kAmount1Item, "500");
  form->SetFloat(F::kAmount1Item, 500);
  // SetFloat runs no handler, so the item is hit once more for the window to take in the value.
  Hit(F::kAmount1Item);
  Type(F::kAccount1Item, "6200");
  Type(F::kAccount2Item, "6000");
  ASSERT_TRUE(OK());
  ASSERT_NE(Open(), nullptr);
  Type(F::kNameOrMemoText, "SPLIT");
  form->SetFloat(F::kAmount1Item, 33.33);
  Hit(F::kAmount1Item);
  form->SetFloat(F::kAmount2Item, 33.33);
  Check(F::kThirdCheck, true);
  Type(F::kAccount1Item, "6000");
  Type(F::kAccount2Item, "6100");
  Type(F::kAccount3Item, "6200");
  ASSERT_TRUE(OK());
  std::vector<CSplit*> rules;
  Walk<CSplit>(kAutoSplitFile, [&](CSplit& r, CSelection&) {
    auto* copy = new CSplit;
    copy->IRecord(nullptr);
    // The rules are used after the walk has ended, so each is copied as a whole record image into
    // a CSplit of its own, which has no selection behind it and is disposed of at the end.
    std::memcpy(copy->ImageBuffer(), r.ImageView(), size_t(r.ImageSize()));
    rules.push_back(copy);
  });
  ASSERT_EQ(rules.size(), 2u);
  // The fixed 500 is limited to the 120 there is, which leaves 0 for the second account. Both
  // parts are still returned.
  std::vector<tSplitPart> parts = rules[0]->SplitThisAmount(120);
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_DOUBLE_EQ(parts[0].amount, 120);
  EXPECT_DOUBLE_EQ(parts[1].amount, 0);
  // A share of 33.33 percent of 100.01 is about 33.3333, which is no whole number of hundredths.
  // Just the sum is checked: whatever is left after the first two parts has to end up in the
  // third.
  parts = rules[1]->SplitThisAmount(100.01);
  ASSERT_EQ(parts.size(), 3u);
  double sum = 0;
  for (const tSplitPart& part : parts) sum += part.amount;
  EXPECT_NEAR(sum, 100.01, 1e-9);
  for (CSplit* rule : rules) rule->Dispose();
}

}  // namespace splitform_window
}  // namespace qs_test

namespace qs_test {
namespace splitform_window {

// A rule's formula is read by the window and run by the matcher without side effects: one
// calling SetBudget changes nothing, shown or matched, and does not match.
TEST_F(SplitFormWindowTest, AFormulaThatWouldChangeTheDocumentIsShownAndMatchedWithoutEffect) {
  // The second half alone would be true for the line of 10 used below. Finding no rule therefore
  // shows that the whole formula is refused, and not just that the first comparison failed.
  const std::string formula = "SetBudget(\"6000\", 1, 500) = 0 or Amount > 0";
  AddRule(formula, CSplit::kFormula);
  // Taken before the window reads the formula and compared after the matcher has run it, so a
  // change made by either would show.
  const std::string before = TablesDigest({kAccountFile, kLedgerFile, kGeneralFile});
  ASSERT_NE(Open(0), nullptr);
  EXPECT_EQ(form->SelectedMenuItem(F::kModeItem), kFormulaMode);
  EXPECT_EQ(form->GetFieldString(F::kFormulaItem), formula);
  Close();
  tSplitLine line;
  line.kind = kCP;
  line.memo = "Anything";
  line.amount = 10;
  EXPECT_EQ(FindSplit(line), nullptr);
  EXPECT_EQ(TablesDigest({kAccountFile, kLedgerFile, kGeneralFile}), before);
}

}  // namespace splitform_window
}  // namespace qs_test
