// The document's blob list journalled with the operations that change it: a helper storing a
// large blob is killed at each write to its journal and after the operation, and the restored
// document holds the operation's blobs and globals whole or none of them; a rollback gives back
// the blobs as they were after the operations kept; damaged blob entries end the replay at the
// last whole operation; journals of the versions before blob entries still restore.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "database/byteorder.h"
#include "database/journal.h"
#include "database/journalwindows.h"
#include "database/session.h"
#include "blob_journal_script.h"
#include "journal_bytes.h"
#include "journal_document.h"
#include "journal_fixture.h"
#include "platform/alert.h"
#include "structure_check.h"
#include "support/tempfolder.h"

extern char** environ;

namespace blobjournal_test {

using qs_test::JournalDocument;

// Which side of the blob operation the document is on: "before", "after", or what else.
std::string BlobSide(JournalDocument& document, uint32_t newLength = qs_test::kNewBlobLength) {
  CXDataFile* file = document.fs->BlockFile();
  const std::vector<unsigned char> blob = qs_test::HeldScriptBlob(file, qs_test::kScriptBlobType);
  const bool gone = qs_test::HeldScriptBlob(file, qs_test::kScriptGoneType).empty();
  const unsigned char mark = document.area[0];
  if (blob == qs_test::ScriptBlobBytes(qs_test::kOldBlobLength, 1) && !gone && mark == qs_test::kOldAreaMark)
    return "before";
  if (blob == qs_test::ScriptBlobBytes(newLength, 3) && gone && mark == qs_test::kNewAreaMark) return "after";
  return "mixed (blob " + std::to_string(blob.size()) + " bytes, deleted " + std::to_string(gone) + ", mark " +
         std::to_string(mark) + ")";
}

class BlobJournalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    platform::HeadlessAlerts::Instance().Reset();
    HeadlessJournalWindows::Instance().Reset();
  }
  void TearDown() override {
    platform::HeadlessAlerts::Instance().Reset();
    HeadlessJournalWindows::Instance().Reset();
  }

  // A new document as last saved with the script's starting blobs.
  void MakeStart() {
    JournalDocument document(folder.Root());
    ASSERT_TRUE(document.Create());
    ASSERT_EQ(document.Open(), kRestoreNothing);
    ASSERT_TRUE(qs_test::SaveBlobScriptStart(document));
  }

  // The start, one operation of records, then the blob operation (then, when given), and a
  // crash: the journal left, the working copy lost.
  void CrashAfterBlobOperation(uint32_t length, const std::function<void(JournalDocument&)>& then = {}) {
    MakeStart();
    JournalDocument document(folder.Root());
    ASSERT_EQ(document.Open(), kRestoreNothing);
    document.Operation(1, false);
    qs_test::RunBlobOperation(document, length);
    if (then) then(document);
    journal = folder.Path(CSession::JournalName());
    document.LeaveAsCrashed();
  }

  std::vector<unsigned char> Bytes() const {
    std::string text = qs_test::JournalFixture::ReadText(journal);
    return {text.begin(), text.end()};
  }
  void Write(const std::vector<unsigned char>& bytes) const {
    std::filesystem::resize_file(journal, 0);
    std::ofstream(journal, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                   std::streamsize(bytes.size()));
  }

  // The start of each put-blob entry of the journal.
  static std::vector<size_t> PutBlobEntries(const std::vector<unsigned char>& bytes) {
    std::vector<size_t> starts;
    size_t from = 0;
    for (size_t end : qs_test::JournalEntryEnds(bytes)) {
      if (end > bytes.size()) break;
      if (bytes[from + 4] == kEntryPutBlob) starts.push_back(from);
      from = end;
    }
    return starts;
  }

  // The helper's exit status, or -1 when it was killed.
  int RunHelper(const std::string& point) {
    const std::string root = folder.Root();
    const char* argv[] = {QS_BLOBJOURNALCRASH_HELPER, root.c_str(), point.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, QS_BLOBJOURNALCRASH_HELPER, nullptr, nullptr, const_cast<char**>(argv), environ) != 0)
      return -2;
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
  }

  qs_test::TempFolder folder{"blobjournal"};
  std::string journal;
};

