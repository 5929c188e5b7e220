// Reposting: rebuilding ledger balances from the posted transactions. A repost adds each
// line's amount into its ledger exactly as posting did (the same carry to later periods
// and the same year-end roll into the PandL account), through a ledger cache written once
// at the end. The rebuild of every open period first sets each period's balances from the
// period before, so that the repost adds the movements to what was brought forward.
//
// Everything runs inside abortable database transactions: a check that stops a repost
// takes back every write, so the ledgers are either all rebuilt or exactly as before.
#include "posting/engine/repost.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "app/shell/changenotify.h"
#include "database/fssearch.h"
#include "database/fsselection.h"
#include "database/selection.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "foundation/core/alerts.h"
#include "foundation/core/exceptions.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "framework/forms/progress.h"
#include "model/ledgers/accounts.h"
#include "model/transactions/detail.h"
#include "model/ledgers/ledger.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/records/subfile.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "posting/checks/diagnosticfeedback.h"
#include "posting/checks/doclog.h"
#include "posting/engine/posting.h"
#include "posting/engine/postingcontext.h"
#include "posting/checks/tablescan.h"
#include "posting/engine/unposted.h"
#include "schema/fieldvalues.h"
#include "schema/keyedtables.h"
#include "schema/schema.h"

namespace {

constexpr tDBTransaction kTransRepost = 25;
constexpr int16_t kRepostingMessage = 12;  // "Posting Transactions…"
constexpr double kTolerance = 0.0001;
constexpr tPeriod kNoYearCrossed = 9999;

// Standard alerts of a repost.
constexpr int16_t kAlertFaultyLine = 81;
constexpr int16_t kAlertInvalidAccount = 32;
constexpr int16_t kAlertNonUniqueLedger = 33;
constexpr int16_t kAlertUnbalanced = 34;
constexpr int16_t kAlertPLSubstituted = 35;
constexpr int16_t kCriticalAlert = 2;

// Thrown once the user has been told why a repost stops; the run is taken back.
struct RepostStop {};

struct DisposeObject {
  void operator()(CObject* object) const { object->Dispose(); }
};
template <class T>
using Owned = std::unique_ptr<T, DisposeObject>;

std::string Text(ConstStringPtr p) {
  return PToStd(p);
}
void ToP(const std::string& text, StringPtr out) {
  CopyCtoPstr(text.c_str(), out, 255);
}

// The account code of a ledger key: the key without its trailing "-".
std::string CodeOfKey(const std::string& key) {
  return !key.empty() && key.back() == '-' ? key.substr(0, key.size() - 1) : key;
}

[[noreturn]] void StopWithStdAlert(int16_t number, const std::string& p0,
                                   const std::string& p1 = {}) {
  Str255 a, b;
  ToP(p0, a);
  ToP(p1, b);
  ParamText(a, b, nullptr, nullptr);
  ConsoleOutput("[ERROR] repost stopped by alert %d (%s, %s)", int(number), p0.c_str(), p1.c_str());
  StdAlert(kCriticalAlert, number);
  throw RepostStop{};
}

[[noreturn]] void StopWith(const std::string& title, const std::string& text) {
  ConsoleOutput("[ERROR] repost stopped: %s %s", title.c_str(), text.c_str());
  _SimpleAlert(title.c_str(), text.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 0);
  throw RepostStop{};
}

constexpr const char* kNothingChanged =
    "The account balances were not rebuilt and are as they were.";

[[noreturn]] void StopPLMissing() {
  StopWith("P&L account missing", kNothingChanged);
}

[[noreturn]] void StopTooLarge(const std::string& concat) {
  StopWith("The balances could not be rebuilt: a balance of " + concat +
               " would go beyond 999,999,999,999.99, the largest a ledger can hold.",
           kNothingChanged);
}

bool HasBalanceSlot(tPeriod p) {
  const int16_t slot = gPeriods.PerToBalIndex(p);
  return p != 0 && slot >= 0 && slot < kBalanceSlots;
}

// The document's profit-and-loss ledger (the first whose System is PL) stands in for a
// PandL account that has no ledger; the user is told once per account and run.
class PLSubstitute {
 public:
  // The Concat of the document's P&L ledger; stops the repost when there is none.
  const std::string& Concat() {
    if (!looked) {
      looked = true;
      concat_ = DocumentPLLedger();
    }
    if (concat_.empty()) StopPLMissing();
    return concat_;
  }
  void Tell(const std::string& wanted, const std::string& used) {
    if (!told.insert(wanted).second) return;
    Str255 a, b;
    ToP(wanted, a);
    ToP(used, b);
    ParamText(a, b, nullptr, nullptr);
    ConsoleOutput("The P&L account \"%s\" could not be found. Account \"%s\" used instead.",
                  wanted.c_str(), used.c_str());
    StdAlert(kCriticalAlert, kAlertPLSubstituted);
  }

