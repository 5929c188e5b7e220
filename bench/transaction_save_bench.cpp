// The entry window's OK over a generated document of 10^5 and 10^6 transactions, with the
// session journal on:
//
//   - OK on a new sales invoice of 10, 100 and 1,000 lines typed into the headless window,
//     post on and off: the window's whole acceptance (the final checks with their searches,
//     the save in its database transaction, posting when asked, the window closed); saves per
//     second, the journal's flushes per save (target: a 10-line save and post within 100 ms
//     at 10^6);
//   - the final checks' two searches over the transactions, run as the window runs them (a
//     duplicate reference: OurRef narrowed by Type "DI@"; credit control: NameCode narrowed
//     by Type "DII", Status "P@", DueDate before the overdue day and Gross above zero), beside
//     SQLite's same queries over the same rows with OurRef and NameCode indexed (target:
//     within 3× SQLite's time).
//
// Each case reports the process's peak memory. The document is the posting tests' book (its
// accounts, ledgers and 100 transactions) with 1,000 debtors and posted transactions of
// several types filling it to the size: 60 % sales invoices of the debtors, a third of them
// overdue. The invoices are saved to debtor BENCH, whose 200 invoices are all due later, so
// the credit-control question never stops a save. Each size's document and its SQLite twin
// are made once in QS_TRNSAVE_BENCH_DATA (default ./trnsave-bench-data) and reused; the runs
// save into a copy, so that the kept document stays as made. The invoices' lines are made
// once per line count and typed into each new window untimed.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "peakmemory.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/alerts.h"
#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "framework/forms/form.h"
#include "helpers/trnsavefill.h"
#include "model/business/names.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/ledgers/taxrate.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transactiontypes.h"
#include "model/transactions/transaction.h"
#include "platform/alert.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "transactions/entry/trnform.h"
#include "transactions/list/transsettings.h"
#include "trnform_support.h"

namespace {

// Bumped whenever the generated document changes, so that kept documents are made again.
constexpr int kGeneration = 2;
constexpr int32_t kBookTransactions = 100;
constexpr int32_t kDebtors = 1000;
constexpr int32_t kBenchInvoices = 200;
constexpr int32_t kBatch = 20000;
const char* const kSaver = "BENCH";
const char* const kOverdueDebtor = "D00001";

std::string gDataFolder = "trnsave-bench-data";

std::string DebtorCode(int32_t i) {
  char code[16];
  std::snprintf(code, sizeof code, "D%05d", int(i));
  return code;
}

std::string PathFor(int32_t n, const char* suffix) { return gDataFolder + "/Save-" + std::to_string(n) + suffix; }

// ---- The document and its SQLite twin ----------------------------------------------------

void WriteDebtor(CName* name, const std::string& code) {
  name->New();
  Str255 text;
  StdToP(code, text);
  name->WCode(text);
  name->WName(text);
  name->WKind(1);
  name->WCustType(2);
  StdToP("1100", text);
  name->WAccRec(text);
  name->Write();
}

void AddDebtors() {
  CSelection* names = CSelection::New(kNameFile, "debtors");
  names->ClearSelection();
  auto* name = new CName;
  name->IRecord(names);
  StSessionTransaction adding(3);
  WriteDebtor(name, kSaver);
  for (int32_t i = 0; i < kDebtors; ++i) WriteDebtor(name, DebtorCode(i));
  name->Dispose();
  names->Dispose();
}

// The filler's n-th transaction: sales invoices to the debtors (BENCH's first, all due in
// 2035; a third of the others overdue), purchase invoices, receipts and journals.
void WriteFiller(CTransaction* trans, int32_t n, tPeriod period) {
  static const char* const kKinds[] = {"DII", "DII", "DII", "DII", "DII", "DII", "CII", "CII", "CRD", "JN"};
  const std::string type = n < kBenchInvoices ? "DII" : kKinds[n % 10];
  char ref[16];
  std::snprintf(ref, sizeof ref, "%c%07d", type[0] == 'J' ? 'J' : type[1] == 'R' ? 'R' : type[0], int(n));
  trans->New();
  Str255 text;
  StdToP(type, text);
  trans->WType(text);
  StdToP("P", text);
  trans->WStatus(text);
  StdToP(ref, text);
  trans->WOurRef(text);
  if (type != "JN") {
    StdToP(n < kBenchInvoices ? std::string(kSaver) : DebtorCode(n % kDebtors), text);
    trans->WDebtorCreditor(text);
  }
  const tDate date = MakeDate(1, 1, 2022) + tDate(n % 1500) * 86400;
  trans->WTransDate(date);
  trans->WDueDate(n < kBenchInvoices ? MakeDate(1, 1, 2035) : n % 3 == 0 ? date + 30 * 86400 : MakeDate(1, 1, 2034));
  trans->WGross(10 + n % 997);
  trans->WPeriod(period);
  trans->Write();
}

void AddFiller(int32_t count) {
  CSelection* empty = CSelection::New(kTransactionFile, "filler");
  empty->ClearSelection();
  auto* trans = new CTransaction;
  trans->IRecord(empty);
  const tPeriod period = gPeriods.CurrentPeriod();
  for (int32_t first = 0; first < count; first += kBatch) {
    StSessionTransaction adding(33);
    for (int32_t n = first; n < std::min(count, first + kBatch); ++n) WriteFiller(trans, n, period);
  }
  trans->Dispose();
  empty->Dispose();
}

void Exec(sqlite3* db, const std::string& sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", message);
    sqlite3_free(message);
  }
}

