// The statement the commit's crash child and benchmark commit to bank 1000: per invoice pair a
// cash receipt taxed at 15 %, a reconciled payment split over two accounts, a skipped line, a
// receipt paying a customer's invoice and a payment paying a supplier's.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>

#include "banking/statement/commit.h"
#include "banking/statement/statementline.h"
#include "foundation/core/dates.h"
#include "foundation/core/objects.h"
#include "posting/engine/tempchqinfo.h"

namespace qs_test {

inline CStatementLine* CommitLine(double amount, const std::string& ref, const std::string& account,
                                  double lineAmount, int16_t split) {
  auto* line = new CStatementLine;
  line->IStructure();
  line->type = amount >= 0 ? CStatementLine::kReceipt : CStatementLine::kPayment;
  line->amount = amount;
  line->lineAmount = lineAmount;
  line->splitIndex = split;
  line->date = CurrentDate();
  StoreFieldText(ref, line->reference, sizeof line->reference);
  StoreFieldText("Payee " + ref, line->payee, sizeof line->payee);
  StoreFieldText("Memo " + ref, line->memo, sizeof line->memo);
  StoreFieldText(account, line->account, sizeof line->account);
  return line;
}

// A line paying one invoice (by sequence number) of `name` in full.
inline CStatementLine* PayingLine(double amount, const std::string& ref, const std::string& name,
                                  uint32_t invoice) {
  CStatementLine* line = CommitLine(amount, ref, "", std::fabs(amount), 0);
  StoreFieldText(name, line->name, sizeof line->name);
  auto* entry = new CTempChqInfo;
  entry->ITempChqInfo();
  entry->AddAllocation(int32_t(invoice), std::fabs(amount));
  StoreFieldText(name, entry->nameCode, sizeof entry->nameCode);
  line->SetAllocation(entry);
  return line;
}

struct OwedInvoice {
  uint32_t sequence;
  double owed;
};

// Pair k's six lines; `step` varies the cash amounts from pair to pair.
inline void AppendCommitPair(CList* lines, const std::string& k, int step, OwedInvoice sale, OwedInvoice bill) {
  lines->Append(CommitLine(115 + step, "SC" + k, "6900", 115 + step, 0));
  CStatementLine* split = CommitLine(-(50 + step), "SP" + k, "6000", 30, 0);
  split->reconcile = 1;
  lines->Append(split);
  lines->Append(CommitLine(-(50 + step), "SP" + k, "6100", 20 + step, 1));
  CStatementLine* skipped = CommitLine(12, "SK" + k, "4000", 12, 0);
  skipped->skip = 1;
  lines->Append(skipped);
  lines->Append(PayingLine(sale.owed, "SR" + k, "ACME", sale.sequence));
  lines->Append(PayingLine(-bill.owed, "SB" + k, "SUPP", bill.sequence));
}

inline StatementCommitSettings CommitPairSettings() {
  StatementCommitSettings settings;
  settings.bankAccount = "1000";
  settings.defaultReceiptAccount = "4000";
  settings.defaultPaymentAccount = "6000";
  settings.writeOffAccount = "6900";
  settings.discountAccount = "6950";
  settings.nextStatementStart = CurrentDate() + 86400;
  settings.importFormat = "QIF";
  return settings;
}

}  // namespace qs_test
