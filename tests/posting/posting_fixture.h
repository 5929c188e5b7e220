// The posting tests work on a real document file through the shell's own create, open,
// save and close, with its session journal: a new document with fifteen periods open
// (a year end among them) and a generated book in it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/fssearch.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/text/pstring.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/transaction.h"
#include "posting/bookgenerator.h"
#include "posting/engine/posting.h"
#include "schema/schema.h"
#include "support/tempfolder.h"

namespace qs_test {

class PostingFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    ischema(gSchema8);
    InstallSessionHooks();
    gGlobals.app.useSessionFile = true;
    ASSERT_EQ(CreateDocumentFile(DocumentPath()), noErr);
    OpenPeriods(15);
  }
  void TearDown() override {
    if (DocumentIsOpenHere()) CloseOpenDocument();
  }

  std::string DocumentPath() const { return folder.Path("Books.qsd"); }
  // Saves, closes and opens the document again.
  void SaveAndReopen() {
    ASSERT_EQ(SaveOpenDocument(), noErr);
    ASSERT_EQ(CloseOpenDocument(), noErr);
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  }

  // Opens more periods back from the current one, as the periods block keeps them.
  static void OpenPeriods(int16_t count) {
    gPeriods.Data()->OpenCount = count;
    CSession::WriteGlobals(kPeriodsArea);
  }

  // A selection of the transactions with these sequence numbers, in that order.
  static CSelection* SelectTransactions(const std::vector<uint32_t>& sequences) {
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->ClearSelection();
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    for (uint32_t sequence : sequences)
      for (all->FirstRecord(); !all->EndSelection(); all->NextRecord())
        if (all->SequenceNumber() == sequence) {
          selection->AddToSelection(all->RecordNumber());
          break;
        }
    all->Dispose();
    return selection;
  }
  static CSelection* SelectBook(const Book& book) {
    std::vector<uint32_t> sequences;
    for (const BookTransaction& t : book.transactions) sequences.push_back(t.sequence);
    return SelectTransactions(sequences);
  }

  // The transaction's Status and Type.
  static std::string StatusOf(uint32_t sequence) { return Field(sequence, kTransStatus); }
  static std::string TypeOf(uint32_t sequence) { return Field(sequence, kTransType); }
  static std::string Field(uint32_t sequence, int16_t field) {
    CSelection* selection = SelectTransactions({sequence});
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    selection->FirstRecord();
    trans->Read();
    Str255 text;
    trans->Fetch(field, text);
    trans->Dispose();
    selection->Dispose();
    return PToStd(text);
  }

  // Every ledger of the book against the test's recomputation, period by period.
  static std::string CompareLedgers(const Book& book, const std::vector<const BookTransaction*>& posted) {
    std::string differences;
    const auto expected = ExpectedBalances(book, posted);
    const tPeriod current = gPeriods.CurrentPeriod();
    for (const auto& [key, type] : book.ledgers) {
      for (tPeriod p = gPeriods.FirstOpen();; p = gPeriods.Offset(p, 1)) {
        double want = 0;
        auto ledger = expected.find(key);
        if (ledger != expected.end()) {
          auto at = ledger->second.find(p);
          if (at != ledger->second.end()) want = at->second;
        }
        const double got = LedgerBalance(key, p);
        if (!(std::fabs(got - want) < 0.005))
          differences += " " + key + "@" + std::to_string(p) + " got " + std::to_string(got) + " want " +
                         std::to_string(want);
        if (p >= current) break;
      }
    }
    return differences;
  }

  TempFolder folder{"posting"};
};

}  // namespace qs_test
