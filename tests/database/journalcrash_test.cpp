// Crash safety of a document with its session journal, over real documents: a helper
// process working through a script of operations is killed at many points, saves included,
// and opening the document again must restore exactly the operations completed before the
// kill, with a sound structure. In-process: journals cut anywhere in their last entries,
// rollbacks keeping k of n operations, replayed records keeping their times and sequence
// numbers, and replays that fail set aside without ending the program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "database/byteorder.h"
#include "database/filesys.h"
#include "database/journal.h"
#include "database/journalwindows.h"
#include "database/session.h"
#include "database/superblock.h"
#include "foundation/core/log.h"
#include "journal_bytes.h"
#include "journal_document.h"
#include "journal_fixture.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "platform/sysinfo.h"
#include "structure_check.h"
#include "support/tempfolder.h"

extern char** environ;

namespace {

using qs_test::JournalDocument;
using Snapshot = JournalDocument::Snapshot;

constexpr int kOperations = 8;
constexpr int kSaveEvery = 3;

class JournalCrashTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    platform::SetPhysicalMemoryForTesting(8ull << 30);
    platform::HeadlessAlerts::Instance().Reset();
    HeadlessJournalWindows::Instance().Reset();
    gForceReindex = false;
  }
  void TearDown() override {
    platform::SetPhysicalMemoryForTesting(0);
    platform::HeadlessAlerts::Instance().Reset();
    HeadlessJournalWindows::Instance().Reset();
    gProgressHooks = ProgressHooks{};
  }

  // The states after 0 to n operations of a run never interrupted.
  static const std::vector<Snapshot>& References() {
    static std::vector<Snapshot> states;
    if (!states.empty()) return states;
    qs_test::TempFolder scratch("reference");
    JournalDocument document(scratch.Root());
    EXPECT_TRUE(document.Create());
    EXPECT_EQ(document.Open(), kRestoreNothing);
    states.push_back(document.Take(false));
    for (int n = 1; n <= kOperations; ++n) {
      document.RunScript(n, 0);
      states.push_back(document.Take(false));
    }
    return states;
  }

  // Runs the helper to the point; true when it ended as the point says it should.
  bool RunHelper(const std::string& folderPath, const std::string& point) {
    std::string operations = std::to_string(kOperations), every = std::to_string(kSaveEvery);
    const char* argv[] = {QS_JOURNALCRASH_HELPER, folderPath.c_str(), operations.c_str(), every.c_str(),
                          point.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_JOURNALCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return false;
    int status = 0;
    waitpid(child, &status, 0);
    if (point == "none") return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  qs_test::TempFolder folder{"crash"};
};

TEST_F(JournalCrashTest, AKillAnywhereReopensToTheLastCompletedOperation) {
  const std::vector<Snapshot>& references = References();
  struct Point {
    std::string name;
    int completed;
  };
  std::vector<Point> points = {{"none", kOperations}};
  for (int n = 1; n <= kOperations; ++n) {
    points.push_back({"op:" + std::to_string(n) + ":first", n - 1});
    points.push_back({"op:" + std::to_string(n) + ":last", n - 1});
    points.push_back({"op:" + std::to_string(n) + ":done", n});
  }
  for (int n = kSaveEvery; n <= kOperations; n += kSaveEvery)
    for (const char* stage : {"prepared", "written", "renamed", "ended", "begun"})
      points.push_back({"save:" + std::to_string(n) + ":" + stage, n});

  for (const Point& point : points) {
    SCOPED_TRACE(point.name);
    qs_test::TempFolder run("run");
    {
      JournalDocument fresh(run.Root());
      ASSERT_TRUE(fresh.Create());
    }
    ASSERT_TRUE(RunHelper(run.Root(), point.name));
    JournalDocument document(run.Root());
    int16_t result = document.Open();
    ASSERT_GE(result, 0);
    EXPECT_NE(result, kRestoreFailed);
    EXPECT_EQ(JournalDocument::Differences(document.Take(false), references[size_t(point.completed)]), "");
    EXPECT_SOUND_STRUCTURE(*document.fs);
    // Opened a second time after the restore's save, nothing is replayed twice.
    document.Close();
    EXPECT_EQ(document.Open(), kRestoreNothing);
    EXPECT_EQ(JournalDocument::Differences(document.Take(false), references[size_t(point.completed)]), "");
  }
}

// Kills at moments the helper does not choose (inside an entry, a flush, a save, or the
// restore of a later open), over a document of two tables: the reopened document holds every
// operation the helper acknowledged, and at most the one it was completing, whole. The
// moments are random; what is checked of each does not depend on them.
TEST_F(JournalCrashTest, AKillAtAnyMomentKeepsEveryAcknowledgedOperationWhole) {
  const std::vector<Snapshot>& references = References();
  constexpr int kKills = 10;
  std::mt19937 random(29);
  // Spawns the helper for the script (or, with 0 operations, only to open and restore the
  // document), kills it after the delay and answers the last operation it acknowledged.
  auto runAndKill = [&](const std::string& root, int operations, int delayMicroseconds) {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string ops = std::to_string(operations), every = std::to_string(kSaveEvery);
    const char* argv[] = {QS_JOURNALCRASH_HELPER, root.c_str(), ops.c_str(), every.c_str(), "ack", nullptr};
    pid_t child = 0;
    int spawned = posix_spawn(&child, QS_JOURNALCRASH_HELPER, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
      close(out[0]);
      return -1;
    }
    usleep(useconds_t(delayMicroseconds));
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    std::string acknowledged;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;) acknowledged.append(buffer, size_t(got));
    close(out[0]);
    int last = 0;
    for (size_t at = 0, end; (end = acknowledged.find('\n', at)) != std::string::npos; at = end + 1)
      last = std::stoi(acknowledged.substr(at, end - at));
    return last;
  };
  // How long an uninterrupted run takes, to spread the kills over it.
  int span = 0;
  {
    qs_test::TempFolder run("timing");
    JournalDocument fresh(run.Root());
    ASSERT_TRUE(fresh.Create());
    auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(RunHelper(run.Root(), "none"));
    span = int(std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count());
  }
  for (int k = 0; k < kKills; ++k) {
    SCOPED_TRACE(k);
    qs_test::TempFolder run("kill");
    {
      JournalDocument fresh(run.Root());
      ASSERT_TRUE(fresh.Create());
    }
    int acknowledged = runAndKill(run.Root(), kOperations, int(random() % uint32_t(span + 1)));
    ASSERT_GE(acknowledged, 0);
    // Every other time the restore of the next open is killed too, part way.
    if (k % 2 == 1) {
      ASSERT_GE(runAndKill(run.Root(), 0, int(random() % uint32_t(span / 4 + 1))), 0);
    }
    JournalDocument document(run.Root());
    int16_t result = document.Open();
    ASSERT_GE(result, 0);
    EXPECT_NE(result, kRestoreFailed);
    Snapshot state = document.Take(false);
    bool whole = JournalDocument::Differences(state, references[size_t(acknowledged)]).empty() ||
                 (acknowledged < kOperations &&
                  JournalDocument::Differences(state, references[size_t(acknowledged) + 1]).empty());
    EXPECT_TRUE(whole) << "acknowledged " << acknowledged << ":"
                       << JournalDocument::Differences(state, references[size_t(acknowledged)]);
    EXPECT_SOUND_STRUCTURE(*document.fs);
  }
}

