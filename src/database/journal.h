// The session journal's file format: the entries that CSession appends (session.h) and
// its scans read back, laid out once here, and the names of the database transaction kinds.
//
// An entry is a header, for some kinds a data part, and a 4-byte trailer; every number is
// little-endian and nothing is padded, so entries are stored and loaded a byte at a time.
// The common 10 bytes of a header: u32 operation number, u8 kind (1 to 10), u8 10, u32 time.
// The trailer is a u16 (the data size in 16-bit words for kinds 6, 8 and 9, else 0) and a u16
// 0xFFFF that marks the entry complete. From version 29 every entry ends with a u32 CRC-32C
// of its header, data and trailer, so that a damaged byte anywhere is found rather than
// replayed; journals of version 28 have no checksum and are still read.
//
// From version 30 the document's blob list is journalled too: a blob stored is one or more
// put-blob entries (type, id, the blob's whole length, the offset of this entry's bytes), in
// order and nothing between them, each carrying at most kJournalMaxData bytes (an odd last
// byte padded to a whole word); a blob deleted is one delete-blob entry.
#pragma once

#include <cstdint>

enum tJournalEntryKind : uint8_t {
  kEntryStartSession = 1,
  kEntryEndSession = 2,
  kEntryStartTransaction = 3,
  kEntryEndTransaction = 4,
  kEntryAddRecord = 5,
  kEntryModifyRecord = 6,
  kEntryDeleteRecord = 7,
  kEntryModifyGlobals = 8,
  kEntryPutBlob = 9,
  kEntryDeleteBlob = 10,
};

inline constexpr uint16_t kJournalVersion = 30;
// The first version with blob entries; journals before it hold none.
inline constexpr uint16_t kJournalVersionBlobs = 30;
// The last version whose entries carry no checksum; still replayed.
inline constexpr uint16_t kJournalVersionUnchecked = 28;
inline constexpr uint32_t kJournalChecksumSize = 4;
inline constexpr uint32_t kJournalCommonSize = 10;
inline constexpr uint32_t kJournalTrailerSize = 4;
inline constexpr uint32_t kJournalLongestHeader = 26;
// The reader's buffer: no entry carries more data.
inline constexpr uint32_t kJournalMaxData = 16384;
inline constexpr uint16_t kTrailerComplete = 0xFFFF;

// An entry's fields, whichever its kind uses.
struct tJournalEntry {
  uint32_t opNumber = 0;
  uint8_t kind = 0;
  uint32_t time = 0;
  uint32_t reference = 0;  // session reference number (1) or transaction reference (3, 4)
  uint16_t version = 0;    // start and end session
  uint16_t transKind = 0;  // start transaction
  uint8_t user[4] = {};    // start transaction: P-string of at most 3 characters
  uint16_t table = 0;      // record entries
  uint32_t address = 0;
  uint32_t sequence = 0;
  uint16_t area = 0;   // modify globals
  uint16_t words = 0;  // data size in 16-bit words (5, 6, 8, 9)
  uint32_t blobType = 0;  // blob entries
  uint16_t blobId = 0;
  uint32_t blobLength = 0;  // put blob: the whole blob's length, and where this entry's bytes go
  uint32_t blobOffset = 0;
};

// The header length of a kind, 0 for a byte that is no kind.
uint32_t JournalHeaderSize(uint8_t kind);
// Whether bytes 4 and 5 of a header, read as one little-endian u16, name a valid kind.
bool IsJournalKindWord(uint16_t word);
inline bool JournalKindHasData(uint8_t kind) {
  return kind == kEntryAddRecord || kind == kEntryModifyRecord || kind == kEntryModifyGlobals ||
         kind == kEntryPutBlob;
}
inline bool JournalKindIsBlob(uint8_t kind) { return kind == kEntryPutBlob || kind == kEntryDeleteBlob; }
// The bytes of the blob a put-blob entry carries (its data less any padding), and whether its
// header is consistent: the offset within the length, and the data exactly those bytes,
// kJournalMaxData of them unless it is the blob's last entry.
inline uint32_t JournalBlobChunk(const tJournalEntry& entry) {
  uint32_t left = entry.blobLength - entry.blobOffset;
  return left < kJournalMaxData ? left : kJournalMaxData;
}
inline bool JournalBlobEntrySound(const tJournalEntry& entry) {
  return entry.blobOffset <= entry.blobLength && uint32_t(entry.words) == (JournalBlobChunk(entry) + 1) / 2;
}
// The first u16 of a kind's trailer.
inline uint16_t JournalTrailerWords(uint8_t kind, uint16_t words) {
  return kind == kEntryModifyRecord || kind == kEntryModifyGlobals || kind == kEntryPutBlob ? words : 0;
}

// The length of a whole entry whose header is loaded, with its checksum when checked.
inline uint32_t JournalEntrySize(const tJournalEntry& entry, bool checked) {
  return JournalHeaderSize(entry.kind) + (JournalKindHasData(entry.kind) ? uint32_t(entry.words) * 2 : 0) +
         kJournalTrailerSize + (checked ? kJournalChecksumSize : 0);
}

// Writes the entry's header (JournalHeaderSize(entry.kind) bytes) into out.
uint32_t StoreJournalHeader(const tJournalEntry& entry, unsigned char* out);
// Reads the fields after the common part of a header whose common part is already in entry.
void LoadJournalHeaderRest(const unsigned char* header, tJournalEntry* entry);
void LoadJournalCommon(const unsigned char* header, tJournalEntry* entry);
void StoreJournalTrailer(uint16_t words, unsigned char* out);
// Whether a trailer marks its entry complete and agrees with the header's data size.
bool JournalTrailerComplete(const unsigned char* trailer, const tJournalEntry& entry);

// Whether a journal of this version can be replayed, and whether its entries end in a checksum
// (a version newer than this program's is taken to keep them).
inline bool JournalVersionReplayable(uint16_t version) {
  return version >= kJournalVersionUnchecked && version <= kJournalVersion;
}
inline bool JournalVersionChecked(uint16_t version) { return version > kJournalVersionUnchecked; }
// The checksum of an entry's bytes (header, data, trailer), and its u32 after them.
uint32_t JournalEntryChecksum(const unsigned char* header, uint32_t headerSize, const unsigned char* data,
                              uint32_t dataSize, const unsigned char* trailer);
void StoreJournalChecksum(uint32_t checksum, unsigned char* out);
uint32_t LoadJournalChecksum(const unsigned char* in);

// The display name of a database transaction kind (1 to 54); "" for any other.
const char* TransactionName(int kind);
inline constexpr int kTransactionKinds = 54;
