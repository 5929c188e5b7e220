// The tax return's readers of transactions, lines and accounts.
#include "setup/tax/taxrecords.h"

#include <algorithm>
#include <cstring>

#include "database/fssearch.h"
#include "database/selection.h"
#include "model/ledgers/accounts.h"
#include "model/records/recordqueries.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace {

TaxReadCache* gTaxReadCache = nullptr;
TaxRecordIndex* gTaxRecordIndex = nullptr;

}  // namespace

TaxRecordIndex::TaxRecordIndex() : outer(gTaxRecordIndex) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord())
    recordNumbers.emplace(selection->SequenceNumber(), selection->RecordNumber());
  selection->Dispose();
  gTaxRecordIndex = this;
}

TaxRecordIndex::~TaxRecordIndex() { gTaxRecordIndex = outer; }

void TaxReadCache::ReadPayments(std::unordered_map<uint32_t, bool>* wanted) {
  for (const tPaymentLink& link : AllPaymentLinks()) {
    byCash[link.cash].push_back(link);
    byInvoice[link.invoice].push_back(link);
    if (wanted != nullptr && link.invoice > 0 && wanted->count(uint32_t(link.cash)))
      wanted->emplace(uint32_t(link.invoice), true);
  }
}

TaxReadCache::TaxReadCache(PaymentsOnly) : paymentsOnly(true), outer(gTaxReadCache) {
  ReadPayments(nullptr);
  CSelection* selection = CSelection::New(kPaymentsFile, "");
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord())
    paymentRecords.emplace(selection->SequenceNumber(), selection->RecordNumber());
  selection->Dispose();
  gTaxReadCache = this;
}

TaxReadCache::TaxReadCache(const std::vector<uint32_t>& wanted) : outer(gTaxReadCache) {
  std::unordered_map<uint32_t, bool> read;
  for (uint32_t seq : wanted) read.emplace(seq, true);
  ReadPayments(&read);
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  std::vector<unsigned char> image(size_t(selection->BufferSize()));
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    const uint32_t seq = selection->SequenceNumber();
    if (!read.count(seq)) continue;
    selection->LoadRecord(image.data());
    transactions.emplace(seq, image);
  }
  selection->Dispose();
  selection = CSelection::New(kDetailFile, "");
  selection->AllRecords();
  auto* line = new CDetail;
  line->IRecord(nullptr);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    selection->LoadRecord(line->ImageBuffer());
    const uint32_t parent = uint32_t(line->GetLong(CDetail::kParentSeq));
    if (!transactions.count(parent)) continue;
    lines[parent].emplace_back(line->ImageBuffer(), line->ImageBuffer() + line->ImageSize());
  }
  selection->Dispose();
  for (auto& [parent, images] : lines)
    std::stable_sort(images.begin(), images.end(), [&](const auto& a, const auto& b) {
      std::memcpy(line->ImageBuffer(), a.data(), a.size());
      const int16_t first = line->GetShort(CDetail::kSort);
      std::memcpy(line->ImageBuffer(), b.data(), b.size());
      return first < line->GetShort(CDetail::kSort);
    });
  line->Dispose();
  gTaxReadCache = this;
}

TaxReadCache::~TaxReadCache() { gTaxReadCache = outer; }

std::vector<tPaymentLink> TaxPaymentsByCash(int32_t cash) {
  if (gTaxReadCache == nullptr) return PaymentsByCash(cash);
  auto found = gTaxReadCache->byCash.find(cash);
  return found == gTaxReadCache->byCash.end() ? std::vector<tPaymentLink>{} : found->second;
}

std::vector<tPaymentLink> TaxPaymentsByInvoice(int32_t invoice) {
  if (gTaxReadCache == nullptr) return PaymentsByInvoice(invoice);
  auto found = gTaxReadCache->byInvoice.find(invoice);
  return found == gTaxReadCache->byInvoice.end() ? std::vector<tPaymentLink>{} : found->second;
}

