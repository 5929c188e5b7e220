// The document's audit log over a real document: what a record keeps of its texts, the
// sentences the log window shows, the newest record of an event, and the roads the rest
// of the program writes and reads it by (the data model's ageing, the expression
// language's memo, Lookup and LastAgedDebtors, the shell's crash-recovery entry).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/document/globals.h"
#include "app/document/startup.h"
#include "database/selection.h"
#include "model/business/names.h"
#include "parser/expression_support.h"
#include "parser/globalvars.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "platform/clock.h"
#include "posting/checks/doclog.h"
#include "posting_fixture.h"
#include "support/pstr.h"

namespace {

using qs_test::PostingFixture;

// A copy of one record's fields, so a test can look at them after the record and its selection are
// disposed.
struct tLogged {
  uint32_t event;
  std::string info[3];
  uint32_t sequence;
};

// Packs the first four characters into an event code, the first in the highest byte: "Memo" gives
// 0x4D656D6F. The text must have at least four. The uint8_t casts keep a character above 127 from
// spreading its sign into the other bytes.
uint32_t Code(const char* text) {
  return uint32_t(uint8_t(text[0])) << 24 | uint32_t(uint8_t(text[1])) << 16 | uint32_t(uint8_t(text[2])) << 8 |
         uint8_t(text[3]);
}

// Every Log record, in the order written.
std::vector<tLogged> LogRecords() {
  std::vector<tLogged> records;
  CSelection* selection = CSelection::New(kLogFile, "");
  auto* record = new CLogEntry;
  // The record is tied to the selection, so each Read in the loop takes the record that the
  // selection stands on.
  record->IRecord(selection);
  selection->AllRecords();
  selection->SortByField(1, 1, kAscending);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    tLogged logged{record->REvent(), {}, selection->SequenceNumber()};
    for (int16_t i = 0; i < 3; ++i) {
      // The three texts are consecutive fields, so kInfo1 + i reaches each of them.
      Str255 text;
      record->GetText(int16_t(logfield::kInfo1 + i), text);
      logged.info[i] = PToStd(text);
    }
    records.push_back(logged);
  }
  // The record goes before the selection it was reading from.
  record->Dispose();
  selection->Dispose();
  return records;
}

class DocumentLogTest : public PostingFixture {
 protected:
  void SetUp() override {
    PostingFixture::SetUp();
    InstallDocumentLogHooks();
  }
  void TearDown() override {
    // NewestRecordOfAnEventAnswers installs a clock that is local to its body and gone by now, so
    // the pointer is cleared before the base fixture's teardown can read the time.
    platform::SetClock(nullptr);
    PostingFixture::TearDown();
  }
};

TEST_F(DocumentLogTest, TextsOfFifteenCharactersAreKeptLongerOnesLeftOut) {
  struct Case {
    const char* text;
    const char* kept;
  };
  const Case cases[] = {
      {"", ""},
      {"123456789012345", "123456789012345"},  // 15: kept
      {"1234567890123456", ""},                // 16: left out, not cut
      {"a much longer text than any field", ""},
  };
  for (const Case& c : cases) {
    const auto text = qs_test::P(c.text);
    gLog->Log(MakeFourCC("Memo"), text, text, nullptr);
    // LogRecords sorts ascending, so the last entry is the one just written.
    const tLogged last = LogRecords().back();
    EXPECT_EQ(last.event, MakeFourCC("Memo"));
    EXPECT_EQ(last.info[0], c.kept) << c.text;
    EXPECT_EQ(last.info[1], c.kept) << c.text;
    EXPECT_EQ(last.info[2], "") << c.text;
  }
}

TEST_F(DocumentLogTest, SentencesOfEvents) {
  struct Case {
    const char* event;
    const char* info[3];
    const char* sentence;
  };
  // The cases pin how the texts shape a sentence. "CSET" with an empty first text says Created
  // instead of Changed. "gstf" shows its third text before its first and leaves out the second.
  // "cust" reads as a memo, without spaces for its empty texts. An unknown event gives just "?".
  const Case cases[] = {
      {"CSET", {"OLD", "NEW", ""}, "Changed department group code from OLD to NEW"},
      {"CSET", {"", "GRP", ""}, "Created department group GRP"},
      {"gstf", {"7", "x", "31/03/2026"}, "\xE2\x80\xA2 Finalised GST for period ending 31/03/2026 (cycle 7)"},
      {"sess", {"", "", ""}, "\xE2\x80\xA2 Crash recovery from session file"},
      {"aver", {"S", "Linux", "9.0.1"}, "Changed to application version: S/Linux/9.0.1"},
      {"Memo", {"a", "b", "c"}, "Memo: a b c"},
      {"cust", {"Repost", "", ""}, "Memo: Repost"},
      {"DFST", {"D1", "G", "D2"}, "Removed dept D1 from group G (transferred balances to dept D2)"},
      {"zzzz", {"a", "b", "c"}, "?"},
  };
  for (const Case& c : cases) {
    const uint32_t event = Code(c.event);
    EXPECT_EQ(LogSentence(event, qs_test::P(c.info[0]), qs_test::P(c.info[1]), qs_test::P(c.info[2])), c.sentence);
    // The record reads the same as field -1.
    gLog->Log(event, qs_test::P(c.info[0]), qs_test::P(c.info[1]), qs_test::P(c.info[2]));
    CSelection* selection = CSelection::New(kLogFile, "");
    auto* record = new CLogEntry;
    record->IRecord(selection);
    selection->AllRecords();
    // Descending, so the first record is the one just logged, whatever earlier cases left behind.
    selection->SortByField(1, 1, kDescending);
    selection->FirstRecord();
    record->Read();
    Str255 text;
    record->Fetch(-1, text);
    EXPECT_EQ(PToStd(text), c.sentence);
    // Finding the sentence at position 0 makes this a prefix test: the searchable text begins with
    // the sentence and a space, and may go on.
    EXPECT_EQ(record->SearchableFullText(false).rfind(std::string(c.sentence) + " ", 0), 0u);
    record->Dispose();
    selection->Dispose();
  }
}

