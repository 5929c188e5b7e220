// Field sorts over a real document: one indexed field is an index order, other fields and
// several fields build an address table, descending fields sort within it, parent fields
// are looked up through the parent's sequence index, and keys are cut to 64 bytes.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "document_fixture.h"
#include "support/fail_capture.h"

namespace {

using SortTest = qs_test::DocumentTest;

// Detail line fields, and the transaction field a line can be sorted by.
constexpr int16_t kParentSeq = 4, kSort = 5, kAccount = 6, kDescription = 14;
constexpr int16_t kTransOurRef = 4;

template <class T>
std::vector<T> WalkField(CSelection* s, int16_t field) {
  std::vector<T> seen;
  std::vector<unsigned char> image(size_t(s->BufferSize()));
  for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
    s->LoadRecord(image.data());
    T value{};
    std::memcpy(&value, image.data() + s->FieldOffset(field) - 16, sizeof value);
    seen.push_back(value);
  }
  return seen;
}

std::vector<std::string> WalkText(CSelection* s, int16_t field) {
  std::vector<std::string> seen;
  std::vector<unsigned char> image(size_t(s->BufferSize()));
  for (s->FirstRecord(); !s->EndSelection(); s->NextRecord()) {
    s->LoadRecord(image.data());
    const unsigned char* at = image.data() + s->FieldOffset(field) - 16;
    seen.emplace_back(reinterpret_cast<const char*>(at + 1), at[0]);
  }
  return seen;
}

TEST_F(SortTest, OneIndexedFieldDescendingWalksTheIndexBackward) {
  CFilesystemSelection* lines = Make(kDetailFile);
  for (int32_t v : {2, 9, 5}) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, v);
    lines->CreateAndWrite(image.data());
  }
  lines->AllRecords();
  lines->SortByField(1, kParentSeq, kDescending);
  EXPECT_FALSE(lines->Tabulated());
  EXPECT_EQ(lines->WalkDirection(), kDescending);
  EXPECT_EQ(WalkField<int32_t>(lines, kParentSeq), (std::vector<int32_t>{9, 5, 2}));
  lines->FirstRecord();
  EXPECT_TRUE(lines->IsFirstRecord());
}

TEST_F(SortTest, TwoFieldsOrderByTheSecondWithinTheFirst) {
  CFilesystemSelection* lines = Make(kDetailFile);
  std::vector<std::pair<int16_t, int32_t>> rows = {{2, 1}, {1, 7}, {2, 9}, {1, 3}, {3, 0}};
  for (auto [sort, parent] : rows) {
    auto image = Image(lines);
    Put<int16_t>(lines, image, kSort, sort);
    Put<int32_t>(lines, image, kParentSeq, parent);
    lines->CreateAndWrite(image.data());
  }
  lines->AllRecords();
  lines->SortByField(2, kSort, kDescending, kParentSeq, kAscending);
  EXPECT_TRUE(lines->Tabulated());
  EXPECT_EQ(lines->WalkDirection(), kAscending);
  EXPECT_EQ(lines->SortDirection(), kDescending);
  EXPECT_EQ(WalkField<int16_t>(lines, kSort), (std::vector<int16_t>{3, 2, 2, 1, 1}));
  EXPECT_EQ(WalkField<int32_t>(lines, kParentSeq), (std::vector<int32_t>{0, 1, 9, 3, 7}));
}

TEST_F(SortTest, LongTextsSortByTheirFirst64Bytes) {
  CFilesystemSelection* lines = Make(kDetailFile);
  std::string common(70, 'a');
  for (const std::string& text : {common + "z", common + "b", std::string("b")}) {
    auto image = Image(lines);
    PutText(lines, image, kDescription, text);
    Put<int32_t>(lines, image, kParentSeq, int32_t(text.size()) + (text.back() == 'z' ? 0 : 1));
    lines->CreateAndWrite(image.data());
  }
  lines->AllRecords();
  lines->SortByField(2, kDescription, kAscending, kParentSeq, kDescending);
  // The two long texts are equal in their first 64 bytes: the second field decides.
  EXPECT_EQ(WalkField<int32_t>(lines, kParentSeq), (std::vector<int32_t>{72, 71, 2}));
}

TEST_F(SortTest, ParentFieldsSortLinesByTheirTransaction) {
  CFilesystemSelection* transactions = Make(kTransactionFile);
  CFilesystemSelection* lines = Make(kDetailFile);
  std::vector<uint32_t> sequences;
  for (const char* ref : {"M", "A", "Z"}) {
    auto image = Image(transactions);
    PutText(transactions, image, kTransOurRef, ref);
    transactions->CreateAndWrite(image.data());
    sequences.push_back(transactions->SequenceNumber());
  }
  for (int parent : {2, 0, 1}) {
    auto image = Image(lines);
    Put<int32_t>(lines, image, kParentSeq, int32_t(sequences[size_t(parent)]));
    PutText(lines, image, kAccount, std::string(1, "MAZ"[parent]));
    lines->CreateAndWrite(image.data());
  }
  auto image = Image(lines);  // an orphan: its key is zero and sorts first
  Put<int32_t>(lines, image, kParentSeq, 999999);
  PutText(lines, image, kAccount, "?");
  lines->CreateAndWrite(image.data());
  lines->AllRecords();
  lines->SortByField(1, -kTransOurRef, kAscending);
  EXPECT_EQ(WalkText(lines, kAccount), (std::vector<std::string>{"?", "A", "M", "Z"}));
}

TEST_F(SortTest, ElevenFieldsOrABadDirectionStop) {
  CFilesystemSelection* lines = Make(kDetailFile);
  int16_t fields[11] = {};
  tDirection dirs[11];
  std::fill(std::begin(dirs), std::end(dirs), kAscending);
  EXPECT_THROW(lines->VSortByField(11, fields, dirs), qs_test::FailCalled);
  dirs[0] = tDirection(5);
  EXPECT_THROW(lines->VSortByField(2, fields, dirs), qs_test::FailCalled);
}

}  // namespace