 private:
  bool looked = false;
  std::string concat_;
  std::set<std::string> told;
};

// Every record of a packed table with the listed fields decoded, in record-number order as
// ForEachRecord meets them, in one pass over the table's own blocks: the record-number
// index, which walking the records by it reads block by block, stays unread. The visit gets
// the table, the decoded fields (a record image without its header) and the record number.
// False when the table cannot be read so or a record is unreadable: what was visited is
// then to be forgotten, and ForEachRecord reads the records and reports what it finds.
template <class Visit>
bool ScanFields(int16_t table, std::initializer_list<int16_t> wanted, Visit visit) {
  Owned<CSelection> selection(CSelection::New(table, ""));
  auto* files = dynamic_cast<CFilesystemSelection*>(selection.get());
  return files != nullptr && posting::ScanTableFields(files->TableFile(), wanted, nullptr, visit);
}

// A decoded field of ScanFields's record.
template <class T>
T FieldOf(const CLFile& file, const unsigned char* fields, int16_t field) {
  T value;
  std::memcpy(&value, fields + file.Schema()->fields[field].offset - kRecordHeaderSize,
              sizeof value);
  return value;
}

// The transactions and their lines as one pass over each table's own blocks finds them. A
// rebuild reaches the posted transactions and each one's lines from here rather than
// through the tables' indexes, which hold most of a document's blocks and are read block by
// block as they are walked.
class BookScan {
 public:
  // Reads both tables; false when either cannot be read so, and nothing of it is then used.
  bool Read() {
    CLFile* transactions = nullptr;
    const bool read =
        ScanFields(kTransactionFile, {kTransPeriod, kTransStatus},
                   [&](CLFile& file, const unsigned char* fields, uint32_t recordNumber) {
                     transactions = &file;
                     const int16_t period = FieldOf<int16_t>(file, fields, kTransPeriod);
                     periods[file.VisitedSequenceNumber()] = period;
                     trans.push_back({int32_t(recordNumber), period, Posted(file, fields)});
                   });
    if (!read) return false;
    if (transactions != nullptr) periodField = &transactions->Schema()->fields[kTransPeriod];
    // The fields a repost reads of a line, put where the line's record object reads them,
    // so that they are what CDetail answers.
    Owned<CSelection> details(CSelection::New(kDetailFile, ""));
    Owned<CDetail> record(new CDetail);
    record->IRecord(details.get());
    unsigned char* image = record->ImageBuffer();
    std::unordered_map<std::string, uint32_t> stored;  // a stored key's bytes: its key
    std::vector<Line> found;
    if (!ScanFields(kDetailFile,
                    {CDetail::kParentSeq, CDetail::kPeriod, CDetail::kAccount, CDetail::kDebit, CDetail::kCredit,
                     CSubFile::kLineField},
                    [&](CLFile& file, const unsigned char* fields, uint32_t recordNumber) {
                      const auto parent =
                          uint32_t(FieldOf<int32_t>(file, fields, CDetail::kParentSeq));
                      const auto known = periods.find(parent);
                      const int16_t period = FieldOf<int16_t>(file, fields, CDetail::kPeriod);
                      if (known != periods.end() && known->second != period)
                        misdated.push_back(int32_t(recordNumber));
                      if (copies.empty()) Prepare(file, *record);
                      for (const Copy& c : copies) std::memcpy(image + c.to, fields + c.from, c.length);
                      std::string bytes(reinterpret_cast<const char*>(fields + accountAt), accountLength);
                      auto [key, added] = stored.try_emplace(std::move(bytes), uint32_t(keys.size()));
                      if (added) {
                        Str255 text;
                        record->RConcatKey(text);
                        keys.emplace_back(text, text + text[0] + 1);
                      }
                      found.push_back({parent, int32_t(recordNumber), record->RPeriod(),
                                       record->GetShort(CSubFile::kLineField), record->RDebit(),
                                       record->RCredit(), key->second});
                    }))
      return false;
    std::sort(found.begin(), found.end(), [](const Line& a, const Line& b) {
      return a.parent != b.parent ? a.parent < b.parent : a.recordNumber < b.recordNumber;
    });
    lineParents.reserve(found.size());
    lineRecords.reserve(found.size());
    for (const Line& line : found) {
      lineParents.push_back(line.parent);
      lineRecords.push_back(line.recordNumber);
    }
    lines = std::move(found);
    return true;
  }