// A kill after the save's rename, before the session's end: the saved document holds every
// operation of the journal left behind under the previous reference number.
TEST_F(JournalCrashTest, AJournalLeftByAKillAfterTheSavesRenameIsRemovedAtTheNextOpen) {
  const std::vector<Snapshot>& references = References();
  {
    JournalDocument fresh(folder.Root());
    ASSERT_TRUE(fresh.Create());
  }
  ASSERT_TRUE(RunHelper(folder.Root(), "save:" + std::to_string(kSaveEvery) + ":renamed"));
  auto journals = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.Root()))
      if (entry.path().extension() == ".sess") names.push_back(entry.path().filename().string());
    return names;
  };
  std::vector<std::string> left = journals();
  ASSERT_EQ(left.size(), 1u);

  ClearLastError();
  JournalDocument document(folder.Root());
  EXPECT_EQ(document.Open(true), kRestoreNothing);
  EXPECT_TRUE(HeadlessJournalWindows::Instance().ShownWindows().empty());
  EXPECT_TRUE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_EQ(GetLastErrorFromLog(), "session file " + left[0] + " already applied by the last save; removed");
  std::vector<std::string> now = journals();
  ASSERT_EQ(now.size(), 1u);  // the new session's own
  EXPECT_NE(now[0], left[0]);
  EXPECT_EQ(JournalDocument::Differences(document.Take(false), references[kSaveEvery]), "");
}

