// Reading what the tax return needs of the open document: transactions by sequence number,
// their detail lines in line order, and the system type of an account.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/transactions/payments.h"

#include "platform/mactypes.h"

class CDetail;
class CSelection;
class CTransaction;

// Values by sequence number (or another record's number kept in a field): a vector indexed
// by the number while the numbers are dense enough for it to be the smaller, else a hash map;
// a number outside the vector (negative, or past its end) goes to the map. Flat, so that a
// report of many transactions makes a few allocations for them, not one or two each.
template <class T>
class SequenceMap {
 public:
  // Sized for numbers up to most, about count of them; forgets what it held.
  void Prepare(int64_t most, size_t count) {
    clear();
    dense = most >= 0 && uint64_t(most) <= uint64_t(count) * 64 + (1u << 20);
    if (dense) slots.resize(size_t(most) + 1);
    else sparse.reserve(count);
  }
  const T* Find(int64_t key) const {
    if (dense && key >= 0 && uint64_t(key) < slots.size())
      return slots[size_t(key)].used ? &slots[size_t(key)].value : nullptr;
    if (sparse.empty()) return nullptr;
    auto found = sparse.find(key);
    return found == sparse.end() ? nullptr : &found->second;
  }
  T* Find(int64_t key) { return const_cast<T*>(std::as_const(*this).Find(key)); }
  bool Has(int64_t key) const { return Find(key) != nullptr; }
  // The key's value, a new T when it had none; made says which.
  T& Emplace(int64_t key, bool* made = nullptr) {
    if (dense && key >= 0 && uint64_t(key) < slots.size()) {
      Slot& slot = slots[size_t(key)];
      if (made != nullptr) *made = !slot.used;
      if (!slot.used) ++count;
      slot.used = true;
      return slot.value;
    }
    auto [at, added] = sparse.try_emplace(key);
    if (made != nullptr) *made = added;
    if (added) ++count;
    return at->second;
  }
  // Calls f with each value held.
  template <class F>
  void ForEach(F f) {
    for (Slot& slot : slots)
      if (slot.used) f(slot.value);
    for (auto& entry : sparse) f(entry.second);
  }
  size_t size() const { return count; }
  void clear() {
    slots.clear();
    sparse.clear();
    count = 0;
  }

 private:
  struct Slot {
    T value{};
    bool used = false;
  };
  bool dense = false;
  size_t count = 0;
  std::vector<Slot> slots;
  std::unordered_map<int64_t, T> sparse;
};

// Payments links held by one of their numbers (CashTrans or InvoiceID): all in one vector,
// each number's together in table order.
class PaymentLinksBy {
 public:
  void Build(const std::vector<tPaymentLink>& all, int32_t tPaymentLink::*key);
  std::span<const tPaymentLink> Of(int32_t number) const;
  std::span<tPaymentLink> Of(int32_t number);

 private:
  std::vector<tPaymentLink> links;
  SequenceMap<std::pair<uint32_t, uint32_t>> ranges;  // first link, and how many
};

// While one exists, the readers below answer from memory: the transactions given, the
// invoices their payments settle, their lines and every Payments record, each read once in a
// walk of its table. A report run reads nothing else and writes nothing. A cache not made
// `whole` keeps only the fields the report's passes read of a transaction and a line it does
// not list (the other fields read as empty), decoded alone from the stored records.
class TaxReadCache {
 public:
  explicit TaxReadCache(const std::vector<uint32_t>& transactions, bool whole = true);
  // Only the Payments records, for a finalise that reads transactions with locks.
  struct PaymentsOnly {};
  explicit TaxReadCache(PaymentsOnly);
  ~TaxReadCache();
  TaxReadCache(const TaxReadCache&) = delete;
  TaxReadCache& operator=(const TaxReadCache&) = delete;

