// What the sort dialog's headless and GTK tests share: a new document with a generated
// book of transactions, and the transactions' type and reference in a selection's order.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "model/records/record.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "schema/schema.h"

namespace qs_test {

// Creates and opens the document at the path with a book of that many transactions.
inline void MakeSortBook(const std::string& path, int32_t transactions) {
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  ASSERT_EQ(CreateDocumentFile(path), noErr);
  gPeriods.Data()->OpenCount = 15;
  CSession::WriteGlobals(kPeriodsArea);
  BookOptions options;
  options.transactions = transactions;
  GenerateBook(options);
}

// Each transaction's Type and OurRef, in the selection's order.
inline std::vector<std::pair<std::string, std::string>> SortBookTypesAndRefs(CSelection* selection) {
  std::vector<std::pair<std::string, std::string>> rows;
  CRecord* record = MakeNativeRecord(kTransactionFile);
  record->IRecord(selection);
  for (int32_t i = 0; i < selection->RecordsInSelection(); ++i) {
    if (!record->ReadAtIndex(i)) break;
    Str255 type, ref;
    record->Fetch(kTransType, type);
    record->Fetch(kTransOurRef, ref);
    rows.emplace_back(PToStd(type), PToStd(ref));
  }
  record->Dispose();
  return rows;
}

// Type ascending and, within a type, the references descending; at least two types.
inline void ExpectTypeThenRefDescending(const std::vector<std::pair<std::string, std::string>>& rows) {
  ASSERT_FALSE(rows.empty());
  for (size_t i = 1; i < rows.size(); ++i) {
    ASSERT_LE(rows[i - 1].first, rows[i].first) << i;
    if (rows[i - 1].first == rows[i].first) {
      EXPECT_GT(rows[i - 1].second, rows[i].second) << i;
    }
  }
  EXPECT_NE(rows.front().first, rows.back().first);
}

}  // namespace qs_test
