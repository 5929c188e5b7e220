// The reading half of the session journal: the four scans (dump, check one transaction,
// list the top-level operations, replay), and the two uses of a journal, restoring the
// last session after a crash and rolling the open document back to a chosen operation.
//
// The journal is read as untrusted input. Every entry is checked before it is used: its
// kind, its sizes against the 16,384-byte data buffer, its trailer, and against the open
// document its table number, record image and globals area. A top-level operation is
// listed only when all its entries are whole and valid and its end reached the journal, so
// a replay applies whole operations or none; one that still fails (a sequence number that
// does not match) is set aside with the user told, never ending the program.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "database/byteorder.h"
#include "database/journal.h"
#include "database/journalwindows.h"
#include "database/packedrecord.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/numformat.h"
#include "foundation/text/printf.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "platform/memory.h"
#include "schema/schema.h"

namespace {

constexpr int16_t kBadSessionAlert = 138;
constexpr int16_t kNoRecoverableDataAlert = 211;
constexpr int16_t kOtherVersionAlert = 227;
constexpr int16_t kScanningMessage = 40;   // items of string list 136
constexpr int16_t kRestoringMessage = 41;
constexpr int32_t kScanGrowth = 1000;

void ProgressOpen(int16_t message, int32_t steps) {
  if (gProgressHooks.open) gProgressHooks.open(message, steps);
}
void ProgressUpdate() {
  if (gProgressHooks.update) gProgressHooks.update();
}
bool ProgressStopped() { return gProgressHooks.stopped && gProgressHooks.stopped(); }
void ProgressClose() {
  if (gProgressHooks.close) gProgressHooks.close();
}

uint32_t JournalDocumentRefNum() { return gSessionShell.sessionRefNum ? gSessionShell.sessionRefNum() : 0; }

// What the user is told of a journal damaged part way and of a replay that failed (list
// 160: title and text of each); "^0" is the journal's name, "^1" a count of operations or an
// operation number.
enum : int16_t { kSessionMessages = 160, kDamagedTitle = 1, kDamagedText, kFailedTitle, kFailedText };

void SessionAlert(int16_t title, int16_t text) {
  Str255 t = {}, m = {};
  GetIndStringFromResource(t, kSessionMessages, title);
  GetIndStringFromResource(m, kSessionMessages, text);
  SimpleAlert(PToStd(t).c_str(), PToStd(m).c_str(), 2);
}

void SetParams(const std::string& name, int64_t number) {
  Str255 p0 = {}, p1 = {};
  StdToP(name, p0);
  LongToPString(number, p1);
  ParamText(p0, p1, nullptr, nullptr);
}

bool GrowScanPB(tSessionScanPB* pb) {
  int32_t capacity = pb->capacity + kScanGrowth;
  Handle* handles[4] = {&pb->kinds, &pb->times, &pb->opNumbers, &pb->users};
  Size sizes[4] = {Size(capacity) * 2, Size(capacity) * 4, Size(capacity) * 4, Size(capacity) * 4};
  for (int i = 0; i < 4; ++i) {
    if (*handles[i] == nullptr)
      *handles[i] = NewHandle(sizes[i]);
    else
      SetHandleSize(*handles[i], sizes[i]);
    if (*handles[i] == nullptr || GetHandleSize(*handles[i]) < sizes[i]) return false;
  }
  pb->capacity = capacity;
  return true;
}

void ListOperation(tSessionScanPB* pb, uint16_t kind, const tJournalEntry& e) {
  int32_t i = pb->count;
  StoreLittleEndian16(*pb->kinds + size_t(i) * 2, kind);
  StoreLittleEndian32(*pb->times + size_t(i) * 4, e.time);
  StoreLittleEndian32(*pb->opNumbers + size_t(i) * 4, e.opNumber);
  std::memcpy(*pb->users + size_t(i) * 4, e.user, 4);
  ++pb->count;
}

// A tiny writer for the diagnostic dump's XML.
class DumpXML {
 public:
  void Attribute(const char* name, const std::string& value) {
    pending += ' ';
    pending += name;
    pending += "=\"" + Escape(value) + '"';
  }
  void Begin(const char* element) {
    out += Indent() + '<' + element + pending + ">\n";
    pending.clear();
    ++depth;
  }
  void End(const char* element) {
    if (depth > 0) --depth;
    out += Indent() + "</" + element + ">\n";
  }
  void Empty(const char* element) {
    out += Indent() + '<' + element + pending + "></" + element + ">\n";
    pending.clear();
  }
  std::string Finish() {
    while (depth > 0) End("session");
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + out;
  }

