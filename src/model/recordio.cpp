// A record's dealings with its selection: clearing the image, the header fields 0 to 3,
// reading, writing and locking the current record, and the string space's records.
#include <cstring>

#include "foundation/exceptions.h"
#include "foundation/fail.h"
#include "model/record.h"
#include "model/schema/schema.h"
#include "model/stringspace.h"

namespace {

// Gives the answers of a record that has no selection to work on: lookups yield zero, null or
// empty text, while reading, locking, writing and the Modified test end in NoSelection. The string
// space part works only on state in memory, such as its key, length and flags.
[[noreturn]] void NoSelection() {
  QS_FAIL("record without a selection");
}

}  // namespace

void CRecord::ClearImage() {
  std::memset(image, 0, std::size_t(imageSize));
}

void CRecord::FetchHeaderField(int16_t, StringPtr text) {
  text[0] = 0;
}

void CRecord::FetchHeaderRaw(int16_t, void* out) {
  // Four bytes are cleared whichever field is asked for, so out must have room for four.
  std::memset(out, 0, 4);
}

uint32_t CRecord::SelectionSequenceNumber() {
  return 0;
}

void CRecord::DisposeSelection(CSelection*) {}

CSelection* CRecord::CopySelection(CSelection*) {
  return nullptr;
}

CSelection* CRecord::NewStringSpaceSelection(int16_t) {
  return nullptr;
}

void CRecord::Read() {
  NoSelection();
}

bool CRecord::ReadAtIndex(int32_t) {
  NoSelection();
}

bool CRecord::TryReadWithLock() {
  NoSelection();
}

void CRecord::ReadWithLock() {
  if (!TryReadWithLock()) throw DieException("ReadWithLock failed to get write lock");
}

void CRecord::Unlock() {
  NoSelection();
}

void CRecord::Write() {
  NoSelection();
}

void CRecord::WriteWithMask(int16_t) {
  NoSelection();
}

void CRecord::ReadForPrivilegedUpdate() {
  NoSelection();
}

void CRecord::WritePrivileged() {
  WriteWithMask(0);
}

void CRecord::WriteCombined() {
  WriteWithMask(2);
}

bool CRecord::Modified(int16_t) {
  NoSelection();
}

std::string CRecord::SearchableFullText(bool) {
  return {};
}

void CStringSpace::ReadSubRecords(uint32_t readKey) {
  // Reset before the key is tested, so nothing of the previous key remains; key 0 stays unloaded.
  length = 0;
  loaded = false;
  key = readKey;
  if (readKey == 0) return;
  loaded = true;
}

void CStringSpace::WriteSubRecords(uint32_t writeKey) {
  if (writeKey != key) {
    // The old entries must be read before key is overwritten: going from key 5 to 9 while unloaded
    // reads 5 first, then marks the text as changed for 9.
    if (key != 0 && !loaded) ReadSubRecords(key);
    changed = true;
  }
  if (!loaded || !changed) {
    key = writeKey;
    return;
  }
  changed = false;
  chunkCount = StringSpaceChunkCount(length);
  key = writeKey;
}
