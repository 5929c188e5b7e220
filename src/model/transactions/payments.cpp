// The Payments table read through the indexes of InvoiceID and CashTrans.
#include "model/transactions/payments.h"

#include <algorithm>
#include <cstdint>
#include <initializer_list>

#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/filesys.h"
#include "database/tablefile.h"
#include "model/business/servicerecords.h"
#include "schema/schema.h"

namespace {

// A negative field stands for no search at all: the whole table is selected and value is ignored,
// which is how AllPaymentLinks falls back. Either way PaymentsIn reads the records and puts them
// in order, and the selection stays owned here.
std::vector<tPaymentLink> PaymentsWhere(int16_t field, int32_t value) {
  if (gIFS == nullptr) return {};
  CSelection* selection = CSelection::New(kPaymentsFile, "");
  if (field >= 0)
    selection->Search(kSearchNew, field, kRelEqual, value);
  else
    selection->AllRecords();
  std::vector<tPaymentLink> links = PaymentsIn(selection);
  selection->Dispose();
  return links;
}

}  // namespace

namespace {

// Every record's link fields alone (only the records of the set, when given), from one pass
// over the table's own blocks; false, with nothing kept, when the table cannot be read so or
// a record is unreadable.
bool ScanPaymentLinks(std::vector<tPaymentLink>& links, CSelection* selection, const CSet* only) {
  // A selection of another kind gives null here, so walk.file stays null and the scan answers
  // false, leaving the caller to its slower route.
  auto* files = dynamic_cast<CFilesystemSelection*>(selection);
  auto& record = *new CPayment;
  record.IRecord(nullptr);
  struct Walk {
    CLFile* file;
    CPayment* record;
    std::vector<tPaymentLink>* links;
    bool unreadable;
  } walk{files != nullptr ? files->TableFile() : nullptr, &record, &links, false};
  auto each = [](uint32_t, OSErr error, void* reference) {
    auto* w = static_cast<Walk*>(reference);
    // The assignment marks the walk as failed and the negation returns false in one step; the flag
    // is tested again after the pass.
    if (error != noErr) return !(w->unreadable = true);
    const CPayment& r = *w->record;
    // The values follow the member order of tPaymentLink. Invoice and cash have the same type, so
    // swapping them would still compile.
    w->links->push_back({w->file->VisitedSequenceNumber(), r.RInvoice(), r.RCash(), r.RDate(), r.RGSTCycle(),
                         r.RGross()});
    return true;
  };
  // These must cover each field the callback takes from the record; RGross goes with kAmount.
  static constexpr int16_t kLinkFields[] = {CPayment::kInvoiceID, CPayment::kCashTrans, CPayment::kDate,
                                            CPayment::kGSTCycle, CPayment::kAmount};
  const bool read = walk.file != nullptr &&
                    walk.file->ReadFieldsOfAll(kLinkFields, int(std::size(kLinkFields)), only,
                                               record.ImageBuffer(), each, &walk) &&
                    !walk.unreadable;
  record.Dispose();
  if (!read) links.clear();
  return read;
}

bool BySequence(const tPaymentLink& a, const tPaymentLink& b) { return a.sequence < b.sequence; }

}  // namespace

std::vector<tPaymentLink> AllPaymentLinks() {
  std::vector<tPaymentLink> links;
  if (gIFS == nullptr) return links;
  CSelection* selection = CSelection::New(kPaymentsFile, "");
  const bool read = ScanPaymentLinks(links, selection, nullptr);
  selection->Dispose();
  // The scan gives up on one unreadable record, while this route skips that record and still
  // returns the others.
  if (!read) return PaymentsWhere(-1, 0);
  std::sort(links.begin(), links.end(), BySequence);
  return links;
}

std::vector<tPaymentLink> PaymentsAt(const std::vector<int32_t>& records) {
  std::vector<tPaymentLink> links;
  if (gIFS == nullptr || records.empty()) return links;
  CSelection* selection = CSelection::New(kPaymentsFile, "");
  auto* only = new CSet;
  only->ISet(selection->FileExtent());
  // Numbers outside the table's extent are dropped and repeats collapse: with an extent of 100,
  // the input 7, 7, -1, 100 leaves just 7.
  for (int32_t record : records)
    if (record >= 0 && record < only->Extent()) only->Select(record);
  if (ScanPaymentLinks(links, selection, only)) {
    std::sort(links.begin(), links.end(), BySequence);
  } else {
    selection->ClearSelection();
    // Starting again at m + 1 moves past the member just taken; a negative answer ends the walk.
    for (int32_t m = only->NextMember(0); m >= 0; m = only->NextMember(m + 1)) selection->AddToSelection(m);
    links = PaymentsIn(selection);
  }
  only->Dispose();
  selection->Dispose();
  return links;
}

