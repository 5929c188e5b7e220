// Reading what the tax return needs of the open document: transactions by sequence number,
// their detail lines in line order, and the system type of an account.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "model/transactions/payments.h"

#include "platform/mactypes.h"

class CDetail;
class CSelection;
class CTransaction;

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
  std::unordered_map<uint32_t, uint32_t> transactions;        // where each one's bytes begin
  // Each transaction's lines: where they begin in lineOrder and how many; lineOrder holds
  // their offsets in lineBytes, a transaction's together in line order. Flat, so that a
  // report of many transactions makes two allocations for them, not two for each.
  std::unordered_map<uint32_t, std::pair<uint32_t, uint32_t>> lines;
  std::vector<uint32_t> lineOrder;
  std::unordered_map<int32_t, std::vector<tPaymentLink>> byCash, byInvoice;
  // Payments record numbers by SequenceNumber, for the stamps of a finalise.
  std::unordered_map<uint32_t, int32_t> paymentRecords;
  bool paymentsOnly = false;
  // Line objects the readers below give back, to lend again.
  std::vector<CDetail*> spareLines;

 private:
  // Sequence numbers: a bitmap up to the highest of the members when that is not much more
  // than their number, else a hash set.
  class SequenceSet {
   public:
    explicit SequenceSet(const std::unordered_map<uint32_t, bool>& members);
    // An empty set of the same form.
    SequenceSet EmptyLike() const;
    bool Has(uint32_t seq) const;
    bool Add(uint32_t seq);  // false when a member already (a bitmap holds none past its end)
    size_t Size() const { return count; }

   private:
    SequenceSet() = default;
    bool dense = false;
    size_t count = 0;
    std::vector<bool> bits;
    std::unordered_map<uint32_t, bool> sparse;
  };
  void ReadPayments(std::unordered_map<uint32_t, bool>* wanted);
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
const std::vector<tPaymentLink>& TaxPaymentLinksByCash(int32_t cash);
const std::vector<tPaymentLink>& TaxPaymentLinksByInvoice(int32_t invoice);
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
