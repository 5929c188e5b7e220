#include "database/undolog.h"

#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/fail.h"
#include "foundation/log.h"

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
  lastModify.clear();
  if (pool.capacity() > kKeptPool)
    std::vector<unsigned char>().swap(pool);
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
    OSErr error = noErr;
    switch (change.kind) {
      case Kind::kAdd: error = change.file->UndoAdd(change.address, change.counter); break;
      case Kind::kModify:
        error = change.file->UndoModify(change.address, pool.data() + change.offset, change.packedImage);
        break;
      case Kind::kDelete:
        error = change.file->UndoDelete(change.address, pool.data() + change.offset, change.counter);
        break;
      case Kind::kGlobals:
        if (restoreGlobals) restoreGlobals(change.area, pool.data() + change.offset, change.length);
        break;
    }
    if (error != noErr) {
      ConsoleOutput("[ERROR] an aborted change of table %d at %u could not be put back (%d)",
                    change.file ? int(change.file->TableNumber()) : -1, unsigned(change.address), int(error));
      sound = false;
    }
    if (change.file) CSelection::InvalidateRecordCaches(change.file->TableNumber());
    pool.resize(change.offset);
    changes.pop_back();
  }
  gTableFileJournal = journal;
  undoing = false;
  if (--open == 0) Clear();
  return sound;
}

void CUndoLog::Push(Kind kind, CLFile* file, tPRec address, int16_t area, uint32_t counter,
                    const unsigned char* bytes, uint32_t length, bool packedImage) {
  const std::size_t offset = pool.size();
  pool.insert(pool.end(), bytes, bytes + length);
  changes.push_back(Change{kind, file, address, area, counter, offset, length, packedImage});
}

bool CUndoLog::HasImageInInnermost(const RecordKey& key) const {
  auto found = lastModify.find(key);
  if (found == lastModify.end()) return false;
  const std::size_t at = found->second;
  return at < changes.size() && at >= marks.back() && changes[at].kind == Kind::kModify &&
         changes[at].file == key.file && changes[at].address == key.address;
}

// An add or delete at an address ends what an earlier modify note there can stand for.
void CUndoLog::NoteAdd(CLFile* file, tPRec address, uint32_t counter) {
  if (!Recording()) return;
  lastModify.erase(RecordKey{file, address});
  Push(Kind::kAdd, file, address, 0, counter, nullptr, 0);
}

void CUndoLog::NoteModify(CLFile* file, tPRec address, const unsigned char* old, uint32_t length,
                          bool packedImage) {
  if (!Recording()) return;
  const RecordKey key{file, address};
  if (HasImageInInnermost(key)) return;
  lastModify[key] = changes.size();
  Push(Kind::kModify, file, address, 0, 0, old, length, packedImage);
}

void CUndoLog::NoteDelete(CLFile* file, tPRec address, const unsigned char* old, uint32_t length,
                          uint32_t counter) {
  if (!Recording()) return;
  lastModify.erase(RecordKey{file, address});
  Push(Kind::kDelete, file, address, 0, counter, old, length);
}

void CUndoLog::NoteGlobals(int16_t area, const void* bytes, uint32_t length) {
  if (!Recording()) return;
  Push(Kind::kGlobals, nullptr, 0, area, 0, static_cast<const unsigned char*>(bytes), length);
}
