/*
 * Exercises the pointer and handle allocator, the set of live blocks and the re-entrant lock. A
 * handle is the address of a slot in a master block of 1000 slots, and the slot points to the
 * data, so a resize can move the data while the handle stays valid. Allocator state lasts for the
 * whole process, so the slot test counts from what it finds at its start. A fatal failure arrives
 * as the exception FailCalled, which lets a test look at the state left behind.
 */
#include "foundation/files/mphandle.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "foundation/core/critical.h"
#include "foundation/core/log.h"
#include "support/fail_capture.h"

namespace {

bool AllZero(const char* data, int64_t size) {
  for (int64_t i = 0; i < size; ++i)
    if (data[i] != 0) return false;
  return true;
}

}  // namespace

TEST(PointerBlocks, ClearBlocksAreZeroAndFreeingTwiceIsIgnored) {
  Ptr empty = MPNewPtr(0);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(gMemError, noErr);
  MPDisposePtr(empty);

  Ptr p = MPNewPtrClear(100);
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(AllZero(p, 100));
  MPDisposePtr(p);
  MPDisposePtr(p);  // must not touch the freed block
  MPDisposePtr(nullptr);
}

// The live-block set against a model, through its growth, the reuse of freed slots and
// blocks registered again: a block is live from its registration to its one unregistration.
TEST(LiveBlocks, EachBlockIsLiveFromItsRegistrationToItsOneRemoval) {
  std::vector<uint64_t> storage(60000);  // addresses that no allocation can take meanwhile
  std::vector<bool> live(storage.size(), false);
  std::mt19937 random(17);
  for (int round = 0; round < 200000; ++round) {
    // The first half spreads over 60000 addresses to make the set grow; the second keeps to 500,
    // so that the same ones are removed and added again and again. The fixed seed makes every run
    // alike.
    const size_t i = random() % (round < 100000 ? storage.size() : 500);  // then a few, often
    if (random() % 2 == 0) {
      // The address may be live already. The model keeps a flag and not a count, so registering
      // twice still allows only one removal.
      RegisterLiveBlock(&storage[i]);
      live[i] = true;
    } else {
      EXPECT_EQ(UnregisterLiveBlock(&storage[i]), bool(live[i])) << i;
      live[i] = false;
    }
  }
  for (size_t i = 0; i < storage.size(); ++i) {
    ASSERT_EQ(IsLiveBlock(&storage[i]), bool(live[i])) << i;
    if (live[i]) { EXPECT_TRUE(UnregisterLiveBlock(&storage[i])); }
    EXPECT_FALSE(UnregisterLiveBlock(&storage[i]));
  }
  EXPECT_FALSE(IsLiveBlock(nullptr));
}

TEST(PointerBlocks, OversizedAndNegativeRequestsAreFatal) {
  struct Case {
    const char* name;
    void (*request)();
  };
  // 4,000,000,001 would still fit in 32 unsigned bits, so the limit lies below that range.
  // 5,000,000,000 cut to 32 bits would be 705,032,704, so it also shows that the size is checked
  // before any narrowing.
  const Case cases[] = {
      {"pointer of -1", [] { MPNewPtr(-1); }},
      {"pointer of 4,000,000,001", [] { MPNewPtr(4000000001LL); }},
      {"clear pointer of 5e9", [] { MPNewPtrClear(5000000000LL); }},
      {"handle of -5", [] { MPNewHandle(-5); }},
      {"clear handle of 4,000,000,001", [] { MPNewHandleClear(4000000001LL); }},
  };
  for (const Case& c : cases) {
    try {
      c.request();
      ADD_FAILURE() << c.name << " was granted";
    } catch (const qs_test::FailCalled& failure) {
      EXPECT_STREQ(failure.what(), "bad mem request") << c.name;
    }
  }
}

