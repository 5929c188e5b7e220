// The allocation the overpayment crash test makes on a real document, shared by the helper
// that is killed and the test that reopens the document: ACME's earlier overpayment pays
// its oldest open invoice in part with the rest written off, and the next in part. The
// plan is read from the document.
#pragma once

#include <string>
#include <vector>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/business/servicerecords.h"
#include "model/transactions/payments.h"
#include "model/transactions/transaction.h"
#include "receivables/minireceipt/overpayments.h"
#include "receivables/minireceipt/statementreceipts.h"
#include "schema/schema.h"

namespace qs_test {

struct OverpaymentPlan {
  int32_t slot = -1;
  double held = 0;
  struct Pay {
    uint32_t invoice = 0;
    double gross = 0, amount = 0;
    bool writeOff = false;
  };
  std::vector<Pay> pays;
};

inline OverpaymentPlan PlanOverpaymentAllocation(const std::string& name = "ACME") {
  OverpaymentPlan plan;
  Str255 code;
  StdToP(name, code);
  CSelection* names = CSelection::New(kNameFile, "plan");
  names->Search(kSearchNew, CName::kCode, kRelEqual, code);
  names->FirstRecord();
  const uint32_t nameSequence = names->RecordsInSelection() == 1 ? names->SequenceNumber() : 0;
  names->Dispose();
  CSelection* overpayments = SelectOverpayments(nameSequence);
  auto* payment = new CPayment;
  payment->IRecord(overpayments);
  if (overpayments->RecordsInSelection() > 0) {
    overpayments->FirstRecord();
    payment->Read();
    plan.slot = overpayments->RecordNumber();
    plan.held = payment->RGross();
  }
  payment->Dispose();
  overpayments->Dispose();
  CSelection* open = SelectOutstandingInvoices(code, true);
  auto* invoice = new CTransaction;
  invoice->IRecord(open);
  for (open->FirstRecord(); !open->EndSelection() && plan.pays.size() < 2; open->NextRecord()) {
    invoice->Read();
    const double rest = invoice->RGross() - invoice->RAmtPaid();
    // The first is paid but for its last sixth, written off; the second in half.
    OverpaymentPlan::Pay pay{open->SequenceNumber(), invoice->RGross(), 0, plan.pays.empty()};
    pay.amount = pay.writeOff ? rest - rest / 6 : rest / 2;
    pay.amount = double(int64_t(pay.amount * 100 + 0.5)) / 100;
    plan.pays.push_back(pay);
  }
  invoice->Dispose();
  open->Dispose();
  return plan;
}

inline OverpaymentAllocation AllocationOf(const OverpaymentPlan& plan, const std::string& name = "ACME") {
  OverpaymentAllocation allocation;
  allocation.paymentSlot = plan.slot;
  allocation.nameCode = name;
  allocation.reference = "OP1";
  allocation.date = CurrentDate();
  allocation.writeOffAccount = "6900";
  allocation.discountAccount = "6950";
  for (const OverpaymentPlan::Pay& pay : plan.pays) {
    tChqAllocation one;
    one.invoice = int32_t(pay.invoice);
    Num2Fi48(pay.amount, one.amount);
    one.writeOff = pay.writeOff;
    allocation.allocations.push_back(one);
  }
  return allocation;
}

}  // namespace qs_test