class JournalReplayTest : public JournalCrashTest {
 protected:
  // Operations 1 to n on a new document, then then (when given), then a crash: the journal
  // is left, the working copy lost. The state before the crash, times included, is kept.
  void CrashAfter(int n, bool withGlobals = true, void (*then)(JournalDocument&) = nullptr) {
    JournalDocument document(root);
    ASSERT_TRUE(document.Create());
    ASSERT_EQ(document.Open(), kRestoreNothing);
    for (int i = 1; i <= n; ++i) document.Operation(i, withGlobals);
    if (then != nullptr) then(document);
    before = document.Take(true);
    journal = root + "/" + CSession::JournalName();
    ASSERT_TRUE(std::filesystem::exists(journal));
    document.LeaveAsCrashed();
  }
  std::vector<unsigned char> Bytes() const {
    std::string text = qs_test::JournalFixture::ReadText(journal);
    return {text.begin(), text.end()};
  }
  void Write(const std::vector<unsigned char>& bytes) const {
    std::ofstream(journal, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  }
  Snapshot before;
  std::string journal;
  std::string root = folder.Root();
};

// Inside an operation, a change of every key of a record and a delete whose stores fail are
// undone whole: the document, its indexes and the journal agree, and replaying the journal
// after a crash gives exactly the document as it was.
TEST_F(JournalReplayTest, StoresThatFailLeaveNothingInTheJournalForTheReplay) {
  CrashAfter(4, true, [](JournalDocument& document) {
    StSessionTransaction operation(25);
    CLFile* table = document.fs->File(kAccountFile);
    tPRec changed = document.addresses[kAccountFile][4], deleted = document.addresses[kAccountFile][3];
    std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
    table->Seek(0);
    table->Seek(changed);
    ASSERT_EQ(table->Read(fields.data()), noErr);
    for (int16_t f = 4; f < gSchema8.tables[kAccountFile].fieldCount; ++f) {
      const tFieldSchema& field = gSchema8.tables[kAccountFile].fields[f];
      if (!(field.flags & kFieldIndexed)) continue;
      unsigned char* at = fields.data() + field.offset - kRecordHeaderSize;
      if (field.type == kString) at[0] = 2, at[1] = 'Z', at[2] = '@';
      if (field.type == kLong) at[0] ^= 0x55;
    }
    gRecordStoreFault = [](int16_t, tPRec) -> OSErr { return dskFulErr; };
    EXPECT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), dskFulErr);
    table->Seek(deleted);
    EXPECT_EQ(table->Deallocate(), dskFulErr);
    gRecordStoreFault = nullptr;
    EXPECT_SOUND_STRUCTURE(*document.fs);
  });
  JournalDocument document(folder.Root());
  EXPECT_EQ(document.Open(true), kRestoreReplayed);
  EXPECT_EQ(JournalDocument::Differences(document.Take(true), before), "");
  EXPECT_EQ(JournalDocument::Differences(document.Take(false), References()[4]), "");
  EXPECT_SOUND_STRUCTURE(*document.fs);
}

