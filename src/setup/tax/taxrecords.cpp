// The tax return's readers of transactions, lines and accounts.
#include "setup/tax/taxrecords.h"

#include <algorithm>
#include <cstring>

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "database/selection.h"
#include "model/ledgers/accounts.h"
#include "model/records/recordqueries.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace {

// Answers the tax return's reads of transactions, detail lines and payment links, from memory
// while a cache stands and from the database otherwise. Building a TaxReadCache walks the tables,
// packs the bytes it keeps into flat buffers and puts itself in this global, where TaxTransReader,
// TaxLines and the payment functions look on each call, so callers pass no cache. TaxRecordIndex
// works the same way but holds only record numbers, which Load turns to when the cache has no
// answer. Both remember the one they replaced, so they have to end in the reverse order of their
// making.
TaxReadCache* gTaxReadCache = nullptr;
TaxRecordIndex* gTaxRecordIndex = nullptr;

}  // namespace

// One walk maps each sequence number to its record number; emplace keeps the first record met
// should a number repeat. The index enters the global only after the walk, when it is complete.
TaxRecordIndex::TaxRecordIndex() : outer(gTaxRecordIndex) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord())
    recordNumbers.emplace(selection->SequenceNumber(), selection->RecordNumber());
  selection->Dispose();
  gTaxRecordIndex = this;
}

// Were an outer index to end before an inner one, the inner one's end would put a dead pointer
// back in the global.
TaxRecordIndex::~TaxRecordIndex() { gTaxRecordIndex = outer; }

// A counting sort by the chosen key. Keys 7, 3, 7 give counts of 2 and 1; dense slots are visited
// in number order, so 3 gets the range starting at 0 and 7 the one starting at 1, and links ends
// up as 3, 7, 7.
void PaymentLinksBy::Build(const std::vector<tPaymentLink>& all, int32_t tPaymentLink::*key) {
  int32_t most = 0;
  for (const tPaymentLink& link : all) most = std::max(most, link.*key);
  // Counted, then placed: each number's links keep their table order.
  ranges.Prepare(most, all.size());
  for (const tPaymentLink& link : all) ++ranges.Emplace(link.*key).second;
  uint32_t at = 0;
  ranges.ForEach([&](std::pair<uint32_t, uint32_t>& range) {
    range.first = at;
    at += range.second;
    // The count starts again from 0 to serve as the fill position in the loop below, which brings
    // it back to its full value when that number's last link is placed.
    range.second = 0;
  });
  links.resize(all.size());
  for (const tPaymentLink& link : all) {
    // Find cannot give null here, since the counting loop made an entry for each key in all.
    std::pair<uint32_t, uint32_t>& range = *ranges.Find(link.*key);
    links[range.first + range.second++] = link;
  }
}

// The span points into links, so it holds until the next Build or the end of this object. A number
// with no links gives an empty span.
std::span<const tPaymentLink> PaymentLinksBy::Of(int32_t number) const {
  const std::pair<uint32_t, uint32_t>* range = ranges.Find(number);
  if (range == nullptr) return {};
  return {links.data() + range->first, range->second};
}

// Casting const away is allowed because links is not const in a non-const object. A caller may
// change a link's other fields but not the key it is filed under, or ranges would no longer match.
std::span<tPaymentLink> PaymentLinksBy::Of(int32_t number) {
  const std::span<const tPaymentLink> held = std::as_const(*this).Of(number);
  return {const_cast<tPaymentLink*>(held.data()), held.size()};
}

// Fills both lookups from one read and hands the links back, since the full constructor still
// needs them to find the invoices that the wanted transactions settle.
std::vector<tPaymentLink> TaxReadCache::ReadPayments() {
  std::vector<tPaymentLink> all = AllPaymentLinks();
  byCash.Build(all, &tPaymentLink::cash);
  byInvoice.Build(all, &tPaymentLink::invoice);
  return all;
}

// With paymentsOnly set, Load and TaxLines pass this cache by and read the database, while the
// payment functions answer from it. Only this constructor fills paymentRecords, which
// TaxStampPayment uses.
TaxReadCache::TaxReadCache(PaymentsOnly) : paymentsOnly(true), outer(gTaxReadCache) {
  ReadPayments();
  CSelection* selection = CSelection::New(kPaymentsFile, "");
  selection->AllRecords();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord())
    paymentRecords.emplace(selection->SequenceNumber(), selection->RecordNumber());
  selection->Dispose();
  gTaxReadCache = this;
}