  // A line as the pass decoded it.
  struct Line {
    uint32_t parent;
    int32_t recordNumber;
    int16_t period;
    int16_t number;  // its place in the transaction
    double debit, credit;
    uint32_t key;  // in Key()
  };
  // A transaction's lines in record-number order, count of them.
  std::pair<const Line*, size_t> DecodedLinesOf(uint32_t sequence) const {
    const auto [first, last] = std::equal_range(lineParents.begin(), lineParents.end(), sequence);
    return {lines.data() + (first - lineParents.begin()), size_t(last - first)};
  }
  // A line's key as a Pascal string.
  ConstStringPtr Key(uint32_t n) const { return keys[n].data(); }

  // Each transaction's period by its sequence number.
  const std::unordered_map<uint32_t, int16_t>& Periods() const { return periods; }
  // The lines whose period is not their transaction's, in record-number order.
  const std::vector<int32_t>& Misdated() const { return misdated; }

  // The posted transactions of that period and after, in record-number order: those a
  // search of the status "P" narrowed to the periods from `first` finds.
  std::vector<int32_t> PostedFrom(tPeriod first) const {
    std::vector<int32_t> found;
    const auto from = int16_t(first);
    for (const Transaction& t : trans)
      if (t.posted && periodField != nullptr &&
          schm_cmp(*periodField, &t.period, &from, kCompareLimit) >= 0)
        found.push_back(t.recordNumber);
    return found;
  }

  // A transaction's lines: record numbers in record-number order, count of them.
  std::pair<const int32_t*, size_t> LinesOf(uint32_t sequence) const {
    const auto [first, last] = std::equal_range(lineParents.begin(), lineParents.end(), sequence);
    return {lineRecords.data() + (first - lineParents.begin()), size_t(last - first)};
  }

 private:
  static constexpr int16_t kCompareLimit = 256;  // as a search compares

  // Where each decoded field of a line goes in the line's record object.
  void Prepare(const CLFile& file, const CDetail& record) {
    const tFieldSchema* fields = file.Schema()->fields;
    const auto at = [&](int16_t field) { return size_t(fields[field].offset - kRecordHeaderSize); };
    for (const int16_t field : std::initializer_list<int16_t>{CDetail::kPeriod, CDetail::kAccount, CDetail::kDebit,
                                                               CDetail::kCredit, CSubFile::kLineField})
      copies.push_back({at(field), size_t(record.ImageOffset(field)), fields[field].length});
    accountAt = at(CDetail::kAccount);
    accountLength = fields[CDetail::kAccount].length;
  }
  struct Copy {
    size_t from, to, length;
  };
  std::vector<Copy> copies;
  size_t accountAt = 0, accountLength = 0;

