// The shell's document globals: making a complete empty document in one call (file, first
// periods, tax rates, year names, globals), and writing the globals to an open document
// followed by a flush, as opening, saving and every period change do.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "../tests/support/tempfolder.h"
#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/newdocument.h"
#include "app/document/sessionstate.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "foundation/core/dates.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "schema/schema.h"

namespace {

OSErr MakeDocument(CFileSpec& spec) {
  return CreateEmptyDocument(&spec, MakeDate(31, 3, 2021), MakeDate(31, 3, 2021));
}

// The schema, the session's hooks and a place for the document in a folder of its own.
struct BenchDocument {
  BenchDocument() {
    ischema(gSchema8);
    InstallSessionHooks();
    spec.Specify(path.c_str());
  }
  qs_test::TempFolder folder{"app-bench"};
  const std::string path = folder.Path("Bench.qsd");
  CFileSpec spec;
};

void BM_CreateEmptyDocument(benchmark::State& state) {
  BenchDocument document;
  const std::string& path = document.path;
  CFileSpec& spec = document.spec;
  for (auto _ : state) {
    if (MakeDocument(spec) != noErr) {
      state.SkipWithError("the document could not be made");
      break;
    }
    state.PauseTiming();
    std::filesystem::remove(path);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CreateEmptyDocument)->Unit(benchmark::kMillisecond);

void BM_WriteGlobalsAndFlush(benchmark::State& state) {
  BenchDocument document;
  const std::string& path = document.path;
  CFileSpec& spec = document.spec;
  if (MakeDocument(spec) != noErr) return state.SkipWithError("the document could not be made");
  gDocLocation.Specify(path.c_str());
  MakeFileSystem(0);
  gIFS->Specify(&spec);
  gIFS->Open(true);
  gIFS->BlockFile()->CopyFork(nullptr, 0, true);
  gIFS->CalculateFreeSlots();
  gDataFile = gIFS->BlockFile();
  gGlobals.ReadDocGlobals(gIFS);
  InitialiseGlobals();
  int32_t counter = 0;
  for (auto _ : state) {
    gGlobals.Model().settings.nextJN = ++counter;  // a model change to take in
    if (gGlobals.WriteDocGlobals(gIFS) != noErr || gIFS->Flush() != noErr) {
      state.SkipWithError("the globals could not be written");
      break;
    }
  }
  gIFS->Close(false);
  DisposeFileSystem();
}
BENCHMARK(BM_WriteGlobalsAndFlush)->Unit(benchmark::kMicrosecond);

}  // namespace