namespace {

// The link's sequence is left out, since a record's number comes from the table and not from the
// caller.
void Fill(CPayment& record, const tPaymentLink& link) {
  record.WInvoice(link.invoice);
  record.WCash(link.cash);
  record.WDate(link.date);
  record.WGSTCycle(link.gstCycle);
  record.WGross(link.amount);
}

}  // namespace

PaymentsCursor::PaymentsCursor() : selection(CSelection::New(kPaymentsFile, "")), record(new CPayment) {
  record->IRecord(selection);
}

// The record goes first because it was initialised on the selection.
PaymentsCursor::~PaymentsCursor() {
  record->Dispose();
  selection->Dispose();
}

// The temporary writer lives to the end of the full expression, so the number is read before its
// cursor is disposed.
uint32_t AddPaymentLink(const tPaymentLink& link) { return CPaymentLinkWriter().Add(link); }

bool RewritePaymentLink(const tPaymentLink& link) { return RewritePaymentLink(link, -1); }

bool RewritePaymentLink(const tPaymentLink& link, int32_t recordNumber) {
  // The search below takes a signed 32-bit value, so 2147483648 would turn negative in the cast.
  if (link.sequence == 0 || link.sequence > uint32_t(INT32_MAX)) return false;
  PaymentsCursor cursor;
  cursor.selection->ClearSelection();
  if (recordNumber >= 0) {
    cursor.selection->AddToSelection(recordNumber);
    cursor.selection->FirstRecord();
    // The record number may now belong to another record. Emptying the selection on a mismatch is
    // what sends control to the search below.
    if (cursor.selection->EndSelection() || cursor.selection->SequenceNumber() != link.sequence)
      cursor.selection->ClearSelection();
  }
  if (cursor.selection->RecordsInSelection() == 0) {
    constexpr int16_t kSequenceField = 1;
    cursor.selection->Search(kSearchNew, kSequenceField, kRelEqual, int32_t(link.sequence));
  }
  if (cursor.selection->RecordsInSelection() != 1) return false;
  cursor.selection->FirstRecord();
  cursor.record->ReadWithLock();
  // Fill replaces five fields only, so writing after a failed read would store whatever else the
  // record object held.
  if (cursor.record->ReadError() != 0) {
    cursor.record->Unlock();
    return false;
  }
  Fill(*cursor.record, link);
  cursor.record->Write();
  return true;
}

void AddSettledPair(tPaymentLink first, tPaymentLink second) { CPaymentLinkWriter().AddPair(first, second); }

void CPaymentLinkWriter::Write(const tPaymentLink& link) {
  cursor.record->New();
  Fill(*cursor.record, link);
  cursor.record->Write();
}

uint32_t CPaymentLinkWriter::Add(const tPaymentLink& link) {
  Write(link);
  // The selection stands on the record just written, so its number has to be taken before the next
  // Write.
  return cursor.selection->SequenceNumber();
}

// The number is taken before either write. If the next is 501, both links get cash -501 while the
// records become 501 and 502; asking after the first write would give 502. The links are copies,
// so the caller's stay unchanged.
void CPaymentLinkWriter::AddPair(tPaymentLink first, tPaymentLink second) {
  first.cash = second.cash = -int32_t(cursor.selection->NextSequenceNumber());
  Write(first);
  Write(second);
}

// The answer holds only until another record is added to the table.
uint32_t NextPaymentSequence() {
  PaymentsCursor cursor;
  return cursor.selection->NextSequenceNumber();
}

// Passing the negative number of a pair settled without cash, such as -501, finds both of its
// records.
std::vector<tPaymentLink> PaymentsByCash(int32_t cashTrans) {
  return PaymentsWhere(CPayment::kCashTrans, cashTrans);
}

std::vector<tPaymentLink> PaymentsByInvoice(int32_t invoiceID) {
  return PaymentsWhere(CPayment::kInvoiceID, invoiceID);
}

// The caller keeps ownership of the selection, which is left at its end; an empty one gives an
// empty list.
std::vector<tPaymentLink> PaymentsIn(CSelection* selection) {
  std::vector<tPaymentLink> links;
  auto& record = *new CPayment;
  record.IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record.Read();
    // A record that cannot be read settles nothing: its zeros must not pass for a link.
    if (record.ReadError() != 0) continue;
    tPaymentLink link;
    link.sequence = selection->SequenceNumber();
    link.invoice = record.RInvoice();
    link.cash = record.RCash();
    link.date = record.RDate();
    link.gstCycle = record.RGSTCycle();
    link.amount = record.RGross();
    links.push_back(link);
  }
  record.Dispose();
  // Sequence numbers grow as records are written; the index orders only by its own field.
  std::sort(links.begin(), links.end(), BySequence);
  return links;
}
