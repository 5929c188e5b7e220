// Reference series and periods through the session journal: numbers handed out and a
// period opened in a session that then crashed come back when the journal is restored,
// and the series then continue after the transactions the restored session made.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "database/journal_fixture.h"
#include "database/session.h"
#include "model/document/docsettings.h"
#include "model/ledgers/periodops.h"
#include "model/ledgers/periods.h"
#include "model/records/recordqueries.h"
#include "model/transactions/refnumbers.h"
#include "recorddocument.h"
#include "support/pstr.h"

namespace seriesjournal_test {
namespace {

constexpr uint16_t kDI = TwoLetterCode("DI");

// The journal's globals areas are the document's settings, a spare area and the periods
// block, as the open document registers them.
class SeriesJournal : public qs_test::JournalFixture {
 protected:
  void SetUp() override {
    JournalFixture::SetUp();
    ReopenWithModelAreas();
    settings = {};
    gDocSettings = &settings;
    block = {};
    gPeriods.IPeriods(&block);
    NumberService::Reset();
  }
  void TearDown() override {
    gPeriods.IPeriods(nullptr);
    gDocSettings = nullptr;
    NumberService::Reset();
    JournalFixture::TearDown();
  }
  void ReopenWithModelAreas() {
    if (gSession) gSession->Dispose();
    session = new CSession;
    session->ISession(nullptr);
    ASSERT_EQ(session->RegisterGlobalArea(int16_t(sizeof settings), &settings), kDocGlobalsArea);
    session->RegisterGlobalArea(int16_t(sizeof area1), area1);
    ASSERT_EQ(session->RegisterGlobalArea(int16_t(sizeof block), &block), kPeriodsArea);
    gSession = session;
  }
  // The document as last saved, opened again and restored from its journal.
  void CrashAndRestore(const tDocSettings& saved, const tPerData& savedPeriods) {
    session->Close();  // the process ends here
    settings = saved;
    block = savedPeriods;
    ReopenWithModelAreas();
    ASSERT_EQ(session->SessionRestore(), kRestoreReplayed);
  }

