// Import maps: their file in both layouts, the built-in default maps, and the map each table
// last used. A map file is outside data: every count and length in it is checked, and a map
// that does not read whole is never used as it stands.
#include "banking/textimport/importmap.h"

#include <algorithm>
#include <cstring>

#include "app/document/plugins.h"
#include "foundation/bytes/bigendian.h"
#include "foundation/bytes/bloblist.h"
#include "foundation/core/error.h"
#include "foundation/core/log.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/files/xdatafile.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "schema/schema.h"

// Turns map files into lists of entries and back, and chooses the map an import starts from.
// LastImportMap hands out a stuffed map first, then tries the remembered file through Read and
// ValidateMap, and otherwise builds a map from the default rows. SetLastImportMap stores a map
// under the name LastImportMap later looks for. Write puts the header values and the entry parts
// in the order Read takes them, so the two must change together.
CMapList* gUseStuffedMap = nullptr;

namespace {

constexpr OSType kVersionBlob = 'VERS', kHeaderBlob = 'MHDR', kEntryBlob = 'MENT';
constexpr int16_t kMapVersion = 1;
constexpr int16_t kLastTable = 30;
// Only bytes 0 to 9 of this header are used; the entries start at byte 16.
constexpr size_t kLegacyHeaderBytes = 16;
constexpr int32_t kMostEntries = 4096;  // more than any table has fields in all its groups
constexpr OSType kFolderType = 'fold';

// The payments default: the receipt's columns and one allocation's invoice and amount.
const std::vector<tDefaultMapRow> kPaymentRows = {
    {kTransactionFile, 11, 0, kMapColumn, 0, nullptr},  // NameCode
    {kPaymentsFile, 4, 1, kMapColumn, 1, nullptr},      // InvoiceID
    {kPaymentsFile, 8, 1, kMapColumn, 1, nullptr},      // Amount
    {kTransactionFile, 5, 0, kMapColumn, 1, nullptr},   // TransDate
    {kTransactionFile, 15, 0, kMapColumn, 0, ""},       // Analysis
    {kTransactionFile, 13, 0, kMapColumn, 1, nullptr},  // Description
    {kTransactionFile, 14, 0, kMapColumn, 1, nullptr},  // Gross
    {kTransactionFile, 9, 0, kMapColumn, 0, "CR"},      // Type
    {kTransactionFile, 16, 0, kMapColumn, 1, nullptr},  // Contra
    {kTransactionFile, 17, 0, kMapColumn, 1, nullptr},  // ToFrom
    {kTransactionFile, 31, 0, kMapColumn, 0, ""},       // Salesperson
    {kTransactionFile, 4, 0, kMapColumn, 1, nullptr},   // OurRef
    {kTransactionFile, 12, 0, kMapColumn, 0, ""},       // Flag
    {kTransactionFile, 34, 0, kMapColumn, 0, ""},       // PaymentMethod
};
// A lasting empty list, so that DefaultMapRows can return a reference for a table without rows.
const std::vector<tDefaultMapRow> kNoRows;

// A row text of "" sets hasText with an empty string, while null leaves it false. The row's
// workItOut is not carried over, and update stays 0.
CMapEntry EntryOf(const tDefaultMapRow& row) {
  CMapEntry entry;
  entry.file = row.file;
  entry.field = row.field;
  entry.group = row.group;
  entry.kind = row.kind;
  entry.hasText = row.text != nullptr;
  if (row.text) entry.text = row.text;
  return entry;
}

// A reader of a blob's bytes that answers false past their end.
class BlobReader {
 public:
  // Keeps only the pointer, so the bytes must stay alive and unmoved while the reader is in use.
  BlobReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}
  // A refused read changes neither the value nor the position.
  bool Short(int16_t& value) {
    if (at_ + 2 > size_) return false;
    value = int16_t(LoadBigEndian16(bytes_ + at_));
    at_ += 2;
    return true;
  }
  // Checks the length byte, then the whole text, before moving. With at_ 8 and a length byte of 5,
  // the text is bytes 9 to 13 and at_ becomes 14.
  bool PString(std::string& text) {
    if (at_ + 1 > size_) return false;
    size_t length = bytes_[at_];
    if (at_ + 1 + length > size_) return false;
    text.assign(reinterpret_cast<const char*>(bytes_ + at_ + 1), length);
    at_ += 1 + length;
    return true;
  }

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

// The blob's bytes; false when it is absent.
bool BlobBytes(CXDataFile* file, OSType type, int16_t id, std::vector<uint8_t>& bytes) {
  Handle data = file->GetObject(type, id);
  // An absent blob leaves the vector with its earlier contents, so callers must go by the result.
  if (!data) return false;
  const auto* start = reinterpret_cast<const uint8_t*>(*data);
  bytes.assign(start, start + GetHandleSize(data));
  return true;
}

// Texts from a file reach the program as UTF-8.
std::string FileText(std::string text) {
  // Bytes that are not valid UTF-8 are taken to be in the system encoding.
  if (!IsValidUTF8(text.data(), int32_t(text.size())))
    text = SystemToUTF8Encoding(text.data(), int32_t(text.size()));
  // Cut after the conversion, which can lengthen the text.
  CutUTF8(text, 255);
  return text;
}

// Loads the whole flat file into memory, closes it, and then parses the bytes. A map of another
// table is refused before any member of the map changes.
int16_t ReadLegacy(CMapList& map, CXDataFile* file, int16_t wanted) {
  std::string bytes;
  OSErr error = file->Open(fsRdPerm);
  if (error == noErr) {
    uint32_t length = 0;
    error = file->GetLength(&length);
    if (error == noErr && length > 1 << 20) error = eofErr;  // no map is this long
    if (error == noErr) error = file->SetMark(0, fsFromStart);
    bytes.resize(length);
    if (error == noErr && length > 0) error = file->ReadSome(bytes.data(), length);
    file->Close();
  }
  if (error != noErr) return error;
  // From here on the fixed header offsets are known to lie inside the buffer.
  if (bytes.size() < kLegacyHeaderBytes) return eofErr;
  // Reads in the machine's own byte order. The copy allows for odd offsets: a first entry with a
  // 4-byte text puts the next one at 16 + 9 + 4 = 29.
  auto native16 = [&](size_t at) {
    int16_t value;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
  };
  const int16_t count = native16(0);
  if (wanted != -1 && native16(6) != wanted) return 1;
  if (count < 0 || count > kMostEntries) return eofErr;
  map.options = uint16_t(native16(2));
  map.format = native16(4);
  map.file = native16(6);
  map.tolerance = uint8_t(bytes[8]);
  map.groupingKey = int8_t(bytes[9]);
  map.entries.clear();
  size_t at = kLegacyHeaderBytes;
  for (int16_t n = 0; n < count; ++n) {
    // Nine bytes are the four 16-bit values and the length byte; the text is checked once its
    // length is known.
    if (at + 9 > bytes.size()) return eofErr;
    CMapEntry entry;
    entry.file = native16(at);
    entry.field = native16(at + 2);
    entry.group = native16(at + 4);
    entry.kind = native16(at + 6);
    size_t length = uint8_t(bytes[at + 8]);
    if (at + 9 + length > bytes.size()) return eofErr;
    // This layout holds no update value, so the entry's update stays 0.
    entry.hasText = length > 0;
    entry.text = FileText(bytes.substr(at + 9, length));
    map.entries.push_back(std::move(entry));
    at += 9 + length;
  }
  return noErr;
}

}  // namespace

