// What the formula dialog's and search-as-you-type's tests share: four transactions with
// a line each in a small document on disk (the current period 203, periods "P1" to
// "P12"), and the references a selection of transactions holds.
#pragma once

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "database/fssearch.h"
#include "database/selection.h"
#include "foundation/text/pstring.h"
#include "schema/schema.h"
#include "support/querydocument.h"

namespace qs_test {

using FormulaRefSet = std::set<std::string>;

// Each transaction's sequence number and OurRef, in the selection's order.
inline std::vector<std::pair<uint32_t, std::string>> FormulaTransactionRows(CSelection* sel) {
  std::vector<std::pair<uint32_t, std::string>> rows;
  std::vector<unsigned char> image(size_t(sel->BufferSize()));
  for (int32_t i = 0; i < sel->RecordsInSelection(); ++i) {
    if (!sel->LoadRecordAtIndex(i, image.data())) continue;
    uint32_t seq = 0;
    sel->BFetch(image.data(), 1, &seq, sizeof seq);
    Str255 ref;
    sel->Fetch(image.data(), 4, ref);
    rows.emplace_back(seq, PToStd(ref));
  }
  return rows;
}

inline FormulaRefSet FormulaRefs(CSelection* sel) {
  FormulaRefSet refs;
  for (const auto& row : FormulaTransactionRows(sel)) refs.insert(row.second);
  return refs;
}

inline uint32_t FormulaSequenceOf(const std::string& ref) {
  CSelection* all = CSelection::New(kTransactionFile, "");
  all->AllRecords();
  uint32_t found = 0;
  for (const auto& [seq, text] : FormulaTransactionRows(all))
    if (text == ref) found = seq;
  all->Dispose();
  return found;
}

// A transaction with one line on the account.
inline void FormulaAddTransaction(QueryDocument& document, const std::string& ref, const std::string& date,
                                  const std::string& period, const std::string& name,
                                  const std::string& description, const std::string& account,
                                  const std::string& lineText) {
  document.AddRecordWithLongText(kTransactionFile,
                                 {{"OurRef", ref}, {"TransDate", date}, {"Period", period}, {"NameCode", name}},
                                 "Description", description);
  const uint32_t sequence = FormulaSequenceOf(ref);
  ASSERT_NE(sequence, 0u);
  document.AddRecordWithLongText(kDetailFile,
                                 {{"Detail.ParentSeq", std::to_string(sequence)}, {"Detail.Account", account}},
                                 "Detail.Description", lineText);
}

// INV100 (12/03/24, P3 this year, 4000-01), INV200 (1/2/24, P4 last year, 4000-), CR7
// (P1, 6000-, a line of "Gold leaf") and X9 (period 204, after the current one).
inline void FormulaAddFourTransactions(QueryDocument& document) {
  FormulaAddTransaction(document, "INV100", "12/03/24", "203", "SMITH", "Blue widgets", "4000-01", "line a");
  FormulaAddTransaction(document, "INV200", "1/2/24", "104", "JONES", "paint", "4000-", "line b");
  FormulaAddTransaction(document, "CR7", "05/05/23", "201", "BROWN", "rent", "6000-", "Gold leaf");
  FormulaAddTransaction(document, "X9", "06/06/23", "204", "GREEN", "future", "7000-", "line d");
}

// Every transaction but those named.
inline CSelection* FormulaTransactionsWithout(const FormulaRefSet& left) {
  CSelection* base = CSelection::New(kTransactionFile, "");
  base->AllRecords();
  for (const std::string& ref : left) {
    Str255 value;
    StdToP(ref, value);
    base->SearchRaw(kSearchRemove, 4, kRelEqual, value, nullptr);
  }
  return base;
}

}  // namespace qs_test