TEST_F(JournalReplayTest, ReplayedRecordsKeepTheirTimesSequenceNumbersAndAddresses) {
  CrashAfter(5);
  JournalDocument document(folder.Root());
  EXPECT_EQ(document.Open(true), kRestoreReplayed);
  EXPECT_EQ(JournalDocument::Differences(document.Take(true), before), "");
  EXPECT_SOUND_STRUCTURE(*document.fs);
}

// A run of changes inside an operation: every record rewritten in place three times, its
// text growing, shrinking or keeping its length, reads back as written with its block sound;
// each change is one bare modify entry of the operation, stamped with the run's time; and the
// replay of that journal gives the document as it was. (Journals whose record entries each
// sit in a transaction of their own are replayed by the tests above.)
TEST_F(JournalReplayTest, AChangeRunRewritesInPlaceJournalsOneEntryARecordAndReplaysWhole) {
  CrashAfter(6, false, [](JournalDocument& document) {
    StSessionTransaction operation(23);
    StChangeRun run;
    for (int16_t t : qs_test::kScriptTables) {
      CLFile* table = document.fs->File(t);
      const tFileSchema& schema = gSchema8.tables[t];
      int16_t text = -1;
      for (int16_t f = 4; f < schema.fieldCount && text < 0; ++f)
        if (schema.fields[f].type == kString && !(schema.fields[f].flags & kFieldIndexed) &&
            schema.fields[f].length >= 64 && schema.fields[f].name[1] != '#')
          text = f;
      ASSERT_GE(text, 0);
      const size_t at = size_t(schema.fields[text].offset) - kRecordHeaderSize;
      std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
      for (uint32_t round = 0; round < 3; ++round) {
        std::map<tPRec, std::vector<unsigned char>> written;
        for (const auto& [n, address] : document.addresses[t]) {
          ASSERT_EQ(table->Seek(address), noErr);
          ASSERT_EQ(table->Read(fields.data()), noErr);
          const uint8_t length = uint8_t((uint32_t(n) * 7 + round * 13) % 60);  // 0 to 59
          std::memset(&fields[at], 0, std::min<size_t>(schema.fields[text].length, 256));
          fields[at] = length;
          std::memset(&fields[at + 1], 'a' + int(round), length);
          ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
          written[address] = fields;
        }
        for (const auto& [address, expected] : written) {
          ASSERT_EQ(table->Seek(0), noErr);
          ASSERT_EQ(table->Seek(address), noErr);
          ASSERT_EQ(table->Read(fields.data()), noErr);
          EXPECT_EQ(fields, expected) << "table " << t << " round " << round;
        }
      }
    }
    EXPECT_SOUND_STRUCTURE(*document.fs);
  });
  // The last operation: its start, one modify entry a change, its end.
  std::vector<unsigned char> bytes = Bytes();
  std::vector<tJournalEntry> last;
  size_t from = 0;
  for (size_t end : qs_test::JournalEntryEnds(bytes)) {
    tJournalEntry e;
    LoadJournalCommon(&bytes[from], &e);
    LoadJournalHeaderRest(&bytes[from], &e);
    if (e.kind == kEntryStartTransaction && e.transKind == 23) last.clear();
    last.push_back(e);
    from = end;
  }
  ASSERT_GE(last.size(), 3u);
  size_t changes = 0;
  for (size_t i = 1; i + 1 < last.size(); ++i) {
    EXPECT_EQ(last[i].kind, kEntryModifyRecord) << i;
    EXPECT_EQ(last[i].time, last[1].time) << i;
    ++changes;
  }
  EXPECT_EQ(last.back().kind, kEntryEndTransaction);
  EXPECT_EQ(changes, 3u * 2 * 4);  // three rounds over the four records left in each table

  JournalDocument document(folder.Root());
  EXPECT_EQ(document.Open(true), kRestoreReplayed);
  EXPECT_EQ(JournalDocument::Differences(document.Take(true), before), "");
  EXPECT_SOUND_STRUCTURE(*document.fs);
}