int16_t CMapList::Read(CXDataFile* source, int16_t wanted) {
  if (!source) return paramErr;
  if (!source->IsBlobFile()) return ReadLegacy(*this, source, wanted);
  if (OSErr error = source->ReadBlobList(kImportMapFileType)) return error;
  std::vector<uint8_t> bytes;
  int16_t version = 0;
  // A missing or short version blob leaves 0, which is accepted like the current version.
  if (BlobBytes(source, kVersionBlob, 0, bytes)) BlobReader(bytes.data(), bytes.size()).Short(version);
  if (version > kMapVersion) {
    AlertBadVersionNumber(source);
    return noErr;
  }
  if (!BlobBytes(source, kHeaderBlob, 0, bytes)) return 1;
  BlobReader header(bytes.data(), bytes.size());
  int16_t values[6] = {0, 0, 0, 0, 0, 0};
  // All six values must be there before any member is set, so a short header leaves the map's own
  // header as it was.
  for (int16_t& value : values)
    if (!header.Short(value)) return eofErr;
  options = uint16_t(values[1]);
  format = values[2];
  file = values[3];
  tolerance = uint8_t(values[4] & 0xFF);
  // Written as 16 bits and kept as 8: a key of -3 is stored as FF FD, and the low byte FD reads
  // back as -3.
  groupingKey = int8_t(values[5] & 0xFF);
  if (wanted != -1 && file != wanted) return 1;
  const int16_t count = values[0];
  if (count < 0 || count > kMostEntries) return eofErr;
  entries.clear();
  for (int16_t n = 1; n <= count; ++n) {
    // Added before its blob is read, so after a failure the last entry is the one that did not
    // read, with default or partly read values.
    entries.emplace_back();
    if (!BlobBytes(source, kEntryBlob, n, bytes)) return 1;
    BlobReader reader(bytes.data(), bytes.size());
    CMapEntry& entry = entries.back();
    std::string text;
    int16_t update = 0;
    if (!reader.Short(entry.file) || !reader.Short(entry.field) || !reader.Short(entry.group) ||
        !reader.Short(entry.kind) || !reader.PString(text) || !reader.Short(update))
      return eofErr;
    // The blob has no mark for a text that is present but empty, so a length of 0 reads as no
    // text.
    entry.hasText = !text.empty();
    entry.text = FileText(text);
    entry.update = uint8_t(update);
  }
  return noErr;
}

