// The slice loop shared by every form of the progressive find, the parent records the
// finds and the row writer read, and the full-text forms of the find: a case-insensitive
// search for a short text in the searchable text of records (with their sticky notes and,
// for detail lines, their transaction's text) or of their child records.
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "database/byteorder.h"
#include "database/fsselection.h"
#include "database/packedrecord.h"
#include "database/tablefile.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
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
  explicit FindText(const char* formula)
      : pattern(Cut(formula)), search(pattern.data() + 1, pattern[0], true), word(LongestWord(pattern)),
        wordSearch(word.data(), uint32_t(word.size()), true) {
    for (int k = 1; k <= pattern[0]; ++k)
      if (!(pattern[k] >= '0' && pattern[k] <= '9') && pattern[k] != uint8_t(gDecimalSeparator)) numeric = false;
  }
  FindText(const FindText&) = delete;
  FindText& operator=(const FindText&) = delete;

  bool In(const std::string& text) const { return search.Find(text.data(), uint32_t(text.size())) >= 0; }
  // The longest run of the text without a blank or control character: a composed text whose
  // parts are joined by blanks, control characters made blanks, holds the text only where
  // one of its parts holds this run.
  std::string_view Word() const { return word; }
  bool WordIn(const std::string& text) const { return wordSearch.Find(text.data(), uint32_t(text.size())) >= 0; }

  bool numeric = true;

 private:
  static std::array<unsigned char, kMaxFindText + 1> Cut(const char* formula) {
    const char* text = std::strlen(formula) > 11 ? formula + 11 : "";
    if (*text == ' ') ++text;
    std::array<unsigned char, kMaxFindText + 1> cut{};
    CopyCtoPstr(text, cut.data(), kMaxFindText);
    return cut;
  }

  static std::string LongestWord(const std::array<unsigned char, kMaxFindText + 1>& text) {
    std::string longest, run;
    for (int k = 1; k <= text[0] + 1; ++k) {
      if (k <= text[0] && text[k] > ' ') {
        run += char(text[k]);
        continue;
      }
      if (run.size() > longest.size()) longest = run;
      run.clear();
    }
    return longest;
  }

  std::array<unsigned char, kMaxFindText + 1> pattern;
  BoyerMooreSearch search;  // over pattern
  std::string word;
  BoyerMooreSearch wordSearch;  // over word
};

// Every stored value of an image as it lies, a field's values run together and fields
// apart by a blank: each stored text a record composes its text from lies within it.
void AppendStoredValues(const unsigned char* image, std::string& text) {
  CTaggedValueWalker walker(LoadLittleEndian16(image + kPackedFormatAt), image + kPackedHeaderLength,
                            uint32_t(LoadLittleEndian16(image + kPackedLengthAt)) - kPackedHeaderLength);
  tTaggedValue value;
  int previous = -1;
  while (walker.Next(value)) {
    if (value.field != previous) text += ' ';
    previous = value.field;
    text.append(reinterpret_cast<const char*>(value.text + 1), value.text[0]);
  }
}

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

  bool None() const { return none; }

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

// The storage-order walks of the full-text finds read the stored images where they lie,
// slot by slot, rather than the base's records one by one in its order. A walk over a base
// of `total` records of a table of `extent` slots answers walk positions on the base's
// scale: position p stands for slot p × extent / total, so the list's share of work done
// holds. A slice stops only once past the first slot of the next position, so every slice
// moves on; a slice resumed a few slots early looks at them again, which adds nothing new.
class StorageWalk {
 public:
  StorageWalk(const FindText& find, uint32_t extent, int32_t total, int32_t start, int32_t milliseconds)
      : find(find), extent(extent), total(uint64_t(std::max(total, 1))), timer(milliseconds) {
    from = uint32_t(uint64_t(start) * extent / this->total);
    // The first slot whose position is past start: ceil((start + 1) × extent / total).
    firstStop = uint32_t((uint64_t(start + 1) * extent + this->total - 1) / this->total);
    text.reserve(1024);
  }
  StorageWalk(const StorageWalk&) = delete;
  StorageWalk& operator=(const StorageWalk&) = delete;

  uint32_t From() const { return from; }
  // After the record at slot: whether the slice goes on. The clock is read after each of
  // the first records past the first stop, then after every 16th: a record takes well
  // under a microsecond.
  bool GoOn(uint32_t slot) const {
    if (slot + 1 < firstStop) return true;
    uint32_t past = slot + 1 - firstStop;
    return (past >= 16 && (past & 15) != 0) || !timer.Expired();
  }
  // The walk position for the slot the walk goes on from; -1 when every slot is done.
  int32_t PositionOf(uint32_t next) const {
    return next >= extent ? -1 : int32_t(uint64_t(next) * total / std::max<uint64_t>(extent, 1));
  }

  const FindText& find;
  std::string text;  // the text of the record at hand, its room kept from record to record

 private:
  uint32_t extent;
  uint64_t total;
  SliceTimer timer;
  uint32_t from = 0;
  uint32_t firstStop = 0;
};

