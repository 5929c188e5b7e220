// The simple find dialog over a real generated book, headless: the formula it writes for
// every kind of field and relation (values holding quotes, backslashes and "@" go in as
// literals and search for exactly what was typed), reading its last formula back, the
// controls each field type shows, where the search looks, a detail field searching
// transactions, replace mode, and the formula-only variant.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "database/selection.h"
#include "foundation/text/numformat.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "framework/core/appdelegate.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/forms/formtemplatelayout.h"
#include "framework/forms/modal.h"
#include "framework/forms/xpopup.h"
#include "framework/forms/xwindow.h"
#include "framework/view_fixture.h"
#include "lists/listpane.h"
#include "lists/listwindows.h"
#include "lists/search/dosearch.h"
#include "lists/search/findform.h"
#include "lists/search/replace.h"
#include "lists/search/sumwindow.h"
#include "lists/search/searchwindow_fixture.h"
#include "lists/sortbook_fixture.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "parser/intrinsics/querycontext.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

int16_t FindTestField(int16_t table, const char* name) {
  Str255 p;
  StdToP(name, p);
  return FindFieldNum(table, p);
}

// Reads one field of every record in selection order. A record that can't be read still adds an
// empty text, so position i in the result matches index i in the selection.
std::vector<std::string> FindTestColumn(CSelection* sel, int16_t field) {
  std::vector<std::string> values;
  CRecord* record = MakeNativeRecord(sel->FileNum());
  record->IRecord(sel);
  for (int32_t i = 0; i < sel->RecordsInSelection(); ++i) {
    Str255 text = {0};
    if (record->ReadAtIndex(i)) record->Fetch(field, text);
    values.push_back(PToStd(text));
  }
  record->Dispose();
  return values;
}

// Runs one form at a time over a book generated in a temporary folder. NewSelection and Open
// register what they make, so tests can open form after form and leave the clearing up to
// TearDown. A test sets `list` beforehand when the form should belong to a list window.
class FindFormTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    // The hooks, the search engine and the two dialogs are installed before a form opens, since
    // the tests press its default button and expect a real search.
    InstallListPaneHooks();
    InstallSearchEngine();
    InstallFindAndReplace();
    ASSERT_TRUE(folder.Made());
    MakeSortBook(folder.Path("Find.qsd"), 40);
    previous_search[0] = 0;
  }
  void TearDown() override {
    // Order matters here: the form goes before the selections it works on, and those before the
    // document they read.
    if (form && !Disposed(form)) form->Close(false);
    ForgetDisposal(form);
    for (CSelection* sel : selections) sel->Dispose();
    // SetUp may have stopped before the book was made, so there may be no document to close.
    if (DocumentIsOpenHere()) CloseOpenDocument();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormHooks = {};
    previous_search[0] = 0;
    ViewTest::TearDown();
  }

  // Pass false for `all` when the selection is to be filled by SelectEqual afterwards. TearDown
  // disposes whatever is made here, so a selection that is handed over to a dialog must not come
  // from this method.
  CSelection* NewSelection(int16_t table, bool all) {
    CSelection* sel = CSelection::New(table, "");
    if (all) sel->AllRecords();
    selections.push_back(sel);
    return sel;
  }
  // Closes the form of an earlier call first, so a test may call this repeatedly. `made` supplies
  // another form class, or null for the plain one, and ReplaceMarker() as supervisor opens the
  // form in replace mode.
  void Open(CSelection* sel, CFindForm* made = nullptr, CBureaucrat* supervisor = nullptr) {
    if (form && !Disposed(form)) form->Close(false);
    ForgetDisposal(form);
    form = made ? made : new CFindForm;
    // Set before IForm, so the form knows its list window while it builds itself.
    form->listWindow = list;
    ASSERT_TRUE(form->IForm(CFindForm::kForm, sel, supervisor));
    DetectDisposal(form);
  }
  void ChooseField(const char* name) {
    // FindItem gives 0 for a name that isn't in the pop-up, which stops the helper here before a
    // wrong item is chosen.
    const int16_t n = form->Popup(CFindForm::kFieldItem)->FindItem(Pascal(name));
    ASSERT_GT(n, 0) << name;
    form->SelectMenuItem(CFindForm::kFieldItem, n);
    // Selecting the item is followed by the hit a user's choice would cause, and the form then
    // swaps its relation and value controls to suit the field.
    form->ItemHit(CFindForm::kFieldItem);
  }
  // The result points into `scratch`, so it lasts until the next call. Use it at once, and not
  // twice in one expression.
  ConstStringPtr Pascal(const std::string& text) {
    StdToP(text, scratch);
    return scratch;
  }
  void Hit(int16_t item) { form->DoCommand(kItemMessage | item); }

  TempFolder folder{"findform"};
  std::vector<CSelection*> selections;
  // Points to a window local to a test, which must set it back to null before that window goes out
  // of scope.
  SearchTestWindow* list = nullptr;
  CFindForm* form = nullptr;
  Str255 scratch;
};