// The twin holds every transaction of the open document, read back from it.
bool MakeTwin(const std::string& path) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) return false;
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  // The engine compares texts with ASCII letters folded, as NOCASE does.
  Exec(db, "CREATE TABLE t (ourref TEXT COLLATE NOCASE, type TEXT COLLATE NOCASE, namecode TEXT COLLATE NOCASE, "
           "status TEXT COLLATE NOCASE, duedate INTEGER, gross REAL)");
  Exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO t (rowid, ourref, type, namecode, status, duedate, gross) VALUES (?,?,?,?,?,?,?)",
                     -1, &insert, nullptr);
  CSelection* all = CSelection::New(kTransactionFile, "twin");
  all->AllRecords();
  auto* trans = new CTransaction;
  trans->IRecord(all);
  for (all->FirstRecord(); !all->EndSelection(); all->NextRecord()) {
    trans->Read();
    Str255 text;
    const std::string ourRef = PToStd(trans->ROurRef(text));
    const std::string type = PToStd(trans->RType(text));
    const std::string name = PToStd(trans->RDebtorCreditor(text));
    const std::string status = PToStd(trans->RStatus(text));
    sqlite3_bind_int64(insert, 1, int64_t(all->SequenceNumber()));
    sqlite3_bind_text(insert, 2, ourRef.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, type.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 4, name.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 5, status.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 6, int64_t(trans->RDueDate()));
    sqlite3_bind_double(insert, 7, trans->RGross());
    sqlite3_step(insert);
    sqlite3_reset(insert);
  }
  trans->Dispose();
  all->Dispose();
  sqlite3_finalize(insert);
  Exec(db, "COMMIT");
  Exec(db, "CREATE INDEX t_ourref ON t(ourref)");
  Exec(db, "CREATE INDEX t_namecode ON t(namecode)");
  Exec(db, "ANALYZE");
  Exec(db, "PRAGMA wal_checkpoint(TRUNCATE)");
  sqlite3_close(db);
  return true;
}

bool Kept(int32_t n) {
  std::ifstream stamp(PathFor(n, ".made"));
  int generation = 0;
  return stamp >> generation && generation == kGeneration && std::filesystem::exists(PathFor(n, ".quillstack")) &&
         std::filesystem::exists(PathFor(n, ".sqlite"));
}