  static bool Posted(const CLFile& file, const unsigned char* fields) {
    const tFieldSchema& status = file.Schema()->fields[kTransStatus];
    Str255 posted;
    ToP("P", posted);
    return schm_cmp(status, fields + status.offset - kRecordHeaderSize, posted, kCompareLimit) == 0;
  }

  struct Transaction {
    int32_t recordNumber;
    int16_t period;
    bool posted;
  };
  std::vector<Transaction> trans;  // in record-number order
  const tFieldSchema* periodField = nullptr;
  std::unordered_map<uint32_t, int16_t> periods;
  std::vector<int32_t> misdated;
  std::vector<uint32_t> lineParents;  // sorted; the line of lineRecords at the same place
  std::vector<int32_t> lineRecords;
  std::vector<Line> lines;  // in the same order
  std::vector<std::basic_string<unsigned char>> keys;
};

// Reposts transactions into cached ledgers; Flush writes each changed ledger once.
class Reposter {
 public:
  // With a scan, each transaction's lines are those it found.
  explicit Reposter(const BookScan* scan)
      : scan(scan), current(gPeriods.CurrentPeriod()), lastPurged(gPeriods.LastPurged()) {}

  void Run(CSelection* selection, bool progress) {
    Owned<CTransaction> trans(new CTransaction);
    trans->IRecord(selection);
    Owned<CSelection> lineSelection(CSelection::New(kDetailFile, ""));
    auto disposeLines = [](CSubFile* list) { list->DisposeAll(); };
    std::unique_ptr<CSubFile, decltype(disposeLines)> lines(new CSubFile, disposeLines);
    lines->ISubFile(lineSelection.get(), kDetailFile);
    const int32_t count = selection->RecordsInSelection();
    for (int32_t i = 0; i < count; ++i) {
      selection->SeekToIndex(i);
      trans->Read();
      if (trans->ReadError() != 0)
        StopWith("A transaction could not be read, so the balances could not be rebuilt.",
                 kNothingChanged);
      Repost(*trans, *lines, selection->SequenceNumber());
      if (progress) ProgressUpdateCount(i + 1);
    }
  }

  void Flush() { ctx.Flush(); }

 private:
  // A line as a repost reads it.
  struct LineRead {
    tPeriod period;
    double debit, credit;
    ConstStringPtr key;
    bool readable;
  };

  // The transaction's lines in the order of their place in it, as the line list sorts them:
  // those the scan decoded, unless periods were fixed since, else read through the list.
  void ReadLines(CSubFile& lines, uint32_t sequence, const std::string& ourRef) {
    read.clear();
    if (scan != nullptr && scan->Misdated().empty()) {
      // Not a structured binding: clang 14's lambdas cannot capture one.
      const std::pair<const BookScan::Line*, size_t> decoded = scan->DecodedLinesOf(sequence);
      const BookScan::Line* const listed = decoded.first;
      const size_t count = decoded.second;
      order.resize(count);
      for (size_t i = 0; i < count; ++i) order[i] = int32_t(i);
      quicksort(
          int32_t(count),
          [&](int32_t i, int32_t j) {
            const int16_t a = listed[order[size_t(i)]].number, b = listed[order[size_t(j)]].number;
            return a < b ? -1 : a > b ? 1 : 0;
          },
          [&](int32_t i, int32_t j) { std::swap(order[size_t(i)], order[size_t(j)]); });
      for (const int32_t i : order) {
        const BookScan::Line& line = listed[size_t(i)];
        read.push_back({line.period, line.debit, line.credit, scan->Key(line.key), true});
      }
      return;
    }
    const auto [listed, listedCount] =
        scan != nullptr ? scan->LinesOf(sequence) : std::pair<const int32_t*, size_t>{};
    const int16_t status = scan != nullptr ? lines.ReadListedSubRecords(sequence, listed, listedCount)
                                           : lines.ReadSubRecords(sequence);
    if (status != 0 && lines.GetNumItems() == 0)
      StopWith("The detail lines of transaction “" + ourRef +
                   "” could not be read, so the balances could not be "
                   "rebuilt.",
               kNothingChanged);
    keys.resize(size_t(lines.GetNumItems()));
    for (int32_t i = 1; i <= lines.GetNumItems(); ++i) {
      auto& line = *static_cast<CDetail*>(lines.NthRecord(i));
      line.RConcatKey(keys[size_t(i - 1)].data());
      read.push_back(
          {line.RPeriod(), line.RDebit(), line.RCredit(), keys[size_t(i - 1)].data(), line.ReadError() == 0});
    }
  }

