// The entries of a receipt batch or a payment run on their way from the window where they
// are typed to the routines that make transactions of them: one receipt or supplier
// payment with its allocations to invoices (CTempChqInfo, also a row of the batch list
// pane), and the confirmation block of the whole batch (tRecConfPB). Neither is stored.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/text/numformat.h"
#include "model/document/perdata.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

// One allocation of an entry: the amount applied to an invoice or credit note (negative
// for a credit note taken), and whether the invoice's rest is written off or its
// prompt-payment discount taken.
#pragma pack(push, 2)
struct tChqAllocation {
  int32_t invoice = 0;  // SequenceNumber
  int48 amount = {0, 0};
  uint8_t writeOff = 0;
  uint8_t discount = 0;
};
#pragma pack(pop)
static_assert(sizeof(tChqAllocation) == 12);

// What kind of bank details an entry carries (the payment method) and the details.
struct tReceiptDetails {
  int32_t kind = 0;
  unsigned char bank[33] = {0};         // up to 7 characters; kind 4: the card number
  unsigned char branch[33] = {0};       // up to 31; kind 4: the expiry
  unsigned char accountName[33] = {0};  // up to 31; kind 4: the card holder
  unsigned char particulars[33] = {0};  // up to 31
};

class CTempChqInfo : public CStructure {
 public:
  // Field numbers Fetch knows.
  enum : int16_t {
    kOurRefList = -2,  // OurRef of each allocated invoice, or the invoice-list text
    kReference = 0,
    kNameName = 1,
    kTheirRefList = 2,  // TheirRef of each allocated invoice, or the invoice-list text
    kGross = 3,
    kNameName2 = 4,
    kNameCode = 5,
    kDate = 6,
  };

  // Allocation count 0, method item 1, no rate, no currency, empty bank details.
  void ITempChqInfo();
  // The copy gets its own allocations.
  CObject* Copy() override;
  void Dispose() override;
  void Fetch(int16_t field, StringPtr text) override;

  // "<n invoice(s)>": the allocations whose amount is not zero.
  void GetInvoiceListString(StringPtr text) const;

  double RGross() const;
  void WGross(double amount);  // stored to the cent

  const std::vector<tChqAllocation>& Allocations() const { return *allocations; }
  std::vector<tChqAllocation>& Allocations() { return *allocations; }
  int16_t AllocationCount() const { return int16_t(allocations->size()); }
  // Appends an allocation of amount to the invoice.
  void AddAllocation(int32_t invoice, double amount, bool writeOff = false, bool discount = false);
  static double AmountOf(const tChqAllocation& allocation);

  // When set, the text stands for the list of paid invoices (fields -2 and 2).
  void SetInvoiceListText(ConstStringPtr text);
  void ClearInvoiceListText() { hasInvoiceList = false; }

  unsigned char reference[12] = {0};  // OurRef of the transaction to be made; a cheque number
  int48 gross = {0, 0};
  // -1 for a new receipt; otherwise the record number in the Payments table of the
  // overpayment record whose money the entry allocates (no transaction is made).
  int32_t overpaymentSlot = -1;
  unsigned char nameCode[12] = {0};
  tDate date = 0;
  int16_t receiptMethodItem = 1;
  unsigned char currency[4] = {0};  // empty: the home currency
  double exchangeRate = 0;          // 0: none given
  tReceiptDetails details;

 private:
  // The references of the allocated invoices (field: OurRef or TheirRef), ", " between
  // them, cut on a whole character at 255 bytes.
  void JoinedReferences(int16_t field, StringPtr text) const;

  std::vector<tChqAllocation>* allocations = nullptr;  // owned
  bool hasInvoiceList = false;
  unsigned char invoiceList[256] = {0};
};

// The confirmation block of a batch: where its receipts go and what its transactions
// carry.
struct tRecConfPB {
  unsigned char bankAccount[8] = {0};  // Contra of each new receipt; the bank line's account
  tPeriod period = 0;                  // of every transaction and line made
  tDate date = 0;                      // the batch's last entry, for the default period
  unsigned char analysis[10] = {0};
  uint8_t hasWriteOffs = 0;
  uint8_t hasDiscounts = 0;
  unsigned char writeOffAccount[14] = {0};  // account-department codes
  unsigned char discountAccount[14] = {0};
  uint16_t receiptCount = 0;  // entries whose overpaymentSlot is -1
  unsigned char currency[4] = {0};
  double exchangeRate = 0;  // 0: the period's rate
};