TEST_F(JournalReplayTest, AJournalCutAnywhereInItsLastEntriesReplaysTheWholeOperationsBeforeTheCut) {
  const std::vector<Snapshot>& references = References();
  CrashAfter(4, false);
  std::vector<unsigned char> whole = Bytes();
  // Where each operation of the journal ends: after the end entry that closes its depth.
  std::vector<size_t> operationEnds;
  size_t at = 0;
  int depth = 0;
  while (at < whole.size()) {
    tJournalEntry e;
    LoadJournalCommon(&whole[at], &e);
    LoadJournalHeaderRest(&whole[at], &e);
    at += JournalEntrySize(e, true);
    if (e.kind == kEntryStartTransaction) ++depth;
    if (e.kind == kEntryEndTransaction && --depth == 0) operationEnds.push_back(at);
  }
  ASSERT_EQ(operationEnds.size(), 4u);
  auto completeAt = [&](size_t cut) {
    size_t complete = 0;
    while (complete < operationEnds.size() && operationEnds[complete] <= cut) ++complete;
    return complete;
  };
  // Every byte of the last operation through the list scan, over the document opened
  // as last saved (its journal under another name)...
  {
    std::string cutPath = root + "/cut.sess";
    JournalDocument document(root);
    std::filesystem::rename(journal, root + "/whole.sess");
    ASSERT_EQ(document.Open(), kRestoreNothing);
    auto* scanner = new CSession;
    scanner->ISession(document.fs);
    scanner->RegisterGlobalArea(qs_test::kAreaSize, document.area);
    CFileSpec spec;
    spec.Specify(cutPath.c_str());
    scanner->Specify(&spec);
    for (size_t cut = operationEnds[2] - 40; cut <= whole.size(); ++cut) {
      std::ofstream(cutPath, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(whole.data()), std::streamsize(cut));
      ASSERT_EQ(scanner->Open(fsRdPerm), noErr);
      tSessionScanPB pb;
      ASSERT_TRUE(scanner->SessionScan(kScanList, &pb, true));
      ASSERT_EQ(size_t(pb.count), completeAt(cut)) << cut;
      EXPECT_FALSE(scanner->ScanFoundDamage()) << cut;
      DisposeSessionScanPB(&pb);
      scanner->Close();
    }
    scanner->Dispose();
    document.Close();
    std::filesystem::rename(root + "/whole.sess", journal);
  }
  // ... and replayed in full at cuts inside the entries around the operations' ends.
  for (size_t end : {operationEnds[1], operationEnds[2], operationEnds[3]}) {
    for (size_t cut : {end - 30, end - 3, end - 1, end, end + 1, end + 11, end + 23}) {
      if (cut > whole.size()) continue;
      SCOPED_TRACE(cut);
      Write({whole.begin(), whole.begin() + std::ptrdiff_t(cut)});
      size_t complete = completeAt(cut);
      JournalDocument document(root);
      ASSERT_EQ(document.Open(), kRestoreReplayed);
      Snapshot state = document.Take(false);
      // The reference script also changes the globals; these operations did not.
      state.erase({-1, 0});
      Snapshot expected = references[complete];
      expected.erase({-1, 0});
      ASSERT_EQ(JournalDocument::Differences(state, expected), "");
      EXPECT_SOUND_STRUCTURE(*document.fs);
      document.Close();
      // The restore saved the document: put it back as it was before the session.
      JournalDocument pristine(root);
      ASSERT_TRUE(pristine.Create());
    }
  }
}

