// The payment import at size: a book of 10^5 open posted invoices of one customer, and a file
// of 10^4 receipts paying three of them each, imported through both passes (the check, then
// the import) beside the same receipts made through the creation routines directly, their
// headers written as a batch writes them ("vs_direct": the import's time over theirs; the
// aim is at most 1.5). And the scanner alone reading every field of a comma-separated file
// of 10^6 lines ("MB_per_s"; the aim is at least 100). Reported too: the peak resident
// memory of the process. The session journal is off while the book is made and on after.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include "../tests/support/tempfolder.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "banking/import/textscanner.h"
#include "banking/payimport/paymentimport.h"
#include "banking/textimport/importmap.h"
#include "database/session.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "model/ledgers/periods.h"
#include "peakmemory.h"
#include "receiptbook_bench.h"
#include "posting/receiptbook.h"

namespace {

// Prices the payment import against the same kind of receipts made directly, and measures the text
// scanner by itself. Book builds one document for the process and returns its invoices; the import
// benchmark spends them from the front, first on the text file and then on the direct entries, so
// neither side meets an invoice the other has paid. All text and entries are prepared before a
// clock starts. The scanner benchmark writes its own file and needs no document.
constexpr int32_t kOpenInvoices = 100000;
constexpr int32_t kReceipts = 10000, kPaid = 3;
constexpr int32_t kScannerLines = 1000000;
constexpr char kSeparator = 29;

qs_test::TempFolder& Folder() {
  static qs_test::TempFolder folder{"paymentimport-bench"};
  return folder;
}

// What each side needs to pay an invoice: the text file names it by ourRef, a direct entry by
// sequence, and both take the amount from gross.
struct Invoice {
  uint32_t sequence;
  std::string ourRef;
  double gross;
};

// The open document with the book, made once.
std::vector<Invoice>& Book() {
  static std::vector<Invoice> invoices;
  static bool made = false;
  if (made) return invoices;
  // Set before the work, so a failed document is not tried again: later calls return the same
  // empty list, and the import benchmark stops at its check for open invoices.
  made = true;
  if (!NewReceiptBookDocument(Folder().Path("Payments.quillstack"))) return invoices;
  const tPeriod period = gPeriods.CurrentPeriod();
  for (int32_t n = 0; n < kOpenInvoices; ++n) {
    // Whole amounts from 10 to 1006, so the casts to int in the file's text lose nothing.
    const double gross = 10 + n % 997;
    const std::string ref = "I" + std::to_string(n);
    const uint32_t sequence = qs_test::AddTransaction(ref, "DII", period, "ACME", "1100", gross,
                                                      {{"1100-", period, gross, 0}, {"4000-", period, 0, gross}});
    qs_test::ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
      Str255 p;
      StdToP("P", p);
      t.WStatus(p);
      t.WTransDate(CurrentDate());
    });
    invoices.push_back({sequence, ref, gross});
  }
  SaveOpenDocument();
  CloseOpenDocument();
  // Switched while no document is open, so the reopened one runs with the journal. The sequences
  // gathered above still find their records in the saved file.
  gGlobals.app.useSessionFile = true;
  OpenDocumentFile(Folder().Path("Payments.quillstack"));
  return invoices;
}

// The entries marked kMapColumn follow the order in which BM_PaymentImport writes its columns:
// name code, references, amounts, gross, type, contra, our reference. Changing one order means
// changing the other. The eighth entry, the date, has no column and is left to be worked out.
CMapList ImportMap() {
  CMapList map;
  map.file = kPaymentsFile;
  map.format = kFormatTabs;
  map.options = kPayByOurRef;
  const int16_t fields[][4] = {{kTransactionFile, kTransNameCode, 0, kMapColumn}, {kPaymentsFile, 4, 1, kMapColumn},
                               {kPaymentsFile, 8, 1, kMapColumn},                 {kTransactionFile, kTransGross, 0, kMapColumn},
                               {kTransactionFile, kTransType, 0, kMapColumn},     {kTransactionFile, kTransContra, 0, kMapColumn},
                               {kTransactionFile, kTransOurRef, 0, kMapColumn},   {kTransactionFile, kTransTransDate, 0, kMapWorkItOut}};
  for (const auto& f : fields) map.entries.push_back({f[0], f[1], f[2], f[3], 0, false, ""});
  return map;
}

// The caller owns the file and must close and dispose of it.
CTextFile* OpenText(const std::string& path) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  auto* file = new CTextFile;
  file->IDataFile();
  file->Specify(&spec);
  file->Open(fsRdPerm);
  return file;
}