// The reverse of Gather: kept holds the pieces back to back. Pieces {0, 4} and {20, 2} take kept
// bytes 0-3 and 4-5 and write image bytes 0-3 and 20-21.
void TaxReadCache::Layout::Scatter(const unsigned char* kept, unsigned char* image) const {
  for (const auto& [at, length] : pieces) {
    std::memcpy(image + at, kept, length);
    kept += length;
  }
}

namespace {

// What the report's passes read of a transaction and of a line they do not list.
constexpr int16_t kPassTransFields[] = {kTransOurRef, kTransTransDate, kTransType,    kTransGross,
                                        kTransStatus, kTransTaxCycle,  kTransFlags,   kTransCurrency};
// A field that the passes come to use has to be added here, or above for a transaction; in a run
// without listings it would otherwise read as empty with no error. The cache itself needs
// kParentSeq and kSort to file and order the lines.
constexpr int16_t kPassLineFields[] = {CDetail::kParentSeq, CDetail::kSort,  CDetail::kAccount,
                                       CDetail::kTaxCode,   CDetail::kGross, CDetail::kTax,
                                       CDetail::kDebit,     CDetail::kCredit, CDetail::kFlags,
                                       CDetail::kExpensedTax};

TaxReadCache::Layout WholeLayout(uint32_t length) {
  TaxReadCache::Layout layout;
  layout.pieces.emplace_back(0, length);
  layout.length = length;
  return layout;
}

// The schema's offsets count the record header and the image does not, so the header size is taken
// off each.
TaxReadCache::Layout FieldsLayout(const CLFile& file, const int16_t* fields, size_t count) {
  TaxReadCache::Layout layout;
  for (size_t i = 0; i < count; ++i) {
    const tFieldSchema& field = file.Schema()->fields[fields[i]];
    layout.pieces.emplace_back(uint32_t(field.offset - kRecordHeaderSize), uint32_t(field.length));
    layout.length += field.length;
  }
  return layout;
}

void Gather(const TaxReadCache::Layout& layout, const unsigned char* image, std::vector<unsigned char>& to) {
  size_t end = to.size();
  to.resize(end + layout.length);
  for (const auto& [at, length] : layout.pieces) {
    std::memcpy(to.data() + end, image + at, length);
    end += length;
  }
}

// Visits every record of a packed table with the listed fields decoded into image (its other
// bytes left alone), in record-number order as a walk of all its records meets them; the
// visit gets the record's sequence number. False when the table cannot be read so.
template <class Visit>
bool ScanFieldsInto(int16_t table, const int16_t* fields, size_t count, unsigned char* image, Visit visit) {
  // The selection serves only to reach the table's file. For a selection of another kind the cast
  // gives null, and the answer is false without a single visit.
  CSelection* selection = CSelection::New(table, "");
  auto* files = dynamic_cast<CFilesystemSelection*>(selection);
  struct Walk {
    CLFile* file;
    Visit* visit;
    bool unreadable;
  } walk{files != nullptr ? files->TableFile() : nullptr, &visit, false};
  auto each = [](uint32_t, OSErr error, void* reference) {
    auto* w = static_cast<Walk*>(reference);
    // An unreadable record sets the flag and answers false; the flag is tested again below, so the
    // scan fails whatever ReadFieldsOfAll returns. Earlier records have reached visit by then, so
    // the caller must discard what it gathered.
    if (error != noErr) return !(w->unreadable = true);
    (*w->visit)(w->file->VisitedSequenceNumber());
    return true;
  };
  const bool read = walk.file != nullptr &&
                    walk.file->ReadFieldsOfAll(fields, int(count), nullptr, image, each, &walk) && !walk.unreadable;
  selection->Dispose();
  return read;
}

// A line found for a kept transaction: its parent, Sort and where its bytes begin.
struct FoundTaxLine {
  uint32_t parent;
  int16_t sort;
  uint32_t offset;
};

// Each parent's lines in line order (their Sort), records of equal Sort in table order.
void SortLines(std::vector<FoundTaxLine>& found, SequenceMap<std::pair<uint32_t, uint32_t>>& lines,
               std::vector<uint32_t>& order) {
  // Grouping by parent lets the loop below open a range whenever the parent changes. Offsets 0, 40
  // and 80 for parents 9, 5 and 9 with equal Sort give the order 40, 0, 80, with parent 5 at {0,
  // 1} and parent 9 at {1, 2}.
  std::stable_sort(found.begin(), found.end(), [](const FoundTaxLine& a, const FoundTaxLine& b) {
    return a.parent != b.parent ? a.parent < b.parent : a.sort < b.sort;
  });
  order.reserve(found.size());
  std::pair<uint32_t, uint32_t>* at = nullptr;
  for (size_t i = 0; i < found.size(); ++i) {
    if (i == 0 || found[i].parent != found[i - 1].parent) {
      at = &lines.Emplace(found[i].parent);
      *at = {uint32_t(i), 0};
    }
    ++at->second;
    order.push_back(found[i].offset);
  }
}

}  // namespace

