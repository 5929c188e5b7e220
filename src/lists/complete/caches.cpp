// The completion caches: one text of lines per code table and three of entry history,
// built from the open document on first use and kept current by the record layer's hooks.
// A cache belongs to the document generation it was built in: when the application's
// document generation moves (closed, reverted, discarded, rolled back) every cache empties.
#include "lists/complete/autocomplete.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "database/fsselection.h"
#include "database/recordset.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "framework/core/application.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/records/record.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

namespace {

constexpr int kTables = 31;
constexpr size_t kNameLimit = 200;
constexpr int kHistoryTransactions = 1000;
constexpr size_t kHistoryBytes = 1000000;
constexpr int16_t kTransactionKey = 1;
constexpr int32_t kDetailDescriptionSize = 1020;
constexpr uint16_t kSystemLine = 0x8000;

// Field numbers the lines are made of.
enum : int16_t {
  kCodeField = 4,
  kNameField = 5,
  kAccountDescription = 8,
  kAccountFlags = 11,
  kAccountSecurity = 20,
  kLedgerConcat = 197,
  kNameCustomerType = 22,
  kNameSupplierType = 41,
  kProductSuppliersCode = 5,
  kProductDescription = 7,
  kProductFlags = 34,
  kListsID = 4,
  kListsItem = 5,
  kListsComment = 6,
  kTransType = 9,
  kTransDescription = 13,
  kTransToFrom = 17,
  kDetailFlags = 23,
};

std::string gAutoCompleteCaches[kTables];
std::string gHistoryCaches[3];
uint32_t gCachesGeneration = 0;
const std::string kNoCache;

// Product lines may show the supplier's code after the description; no setting turns it on.
bool gSuppliersCodesInCompletion = false;

bool TableHasLines(int16_t table) {
  switch (table) {
    case kAccountFile: case kLedgerFile: case kGeneralFile: case kDepartmentFile:
    case kTaxRateFile: case kNameFile: case kProductFile: case kJobFile: case kAssetCatFile:
    case kUserFile: case kListsFile: case kLoginFile: case kUser2File:
      return true;
    default:
      return false;
  }
}

// Every document opened here is on this machine: caches are built whenever one is open.
bool DocumentIsLocal() { return gIFS != nullptr; }

// Caches built for an earlier document (or an earlier state of this one) are dropped.
void FollowGeneration() {
  uint32_t now = gApplication ? gApplication->documentGeneration : 0;
  if (now == gCachesGeneration) return;
  gCachesGeneration = now;
  InvalidateAllAutoCompleteCaches();
}

// Tabs, vertical tabs, carriage returns and line feeds separate the parts of a line: in a
// code, name or history text they become blanks.
bool Separates(char c) { return c == '\t' || c == '\v' || c == '\r' || c == '\n'; }

void Blank(std::string& text) {
  for (char& c : text)
    if (Separates(c)) c = ' ';
}

std::string FetchText(CRecord* record, int16_t field) {
  Str255 text;
  record->Fetch(field, text);
  return PToStd(text);
}

int16_t AccountSecurityLevel(ConstStringPtr accountCode) {
  CSelection* accounts = gIFS ? CSelection::New(kAccountFile, "") : nullptr;
  if (!accounts) return 0;
  int16_t level = 0;
  const tFieldSchema& code = gSchema8.tables[kAccountFile].fields[kCodeField];
  accounts->Lookup(code.keyNumber, accountCode, kAccountSecurity, &level, sizeof level);
  accounts->Dispose();
  return level;
}

char YesNo(bool on) { return on ? 'Y' : 'N'; }

// Where a line's fields are read: through the record, whose class may show a field its own
// way, or, in a walk of a table whose record shows its texts and numbers as stored, straight
// from the decoded image: there the bytes are those Fetch and GetShort give.
class tFieldReader {
 public:
  explicit tFieldReader(CRecord* reading) : record(reading) {}
  // From now on the fields listed that can be are read from the image.
  void ReadStored(const std::vector<int16_t>& fields) {
    image = record->ImageBuffer();
    for (int16_t field : fields) {
      const tFieldSchema& schema = record->FieldSchema(field);
      if (schema.offset < 16) continue;
      tStored place{tStored::kNone, 0, uint32_t(schema.offset) - 16};
      if (schema.type == kString && schema.length > 0 && !record->IsLongField(field) && !record->IsColourField(field))
        place.kind = tStored::kText, place.room = uint16_t(std::min<int>(schema.length, 256) - 1);
      else if (schema.type == kShort)
        place.kind = tStored::kShort;
      else if (schema.type == kLong)
        place.kind = tStored::kLong;
      if (size_t(field) >= stored.size()) stored.resize(size_t(field) + 1);
      stored[size_t(field)] = place;
    }
  }
  // The field's text as Fetch gives it, in the image or in scratch.
  ConstStringPtr Text(int16_t field, StringPtr scratch) const {
    if (const tStored* place = Stored(field, tStored::kText)) {
      const unsigned char* text = image + place->at;
      if (text[0] <= place->room) return text;  // Fetch cuts only a longer one
    }
    record->Fetch(field, scratch);
    return scratch;
  }
  int16_t Short(int16_t field) const {
    int16_t value;
    if (const tStored* place = Stored(field, tStored::kShort)) return std::memcpy(&value, image + place->at, 2), value;
    return record->GetShort(field);
  }
  int32_t Long(int16_t field) const {
    int32_t value;
    if (const tStored* place = Stored(field, tStored::kLong)) return std::memcpy(&value, image + place->at, 4), value;
    return record->GetLong(field);
  }
  CRecord* const record;