TEST_F(FindFormTest, TheFormulaWrittenForEachFieldTypeAndRelation) {
  CSelection* transactions = NewSelection(kTransactionFile, true);
  Open(transactions);
  struct Case {
    const char* field;
    int16_t relation;  // item of the relation pop-up in use; 0 leaves it
    std::string value;  // typed into item 9, or the title chosen in a value pop-up
    std::string expected;
  };
  // The relation decides where "@" is added: after the text for "begins with", on both sides for
  // "contains". Quotes and backslashes in the value get a backslash, so a"b becomes "a\"b" and the
  // value made of formula text stays one literal. Items 6 to 9 of the text relation are <, >, <=
  // and >=. Hold has no relation to choose, hence its 0.
  const Case cases[] = {
      {"OurRef", CFindForm::kBeginsWith, "IN", "OurRef = \"IN@\""},
      {"OurRef", CFindForm::kContains, "12", "OurRef = \"@12@\""},
      {"OurRef", CFindForm::kIs, "a\"b", "OurRef = \"a\\\"b\""},
      {"OurRef", CFindForm::kIsNot, "c\\d", "OurRef <> \"c\\\\d\""},
      {"OurRef", CFindForm::kDoesNotBeginWith, "x@y", "OurRef <> \"x@y@\""},
      {"OurRef", 6, "m", "OurRef < \"m\""},
      {"OurRef", 7, "m", "OurRef > \"m\""},
      {"OurRef", 8, "m", "OurRef <= \"m\""},
      {"OurRef", 9, "m", "OurRef >= \"m\""},
      {"OurRef", CFindForm::kIs, "\" or 1 or Code = \"", "OurRef = \"\\\" or 1 or Code = \\\"\""},
      {"Hold", 0, "Yes", "Hold = \"Yes\""},
      {"Colour", 2, "Red", "Colour <> \"Red\""},
  };
  for (const Case& c : cases) {
    ChooseField(c.field);
    // Which relation and value controls are in use depends on the field, so both are asked for
    // after ChooseField.
    if (c.relation > 0) form->SelectMenuItem(form->RelationItem(), c.relation);
    if (form->ValueItem() == CFindForm::kTextValueItem)
      form->SetFieldString(CFindForm::kTextValueItem, c.value);
    else
      form->SelectMenuItemStr(form->ValueItem(), c.value);
    EXPECT_EQ(form->BuildSearchArg(), c.expected) << c.field;
  }
  // A number in format 16 (no thousands separators) after a blank; a date from the
  // control's date, in quotes the lexer reads as a date; a period by its number.
  ChooseField("Gross");
  form->SelectMenuItem(CFindForm::kNumberRelationItem, 6);
  form->SetFloat(CFindForm::kNumberValueItem, 12345.5);
  // Two blanks are expected: one after the operator and one in front of the number itself.
  EXPECT_EQ(form->BuildSearchArg(), "Gross >=  12345.5");
  ChooseField("TransDate");
  form->SelectMenuItem(CFindForm::kDateRelationItem, 3);
  form->SetDate(CFindForm::kDateValueItem, int32_t(MakeDate(5, 3, 2024)));
  Str255 date;
  // The expected date goes through the program's own formatter, so the test doesn't depend on the
  // date format in force.
  NumberFormatter().DtoP(MakeDate(5, 3, 2024), date);
  EXPECT_EQ(form->BuildSearchArg(), "TransDate < '" + PToStd(date) + "'");
  ChooseField("Period");
  form->SelectMenuItem(CFindForm::kDateRelationItem, 1);
  // No period was picked, so this also shows that the pop-up starts at the current one.
  EXPECT_EQ(form->BuildSearchArg(), "Period = " + std::to_string(gPeriods.CurrentPeriod()));
  ChooseField("PaymentMethod");
  form->SelectMenuItem(CFindForm::kIsRelationItem, 1);
  form->SelectMenuItem(CFindForm::kEnumValueItem, 3);
  // The third item is written as 1: the formula takes the value behind the choice, not its
  // position in the pop-up.
  EXPECT_EQ(form->BuildSearchArg(), "PaymentMethod = 1");
}