 private:
  static std::string Escape(const std::string& text) {
    std::string escaped;
    for (char c : text) {
      switch (c) {
        case '&': escaped += "&amp;"; break;
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '"': escaped += "&quot;"; break;
        default: escaped += c;
      }
    }
    return escaped;
  }
  std::string Indent() const { return std::string(size_t(depth) * 2, ' '); }
  std::string out, pending;
  int depth = 0;
};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char buffer[600];
  va_list args;
  va_start(args, format);
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  return buffer;
}

// A four-character code as text, a byte that is no printable character as '?'.
std::string BlobTypeText(uint32_t code) {
  std::string text;
  for (int shift = 24; shift >= 0; shift -= 8) {
    const char c = char((code >> shift) & 0xFF);
    text += c >= 0x20 && c < 0x7F ? c : '?';
  }
  return text;
}

std::string TableName(int16_t table) {
  if (table < 0 || table >= gSchema8.tableCount) return "?";
  return PToStd(gSchema8.tables[table].name);
}

// A journal left by a session whose save replaced the document but that ended before it
// could delete its journal: its name and its start entry carry a reference number older than
// the document's. The reference changes only when a save replaces the document, and the
// save's document holds every operation that journal recorded, so it is removed. Any other
// file (the current journal, one set aside, one not a journal) is left alone.
void RemoveAppliedJournals() {
  std::string current = CSession::JournalName();
  size_t blank = current.rfind(' ');
  if (blank == std::string::npos) return;
  std::string prefix = current.substr(0, blank + 1);
  CFileSpec spec;
  spec.SpecifyInMagicFolder(kDocumentFolder, current.c_str(), kSpecifyOnly);
  std::filesystem::path folder = std::filesystem::path(spec.GetNativePathString()).parent_path();
  std::error_code failed;
  std::vector<std::filesystem::path> applied;
  for (const auto& item : std::filesystem::directory_iterator(folder, failed)) {
    std::string name = item.path().filename().string();
    if (name == current || name.size() <= prefix.size() + 5 || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - 5, 5, ".sess") != 0)
      continue;
    std::string hex = name.substr(prefix.size(), name.size() - prefix.size() - 5);
    if (hex.empty() || hex.size() > 8 || hex.find_first_not_of("0123456789abcdef") != std::string::npos) continue;
    auto reference = uint32_t(std::stoul(hex, nullptr, 16));
    unsigned char bytes[16 + kJournalTrailerSize] = {};
    std::ifstream in(item.path(), std::ios::binary);
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes)) continue;
    tJournalEntry first;
    LoadJournalCommon(bytes, &first);
    if (first.kind != kEntryStartSession || JournalHeaderSize(first.kind) != 16) continue;
    LoadJournalHeaderRest(bytes, &first);
    if (first.reference != reference || first.reference == JournalDocumentRefNum() ||
        !JournalTrailerComplete(bytes + 16, first))
      continue;
    applied.push_back(item.path());
  }
  for (const auto& path : applied) {
    std::filesystem::remove(path, failed);
    ConsoleOutput("[INFO] session file %s already applied by the last save; removed", path.filename().c_str());
  }
}

}  // namespace

// ---- Reading entries ----------------------------------------------------------------------

// Scans read the journal through a buffer from their own position, readPos; the file's own
// mark is set from it when a scan ends.
void CSession::BeginReading(int64_t position) {
  int64_t length = 0;
  GetLength(&length);
  scanLength = length;
  readPos = position;
  bufferFill = 0;
}

// count bytes at readPos; a range the file lacks or cannot give reads as zeros.
void CSession::ReadAt(void* out, uint32_t count) {
  constexpr size_t kChunk = 1 << 16;
  auto* to = static_cast<unsigned char*>(out);
  while (count > 0) {
    if (readPos < bufferStart || readPos >= bufferStart + int64_t(bufferFill)) {
      bufferStart = readPos;
      bufferFill = 0;
      size_t wanted = size_t(std::min<int64_t>(int64_t(kChunk), std::max<int64_t>(scanLength - readPos, 0)));
      readBuffer.resize(kChunk);
      if (wanted == 0 || SetMark(readPos, fsFromStart) != noErr || ReadSome(readBuffer.data(), uint32_t(wanted)) != noErr) {
        std::memset(to, 0, count);
        readPos += count;
        return;
      }
      bufferFill = wanted;
    }
    size_t offset = size_t(readPos - bufferStart);
    size_t n = std::min<size_t>(count, bufferFill - offset);
    std::memcpy(to, readBuffer.data() + offset, n);
    to += n;
    count -= uint32_t(n);
    readPos += int64_t(n);
  }
}