  // The kept bytes of a record: pieces {offset in the image, length} one after another.
  struct Layout {
    std::vector<std::pair<uint32_t, uint32_t>> pieces;
    uint32_t length = 0;  // of the kept bytes
    // Scatters kept bytes into an image whose other bytes are left as they are.
    void Scatter(const unsigned char* kept, unsigned char* image) const;
  };
  Layout transLayout, lineLayout;
  std::vector<unsigned char> transBytes, lineBytes;
  SequenceMap<uint32_t> transactions;  // where each one's bytes begin
  // Each transaction's lines: where they begin in lineOrder and how many; lineOrder holds
  // their offsets in lineBytes, a transaction's together in line order.
  SequenceMap<std::pair<uint32_t, uint32_t>> lines;
  std::vector<uint32_t> lineOrder;
  PaymentLinksBy byCash, byInvoice;
  // Payments record numbers by SequenceNumber, for the stamps of a finalise.
  std::unordered_map<uint32_t, int32_t> paymentRecords;
  bool paymentsOnly = false;
  // Line objects the readers below give back, to lend again.
  std::vector<CDetail*> spareLines;

 private:
  // The chosen transactions: a set of sequence numbers.
  using SequenceSet = SequenceMap<bool>;
  // Every Payments record; answers them, in table order.
  std::vector<tPaymentLink> ReadPayments();
  void ReadWhole(const SequenceSet& wanted);
  bool ReadFields(const SequenceSet& wanted);
  TaxReadCache* outer;
};

// While one exists, transactions are found by their record numbers, taken in one walk of the
// table, instead of a search of the table each (the finalise reads and writes thousands).
class TaxRecordIndex {
 public:
  TaxRecordIndex();
  ~TaxRecordIndex();
  TaxRecordIndex(const TaxRecordIndex&) = delete;
  TaxRecordIndex& operator=(const TaxRecordIndex&) = delete;

  std::unordered_map<uint32_t, int32_t> recordNumbers;

 private:
  TaxRecordIndex* outer;
};

// The Payments records with that CashTrans, or InvoiceID, from the cache when one is up.
std::vector<tPaymentLink> TaxPaymentsByCash(int32_t cash);
std::vector<tPaymentLink> TaxPaymentsByInvoice(int32_t invoice);
// The same without a copy, for a reader that changes no Payments record while it holds them:
// valid until the cache ends, or without one until the next call.
std::span<const tPaymentLink> TaxPaymentLinksByCash(int32_t cash);
std::span<const tPaymentLink> TaxPaymentLinksByInvoice(int32_t invoice);
// Rewrites the record with the link's GSTCycle, and the cache's copies with it; false when
// there is no such record.
bool TaxStampPayment(const tPaymentLink& link);

// A transaction read by its sequence number, through its own selection.
class TaxTransReader {
 public:
  TaxTransReader();
  ~TaxTransReader();
  TaxTransReader(const TaxTransReader&) = delete;
  TaxTransReader& operator=(const TaxTransReader&) = delete;
  // False when there is none.
  bool Load(uint32_t sequence);
  CTransaction* operator->() const { return record; }
  CTransaction* Get() const { return record; }
  CSelection* Selection() const { return selection; }
  uint32_t Sequence() const { return sequence; }

 private:
  CSelection* selection;
  CTransaction* record;
  uint32_t sequence = 0;
  bool othersCleared = false;  // the fields a partial cache keeps none of are zero in the image
};

// The detail lines of a transaction in line order, each a record detached from the table.
class TaxLines {
 public:
  explicit TaxLines(uint32_t parent);
  ~TaxLines();
  TaxLines(const TaxLines&) = delete;
  TaxLines& operator=(const TaxLines&) = delete;
  size_t size() const { return lines.size(); }
  const CDetail& operator[](size_t i) const { return *lines[i]; }

 private:
  std::vector<CDetail*> lines;
  TaxReadCache* lent = nullptr;  // whose spare objects they are
};

// Calls visit with every transaction of the document, read in table order.
void ForEachTransaction(const std::function<void(uint32_t sequence, CTransaction& transaction)>& visit);
// The same with only the listed fields read (the others empty), decoded alone from the
// stored records; false when the table cannot be read so: what was visited is then to be
// forgotten.
bool ScanTransactionFields(std::initializer_list<int16_t> fields,
                           const std::function<void(uint32_t sequence, CTransaction& transaction)>& visit);

// The System code of the account, 0 when it does not exist.
uint16_t TaxAccountSystem(ConstStringPtr code);
