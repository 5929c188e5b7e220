// Reading journals back: the list of top-level operations, restoring after a crash with the
// restore window's choices, journals cut short or damaged anywhere, reference and version
// mismatches, rollback to a chosen operation, and the windows' selection rules. The
// operations here change only the journalled globals, so the journal is all there is to
// the document's state.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "database/byteorder.h"
#include "database/journal.h"
#include "database/journalwindows.h"
#include "database/session.h"
#include "journal_fixture.h"

namespace {

using Step = HeadlessJournalWindows::Step;
using qs_test::JournalFixture;

class JournalScanTest : public JournalFixture {
 protected:
  // A session of operations that set area 0's first byte to 1, 2, ... n, then a crash.
  void CrashedSession(int n, bool openDocumentFirst = false) {
    ASSERT_TRUE(session->SessionBegin());
    if (openDocumentFirst) StSessionTransaction opening(kTransOpenDocument);
    for (int i = 1; i <= n; ++i) SetArea0(uint8_t(i), tDBTransaction(20 + i));
    session->Close();  // the process ends here: no end-session entry
  }
  // The document as last saved, opened again.
  int16_t Restore() {
    std::memset(area0, 0, sizeof area0);
    Reopen();
    return session->SessionRestore();
  }
  const HeadlessJournalWindows::Shown* LastWindow() const {
    const auto& shown = HeadlessJournalWindows::Instance().ShownWindows();
    return shown.empty() ? nullptr : &shown.back();
  }
  // The end of each entry of the journal, in order.
  std::vector<size_t> EntryEnds() const {
    std::vector<unsigned char> bytes = JournalBytes();
    std::vector<size_t> ends;
    size_t at = 0;
    while (at + kJournalCommonSize <= bytes.size()) {
      tJournalEntry e;
      LoadJournalCommon(&bytes[at], &e);
      LoadJournalHeaderRest(&bytes[at], &e);
      at += JournalHeaderSize(e.kind) + (JournalKindHasData(e.kind) ? e.words * 2u : 0) + kJournalTrailerSize;
      ends.push_back(at);
    }
    return ends;
  }
};

TEST_F(JournalScanTest, ARestoreListsEveryOperationAndReplaysThemAll) {
  CrashedSession(5);
  EXPECT_EQ(Restore(), kRestoreReplayed);
  EXPECT_EQ(area0[0], 5);
  const auto* window = LastWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->rollback);
  ASSERT_EQ(window->texts.size(), 5u);
  EXPECT_EQ(window->texts[0].size(), 2u);
  EXPECT_EQ(window->texts[0][1], "Age Balances");  // kinds 21 to 25
  EXPECT_EQ(window->texts[4][1], "Post Transactions");
  EXPECT_FALSE(window->texts[0][0].empty());
  // The journal stays beside the document until a journal of a new name replaces it.
  EXPECT_TRUE(JournalExists());
  EXPECT_FALSE(session->Active());
}

TEST_F(JournalScanTest, TheRestoreWindowsChoicesDecideTheJournalsFate) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    bool hasDocumentFile;
    int16_t result;
    bool journalKept;
    uint8_t area;
  };
  const Case cases[] = {
      {"restore", {{Step::kHit, 4, {}}}, true, kRestoreReplayed, true, 3},
      {"discard", {{Step::kHit, 8, {}}}, true, kRestoreNothing, false, 0},
      {"closed", {{Step::kClose, 0, {}}}, true, kRestoreLeft, true, 0},
      {"restore disabled without a document file", {{Step::kHit, 4, {}}}, false, kRestoreLeft, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    static bool hasFile;
    hasFile = c.hasDocumentFile;
    gSessionShell.hasDocumentFile = [] { return hasFile; };
    Reopen();
    CrashedSession(3);
    HeadlessJournalWindows::Instance().QueueRestore(c.steps);
    EXPECT_EQ(Restore(), c.result);
    EXPECT_EQ(JournalExists(), c.journalKept);
    EXPECT_EQ(area0[0], c.area);
    ASSERT_NE(LastWindow(), nullptr);
    EXPECT_EQ(LastWindow()->acceptEnabledAtStart, c.hasDocumentFile);
    std::filesystem::remove(JournalPath());
  }
}