TEST_F(BlobJournalTest, AKillAtEachJournalWriteRestoresTheBlobOperationWholeOrNotAtAll) {
  int killed = 0, after = 0;
  for (int write = 1; write <= 200; ++write) {
    const std::string point = "write:" + std::to_string(write);
    SCOPED_TRACE(point);
    MakeStart();
    const int status = RunHelper(point);
    ASSERT_TRUE(status == -1 || status == 0) << status;
    JournalDocument document(folder.Root());
    ASSERT_GE(document.Open(), 0);
    const std::string side = BlobSide(document);
    EXPECT_TRUE(side == "before" || side == "after") << side;
    if (side == "after") ++after;
    EXPECT_SOUND_STRUCTURE(*document.fs);
    if (status == 0) {
      // Every write made: the operation completed, and is restored whole.
      EXPECT_EQ(side, "after");
      break;
    }
    ++killed;
  }
  // The 800 KB blob reaches the journal over many writes, each of them a point of the test.
  EXPECT_GE(killed, 10);
  EXPECT_EQ(after, 1) << "only the run that completed the operation";
  MakeStart();
  ASSERT_EQ(RunHelper("done"), -1);
  JournalDocument document(folder.Root());
  ASSERT_EQ(document.Open(), kRestoreReplayed);
  EXPECT_EQ(BlobSide(document), "after");
  // The restore saved the document: reopened, it holds the new blob without a journal.
  document.Close();
  ASSERT_EQ(document.Open(), kRestoreNothing);
  EXPECT_EQ(BlobSide(document), "after");
}

TEST_F(BlobJournalTest, ALargeBlobIsSplitOverEntriesOfTheBoundAndReplaysWhole) {
  CrashAfterBlobOperation(qs_test::kNewBlobLength);
  const std::vector<unsigned char> bytes = Bytes();
  const std::vector<size_t> puts = PutBlobEntries(bytes);
  ASSERT_EQ(puts.size(), (qs_test::kNewBlobLength + kJournalMaxData - 1) / kJournalMaxData);
  uint32_t offset = 0;
  for (size_t at : puts) {
    tJournalEntry e;
    LoadJournalCommon(&bytes[at], &e);
    LoadJournalHeaderRest(&bytes[at], &e);
    EXPECT_EQ(e.blobType, qs_test::kScriptBlobType);
    EXPECT_EQ(e.blobLength, qs_test::kNewBlobLength);
    EXPECT_EQ(e.blobOffset, offset);
    offset += JournalBlobChunk(e);
  }
  EXPECT_EQ(offset, qs_test::kNewBlobLength);
  // Restored with the diagnostic dump asked for, which names the blob entries.
  JournalDocument document(folder.Root());
  gSessionShell.optionKeyDown = [] { return true; };
  const std::string here = std::filesystem::current_path().string();
  std::filesystem::current_path(folder.Root());
  const int16_t restored = document.Open(true);
  std::filesystem::current_path(here);
  ASSERT_EQ(restored, kRestoreReplayed);
  EXPECT_EQ(BlobSide(document), "after");
  EXPECT_SOUND_STRUCTURE(*document.fs);
  const std::string text = qs_test::JournalFixture::ReadText(folder.Path("session.text"));
  EXPECT_NE(text.find("Delete Blob\n\tType:\tLOGP\n\tID:\t128\n\tTrailer OK\n"), std::string::npos);
  EXPECT_NE(text.find("Put Blob\n\tType:\tLOGR\n\tID:\t128\n\tLength:\t800001\n\tOffset:\t786432\n"
                      "\tSize:\t13569\n\tTrailer OK\n"),
            std::string::npos);
  const std::string xml = qs_test::JournalFixture::ReadText(folder.Path("session_dump.xml"));
  EXPECT_NE(xml.find("<Put_Blob type=\"LOGR\" id=\"128\" length=\"800001\" offset=\"16384\"></Put_Blob>"),
            std::string::npos);
  EXPECT_NE(xml.find("<Delete_Blob type=\"LOGP\" id=\"128\"></Delete_Blob>"), std::string::npos);
}

