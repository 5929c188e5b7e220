// The bank payment file export at size, 10^4 supplier payments:
//
//   - each of the nine formats checking every payment and building the whole file in
//     memory (the aim is 100 ms at most, "within_100ms"; TSB's file holds 9,999 payments at
//     most, its counter's four digits, whose accounts end in 0 for its four-digit check sum);
//   - the atomic write of the built ANZ Direct file (a temporary sibling flushed and
//     renamed, the folder flushed);
//   - the marking through the dialog (each payment's Analysis, its bank line's description
//     from the creditor's account number, all in one abortable database transaction)
//     beside SQLite reading the creditor and updating the same transaction and detail rows
//     in one transaction ("vs_sqlite"; the aim is at most 3).
//
// Reported too: the peak resident memory. The document is made once in the data folder
// (QS_PAYMENTFILE_BENCH_DATA, default ./paymentfile-bench-data); QS_PAYMENTFILE_BENCH_PAYMENTS
// changes the size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/paymentfiles/paymentfiles.h"
#include "banking/transfer/banktransfer.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/core/country.h"
#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "framework/forms/formmakers.h"
#include "framework/forms/formtemplate.h"
#include "helpers/headlessapp.h"
#include "model/business/names.h"
#include "model/ledgers/periods.h"
#include "model/records/subfile.h"
#include "model/transactions/detail.h"
#include "model/transactions/systemlines.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "peakmemory.h"
#include "platform/files.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "twin_support.h"

