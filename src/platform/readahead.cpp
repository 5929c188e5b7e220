// The pieces go to the threads in order from one counter; each piece has a buffer of its own
// in a ring of a few per thread, which a thread fills once the reader has handed on the
// piece that held it before. Waits are on the buffers' turn counters (futexes underneath).
#include "platform/readahead.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace platform {

namespace {
constexpr unsigned kBuffersPerThread = 8;
constexpr int64_t kStopped = -1;
}  // namespace

ReadAhead::ReadAhead(int fd, uint64_t length, uint32_t pieceBytes, uint32_t noteBytes, unsigned threadCount,
                     Prepare prepare)
    : fd(fd),
      length(length),
      pieceBytes(pieceBytes),
      pieces(int64_t((length + pieceBytes - 1) / pieceBytes)),
      prepare(std::move(prepare)),
      slots(size_t(threadCount == 0 ? 1 : threadCount) * kBuffersPerThread) {
  for (size_t s = 0; s < slots.size(); ++s) {
    slots[s].turn.store(int64_t(s) * 2);
    slots[s].bytes.reset(new unsigned char[pieceBytes]);
    slots[s].notes.reset(new unsigned char[noteBytes == 0 ? 1 : noteBytes]);
  }
  threads.reserve(threadCount);
  for (unsigned t = 0; t < threadCount; ++t) threads.emplace_back([this] { Work(); });
}

ReadAhead::~ReadAhead() {
  Stop();
  for (std::thread& thread : threads) thread.join();
}

uint32_t ReadAhead::CountOf(int64_t piece) const {
  uint64_t at = uint64_t(piece) * pieceBytes;
  return uint32_t(std::min<uint64_t>(pieceBytes, length - at));
}

void ReadAhead::Work() {
  // Named for a profile or a debugger.
  pthread_setname_np(pthread_self(), "qs-readahead");
  for (;;) {
    const int64_t piece = nextToRead.fetch_add(1);
    if (piece >= pieces || stopping.load()) return;
    Slot& slot = slots[size_t(piece % int64_t(slots.size()))];
    for (int64_t turn = slot.turn.load(); turn != piece * 2; turn = slot.turn.load()) {
      // A buffer another thread fills after the stop is not this piece's turn either.
      if (turn == kStopped || stopping.load()) return;
      slot.turn.wait(turn);
    }
    const uint64_t offset = uint64_t(piece) * pieceBytes;
    const uint32_t count = CountOf(piece);
    uint32_t done = 0;
    while (done < count) {
      ssize_t n = pread(fd, slot.bytes.get() + done, count - done, off_t(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += uint32_t(n);
    }
    slot.unread = done < count;
    if (!slot.unread) prepare(offset, slot.bytes.get(), count, slot.notes.get());
    slot.turn.store(piece * 2 + 1);
    slot.turn.notify_all();
  }
}

ReadAhead::Piece ReadAhead::Next() {
  Piece next;
  if (nextToHand > 0) {
    // The buffer of the piece handed before is free for the piece a ring later.
    const int64_t before = nextToHand - 1;
    Slot& slot = slots[size_t(before % int64_t(slots.size()))];
    slot.turn.store((before + int64_t(slots.size())) * 2);
    slot.turn.notify_all();
  }
  if (nextToHand >= pieces) return next;
  const int64_t piece = nextToHand++;
  Slot& slot = slots[size_t(piece % int64_t(slots.size()))];
  for (int64_t turn = slot.turn.load(); turn != piece * 2 + 1; turn = slot.turn.load()) slot.turn.wait(turn);
  next.offset = uint64_t(piece) * pieceBytes;
  next.bytes = slot.bytes.get();
  next.notes = slot.notes.get();
  next.count = CountOf(piece);
  next.unread = slot.unread;
  return next;
}

void ReadAhead::Stop() {
  stopping.store(true);
  for (Slot& slot : slots) {
    slot.turn.store(kStopped);
    slot.turn.notify_all();
  }
}

}  // namespace platform