  void Repost(CTransaction& trans, CSubFile& lines, uint32_t sequence) {
    const uint16_t type = trans.RShortType();
    if (IsOrderOrQuote(type)) return;
    Str255 p;
    const std::string ourRef = Text(trans.ROurRef(p));
    ReadLines(lines, sequence, ourRef);
    const auto count = int32_t(read.size());
    auto line = [&](int32_t i) -> const LineRead& { return read[size_t(i - 1)]; };
    for (int32_t i = count; i >= 1; --i) {
      const tPeriod lp = line(i).period;
      if (!line(i).readable || lp <= lastPurged || lp > current || !HasBalanceSlot(lp))
        StopWithStdAlert(kAlertFaultyLine, ourRef);
    }
    double debits = 0, credits = 0;
    for (int32_t i = count; i >= 1; --i) {
      debits += line(i).debit;
      credits += line(i).credit;
      const int32_t ledgers = ctx.LedgerCount(line(i).key);
      if (ledgers == 0) StopWithStdAlert(kAlertInvalidAccount, ourRef, Text(line(i).key));
      if (ledgers > 1) StopWithStdAlert(kAlertNonUniqueLedger, ourRef, Text(line(i).key));
    }
    if (std::fabs(debits - credits) >= kTolerance) StopWithStdAlert(kAlertUnbalanced, ourRef);
    for (int32_t i = count; i >= 1; --i) {
      CLedger* ledger = ctx.Ledger(line(i).key);
      if (ledger == nullptr) StopWithStdAlert(kAlertInvalidAccount, ourRef, Text(line(i).key));
      ctx.Changing(ledger);
      plTable->Release();
      tPeriod r = kNoYearCrossed;
      try {
        r = PostAmount(line(i).period, line(i).debit - line(i).credit, *ledger, plTable.get());
      } catch (const posting::PostingRefusal& refusal) {
        StopWith("The balances could not be rebuilt: " + refusal.text + ".", kNothingChanged);
      }
      // Each line's roll from its own year end, so lines of different periods roll right.
      ApplyPLTable(r);
    }
  }

  void ApplyPLTable(tPeriod r) {
    for (int32_t i = plTable->Count() - 1; i >= 0; --i) {
      Str255 key;
      plTable->FetchString(i, key);
      double amount = 0;
      plTable->FetchData(i, &amount);
      CLedger* ledger = ctx.LedgerCount(key) == 1 ? ctx.Ledger(key) : nullptr;
      if (ledger == nullptr) {
        Str255 plKey;
        ToP(pl.Concat(), plKey);
        ledger = ctx.Ledger(plKey);
        if (ledger == nullptr) StopPLMissing();
        pl.Tell(CodeOfKey(Text(key)), CodeOfKey(pl.Concat()));
      }
      if (r == kNoYearCrossed) continue;
      ctx.Changing(ledger);
      for (tPeriod p = r;; p = gPeriods.Offset(p, 1)) {
        if (!HasBalanceSlot(p) || !CLedger::BalanceFits(ledger->RBalance(p) + amount) ||
            !ledger->Debit(p, amount)) {
          Str255 concat;
          ledger->RConcat(concat);
          StopTooLarge(Text(concat));
        }
        if (p >= current) break;
      }
    }
  }

