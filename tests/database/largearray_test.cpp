// The undo log's growable array: contents kept whole as it grows from malloc'd memory into
// huge-page blocks, and shrinking, popping and moving as the log uses them.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "database/largearray.h"

namespace largearray_test {
namespace {

struct Note {
  uint64_t key;
  uint32_t length;
};

TEST(LargeArrayTest, GrowingPastTheHugePageSizeKeepsEveryValue) {
  LargeArray<Note> notes;
  constexpr uint32_t kCount = 300000;  // about 4.6 MB: malloc first, then 2 MB blocks
  for (uint32_t i = 0; i < kCount; ++i) notes.push_back(Note{uint64_t(i) * 7, i});
  ASSERT_EQ(notes.size(), kCount);
  EXPECT_GE(notes.capacity() * sizeof(Note), notes.size() * sizeof(Note));
  for (uint32_t i = 0; i < kCount; ++i) {
    ASSERT_EQ(notes[i].key, uint64_t(i) * 7) << i;
    ASSERT_EQ(notes[i].length, i) << i;
  }
  EXPECT_EQ(notes.back().length, kCount - 1);
}

TEST(LargeArrayTest, AppendShrinkAndMoveKeepTheBytesInOrder) {
  LargeArray<unsigned char> bytes;
  bytes.reserve(16);
  const unsigned char first[] = {1, 2, 3};
  bytes.append(first, 3);
  bytes.append(nullptr, 0);
  unsigned char block[5000];
  for (int i = 0; i < 5000; ++i) block[i] = static_cast<unsigned char>(i % 251);
  for (int k = 0; k < 600; ++k) bytes.append(block, sizeof block);  // about 3 MB
  ASSERT_EQ(bytes.size(), 3u + 600u * 5000u);
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[3 + 599 * 5000 + 4999], 4999 % 251);

  const std::size_t room = bytes.capacity();
  bytes.resize(3);  // shrinking only, the room kept
  bytes.resize(10);
  EXPECT_EQ(bytes.size(), 3u);
  EXPECT_EQ(bytes.capacity(), room);
  bytes.pop_back();
  EXPECT_EQ(bytes.size(), 2u);

  LargeArray<unsigned char> moved = std::move(bytes);
  EXPECT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[1], 2);
  EXPECT_TRUE(bytes.empty());  // NOLINT(bugprone-use-after-move): a moved-from array is empty
  moved.clear();
  EXPECT_TRUE(moved.empty());
  EXPECT_EQ(moved.capacity(), room);
}

}  // namespace
}  // namespace largearray_test
