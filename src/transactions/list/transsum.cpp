// Summing the highlighted transactions. Order totals are worked out from the order lines
// (quantity × price less the line discount, with the tax at the transaction's date unless
// the price includes it), each line rounded to the cent before it is added.
#include "transactions/list/transsum.h"

#include <memory>

#include "database/recordset.h"
#include "database/selection.h"
#include "foundation/core/objects.h"
#include "foundation/text/pstring.h"
#include "foundation/files/xdatafile.h"
#include "lists/recordlist.h"
#include "lists/search/sumwindow.h"
#include "lists/selectionorder.h"
#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "model/ledgers/taxtable.h"
#include "model/transactions/transaction.h"
#include "model/transactions/transactiontypes.h"
#include "schema/schema.h"

namespace {


struct DisposeSumLines {
  void operator()(CSubFile* lines) const {
    if (lines) lines->DisposeAll();
  }
};

// What one order line adds: ordered and backordered, each rounded to the cent.
void AddOrderLine(const CDetail& line, uint16_t shortType, tDate date, TransTotals& totals) {
  Str255 code;
  line.RTaxRate(code);
  const double rate = gTaxTab ? gTaxTab->GetTaxRate(code, date) : 0;
  const double discount = 1 - line.RDiscount() / 100;
  double price, tax;
  if (shortType == kPO) {
    price = line.RCostPrice();
    tax = 1 + rate;
  } else {
    price = line.RStockPrice();
    tax = line.TestFlags(fDetail_uprice_inclusive) ? 1 : 1 + rate;
  }
  totals.first += DollarRound(line.ROrderQty() * price * discount * tax);
  totals.second += DollarRound(line.RBOQty() * price * discount * tax);
}

struct tAmountsWalk {
  CTransaction* transaction;
  ProgressScope* progress;
  TransTotals* totals;
  int32_t count;
};

}  // namespace

bool TotalHighlightedAmounts(CSelection* shown, const CSet& highlight, TransTotals& totals) {
  if (shown == nullptr) return false;
  auto* transaction = new CTransaction;
  AutoDispose disposeTransaction(&transaction);
  transaction->IRecord(shown);
  TransTotals sum;
  const int32_t count = highlight.PopCount();
  ProgressScope progress(kSummingMessage, count, true);
  tAmountsWalk walk{transaction, &progress, &sum, count};
  static const int16_t kAmounts[] = {kTransGross, kTransAmtPaid};
  auto visit = [](uint32_t, void* reference) {
    auto* w = static_cast<tAmountsWalk*>(reference);
    const double gross = w->transaction->RGross();
    w->totals->first += gross;
    w->totals->second += gross - w->transaction->RAmtPaid();
    // A stop asked at the last one comes too late to matter.
    if (++w->totals->count < w->count && w->progress->Step()) return !(w->totals->stopped = true);
    return true;
  };
  if (!ReadFieldsAtPositions(shown, highlight, kAmounts, 2, transaction->ImageBuffer(), visit, &walk)) return false;
  totals = sum;
  return true;
}

TransTotals TotalTransactions(CSelection* transactions, int32_t orders) {
  TransTotals totals;
  if (transactions == nullptr) return totals;
  auto* transaction = new CTransaction;
  AutoDispose disposeTransaction(&transaction);
  transaction->IRecord(transactions);
  CSelection* lineSelection = nullptr;
  AutoDispose disposeLineSelection(&lineSelection);
  std::unique_ptr<CSubFile, DisposeSumLines> lines;
  if (orders != 0) {
    lineSelection = CSelection::New(kDetailFile, "");
    lines.reset(new CSubFile);
    lines->ISubFile(lineSelection, kDetailFile);
  }
  const int32_t count = transactions->RecordsInSelection();
  ProgressScope progress(kSummingMessage, count, true);
  int32_t i = 0;
  for (transactions->FirstRecord(); !transactions->EndSelection(); transactions->NextRecord(), ++i) {
    if (orders == 0) {
      // Only the amounts are wanted: the stored image, without the record's long texts.
      transactions->LoadRecord(transaction->ImageBuffer());
      totals.first += transaction->RGross();
      totals.second += transaction->RGross() - transaction->RAmtPaid();
    } else {
      transaction->Read();
      const uint16_t shortType = transaction->RShortType();
      const tDate date = transaction->RTransDate();
      lines->ReadSubRecords(transactions->SequenceNumber());
      for (int32_t k = 1; k <= lines->GetNumItems(); ++k)
        if (auto* line = static_cast<CDetail*>(lines->NthRecord(k))) AddOrderLine(*line, shortType, date, totals);
    }
    ++totals.count;
    // A stop asked at the last one comes too late to matter.
    if (progress.Step() && i + 1 < count) {
      totals.stopped = true;
      break;
    }
  }
  return totals;
}

void SumSelectedTrans(CRecordList* list, bool outstanding, int32_t orders) {
  CSelection* shown = list ? list->Selection() : nullptr;
  if (shown == nullptr || list->highlight == nullptr) return;
  TransTotals totals;
  // The amounts alone are read from the stored records where they can be.
  if (orders != 0 || !TotalHighlightedAmounts(shown, *list->highlight, totals)) {
    auto* chosen = dynamic_cast<CSelection*>(shown->Copy());
    AutoDispose disposeChosen(&chosen);
    if (!chosen) return;
    CSet* rows = list->highlight->Copy();
    chosen->UseSubset(rows);
    rows->Dispose();
    totals = TotalTransactions(chosen, orders);
  }
  if (totals.stopped) return;
  CSumResultForm* form = ShowSumResultForm(true);
  if (form == nullptr) return;
  Str255 text;
  StdToP(" Number of selected transactions:", text);
  form->SetRecordCount(text, totals.count);
  StdToP(orders != 0 ? "Total of Orders:" : "Total of Gross:", text);
  form->SetSum(0, text, totals.first, 1);
  if (orders != 0 || outstanding) {
    StdToP(orders != 0 ? "Total Backordered: " : "Total Outstanding:", text);
    form->SetSum(1, text, totals.second, 1);
  }
  WaitIfSumResultModal(form);
}
