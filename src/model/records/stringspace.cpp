// The string space's entry stream and the readers of the previous format's transactions
// and detail lines.
//
// Stream layout, one entry after another:
//   table u8, field u8, line u16 big-endian, length n u16 big-endian, n bytes of UTF-8.
// A stream read from a document may be damaged: it is cut before the first entry that
// runs past its end, so nothing is read beyond the stream and new entries stay reachable.
#include "model/records/stringspace.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "foundation/core/fail.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"

namespace {

constexpr int kEntryHeader = 6;

// Built from single bytes, so the offset need not be even and the machine's byte order does not
// matter: 0x01 0x2C reads as 300.
uint16_t ReadBig16(const unsigned char* at) {
  return uint16_t((at[0] << 8) | at[1]);
}

void WriteBig16(unsigned char* at, uint16_t value) {
  at[0] = uint8_t(value >> 8);
  at[1] = uint8_t(value);
}

// The entry's text length, or -1 when the entry does not fit in the stream.
int32_t EntryTextLength(const unsigned char* bytes, int32_t length, int32_t offset) {
  // The header must fit before its length bytes are read. At offset == length this gives -1 as
  // well, which is how the walks over the entries end; with length 0 they stop here before a null
  // buffer is touched.
  if (offset + kEntryHeader > length) return -1;
  int32_t n = ReadBig16(bytes + offset + 4);
  return offset + kEntryHeader + n <= length ? n : -1;
}

}  // namespace

// --- Chunks ---

int16_t StringSpaceChunkCount(int32_t streamLength) {
  // Rounds up: 38 bytes need 1 chunk, 39 need (39 + 37) / 38 = 2, and 0 or a negative length needs
  // none.
  return int16_t((std::max(streamLength, 0) + kStringSpaceChunk - 1) / kStringSpaceChunk);
}

void StringSpaceChunk(const unsigned char* stream, int32_t streamLength, int16_t k,
                      unsigned char chunk[kStringSpaceChunk]) {
  std::memset(chunk, 0xFF, kStringSpaceChunk);
  // Chunk 2 of a 50-byte stream starts at 38: 12 bytes are copied and the other 26 stay 0xFF.
  int32_t from = (int32_t(k) - 1) * kStringSpaceChunk;
  if (k < 1 || from >= streamLength) return;
  std::memcpy(chunk, stream + from, std::size_t(std::min(kStringSpaceChunk, streamLength - from)));
}

// UTF-8 text has no 0xFF byte, and an entry without text ends in a zero length byte, so trimming
// does not cut into a whole entry.
int32_t StringSpaceTrimmedLength(const unsigned char* stream, int32_t streamLength) {
  while (streamLength > 0 && stream[streamLength - 1] == 0xFF) --streamLength;
  return streamLength;
}

// --- CStringSpace ---

void CStringSpace::IStringSpace(CSelection* owner, CSelection* space) {
  ownerSelection = owner;
  spaceSelection = space;
  key = 0;
  chunkCount = 0;
  // The pointer is dropped without a free, so this is for a new object, not for one that already
  // holds entries.
  bytes = nullptr;
  length = capacity = 0;
  loaded = changed = false;
}

void CStringSpace::Dispose() {
  std::free(bytes);
  bytes = nullptr;
  CObject::Dispose();
}

CObject* CStringSpace::Copy() {
  auto* copy = static_cast<CStringSpace*>(CObject::Copy());
  // Cleared before Reserve, so that realloc makes a new block instead of resizing the one the
  // original still uses.
  copy->bytes = nullptr;
  copy->capacity = 0;
  copy->Reserve(length);
  if (length > 0) std::memcpy(copy->bytes, bytes, std::size_t(length));
  return copy;
}

void CStringSpace::Reserve(int32_t size) {
  if (size <= capacity) return;
  // Doubling keeps repeated appends cheap: from 100 bytes, a need of 101 gives 200 and a need of
  // 500 gives 500. The result is tested before it replaces bytes, so the entries are still held
  // when memory runs out.
  int32_t grown = std::max(size, capacity * 2);
  auto* more = static_cast<unsigned char*>(std::realloc(bytes, std::size_t(grown)));
  if (more == nullptr) throw std::bad_alloc();
  bytes = more;
  capacity = grown;
}

