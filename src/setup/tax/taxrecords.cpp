// The tax return's readers of transactions, lines and accounts.
#include "setup/tax/taxrecords.h"

#include <cstring>

#include "database/fssearch.h"
#include "database/selection.h"
#include "model/ledgers/accounts.h"
#include "model/records/recordqueries.h"
#include "model/transactions/detail.h"
#include "model/transactions/transaction.h"
#include "schema/schema.h"

TaxTransReader::TaxTransReader()
    : selection(CSelection::New(kTransactionFile, "")), record(new CTransaction) {
  record->IRecord(selection);
}

TaxTransReader::~TaxTransReader() {
  record->Dispose();
  selection->Dispose();
}

bool TaxTransReader::Load(uint32_t seq) {
  sequence = 0;
  if (!selection->LoadRecordBySeqnum(int32_t(seq), nullptr, record, false)) return false;
  sequence = seq;
  return true;
}

TaxLines::TaxLines(uint32_t parent) {
  CSelection* selection = CSelection::New(kDetailFile, "");
  selection->Search(kSearchNew, CDetail::kParentSeq, kRelEqual, int32_t(parent));
  if (!selection->Empty()) {
    selection->SortByField(1, int(CDetail::kSort), int(kAscending));
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      auto* line = new CDetail;
      line->IRecord(nullptr);
      selection->LoadRecord(line->ImageBuffer());
      lines.push_back(line);
    }
  }
  selection->Dispose();
}

TaxLines::~TaxLines() {
  for (CDetail* line : lines) line->Dispose();
}

uint16_t TaxAccountSystem(ConstStringPtr code) {
  uint16_t system = 0;
  Records().ReadAccount(code, [&](CAccount& account) { system = account.RSystem(); });
  return system;
}