bool MakeDocument(int32_t n) {
  std::fprintf(stderr, "making the document of %d transactions in %s\n", int(n), gDataFolder.c_str());
  std::filesystem::create_directories(gDataFolder);
  std::filesystem::remove(PathFor(n, ".made"));
  const std::string partial = PathFor(n, "-partial.quillstack");
  std::filesystem::remove(partial);
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(partial) != noErr) return false;
  gPeriods.Data()->OpenCount = 15;
  CSession::WriteGlobals(kPeriodsArea);
  qs_test::BookOptions options;
  options.transactions = kBookTransactions;
  qs_test::Book book = qs_test::GenerateBook(options);
  // Sales and purchase tax go to one liability account, so that taxed invoices post.
  qs_test::CollectTaxCodesInto("2200", "2200");
  AddDebtors();
  AddFiller(n - kBookTransactions);
  if (!MakeTwin(PathFor(n, ".sqlite"))) return false;
  if (SaveOpenDocument() != noErr || CloseOpenDocument() != noErr) return false;
  std::filesystem::rename(partial, PathFor(n, ".quillstack"));
  std::ofstream(PathFor(n, ".made")) << kGeneration << "\n";
  return true;
}

// The run copy of the size's document open, the journal on; one size open at a time.
bool OpenSize(benchmark::State& state, int32_t n) {
  static int32_t open = 0;
  trnform_bench::SetUpProgram();
  InstallPostingHooks();
  if (open == n) return true;
  gNoGUI = true;  // closing offers a backup: no one is there to answer a window's alert
  if (open && DocumentIsOpenHere()) CloseOpenDocument();
  gNoGUI = false;
  open = 0;
  if (!Kept(n) && !MakeDocument(n)) {
    state.SkipWithError("the document could not be made");
    return false;
  }
  const std::string run = PathFor(n, "-run.quillstack");
  for (const auto& entry : std::filesystem::directory_iterator(gDataFolder))
    if (entry.path().extension() == ".sess") std::filesystem::remove(entry.path());
  std::filesystem::copy_file(PathFor(n, ".quillstack"), run, std::filesystem::copy_options::overwrite_existing);
  gGlobals.app.useSessionFile = true;
  if (OpenDocumentFile(run) != noErr) {
    state.SkipWithError("the document could not be opened");
    return false;
  }
  open = n;
  // Both searches of the final checks are asked of every invoice.
  StSessionTransaction options(33);
  SetTransOption(TransSettingForType(tTransSettingId::kDuplicateRefCheckCI, kDI), true);
  SetTransOption(tTransSettingId::kCreditControl, true);
  WriteTransSetting(tTransSettingId::kOverdueDays, 30);
  Records().JournalGlobals();
  return true;
}

// ---- OK on a new invoice ------------------------------------------------------------------

// A sales line as the window leaves it: its account, the standard tax code, the net,
// the tax at 15 % and the gross.
struct SalesLine {
  std::string account;
  double net = 0;
};

// The lines of an invoice of that many lines, made once.
const std::vector<SalesLine>& InvoiceLines(int32_t count) {
  static std::map<int32_t, std::vector<SalesLine>> made;
  auto& lines = made[count];
  if (lines.empty())
    for (int32_t n = 0; n < count; ++n) lines.push_back({n % 2 ? "4500" : "4000", 5.0 + n % 50});
  return lines;
}

// The lines typed into the window, replacing its own, and the gross field their total.
void TypeSalesLines(CTrnForm* form, const std::vector<SalesLine>& lines) {
  form->details->DisposeItems();
  Str255 account, code;
  StdToP("G", code);
  double total = 0;
  for (const SalesLine& line : lines) {
    StdToP(line.account, account);
    const double tax = line.net * 0.15;
    AddSimpleLine(*form->details, account, 0, line.net, tax, line.net + tax, code, kDI, 0);
    total += line.net + tax;
  }
  if (form->Grid()) form->Grid()->SetList(form->details);
  form->SumColumns();
  form->SetFloat(trnitem::kGross, total);
  form->changed = 1;
}

