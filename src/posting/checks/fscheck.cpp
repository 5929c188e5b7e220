// The block and index checks of the document file, as the Diagnostics window runs them (the
// block check itself is the database's, which the open runs too). Both walk the file block
// by block through the block file's checking read, which hands over a block as the engine sees it
// (or, failing its checksum, as the file holds it) without turning the document read-only
// or alerting; everything else read from a block (table numbers, slot numbers, entry
// sizes, links) is checked before it steers anything. Records are decoded from the walked
// block itself, so a record that cannot be read is a line in the log, never a failure.
#include "posting/checks/fscheck.h"

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>
#include <vector>

#include "database/blockcheck.h"
#include "database/blockfile.h"
#include "database/btree.h"
#include "database/byteorder.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/packedrecord.h"
#include "database/slotstorage.h"
#include "database/superblock.h"
#include "database/tablefile.h"
#include "foundation/core/log.h"
#include "foundation/text/printf.h"
#include "posting/checks/diagnosticfeedback.h"
#include "schema/fieldvalues.h"
#include "schema/schema.h"

namespace {

const char kCancelled[] = "### Diagnostic cancelled ###";
// Index entries walked between two calls of the feedback.
constexpr uint64_t kItemsPerPump = 8192;

// The Diagnostics window's feedback as a check's report.
class FeedbackReport : public MCheckReport {
 public:
  explicit FeedbackReport(MDiagnosticFeedback* feedback) : feedback(feedback) {}
  void Line(bool error, const char* text) override {
    Str255 line;
    size_t n = std::min<size_t>(std::strlen(text), 255);
    line[0] = uint8_t(n);
    std::memcpy(line + 1, text, n);
    if (error)
      feedback->LogError(line);
    else
      feedback->LogInfo(line);
  }
  bool Verbose() const override { return feedback->verbose; }
  bool Stopped() override { return feedback->Stopped(); }
  void Steps(int32_t steps) override { feedback->SetProgressSteps(steps); }
  void Progress(int32_t step) override { feedback->UpdateProgress(step); }
  void Hold(bool on) override { feedback->holdLog = on; }

 private:
  MDiagnosticFeedback* feedback;
};

// Where the lines go: the feedback, or the application log when there is none.
class Reporter : public CheckLog {
 public:
  explicit Reporter(MDiagnosticFeedback* feedback)
      : CheckLog(feedback ? &report : nullptr), report(feedback) {}
  Reporter(const Reporter&) = delete;
  Reporter& operator=(const Reporter&) = delete;

 private:
  FeedbackReport report;  // constructed after the base, used only once a line is written
};

// A field's value as text for a message; a credential is never shown.
std::string ValueText(const tFieldSchema& field, const unsigned char* value) {
  if (IsSecretField(field)) return {};
  Str255 text;
  schm_print(field, text, value);
  return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

}  // namespace

void DoBlockIntegrity(MDiagnosticFeedback* feedback) {
  FeedbackReport report(feedback);
  CheckBlocks(gIFS, feedback ? &report : nullptr);
}

namespace {

// The index check of one document: each record's indexed values looked up in their keys,
// then each key's entries counted against the records found in it.
class IndexChecker {
 public:
  IndexChecker(MDiagnosticFeedback* feedback, CFileSys* fs) : out(feedback), fs(fs) {}

  void Run();

 private:
  void CheckPacked(uint32_t b, const tBlockHdr& hdr, CLFile* table);
  void CheckFixed(uint32_t b, const tBlockHdr& hdr, CLFile* table);
  // Every indexed value of a record (header and fields, record length bytes) at address.
  void CheckRecord(CLFile* table, const unsigned char* record, tPRec address, uint32_t slot);
  // False when the user stopped the check.
  bool CheckEntries(CLFile* table);
  // Whether the record at address is live and holds value in the field.
  bool RecordHolds(CLFile* table, tPRec address, const tFieldSchema& field, const unsigned char* value);