// Creates the file when it is missing, gathers the version, header and entries as blobs, and
// writes them together at the end.
OSErr CMapList::Write(CXDataFile* target) {
  if (!target) return paramErr;
  if (!target->Exists()) {
    if (OSErr error = target->CreateNew(gSignature, kImportMapFileType)) return error;
  }
  target->fileType = kImportMapFileType;
  target->InstantiateBlobList();
  auto put = [&](OSType type, int16_t id, const std::vector<uint8_t>& bytes) {
    target->PutObjectPtr(bytes.data(), int32_t(bytes.size()), type, id);
  };
  // High byte first, as LoadBigEndian16 expects: -3 becomes FF FD.
  auto add16 = [](std::vector<uint8_t>& bytes, int16_t value) {
    bytes.push_back(uint8_t(uint16_t(value) >> 8));
    bytes.push_back(uint8_t(value & 0xFF));
  };
  std::vector<uint8_t> bytes;
  add16(bytes, kMapVersion);
  put(kVersionBlob, 0, bytes);
  bytes.clear();
  for (int16_t value : {int16_t(entries.size()), int16_t(options), format, file, int16_t(tolerance),
                        int16_t(groupingKey)})
    add16(bytes, value);
  put(kHeaderBlob, 0, bytes);
  for (size_t n = 0; n < entries.size(); ++n) {
    const CMapEntry& entry = entries[n];
    bytes.clear();
    for (int16_t value : {entry.file, entry.field, entry.group, entry.kind}) add16(bytes, value);
    // A single length byte precedes the text, so at most 255 bytes can be stored.
    const size_t length = std::min<size_t>(entry.text.size(), 255);
    bytes.push_back(uint8_t(length));
    bytes.insert(bytes.end(), entry.text.begin(), entry.text.begin() + std::ptrdiff_t(length));
    add16(bytes, entry.update);
    // Entry blobs are numbered from 1, as Read asks for them.
    put(kEntryBlob, int16_t(n + 1), bytes);
  }
  // The result is kept so that the file is closed whether or not the writing succeeded.
  OSErr error = target->WriteBlobList(kImportMapFileType);
  target->Close();
  return error;
}

// The default payment rows give 1 for kPaymentsFile and 0 for kTransactionFile; a table with no
// counted entry gives 0 too.
int16_t CMapList::CountGroups(int16_t table) const {
  int16_t most = 0;
  for (const CMapEntry& entry : entries)
    if (entry.file == table &&
        (entry.kind == kMapColumn || entry.kind == kMapCalculated ||
         entry.kind == kMapCalculatedAfter || entry.update))
      most = std::max(most, entry.group);
  return most;
}

// The pointer leads into entries, so adding to the list or clearing it can leave it dangling.
const CMapEntry* CMapList::FindFieldEntry(int16_t table, int16_t field) const {
  int16_t at = IndexOf(table, field);
  return at ? &entries[size_t(at - 1)] : nullptr;
}

int16_t CMapList::IndexOf(int16_t table, int16_t field) const {
  for (size_t n = 0; n < entries.size(); ++n)
    if (entries[n].file == table && entries[n].field == field) return int16_t(n + 1);
  return 0;
}

// HasImportMap, ImportAllowed, ValidateMap and LastImportMap all depend on this choice, so giving
// another table rows changes all four.
const std::vector<tDefaultMapRow>& DefaultMapRows(int16_t table) {
  return table == kPaymentsFile ? kPaymentRows : kNoRows;
}

bool HasImportMap(int16_t table) { return !DefaultMapRows(table).empty(); }