// Payments are read first because they decide which invoices join in: with transaction 12 wanted
// and a link from cash 12 to invoice 30, both 12 and 30 are chosen. Only that one step is
// followed, as links are matched against given and not against chosen.
TaxReadCache::TaxReadCache(const std::vector<uint32_t>& wanted, bool whole) : outer(gTaxReadCache) {
  const std::vector<tPaymentLink> links = ReadPayments();
  // The transactions given, and the invoices their payments settle.
  uint32_t most = 0;
  for (uint32_t seq : wanted) most = std::max(most, seq);
  SequenceSet given;
  given.Prepare(most, wanted.size());
  for (uint32_t seq : wanted) given.Emplace(seq) = true;
  std::vector<uint32_t> settled;
  for (const tPaymentLink& link : links)
    if (link.invoice > 0 && given.Has(link.cash)) {
      settled.push_back(uint32_t(link.invoice));
      most = std::max(most, uint32_t(link.invoice));
    }
  SequenceSet chosen;
  chosen.Prepare(most, wanted.size() + settled.size());
  for (uint32_t seq : wanted) chosen.Emplace(seq) = true;
  for (uint32_t seq : settled) chosen.Emplace(seq) = true;
  auto prepare = [&] {
    transactions.Prepare(most, chosen.size());
    lines.Prepare(most, chosen.size());
  };
  prepare();
  if (whole || !ReadFields(chosen)) {
    prepare();  // forgets what a failed read of fields kept
    ReadWhole(chosen);
  }
  gTaxReadCache = this;
}

// The chosen transactions' and lines' listed fields alone, from one pass over each table's
// own blocks; false, nothing kept, when a table cannot be read so.
bool TaxReadCache::ReadFields(const SequenceSet& wanted) {
  auto* t = new CTransaction;
  t->IRecord(nullptr);
  auto* line = new CDetail;
  line->IRecord(nullptr);
  CSelection* probe = CSelection::New(kDetailFile, "");
  auto* lineFiles = dynamic_cast<CFilesystemSelection*>(probe);
  CSelection* transProbe = CSelection::New(kTransactionFile, "");
  auto* transFiles = dynamic_cast<CFilesystemSelection*>(transProbe);
  // Both tables have to be readable by field. If either is not, nothing gathered here is used and
  // ReadWhole reads both.
  bool read = lineFiles != nullptr && transFiles != nullptr;
  if (read) {
    transLayout = FieldsLayout(*transFiles->TableFile(), kPassTransFields, std::size(kPassTransFields));
    lineLayout = FieldsLayout(*lineFiles->TableFile(), kPassLineFields, std::size(kPassLineFields));
    transBytes.reserve(wanted.size() * transLayout.length);
    lineBytes.reserve(wanted.size() * 4 * lineLayout.length);
    unsigned char* image = t->ImageBuffer();
    read = ScanFieldsInto(kTransactionFile, kPassTransFields, std::size(kPassTransFields), image,
                          [&](uint32_t seq) {
                            if (!wanted.Has(seq)) return;
                            bool made = false;
                            uint32_t& at = transactions.Emplace(seq, &made);
                            if (!made) return;  // a repeat of the sequence number
                            // The offset is taken before Gather appends, so it is where this
                            // record's bytes begin. Offsets are kept and not pointers because the
                            // vector may move as it grows.
                            at = uint32_t(transBytes.size());
                            Gather(transLayout, image, transBytes);
                          });
  }
  std::vector<FoundTaxLine> found;
  if (read) {
    found.reserve(transactions.size() * 4);
    // The lines come second, since the transactions already kept decide which lines are wanted.
    // Four lines a transaction is only a guess for the reservation.
    read = ScanFieldsInto(kDetailFile, kPassLineFields, std::size(kPassLineFields), line->ImageBuffer(),
                          [&](uint32_t) {
                            const uint32_t parent = uint32_t(line->GetLong(CDetail::kParentSeq));
                            if (!transactions.Has(parent)) return;
                            found.push_back({parent, line->GetShort(CDetail::kSort), uint32_t(lineBytes.size())});
                            Gather(lineLayout, line->ImageBuffer(), lineBytes);
                          });
  }
  if (read) SortLines(found, lines, lineOrder);
  transProbe->Dispose();
  probe->Dispose();
  line->Dispose();
  t->Dispose();
  if (!read) {
    lineOrder.clear();
    transBytes.clear();
    lineBytes.clear();
  }
  return read;
}