// Arguments: transactions, lines, post (1 on, 0 off).
void BM_SaveNewInvoice(benchmark::State& state) {
  const auto size = int32_t(state.range(0)), count = int32_t(state.range(1));
  const bool post = state.range(2) != 0;
  if (!OpenSize(state, size)) return;
  const std::vector<SalesLine>& lines = InvoiceLines(count);
  auto& alerts = platform::HeadlessAlerts::Instance();
  alerts.Reset();
  int64_t saved = 0, posted = 0;
  const uint32_t flushesBefore = gSession ? gSession->FlushCount() : 0;
  std::string refused;
  for (auto _ : state) {
    state.PauseTiming();
    CTrnForm* form = trnform_bench::OpenNew("DI");
    if (!form) return state.SkipWithError("no window");
    form->SetFieldString(trnitem::kName, kSaver);
    TypeSalesLines(form, lines);
    qs_test::SetToggle(form, trnitem::kPost, post);
    const std::string reference = PToStd(form->reservedRef);
    DetectDisposal(form);
    state.ResumeTiming();

    form->ItemHit(trnitem::kOK);

    state.PauseTiming();
    if (Disposed(form)) {
      ForgetDisposal(form);
      ++saved;
    } else {
      ForgetDisposal(form);
      form->Dispose();
    }
    if (post) {
      CSelection* found = CSelection::New(kTransactionFile, "saved");
      Str255 text;
      StdToP(reference, text);
      found->Search(kSearchNew, kTransOurRef, kRelEqual, text);
      found->Search(kSearchNarrow, kTransStatus, kRelEqual, reinterpret_cast<ConstStringPtr>("\2P@"));
      posted += found->RecordsInSelection();
      found->Dispose();
    }
    if (!alerts.Shown().empty() && refused.empty())
      refused = alerts.Shown().front().messageText + " " + alerts.Shown().front().informativeText;
    alerts.Reset();
    state.ResumeTiming();
  }
  if (!refused.empty()) std::fprintf(stderr, "alert during the saves: %s\n", refused.c_str());
  const double runs = double(std::max<int64_t>(state.iterations(), 1));
  state.counters["saves_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["saved_share"] = double(saved) / runs;
  if (post) state.counters["posted_share"] = double(posted) / runs;
  state.counters["flushes"] = double((gSession ? gSession->FlushCount() : 0) - flushesBefore) / runs;
  state.counters["peak_MB"] = PeakMegabytes();
}

// ---- The final checks' searches beside SQLite -------------------------------------------

// A mid-table sales invoice's reference, for a search that finds one.
std::string MidReference(int32_t n) {
  char ref[16];
  std::snprintf(ref, sizeof ref, "D%07d", int(((n - kBookTransactions) / 2 / 10) * 10));
  return ref;
}

int64_t OverdueBefore() {
  return int64_t(CurrentDateTime()) - int64_t(ReadTransSetting(tTransSettingId::kOverdueDays)) * 86400;
}

// The duplicate-reference search as the final checks run it for a sales invoice.
int32_t EngineSameReference(const std::string& reference) {
  CSelection* found = CSelection::New(kTransactionFile, "accept");
  Str255 text;
  StdToP(reference, text);
  found->Search(kSearchNew, kTransOurRef, kRelEqual, text);
  StdToP("DI@", text);
  found->Search(kSearchNarrow, kTransType, kRelEqual, text);
  const int32_t count = found->RecordsInSelection();
  found->Dispose();
  return count;
}

// The credit-control search as the final checks run it for a new sales invoice.
int32_t EngineOverdue(const std::string& code, int64_t before) {
  CSelection* found = CSelection::New(kTransactionFile, "accept");
  Str255 text;
  StdToP(code, text);
  found->Search(kSearchNew, kTransNameCode, kRelEqual, text);
  StdToP("DII", text);
  found->Search(kSearchNarrow, kTransType, kRelEqual, text);
  StdToP("P@", text);
  found->Search(kSearchNarrow, kTransStatus, kRelEqual, text);
  found->Search(kSearchNarrow, kTransDueDate, kRelLess, int32_t(before));
  int48 zero{};
  Num2Fi48(0, zero);
  found->Search(kSearchNarrow, kTransGross, kRelGreater, &zero);
  const int32_t count = found->RecordsInSelection();
  found->Dispose();
  return count;
}

struct Twin {
  sqlite3* db = nullptr;
  sqlite3_stmt* sameReference = nullptr;
  sqlite3_stmt* overdue = nullptr;
};

Twin& TwinOf(int32_t n) {
  static std::map<int32_t, Twin> twins;
  Twin& twin = twins[n];
  if (!twin.db && sqlite3_open_v2(PathFor(n, ".sqlite").c_str(), &twin.db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_prepare_v2(twin.db, "SELECT count(*) FROM t WHERE type LIKE 'DI%' AND ourref = ?", -1,
                       &twin.sameReference, nullptr);
    sqlite3_prepare_v2(twin.db,
                       "SELECT count(*) FROM t WHERE type = 'DII' AND namecode = ? AND status LIKE 'P%' "
                       "AND duedate < ? AND gross > 0",
                       -1, &twin.overdue, nullptr);
  }
  return twin;
}

int32_t Step(sqlite3_stmt* statement) {
  int32_t count = -1;
  if (sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int(statement, 0);
  sqlite3_reset(statement);
  return count;
}

// Arguments: transactions, engine (1) or SQLite (0).
void BM_DuplicateReferenceSearch(benchmark::State& state) {
  const auto size = int32_t(state.range(0));
  if (!OpenSize(state, size)) return;
  const std::string reference = MidReference(size);
  Twin& twin = TwinOf(size);
  sqlite3_bind_text(twin.sameReference, 1, reference.c_str(), -1, SQLITE_TRANSIENT);
  const int32_t expected = Step(twin.sameReference);
  int32_t count = 0;
  for (auto _ : state) count = state.range(1) ? EngineSameReference(reference) : Step(twin.sameReference);
  state.counters["found"] = count;
  state.counters["agrees"] = count == expected && EngineSameReference(reference) == expected;
  state.counters["peak_MB"] = PeakMegabytes();
}

// Arguments: transactions, engine (1) or SQLite (0), the debtor: D00001, whose invoices grow
// with the book (0), or BENCH, whose 200 do not (1).
void BM_CreditControlSearch(benchmark::State& state) {
  const char* const debtor = state.range(2) ? kSaver : kOverdueDebtor;
  const auto size = int32_t(state.range(0));
  if (!OpenSize(state, size)) return;
  const int64_t before = OverdueBefore();
  Twin& twin = TwinOf(size);
  sqlite3_bind_text(twin.overdue, 1, debtor, -1, SQLITE_STATIC);
  sqlite3_bind_int64(twin.overdue, 2, before);
  const int32_t expected = Step(twin.overdue);
  int32_t count = 0;
  for (auto _ : state) count = state.range(1) ? EngineOverdue(debtor, before) : Step(twin.overdue);
  state.counters["found"] = count;
  state.counters["agrees"] = count == expected && EngineOverdue(debtor, before) == expected;
  state.counters["peak_MB"] = PeakMegabytes();
}

// The searches first, while the run copy holds only what was generated.
BENCHMARK(BM_DuplicateReferenceSearch)
    ->ArgNames({"transactions", "engine"})
    ->ArgsProduct({{100000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreditControlSearch)
    ->ArgNames({"transactions", "engine", "fixed_debtor"})
    ->ArgsProduct({{100000}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveNewInvoice)
    ->ArgNames({"transactions", "lines", "post"})
    ->ArgsProduct({{100000}, {10, 100, 1000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_DuplicateReferenceSearch)
    ->ArgNames({"transactions", "engine"})
    ->ArgsProduct({{1000000}, {1, 0}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CreditControlSearch)
    ->ArgNames({"transactions", "engine", "fixed_debtor"})
    ->ArgsProduct({{1000000}, {1, 0}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SaveNewInvoice)
    ->ArgNames({"transactions", "lines", "post"})
    ->ArgsProduct({{1000000}, {10, 100, 1000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  if (const char* folder = std::getenv("QS_TRNSAVE_BENCH_DATA")) gDataFolder = folder;
  return trnform_bench::RunBenchmarks(argc, argv, "QS_TRNSAVE_BENCH_DATA", &gDataFolder);
}
