// Writing off at size: 10^3 and 10^4 open posted invoices written off in one command (each
// a credit note written and posted, the invoice completed, a Payments pair), beside
// PostTransactions posting as many two-line journals in one call in the same run
// ("vs_post": the write-off's time over posting's; the aim is at most 1.5), and beside it
// posting as many unposted credit notes of the shape the write-off makes (the name's
// control account against the write-off account, "vs_notes"), and beside entering as many
// such notes by the ordinary road and posting them, what a user would otherwise do by hand
// ("vs_entered": each note saved in an operation of its own, as the entry window saves it,
// and their posting together; "vs_entered1op": all entered in one operation, then posted).
// Cancelling a
// posted receipt that paid 10^3 invoices (its reversal written and posted, each invoice
// opened again) is timed beside posting as many journals the same way. Reported too: the
// peak resident memory of the process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "postingsetup.h"
#include "../tests/support/tempfolder.h"
#include "peakmemory.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "foundation/core/dates.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/bookgenerator.h"
#include "posting/receiptbook.h"
#include "posting/corrections/cancel.h"
#include "posting/corrections/writeoff.h"

namespace {

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"corrections-bench"};
  return folder;
}

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Writes and posts one small journal, untimed.
void PostOneJournal(const std::string& ourRef) {
  const tPeriod period = gPeriods.CurrentPeriod();
  const uint32_t journal =
      qs_test::AddTransaction(ourRef, "JN", period, "", "", 0, {{"6000-", period, 5, 0}, {"4000-", period, 0, 5}});
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->Search(kSearchNew, 1, kRelEqual, int32_t(journal));
  PostTransactions(selection, 0, -1);
  selection->Dispose();
}

// A book's first large posting takes several times what the next one does (10^3 journals
// 40 ms, as many notes after them 8 ms, in either order), though its instructions are only
// a fifth more: the process's memory and the file grow under it. A batch of journals
// first, untimed, so that neither timed side pays that.
void SettleBook() {
  const tPeriod period = gPeriods.CurrentPeriod();
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->ClearSelection();
  for (int32_t n = 0; n < 100; ++n) {
    const uint32_t journal = qs_test::AddTransaction("S" + std::to_string(n), "JN", period, "", "", 0,
                                                     {{"6000-", period, 5, 0}, {"4000-", period, 0, 5}});
    selection->Search(kSearchExtend, 1, kRelEqual, int32_t(journal));
  }
  PostTransactions(selection, 0, -1);
  selection->Dispose();
}