void CStringSpace::Empty() {
  length = 0;
  loaded = false;
}

void CStringSpace::SetKey(uint32_t newKey) {
  if (newKey != key) {
    // Changes not yet written are dropped with the entries, so they must be stored before the key
    // changes. The buffer itself is kept for the next load.
    Empty();
    changed = false;
  }
  key = newKey;
}

void CStringSpace::LoadStream(const unsigned char* stream, int32_t streamLength) {
  streamLength = StringSpaceTrimmedLength(stream, streamLength);
  Reserve(streamLength);
  // memmove lets the stream lie inside the space's own buffer; Reserve does not move the buffer
  // then, as such a stream is no longer than the capacity.
  if (streamLength > 0) std::memmove(bytes, stream, std::size_t(streamLength));
  length = streamLength;
  int32_t whole = 0;
  // With a 10-byte entry and 3 stray bytes after it, whole stops at 10 and the length drops from
  // 13 to 10, so the next Append writes where Find will get to.
  for (int32_t n; (n = EntryTextLength(bytes, length, whole)) >= 0;) whole += kEntryHeader + n;
  length = whole;
  loaded = true;
}

// A record not stored yet (key 0) has no stored entries: what the buffer holds is all.
void CStringSpace::EnsureLoaded() {
  if (loaded) return;
  if (key == 0)
    loaded = true;
  else
    ReadSubRecords(key);
}

int32_t CStringSpace::Find(int16_t table, int16_t field, int16_t line) const {
  for (int32_t at = 0;;) {
    int32_t n = EntryTextLength(bytes, length, at);
    if (n < 0) return -1;
    // The arguments are narrowed just as Append narrows them, so an entry is found under the
    // numbers it was stored with.
    if (bytes[at] == uint8_t(table) && bytes[at + 1] == uint8_t(field) &&
        ReadBig16(bytes + at + 2) == uint16_t(line))
      return at;
    at += kEntryHeader + n;
  }
}

void CStringSpace::RemoveAt(int32_t offset) {
  // The offset must be that of a whole entry. Afterwards it is the offset of the entry that
  // followed, or the new end of the stream.
  int32_t end = offset + kEntryHeader + EntryTextLength(bytes, length, offset);
  std::memmove(bytes + offset, bytes + end, std::size_t(length - end));
  length -= end - offset;
}

void CStringSpace::Append(int16_t table, int16_t field, int16_t line, const char* text, int16_t count) {
  Reserve(length + kEntryHeader + count);
  // Taken only after Reserve, which may move the buffer. Append does not look for an entry with
  // the same numbers; PutString removes that one first.
  unsigned char* at = bytes + length;
  at[0] = uint8_t(table);
  at[1] = uint8_t(field);
  WriteBig16(at + 2, uint16_t(line));
  WriteBig16(at + 4, uint16_t(count));
  std::memcpy(at + kEntryHeader, text, std::size_t(count));
  length += kEntryHeader + count;
}

void CStringSpace::GetString(int16_t table, int16_t field, int16_t line, char* text, int16_t* count,
                             int32_t size) {
  *count = 0;
  if (size > 0) text[0] = 0;
  EnsureLoaded();
  int32_t at = Find(table, field, line);
  if (at < 0 || size <= 0) return;
  int32_t n = std::min(EntryTextLength(bytes, length, at), size - 1);
  std::memcpy(text, bytes + at + kEntryHeader, std::size_t(n));
  text[n] = 0;
  *count = int16_t(n);
}

void CStringSpace::PutString(int16_t table, int16_t field, int16_t line, const char* text, int16_t count) {
  if (field < 0 || field >= 255) QS_FAIL("bad StrSpc idx");
  EnsureLoaded();
  changed = true;
  count = std::max<int16_t>(count, 0);
  int32_t at = Find(table, field, line);
  if (at >= 0) {
    // A text of the same length is overwritten in place. Any other is removed and appended at the
    // end, so the stream is not kept in line order and every search has to walk it from the start.
    if (count > 0 && EntryTextLength(bytes, length, at) == count) {
      std::memcpy(bytes + at + kEntryHeader, text, std::size_t(count));
      return;
    }
    RemoveAt(at);
  }
  if (count > 0) Append(table, field, line, text, count);
}