 private:
  struct tStored {
    enum Kind : uint8_t { kNone, kText, kShort, kLong } kind;
    uint16_t room;  // a text's most bytes
    uint32_t at;    // in the image
  };
  const tStored* Stored(int16_t field, tStored::Kind kind) const {
    return size_t(field) < stored.size() && stored[size_t(field)].kind == kind ? &stored[size_t(field)] : nullptr;
  }
  const unsigned char* image = nullptr;
  std::vector<tStored> stored;  // by field number
};

// A line as it is put together, a byte at a time without the checks a string's appends make:
// a code, a name and the tags fit many times over.
struct tLineBuffer {
  char bytes[1024];
  size_t size = 0;

  void Add(char c) {
    if (size < sizeof bytes) bytes[size++] = c;
  }
  void Add(std::string_view text) {
    const size_t n = std::min(text.size(), sizeof bytes - size);
    std::memcpy(bytes + size, text.data(), n);
    size += n;
  }
  void Add(ConstStringPtr text) { Add(std::string_view(reinterpret_cast<const char*>(text + 1), text[0])); }
  // Separators from at on become blanks. Texts seldom hold any: eight bytes at a time are
  // passed over when none of them is below 14, where the separators lie.
  void BlankFrom(size_t at) {
    constexpr uint64_t kOnes = 0x0101010101010101ull, kHighs = 0x8080808080808080ull;
    char* c = bytes + at;
    char* const end = bytes + size;
    for (; end - c >= 8; c += 8) {
      uint64_t word;
      std::memcpy(&word, c, 8);
      if (((word - kOnes * 14) & ~word & kHighs) == 0) continue;
      for (int i = 0; i < 8; ++i)
        if (Separates(c[i])) c[i] = ' ';
    }
    for (; c < end; ++c)
      if (Separates(*c)) *c = ' ';
  }
  // At most limit bytes from at on, never ending inside a UTF-8 character.
  void CutFrom(size_t at, size_t limit) {
    if (size - at <= limit) return;
    uint32_t length = uint32_t(limit);
    UTF8TruncatePartial(bytes + at, length);
    size = at + length;
  }
  // The field's text, blanked and cut; where it starts.
  size_t AddField(const tFieldReader& fields, int16_t field, size_t limit = 255) {
    Str255 scratch;
    const size_t at = size;
    Add(fields.Text(field, scratch));
    BlankFrom(at);
    CutFrom(at, limit);
    return at;
  }
  // "s=" and a star for each level of security below 5.
  void AddSecurityTag(int16_t level) {
    Add("s=");
    if (level < 5)
      for (int star = std::clamp(5 - level, 1, 6); star > 0; --star) Add('*');
  }
  void AddNameType(const char* prefix, int16_t type) {
    if (type < 0 || type > 2) type = 0;
    Add(prefix);
    Add(YesNo(type >= 1));
    Add(YesNo(type == 2));
  }
};

// Appends the line of a record (nothing for a table without lines) and gives its code when
// asked.
void AppendLineOf(const tFieldReader& fields, std::string& out, std::string* code = nullptr) {
  CRecord* record = fields.record;
  int16_t table = record->FileNum();
  if (!TableHasLines(table)) return;
  int16_t codeField = table == kListsFile ? kListsItem : table == kLedgerFile ? kLedgerConcat : kCodeField;
  tLineBuffer line;
  line.Add(' ');
  const size_t codeAt = line.AddField(fields, codeField);
  if (code) code->assign(line.bytes + codeAt, line.size - codeAt);
  line.Add("\t ");
  switch (table) {
    case kAccountFile:
      line.AddField(fields, kAccountDescription, kNameLimit);
      line.Add('\v');
      line.AddSecurityTag(fields.Short(kAccountSecurity));
      break;
    case kLedgerFile: {
      Str255 concat, account, full;
      record->Fetch(codeField, concat);
      if (concat[0] && concat[concat[0]] == '-') --concat[0];
      FullAccountName(concat, full);
      const size_t nameAt = line.size;
      line.Add(full);
      line.BlankFrom(nameAt);
      line.CutFrom(nameAt, kNameLimit);
      line.Add('\v');
      ExtractAccount(concat, account);
      line.AddSecurityTag(AccountSecurityLevel(account));
      break;
    }
    case kNameFile:
      line.AddField(fields, kNameField, kNameLimit);
      line.Add('\v');
      line.AddNameType("C=", fields.Short(kNameCustomerType));
      line.Add('\v');
      line.AddNameType("S=", fields.Short(kNameSupplierType));
      break;
    case kProductFile: {
      const size_t nameAt = line.AddField(fields, kProductDescription);
      if (gSuppliersCodesInCompletion) {
        Str255 suppliers;
        record->Fetch(kProductSuppliersCode, suppliers);
        if (suppliers[0]) {
          line.Add(" \xE2\x80\x94 ");
          line.Add(suppliers);
          line.BlankFrom(nameAt);
        }
      }
      line.CutFrom(nameAt, kNameLimit);
      int32_t flags = fields.Long(kProductFlags);
      line.Add("\vS=");
      line.Add(YesNo(flags & 4));
      line.Add("\vB=");
      line.Add(YesNo(flags & 2));
      line.Add("\vI=");
      line.Add(YesNo(flags & 8));
      break;
    }
    case kListsFile:
      line.AddField(fields, kListsComment, kNameLimit);
      line.Add("\vl=");
      line.AddField(fields, kListsID);
      break;
    default:
      line.AddField(fields, kNameField, kNameLimit);
      line.Add('\v');
      break;
  }
  line.Add('\n');
  if (line.size > 255) {
    // A P-string's worth; the parts above keep well within it.
    line.CutFrom(0, 255);
    if (line.bytes[line.size - 1] != '\n') line.Add('\n');
  }
  out.append(line.bytes, line.size);
}

// The line of a record as text (empty for a table without lines); code receives the code.
std::string LineOf(CRecord* record, std::string* codeOut) {
  std::string line, code;
  AppendLineOf(tFieldReader(record), line, &code);
  if (codeOut && !line.empty()) *codeOut = code;
  return line;
}

// Removes the line (exact bytes, its line feed included) from the text; false when absent.
bool RemoveLine(std::string& cache, const std::string& line) {
  if (line.empty()) return false;
  size_t at = 0;
  while ((at = cache.find(line, at)) != std::string::npos) {
    if (at == 0 || cache[at - 1] == '\n') {
      cache.erase(at, line.size());
      return true;
    }
    ++at;
  }
  return false;
}

// The fields a table's line is made of, when they are all its own (the ledger's names come
// from the accounts): a walk of the packed records then decodes just these.
std::vector<int16_t> LineFields(int16_t table) {
  switch (table) {
    case kAccountFile: return {kCodeField, kAccountDescription, kAccountSecurity};
    case kLedgerFile: return {};
    case kNameFile: return {kCodeField, kNameField, kNameCustomerType, kNameSupplierType};
    case kProductFile: return {kCodeField, kProductSuppliersCode, kProductDescription, kProductFlags};
    case kListsFile: return {kListsID, kListsItem, kListsComment};
    default: return {kCodeField, kNameField};
  }
}

struct tLinesWalk {
  tFieldReader fields;
  std::string* cache;
  int32_t visits = 0;
  bool clean = true;
};

// The tables whose record class shows every field of its line as stored.
bool ReadsLineFieldsAsStored(int16_t table) { return table == kNameFile; }

// The lines of the selection's members straight from the packed records as they lie, each
// record's fields decoded into the record's image: the lines a read of each record gives.
// False, with the cache left to be built the slow way, when the members are not walked in
// record order, the table is not packed or a record cannot be read.
bool BuildLinesFromPackedRecords(int16_t table, CSelection* selection, CRecord* record, std::string& cache) {
  auto* files = dynamic_cast<CFilesystemSelection*>(selection);
  std::vector<int16_t> fields = LineFields(table);
  if (!gCompletionCacheFastBuild || files == nullptr || fields.empty()) return false;
  files->FirstRecord();  // in step with its table
  if (files->KeyNo() != 0 || files->Tabulated() || files->WalkDirection() != kAscending || files->Set()->Sparse())
    return false;
  std::memset(record->ImageBuffer(), 0, size_t(files->TableFile()->RecordLength()) - 16);
  tLinesWalk walk{tFieldReader(record), &cache};
  if (ReadsLineFieldsAsStored(table)) walk.fields.ReadStored(fields);
  auto visit = [](uint32_t, OSErr error, void* reference) {
    auto* w = static_cast<tLinesWalk*>(reference);
    if (error != noErr) return w->clean = false;
    ++w->visits;
    AppendLineOf(w->fields, *w->cache);
    return true;
  };
  if (!files->TableFile()->ReadFieldsOfAll(fields.data(), int(fields.size()), files->Set(), record->ImageBuffer(),
                                           visit, &walk) ||
      !walk.clean || walk.visits != files->RecordsInSelection()) {
    cache.clear();
    return false;
  }
  ++gCompletionCacheFastBuilds;
  return true;
}

// A large cache's text is written once from end to end: in huge pages it takes one fault
// for every 2 MB rather than one for every 4 KB. Only advice, for the whole pages inside.
void AdviseHugePages(std::string& cache) {
#ifdef MADV_HUGEPAGE
  constexpr uintptr_t kHugePage = 2097152;
  const auto begin = reinterpret_cast<uintptr_t>(cache.data());
  const uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1), end = (begin + cache.capacity()) & ~(kHugePage - 1);
  if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#else
  (void)cache;
#endif
}