bool TaxStampPayment(const tPaymentLink& link) {
  if (gTaxReadCache == nullptr) return RewritePaymentLink(link);
  auto known = gTaxReadCache->paymentRecords.find(link.sequence);
  if (!RewritePaymentLink(link, known == gTaxReadCache->paymentRecords.end() ? -1 : known->second))
    return false;
  for (auto* map : {&gTaxReadCache->byCash, &gTaxReadCache->byInvoice}) {
    auto found = map->find(map == &gTaxReadCache->byCash ? link.cash : link.invoice);
    if (found == map->end()) continue;
    for (tPaymentLink& held : found->second)
      if (held.sequence == link.sequence) held.gstCycle = link.gstCycle;
  }
  return true;
}

TaxTransReader::TaxTransReader()
    : selection(CSelection::New(kTransactionFile, "")), record(new CTransaction) {
  record->IRecord(selection);
}

TaxTransReader::~TaxTransReader() {
  record->Dispose();
  selection->Dispose();
}

bool TaxTransReader::Load(uint32_t seq) {
  sequence = 0;
  if (gTaxReadCache != nullptr && !gTaxReadCache->paymentsOnly) {
    auto found = gTaxReadCache->transactions.find(seq);
    if (found != gTaxReadCache->transactions.end()) {
      std::memcpy(record->ImageBuffer(), found->second.data(),
                  std::min(found->second.size(), size_t(record->ImageSize())));
      sequence = seq;
      return true;
    }
  }
  // A transaction written since the index was made is searched for.
  auto indexed = gTaxRecordIndex != nullptr ? gTaxRecordIndex->recordNumbers.find(seq)
                                            : std::unordered_map<uint32_t, int32_t>::iterator{};
  if (gTaxRecordIndex != nullptr && indexed != gTaxRecordIndex->recordNumbers.end()) {
    selection->ClearSelection();
    selection->AddToSelection(indexed->second);
    selection->FirstRecord();
    if (selection->EndSelection() || selection->SequenceNumber() != seq) return false;
    record->Read();
    sequence = seq;
    return true;
  }
  if (!selection->LoadRecordBySeqnum(int32_t(seq), nullptr, record, false)) return false;
  sequence = seq;
  return true;
}

TaxLines::TaxLines(uint32_t parent) {
  if (gTaxReadCache != nullptr && !gTaxReadCache->paymentsOnly) {
    auto found = gTaxReadCache->lines.find(parent);
    if (found == gTaxReadCache->lines.end()) return;
    for (const auto& image : found->second) {
      auto* line = new CDetail;
      line->IRecord(nullptr);
      std::memcpy(line->ImageBuffer(), image.data(), std::min(image.size(), size_t(line->ImageSize())));
      lines.push_back(line);
    }
    return;
  }
  CSelection* selection = CSelection::New(kDetailFile, "");
  selection->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(parent));
  if (!selection->Empty()) {
    selection->SortByField(1, int(CDetail::kSort), int(kAscending));
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      auto* line = new CDetail;
      line->IRecord(nullptr);
      selection->LoadRecord(line->ImageBuffer());
      lines.push_back(line);
    }
  }
  selection->Dispose();
}

TaxLines::~TaxLines() {
  for (CDetail* line : lines) line->Dispose();
}

void ForEachTransaction(const std::function<void(uint32_t sequence, CTransaction& transaction)>& visit) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  auto* t = new CTransaction;
  t->IRecord(nullptr);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    selection->LoadRecord(t->ImageBuffer());
    visit(selection->SequenceNumber(), *t);
  }
  t->Dispose();
  selection->Dispose();
}

uint16_t TaxAccountSystem(ConstStringPtr code) {
  uint16_t system = 0;
  Records().ReadAccount(code, [&](CAccount& account) { system = account.RSystem(); });
  return system;
}
