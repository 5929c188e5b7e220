// The session journal's costs: appends per second of small modify-record entries made at
// depth 0, each one an operation of its own and so flushed to disk, beside the same entries
// inside one outer transaction, flushed once at its end; and the restore of a 100 MB journal
// of modified records into its document (list scan and replay), in megabytes per second.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/database/journal_document.h"
#include "database/journal.h"
#include "database/session.h"
#include "../tests/support/tempfolder.h"

namespace {

// A journal begun beside a document in a fresh temporary folder.
class Journal {
 public:
  Journal() {
    gDocLocation.Specify(folder.Path("Bench.qsd").c_str());
    gSessionShell = SessionShellHooks();
    gSessionShell.sessionRefNum = [] { return uint32_t(0xBE9C4); };
    session = new CSession;
    session->ISession(nullptr);
    gSession = session;
    session->SessionBegin();
  }
  ~Journal() {
    session->SessionEnd();
    session->Dispose();
    gSession = nullptr;
    gSessionShell = SessionShellHooks();
  }
  qs_test::TempFolder folder{"journal-bench"};
  CSession* session = nullptr;
};

void BM_ModifyAtDepthZero(benchmark::State& state) {
  Journal journal;
  std::vector<unsigned char> record(64, 0x5A);
  for (auto _ : state) journal.session->SessionModifyRecord(record.data(), 64, 1, 0x80000001, 7);
  state.SetItemsProcessed(state.iterations());
}
// Wall time: the flush to disk is waiting, not computing.
BENCHMARK(BM_ModifyAtDepthZero)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ModifyInsideOneTransaction(benchmark::State& state) {
  Journal journal;
  std::vector<unsigned char> record(64, 0x5A);
  tDBTransRef outer = CSession::SessionBeginTransaction(25);
  for (auto _ : state) journal.session->SessionModifyRecord(record.data(), 64, 1, 0x80000001, 7);
  CSession::SessionEndTransaction(outer);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ModifyInsideOneTransaction)->Unit(benchmark::kMicrosecond);

// A document whose journal holds one operation per record modified, repeated until the
// journal is 100 MB; each run restores it into the document as last saved.
void BM_Restore100MBJournal(benchmark::State& state) {
  constexpr size_t kJournalBytes = 100u << 20;
  qs_test::TempFolder folder("journal-restore");
  std::string journalPath;
  std::vector<unsigned char> bytes;
  {
    qs_test::JournalDocument document(folder.Root());
    document.Create();
    document.Open();
    document.RunScript(40, 40);  // saved: the records exist in the document
    journalPath = folder.Path(CSession::JournalName());
    std::ifstream in(journalPath, std::ios::binary);
    size_t start = size_t(std::filesystem::file_size(journalPath));
    document.Operation(41, false);  // changes the record of operation 40: one modify
    in.seekg(0);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // Keep the start-session entry; repeat the operation's modify transactions only.
    std::vector<unsigned char> head(bytes.begin(), bytes.begin() + 20);
    std::vector<unsigned char> operation;
    size_t at = start;
    while (at < bytes.size()) {
      tJournalEntry e;
      LoadJournalCommon(&bytes[at], &e);
      LoadJournalHeaderRest(&bytes[at], &e);
      size_t size = JournalHeaderSize(e.kind) + (JournalKindHasData(e.kind) ? e.words * 2u : 0) + kJournalTrailerSize;
      if (e.kind == kEntryModifyRecord) {
        // Each modify becomes an operation of its own: start, the entry, end.
        std::vector<unsigned char> entry(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
        tJournalEntry begin;
        begin.kind = kEntryStartTransaction;
        begin.transKind = 4;
        begin.reference = 1;
        unsigned char header[24];
        StoreJournalHeader(begin, header);
        StoreJournalTrailer(0, header + 20);
        operation.insert(operation.end(), header, header + 24);
        operation.insert(operation.end(), entry.begin(), entry.end());
        tJournalEntry end;
        end.kind = kEntryEndTransaction;
        end.reference = 1;
        StoreJournalHeader(end, header);
        StoreJournalTrailer(0, header + 20);
        operation.insert(operation.end(), header, header + 24);
      }
      at += size;
    }
    bytes = head;
    while (!operation.empty() && bytes.size() < kJournalBytes) bytes.insert(bytes.end(), operation.begin(), operation.end());
    gSession->Close();
    gSession->Dispose();
    gSession = nullptr;
    document.fs->Dispose();
    document.fs = nullptr;
  }
  std::string saved = folder.Path("Books.qsd");
  std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(saved, pristine);
  for (auto _ : state) {
    state.PauseTiming();
    std::filesystem::copy_file(pristine, saved, std::filesystem::copy_options::overwrite_existing);
    std::ofstream(journalPath, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    qs_test::JournalDocument document(folder.Root());
    state.ResumeTiming();
    if (document.Open() != kRestoreReplayed) state.SkipWithError("not replayed");
    state.PauseTiming();
    document.Close();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_Restore100MBJournal)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
