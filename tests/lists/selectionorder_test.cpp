// A record put into a sorted selection at its place lands where a sort of the whole
// selection would put it, over a real document's transactions: field orders indexed and
// not, either direction, two fields, the key's own order, values that tie, the first and
// last places. The packed-record read of chosen positions gives what reading each record
// whole gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "database/recordset.h"
#include "lists/selectionorder.h"
#include "lists/sortbook_fixture.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {
namespace {

// Checks placement and field reading against a plain full sort or a plain record read over a
// generated book of 60 transactions, made afresh for each test. Sorted builds a selection,
// optionally with records missing, and RecordsInOrder turns it into a list of record numbers that
// can be compared. Tying supplies records with equal field values, where a wrong choice among
// equals would show. The selections belong to the open document, so the tests dispose them before
// TearDown closes it.
class SelectionOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    MakeSortBook(folder.Path("Order.qsd"), 60);
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
  }

  // The selection of every transaction but those left out, sorted in the order.
  static CSelection* Sorted(const tSelectionOrder& order, tDirection keyDirection,
                            const std::vector<int32_t>& leftOut = {}) {
    CSelection* selection = CSelection::New(kTransactionFile, "order test");
    selection->AllRecords();
    // Records are taken out before sorting, so the selection is already in order when a test puts
    // them back.
    for (int32_t record : leftOut) selection->RemoveFromSelection(record);
    // A count of zero stands for the key's own order, and only then does keyDirection matter. With
    // fields given, each field has its own direction. The caller disposes the selection returned.
    if (order.count == 0)
      selection->SortByKey(0, keyDirection);
    else
      selection->VSortByField(order.count, order.fields, order.directions);
    return selection;
  }
  // Walks by seeking, so the selection's current record is moved and ends on the last one.
  static std::vector<int32_t> RecordsInOrder(CSelection* selection) {
    std::vector<int32_t> records;
    for (int32_t i = 0; i < selection->RecordsInSelection(); ++i) {
      selection->SeekToIndex(i);
      records.push_back(selection->RecordNumber());
    }
    return records;
  }
  // Record numbers of the table whose field (8 bytes at most) holds a value some other
  // record holds too.
  static std::vector<int32_t> Tying(int16_t field) {
    CSelection* all = CSelection::New(kTransactionFile, "ties");
    all->AllRecords();
    std::vector<unsigned char> image(size_t(all->BufferSize()) + 16);
    std::map<std::string, std::vector<int32_t>> byValue;
    for (int32_t i = 0; i < all->RecordsInSelection(); ++i) {
      all->LoadRecordAtIndex(i, image.data());
      // Zero filling makes the unused bytes equal for fields shorter than 8 bytes. The map key is
      // then built from all 8 bytes with an explicit length, so a zero byte inside a number does
      // not cut it short.
      char value[8] = {};
      all->BFetch(image.data(), field, value, int16_t(std::min<int>(8, all->FieldSize(field))));
      byValue[std::string(value, sizeof value)].push_back(all->RecordNumber());
    }
    all->Dispose();
    std::vector<int32_t> tying;
    // The result is grouped by value, in the byte order of the map's keys, not in record order.
    // Values held by a single record are dropped.
    for (const auto& [value, records] : byValue)
      if (records.size() > 1) tying.insert(tying.end(), records.begin(), records.end());
    return tying;
  }

  TempFolder folder;
};

// Field and direction go into the same slot, because count moves on only in the second assignment.
// An empty list leaves count as the default tSelectionOrder has it, and Sorted takes zero to mean
// the key's order.
tSelectionOrder Order(std::initializer_list<std::pair<int16_t, tDirection>> fields) {
  tSelectionOrder order;
  for (const auto& [field, direction] : fields) {
    order.fields[order.count] = field;
    order.directions[order.count++] = direction;
  }
  return order;
}

