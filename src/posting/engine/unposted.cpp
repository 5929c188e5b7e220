// Ledgers with the unposted transactions included, for reports: each ledger an unposted
// line touches is copied once into a temporary ledger and the line posted into the copy
// with posting's own arithmetic, so that the copies hold what the ledgers would hold
// after posting. The document is only read.
#include "posting/engine/unposted.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/core/waitcursor.h"
#include "model/transactions/detail.h"
#include "model/ledgers/periods.h"
#include "model/transactions/transaction.h"
#include "posting/engine/posting.h"
#include "posting/engine/postingcontext.h"
#include "posting/checks/tablescan.h"
#include "schema/keyedtables.h"
#include "schema/schema.h"

namespace {

constexpr tPeriod kUnpostedNoYear = 9999;
constexpr int16_t kDetailKeyForPosting = 1;

std::unique_ptr<UnpostedTable> gUnposted;

struct DisposeUnposted {
  void operator()(CObject* object) const { object->Dispose(); }
};
template <class T>
using OwnedUnposted = std::unique_ptr<T, DisposeUnposted>;

void Waiting() {
  if (gWatch) gWatch->Waiting();
}

// While TemporaryPostAll runs the document is only read, so the ledger found for a line key
// stays that key's ledger: its slot and temporary ledger are kept by the exact key, and
// the ledger record last read is not read again for the next line of the same ledger.
struct KeyMemo {
  struct Found {
    uint32_t slot;
    CPostingTempLedger* temp;
  };
  std::unordered_map<std::string, Found> keys;
  const CLedger* loaded = nullptr;  // holds the ledger of loadedSlot
  uint32_t loadedSlot = 0;
};
KeyMemo* gKeyMemo = nullptr;

struct KeyMemoScope {
  KeyMemo memo;
  KeyMemoScope() { gKeyMemo = &memo; }
  ~KeyMemoScope() { gKeyMemo = nullptr; }
  KeyMemoScope(const KeyMemoScope&) = delete;
  KeyMemoScope& operator=(const KeyMemoScope&) = delete;
};

// Reads the ledger at the slot through the selection; false when it cannot be read.
bool ReadLedgerAt(uint32_t slot, CSelection* ledgerSelection, CLedger* ledger) {
  if (gKeyMemo && gKeyMemo->loaded == ledger && gKeyMemo->loadedSlot == slot) return true;
  if (gKeyMemo) gKeyMemo->loaded = nullptr;
  ledgerSelection->ClearSelection();
  ledgerSelection->AddToSelection(int32_t(slot));
  ledgerSelection->FirstRecord();
  ledger->Read();
  if (ledger->ReadError() != 0) return false;
  if (gKeyMemo) gKeyMemo->loaded = ledger, gKeyMemo->loadedSlot = slot;
  return true;
}

}  // namespace

bool UnpostedTable::NoCase::operator()(const std::string& a, const std::string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i])),
              y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  return a.size() < b.size();
}

constexpr uint16_t kUnpostedSystemPL = TwoLetterCode("PL");

UnpostedTable::UnpostedTable() = default;
UnpostedTable::~UnpostedTable() = default;

CTempLedger* UnpostedTable::Find(ConstStringPtr concat) {
  return Lookup(PToStd(concat));
}

CPostingTempLedger* UnpostedTable::Lookup(const std::string& concat) const {
  auto found = ledgers.find(concat);
  return found == ledgers.end() ? nullptr : found->second.get();
}

CPostingTempLedger* UnpostedTable::Add(CLedger& ledger) {
  auto temp = std::make_unique<CPostingTempLedger>(ledger);
  CPostingTempLedger* made = temp.get();
  ledgers[made->Name()] = std::move(temp);
  return made;
}

std::string DocumentPLLedger() {
  OwnedUnposted<CSelection> selection(CSelection::New(kLedgerFile, ""));
  selection->AllRecords();
  OwnedUnposted<CLedger> ledger(new CLedger);
  ledger->IRecord(selection.get());
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    ledger->Read();
    if (ledger->ReadError() == 0 && ledger->RSystem() == kUnpostedSystemPL) {
      Str255 concat;
      ledger->RConcat(concat);
      return PToStd(concat);
    }
  }
  return {};
}

