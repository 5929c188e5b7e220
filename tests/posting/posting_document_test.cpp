// Posting a generated book in a real document file through the engine: the ledgers equal
// the test's recomputation from the posted lines, the faulty transactions are refused with
// their messages and leave nothing behind, and what was posted survives a save and reopen.
#include <gtest/gtest.h>

#include "app/document/document.h"
#include "posting/posting_fixture.h"
#include "structure_check.h"
#include "database/filesys.h"
#include "app/document/docfile.h"
#include "database/fsselection.h"

namespace qs_test {
namespace {

class PostingDocumentTest : public PostingFixture {};

std::vector<const BookTransaction*> Sound(const Book& book) {
  std::vector<const BookTransaction*> sound;
  for (const BookTransaction& t : book.transactions)
    if (t.fault.empty()) sound.push_back(&t);
  return sound;
}

TEST_F(PostingDocumentTest, ABookPostsSavesAndReopensWithTheLedgersRecomputedAndTheFaultyRefused) {
  BookOptions options;
  options.transactions = 40;
  options.faultyEvery = 7;
  const Book book = GenerateBook(options);
  CSelection* selection = SelectBook(book);
  EXPECT_FALSE(PostTransactions(selection, 0, -1));  // some were refused
  selection->Dispose();
  for (const BookTransaction& t : book.transactions)
    EXPECT_EQ(StatusOf(t.sequence), t.fault.empty() ? "P" : "U") << t.ourRef << " " << t.fault;
  EXPECT_EQ(CompareLedgers(book, Sound(book)), "");
  // Each batch's last message: a refusal or the P&L account standing in for a missing one
  // (a loaded machine may need more than one 200 ms batch).
  ASSERT_FALSE(LastPostingMessages().empty());
  for (const PostingReport& report : LastPostingMessages())
    EXPECT_TRUE(report.kind == 2 || report.kind == 3) << report.kind << ": " << report.text;

  ASSERT_EQ(SaveOpenDocument(), noErr);
  ASSERT_EQ(CloseOpenDocument(), noErr);
  ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
  EXPECT_EQ(CompareLedgers(book, Sound(book)), "");
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

// Stock by location, a counted product, jobs and receipts paying invoices through Payments
// records: names, inventory, counts, job sheet and Billed as the test works them out.
TEST_F(PostingDocumentTest, ABookWithStockJobsAndPaymentsPostsItsEffectsAndKeepsThemAfterReopening) {
  BookOptions options;
  options.transactions = 60;
  options.faultyEvery = 9;
  options.products = 3;
  options.jobs = 2;
  options.payments = true;
  const Book book = GenerateBook(options);
  const BookMix mix = MixOf(book);
  ASSERT_GT(mix.stockLines, 10);
  ASSERT_GT(mix.jobLines, 5);
  ASSERT_GT(mix.receipts, 2);
  CSelection* selection = SelectBook(book);
  EXPECT_FALSE(PostTransactions(selection, 0, -1));
  selection->Dispose();
  for (const BookTransaction& t : book.transactions)
    EXPECT_EQ(StatusOf(t.sequence), t.fault.empty() ? "P" : "U") << t.ourRef << " " << t.fault;
  auto check = [&] {
    EXPECT_EQ(CompareLedgers(book, Sound(book)), "");
    EXPECT_EQ(CompareEffects(ExpectedEffects(book, Sound(book)), DocumentEffects(book)), "");
  };
  check();
  SaveAndReopen();
  if (HasFatalFailure()) return;
  check();
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

}  // namespace
}  // namespace qs_test