// A fresh document with the receipt book's accounts and names.
void NewBook(int32_t run) {
  InstallPostingOnce();
  if (DocumentIsOpenHere()) CloseOpenDocument();
  gGlobals.app.useSessionFile = true;
  CreateDocumentFile(Folder().Path("Corrections" + std::to_string(run) + ".quillstack"));
  gPeriods.Data()->OpenCount = 15;
  CSession::WriteGlobals(kPeriodsArea);
  qs_test::MakeReceiptBook();
  // The process's first posting opens its first progress window (fonts loaded once): not
  // a cost of either side.
  static bool warmed = false;
  if (!warmed) {
    PostOneJournal("W");
    warmed = true;
  }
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

// Posting's time for the transactions; -1 when posting refused them. Not inlined, nor the
// write-off's timed call, so that a callgrind run names each side's instructions.
[[gnu::noinline]] double PostAll(const std::vector<uint32_t>& sequences) {
  CSelection* selection = Select(sequences);
  const auto start = std::chrono::steady_clock::now();
  const bool posted = PostTransactions(selection, 0, -1);
  const double took = Seconds(start);
  selection->Dispose();
  return posted ? took : -1;
}

// The two postings beside the write-off, apart for callgrind.
[[gnu::noinline]] double PostJournals(const std::vector<uint32_t>& journals) { return PostAll(journals); }
[[gnu::noinline]] double PostNotes(const std::vector<uint32_t>& notes) { return PostAll(notes); }
[[gnu::noinline]] double PostEnteredNotes(const std::vector<uint32_t>& notes) { return PostAll(notes); }
[[gnu::noinline]] double PostNotesEnteredTogether(const std::vector<uint32_t>& notes) { return PostAll(notes); }

// An unposted credit note against the invoice, as the write-off would make it with no tax
// share: the name's control account credited, the write-off account debited.
uint32_t WriteUnpostedNote(int32_t n) {
  const tPeriod period = gPeriods.CurrentPeriod();
  const double gross = 10 + n % 997;
  return qs_test::AddTransaction("I" + std::to_string(n) + "-", "DII", period, "ACME", "1100", -gross,
                                 {{"1100-", period, -gross, 0}, {"6900-", period, 0, -gross}});
}

// The notes the write-off would make, entered as the entry window saves a transaction: the
// user's one line on the write-off account, the system line for the name's control account
// added, the note written with its lines; each in an operation of its own, as each save is,
// or all in one. One record and its lines serve every note. Entering's time.
double EnterNotes(int32_t count, std::vector<uint32_t>* notes, bool oneOperation) {
  const auto start = std::chrono::steady_clock::now();
  const tPeriod period = gPeriods.CurrentPeriod();
  std::optional<StSessionTransaction> all;
  if (oneOperation) all.emplace(25);
  {
    qs_test::TransactionRecords records;
    CTransaction& note = records.Trans();
    CSubFile& lines = records.Lines();
    Str255 text, account, noCode = {0};
    StdToP("6900-", account);
    for (int32_t n = 0; n < count; ++n) {
      std::optional<StSessionTransaction> one;
      if (!oneOperation) one.emplace(25);
      const double gross = 10 + n % 997;
      note.New();
      StdToP("DII", text);
      note.WType(text);
      StdToP("I" + std::to_string(n) + "-", text);
      note.WOurRef(text);
      note.WTransDate(CurrentDate());
      note.WPeriod(int16_t(period));
      StdToP("ACME", text);
      note.WDebtorCreditor(text);
      note.WToFor(text);
      StdToP("1100", text);
      note.WContra(text);
      note.WGross(-gross);
      lines.DisposeItems();
      AddSimpleLine(lines, account, 0, -gross, 0, -gross, noCode, kDI, int16_t(period));
      TransAddSystemLines(note, lines, nullptr, 0);
      notes->push_back(WriteTransactionAndDetails(note, lines));
    }
  }
  all.reset();  // the one operation's end is entering's too
  return Seconds(start);
}

// Each side apart for callgrind.
[[gnu::noinline]] double EnterNotesOneByOne(int32_t count, std::vector<uint32_t>* notes) {
  return EnterNotes(count, notes, false);
}
[[gnu::noinline]] double EnterNotesTogether(int32_t count, std::vector<uint32_t>* notes) {
  return EnterNotes(count, notes, true);
}

[[gnu::noinline]] bool TimedWriteOff(CSelection* selection, tWriteOffConfPB* block, double* took) {
  const auto start = std::chrono::steady_clock::now();
  const bool done = WriteOffInvoices(selection, block);
  *took = Seconds(start);
  return done;
}

// The command's time over posting's, and the process's peak memory.
struct Peers {
  double journals = 0, notes = 0, entered = 0, enteredTogether = 0;
};
void Report(benchmark::State& state, double commands, const Peers& peers) {
  if (DocumentIsOpenHere()) CloseOpenDocument();
  state.counters["vs_post"] = peers.journals > 0 ? commands / peers.journals : 0;
  if (peers.notes > 0) state.counters["vs_notes"] = commands / peers.notes;
  if (peers.entered > 0) state.counters["vs_entered"] = commands / peers.entered;
  if (peers.enteredTogether > 0) state.counters["vs_entered1op"] = commands / peers.enteredTogether;
  state.counters["peak_MB"] = PeakMegabytes();
}

// Argument: invoices written off by the one command.
void BM_WriteOff(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  double writeOffs = 0;
  Peers peers;
  static int32_t run = 0;  // each run a document of its own, across the arguments too
  for (auto _ : state) {
    NewBook(++run);
    std::vector<uint32_t> invoices, journals, notes, entered, enteredTogether;
    const tPeriod period = gPeriods.CurrentPeriod();
    for (int32_t n = 0; n < count; ++n) {
      invoices.push_back(WritePostedInvoice(n));
      journals.push_back(qs_test::AddTransaction("J" + std::to_string(n), "JN", period, "", "", 0,
                                                 {{"6000-", period, 5, 0}, {"4000-", period, 0, 5}}));
      notes.push_back(WriteUnpostedNote(n));
    }
    SettleBook();
    const double journalTime = PostJournals(journals), noteTime = PostNotes(notes);
    const double enterTime = EnterNotesOneByOne(count, &entered), enteredPostTime = PostEnteredNotes(entered);
    const double togetherTime = EnterNotesTogether(count, &enteredTogether),
                 togetherPostTime = PostNotesEnteredTogether(enteredTogether);
    if (journalTime < 0 || noteTime < 0 || enteredPostTime < 0 || togetherPostTime < 0) {
      state.SkipWithError("posting was refused");
      return;
    }
    peers.journals += journalTime;
    peers.notes += noteTime;
    peers.entered += enterTime + enteredPostTime;
    peers.enteredTogether += togetherTime + togetherPostTime;
    tWriteOffConfPB block = DefaultWriteOffBlock();
    StdToP("6900", block.debtorWriteOffAccount);
    CSelection* selection = Select(invoices);
    double took = 0;
    const bool done = TimedWriteOff(selection, &block, &took);
    selection->Dispose();
    if (!done) {
      state.SkipWithError("the write-off was refused");
      return;
    }
    writeOffs += took;
    state.SetIterationTime(took);
  }
  Report(state, writeOffs, peers);
}
BENCHMARK(BM_WriteOff)
    ->ArgName("invoices")
    ->Arg(1000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

// Argument: invoices the receipt paid.
void BM_CancelReceipt(benchmark::State& state) {
  const int32_t count = int32_t(state.range(0));
  double cancels = 0, postings = 0;
  static int32_t run = 100;
  for (auto _ : state) {
    NewBook(++run);
    std::vector<uint32_t> journals;
    const tPeriod period = gPeriods.CurrentPeriod();
    qs_test::Entry entry("R1", "ACME", 0);
    double gross = 0;
    for (int32_t n = 0; n < count; ++n) {
      const uint32_t invoice = WritePostedInvoice(n);
      const double amount = 10 + n % 997;
      entry->AddAllocation(int32_t(invoice), amount);
      gross += amount;
      journals.push_back(qs_test::AddTransaction("J" + std::to_string(n), "JN", period, "", "", 0,
                                                 {{"6000-", period, 5, 0}, {"4000-", period, 0, 5}}));
    }
    entry->WGross(gross);
    SettleBook();
    const double journalTime = PostAll(journals);
    if (journalTime < 0) {
      state.SkipWithError("posting was refused");
      return;
    }
    postings += journalTime;
    uint32_t cash = 0;
    bool made = false;
    {
      StSessionTransaction batch(22);
      cash = qs_test::AddCashHeader("R1", "ACME", gross);
      made = CreateInvoicePaymentDetails(int32_t(cash), *entry, qs_test::ReceiptConf(), true, nullptr);
    }
    if (!made) {
      state.SkipWithError("the receipt was refused");
      return;
    }
    tCanConfPB block;
    block.period = period;
    block.date = CurrentDate();
    StdToP("*", block.description);
    const auto start = std::chrono::steady_clock::now();
    const CancelResult result = CancelTransactionBySequence(int32_t(cash), &block);
    const double took = Seconds(start);
    if (!result.cancelled) {
      state.SkipWithError(("the cancellation was refused: " + result.refusal).c_str());
      return;
    }
    cancels += took;
    state.SetIterationTime(took);
  }
  Report(state, cancels, Peers{postings});
}
BENCHMARK(BM_CancelReceipt)
    ->ArgName("invoices")
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1);

}  // namespace