UnpostedTable* CurrentUnpostedTable() {
  return gUnposted.get();
}

UnpostedTable& NewUnpostedTable() {
  ForgetUnpostedTable();
  gUnposted = std::make_unique<UnpostedTable>();
  gIncludeUnpostedTable = gUnposted.get();
  return *gUnposted;
}

void ForgetUnpostedTable() {
  gIncludeUnpostedTable = nullptr;
  gUnposted.reset();
}

CPostingTempLedger* FindTempLedger(ConstStringPtr key, CSelection* ledgerSelection,
                                   CLedger* ledger) {
  if (gKeyMemo && gUnposted) {
    auto found = gKeyMemo->keys.find(PToStd(key));
    if (found != gKeyMemo->keys.end() && ReadLedgerAt(found->second.slot, ledgerSelection, ledger))
      return found->second.temp;
  }
  const int16_t index = ledgerSelection->KeyNumber(CLedger::kConcat);
  uint32_t slot = 0;
  if (ledgerSelection->Exists(index, key) != 1 ||
      !ledgerSelection->Lookup(index, key, 0, &slot, sizeof slot)) {
    ConsoleOutput("[ERROR] no single ledger %s for a temporary ledger", PToStd(key).c_str());
    return nullptr;
  }
  if (gKeyMemo) gKeyMemo->loaded = nullptr;
  if (!ReadLedgerAt(slot, ledgerSelection, ledger)) {
    ConsoleOutput("[ERROR] ledger %s could not be read for a temporary ledger",
                  PToStd(key).c_str());
    return nullptr;
  }
  UnpostedTable& table = gUnposted ? *gUnposted : NewUnpostedTable();
  Str255 concat;
  ledger->RConcat(concat);
  CPostingTempLedger* temp = table.Lookup(PToStd(concat));
  if (temp == nullptr) {
    // Copied from the stored balances, not through a temporary ledger of the same key.
    TempLedgerTable* bound = gIncludeUnpostedTable;
    gIncludeUnpostedTable = nullptr;
    temp = table.Add(*ledger);
    gIncludeUnpostedTable = bound;
  }
  if (gKeyMemo && gUnposted.get() == &table) gKeyMemo->keys[PToStd(key)] = {slot, temp};
  return temp;
}

bool ApplyTempPLTable(CStringTable* plTable, tPeriod r, CSelection* ledgerSelection,
                      CLedger* ledger) {
  const tPeriod current = gPeriods.CurrentPeriod();
  bool complete = true;
  std::string documentPL;
  bool looked = false;
  for (int32_t i = plTable->Count() - 1; i >= 0; --i) {
    Str255 key;
    plTable->FetchString(i, key);
    double amount = 0;
    plTable->FetchData(i, &amount);
    const int16_t index = ledgerSelection->KeyNumber(CLedger::kConcat);
    if (ledgerSelection->Exists(index, key) != 1) {
      // As posting does: the document's P&L ledger for a PandL account without one.
      if (!looked) documentPL = DocumentPLLedger(), looked = true;
      CopyCtoPstr(documentPL.c_str(), key, 255);
    }
    CPostingTempLedger* temp = key[0] ? FindTempLedger(key, ledgerSelection, ledger) : nullptr;
    if (temp == nullptr) {
      complete = false;
      continue;
    }
    if (r == kUnpostedNoYear || r > current) continue;
    for (tPeriod p = r;; p = gPeriods.Offset(p, 1)) {
      temp->Debit(p, amount);
      if (p >= current) break;
    }
  }
  plTable->Release();
  return complete;
}