namespace {

using Clock = std::chrono::steady_clock;
using bench_twin::Exec;
using bench_twin::Seconds;

constexpr int kCreditors = 50;

int32_t PaymentCount() {
  const char* text = std::getenv("QS_PAYMENTFILE_BENCH_PAYMENTS");
  return text && std::atoi(text) > 0 ? std::atoi(text) : 10000;
}

std::string DataFolder() {
  const char* folder = std::getenv("QS_PAYMENTFILE_BENCH_DATA");
  const std::string path = folder ? folder : "paymentfile-bench-data";
  mkdir(path.c_str(), 0700);
  return path;
}

// Creditor c's bank account number in the country's form.
std::string CreditorAccount(int c, bool australian) {
  char text[32];
  if (australian)
    std::snprintf(text, sizeof text, "%03d-%03d-%09d", c % 2 ? 82 : 32, 1 + c % 900, 100000 + c * 7);
  else
    std::snprintf(text, sizeof text, "%02d-%04d-%07d-%03d", 1 + c % 38, 100 + c, 1000000 + c * 13, c % 100);
  return text;
}

// The payments as the writers take them, of varied texts and amounts.
std::vector<tPayFilePayment> Payments(int32_t count, bool australian) {
  std::vector<tPayFilePayment> payments;
  payments.reserve(size_t(count));
  for (int32_t n = 0; n < count; ++n) {
    const int c = n % kCreditors;
    tPayFilePayment p;
    p.ourRef = "CP" + std::to_string(100000 + n);
    p.creditorCode = "C" + std::to_string(c);
    p.payee = "Supplier number " + std::to_string(c) + " (Trading) Limited";
    p.description = n % 3 ? "Invoice #" + std::to_string(n) + ", monthly account" : "";
    p.theirRef = n % 4 ? "ACC-" + std::to_string(c) : "";
    p.payeeAccount = CreditorAccount(c, australian);
    p.payeeAccountName = n % 2 ? "Supplier " + std::to_string(c) : "";
    p.gross = 1 + (n * 7919) % 900000 / 100.0;
    p.date = MakeDate(31, 12, 2023);
    payments.push_back(p);
  }
  return payments;
}

tPayFileSettings Settings(bool australian) {
  tPayFileSettings settings;
  settings.ourAccount = australian ? "083-004-001234567" : "12-3140-0123456-000";
  settings.batch = "DEC23-01";
  settings.ourName = "Bench Trading Ltd";
  settings.userID = australian ? "4321" : "";
  settings.date = MakeDate(31, 12, 2023);
  return settings;
}

void BM_PaymentFileBuild(benchmark::State& state) {
  const tPayFileFormat& format = PaymentFileFormats()[size_t(state.range(0))];
  const bool australian = format.country == kCountryAustralia;
  // TSB's trailer counts the payments and sums the accounts' last digits in four digits
  // each: its file holds 9,999 payments, and that many only while the digits stay small.
  const bool tsb = std::string(format.name) == "TSB Bank Access";
  const int32_t count = tsb ? std::min(PaymentCount(), 9999) : PaymentCount();
  std::vector<tPayFilePayment> payments = Payments(count, australian);
  if (tsb)
    for (tPayFilePayment& p : payments) p.payeeAccount[p.payeeAccount.size() - 5] = '0';
  const tPayFileSettings settings = Settings(australian);
  double worst = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    const auto start = Clock::now();
    tPayFileBuild built = BuildPaymentFile(format, settings, payments);
    const double took = Seconds(start);
    state.SetIterationTime(took);
    if (!built.ok) return state.SkipWithError(built.refusal.Title().c_str());
    bytes = built.bytes.size();
    worst = std::max(worst, took);
  }
  state.SetLabel(format.name);
  state.counters["payments"] = double(payments.size());
  state.counters["bytes"] = double(bytes);
  state.counters["worst_ms"] = worst * 1000;
  state.counters["within_100ms"] = worst <= 0.1 ? 1 : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_PaymentFileBuild)->DenseRange(0, 8)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PaymentFileAtomicWrite(benchmark::State& state) {
  const tPayFileFormat* format = FindPaymentFileFormat(kCountryNewZealand, "ANZ Direct");
  tPayFileBuild built = BuildPaymentFile(*format, Settings(false), Payments(PaymentCount(), false));
  if (!built.ok) return state.SkipWithError("the file was refused");
  const std::string path = DataFolder() + "/ANZFILE.TXT";
  for (auto _ : state) {
    const auto start = Clock::now();
    const OSErr error = platform::WriteWholeFile(path, built.bytes.data(), built.bytes.size(), MakeFourCC("TEXT"),
                                                 MakeFourCC("QSTK"));
    state.SetIterationTime(Seconds(start));
    if (error != noErr) return state.SkipWithError("the file was not written");
  }
  std::filesystem::remove(path);
  state.counters["bytes"] = double(built.bytes.size());
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_PaymentFileAtomicWrite)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The document of the marking: the generated chart, the creditors with bank accounts and
// the payments from the bank 1000, each with its bank line and expense line.
struct MarkingBook {
  bool made = false;
  std::string path;
  std::vector<int32_t> records;  // the payments' record numbers, in order
};