TEST_F(DocumentLogTest, NewestRecordOfAnEventAnswers) {
  Str255 info[3];
  // On a log without such an event the lookup answers false, and the ageing date is 0.
  EXPECT_FALSE(gLog->GetLastLogInfo(MakeFourCC("reco"), info[0], info[1], info[2]));
  EXPECT_EQ(gLog->GetLastAgedDate(), 0u);

  platform::TestClock clock;
  platform::SetClock(&clock);
  const int64_t first = 1767225600;  // 2026-01-01 UTC
  clock.SetWallClock(first, 0);
  ASSERT_TRUE(AgeDebtors(0));
  gLog->Log(MakeFourCC("reco"), qs_test::P("BANK"), qs_test::P("1"));
  // The second round is three days and a minute after the first, at 1767484860, so the expected
  // date below can only come from the second ageing.
  clock.SetWallClock(first + 86400 * 3 + 60, 0);
  ASSERT_TRUE(AgeDebtors(0));
  gLog->Log(MakeFourCC("reco"), qs_test::P("BANK"), qs_test::P("2"));
  clock.SetWallClock(first + 86400 * 9, 0);
  // The newest record of all is of another event, so an answer that simply took the last record
  // would fail.
  gLog->Log(MakeFourCC("Memo"), qs_test::P("later"));

  const tDate aged = gLog->GetLastAgedDate();
  EXPECT_EQ(aged, TimeToDate32(first + 86400 * 3 + 60));
  ASSERT_TRUE(gLog->GetLastLogInfo(MakeFourCC("reco"), info[0], info[1], info[2]));
  EXPECT_EQ(PToStd(info[1]), "2");

  // The expression language reads the same answers, once the document has started up.
  gGlobals.SetLong(1, 8, kMarkerOpen);
  // The expression language is asked only after the open marker and this flag are set. The flag is
  // global, so it goes back to false at the end.
  gDocumentStartedUp = true;
  qs_test::ParserScope scope;
  InsertIntrinsics(scope.root);
  InsertGlobalVars(scope.root);
  auto eval = [&](const char* text) {
    qs_test::OwnedValue result;
    EXPECT_TRUE(scope.parser->Parse(text, result.get(), scope.table)) << text;
    // A date comes back as its plain number, to be compared with the value from GetLastAgedDate;
    // other results come back as text.
    return result->kind == VDATE ? std::to_string(result->date) : std::string(TextOf(result.get()));
  };
  EXPECT_EQ(eval("LastAgedDebtors"), std::to_string(aged));
  EXPECT_EQ(eval("Lookup(\"reco\", \"Log.Info2\")"), "2");
  EXPECT_EQ(eval("Lookup(\"aged\", \"Log.Info1\")"), "1");  // the cycle aged
  // No "stok" event was logged, and Lookup answers that with an empty text.
  EXPECT_EQ(eval("Lookup(\"stok\", \"Log.Info1\")"), "");
  gDocumentStartedUp = false;
}

TEST_F(DocumentLogTest, ScriptsAndTheShellWriteThroughTheirHooks) {
  // Asserted before the call below, which goes through this pointer.
  ASSERT_NE(gAuditLogWriter, nullptr);
  gAuditLogWriter(MakeFourCC("Memo"), qs_test::P("from"), qs_test::P("a"), qs_test::P("script"));
  ASSERT_TRUE(bool(gStartupHooks.log));
  gStartupHooks.log("sess");
  gStartupHooks.log("toolong");  // not an event code: nothing
  const auto records = LogRecords();
  // Three writes were made but two records are there: the seven-letter code left none.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].info[2], "script");
  EXPECT_EQ(records[1].event, MakeFourCC("sess"));
}

TEST_F(DocumentLogTest, NothingIsLoggedBeforeTheSetUpIsAccepted) {
  gGlobals.SetByte(4, 0, 0);
  gLog->Log(MakeFourCC("Memo"), qs_test::P("early"));
  // Accepted again before the log is read, so an empty log shows that the early entry was dropped
  // and not kept until later.
  gGlobals.SetByte(4, 0, 1);
  EXPECT_TRUE(LogRecords().empty());
}

}  // namespace