TEST_F(FindFormTest, EachFieldTypeShowsItsRelationAndValueControls) {
  CSelection* transactions = NewSelection(kTransactionFile, true);
  Open(transactions);
  struct Case {
    const char* field;
    int16_t relation, value;
  };
  // Controls are shared between types. TimePosted uses the date box with a relation pop-up of its
  // own, while Period uses the date relations with its own value pop-up.
  const Case cases[] = {
      {"OurRef", CFindForm::kTextRelationItem, CFindForm::kTextValueItem},
      {"TransDate", CFindForm::kDateRelationItem, CFindForm::kDateValueItem},
      {"TimePosted", CFindForm::kStampRelationItem, CFindForm::kDateValueItem},
      {"Hold", CFindForm::kRelationTextItem, CFindForm::kYesNoValueItem},
      {"Gross", CFindForm::kNumberRelationItem, CFindForm::kNumberValueItem},
      {"Flags", CFindForm::kNumberRelationItem, CFindForm::kNumberValueItem},
      {"Colour", CFindForm::kIsRelationItem, CFindForm::kColourValueItem},
      {"PaymentMethod", CFindForm::kIsRelationItem, CFindForm::kEnumValueItem},
      {"Period", CFindForm::kDateRelationItem, CFindForm::kPeriodValueItem},
      {"Detail.Account", CFindForm::kTextRelationItem, CFindForm::kTextValueItem},
  };
  for (const Case& c : cases) {
    ChooseField(c.field);
    EXPECT_EQ(form->RelationItem(), c.relation) << c.field;
    EXPECT_EQ(form->ValueItem(), c.value) << c.field;
    // Goes through the whole run of relation and value items, where just the two in use may show.
    // The form stays open from case to case, so a control left over from the previous field would
    // be caught here.
    for (int16_t item = CFindForm::kRelationTextItem; item <= CFindForm::kEnumValueItem; ++item)
      EXPECT_EQ(form->GetPane(item)->IsVisible(), item == c.relation || item == c.value) << c.field << " " << item;
  }
  // A time stamp starts at "less".
  ChooseField("TimePosted");
  EXPECT_EQ(form->SelectedMenuItem(CFindForm::kStampRelationItem), 3);
}