MarkingBook& Book() {
  static MarkingBook book;
  if (book.made) return book;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  // The marking journalled as a user's document journals it.
  gGlobals.app.useSessionFile = true;
  book.path = DataFolder() + "/PaymentFile.quillstack";
  // A run before this one left its document and journal behind.
  for (const auto& entry : std::filesystem::directory_iterator(DataFolder())) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("PaymentFile", 0) == 0 || name == ".quillstack-temp") std::filesystem::remove_all(entry.path());
  }
  if (CreateDocumentFile(book.path) != noErr) return book;
  gFormTemplateTable = kBuiltInFormTemplates;
  qs_test::StartHeadlessApplication();
  gCountryCode = kCountryNewZealand;
  qs_test::BookOptions options;
  options.transactions = 0;
  options.names = 0;
  qs_test::GenerateBook(options);
  {
    StSessionTransaction names(25);
    for (int c = 0; c < kCreditors; ++c) qs_test::AddName("C" + std::to_string(c), 0, 1);
  }
  {
    StSessionTransaction accounts(25);
    CSelection* selection = CSelection::New(kNameFile, "");
    auto* name = new CName;
    name->IRecord(selection);
    selection->AllRecords();
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      name->Read();
      Str255 code, number;
      name->RCode(code);
      StdToP(CreditorAccount(std::atoi(PToStd(code).c_str() + 1), false), number);
      name->WBankAccountNumber(number);
      name->Write();
    }
    name->Dispose();
    selection->Dispose();
  }
  const tPeriod period = gPeriods.CurrentPeriod();
  static const unsigned char kNone[] = {0};
  Str255 bank, expense, text;
  StdToP("1000-", bank);
  StdToP("6000-", expense);
  CSelection* selection = CSelection::New(kTransactionFile, "");
  CSelection* detailSelection = CSelection::New(kDetailFile, "");
  auto* trans = new CTransaction;
  trans->IRecord(selection);
  const std::vector<tPayFilePayment> payments = Payments(PaymentCount(), false);
  constexpr size_t kBatch = 5000;
  for (size_t from = 0; from < payments.size(); from += kBatch) {
    StSessionTransaction adding(25);
    for (size_t n = from; n < std::min(payments.size(), from + kBatch); ++n) {
      const tPayFilePayment& p = payments[n];
      trans->New();
      StdToP("CP", text);
      trans->WType(text);
      StdToP(p.ourRef, text);
      trans->WOurRef(text);
      StdToP(p.creditorCode, text);
      trans->WDebtorCreditor(text);
      StdToP("1000", text);
      trans->WContra(text);
      trans->WPeriod(int16_t(period));
      trans->WTransDate(p.date);
      trans->WGross(p.gross);
      auto* details = new CSubFile;
      details->ISubFile(detailSelection, kDetailFile);
      AddSimpleLine(*details, bank, 0, p.gross, 0, p.gross, kNone, TwoLetterCode("CP"), int16_t(period));
      AddSimpleLine(*details, expense, p.gross, 0, 0, p.gross, kNone, TwoLetterCode("CP"), int16_t(period));
      WriteTransactionAndDetails(*trans, *details);
      book.records.push_back(selection->RecordNumber());
      details->DisposeAll();
    }
  }
  detailSelection->Dispose();
  trans->Dispose();
  selection->Dispose();
  book.made = true;
  return book;
}

// The same rows in SQLite: the payments, their lines indexed by parent, the creditors.
sqlite3* Twin(const MarkingBook& book) {
  const std::string path = DataFolder() + "/twin.sqlite";
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  Exec(db, "PRAGMA journal_mode=WAL");
  Exec(db, "PRAGMA synchronous=FULL");
  Exec(db, "CREATE TABLE trans(id INTEGER PRIMARY KEY, ourref TEXT, namecode TEXT, analysis TEXT, gross REAL)");
  Exec(db, "CREATE TABLE detail(id INTEGER PRIMARY KEY, parent INTEGER, account TEXT, description TEXT, "
           "debit REAL, credit REAL)");
  Exec(db, "CREATE TABLE names(code TEXT PRIMARY KEY, account TEXT)");
  Exec(db, "BEGIN");
  for (int c = 0; c < kCreditors; ++c)
    Exec(db, "INSERT INTO names VALUES('C" + std::to_string(c) + "','" + CreditorAccount(c, false) + "')");
  const std::vector<tPayFilePayment> payments = Payments(int32_t(book.records.size()), false);
  for (size_t n = 0; n < payments.size(); ++n) {
    const std::string id = std::to_string(n + 1);
    Exec(db, "INSERT INTO trans VALUES(" + id + ",'" + payments[n].ourRef + "','" + payments[n].creditorCode +
                 "','',0)");
    Exec(db, "INSERT INTO detail VALUES(" + std::to_string(2 * n + 1) + "," + id + ",'1000-','',0,0)");
    Exec(db, "INSERT INTO detail VALUES(" + std::to_string(2 * n + 2) + "," + id + ",'6000-','',0,0)");
  }
  Exec(db, "COMMIT");
  Exec(db, "CREATE INDEX detail_parent ON detail(parent, account)");
  return db;
}