TEST_F(JournalScanTest, AJournalOfNothingButOpeningTheDocumentIsRemovedSilently) {
  for (bool opened : {false, true}) {
    Reopen();
    CrashedSession(0, opened);
    EXPECT_EQ(Restore(), kRestoreNothing);
    EXPECT_FALSE(JournalExists());
    EXPECT_TRUE(Alerts().empty());
    EXPECT_TRUE(HeadlessJournalWindows::Instance().ShownWindows().empty());
  }
}

TEST_F(JournalScanTest, NestedTransactionsListAsTheirOuterOperation) {
  ASSERT_TRUE(session->SessionBegin());
  {
    StSessionTransaction posting(25);
    area0[0] = 7;
    CSession::WriteGlobals(0);
    StSessionTransaction inner(3);
    area2[0] = 9;
    CSession::WriteGlobals(2);
  }
  session->Close();
  std::memset(area2, 0, sizeof area2);
  EXPECT_EQ(Restore(), kRestoreReplayed);
  ASSERT_EQ(LastWindow()->texts.size(), 1u);
  EXPECT_EQ(LastWindow()->texts[0][1], "Post Transactions");
  EXPECT_EQ(area0[0], 7);
  EXPECT_EQ(area2[0], 9);
}

TEST_F(JournalScanTest, AJournalCutAnywhereReplaysTheOperationsCompleteBeforeTheCut) {
  CrashedSession(4);
  std::vector<unsigned char> whole = JournalBytes();
  std::vector<size_t> ends = EntryEnds();
  ASSERT_EQ(ends.back(), whole.size());
  // Each operation is five entries (its own transaction and the globals' one inside it);
  // the value after k whole operations is k.
  auto valueAt = [&](size_t cut) {
    int complete = 0;
    for (size_t i = 5; i < ends.size(); i += 5)
      if (ends[i] <= cut) ++complete;
    return complete;
  };
  size_t from = ends[ends.size() - 12];  // the last two operations and a little more
  auto nearBoundary = [&](size_t cut) {
    for (size_t end : ends)
      if (cut + 24 >= end && cut <= end + 24) return true;
    return false;
  };
  // Every byte around the entries' headers and trailers; a sample of the data between.
  for (size_t cut = from; cut <= whole.size(); ++cut) {
    if (!nearBoundary(cut) && cut % 97 != 0) continue;
    WriteJournal({whole.begin(), whole.begin() + std::ptrdiff_t(cut)});
    HeadlessJournalWindows::Instance().Reset();
    int16_t result = Restore();
    int expected = valueAt(cut);
    ASSERT_EQ(result, kRestoreReplayed) << cut;
    ASSERT_EQ(area0[0], expected) << cut;
    ASSERT_EQ(LastWindow()->texts.size(), size_t(expected)) << cut;
  }
  EXPECT_TRUE(Alerts().empty());  // a cut is what a crash leaves, not damage
}

TEST_F(JournalScanTest, AFirstEntryOfAnotherReferenceGivesAlert138AndTheJournalGoes) {
  CrashedSession(2);
  std::vector<unsigned char> bytes = JournalBytes();
  StoreLittleEndian32(&bytes[10], refNum + 1);
  WriteJournal(bytes);
  EXPECT_EQ(Restore(), kRestoreNothing);
  EXPECT_TRUE(AlertShown("A session file was found but it is damaged or not synchronised."));
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(area0[0], 0);
}