void BM_PaymentImport(benchmark::State& state) {
  std::vector<Invoice>& book = Book();
  // Shared by both loops below and never moved back, so no invoice is used twice.
  size_t next = 0;
  double imports = 0, direct = 0;
  for (auto _ : state) {
    if (next + size_t(2 * kReceipts * kPaid) > book.size()) {
      state.SkipWithError("the book has no more open invoices");
      return;
    }
    // The file: each line pays three invoices in one column, separated by byte 29.
    std::string text;
    // The first line pays I0, I1 and I2 with 10, 11 and 12, so its gross column holds 33. The
    // separator goes in from the second invoice on, keeping references and amounts in step.
    for (int32_t r = 0; r < kReceipts; ++r) {
      std::string refs, amounts;
      double gross = 0;
      for (int32_t k = 0; k < kPaid; ++k) {
        const Invoice& invoice = book[next++];
        if (k) refs += kSeparator, amounts += kSeparator;
        refs += invoice.ourRef;
        amounts += std::to_string(int(invoice.gross));
        gross += invoice.gross;
      }
      text += "ACME\t" + refs + "\t" + amounts + "\t" + std::to_string(int(gross)) + "\tCR\t1000\tPI" +
              std::to_string(r) + "\r";
    }
    const std::string path = Folder().Path("payments.txt");
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before OpenText reads it.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    // The same receipts as batch entries.
    std::vector<CTempChqInfo*> alone;
    // Equal in number and shape but not in amounts: the first entry starts at invoice 30,000 and
    // pays 100 + 101 + 102 = 303.
    for (int32_t r = 0; r < kReceipts; ++r) {
      auto* entry = new CTempChqInfo;
      entry->ITempChqInfo();
      StdToP("PD" + std::to_string(r), entry->reference);
      StdToP("ACME", entry->nameCode);
      entry->date = CurrentDate();
      double gross = 0;
      for (int32_t k = 0; k < kPaid; ++k) {
        const Invoice& invoice = book[next++];
        entry->AddAllocation(int32_t(invoice.sequence), invoice.gross);
        gross += invoice.gross;
      }
      entry->WGross(gross);
      alone.push_back(entry);
    }

    CTextFile* file = OpenText(path);
    auto* importer = new CImportPayment;
    importer->IImportWithMap(file, nullptr, ImportMap());
    tImportControlBlock block;
    block.importAfterCheck = 1;
    const auto start = std::chrono::steady_clock::now();
    const bool imported = importer->Import(&block);
    const double tookImport = Seconds(start);
    // Read before the importer is disposed of.
    const size_t written = importer->written.size();
    importer->Dispose();
    file->Close();
    file->Dispose();

    const double tookDirect = MakeReceiptsDirectly(alone, qs_test::ReceiptConf("1000"));
    // A negative time means that the direct receipts failed.
    const bool made = tookDirect >= 0;
    for (CTempChqInfo* entry : alone) entry->Dispose();
    // The count is checked as well as the result, since an import that wrote fewer receipts would
    // look faster than it is.
    if (!imported || written != size_t(kReceipts) || !made) {
      state.SkipWithError("a receipt was refused");
      return;
    }
    imports += tookImport;
    direct += tookDirect;
    state.SetIterationTime(tookImport);
  }
  state.counters["vs_direct"] = direct > 0 ? imports / direct : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
// One iteration uses 2 x 10,000 x 3 = 60,000 of the 100,000 invoices, so a second would not find
// enough.
BENCHMARK(BM_PaymentImport)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

void BM_ScannerCommaFile(benchmark::State& state) {
  const std::string path = Folder().Path("comma.csv");
  {
    // The block closes the stream, so everything is on file before the scanner opens it. The
    // quoted text holds a comma: each line has six fields, though splitting at every comma would
    // give seven.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (int32_t n = 0; n < kScannerLines; ++n)
      out << "\"ACME" << n % 97 << "\",I" << n << "," << n % 1000 << ".25,\"Paid, with thanks\",CR,1000\r\n";
  }
  double bytes = 0, took = 0;
  for (auto _ : state) {
    CTextFile* file = OpenText(path);
    auto* scanner = new CTextScanner;
    scanner->ITextScanner(file);
    scanner->SetFormat(kFormatComma);
    scanner->Reset();
    size_t seen = 0;
    const auto start = std::chrono::steady_clock::now();
    while (!scanner->EndOfFile()) {
      scanner->ReadNextRecord();
      for (int16_t n = 1; n <= scanner->NumFields(); ++n) {
        Str255 field;
        scanner->GetField(n, field, false);
        // Adds up the length bytes, which gives DoNotOptimize a result that depends on every field
        // read.
        seen += field[0];
      }
    }
    const double seconds = Seconds(start);
    benchmark::DoNotOptimize(seen);
    bytes += double(scanner->FileLength());
    took += seconds;
    scanner->Dispose();
    file->Close();
    file->Dispose();
    state.SetIterationTime(seconds);
  }
  state.counters["MB_per_s"] = took > 0 ? bytes / took / 1e6 : 0;
  // The peak belongs to the process, so memory used by an import benchmark run earlier counts here
  // too.
  state.counters["peak_MB"] = PeakMegabytes();
  std::remove(path.c_str());
}
BENCHMARK(BM_ScannerCommaFile)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