  tDocSettings settings;
  tPerData block = {};
};

static_assert(sizeof(tDocSettings) % 2 == 0, "a journal area has an even size");

TEST_F(SeriesJournal, NumbersIssuedBeforeACrashAreNotIssuedAgain) {
  StdToP("INV0100", settings.nextDI);
  const tDocSettings saved = settings;
  const tPerData savedPeriods = block;
  ASSERT_TRUE(session->SessionBegin());
  for (int i = 0; i < 2; ++i) {
    StSessionTransaction entry(25);
    Str255 ref;
    ASSERT_TRUE(NumberService::GetNextReferenceNumberAndIncrement(kDI, ref, nullptr));
    PutSharedGlobals(nullptr);
  }
  CrashAndRestore(saved, savedPeriods);
  EXPECT_EQ(PToStd(settings.nextDI), "INV0102");

  // The restored session also posted an invoice numbered by hand past the series.
  qs_test::RecordDocument doc;
  doc.transactions = {{"INV0100", "DIC", 0, ""}, {"INV0101", "DIC", 0, ""}, {"INV0150", "DIC", 0, ""}};
  NumberService::RecoverLatestSequenceNumbers(1);
  Str255 ref;
  NumberService::GetNextReferenceNumberAndIncrement(kDI, ref, nullptr);
  EXPECT_EQ(PToStd(ref), "INV0151");
}

// Numbers drawn and handed back around operations that are kept or taken back. A case runs
// its operations on the invoice series starting at INV0100 and answers the numbers that
// kept operations used; afterwards no number may be drawn that was used, nor twice.
TEST_F(SeriesJournal, NoNumberIsIssuedTwiceWhateverBecomesOfTheOperations) {
  using Draws = std::vector<std::string>;
  auto draw = [] {
    Str255 ref;
    NumberService::GetNextReferenceNumberAndIncrement(kDI, ref, nullptr);
    return PToStd(ref);
  };
  auto giveBack = [](const std::string& number) {
    Str255 ref;
    StdToP(number, ref);
    NumberService::PutBackReferenceNumberIfShared(kDI, ref, nullptr);
  };
  struct Case {
    const char* name;
    std::function<Draws()> run;
    const char* next;  // the series' next number afterwards
    Draws following;   // the next three numbers handed out
  };
  const Case cases[] = {
      {"a refused save gives back the number it drew, after taking itself back",
       [&] {
         StAbortableTransaction save(25);
         EXPECT_EQ(draw(), "INV0100");
         save.Abort();
         giveBack("INV0100");
         return Draws{};
       },
       "INV0100", {"INV0100", "INV0101", "INV0102"}},
      {"a refused save gives back the number it drew, before taking itself back",
       [&] {
         StAbortableTransaction save(25);
         EXPECT_EQ(draw(), "INV0100");
         giveBack("INV0100");
         save.Abort();
         return Draws{};
       },
       "INV0100", {"INV0100", "INV0101", "INV0102"}},
      {"a refused save that released the window's number keeps it held",
       [&] {
         // The window holds INV0100; the save replaced it by a fresh number and failed.
         EXPECT_EQ(draw(), "INV0100");
         {
           StAbortableTransaction save(25);
           EXPECT_EQ(draw(), "INV0101");
           giveBack("INV0100");
         }
         // The window saves again with its number.
         StAbortableTransaction save(25);
         save.Commit();
         return Draws{"INV0100"};
       },
       "INV0101", {"INV0101", "INV0102", "INV0103"}},
      {"a nested abort takes back its number and its draw from the stack",
       [&] {
         EXPECT_EQ(draw(), "INV0100");
         EXPECT_EQ(draw(), "INV0101");
         EXPECT_EQ(draw(), "INV0102");
         giveBack("INV0100");  // both onto the stack
         giveBack("INV0101");
         StAbortableTransaction outer(25);
         EXPECT_EQ(draw(), "INV0101");
         {
           StAbortableTransaction inner(25);
           EXPECT_EQ(draw(), "INV0100");
           EXPECT_EQ(draw(), "INV0103");
         }
         outer.Commit();
         return Draws{"INV0101", "INV0102"};
       },
       "INV0103", {"INV0100", "INV0103", "INV0104"}},
      {"a number given back inside is kept only when the outermost transaction commits",
       [&] {
         EXPECT_EQ(draw(), "INV0100");
         StAbortableTransaction outer(25);
         EXPECT_EQ(draw(), "INV0101");
         {
           StAbortableTransaction inner(25);
           giveBack("INV0100");
           inner.Commit();
         }
         EXPECT_EQ(draw(), "INV0102");  // not yet INV0100: the operation may still fail
         outer.Commit();
         return Draws{"INV0101", "INV0102"};
       },
       "INV0103", {"INV0100", "INV0103", "INV0104"}},
      {"a number given back inside an operation taken back stays with the window",
       [&] {
         EXPECT_EQ(draw(), "INV0100");
         {
           StAbortableTransaction outer(25);
           StAbortableTransaction inner(25);
           giveBack("INV0100");
           inner.Commit();
         }
         return Draws{"INV0100"};
       },
       "INV0101", {"INV0101", "INV0102", "INV0103"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings = {};
    StdToP("INV0100", settings.nextDI);
    NumberService::Reset();
    ASSERT_TRUE(session->SessionBegin());
    Draws used = c.run();
    EXPECT_EQ(PToStd(settings.nextDI), c.next);
    Draws following;
    for (int i = 0; i < 3; ++i) following.push_back(draw());
    EXPECT_EQ(following, c.following);
    for (const std::string& number : following)
      EXPECT_EQ(std::count(used.begin(), used.end(), number), 0) << number;
    session->SessionEnd();
  }
}

TEST_F(SeriesJournal, AnOpenedPeriodIsRestoredFromTheJournal) {
  block.PeriodsPerYear = 12;
  block.CurrentPeriod = 105;
  block.OpenCount = 2;
  block.EndDates[kCurrentBalanceSlot] = MakeDate(31, 5, 2024);
  gPeriods.SetYearName(1, qs_test::P("2024"));
  const tDocSettings saved = settings;
  const tPerData savedPeriods = block;
  ASSERT_TRUE(session->SessionBegin());
  ASSERT_TRUE(OpenPeriod(kOpenQuietly));
  ASSERT_EQ(block.CurrentPeriod, 106);

  CrashAndRestore(saved, savedPeriods);
  EXPECT_EQ(block.CurrentPeriod, 106);
  EXPECT_EQ(block.OpenCount, 3);
  tDate end = block.EndDates[kCurrentBalanceSlot];
  EXPECT_EQ(end, MakeDate(30, 6, 2024));
}

}  // namespace

}  // namespace seriesjournal_test