TEST_F(JournalScanTest, ALaterStartOfAnotherSessionGivesAlerts138And211) {
  CrashedSession(2);
  std::vector<unsigned char> bytes = JournalBytes();
  std::vector<unsigned char> start(bytes.begin(), bytes.begin() + 20);
  StoreLittleEndian32(&start[10], refNum + 1);
  bytes.insert(bytes.end(), start.begin(), start.end());
  WriteJournal(bytes);
  EXPECT_EQ(Restore(), kRestoreNothing);
  EXPECT_TRUE(AlertShown("damaged or not synchronised"));
  EXPECT_TRUE(AlertShown("contains no recoverable data"));
  EXPECT_FALSE(JournalExists());
}

TEST_F(JournalScanTest, AJournalOfAnotherVersionGivesAlert227AndStays) {
  CrashedSession(2);
  std::vector<unsigned char> bytes = JournalBytes();
  StoreLittleEndian16(&bytes[14], 27);
  WriteJournal(bytes);
  EXPECT_EQ(Restore(), kRestoreLeft);
  EXPECT_TRUE(AlertShown("The session file was made with a different version"));
  EXPECT_TRUE(JournalExists());
  EXPECT_EQ(area0[0], 0);
}

TEST_F(JournalScanTest, WithoutAUserInterfaceAnotherVersionIsSetAsideNotDeleted) {
  CrashedSession(2);
  std::vector<unsigned char> bytes = JournalBytes();
  StoreLittleEndian16(&bytes[14], 29);
  WriteJournal(bytes);
  std::memset(area0, 0, sizeof area0);
  Reopen();
  EXPECT_EQ(session->DoServerAutoRestore(), kRestoreNothing);
  EXPECT_FALSE(JournalExists());
  EXPECT_TRUE(std::filesystem::exists(JournalPath() + " (not restored)"));
}

TEST_F(JournalScanTest, AnAutomaticRestoreReplaysAllAndDeletesTheJournalOnlyOnceSaved) {
  CrashedSession(3);
  std::memset(area0, 0, sizeof area0);
  Reopen();
  std::string journal = JournalPath();
  EXPECT_EQ(session->DoServerAutoRestore(), kRestoreReplayed);
  EXPECT_EQ(area0[0], 3);
  EXPECT_TRUE(HeadlessJournalWindows::Instance().ShownWindows().empty());
  EXPECT_TRUE(std::filesystem::exists(journal));
  SessionRestoreSave();
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_TRUE(session->Active());  // the new journal, under the new reference number
  EXPECT_TRUE(JournalExists());
}

TEST_F(JournalScanTest, AStrayEndOfTransactionAtTheTopIsSkipped) {
  CrashedSession(1);
  std::vector<unsigned char> bytes = JournalBytes();
  tJournalEntry stray;
  stray.kind = kEntryEndTransaction;
  stray.opNumber = 99;
  stray.reference = 77;
  unsigned char entry[24];
  StoreJournalHeader(stray, entry);
  StoreJournalTrailer(0, entry + 20);
  bytes.insert(bytes.begin() + 20, entry, entry + 24);
  bytes.insert(bytes.end(), entry, entry + 24);
  WriteJournal(bytes);
  EXPECT_EQ(Restore(), kRestoreReplayed);
  EXPECT_EQ(area0[0], 1);
  EXPECT_EQ(LastWindow()->texts.size(), 1u);
  EXPECT_TRUE(Alerts().empty());
}

TEST_F(JournalScanTest, ADamagedJournalReplaysItsWholeOperationsBeforeTheDamageAndSaysSo) {
  CrashedSession(4);
  std::vector<unsigned char> bytes = JournalBytes();
  std::vector<size_t> ends = EntryEnds();
  bytes[ends[10] + 5] = 0x33;  // the third operation's start entry no longer reads as one
  WriteJournal(bytes);
  EXPECT_EQ(Restore(), kRestoreReplayed);
  EXPECT_EQ(area0[0], 2);
  EXPECT_TRUE(AlertShown("is damaged after its first 2 operations"));
}

