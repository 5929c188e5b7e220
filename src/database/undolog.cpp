#include "database/undolog.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"

CUndoLog gUndoLog;

size_t CUndoLog::Begin() {
  ++open;
  marks.push_back(changes.size());
  return changes.size();
}

void CUndoLog::Commit(size_t mark) {
  if (open == 0 || marks.empty() || marks.back() != mark) QS_FAIL("undo mark mismatch");
  marks.pop_back();
  if (--open == 0) Clear();
}

// The pool keeps its room for the next transaction unless one outsize transaction grew it.
void CUndoLog::Clear() {
  constexpr std::size_t kKeptPool = std::size_t(64) << 20;
  changes.clear();
  if (modifyCount != 0) {
    // A table grown by one outsize transaction is given back, like the pool.
    constexpr std::size_t kKeptSlots = std::size_t(1) << 20;
    if (modifySlots.size() > kKeptSlots)
      modifySlots = SlotTable();
    else
      EmptySlots();
    modifyCount = 0;
  }
  if (pool.capacity() > kKeptPool)
    pool = LargeArray<unsigned char>();
  else
    pool.clear();
}

bool CUndoLog::Abort(size_t mark) {
  if (open == 0 || marks.empty() || marks.back() != mark || mark > changes.size())
    QS_FAIL("undo mark mismatch");
  marks.pop_back();
  bool sound = true;
  undoing = true;
  // The table files journal nothing while their changes are taken back.
  CTableFileJournal* journal = gTableFileJournal;
  gTableFileJournal = nullptr;
  while (changes.size() > mark) {
    Change& change = changes.back();
    const std::size_t offset = pool.size() - change.length;
    OSErr error = noErr;
    switch (change.kind) {
      case Kind::kAdd: error = change.file->UndoAdd(change.address, change.counter); break;
      case Kind::kModify:
        error = change.file->UndoModify(change.address, pool.data() + offset, change.packedImage);
        break;
      case Kind::kDelete:
        error = change.file->UndoDelete(change.address, pool.data() + offset, change.counter);
        break;
      case Kind::kGlobals:
        if (restoreGlobals) restoreGlobals(change.area, pool.data() + offset, change.length);
        break;
    }
    if (error != noErr) {
      ConsoleOutput("[ERROR] an aborted change of table %d at %u could not be put back (%d)",
                    change.file ? int(change.file->TableNumber()) : -1, unsigned(change.address), int(error));
      sound = false;
    }
    if (change.file) CSelection::InvalidateRecordCaches(change.file->TableNumber());
    pool.resize(offset);
    changes.pop_back();
  }
  gTableFileJournal = journal;
  undoing = false;
  if (--open == 0) Clear();
  return sound;
}

void CUndoLog::Expect(std::size_t modifies) {
  // Within what Clear keeps, so that the room made here lasts from batch to batch. A
  // reserve touches no page: only the table, whose empty slots are written, is sized with
  // care.
  constexpr std::size_t kMostExpected = std::size_t(1) << 19;
  constexpr std::size_t kImageBytes = 128;  // a packed before-image, about
  modifies = std::min(modifies, kMostExpected);
  const std::size_t wanted = modifyCount + modifies;
  std::size_t slots = std::max<std::size_t>(1024, modifySlots.size());
  while (wanted * 2 > slots) slots *= 2;
  if (slots > modifySlots.size()) GrowSlots(slots);
  changes.reserve(changes.size() + modifies);
  pool.reserve(pool.size() + modifies * kImageBytes);
}

void CUndoLog::Push(Kind kind, CLFile* file, tPRec address, int16_t area, uint32_t counter,
                    const unsigned char* bytes, uint32_t length, bool packedImage) {
  pool.append(bytes, length);
  changes.push_back(Change{file, address, counter, length, area, kind, packedImage});
}

namespace {

// Eight neighbouring records of a table share neighbouring slots, so that a run of changes
// through a table touches the slots in order; the groups of eight are scattered, or a long
// run of changes would fill one stretch of slots that every probe landing in it must walk
// to its end (a copy's new lines probing past its templates' changes, say).
std::size_t HashOf(uint32_t fileTag, tPRec address) {
  constexpr unsigned kGroupBits = 3;
  const uint64_t group = uint64_t(fileTag) << 32 | (address >> kGroupBits);
  const uint64_t h = group * 0x9E3779B97F4A7C15ull;
  return std::size_t((h >> 32) << kGroupBits | (address & ((1u << kGroupBits) - 1)));
}

}  // namespace

std::size_t CUndoLog::ProbeOf(uint32_t fileTag, tPRec address) const {
  const std::size_t mask = modifySlots.size() - 1;
  std::size_t i = HashOf(fileTag, address) & mask;
  while (Live(modifySlots[i]) && (modifySlots[i].file != fileTag || modifySlots[i].address != address))
    i = (i + 1) & mask;
  return i;
}

const CUndoLog::ModifySlot* CUndoLog::FindSlot(const RecordKey& key) const {
  if (modifySlots.empty()) return nullptr;
  const ModifySlot& slot = modifySlots[ProbeOf(FileTag(key.file), key.address)];
  return Live(slot) ? &slot : nullptr;
}

