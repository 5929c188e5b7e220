// The slice loop shared by every form of the progressive find, the parent records the
// finds and the row writer read, and the full-text forms of the find: a case-insensitive
// search for a short text in the searchable text of records (with their sticky notes and,
// for detail lines, their transaction's text) or of their child records.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/log.h"
#include "foundation/numformat.h"
#include "foundation/pstring.h"
#include "model/record.h"
#include "schema/schema.h"
#include "parser/progressive.h"
#include "platform/clock.h"

SliceTimer::SliceTimer(int32_t budget) : began(platform::MonotonicNanoseconds()), milliseconds(budget) {}

bool SliceTimer::Expired() const {
  if (milliseconds == 0) return false;
  int64_t elapsed = int64_t(platform::MonotonicNanoseconds() - began);
  return elapsed > int64_t(milliseconds) * 1'000'000;
}

ParentRecord::ParentRecord(int16_t table)
    : selection(static_cast<CFilesystemSelection*>(CSelection::New(table, ""))),
      record(MakeNativeRecord(table)) {
  record->IRecord(selection);
}

ParentRecord::~ParentRecord() {
  record->Dispose();
  selection->Dispose();
}

bool ParentRecord::Select(uint32_t wanted) {
  if (known && wanted == sequence) return found;
  known = true;
  sequence = wanted;
  selection->Search(kSearchNew, 1, kRelEqual, int32_t(wanted));
  found = selection->RecordsInSelection() > 0 && record->ReadAtIndex(0);
  if (!found) record->New();
  return found;
}

void ParentRecord::AddTo(CFilesystemSelection* target) {
  if (!found) return;
  selection->FirstRecord();
  selection->LoadRecord(nullptr);  // stands the table file on the record, for its address
  target->AddToSelection_WithoutSettingCurrentRecord(selection->RecordNumber(), selection->TableFile()->Address());
}

int32_t ProgressiveSlice(CFilesystemSelection* source, CRecord* record, int32_t start, int32_t milliseconds,
                         const std::function<bool(const tSourceRecord&)>& examine) {
  int32_t total = source->RecordsInSelection();
  int32_t position = start < 0 ? 0 : start;
  SliceTimer timer(milliseconds);
  while (position < total) {
    if (record->ReadAtIndex(position)) {
      // Taken before examining, which may read other records of the same table.
      tSourceRecord read{position, source->RecordNumber(), source->TableFile()->Address()};
      if (!examine(read)) return -2;
    }
    ++position;
    if (timer.Expired()) break;
  }
  return position >= total ? -1 : position;
}

bool IsFullTextFind(const char* formula, bool sameTable) {
  if (formula == nullptr) return false;
  return std::strncmp(formula, "#fulltext1", 10) == 0 || (sameTable && std::strncmp(formula, "#fulltext2:", 11) == 0);
}

namespace {

constexpr int16_t kStickyOwnerTable = 4;  // Stickies.FileNum
constexpr int16_t kStickyOwnerSeq = 7;    // Stickies.OwnerSeq
constexpr int16_t kMaxFindText = 32;

// The text after "#fulltext1:" (one blank after the colon is not part of it), at most
// 32 bytes cut on a whole character; numeric when made of digits and decimal separators.
class FindText {
 public:
  explicit FindText(const char* formula) : pattern(Cut(formula)), search(pattern.data() + 1, pattern[0], true) {
    for (int k = 1; k <= pattern[0]; ++k)
      if (!(pattern[k] >= '0' && pattern[k] <= '9') && pattern[k] != uint8_t(gDecimalSeparator)) numeric = false;
  }
  FindText(const FindText&) = delete;
  FindText& operator=(const FindText&) = delete;

  bool In(const std::string& text) const { return search.Find(text.data(), uint32_t(text.size())) >= 0; }

  bool numeric = true;

 private:
  static std::array<unsigned char, kMaxFindText + 1> Cut(const char* formula) {
    const char* text = std::strlen(formula) > 11 ? formula + 11 : "";
    if (*text == ' ') ++text;
    std::array<unsigned char, kMaxFindText + 1> cut{};
    CopyCtoPstr(text, cut.data(), kMaxFindText);
    return cut;
  }

