// The correction engines' shorter roads. Posting transactions made in memory
// (CFreshPosting) against the road it stands in for, writing each unposted and posting it:
// the same records stored and the same ledgers and names moved, settled or not, a receipt
// stored first as it must be; a refused one leaves nothing of itself, and a run ended
// without Finish leaves the document as it was. The held record finding a transaction by
// its SequenceNumber from the sequence index's leaves: the right record among many, after
// records grew and moved and after one was deleted, read and rewritten through its
// selection; nothing for a number no record holds.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "database/session.h"
#include "model/records/subfile.h"
#include "model/transactions/systemlines.h"
#include "posting/addrecord.h"
#include "posting/corrections/heldrecord.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "structure_check.h"

namespace qs_test {
namespace {

constexpr tDBTransaction kFreshTestOperation = 16;

class FreshPostingTest : public PostingFixture {
 public:
  void SetUp() override {
    PostingFixture::SetUp();
    BookOptions options;
    options.transactions = 0;
    options.names = 2;
    book = GenerateBook(options);
    current = gPeriods.CurrentPeriod();
  }

  // What posting changes, as stored; the stamp of the posting's moment blanked.
  static std::string Digest() {
    return TablesDigest({kLedgerFile, kTransactionFile, kDetailFile, kNameFile}, [](int16_t table, CRecord& record) {
      if (table == kTransactionFile) static_cast<CTransaction&>(record).WDateTimePosted(0);
    });
  }

  // A transaction as FillTransaction makes it.
  struct Spec {
    const char* ourRef;
    const char* type;
    tPeriod period;
    const char* name;
    const char* contra;
    double gross;
    std::vector<BookLine> lines;
  };

  // The transaction and its lines in memory, over selections of their tables.
  struct Made {
    explicit Made(const Spec& spec)
        : selection(CSelection::New(kTransactionFile, "")), lineSelection(CSelection::New(kDetailFile, "")) {
      trans->IRecord(selection);
      lines->ISubFile(lineSelection, kDetailFile);
      FillTransaction(trans, lines, spec.ourRef, spec.type, spec.period, spec.name, spec.contra, spec.gross,
                      spec.lines);
    }
    ~Made() {
      lines->DisposeAll();
      lineSelection->Dispose();
      trans->Dispose();
      selection->Dispose();
    }
    CSelection* selection;
    CSelection* lineSelection;
    CTransaction* trans = new CTransaction;
    CSubFile* lines = new CSubFile;
  };

  struct Case {
    const char* what;
    Spec spec;
    bool settles = false;
  };

  // The document after the case went the written-then-posted road, and after it was posted
  // fresh; each taken back after its digest.
  void BothRoads(const Case& c, std::string* written, std::string* fresh) {
    const std::string start = Digest();
    {
      StAbortableTransaction operation(kFreshTestOperation);
      Made made(c.spec);
      const uint32_t sequence = WriteTransactionAndDetails(*made.trans, *made.lines);
      CSelection* selection = SelectTransactions({sequence});
      std::optional<StPostingSettlesInvoices> settled;
      if (c.settles) settled.emplace();
      EXPECT_TRUE(PostTransactions(selection, 0, -1)) << c.what;
      selection->Dispose();
      *written = Digest();
      ASSERT_TRUE(operation.Abort());
    }
    ASSERT_TRUE(Digest() == start) << c.what << ": the first road was not taken back";
    {
      StAbortableTransaction operation(kFreshTestOperation);
      Made made(c.spec);
      {
        std::optional<StPostingSettlesInvoices> settled;
        if (c.settles) settled.emplace();
        CFreshPosting posting(1);
        EXPECT_NE(posting.Post(*made.trans, *made.lines), 0u) << c.what;
        EXPECT_TRUE(posting.Finish(nullptr)) << c.what;
      }
      *fresh = Digest();
      // A note settled without its Payments pair is the caller's to complete.
      if (!c.settles) EXPECT_EQ(Joined(BookFaults()), "") << c.what;
      ASSERT_TRUE(operation.Abort());
    }
  }

