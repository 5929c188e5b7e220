// A record's dealings with its selection: clearing the image, the header fields 0 to 3,
// reading, writing and locking the current record, and the string space's records.
//
// A detached record (no selection) works on its image alone: its header fields read as
// empty, and reading, writing or locking it is an internal failure.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "database/fsselection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "model/records/record.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"
#include "model/records/stringspace.h"

#include <vector>

RecordCacheHooks gRecordCacheHooks;

namespace {

// Session transaction kinds of record writes.
constexpr tDBTransaction kTransNewRecord = 3;
constexpr tDBTransaction kTransUpdateRecord = 4;
constexpr tDBTransaction kTransPrivilegedUpdate = 39;

CSelection& BoundSelection(CSelection* selection) {
  if (selection == nullptr) QS_FAIL("record without a selection");
  return *selection;
}

}  // namespace

void CRecord::CheckSelection(CSelection* other) const {
  if (other && (other->FileNum() != fileNum || other->BufferSize() != imageSize))
    QS_FAIL("selection of another table");
}

void CRecord::ClearImage() {
  MarkAll();
  ZeroImage();
}

void CRecord::ZeroImage() const {
  clearPending = false;
  zeroFrom = imageSize;  // codes may be cleared to blanks
  if (selection) {
    selection->ZeroBuffer(image);
    return;
  }
  std::memset(image, 0, std::size_t(imageSize));
  for (int16_t f = 4; f < NumFields(); ++f) {
    const tFieldSchema& field = FieldSchema(f);
    if (field.type == kCharShort || field.type == kCharLong)
      std::memset(image + (field.offset - 16), ' ', field.length);
  }
}

void CRecord::FetchHeaderField(int16_t field, StringPtr text) {
  selection->Fetch(ReadBytes(), field, text);
}

void CRecord::FetchHeaderRaw(int16_t field, void* out) {
  selection->BFetch(ReadBytes(), field, out, 4);
}

uint32_t CRecord::SelectionSequenceNumber() {
  return selection->SequenceNumber();
}

void CRecord::DisposeSelection(CSelection* other) {
  other->Dispose();
}

CSelection* CRecord::CopySelection(CSelection* other) {
  return static_cast<CSelection*>(other->Copy());
}

CSelection* CRecord::NewStringSpaceSelection(int16_t table) {
  return CSelection::New(table, "");
}

void CRecord::Read() {
  CSelection& from = BoundSelection(selection);
  clearPending = false;  // the load fills the image whole
  from.LoadRecord(image, &zeroFrom);
  readError = from.LastReadError();
  newFlag = 0;
  StartMarks();
  RekeyStringSpace();
}

bool CRecord::ReadAtIndex(int32_t index) {
  CSelection& from = BoundSelection(selection);
  clearPending = false;
  bool loaded = from.LoadRecordAtIndex(index, image, &zeroFrom);
  readError = from.LastReadError();
  newFlag = 0;
  StartMarks();
  RekeyStringSpace();
  return loaded;
}

bool CRecord::TryReadWithLock() {
  CSelection& from = BoundSelection(selection);
  clearPending = false;
  bool locked = from.LoadRecordWithLock(image, &zeroFrom);
  readError = from.LastReadError();
  MarkAll();
  if (!locked) return false;
  newFlag = 0;
  StartMarks();
  RekeyStringSpace();
  cacheLine[0] = 0;
  if (gRecordCacheHooks.makeLine) gRecordCacheHooks.makeLine(this, cacheLine);
  return true;
}

// An image that could not be read holds zeros, not the record: writing it back would put
// the zeros over whatever of the record is still whole.
bool CRecord::RefuseUnreadImage() const {
  if (newFlag || readError == noErr) return false;
  ConsoleOutput("[ERROR] Record of table %d not written: it could not be read (%d)", int(fileNum), int(readError));
  return true;
}

void CRecord::ReadWithLock() {
  if (!TryReadWithLock()) throw DieException("ReadWithLock failed to get write lock");
}

void CRecord::Unlock() {
  BoundSelection(selection).UnlockCurrentRecord();
}