CUndoLog::ModifySlot& CUndoLog::SlotOf(const RecordKey& key) {
  return modifySlots[ProbeOf(FileTag(key.file), key.address)];
}

// Every slot empty at once: a new epoch, a slot of an older one counting as empty; the
// table is written over only when the epochs wrap.
void CUndoLog::EmptySlots() {
  if (++epoch != 0) return;
  std::fill(modifySlots.begin(), modifySlots.end(), ModifySlot{});
  epoch = 1;
}

// Anonymous pages are zero and mapped on first touch: making the table writes nothing,
// and the probes of a run touch only the pages they reach. A large table lies on 2 MB
// boundaries in huge pages where the system offers them: a few faults instead of one a page.
CUndoLog::SlotTable::SlotTable(std::size_t size) : count(size) {
  constexpr std::size_t kHugePage = std::size_t(2) << 20;
  const std::size_t bytes = size * sizeof(ModifySlot);
  const bool huge = bytes >= kHugePage;
  const std::size_t mappedBytes = huge ? bytes + kHugePage : bytes;
  void* mapped = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (mapped == MAP_FAILED) throw std::bad_alloc();
  auto* start = static_cast<unsigned char*>(mapped);
  if (huge) {
    // The unaligned head and the tail past the table go back; the table is whole pages.
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t head = (kHugePage - reinterpret_cast<uintptr_t>(start) % kHugePage) % kHugePage;
    const std::size_t kept = (bytes + page - 1) / page * page;
    if (head != 0) munmap(start, head);
    if (mappedBytes - head > kept) munmap(start + head + kept, mappedBytes - head - kept);
    start += head;
#ifdef MADV_HUGEPAGE
    madvise(start, kept, MADV_HUGEPAGE);  // advice only
#endif
  }
  slots = reinterpret_cast<ModifySlot*>(start);
}

CUndoLog::SlotTable::~SlotTable() {
  if (slots != nullptr) munmap(slots, count * sizeof(ModifySlot));
}

CUndoLog::SlotTable::SlotTable(SlotTable&& other) noexcept
    : slots(std::exchange(other.slots, nullptr)), count(std::exchange(other.count, 0)) {}

CUndoLog::SlotTable& CUndoLog::SlotTable::operator=(SlotTable&& other) noexcept {
  if (this != &other) {
    SlotTable gone(std::move(*this));
    slots = std::exchange(other.slots, nullptr);
    count = std::exchange(other.count, 0);
  }
  return *this;
}

void CUndoLog::GrowSlots(std::size_t size) {
  SlotTable old = std::move(modifySlots);
  modifySlots = SlotTable(size);
  for (const ModifySlot& slot : old)
    if (Live(slot)) modifySlots[ProbeOf(slot.file, slot.address)] = slot;
}

void CUndoLog::NoteLastModify(const RecordKey& key, std::size_t at) {
  if ((modifyCount + 1) * 2 > modifySlots.size()) GrowSlots(std::max<std::size_t>(1024, modifySlots.size() * 2));
  ModifySlot& slot = SlotOf(key);
  if (!Live(slot)) {
    ++modifyCount;
    slot.epoch = epoch;
    slot.file = FileTag(key.file);
    slot.address = key.address;
  }
  // A note past what a slot holds is dropped: a later change of the record only notes its
  // image again, which an abort puts back first.
  slot.at = at < kNoNote ? uint32_t(at) : kNoNote;
}

void CUndoLog::ForgetLastModify(const RecordKey& key) {
  if (modifySlots.empty()) return;
  ModifySlot& slot = SlotOf(key);
  if (Live(slot)) slot.at = kNoNote;
}

bool CUndoLog::HasImageInInnermost(const RecordKey& key) const {
  const ModifySlot* found = FindSlot(key);
  if (found == nullptr || found->at == kNoNote) return false;
  const std::size_t at = found->at;
  return at < changes.size() && at >= marks.back() && changes[at].kind == Kind::kModify &&
         changes[at].file == key.file && changes[at].address == key.address;
}

// An add or delete at an address ends what an earlier modify note there can stand for.
void CUndoLog::NoteAdd(CLFile* file, tPRec address, uint32_t counter) {
  if (!Recording()) return;
  ForgetLastModify(RecordKey{file, address});
  Push(Kind::kAdd, file, address, 0, counter, nullptr, 0);
}

void CUndoLog::NoteModify(CLFile* file, tPRec address, const unsigned char* old, uint32_t length,
                          bool packedImage) {
  if (!Recording()) return;
  const RecordKey key{file, address};
  if (HasImageInInnermost(key)) return;
  NoteLastModify(key, changes.size());
  Push(Kind::kModify, file, address, 0, 0, old, length, packedImage);
}

void CUndoLog::NoteDelete(CLFile* file, tPRec address, const unsigned char* old, uint32_t length,
                          uint32_t counter) {
  if (!Recording()) return;
  ForgetLastModify(RecordKey{file, address});
  Push(Kind::kDelete, file, address, 0, counter, old, length);
}

void CUndoLog::NoteGlobals(int16_t area, const void* bytes, uint32_t length) {
  if (!Recording()) return;
  Push(Kind::kGlobals, nullptr, 0, area, 0, static_cast<const unsigned char*>(bytes), length);
}