void BuildTableCache(int16_t table) {
  std::string& cache = gAutoCompleteCaches[table];
  CSelection* selection = CSelection::New(table, "");
  if (!selection) return;
  selection->AllRecords();
  if (table == kAccountFile) {
    // Header accounts (Flags below 0) are never offered.
    selection->Search(kSearchNarrow, kAccountFlags, kRelGreaterEqual, 0);
  }
  CRecord* record = MakeNativeRecord(table);
  record->IRecord(selection);
  int32_t count = selection->RecordsInSelection();
  cache.reserve(size_t(count) * 64);
  AdviseHugePages(cache);
  if (!BuildLinesFromPackedRecords(table, selection, record, cache)) {
    const tFieldReader fields(record);
    for (int32_t i = 0; i < count; ++i)
      if (record->ReadAtIndex(i)) AppendLineOf(fields, cache);
  }
  record->Dispose();  // and the selection
}

void AppendHistory(std::string& cache, std::unordered_set<std::string>& seen, std::string text,
                   const char* tag) {
  Blank(text);
  if (text.empty() || text.find_first_not_of(' ') == std::string::npos) return;
  std::string entry = " " + text + "\t" + tag + "\v";
  if (!seen.insert(FoldLettersASCII(entry)).second) return;
  cache += entry;
}

