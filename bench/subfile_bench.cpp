// Sub-files at the size of a year's books: the detail lines of one transaction read among
// 100,000 lines, and posting-shaped work, where each of 10,000 transactions of five lines
// has its lines read, changed and written back.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "model/transactions/detail.h"
#include "model/records/record.h"
#include "model/records/subfile.h"
#include "schema/schema.h"

namespace {

constexpr int kLinesPerTransaction = 5;

// A packed document holding only detail lines: that many parents of five lines each,
// stored parent after parent. Made once per size for the whole run.
struct LinesDocument {
  explicit LinesDocument(int32_t parents) : parents(parents) {
    ischema(gSchema8);
    folder = std::filesystem::temp_directory_path() /
             ("subfile-bench-" + std::to_string(::getpid()) + "-" + std::to_string(parents));
    std::filesystem::create_directories(folder);
    fs = new CFileSys;
    fs->IFileSys(&gSchema8, true, 400000000);
    CFileSpec spec;
    spec.Specify((folder / "Lines.qsd").c_str());
    fs->New(&spec);
    fs->Open(true);
    gIFS = fs;
    CLFile* table = fs->File(kDetailFile);
    std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
    auto at = [&](int16_t field) { return fields.data() + table->Schema()->fields[field].offset - kRecordHeaderSize; };
    for (int32_t parent = 1; parent <= parents; ++parent) {
      for (int16_t line = 1; line <= kLinesPerTransaction; ++line) {
        table->ZeroBuffer(fields.data());
        std::memcpy(at(CDetail::kParentSeq), &parent, sizeof parent);
        std::memcpy(at(CDetail::kSort), &line, sizeof line);
        std::string account = "4" + std::to_string(100 + line);
        at(CDetail::kAccount)[0] = uint8_t(account.size());
        std::memcpy(at(CDetail::kAccount) + 1, account.data(), account.size());
        table->Seek(0);
        table->Write(fields.data(), kWriteAllocate, false, 0, 0);
      }
    }
  }
  ~LinesDocument() {
    gIFS = nullptr;
    fs->Close(false);
    fs->Dispose();
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }

  int32_t parents;
  std::filesystem::path folder;
  CFileSys* fs = nullptr;
};

void BM_SubFileReadOneTransactionAmong100000Lines(benchmark::State& state) {
  static LinesDocument document(100000 / kLinesPerTransaction);
  gIFS = document.fs;
  CSelection* selection = CSelection::New(kDetailFile, "");
  auto* lines = new CSubFile;
  lines->ISubFile(selection, kDetailFile);
  std::mt19937 random(7);
  std::uniform_int_distribution<int32_t> parent(1, document.parents);
  for (auto _ : state) {
    lines->ReadSubRecords(uint32_t(parent(random)));
    if (lines->GetNumItems() != kLinesPerTransaction) state.SkipWithError("wrong number of lines");
  }
  lines->DisposeAll();
  selection->Dispose();
}
BENCHMARK(BM_SubFileReadOneTransactionAmong100000Lines)->Unit(benchmark::kMicrosecond);

// Each iteration takes range(0) of the 10,000 transactions in turn: reads its lines,
// changes every line's statement number and writes the lines back.
void BM_SubFilePostingOf10000Transactions(benchmark::State& state) {
  static LinesDocument document(10000);
  gIFS = document.fs;
  CSelection* selection = CSelection::New(kDetailFile, "");
  auto* lines = new CSubFile;
  lines->ISubFile(selection, kDetailFile);
  int32_t next = 1;
  int32_t statement = 0;
  for (auto _ : state) {
    for (int64_t n = 0; n < state.range(0); ++n) {
      lines->ReadSubRecords(uint32_t(next));
      ++statement;
      for (int32_t i = 1; i <= lines->GetNumItems(); ++i) lines->NthRecord(i)->SetField(CDetail::kStatement, &statement);
      lines->WriteSubRecords(uint32_t(next));
      next = next % document.parents + 1;
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  lines->DisposeAll();
  selection->Dispose();
}
BENCHMARK(BM_SubFilePostingOf10000Transactions)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
