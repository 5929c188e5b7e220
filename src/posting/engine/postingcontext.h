// What one posting batch shares with the effects it runs for each transaction: the
// transaction being posted with its lines, the records the batch keeps by key (ledgers,
// names, products, jobs; read once for the batch, changed in memory, and each changed one
// written once at the batch's end, or with each transaction when the batch is run again
// after such a write failed), and the way a transaction is refused.
//
// A batch is one database transaction and each transaction posted in it a nested one.
// An effect may refuse at any point: the engine then aborts the transaction's nested
// database transaction, which puts back every record it wrote, and the cache puts back
// every cached record the transaction changed. Refusing before the first write is still
// the rule where it can be decided early, so that nothing needs putting back.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "model/document/perdata.h"
#include "platform/mactypes.h"

class CDetail;
class CJob;
class CLedger;
class CName;
class CProduct;
class CRecord;
class CSelection;
class CSubFile;
class CTransaction;
struct PostedPayment;

namespace posting {

// Kinds of the messages a batch reports.
enum : int16_t {
  kMessageRefused = 2,        // a transaction refused, or transactions skipped
  kMessagePLSubstituted = 3,  // the system P&L ledger stood in for a missing one
  kMessageJobMissing = 4,     // a line posted without its missing job's costing
  kMessageFailure = 5,        // the batch stopped on an exception
};

struct PostingMessage {
  std::string text;  // title, then a line feed and the message (no line feed: title only)
  int16_t kind = kMessageRefused;
};

// Thrown by an effect to refuse the transaction being posted; the engine catches it,
// aborts the transaction and reports the text with kind 2.
struct PostingRefusal {
  std::string text;
};

// Records of one table kept for the batch by their code: at most one record object per
// code, read on first use. A change is announced with Changing before the record is
// altered: the record's image as the current transaction found it is kept so that an
// aborted transaction can put it back, and the record is written when the transaction
// ends.
class RecordCache {
 public:
  // table: the table; codeField: the field searched (its index); make: a new record
  // object of the table's class, not yet bound.
  RecordCache(int16_t table, int16_t codeField, CRecord* (*make)());
  ~RecordCache();
  RecordCache(const RecordCache&) = delete;
  RecordCache& operator=(const RecordCache&) = delete;

  // The record with this code; null when none has it or several do.
  CRecord* Find(ConstStringPtr code);
  // How many records have this code (0, 1 or more).
  int32_t Count(ConstStringPtr code);
  // Before a cached record is altered.
  void Changing(CRecord* record);

  // The engine's part: a transaction begins, writes what it changed, is kept, or is put
  // back.
  void BeginTransaction();
  void CommitTransaction();
  void AbortTransaction();
  // Writes the records the current transaction changed (each one combined write).
  void WriteChanged();
  // Writes every changed record still unwritten and empties the cache.
  void Flush();
  // Forgets everything unwritten (a batch abandoned by an exception).
  void Discard();

 private:
  struct Entry;
  Entry* Lookup(ConstStringPtr code);
  int32_t CountInIndex(ConstStringPtr code);
  int16_t table;
  int16_t codeField;
  CRecord* (*make)();
  CSelection* selection = nullptr;
  std::map<std::string, std::unique_ptr<Entry>> entries;  // in code order, the order they are written in
  std::unordered_map<std::string_view, Entry*> byCode;      // the same, found by hash over entries' keys
  std::unordered_map<const CRecord*, Entry*> byRecord;
  std::vector<Entry*> touched;  // changed by the current transaction, before-images kept
};

// The context of one batch.
class PostingContext {
 public:
  PostingContext();
  ~PostingContext();
  PostingContext(const PostingContext&) = delete;
  PostingContext& operator=(const PostingContext&) = delete;

  // Cached records by code (a ledger by its Concat key). Null when there is none; a
  // ledger also when there are several.
  CLedger* Ledger(ConstStringPtr concat);
  CName* Name(ConstStringPtr code);
  CProduct* Product(ConstStringPtr code);
  CJob* Job(ConstStringPtr code);
  // How many ledgers have the Concat, names the code (0, 1 or more).
  int32_t LedgerCount(ConstStringPtr concat);
  int32_t NameCount(ConstStringPtr code);
  // Call before altering a record these answered.
  void Changing(CRecord* record);

  // Replaces the batch's message (a later one wins).
  void Report(int16_t kind, std::string text);
  const PostingMessage& Message() const { return message; }
  bool HasMessage() const { return !message.text.empty(); }

  // The transaction being posted and its detail lines (CDetail, positions from 1), read
  // and with the system lines rebuilt.
  CTransaction* trans = nullptr;
  CSubFile* lines = nullptr;
  int32_t LineCount() const;
  CDetail* Line(int32_t index) const;  // from 1

  // What the checks found, for the effects.
  std::string fullType;       // the Type as it was before posting completed it
  double receivables = 0;     // Debit - Credit of the lines on AR ledgers
  double payables = 0;        // Credit - Debit of the lines on AP ledgers
  bool hasStockLines = false;
  int32_t paymentsSeq = -1;   // the caller's: above 0, allocations reversed from it
  // The transaction's Payments records as the caller that wrote them gave them; null: read.
  const std::vector<PostedPayment>* givenPayments = nullptr;
  // The transaction's rate as posting leaves it (a zero rate is replaced by the
  // currency's rate for the period before anything is written).
  double exchangeRate = 0;
  tPeriod currentPeriod = 0;

  // The engine's part. The changed records are written when the batch ends (Flush). When
  // writeEachTransaction, a transaction's changed records are written inside its own
  // database transaction too (WriteChanged), so that a write that fails refuses only it.
  bool writeEachTransaction = false;
  void BeginTransaction();
  void WriteChanged();
  void CommitTransaction();
  void AbortTransaction();
  void Flush();
  void Discard();

 private:
  RecordCache ledgers;
  RecordCache names;
  RecordCache products;
  RecordCache jobs;
  PostingMessage message;
};

// The effects of one transaction, run in the engine's order: for each line, last to
// first, its ledger, then PostStockEffects and PostJobEffects; then the P&L roll-forward;
// then PostNameEffects. The Check functions run before anything is written and answer a
// refusal text (empty: none). The Post functions may throw PostingRefusal.
std::string CheckStockEffects(PostingContext& ctx);
std::string CheckJobEffects(PostingContext& ctx);
std::string CheckNameEffects(PostingContext& ctx);
void PostStockEffects(PostingContext& ctx, CDetail& line);
void PostJobEffects(PostingContext& ctx, CDetail& line);
void PostNameEffects(PostingContext& ctx);
// Whether the name code is a head office's (it ends in '.'): its receipts and payments move
// the balances of the branches their Payments records pay.
bool IsHeadOfficeCode(ConstStringPtr code);

}  // namespace posting