namespace {

// An amount of a line of the key into its temporary ledger, with its profit-and-loss roll.
void PostIntoTemp(ConstStringPtr key, CPostingTempLedger& temp, tPeriod period, double amount,
                  CSelection* ledgerSelection, CLedger* ledger, CStringTable* plTable) {
  plTable->Release();
  tPeriod r = kUnpostedNoYear;
  try {
    r = PostIntoTempLedger(period, amount, temp, plTable);
  } catch (const posting::PostingRefusal& refusal) {
    // A report shows what it can: the line is left out.
    ConsoleOutput("[ERROR] a line of %s left out of a temporary ledger: %s", PToStd(key).c_str(),
                  refusal.text.c_str());
    return;
  }
  ApplyTempPLTable(plTable, r, ledgerSelection, ledger);
}

// The lines of the unposted transactions as one pass over the detail table's own blocks
// finds them, in the order of the detail table's parent index (the transaction's sequence
// number, then the record's place), which walking that index would give them in. Walking
// it reads each line's record block by block in that order, most of them more than once
// when the table is larger than the block cache; the pass reads each block once and only
// the fields a temporary ledger needs.
class UnpostedLines {
  // Hashes a key's stored bytes as they lie in the scanned record, without a copy.
  struct BytesHash {
    using is_transparent = void;
    size_t operator()(std::string_view bytes) const { return std::hash<std::string_view>{}(bytes); }
  };

 public:
  struct Line {
    uint64_t order;
    double amount;  // Debit - Credit, as the line's record answers it
    int16_t period;
    uint32_t key;   // for Key()
  };

  // False when either table cannot be read so, or when the transactions are too few for a
  // pass over every line to pay; nothing of it is then used.
  bool Read(CSelection* transactions) {
    auto* chosen = dynamic_cast<CFilesystemSelection*>(transactions);
    if (chosen == nullptr || !posting::PassPays(chosen->RecordsInSelection(), chosen->FileSize())) return false;
    std::vector<uint32_t> sequences;
    if (!posting::ScanTableFields(chosen->TableFile(), {kTransPeriod}, chosen->Set(), [&](CLFile& file, const unsigned char*, uint32_t) {
          sequences.push_back(file.VisitedSequenceNumber());
        }))
      return false;
    std::sort(sequences.begin(), sequences.end());

    OwnedUnposted<CSelection> details(CSelection::New(kDetailFile, ""));
    auto* table = dynamic_cast<CFilesystemSelection*>(details.get());
    if (table == nullptr) return false;
    CLFile* file = table->TableFile();
    const tFieldSchema* fields = file->Schema()->fields;
    const tFieldSchema& parentField = fields[CDetail::kParentSeq];
    // Where the record object reads its fields: the line's amount, period and key are
    // what CDetail answers for them.
    OwnedUnposted<CDetail> line(new CDetail);
    line->IRecord(details.get());
    unsigned char* image = line->ImageBuffer();
    const auto at = [&](int16_t field) { return size_t(fields[field].offset - kRecordHeaderSize); };
    const size_t parentAt = at(CDetail::kParentSeq), accountAt = at(CDetail::kAccount);
    const size_t accountLength = fields[CDetail::kAccount].length;
    struct Copy {
      size_t from, to, length;
    };
    std::vector<Copy> copied;
    for (int16_t field : {CDetail::kDebit, CDetail::kCredit, CDetail::kPeriod})
      copied.push_back({at(field), size_t(line->ImageOffset(field)), fields[field].length});
    std::unordered_map<std::string, uint32_t, BytesHash, std::equal_to<>> stored;  // a stored key's bytes: its key
    lines.reserve(file->FileSize());
    return posting::ScanTableFields(file, {CDetail::kParentSeq, CDetail::kAccount, CDetail::kDebit, CDetail::kCredit, CDetail::kPeriod},
                nullptr, [&](CLFile&, const unsigned char* values, uint32_t recordNumber) {
                  uint32_t parent;
                  std::memcpy(&parent, values + parentAt, sizeof parent);
                  if (!std::binary_search(sequences.begin(), sequences.end(), parent)) return;
                  for (const auto& [from, to, length] : copied) std::memcpy(image + to, values + from, length);
                  // Looked up in place: only a key met for the first time is copied.
                  const std::string_view bytes(reinterpret_cast<const char*>(values + accountAt), accountLength);
                  auto known = stored.find(bytes);
                  if (known == stored.end()) {
                    known = stored.emplace(std::string(bytes), uint32_t(keys.size())).first;
                    std::memcpy(image + line->ImageOffset(CDetail::kAccount), values + accountAt, accountLength);
                    Str255 key;
                    line->RConcatKey(key);
                    keys.emplace_back(key, key + key[0] + 1);
                  }
                  // The parent index orders by the value as the field compares, then by place.
                  const uint32_t place = (parentField.flags & kFieldUnsigned) ? parent : parent ^ 0x80000000u;
                  lines.push_back({uint64_t(place) << 32 | recordNumber, line->RDebit() - line->RCredit(),
                                   line->RPeriod(), known->second});
                });
  }