TEST_F(JournalScanTest, AGlobalsEntryForAnAreaTheDocumentLacksIsDamageNotAnOverrun) {
  CrashedSession(3);
  std::vector<unsigned char> bytes = JournalBytes();
  std::vector<size_t> ends = EntryEnds();
  StoreLittleEndian16(&bytes[ends[7] + 10], 3);  // the second operation's area: none
  WriteJournal(bytes);
  EXPECT_EQ(Restore(), kRestoreReplayed);
  EXPECT_EQ(area0[0], 1);
  EXPECT_TRUE(AlertShown("damaged"));
}

TEST_F(JournalScanTest, NoDamagedByteAnywhereCrashesTheRestore) {
  CrashedSession(3);
  std::vector<unsigned char> whole = JournalBytes();
  std::mt19937 random(7);
  for (size_t at = 0; at < whole.size(); at += 1 + random() % 61) {
    std::vector<unsigned char> bytes = whole;
    bytes[at] ^= uint8_t(1 + random() % 255);
    WriteJournal(bytes);
    platform::HeadlessAlerts::Instance().Reset();
    int16_t result = Restore();
    ASSERT_TRUE(result == kRestoreNothing || result == kRestoreReplayed || result == kRestoreLeft) << at;
  }
}

// Each operation sets one byte of area 1 (byte i to i), so the restored area tells which
// operations were replayed. A flipped byte the format can detect stops the replay at the
// operation holding it; one it cannot (inside a globals image, a time) changes at most that
// byte of the last image.
TEST_F(JournalScanTest, AByteFlippedAnywhereRestoresEveryWholeOperationBeforeItAndNothingAfter) {
  constexpr int kOps = 4;
  ASSERT_TRUE(session->SessionBegin());
  for (int i = 1; i <= kOps; ++i) {
    StSessionTransaction operation(tDBTransaction(20 + i));
    area1[i] = uint8_t(i);
    CSession::WriteGlobals(1);
  }
  session->Close();
  std::vector<unsigned char> whole = JournalBytes();
  // The operation each byte belongs to (0 for the start of the session), and the bytes to
  // flip: every byte of every header and trailer, every 16th of the globals images (which
  // the format cannot check, and whose flips all behave alike).
  std::vector<int> owner(whole.size(), 0);
  std::vector<size_t> flips;
  {
    std::vector<size_t> ends = EntryEnds();
    size_t from = 0;
    int op = 0, depth = 0;
    for (size_t end : ends) {
      tJournalEntry e;
      LoadJournalCommon(&whole[from], &e);
      if (e.kind == kEntryStartTransaction && depth++ == 0) ++op;
      if (e.kind == kEntryEndTransaction) --depth;
      size_t header = from + JournalHeaderSize(e.kind), trailer = end - kJournalTrailerSize;
      for (size_t b = from; b < end && b < whole.size(); ++b) {
        owner[b] = op;
        if (b < header || b >= trailer || (b - header) % 16 == 0) flips.push_back(b);
      }
      from = end;
    }
    ASSERT_EQ(op, kOps);
  }
  auto stateAfter = [&](int n) {
    std::vector<unsigned char> area(sizeof area1, 0);
    for (int i = 1; i <= n; ++i) area[size_t(i)] = uint8_t(i);
    return area;
  };
  for (size_t at : flips) {
    SCOPED_TRACE(at);
    std::vector<unsigned char> bytes = whole;
    bytes[at] ^= 0x5A;
    WriteJournal(bytes);
    platform::HeadlessAlerts::Instance().Reset();
    std::memset(area1, 0, sizeof area1);
    int16_t result = Restore();
    // Left: another version's journal, kept and not replayed.
    ASSERT_TRUE(result == kRestoreNothing || result == kRestoreReplayed || result == kRestoreLeft) << result;
    std::vector<unsigned char> got(area1, area1 + sizeof area1);
    int k = owner[at];
    if (got == stateAfter(k > 0 ? k - 1 : 0)) continue;  // stopped at the damaged operation
    // Not detectable: everything replayed, the flipped byte at most differing.
    std::vector<unsigned char> all = stateAfter(kOps);
    size_t differing = 0;
    for (size_t b = 0; b < all.size(); ++b) differing += got[b] != all[b];
    ASSERT_LE(differing, 1u) << "operation " << k;
    ASSERT_FALSE(session->ScanFoundDamage());
  }
}

