// The products' questions that need the open document's transactions: its setting that
// stock is held by location and batch, and the detail lines of a product that open sales
// orders promise or unposted transactions will move. A product's lines come through the
// Detail table's StockCode index; the transactions of a kind come through the Type or
// Status index and their lines through the ParentSeq index (a join), so that neither
// question reads the lines of other products nor the transactions of posted ones. The
// unposted lines of every product can also be read in one pass of that join, for walks
// over many products.
//
// The transactions of each kind and their lines are kept between calls, because the
// reorder command and the batch method of reports ask for every product in turn; what is
// kept is plain data stamped with the document and the change counts of the two tables,
// so it is found again whenever either table has changed and can never outlive the
// document it came from.
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/document/docglobals.h"
#include "model/document/documentservices.h"
#include "schema/schema.h"
#include "model/transactions/transaction.h"

namespace {

constexpr unsigned char kSalesOrderType[] = {3, 'S', 'O', 'I'};
constexpr unsigned char kPostedStatus[] = {1, 'P'};

// What a line's stock figures take from its transaction.
struct tTransactionFacts {
  std::string type;
  int16_t journalKind = 0;
};

// The transactions of a kind by sequence number and the record numbers of their lines,
// as they stood when the two tables had these change counts.
struct tKeptLines {
  const CFileSys* document = nullptr;
  uint32_t transactionStamp = 0;
  uint32_t detailStamp = 0;
  std::unordered_map<uint32_t, tTransactionFacts> transactions;
  std::unordered_set<int32_t> lines;
};

tKeptLines* gUnposted = nullptr;
tKeptLines* gSalesOrders = nullptr;

CSelection* NewSelection(int16_t table) {
  return CSelection::New(table, "");
}

uint32_t ChangeCount(int16_t table) {
  const CLFile* file = gIFS->File(table);
  return file != nullptr ? file->Status() : 0;
}

// The lines carrying the product code, through the StockCode index. An empty code is
// carried by every line without a product, so it selects none.
void SelectProductLines(CSelection* lines, ConstStringPtr code) {
  lines->ClearSelection();
  if (code == nullptr || code[0] == 0) return;
  lines->SearchRaw(kSearchNew, CDetail::kStockCode, kRelEqual, code, nullptr);
}

tStockDemand DemandOf(const CDetail& line, const tTransactionFacts& transaction) {
  tStockDemand demand;
  Str255 text;
  demand.transactionSeq = uint32_t(line.GetLong(CDetail::kParentSeq));
  demand.transactionType = transaction.type;
  demand.journalKind = transaction.journalKind;
  demand.stockQty = line.RStockQty();
  demand.backorderQty = line.RBOQty();
  line.RLocation(text);
  demand.location = PToStd(text);
  line.RSerial(text);
  demand.serial = PToStd(text);
  return demand;
}

// Reads each selected line that `wanted` accepts by record number into one line record.
template <class Wanted, class Visit>
void EachLine(CSelection* lines, Wanted wanted, Visit visit) {
  auto* line = new CDetail;
  line->IRecord(nullptr);
  AutoDispose guard(&line);
  for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord()) {
    if (!wanted(lines->RecordNumber())) continue;
    lines->LoadRecord(line->ImageBuffer());
    visit(*line);
  }
}

// The transactions the search of the Transaction table finds, with what their lines take
// from each by sequence number.
CSelection* FindTransactions(int16_t field, tRelop relation, ConstStringPtr value,
                             std::unordered_map<uint32_t, tTransactionFacts>& facts) {
  CSelection* found = NewSelection(kTransactionFile);
  found->SearchRaw(kSearchNew, field, relation, value, nullptr);
  if (found->Empty()) return found;
  auto* transaction = new CTransaction;
  transaction->IRecord(nullptr);
  AutoDispose transactionGuard(&transaction);
  for (found->FirstRecord(); !found->EndSelection(); found->NextRecord()) {
    found->LoadRecord(transaction->ImageBuffer());
    Str255 type;
    transaction->RType(type);
    facts[found->SequenceNumber()] = {PToStd(type), transaction->RJournalType()};
  }
  return found;
}

