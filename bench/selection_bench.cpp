// Selections and record sets at a million records: a selection walked in index order with
// every record loaded, against a scan of the same records held in a std::vector in the
// same run; and the set algebra, counts and ranks of record sets of a million indices,
// against the same operations on std::vector<uint64_t> bitmaps.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "schema/schema.h"

namespace {

constexpr int32_t kRecords = 1000000;
constexpr int16_t kTable = kLinkFile;  // the smallest records of the schema

// One packed document of a million Link records, made once for the whole run; the same
// records' values are kept in a vector for the in-memory scan.
struct Document {
  // Runs outside the measured loops, because each benchmark here that needs the document calls
  // TheDocument before entering its loop. The process number in the folder's name keeps two runs
  // at once apart.
  Document() {
    ischema(gSchema8);
    folder = std::filesystem::temp_directory_path() / ("selection-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, 400000000);
    CFileSpec spec;
    spec.Specify((folder / "Bench.qsd").c_str());
    fs->New(&spec);
    fs->Open(true);
    gIFS = fs;
    CLFile* table = fs->File(kTable);
    // A record image here leaves out the header, so the offsets below start at the first field.
    imageSize = size_t(table->RecordLength()) - kRecordHeaderSize;
    std::vector<unsigned char> fields(imageSize);
    // Sized once for the whole run of records; record n starts at n * imageSize, which is what the
    // vector scan steps by.
    images.resize(size_t(kRecords) * imageSize);
    for (int32_t n = 0; n < kRecords; ++n) {
      table->ZeroBuffer(fields.data());
      fields[0] = 5;  // Dept: five characters from the record's number
      // Takes the number four bits at a time, lowest first, as letters A to P. Record 1000 is
      // 0x3E8, so its digits 8, 14, 3, 0, 0 give "IODAA". Five letters cover 1,048,576 numbers, so
      // a million records get distinct values; raising kRecords beyond that would repeat them.
      for (int k = 0; k < 5; ++k) fields[size_t(1 + k)] = uint8_t('A' + (n >> (k * 4)) % 16);
      table->Write(fields.data(), kWriteAllocate, false, 0, 0);
      std::memcpy(images.data() + size_t(n) * imageSize, fields.data(), imageSize);
    }
  }
  ~Document() {
    // The global is cleared before the file system goes, so it is not left pointing at a disposed
    // object.
    gIFS = nullptr;
    fs->Close(false);
    fs->Dispose();
    // The overload taking an error code does not throw, which matters inside a destructor: a
    // folder that can't be removed is left behind quietly.
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  std::filesystem::path folder;
  CFileSys* fs = nullptr;
  size_t imageSize = 0;
  std::vector<unsigned char> images;
};

Document& TheDocument() {
  // Built on the first call and kept until the process exits, when the destructor closes the file
  // and removes the folder. The benchmarks share it, so they must leave its records unchanged.
  static Document document;
  return document;
}

void BM_SelectionWalkLoadingEachRecord(benchmark::State& state) {
  Document& document = TheDocument();
  CSelection* selection = CSelection::New(kTable, "");
  selection->AllRecords();
  std::vector<unsigned char> image(document.imageSize);
  uint64_t sum = 0;
  for (auto _ : state) {
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      selection->LoadRecord(image.data());
      // Byte 0 is the length of Dept, so byte 1 is its first letter. Summing it makes both scans
      // use the record they fetched, and the two sums cover the same values.
      sum += image[1];
    }
  }
  benchmark::DoNotOptimize(sum);
  // The count is taken from the selection, so this has to come before Dispose.
  state.SetItemsProcessed(int64_t(state.iterations()) * selection->RecordsInSelection());
  selection->Dispose();
}
BENCHMARK(BM_SelectionWalkLoadingEachRecord)->Unit(benchmark::kMillisecond);

void BM_VectorScanOfTheSameRecords(benchmark::State& state) {
  Document& document = TheDocument();
  std::vector<unsigned char> image(document.imageSize);
  uint64_t sum = 0;
  for (auto _ : state) {
    for (size_t at = 0; at < document.images.size(); at += document.imageSize) {
      // Each record is copied out rather than read in place, so that this side also pays for
      // moving a whole image, as LoadRecord into a buffer does.
      std::memcpy(image.data(), document.images.data() + at, document.imageSize);
      // Without this the compiler could drop the copy and read the single byte straight from the
      // vector.
      benchmark::DoNotOptimize(image.data());
      sum += image[1];
    }
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * kRecords);
}
BENCHMARK(BM_VectorScanOfTheSameRecords)->Unit(benchmark::kMillisecond);

void BM_SelectionAllRecords(benchmark::State& state) {
  // Called for its effect: it opens the document and sets gIFS. The reference it returns isn't
  // needed.
  TheDocument();
  CSelection* selection = CSelection::New(kTable, "");
  for (auto _ : state) selection->AllRecords();
  state.SetItemsProcessed(int64_t(state.iterations()) * selection->RecordsInSelection());
  selection->Dispose();
}
BENCHMARK(BM_SelectionAllRecords)->Unit(benchmark::kMillisecond);

// ---- Record sets ------------------------------------------------------------------------

constexpr int32_t kBits = 1000000;

struct SetPair {
  SetPair() {
    // A fixed seed gives the same members in each run, so timings from different runs compare like
    // with like.
    std::mt19937 random(42);
    a.ISet(kBits);
    b.ISet(kBits);
    a.AllocMap();
    b.AllocMap();
    words.assign(2, std::vector<uint64_t>(size_t(kBits + 63) / 64));
    for (int32_t i = 0; i < kBits; ++i) {
      // The same draw sets the bit in the CSet and in the plain bitmap: index 130 is bit 2 of word
      // 2. About half the indices land in the first set and, by a separate draw, a third in the
      // second.
      if (random() & 1) a.Select(i), words[0][size_t(i) / 64] |= uint64_t(1) << (i % 64);
      if (random() % 3 == 0) b.Select(i), words[1][size_t(i) / 64] |= uint64_t(1) << (i % 64);
    }
  }
  CSet a, b;
  std::vector<std::vector<uint64_t>> words;
};

SetPair& Sets() {
  // Shared by the set benchmarks, which must not alter either set; those that change one work on a
  // copy.
  static SetPair pair;
  return pair;
}

// These values travel as the benchmark's argument. Both switches treat kXor as the default, so a
// further operation needs its own case in each.
enum { kIntersect, kUnion, kDifference, kXor };

void BM_SetAlgebra(benchmark::State& state) {
  SetPair& sets = Sets();
  // This first copy gives the loop something to dispose of on its first pass.
  CSet* result = sets.a.Copy();
  for (auto _ : state) {
    // The operation overwrites its left side, so each pass needs a new copy of it; making one is
    // kept out of the time.
    state.PauseTiming();
    result->Dispose();
    result = sets.a.Copy();
    state.ResumeTiming();
    switch (state.range(0)) {
      case kIntersect: result->Intersect(&sets.b); break;
      case kUnion: result->Union(&sets.b); break;
      case kDifference: result->Difference(&sets.b); break;
      default: result->Xor(&sets.b); break;
    }
    // Counting is part of the measured work, as it is in the bitmap version.
    benchmark::DoNotOptimize(result->PopCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBits);
  result->Dispose();
}
BENCHMARK(BM_SetAlgebra)->Arg(kIntersect)->Arg(kUnion)->Arg(kDifference)->Arg(kXor)->Unit(benchmark::kMicrosecond);

void BM_VectorBitmapAlgebra(benchmark::State& state) {
  SetPair& sets = Sets();
  std::vector<uint64_t> result = sets.words[0];
  for (auto _ : state) {
    state.PauseTiming();
    result = sets.words[0];
    state.ResumeTiming();
    const std::vector<uint64_t>& other = sets.words[1];
    int64_t count = 0;
    for (size_t j = 0; j < result.size(); ++j) {
      switch (state.range(0)) {
        case kIntersect: result[j] &= other[j]; break;
        case kUnion: result[j] |= other[j]; break;
        case kDifference: result[j] &= ~other[j]; break;
        default: result[j] ^= other[j]; break;
      }
      count += __builtin_popcountll(result[j]);
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBits);
}
BENCHMARK(BM_VectorBitmapAlgebra)->Arg(kIntersect)->Arg(kUnion)->Arg(kDifference)->Arg(kXor)->Unit(benchmark::kMicrosecond);

void BM_SetRanks(benchmark::State& state) {
  SetPair& sets = Sets();
  std::mt19937 random(7);
  int32_t members = sets.a.PopCount();
  for (auto _ : state) {
    // Ranks start at 1, so n runs from 1 to the number of members. The draw is timed along with
    // the two lookups.
    int32_t n = 1 + int32_t(random() % uint32_t(members));
    int32_t i = sets.a.NthSetBit(n);
    // Asks for the rank of the index just found, so the pair goes from rank to index and back.
    benchmark::DoNotOptimize(sets.a.BitIndex(i));
  }
}
BENCHMARK(BM_SetRanks)->Unit(benchmark::kMicrosecond);

void BM_SetFlattenAndUnflatten(benchmark::State& state) {
  SetPair& sets = Sets();
  CSet back;
  // Starts as an empty set and is reused for each pass; Unflatten has to replace what the previous
  // pass left.
  back.ISet(0);
  for (auto _ : state) {
    std::string text = sets.a.Flatten();
    back.Unflatten(text);
    benchmark::DoNotOptimize(back.PopCount());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kBits);
}
BENCHMARK(BM_SetFlattenAndUnflatten)->Unit(benchmark::kMillisecond);

}  // namespace