  // The lines in the parent index's order.
  const std::vector<Line>& Lines() {
    std::sort(lines.begin(), lines.end(), [](const Line& a, const Line& b) { return a.order < b.order; });
    return lines;
  }
  // Each key as a Pascal string.
  ConstStringPtr Key(uint32_t n) const { return keys[n].data(); }
  size_t KeyCount() const { return keys.size(); }

 private:
  std::vector<Line> lines;
  std::vector<std::basic_string<unsigned char>> keys;
};

}  // namespace

void PseudoPostLine(CDetail& line, tPeriod period, double factor, CSelection* ledgerSelection,
                    CLedger* ledger, CStringTable* plTable) {
  Str255 key;
  line.RConcatKey(key);
  CPostingTempLedger* temp = FindTempLedger(key, ledgerSelection, ledger);
  if (temp == nullptr) return;
  PostIntoTemp(key, *temp, period, PostingAmount(line, factor), ledgerSelection, ledger, plTable);
}

bool TemporaryPostAll(uint8_t* includeFlag, bool keepSelection, CSelection** selectionOut,
                      bool excludeInvoices) {
  OwnedUnposted<CSelection> transactions(CSelection::New(kTransactionFile, ""));
  Str255 pattern;
  CopyCtoPstr("U@", pattern, 255);
  transactions->Search(kSearchNew, kTransStatus, kRelEqual, pattern);
  // Orders and quotes are unposted for good: posting never takes them to a ledger.
  for (const char* never : {"PO@", "SO@", "QU@"}) {
    CopyCtoPstr(never, pattern, 255);
    transactions->Search(kSearchNarrow, kTransType, kRelNotEqual, pattern);
  }
  if (excludeInvoices) {
    CopyCtoPstr("DI@", pattern, 255);
    transactions->Search(kSearchNarrow, kTransType, kRelNotEqual, pattern);
    CopyCtoPstr("CI@", pattern, 255);
    transactions->Search(kSearchNarrow, kTransType, kRelNotEqual, pattern);
  }
  try {
    OwnedUnposted<CSelection> ledgerSelection(CSelection::New(kLedgerFile, ""));
    OwnedUnposted<CLedger> ledger(new CLedger);
    ledger->IRecord(ledgerSelection.get());
    OwnedUnposted<CStringTable> plTable(NewPLTable());
    NewUnpostedTable();
    KeyMemoScope memo;
    UnpostedLines scanned;
    if (scanned.Read(transactions.get())) {
      std::vector<CPostingTempLedger*> temps(scanned.KeyCount());
      for (const UnpostedLines::Line& line : scanned.Lines()) {
        // A key without a ledger is looked for, and logged, line by line as before.
        CPostingTempLedger*& temp = temps[line.key];
        if (temp == nullptr) temp = FindTempLedger(scanned.Key(line.key), ledgerSelection.get(), ledger.get());
        if (temp != nullptr)
          PostIntoTemp(scanned.Key(line.key), *temp, line.period, line.amount, ledgerSelection.get(), ledger.get(),
                       plTable.get());
        Waiting();
      }
    } else {
      OwnedUnposted<CSelection> lines(CSelection::New(kDetailFile, ""));
      lines->JoinFrom(transactions.get(), true, -1, -1);
      lines->SortByKey(kDetailKeyForPosting, kAscending);
      OwnedUnposted<CDetail> line(new CDetail);
      line->IRecord(lines.get());
      for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
        line->Read();
        if (line->ReadError() != 0) continue;
        PseudoPostLine(*line, line->RPeriod(), 1, ledgerSelection.get(), ledger.get(), plTable.get());
        Waiting();
      }
    }
  } catch (const std::bad_alloc&) {
    ForgetUnpostedTable();
    if (includeFlag) *includeFlag = 0;
    return YesNoAlert(
        "Sorry, there is not enough memory to include unposted transactions. Continue without "
        "including unposted?",
        "", nullptr, "Continue", "Cancel");
  }
  if (keepSelection && selectionOut) *selectionOut = transactions.release();
  return true;
}