void BuildHistoryCaches() {
  for (std::string& cache : gHistoryCaches) cache = "\v";
  CSelection* selection = CSelection::New(kTransactionFile, "");
  if (!selection) return;
  selection->AllRecords();
  selection->SortByKey(kTransactionKey, kDescending);
  auto* transaction = new CTransaction;
  transaction->IRecord(selection);
  CSelection* lineSelection = CSelection::New(kDetailFile, "");
  auto* lines = new CSubFile;
  lines->ISubFile(lineSelection, kDetailFile);
  std::unordered_set<std::string> seen[3];
  int32_t count = std::min<int32_t>(selection->RecordsInSelection(), kHistoryTransactions);
  std::vector<char> buffer(kDetailDescriptionSize + 1);
  for (int32_t i = 0; i < count; ++i) {
    size_t total = gHistoryCaches[0].size() + gHistoryCaches[1].size() + gHistoryCaches[2].size();
    if (total > kHistoryBytes) break;
    // Made the current record, so that its sequence number names its lines.
    selection->SeekToIndex(i);
    transaction->Read();
    if (transaction->ReadError() != noErr) continue;
    Str255 type;
    transaction->Fetch(kTransType, type);
    int16_t code = type[0] >= 2 ? int16_t((type[1] << 8) | type[2]) : 0;
    const char* tag = GetHistoryTypeFilter(code);
    AppendHistory(gHistoryCaches[0], seen[0], FetchText(transaction, kTransDescription), tag);
    AppendHistory(gHistoryCaches[1], seen[1], FetchText(transaction, kTransToFrom), tag);
    lines->ReadSubRecords(selection->SequenceNumber());
    auto n = int16_t(std::min<int32_t>(lines->GetNumItems(), INT16_MAX));
    for (int16_t line = 1; line <= n; ++line) {
      CRecord* detail = lines->NthRecord(line);
      if (!detail || (uint16_t(detail->GetShort(kDetailFlags)) & kSystemLine)) continue;
      int32_t length = RetrieveDetailDescription(*transaction, *lines, line, buffer.data(),
                                                 int32_t(buffer.size()));
      if (length <= 0) continue;
      AppendHistory(gHistoryCaches[2], seen[2],
                    std::string(buffer.data(), size_t(std::min<int32_t>(length, kDetailDescriptionSize))), tag);
    }
  }
  lines->DisposeAll();
  lineSelection->Dispose();
  transaction->Dispose();  // and the selection
}

