// The session journal's entry layout (journal.h), stored and loaded a byte at a time so
// that the file reads the same on any host, and the names of the transaction kinds.
#include "database/journal.h"

#include <cstring>

#include "database/byteorder.h"
#include "foundation/bytes/crc32c.h"

namespace {

// Indexed by the kind itself, so slot 0 stands for no kind. A size must cover the last field
// StoreJournalHeader writes for that kind: put blob ends with a u16 at offset 24, giving 26, which
// is also kJournalLongestHeader.
constexpr uint8_t kHeaderSizes[11] = {0, 16, 16, 20, 20, 22, 23, 22, 16, 26, 16};
// The fixed byte at offset 5 of a header. It happens to equal kEntryDeleteBlob, so a delete-blob
// entry has 10 in both bytes 4 and 5.
constexpr uint8_t kKindMarker = 10;

// Indexed by kind minus 1; kind 13 has an empty name.
constexpr const char* kTransNames[kTransactionKinds] = {
    "Open Document",
    "Close Document",
    "Add Record",
    "Modify Record",
    "Delete Record(s)",
    "Import Information",
    "Delete/Merge Accounts",
    "Delete/Merge Names",
    "Save Bank Reconciliation",
    "Finalise Bank Reconciliation",
    "Process Creditor Payments",
    "Creditor Invoice: Mark for Payment",
    "",
    "Contra Invoices",
    "Cancel Transaction",
    "Write Off Invoice",
    "Send Refund to Debtor",
    "Receive Refund from Creditor",
    "Open/Close/Purge Period",
    "Print Invoices",
    "Age Balances",
    "Process Debtor Receipts",
    "editRecords",
    "Change Tax Codes",
    "Post Transactions",
    "Finalise GST",
    "Change Tax Rates",
    "Change Year Names",
    "Change Preferences",
    "Add Transaction",
    "Modify Transaction",
    "Delete Transaction(s)",
    "Set Colour",
    "Tax Invoice Printed",
    "Banking",
    "Make Job Invoice",
    "Electronic Payments",
    "Process Orders",
    "Priority Update",
    "Work-in-Progress journal",
    "Add Product",
    "Modify Product",
    "Delete Product(s)",
    "Change Password settings",
    "Modify Chart of Accounts",
    "Special operation",
    "Complete Job billing",
    "Atomic search",
    "Funds Transfer",
    "Exchange Rate Change",
    "Cheque number update",
    "Address Book import",
    "Stocktake processing",
    "Create filters",
};

}  // namespace

// The bound check keeps a stray kind byte from indexing past the table; 0 and anything from 11 up
// give 0.
uint32_t JournalHeaderSize(uint8_t kind) { return kind < 11 ? kHeaderSizes[kind] : 0; }

bool IsJournalKindWord(uint16_t word) {
  // Loaded little-endian, the kind at offset 4 is the low byte and the marker at offset 5 the high
  // one: 0x0A06 is a modify record, while 0x0A00 and 0x0A0B are refused.
  return (word >> 8) == kKindMarker && (word & 0xFF) >= kEntryStartSession &&
         (word & 0xFF) <= kEntryDeleteBlob;
}

// The kind must be 1 to 10 and out must hold that kind's whole header, since the ten common bytes
// are written before the kind is looked at. Offsets here and in LoadJournalHeaderRest must change
// together.
uint32_t StoreJournalHeader(const tJournalEntry& e, unsigned char* out) {
  uint32_t size = JournalHeaderSize(e.kind);
  // Clearing first gives the unused bytes a fixed value, such as 10, 11 and 16 to 19 of an end
  // transaction. They go to the file and into the checksum like the rest.
  std::memset(out, 0, size);
  StoreLittleEndian32(out, e.opNumber);
  out[4] = e.kind;
  out[5] = kKindMarker;
  StoreLittleEndian32(out + 6, e.time);
  switch (e.kind) {
    case kEntryStartSession:
    case kEntryEndSession:
      StoreLittleEndian32(out + 10, e.reference);
      StoreLittleEndian16(out + 14, e.version);
      break;
    case kEntryStartTransaction:
      StoreLittleEndian16(out + 10, e.transKind);
      StoreLittleEndian32(out + 12, e.reference);
      std::memcpy(out + 16, e.user, 4);
      break;
    case kEntryEndTransaction:
      StoreLittleEndian32(out + 12, e.reference);
      break;
    case kEntryAddRecord:
    case kEntryDeleteRecord:
      StoreLittleEndian16(out + 10, e.table);
      StoreLittleEndian32(out + 12, e.address);
      StoreLittleEndian32(out + 16, e.sequence);
      // A deletion has the same 22-byte header as an addition but no data part, so its count is
      // stored as 0 whatever the entry holds.
      StoreLittleEndian16(out + 20, e.kind == kEntryAddRecord ? e.words : 0);
      break;
    case kEntryModifyRecord:  // the one header with a one-byte table number
      // Only the low 8 bits are kept, so the table number must be at most 255 to load back
      // unchanged.
      out[10] = uint8_t(e.table);
      StoreLittleEndian32(out + 11, e.address);
      StoreLittleEndian32(out + 15, e.sequence);
      StoreLittleEndian16(out + 21, e.words);  // offset 19 stays 0
      break;
    case kEntryModifyGlobals:
      StoreLittleEndian16(out + 10, e.area);
      StoreLittleEndian16(out + 14, e.words);  // offset 12 stays 0
      break;
    case kEntryPutBlob:
      StoreLittleEndian32(out + 16, e.blobLength);
      StoreLittleEndian32(out + 20, e.blobOffset);
      StoreLittleEndian16(out + 24, e.words);
      // Both blob kinds keep type and id at offsets 10 to 15; put blob adds its own fields after
      // them.
      [[fallthrough]];
    case kEntryDeleteBlob:
      StoreLittleEndian32(out + 10, e.blobType);
      StoreLittleEndian16(out + 14, e.blobId);
      break;
    default:
      break;
  }
  return size;
}