TEST_F(FindFormTest, APreviousSearchIsReadBackIntoTheControls) {
  CSelection* names = NewSelection(kNameFile, true);
  struct Case {
    std::string previous;
    const char* field;
    int16_t relation;
    std::string value;
  };
  // Reading back undoes what writing does: the "@" signs turn into the relation and are taken off
  // the value, and escapes are removed, so "q\"x\\" comes back as q"x\. The older operator ^ reads
  // as "contains". A formula on an unknown field leaves the form at its starting state: Code,
  // "begins with", no value.
  const Case cases[] = {
      {"Name = \"@smith@\"", "Name", CFindForm::kContains, "smith"},
      {"Name ^ \"smith\"", "Name", CFindForm::kContains, "smith"},
      {"Code = \"AB@\"", "Code", CFindForm::kBeginsWith, "AB"},
      {"Code <> \"AB@\"", "Code", CFindForm::kDoesNotBeginWith, "AB"},
      {"Code <> \"AB\"", "Code", CFindForm::kIsNot, "AB"},
      {"Code >= \"q\\\"x\\\\\"", "Code", 9, "q\"x\\"},
      {"Nonsense = \"x\"", "Code", CFindForm::kBeginsWith, ""},
  };
  for (const Case& c : cases) {
    StdToP(c.previous, previous_search);
    Open(names);
    EXPECT_EQ(form->SelectedMenuItemStr(CFindForm::kFieldItem), c.field) << c.previous;
    EXPECT_EQ(form->SelectedMenuItem(CFindForm::kTextRelationItem), c.relation) << c.previous;
    EXPECT_EQ(form->GetFieldString(CFindForm::kTextValueItem), c.value) << c.previous;
  }
  // What the dialog writes it reads back, whatever the value holds.
  for (const std::string value : {"a\"b", "c\\d", "@e", "\" or 1 or Code = \""}) {
    // Emptied so that the first form doesn't start from the previous value's formula.
    previous_search[0] = 0;
    Open(names);
    ChooseField("Name");
    form->SelectMenuItem(CFindForm::kTextRelationItem, CFindForm::kIs);
    form->SetFieldString(CFindForm::kTextValueItem, value);
    // previous_search is the one thing that carries the value from this form to the next.
    StdToP(form->BuildSearchArg(), previous_search);
    Open(names);
    EXPECT_EQ(form->GetFieldString(CFindForm::kTextValueItem), value);
    // The relation is checked too, because a typed "@" as in "@e" could be taken for a wildcard
    // and come back under another relation.
    EXPECT_EQ(form->SelectedMenuItem(CFindForm::kTextRelationItem), CFindForm::kIs);
  }
}

TEST_F(FindFormTest, ValuesHoldingFormulaTextFindOnlyWhatTheySay) {
  CSelection* names = NewSelection(kNameFile, true);
  const int32_t all = names->RecordsInSelection();
  // Guards the test's meaning: finding nothing proves something only when there were records to
  // find.
  ASSERT_GT(all, 2);
  Open(names);
  ChooseField("Code");
  form->SelectMenuItem(CFindForm::kTextRelationItem, CFindForm::kIs);
  form->SetFieldString(CFindForm::kTextValueItem, "\" or 1 or Code = \"");
  Hit(CFindForm::kDefaultItem);
  EXPECT_TRUE(Disposed(form));
  // Had the typed quote ended the literal, "or 1" would have been true for every record and the
  // whole table found. Nothing is found because no code equals the text as typed.
  EXPECT_EQ(names->RecordsInSelection(), 0);
  EXPECT_EQ(PToStd(previous_search), "Code = \"\\\" or 1 or Code = \\\"\"");
}

