// The products' questions that need the open document's transactions: its setting that
// stock is held by location and batch, and the detail lines of a product that open sales
// orders promise or unposted transactions will move. A product's lines come through the
// Detail table's StockCode index; the transactions of a kind come through the Type or
// Status index and their lines through the ParentSeq index (a join), so that neither
// question reads the lines of other products nor the transactions of posted ones.
//
// The unposted transactions and their lines are kept between calls, because the reorder
// command asks for every product in turn; what is kept is plain data stamped with the
// document and the change counts of the two tables, so it is found again whenever either
// table has changed and can never outlive the document it came from.
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "foundation/objects.h"
#include "foundation/pstring.h"
#include "model/detail.h"
#include "model/docglobals.h"
#include "model/documentservices.h"
#include "model/schema/schema.h"
#include "model/transaction.h"

namespace {

constexpr unsigned char kSalesOrderType[] = {3, 'S', 'O', 'I'};
constexpr unsigned char kPostedStatus[] = {1, 'P'};

// What a line's stock figures take from its transaction.
struct tTransactionFacts {
  std::string type;
  int16_t journalKind = 0;
};

// The unposted transactions by sequence number and the record numbers of their lines, as
// they stood when the two tables had these change counts.
struct tUnpostedLines {
  const CFileSys* document = nullptr;
  uint32_t transactionStamp = 0;
  uint32_t detailStamp = 0;
  std::unordered_map<uint32_t, tTransactionFacts> transactions;
  std::unordered_set<int32_t> lines;
};

tUnpostedLines* gUnposted = nullptr;

CFilesystemSelection* NewSelection(int16_t table) {
  return static_cast<CFilesystemSelection*>(CSelection::New(table, ""));
}

uint32_t ChangeCount(int16_t table) {
  const CLFile* file = gIFS->File(table);
  return file != nullptr ? file->Status() : 0;
}

// The lines carrying the product code, through the StockCode index. An empty code is
// carried by every line without a product, so it selects none.
void SelectProductLines(CFilesystemSelection* lines, ConstStringPtr code) {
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

// The unposted transactions and their lines, found afresh when the document or either
// table has changed since they were last found.
const tUnpostedLines& UnpostedNow() {
  const uint32_t transactionStamp = ChangeCount(kTransactionFile);
  const uint32_t detailStamp = ChangeCount(kDetailFile);
  if (gUnposted != nullptr && gUnposted->document == gIFS &&
      gUnposted->transactionStamp == transactionStamp && gUnposted->detailStamp == detailStamp)
    return *gUnposted;
  if (gUnposted == nullptr) gUnposted = new tUnpostedLines;
  tUnpostedLines& kept = *gUnposted;
  kept.document = gIFS;
  kept.transactionStamp = transactionStamp;
  kept.detailStamp = detailStamp;
  kept.transactions.clear();
  kept.lines.clear();

  CFilesystemSelection* open = NewSelection(kTransactionFile);
  AutoDispose openGuard(&open);
  open->SearchRaw(kSearchNew, kTransStatus, kRelNotEqual, kPostedStatus, nullptr);
  if (open->Empty()) return kept;
  auto* transaction = new CTransaction;
  transaction->IRecord(nullptr);
  AutoDispose transactionGuard(&transaction);
  for (open->FirstRecord(); !open->EndSelection(); open->NextRecord()) {
    open->LoadRecord(transaction->ImageBuffer());
    Str255 type;
    transaction->RType(type);
    kept.transactions[open->SequenceNumber()] = {PToStd(type), transaction->RJournalType()};
  }
  CFilesystemSelection* lines = NewSelection(kDetailFile);
  AutoDispose linesGuard(&lines);
  lines->JoinFrom(open, true, -1, -1);
  for (lines->FirstRecord(); !lines->EndSelection(); lines->NextRecord())
    kept.lines.insert(lines->RecordNumber());
  return kept;
}

}  // namespace

bool SelectionDocument::StockLocationTracking() {
  return gIFS != nullptr && gDocGlobals != nullptr && gDocGlobals->stockLocationTracking;
}

std::vector<tStockDemand> SelectionDocument::SalesOrderLines(ConstStringPtr productCode) {
  std::vector<tStockDemand> demand;
  if (gIFS == nullptr) return demand;
  CFilesystemSelection* lines = NewSelection(kDetailFile);
  AutoDispose linesGuard(&lines);
  SelectProductLines(lines, productCode);
  if (lines->Empty()) return demand;
  CFilesystemSelection* orders = NewSelection(kTransactionFile);
  AutoDispose ordersGuard(&orders);
  orders->SearchRaw(kSearchNew, kTransType, kRelEqual, kSalesOrderType, nullptr);
  if (orders->Empty()) return demand;
  CFilesystemSelection* orderLines = NewSelection(kDetailFile);
  AutoDispose orderLinesGuard(&orderLines);
  orderLines->JoinFrom(orders, true, -1, -1);
  lines->Intersect(orderLines);
  const tTransactionFacts order{PToStd(kSalesOrderType), 0};
  EachLine(
      lines, [](int32_t) { return true; },
      [&](const CDetail& line) { demand.push_back(DemandOf(line, order)); });
  return demand;
}

std::vector<tStockDemand> SelectionDocument::UnpostedLines(ConstStringPtr productCode) {
  std::vector<tStockDemand> demand;
  if (gIFS == nullptr) return demand;
  const tUnpostedLines& unposted = UnpostedNow();
  if (unposted.lines.empty()) return demand;
  CFilesystemSelection* lines = NewSelection(kDetailFile);
  AutoDispose linesGuard(&lines);
  SelectProductLines(lines, productCode);
  EachLine(
      lines, [&](int32_t recordNumber) { return unposted.lines.count(recordNumber) != 0; },
      [&](const CDetail& line) {
        auto found = unposted.transactions.find(uint32_t(line.GetLong(CDetail::kParentSeq)));
        if (found != unposted.transactions.end()) demand.push_back(DemandOf(line, found->second));
      });
  return demand;
}

void SelectionDocument::ReleaseUnpostedLines() {
  delete gUnposted;
  gUnposted = nullptr;
}