// ---- the record layer's hooks ----

// Only a built cache needs the line a record had: other reads (posting locks ledgers by
// the thousand) cost nothing here.
void KeepLine(CRecord* record, StringPtr line) {
  line[0] = 0;
  FollowGeneration();
  int16_t table = record->FileNum();
  if (table < 0 || table >= kTables || gAutoCompleteCaches[table].empty()) return;
  MakeCacheLine(record, line, nullptr);
}

void CacheRecordUpdated(ConstStringPtr formerLine, CRecord* record) {
  FollowGeneration();
  int16_t table = record->FileNum();
  if (table < 0 || table >= kTables || !TableHasLines(table)) return;
  if (formerLine[0] == 0) {
    // Read without keeping its line: the line it had is not known.
    gAutoCompleteCaches[table].clear();
    if (table == kAccountFile || table == kDepartmentFile) gAutoCompleteCaches[kLedgerFile].clear();
    return;
  }
  UpdateCache(formerLine, record);
}

void CacheRecordAdded(CRecord* record) {
  FollowGeneration();
  AddToCache(record);
}

void SelectionAboutToDelete(CSelection* selection) {
  FollowGeneration();
  RemoveFromCache(selection);
}

}  // namespace

bool gCompletionCacheFastBuild = true;
uint32_t gCompletionCacheFastBuilds = 0;

const std::string& GetHistoryCache(int16_t kind) {
  FollowGeneration();
  if (kind < 0 || kind > 2 || !DocumentIsLocal()) return kNoCache;
  if (gHistoryCaches[kind].empty()) BuildHistoryCaches();
  return gHistoryCaches[kind];
}

const std::string& GetAutoCompleteCache(int16_t table) {
  FollowGeneration();
  if (table < 0) return GetHistoryCache(int16_t(-table - 1));
  if (table >= kTables || !TableHasLines(table) || !DocumentIsLocal()) return kNoCache;
  if (gAutoCompleteCaches[table].empty()) BuildTableCache(table);
  return gAutoCompleteCaches[table];
}

void MakeCacheLine(CRecord* record, StringPtr line, StringPtr code) {
  std::string codeText;
  std::string text = record ? LineOf(record, &codeText) : std::string{};
  StdToP(text, line);
  if (code) StdToP(codeText, code);
}

void AddToCache(CRecord* record) {
  FollowGeneration();
  int16_t table = record->FileNum();
  if (table < 0 || table >= kTables || gAutoCompleteCaches[table].empty()) return;
  if (table == kAccountFile && record->GetShort(kAccountFlags) < 0) return;
  gAutoCompleteCaches[table] += LineOf(record, nullptr);
}

