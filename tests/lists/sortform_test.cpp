// The sort dialog over a real document with a generated book, headless: the fields it
// offers (a detail list also its transaction's, marked), the enabling of its items as keys
// are added, removed and turned, the tenth key, and what a sort hands the selection and
// does to its order; its closing command.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "database/fsselection.h"
#include "foundation/text/pstring.h"
#include "framework/bridges/qsview.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "framework/view_fixture.h"
#include "lists/fieldlist.h"
#include "lists/listpane.h"
#include "lists/sortbook_fixture.h"
#include "lists/sortform.h"
#include "model/records/record.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// The document's selection, recording the multi-field sorts handed to it.
class SortRecordingSelection : public CFilesystemSelection {
 public:
  // The arguments are noted first and then passed on unchanged, so the real sort still runs and a
  // test can check both the call and the order of the records after it.
  void VSortByField(int16_t count, const int16_t* fields, const tDirection* dirs) override {
    counts.push_back(count);
    // The dialog hands its count over negated, as the two-key test shows with -2, so the arrays'
    // length is the absolute value: -2 copies two fields and two directions. A negative length
    // would put the end of the range before its start.
    const int16_t n = count < 0 ? int16_t(-count) : count;
    fieldsHanded.assign(fields, fields + n);
    dirsHanded.assign(dirs, dirs + n);
    CFilesystemSelection::VSortByField(count, fields, dirs);
  }
  // Grows by one signed count per call, while the two vectors below keep just the latest call's
  // arrays. Empty means that no sort reached the selection, which the cancel test relies on.
  std::vector<int16_t> counts;
  std::vector<int16_t> fieldsHanded;
  std::vector<tDirection> dirsHanded;
};

// Gives each test its own folder, document of 40 transactions and recording caller. The form and
// its selection come later, from Open, so a test chooses the table.
class SortFormTest : public ViewTest {
 protected:
  void SetUp() override {
    ViewTest::SetUp();
    // The template table and the makers are globals. Clearing the makers before installing keeps
    // an entry of an earlier test from staying in force here.
    gFormTemplateTable = kBuiltInFormTemplates;
    for (auto& maker : gFormItemMakers) maker = nullptr;
    InstallFormItemMakers();
    InstallListPaneHooks();
    // A fatal failure in SetUp skips the test's body but still runs TearDown, which is why
    // TearDown checks the form, the selection and the document before it touches them.
    ASSERT_TRUE(folder.Made());
    MakeSortBook(folder.Path("Books.qsd"), 40);
    caller = NewDirector();
  }
  void TearDown() override {
    // The order matters: the form works on the selection and the selection on the document, so
    // they go in that sequence. Tests that sort or cancel have already closed the form, and
    // Disposed keeps it from being closed twice.
    if (form && !Disposed(form)) form->Close(false);
    ForgetDisposal(form);
    if (selection) selection->Dispose();
    if (DocumentIsOpenHere()) CloseOpenDocument();
    for (auto& maker : gFormItemMakers) maker = nullptr;
    gFormHooks = {};
    gClicks = 0;
    ViewTest::TearDown();
  }