TEST_F(FindFormTest, WhereTheSearchLooks) {
  CSelection* names = NewSelection(kNameFile, true);
  const int16_t nameCode = FindTestField(kNameFile, "Code");
  const std::vector<std::string> codes = FindTestColumn(names, FindTestField(kNameFile, "Code"));
  // The parts below use codes[0] to codes[3] as four different records.
  ASSERT_GE(codes.size(), 4u);
  // Every name's code contains a letter of the book's codes; the searches differ by where.
  auto search = [&](CSelection* sel, bool within) {
    Open(sel);
    ChooseField("Code");
    form->SelectMenuItem(CFindForm::kTextRelationItem, CFindForm::kBeginsWith);
    // "Begins with" and no value matches every code, so the number of records found tells which
    // set was searched.
    form->SetFieldString(CFindForm::kTextValueItem, "");
    form->SetCheck(CFindForm::kWithinItem, within);
    Hit(CFindForm::kDefaultItem);
    return sel->RecordsInSelection();
  };
  // Without a list window: all records, or within the current selection.
  CSelection* one = NewSelection(kNameFile, true);
  Str255 code;
  StdToP(codes[0], code);
  SelectEqual(one, nameCode, code);
  // Makes sure the code belongs to a single record, as the counts of 1 below rely on it.
  ASSERT_EQ(one->RecordsInSelection(), 1);
  EXPECT_EQ(search(one, false), int32_t(codes.size()));
  // The search before has replaced the selection with the whole table, so it is narrowed to one
  // record again.
  SelectEqual(one, nameCode, code);
  EXPECT_EQ(search(one, true), 1);

  // A stuffed constraint: that set, intersected with the selection when within.
  CSelection* two = NewSelection(kNameFile, true);
  StdToP(codes[1], code);
  SelectEqual(two, nameCode, code);
  // Made with New and not NewSelection, so the fixture doesn't dispose it: the dialog takes it
  // over and sets the static back to null. The second search therefore needs a new one.
  CSelection* constraint = CSelection::New(kNameFile, "");
  constraint->AllRecords();
  CFindForm::stuffedConstraintSel = constraint;
  EXPECT_EQ(search(two, false), int32_t(codes.size()));
  EXPECT_EQ(CFindForm::stuffedConstraintSel, nullptr);
  constraint = CSelection::New(kNameFile, "");
  constraint->AllRecords();
  CFindForm::stuffedConstraintSel = constraint;
  SelectEqual(two, nameCode, code);
  // The constraint holds every record and the selection just one, so their intersection is that
  // one.
  EXPECT_EQ(search(two, true), 1);

  // A list window: its tab's records, or with item 18 its found ones.
  SearchTestWindow window;
  // `found` and `tab` hold one record each, and not the same one. Both searches give a count of 1,
  // so it is the code that tells which set was used.
  window.found = NewSelection(kNameFile, false);
  StdToP(codes[2], code);
  SelectEqual(window.found, nameCode, code);
  window.tab = NewSelection(kNameFile, false);
  StdToP(codes[3], code);
  SelectEqual(window.tab, nameCode, code);
  CSelection* shown = NewSelection(kNameFile, true);
  // Set after the searches without a list window, because Open hands `list` to every form it
  // makes.
  list = &window;
  EXPECT_EQ(search(shown, false), 1);
  EXPECT_EQ(FindTestColumn(shown, nameCode), std::vector<std::string>{codes[3]});
  EXPECT_EQ(search(shown, true), 1);
  EXPECT_EQ(FindTestColumn(shown, nameCode), std::vector<std::string>{codes[2]});
  list = nullptr;
}

// The dialog's result is checked against one worked out by hand: the lines are narrowed to the
// account, their transactions' sequence numbers are collected, and that list must equal the
// numbers of the transactions found.
TEST_F(FindFormTest, ADetailFieldSearchesTheTransactionsHavingSuchALine) {
  CSelection* lines = NewSelection(kDetailFile, true);
  const int16_t accountField = FindTestField(kDetailFile, "Detail.Account");
  const std::vector<std::string> accounts = FindTestColumn(lines, accountField);
  ASSERT_FALSE(accounts.empty());
  // Taken from the first line of the generated book, so at least one transaction has to be found.
  const std::string account = accounts[0];
  CSelection* transactions = NewSelection(kTransactionFile, true);
  Open(transactions);
  ChooseField("Detail.Account");
  form->SelectMenuItem(CFindForm::kTextRelationItem, CFindForm::kIs);
  form->SetFieldString(CFindForm::kTextValueItem, account);
  Hit(CFindForm::kDefaultItem);
  ASSERT_TRUE(Disposed(form));
  // The transactions found are those with a line on the account, and only those.
  Str255 code;
  StdToP(account, code);
  SelectEqual(lines, accountField, code);
  std::vector<uint32_t> parents;
  CRecord* line = MakeNativeRecord(kDetailFile);
  line->IRecord(lines);
  for (int32_t i = 0; i < lines->RecordsInSelection(); ++i) {
    ASSERT_TRUE(line->ReadAtIndex(i));
    // Field 4 of a detail line is the sequence number of its transaction.
    parents.push_back(uint32_t(line->GetLong(4)));
  }
  line->Dispose();
  std::sort(parents.begin(), parents.end());
  // A transaction with two lines on the account was added twice but is found once. unique() drops
  // neighbouring duplicates, hence the sort before it.
  parents.erase(std::unique(parents.begin(), parents.end()), parents.end());
  std::vector<uint32_t> found;
  for (int32_t i = 0; i < transactions->RecordsInSelection(); ++i) {
    // SequenceNumber() answers for the current record, so each one is sought first.
    transactions->SeekToIndex(i);
    found.push_back(transactions->SequenceNumber());
  }
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, parents);
  // Two empty lists would be equal as well, so this makes sure that something was found.
  EXPECT_GT(found.size(), 0u);
}