CSession::EntryRead CSession::ReadEntry(tJournalEntry* e, unsigned char* data) {
  *e = tJournalEntry();
  int64_t length = scanLength;
  int64_t left = length - readPos;
  if (left <= 0) return EntryRead::kEnd;
  unsigned char header[kJournalLongestHeader] = {};
  if (left < int64_t(kJournalCommonSize)) return readPos = length, EntryRead::kTruncated;
  ReadAt(header, kJournalCommonSize);
  left -= kJournalCommonSize;
  LoadJournalCommon(header, e);
  if (!IsJournalKindWord(LoadLittleEndian16(header + 4))) {
    e->kind = 0;
    return EntryRead::kInvalid;
  }
  uint32_t rest = JournalHeaderSize(e->kind) - kJournalCommonSize;
  if (left < int64_t(rest)) return readPos = length, EntryRead::kTruncated;
  ReadAt(header + kJournalCommonSize, rest);
  left -= rest;
  LoadJournalHeaderRest(header, e);
  if (JournalKindIsBlob(e->kind) && !blobEntries) return EntryRead::kInvalid;
  if (e->kind == kEntryPutBlob &&
      (e->blobLength > uint32_t(kMaxBlobLength) || !JournalBlobEntrySound(*e)))
    return EntryRead::kInvalid;
  if (JournalKindHasData(e->kind)) {
    uint32_t size = uint32_t(e->words) * 2;
    if (size > kJournalMaxData) return EntryRead::kInvalid;
    if (left < int64_t(size)) return readPos = length, EntryRead::kTruncated;
    ReadAt(data, size);
    left -= size;
  } else if (e->words != 0) {
    return EntryRead::kInvalid;
  }
  const uint32_t tail = kJournalTrailerSize + (entryChecksums ? kJournalChecksumSize : 0);
  unsigned char trailer[kJournalTrailerSize + kJournalChecksumSize] = {};
  if (left < int64_t(tail)) return readPos = length, EntryRead::kTruncated;
  ReadAt(trailer, tail);
  if (entryChecksums) {
    // Every byte of a whole entry is covered: one that fails is damage, never a crash's cut.
    uint32_t size = JournalKindHasData(e->kind) ? uint32_t(e->words) * 2 : 0;
    uint32_t sum = JournalEntryChecksum(header, JournalHeaderSize(e->kind), data, size, trailer);
    if (sum != LoadJournalChecksum(trailer + kJournalTrailerSize) || !JournalTrailerComplete(trailer, *e))
      return EntryRead::kInvalid;
    return EntryRead::kOk;
  }
  if (!JournalTrailerComplete(trailer, *e))
    return left == kJournalTrailerSize ? EntryRead::kTruncated : EntryRead::kInvalid;
  return EntryRead::kOk;
}

// Whether an entry can be applied to the open document as it stands in the journal.
bool CSession::EntryFits(const tJournalEntry& e, const unsigned char* data) {
  switch (e.kind) {
    case kEntryAddRecord:
    case kEntryModifyRecord:
    case kEntryDeleteRecord: {
      CLFile* table = TableFile(int16_t(e.table));
      if (table == nullptr || !(e.address & kPackedAddressBit)) return false;
      if (e.kind == kEntryDeleteRecord) return true;
      uint32_t size = uint32_t(e.words) * 2;
      if (size < kPackedHeaderLength || LoadLittleEndian16(data + 2) != size ||
          LoadLittleEndian32(data + 8) != e.sequence)
        return false;
      tRec header{};
      fields.resize(size_t(table->RecordLength()) - kRecordHeaderSize);
      return table->UnpackRecord(data, &header, fields.data()) == noErr;
    }
    case kEntryModifyGlobals:
      return e.area < uint16_t(areaCount) && uint32_t(e.words) * 2 == uint32_t(areaSizes[e.area]);
    case kEntryPutBlob:
    case kEntryDeleteBlob:
      return fileSys != nullptr && fileSys->BlockFile() != nullptr;
    default:
      return true;
  }
}

namespace {

// A blob's put entries come one after another, from offset 0 to its length, nothing between
// them; the follower of an operation's entries checks that order.
struct BlobRun {
  bool open = false;
  uint32_t type = 0, length = 0, next = 0;
  uint16_t id = 0;
  // False for an entry out of order; closes the run at its last entry.
  bool Take(const tJournalEntry& e) {
    if (e.kind != kEntryPutBlob) return !open;
    if (!open) {
      if (e.blobOffset != 0) return false;
      open = true;
      type = e.blobType;
      id = e.blobId;
      length = e.blobLength;
      next = 0;
    } else if (e.blobType != type || e.blobId != id || e.blobLength != length || e.blobOffset != next) {
      return false;
    }
    next += JournalBlobChunk(e);
    if (next == length) open = false;
    return true;
  }
};

}  // namespace

// ---- Scan 1: one transaction complete -----------------------------------------------------

