// The statement readers at size: 10^5-line statement files read from disk into statement
// lines, rules off. OFX as SGML (one element a line, no leaf end tags) and as XML beside
// Debian's ofxdump (package ofx), run as its own program with its output to /dev/null, less
// its time on an empty statement, in the same run: the ratio is ours over that (the aim:
// at most 1.0). QIF, which no Debian library reads into transactions: lines a second (the
// aim: at least 10^5). The same files again with 10^3 text rules, none of which matches
// most lines, so that every rule is tried. Reported too: the peak resident memory of the
// process while reading each file, and what the lines made take (the file itself streams
// through a block at a time). Last, the commit of 10^4 lines beside SQLite (below).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/import/qboimport.h"
#include "banking/import/qifimport.h"
#include "banking/commitstatement_fixture.h"
#include "banking/import/statementread.h"
#include "banking/statement/commit.h"
#include "banking/statement/statementline.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/objects.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "model/business/servicerecords.h"
#include "peakmemory.h"
#include "posting/engine/posting.h"
#include "posting/engine/tempchqinfo.h"
#include "posting/receiptbook.h"
#include "twin_support.h"
#include "receivables/autosplit.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

// The POSIX table of environment variables, handed to posix_spawnp below so that the child runs in
// the environment of this process.
extern char** environ;

namespace {

// The size asked of both generators, which stop before the transaction that would pass it. QIF
// makes 16,666 transactions in 99,997 lines; the OFX loop makes 11,107.
constexpr int32_t kFileLines = 100000;
// Odd, so that Median lands on a run with as many faster as slower ones: with five it takes the
// third.
constexpr int kRuns = 5;

// One folder for all the benchmarks here, made at the first call. It holds the documents, the
// statement files and the SQLite database, so their names must differ wherever one must not
// overwrite another.
qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"statement-bench"};
  return folder;
}

// Uses the steady clock, so that a change of the system time during a run cannot distort the
// figure.
double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Takes its own copy, so the caller's order stays as it was. An even count gives the upper of the
// two middle values, and an empty vector must not be passed, since there is no element to index.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Leaves a fresh document open, with the given number of text rules in it. The schema and the
// session hooks are set up once per process; a document left open is closed first, and the number
// in the file name rises at each call, so no benchmark meets the records of another.
void OpenDocument(int32_t rules) {
  static bool installed = false;
  if (!installed) {
    ischema(gSchema8);
    InstallSessionHooks();
    installed = true;
  }
  if (DocumentIsOpenHere()) CloseOpenDocument();
  // The caches outlive a document, so they are dropped between closing the old one and making the
  // next; otherwise rules of the previous document could be applied to this one.
  ForgetAutoSplitCaches();
  gGlobals.app.useSessionFile = true;
  static int documents = 0;
  CreateDocumentFile(Folder().Path("book" + std::to_string(++documents) + ".quillstack"));
  if (rules == 0) return;
  // Lives to the end of the function, so that all the rules are written within one operation.
  StSessionTransaction operation(kTransAddRecord);
  CSelection* selection = CSelection::New(kAutoSplitFile, "");
  // A single record object serves for all the rules: New starts the next record and Write stores
  // it, so each field that matters has to be set again on every pass.
  auto* rule = new CSplit;
  rule->IRecord(selection);
  Str255 text;
  for (int32_t n = 0; n < rules; ++n) {
    rule->New();
    // "PAYEE5" has no space, so it does not occur in the generated names such as "Payee number 5",
    // even with case ignored. The rules therefore cost a comparison without ending the search.
    StdToP("PAYEE" + std::to_string(n), text);
    rule->WSplitMatch(text);
    // Odd rules look for their text within the name and even ones carry no flag, so both ways of
    // matching are timed. The priorities run from 0 to 49 and repeat, twenty rules to each when
    // there are 1000.
    rule->SetFlags(-1, n % 2 ? CSplit::kContains : 0);
    rule->WPriority(int16_t(n % 50));
    StdToP("6000", text);
    rule->WSplitAcct1(text);
    rule->Write();
  }
  rule->Dispose();
  selection->Dispose();
}

// The header block of the SGML form. The empty line at its end parts it from the body, so it has
// to stay.
const char* const kHeader =
    "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nSECURITY:NONE\r\nENCODING:USASCII\r\nCHARSET:"
    "1252\r\n"
    "COMPRESSION:NONE\r\nOLDFILEUID:NONE\r\nNEWFILEUID:NONE\r\n\r\n";

