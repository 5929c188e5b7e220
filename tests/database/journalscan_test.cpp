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
#include "journal_bytes.h"
#include "journal_fixture.h"

namespace {

using Step = HeadlessJournalWindows::Step;
using qs_test::JournalFixture;

// Most tests here go through two helpers: CrashedSession writes a journal and drops the session
// without ending it, then Restore clears area 0 and reads that journal back. Area 0 starts from
// zero, so whatever it holds afterwards came from the replay. In between, a test may rewrite the
// journal's bytes to imitate damage.
class JournalScanTest : public JournalFixture {
 protected:
  // A session of operations that set area 0's first byte to 1, 2, ... n, then a crash.
  void CrashedSession(int n, bool openDocumentFirst = false) {
    ASSERT_TRUE(session->SessionBegin());
    // The transaction object lives only for this if statement, so it starts and ends here, before
    // the first operation. It therefore stands as an operation of its own and does not enclose the
    // ones that follow.
    if (openDocumentFirst) StSessionTransaction opening(kTransOpenDocument);
    for (int i = 1; i <= n; ++i) SetArea0(uint8_t(i), tDBTransaction(20 + i));
    session->Close();  // the process ends here: no end-session entry
  }
  // The document as last saved, opened again.
  int16_t Restore() {
    // None of the changes were ever saved, so the saved document still has zeros here. Only area 0
    // is cleared; a test that changes area 1 or 2 must clear it itself, or old values would pass
    // for replayed ones.
    std::memset(area0, 0, sizeof area0);
    Reopen();
    return session->SessionRestore();
  }
  // Gives null when no window was shown, so tests that expect one check for that first. The
  // pointer refers into the shared list of shown windows and is not a copy.
  const HeadlessJournalWindows::Shown* LastWindow() const {
    const auto& shown = HeadlessJournalWindows::Instance().ShownWindows();
    return shown.empty() ? nullptr : &shown.back();
  }
  // The end of each entry of the journal, in order.
  std::vector<size_t> EntryEnds() const { return qs_test::JournalEntryEnds(JournalBytes()); }
};

TEST_F(JournalScanTest, ARestoreListsEveryOperationAndReplaysThemAll) {
  CrashedSession(5);
  // No steps are queued, and the restore window is then accepted. The rollback window behaves the
  // other way: without steps it counts as cancelled.
  EXPECT_EQ(Restore(), kRestoreReplayed);
  EXPECT_EQ(area0[0], 5);
  const auto* window = LastWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_FALSE(window->rollback);
  ASSERT_EQ(window->texts.size(), 5u);
  // The rows are indexed by operation and then by column, here time and kind. The rollback window
  // has a third column for the user.
  EXPECT_EQ(window->texts[0].size(), 2u);
  EXPECT_EQ(window->texts[0][1], "Age Balances");  // kinds 21 to 25
  EXPECT_EQ(window->texts[4][1], "Post Transactions");
  EXPECT_FALSE(window->texts[0][0].empty());
  // The journal stays beside the document until a journal of a new name replaces it.
  EXPECT_TRUE(JournalExists());
  // A replay alone does not start a new journal. That comes with SessionRestoreSave, which this
  // test does not call.
  EXPECT_FALSE(session->Active());
}

// Each case writes a journal of three operations and plays one user action on the restore window.
// Item 4 restores and item 8 discards. In the last case item 4 is disabled, so hitting it does
// nothing and the journal is left as if the window had been closed.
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
    // The lambda below captures nothing, and it can still read this variable because it is static.
    // It is set anew for each case before the session is reopened.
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
    // A kept journal would otherwise still be there for the next case. Removing a file that is
    // already gone, as after the discard case, is not an error.
    std::filesystem::remove(JournalPath());
  }
}

