// Debtor ageing over a real document: random posted invoices and credit notes of the
// receipt book's debtors, each debtor's buckets as stored, and, worked out test-side from
// the stored invoices, what one ageing run must leave in them.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "foundation/core/dates.h"
#include "foundation/text/pstring.h"
#include "model/business/names.h"
#include "model/transactions/transaction.h"
#include "posting/oracles.h"
#include "posting/receiptbook.h"
#include "schema/schema.h"

namespace qs_test {

struct DebtorBuckets {
  double bucket[4] = {0, 0, 0, 0};  // D90Plus, D60Plus, D30Plus, DCurrent
  double balance = 0;               // DBalance
};
using DebtorMap = std::map<std::string, DebtorBuckets>;

// Every name marked as a debtor, by code.
inline DebtorMap StoredDebtors() {
  DebtorMap debtors;
  Walk<CName>(kNameFile, [&](CName& name, CSelection&) {
    if (name.RCustType() != CName::kHasBalance) return;
    Str255 code;
    name.RCode(code);
    debtors[PToStd(code)] = {{name.RDBal90(), name.RDBal60(), name.RDBal30(), name.RDCurrent()}, name.RDTotalBal()};
  });
  return debtors;
}

// The outstanding amounts, by name, of the posted sales invoices of the cycle dated after
// the cut-off: what a run to that date keeps current.
inline std::map<std::string, double> KeptCurrent(tDate cutOff, int16_t cycle) {
  std::map<std::string, double> kept;
  if (cutOff == 0) return kept;
  Walk<CTransaction>(kTransactionFile, [&](CTransaction& t, CSelection&) {
    Str255 type, name;
    t.RType(type);
    if (PToStd(type) != "DII" || !t.IsPosted() || t.RTransDate() <= cutOff || t.RAging() != cycle) return;
    t.RDebtorCreditor(name);
    kept[PToStd(name)] += t.RGross() - t.RAmtPaid();
  });
  return kept;
}

// Each debtor moved one bucket older, what is kept current staying current.
inline DebtorMap AgedOnce(const DebtorMap& before, const std::map<std::string, double>& kept) {
  DebtorMap after = before;
  for (auto& [code, d] : after) {
    const double* b = before.at(code).bucket;
    auto k = kept.find(code);
    const double keep = k != kept.end() && std::fabs(k->second) > 0.005 ? k->second : 0;
    d.bucket[0] = b[0] + b[1];
    d.bucket[1] = b[2];
    d.bucket[2] = b[3] - keep;
    d.bucket[3] = keep;
  }
  return after;
}

// The differences between two sets of buckets, as text (empty: none).
inline std::string CompareDebtors(const DebtorMap& expected, const DebtorMap& found) {
  std::string faults;
  for (const auto& [code, e] : expected) {
    auto f = found.find(code);
    if (f == found.end()) {
      faults += code + " is no longer a debtor\n";
      continue;
    }
    for (int i = 0; i < 4; ++i)
      if (std::fabs(e.bucket[i] - f->second.bucket[i]) > 0.005)
        faults += code + " bucket " + std::to_string(i) + ": " + std::to_string(f->second.bucket[i]) +
                  " not " + std::to_string(e.bucket[i]) + "\n";
    if (std::fabs(e.balance - f->second.balance) > 0.005)
      faults += code + " DBalance " + std::to_string(f->second.balance) + " not " + std::to_string(e.balance) + "\n";
  }
  if (found.size() != expected.size()) faults += "debtors " + std::to_string(found.size()) + " not " +
                                                 std::to_string(expected.size()) + "\n";
  return faults;
}

// Posted invoices (a fifth of them credit notes) of random debtors, dated up to 60 days
// back and 10 ahead of the day.
inline void AddRandomInvoices(std::mt19937& random, int count, tDate day, const std::string& prefix) {
  static const char* const kDebtors[] = {"ACME", "D0", "D1", "D2", "D3"};
  for (int n = 0; n < count; ++n) {
    double gross = (1000 + int(random() % 50000u)) / 100.0;
    if (random() % 5 == 0) gross = -gross / 4;
    const tDate date = day - tDate(random() % 60) * 86400 + tDate(random() % 10) * 86400;
    AddPostedInvoice({prefix + std::to_string(n), kDebtors[random() % 5], "1100", gross, 0, false, "", 0, date});
  }
}

}  // namespace qs_test
