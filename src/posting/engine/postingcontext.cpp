// The batch's record cache. Each cached record sits on a selection of its one record, so
// that the batch-end write needs no search; a code is looked up through its field's index.
#include "posting/engine/postingcontext.h"

#include <cstring>
#include <string_view>
#include <utility>

#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/business/jobs.h"
#include "model/ledgers/ledger.h"
#include "model/business/names.h"
#include "model/business/product.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"

namespace posting {

// Keeps the records a batch works on in memory and holds back their changes until a transaction or
// the batch ends. A lookup fills an entry, which entries owns while byCode, byRecord and touched
// only point to it. A change must be announced before the record is altered, since that call takes
// the image an abort restores and marks the record for writing. PostingContext holds one cache per
// table and passes each engine step to all four in the same order.
struct RecordCache::Entry {
  CSelection* selection = nullptr;  // of the one record
  CRecord* record = nullptr;        // null: no record (or several) has the code
  int32_t matches = 0;              // records with the code: 0, 1 or more
  std::vector<unsigned char> before;  // the image as the current transaction found it
  bool changedInTransaction = false;
  bool changed = false;  // to be written
  bool changedBefore = false;  // changed by an earlier transaction of the batch

  // The record is bound to the selection, so it goes first.
  ~Entry() {
    if (record) record->Dispose();
    if (selection) selection->Dispose();
  }
};

RecordCache::RecordCache(int16_t table, int16_t codeField, CRecord* (*make)())
    : table(table), codeField(codeField), make(make) {}

// The views in byCode look into key strings that entries owns, so the indexes are emptied before
// their owner.
RecordCache::~RecordCache() {
  byRecord.clear();
  byCode.clear();
  entries.clear();
  if (selection) selection->Dispose();
}

// Asking for a count also reads a sole record. With two matches this gives 2 while Find gives
// null, so a caller can tell an ambiguous code from a missing one.
int32_t RecordCache::Count(ConstStringPtr code) { return Lookup(code)->matches; }

int32_t RecordCache::CountInIndex(ConstStringPtr code) {
  if (code[0] == 0) return 0;
  if (!selection) selection = CSelection::New(table, "");
  if (!selection->IsIndexed(codeField)) return 0;
  return selection->Exists(selection->KeyNumber(codeField), code);
}

// Each code is counted and read once a batch. Counts are asked of ledgers and names only,
// which posting neither adds nor removes, so what the index said holds to the batch's end.
RecordCache::Entry* RecordCache::Lookup(ConstStringPtr code) {
  // Found in place: a code is copied only the first time it is met.
  const std::string_view key(reinterpret_cast<const char*>(code + 1), code[0]);
  auto found = byCode.find(key);
  if (found != byCode.end()) return found->second;
  // Misses are kept too, so a code without a record is not searched for again.
  auto entry = std::make_unique<Entry>();
  const int32_t matches = CountInIndex(code);
  entry->matches = matches;
  // A count of 1 means CountInIndex has made the shared selection and found the field indexed, so
  // both are used here unchecked.
  if (matches == 1) {
    const int16_t index = selection->KeyNumber(codeField);
    uint32_t slot = 0;
    if (selection->Lookup(index, code, 0, &slot, sizeof slot)) {
      entry->selection = CSelection::New(table, "");
      entry->selection->ClearSelection();
      entry->selection->AddToSelection(int32_t(slot));
      entry->selection->FirstRecord();
      entry->record = make();
      entry->record->IRecord(entry->selection);
      entry->record->Read();
      // A failed read leaves matches at 1, so Find can answer null although Count says 1.
      if (entry->record->ReadError() != 0) {
        entry->record->Dispose();
        entry->record = nullptr;
      }
    }
  }
  Entry* result = entry.get();
  if (result->record) byRecord.emplace(result->record, result);
  auto placed = entries.emplace(std::string(key), std::move(entry)).first;
  // The view must be of the stored key, not of the caller's buffer; map nodes stay put as others
  // are added.
  byCode.emplace(placed->first, result);
  return result;
}

CRecord* RecordCache::Find(ConstStringPtr code) {
  return Lookup(code)->record;
}

void RecordCache::Changing(CRecord* record) {
  auto found = byRecord.find(record);
  if (found == byRecord.end()) return;
  Entry* entry = found->second;
  // A second image would hold the transaction's own changes. If a balance of 100 becomes 150 and
  // then 170, before still holds 100.
  if (entry->changedInTransaction) return;
  const unsigned char* image = record->ImageBuffer();
  entry->before.assign(image, image + record->ImageSize());
  // Still true when an earlier transaction's change awaits Flush; an abort puts the flag back so
  // that change is not lost.
  entry->changedBefore = entry->changed;
  entry->changedInTransaction = true;
  entry->changed = true;
  touched.push_back(entry);
}

// Expects the last transaction to be committed or aborted: an entry still marked
// changedInTransaction would get no new image.
void RecordCache::BeginTransaction() {
  touched.clear();
}

void RecordCache::WriteChanged() {
  for (Entry* entry : touched) {
    entry->record->WriteCombined();
    // Flush then skips the record; touched and the images stay, so an abort can still follow.
    entry->changed = false;
  }
}

// Leaves changed alone, so a record not yet written still waits for Flush.
void RecordCache::CommitTransaction() {
  for (Entry* entry : touched) {
    entry->changedInTransaction = false;
    entry->before.clear();
  }
  touched.clear();
}

void RecordCache::AbortTransaction() {
  for (Entry* entry : touched) {
    // Restored in the same buffer, so pointers from Find stay valid.
    std::memcpy(entry->record->ImageBuffer(), entry->before.data(), entry->before.size());
    entry->changed = entry->changedBefore;
    entry->changedInTransaction = false;
    entry->before.clear();
  }
  touched.clear();
}

void RecordCache::Flush() {
  // Empties touched before its entries are destroyed. Pointers from Find are dead after the flush.
  CommitTransaction();
  for (auto& [code, entry] : entries)
    if (entry->changed && entry->record) entry->record->WriteCombined();
  byRecord.clear();
  byCode.clear();
  entries.clear();
}

// No image is put back, since the altered records go with their entries and a later Find reads
// afresh.
void RecordCache::Discard() {
  touched.clear();
  byRecord.clear();
  byCode.clear();
  entries.clear();
}

namespace {
CRecord* MakeLedger() { return new CLedger; }
CRecord* MakeName() { return new CName; }
CRecord* MakeProduct() { return new CProduct; }
CRecord* MakeJob() { return new CJob; }
}  // namespace

PostingContext::PostingContext()
    : ledgers(kLedgerFile, CLedger::kConcat, MakeLedger),
      names(kNameFile, CName::kCode, MakeName),
      products(kProductFile, CProduct::kCode, MakeProduct),
      jobs(kJobFile, CJob::kCode, MakeJob) {}

PostingContext::~PostingContext() = default;

CLedger* PostingContext::Ledger(ConstStringPtr concat) {
  return static_cast<CLedger*>(ledgers.Find(concat));
}
CName* PostingContext::Name(ConstStringPtr code) { return static_cast<CName*>(names.Find(code)); }
CProduct* PostingContext::Product(ConstStringPtr code) {
  return static_cast<CProduct*>(products.Find(code));
}
CJob* PostingContext::Job(ConstStringPtr code) { return static_cast<CJob*>(jobs.Find(code)); }

int32_t PostingContext::LedgerCount(ConstStringPtr concat) { return ledgers.Count(concat); }
int32_t PostingContext::NameCount(ConstStringPtr code) { return names.Count(code); }

// Records of other tables are ignored, so an abort does not restore them here.
void PostingContext::Changing(CRecord* record) {
  switch (record->FileNum()) {
    case kLedgerFile: ledgers.Changing(record); break;
    case kNameFile: names.Changing(record); break;
    case kProductFile: products.Changing(record); break;
    case kJobFile: jobs.Changing(record); break;
    default: break;
  }
}

void PostingContext::Report(int16_t kind, std::string text) {
  message.kind = kind;
  message.text = std::move(text);
}

int32_t PostingContext::LineCount() const { return lines ? lines->GetNumItems() : 0; }

CDetail* PostingContext::Line(int32_t index) const {
  return lines ? static_cast<CDetail*>(lines->NthRecord(index)) : nullptr;
}

void PostingContext::BeginTransaction() {
  for (RecordCache* cache : {&ledgers, &names, &products, &jobs}) cache->BeginTransaction();
}
void PostingContext::WriteChanged() {
  for (RecordCache* cache : {&ledgers, &names, &products, &jobs}) cache->WriteChanged();
}
void PostingContext::CommitTransaction() {
  for (RecordCache* cache : {&ledgers, &names, &products, &jobs}) cache->CommitTransaction();
}
void PostingContext::AbortTransaction() {
  for (RecordCache* cache : {&ledgers, &names, &products, &jobs}) cache->AbortTransaction();
}
void PostingContext::Flush() {
  for (RecordCache* cache : {&ledgers, &names, &products, &jobs}) {
    cache->Flush();
    // Runs after each cache: on the second call ledgers and names are flushed, products and jobs
    // not yet.
    if (gPostingCrashPoint) gPostingCrashPoint("flush");
  }
}
void PostingContext::Discard() {
  for (RecordCache* cache : {&ledgers, &names, &products, &jobs}) cache->Discard();
}

}  // namespace posting