// The transactions the search of the Transaction table finds and their lines, kept in
// `kept` and found afresh when the document or either table has changed since.
const tKeptLines& KeptLinesNow(tKeptLines*& kept, int16_t field, tRelop relation,
                               ConstStringPtr value) {
  const uint32_t transactionStamp = ChangeCount(kTransactionFile);
  const uint32_t detailStamp = ChangeCount(kDetailFile);
  if (kept != nullptr && kept->document == gIFS && kept->transactionStamp == transactionStamp &&
      kept->detailStamp == detailStamp)
    return *kept;
  if (kept == nullptr) kept = new tKeptLines;
  tKeptLines& now = *kept;
  now.document = gIFS;
  now.transactionStamp = transactionStamp;
  now.detailStamp = detailStamp;
  now.transactions.clear();
  now.lines.clear();

  CSelection* found = FindTransactions(field, relation, value, now.transactions);
  AutoDispose foundGuard(&found);
  if (found->Empty()) return now;
  CSelection* lines = NewSelection(kDetailFile);
  AutoDispose linesGuard(&lines);
  lines->JoinFrom(found, true, -1, -1);
  for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord())
    now.lines.insert(lines->RecordNumber());
  return now;
}

// The product's lines among those kept, each with what it takes from its transaction.
std::vector<tStockDemand> KeptDemand(const tKeptLines& kept, ConstStringPtr productCode,
                                     const tTransactionFacts* sameFacts = nullptr) {
  std::vector<tStockDemand> demand;
  if (kept.lines.empty()) return demand;
  CSelection* lines = NewSelection(kDetailFile);
  AutoDispose linesGuard(&lines);
  SelectProductLines(lines, productCode);
  EachLine(
      lines, [&](int32_t recordNumber) { return kept.lines.count(recordNumber) != 0; },
      [&](const CDetail& line) {
        const tTransactionFacts* facts = sameFacts;
        if (facts == nullptr) {
          auto found = kept.transactions.find(uint32_t(line.GetLong(CDetail::kParentSeq)));
          if (found == kept.transactions.end()) return;
          facts = &found->second;
        }
        demand.push_back(DemandOf(line, *facts));
      });
  return demand;
}

}  // namespace

bool SelectionDocument::StockLocationTracking() {
  return gIFS != nullptr && gDocGlobals != nullptr && gDocGlobals->stockLocationTracking;
}

// The lines of every SOI order, whatever its status; each reads as that type.
std::vector<tStockDemand> SelectionDocument::SalesOrderLines(ConstStringPtr productCode) {
  if (gIFS == nullptr) return {};
  static const tTransactionFacts kOrder{PToStd(kSalesOrderType), 0};
  return KeptDemand(KeptLinesNow(gSalesOrders, kTransType, kRelEqual, kSalesOrderType),
                    productCode, &kOrder);
}

std::vector<tStockDemand> SelectionDocument::UnpostedLines(ConstStringPtr productCode) {
  if (gIFS == nullptr) return {};
  return KeptDemand(KeptLinesNow(gUnposted, kTransStatus, kRelNotEqual, kPostedStatus),
                    productCode);
}

// The lines of the unposted transactions read once, in the Detail table's record order as
// each product's own search walks them; lines without a product are left out, as that
// search finds none for an empty code.
bool SelectionDocument::EachUnpostedLine(
    const std::function<void(ConstStringPtr code, const tStockDemand&)>& visit) {
  if (gIFS == nullptr) return true;
  std::unordered_map<uint32_t, tTransactionFacts> facts;
  CSelection* found = FindTransactions(kTransStatus, kRelNotEqual, kPostedStatus, facts);
  AutoDispose foundGuard(&found);
  if (found->Empty()) return true;
  CSelection* lines = NewSelection(kDetailFile);
  AutoDispose linesGuard(&lines);
  lines->JoinFrom(found, true, -1, -1);
  EachLine(
      lines, [](int32_t) { return true; },
      [&](const CDetail& line) {
        auto transaction = facts.find(uint32_t(line.GetLong(CDetail::kParentSeq)));
        if (transaction == facts.end()) return;
        Str255 code;
        line.RStockCode(code);
        if (code[0] != 0) visit(code, DemandOf(line, transaction->second));
      });
  return true;
}

void SelectionDocument::ReleaseUnpostedLines() {
  delete gUnposted;
  gUnposted = nullptr;
  delete gSalesOrders;
  gSalesOrders = nullptr;
}
