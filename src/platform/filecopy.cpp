// File data copied by the kernel: a clone first, then copy_file_range, then a read/write
// loop. The fallbacks are taken on the refusals that mean "not this way here" (another file
// system, an old kernel, a file system without the call), never on a real I/O error.
#include "platform/filecopy.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <memory>

#include "platform/files.h"

namespace platform {

namespace {

std::atomic<uint64_t> gClones{0};
std::atomic<uint64_t> gKernelCopies{0};
std::atomic<uint64_t> gReadWriteCopies{0};

// The errors by which a file system or kernel declines a way of copying.
bool Declined(int error) {
  return error == EXDEV || error == ENOSYS || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL ||
         error == ETXTBSY || error == EPERM || error == EBADF;
}

OSErr WriteError(int error) {
  return OSErrFromErrno(error, true);
}

// A clone of the whole of `from` into the empty `to`, when the file system shares blocks.
bool Cloned(int from, int to, uint64_t length) {
  struct stat source {};
  struct stat target {};
  if (fstat(from, &source) != 0 || fstat(to, &target) != 0) return false;
  if (!S_ISREG(source.st_mode) || uint64_t(source.st_size) != length || target.st_size != 0) return false;
  return ioctl(to, FICLONE, from) == 0;
}

// One chunk by the kernel: the bytes copied, 0 when the kernel declined before copying any
// (declined set), -1 with errno on an error.
ssize_t KernelChunk(int from, int to, uint64_t at, size_t count, bool& declined) {
  loff_t in = loff_t(at);
  loff_t out = loff_t(at);
  size_t done = 0;
  while (done < count) {
    ssize_t moved = copy_file_range(from, &in, to, &out, count - done, 0);
    if (moved > 0) {
      done += size_t(moved);
      continue;
    }
    if (moved == 0) {  // the source ended early
      errno = EIO;
      return -1;
    }
    if (errno == EINTR) continue;
    if (done == 0 && Declined(errno)) {
      declined = true;
      return 0;
    }
    return -1;
  }
  return ssize_t(done);
}

ssize_t ReadWriteChunk(int from, int to, uint64_t at, size_t count, char* buffer) {
  size_t done = 0;
  while (done < count) {
    ssize_t got = pread(from, buffer, count - done, off_t(at + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      if (got == 0) errno = EIO;
      return -1;
    }
    for (ssize_t put = 0; put < got;) {
      ssize_t wrote = pwrite(to, buffer + put, size_t(got - put), off_t(at + done + size_t(put)));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        if (wrote == 0) errno = EIO;
        return -1;
      }
      put += wrote;
    }
    done += size_t(got);
  }
  return ssize_t(done);
}

// Copies [at, end) chunk by chunk, by the kernel until it declines (kernel then cleared),
// else through a buffer; progress is told the end of each chunk.
OSErr CopyChunks(int from, int to, uint64_t at, uint64_t end, size_t chunk, const FileCopyProgress& progress,
                 bool& kernel) {
  std::unique_ptr<char[]> buffer;
  while (at < end) {
    const size_t count = size_t(std::min<uint64_t>(chunk, end - at));
    ssize_t copied = -1;
    if (kernel) {
      bool declined = false;
      copied = KernelChunk(from, to, at, count, declined);
      if (declined) kernel = false;
    }
    if (!kernel) {
      if (!buffer) buffer.reset(new char[chunk]);
      copied = ReadWriteChunk(from, to, at, count, buffer.get());
    }
    if (copied < 0) return WriteError(errno);
    at += uint64_t(copied);
    if (progress && !progress(at)) return kFileCopyCancelledErr;
  }
  return noErr;
}

}  // namespace

OSErr CopyFileData(int from, int to, uint64_t length, size_t chunk, const FileCopyProgress& progress,
                   FileCopyWay* way) {
  if (from < 0 || to < 0 || chunk == 0) return paramErr;
  // The target is cut to nothing first: a clone needs an empty target, a longer old file
  // keeps no tail, and the kernel's copy writes into holes rather than over old blocks. An
  // empty target is left alone: ext4 takes a file cut to nothing for one being replaced and
  // writes it all out when it is closed, which would send a whole working copy to the disk.
  struct stat target {};
  if (fstat(to, &target) != 0) return WriteError(errno);
  if (target.st_size != 0 && ftruncate(to, 0) != 0) return WriteError(errno);
  if (Cloned(from, to, length)) {
    ++gClones;
    if (way) *way = FileCopyWay::kClone;
    if (progress) progress(length);
    return noErr;
  }

  bool kernel = true;
  if (OSErr error = CopyChunks(from, to, 0, length, chunk, progress, kernel)) return error;
  if (ftruncate(to, off_t(length)) != 0) return WriteError(errno);
  ++(kernel ? gKernelCopies : gReadWriteCopies);
  if (way) *way = kernel ? FileCopyWay::kKernelCopy : FileCopyWay::kReadWrite;
  return noErr;
}

OSErr CopyFileRange(int from, int to, uint64_t at, uint64_t length) {
  if (from < 0 || to < 0) return paramErr;
  bool kernel = true;
  return CopyChunks(from, to, at, at + length, size_t(1) << 20, nullptr, kernel);
}

FileCopyCounts CopiesMadeSoFar() {
  return {gClones.load(), gKernelCopies.load(), gReadWriteCopies.load()};
}

}  // namespace platform