// A record with a string space is written with its chunk records as one operation.
void CRecord::Write() {
  CSelection& to = BoundSelection(selection);
  if (RefuseUnreadImage()) return;
  tDBTransRef operation = kNoSessionRef;
  if (stringSpace) operation = CSession::SessionBeginTransaction(newFlag ? kTransNewRecord : kTransUpdateRecord);
  bool created = newFlag != 0;
  OSErr error = noErr;
  if (created)
    error = to.CreateAndWrite(ReadBytes());
  else if (markedCount >= 0 && readError == noErr && stringSpace == nullptr)
    error = to.WriteChangedFields(ReadBytes(), tChangedFields{markedFields, markedCount, readStamp});
  else
    error = to.WriteRecord(ReadBytes());
  MarkAll();
  if (error != noErr) {
    // Still new: written again, it is created, not put over the current record.
    if (operation != kNoSessionRef) CSession::SessionEndTransaction(operation);
    throw RecordNotWritten();
  }
  newFlag = 0;
  if (stringSpace) {
    stringSpaceKey = to.SequenceNumber();
    stringSpace->WriteSubRecords(stringSpaceKey);
  }
  if (operation != kNoSessionRef) CSession::SessionEndTransaction(operation);
  if (created) {
    if (gRecordCacheHooks.added) gRecordCacheHooks.added(this);
  } else if (gRecordCacheHooks.updated) {
    // Without a kept line (read without the lock) the table's cache is dropped instead.
    gRecordCacheHooks.updated(cacheLine, this);
    if (gRecordCacheHooks.makeLine) gRecordCacheHooks.makeLine(this, cacheLine);
  }
}

void CRecord::ReadForPrivilegedUpdate() {
  CSelection& from = BoundSelection(selection);
  EndPrivilegedTransaction();  // one left open by a read never written
  privilegedTransaction = CSession::SessionBeginTransaction(kTransPrivilegedUpdate);
  clearPending = false;  // the load fills the image whole
  from.LoadRecord(image, &zeroFrom);
  readError = from.LastReadError();
  MarkAll();
  newFlag = 0;
}

// The marks Read started stay: WriteCombined then stores only the fields set since.
void CRecord::BeginPrivilegedUpdate() {
  BoundSelection(selection);
  EndPrivilegedTransaction();
  privilegedTransaction = CSession::SessionBeginTransaction(kTransPrivilegedUpdate);
}

void CRecord::WriteWithMask(int16_t mask) {
  if (RefuseUnreadImage()) {
    EndPrivilegedTransaction();
    return;
  }
  CSelection& to = BoundSelection(selection);
  // Every field a combined write stores, so the fields set since the read say what changed.
  const bool listed = mask == kWriteCombined && markedCount >= 0 && readError == noErr;
  OSErr error = listed ? to.WriteChangedFieldsWithMask(ReadBytes(), tWriteMask(mask),
                                                       tChangedFields{markedFields, markedCount, readStamp})
                       : to.WriteRecordWithMask(ReadBytes(), tWriteMask(mask));
  MarkAll();
  EndPrivilegedTransaction();
  if (error != noErr) throw RecordNotWritten();
  newFlag = 0;
}

void CRecord::EndPrivilegedTransaction() {
  if (privilegedTransaction != kNoSessionRef) CSession::SessionEndTransaction(privilegedTransaction);
  privilegedTransaction = kNoSessionRef;
}

void CRecord::WritePrivileged() {
  WriteWithMask(kWritePrivileged);
}

void CRecord::WriteCombined() {
  WriteWithMask(kWriteCombined);
}

// Texts compare byte for byte: the field comparison would read a stored "@" as a wildcard
// and fold letter case, and a change of case is a change.
bool CRecord::Modified(int16_t field) {
  const tFieldSchema& schema = CheckedField(field, 0);
  unsigned char stored[1024] = {};
  BoundSelection(selection).FetchField(field, stored, int16_t(std::min<int>(schema.length, sizeof stored)));
  const unsigned char* mine = std::as_const(*this).FieldPtr(field);
  if (schema.type == kString) {
    int parts = schema.length >= kLongFieldLength ? schema.length / kLongFieldPart : 1;
    int room = std::min<int>(schema.length, kLongFieldPart) - 1;
    for (int part = 0; part < parts; ++part) {
      const unsigned char* a = mine + part * kLongFieldPart;
      const unsigned char* b = stored + part * kLongFieldPart;
      int na = std::min<int>(a[0], room), nb = std::min<int>(b[0], room);
      if (na != nb || std::memcmp(a + 1, b + 1, std::size_t(na)) != 0) return true;
    }
    return false;
  }
  return schm_cmp(schema, mine, stored, int16_t(schema.length)) != 0;
}