// An OFX statement of about `lines` lines, each element on its own line; SGML leaves the
// leaf end tags out.
std::string OFXStatement(int32_t lines, bool xml) {
  // The XML form opens with its two declarations instead of the colon-separated header; the
  // elements after them are the same in both forms.
  std::string text =
      xml ? "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\r\n"
            "<?OFX OFXHEADER=\"200\" VERSION=\"211\" SECURITY=\"NONE\" OLDFILEUID=\"NONE\" "
            "NEWFILEUID=\"NONE\"?>\r\n"
          : kHeader;
  // Appends one element on a line of its own. With CODE and 0 it gives "<CODE>0</CODE>" as XML and
  // "<CODE>0" as SGML. The groups around the leaves are written with end tags in both forms.
  auto leaf = [&](const char* tag, const std::string& value) {
    text += "<" + std::string(tag) + ">" + value +
            (xml ? "</" + std::string(tag) + ">" : std::string()) + "\r\n";
  };
  text += "<OFX>\r\n<SIGNONMSGSRSV1>\r\n<SONRS>\r\n<STATUS>\r\n";
  leaf("CODE", "0");
  leaf("SEVERITY", "INFO");
  text += "</STATUS>\r\n";
  leaf("DTSERVER", "20240131120000");
  leaf("LANGUAGE", "ENG");
  text += "</SONRS>\r\n</SIGNONMSGSRSV1>\r\n<BANKMSGSRSV1>\r\n<STMTTRNRS>\r\n";
  leaf("TRNUID", "1");
  text += "<STATUS>\r\n";
  leaf("CODE", "0");
  leaf("SEVERITY", "INFO");
  text += "</STATUS>\r\n<STMTRS>\r\n";
  leaf("CURDEF", "USD");
  text += "<BANKACCTFROM>\r\n";
  leaf("BANKID", "121000248");
  leaf("ACCTID", "123456789");
  leaf("ACCTTYPE", "CHECKING");
  text += "</BANKACCTFROM>\r\n<BANKTRANLIST>\r\n";
  leaf("DTSTART", "20240101");
  leaf("DTEND", "20241231");
  // A transaction takes 9 lines: its two tags and seven leaves. The count starts at 30 to allow
  // for the lines around the list. With `lines` at 0 the test fails at once, which gives the valid
  // but empty statement used to measure the start-up time of ofxdump.
  for (int32_t n = 0, made = 30; made + 9 <= lines; ++n, made += 9) {
    char date[16], amount[32];
    // The day stops at 28, so that it exists in any month: n = 13 gives 20240214.
    std::snprintf(date, sizeof date, "2024%02d%02d", 1 + n % 12, 1 + n % 28);
    // Two amounts in three are negative, by the same test that picks DEBIT below, so sign and type
    // agree: n = 1 gives -2.01 as a DEBIT, n = 3 gives 4.03 as a CREDIT.
    std::snprintf(amount, sizeof amount, "%s%d.%02d", n % 3 ? "-" : "", 1 + n % 5000, n % 100);
    text += "<STMTTRN>\r\n";
    leaf("TRNTYPE", n % 3 ? "DEBIT" : "CREDIT");
    leaf("DTPOSTED", date);
    leaf("TRNAMT", amount);
    // The identifiers differ from one transaction to the next, so no two lines of a file share
    // one.
    leaf("FITID", std::to_string(100000 + n));
    leaf("CHECKNUM", std::to_string(n));
    leaf("NAME", "Payee number " + std::to_string(n % 997));
    leaf("MEMO", "Statement line " + std::to_string(n));
    text += "</STMTTRN>\r\n";
  }
  text += "</BANKTRANLIST>\r\n<LEDGERBAL>\r\n";
  leaf("BALAMT", "1000.00");
  leaf("DTASOF", "20241231");
  text += "</LEDGERBAL>\r\n</STMTRS>\r\n</STMTTRNRS>\r\n</BANKMSGSRSV1>\r\n</OFX>\r\n";
  return text;
}