// "#fulltext1" over a base of a packed table whose texts the stored images give, without
// sticky notes to add: the table is walked once in storage order, its members' images
// read where they lie; a record class that composes the text from its fields gets them
// decoded into its image buffer, else the text is the image's own listing. -3 when this
// walk does not serve.
int32_t FindInRecordsByStorage(CFilesystemSelection* target, CFilesystemSelection* source, CRecord* record,
                               const FindText& find, int32_t start, int32_t milliseconds) {
  CLFile* file = source->TableFile();
  CRecord::tFullTextSource from = record->FullTextSource();
  if (file == nullptr || !file->IsPacked() || from == CRecord::tFullTextSource::kRecord) return -3;
  source->Test(0);  // brings the members up to date with the table
  if (source->Set() == nullptr) return -3;
  bool fromFields = from == CRecord::tFullTextSource::kFields;
  struct Walk {
    StorageWalk walk;
    CLFile* file;
    CRecord* record;
    bool fromFields;
    bool storedFirst;  // a record whose stored texts lack the text's longest word is passed over
    CFilesystemSelection* target;
  } at{StorageWalk(find, file->FileExtent(), source->RecordsInSelection(), start, milliseconds), file, record,
       fromFields, fromFields && !find.Word().empty() && !record->FullTextMayComposeText(find.Word()), target};
  uint32_t next = file->VisitImages(at.walk.From(), source->Set(), [](uint32_t slot, const unsigned char* image,
                                                                      void* reference) {
    auto& at = *static_cast<Walk*>(reference);
    at.walk.text.clear();
    if (at.storedFirst) {
      AppendStoredValues(image, at.walk.text);
      if (!at.walk.find.WordIn(at.walk.text)) return at.walk.GoOn(slot);
      at.walk.text.clear();
    }
    if (at.fromFields) {
      tRec header;
      if (at.file->UnpackRecord(image, &header, at.record->ImageBuffer()) == noErr)
        at.record->AppendSearchableFullText(at.walk.text, at.walk.find.numeric);
    } else {
      at.file->AppendFullText(image, at.walk.text);
    }
    if (at.walk.find.In(at.walk.text))
      at.target->AddToSelection_WithoutSettingCurrentRecord(int32_t(slot), slot | kPackedAddressBit);
    return at.walk.GoOn(slot);
  }, &at);
  return at.walk.PositionOf(next);
}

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
  // A detail line's text takes in its transaction's, which its image does not hold.
  if (sameTable && sourceTable != kDetailFile && notes.None()) {
    int32_t result = FindInRecordsByStorage(target, source, record, find, start, milliseconds);
    if (result != -3) {
      record->Dispose();
      return result;
    }
  }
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

// The stored link value of an image (a number as text); 0 when it has none.
uint32_t LinkOfImage(const unsigned char* image, int16_t link) {
  CTaggedValueWalker walker(LoadLittleEndian16(image + kPackedFormatAt), image + kPackedHeaderLength,
                            uint32_t(LoadLittleEndian16(image + kPackedLengthAt)) - kPackedHeaderLength);
  tTaggedValue value;
  while (walker.Next(value)) {
    if (value.field != link) continue;
    int64_t number = 0;
    const char* digits = reinterpret_cast<const char*>(value.text + 1);
    std::from_chars(digits, digits + value.text[0], number);
    return uint32_t(number);
  }
  return 0;
}

// "#fulltext2:" over a base holding a good share of its table, both tables packed: the
// child table is walked once in storage order, each child's text listed from its image
// where it lies; the parents of the children that hold the text are then found among the
// base's own images by their sequence numbers. -3 when this walk does not serve.
int32_t FindInChildrenByStorage(CFilesystemSelection* target, CFilesystemSelection* source, CLFile* childFile,
                                int16_t link, const FindText& find, int32_t start, int32_t milliseconds) {
  CLFile* file = source->TableFile();
  int32_t total = source->RecordsInSelection();
  if (file == nullptr || childFile == nullptr || !file->IsPacked() || !childFile->IsPacked() || link < 4) return -3;
  // A small base is better served through the link index, parent by parent.
  if (uint64_t(total) * 16 < childFile->FileExtent()) return -3;
  source->Test(0);  // brings the members up to date with the table
  if (source->Set() == nullptr) return -3;
  struct Walk {
    StorageWalk walk;
    CLFile* childFile;
    int16_t link;
    std::vector<uint32_t> parents;  // of the children holding the text
  } at{StorageWalk(find, childFile->FileExtent(), total, start, milliseconds), childFile, link, {}};
  uint32_t next = childFile->VisitImages(at.walk.From(), nullptr, [](uint32_t slot, const unsigned char* image,
                                                                     void* reference) {
    auto& at = *static_cast<Walk*>(reference);
    at.walk.text.clear();
    at.childFile->AppendFullText(image, at.walk.text);
    if (at.walk.find.In(at.walk.text)) {
      uint32_t parent = LinkOfImage(image, at.link);
      if (at.parents.empty() || at.parents.back() != parent) at.parents.push_back(parent);
    }
    return at.walk.GoOn(slot);
  }, &at);
  if (!at.parents.empty()) {
    std::sort(at.parents.begin(), at.parents.end());
    at.parents.erase(std::unique(at.parents.begin(), at.parents.end()), at.parents.end());
    struct Parents {
      const std::vector<uint32_t>& sequences;
      CFilesystemSelection* target;
    } found{at.parents, target};
    file->VisitImages(0, source->Set(), [](uint32_t slot, const unsigned char* image, void* reference) {
      auto& found = *static_cast<Parents*>(reference);
      uint32_t sequence = LoadLittleEndian32(image + kPackedSequenceAt);
      if (std::binary_search(found.sequences.begin(), found.sequences.end(), sequence))
        found.target->AddToSelection_WithoutSettingCurrentRecord(int32_t(slot), slot | kPackedAddressBit);
      return true;
    }, &found);
  }
  return at.walk.PositionOf(next);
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
  if (int32_t result = FindInChildrenByStorage(target, source, childFile, link, find, start, milliseconds);
      result != -3) {
    child->Dispose();
    children->Dispose();
    return result;
  }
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
