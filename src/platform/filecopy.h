// Copying a file's data between two open files the cheapest way their file systems allow:
// a clone that shares the blocks (FICLONE), else the kernel's own copy (copy_file_range),
// else reading and writing through a buffer. Nothing is read into memory whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "platform/mactypes.h"

namespace platform {

constexpr OSErr kFileCopyCancelledErr = -128;  // the progress callback said stop

enum class FileCopyWay : uint8_t { kClone, kKernelCopy, kReadWrite };

// Told the bytes copied so far after each chunk; false stops the copy.
using FileCopyProgress = std::function<bool(uint64_t copied)>;

// Copies the first `length` bytes of `from` over the start of `to`, both open, whatever their
// marks; `to` is left exactly `length` long. A clone needs the whole of `from` and an empty
// `to` on one file system, and is one step told to progress once; a refusal falls back
// silently to the next way. Otherwise the bytes go `chunk` at a time, progress told after
// each. Answers noErr, kFileCopyCancelledErr when
// progress stopped it, or the error; `way` (optional) tells how the bytes went.
OSErr CopyFileData(int from, int to, uint64_t length, size_t chunk, const FileCopyProgress& progress,
                   FileCopyWay* way = nullptr);

// Copies the bytes [at, at + length) of `from` to the same place in `to`, both open, by the
// kernel where it can, else through a buffer; `to` grows when the range ends past its end.
// Answers noErr or the error.
OSErr CopyFileRange(int from, int to, uint64_t at, uint64_t length);

// How many copies went each way since the program started.
struct FileCopyCounts {
  uint64_t clones = 0;
  uint64_t kernelCopies = 0;
  uint64_t readWriteCopies = 0;
};
FileCopyCounts CopiesMadeSoFar();

}  // namespace platform