TEST_F(JournalReplayTest, ARollbackKeepingKOperationsEqualsTheStateAfterK) {
  const std::vector<Snapshot>& references = References();
  for (int keep : {1, 3, 5}) {
    SCOPED_TRACE(keep);
    JournalDocument document(folder.Root());
    ASSERT_TRUE(document.Create());
    ASSERT_EQ(document.Open(), kRestoreNothing);
    document.RunScript(6, 0);
    std::string rolledBack = folder.Path(CSession::JournalName());
    HeadlessJournalWindows::Instance().QueueRollback(
        {{HeadlessJournalWindows::Step::kSelectRows, 0, {keep - 1}},
         {HeadlessJournalWindows::Step::kHit, CRollbackForm::kRollbackItem, {}}});
    EXPECT_NE(gSession->Int_SessionRollback(), 2);
    EXPECT_EQ(JournalDocument::Differences(document.Take(false), references[size_t(keep)]), "");
    EXPECT_SOUND_STRUCTURE(*document.fs);
    EXPECT_FALSE(std::filesystem::exists(rolledBack));
    // What was kept is saved: reopened, the document is as rolled back.
    document.Close();
    EXPECT_EQ(document.Open(), kRestoreNothing);
    EXPECT_EQ(JournalDocument::Differences(document.Take(false), references[size_t(keep)]), "");
  }
}

TEST_F(JournalReplayTest, ASequenceNumberMismatchSetsTheJournalAsideAndOpensAsLastSaved) {
  CrashAfter(3);
  std::vector<unsigned char> bytes = Bytes();
  // The first add entry claims another sequence number, in its header and its image alike.
  size_t at = 0;
  while (at < bytes.size()) {
    tJournalEntry e;
    LoadJournalCommon(&bytes[at], &e);
    LoadJournalHeaderRest(&bytes[at], &e);
    if (e.kind == kEntryAddRecord) {
      StoreLittleEndian32(&bytes[at + 16], e.sequence + 50);
      StoreLittleEndian32(&bytes[at + 22 + 8], e.sequence + 50);
      break;
    }
    at += JournalEntrySize(e, true);
  }
  qs_test::ResealJournal(bytes);
  Write(bytes);
  JournalDocument document(folder.Root());
  EXPECT_EQ(document.Open(true), kRestoreFailed);
  EXPECT_EQ(JournalDocument::Differences(document.Take(false), References()[0]), "");
  EXPECT_SOUND_STRUCTURE(*document.fs);
  EXPECT_TRUE(std::filesystem::exists(journal + " (not restored)"));
  bool told = false;
  for (const auto& alert : platform::HeadlessAlerts::Instance().Shown())
    told = told || alert.informativeText.find("failed at operation") != std::string::npos;
  EXPECT_TRUE(told);
}

TEST_F(JournalReplayTest, RecordEntriesTheDocumentCannotTakeAreDamageNotAReplay) {
  struct Case {
    const char* name;
    void (*spoil)(std::vector<unsigned char>& bytes, size_t entry, const tJournalEntry& e);
  };
  const Case cases[] = {
      {"a table past the schema", [](auto& b, size_t at, const auto&) { StoreLittleEndian16(&b[at + 10], 31); }},
      {"a fixed-slot image", [](auto& b, size_t at, const auto&) { StoreLittleEndian16(&b[at + 22], 0); }},
      {"an image longer than its entry",
       [](auto& b, size_t at, const auto& e) { StoreLittleEndian16(&b[at + 22 + 2], uint16_t(e.words * 2 + 4)); }},
  };
  const std::vector<Snapshot>& references = References();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qs_test::TempFolder run("damage");
    root = run.Root();
    CrashAfter(3);
    std::vector<unsigned char> bytes = Bytes();
    // Spoil the second operation's first add entry.
    size_t at = 0;
    int adds = 0;
    while (at < bytes.size()) {
      tJournalEntry e;
      LoadJournalCommon(&bytes[at], &e);
      LoadJournalHeaderRest(&bytes[at], &e);
      if (e.kind == kEntryAddRecord && ++adds == 3) {
        c.spoil(bytes, at, e);
        break;
      }
      at += JournalEntrySize(e, true);
    }
    qs_test::ResealJournal(bytes);
    Write(bytes);
    JournalDocument document(root);
    EXPECT_EQ(document.Open(), kRestoreReplayed);
    EXPECT_EQ(JournalDocument::Differences(document.Take(false), references[1]), "");
    EXPECT_SOUND_STRUCTURE(*document.fs);
  }
}

}  // namespace

