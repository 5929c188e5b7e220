// A file read through in order by helper threads that read its pieces ahead of the reader
// and do on each what needs no shared state (checksums, say), so that one pass over a large
// file costs the reader only what must happen in order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace platform {

class ReadAhead {
 public:
  // Told each piece on the thread that read it, before the reader is handed it, with the
  // piece's notes (noteBytes of its own, for what it found). It must touch nothing shared.
  using Prepare = std::function<void(uint64_t offset, unsigned char* bytes, uint32_t count, unsigned char* notes)>;

  struct Piece {
    uint64_t offset = 0;
    unsigned char* bytes = nullptr;
    uint32_t count = 0;  // 0: no pieces are left
    unsigned char* notes = nullptr;
    // The read failed or came short: the bytes are not there and prepare was not told;
    // the reader reads the piece itself to learn why.
    bool unread = false;
  };

  // Starts the threads over the first length bytes of fd, in pieces of pieceBytes.
  ReadAhead(int fd, uint64_t length, uint32_t pieceBytes, uint32_t noteBytes, unsigned threads, Prepare prepare);
  ~ReadAhead();  // stops the threads and waits for them
  ReadAhead(const ReadAhead&) = delete;
  ReadAhead& operator=(const ReadAhead&) = delete;

  // The next piece in order, once it is read; its bytes stay until the next call.
  Piece Next();

 private:
  struct Slot {
    // 2 × the piece it waits to be filled with, or 2 × the piece + 1 once filled.
    std::atomic<int64_t> turn{0};
    std::unique_ptr<unsigned char[]> bytes;
    std::unique_ptr<unsigned char[]> notes;
    bool unread = false;
  };
  void Work();
  void Stop();
  uint32_t CountOf(int64_t piece) const;

  int fd;
  uint64_t length;
  uint32_t pieceBytes;
  int64_t pieces;
  Prepare prepare;
  std::vector<Slot> slots;
  std::atomic<int64_t> nextToRead{0};
  std::atomic<bool> stopping{false};
  int64_t nextToHand = 0;
  std::vector<std::thread> threads;
};

}  // namespace platform
