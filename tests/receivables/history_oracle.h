// The payment history's oracle: on each name's Invoices tab every Payments record of its
// invoices is listed once, under its invoice; on its Payments tab every record of its
// payments once, under its payment. A head office code (ending in ".") takes in its branches.
#pragma once

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "model/transactions/payments.h"
#include "model/transactions/transaction.h"
#include "receivables/history/historyrows.h"
#include "receivables/minireceipt_fixture.h"

namespace qs_test {

// Where the names' two tabs differ from the Payments table; empty when they agree.
inline std::string HistoryListingFaults(const std::vector<std::string>& names) {
  std::map<uint32_t, std::pair<std::string, std::string>> codeAndType;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection& s) {
    Str255 code, type;
    t.RDebtorCreditor(code);
    t.RType(type);
    codeAndType[s.SequenceNumber()] = {PText(code), PText(type)};
  });
  std::string faults;
  for (const std::string& name : names) {
    const bool headOffice = !name.empty() && name.back() == '.';
    std::multiset<uint32_t> wantInvoices, wantPayments;
    for (const auto& [sequence, codeType] : codeAndType) {
      const auto& [code, type] = codeType;
      if (headOffice ? code.rfind(name, 0) != 0 : code != name) continue;
      if (type.rfind("DI", 0) == 0)
        for (const tPaymentLink& link : PaymentsByInvoice(int32_t(sequence))) wantInvoices.insert(link.sequence);
      if (type.rfind("CR", 0) == 0)
        for (const tPaymentLink& link : PaymentsByCash(int32_t(sequence))) wantPayments.insert(link.sequence);
    }
    for (tHistoryTab tab : {tHistoryTab::kInvoices, tHistoryTab::kPayments}) {
      const bool invoices = tab == tHistoryTab::kInvoices;
      const std::string where = name + (invoices ? " Invoices" : " Payments");
      tHistoryQuery query;
      query.code = name;
      query.tab = tab;
      std::multiset<uint32_t> listed;
      uint32_t head = 0;
      CSelection* reading = CSelection::New(kTransactionFile, "history oracle");
      auto* transaction = new CTransaction;
      transaction->IRecord(reading);
      for (const tHistoryRow& row : BuildHistoryRows(query)) {
        if (row.head) {
          head = ReadTransactionAt(row.record, transaction) ? reading->SequenceNumber() : 0;
          if (!head) faults += where + ": a head without its transaction; ";
        } else if (!row.hasLink) {
          faults += where + ": a row without its Payments record; ";
        } else {
          if (uint32_t(invoices ? row.link.invoice : row.link.cash) != head)
            faults += where + ": record " + std::to_string(row.link.sequence) + " under another head; ";
          listed.insert(row.link.sequence);
        }
      }
      transaction->Dispose();
      reading->Dispose();
      const std::multiset<uint32_t>& want = invoices ? wantInvoices : wantPayments;
      if (listed != want)
        faults += where + ": " + std::to_string(listed.size()) + " records listed of " + std::to_string(want.size()) +
                  "; ";
    }
  }
  return faults;
}

}  // namespace qs_test