// Must run before LoadJournalHeaderRest, which picks its layout by the kind set here. Ten bytes
// are enough for this step, and the kind then gives the length of the full header. The marker at
// offset 5 is not checked here.
void LoadJournalCommon(const unsigned char* h, tJournalEntry* e) {
  e->opNumber = LoadLittleEndian32(h);
  e->kind = h[4];
  e->time = LoadLittleEndian32(h + 6);
}

// h points to the start of the header, not to the bytes after the common part. Fields the kind
// does not use keep whatever the entry held before.
void LoadJournalHeaderRest(const unsigned char* h, tJournalEntry* e) {
  switch (e->kind) {
    case kEntryStartSession:
    case kEntryEndSession:
      e->reference = LoadLittleEndian32(h + 10);
      e->version = LoadLittleEndian16(h + 14);
      break;
    case kEntryStartTransaction:
      e->transKind = LoadLittleEndian16(h + 10);
      e->reference = LoadLittleEndian32(h + 12);
      std::memcpy(e->user, h + 16, 4);
      // The first byte is the string's length, and the array has room for three characters after
      // it. A stored length of 200 becomes 3, so a reader of the string stays inside the array.
      if (e->user[0] > 3) e->user[0] = 3;
      break;
    case kEntryEndTransaction:
      e->reference = LoadLittleEndian32(h + 12);
      break;
    case kEntryAddRecord:
    case kEntryDeleteRecord:
      e->table = LoadLittleEndian16(h + 10);
      e->address = LoadLittleEndian32(h + 12);
      e->sequence = LoadLittleEndian32(h + 16);
      e->words = e->kind == kEntryAddRecord ? LoadLittleEndian16(h + 20) : 0;
      break;
    case kEntryModifyRecord:
      e->table = h[10];
      e->address = LoadLittleEndian32(h + 11);
      e->sequence = LoadLittleEndian32(h + 15);
      e->words = LoadLittleEndian16(h + 21);
      break;
    case kEntryModifyGlobals:
      e->area = LoadLittleEndian16(h + 10);
      e->words = LoadLittleEndian16(h + 14);
      break;
    case kEntryPutBlob:
      e->blobLength = LoadLittleEndian32(h + 16);
      e->blobOffset = LoadLittleEndian32(h + 20);
      e->words = LoadLittleEndian16(h + 24);
      [[fallthrough]];
    case kEntryDeleteBlob:
      e->blobType = LoadLittleEndian32(h + 10);
      e->blobId = LoadLittleEndian16(h + 14);
      break;
    default:
      break;
  }
}

// The count must come from JournalTrailerWords for the entry's kind, or JournalTrailerComplete
// will not accept the trailer.
void StoreJournalTrailer(uint16_t words, unsigned char* out) {
  StoreLittleEndian16(out, words);
  StoreLittleEndian16(out + 2, kTrailerComplete);
}

// Needs the entry's whole header loaded, as the expected count depends on kind and words. With 12
// words, a modify record must end in 0C 00 FF FF, but an add record in 00 00 FF FF.
bool JournalTrailerComplete(const unsigned char* trailer, const tJournalEntry& e) {
  return LoadLittleEndian16(trailer + 2) == kTrailerComplete &&
         LoadLittleEndian16(trailer) == JournalTrailerWords(e.kind, e.words);
}

uint32_t JournalEntryChecksum(const unsigned char* header, uint32_t headerSize, const unsigned char* data,
                              uint32_t dataSize, const unsigned char* trailer) {
  // Each call carries on from the previous result, so the three parts sum as if they lay in one
  // buffer, in file order. dataSize is in bytes, not words, and data is not touched when it is 0.
  uint32_t crc = Crc32c(0, header, headerSize);
  if (dataSize != 0) crc = Crc32c(crc, data, dataSize);
  return Crc32c(crc, trailer, kJournalTrailerSize);
}

void StoreJournalChecksum(uint32_t checksum, unsigned char* out) { StoreLittleEndian32(out, checksum); }

uint32_t LoadJournalChecksum(const unsigned char* in) { return LoadLittleEndian32(in); }

const char* TransactionName(int kind) {
  // Kind 1 reads slot 0 and kind 54 slot 53. The result is never null, but an empty name does not
  // prove the kind out of range, since kind 13 gives one too.
  return kind >= 1 && kind <= kTransactionKinds ? kTransNames[kind - 1] : "";
}
