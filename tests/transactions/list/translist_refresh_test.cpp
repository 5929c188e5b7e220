// The transactions list's refresh over the sample company, headless: a few new
// transactions are put in their places in the sorted list, and the list then equals the
// tab searched and sorted anew, whatever the sort (indexed or not, either direction, two
// columns), with values that tie and places at either end; those of other tabs stay out.
// Many new ones, or a listed one that left the tab, take the whole search and sort.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "lists/columnsoverride.h"
#include "lists/reclist.h"
#include "lists/recordlist.h"
#include "lists/selectionorder.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "transactions/transaction_lookup.h"
#include "transactions/list/translist_fixture.h"
#include "transactions/list/translist.h"
#include "transactions/list/transtabs.h"

namespace {

// A transaction written as an entry window would.
struct RefreshedTrans {
  std::string type, ref;
  // Left at 0 by RefreshedOne, as are the name and description left empty, so the transactions
  // written straight from it differ in type, reference and gross alone.
  tDate date = 0;
  double gross = 0;
  std::string toFrom, description;
};

RefreshedTrans RefreshedOne(const std::string& type, const std::string& ref, double gross = 0) {
  RefreshedTrans t;
  t.type = type;
  t.ref = ref;
  t.gross = gross;
  return t;
}

// The checks set two orders side by side: InOrder over the list's own selection, as its refresh
// left it, and Resorted, which never goes through the refresh. Write adds transactions behind the
// list's back, so the list learns of them when the test sends kTableChanged.
class TransListRefreshTest : public qs_test::TransListFixture {
 protected:
  // The record is started over an empty selection of the table, so the list's selection is not
  // touched. Status is U and the period the current one whatever the caller gave, which lets the
  // new transactions show on the unposted tab. No lines are written with them.
  static void Write(const RefreshedTrans& t) {
    CSelection* empty = CSelection::New(kTransactionFile, "added");
    auto* record = new CTransaction;
    record->IRecord(empty);
    record->New();
    record->SetText(kTransType, std::string_view(t.type));
    record->SetText(kTransOurRef, std::string_view(t.ref));
    record->SetText(kTransStatus, std::string_view("U"));
    record->SetText(kTransToFrom, std::string_view(t.toFrom));
    record->SetText(kTransDescription, std::string_view(t.description));
    record->SetShort(kTransPeriod, gPeriods.CurrentPeriod());
    record->SetDate(kTransTransDate, t.date);
    record->SetMoney(kTransGross, t.gross);
    {
      // The inner block ends the session's transaction right after the write, before the record
      // and its selection are disposed.
      StSessionTransaction write(33);
      record->Write();
    }
    record->Dispose();
    empty->Dispose();
  }
  // Moves the selection's current position and leaves it on the last record. An empty selection
  // gives an empty vector.
  static std::vector<int32_t> InOrder(CSelection* selection) {
    std::vector<int32_t> records;
    for (int32_t i = 0; i < selection->RecordsInSelection(); ++i) {
      selection->SeekToIndex(i);
      records.push_back(selection->RecordNumber());
    }
    return records;
  }
  // The tab searched and sorted anew, as the list sorts.
  static std::vector<int32_t> Resorted(CTransList* list) {
    // The order is asked of the pane itself, so both columns and their directions are those the
    // list is using, and a second column needs no separate handling here.
    tSelectionOrder order;
    EXPECT_TRUE(list->pane->SortOrder(order));
    CSelection* fresh = CSelection::New(kTransactionFile, "resorted");
    list->TabSearch(list->currentCommand, fresh);
    // A full sort of a fresh search: this is the yardstick for the merged list, and it also
    // settles where records with equal values belong.
    fresh->VSortByField(order.count, order.fields, order.directions);
    std::vector<int32_t> records = InOrder(fresh);
    fresh->Dispose();
    return records;
  }
  // Goes by row, so the references come in the list's order. A highlighted row that cannot be read
  // is left out, which then shows as a missing reference in the comparison.
  static std::vector<std::string> HighlightedRefs(CTransList* list) {
    std::vector<std::string> refs;
    auto* record = new CTransaction;
    record->IRecord(list->selection);
    for (int32_t row = 0; row < list->pane->list->rows; ++row) {
      if (!list->pane->list->Highlight().Test(row) || !record->ReadAtIndex(row)) continue;
      Str255 ref;
      record->GetText(kTransOurRef, ref);
      refs.push_back(PToStd(ref));
    }
    record->Dispose();
    return refs;
  }
  // A negative second means one column. The assertions here end this helper alone, so a column
  // that is not found is reported but the calling test goes on.
  static void SortBy(CTransList* list, int16_t field, int16_t direction, int16_t second, int16_t secondDirection) {
    CRecList* pane = list->pane;
    const int16_t column = pane->FieldToColumn(field);
    ASSERT_GE(column, 0) << field;
    // Set before the column is selected, so that the selection finds the direction the case asks
    // for.
    pane->sortDirection = direction;
    pane->SelectColumn(column);
    if (second >= 0) {
      pane->secondColumn = pane->FieldToColumn(second);
      ASSERT_GE(pane->secondColumn, 0) << second;
      pane->secondDirection = secondDirection;
      pane->SelectColumn(column);  // the same column keeps the second
    }
  }
  // A value of the field among the listed rows: of the first row, or of the last.
  static CTransaction* ReadRow(CTransList* list, int32_t row) {
    // The caller disposes of the record returned. A failed read is an expectation and not an
    // assertion, since a fatal assertion cannot be used in a function that returns a value.
    auto* record = new CTransaction;
    record->IRecord(list->selection);
    EXPECT_TRUE(record->ReadAtIndex(row));
    return record;
  }

};

// Each case opens the list, sorts it, writes its transactions and refreshes once. The list is
// closed between cases but the document is not, so what earlier cases wrote is among the rows that
// later ones sort.
TEST_F(TransListRefreshTest, NewTransactionsLandWhereTheSortPutsThem) {
  // kFirstRows, kLastRows and kMiddle copy date, gross, name and description from a listed row and
  // so tie with it; kEarliest and kLatest lie beyond either end.
  enum class Value { kEarliest, kLatest, kFirstRows, kLastRows, kMiddle };
  struct Case {
    const char* name;
    int32_t tab;
    int16_t field, direction, second = -1, secondDirection = 0;
    std::vector<Value> values;  // each new transaction's date and gross
  } cases[] = {
      {"date up (indexed)", kAllTab, kTransTransDate, kSortAscending, -1, 0, {Value::kEarliest, Value::kLatest, Value::kFirstRows}},
      {"date down", kAllTab, kTransTransDate, kSortDescending, -1, 0, {Value::kLastRows, Value::kFirstRows, Value::kMiddle}},
      {"gross up (not indexed)", kAllTab, kTransGross, kSortAscending, -1, 0, {Value::kFirstRows, Value::kLatest, Value::kMiddle}},
      {"gross down", kUnpostedTab, kTransGross, kSortDescending, -1, 0, {Value::kLastRows, Value::kEarliest}},
      {"reference up (text)", kAllTab, kTransOurRef, kSortAscending, -1, 0, {Value::kMiddle, Value::kLatest}},
      {"name, the description breaking ties", kAllTab, kTransToFrom, kSortDescending, -1, 0,
       {Value::kFirstRows, Value::kMiddle, Value::kEarliest, Value::kLastRows}},
      {"type, then date down", kAllTab, kTransType, kSortAscending, kTransTransDate, kSortDescending,
       {Value::kFirstRows, Value::kMiddle, Value::kEarliest}},
      {"on a type's tab", kSalesInvoicesTab, kTransTransDate, kSortAscending, -1, 0, {Value::kMiddle, Value::kLatest}},
  };
  // Runs on across the cases to keep the numbered references apart: the first case uses 1 to 3 and
  // the second 4 to 6.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    app->DoCommand(CTransList::kCommand);
    CTransList* list = gTransactionList;
    ASSERT_NE(list, nullptr);
    list->DoCommand(c.tab);
    SortBy(list, c.field, c.direction, c.second, c.secondDirection);
    // With at least three rows the first, middle and last are different ones: 3 rows give 0, 1 and
    // 2.
    ASSERT_GT(list->pane->list->rows, 2);
    const std::string ofTab = TransTypeText(FindTransTab(c.tab)->newType);
    // A tab whose type text is not two characters long gets CI.
    const std::string type = ofTab.size() == 2 ? ofTab : "CI";
    // Values that tie with the first and last listed rows, and beyond either end.
    CTransaction* first = ReadRow(list, 0);
    CTransaction* last = ReadRow(list, list->pane->list->rows - 1);
    CTransaction* middle = ReadRow(list, list->pane->list->rows / 2);
    std::vector<std::string> added, refs;
    list->DoCommand(3006);  // noted before a command: the next sequence number
    for (const Value v : c.values) {
      RefreshedTrans t = RefreshedOne(type, "REF-" + std::to_string(++n));
      // kEarliest and kLatest fall to the middle row here too, but all their values are replaced
      // below.
      const CTransaction* like = v == Value::kFirstRows ? first : v == Value::kLastRows ? last : middle;
      t.date = like->GetDate(kTransTransDate);
      t.gross = like->RGross();
      Str255 text;
      like->GetText(kTransToFrom, text);
      t.toFrom = PToStd(text);
      like->GetText(kTransDescription, text);
      t.description = PToStd(text);
      // The right side is built before t is assigned, so it still reads the old reference: REF-1
      // becomes AREF-1.
      if (v == Value::kEarliest) t = {type, "A" + t.ref, MakeDate(1, 1, 1990), -1e6, "Aaron", "a"};
      if (v == Value::kLatest) t = {type, "Z" + t.ref, MakeDate(31, 12, 2090), 1e7, "Zz", "z"};
      if (v == Value::kMiddle) {
        Str255 ref;
        middle->GetText(kTransOurRef, ref);
        // Sorts after the middle row's own reference, as the longer of two that begin alike, so
        // the sort by reference gets a place inside the list.
        t.ref = PToStd(ref) + "M";
      }
      Write(t);
      // Taken after the changes above, since the highlighted rows are matched by the reference
      // actually written.
      added.push_back(t.ref);
    }
    first->Dispose();
    last->Dispose();
    middle->Dispose();
    // One of another type, which the type's tab leaves out.
    Write(RefreshedOne(type == "CI" ? "CP" : "CI", "OTHER-" + std::to_string(n)));
    // The other tabs used here list this one as well: the first case expects four highlighted, its
    // own three and OTHER-3.
    if (c.tab != kSalesInvoicesTab) added.push_back("OTHER-" + std::to_string(n));

    const int32_t merges = gTransListMerges;
    list->DoCommand(CFileList::kTableChanged);
    // Without this count a refresh that searched and sorted everything would pass the order check
    // just as well.
    EXPECT_EQ(gTransListMerges, merges + 1);
    // Record numbers are compared, so tied rows must also stand in the same order as after a full
    // sort.
    EXPECT_EQ(InOrder(list->selection), Resorted(list));
    EXPECT_EQ(list->pane->list->rows, list->selection->RecordsInSelection());
    std::vector<std::string> highlighted = HighlightedRefs(list);
    // The rows come in list order and the added ones in the order written; sorting both compares
    // just which ones are highlighted.
    std::sort(highlighted.begin(), highlighted.end());
    std::sort(added.begin(), added.end());
    EXPECT_EQ(highlighted, added);
    list->Close(false);
  }
}

