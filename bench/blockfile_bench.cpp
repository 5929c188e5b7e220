// Blocks per second through the block cache beside raw pread and pwrite of the same blocks
// of the same file in the same run: cold reads (each block read from the file, checked and
// installed, the cache emptied before every pass), warm reads and writes (every block
// already cached), and writes flushed to disk (every block dirty, written and fsynced). The
// file is fresh in the operating system's page cache, so "cold" measures the engine's own
// cost over the system call, not the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "database/blockfile.h"
#include "database/byteorder.h"
#include "foundation/bytes/adler32crc.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/files/filespec.h"

namespace {

constexpr uint32_t kSize = 8192;
constexpr uint32_t kBlocks = 2048;  // a 16 MB document

// A document of kBlocks sealed DATA blocks in a fresh temporary folder, removed at exit.
class Document {
 public:
  static Document& Instance() {
    static Document document;
    return document;
  }
  const std::string& Path() const { return path_; }

  // The document as a block file: a cache for every block (or none) and, when asked, the
  // checksum layer.
  CBlockFile* Open(bool cached, bool checked) {
    CFileSpec spec;
    spec.Specify(path_.c_str());
    auto* file = new CBlockFile;
    file->IBlockFile(nullptr);
    file->Specify(&spec);
    file->SetBlockSize(kSize);
    file->CacheInit(cached ? kBlocks : 0);
    if (checked) {
      layer_.ICRC(file);
      file->SetCRC(&layer_);
    }
    file->Open(fsRdWrPerm);
    return file;
  }

 private:
  Document() {
    char folderTemplate[] = "/tmp/quillstack-blockbench-XXXXXX";
    if (mkdtemp(folderTemplate) != nullptr) folder_ = folderTemplate;
    path_ = folder_ + "/Books.qsd";
    std::string bytes(size_t(kSize) * kBlocks, '\0');
    for (uint32_t n = 0; n < kBlocks; ++n) {
      char* block = bytes.data() + size_t(n) * kSize;
      StoreLittleEndian16(block, kDataBlockSig);
      StoreLittleEndian32(block + 4, n);
      for (uint32_t i = kBlockHdrSize; i < kSize; ++i) block[i] = char(i * 7 + n);
      unsigned char home[4];
      StoreBigEndian32(home, n * kSize);
      std::memcpy(block + 8, home, 4);
      StoreBigEndian32(block + 8, adler32crc(adler32crc(0, block, kSize), home, 4));
    }
    int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    if (fd >= 0) {
      if (write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) path_.clear();
      close(fd);
    }
  }
  ~Document() {
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }

  std::string folder_;
  std::string path_;
  CCRC layer_;
};

void BM_CacheReadCold(benchmark::State& state) {
  bool checked = state.range(0) != 0;
  CBlockFile* file = Document::Instance().Open(true, checked);
  for (uint32_t n = 0; n < kBlocks; ++n) file->ReadHdr(n, nullptr);  // the cache's memory touched once
  for (auto _ : state) {
    state.PauseTiming();
    // Empty again, its memory kept as a running program's cache keeps it: fresh memory
    // would time the kernel's page faults, which pread into a reused buffer never pays.
    file->CacheForget();
    state.ResumeTiming();
    for (uint32_t n = 0; n < kBlocks; ++n) {
      tBlockHdr hdr;
      if (file->ReadHdr(n, &hdr) != noErr) state.SkipWithError("read failed");
      benchmark::DoNotOptimize(hdr);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  file->Dispose();
}
BENCHMARK(BM_CacheReadCold)->ArgName("checked")->Arg(0)->Arg(1);

void BM_CacheReadWarm(benchmark::State& state) {
  CBlockFile* file = Document::Instance().Open(true, true);
  for (uint32_t n = 0; n < kBlocks; ++n) file->ReadHdr(n, nullptr);
  unsigned char bytes[64];
  for (auto _ : state) {
    for (uint32_t n = 0; n < kBlocks; ++n) {
      file->ReadSomeCached(n * kSize + 100, bytes, sizeof bytes);
      benchmark::DoNotOptimize(bytes);
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  file->Dispose();
}
BENCHMARK(BM_CacheReadWarm);

void BM_CacheWriteWarm(benchmark::State& state) {
  CBlockFile* file = Document::Instance().Open(true, true);
  for (uint32_t n = 0; n < kBlocks; ++n) file->ReadHdr(n, nullptr);
  unsigned char bytes[64] = {1, 2, 3};
  for (auto _ : state) {
    for (uint32_t n = 0; n < kBlocks; ++n) file->WriteSomeCached(n * kSize + 100, bytes, sizeof bytes);
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  file->Dispose();  // the dirty blocks are dropped: the document stays as made
}
BENCHMARK(BM_CacheWriteWarm);

// Every block dirtied, then FlushCache: each written with a fresh checksum, then one fsync.
void BM_CacheWriteFlushed(benchmark::State& state) {
  CBlockFile* file = Document::Instance().Open(true, true);
  for (uint32_t n = 0; n < kBlocks; ++n) file->ReadHdr(n, nullptr);
  unsigned char bytes[64] = {};
  for (auto _ : state) {
    for (uint32_t n = 0; n < kBlocks; ++n) file->WriteSomeCached(n * kSize + 100, bytes, sizeof bytes);
    if (file->FlushCache() != noErr) state.SkipWithError("flush failed");
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  file->Dispose();
}
BENCHMARK(BM_CacheWriteFlushed)->Unit(benchmark::kMillisecond);

// The checksum alone, over one block and its position, as every cold read and every write
// computes it.
void BM_BlockChecksum(benchmark::State& state) {
  std::vector<unsigned char> block(kSize);
  for (uint32_t i = 0; i < kSize; ++i) block[i] = uint8_t(i * 7 + 3);
  const unsigned char home[4] = {0, 0, 0x20, 0};
  for (auto _ : state) benchmark::DoNotOptimize(adler32crc(adler32crc(0, block.data(), kSize), home, 4));
  state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_BlockChecksum);

void BM_RawPread(benchmark::State& state) {
  int fd = open(Document::Instance().Path().c_str(), O_RDONLY);
  std::vector<char> block(kSize);
  for (auto _ : state) {
    for (uint32_t n = 0; n < kBlocks; ++n) {
      if (pread(fd, block.data(), kSize, off_t(n) * kSize) != ssize_t(kSize)) state.SkipWithError("pread failed");
      benchmark::DoNotOptimize(block.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  close(fd);
}
BENCHMARK(BM_RawPread);

void BM_RawPwriteFlushed(benchmark::State& state) {
  int fd = open(Document::Instance().Path().c_str(), O_RDWR);
  std::vector<char> file(size_t(kSize) * kBlocks);
  if (pread(fd, file.data(), file.size(), 0) != ssize_t(file.size())) state.SkipWithError("pread failed");
  for (auto _ : state) {
    for (uint32_t n = 0; n < kBlocks; ++n) {
      if (pwrite(fd, file.data() + size_t(n) * kSize, kSize, off_t(n) * kSize) != ssize_t(kSize))
        state.SkipWithError("pwrite failed");
    }
    fsync(fd);
  }
  state.SetItemsProcessed(state.iterations() * kBlocks);
  close(fd);
}
BENCHMARK(BM_RawPwriteFlushed)->Unit(benchmark::kMillisecond);

}  // namespace