  Book book;
  tPeriod current = 0;
};

TEST_F(FreshPostingTest, AFreshTransactionIsStoredAndPostedAsOneWrittenFirstAndThenPosted) {
  const tPeriod earlier = gPeriods.Offset(current, -13);
  const std::vector<Case> cases = {
      {"a sale", {"F1", "DI", current, "D0", "1100", 120, {{"1100-", current, 120, 0}, {"4000-", current, 0, 120}}}},
      {"a credit note settled as it is posted",
       {"F2", "DI", current, "D1", "1100", -45, {{"1100-", current, -45, 0}, {"4000-", current, 0, -45}}},
       true},
      {"a journal in an earlier year, its P&L rolled into the next",
       {"F3", "JN", earlier, "", "", 0, {{"6000-", earlier, 30, 0}, {"3100-", earlier, 0, 30}}}},
      {"a receipt, stored first: its Payments records would name it",
       {"F5", "CR", current, "D0", "1000", 60, {{"1000-", current, 60, 0}, {"4500-", current, 0, 60}}}},
      {"a journal of three lines",
       {"F4", "JN", current, "", "", 0,
        {{"6000-", current, 10, 0}, {"6000-", current, 5, 0}, {"3100-", current, 0, 15}}}},
  };
  for (const Case& c : cases) {
    std::string written, fresh;
    BothRoads(c, &written, &fresh);
    EXPECT_FALSE(written.empty()) << c.what;
    EXPECT_TRUE(written == fresh) << c.what << ": the fresh road stored something else";
  }
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

TEST_F(FreshPostingTest, ARefusedOrUnfinishedRunLeavesTheDocumentAsItWas) {
  const std::string before = Digest();
  struct Refusal {
    const char* what;
    Spec spec;
    const char* message;
  };
  const std::vector<Refusal> refusals = {
      {"an account without a ledger",
       {"R1", "JN", current, "", "", 0, {{"6000-", current, 3, 0}, {"7777-", current, 0, 3}}},
       "The transaction \"R1\" has an invalid account (7777-). It was not posted."},
      {"debits and credits apart",
       {"R2", "JN", current, "", "", 0, {{"6000-", current, 3, 0}, {"3100-", current, 0, 2.5}}},
       "The transaction \"R2\" does not balance. It has not been posted."},
      {"a name that does not exist",
       {"R3", "DI", current, "NOBODY", "1100", 5, {{"1100-", current, 5, 0}, {"4000-", current, 0, 5}}},
       "invalid customer or supplier code (NOBODY)"},
      {"a receipt, stored first, that does not balance",
       {"R4", "CR", current, "D0", "1000", 60, {{"1000-", current, 60, 0}, {"4500-", current, 0, 59}}},
       "The transaction \"R4\" does not balance. It has not been posted."},
  };
  auto transactions = [] {
    CSelection* all = CSelection::New(kTransactionFile, "");
    all->AllRecords();
    const int32_t count = all->RecordsInSelection();
    all->Dispose();
    return count;
  };
  const int32_t stored = transactions();
  for (const Refusal& r : refusals) {
    StAbortableTransaction operation(kFreshTestOperation);
    // A sound one first: the refusal takes back only its own share until the caller aborts.
    Made sound({"OK", "JN", current, "", "", 0, {{"6000-", current, 1, 0}, {"3100-", current, 0, 1}}});
    Made refused(r.spec);
    {
      CFreshPosting posting(2);
      EXPECT_NE(posting.Post(*sound.trans, *sound.lines), 0u) << r.what;
      EXPECT_EQ(posting.Post(*refused.trans, *refused.lines), 0u) << r.what;
      EXPECT_EQ(transactions(), stored + 1) << r.what << ": the refused one stands";
      ASSERT_FALSE(LastPostingMessages().empty()) << r.what;
      EXPECT_NE(LastPostingMessages().back().text.find(r.message), std::string::npos)
          << r.what << ": " << LastPostingMessages().back().text;
      EXPECT_TRUE(posting.Finish(nullptr));
    }
    ASSERT_TRUE(operation.Abort());
    EXPECT_TRUE(Digest() == before) << r.what;
  }

  // Ended without Finish: the posted transaction and its ledgers are taken back, though the
  // caller's operation goes on.
  {
    StAbortableTransaction operation(kFreshTestOperation);
    Made made({"U1", "JN", current, "", "", 0, {{"6000-", current, 7, 0}, {"3100-", current, 0, 7}}});
    {
      CFreshPosting posting(1);
      EXPECT_NE(posting.Post(*made.trans, *made.lines), 0u);
    }
    EXPECT_TRUE(Digest() == before) << "an unfinished run stood";
    operation.Commit();
  }
  EXPECT_TRUE(Digest() == before);
  EXPECT_EQ(Joined(BookFaults()), "");
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

class HeldRecordTest : public PostingFixture {};

std::string HeldReference(CTransaction& trans) {
  Str255 text;
  return PToStd(trans.ROurRef(text));
}

TEST_F(HeldRecordTest, FindsEachTransactionBySequenceThroughMovesAndDeletions) {
  std::vector<uint32_t> sequences;
  for (int n = 0; n < 300; ++n)
    sequences.push_back(AddRecord<CTransaction>(kTransactionFile, [n](CTransaction& t) {
      Str255 text;
      StdToP("H" + std::to_string(n), text);
      t.WOurRef(text);
    }));
  // Every tenth grows past its place and is stored elsewhere; one is deleted.
  const std::string longText(200, 'x');
  for (size_t n = 0; n < sequences.size(); n += 10)
    ChangeRecord<CTransaction>(kTransactionFile, sequences[n], [&](CTransaction& t) {
      Str255 text;
      StdToP(longText, text);
      t.WDescription(text);
    });
  const uint32_t deleted = sequences[7];
  {
    StSessionTransaction operation(25);
    CSelection* selection = CSelection::New(kTransactionFile, "");
    selection->Search(kSearchNew, 1, kRelEqual, int32_t(deleted));
    ASSERT_EQ(selection->RecordsInSelection(), 1);
    selection->DeleteSelection();
    selection->Dispose();
  }

  Held<CTransaction> held(kTransactionFile);
  for (size_t n = 0; n < sequences.size(); ++n) {
    SCOPED_TRACE(n);
    if (sequences[n] == deleted) {
      EXPECT_FALSE(held.Find(int32_t(deleted)));
      continue;
    }
    ASSERT_TRUE(held.Find(int32_t(sequences[n]), n % 2 == 0));
    EXPECT_EQ(HeldReference(*held), "H" + std::to_string(n));
    EXPECT_EQ(held.Selection()->SequenceNumber(), sequences[n]);
  }
  EXPECT_FALSE(held.Find(int32_t(sequences.back() + 1)));
  EXPECT_FALSE(held.Find(0));

  // Rewritten through the selection the find left: the change lands on that record.
  {
    StSessionTransaction operation(25);
    ASSERT_TRUE(held.Find(int32_t(sequences[20]), true));
    held->WAmtPaid(12.5);
    held->Write();
  }
  double paid = 0;
  ASSERT_TRUE(ReadRecord<CTransaction>(kTransactionFile, sequences[20], [&](CTransaction& t) { paid = t.RAmtPaid(); }));
  EXPECT_EQ(paid, 12.5);
  ASSERT_TRUE(ReadRecord<CTransaction>(kTransactionFile, sequences[21], [&](CTransaction& t) { paid = t.RAmtPaid(); }));
  EXPECT_EQ(paid, 0);
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

}  // namespace
}  // namespace qs_test
