// The posting engine's cases over a real document: each refusal with its message and the
// document left byte-identical, the skipped-transaction messages, the completed types,
// the checking modes, journals' Gross, and a failure injected at each write of a
// five-line transaction.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <set>

#include "app/shell/alertchore.h"
#include "database/fsselection.h"
#include "foundation/core/exceptions.h"
#include "framework/forms/progress.h"
#include "database/tablefile.h"
#include "model/ledgers/accounts.h"
#include "model/business/names.h"
#include "model/ledgers/periodops.h"
#include "model/records/record.h"
#include "model/transactions/transactiontypes.h"
#include "platform/alert.h"
#include "posting/oracles.h"
#include "posting/posting_fixture.h"
#include "structure_check.h"

namespace qs_test {
namespace {

class PostingEngineTest : public PostingFixture {
 public:
  void SetUp() override {
    PostingFixture::SetUp();
    BookOptions options;
    options.transactions = 0;
    options.names = 2;
    book = GenerateBook(options);
    current = gPeriods.CurrentPeriod();
    platform::HeadlessAlerts::Instance().Reset();
  }
  void TearDown() override {
    gRecordStoreFault = nullptr;
    platform::HeadlessAlerts::Instance().Reset();
    PostingFixture::TearDown();
  }

  // Every record of the tables posting writes, as stored.
  static std::string Digest() {
    return TablesDigest({kLedgerFile, kTransactionFile, kDetailFile, kNameFile, kAccountFile});
  }

  static bool Post(const std::vector<uint32_t>& sequences, int32_t checking = 0) {
    CSelection* selection = SelectTransactions(sequences);
    const bool all = PostTransactions(selection, checking, -1);
    selection->Dispose();
    return all;
  }
  static std::string Messages() {
    std::string text;
    for (const PostingReport& report : LastPostingMessages())
      text += (text.empty() ? "" : " | ") + std::to_string(report.kind) + ": " + report.text;
    return text;
  }
  static void SetHold(uint32_t sequence) {
    CSelection* selection = SelectTransactions({sequence});
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    selection->FirstRecord();
    trans->Read();
    trans->WHold(true);
    trans->Write();
    trans->Dispose();
    selection->Dispose();
  }
  uint32_t Sale(const std::string& ref, double amount, const std::string& name = "D0") {
    return AddTransaction(ref, "DI", current, name, "1100", amount,
                          {{"1100-", current, amount, 0}, {"4000-", current, 0, amount}});
  }