TEST(Handles, ResizingMovesTheDataAndKeepsTheLeadingBytes) {
  Handle h = MPNewHandleClear(16);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(MPGetHandleSize(h), 16);
  EXPECT_TRUE(AllZero(*h, 16));
  std::memcpy(*h, "0123456789abcdef", 16);

  Ptr before = *h;
  // Asking for the present size must not move the data.
  MPSetHandleSize(h, 16);
  EXPECT_EQ(*h, before);

  MPSetHandleSize(h, 4000);
  // Growing moves the data here, so a pointer taken from *h before a resize must not be used after
  // it.
  EXPECT_NE(*h, before);
  EXPECT_EQ(MPGetHandleSize(h), 4000);
  EXPECT_EQ(std::string(*h, 16), "0123456789abcdef");

  MPSetHandleSize(h, 3);
  EXPECT_EQ(MPGetHandleSize(h), 3);
  EXPECT_EQ(std::string(*h, 3), "012");

  MPSetHandleSize(h, 0);
  EXPECT_EQ(MPGetHandleSize(h), 0);
  EXPECT_NE(*h, nullptr);
  MPDisposeHandle(h);
}

TEST(Handles, DisposingTwiceOrNullIsIgnored) {
  Handle h = MPNewHandle(8);
  ASSERT_NE(h, nullptr);
  MPDisposePtr(*h);  // handle data is not a free-standing pointer block: ignored
  EXPECT_EQ(MPGetHandleSize(h), 8);
  MPDisposeHandle(h);
  // The slot belongs to its master block and outlives the data, so it can still be read; null in
  // it marks the handle as disposed, which makes the second disposal harmless.
  EXPECT_EQ(*h, nullptr);
  EXPECT_EQ(MPGetHandleSize(h), 0);
  MPDisposeHandle(h);
  MPDisposeHandle(nullptr);

  // The address of a local array is no slot of any master block, so the call has to recognise that
  // and leave it alone.
  int notAHandle[4] = {};
  MPDisposeHandle(reinterpret_cast<Handle>(notAHandle));
}

TEST(Handles, ResizingBeyondFourGigabytesIsLoggedAndFatal) {
  Handle h = MPNewHandle(4);
  ASSERT_NE(h, nullptr);
  std::memcpy(*h, "keep", 4);
  try {
    MPSetHandleSize(h, 5000000000LL);
    ADD_FAILURE() << "resize was granted";
  } catch (const qs_test::FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "bad mem request");
  }
  EXPECT_EQ(std::string(*h, 4), "keep");

  // The lock was released on the way out: another thread can still allocate.
  Handle other = nullptr;
  // A re-entrant lock would let this thread in again even if it were still held, so only another
  // thread can show the release. With the lock kept, the join would never return.
  std::thread([&] { other = MPNewHandle(1); }).join();
  EXPECT_NE(other, nullptr);
  MPDisposeHandle(other);
  MPDisposeHandle(h);
}

TEST(Handles, BadSizeLineComesBeforeTheFailure) {
  Handle h = MPNewHandle(4);
  testing::internal::CaptureStderr();
  EXPECT_THROW(MPSetHandleSize(h, 5000000000LL), qs_test::FailCalled);
  std::string log = testing::internal::GetCapturedStderr();
  size_t badSize = log.find("[ERROR] bad size 5000000000 \n");
  ASSERT_NE(badSize, std::string::npos) << log;
  EXPECT_LT(badSize, log.find("[FAIL]  bad mem request"));
  MPDisposeHandle(h);
}

TEST(Handles, HandToHandCopiesIntoANewHandle) {
  Handle none = nullptr;
  EXPECT_EQ(MPHandToHand(&none), noErr);
  EXPECT_EQ(none, nullptr);

  Handle original = MPNewHandle(5);
  std::memcpy(*original, "ledgr", 5);
  // copy starts as a second name for the same handle; the call replaces it with the new handle,
  // and original stays as it was.
  Handle copy = original;
  ASSERT_EQ(MPHandToHand(&copy), noErr);
  EXPECT_EQ(gMemError, noErr);
  ASSERT_NE(copy, original);
  EXPECT_EQ(MPGetHandleSize(copy), 5);
  EXPECT_EQ(std::string(*copy, 5), "ledgr");
  (*copy)[0] = 'L';
  EXPECT_EQ(std::string(*original, 5), "ledgr");
  MPDisposeHandle(copy);
  MPDisposeHandle(original);
}

