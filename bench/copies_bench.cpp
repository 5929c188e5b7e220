// Copies and clones at size: a copy and a clone of a document of 100,000 records (names,
// ledgers and transactions), each made whole beside its place and renamed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../tests/support/tempfolder.h"
#include "app/document/copies.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/journal_document.h"
#include "database/tablefile.h"
#include "foundation/files/filespec.h"
#include "schema/schema.h"

namespace {

constexpr int kRecords = 100000;

// The document at path, open, with the records: two names and one ledger for each
// transaction. Nothing is journalled while it is filled.
bool OpenDocumentOf(const std::string& path) {
  if (CreateDocumentFile(path) != noErr) return false;
  CSession* session = gSession;
  gSession = nullptr;
  bool written = true;
  for (int n = 0; n < kRecords && written; ++n) {
    const int16_t table = n % 4 < 2 ? kNameFile : n % 4 == 2 ? kLedgerFile : kTransactionFile;
    std::vector<unsigned char> fields = qs_test::ScriptRecordFields(table, uint32_t(n), 1);
    CLFile* file = gIFS->File(table);
    file->Seek(0);
    written = file->Write(fields.data(), kWriteAllocate, false, 0, 0) == noErr;
  }
  gSession = session;
  return written && SaveOpenDocument() == noErr;
}

void Run(benchmark::State& state, bool clone) {
  ischema(gSchema8);
  InstallSessionHooks();
  qs_test::TempFolder folder{"copies-bench"};
  if (!OpenDocumentOf(folder.Path("Bench.quillstack"))) {
    state.SkipWithError("the document could not be made");
    return;
  }
  const std::string target = folder.Path("Bench copy.quillstack");
  CFileSpec spec;
  spec.Specify(target.c_str());
  for (auto _ : state) {
    bool made = clone ? SaveACloneAs(&spec, MakeDate(31, 3, 2024), MakeDate(30, 6, 2024))
                      : SaveACopyAs(&spec) == noErr;
    if (!made) {
      state.SkipWithError("the copy failed");
      break;
    }
  }
  std::error_code ignored;
  state.counters["MB"] = double(std::filesystem::file_size(target, ignored)) / (1 << 20);
  state.counters["records"] = kRecords;
  CloseOpenDocument();
}

void BM_Copy(benchmark::State& state) { Run(state, false); }
void BM_Clone(benchmark::State& state) { Run(state, true); }
BENCHMARK(BM_Copy)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Clone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