  Book book;
  tPeriod current = 0;
};

// Each case makes one transaction that posting must refuse whole: its message, and the
// document exactly as it was.
TEST_F(PostingEngineTest, EachRefusalHasItsMessageAndLeavesTheDocumentByteIdentical) {
  struct Case {
    const char* name;
    std::function<uint32_t(PostingEngineTest&)> make;
    const char* message;
  };
  const double huge = 600000000000.0;
  const std::vector<Case> cases = {
      {"a line in another period",
       [](PostingEngineTest& t) {
         const tPeriod before = gPeriods.Offset(t.current, -1);
         return AddTransaction("R1a", "DI", t.current, "D0", "1100", 10,
                               {{"1100-", t.current, 10, 0}, {"4000-", before, 0, 10}});
       },
       "The transaction \"R1a\" has a faulty detail line. Please correct the transaction and try posting it again."},
      {"a line of period 0",
       [](PostingEngineTest&) {
         return AddTransaction("R1b", "JN", 0, "", "", 10, {{"6000-", 0, 10, 0}, {"3100-", 0, 0, 10}});
       },
       "The transaction \"R1b\" has a faulty detail line. Please correct the transaction and try posting it again."},
      {"a contra amount other than Gross",
       [](PostingEngineTest& t) {
         return AddTransaction("R1c", "CR", t.current, "D0", "1000", 100,
                               {{"1000-", t.current, 99.99, 0}, {"4500-", t.current, 0, 99.99}});
       },
       "The transaction \"R1c\" has a faulty detail line. Please correct the transaction and try posting it again."},
      {"a name that does not exist",
       [](PostingEngineTest& t) {
         return AddTransaction("R3", "CR", t.current, "NOBODY", "1000", 5,
                               {{"1000-", t.current, 5, 0}, {"4500-", t.current, 0, 5}});
       },
       "Transaction \"R3\" has an invalid customer or supplier code (NOBODY). It can not been posted."},
      {"an invoice to a supplier",
       [](PostingEngineTest& t) { return t.Sale("R4", 7, "C0"); },
       "\"C0\" is not a debtor. The invoice \"R4\" can not be posted until you make C0 a debtor."},
      {"an account without a ledger",
       [](PostingEngineTest& t) {
         return AddTransaction("R5", "JN", t.current, "", "", 0, {{"6000-", t.current, 3, 0}, {"7777-", t.current, 0, 3}});
       },
       "The transaction \"R5\" has an invalid account (7777-). It was not posted."},
      {"debits and credits apart",
       [](PostingEngineTest& t) {
         return AddTransaction("R8", "JN", t.current, "", "", 0, {{"6000-", t.current, 3, 0}, {"3100-", t.current, 0, 2.99}});
       },
       "The transaction \"R8\" does not balance. It has not been posted."},
      {"a second line taking a balance beyond the largest",
       [huge](PostingEngineTest& t) {
         return AddTransaction("R9", "JN", t.current, "", "", 0,
                               {{"6000-", t.current, huge, 0}, {"6000-", t.current, huge, 0},
                                {"3100-", t.current, 0, huge}, {"3100-", t.current, 0, huge}});
       },
       "A balance beyond 999,999,999,999.99"},
  };
  for (const Case& c : cases) {
    const uint32_t sequence = c.make(*this);
    const std::string before = Digest();
    EXPECT_FALSE(Post({sequence})) << c.name;
    EXPECT_EQ(StatusOf(sequence), "U") << c.name;
    ASSERT_EQ(LastPostingMessages().size(), 1u) << c.name;
    EXPECT_EQ(LastPostingMessages()[0].kind, 2) << c.name;
    EXPECT_NE(LastPostingMessages()[0].text.find(c.message), std::string::npos) << c.name << ": " << Messages();
    EXPECT_TRUE(Digest() == before) << c.name;
  }
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

TEST_F(PostingEngineTest, AYearEndCrossedWithoutAnyProfitAndLossLedgerIsRefusedBeforeAnyWrite) {
  // A document whose P&L account is gone, and an expense account linked to a missing one.
  {
    CSelection* ledgers = CSelection::New(kLedgerFile, "");
    Str255 key;
    CopyCtoPstr("3000-", key, 255);
    ledgers->Search(kSearchNew, CLedger::kConcat, kRelEqual, key);
    StSessionTransaction operation(25);
    ledgers->DeleteSelection();
    ledgers->Dispose();
  }
  const tPeriod lastYear = gPeriods.Offset(CPeriods::FirstPerOfYear(current), -1);
  ASSERT_GE(lastYear, gPeriods.FirstOpen());
  const uint32_t sequence = AddTransaction("PL1", "JN", lastYear, "", "", 0,
                                           {{"6100-", lastYear, 4, 0}, {"3100-", lastYear, 0, 4}});
  const std::string before = Digest();
  EXPECT_FALSE(Post({sequence}));
  EXPECT_EQ(Messages(),
            "2: The transaction \"PL1\" cannot be posted: the profit and loss account \"3900-\" cannot be found and "
            "the document has no P&L account.");
  EXPECT_TRUE(Digest() == before);
}

TEST_F(PostingEngineTest, HeldTransactionsAreCountedInTheirMessage) {
  const uint32_t one = Sale("H1", 1);
  SetHold(one);
  EXPECT_FALSE(Post({one}));
  EXPECT_EQ(Messages(), "2: The transaction was on hold so it was not posted.");

  struct Case {
    int held;
    const char* message;
  } cases[] = {{3, "2: 3 of the selected transactions were on hold and were not posted."},
               {1, "2: 1 of the selected transactions was on hold and was not posted."}};
  int n = 0;
  for (const Case& c : cases) {
    std::vector<uint32_t> five;
    for (int i = 0; i < 5; ++i) {
      five.push_back(Sale("H" + std::to_string(++n + 10), 1));
      if (i < c.held) SetHold(five.back());
    }
    EXPECT_FALSE(Post(five));
    EXPECT_EQ(Messages(), c.message);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(StatusOf(five[size_t(i)]), i < c.held ? "U" : "P");
  }
}

// Transactions posted earlier are skipped uncounted, also when on hold or in a locked
// period; one both on hold and locked is in both messages but off the progress once.
TEST_F(PostingEngineTest, OnlyUnpostedTransactionsCountAsHeldOrLocked) {
  const tPeriod locked = gPeriods.FirstOpen();
  const auto sale = [&](const std::string& ref, tPeriod p) {
    return AddTransaction(ref, "DI", p, "D0", "1100", 1, {{"1100-", p, 1, 0}, {"4000-", p, 0, 1}});
  };
  const uint32_t postedLocked = sale("A1", locked), postedHeld = sale("A2", locked);
  ASSERT_TRUE(Post({postedLocked, postedHeld}));
  SetHold(postedHeld);
  const uint32_t unpostedLocked = sale("B1", locked), heldLocked = sale("B2", locked), held = sale("B3", current),
                 plain = sale("B4", current);
  SetHold(heldLocked);
  SetHold(held);
  AdvanceLockedPeriodCount(1);
  ASSERT_TRUE(gPeriods.PeriodIsLocked(locked));
  static int32_t maximum;
  maximum = -99;
  gPostingCrashPoint = [](const char*) {
    if (CProgress* progress = CurrentProgress()) maximum = progress->bar->GetMaxValue();
  };
  EXPECT_FALSE(Post({postedLocked, postedHeld, unpostedLocked, heldLocked, held, plain}, -1));
  gPostingCrashPoint = nullptr;
  EXPECT_EQ(Messages(),
            "2: 2 of the selected transactions were on hold and were not posted. | "
            "2: 2 of the selected transactions were in a locked period and were not posted.");
  EXPECT_EQ(maximum, 1);  // six, less two posted and three held back
  EXPECT_EQ(StatusOf(plain), "P");
  EXPECT_EQ(StatusOf(unpostedLocked), "U");
}

TEST_F(PostingEngineTest, PostedTypesAreCompletedAndJournalsOfAKindTakeTheirDebits) {
  const uint32_t tiny = AddTransaction("T1", "CI", current, "C0", "", 0.00005, {{"6000-", current, 0, 0}, {"2100-", current, 0, 0}});
  // Money is stored in hundredths: the smallest Gross a record holds above nothing.
  const uint32_t small = AddTransaction("T2", "CI", current, "C0", "", 0.01, {{"6000-", current, 0, 0}, {"2100-", current, 0, 0}});
  const uint32_t sale = Sale("T3", 12);
  const uint32_t plain = AddTransaction("T4", "JN", current, "", "", 5, {{"6000-", current, 100, 0}, {"3100-", current, 0, 100}});
  const uint32_t kinded = AddTransaction("T5", "JN", current, "", "", 5, {{"6000-", current, 100, 0}, {"3100-", current, 0, 100}});
  {
    CSelection* selection = SelectTransactions({kinded});
    auto* trans = new CTransaction;
    trans->IRecord(selection);
    selection->FirstRecord();
    trans->Read();
    trans->WJournalType(1);
    trans->Write();
    trans->Dispose();
    selection->Dispose();
  }
  EXPECT_TRUE(Post({tiny, small, sale, plain, kinded})) << Messages();
  EXPECT_EQ(TypeOf(tiny), "CIC");
  EXPECT_EQ(TypeOf(small), "CII");
  EXPECT_EQ(TypeOf(sale), "DII");
  EXPECT_EQ(std::stod(Field(plain, kTransGross)), 5);
  EXPECT_EQ(std::stod(Field(kinded, kTransGross)), 100);
  EXPECT_EQ(LedgerBalance("4000-", current), -12);
}

TEST_F(PostingEngineTest, CheckingAlertsWithoutAskingAndNoCheckingReportsNothing) {
  const uint32_t sale = Sale("K1", 3);
  ASSERT_TRUE(Post({sale}));
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_FALSE(Post({sale}, -1));
  const auto& shown = platform::HeadlessAlerts::Instance().Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].messageText, "The highlighted transaction is already posted");
  platform::HeadlessAlerts::Instance().Reset();
  EXPECT_FALSE(Post({sale}, 0));
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_TRUE(LastPostingMessages().empty());
  // An empty selection posts nothing and answers true.
  EXPECT_TRUE(Post({}));
}

// A caller posting without checks (a deposit, a repair) reports a refusal itself: posting
// queues no alert of its own, or the user would see it twice.
TEST_F(PostingEngineTest, ARefusalIsQueuedAsAnAlertOnlyWhenTheCallerAsksForChecks) {
  const uint32_t unbalanced =
      AddTransaction("Q1", "JN", current, "", "", 0, {{"6000-", current, 3, 0}, {"3100-", current, 0, 2.99}});
  for (const int32_t checking : {0, -1}) {
    const uint16_t queued = CAlertChore::sequence.load();
    EXPECT_FALSE(Post({unbalanced}, checking));
    ASSERT_EQ(LastPostingMessages().size(), 1u) << checking;
    EXPECT_NE(LastPostingMessages()[0].text.find("does not balance"), std::string::npos) << Messages();
    EXPECT_EQ(uint16_t(CAlertChore::sequence.load() - queued), checking == 0 ? 0 : 1) << checking;
  }
}

// A five-line transaction between two others, a write of the document failed at each store
// in turn (the transactions' marks as they post, the ledgers at the batch's end): a failed
// mark refuses its transaction whole and a failed ledger write puts the batch back and runs
// it again; at each store the others are posted, ledgers equal the recomputation and the
// structure stays sound. A ledger of the five-line one that can never be written (damage)
// refuses it alone.
TEST_F(PostingEngineTest, AFailureAtEachWriteOfAFiveLineTransactionRefusesItAndPostsTheOthers) {
  const tPeriod lastYear = gPeriods.Offset(CPeriods::FirstPerOfYear(current), -1);
  std::vector<BookTransaction> made(3);
  made[0] = {0, "F1", "JN", "", {{"6000-", lastYear, 10, 0}, {"6100-", lastYear, 20, 0}, {"4500-", lastYear, 0, 5},
                                 {"1000-", lastYear, 0, 15}, {"3100-", lastYear, 0, 10}}};
  made[1] = {0, "F2", "JN", "", {{"6000-", current, 7, 0}, {"1000-", current, 0, 7}}};
  made[2] = {0, "F3", "JN", "", {{"5000-", current, 9, 0}, {"1000-", current, 0, 9}}};
  for (BookTransaction& t : made)
    t.sequence = AddTransaction(t.ourRef, t.type, t.lines[0].period, "", "", 0, t.lines);
  for (const BookTransaction& t : made) book.transactions.push_back(t);
  ASSERT_EQ(SaveOpenDocument(), noErr);
  const std::string pristine = folder.Path("pristine.qsd");
  std::filesystem::copy_file(DocumentPath(), pristine);
  auto fresh = [&] {
    ASSERT_EQ(CloseOpenDocument(), noErr);
    std::filesystem::copy_file(pristine, DocumentPath(), std::filesystem::copy_options::overwrite_existing);
    ASSERT_EQ(::OpenDocumentFile(DocumentPath()), noErr);
    OpenPeriods(15);
  };
  // Posts the three and answers the refused ones, having checked the rest.
  auto postAndCheck = [&](const std::string& where) {
    Post({made[0].sequence, made[1].sequence, made[2].sequence});
    gRecordStoreFault = nullptr;
    std::vector<const BookTransaction*> posted, refused;
    for (const BookTransaction& t : made) (StatusOf(t.sequence) == "P" ? posted : refused).push_back(&t);
    EXPECT_EQ(CompareLedgers(book, posted), "") << where;
    EXPECT_EQ(Describe(CheckStructure(*gIFS)), "") << where;
    // A batch reports its last message.
    if (!refused.empty()) {
      EXPECT_NE(Messages().find("\"" + refused.back()->ourRef + "\""), std::string::npos) << where << ": " << Messages();
    }
    return refused;
  };

  // A run without failures counts the stores and notes the ledgers written.
  static int stores = 0;
  static std::set<tPRec> ledgers;
  fresh();
  gRecordStoreFault = [](int16_t table, tPRec address) -> OSErr {
    if (table == kLedgerFile) ledgers.insert(address);
    return ++stores, OSErr(noErr);
  };
  EXPECT_TRUE(postAndCheck("no failure").empty());
  ASSERT_GT(stores, 5);
  ASSERT_GE(ledgers.size(), 6u);

  static int storesLeft = 0;
  int refusedFirst = 0, rerun = 0;
  for (int k = 1; k <= stores; ++k) {
    fresh();
    storesLeft = k;
    gRecordStoreFault = [](int16_t, tPRec) -> OSErr { return --storesLeft == 0 ? OSErr(-36) : OSErr(noErr); };
    const auto refused = postAndCheck("store " + std::to_string(k));
    EXPECT_LE(refused.size(), 1u) << "store " << k;
    refusedFirst += refused.size() == 1 && refused[0] == &made[0];
    rerun += refused.empty();
  }
  EXPECT_GT(refusedFirst, 0);
  EXPECT_GT(rerun, 3);  // the ledgers written at the batch's end

  // Damage: every write of one ledger fails, ledger by ledger. The transactions posting to
  // it are refused, the others posted; a ledger only the five-line one uses refuses it alone.
  static tPRec damaged = 0;
  int firstAlone = 0;
  for (tPRec address : ledgers) {
    fresh();
    damaged = address;
    gRecordStoreFault = [](int16_t table, tPRec at) -> OSErr {
      return table == kLedgerFile && at == damaged ? OSErr(-36) : OSErr(noErr);
    };
    const auto refused = postAndCheck("damaged ledger");
    EXPECT_FALSE(refused.empty());
    firstAlone += refused.size() == 1 && refused[0] == &made[0];
  }
  EXPECT_GT(firstAlone, 0);
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

TEST_F(PostingEngineTest, ADebitCreditPairPostsBothOrNeither) {
  Str255 code, account;
  CopyCtoPstr("D0", code, 255);
  {
    StSessionTransaction operation(25);
    Records().UpdateName(code, [](CName& name) {
      Str255 rec;
      CopyCtoPstr("1100", rec, 255);
      name.WAccRec(rec);
    });
  }
  Str255 description, none = {0};
  CopyCtoPstr("Overpayment ref X", description, 255);
  CopyCtoPstr("7777-", account, 255);  // no such ledger: the second note's post refuses both
  const std::string before = Digest();
  std::string refusal;
  int32_t first = 0, second = 0;
  EXPECT_FALSE(CreateDebitCreditPair(kDI, code, 50, description, current, CurrentDate(), &first, &second, none,
                                     account, &refusal));
  EXPECT_NE(refusal.find("invalid account (7777-)"), std::string::npos) << refusal;
  EXPECT_TRUE(Digest() == before);

  // A suspense account without tax: the notes need no tax control account.
  {
    StSessionTransaction operation(25);
    Str255 income;
    CopyCtoPstr("4500", income, 255);
    Records().UpdateAccount(income, [](CAccount& a) {
      Str255 empty = {0};
      a.WGstType(empty);
    });
  }
  CopyCtoPstr("4500-", account, 255);
  ASSERT_TRUE(CreateDebitCreditPair(kDI, code, 50, description, current, CurrentDate(), &first, &second, none,
                                    account, &refusal))
      << refusal;
  EXPECT_EQ(StatusOf(uint32_t(first)), "P");
  EXPECT_EQ(StatusOf(uint32_t(second)), "P");
  EXPECT_EQ(Field(uint32_t(second), kTransOurRef), Field(uint32_t(first), kTransOurRef) + "-");
  EXPECT_EQ(LedgerBalance("1100-", current), 0);  // the two notes cancel
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

}  // namespace
}  // namespace qs_test

namespace qs_test {
namespace {

// An exception while a transaction is written takes that transaction back, keeps the
// batch's earlier ones, ends the run and is shown with its own text.
TEST_F(PostingEngineTest, AnExceptionKeepsTheBatchsEarlierTransactionsAndEndsTheRun) {
  const uint32_t a = Sale("E1", 1), b = Sale("E2", 2), c = Sale("E3", 3);
  static int ledgers = 0;
  ledgers = 0;
  gPostingCrashPoint = [](const char* where) {
    if (std::string(where) == "ledger" && ++ledgers == 3) throw Exception(-1, "the disk went away");
  };
  EXPECT_FALSE(Post({a, b, c}));
  gPostingCrashPoint = nullptr;
  EXPECT_EQ(StatusOf(a), "P");
  EXPECT_EQ(StatusOf(b), "U");
  EXPECT_EQ(StatusOf(c), "U");
  EXPECT_EQ(Messages(), "5: the disk went away");
  EXPECT_EQ(LedgerBalance("4000-", current), -1);
  EXPECT_EQ(LedgerBalance("1100-", current), 1);
  EXPECT_EQ(Describe(CheckStructure(*gIFS)), "");
}

}  // namespace
}  // namespace qs_test