// Both refreshes must leave the merge count as it was and still give the right order and
// highlights.
TEST_F(TransListRefreshTest, ManyNewOnesOrOneThatLeftTheTabTakeTheWholeSort) {
  app->DoCommand(CTransList::kCommand);
  CTransList* list = gTransactionList;
  ASSERT_NE(list, nullptr);
  list->DoCommand(kUnpostedTab);
  SortBy(list, kTransGross, kSortDescending, -1, 0);

  list->DoCommand(3006);
  // The loop runs to the limit inclusive, which makes one more than may be merged. The remainder
  // repeats the gross values, 7 giving 0 again, so ties arise among the new ones too.
  for (int i = 0; i <= CTransList::kMergeLimit; ++i) Write(RefreshedOne("CI", "MANY-" + std::to_string(i), double(i % 7)));
  int32_t merges = gTransListMerges;
  list->DoCommand(CFileList::kTableChanged);
  EXPECT_EQ(gTransListMerges, merges);
  EXPECT_EQ(InOrder(list->selection), Resorted(list));
  EXPECT_EQ(HighlightedRefs(list).size(), size_t(CTransList::kMergeLimit + 1));

  // A listed transaction posted meanwhile leaves the tab with the new one's refresh.
  list->selection->SeekToIndex(0);
  qs_test::ChangeTransaction(list->selection->SequenceNumber(),
                             [](CTransaction* posted) { posted->SetText(kTransStatus, std::string_view("P")); });
  // Still counts the transaction just posted, as the list has not been refreshed since.
  const int32_t before = list->pane->list->rows;
  // Noted anew after the posting, so that AFTER is the one new transaction. That is within the
  // limit, which leaves the departed row as the reason for the whole sort.
  list->DoCommand(3006);
  Write(RefreshedOne("CI", "AFTER", 3));
  merges = gTransListMerges;
  list->DoCommand(CFileList::kTableChanged);
  EXPECT_EQ(gTransListMerges, merges);
  // One left and one came. Had the posted one stayed listed, there would be a row more.
  EXPECT_EQ(list->pane->list->rows, before);
  EXPECT_EQ(InOrder(list->selection), Resorted(list));
  // The earlier MANY transactions are still listed but lose their highlight to the newest.
  EXPECT_EQ(HighlightedRefs(list), std::vector<std::string>{"AFTER"});
}

}  // namespace
