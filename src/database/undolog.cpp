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
  if (--open == 0) changes.clear();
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
      case Kind::kModify: error = change.file->UndoModify(change.address, change.bytes.data()); break;
      case Kind::kDelete:
        error = change.file->UndoDelete(change.address, change.bytes.data(), change.counter);
        break;
      case Kind::kGlobals:
        if (restoreGlobals) restoreGlobals(change.area, change.bytes.data(), uint32_t(change.bytes.size()));
        break;
    }
    if (error != noErr) {
      ConsoleOutput("[ERROR] an aborted change of table %d at %u could not be put back (%d)",
                    change.file ? int(change.file->TableNumber()) : -1, unsigned(change.address), int(error));
      sound = false;
    }
    if (change.file) CSelection::InvalidateRecordCaches(change.file->TableNumber());
    changes.pop_back();
  }
  gTableFileJournal = journal;
  undoing = false;
  if (--open == 0) changes.clear();
  return sound;
}

void CUndoLog::NoteAdd(CLFile* file, tPRec address, uint32_t counter) {
  if (!Recording()) return;
  changes.push_back(Change{Kind::kAdd, file, address, 0, counter, {}});
}

void CUndoLog::NoteModify(CLFile* file, tPRec address, const unsigned char* old, uint32_t length) {
  if (!Recording()) return;
  changes.push_back(Change{Kind::kModify, file, address, 0, 0, {old, old + length}});
}

void CUndoLog::NoteDelete(CLFile* file, tPRec address, const unsigned char* old, uint32_t length,
                          uint32_t counter) {
  if (!Recording()) return;
  changes.push_back(Change{Kind::kDelete, file, address, 0, counter, {old, old + length}});
}

void CUndoLog::NoteGlobals(int16_t area, const void* bytes, uint32_t length) {
  if (!Recording()) return;
  auto* from = static_cast<const unsigned char*>(bytes);
  changes.push_back(Change{Kind::kGlobals, nullptr, 0, area, 0, {from, from + length}});
}