  // Replaces the earlier selection and overwrites the form pointer without closing the form, so a
  // test that opens a second table must close the first form itself. The selection stays the
  // fixture's and can be read after the form is gone.
  void Open(int16_t table) {
    if (selection) selection->Dispose();
    selection = new SortRecordingSelection;
    selection->IFilesystemSelection(table, gIFS);
    selection->AllRecords();
    form = new CSortForm;
    ASSERT_TRUE(form->IForm(CSortForm::kForm, selection, caller));
    // Has to be set up while the form is alive, so that Disposed(form) can be asked after a
    // command has made the form close itself.
    DetectDisposal(form);
  }
  CFieldList& Available() { return *static_cast<CFieldList*>(form->FieldsPane()->List()); }
  CFieldList& Keys() { return *static_cast<CFieldList*>(form->KeysPane()->List()); }
  // Highlights the available field of that name as a click does.
  void PickField(const char* name) {
    Str255 p;
    CopyCtoPstr(name, p, 255);
    // List positions count from 1 and pane rows from 0, so a field found at 1 is row 0. A name
    // that is missing fails here before it can become a negative row.
    const int32_t at = Available().FindString(p);
    ASSERT_GT(at, 0) << name;
    form->FieldsPane()->SetSelect(at - 1, false, true);
    form->FieldsPane()->NotifyHighlight();
  }
  void PickKey(int32_t row) {
    form->KeysPane()->SetSelect(row, false, true);
    form->KeysPane()->NotifyHighlight();
  }
  // Sends the form the command an item would send, the item's number combined with kItemMessage,
  // without going through the control. It therefore reaches the form even when the item is
  // disabled.
  void Hit(int16_t item) { form->DoCommand(kItemMessage | item); }
  bool Enabled(int16_t item) { return form->GetPane(item)->IsEnabled(); }
  // One digit per item in the order of the braces, so "10100" reads as add and sort enabled, the
  // other three disabled.
  std::string Enabling() {
    std::string shown;
    for (int16_t item : {CSortForm::kAddItem, CSortForm::kRemoveItem, CSortForm::kSortItem,
                         CSortForm::kAscendingItem, CSortForm::kDescendingItem})
      shown += Enabled(item) ? '1' : '0';
    return shown;
  }
  // The key texts without their direction byte, and the directions.
  std::vector<std::tuple<std::string, int32_t, int>> KeyRows() {
    std::vector<std::tuple<std::string, int32_t, int>> rows;
    for (int32_t n = 1; n <= Keys().Count(); ++n) {
      std::string text = Keys().Text(n);
      // The last byte of a key's text is its direction, 1 ascending and 2 descending, so "Type"
      // followed by byte 1 becomes {"Type", kTransType, 1}. An empty text gives 0, since back and
      // pop_back need at least one character.
      const int direction = text.empty() ? 0 : uint8_t(text.back());
      if (!text.empty()) text.pop_back();
      rows.emplace_back(text, Keys().GetNumber(n), direction);
    }
    return rows;
  }

  TempFolder folder{"sortform"};
  RecordingDirector* caller = nullptr;
  SortRecordingSelection* selection = nullptr;
  CSortForm* form = nullptr;
};

TEST_F(SortFormTest, TheTablesFieldsAreOfferedByNameAndADetailListAddsItsTransactionsMarked) {
  Open(kTransactionFile);
  CFieldList& fields = Available();
  ASSERT_GT(fields.Count(), 20);
  for (int32_t n = 2; n <= fields.Count(); ++n) {
    Str255 a, b;
    fields.GetString(n - 1, a);
    fields.GetString(n, b);
    EXPECT_LE(MatchPStrings(a, b), 0) << PToStd(a) << " before " << PToStd(b);
    // A plain table's fields all stay below the offset, which leaves the offset free to mark a
    // transaction's field in a detail list.
    EXPECT_LT(fields.GetNumber(n), CFieldList::kTransactionFieldOffset);
  }
  form->Close(false);

  Open(kDetailFile);
  CFieldList& lines = Available();
  int32_t firstMarked = 0;
  for (int32_t n = 1; n <= lines.Count(); ++n) {
    // The mark is tested as a bit here and added as a number below; the two agree as long as the
    // field numbers themselves stay under the offset.
    const bool marked = (lines.GetNumber(n) & CFieldList::kTransactionFieldOffset) != 0;
    if (marked && !firstMarked) firstMarked = n;
    // The transaction's fields follow the line's, all of them marked.
    if (firstMarked) {
      EXPECT_TRUE(marked) << lines.Text(n);
    }
  }
  // Positions start at 1, so 0 would mean no marked field was found and 1 that no field of the
  // line itself comes first.
  ASSERT_GT(firstMarked, 1);
  Str255 ourRef;
  CopyCtoPstr("OurRef", ourRef, 255);
  const int32_t at = lines.FindString(ourRef);
  ASSERT_GT(at, firstMarked - 1);
  EXPECT_EQ(lines.GetNumber(at), CFieldList::kTransactionFieldOffset + kTransOurRef);
  // The transaction's field 0 cannot be handed on negated, so it is not offered.
  for (int32_t n = firstMarked; n <= lines.Count(); ++n)
    EXPECT_NE(lines.GetNumber(n), CFieldList::kTransactionFieldOffset) << lines.Text(n);
}