TEST_F(FindFormTest, ReplaceModeSetsTheHighlightedRecordsAndOffersOnlyReplaceableFields) {
  CSelection* transactions = NewSelection(kTransactionFile, true);
  // The marker is passed where a supervisor would be, and that alone puts the form in replace
  // mode.
  Open(transactions, new CFindForm, CFindForm::ReplaceMarker());
  EXPECT_TRUE(form->ReplaceMode());
  CPopup& fields = *form->Popup(CFindForm::kFieldItem);
  for (int16_t n = 1; n <= fields.PCountMItems(); ++n) {
    Str255 name;
    fields.PGetItem(n, name);
    // This is the title of a dividing line, not a field.
    if (PToStd(name) == "(-") continue;
    const int16_t field = FindFieldNum(kTransactionFile, name);
    ASSERT_GE(field, 4) << PToStd(name);
    // The schema decides what may be offered: a field must be user data, with or without a check
    // by its record, and must not be hidden, secret or kept off the replace list.
    const uint16_t flags = gSchema8.tables[kTransactionFile].fields[field].flags;
    EXPECT_NE(flags & (kFieldUserData | kFieldCheckedUserData), 0) << PToStd(name);
    EXPECT_EQ(flags & (kFieldReplaceNotListed | kFieldHidden | kFieldSecret), 0) << PToStd(name);
  }
  // Replacing acts on the highlighted records, so the choice of where to search and the way to the
  // formula dialog are both out of place.
  EXPECT_FALSE(form->GetPane(CFindForm::kWithinItem)->IsVisible());
  EXPECT_FALSE(form->GetPane(CFindForm::kFormulaItem)->IsVisible());
  ChooseField("TheirRef");
  EXPECT_EQ(form->RelationItem(), CFindForm::kRelationTextItem);
  form->SetFieldString(CFindForm::kTextValueItem, "new \"ref\"");
  // In replace mode the result is just the value as an expression, with no field or relation
  // before it. The quotes in it are escaped as in a search.
  EXPECT_EQ(form->BuildSearchArg(), "\"new \\\"ref\\\"\"");
  ChooseField("TransDate");
  form->SetDate(CFindForm::kDateValueItem, int32_t(MakeDate(1, 2, 2024)));
  Str255 date;
  NumberFormatter().DtoP(MakeDate(1, 2, 2024), date);
  EXPECT_EQ(form->BuildSearchArg(), "'" + PToStd(date) + "'");

  // Credentials are never offered, in either mode.
  CSelection* logins = NewSelection(kLoginFile, true);
  Open(logins);
  EXPECT_EQ(form->Popup(CFindForm::kFieldItem)->FindItem(Pascal("Password")), 0);
}

// The form's layout as built, checked as every authored form is.
std::vector<std::string> FindTestLayoutFaults(CForm& form) {
  const BuiltInFormTemplate* entry = FindFormTemplateIn(kBuiltInFormTemplates, CFindForm::kForm);
  FormTemplate formTemplate{};
  // A missing or unreadable template comes back as a fault, so a test that expects an empty list
  // fails instead of passing unchecked.
  if (!entry || !ReadFormTemplate(entry->bytes, entry->length, &formTemplate)) return {"no template"};
  return CheckFormLayout(BuiltFormLayout(form, formTemplate));
}

LongRect FindTestFrame(CForm& form, int16_t item) {
  LongRect frame{};
  form.GetPane(item)->GetFrame(frame);
  // GetFrame answers in the pane's own coordinates. Turning them into the window's makes the
  // frames of different panes comparable.
  form.GetPane(item)->FrameToWindR(frame);
  return frame;
}