TEST_F(JournalScanTest, RollingBackKeepsExactlyTheFirstKOperations) {
  for (int keep = 1; keep <= 4; ++keep) {
    SCOPED_TRACE(keep);
    Reopen();
    std::memset(area0, 0, sizeof area0);
    ASSERT_TRUE(session->SessionBegin());
    for (int i = 1; i <= 5; ++i) SetArea0(uint8_t(i * 10));
    std::string journal = JournalPath();
    static JournalScanTest* self;
    self = this;
    gSessionShell.doRollback = [] {
      // The shell: the working copy thrown away, the document reopened as last saved.
      std::memset(self->area0, 0, sizeof self->area0);
      self->session = self->MakeSession();
      gSession = self->session;
      gRollbackSession->SessionRollbackComplete(nullptr);
      SessionRestoreSave();
    };
    HeadlessJournalWindows::Instance().QueueRollback(
        {{Step::kSelectRows, 0, {keep - 1}}, {Step::kHit, CRollbackForm::kRollbackItem, {}}});
    EXPECT_NE(gSession->Int_SessionRollback(), 2);
    EXPECT_EQ(area0[0], keep * 10);
    EXPECT_FALSE(std::filesystem::exists(journal));  // removed once the rollback was saved
    EXPECT_TRUE(session->Active());
    EXPECT_EQ(gRollbackSession, nullptr);
    const auto* window = LastWindow();
    ASSERT_TRUE(window->rollback);
    EXPECT_EQ(window->texts.size(), 5u);
    EXPECT_EQ(window->texts[0].size(), 3u);
    EXPECT_FALSE(window->acceptEnabledAtStart);
  }
}

TEST_F(JournalScanTest, ACancelledRollbackLeavesTheJournalGoingAndRevertAllAsksForAPlainRevert) {
  ASSERT_TRUE(session->SessionBegin());
  SetArea0(1);
  SetArea0(2);
  size_t before = JournalBytes().size();
  EXPECT_EQ(session->Int_SessionRollback(), 1);  // no script: cancelled
  SetArea0(3);
  EXPECT_GT(JournalBytes().size(), before);

  HeadlessJournalWindows::Instance().QueueRollback({{Step::kHit, CRollbackForm::kRevertAllItem, {}}});
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // "Don't Revert"
  EXPECT_EQ(session->Int_SessionRollback(), 1);
  HeadlessJournalWindows::Instance().QueueRollback({{Step::kHit, CRollbackForm::kRevertAllItem, {}}});
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // "Revert"
  EXPECT_EQ(session->Int_SessionRollback(), 2);
  EXPECT_TRUE(AlertShown("Revert all changes?"));
  EXPECT_TRUE(session->Active());

  session->SessionEnd();
  EXPECT_EQ(session->Int_SessionRollback(), 2);  // no journal: the plain revert
}

TEST_F(JournalScanTest, HoldingOptionDumpsTheJournalAsTextAndXML) {
  gSessionShell.optionKeyDown = [] { return true; };
  CrashedSession(2);
  std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(folder.Root());
  int16_t result = Restore();
  std::filesystem::current_path(here);
  EXPECT_EQ(result, kRestoreReplayed);
  std::string text = ReadText(folder.Path("session.text"));
  EXPECT_NE(text.find("Start Session\n\tSession Ref Num:\t"), std::string::npos);
  EXPECT_NE(text.find("Start Transaction Age Balances, id = 1, depth = 0\n"), std::string::npos);
  EXPECT_NE(text.find("Modify Globals\n\tOffset:\t0\n\tSize:\t3080\n\tTrailer OK\n"), std::string::npos);
  std::string xml = ReadText(folder.Path("session_dump.xml"));
  EXPECT_NE(xml.find("<transaction type=\"Process Debtor Receipts\" id=\"3\">"), std::string::npos);
  EXPECT_NE(xml.find("<Modify_Globals></Modify_Globals>"), std::string::npos);
}