std::string QIFStatement(int32_t lines) {
  std::string text = "!Type:Bank\r\n";
  // One line is already made, the type line, and each entry adds six: five fields and the closing
  // caret. A change to the format below must keep this step in line with it.
  for (int32_t n = 0, made = 1; made + 6 <= lines; ++n, made += 6) {
    char entry[256];
    // Writes the year after an apostrophe and the thousands with a comma, so the reader has to
    // parse both: n = 13 gives the date 2/14'24 and the amount -14,013.13.
    std::snprintf(
        entry, sizeof entry,
        "D%d/%d'24\r\nT%s%d,%03d.%02d\r\nN%d\r\nPPayee number %d\r\nMStatement line %d\r\n^\r\n",
        1 + n % 12, 1 + n % 28, n % 3 ? "-" : "", 1 + n % 50, n % 1000, n % 100, n, n % 997, n);
    text += entry;
  }
  return text;
}

std::string WriteStatement(const std::string& name, const std::string& text) {
  const std::string path = Folder().Path(name);
  // The stream is a temporary, so it is flushed and closed at the end of this statement and the
  // file is complete before its path is returned. Binary mode leaves the CR LF line ends as they
  // were made.
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// What one read gives back. The time runs from before the file is opened until it is closed and
// disposed of, and leaves out freeing the lines.
struct ReadFigures {
  double seconds = 0;
  int32_t lines = 0;
  bool ok = false;
  double peakMB = 0;
};

// Reads the file once through the same reader for both formats, with `qif` choosing which. The
// lines are counted and then freed here, so repeated runs do not pile up memory.
ReadFigures ReadStatement(const std::string& path, bool qif, bool rules) {
  ReadFigures figures;
  // Comes before the clock starts, so that the reset is not timed and the peak covers this read
  // rather than earlier work.
  ResetPeakMegabytes();
  const auto start = std::chrono::steady_clock::now();
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* file = new CTextFile;
  file->IDataFile();
  file->Specify(&spec);
  file->Open(fsRdPerm);
  CList* lines = new CList;
  lines->IList();
  tStatementReadOptions options;
  options.settings.bankAccount = "1000";
  options.settings.receiptAccount = "4000";
  options.settings.paymentAccount = "6200";
  options.settings.applyRules = rules;
  figures.ok = RunStatementReader(NewStatementReader(qif), file, options, lines).ok;
  file->Close();
  file->Dispose();
  figures.seconds = Seconds(start);
  figures.lines = lines->GetNumItems();
  // Must be taken before the lines are freed, together with the count above, as both describe the
  // finished list.
  figures.peakMB = PeakMegabytes();
  lines->DisposeAll();
  return figures;
}

// ofxdump over the file, as a program of its own with its output to /dev/null; negative
// when it could not run.
double OfxdumpSeconds(const std::string& path) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Descriptors 1 and 2 are opened on /dev/null in the child, so neither its output nor its
  // messages reach the report, and no terminal or pipe slows it down.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  std::string program = "ofxdump";
  // The argument list must end in a null pointer. It wants mutable characters, hence the string
  // for the program name and the cast on the path.
  std::vector<char*> argv = {program.data(), const_cast<char*>(path.c_str()), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  const int spawned = posix_spawnp(&child, "ofxdump", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  int status = 0;
  waitpid(child, &status, 0);
  const double seconds = Seconds(start);
  // Status 127 is how a child reports that the program could not be started, in case the spawn
  // itself returned no error. A child ended by a signal counts as a failure too; other exit codes
  // keep their time.
  return WIFEXITED(status) && WEXITSTATUS(status) != 127 ? seconds : -1;
}

void BM_OFXBesideOfxdump(benchmark::State& state) {
  const bool xml = state.range(0) != 0;
  OpenDocument(0);
  const std::string text = OFXStatement(kFileLines, xml);
  const std::string path = WriteStatement(xml ? "statement.xml.ofx" : "statement.ofx", text);
  const std::string empty =
      WriteStatement(xml ? "empty.xml.ofx" : "empty.ofx", OFXStatement(0, xml));
  std::vector<double> ours, dump, dumpEmpty;
  ReadFigures figures;
  for (auto _ : state) {
    // The three measurements take turns within each run, so a slow spell of the machine falls on
    // all of them rather than on one side of the ratio.
    for (int run = 0; run < kRuns; ++run) {
      figures = ReadStatement(path, false, false);
      ours.push_back(figures.seconds);
      dump.push_back(OfxdumpSeconds(path));
      dumpEmpty.push_back(OfxdumpSeconds(empty));
    }
  }
  if (!figures.ok) state.SkipWithError("the statement did not read");
  // Failed runs are stored as -1 and sort first, so a median turns negative once three of the five
  // have failed.
  const double ofxdump = Median(dump), ofxdumpEmpty = Median(dumpEmpty);
  if (ofxdump < 0 || ofxdumpEmpty < 0)
    state.SkipWithError("ofxdump did not run: install the package ofx");
  state.counters["file_lines"] = double(std::count(text.begin(), text.end(), '\n'));
  state.counters["statement_lines"] = figures.lines;
  state.counters["ours_ms"] = Median(ours) * 1000;
  state.counters["ofxdump_ms"] = ofxdump * 1000;
  state.counters["ofxdump_empty_ms"] = ofxdumpEmpty * 1000;
  // Taking off the empty run removes the cost of starting a process, which our reader does not
  // have. With 30 ms for ours, 40 for ofxdump and 10 for the empty file the ratio is 1.0. The
  // lower bound keeps the divisor positive if noise makes the empty run the slower one.
  state.counters["ratio"] = Median(ours) / std::max(1e-9, ofxdump - ofxdumpEmpty);
  state.counters["read_peak_MB"] = figures.peakMB;
  // What the lines made hold: the memory that grows with the statement.
  state.counters["lines_MB"] = figures.lines * double(sizeof(CStatementLine)) / (1 << 20);
  state.counters["peak_MB"] = PeakMegabytes();
  CloseOpenDocument();
}
BENCHMARK(BM_OFXBesideOfxdump)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Reads the file of the form (0 QIF, 1 OFX SGML, 2 OFX XML) over a document with the rules.
void TimeReads(benchmark::State& state, int form, int32_t rules) {
  OpenDocument(rules);
  const std::string text =
      form == 0 ? QIFStatement(kFileLines) : OFXStatement(kFileLines, form == 2);
  // Form and rule count are both in the name, so each combination reads its own file.
  const std::string path =
      WriteStatement("form" + std::to_string(form) + "-rules" + std::to_string(rules), text);
  std::vector<double> times;
  ReadFigures figures;
  for (auto _ : state) {
    for (int run = 0; run < kRuns; ++run) {
      figures = ReadStatement(path, form == 0, rules > 0);
      times.push_back(figures.seconds);
    }
  }
  if (!figures.ok) state.SkipWithError("the statement did not read");
  const double fileLines = double(std::count(text.begin(), text.end(), '\n'));
  state.counters["file_lines"] = fileLines;
  state.counters["statement_lines"] = figures.lines;
  state.counters["ours_ms"] = Median(times) * 1000;
  // Counts physical lines of the file, not transactions: 99,997 lines in half a second give
  // 199,994.
  state.counters["file_lines_per_s"] = fileLines / Median(times);
  state.counters["read_peak_MB"] = figures.peakMB;
  state.counters["lines_MB"] = figures.lines * double(sizeof(CStatementLine)) / (1 << 20);
  state.counters["peak_MB"] = PeakMegabytes();
  CloseOpenDocument();
}

void BM_QIF(benchmark::State& state) {
  TimeReads(state, 0, 0);
}
BENCHMARK(BM_QIF)->Unit(benchmark::kMillisecond)->Iterations(1);

// Each form with 10^3 text rules tried on every transaction.
void BM_WithTextRules(benchmark::State& state) {
  TimeReads(state, int(state.range(0)), 1000);
}
BENCHMARK(BM_WithTextRules)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Committing a statement ----

// The commit of 10^4 statement lines of every kind (per invoice pair a cash receipt taxed at
// 15 %, a reconciled payment split over two accounts, a skipped line, a receipt paying a
// customer's invoice and a payment paying a supplier's), into a document holding the
// receipt tests' book and the invoices, beside SQLite inserting the same rows (counted in the
// document after the commit) with the same indexes into a file database in one transaction
// (the aim: at most 3 times its time).
constexpr int kCommitPairs = 1667;  // six lines each

// Counts the records of a table in the open document. The commit benchmark calls it before and
// after, and takes the difference as the rows the commit added.
int32_t RecordsOf(int16_t table) {
  CSelection* all = CSelection::New(table, "");
  all->AllRecords();
  const int32_t count = all->RecordsInSelection();
  all->Dispose();
  return count;
}

// SQLite's time to insert the rows, about as wide as ours, with the indexes ours keeps.
double SqliteInsertSeconds(const std::string& path, int32_t transactions, int32_t details, int32_t payments,
                           int32_t notes) {
  std::filesystem::remove(path);
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  // With full synchronisation and a rollback journal the COMMIT waits for the disk, so the time
  // includes making the rows durable.
  bench_twin::Exec(db, "PRAGMA journal_mode=DELETE; PRAGMA synchronous=FULL");
  bench_twin::Exec(db,
                   "CREATE TABLE trans(seq INTEGER PRIMARY KEY, type TEXT, ourref TEXT, namecode TEXT, contra TEXT, "
                   "tofrom TEXT, description TEXT, transdate INTEGER, period INTEGER, gross REAL, tax REAL, "
                   "amtpaid REAL, flags INTEGER, flag TEXT, hold INTEGER);"
                   "CREATE INDEX trans_ref ON trans(ourref); CREATE INDEX trans_name ON trans(namecode);"
                   "CREATE INDEX trans_date ON trans(transdate); CREATE INDEX trans_type ON trans(type);"
                   "CREATE TABLE detail(seq INTEGER PRIMARY KEY, parent INTEGER, account TEXT, dept TEXT, "
                   "taxcode TEXT, gross REAL, tax REAL, debit REAL, credit REAL, statement INTEGER);"
                   "CREATE INDEX detail_parent ON detail(parent); CREATE INDEX detail_account ON detail(account);"
                   "CREATE TABLE payments(seq INTEGER PRIMARY KEY, payment INTEGER, invoice INTEGER, amount REAL, "
                   "date INTEGER);"
                   "CREATE INDEX payments_payment ON payments(payment); "
                   "CREATE INDEX payments_invoice ON payments(invoice);"
                   "CREATE TABLE notes(seq INTEGER PRIMARY KEY, owner INTEGER, text TEXT);"
                   "CREATE INDEX notes_owner ON notes(owner);");
  // The tables and indexes exist by now and are not timed; preparing the statements, the inserts
  // with their index upkeep and the commit are.
  const auto start = std::chrono::steady_clock::now();
  bench_twin::Exec(db, "BEGIN");
  sqlite3_stmt* trans = nullptr;
  sqlite3_stmt* detail = nullptr;
  sqlite3_stmt* payment = nullptr;
  sqlite3_stmt* note = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO trans VALUES(NULL,?,?,?,?,?,?,?,?,?,?,0,16777216,'',0)", -1, &trans, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO detail VALUES(NULL,?,?,'','G',?,?,?,0,0)", -1, &detail, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO payments VALUES(NULL,?,?,?,?)", -1, &payment, nullptr);
  sqlite3_prepare_v2(db, "INSERT INTO notes VALUES(NULL,?,?)", -1, &note, nullptr);
  for (int32_t n = 0; n < transactions; ++n) {
    const std::string ref = "SC" + std::to_string(n);
    sqlite3_bind_text(trans, 1, n % 2 ? "CR" : "CPC", -1, SQLITE_STATIC);
    // SQLite copies the text, since these strings last only for one pass of the loop. The literals
    // live for the whole program and are bound without a copy.
    sqlite3_bind_text(trans, 2, ref.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(trans, 3, n % 3 ? "" : "ACME", -1, SQLITE_STATIC);
    sqlite3_bind_text(trans, 4, "1000", -1, SQLITE_STATIC);
    const std::string payee = "Payee " + ref, memo = "Memo " + ref;
    sqlite3_bind_text(trans, 5, payee.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(trans, 6, memo.c_str(), -1, SQLITE_TRANSIENT);
    // Too large for a signed 32-bit integer, hence the 64-bit binding.
    sqlite3_bind_int64(trans, 7, 3'900'000'000LL + n);
    sqlite3_bind_int(trans, 8, 201);
    sqlite3_bind_double(trans, 9, 100.0 + n);
    sqlite3_bind_double(trans, 10, 15.0);
    sqlite3_step(trans);
    sqlite3_reset(trans);
  }
  for (int32_t n = 0; n < details; ++n) {
    // Two details to a transaction: n = 0 and 1 give parent 1, n = 2 and 3 give parent 2. This
    // matches the keys SQLite hands out from 1 in the empty table.
    sqlite3_bind_int(detail, 1, n / 2 + 1);
    sqlite3_bind_text(detail, 2, n % 2 ? "1000" : "6000", -1, SQLITE_STATIC);
    sqlite3_bind_double(detail, 3, 100.0 + n);
    // The tax within 100.00 at 15 % is 13.04, leaving the 86.96 bound as the debit below.
    sqlite3_bind_double(detail, 4, 13.04);
    sqlite3_bind_double(detail, 5, 86.96);
    sqlite3_step(detail);
    sqlite3_reset(detail);
  }
  for (int32_t n = 0; n < payments; ++n) {
    sqlite3_bind_int(payment, 1, n + 1);
    sqlite3_bind_int(payment, 2, n + 5000);
    sqlite3_bind_double(payment, 3, 100.0 + n);
    sqlite3_bind_int64(payment, 4, 3'900'000'000LL);
    sqlite3_step(payment);
    sqlite3_reset(payment);
  }
  for (int32_t n = 0; n < notes; ++n) {
    sqlite3_bind_int(note, 1, n + 1);
    sqlite3_bind_text(note, 2, "Imported transaction would have resulted in unsupported overpayment", -1,
                      SQLITE_STATIC);
    sqlite3_step(note);
    sqlite3_reset(note);
  }
  for (sqlite3_stmt* statement : {trans, detail, payment, note}) sqlite3_finalize(statement);
  bench_twin::Exec(db, "COMMIT");
  const double seconds = Seconds(start);
  sqlite3_close(db);
  std::filesystem::remove(path);
  return seconds;
}

// Builds the book and the posted invoices first, then the lines that pay them, and times only the
// commit. The rows it added set the size of the SQLite run, so that both sides store the same
// number in each table.
void BM_CommitStatement(benchmark::State& state) {
  OpenDocument(0);
  InstallPostingHooks();
  qs_test::MakeReceiptBook();
  std::vector<std::pair<uint32_t, double>> sales, bills;
  for (int n = 0; n < kCommitPairs; ++n) {
    const uint32_t sale = qs_test::AddPostedInvoice({"I" + std::to_string(n), "ACME", "1100", 100.0 + n % 50});
    qs_test::InvoiceSpec bill{"B" + std::to_string(n), "SUPP", "2100", 40.0 + n % 50};
    bill.purchase = true;
    // Each invoice is kept with its amount, as the lines made below must name the invoice they pay
    // and its sum: 100 to 149 for sales, 40 to 89 for bills.
    sales.push_back({sale, 100.0 + n % 50});
    bills.push_back({qs_test::AddPostedInvoice(bill), 40.0 + n % 50});
  }
  auto* lines = new CList;
  lines->IList();
  for (int n = 0; n < kCommitPairs; ++n)
    qs_test::AppendCommitPair(lines, std::to_string(n), n % 50, {sales[size_t(n)].first, sales[size_t(n)].second},
                              {bills[size_t(n)].first, bills[size_t(n)].second});
  const int32_t lineCount = lines->GetNumItems();
  const StatementCommitSettings settings = qs_test::CommitPairSettings();
  // Counted after the invoices are posted, so that their own records are not taken for work of the
  // commit.
  const int32_t transBefore = RecordsOf(kTransactionFile), detailsBefore = RecordsOf(kDetailFile),
                paymentsBefore = RecordsOf(kPaymentsFile), notesBefore = RecordsOf(kStickiesFile);
  ResetPeakMegabytes();
  double ours = 0;
  // Starts as a failure, so only a commit that returned 0 passes the check after the loop.
  int16_t result = -1;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    result = CommitTransactions(lines, settings);
    ours = Seconds(start);
  }
  if (result != 0) state.SkipWithError("the statement did not commit");
  const int32_t transactions = RecordsOf(kTransactionFile) - transBefore;
  const int32_t details = RecordsOf(kDetailFile) - detailsBefore;
  const int32_t payments = RecordsOf(kPaymentsFile) - paymentsBefore;
  const int32_t notes = RecordsOf(kStickiesFile) - notesBefore;
  std::vector<double> twin;
  for (int run = 0; run < 3; ++run)
    twin.push_back(SqliteInsertSeconds(Folder().Path("twin.sqlite"), transactions, details, payments, notes));
  state.counters["lines"] = lineCount;
  state.counters["transactions"] = transactions;
  state.counters["details"] = details;
  state.counters["allocations"] = payments;
  state.counters["ours_ms"] = ours * 1000;
  state.counters["sqlite_ms"] = Median(twin) * 1000;
  state.counters["ratio"] = ours / std::max(1e-9, Median(twin));
  state.counters["peak_MB"] = PeakMegabytes();
  lines->DisposeItems();
  lines->Dispose();
  CloseOpenDocument();
}
// One iteration is required: the lines and invoices are made outside the timed loop, so a second
// pass would commit the same lines into a document the first had already changed.
BENCHMARK(BM_CommitStatement)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