TEST_F(JournalScanTest, AJournalOfNothingButOpeningTheDocumentIsRemovedSilently) {
  // Covers a journal with no operations at all and one whose only operation is opening the
  // document. Neither holds a change worth asking about, so no window and no alert may appear.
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
    // The inner transaction starts while this one is open, and both end at the closing brace, the
    // inner one first. The list must show one row, of kind 25, while the replay must still apply
    // the changes made at both levels.
    StSessionTransaction posting(25);
    area0[0] = 7;
    // WriteGlobals journals the area as it stands at the call, so the change has to be made first.
    CSession::WriteGlobals(0);
    StSessionTransaction inner(3);
    area2[0] = 9;
    CSession::WriteGlobals(2);
  }
  session->Close();
  // Restore clears only area 0, so without this line the 9 would still be there even if the inner
  // change were not replayed.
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
    // Entry 0 is the start of the session, so operations end at ends[5], ends[10], ends[15] and
    // ends[20]. A cut at ends[12] has the first two at or before it and gives 2: the third
    // operation has begun but is not replayed.
    for (size_t i = 5; i < ends.size(); i += 5)
      if (ends[i] <= cut) ++complete;
    return complete;
  };
  // Four operations make 21 entries, so this is ends[9], one entry short of the end of the second
  // operation. The first cuts therefore expect 1, and later ones 2, 3 and finally 4. At least one
  // operation is always whole, which is why each cut must give kRestoreReplayed.
  size_t from = ends[ends.size() - 12];  // the last two operations and a little more
  // True for a cut within 24 bytes of the end of an entry, on either side. The 24 is added and
  // never subtracted, since the sizes are unsigned and could wrap below zero.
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
  // The start of the session holds its reference number in four bytes at offset 10, followed by
  // the version in two bytes at offset 14.
  StoreLittleEndian32(&bytes[10], refNum + 1);
  // The checksums are computed again after the edit, so the journal is turned down for its
  // reference number and not for a bad checksum.
  qs_test::ResealJournal(bytes);
  WriteJournal(bytes);
  EXPECT_EQ(Restore(), kRestoreNothing);
  EXPECT_TRUE(AlertShown("A session file was found but it is damaged or not synchronised."));
  EXPECT_FALSE(JournalExists());
  EXPECT_EQ(area0[0], 0);
}

TEST_F(JournalScanTest, ALaterStartOfAnotherSessionGivesAlerts138And211) {
  CrashedSession(2);
  std::vector<unsigned char> bytes = JournalBytes();
  // The start of the session takes up the first 24 bytes. A copy with another reference number is
  // added after two whole operations, and even those are then not restored.
  std::vector<unsigned char> start(bytes.begin(), bytes.begin() + 24);
  StoreLittleEndian32(&start[10], refNum + 1);
  bytes.insert(bytes.end(), start.begin(), start.end());
  qs_test::ResealJournal(bytes);
  WriteJournal(bytes);
  EXPECT_EQ(Restore(), kRestoreNothing);
  EXPECT_TRUE(AlertShown("damaged or not synchronised"));
  EXPECT_TRUE(AlertShown("contains no recoverable data"));
  EXPECT_FALSE(JournalExists());
}

TEST_F(JournalScanTest, AJournalOfAnotherVersionGivesAlert227AndStays) {
  CrashedSession(2);
  // The copy has no checksums, so the version can be changed below without sealing the journal
  // again.
  std::vector<unsigned char> bytes = qs_test::UncheckedJournal(JournalBytes());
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
  StoreLittleEndian16(&bytes[14], kJournalVersion + 1);
  qs_test::ResealJournal(bytes);
  WriteJournal(bytes);
  // The steps of Restore are repeated by hand because this test calls DoServerAutoRestore in place
  // of SessionRestore. With nobody to ask, the journal is renamed with a suffix, so it is out of
  // the way but its contents are kept.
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
  // The path has to be taken now. After the save the session has a new reference number and a new
  // journal, so JournalPath would name that one and the check that the old file is gone would look
  // at the wrong file.
  std::string journal = JournalPath();
  EXPECT_EQ(session->DoServerAutoRestore(), kRestoreReplayed);
  EXPECT_EQ(area0[0], 3);
  EXPECT_TRUE(HeadlessJournalWindows::Instance().ShownWindows().empty());
  EXPECT_TRUE(std::filesystem::exists(journal));
  // Until this call the old journal is the only lasting record of the replayed changes, so it must
  // still exist just before it. The save then removes it and starts the new one.
  SessionRestoreSave();
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_TRUE(session->Active());  // the new journal, under the new reference number
  EXPECT_TRUE(JournalExists());
}