CSession::CheckResult CSession::ScanCheck(uint32_t ref, bool restoreMark) {
  int64_t start = readPos;
  std::vector<uint32_t> open;  // references of the nested transactions, innermost last
  BlobRun blob;
  CheckResult result = CheckResult::kDamaged;
  tJournalEntry e;
  for (;;) {
    if (!restoreMark) {
      ProgressUpdate();
      if (ProgressStopped()) {
        result = CheckResult::kStopped;
        break;
      }
    }
    EntryRead read = ReadEntry(&e, dataBuffer.data());
    if (read == EntryRead::kEnd || read == EntryRead::kTruncated) {
      result = CheckResult::kIncomplete;
      break;
    }
    if (read == EntryRead::kInvalid || !EntryFits(e, dataBuffer.data())) break;
    if (!blob.Take(e)) break;
    if (e.kind == kEntryStartSession) break;
    if (e.kind == kEntryEndSession) {
      result = CheckResult::kIncomplete;
      break;
    }
    if (e.kind == kEntryStartTransaction) {
      if (open.size() + 1 >= size_t(kMaxTransactionDepth)) break;
      open.push_back(e.reference);
    } else if (e.kind == kEntryEndTransaction) {
      if (open.empty()) {
        if (e.reference == ref) result = CheckResult::kComplete;
        break;
      }
      if (open.back() != e.reference) break;
      open.pop_back();
    }
  }
  if (restoreMark) readPos = start;
  return result;
}

// ---- Scan 2: the list of top-level operations ---------------------------------------------

bool CSession::ScanList(tSessionScanPB* pb) {
  DisposeSessionScanPB(pb);
  damaged = false;
  int64_t length = scanLength;
  ProgressOpen(kScanningMessage, int32_t(length > INT32_MAX ? INT32_MAX : length));
  tJournalEntry e;
  for (;;) {
    ProgressUpdate();
    if (ProgressStopped()) {
      ProgressClose();
      return false;
    }
    if (pb->count == pb->capacity && !GrowScanPB(pb)) break;
    EntryRead read = ReadEntry(&e, dataBuffer.data());
    if (read == EntryRead::kEnd || read == EntryRead::kTruncated) break;
    if (read == EntryRead::kInvalid) {
      damaged = true;
      break;
    }
    bool stop = false;
    switch (e.kind) {
      case kEntryStartSession:
        if (e.reference != JournalDocumentRefNum()) {
          ConsoleOutput("[ERROR] bad session ref num");
          StdAlert(2, kBadSessionAlert);
          ProgressClose();
          return false;
        }
        break;
      case kEntryEndSession:
        stop = true;
        break;
      case kEntryStartTransaction: {
        CheckResult check = ScanCheck(e.reference, false);
        if (check == CheckResult::kStopped) {
          ProgressClose();
          return false;
        }
        if (check != CheckResult::kComplete) {
          damaged = check == CheckResult::kDamaged;
          stop = true;
        } else {
          ListOperation(pb, e.transKind, e);
        }
        break;
      }
      case kEntryEndTransaction:
        ConsoleOutput("[ERROR] dbop_endTransaction -- degenerate session");
        break;
      default: {
        // Blob entries are written only inside an operation.
        if (JournalKindIsBlob(e.kind) || !EntryFits(e, dataBuffer.data())) {
          damaged = true;
          stop = true;
          break;
        }
        static constexpr uint16_t kBareKinds[] = {3, 4, 5, 29};  // add, modify, delete, globals
        ListOperation(pb, kBareKinds[e.kind - kEntryAddRecord], e);
        break;
      }
    }
    if (stop) break;
  }
  ProgressClose();
  return true;
}

// ---- Scan 3: replay -----------------------------------------------------------------------

bool CSession::ApplyBlobEntry(const tJournalEntry& e, const unsigned char* data) {
  CXDataFile* document = fileSys->BlockFile();
  if (e.kind == kEntryDeleteBlob) {
    document->DeleteObject(OSType(e.blobType), int16_t(e.blobId));
    return true;
  }
  if (e.blobOffset == 0) blobBytes.clear();
  if (e.blobOffset != blobBytes.size()) return false;
  const uint32_t chunk = JournalBlobChunk(e);
  blobBytes.insert(blobBytes.end(), data, data + chunk);
  if (blobBytes.size() < e.blobLength) return true;
  Handle whole = nullptr;
  if (PtrToHand(blobBytes.data(), &whole, Size(blobBytes.size())) != noErr) return false;
  document->PutObject(OSType(e.blobType), int16_t(e.blobId), whole);
  blobBytes.clear();
  blobBytes.shrink_to_fit();
  return true;
}