  const BookScan* scan;
  std::vector<LineRead> read;  // the transaction's lines
  std::vector<int32_t> order;
  std::vector<std::array<unsigned char, 256>> keys;
  posting::PostingContext ctx;
  Owned<CStringTable> plTable{NewPLTable()};
  PLSubstitute pl;
  tPeriod current;
  tPeriod lastPurged;
};

// Every readable record of a table through one record object, with its sequence number
// and its index in the selection: all records, or only those numbered in `only`.
template <class Record, class Visit>
void ForEachRecord(int16_t table, Visit visit, const std::vector<int32_t>* only = nullptr) {
  Owned<CSelection> selection(CSelection::New(table, ""));
  if (only != nullptr) {
    selection->ClearSelection();
    for (const int32_t recordNumber : *only) selection->SetRecordInSelection(recordNumber, true);
  } else {
    selection->AllRecords();
  }
  Owned<Record> record(new Record);
  record->IRecord(selection.get());
  const int32_t count = selection->RecordsInSelection();
  for (int32_t i = 0; i < count; ++i) {
    selection->SeekToIndex(i);
    record->Read();
    if (record->ReadError() == 0) visit(*record, selection->SequenceNumber(), i);
  }
}

// Gives each detail line its transaction's period. With a scan of the two tables, only the
// lines it found misdated are read and written.
void FixDetailPeriods(MDiagnosticFeedback* feedback, const BookScan* scan) {
  std::unordered_map<uint32_t, int16_t> read;
  if (scan == nullptr)
    ForEachRecord<CTransaction>(
        kTransactionFile,
        [&](CTransaction& trans, uint32_t sequence, int32_t) { read[sequence] = trans.RPeriod(); });
  const std::unordered_map<uint32_t, int16_t>& periods = scan != nullptr ? scan->Periods() : read;
  if (scan != nullptr && scan->Misdated().empty()) return;
  ForEachRecord<CDetail>(
      kDetailFile,
      [&](CDetail& line, uint32_t, int32_t) {
        const auto parent = periods.find(uint32_t(line.GetLong(CDetail::kParentSeq)));
        if (parent == periods.end() || parent->second == line.RPeriod()) return;
        line.WPeriod(parent->second);
        line.WriteCombined();
        char text[80];
        std::snprintf(text, sizeof text, "fixed period for detail: trans seq = %u",
                      unsigned(parent->first));
        Str255 p;
        ToP(text, p);
        if (feedback)
          feedback->LogError(p);
        else
          ConsoleOutput("%s", text);
      },
      scan != nullptr ? &scan->Misdated() : nullptr);
}

// Every ledger's balances, set period by period from the one before: from the period
// after `base` to the current one. At a year's first period a profit-and-loss ledger
// starts from zero and its previous balance goes into its account's PandL ledger.
class BalancesForward {
 public:
  explicit BalancesForward(tPeriod base) : baseSlot(gPeriods.PerToBalIndex(base)) {
    ForEachRecord<CLedger>(kLedgerFile, [&](CLedger& record, uint32_t, int32_t index) {
      Ledger ledger;
      ledger.index = index;
      Str255 p;
      record.RConcat(p);
      ledger.concat = Text(p);
      record.RCode(p);
      ledger.account = Text(p);
      ledger.type = record.RType();
      for (int16_t slot = 0; slot < kBalanceSlots; ++slot)
        ledger.balances[size_t(slot)] = record.GetMoney(int16_t(CLedger::kFirstBalance + slot));
      ledger.stored = ledger.balances;
      byAccount[ledger.account].push_back(ledgers.size());
      ledgers.push_back(std::move(ledger));
    });
  }