TEST_F(JournalScanTest, AStrayEndOfTransactionAtTheTopIsSkipped) {
  CrashedSession(1);
  std::vector<unsigned char> bytes = JournalBytes();
  // Builds an end of transaction by hand: a 20-byte header, no data, a 4-byte trailer and a 4-byte
  // checksum, 28 bytes in all. The checksum covers the header and the trailer, so the entry itself
  // is valid and only its position is wrong.
  tJournalEntry stray;
  stray.kind = kEntryEndTransaction;
  stray.opNumber = 99;
  stray.reference = 77;
  unsigned char entry[28];
  StoreJournalHeader(stray, entry);
  StoreJournalTrailer(0, entry + 20);
  StoreJournalChecksum(JournalEntryChecksum(entry, 20, nullptr, 0, entry + 20), entry + 24);
  // One copy goes right after the 24-byte start of the session and one at the very end, so both
  // lie outside any transaction.
  bytes.insert(bytes.begin() + 24, entry, entry + 28);
  bytes.insert(bytes.end(), entry, entry + 28);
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
  // Two operations of five entries end at ends[10], so this byte lies in the first entry of the
  // third. The first two are replayed and area 0 ends at 2.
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
  // The second operation is entries 6 to 10 and its globals entry is number 8, which begins at
  // ends[7]. The area number is at offset 10 in it. Sealing the journal again leaves the area
  // number as the only thing wrong, so the restore has to check it before it copies anything.
  StoreLittleEndian16(&bytes[ends[7] + 10], 3);  // the second operation's area: none
  qs_test::ResealJournal(bytes);
  WriteJournal(bytes);
  EXPECT_EQ(Restore(), kRestoreReplayed);
  EXPECT_EQ(area0[0], 1);
  EXPECT_TRUE(AlertShown("damaged"));
}

