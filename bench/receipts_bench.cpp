// Receipts at size: a book of 10^5 open posted invoices (a tenth of them in EUR), and
// receipts made from batch entries and posted, paying 1, 10 or 100 invoices each, in the
// home currency and in EUR. Each iteration also writes and posts a journal of as many lines
// through PostTransactions, so that the receipt's time is reported beside posting's in the
// same run ("vs_post": the receipt's time over the journal's; the aim is at most 3).
// Reported too: the peak resident memory of the process. The session journal is off while
// the book is made and on while receipts are made, as in the program.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <vector>

#include "../tests/support/tempfolder.h"
#include "peakmemory.h"
#include "receiptbook_bench.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "model/ledgers/periods.h"
#include "posting/receiptbook.h"
#include "receivables/batch/batchrecord.h"

namespace {

constexpr int32_t kOpenInvoices = 100000;
constexpr int32_t kForeignEvery = 10;

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"receipts-bench"};
  return folder;
}

struct OpenInvoices {
  std::vector<uint32_t> home, foreign;
  size_t nextHome = 0, nextForeign = 0;
};

// Writes an invoice already marked posted: its ledgers are not what is measured.
uint32_t WritePostedInvoice(int32_t n, bool foreign) {
  const tPeriod period = gPeriods.CurrentPeriod();
  const double gross = 10 + n % 997;
  const std::string control = foreign ? "1150" : "1100";
  const uint32_t sequence =
      qs_test::AddTransaction("I" + std::to_string(n), "DII", period, foreign ? "EURO" : "ACME", control, gross,
                              {{control + "-", period, gross, 0}, {"4000-", period, 0, gross}});
  qs_test::ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
    Str255 p;
    StdToP("P", p);
    t.WStatus(p);
    StdToP(foreign ? "EUR" : "", p);
    t.WCurrency(p);
    t.WExchangeRate(foreign ? 2.5 : 0);
  });
  return sequence;
}

// The open document with the book, made once.
OpenInvoices& Book() {
  static OpenInvoices invoices;
  static bool made = false;
  if (made) return invoices;
  made = true;
  if (!NewReceiptBookDocument(Folder().Path("Receipts.quillstack"))) return invoices;
  for (int32_t n = 0; n < kOpenInvoices; ++n) {
    const bool foreign = n % kForeignEvery == 0;
    (foreign ? invoices.foreign : invoices.home).push_back(WritePostedInvoice(n, foreign));
  }
  SaveOpenDocument();
  CloseOpenDocument();
  gGlobals.app.useSessionFile = true;
  OpenDocumentFile(Folder().Path("Receipts.quillstack"));
  return invoices;
}

// A journal of that many lines (two at least) written and posted.
double PostJournal(int32_t lines, int32_t n) {
  const tPeriod period = gPeriods.CurrentPeriod();
  std::vector<qs_test::BookLine> journal;
  for (int32_t l = 0; l < std::max(lines, 2); ++l)
    journal.push_back({l % 2 ? "4000-" : "6000-", period, l % 2 ? 0.0 : 5.0, l % 2 ? 5.0 : 0.0});
  if (journal.size() % 2) journal.back().credit = 0, journal.back().debit = 0;
  const auto start = std::chrono::steady_clock::now();
  const uint32_t sequence = qs_test::AddTransaction("J" + std::to_string(n), "JN", period, "", "", 0, journal);
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->Search(kSearchNew, 1, kRelEqual, int32_t(sequence));
  PostTransactions(selection, 0, -1);
  selection->Dispose();
  return Seconds(start);
}