  // The sum of every ledger's balance in the base period.
  double BaseTotal() const {
    double total = 0;
    if (baseSlot >= 0)
      for (const Ledger& ledger : ledgers) total += ledger.balances[size_t(baseSlot)];
    return total;
  }

  void Run() {
    if (baseSlot < 0) return;
    for (int16_t slot = int16_t(baseSlot + 1); slot < kBalanceSlots; ++slot) {
      const tPeriod p = gPeriods.BalIndexToPer(slot);
      const bool yearStart = CPeriods::PMonthOf(p) == 1;
      std::map<std::string, double> rollover;
      for (Ledger& ledger : ledgers) {
        const double previous = ledger.balances[size_t(slot - 1)];
        if (yearStart && IsProfitAndLossType(ledger.type)) {
          rollover[PandLOf(ledger.account)] += previous;
          ledger.balances[size_t(slot)] = 0;
        } else {
          ledger.balances[size_t(slot)] = previous;
        }
      }
      for (auto entry = rollover.rbegin(); entry != rollover.rend(); ++entry) {
        if (std::fabs(entry->second) < kTolerance) continue;  // nothing to carry
        Ledger& target = PLLedger(entry->first);
        double& balance = target.balances[size_t(slot)];
        if (!CLedger::BalanceFits(balance + entry->second)) StopTooLarge(target.concat);
        balance += entry->second;
      }
    }
  }

  // Writes each ledger whose balances changed.
  void Write() {
    Owned<CSelection> selection(CSelection::New(kLedgerFile, ""));
    selection->AllRecords();
    Owned<CLedger> record(new CLedger);
    record->IRecord(selection.get());
    for (const Ledger& ledger : ledgers) {
      bool changed = false;
      for (int16_t slot = 0; slot < kBalanceSlots && !changed; ++slot)
        changed = std::fabs(ledger.balances[size_t(slot)] - ledger.stored[size_t(slot)]) >= 0.005;
      if (!changed) continue;
      selection->SeekToIndex(ledger.index);
      record->Read();
      if (record->ReadError() != 0)
        StopWith("The balances could not be written to the document.", kNothingChanged);
      for (int16_t slot = 0; slot < kBalanceSlots; ++slot)
        record->SetMoney(int16_t(CLedger::kFirstBalance + slot), ledger.balances[size_t(slot)]);
      record->WriteCombined();
    }
  }

 private:
  struct Ledger {
    int32_t index = 0;  // in a selection of all ledgers
    std::string concat, account;
    uint16_t type = 0;
    std::vector<double> balances = std::vector<double>(kBalanceSlots);
    std::vector<double> stored;
  };

  std::string PandLOf(const std::string& account) {
    auto known = pandl.find(account);
    if (known != pandl.end()) return known->second;
    Str255 code, target = {0};
    ToP(account, code);
    Records().ReadAccount(code, [&](CAccount& record) { record.RPandL(target); });
    return pandl[account] = Text(target);
  }

  // The ledger of the PandL account: the one ledger with that account code, else the
  // document's P&L ledger.
  Ledger& PLLedger(const std::string& code) {
    auto found = byAccount.find(code);
    if (found != byAccount.end() && found->second.size() == 1)
      return ledgers[found->second.front()];
    const std::string& concat = pl.Concat();
    for (Ledger& ledger : ledgers)
      if (ledger.concat == concat) {
        pl.Tell(code, ledger.account);
        return ledger;
      }
    StopPLMissing();
  }