void UpdateCache(ConstStringPtr formerLine, CRecord* record) {
  FollowGeneration();
  int16_t table = record->FileNum();
  if (table < 0 || table >= kTables) return;
  if (table == kAccountFile || table == kDepartmentFile) gAutoCompleteCaches[kLedgerFile].clear();
  std::string& cache = gAutoCompleteCaches[table];
  if (cache.empty()) return;
  std::string former = PToStd(formerLine);
  std::string now = LineOf(record, nullptr);
  if (FoldLettersASCII(former) == FoldLettersASCII(now)) return;
  RemoveLine(cache, former);
  AddToCache(record);
}

void RemoveFromCache(CSelection* selection) {
  FollowGeneration();
  if (!selection) return;
  int16_t table = selection->FileNum();
  if (table < 0 || table >= kTables) return;
  if (table == kAccountFile || table == kDepartmentFile) gAutoCompleteCaches[kLedgerFile].clear();
  std::string& cache = gAutoCompleteCaches[table];
  if (cache.empty()) return;
  if (selection->RecordsInSelection() != 1) {
    cache.clear();
    return;
  }
  // Read through a copy: the selection's own place stays where the deletion wants it.
  CRecord* record = MakeNativeRecord(table);
  record->IRecord(static_cast<CSelection*>(selection->Copy()));
  if (record->ReadAtIndex(0))
    RemoveLine(cache, LineOf(record, nullptr));
  else
    cache.clear();
  record->Dispose();
}

void InvalidateAllAutoCompleteCaches() {
  for (std::string& cache : gAutoCompleteCaches) std::string().swap(cache);
  for (std::string& cache : gHistoryCaches) std::string().swap(cache);
}

void GetNameFromAutocompleteCache(int16_t table, ConstStringPtr code, StringPtr name) {
  name[0] = 0;
  const std::string& cache = GetAutoCompleteCache(table);
  std::string key = " " + PToStd(code) + "\t ";
  for (size_t at = cache.find(key); at != std::string::npos; at = cache.find(key, at + 1)) {
    if (at != 0 && cache[at - 1] != '\n') continue;
    size_t start = at + key.size();
    size_t end = cache.find('\v', start);
    if (end == std::string::npos) return;
    StdToP(std::string_view(cache).substr(start, std::min<size_t>(end - start, 255)), name);
    return;
  }
}

void AddToHistory(std::string text, int16_t kind, const char* tag) {
  if (!gGlobals.app.autoComplete || text.empty() || kind < 0 || kind > 2 || !tag) return;
  if (kind == kHistoryDescriptions && text[0] >= '0' && text[0] <= '9') return;
  const std::string& built = GetHistoryCache(kind);
  if (built.empty()) return;
  Blank(text);
  std::string entry = " " + text + "\t" + tag + "\v";
  std::string& cache = gHistoryCaches[kind];
  BoyerMooreSearch search(entry.data(), uint32_t(entry.size()), true);
  if (search.Find(cache.data(), uint32_t(cache.size())) >= 0) return;
  cache += entry;
}

const char* GetHistoryTypeFilter(int16_t typeCode) {
  auto code = uint16_t(typeCode);
  if (code == ('J' << 8 | 'N')) return "t=jn";
  if (code == ('C' << 8 | 'I') || code == ('C' << 8 | 'P') || code == ('P' << 8 | 'O')) return "t=ex";
  return "t=in";
}

std::string FoldLettersASCII(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return text;
}

bool LinePassesFilter(const std::string& line, const std::string& filter) {
  size_t at = 0;
  while (at <= filter.size()) {
    size_t comma = filter.find(',', at);
    if (comma == std::string::npos) comma = filter.size();
    std::string tag = filter.substr(at, comma - at);
    if (!tag.empty() && line.find("\v" + tag) == std::string::npos) return false;
    at = comma + 1;
  }
  return true;
}

void InstallAutoCompletionCaches() {
  gRecordCacheHooks.makeLine = KeepLine;
  gRecordCacheHooks.added = CacheRecordAdded;
  gRecordCacheHooks.updated = CacheRecordUpdated;
  gRecordCacheHooks.dropAll = InvalidateAllAutoCompleteCaches;
  gSelectionHooks.aboutToDelete = SelectionAboutToDelete;
}
