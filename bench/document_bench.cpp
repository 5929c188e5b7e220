// The document's life at size: opening a document through its working copy, saving it
// (replaced whole, a new working copy made) and closing it, for a document of the given
// megabytes; and one check of a password against its stored verifier.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/tempfolder.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "foundation/passwords.h"
#include "helpers/lifecycle_script.h"
#include "schema/schema.h"

namespace {

// A closed document of at least the megabytes, made of the script's account records. The
// records go in a thousand to a session transaction: one journalled operation each would
// take most of an hour for the gigabyte.
bool MakeDocumentOf(const std::string& path, int64_t megabytes) {
  if (CreateDocumentFile(path) != noErr) return false;
  const uintmax_t target = uintmax_t(megabytes) << 20;
  CLFile* table = gIFS->File(kAccountFile);
  for (uint32_t n = 1;;) {
    {
      StSessionTransaction operation(25);
      for (uint32_t end = n + 1000; n < end; ++n) {
        std::vector<unsigned char> fields = qs_test::LifecycleAccount(n);
        table->Seek(0);
        if (table->Write(fields.data(), kWriteAllocate, false, 0, 0) != noErr) return false;
      }
    }
    if (n % 5000 == 1) {
      gIFS->Flush();
      std::error_code ignored;
      if (std::filesystem::file_size(WorkingCopyPath(), ignored) >= target) break;
    }
  }
  return CloseOpenDocument() == noErr;
}

void BM_OpenSaveClose(benchmark::State& state) {
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  qs_test::TempFolder folder{"document-bench"};
  const std::string path = folder.Path("Bench.quillstack");
  if (!MakeDocumentOf(path, state.range(0))) {
    state.SkipWithError("the document could not be made");
    return;
  }
  int change = 9000000;  // beyond the records the document was made of
  for (auto _ : state) {
    if (OpenDocumentFile(path) != noErr || !qs_test::LifecycleOperation(++change) || SaveOpenDocument() != noErr ||
        CloseOpenDocument() != noErr) {
      state.SkipWithError("open, save or close failed");
      break;
    }
  }
  std::error_code ignored;
  state.counters["MB"] = double(std::filesystem::file_size(path, ignored)) / (1 << 20);
}
BENCHMARK(BM_OpenSaveClose)->Arg(100)->Arg(1024)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PasswordCheck(benchmark::State& state) {
  const std::string stored = MakePasswordVerifier("CORRECT HORSE", PasswordField::kLogin);
  for (auto _ : state) benchmark::DoNotOptimize(CheckPassword("CORRECT HORSE", stored, PasswordField::kLogin));
}
BENCHMARK(BM_PasswordCheck)->Unit(benchmark::kMillisecond);

}  // namespace