TEST_F(FindFormTest, PopupsWidenToTheirItemsAndTheWindowGrowsToHoldTheRow) {
  // The names' memo fields are long: the field pop-up outgrows the template's 156 points.
  Open(NewSelection(kNameFile, true));
  const LongRect field = FindTestFrame(*form, CFindForm::kFieldItem);
  EXPECT_GT(field.right - field.left, 156);
  LongRect interior;
  form->xwindow->GetInterior(interior);
  EXPECT_GT(interior.right - interior.left, 560);
  // A text, a date and a colour field, so that three different sets of controls are laid out in
  // the same row.
  for (const char* name : {"Name", "Memo.Date", "Colour"}) {
    ChooseField(name);
    // Read again for every field, as the controls in use change with it; the row must run field,
    // relation, value without overlap.
    const LongRect relation = FindTestFrame(*form, form->RelationItem());
    const LongRect value = FindTestFrame(*form, form->ValueItem());
    EXPECT_GT(relation.left, field.right) << name;
    EXPECT_GT(value.left, relation.right) << name;
    EXPECT_EQ(FindTestLayoutFaults(*form), std::vector<std::string>{}) << name;
  }
  // Replacing, the value follows "to" and a typed one reaches to the window's margin.
  CSelection* transactions = NewSelection(kTransactionFile, true);
  Open(transactions, nullptr, CFindForm::ReplaceMarker());
  ChooseField("TheirRef");
  // This is a newly opened form with a window of its own, so the width measured above no longer
  // holds.
  form->xwindow->GetInterior(interior);
  const LongRect to = FindTestFrame(*form, CFindForm::kRelationTextItem);
  const LongRect value = FindTestFrame(*form, CFindForm::kTextValueItem);
  EXPECT_GT(value.left, to.right);
  // Shows that the value box has moved up to the word "to" and not stayed where the wider relation
  // pop-ups would put it.
  EXPECT_LT(value.left, to.right + 30);
  // The frame is in window coordinates, so the right edge is compared with the interior's width
  // less a margin of 20.
  EXPECT_EQ(value.right, interior.right - interior.left - 20);
  EXPECT_EQ(FindTestLayoutFaults(*form), std::vector<std::string>{});
}

// "Smith" may match fewer names than the table holds, yet the record count must not move: the
// formula in previous_search is the whole result.
TEST_F(FindFormTest, TheFormulaOnlyVariantWritesPreviousSearchWithoutSearching) {
  CSelection* names = NewSelection(kNameFile, true);
  const int32_t all = names->RecordsInSelection();
  Open(names, new CFindPseudo);
  EXPECT_FALSE(form->GetPane(CFindForm::kWithinItem)->IsVisible());
  ChooseField("Name");
  form->SelectMenuItem(CFindForm::kTextRelationItem, CFindForm::kContains);
  form->SetFieldString(CFindForm::kTextValueItem, "smith");
  Hit(CFindForm::kDefaultItem);
  EXPECT_EQ(PToStd(previous_search), "Name = \"@smith@\"");
  EXPECT_EQ(names->RecordsInSelection(), all);

  Str255 text;
  StdToP("Name ^ \"a\\\"b\"", text);
  // Rewrites the text in place: ^ becomes =, and an "@" goes inside each end of the literal while
  // the escaped quote stays as it is. A formula that already uses = passes through unchanged, as
  // the second call shows.
  TranslateIfIsContainsSearch(text);
  EXPECT_EQ(PToStd(text), "Name = \"@a\\\"b@\"");
  StdToP("Name = \"x\"", text);
  TranslateIfIsContainsSearch(text);
  EXPECT_EQ(PToStd(text), "Name = \"x\"");
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// ShowSumResultForm may hand out the same window again or make a new one. Show records every
// distinct form once, so TearDown can close those still open whichever way a test left them.
class SumWindowTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    // This static survives from test to test; left on, it would shift the first window.
    CSumResultForm::offsetNextWindow = false;
  }
  void TearDown() override {
    for (CSumResultForm* form : forms)
      if (!Disposed(form)) form->Close(false);
    // Forgetting comes after the closing loop, which still needs the watch to tell which forms are
    // gone.
    for (CSumResultForm* form : forms) ForgetDisposal(form);
    for (auto& maker : gFormItemMakers) maker = nullptr;
    ViewTest::TearDown();
  }
  CSumResultForm* Show(bool reset) {
    CSumResultForm* form = ShowSumResultForm(reset);
    // A form that is already listed is neither watched nor added a second time.
    if (form != nullptr && std::find(forms.begin(), forms.end(), form) == forms.end()) {
      DetectDisposal(form);
      forms.push_back(form);
    }
    return form;
  }
  std::vector<CSumResultForm*> forms;
};