bool CSession::ApplyEntry(const tJournalEntry& e, const unsigned char* data) {
  if (!EntryFits(e, data)) return false;
  if (JournalKindIsBlob(e.kind)) return ApplyBlobEntry(e, data);
  if (e.kind == kEntryModifyGlobals) {
    std::memcpy(areas[e.area], data, size_t(e.words) * 2);
    return true;
  }
  CLFile* table = TableFile(int16_t(e.table));
  tRec header{};
  if (e.kind != kEntryDeleteRecord) {
    fields.resize(size_t(table->RecordLength()) - kRecordHeaderSize);
    if (table->UnpackRecord(data, &header, fields.data()) != noErr) return false;
  }
  // A record to change must be one the table can have issued: the table looks a slot up
  // only in a slot map that its records have made.
  if (e.kind != kEntryAddRecord &&
      (table->FileSize() == 0 || (e.address & ~kPackedAddressBit) >= table->FileExtent()))
    return false;
  uint32_t time = header.LastModifiedTime != 0 ? header.LastModifiedTime : e.time;
  bool matched = true;
  switch (e.kind) {
    case kEntryAddRecord:
      table->Seek(0);
      if (table->Write(fields.data(), kWriteAllocate, true, time, 0) != noErr) return false;
      // Later entries find the record by its address: both must be what the session had.
      matched = table->SequenceNum() == e.sequence && table->Address() == e.address;
      break;
    case kEntryModifyRecord:
      if (table->Seek(e.address) != noErr) return false;
      matched = table->SequenceNum() == e.sequence;
      if (matched && table->Write(fields.data(), kWriteCombined, true, time, 0) != noErr) return false;
      break;
    case kEntryDeleteRecord:
      if (table->Seek(e.address) != noErr) return false;
      matched = table->SequenceNum() == e.sequence;
      if (matched && table->Deallocate() != noErr) return false;
      break;
    default:
      break;
  }
  if (!matched) ConsoleOutput("[ERROR] %s ", Format("restore failed at op number %d", int(e.opNumber)).c_str());
  return matched;
}

bool CSession::ScanReplay(int32_t count) {
  ProgressOpen(kRestoringMessage, count);
  if (count <= 0) {
    ProgressClose();
    return true;
  }
  int32_t replayed = 0;
  bool failed = false;
  depth = 0;
  blobBytes.clear();
  tJournalEntry e;
  while (replayed < count) {
    EntryRead read = ReadEntry(&e, dataBuffer.data());
    if (read != EntryRead::kOk) {
      failed = read == EntryRead::kInvalid;
      break;
    }
    if (e.kind == kEntryEndSession) break;
    if (e.kind == kEntryStartSession) continue;
    if (e.kind == kEntryStartTransaction) {
      // A top-level operation is applied only when all of it is whole and valid.
      if (depth == 0 && ScanCheck(e.reference, true) != CheckResult::kComplete) break;
      if (depth >= kMaxTransactionDepth) {
        failed = true;
        break;
      }
      ++depth;
      continue;
    }
    if (e.kind == kEntryEndTransaction) {
      if (depth == 0) continue;  // a stray end, skipped as the list skipped it
      if (--depth == 0) {
        ++replayed;
        ProgressUpdate();
      }
      continue;
    }
    if (!ApplyEntry(e, dataBuffer.data())) {
      failedOp = e.opNumber;
      failed = true;
      break;
    }
    if (depth == 0) ++replayed;
  }
  depth = 0;
  ProgressClose();
  if (gSessionShell.globalsReplayed) gSessionShell.globalsReplayed();
  if (failed && failedOp == 0) failedOp = e.opNumber;
  return !failed;
}

// ---- Scan 0: the diagnostic dump ----------------------------------------------------------

