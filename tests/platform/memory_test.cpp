/*
 * Checks the memory calls through handles and plain pointers: a handle leads to a master pointer,
 * so a block may move as it grows while the handle keeps its value.
 */
#include "platform/memory.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Handles, MasterPointerStaysWhileBlockGrows) {
  Handle h = NewHandle(4);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "abcd", 4);
  Handle same = h;
  SetHandleSize(h, 1 << 20);
  EXPECT_EQ(MemError(), noErr);
  EXPECT_EQ(h, same);
  EXPECT_EQ(GetHandleSize(h), 1 << 20);
  EXPECT_EQ(std::memcmp(*h, "abcd", 4), 0);
  EXPECT_EQ((*h)[4], 0) << "grown bytes are zero";
  DisposeHandle(h);
}

TEST(Handles, CopyAppendAndNullAreSafe) {
  Handle h = nullptr;
  ASSERT_EQ(PtrToHand("xy", &h, 2), noErr);
  ASSERT_EQ(PtrAndHand("z", h, 1), noErr);
  // HandToHand reads the handle it is given and puts the new one in its place, so both must be
  // disposed.
  Handle copy = h;
  ASSERT_EQ(HandToHand(&copy), noErr);
  EXPECT_NE(copy, h);
  EXPECT_EQ(std::string(*copy, GetHandleSize(copy)), "xyz");
  DisposeHandle(h);
  DisposeHandle(copy);
  DisposeHandle(nullptr);
  EXPECT_EQ(GetHandleSize(nullptr), 0);
  // A negative size gives no handle, and the reason stays for MemError.
  EXPECT_EQ(NewHandle(-1), nullptr);
  EXPECT_EQ(MemError(), memFullErr);
}

TEST(Pointers, RememberTheirSize) {
  Ptr p = NewPtr(10);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(GetPtrSize(p), 10);
  EXPECT_EQ(p[9], 0);
  DisposePtr(p);
}