// ---- The windows' rules ---------------------------------------------------------------------

class RollbackWindowTest : public JournalFixture {
 protected:
  void ListOf(int n) {
    ASSERT_TRUE(session->SessionBegin());
    for (int i = 1; i <= n; ++i) SetArea0(uint8_t(i));
    session->SetMark(0, fsFromStart);
    ASSERT_TRUE(session->SessionScan(kScanList, &pb, true));
    ASSERT_EQ(pb.count, n);
  }
  void TearDown() override {
    DisposeSessionScanPB(&pb);
    JournalFixture::TearDown();
  }
  tSessionScanPB pb;
};

TEST_F(RollbackWindowTest, AClickKeepsEveryRowDownToTheLastOneChosen) {
  ListOf(5);
  struct Case {
    std::vector<int32_t> clicked;
    std::vector<int32_t> selected;
    bool rollbackEnabled;
  };
  const Case cases[] = {
      {{2}, {0, 1, 2}, true},
      {{0, 3}, {0, 1, 2, 3}, true},
      {{}, {0, 1, 2, 3, 4}, false},
      {{4}, {0, 1, 2, 3, 4}, false},
      {{0}, {0}, true},
  };
  for (const Case& c : cases) {
    CRollbackForm form;
    form.Before(&pb);
    EXPECT_FALSE(form.ItemEnabled(CRollbackForm::kRollbackItem));
    EXPECT_EQ(form.List().SelectedCount(), 5);
    form.ClickList(c.clicked);
    std::vector<int32_t> selected;
    for (int32_t row = 0; row < 5; ++row)
      if (form.List().IsSelected(row)) selected.push_back(row);
    EXPECT_EQ(selected, c.selected);
    EXPECT_EQ(form.ItemEnabled(CRollbackForm::kRollbackItem), c.rollbackEnabled);
  }
}

TEST_F(RollbackWindowTest, AcceptingKeepsTheSelectedPrefixAndADisabledButtonDoesNothing) {
  ListOf(5);
  CRollbackForm form;
  form.Before(&pb);
  form.ItemHit(CRollbackForm::kRollbackItem);
  EXPECT_FALSE(form.Done());
  form.ClickList({2});
  form.ItemHit(CRollbackForm::kRollbackItem);
  ASSERT_TRUE(form.Done());
  EXPECT_EQ(form.Outcome(), FormOutcome::kAccepted);
  form.After();
  EXPECT_EQ(pb.count, 3);
}

TEST_F(RollbackWindowTest, AJournalOfOneOperationCanOnlyBeRevertedOrCancelled) {
  ListOf(1);
  CRollbackForm form;
  form.Before(&pb);
  form.ClickList({0});
  EXPECT_FALSE(form.ItemEnabled(CRollbackForm::kRollbackItem));
  form.ClickList({});
  EXPECT_FALSE(form.ItemEnabled(CRollbackForm::kRollbackItem));
}

TEST_F(RollbackWindowTest, TheListShowsTimeKindAndUserColumns) {
  ListOf(2);
  CSessionList list;
  list.userColumn = true;
  list.ISessionList(&pb, 1);
  EXPECT_EQ(list.ColumnCount(), 3);
  EXPECT_EQ(list.ColumnWidth(0), 200);
  EXPECT_EQ(list.ColumnWidth(1), 130);
  EXPECT_EQ(list.ColumnWidth(2), 50);
  EXPECT_EQ(list.LineHeight(), 16);
  EXPECT_EQ(list.GetText(1, 1), "Post Transactions");
  EXPECT_EQ(list.GetText(1, 2), "");
  EXPECT_EQ(list.GetText(2, 1), "");  // past the rows
  EXPECT_EQ(list.GetText(0, 3), "");
}

}  // namespace