void CStringSpace::RemoveLine(int16_t table, int16_t line) {
  EnsureLoaded();
  for (int32_t at = 0;;) {
    int32_t n = EntryTextLength(bytes, length, at);
    if (n < 0) break;
    if (bytes[at] == uint8_t(table)) {
      uint16_t entryLine = ReadBig16(bytes + at + 2);
      if (entryLine == uint16_t(line)) {
        RemoveAt(at);
        changed = true;
        // The next entry has moved to this offset, so at must not advance. The walk goes on
        // because a line may have an entry for each of several fields.
        continue;
      }
      if (entryLine > uint16_t(line)) {
        WriteBig16(bytes + at + 2, uint16_t(entryLine - 1));
        changed = true;
      }
    }
    at += kEntryHeader + n;
  }
}

void CStringSpace::InsertLine(int16_t table, int16_t line) {
  EnsureLoaded();
  for (int32_t at = 0;;) {
    int32_t n = EntryTextLength(bytes, length, at);
    if (n < 0) break;
    uint16_t entryLine = ReadBig16(bytes + at + 2);
    if (bytes[at] == uint8_t(table) && entryLine >= uint16_t(line)) {
      WriteBig16(bytes + at + 2, uint16_t(entryLine + 1));
      changed = true;
    }
    at += kEntryHeader + n;
  }
}

// --- Previous-format transactions and detail lines ---

namespace {

int16_t PreviousField(int16_t table, const char* name) {
  const tFileSchema& file = gSchema7.tables[table];
  for (int16_t j = 0; j < file.fieldCount; ++j)
    if (MatchPCStrings(file.fields[j].name, name) == 0) return j;
  QS_FAIL("previous field");
}

const tFieldSchema& PreviousDetailField(const char* name) {
  return gSchema7.tables[kDetailFile].fields[PreviousField(kDetailFile, name)];
}

double PreviousMoney(const unsigned char* image, const char* name) {
  const tFieldSchema& field = PreviousDetailField(name);
  int48 value;
  // Schema offsets count from 16 bytes before the image: a field at offset 16 is the image's
  // first. The copy avoids reading an unaligned value in place.
  std::memcpy(&value, image + field.offset - 16, sizeof value);
  double amount;
  Fi482Num(value, amount);
  return amount;
}

}  // namespace

CTransaction7::CTransaction7() : CRecord(kTransactionFile, &gSchema7) {}

uint16_t CTransaction7::RShortType() const {
  Str255 type;
  GetText(PreviousField(kTransactionFile, "Type"), type);
  if (type[0] > 2) type[0] = 2;
  return Str2Type(type);
}

void CTransaction7::IRecord(CSelection* boundTo) {
  CRecord::IRecord(boundTo);
  if (useStringspace && boundTo) AttachStringSpaceSelection(NewStringSpaceSelection(GetStringSpaceFile(kTransactionFile)));
}

void CTransaction7::RDetailText(int16_t line, char* text, int16_t* count, int32_t size) {
  *count = 0;
  if (size > 0) text[0] = 0;
  // The space belongs to the transaction, so a detail line's text is found by the Detail table,
  // the description field and the line number.
  if (StringSpaceExists()) stringSpace->GetString(kDetailFile, PreviousField(kDetailFile, "Detail.Description"), line, text, count, size);
}

void CDetail7::RDescription(StringPtr text) const {
  const tFieldSchema& field = PreviousDetailField("Detail.Description");
  CopyPStringLL(image + field.offset - 16, text, int16_t(std::min<int>(field.length, 34)));
}

double CDetail7::RDebit() const {
  return PreviousMoney(image, "Detail.Debit");
}

double CDetail7::RCredit() const {
  return PreviousMoney(image, "Detail.Credit");
}

double CDetail7::RNet(uint16_t shortType) const {
  auto is = [shortType](const char (&code)[3]) { return shortType == TwoLetterCode(code); };
  if (is("CI") || is("CP") || is("PO")) return RDebit();
  if (is("CR") || is("DI") || is("QU") || is("SO")) return RCredit();
  // The sides are netted without sign: debit 20 and credit 50 give 30.
  if (is("JN")) return std::fabs(RDebit() - RCredit());
  QS_FAIL("bad net type");
}