// The text the table file composes from the stored current record.
std::string CRecord::SearchableFullText(bool) {
  auto* document = dynamic_cast<CFilesystemSelection*>(selection);
  if (document == nullptr || document->TableFile() == nullptr) return {};
  document->LoadRecord(nullptr);
  return document->TableFile()->ReadFullText();
}

void CRecord::AppendSearchableFullText(std::string& text, bool flag) { text += SearchableFullText(flag); }

bool CRecord::FullTextMayComposeText(std::string_view) { return true; }

namespace {

constexpr int16_t kPar = 4;
constexpr int16_t kOrder = 5;
constexpr int16_t kChunk = 6;
// Chunks beyond this are damage: no text of the previous format needs them.
constexpr int16_t kMostChunks = 2000;

int32_t ImageOffset(const CSelection& selection, int16_t field) {
  return selection.FieldOffset(field) - 16;
}

}  // namespace

void CStringSpace::ReadSubRecords(uint32_t readKey) {
  length = 0;
  loaded = false;
  key = readKey;
  if (readKey == 0) return;
  loaded = true;
  if (spaceSelection == nullptr) return;
  CSelection& space = *spaceSelection;
  std::vector<unsigned char> image(std::size_t(space.BufferSize()));
  std::vector<unsigned char> stream;
  space.AllRecords();
  for (space.FirstRecord(); !space.EndSelection(); space.NextRecord()) {
    uint32_t parent = 0;
    space.FetchField(kPar, &parent, 4);
    if (parent != readKey) continue;
    space.LoadRecord(image.data());
    int16_t order = 0;
    std::memcpy(&order, image.data() + ImageOffset(space, kOrder), 2);
    if (order < 1 || order > kMostChunks) continue;
    std::size_t end = std::size_t(order) * kStringSpaceChunk;
    if (stream.size() < end) stream.resize(end, 0xFF);
    std::memcpy(stream.data() + end - kStringSpaceChunk, image.data() + ImageOffset(space, kChunk), kStringSpaceChunk);
  }
  space.ClearSelection();
  LoadStream(stream.data(), int32_t(stream.size()));
}

void CStringSpace::WriteSubRecords(uint32_t writeKey) {
  if (writeKey != key) {
    if (key != 0 && !loaded) ReadSubRecords(key);
    changed = true;
  }
  key = writeKey;
  if (!loaded || !changed || spaceSelection == nullptr) return;
  changed = false;
  chunkCount = StringSpaceChunkCount(length);
  CSelection& space = *spaceSelection;
  if (!space.TryLock()) QS_FAIL("Could not get stringspace subfile lock ('can not happen')");
  std::vector<unsigned char> image(std::size_t(space.BufferSize()));
  auto fill = [&](int16_t k) {
    space.ZeroBuffer(image.data());
    std::memcpy(image.data() + ImageOffset(space, kPar), &writeKey, 4);
    std::memcpy(image.data() + ImageOffset(space, kOrder), &k, 2);
    StringSpaceChunk(bytes, length, k, image.data() + ImageOffset(space, kChunk));
  };
  // Existing records of the key take the first chunks; the surplus goes.
  int16_t written = 0;
  std::vector<int32_t> surplus;
  space.AllRecords();
  for (space.FirstRecord(); !space.EndSelection(); space.NextRecord()) {
    uint32_t parent = 0;
    space.FetchField(kPar, &parent, 4);
    if (parent != writeKey) continue;
    if (written < chunkCount) {
      fill(++written);
      space.WriteRecord(image.data());
    } else {
      surplus.push_back(space.RecordNumber());
    }
  }
  while (written < chunkCount) {
    fill(++written);
    space.CreateAndWrite(image.data());
  }
  if (!surplus.empty()) {
    space.ClearSelection();
    for (int32_t record : surplus) space.AddToSelection(record);
    space.DeleteSelection();
  }
  space.Unlock();
  space.ClearSelection();
}

namespace {

// Selections read the records they find into record objects through this.
bool ReadForSelection(CSelection* selection, CRecord* record, int32_t position) {
  if (record == nullptr || record->Selection() != selection) QS_FAIL("record not bound to the selection");
  return record->ReadAtIndex(position);
}

// Filled as the record classes' library starts, before any record object exists.
[[maybe_unused]] const bool kRecordReaderInstalled = (gSelectionHooks.readRecordAtIndex = ReadForSelection, true);

}  // namespace