// For each order, the list from a full sort is the answer. Comparing whole lists means a record
// that ties must land exactly where the sort puts it, not merely somewhere among its equals.
TEST_F(SelectionOrderTest, ARecordLandsWhereTheSortPutsIt) {
  struct Case {
    const char* name;
    tSelectionOrder order;
    tDirection keyDirection;
  } cases[] = {
      {"date up (indexed)", Order({{kTransTransDate, kAscending}}), kAscending},
      {"date down (indexed)", Order({{kTransTransDate, kDescending}}), kAscending},
      {"type up (indexed, many equal)", Order({{kTransType, kAscending}}), kAscending},
      {"type down", Order({{kTransType, kDescending}}), kAscending},
      {"gross up (not indexed)", Order({{kTransGross, kAscending}}), kAscending},
      {"gross down", Order({{kTransGross, kDescending}}), kAscending},
      {"period down (not indexed, many equal)", Order({{kTransPeriod, kDescending}}), kAscending},
      {"reference up (text)", Order({{kTransOurRef, kAscending}}), kAscending},
      {"type up, then reference down", Order({{kTransType, kAscending}, {kTransOurRef, kDescending}}), kAscending},
      {"period down, then date up", Order({{kTransPeriod, kDescending}, {kTransTransDate, kAscending}}), kAscending},
      {"the key's order", Order({}), kAscending},
      {"the key's order backwards", Order({}), kDescending},
  };
  const std::vector<int32_t> typesTie = Tying(kTransType), periodsTie = Tying(kTransPeriod);
  // The first, last and middle entries are used below, so the generated book must really contain
  // ties for these cases to mean anything.
  ASSERT_GT(typesTie.size(), 4u);
  ASSERT_GT(periodsTie.size(), 4u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSelection* whole = Sorted(c.order, c.keyDirection);
    const std::vector<int32_t> expected = RecordsInOrder(whole);
    whole->Dispose();
    ASSERT_EQ(expected.size(), 60u);
    // The first and last places, the middle, and records that tie with others.
    std::vector<int32_t> placed = {expected.front(), expected.back(), expected[30], typesTie.front(),
                                   typesTie.back(), periodsTie[periodsTie.size() / 2]};
    for (int32_t record : placed) {
      SCOPED_TRACE(record);
      // A new selection lacking just this record is made each time, so it does no harm if the same
      // record appears twice in placed.
      CSelection* selection = Sorted(c.order, c.keyDirection, {record});
      const int32_t at = InsertInOrder(selection, c.order, record);
      // With only one record missing, its place in the full list is also its insertion index:
      // expected[30] must return 30.
      EXPECT_EQ(at, std::find(expected.begin(), expected.end(), record) - expected.begin());
      EXPECT_EQ(RecordsInOrder(selection), expected);
      selection->Dispose();
    }
    // Several, one after another, into a list sorted once.
    const std::vector<int32_t> several = {expected[3], expected[59], expected[0], expected[17]};
    CSelection* selection = Sorted(c.order, c.keyDirection, several);
    // Only a non-negative result is checked here, because the index depends on what is still
    // missing. Of the 56 records left, expected[3] goes in at 2, as expected[0] is absent;
    // expected[59] then goes in at 57, expected[0] at 0 and expected[17] at 17. The full
    // comparison below settles the final order.
    for (int32_t record : several) EXPECT_GE(InsertInOrder(selection, c.order, record), 0);
    EXPECT_EQ(RecordsInOrder(selection), expected);
    selection->Dispose();
  }
}

// Refusal is reported as -1, and the closing comparison shows that the refused calls neither added
// a record nor disturbed the order. The first call offers a record already in the selection, the
// second a number past the file's extent.
TEST_F(SelectionOrderTest, AMemberOrAMissingRecordIsNotPlaced) {
  const tSelectionOrder order = Order({{kTransGross, kAscending}});
  CSelection* selection = Sorted(order, kAscending);
  const std::vector<int32_t> before = RecordsInOrder(selection);
  EXPECT_EQ(InsertInOrder(selection, order, before[5]), -1);
  EXPECT_EQ(InsertInOrder(selection, order, selection->FileExtent() + 10), -1);
  EXPECT_EQ(InsertInOrder(selection, Order({{int16_t(selection->NumFields() + 3), kAscending}}), 0), -1);
  EXPECT_EQ(RecordsInOrder(selection), before);
  selection->Dispose();
}