// Arguments: invoices paid by each receipt, foreign (1) or home (0).
void BM_Receipt(benchmark::State& state) {
  OpenInvoices& book = Book();
  const int32_t paid = int32_t(state.range(0));
  const bool foreign = state.range(1) != 0;
  std::vector<uint32_t>& open = foreign ? book.foreign : book.home;
  size_t& next = foreign ? book.nextForeign : book.nextHome;
  double receipts = 0, journals = 0;
  int32_t n = 0;
  for (auto _ : state) {
    if (next + size_t(paid) > open.size()) {
      state.SkipWithError("the book has no more open invoices");
      return;
    }
    qs_test::Entry entry("B" + std::to_string(++n), foreign ? "EURO" : "ACME", 0, foreign ? "EUR" : "");
    double gross = 0;
    for (int32_t k = 0; k < paid; ++k) {
      const uint32_t invoice = open[next++];
      qs_test::ReadRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) {
        entry->AddAllocation(int32_t(invoice), t.RGross());
        gross += t.RGross();
      });
    }
    entry->WGross(gross);
    const auto start = std::chrono::steady_clock::now();
    bool made = false;
    {
      StSessionTransaction batch(22);
      const std::string bank = foreign ? "1050" : "1000";
      const uint32_t cash = qs_test::AddCashHeader(qs_test::PText(entry->reference), qs_test::PText(entry->nameCode),
                                                   gross, true, bank, foreign ? "EUR" : "");
      made = qs_test::CreateByCurrency(int32_t(cash), *entry, qs_test::ReceiptConf(bank), true, nullptr);
    }
    const double took = Seconds(start);
    if (!made) {
      state.SkipWithError("a receipt was refused");
      return;
    }
    receipts += took;
    journals += PostJournal(paid, n);
    state.SetIterationTime(took);
  }
  state.counters["vs_post"] = journals > 0 ? receipts / journals : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_Receipt)
    ->ArgNames({"invoices", "foreign"})
    ->ArgsProduct({{1, 10}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(50);
BENCHMARK(BM_Receipt)
    ->ArgNames({"invoices", "foreign"})
    ->ArgsProduct({{100}, {0, 1}})
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(10);

// A batch of 10^3 receipts of three invoices each recorded as the batch receipts window
// records it (one abortable transaction), beside the same receipts made through the
// creation routines directly ("vs_direct": the batch's time over theirs; the aim is at most
// 1.5).
void BM_ReceiptBatch(benchmark::State& state) {
  constexpr int32_t kReceipts = 1000, kPaid = 3;
  OpenInvoices& book = Book();
  double batches = 0, direct = 0;
  int32_t n = 0;
  for (auto _ : state) {
    if (book.nextHome + size_t(2 * kReceipts * kPaid) > book.home.size()) {
      state.SkipWithError("the book has no more open invoices");
      return;
    }
    auto entryOf = [&](const std::string& prefix) {
      auto* entry = new CTempChqInfo;
      entry->ITempChqInfo();
      Str255 text;
      StdToP(prefix + std::to_string(++n), text);
      CopyPStringLL(text, entry->reference, sizeof entry->reference);
      StdToP("ACME", text);
      CopyPStringLL(text, entry->nameCode, sizeof entry->nameCode);
      entry->date = CurrentDate();
      double gross = 0;
      for (int32_t k = 0; k < kPaid; ++k) {
        const uint32_t invoice = book.home[book.nextHome++];
        qs_test::ReadRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) {
          entry->AddAllocation(int32_t(invoice), t.RGross());
          gross += t.RGross();
        });
      }
      entry->WGross(gross);
      return entry;
    };
    auto* batch = new CList;
    batch->IList();
    for (int32_t r = 0; r < kReceipts; ++r) batch->Append(entryOf("BB"));
    std::vector<CTempChqInfo*> alone;
    for (int32_t r = 0; r < kReceipts; ++r) alone.push_back(entryOf("BD"));
    const tRecConfPB conf = qs_test::ReceiptConf("1000");

    auto start = std::chrono::steady_clock::now();
    BatchRefusal refusal;
    const bool recorded = RecordReceiptBatch(batch, conf, &refusal);
    const double tookBatch = Seconds(start);
    const double tookDirect = MakeReceiptsDirectly(alone, conf);
    const bool made = tookDirect >= 0;
    batch->DisposeItems();
    batch->Dispose();
    for (CTempChqInfo* entry : alone) entry->Dispose();
    if (!recorded || !made) {
      state.SkipWithError("a receipt was refused");
      return;
    }
    batches += tookBatch;
    direct += tookDirect;
    state.SetIterationTime(tookBatch);
  }
  state.counters["vs_direct"] = direct > 0 ? batches / direct : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_ReceiptBatch)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// The funds transfer's row (a transfer beside posting its two transactions) belongs here.

}  // namespace
