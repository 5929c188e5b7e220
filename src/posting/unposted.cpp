// Ledgers with the unposted transactions included, for reports: each ledger an unposted
// line touches is copied once into a temporary ledger and the line posted into the copy
// with posting's own arithmetic, so that the copies hold what the ledgers would hold
// after posting. The document is only read.
#include "posting/unposted.h"

#include <cctype>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/alerts.h"
#include "foundation/log.h"
#include "foundation/pstring.h"
#include "foundation/waitcursor.h"
#include "model/detail.h"
#include "model/periods.h"
#include "model/transaction.h"
#include "posting/posting.h"
#include "posting/postingcontext.h"
#include "schema/keyedtables.h"
#include "schema/schema.h"

namespace {

// TemporaryPostAll selects the unposted transactions, joins them to their detail lines and hands
// each line to PseudoPostLine. That finds or makes the temporary ledger through FindTempLedger,
// posts the line into it, and passes the profit and loss amounts collected on the way to
// ApplyTempPLTable. The copies live in gUnposted until ForgetUnpostedTable or the next
// NewUnpostedTable. All steps share one ledger object and one ledger selection, so a call to
// FindTempLedger changes which ledger is loaded.
constexpr tPeriod kUnpostedNoYear = 9999;
constexpr int16_t kDetailKeyForPosting = 1;

// Owns the table; gIncludeUnpostedTable only borrows the same pointer, so the two are set and
// cleared together.
std::unique_ptr<UnpostedTable> gUnposted;

// Lets unique_ptr release these objects through Dispose instead of delete, also when an exception
// unwinds the function.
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
  // The temp pointers belong to gUnposted, so the memo must not be used after that table is
  // replaced.
  std::unordered_map<std::string, Found> keys;
  const CLedger* loaded = nullptr;  // holds the ledger of loadedSlot
  uint32_t loadedSlot = 0;
};
KeyMemo* gKeyMemo = nullptr;

// Installs the memo for the life of the scope and removes it on an exception too. Scopes must not
// be nested: the inner one would leave no memo for the outer one.
struct KeyMemoScope {
  KeyMemo memo;
  KeyMemoScope() { gKeyMemo = &memo; }
  ~KeyMemoScope() { gKeyMemo = nullptr; }
  KeyMemoScope(const KeyMemoScope&) = delete;
  KeyMemoScope& operator=(const KeyMemoScope&) = delete;
};

// Reads the ledger at the slot through the selection; false when it cannot be read.
bool ReadLedgerAt(uint32_t slot, CSelection* ledgerSelection, CLedger* ledger) {
  // The record is reused only when both the ledger object and the slot match, since another object
  // may hold different contents.
  if (gKeyMemo && gKeyMemo->loaded == ledger && gKeyMemo->loadedSlot == slot) return true;
  // Forgotten before the read, so that a failed read cannot leave the memo vouching for a ledger
  // that is no longer loaded.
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

// Orders names without regard to case. Names that differ only in case compare as equal, and a name
// that is the beginning of another sorts before it, as "ab" before "ABC".
bool UnpostedTable::NoCase::operator()(const std::string& a, const std::string& b) const {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    // The casts matter: tolower is undefined for negative values, which a plain char above 127 can
    // give.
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

// The raw pointer is taken before the move and stays good while the table keeps the entry. Adding
// a name already present would destroy the earlier copy with its posted lines, so FindTempLedger
// looks the name up first.
CPostingTempLedger* UnpostedTable::Add(CLedger& ledger) {
  auto temp = std::make_unique<CPostingTempLedger>(ledger);
  CPostingTempLedger* made = temp.get();
  ledgers[made->Name()] = std::move(temp);
  return made;
}

// Scans the ledgers in selection order and answers the concat of the first readable one with the
// PL system code, or an empty string when there is none. The cost grows with the ledger file, so
// callers should keep the answer.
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
  // The borrowed pointer goes first, so that it never refers to a destroyed table.
  gIncludeUnpostedTable = nullptr;
  gUnposted.reset();
}

// On success the ledger object holds the stored record of the key, which PseudoPostLine relies on
// when it passes it on to posting. Null means that the key does not match exactly one ledger, or
// that its record could not be read.
CPostingTempLedger* FindTempLedger(ConstStringPtr key, CSelection* ledgerSelection,
                                   CLedger* ledger) {
  if (gKeyMemo && gUnposted) {
    auto found = gKeyMemo->keys.find(PToStd(key));
    // Even a remembered key must load its ledger, because the caller uses the record as well as
    // the copy. If that read fails, the full lookup below is tried.
    if (found != gKeyMemo->keys.end() && ReadLedgerAt(found->second.slot, ledgerSelection, ledger))
      return found->second.temp;
  }
  const int16_t index = ledgerSelection->KeyNumber(CLedger::kConcat);
  uint32_t slot = 0;
  // A count other than 1 is refused: with none there is nothing to copy, and with duplicates the
  // choice would be arbitrary.
  if (ledgerSelection->Exists(index, key) != 1 ||
      !ledgerSelection->Lookup(index, key, 0, &slot, sizeof slot)) {
    ConsoleOutput("[ERROR] no single ledger %s for a temporary ledger", PToStd(key).c_str());
    return nullptr;
  }
  // Dropping the mark forces a fresh read here, even if the same slot was loaded last.
  if (gKeyMemo) gKeyMemo->loaded = nullptr;
  if (!ReadLedgerAt(slot, ledgerSelection, ledger)) {
    ConsoleOutput("[ERROR] ledger %s could not be read for a temporary ledger",
                  PToStd(key).c_str());
    return nullptr;
  }
  UnpostedTable& table = gUnposted ? *gUnposted : NewUnpostedTable();
  Str255 concat;
  ledger->RConcat(concat);
  // The table is searched by the ledger's own concat, not by the key asked for, so keys that reach
  // the same ledger share one copy and their amounts add up there.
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

// Debits each collected amount to its ledger's copy in every period from r to the current one.
// With r two periods back, an amount of 100 is debited three times, once per period. False means
// that at least one entry found no ledger; the others are still applied. The table is emptied on
// return.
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
    // The key is empty when no substitute ledger was found; the entry is then skipped and the
    // result becomes false.
    CPostingTempLedger* temp = key[0] ? FindTempLedger(key, ledgerSelection, ledger) : nullptr;
    if (temp == nullptr) {
      complete = false;
      continue;
    }
    // The copy has already been made at this point, so the ledger appears in the table even when
    // no period is debited.
    if (r == kUnpostedNoYear || r > current) continue;
    for (tPeriod p = r;; p = gPeriods.Offset(p, 1)) {
      temp->Debit(p, amount);
      // Tested after the debit, so that r equal to the current period still gets its one debit.
      if (p >= current) break;
    }
  }
  plTable->Release();
  return complete;
}

