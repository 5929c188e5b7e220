// A payment run's payments at size: a book of open posted supplier invoices, and runs of
// 10^3 cheques of two invoices each created and posted as the run's preview creates them
// (one abortable transaction, the payment's header and the creation routine per cheque),
// beside the same payments made through the creation routines directly ("vs_direct": the
// run's time over theirs; the aim is at most 1.5). Reported too: the peak resident memory.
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
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/chqpreview.h"

namespace {

// Compares a cheque run's creation of payments with the same work done through the routines
// directly. PayBook builds the document once and keeps the list of open invoices; ChequeOf takes
// invoices off its front to fill cheques for either side. Each iteration builds both sets of
// cheques untimed, then times the run and the direct loop in turn. Invoices are used up as it
// goes, so the book's size and the number of iterations depend on each other.
constexpr int32_t kPaymentsPerRun = 1000, kInvoicesPerPayment = 2, kRuns = 2;
// An iteration takes 2 x 1000 x 2 = 4,000 invoices, half for each side, so two iterations need
// 8,000.
constexpr int32_t kOpenInvoices = 2 * kRuns * kPaymentsPerRun * kInvoicesPerPayment;

qs_test::TempFolder& PayFolder() {
  static qs_test::TempFolder folder{"paymentpost-bench"};
  return folder;
}

// Writes a purchase invoice already marked posted: its ledgers are not what is measured.
uint32_t WritePostedPurchase(int32_t n) {
  const tPeriod period = gPeriods.CurrentPeriod();
  const double gross = 10 + n % 997;
  const uint32_t sequence = qs_test::AddTransaction("P" + std::to_string(n), "CII", period, "SUPP", "2100", gross,
                                                    {{"2100-", period, 0, gross}, {"6000-", period, gross, 0}});
  qs_test::ChangeRecord<CTransaction>(kTransactionFile, sequence, [&](CTransaction& t) {
    Str255 p;
    StdToP("P", p);
    t.WStatus(p);
  });
  return sequence;
}

// The sequences of the invoices and the position of the first one not yet taken. The position
// lives with the list, so it carries on across calls of the benchmark.
struct OpenPurchases {
  std::vector<uint32_t> invoices;
  size_t next = 0;
};

OpenPurchases& PayBook() {
  static OpenPurchases book;
  static bool made = false;
  if (made) return book;
  // Set first, so a document that could not be created is not tried again; the empty list then
  // stops the benchmark at its check.
  made = true;
  ischema(gSchema8);
  InstallSessionHooks();
  InstallPostingHooks();
  gGlobals.app.useSessionFile = false;
  if (CreateDocumentFile(PayFolder().Path("Payments.quillstack")) != noErr) return book;
  gPeriods.Data()->OpenCount = 15;
  CSession::WriteGlobals(kPeriodsArea);
  qs_test::MakeReceiptBook();
  for (int32_t n = 0; n < kOpenInvoices; ++n) book.invoices.push_back(WritePostedPurchase(n));
  SaveOpenDocument();
  CloseOpenDocument();
  // Changed between closing and reopening, so the invoices are written without the session file
  // and the runs are measured with it.
  gGlobals.app.useSessionFile = true;
  OpenDocumentFile(PayFolder().Path("Payments.quillstack"));
  return book;
}

double PaySeconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Builds a cheque for the next two invoices; the first takes 10 + 11 = 21. The caller must have
// checked that enough invoices are left, and owns the result.
CTempChqInfo* ChequeOf(OpenPurchases& book, const std::string& number) {
  auto* cheque = new CTempChqInfo;
  cheque->ITempChqInfo();
  Str255 text;
  StdToP(number, text);
  CopyPStringLL(text, cheque->reference, sizeof cheque->reference);
  StdToP("SUPP", text);
  CopyPStringLL(text, cheque->nameCode, sizeof cheque->nameCode);
  cheque->date = CurrentDate();
  double gross = 0;
  for (int32_t k = 0; k < kInvoicesPerPayment; ++k) {
    const uint32_t invoice = book.invoices[book.next++];
    // The amount comes from the stored record and goes into both the allocation and the total, so
    // the cheque's gross equals the sum of its allocations.
    qs_test::ReadRecord<CTransaction>(kTransactionFile, invoice, [&](CTransaction& t) {
      cheque->AddAllocation(int32_t(invoice), t.RGross());
      gross += t.RGross();
    });
  }
  cheque->WGross(gross);
  return cheque;
}

void BM_PaymentRunPost(benchmark::State& state) {
  OpenPurchases& book = PayBook();
  double runs = 0, direct = 0;
  int32_t n = 0;
  for (auto _ : state) {
    if (book.next + size_t(2 * kPaymentsPerRun * kInvoicesPerPayment) > book.invoices.size()) {
      state.SkipWithError("the book has no more open invoices");
      return;
    }
    tChequeRunPB run;
    run.cheques = new CList;
    run.cheques->IList();
    StdToP("1000", run.bankAccount);
    run.period = gPeriods.CurrentPeriod();
    run.date = CurrentDate();
    // The counter runs on through both lists and all iterations, so no number repeats: the first
    // run has 100001 to 101000, the direct payments 101001 to 102000.
    for (int32_t c = 0; c < kPaymentsPerRun; ++c) run.cheques->Append(ChequeOf(book, std::to_string(100000 + ++n)));
    std::vector<CTempChqInfo*> alone;
    for (int32_t c = 0; c < kPaymentsPerRun; ++c) alone.push_back(ChequeOf(book, std::to_string(100000 + ++n)));
    const tRecConfPB conf = qs_test::ReceiptConf("1000");

    auto start = std::chrono::steady_clock::now();
    ChequeRunRefusal refusal;
    const bool created = CreateChequeRunPayments(run, &refusal);
    const double tookRun = PaySeconds(start);
    start = std::chrono::steady_clock::now();
    bool made = true;
    {
      // The block ends the transaction before the clock is read, so finishing it counts in the
      // direct time.
      StSessionTransaction operation(11);
      for (CTempChqInfo* cheque : alone) {
        const uint32_t cash =
            qs_test::AddCashHeader(qs_test::PText(cheque->reference), "SUPP", cheque->RGross(), false);
        // After a refusal the remaining cheques get no details, and the iteration ends in an error
        // below.
        made = made && CreateInvoicePaymentDetails(int32_t(cash), *cheque, conf, false, nullptr);
      }
    }
    const double tookDirect = PaySeconds(start);
    // The cheques go before the list that holds them, and both sets are freed before the result is
    // checked, so a refusal frees them too.
    run.cheques->DisposeItems();
    run.cheques->Dispose();
    for (CTempChqInfo* cheque : alone) cheque->Dispose();
    if (!created || !made) {
      state.SkipWithError(("a payment was refused: " + refusal.reason).c_str());
      return;
    }
    runs += tookRun;
    direct += tookDirect;
    state.SetIterationTime(tookRun);
  }
  state.counters["vs_direct"] = direct > 0 ? runs / direct : 0;
  state.counters["peak_MB"] = PeakMegabytes();
}
BENCHMARK(BM_PaymentRunPost)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(kRuns);

}  // namespace