TEST_F(SelectionOrderTest, FieldsReadAtPositionsAreTheRecordsOwn) {
  enum class Walk { kIndex, kTable, kSlots };
  for (const Walk walk : {Walk::kIndex, Walk::kTable, Walk::kSlots}) {
    SCOPED_TRACE(int(walk));
    // The same checks run over selections prepared in three ways: sorted by date, sorted by date
    // and then tabularised, and left in the key's order.
    CSelection* selection = Sorted(walk == Walk::kSlots ? Order({}) : Order({{kTransTransDate, kDescending}}), kAscending);
    if (walk == Walk::kTable) selection->Tabularise();
    CSet positions;
    positions.ISet(selection->RecordsInSelection());
    // Picks positions 1, 4, 7 up to 58, which is 20 of the 60. Position 0 is left out, so a read
    // that ignored the set would produce extra entries.
    for (int32_t p = 1; p < selection->RecordsInSelection(); p += 3) positions.Select(p);
    // Each position's record read whole.
    std::map<uint32_t, std::pair<double, double>> expected;
    auto* record = new CTransaction;
    record->IRecord(selection);
    for (int32_t p = positions.NextMember(0); p >= 0; p = positions.NextMember(p + 1)) {
      ASSERT_TRUE(record->ReadAtIndex(p));
      // Keyed by record number, so the comparison does not depend on the order in which positions
      // are visited.
      expected[uint32_t(selection->RecordNumber())] = {record->RGross(), record->RAmtPaid()};
    }
    struct Seen {
      CTransaction* record;
      std::map<uint32_t, std::pair<double, double>> read;
    } seen{record, {}};
    static const int16_t kFields[] = {kTransGross, kTransAmtPaid};
    // The visitor captures nothing and gets its state through the reference pointer. It reads the
    // amounts through the record whose image buffer is handed to ReadFieldsAtPositions, so the
    // values seen are those the call has just put there.
    auto visit = [](uint32_t recordNumber, void* reference) {
      auto* s = static_cast<Seen*>(reference);
      s->read[recordNumber] = {s->record->RGross(), s->record->RAmtPaid()};
      return true;
    };
    EXPECT_TRUE(ReadFieldsAtPositions(selection, positions, kFields, 2, record->ImageBuffer(), visit, &seen));
    EXPECT_EQ(seen.read, expected);

    // Every position: the members themselves.
    positions.SelectAll();
    // Entries kept from the first pass would hide positions that the second pass failed to visit.
    seen.read.clear();
    EXPECT_TRUE(ReadFieldsAtPositions(selection, positions, kFields, 2, record->ImageBuffer(), visit, &seen));
    EXPECT_EQ(int32_t(seen.read.size()), selection->RecordsInSelection());

    // A header field is not read so; a visitor may stop.
    static const int16_t kHeader[] = {1};
    EXPECT_FALSE(ReadFieldsAtPositions(selection, positions, kHeader, 1, record->ImageBuffer(), visit, &seen));
    int visits = 0;
    // The first visit raises the counter to 1, and 1 < 1 is false, so the walk ends there. The
    // call must still return true: stopping early is not a failure.
    auto stopAtOnce = [](uint32_t, void* reference) { return ++*static_cast<int*>(reference) < 1; };
    EXPECT_TRUE(ReadFieldsAtPositions(selection, positions, kFields, 2, record->ImageBuffer(), stopAtOnce, &visits));
    EXPECT_EQ(visits, 1);
    record->Dispose();
    selection->Dispose();
  }
}

}  // namespace
}  // namespace qs_test