void TaxReadCache::ReadWhole(const SequenceSet& read) {
  CSelection* selection = CSelection::New(kTransactionFile, "");
  selection->AllRecords();
  auto* t = new CTransaction;
  t->IRecord(nullptr);
  std::vector<unsigned char> image(size_t(selection->BufferSize()));
  // The smaller of the two sizes is kept, so that neither the copy out of this buffer nor the
  // later one into a transaction's image runs past its end.
  transLayout = WholeLayout(uint32_t(std::min(image.size(), size_t(t->ImageSize()))));
  t->Dispose();
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    const uint32_t seq = selection->SequenceNumber();
    // The test comes before LoadRecord, so unwanted records are not loaded, and the first record
    // wins for a repeated number, as in ReadFields.
    if (!read.Has(seq) || transactions.Has(seq)) continue;
    selection->LoadRecord(image.data());
    transactions.Emplace(seq) = uint32_t(transBytes.size());
    transBytes.insert(transBytes.end(), image.begin(), image.begin() + transLayout.length);
  }
  selection->Dispose();
  selection = CSelection::New(kDetailFile, "");
  selection->AllRecords();
  auto* line = new CDetail;
  line->IRecord(nullptr);
  lineLayout = WholeLayout(uint32_t(line->ImageSize()));
  std::vector<FoundTaxLine> found;
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    selection->LoadRecord(line->ImageBuffer());
    const uint32_t parent = uint32_t(line->GetLong(CDetail::kParentSeq));
    if (!transactions.Has(parent)) continue;
    found.push_back({parent, line->GetShort(CDetail::kSort), uint32_t(lineBytes.size())});
    lineBytes.insert(lineBytes.end(), line->ImageBuffer(), line->ImageBuffer() + line->ImageSize());
  }
  selection->Dispose();
  line->Dispose();
  SortLines(found, lines, lineOrder);
}

// The spare lines are owned here, so each TaxLines must have ended first; one that outlived the
// cache would hand its objects back to a dead one.
TaxReadCache::~TaxReadCache() {
  for (CDetail* line : spareLines) line->Dispose();
  gTaxReadCache = outer;
}

std::vector<tPaymentLink> TaxPaymentsByCash(int32_t cash) {
  if (gTaxReadCache == nullptr) return PaymentsByCash(cash);
  const std::span<const tPaymentLink> held = std::as_const(gTaxReadCache->byCash).Of(cash);
  return {held.begin(), held.end()};
}

std::vector<tPaymentLink> TaxPaymentsByInvoice(int32_t invoice) {
  if (gTaxReadCache == nullptr) return PaymentsByInvoice(invoice);
  const std::span<const tPaymentLink> held = std::as_const(gTaxReadCache->byInvoice).Of(invoice);
  return {held.begin(), held.end()};
}

// The thread_local vector gives the span something to point at after the return. The invoice twin
// has a vector of its own, so one span of each kind can be held together.
std::span<const tPaymentLink> TaxPaymentLinksByCash(int32_t cash) {
  thread_local std::vector<tPaymentLink> held;
  if (gTaxReadCache == nullptr) return held = PaymentsByCash(cash);
  return std::as_const(gTaxReadCache->byCash).Of(cash);
}

std::span<const tPaymentLink> TaxPaymentLinksByInvoice(int32_t invoice) {
  thread_local std::vector<tPaymentLink> held;
  if (gTaxReadCache == nullptr) return held = PaymentsByInvoice(invoice);
  return std::as_const(gTaxReadCache->byInvoice).Of(invoice);
}