bool CSession::ScanDump() {
  std::string text;
  DumpXML xml;
  int dumpDepth = 0;
  tJournalEntry e;
  bool ended = false;
  while (!ended) {
    EntryRead read = ReadEntry(&e, dataBuffer.data());
    if (read == EntryRead::kEnd) break;
    if (read == EntryRead::kTruncated || e.kind == 0) {
      text += "Invalid Operation\nEND OF RECOVERABLE SESSION\n";
      break;
    }
    Str255 when = {};
    NumberFormatter().FmtDtoP(-2, e.time, when);
    text += Format("Op Number:\t%d\n", int(e.opNumber));
    text += "Time:\t" + PToStd(when) + "\n";
    switch (e.kind) {
      case kEntryStartSession:
        if (e.reference != JournalDocumentRefNum()) {
          StdAlert(2, kBadSessionAlert);
          return false;
        }
        xml.Begin("session");
        text += Format("Start Session\n\tSession Ref Num:\t%d\n", int(e.reference));
        break;
      case kEntryStartTransaction:
        text += Format("Start Transaction %s, id = %d, depth = %d\n", TransactionName(e.transKind), int(e.reference),
                       dumpDepth);
        xml.Attribute("type", TransactionName(e.transKind));
        xml.Attribute("id", std::to_string(e.reference));
        xml.Begin("transaction");
        ++dumpDepth;
        break;
      case kEntryEndTransaction:
        --dumpDepth;
        text += Format("End Transaction, id = %d, depth = %d\n", int(e.reference), dumpDepth);
        xml.End("transaction");
        break;
      case kEntryAddRecord:
      case kEntryModifyRecord:
      case kEntryDeleteRecord: {
        static constexpr const char* kVerbs[] = {"Add", "Modify", "Delete"};
        static constexpr const char* kElements[] = {"Add_Record", "Modify_Record", "Delete_Record"};
        int which = e.kind - kEntryAddRecord;
        std::string table = TableName(int16_t(e.table));
        text += Format("%s %s\n\tSlot:\t%d\n\tSeq:\t%d\n", kVerbs[which], table.c_str(), int(e.address),
                       int(e.sequence));
        if (e.kind == kEntryModifyRecord) text += "\tOffset:\t0\n";
        if (e.kind != kEntryDeleteRecord) text += Format("\tSize:\t%d\n", int(e.words) * 2);
        xml.Attribute("table", table);
        xml.Attribute("seq", std::to_string(e.sequence));
        xml.Attribute("slot", std::to_string(e.address));
        xml.Empty(kElements[which]);
        break;
      }
      case kEntryModifyGlobals:
        text += Format("Modify Globals\n\tOffset:\t0\n\tSize:\t%d\n", int(e.words) * 2);
        xml.Empty("Modify_Globals");
        break;
      case kEntryPutBlob:
      case kEntryDeleteBlob: {
        const std::string type = BlobTypeText(e.blobType);
        if (e.kind == kEntryPutBlob)
          text += Format("Put Blob\n\tType:\t%s\n\tID:\t%d\n\tLength:\t%u\n\tOffset:\t%u\n\tSize:\t%u\n",
                         type.c_str(), int(int16_t(e.blobId)), e.blobLength, e.blobOffset, JournalBlobChunk(e));
        else
          text += Format("Delete Blob\n\tType:\t%s\n\tID:\t%d\n", type.c_str(), int(int16_t(e.blobId)));
        xml.Attribute("type", type);
        xml.Attribute("id", std::to_string(int16_t(e.blobId)));
        if (e.kind == kEntryPutBlob) {
          xml.Attribute("length", std::to_string(e.blobLength));
          xml.Attribute("offset", std::to_string(e.blobOffset));
        }
        xml.Empty(e.kind == kEntryPutBlob ? "Put_Blob" : "Delete_Blob");
        break;
      }
      case kEntryEndSession:
        text += Format("End Session\n\tSession Ref Num:\t%d\n", int(e.reference));
        xml.End("session");
        ended = true;
        break;
      default:
        break;
    }
    text += read == EntryRead::kOk ? "\tTrailer OK\n" : "\tBAD TRAILER\n";
    if (read != EntryRead::kOk) {
      text += "Invalid Operation\nEND OF RECOVERABLE SESSION\n";
      break;
    }
    if (!ended) text += "---------------------\n";
  }
  // The dump is a diagnostic: a file that cannot be written is logged, and the restore
  // goes on.
  CFileSpec textSpec;
  textSpec.Specify("session.text");
  if (WriteStringToFile(text, &textSpec) != noErr) ConsoleOutput("[ERROR] could not write session.text");
  CFileSpec xmlSpec;
  xmlSpec.SpecifyInMagicFolder(kDocumentFolder, "session_dump.xml", kSpecifyOnly);
  xmlSpec.ThrowOut();
  if (WriteStringToFile(xml.Finish(), &xmlSpec) != noErr) ConsoleOutput("[ERROR] could not write session_dump.xml");
  return true;
}

// ---- The scans' entry point ---------------------------------------------------------------

bool CSession::SessionScan(tScan scan, tSessionScanPB* pb, bool restoreMark) {
  WritePending();  // the scan reads the file
  dataBuffer.assign(kJournalMaxData, 0);
  int64_t start = 0;
  GetMark(&start);
  BeginReading(start);
  bool result = false;
  switch (scan) {
    case kScanDump:
      result = ScanDump();
      break;
    case kScanCheck:
      result = pb != nullptr &&
               ScanCheck(*reinterpret_cast<const uint32_t*>(pb), restoreMark) == CheckResult::kComplete;
      break;
    case kScanList:
      result = pb != nullptr && ScanList(pb);
      break;
    case kScanReplay:
      result = pb != nullptr && ScanReplay(pb->count);
      break;
  }
  SetMark(restoreMark ? start : readPos, fsFromStart);
  return result;
}

