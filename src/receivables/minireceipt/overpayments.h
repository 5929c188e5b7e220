// Earlier overpayments of a customer: the rest of a receipt that paid no invoice is held as
// a Payments record of the name (InvoiceID: the name's sequence number with bit 31 set).
// While a receipt is typed for the customer the entry window offers them: the user picks
// one in a small list (CChooseOP, form 3840) and allocates it over the open invoices in the
// mini receipt window, which makes the allocation at once (AllocateOverpayment).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/core/objects.h"
#include "lists/recordlist.h"
#include "lists/windows/filelist.h"
#include "model/transactions/transaction.h"
#include "platform/mactypes.h"
#include "posting/corrections/heldrecord.h"
#include "posting/engine/tempchqinfo.h"

class CTransaction;
class CTrnForm;

// One overpayment allocated over invoices: which Payments record gives the money, and the
// invoices it pays with their marks.
struct OverpaymentAllocation {
  int32_t paymentSlot = -1;  // the overpayment's record number in the Payments table
  std::string nameCode, reference;
  tDate date = 0;  // of the Payments records made
  std::vector<tChqAllocation> allocations;
  // Where written-off rests and discounts taken go (account-department codes).
  std::string writeOffAccount, discountAccount;
};

// Pays the invoices from the overpayment, writes off and discounts as marked, moves the
// name's ageing and shrinks (or ends) the overpayment, all in one abortable transaction of
// the session journal, dated the current date within the open periods and in the current
// period. False with the reason, the document as it was, when the routine that makes it
// refuses, the overpayment is gone, the name is in a foreign currency or the invoices take
// more than the overpayment holds.
bool AllocateOverpayment(const OverpaymentAllocation& allocation, std::string* refusal);

// The rows of the chooser: positive column fields are the Payments record's; a negative
// field -f is field f of the receipt that overpaid, read for each row ("???(purged)" as its
// reference and the overpayment's own date when it no longer exists).
class CChooseOPPane : public CRecordList {
 public:
  static constexpr int16_t kClass = 26;
  static constexpr char kPurgedReference[] = "??\?(purged)";

  void Dispose() override;
  void PrepareLine(int32_t row) override;
  void GetText(int32_t row, int16_t column, StringPtr text) override;

 private:
  std::unique_ptr<Held<CTransaction>> cash;  // the row's receipt
  bool cashFound = false;
};

// What the chooser is opened on, and what it answers.
struct tChooseOPRequest : public CObject {
  CSelection* overpayments = nullptr;  // the caller's; the window shows a copy of it
  int16_t closedBy = 0;                // out: 1 Allocate, 2 New Receipt, 3 Cancel
  int32_t chosenSlot = -1;             // out: the chosen Payments record's number
};

class CChooseOP : public CFileList {
 public:
  static constexpr int16_t kForm = 3840;
  static constexpr int16_t kColumnSet = 30000;
  static constexpr int16_t kAllocate = 1, kNewReceipt = 2, kCancel = 3, kList = 4, kPrompt = 5;

  // request: a tChooseOPRequest, kept for the window's life.
  bool IForm(int16_t formID, CObject* request, CBureaucrat* supervisor) override;
  void Setup(CObject* request) override;
  void Before(CObject* data) override;
  void After() override;
  void ValidityCheck() override;
  void ItemHit(int16_t item) override;
  void CancelForm() override;
  void Dispose() override;
  void PerformTabSearch(CSelection* sel) override;

 private:
  tChooseOPRequest* request = nullptr;
  CSelection* given = nullptr;  // owned: the overpayments as given, which searches restore
};

// The CashTrans of the overpayment with that record number in the Payments table: the
// receipt that overpaid; 0 when there is no such overpayment.
int32_t OverpaymentReceipt(int32_t slot);

// The name's overpayments, a new selection of the Payments table the caller disposes of.
CSelection* SelectOverpayments(uint32_t nameSequence);
// What the overpayments of the selection hold together.
double OverpaymentsTotal(CSelection* overpayments);

// Offers the name's earlier overpayments (the transaction entry window's hook): the user
// chooses one and allocates it over the window's invoices in the mini receipt window. True
// when one was allocated.
bool CheckForAndProcessOutstandingOverPayment(CTrnForm* form, ConstStringPtr nameCode, CXList* invoices,
                                              Handle rows);