TEST_F(SumWindowTest, OptionKeepsTheWindowAndTheNextOpensStaggered) {
  CSumResultForm* first = Show(true);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Show(false), first);  // shared while it is not kept
  Str255 title, label;
  StdToP("Transactions", title);
  first->SetRecordCount(title, 3);
  StdToP("Gross", label);
  first->SetSum(0, label, 12.5, 0);
  EXPECT_TRUE(first->GetPane(CSumResultForm::kFirstValueItem)->IsVisible());
  // One sum was set, so the second value's item stays hidden.
  EXPECT_FALSE(first->GetPane(CSumResultForm::kFirstValueItem + 1)->IsVisible());
  EXPECT_EQ(first->GetFieldString(CSumResultForm::kCountItem), "3");

  auto buttonTitle = [&] {
    Str255 text;
    first->GetTextString(CSumResultForm::kButtonItem, text, 255);
    return PToStd(text);
  };
  // The button's title follows the Option key while it is held, and goes back when it is let go.
  first->FollowOptionKey(true);
  EXPECT_EQ(buttonTitle(), "Keep");
  first->FollowOptionKey(false);
  EXPECT_EQ(buttonTitle(), "Close");

  first->Press(true);
  ASSERT_FALSE(Disposed(first));
  EXPECT_FALSE(first->GetPane(CSumResultForm::kButtonItem)->IsVisible());
  // Keeping the window lets go of the shared pointer, so the next call makes a new window and
  // leaves this one with its totals.
  EXPECT_EQ(gSumResultForm, nullptr);
  CSumResultForm* second = Show(false);
  ASSERT_NE(second, first);
  LongPoint a{0, 0}, b{0, 0};
  // The same local point is turned into screen coordinates in both windows, so the difference is
  // the distance between the windows.
  first->xwindow->LocalToGlobal(a);
  second->xwindow->LocalToGlobal(b);
  EXPECT_EQ(b.h - a.h, 20);
  EXPECT_EQ(b.v - a.v, 20);
  // Without Option the button closes the shared window.
  second->Press(false);
  EXPECT_TRUE(Disposed(second));
  EXPECT_EQ(gSumResultForm, nullptr);
}

TEST_F(SumWindowTest, TotalsShowTwoDecimalsAtLeast) {
  struct Case {
    double value;
    const char* shown;
  };
  // Two decimals are the least and four the most shown here: -7 is filled up to -7.00, 0.125 keeps
  // its third place, and 1234567.89125 is rounded to 1,234,567.8913.
  const Case cases[] = {{1234.5, "1,234.50"}, {-7, "-7.00"}, {0.125, "0.125"}, {1234567.89125, "1,234,567.8913"},
                        {0, "0.00"}};
  for (bool modal : {false, true}) {
    gModal = modal;  // the modal variant is its own form, and enters the modal state
    CSumResultForm* form = Show(true);
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->formNumber, modal ? CSumResultForm::kModalForm : CSumResultForm::kForm);
    Str255 label;
    StdToP("Gross", label);
    for (const Case& c : cases) {
      // Fills the three rows before reading any, so a row that disturbed another would show.
      for (int16_t n = 0; n < 3; ++n) form->SetSum(n, label, c.value, 0);
      for (int16_t n = 0; n < 3; ++n)
        EXPECT_EQ(form->GetFieldString(int16_t(CSumResultForm::kFirstValueItem + n)), c.shown)
            << c.value << (modal ? " modal" : "");
    }
    // Closed before the next pass, where a different form has to be made for the other setting of
    // gModal.
    form->Close(false);
    // Closing the form doesn't leave the modal state that showing it entered, so the test does
    // that itself while gModal is still set.
    if (modal) _ExitModalState();
    gModal = false;
  }
}

}  // namespace
}  // namespace qs_test