  std::array<unsigned char, kMaxFindText + 1> pattern;
  BoyerMooreSearch search;  // over pattern
};

// The searchable texts of the sticky notes on a record, followed by " #sticky" when it has any.
class StickyNotes {
 public:
  StickyNotes()
      : selection(static_cast<CFilesystemSelection*>(CSelection::New(kStickiesFile, ""))),
        note(MakeNativeRecord(kStickiesFile)) {
    note->IRecord(selection);
    none = selection->FileSize() == 0;
  }
  ~StickyNotes() {
    note->Dispose();
    selection->Dispose();
  }
  StickyNotes(const StickyNotes&) = delete;
  StickyNotes& operator=(const StickyNotes&) = delete;

  void AppendTo(std::string& text, int16_t table, uint32_t owner, bool numeric) {
    // Most documents have no notes: an index lookup per record would cost more than its text.
    if (none) return;
    selection->Search(kSearchNew, kStickyOwnerSeq, kRelEqual, int32_t(owner));
    if (selection->Empty()) return;
    selection->Search(kSearchNarrow, kStickyOwnerTable, kRelEqual, int(table));
    int32_t notes = selection->RecordsInSelection();
    for (int32_t k = 0; k < notes; ++k) {
      if (!note->ReadAtIndex(k)) continue;
      text += ' ';
      text += note->SearchableFullText(numeric);
    }
    if (notes > 0) text += " #sticky";
  }