namespace {

TEST_F(JournalReplayTest, NoDamagedByteOfARecordJournalCrashesTheRestore) {
  CrashAfter(3);
  std::vector<unsigned char> whole = Bytes();
  std::mt19937 random(11);
  for (size_t at = 20; at < whole.size(); at += 1 + random() % 251) {
    SCOPED_TRACE(at);
    std::vector<unsigned char> bytes = whole;
    bytes[at] ^= uint8_t(1 + random() % 255);
    Write(bytes);
    {
      JournalDocument document(root);
      int16_t result = document.Open();
      ASSERT_GE(result, 0);
      EXPECT_SOUND_STRUCTURE(*document.fs);
    }
    for (const auto& entry : std::filesystem::directory_iterator(root))
      if (entry.path().filename().string().find("(not restored") != std::string::npos)
        std::filesystem::remove(entry.path());
    JournalDocument pristine(root);
    ASSERT_TRUE(pristine.Create());
  }
}

TEST_F(JournalReplayTest, ARecordOfATableWithNoRecordsIsAFailedReplayNotAFatalOne) {
  CrashAfter(2);
  std::vector<unsigned char> bytes = Bytes();
  // The first modify entry names a table that holds no records at all.
  size_t at = 0;
  while (at < bytes.size()) {
    tJournalEntry e;
    LoadJournalCommon(&bytes[at], &e);
    LoadJournalHeaderRest(&bytes[at], &e);
    if (e.kind == kEntryModifyRecord) {
      bytes[at + 10] = uint8_t(kProductFile);
      break;
    }
    at += JournalEntrySize(e, true);
  }
  qs_test::ResealJournal(bytes);
  Write(bytes);
  JournalDocument document(root);
  int16_t result = document.Open();
  EXPECT_TRUE(result == kRestoreFailed || result == kRestoreReplayed);
  EXPECT_SOUND_STRUCTURE(*document.fs);
}

TEST_F(JournalReplayTest, AReadOnlyDocumentGetsNoJournalAndRestoresNone) {
  CrashAfter(2);
  auto* fs = new CFileSys;
  fs->IFileSys(&gSchema8, true, kMinCacheBytes);
  CFileSpec spec;
  spec.Specify((root + "/Books.qsd").c_str());
  fs->Specify(&spec);
  fs->SetReadOnly(true);
  fs->Open(true);
  ASSERT_EQ(fs->Error(), noErr);
  JournalDocument hooks(root);  // the shell's hooks, the document left closed
  auto* session = new CSession;
  session->ISession(fs);
  gSession = session;
  EXPECT_EQ(session->SessionRestore(), kRestoreNothing);
  EXPECT_EQ(session->DoServerAutoRestore(), kRestoreNothing);
  EXPECT_TRUE(std::filesystem::exists(journal));
  std::filesystem::remove(journal);
  EXPECT_FALSE(session->SessionBegin());
  EXPECT_FALSE(std::filesystem::exists(journal));
  EXPECT_EQ(CSession::SessionBeginTransaction(25), 1);
  CSession::SessionEndTransaction(1);
  session->Dispose();
  gSession = nullptr;
  fs->Close(false);
  fs->Dispose();
}

}  // namespace