TEST_F(SortFormTest, ItemsAreEnabledByTheHighlightsAndATenthKeyIsTheLast) {
  Open(kTransactionFile);
  // add, remove, sort, ascending, descending
  EXPECT_EQ(Enabling(), "00000");
  PickField("Type");
  // A highlighted field is enough for adding; the other four items need a key.
  EXPECT_EQ(Enabling(), "10000");
  Hit(CSortForm::kAddItem);
  // The new key is highlighted at once, which enables remove and both directions, and the field
  // keeps its highlight, so add stays enabled too.
  EXPECT_EQ(Enabling(), "11111");
  EXPECT_EQ(form->KeysPane()->SelectedRows(), std::vector<int32_t>{0});
  EXPECT_EQ(KeyRows(), (std::vector<std::tuple<std::string, int32_t, int>>{{"Type", kTransType, 1}}));
  EXPECT_TRUE(form->IsSet(CSortForm::kAscendingItem));

  // A double click in the fields adds too; keys up to the tenth, then no more.
  PickField("TransDate");
  // i is the number of keys after the add and starts at 2 because Type is already there. TransDate
  // goes in nine times from one pick, so a field may be a key more than once.
  for (int i = 2; i <= 10; ++i) {
    EXPECT_TRUE(Enabled(CSortForm::kAddItem)) << i;
    // A click count of two is what makes the notice from the fields an add; with a count of zero,
    // as in PickField above, the same notice just moves the highlight.
    gClicks = 2;
    Hit(CSortForm::kFieldsItem);
    EXPECT_EQ(Keys().Count(), i);
    EXPECT_EQ(form->KeysPane()->SelectedRows(), std::vector<int32_t>{i - 1});
  }
  EXPECT_FALSE(Enabled(CSortForm::kAddItem));
  // The limit must hold on this path as well, because a double click does not pass through the
  // disabled add item.
  gClicks = 2;
  Hit(CSortForm::kFieldsItem);
  EXPECT_EQ(Keys().Count(), 10);

  // Remove takes the highlighted key and leaves none highlighted.
  PickKey(3);
  Hit(CSortForm::kRemoveItem);
  EXPECT_EQ(Keys().Count(), 9);
  // Nine keys leave room for another, so add is enabled again, and sort needs just one key to
  // exist. Remove and the directions wait for a highlight.
  EXPECT_EQ(Enabling(), "10100");
  while (Keys().Count() > 0) {
    // Row 0 is picked anew on each turn because a removal leaves no key highlighted, and the next
    // remove would have nothing to take.
    PickKey(0);
    Hit(CSortForm::kRemoveItem);
  }
  EXPECT_EQ(Enabling(), "10000");
}

TEST_F(SortFormTest, AFieldChosenByTypingAfterADoubleClickIsNotAdded) {
  Open(kTransactionFile);
  PickField("Type");
  gClicks = 2;  // the double click's notice
  Hit(CSortForm::kFieldsItem);
  EXPECT_EQ(Keys().Count(), 1);
  // The next notice comes from typing: the click count still stands at two.
  PickField("OurRef");
  // PickField sends a notice for the fields while gClicks is still 2. The count alone must
  // therefore not be enough to add, or moving through the list by keyboard would fill the keys.
  EXPECT_EQ(Keys().Count(), 1);
}

TEST_F(SortFormTest, TheRadioButtonsTurnTheHighlightedKeyAndShowItsDirection) {
  Open(kTransactionFile);
  PickField("Type");
  Hit(CSortForm::kAddItem);
  PickField("TransDate");
  Hit(CSortForm::kAddItem);
  // Acts on TransDate, the key just added and so highlighted; Type keeps its direction, as picking
  // row 0 next shows.
  Hit(CSortForm::kDescendingItem);
  EXPECT_TRUE(form->IsSet(CSortForm::kDescendingItem));
  PickKey(0);
  EXPECT_TRUE(form->IsSet(CSortForm::kAscendingItem));
  PickKey(1);
  EXPECT_TRUE(form->IsSet(CSortForm::kDescendingItem));
  // Turning the same key twice must replace its direction byte. A byte left behind would remain in
  // the name that KeyRows returns, and the comparison with "TransDate" would fail.
  Hit(CSortForm::kAscendingItem);
  Hit(CSortForm::kDescendingItem);
  EXPECT_EQ(KeyRows(), (std::vector<std::tuple<std::string, int32_t, int>>{{"Type", kTransType, 1},
                                                                            {"TransDate", kTransTransDate, 2}}));
}