// The record is written first, and the copies in memory change only if that worked. Each link is
// held twice, by cash and by invoice, beside others of the same number, so the sequence picks it
// out. An unknown record number is passed on as -1.
bool TaxStampPayment(const tPaymentLink& link) {
  if (gTaxReadCache == nullptr) return RewritePaymentLink(link);
  auto known = gTaxReadCache->paymentRecords.find(link.sequence);
  if (!RewritePaymentLink(link, known == gTaxReadCache->paymentRecords.end() ? -1 : known->second))
    return false;
  for (std::span<tPaymentLink> held : {gTaxReadCache->byCash.Of(link.cash), gTaxReadCache->byInvoice.Of(link.invoice)})
    for (tPaymentLink& copy : held)
      if (copy.sequence == link.sequence) copy.gstCycle = link.gstCycle;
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

// Tries the cache, then the index, then a search by sequence number. The sequence is zeroed first
// and set only on success, so Sequence() is 0 after a failed load.
bool TaxTransReader::Load(uint32_t seq) {
  sequence = 0;
  if (gTaxReadCache != nullptr && !gTaxReadCache->paymentsOnly) {
    if (const uint32_t* found = gTaxReadCache->transactions.Find(seq)) {
      const TaxReadCache::Layout& layout = gTaxReadCache->transLayout;
      const bool whole = layout.pieces.size() == 1 && layout.length == uint32_t(record->ImageSize());
      // Fields outside a partial layout would keep the last record's values. They are zeroed once
      // and stay so while partial loads follow one another; a whole load or a read from the table
      // clears the flag, which brings the zeroing back.
      if (!whole && !othersCleared) std::memset(record->ImageBuffer(), 0, size_t(record->ImageSize()));
      othersCleared = !whole;
      layout.Scatter(gTaxReadCache->transBytes.data() + *found, record->ImageBuffer());
      sequence = seq;
      return true;
    }
  }
  othersCleared = false;
  // A transaction written since the index was made is searched for.
  auto indexed = gTaxRecordIndex != nullptr ? gTaxRecordIndex->recordNumbers.find(seq)
                                            : std::unordered_map<uint32_t, int32_t>::iterator{};
  if (gTaxRecordIndex != nullptr && indexed != gTaxRecordIndex->recordNumbers.end()) {
    selection->ClearSelection();
    selection->AddToSelection(indexed->second);
    selection->FirstRecord();
    // The record number dates from when the index was made, so the sequence number is compared
    // before the record is believed.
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
    const std::pair<uint32_t, uint32_t>* found = gTaxReadCache->lines.Find(parent);
    if (found == nullptr) return;
    // The cache's line objects are lent out: a partial layout writes the same fields of each
    // every time, its other fields stay as a new line has them.
    std::vector<CDetail*>& spare = gTaxReadCache->spareLines;
    // The pair picks this parent's part of lineOrder, whose entries are offsets into lineBytes.
    // New line objects are made only when the spare ones run out.
    const auto [first, count] = *found;
    for (uint32_t n = first; n < first + count; ++n) {
      const uint32_t at = gTaxReadCache->lineOrder[n];
      CDetail* line = nullptr;
      if (spare.empty()) {
        line = new CDetail;
        line->IRecord(nullptr);
      } else {
        line = spare.back();
        spare.pop_back();
      }
      gTaxReadCache->lineLayout.Scatter(gTaxReadCache->lineBytes.data() + at, line->ImageBuffer());
      lines.push_back(line);
    }
    lent = gTaxReadCache;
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

// Lent objects go back to the cache undisposed for the next TaxLines; those read from the table
// belong to this object and are disposed.
TaxLines::~TaxLines() {
  if (lent != nullptr) {
    lent->spareLines.insert(lent->spareLines.end(), lines.begin(), lines.end());
    return;
  }
  for (CDetail* line : lines) line->Dispose();
}

// One transaction object is overwritten for each record, so visit must copy what it wants to keep
// and not hold on to the reference.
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

bool ScanTransactionFields(std::initializer_list<int16_t> fields,
                           const std::function<void(uint32_t sequence, CTransaction& transaction)>& visit) {
  auto* t = new CTransaction;
  t->IRecord(nullptr);
  const std::vector<int16_t> listed(fields);
  const bool read = ScanFieldsInto(kTransactionFile, listed.data(), listed.size(), t->ImageBuffer(),
                                   [&](uint32_t seq) { visit(seq, *t); });
  t->Dispose();
  return read;
}

uint16_t TaxAccountSystem(ConstStringPtr code) {
  uint16_t system = 0;
  Records().ReadAccount(code, [&](CAccount& account) { system = account.RSystem(); });
  return system;
}
