// Writing off at size: 10^3 and 10^4 open posted invoices written off in one command (each
// a credit note written and posted, the invoice completed, a Payments pair), beside
// PostTransactions posting as many two-line journals in one call in the same run
// ("vs_post": the write-off's time over posting's; the aim is at most 1.5). Reported too:
// the peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "../tests/support/tempfolder.h"
#include "peakmemory.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "model/ledgers/periods.h"
#include "posting/receiptbook.h"
#include "posting/corrections/writeoff.h"

namespace {

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"corrections-bench"};
  return folder;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// A fresh document with the receipt book's accounts and names.
void NewBook(int32_t run) {
  static bool installed = false;
  if (!installed) {
    ischema(gSchema8);
    InstallSessionHooks();
    InstallPostingHooks();
    installed = true;
  }
  if (DocumentIsOpenHere()) CloseOpenDocument();
  gGlobals.app.useSessionFile = true;
  CreateDocumentFile(Folder().Path("Corrections" + std::to_string(run) + ".quillstack"));
  gPeriods.Data()->OpenCount = 15;
  CSession::WriteGlobals(kPeriodsArea);
  qs_test::MakeReceiptBook();
}

// An invoice already marked posted: its ledgers are not what is measured.
uint32_t WritePostedInvoice(int32_t n) {
  const tPeriod period = gPeriods.CurrentPeriod();
  const double gross = 10 + n % 997;
  const uint32_t sequence = qs_test::AddTransaction("I" + std::to_string(n), "DII", period, "ACME", "1100", gross,
                                                    {{"1100-", period, gross, 0}, {"4000-", period, 0, gross}});
  qs_test::ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
    Str255 p;
    StdToP("P", p);
    t.WStatus(p);
  });
  return sequence;
}

CSelection* Select(const std::vector<uint32_t>& sequences) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->ClearSelection();
  for (uint32_t sequence : sequences) selection->Search(kSearchExtend, 1, kRelEqual, int32_t(sequence));
  return selection;
}

// Argument: invoices written off by the one command.
void BM_WriteOff(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  double writeOffs = 0, postings = 0;
  static int32_t run = 0;  // each run a document of its own, across the arguments too
  for (auto _ : state) {
    NewBook(++run);
    std::vector<uint32_t> invoices, journals;
    const tPeriod period = gPeriods.CurrentPeriod();
    for (int32_t n = 0; n < count; ++n) {
      invoices.push_back(WritePostedInvoice(n));
      journals.push_back(qs_test::AddTransaction("J" + std::to_string(n), "JN", period, "", "", 0,
                                                 {{"6000-", period, 5, 0}, {"4000-", period, 0, 5}}));
    }
    tWriteOffConfPB block = DefaultWriteOffBlock();
    StdToP("6900", block.debtorWriteOffAccount);
    CSelection* selection = Select(invoices);
    auto start = std::chrono::steady_clock::now();
    const bool done = WriteOffInvoices(selection, &block);
    const double took = Seconds(start);
    selection->Dispose();
    if (!done) {
      state.SkipWithError("the write-off was refused");
      return;
    }
    selection = Select(journals);
    start = std::chrono::steady_clock::now();
    PostTransactions(selection, 0, -1);
    postings += Seconds(start);
    selection->Dispose();
    writeOffs += took;
    state.SetIterationTime(took);
  }
  if (DocumentIsOpenHere()) CloseOpenDocument();
  state.counters["vs_post"] = postings > 0 ? writeOffs / postings : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_WriteOff)
    ->ArgName("invoices")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