TEST_F(SortFormTest, SortingHandsEveryKeyAtOnceOrdersTheRecordsAndClosesWith1999) {
  Open(kTransactionFile);
  PickField("Type");
  Hit(CSortForm::kAddItem);
  PickField("OurRef");
  Hit(CSortForm::kAddItem);
  Hit(CSortForm::kDescendingItem);
  Hit(CSortForm::kSortItem);
  EXPECT_TRUE(Disposed(form));
  // One entry shows that both keys went over in a single call. Two separate sorts would have left
  // two entries.
  EXPECT_EQ(selection->counts, std::vector<int16_t>{-2});
  EXPECT_EQ(selection->fieldsHanded, (std::vector<int16_t>{kTransType, kTransOurRef}));
  EXPECT_EQ(selection->dirsHanded, (std::vector<tDirection>{kAscending, kDescending}));
  EXPECT_EQ(caller->commands, std::vector<int32_t>{CSortForm::kShowUnsortedCommand});

  // Type ascending, within a type the references descending.
  const auto rows = SortBookTypesAndRefs(selection);
  // Matches the 40 transactions of SetUp, so the sort has neither lost nor repeated a record.
  EXPECT_EQ(rows.size(), 40u);
  ExpectTypeThenRefDescending(rows);
}

TEST_F(SortFormTest, ADetailListSortedByATransactionFieldHandsItNegated) {
  Open(kDetailFile);
  PickField("OurRef");
  Hit(CSortForm::kAddItem);
  Hit(CSortForm::kDescendingItem);
  PickField("Detail.Sort");
  Hit(CSortForm::kAddItem);
  Hit(CSortForm::kSortItem);
  // The marked number, the offset plus kTransOurRef, reaches the selection as -kTransOurRef, while
  // the line's own field keeps its number, 5. The sign is what tells the two tables apart.
  EXPECT_EQ(selection->fieldsHanded, (std::vector<int16_t>{-kTransOurRef, 5}));
  EXPECT_EQ(selection->dirsHanded, (std::vector<tDirection>{kDescending, kAscending}));

  // The lines come grouped by their transaction's reference, latest first.
  CRecord* line = MakeNativeRecord(kDetailFile);
  line->IRecord(selection);
  // A second selection of all transactions, used to look up each line's reference independently of
  // the sort under test.
  CSelection* parents = CSelection::New(kTransactionFile, "");
  parents->AllRecords();
  CRecord* parent = MakeNativeRecord(kTransactionFile);
  parent->IRecord(parents);
  std::vector<std::string> refs;
  for (int32_t i = 0; i < selection->RecordsInSelection(); ++i) {
    ASSERT_TRUE(line->ReadAtIndex(i));
    // The line's field 4 holds the sequence number of its transaction, which is the transaction's
    // field 1. That one is fetched as text, hence the conversion before comparing.
    const int32_t parentSeq = line->GetLong(4);
    for (int32_t j = 0; j < parents->RecordsInSelection(); ++j) {
      ASSERT_TRUE(parent->ReadAtIndex(j));
      Str255 sequence;
      parent->Fetch(1, sequence);
      if (PToStd(sequence) != std::to_string(parentSeq)) continue;
      Str255 ref;
      parent->Fetch(kTransOurRef, ref);
      refs.push_back(PToStd(ref));
      break;
    }
  }
  line->Dispose();
  parent->Dispose();
  parents->Dispose();
  // A line whose transaction is not found adds nothing to refs, so without this count the order
  // check could pass on a part of the lines.
  ASSERT_EQ(refs.size(), size_t(selection->RecordsInSelection()));
  // Equal neighbours are allowed here because lines of one transaction share its reference.
  for (size_t i = 1; i < refs.size(); ++i) EXPECT_GE(refs[i - 1], refs[i]) << i;
}

TEST_F(SortFormTest, CancelLeavesTheSelectionUnsorted) {
  Open(kTransactionFile);
  PickField("Type");
  Hit(CSortForm::kAddItem);
  form->DoCommand(kItemMessage | form->cancelItem);
  EXPECT_TRUE(Disposed(form));
  // No call at all, not merely an unchanged order, which a sort could also leave behind.
  EXPECT_TRUE(selection->counts.empty());
  for (int32_t command : caller->commands) EXPECT_NE(command, CSortForm::kShowUnsortedCommand);
}

}  // namespace
}  // namespace qs_test
