// Posting a generated book in a real document file through the engine: the ledgers equal
// the test's recomputation from the posted lines, the faulty transactions are refused with
// their messages and leave nothing behind, and what was posted survives a save and reopen.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "app/document/document.h"
#include "posting/posting_fixture.h"
#include "structure_check.h"
#include "database/filesys.h"
#include "app/document/docfile.h"
#include "database/fsselection.h"
#include "database/tablefile.h"
#include "model/transactions/detail.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"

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

// Makes the transaction's stored lines these, in this order, in one database transaction;
// the book's copy follows.
void RewriteLines(BookTransaction& t, std::vector<BookLine> lines) {
  StSessionTransaction operation(25);
  CSelection* selection = CSelection::New(kDetailFile, "");
  auto* list = new CSubFile;
  list->ISubFile(selection, kDetailFile);
  list->ReadSubRecords(t.sequence);
  list->DisposeItems();
  const auto shortType = uint16_t((uint8_t(t.type[0]) << 8) | uint8_t(t.type[1]));
  for (const BookLine& line : lines) {
    Str255 key, none = {0};
    CopyCtoPstr(line.key.c_str(), key, 255);
    CDetail* made = AddSimpleLine(*list, key, line.debit, line.credit, 0, line.debit + line.credit, none, shortType,
                                  int16_t(line.period));
    made->WPeriod(int16_t(line.period));
    made->WType(shortType);
  }
  list->WriteSubRecords(t.sequence);
  list->DisposeAll();
  selection->Dispose();
  t.lines = std::move(lines);
}

// Sound journals of the book, in its order.
std::vector<BookTransaction*> SoundJournals(Book& book) {
  std::vector<BookTransaction*> found;
  for (BookTransaction& t : book.transactions)
    if (t.fault.empty() && t.type == "JN") found.push_back(&t);
  return found;
}

// A run that posts the whole book finds each transaction's lines in one pass over the
// detail table; lines stored out of their order, in slots other lines left, are read as the
// transaction's own.
TEST_F(PostingDocumentTest, LinesStoredOutOfOrderInReusedSlotsPostAsTheirTransactionsOwn) {
  BookOptions options;
  options.transactions = 40;
  options.faultyEvery = 7;
  Book book = GenerateBook(options);
  std::vector<BookTransaction*> journals = SoundJournals(book);
  ASSERT_GE(journals.size(), 3u);
  // The first journal's two spread lines become one, freeing a slot; the next gains a pair
  // written after its own lines, and the third's lines are stored in reverse.
  BookTransaction& shrunk = *journals[0];
  ASSERT_EQ(shrunk.lines.size(), 3u);
  BookLine merged = shrunk.lines[1];
  merged.debit += shrunk.lines[2].debit;
  RewriteLines(shrunk, {shrunk.lines[0], merged});
  BookTransaction& grown = *journals[1];
  std::vector<BookLine> more = grown.lines;
  more.push_back({"6000-", grown.lines[0].period, 12.34, 0});
  more.push_back({"4500-", grown.lines[0].period, 0, 12.34});
  RewriteLines(grown, more);
  BookTransaction& reversed = *journals[2];
  RewriteLines(reversed, {reversed.lines.rbegin(), reversed.lines.rend()});

  CSelection* selection = SelectBook(book);
  EXPECT_FALSE(PostTransactions(selection, 0, -1));
  selection->Dispose();
  for (const BookTransaction& t : book.transactions)
    EXPECT_EQ(StatusOf(t.sequence), t.fault.empty() ? "P" : "U") << t.ourRef << " " << t.fault;
  EXPECT_EQ(CompareLedgers(book, Sound(book)), "");
}

// Lines changed between two batches of a run are posted as they are then, not as the
// run's pass found them at its start.
TEST_F(PostingDocumentTest, LinesChangedBetweenBatchesArePostedAsChanged) {
  BookOptions options;
  options.transactions = 30;
  Book book = GenerateBook(options);
  std::vector<BookTransaction*> journals = SoundJournals(book);
  ASSERT_GE(journals.size(), 2u);
  BookTransaction& changed = *journals.back();
  ASSERT_NE(&changed, &book.transactions.front());
  // The first transaction outlasts a batch's time, so the first batch ends after it; the
  // last journal gains a pair of lines then.
  static bool slept, edited;
  static BookTransaction* target;
  slept = edited = false;
  target = &changed;
  gPostingCrashPoint = [](const char* where) {
    if (std::string(where) == "ledger" && !slept) {
      slept = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    if (std::string(where) == "end" && !edited) {
      edited = true;
      std::vector<BookLine> more = target->lines;
      more.push_back({"6000-", target->lines[0].period, 50, 0});
      more.push_back({"4000-", target->lines[0].period, 0, 50});
      RewriteLines(*target, more);
    }
  };
  CSelection* selection = SelectBook(book);
  const bool all = PostTransactions(selection, 0, -1);
  gPostingCrashPoint = nullptr;
  selection->Dispose();
  EXPECT_TRUE(all);
  ASSERT_TRUE(edited);
  ASSERT_EQ(StatusOf(changed.sequence), "P");
  ASSERT_EQ(changed.lines.size(), 5u);
  EXPECT_EQ(CompareLedgers(book, Sound(book)), "");
}

}  // namespace
}  // namespace qs_test