// A table with default rows allows just the fields those rows name for it: for kPaymentsFile, 4
// and 8. Other tables go by the schema.
bool ImportAllowed(int16_t table, int16_t field) {
  // Accepted ahead of the default rows and the schema, so neither can refuse it.
  if (table == kDetailFile && field == 13) return true;
  if (table < 0 || table > kLastTable) return false;
  const auto& rows = DefaultMapRows(table == kDetailFile ? kTransactionFile : table);
  if (!rows.empty())
    return std::any_of(rows.begin(), rows.end(),
                       [&](const tDefaultMapRow& row) { return row.file == table && row.field == field; });
  // Refuses fields 0 to 3 and negative numbers, and checks the table against the schema before it
  // is used as an index.
  if (field <= 3 || table >= gSchema8.tableCount) return false;
  const tFileSchema& schema = gSchema8.tables[table];
  if (field >= schema.fieldCount) return false;
  return (schema.fields[field].flags & kFieldHidden) == 0;
}

// Missing rows go to the end, so the entries already there keep their positions and with them
// their source columns. The result is true in each case, null included.
bool ValidateMap(CMapList* map) {
  if (!map) return true;
  for (const tDefaultMapRow& row : DefaultMapRows(map->file)) {
    // The group is not compared: an entry for the field in group 2 is enough to keep the default
    // row of group 1 out.
    bool present = std::any_of(map->entries.begin(), map->entries.end(), [&](const CMapEntry& entry) {
      return entry.kind != kMapPlaceholder && entry.file == row.file && entry.field == row.field;
    });
    if (!present) map->entries.push_back(EntryOf(row));
  }
  return true;
}

// A table outside the schema, or one without a name there, gives "Import Map ()".
std::string LastImportMapName(int16_t table) {
  std::string name;
  if (table >= 0 && table < gSchema8.tableCount && gSchema8.tables[table].name)
    name = PToStd(gSchema8.tables[table].name);
  return "Import Map (" + name + ")";
}

CMapList LastImportMap(int16_t table, bool useDefault) {
  // Comes before both arguments are looked at. The stuffed map must have been made with new, since
  // it is deleted here once copied.
  if (gUseStuffedMap) {
    CMapList stuffed = *gUseStuffedMap;
    delete gUseStuffedMap;
    gUseStuffedMap = nullptr;
    return stuffed;
  }
  CMapList map;
  if (!useDefault) {
    CFileSpec spec;
    spec.SpecifyInMagicFolder(kImportMapsFolder, LastImportMapName(table).c_str(), kTestExists);
    if (spec.Good()) {
      auto* file = new CXDataFile;
      file->IDataFile();
      file->Specify(&spec);
      int16_t result = map.Read(file, table);
      file->Dispose();
      // ValidateMap picks its rows by this member, so it is set first.
      map.file = table;
      if (result == noErr) {
        ValidateMap(&map);
        return map;
      }
      LogToFile(("import map: \"" + LastImportMapName(table) + "\" does not read (" +
                 std::to_string(result) + "); the default map is used")
                    .c_str());
    }
  }
  // Starts afresh, dropping whatever a failed Read left behind.
  map = CMapList();
  for (const tDefaultMapRow& row : DefaultMapRows(table)) map.entries.push_back(EntryOf(row));
  map.options = table == kPaymentsFile ? uint16_t(kMapCheckDuplicates | kMapCreateNames) : 0;
  map.format = 2;
  map.tolerance = 2;
  map.groupingKey = 0;
  map.file = table;
  return map;
}

std::string SetLastImportMap(const CMapList& map, int16_t table) {
  // Kept in the document's custom import maps folder, made when missing: the standard one
  // is installed data, read-only.
  CFileSpec spec;
  spec.SpecifyInMagicFolder(kUserImportMapsFolder, LastImportMapName(table).c_str(), kSpecifyOnly);
  if (!gUserImportMapsFolderSpec.TestExists(kFolderType)) {
    CreateUserPlugInsHierarchy();
    // Specified again because the first attempt was made while the folder was missing.
    spec.SpecifyInMagicFolder(kUserImportMapsFolder, LastImportMapName(table).c_str(), kSpecifyOnly);
  }
  auto* file = new CXDataFile;
  file->IDataFile();
  file->Specify(&spec);
  // Write is not const, so it works on a copy of the caller's map.
  CMapList copy = map;
  OSErr error = copy.Write(file);
  if (error) ConsoleOutput("[ERROR] import map not written (%d): %s", error, file->GetNativePathString().c_str());
  // Taken before Dispose, while the file object can still be asked.
  std::string path = file->GetNativePathString();
  file->Dispose();
  if (error != noErr) {
    CError::CheckOSError(error);
    return {};
  }
  return path;
}
