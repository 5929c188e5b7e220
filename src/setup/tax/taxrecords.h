// Reading what the tax return needs of the open document: transactions by sequence number,
// their detail lines in line order, and the system type of an account.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "model/transactions/payments.h"

#include "platform/mactypes.h"

class CDetail;
class CSelection;
class CTransaction;

// While one exists, the readers below answer from memory: the transactions given, the
// invoices their payments settle, their lines and every Payments record, each read once in a
// walk of its table. A report run reads nothing else and writes nothing.
class TaxReadCache {
 public:
  explicit TaxReadCache(const std::vector<uint32_t>& transactions);
  // Only the Payments records, for a finalise that reads transactions with locks.
  struct PaymentsOnly {};
  explicit TaxReadCache(PaymentsOnly);
  ~TaxReadCache();
  TaxReadCache(const TaxReadCache&) = delete;
  TaxReadCache& operator=(const TaxReadCache&) = delete;

  std::unordered_map<uint32_t, std::vector<unsigned char>> transactions;
  std::unordered_map<uint32_t, std::vector<std::vector<unsigned char>>> lines;  // in line order
  std::unordered_map<int32_t, std::vector<tPaymentLink>> byCash, byInvoice;
  // Payments record numbers by SequenceNumber, for the stamps of a finalise.
  std::unordered_map<uint32_t, int32_t> paymentRecords;
  bool paymentsOnly = false;

 private:
  void ReadPayments(std::unordered_map<uint32_t, bool>* wanted);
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
};

// Calls visit with every transaction of the document, read in table order.
void ForEachTransaction(const std::function<void(uint32_t sequence, CTransaction& transaction)>& visit);

// The System code of the account, 0 when it does not exist.
uint16_t TaxAccountSystem(ConstStringPtr code);
