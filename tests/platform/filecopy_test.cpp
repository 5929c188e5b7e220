/*
 * Copies files between open descriptors and checks the bytes, the way the copy was made and the
 * progress reports. The cases cover lengths around the chunk size, a target the kernel's copy
 * refuses, a copy between file systems, cancelling, and a target open only for reading. Contents
 * come from a computed pattern, and the result is read back by path, independently of the
 * descriptors used for copying.
 */
#include "platform/filecopy.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files.h"
#include "support/tempfolder.h"

namespace {

constexpr size_t kChunk = 4096;

std::string Pattern(size_t length) {
  std::string bytes(length, '\0');
  // The i / 7 term keeps neighbouring chunks different. Without it the bytes repeat every 256, so
  // a chunk copied twice or out of order would go unnoticed; with it, bytes 4096 apart differ by
  // 73 or 74 modulo 256.
  for (size_t i = 0; i < length; ++i) bytes[i] = char((i * 131 + i / 7) & 0xFF);
  return bytes;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Owns a descriptor and closes it at the end of the scope. A failed open leaves -1, which is not
// closed.
struct Fd {
  int fd;
  explicit Fd(int f) : fd(f) {}
  ~Fd() {
    if (fd >= 0) close(fd);
  }
};

// A writable tmpfs folder of this test's own, or empty.
std::string TmpfsFolder() {
  std::string pattern = "/dev/shm/qs-filecopy-XXXXXX";
  // mkdtemp replaces the X characters in place, so pattern holds the real folder name on success.
  return mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
}

}  // namespace

TEST(FileCopy, CopiesEveryLengthExactlyOverALongerOldFile) {
  qs_test::TempFolder folder{"filecopy"};
  // Nothing, one byte, just under a chunk, exactly a chunk, and three chunks with a short tail.
  for (size_t length : {size_t(0), size_t(1), kChunk - 1, kChunk, 3 * kChunk + 5}) {
    SCOPED_TRACE(length);
    const std::string bytes = Pattern(length);
    const std::string from = folder.MakeFile("from", bytes);
    // At 20480 bytes the old file is longer than any copy here, so leftover bytes would show up in
    // the comparison if the target were not cut to length.
    const std::string to = folder.MakeFile("to", std::string(5 * kChunk, 'x'));
    Fd in(open(from.c_str(), O_RDONLY));
    Fd out(open(to.c_str(), O_RDWR));
    std::vector<uint64_t> told;
    platform::FileCopyWay way{};
    ASSERT_EQ(platform::CopyFileData(in.fd, out.fd, length, kChunk,
                                     [&](uint64_t copied) {
                                       told.push_back(copied);
                                       return true;
                                     },
                                     &way),
              noErr);
    EXPECT_EQ(Slurp(to), bytes);
    EXPECT_NE(way, platform::FileCopyWay::kClone) << "an old file is never cloned over";
    // One report per chunk, rounded up: 12293 bytes give 4, 4096 give 1, and an empty file gives
    // none.
    EXPECT_EQ(told.size(), (length + kChunk - 1) / kChunk);
    if (!told.empty()) { EXPECT_EQ(told.back(), length); }
  }
}

TEST(FileCopy, WhatTheKernelRefusesToCopyFallsBackToReadingAndWriting) {
  qs_test::TempFolder folder{"filecopy"};
  const std::string bytes = Pattern(2 * kChunk + 100);
  const std::string from = folder.MakeFile("from", bytes);
  const std::string to = folder.MakeFile("to", "old");
  Fd in(open(from.c_str(), O_RDONLY));
  // The kernel's copy refuses a target open for appending (EBADF); writing still works.
  Fd out(open(to.c_str(), O_RDWR | O_APPEND));
  // The counts run on across copies, so only the difference from this snapshot is compared.
  const platform::FileCopyCounts before = platform::CopiesMadeSoFar();
  platform::FileCopyWay way{};
  ASSERT_EQ(platform::CopyFileData(in.fd, out.fd, bytes.size(), kChunk, nullptr, &way), noErr);
  EXPECT_EQ(way, platform::FileCopyWay::kReadWrite);
  EXPECT_EQ(platform::CopiesMadeSoFar().readWriteCopies, before.readWriteCopies + 1);
  EXPECT_EQ(Slurp(to), bytes);
}

TEST(FileCopy, CopiesAcrossFileSystemsWithoutCloning) {
  const std::string shm = TmpfsFolder();
  if (shm.empty()) GTEST_SKIP() << "no writable tmpfs at /dev/shm";
  qs_test::TempFolder folder{"filecopy"};
  const std::string bytes = Pattern(10 * kChunk + 3);
  const std::string from = shm + "/from";
  // The temporary stream is closed at the end of this statement, so the bytes are written out
  // before the file is opened for reading.
  std::ofstream(from, std::ios::binary) << bytes;
  const std::string to = folder.MakeFile("to", "");
  {
    Fd in(open(from.c_str(), O_RDONLY));
    Fd out(open(to.c_str(), O_RDWR));
    platform::FileCopyWay way{};
    ASSERT_EQ(platform::CopyFileData(in.fd, out.fd, bytes.size(), kChunk, nullptr, &way), noErr);
    EXPECT_NE(way, platform::FileCopyWay::kClone);
    EXPECT_EQ(Slurp(to), bytes);
  }
  // rmdir only removes an empty folder, so the file has to go first.
  unlink(from.c_str());
  rmdir(shm.c_str());
}

TEST(FileCopy, StopsWhenProgressSaysSoAndRefusesATargetItCannotWrite) {
  qs_test::TempFolder folder{"filecopy"};
  const std::string bytes = Pattern(4 * kChunk);
  const std::string from = folder.MakeFile("from", bytes);
  const std::string to = folder.MakeFile("to", "");
  Fd in(open(from.c_str(), O_RDONLY));
  {
    Fd out(open(to.c_str(), O_RDWR));
    int chunks = 0;
    // The callback returns true for the first chunk and false for the second, so the copy stops
    // with two of its four chunks reported.
    EXPECT_EQ(platform::CopyFileData(in.fd, out.fd, bytes.size(), kChunk, [&](uint64_t) { return ++chunks < 2; }),
              platform::kFileCopyCancelledErr);
    EXPECT_EQ(chunks, 2);
  }
  Fd readOnly(open(to.c_str(), O_RDONLY));
  EXPECT_NE(platform::CopyFileData(in.fd, readOnly.fd, bytes.size(), kChunk, nullptr), noErr);
}
