// The string space of documents of the previous format, and the readers of that format's
// transactions and detail lines. Such documents kept the ends of long texts outside their
// records: a stream of entries (table, field, line, text) stored in 38-byte chunks as the
// child records of the owning record in a string-space table. The string space is used
// only while a document of the previous format is converted.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/core/objects.h"
#include "model/records/record.h"
#include "platform/mactypes.h"

class CSelection;

// Bytes of stream a string-space record carries; the last chunk is padded with 0xFF.
inline constexpr int kStringSpaceChunk = 38;

// Chunks needed for a stream of that many bytes.
int16_t StringSpaceChunkCount(int32_t streamLength);
// Chunk k (from 1) of a stream, padded with 0xFF past its end.
void StringSpaceChunk(const unsigned char* stream, int32_t streamLength, int16_t k,
                      unsigned char chunk[kStringSpaceChunk]);
// The stream's length without the padding of its last chunk.
int32_t StringSpaceTrimmedLength(const unsigned char* stream, int32_t streamLength);

// The string space of one record: its entries, loaded lazily for the key (the owner's
// sequence number) and stored again only when changed.
class CStringSpace : public CObject {
 public:
  void IStringSpace(CSelection* owner, CSelection* space);
  void Dispose() override;   // frees the entries
  CObject* Copy() override;  // the copy has entries of its own

  // Another key forgets the entries held.
  void SetKey(uint32_t key);
  uint32_t Key() const { return key; }
  bool IsLoaded() const { return loaded; }
  bool IsChanged() const { return changed; }

  void ReadSubRecords(uint32_t key);
  // Stores the entries as the records of the key (moving them there from the current
  // key), when they changed.
  void WriteSubRecords(uint32_t key);

  // The entry's text (at most size - 1 bytes and a NUL) and its length; empty when absent.
  void GetString(int16_t table, int16_t field, int16_t line, char* text, int16_t* length,
                 int32_t size);
  // Sets the entry; a length of 0 removes it. A field of 255 or more is an internal failure.
  void PutString(int16_t table, int16_t field, int16_t line, const char* text, int16_t length);
  // Removes the entry of the table and line, moving the table's later lines down one.
  void RemoveLine(int16_t table, int16_t line);
  // Moves the table's entries at the line or later up one.
  void InsertLine(int16_t table, int16_t line);

  // The stream as it stands.
  const unsigned char* StreamBytes() const { return bytes; }
  int32_t StreamLength() const { return length; }
  // Replaces the stream, as a load does; for the conversion and tests.
  void LoadStream(const unsigned char* stream, int32_t streamLength);
  int16_t ChunksWritten() const { return chunkCount; }

 private:
  void Empty();
  void Reserve(int32_t size);
  void EnsureLoaded();
  // Offset of the entry, or -1.
  int32_t Find(int16_t table, int16_t field, int16_t line) const;
  void RemoveAt(int32_t offset);
  void Append(int16_t table, int16_t field, int16_t line, const char* text, int16_t count);

  uint32_t key = 0;
  int16_t chunkCount = 0;
  unsigned char* bytes = nullptr;
  int32_t length = 0;
  int32_t capacity = 0;
  bool loaded = false;
  bool changed = false;
  CSelection* ownerSelection = nullptr;
  CSelection* spaceSelection = nullptr;
};

// A transaction in the previous layout; with CRecord::useStringspace set it keeps its
// long texts and its detail lines' in the string space.
class CTransaction7 : public CRecord {
 public:
  CTransaction7();
  void IRecord(CSelection* selection) override;
  // The first two letters of Type as a two-letter code.
  uint16_t RShortType() const;
  // The rest of detail line n's description.
  void RDetailText(int16_t line, char* text, int16_t* length, int32_t size);
};

// Accessors over a detail-line image of the previous layout.
class CDetail7 {
 public:
  explicit CDetail7(const unsigned char* image) : image(image) {}
  void RDescription(StringPtr text) const;  // at most 33 bytes
  double RDebit() const;
  double RCredit() const;
  // Debit for CI, CP and PO, Credit for CR, DI, QU and SO, |Debit - Credit| for JN; any
  // other type is an internal failure.
  double RNet(uint16_t shortType) const;

 private:
  const unsigned char* image;
};
