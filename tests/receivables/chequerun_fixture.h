// What the payment run preview, remittance and suspense tests share: the receipt tests' book
// under the program's windows (MiniReceiptFixture), supplier invoices posted to order, and a
// run's block whose cheques are made as the numbering step makes them: the bank's cheque
// series moved past the run's numbers, one cheque a supplier with its allocations.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "database/session.h"
#include "foundation/core/objects.h"
#include "lists/listreport.h"
#include "model/ledgers/periods.h"
#include "model/transactions/refnumbers.h"
#include "model/transactions/transactiontypes.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/batch_fixture.h"
#include "receivables/minireceipt_fixture.h"
#include "receivables/payrun/chequerun.h"
#include "receivables/payrun/chqpreview.h"
#include "receivables/payrun/remittance.h"

namespace qs_test {

inline constexpr const char* kRunBank = "1000";

// A report device that keeps what is written, for the tests to read.
class RecordingReport : public ListReportDevice {
 public:
  explicit RecordingReport(std::vector<std::string>* sink) : sink_(sink) {}
  void CompanyHeader() override { sink_->push_back("<company>"); }
  void CentredHeader(const std::string& text) override { sink_->push_back("<centred>" + text); }
  void RunningHeader(const std::string& text, int16_t) override { sink_->push_back("<header>" + text); }
  void Line(const std::string& text, int16_t, int16_t) override { sink_->push_back(text); }
  void BlankLine() override { sink_->push_back("\n"); }
  bool Error() override { return false; }
  void Cancel() override { sink_->push_back("<cancelled>"); }
  void Close(bool completed, bool) override { sink_->push_back(completed ? "<closed>" : "<failed>"); }

 private:
  std::vector<std::string>* sink_;
};

class ChequeRunFixture : public MiniReceiptFixture {
 protected:
  void SetUp() override {
    MiniReceiptFixture::SetUp();
    run.cheques = new CList;
    run.cheques->IList();
    run.period = gPeriods.CurrentPeriod();
    StdToP(kRunBank, run.bankAccount);
    run.date = CurrentDate();
    StdToP("RUN1", run.reference);
  }
  void TearDown() override {
    InstallChequeFormPrinter(nullptr);
    gChequeRunPrintHooks = {};
    gListPrintHooks = {};
    if (run.cheques) {
      run.cheques->DisposeItems();
      run.cheques->Dispose();
    }
    if (run.payments) run.payments->Dispose();
    MiniReceiptFixture::TearDown();
  }

  static void AddSupplier(const std::string& code, int16_t supplierType = 2, const std::string& currency = "") {
    AddCustomer(code, "1100", currency, 0, supplierType);
  }
  static uint32_t Invoice(const std::string& ourRef, const std::string& supplier, double gross,
                          const std::string& theirRef = "") {
    InvoiceSpec spec{ourRef, supplier, "2100", gross, 0, true};
    spec.theirRef = theirRef;
    const uint32_t sequence = AddPostedInvoice(spec);
    EXPECT_NE(sequence, 0u) << ourRef;
    return sequence;
  }

  // The series of the run's bank continues at `next`, as numbering the run leaves it.
  void SetSeries(const std::string& next) {
    StSessionTransaction change(25);
    Str255 p;
    StdToP(next, p);
    ASSERT_TRUE(NumberService::ChangeSequence(run.electronic ? kAP : kCQ, p, run.bankAccount));
  }
  std::string NextNumber() const {
    Str255 next;
    NumberService::Int_GetNextReferenceNumber(run.electronic ? kAP : kCQ, next, run.bankAccount);
    return PText(next);
  }

  CTempChqInfo* AddCheque(const std::string& number, const std::string& supplier,
                          const std::vector<tChqAllocation>& allocations) {
    auto* cheque = new CTempChqInfo;
    cheque->ITempChqInfo();
    StdToP(number, cheque->reference);
    StdToP(supplier, cheque->nameCode);
    CopyPStringLL(run.currency, cheque->currency, sizeof cheque->currency);
    double gross = 0;
    for (const tChqAllocation& one : allocations) {
      cheque->AddAllocation(one.invoice, CTempChqInfo::AmountOf(one), one.writeOff, one.discount);
      gross += CTempChqInfo::AmountOf(one);
    }
    cheque->WGross(gross);
    run.cheques->Append(cheque);
    return cheque;
  }
  // Cheques numbered from `first` (a number with a prefix or leading zeros kept), one a
  // supplier S1.., each paying a new invoice of 10 times its place; the series continues
  // after the last.
  void NumberedRun(const std::string& first, int count, const std::string& prefix = "S") {
    Str255 number;
    StdToP(first, number);
    for (int n = 1; n <= count; ++n) {
      const std::string supplier = prefix + std::to_string(n);
      AddSupplier(supplier);
      const uint32_t invoice = Invoice(prefix + "I" + std::to_string(n), supplier, 10.0 * n);
      AddCheque(PText(number), supplier, {Pays(invoice, 10.0 * n)});
      IncrRef(number, run.numberWidth, false, 1);
    }
    SetSeries(PText(number));
  }

  std::vector<std::string> Numbers() const {
    std::vector<std::string> numbers;
    for (int32_t n = 1; n <= run.cheques->GetNumItems(); ++n)
      numbers.push_back(PText(static_cast<CTempChqInfo*>(run.cheques->NthItem(n))->reference));
    return numbers;
  }
  std::vector<std::string> Suppliers() const {
    std::vector<std::string> codes;
    for (int32_t n = 1; n <= run.cheques->GetNumItems(); ++n)
      codes.push_back(PText(static_cast<CTempChqInfo*>(run.cheques->NthItem(n))->nameCode));
    return codes;
  }

  // The payments (type CPC) stored, by OurRef.
  static std::vector<std::string> PaymentReferences() {
    std::vector<std::string> references;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
      Str255 type, ref;
      if (PText(t.RType(type)).rfind("CP", 0) == 0) references.push_back(PText(t.ROurRef(ref)));
    });
    return references;
  }
  static double PayAmountOf(uint32_t sequence) {
    double amount = 0;
    Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
      if (s.SequenceNumber() == sequence) amount = t.RPayAmount();
    });
    return amount;
  }

  static CChqPreview* Preview() { return dynamic_cast<CChqPreview*>(Top()); }
  static std::string LastAlert() { return Shown().empty() ? "" : Shown().back().messageText; }
  static std::string LastAlertText() { return Shown().empty() ? "" : Shown().back().informativeText; }

  tChequeRunPB run;
};

}  // namespace qs_test