// ---- Restore ------------------------------------------------------------------------------

// The journal's first entry: a whole start-session entry of the document's reference number.
// Its version says whether the entries carry checksums. A first entry that reads as one
// without a checksum but is followed by its own checksum is one whose version was damaged.
bool CSession::FirstEntrySound(uint16_t* version) {
  dataBuffer.assign(kJournalMaxData, 0);
  constexpr uint32_t kStartSize = 16;
  unsigned char start[kStartSize + kJournalTrailerSize + kJournalChecksumSize] = {};
  BeginReading(0);
  ReadAt(start, sizeof start);
  entryChecksums = JournalVersionChecked(LoadLittleEndian16(start + 14));
  bool lookalike = !entryChecksums && scanLength >= int64_t(sizeof start) &&
                   LoadJournalChecksum(start + kStartSize + kJournalTrailerSize) ==
                       JournalEntryChecksum(start, kStartSize, nullptr, 0, start + kStartSize);
  BeginReading(0);
  tJournalEntry first;
  bool sound = ReadEntry(&first, dataBuffer.data()) == EntryRead::kOk && first.kind == kEntryStartSession &&
               first.reference == JournalDocumentRefNum() && !lookalike;
  *version = first.version;
  blobEntries = first.version >= kJournalVersionBlobs;
  SetMark(0, fsFromStart);
  return sound;
}

bool CSession::ListIsTrivial(const tSessionScanPB& pb) {
  return pb.count == 0 || (pb.count == 1 && ScanKind(pb, 0) == kTransOpenDocument);
}

// Closes the journal and renames it out of the way, so that the document can open as last
// saved and begin a journal of the same name, while the failed one is kept for support.
std::string CSession::SetAside() {
  Close();
  Str255 name = {};
  fileSpec.GetRealName(name);
  std::string base = PToStd(name);
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string aside = base + (attempt == 0 ? " (not restored)" : Format(" (not restored %d)", attempt));
    Str255 newName = {};
    StdToP(aside, newName);
    if (ChangeName(newName) == noErr) return aside;
  }
  return base;
}

int16_t CSession::ReplayFailed() {
  std::string aside = SetAside();
  SetParams(aside, failedOp);
  ConsoleOutput("[ERROR] session file not restored; kept as %s", aside.c_str());
  SessionAlert(kFailedTitle, kFailedText);
  return kRestoreFailed;
}

int16_t CSession::SessionRestore() {
  if (ReadOnlyDocument()) return kRestoreNothing;
  RemoveAppliedJournals();
  if (!OpenJournal(fsRdPerm)) return kRestoreNothing;
  uint16_t version = 0;
  if (!FirstEntrySound(&version)) {
    StdAlert(2, kBadSessionAlert);
    ThrowOut();
    return kRestoreNothing;
  }
  std::string name = JournalName();
  SetParams(name, 0);
  if (gSessionShell.optionKeyDown && gSessionShell.optionKeyDown()) {
    SessionScan(kScanDump, nullptr, true);
    SetParams(name, 0);
  }
  tSessionScanPB pb;
  bool listed = SessionScan(kScanList, &pb, true);
  if (ListIsTrivial(pb)) {
    DisposeSessionScanPB(&pb);
    if (listed && damaged) {
      // Damage before any operation worth restoring: said, and the journal kept for support.
      SetParams(name, 0);
      SessionAlert(kDamagedTitle, kDamagedText);
      std::string aside = SetAside();
      ConsoleOutput("[ERROR] session file damaged before its first operation; kept as %s", aside.c_str());
      return kRestoreNothing;
    }
    ThrowOut();
    return kRestoreNothing;
  }
  if (!listed) {
    DisposeSessionScanPB(&pb);
    SetParams(name, 0);
    StdAlert(2, kNoRecoverableDataAlert);
    ThrowOut();
    return kRestoreNothing;
  }
  if (damaged) {
    SetParams(name, pb.count);
    SessionAlert(kDamagedTitle, kDamagedText);
  }
  FormOutcome outcome = RunSessionForm(&pb);
  depth = 0;
  if (outcome == FormOutcome::kAccepted) {
    if (JournalVersionReplayable(version)) {
      failedOp = 0;
      bool replayed = SessionScan(kScanReplay, &pb, false);
      DisposeSessionScanPB(&pb);
      if (!replayed) return ReplayFailed();
      Close();  // the journal stays until the next journal replaces it
      return kRestoreReplayed;
    }
    SetParams(name, 0);
    StdAlert(2, kOtherVersionAlert);
    outcome = FormOutcome::kClosed;
  }
  DisposeSessionScanPB(&pb);
  if (outcome == FormOutcome::kCancelled) {
    ThrowOut();
    return kRestoreNothing;
  }
  Close();
  return kRestoreLeft;
}