TEST_F(BlobJournalTest, AnEmptyBlobReplaysAsStoredNotAsDeleted) {
  CrashAfterBlobOperation(0);
  JournalDocument document(folder.Root());
  ASSERT_EQ(document.Open(), kRestoreReplayed);
  Handle held = document.fs->BlockFile()->GetObject(qs_test::kScriptBlobType, qs_test::kScriptBlobId);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(GetHandleSize(held), 0);
  EXPECT_EQ(document.area[0], qs_test::kNewAreaMark);
}

// Each damage ends the replay after the operation of records, before the blob operation.
TEST_F(BlobJournalTest, ADamagedBlobEntryEndsTheReplayAtTheLastWholeOperation) {
  constexpr uint32_t kLength = 40001;  // three entries
  // Changes a put entry's header and seals it again over the bytes it really has, so that
  // only the check of its fields can find it.
  auto reseal = [](std::vector<unsigned char>& bytes, size_t at, const std::function<void(tJournalEntry&)>& change) {
    tJournalEntry e;
    LoadJournalCommon(&bytes[at], &e);
    LoadJournalHeaderRest(&bytes[at], &e);
    const uint32_t header = JournalHeaderSize(e.kind), data = e.words * 2u;
    change(e);
    StoreJournalHeader(e, &bytes[at]);
    unsigned char* trailer = &bytes[at + header + data];
    StoreJournalChecksum(JournalEntryChecksum(&bytes[at], header, &bytes[at + header], data, trailer),
                         trailer + kJournalTrailerSize);
  };
  struct Damage {
    const char* name;
    std::function<void(std::vector<unsigned char>&, const std::vector<size_t>&)> apply;
  };
  const Damage damages[] = {
      {"the journal cut inside a blob entry's data",
       [](std::vector<unsigned char>& b, const std::vector<size_t>& puts) { b.resize(puts[1] + 26 + 5000); }},
      {"a data length beyond the entry",
       [&](std::vector<unsigned char>& b, const std::vector<size_t>& puts) {
         reseal(b, puts[1], [](tJournalEntry& e) { e.words = uint16_t(e.words + 100); });
       }},
      {"a data length cut short",
       [&](std::vector<unsigned char>& b, const std::vector<size_t>& puts) {
         reseal(b, puts[0], [](tJournalEntry& e) { e.words = 100; });
       }},
      {"a blob length below the entry's offset",
       [&](std::vector<unsigned char>& b, const std::vector<size_t>& puts) {
         reseal(b, puts[2], [](tJournalEntry& e) { e.blobLength = 100; });
       }},
      {"an entry out of order",
       [&](std::vector<unsigned char>& b, const std::vector<size_t>& puts) {
         reseal(b, puts[1], [](tJournalEntry& e) { e.blobOffset = 0; });
       }},
      {"a blob's last entry missing",
       [](std::vector<unsigned char>& b, const std::vector<size_t>& puts) {
         tJournalEntry e;
         LoadJournalCommon(&b[puts[2]], &e);
         LoadJournalHeaderRest(&b[puts[2]], &e);
         const auto from = b.begin() + std::ptrdiff_t(puts[2]);
         b.erase(from, from + std::ptrdiff_t(JournalEntrySize(e, true)));
       }},
      {"a length past any blob",
       [&](std::vector<unsigned char>& b, const std::vector<size_t>& puts) {
         reseal(b, puts[0], [](tJournalEntry& e) { e.blobLength = 0xFFFFFFFF; });
       }},
      {"a byte of blob data changed",
       [](std::vector<unsigned char>& b, const std::vector<size_t>& puts) { b[puts[2] + 26 + 7] ^= 0x40; }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    CrashAfterBlobOperation(kLength);
    std::vector<unsigned char> bytes = Bytes();
    const std::vector<size_t> puts = PutBlobEntries(bytes);
    ASSERT_EQ(puts.size(), 3u);
    damage.apply(bytes, puts);
    Write(bytes);
    JournalDocument document(folder.Root());
    ASSERT_EQ(document.Open(), kRestoreReplayed);
    EXPECT_EQ(BlobSide(document, kLength), "before");
    EXPECT_SOUND_STRUCTURE(*document.fs);
    // The operation of records before it was replayed.
    CLFile* accounts = document.fs->File(qs_test::kScriptTables[0]);
    tPRec first = 0;
    EXPECT_EQ(accounts->Key(0)->First(&first), noErr);
    EXPECT_NE(first, 0u);
  }
}

TEST_F(BlobJournalTest, ARollbackPastTheBlobOperationGivesBackTheBlobsItReplaced) {
  constexpr uint32_t kLength = 40001;
  struct Keep {
    int operations;
    const char* side;
  };
  for (const Keep& keep : {Keep{1, "before"}, Keep{2, "after"}, Keep{3, "deleted"}}) {
    SCOPED_TRACE(keep.operations);
    MakeStart();
    JournalDocument document(folder.Root());
    ASSERT_EQ(document.Open(), kRestoreNothing);
    document.Operation(1, false);
    qs_test::RunBlobOperation(document, kLength);
    {
      StSessionTransaction operation(kTransChangePreferences);
      document.fs->BlockFile()->DeleteObject(qs_test::kScriptBlobType, qs_test::kScriptBlobId);
    }
    document.Operation(2, false);  // so that every choice rolls something back
    EXPECT_TRUE(qs_test::HeldScriptBlob(document.fs->BlockFile(), qs_test::kScriptBlobType).empty());
    HeadlessJournalWindows::Instance().QueueRollback(
        {{HeadlessJournalWindows::Step::kSelectRows, 0, {keep.operations - 1}},
         {HeadlessJournalWindows::Step::kHit, CRollbackForm::kRollbackItem, {}}});
    EXPECT_NE(gSession->Int_SessionRollback(), 2);
    const bool deleted = qs_test::HeldScriptBlob(document.fs->BlockFile(), qs_test::kScriptBlobType).empty();
    EXPECT_EQ(deleted ? std::string("deleted") : BlobSide(document, kLength), keep.side);
    EXPECT_SOUND_STRUCTURE(*document.fs);
    // What was kept is saved.
    document.Close();
    ASSERT_EQ(document.Open(), kRestoreNothing);
    const bool stillDeleted = qs_test::HeldScriptBlob(document.fs->BlockFile(), qs_test::kScriptBlobType).empty();
    EXPECT_EQ(stillDeleted ? std::string("deleted") : BlobSide(document, kLength), keep.side);
  }
}

// A journal of version 29 holds no blob entries: one without them restores as before, one
// with them ends its replay at the first as at damage.
TEST_F(BlobJournalTest, AVersion29JournalRestoresAndHoldsNoBlobEntries) {
  for (bool withBlobs : {false, true}) {
    SCOPED_TRACE(withBlobs);
    CrashAfterBlobOperation(3000);
    if (!withBlobs) {
      // The blob operation's entries taken out, its records kept.
      std::vector<unsigned char> bytes = Bytes(), kept;
      size_t from = 0;
      for (size_t end : qs_test::JournalEntryEnds(bytes)) {
        if (end > bytes.size()) break;
        if (!JournalKindIsBlob(bytes[from + 4]))
          kept.insert(kept.end(), bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(end));
        from = end;
      }
      Write(kept);
    }
    std::vector<unsigned char> bytes = Bytes();
    ASSERT_EQ(LoadLittleEndian16(&bytes[14]), kJournalVersion);
    StoreLittleEndian16(&bytes[14], 29);
    qs_test::ResealJournal(bytes);
    Write(bytes);
    JournalDocument document(folder.Root());
    ASSERT_EQ(document.Open(), kRestoreReplayed);
    CXDataFile* file = document.fs->BlockFile();
    EXPECT_EQ(qs_test::HeldScriptBlob(file, qs_test::kScriptBlobType), qs_test::ScriptBlobBytes(qs_test::kOldBlobLength, 1));
    EXPECT_FALSE(qs_test::HeldScriptBlob(file, qs_test::kScriptGoneType).empty());
    // Without its blobs the operation's globals replay; with them none of it does.
    EXPECT_EQ(document.area[0], withBlobs ? qs_test::kOldAreaMark : qs_test::kNewAreaMark);
    EXPECT_SOUND_STRUCTURE(*document.fs);
  }
}

}  // namespace blobjournal_test