  int16_t baseSlot;
  std::vector<Ledger> ledgers;  // in the order of the Ledger table's records
  std::map<std::string, std::vector<size_t>> byAccount;
  std::map<std::string, std::string> pandl;
  PLSubstitute pl;
};

// Runs the work in one abortable database transaction, kept only when the work answers
// true and every write it made succeeded: a stop or an exception takes it all back.
template <class Work>
bool AllOrNothing(tDBTransaction kind, Work work) {
  StAbortableTransaction operation(kind);
  const uint32_t failures = gTableWriteFailures;
  try {
    if (!work()) return false;
    if (gTableWriteFailures != failures)
      StopWith("The balances could not be written to the document.", kNothingChanged);
    operation.Commit();
    return true;
  } catch (const RepostStop&) {
  } catch (const Exception& e) {
    ConsoleOutput("[ERROR] repost stopped: %s", e.what());
    _SimpleAlert("The balances could not be rebuilt.", kNothingChanged, 0, nullptr, nullptr,
                 nullptr, nullptr, 0);
  }
  return false;
}

bool RepostSelection(CSelection* selection, const BookScan* scan);

// The posted transactions of the periods from `first`, found by the scan when there is one.
void SelectPosted(CSelection* posted, tPeriod first, const BookScan* scan) {
  if (scan != nullptr) {
    const std::vector<int32_t> found = scan->PostedFrom(first);
    auto* files = dynamic_cast<CFilesystemSelection*>(posted);
    if (files != nullptr && files->UsePackedRecords(found.data(), found.size())) return;
  }
  Str255 status;
  ToP("P", status);
  posted->Search(kSearchNew, kTransStatus, kRelEqual, status);
  posted->Search(kSearchNarrow, kTransPeriod, kRelGreaterEqual, int(first));
}

// The whole rebuild of the open periods.
bool RebuildLedgers(MDiagnosticFeedback* feedback, bool needBalancedBase) {
  const bool done = AllOrNothing(kTransRepair, [&] {
    BookScan books;
    const BookScan* scan = books.Read() ? &books : nullptr;
    FixDetailPeriods(feedback, scan);
    const tPeriod base = GetOldestPeriod();
    BalancesForward balances(base);
    if (needBalancedBase && std::fabs(balances.BaseTotal()) >= kTolerance) {
      ConsoleOutput("[ERROR] the ledgers do not balance in the oldest period; not reposted");
      return false;
    }
    balances.Run();
    balances.Write();
    Owned<CSelection> posted(CSelection::New(kTransactionFile, ""));
    SelectPosted(posted.get(), gPeriods.Offset(base, 1), scan);
    if (!RepostSelection(posted.get(), scan)) return false;
    Str255 repost;
    CopyCtoPstr("Repost", repost, 255);
    gLog->Log(MakeFourCC("cust"), repost);
    return true;
  });
  if (!done && feedback) {
    Str255 line;
    CopyCtoPstr("Repost stopped: the account balances are as they were.", line, 255);
    feedback->LogError(line);
  }
  NotifyFilesChanged({kChangedRefreshOnly, kLedgerFile, kDetailFile});
  return done;
}

// RePostTransactions, with each transaction's lines those the scan found when there is one.
bool RepostSelection(CSelection* selection, const BookScan* scan) {
  const int32_t count = selection->RecordsInSelection();
  if (!selection->TryLock()) {
    LockFailedAlert("Sorry, You can not post the transactions at this time",
                    "Another user has exclusive write access to some of the transactions.");
    return false;
  }
  selection->Tabularise();
  const bool progress = count > 1;
  if (progress) ProgressOpen(kRepostingMessage, count, false);
  SetLastPostingTime();
  const bool done = AllOrNothing(kTransRepost, [&] {
    Reposter reposter(scan);
    reposter.Run(selection, progress);
    reposter.Flush();
    return true;
  });
  if (progress) ProgressClose();
  NotifyFilesChanged({kChangedRefreshOnly, kLedgerFile});
  selection->Unlock();
  return done;
}

}  // namespace

bool RePostTransactions(CSelection* selection) {
  return RepostSelection(selection, nullptr);
}

bool RepostAll(MDiagnosticFeedback* feedback) {
  return RebuildLedgers(feedback, false);
}

bool TryRepostAll() {
  return RebuildLedgers(nullptr, true);
}