  Reporter out;
  CFileSys* fs;
  int errors = 0;
  int32_t keysChecked = 0;
  uint32_t blockSize = 0;
  int32_t progressEnd = 0;
  std::vector<unsigned char> block;
  std::vector<unsigned char> other;  // a block read to follow a key entry
  std::vector<unsigned char> record;
  // Per table, per key: the records found in the key under their own value and address.
  std::vector<std::vector<uint64_t>> matched;
};

void IndexChecker::Run() {
  if (fs == nullptr || !fs->IsOpen()) {
    out.Error("No document is open");
    return;
  }
  CBlockFile* file = fs->BlockFile();
  blockSize = file->BlockSize();
  block.resize(blockSize);
  other.resize(blockSize);
  matched.assign(size_t(std::max<int16_t>(fs->NumTables(), 0)), {});
  for (int16_t t = 0; t < fs->NumTables(); ++t)
    if (CLFile* table = fs->File(t)) matched[size_t(t)].assign(size_t(table->Schema()->keyCount), 0);

  const uint32_t total = file->TotalBlocks();
  for (uint32_t b = 0; b < total; ++b) {
    OSErr error = file->ReadBlockForCheck(b, block.data());
    tBlockHdr hdr;
    LoadBlockHdr(block.data(), &hdr);
    bool records = hdr.signature == kDataBlockSig || hdr.signature == kPackedDataBlockSig;
    if (error != noErr && records) {
      out.Error("The records of block %d cannot be read (error %d)", int(b), int(error));
      ++errors;
    } else if (records) {
      if (CLFile* table = TableOfBlock(fs, hdr)) {
        if (hdr.signature == kPackedDataBlockSig)
          CheckPacked(b, hdr, table);
        else
          CheckFixed(b, hdr, table);
      }
    }
    if (out.Stopped()) {
      out.Error(kCancelled);
      return;
    }
    out.Progress(int32_t(b + 1));
  }
  progressEnd = int32_t(total);
  for (int16_t t = 0; t < fs->NumTables(); ++t) {
    CLFile* table = fs->File(t);
    if ((table != nullptr && !CheckEntries(table)) || out.Stopped()) {
      out.Error(kCancelled);
      return;
    }
  }
  if (errors > 0) {
    out.Error("Indexes are bad. Try Reindexing.");
    // Left unmended, the open document's indexes are not saved as sound: the next open
    // rebuilds them.
    if (fs == gIFS) gIndexesFoundBad = true;
  } else
    out.Info("Indexes OK, %d keys checked", int(keysChecked));
}

void IndexChecker::CheckPacked(uint32_t b, const tBlockHdr& hdr, CLFile* table) {
  bool damaged = false;
  const size_t length = size_t(table->RecordLength());
  record.assign(length, 0);
  for (const PackedEntry& e : PackedEntries(block.data(), blockSize, &damaged)) {
    const unsigned char* image = block.data() + e.offset;
    const uint32_t slot = LoadLittleEndian32(image + kPackedSlotAt);
    tRec header{};
    if (table->UnpackRecord(image, &header, record.data() + kRecordHeaderSize) != noErr) {
      out.Error("Record %u of file %d cannot be read (block %d)", slot, int(table->TableNumber()), int(b));
      ++errors;
      continue;
    }
    header.FREE = kRecordInUse;
    std::memcpy(record.data(), &header, kRecordHeaderSize);
    CheckRecord(table, record.data(), slot | kPackedAddressBit, slot);
  }
  (void)hdr;
}

void IndexChecker::CheckFixed(uint32_t b, const tBlockHdr& hdr, CLFile* table) {
  const uint32_t length = uint32_t(table->RecordLength());
  const uint32_t perBlock = length > 0 ? (blockSize - kBlockHdrSize) / length : 0;
  (void)hdr;
  for (uint32_t s = 0; s < perBlock; ++s) {
    const unsigned char* slot = block.data() + kBlockHdrSize + s * length;
    if (LoadLittleEndian32(slot + 12) != kRecordInUse) continue;
    CheckRecord(table, slot, tPRec(b * blockSize + kBlockHdrSize + s * length), LoadLittleEndian32(slot));
  }
}

void IndexChecker::CheckRecord(CLFile* table, const unsigned char* rec, tPRec address, uint32_t slot) {
  const tFileSchema* schema = table->Schema();
  const int16_t t = table->TableNumber();
  for (int16_t f = 0; f < schema->fieldCount; ++f) {
    const tFieldSchema& field = schema->fields[f];
    if (!(field.flags & kFieldIndexed) || field.keyNumber >= schema->keyCount) continue;
    ++keysChecked;
    CKey* key = table->Key(field.keyNumber);
    tPRec found = 0;
    OSErr error = key->FindUniqueAndGetAddr(rec + field.offset, address, &found);
    if (error == noErr && found != 0 && found == address) {
      ++matched[size_t(t)][field.keyNumber];
      continue;
    }
    std::string value = ValueText(field, rec + field.offset);
    if (error == noErr && found != 0)
      out.Error("key's record ptr %u for record = %u points to wrong block, file = %d, field = %#s, val = %s",
                found & ~kPackedAddressBit, slot, int(t), field.name, value.c_str());
    else
      out.Error("missing key in record = %d, file = %d, field = %#s, val = %s", int(slot), int(t), field.name,
                value.c_str());
    ++errors;
  }
}

bool IndexChecker::RecordHolds(CLFile* table, tPRec address, const tFieldSchema& field, const unsigned char* value) {
  CBlockFile* file = fs->BlockFile();
  const unsigned char* rec = nullptr;
  if (table->IsPacked()) {
    auto* packMan = static_cast<CPackMan*>(table->Storage());
    uint32_t slot = address & ~kPackedAddressBit;
    tFilepos position = (address & kPackedAddressBit) ? packMan->GetBlockAddrForSlot(slot) : 0;
    if (position == 0 || file->ReadBlockForCheck(position / blockSize, other.data()) != noErr) return false;
    if (LoadLittleEndian16(other.data()) != kPackedDataBlockSig ||
        LoadLittleEndian16(other.data() + 2) != uint16_t(table->TableNumber()))
      return false;
    bool damaged = false;
    for (const PackedEntry& e : PackedEntries(other.data(), blockSize, &damaged)) {
      const unsigned char* image = other.data() + e.offset;
      if (LoadLittleEndian32(image + kPackedSlotAt) != slot) continue;
      tRec header{};
      record.assign(size_t(table->RecordLength()), 0);
      if (table->UnpackRecord(image, &header, record.data() + kRecordHeaderSize) != noErr) return false;
      header.FREE = kRecordInUse;
      std::memcpy(record.data(), &header, kRecordHeaderSize);
      rec = record.data();
      break;
    }
  } else {
    const uint32_t length = uint32_t(table->RecordLength());
    uint32_t b = address / blockSize, within = address % blockSize;
    if ((address & kPackedAddressBit) || length == 0 || within < kBlockHdrSize ||
        (within - kBlockHdrSize) % length != 0 || within + length > blockSize || b >= file->TotalBlocks())
      return false;
    if (file->ReadBlockForCheck(b, other.data()) != noErr || LoadLittleEndian16(other.data()) != kDataBlockSig ||
        LoadLittleEndian16(other.data() + 2) != uint16_t(table->TableNumber()))
      return false;
    rec = other.data() + within;
    if (LoadLittleEndian32(rec + 12) != kRecordInUse) return false;
  }
  if (rec == nullptr) return false;
  const unsigned char* stored = rec + field.offset;
  if (field.type != kString) return std::memcmp(stored, value, field.length) == 0;
  // An index holds a text's first piece, cut to leave room for its count.
  size_t room = std::min<size_t>(field.length, 256) - 1;
  size_t a = std::min<size_t>(stored[0], room), c = std::min<size_t>(value[0], room);
  return a == c && std::memcmp(stored + 1, value + 1, a) == 0;
}

// Entries beyond the records found in a key belong to no record or name one under another
// value; only then is the key walked item by item to name them.
bool IndexChecker::CheckEntries(CLFile* table) {
  const tFileSchema* schema = table->Schema();
  const int16_t t = table->TableNumber();
  for (int16_t f = 0; f < schema->fieldCount; ++f) {
    const tFieldSchema& field = schema->fields[f];
    if (!(field.flags & kFieldIndexed) || field.keyNumber >= schema->keyCount) continue;
    struct Item {
      tPRec address;
      uint32_t recordNumber;
      std::vector<unsigned char> key;
    };
    struct Walk {
      const tFieldSchema* field;
      Reporter* out;
      int32_t step;
      uint64_t count = 0;
      int wrongNumbers = 0;
      bool keep = false;
      bool stopped = false;
      std::vector<Item> items;
    } walk{&field, &out, progressEnd, 0, 0, false, false, {}};
    // A key of a large table is long to walk: the window is kept answering its Stop button.
    auto visit = [](tPRec address, uint32_t recordNumber, const void* key, void* reference) {
      auto* w = static_cast<Walk*>(reference);
      if (w->stopped) return;
      // A packed record's entries carry its slot as their record number (told at the first walk).
      if (!w->keep && (address & kPackedAddressBit) && recordNumber != (address & ~kPackedAddressBit)) {
        w->out->Error("key's record number %u for record = %u is wrong, field = %#s", recordNumber,
                      address & ~kPackedAddressBit, w->field->name);
        ++w->wrongNumbers;
      }
      if (++w->count % kItemsPerPump == 0) {
        w->out->Progress(w->step);
        w->stopped = w->out->Stopped();
      }
      if (w->keep) {
        auto* bytes = static_cast<const unsigned char*>(key);
        w->items.push_back({address, recordNumber, std::vector<unsigned char>(bytes, bytes + w->field->length)});
      }
    };
    CKey* key = table->Key(field.keyNumber);
    OSErr error = key->WalkTree(visit, &walk);
    if (walk.stopped) return false;
    if (error != noErr) {
      out.Error("The index of %#s.%#s is damaged (error %d)", schema->name, field.name, int(error));
      ++errors;
      continue;
    }
    errors += walk.wrongNumbers;
    if (walk.count <= matched[size_t(t)][field.keyNumber]) continue;
    walk.keep = true;
    walk.count = 0;
    if (key->WalkTree(visit, &walk) != noErr) continue;
    if (walk.stopped) return false;
    int named = 0, looked = 0;
    for (const Item& item : walk.items) {
      if (++looked % kItemsPerPump == 0) {
        out.Progress(progressEnd);
        if (out.Stopped()) return false;
      }
      if (RecordHolds(table, item.address, field, item.key.data())) continue;
      std::string value = ValueText(field, item.key.data());
      out.Error("key's record ptr %u for record = %u points to wrong block, file = %d, field = %#s, val = %s",
                item.address & ~kPackedAddressBit, item.recordNumber, int(t), field.name, value.c_str());
      ++named;
    }
    // Entries that each name a sound record but outnumber them (one record entered twice).
    if (named == 0)
      out.Error("The index of %#s.%#s holds %d entries for %d records", schema->name, field.name, int(walk.count),
                int(matched[size_t(t)][field.keyNumber]));
    errors += std::max(named, 1);
  }
  return true;
}

}  // namespace

void DoIndexIntegrity(MDiagnosticFeedback* feedback, CFileSys* fileSys) {
  IndexChecker checker(feedback, fileSys);
  checker.Run();
}