void PseudoPostLine(CDetail& line, tPeriod period, double factor, CSelection* ledgerSelection,
                    CLedger* ledger, CStringTable* plTable) {
  Str255 key;
  line.RConcatKey(key);
  CPostingTempLedger* temp = FindTempLedger(key, ledgerSelection, ledger);
  if (temp == nullptr) return;
  // The table is reused from line to line. A refused line returns before ApplyTempPLTable empties
  // it, and without this its leftover entries would be posted with the next line.
  plTable->Release();
  tPeriod r = kUnpostedNoYear;
  try {
    r = ExtendedPostLine(period, line, *ledger, plTable, temp, factor);
  } catch (const posting::PostingRefusal& refusal) {
    // A report shows what it can: the line is left out.
    ConsoleOutput("[ERROR] a line of %s left out of a temporary ledger: %s", PToStd(key).c_str(),
                  refusal.text.c_str());
    return;
  }
  ApplyTempPLTable(plTable, r, ledgerSelection, ledger);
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
    // Each search narrows the result of the one before, so the status search must come first and
    // the exclusions can follow in any order.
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
    // Made before the memo exists, since the memo will point into this table.
    NewUnpostedTable();
    OwnedUnposted<CSelection> lines(CSelection::New(kDetailFile, ""));
    lines->JoinFrom(transactions.get(), true, -1, -1);
    lines->SortByKey(kDetailKeyForPosting, kAscending);
    OwnedUnposted<CDetail> line(new CDetail);
    line->IRecord(lines.get());
    // Declared after the ledger so that it is destroyed first. It is also gone before the handler
    // below discards the table its pointers refer to.
    KeyMemoScope memo;
    for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
      line->Read();
      if (line->ReadError() != 0) continue;
      PseudoPostLine(*line, line->RPeriod(), 1, ledgerSelection.get(), ledger.get(), plTable.get());
      Waiting();
    }
  } catch (const std::bad_alloc&) {
    // A half-filled table would give wrong balances, so it is dropped whole. The user's answer
    // becomes the result, and selectionOut is not written on this path.
    ForgetUnpostedTable();
    if (includeFlag) *includeFlag = 0;
    return YesNoAlert(
        "Sorry, there is not enough memory to include unposted transactions. Continue without "
        "including unposted?",
        "", nullptr, "Continue", "Cancel");
  }
  // Ownership passes to the caller, who must dispose of the selection; otherwise it is disposed of
  // here.
  if (keepSelection && selectionOut) *selectionOut = transactions.release();
  return true;
}