// SQLite's marking: per payment the creditor's account read, the payment's analysis and its
// bank line's description updated, in one transaction.
double TimeTwinMarking(sqlite3* db, int32_t count) {
  sqlite3_stmt *name = nullptr, *analysis = nullptr, *line = nullptr, *code = nullptr;
  sqlite3_prepare_v2(db, "SELECT namecode FROM trans WHERE id=?", -1, &code, nullptr);
  sqlite3_prepare_v2(db, "SELECT account FROM names WHERE code=?", -1, &name, nullptr);
  sqlite3_prepare_v2(db, "UPDATE trans SET analysis=? WHERE id=?", -1, &analysis, nullptr);
  sqlite3_prepare_v2(db, "UPDATE detail SET description=? WHERE parent=? AND account='1000-'", -1, &line, nullptr);
  const auto start = Clock::now();
  Exec(db, "BEGIN");
  for (int32_t id = 1; id <= count; ++id) {
    sqlite3_bind_int(code, 1, id);
    std::string creditor;
    if (sqlite3_step(code) == SQLITE_ROW) creditor = reinterpret_cast<const char*>(sqlite3_column_text(code, 0));
    sqlite3_reset(code);
    sqlite3_bind_text(name, 1, creditor.c_str(), -1, SQLITE_TRANSIENT);
    std::string account;
    if (sqlite3_step(name) == SQLITE_ROW) account = reinterpret_cast<const char*>(sqlite3_column_text(name, 0));
    sqlite3_reset(name);
    sqlite3_bind_text(analysis, 1, "DEC23-01", -1, SQLITE_STATIC);
    sqlite3_bind_int(analysis, 2, id);
    sqlite3_step(analysis);
    sqlite3_reset(analysis);
    sqlite3_bind_text(line, 1, account.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_int(line, 2, id);
    sqlite3_step(line);
    sqlite3_reset(line);
  }
  Exec(db, "COMMIT");
  const double took = Seconds(start);
  for (sqlite3_stmt* statement : {code, name, analysis, line}) sqlite3_finalize(statement);
  return took;
}

void BM_PaymentFileMarking(benchmark::State& state) {
  MarkingBook& book = Book();
  if (!book.made) return state.SkipWithError("the document could not be made");
  sqlite3* db = Twin(book);
  double ours = 0, theirs = 0;
  int iteration = 0;
  for (auto _ : state) {
    CSelection* payments = CSelection::New(kTransactionFile, "");
    payments->ClearSelection();
    for (int32_t record : book.records) payments->AddToSelection(record);
    auto* record = new CTransaction;
    record->IRecord(payments);
    tBankTransferPB block;
    block.payments = record;
    StdToP("1000", block.bankAccount);
    block.date = CurrentDate();
    auto* window = new CBankTransfer;
    if (!window->IForm(CBankTransfer::kForm, &block, nullptr)) return state.SkipWithError("the dialog did not open");
    // A batch of its own each time, so that every payment is written.
    window->SetFieldString(CBankTransfer::kBatch, "DEC23-0" + std::to_string(++iteration % 10));
    const auto start = Clock::now();
    window->MarkPayments();
    ours = Seconds(start);
    state.SetIterationTime(ours);
    if (!window->Refusal().empty()) return state.SkipWithError(window->Refusal().c_str());
    window->Dispose();
    record->Dispose();
    payments->Dispose();
    theirs = TimeTwinMarking(db, int32_t(book.records.size()));
  }
  sqlite3_close(db);
  state.counters["payments"] = double(book.records.size());
  state.counters["ms"] = ours * 1000;
  state.counters["sqlite_ms"] = theirs * 1000;
  state.counters["vs_sqlite"] = theirs > 0 ? ours / theirs : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_PaymentFileMarking)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