TEST_F(JournalScanTest, NoDamagedByteAnywhereCrashesTheRestore) {
  CrashedSession(3);
  std::vector<unsigned char> whole = JournalBytes();
  // The fixed seed makes each run damage the same bytes, so a failure can be repeated. Steps are 1
  // to 61 bytes long, and the mask is never 0, so the chosen byte really changes.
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
// operations were replayed. Every entry carries a checksum, so a byte damaged anywhere (a
// time, a globals image, the checksum itself) stops the restore after the last whole
// operation before it, and the user is told.
class JournalFlipTest : public JournalScanTest {
 protected:
  static constexpr int kOps = 4;
  // The journal of kOps operations, and the operation each byte belongs to (0 for the start
  // of the session).
  std::vector<unsigned char> FourOperations(std::vector<int>* owner, bool checked) {
    // This function returns a value, and the ASSERT macros can only be used in functions that
    // return void.
    EXPECT_TRUE(session->SessionBegin());
    for (int i = 1; i <= kOps; ++i) {
      StSessionTransaction operation(tDBTransaction(20 + i));
      area1[i] = uint8_t(i);
      CSession::WriteGlobals(1);
    }
    session->Close();
    std::vector<unsigned char> whole = JournalBytes();
    if (!checked) whole = qs_test::UncheckedJournal(whole);
    owner->assign(whole.size(), 0);
    size_t from = 0;
    int op = 0, depth = 0;
    // Only a start at depth 0 opens a new operation. For the entries start, start, globals, end,
    // end the depth goes 1, 2, 2, 1, 0 and all five belong to the same operation. Without the
    // depth, the transaction that WriteGlobals opens inside would be counted as an operation too.
    for (size_t end : qs_test::JournalEntryEnds(whole, checked)) {
      tJournalEntry e;
      LoadJournalCommon(&whole[from], &e);
      if (e.kind == kEntryStartTransaction && depth++ == 0) ++op;
      if (e.kind == kEntryEndTransaction) --depth;
      for (size_t b = from; b < end && b < whole.size(); ++b) (*owner)[b] = op;
      from = end;
    }
    EXPECT_EQ(op, kOps);
    return whole;
  }
  // Area 1 as it must be after the first n operations: for n = 2 it begins 0, 1, 2 and the rest is
  // zero.
  std::vector<unsigned char> StateAfter(int n) const {
    std::vector<unsigned char> area(sizeof area1, 0);
    for (int i = 1; i <= n; ++i) area[size_t(i)] = uint8_t(i);
    return area;
  }
  // Restore does not clear area 1, so that is done here. The alerts are reset as well, so a test
  // sees only those of this restore and not of an earlier damaged byte.
  int16_t RestoreFrom(const std::vector<unsigned char>& bytes) {
    WriteJournal(bytes);
    platform::HeadlessAlerts::Instance().Reset();
    std::memset(area1, 0, sizeof area1);
    return Restore();
  }
  std::vector<unsigned char> Area1() const { return {area1, area1 + sizeof area1}; }
};

TEST_F(JournalFlipTest, EveryDamagedByteIsFoundAndTheWholeOperationsBeforeItRestored) {
  std::vector<int> owner;
  std::vector<unsigned char> whole = FourOperations(&owner, true);
  // The undamaged journal has to restore completely first; otherwise the failures expected below
  // would prove nothing.
  ASSERT_EQ(RestoreFrom(whole), kRestoreReplayed);
  ASSERT_EQ(Area1(), StateAfter(kOps));
  // One bit, a whole byte, and a pattern: 0x01 also turns version 29 into 28.
  const uint8_t kMasks[] = {0x01, 0xFF, 0x5A};
  for (size_t at = 0; at < whole.size(); ++at) {
    uint8_t mask = kMasks[at % 3];
    // Offset 14 is the low byte of the version. The pattern would give it 0x5A, but flipping the
    // lowest bit makes the journal claim the version without checksums, and that must not get it
    // past the checks.
    if (at == 14) mask = 0x01;
    SCOPED_TRACE(testing::Message() << "byte " << at << " ^ " << int(mask));
    std::vector<unsigned char> bytes = whole;
    bytes[at] ^= mask;
    int16_t result = RestoreFrom(bytes);
    int k = owner[at];
    if (k == 0) {
      // The session's own start: nothing to restore, and said.
      ASSERT_EQ(result, kRestoreNothing);
      ASSERT_EQ(Area1(), StateAfter(0));
      ASSERT_FALSE(Alerts().empty());
      continue;
    }
    // The byte belongs to operation k, so exactly k - 1 operations are whole before it. Damage in
    // operation 3 leaves the marks 1 and 2, and the alert speaks of the first 2 operations.
    ASSERT_EQ(Area1(), StateAfter(k - 1));
    ASSERT_TRUE(AlertShown("is damaged after its first " + std::to_string(k - 1) + " operations")) << result;
    if (k == 1) {
      ASSERT_EQ(result, kRestoreNothing);
      ASSERT_TRUE(std::filesystem::exists(JournalPath() + " (not restored)"));
      // The next damaged byte of operation 1 expects this file again, and a leftover from this
      // round would satisfy that check wrongly.
      std::filesystem::remove(JournalPath() + " (not restored)");
    } else {
      ASSERT_EQ(result, kRestoreReplayed);
    }
  }
}

TEST_F(JournalFlipTest, AJournalOfTheEarlierVersionWithoutChecksumsRestoresAsBefore) {
  std::vector<int> owner;
  std::vector<unsigned char> whole = FourOperations(&owner, false);
  ASSERT_EQ(LoadLittleEndian16(&whole[14]), kJournalVersionUnchecked);
  ASSERT_EQ(RestoreFrom(whole), kRestoreReplayed);
  EXPECT_EQ(Area1(), StateAfter(kOps));
  EXPECT_TRUE(Alerts().empty());
  // Without checksums a flip the format can see still stops the restore at its operation;
  // one it cannot see (inside a globals image) changes at most that byte.
  std::vector<size_t> ends = qs_test::JournalEntryEnds(whole, false);
  // Starts after the session's own start entry, so the owner of each byte tried is at least 1 and
  // owner[at] - 1 below never goes negative.
  for (size_t at = ends[0]; at < whole.size(); at += 7) {
    SCOPED_TRACE(at);
    std::vector<unsigned char> bytes = whole;
    bytes[at] ^= 0x5A;
    int16_t result = RestoreFrom(bytes);
    ASSERT_TRUE(result == kRestoreNothing || result == kRestoreReplayed) << result;
    std::vector<unsigned char> got = Area1(), all = StateAfter(kOps);
    // Two outcomes are allowed: the restore stopped before the damaged operation, or it went
    // through to the end. In the second case area 1 may differ from the full result by one byte,
    // or by none when the flip did not touch an image.
    if (got == StateAfter(owner[at] - 1)) continue;
    size_t differing = 0;
    for (size_t b = 0; b < all.size(); ++b) differing += got[b] != all[b];
    ASSERT_LE(differing, 1u);
  }
}

// Five operations set area 0 to 10, 20, 30, 40 and 50. With keep = 3 the row with index 2 is
// chosen, the first three operations are replayed and area 0 ends at 30.
TEST_F(JournalScanTest, RollingBackKeepsExactlyTheFirstKOperations) {
  for (int keep = 1; keep <= 4; ++keep) {
    SCOPED_TRACE(keep);
    Reopen();
    std::memset(area0, 0, sizeof area0);
    ASSERT_TRUE(session->SessionBegin());
    for (int i = 1; i <= 5; ++i) SetArea0(uint8_t(i * 10));
    std::string journal = JournalPath();
    // The callback captures nothing, so it reaches the fixture through this static pointer, which
    // is set before the rollback is asked for.
    static JournalScanTest* self;
    self = this;
    gSessionShell.doRollback = [] {
      // The shell: the working copy thrown away, the document reopened as last saved.
      std::memset(self->area0, 0, sizeof self->area0);
      // The order matters: the reopened document needs its new session in place before the old
      // one, held in gRollbackSession, completes the rollback into it. Only then does the save
      // remove the old journal.
      self->session = self->MakeSession();
      gSession = self->session;
      gRollbackSession->SessionRollbackComplete(nullptr);
      SessionRestoreSave();
    };
    HeadlessJournalWindows::Instance().QueueRollback(
        {{Step::kSelectRows, 0, {keep - 1}}, {Step::kHit, CRollbackForm::kRollbackItem, {}}});
    // A result of 2 would ask the caller for a plain revert and 1 means cancelled. By the time
    // this returns, the callback has replaced the session, so the checks below look at the new
    // one.
    EXPECT_NE(gSession->Int_SessionRollback(), 2);
    EXPECT_EQ(area0[0], keep * 10);
    EXPECT_FALSE(std::filesystem::exists(journal));  // removed once the rollback was saved
    EXPECT_TRUE(session->Active());
    EXPECT_EQ(gRollbackSession, nullptr);
    const auto* window = LastWindow();
    ASSERT_TRUE(window->rollback);
    EXPECT_EQ(window->texts.size(), 5u);
    EXPECT_EQ(window->texts[0].size(), 3u);
    // The window opens with all rows selected, which would undo nothing, so its button starts
    // disabled.
    EXPECT_FALSE(window->acceptEnabledAtStart);
  }
}

TEST_F(JournalScanTest, ACancelledRollbackLeavesTheJournalGoingAndRevertAllAsksForAPlainRevert) {
  ASSERT_TRUE(session->SessionBegin());
  SetArea0(1);
  SetArea0(2);
  size_t before = JournalBytes().size();
  EXPECT_EQ(session->Int_SessionRollback(), 1);  // no script: cancelled
  // Showing the list meant reading the journal through. Writing another operation proves that the
  // session goes on appending after a cancel.
  SetArea0(3);
  EXPECT_GT(JournalBytes().size(), before);

  HeadlessJournalWindows::Instance().QueueRollback({{Step::kHit, CRollbackForm::kRevertAllItem, {}}});
  platform::HeadlessAlerts::Instance().QueueAnswer(1);  // "Don't Revert"
  EXPECT_EQ(session->Int_SessionRollback(), 1);
  HeadlessJournalWindows::Instance().QueueRollback({{Step::kHit, CRollbackForm::kRevertAllItem, {}}});
  platform::HeadlessAlerts::Instance().QueueAnswer(0);  // "Revert"
  // Even after the user confirms, the session stays active and its journal open: the 2 only tells
  // the caller to revert.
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
  // The dumps are written to the current directory, so it is moved to the test's own folder during
  // the restore. It is put back before the results are checked.
  std::filesystem::current_path(folder.Root());
  int16_t result = Restore();
  std::filesystem::current_path(here);
  EXPECT_EQ(result, kRestoreReplayed);
  std::string text = ReadText(folder.Path("session.text"));
  EXPECT_NE(text.find("Start Session\n\tSession Ref Num:\t"), std::string::npos);
  EXPECT_NE(text.find("Start Transaction Age Balances, id = 1, depth = 0\n"), std::string::npos);
  EXPECT_NE(text.find("Modify Globals\n\tOffset:\t0\n\tSize:\t3080\n\tTrailer OK\n"), std::string::npos);
  std::string xml = ReadText(folder.Path("session_dump.xml"));
  // Ids count inner transactions too. The first operation uses 1 for itself and 2 for its globals,
  // so the second operation gets 3.
  EXPECT_NE(xml.find("<transaction type=\"Process Debtor Receipts\" id=\"3\">"), std::string::npos);
  EXPECT_NE(xml.find("<Modify_Globals></Modify_Globals>"), std::string::npos);
}

// ---- The windows' rules ---------------------------------------------------------------------

class RollbackWindowTest : public JournalFixture {
 protected:
  void ListOf(int n) {
    ASSERT_TRUE(session->SessionBegin());
    for (int i = 1; i <= n; ++i) SetArea0(uint8_t(i));
    // Writing leaves the position at the end of the journal, so it is moved back for the scan to
    // read from the first entry.
    session->SetMark(0, fsFromStart);
    ASSERT_TRUE(session->SessionScan(kScanList, &pb, true));
    ASSERT_EQ(pb.count, n);
  }
  void TearDown() override {
    // Runs before the fixture's own teardown, while the session that filled the scan is still
    // there.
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
  // The last row clicked decides: rows 0 and 3 select 0 to 3. An empty click selects everything
  // again, and so does the last row. With all five selected there is nothing to undo, so the
  // button is off.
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
  // All rows are still selected, so the button is disabled and the hit must not close the window.
  form.ItemHit(CRollbackForm::kRollbackItem);
  EXPECT_FALSE(form.Done());
  form.ClickList({2});
  form.ItemHit(CRollbackForm::kRollbackItem);
  ASSERT_TRUE(form.Done());
  EXPECT_EQ(form.Outcome(), FormOutcome::kAccepted);
  // After writes the length of the kept prefix into the count: rows 0 to 2 are selected, so it
  // drops from 5 to 3.
  form.After();
  EXPECT_EQ(pb.count, 3);
}

TEST_F(RollbackWindowTest, AJournalOfOneOperationCanOnlyBeRevertedOrCancelled) {
  ListOf(1);
  CRollbackForm form;
  form.Before(&pb);
  // Row 0 is the whole list here, and an empty click selects the whole list as well, so neither
  // choice leaves an operation to undo.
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
  // Rows and columns count from 0. A row past the two operations or a column past the three gives
  // an empty string, just as the user column does here.
  EXPECT_EQ(list.GetText(1, 1), "Post Transactions");
  EXPECT_EQ(list.GetText(1, 2), "");
  EXPECT_EQ(list.GetText(2, 1), "");  // past the rows
  EXPECT_EQ(list.GetText(0, 3), "");
}

}  // namespace