TEST(MasterPointers, NewBlockOnlyWhenEverySlotIsTakenAndNewestBlockReusedFirst) {
  std::vector<Handle> held = {MPNewHandle(1)};  // so that an older block exists
  const int32_t blocksBefore = MPMasterBlockCount();
  // More handles than all the slots expected, so the loop ends even if the block count never
  // rises: with 2 blocks before, the limit is 3001.
  const size_t limit = size_t(blocksBefore + 1) * 1000 + 1;
  while (MPMasterBlockCount() == blocksBefore && held.size() < limit)
    held.push_back(MPNewHandle(1));
  ASSERT_EQ(MPMasterBlockCount(), blocksBefore + 1);

  // The handle that made the block holds its first slot; the one before it the last free
  // slot of an older block.
  Handle opener = held.back();
  Handle older = held[held.size() - 2];
  Handle next = MPNewHandle(1);
  EXPECT_EQ(next, opener + 1);
  held.push_back(next);

  MPDisposeHandle(older);
  MPDisposeHandle(opener);
  // The result is not added to held, which still contains opener from its first use. The same goes
  // for older below.
  EXPECT_EQ(MPNewHandle(1), opener);  // lowest free slot of the newest block
  // Slots 0 and 1 are taken by opener and next, so this fills the remaining 998 of the newest
  // block in order.
  for (int slot = 2; slot < 1000; ++slot) {
    Handle h = MPNewHandle(1);
    ASSERT_EQ(h, opener + slot);
    held.push_back(h);
  }
  EXPECT_EQ(MPNewHandle(1), older);  // then the older block's freed slot
  EXPECT_EQ(MPMasterBlockCount(), blocksBefore + 1);
  Handle another = MPNewHandle(1);
  held.push_back(another);
  EXPECT_EQ(MPMasterBlockCount(), blocksBefore + 2);

  for (Handle h : held) MPDisposeHandle(h);
}

TEST(MasterPointers, ThreadsAllocateWithoutSharingAHandle) {
  constexpr int kThreads = 4;
  constexpr int kHandles = 3000;
  std::atomic<int> damaged{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t, &damaged] {
      std::vector<Handle> mine;
      for (int i = 0; i < kHandles; ++i) {
        Handle h = MPNewHandle(sizeof(int) * 2);
        int stamp[2] = {t, i};
        std::memcpy(*h, stamp, sizeof stamp);
        mine.push_back(h);
        if (i % 3 == 0) {
          MPSetHandleSize(h, sizeof(int) * 4);
        }
        if (i % 5 == 0) {
          // Giving up the oldest handle while other threads allocate makes slots pass from one
          // thread to another, where a missing lock would show as a foreign stamp.
          MPDisposeHandle(mine.front());
          mine.erase(mine.begin());
        }
      }
      for (Handle h : mine) {
        int stamp[2];
        std::memcpy(stamp, *h, sizeof stamp);
        // The threads only count; the check itself is made once, after all have been joined.
        if (stamp[0] != t) ++damaged;
        MPDisposeHandle(h);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(damaged.load(), 0);
}

TEST(CriticalSection, HolderMayReenterAndOthersWaitUntilItLeavesFully) {
  CriticalSection lock;
  ASSERT_EQ(lock.Enter(), noErr);
  ASSERT_EQ(lock.Enter(), noErr);

  std::atomic<bool> entered{false};
  // Written by the worker and read only after the join, so it need not be atomic.
  OSStatus strangerLeave = noErr;
  std::thread worker([&] {
    strangerLeave = lock.Leave();  // not the holder: refused
    lock.Enter();
    entered = true;
    lock.Leave();
  });
  // The first of two leaves for two enters: the lock is still held once.
  EXPECT_EQ(lock.Leave(), noErr);
  // Gives the worker time to get past Enter, should the lock wrongly be free after a single Leave.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(entered.load());
  EXPECT_EQ(lock.Leave(), noErr);
  worker.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(strangerLeave, CriticalSection::kNotHeld);
  EXPECT_EQ(lock.Leave(), CriticalSection::kNotHeld);
}