int16_t CSession::DoServerAutoRestore() {
  if (ReadOnlyDocument()) return kRestoreNothing;
  RemoveAppliedJournals();
  if (!OpenJournal(fsRdPerm)) return kRestoreNothing;
  uint16_t version = 0;
  if (!FirstEntrySound(&version)) {
    ConsoleOutput("[ERROR] bad session file");
    ThrowOut();
    return kRestoreNothing;
  }
  tSessionScanPB pb;
  bool listed = SessionScan(kScanList, &pb, true);
  int16_t result = kRestoreNothing;
  if (listed && !JournalVersionReplayable(version)) {
    // Kept for the version that made it, which can still restore it.
    ConsoleOutput("[ERROR] bad session file version");
    DisposeSessionScanPB(&pb);
    SetAside();
    return kRestoreNothing;
  }
  if (listed) {
    if (damaged) ConsoleOutput("[ERROR] session file damaged after %d operations", int(pb.count));
    failedOp = 0;
    bool replayed = SessionScan(kScanReplay, &pb, false);
    DisposeSessionScanPB(&pb);
    if (!replayed) return ReplayFailed();
    // Deleted by the save that follows, once the document holds what it replayed.
    Close();
    SetJournalToRemove(GetNativePathString());
    return kRestoreReplayed;
  }
  DisposeSessionScanPB(&pb);
  ThrowOut();
  return result;
}

// ---- Rollback -----------------------------------------------------------------------------

int16_t CSession::Int_SessionRollback() {
  if (!active) return 2;
  WritePending();
  int64_t end = 0;
  GetMark(&end);
  SetMark(0, fsFromStart);
  tSessionScanPB pb;
  bool listed = SessionScan(kScanList, &pb, true);
  FormOutcome outcome = listed ? RunRollbackForm(&pb) : FormOutcome::kCancelled;
  if (outcome != FormOutcome::kAccepted || pb.count == 0) {
    SetMark(end, fsFromStart);
    bool revertAll = outcome == FormOutcome::kAccepted;
    DisposeSessionScanPB(&pb);
    return revertAll ? 2 : (listed ? 1 : 0);
  }
  depth = 0;
  gRollbackSession = this;
  if (gSession == this) gSession = nullptr;
  rollbackList = pb;
  // The journal keeps its name until the rolled-back document has been saved: a crash
  // before then finds the whole session to restore.
  std::string path = GetNativePathString();
  Close();
  active = false;
  if (OSErr error = Open(fsRdPerm)) {
    // No journal is written for the rest of this document's session: the object stays the
    // document's, inactive.
    ConsoleOutput("[ERROR] could not reopen the session file (%d)", int(error));
    DisposeSessionScanPB(&rollbackList);
    gRollbackSession = nullptr;
    gSession = this;
    return 1;
  }
  SetJournalToRemove(path);
  if (gSessionShell.doRollback) gSessionShell.doRollback();
  gRollbackSession = nullptr;
  Close();
  DisposeSessionScanPB(&rollbackList);
  Dispose();
  return 1;
}

bool CSession::SessionRollbackComplete(CFileSys* reopened) {
  fileSys = reopened;
  SetMark(0, fsFromStart);
  failedOp = 0;
  if (SessionScan(kScanReplay, &rollbackList, false)) return true;
  // The journal is kept aside; the document stays as last saved once the shell reopens it.
  SetJournalToRemove({});
  ReplayFailed();
  return false;
}

// ---- The scan list ------------------------------------------------------------------------

void DisposeSessionScanPB(tSessionScanPB* pb) {
  DisposeHandle(pb->kinds);
  DisposeHandle(pb->times);
  DisposeHandle(pb->opNumbers);
  DisposeHandle(pb->users);
  *pb = tSessionScanPB();
}

uint16_t ScanKind(const tSessionScanPB& pb, int32_t row) {
  return row >= 0 && row < pb.count ? LoadLittleEndian16(*pb.kinds + size_t(row) * 2) : 0;
}

uint32_t ScanTime(const tSessionScanPB& pb, int32_t row) {
  return row >= 0 && row < pb.count ? LoadLittleEndian32(*pb.times + size_t(row) * 4) : 0;
}

uint32_t ScanOpNumber(const tSessionScanPB& pb, int32_t row) {
  return row >= 0 && row < pb.count ? LoadLittleEndian32(*pb.opNumbers + size_t(row) * 4) : 0;
}

const unsigned char* ScanUser(const tSessionScanPB& pb, int32_t row) {
  static const unsigned char kNone[4] = {};
  return row >= 0 && row < pb.count ? reinterpret_cast<const unsigned char*>(*pb.users + size_t(row) * 4) : kNone;
}
