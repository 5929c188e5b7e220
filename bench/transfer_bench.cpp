// Funds transfers in a document of a posted generated book of 10^4 transactions, the
// session journal on: a transfer written and posted by FundsTransferPayment (base to base,
// two lines; base into a foreign account, four) against its peer in the same run, posting the
// two plain transactions it stands for (a bank payment out of one account and a receipt into
// the other, written beforehand) with PostTransactions. Reported: each one's time, the
// ratio (a transfer should stay within 3 times its peer), and the peak resident memory.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "../tests/support/tempfolder.h"
#include "peakmemory.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "posting/bookgenerator.h"
#include "posting/engine/fundstransfer.h"
#include "posting/engine/posting.h"
#include "posting/transfer_book.h"
#include "schema/schema.h"

namespace {

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"transfer-bench"};
  return folder;
}

// The open document with the book, made once; false when it could not be made.
bool OpenBook() {
  static bool made = false;
  if (made) return true;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = true;
  if (CreateDocumentFile(Folder().Path("Transfers.quillstack")) != noErr) return false;
  gPeriods.Data()->OpenCount = 1;
  CSession::WriteGlobals(kPeriodsArea);
  qs_test::Book book;
  const bool posted = qs_test::MakeTransferBook(10000, false, &book);
  return made = posted;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Argument: 0 base to base, 1 base into the USD account.
void BM_TransferAgainstPostingItsTwoTransactions(benchmark::State& state) {
  if (!OpenBook()) {
    state.SkipWithError("the book could not be made");
    return;
  }
  const bool foreign = state.range(0) != 0;
  const char* to = foreign ? "1010" : "1020";
  const double amountTo = foreign ? 97.5 : 150;
  const tPeriod period = gPeriods.CurrentPeriod();
  Str255 from, into, reference, analysis, description;
  StdToP("1000", from);
  StdToP(to, into);
  StdToP("BENCH", reference);
  analysis[0] = 0;
  StdToP("Bench transfer", description);
  double transferTime = 0, peerTime = 0;
  int64_t n = 0;
  for (auto _ : state) {
    const auto began = std::chrono::steady_clock::now();
    const int32_t sequence = FundsTransferPayment(from, into, gPeriods.REndDate(period), period, reference, analysis,
                                                  description, 150, amountTo, 0);
    const double transfer = Seconds(began);
    if (sequence == 0) {
      state.SkipWithError("the transfer was refused");
      return;
    }
    // The peer: the payment out and the receipt in, written unposted, then posted.
    const std::string ref = "P" + std::to_string(++n);
    const uint32_t out = qs_test::AddTransaction(ref, "CP", period, "", "1000", 150,
                                                 {{"1000-", period, 0, 150}, {"3100-", period, 150, 0}});
    // Into the USD account, its delta line brings the dollars to their 150.00.
    std::vector<qs_test::BookLine> receipt = {{std::string(to) + "-", period, amountTo, 0}, {"3100-", period, 0, 150}};
    if (foreign) receipt.push_back({"1010-~~DEL", period, 150 - amountTo, 0});
    const uint32_t in = qs_test::AddTransaction(ref, "CR", period, "", to, amountTo, receipt);
    CSelection* two = CSelection::New(kTransactionFile, "");
    two->AllRecords();
    two->Search(kSearchNarrow, 1, kRelGreaterEqual, int32_t(out));
    const auto peerBegan = std::chrono::steady_clock::now();
    const bool posted = PostTransactions(two, 0, -1);
    const double peer = Seconds(peerBegan);
    two->Dispose();
    if (!posted || in <= out) {
      state.SkipWithError("the peer was not posted");
      return;
    }
    transferTime += transfer;
    peerTime += peer;
    state.SetIterationTime(transfer);
  }
  state.counters["transfer_us"] = transferTime / double(state.iterations()) * 1e6;
  state.counters["post_two_us"] = peerTime / double(state.iterations()) * 1e6;
  state.counters["ratio"] = peerTime > 0 ? transferTime / peerTime : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_TransferAgainstPostingItsTwoTransactions)
    ->ArgNames({"foreign"})
    ->Args({0})
    ->Args({1})
    ->Unit(benchmark::kMicrosecond)
    ->UseManualTime()
    ->Iterations(200);

}  // namespace