 private:
  CFilesystemSelection* selection;
  CRecord* note;
  bool none = false;  // the table holds no notes; taken once a slice
};

// "#fulltext1": the text in a record, its notes or (for a detail line) its transaction.
// A match adds the record itself, or, from a child table, its parent.
int32_t FindInRecords(CFilesystemSelection* target, CFilesystemSelection* source, const FindText& find,
                      int32_t start, int32_t milliseconds) {
  int16_t table = target->FileNum();
  int16_t sourceTable = source->FileNum();
  bool sameTable = sourceTable == table;
  if (!sameTable && sourceTable != GetMainSubfileForFile(table)) return -1;

  CRecord* record = MakeNativeRecord(sourceTable);
  record->IRecord(source);
  StickyNotes notes;
  std::optional<ParentRecord> parents;
  if (!sameTable) parents.emplace(table);
  std::optional<ParentRecord> ownTransaction;
  ParentRecord* transactions = nullptr;
  if (sourceTable == kDetailFile) {
    if (parents && table == kTransactionFile) {
      transactions = &*parents;
    } else {
      ownTransaction.emplace(kTransactionFile);
      transactions = &*ownTransaction;
    }
  }
  constexpr int16_t kLineParentSeq = 4;  // Detail.ParentSeq
  uint32_t textOf = 0;
  bool textKnown = false;
  std::string transactionText;
  int16_t link = source->SchemaParentLinkField();
  bool parentSearchable = sameTable || target->IsIndexed(1);
  bool complained = false;

  int32_t result = ProgressiveSlice(source, record, start, milliseconds, [&](const tSourceRecord& at) {
    std::string text = record->SearchableFullText(find.numeric);
    notes.AppendTo(text, sourceTable, source->SequenceNumber(), find.numeric);
    if (transactions != nullptr) {
      uint32_t sequence = uint32_t(record->GetLong(kLineParentSeq));
      if (!textKnown || sequence != textOf) {
        textKnown = true;
        textOf = sequence;
        transactionText = transactions->Select(sequence) ? transactions->Record()->SearchableFullText(find.numeric)
                                                         : std::string();
      }
      text += ' ';
      text += transactionText;
    }
    if (!find.In(text)) return true;
    if (sameTable) {
      target->AddToSelection_WithoutSettingCurrentRecord(at.recordNumber, at.address);
    } else if (!parentSearchable) {
      if (!complained) ConsoleOutput("[ERROR] parent file search requires indexed seq");
      complained = true;
    } else if (parents->Select(uint32_t(record->GetLong(link)))) {
      parents->AddTo(target);
    }
    return true;
  });
  record->Dispose();
  return result;
}

// "#fulltext2:": a record matches when the text is in one of its child records. The base is
// taken in batches: one range search on the link index fetches the children of a whole batch
// (the base is mostly in sequence order, so the range is tight), each child is read once and
// judged only while its parent has no match yet. A range holding far more children than the
// batch has parents is looked up parent by parent instead. A child's text is composed from its
// stored image, as CRecord::SearchableFullText does (no child table's record class composes
// its own). Matches are added in base order, and the budget is read after each base record.
int32_t FindInChildren(CFilesystemSelection* target, CFilesystemSelection* source, const FindText& find,
                       int32_t start, int32_t milliseconds) {
  int16_t childTable = GetMainSubfileForFile(source->FileNum());
  if (childTable < 0) return -1;
  auto* children = static_cast<CFilesystemSelection*>(CSelection::New(childTable, ""));
  CRecord* child = MakeNativeRecord(childTable);
  child->IRecord(children);
  int16_t link = children->SchemaParentLinkField();
  CLFile* childFile = children->TableFile();
  auto holdsText = [&] { return childFile != nullptr && find.In(childFile->ReadFullText()); };

  constexpr int32_t kBatch = 1024;
  struct Parent {
    uint32_t sequence;
    int32_t recordNumber;
    tPRec address;
    bool matched;
  };
  std::vector<Parent> batch;
  std::vector<std::pair<uint32_t, int32_t>> bySequence;  // sequence, place in the batch
  batch.reserve(kBatch);
  bySequence.reserve(kBatch);

  int32_t total = source->RecordsInSelection();
  int32_t position = start < 0 ? 0 : start;
  SliceTimer timer(milliseconds);
  bool expired = false;
  while (position < total && !expired) {
    batch.clear();
    bySequence.clear();
    uint32_t lowest = UINT32_MAX, highest = 0;
    for (; position < total && int32_t(batch.size()) < kBatch && !expired; ++position, expired = timer.Expired()) {
      if (!source->LoadRecordAtIndex(position, nullptr)) continue;
      int32_t recordNumber = source->RecordNumber();
      tPRec address = source->TableFile()->Address();
      uint32_t sequence = source->SequenceNumber();
      bySequence.emplace_back(sequence, int32_t(batch.size()));
      batch.push_back({sequence, recordNumber, address, false});
      lowest = std::min(lowest, sequence);
      highest = std::max(highest, sequence);
    }
    if (batch.empty()) continue;
    std::sort(bySequence.begin(), bySequence.end());

    int32_t count = INT32_MAX;
    if (highest <= uint32_t(INT32_MAX)) {
      children->Search(kSearchNew, link, kRelRange, int32_t(lowest), int32_t(highest));
      count = children->RecordsInSelection();
    }
    if (count <= 4 * int32_t(batch.size()) + 64) {
      for (int32_t k = 0; k < count; ++k) {
        if (!child->ReadAtIndex(k)) continue;
        uint32_t parent = uint32_t(child->GetLong(link));
        auto at = std::lower_bound(bySequence.begin(), bySequence.end(), std::make_pair(parent, INT32_MIN));
        auto end = at;
        bool judged = false;
        while (end != bySequence.end() && end->first == parent) judged |= !batch[size_t((end++)->second)].matched;
        if (!judged || !holdsText()) continue;
        for (; at != end; ++at) batch[size_t(at->second)].matched = true;
      }
    } else {
      for (Parent& parent : batch) {
        children->Search(kSearchNew, link, kRelEqual, int32_t(parent.sequence));
        int32_t own = children->RecordsInSelection();
        for (int32_t k = 0; k < own && !parent.matched; ++k)
          parent.matched = children->LoadRecordAtIndex(k, nullptr) && holdsText();
      }
    }
    for (const Parent& parent : batch)
      if (parent.matched) target->AddToSelection_WithoutSettingCurrentRecord(parent.recordNumber, parent.address);
  }
  child->Dispose();
  children->Dispose();
  return position >= total ? -1 : position;
}

}  // namespace

int32_t FindFullTextProgressive(CFilesystemSelection* target, CFilesystemSelection* source, const char* formula,
                                int32_t start, int32_t milliseconds) {
  if (target == nullptr || source == nullptr || formula == nullptr) return -1;
  if (start >= source->RecordsInSelection()) return -1;
  FindText find(formula);
  if (std::strncmp(formula, "#fulltext2:", 11) == 0) return FindInChildren(target, source, find, start, milliseconds);
  return FindInRecords(target, source, find, start, milliseconds);
}
