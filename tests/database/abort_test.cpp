// Aborting a database transaction over a real document: every record added, changed or
// deleted and every globals area written since it began is put back, with the indexes and
// the structure sound, and its journal entries are dropped, so that the journal restores
// exactly what was kept. Nested aborts undo only their own; the recovery option off keeps
// the before-images all the same; an injected failure at any write of an operation aborts
// it cleanly.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "database/filesys.h"
#include "database/session.h"
#include "database/tablefile.h"
#include "database/undolog.h"
#include "foundation/core/log.h"
#include "journal_document.h"
#include "platform/alert.h"
#include "structure_check.h"
#include "support/tempfolder.h"

namespace abort_test {
namespace {

using qs_test::JournalDocument;
using Snapshot = JournalDocument::Snapshot;

class AbortTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(folder.Made());
    platform::HeadlessAlerts::Instance().Reset();
    document = std::make_unique<JournalDocument>(folder.Root());
    ASSERT_TRUE(document->Create());
    ASSERT_EQ(document->Open(), kRestoreNothing);
    document->RunScript(5, 0);  // records to change and delete
  }
  void TearDown() override {
    gRecordStoreFault = nullptr;
    document.reset();
  }

  // Operation n of the script, the test-side address book kept in step with an abort.
  void Operation(int n) { document->Operation(n); }

  std::string Structure() { return qs_test::Describe(qs_test::CheckStructure(*document->fs)); }

  // Ends as a crash would and opens again: the journal restores what was kept.
  Snapshot Restored() {
    gSession->Dispose();
    gSession = nullptr;
    document->fs->Close(false);
    document->fs->Dispose();
    document->fs = nullptr;
    EXPECT_EQ(document->Open(), kRestoreReplayed);
    return document->Take(true);
  }

  qs_test::TempFolder folder{"abort"};
  std::unique_ptr<JournalDocument> document;
};

// By slot: the error and the bytes of one field of each record of a table.
using FieldOfRecords = std::map<uint32_t, std::pair<OSErr, std::vector<unsigned char>>>;

// The first field of the table a read of the whole record fills and no index holds.
int16_t UnindexedField(const tFileSchema& table) {
  for (int16_t f = 4; f < table.fieldCount; ++f)
    if (!(table.fields[f].flags & kFieldIndexed) &&
        !(table.fields[f].name[0] > 0 && table.fields[f].name[1] == '#'))
      return f;
  return -1;
}

// The field of every record as a read of all of that one field gives it: the read notes
// where it found each value, and a later read takes it from there while the block stays.
FieldOfRecords ReadOfAll(CLFile* table, int16_t field) {
  struct Visit {
    FieldOfRecords found;
    const unsigned char* at;
    uint32_t length;
  };
  const tFieldSchema& schema = table->Schema()->fields[field];
  std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
  Visit visit{{}, fields.data() + schema.offset - kRecordHeaderSize, schema.length};
  auto visitor = [](uint32_t slot, OSErr error, void* reference) {
    auto* v = static_cast<Visit*>(reference);
    v->found[slot] = {error, std::vector<unsigned char>(v->at, v->at + v->length)};
    return true;
  };
  EXPECT_TRUE(table->ReadFieldsOfAll(&field, 1, nullptr, fields.data(), visitor, &visit));
  return visit.found;
}

// The same records' field as a read of each whole record gives it.
FieldOfRecords RecordByRecord(CLFile* table, int16_t field, const FieldOfRecords& slots) {
  FieldOfRecords found;
  const tFieldSchema& schema = table->Schema()->fields[field];
  std::vector<unsigned char> fields(size_t(table->RecordLength()) - kRecordHeaderSize);
  const unsigned char* at = fields.data() + schema.offset - kRecordHeaderSize;
  for (const auto& entry : slots) {
    table->Seek(0);
    table->Seek(entry.first | kPackedAddressBit);
    OSErr error = table->Read(fields.data());
    found[entry.first] = {error, std::vector<unsigned char>(at, at + schema.length)};
  }
  return found;
}

// A read of all the records of one field, made again and again, sees every change an
// operation made, everything an abort put back and what the journal restored.
TEST_F(AbortTest, ARepeatedReadOfAllSeesWhatAnAbortPutBackAndTheJournalRestored) {
  auto agree = [&](const std::string& when) {
    for (int16_t t : qs_test::kScriptTables) {
      CLFile* table = document->fs->File(t);
      ASSERT_TRUE(table->IsPacked());
      const int16_t field = UnindexedField(*table->Schema());
      ASSERT_GE(field, 4);
      const FieldOfRecords first = ReadOfAll(table, field);
      const FieldOfRecords again = ReadOfAll(table, field);
      EXPECT_EQ(first, again) << when << ", table " << t;
      EXPECT_EQ(again, RecordByRecord(table, field, again)) << when << ", table " << t;
      size_t records = 0;
      for (const auto& entry : document->Take(false))
        if (entry.first.first == t) ++records;
      EXPECT_EQ(again.size(), records) << when << ", table " << t;
    }
  };
  agree("after the script");
  const auto addresses = document->addresses;
  const Snapshot before = document->Take(true);
  {
    StAbortableTransaction batch(25);
    Operation(6);
    Operation(7);
    agree("inside the operations");
  }  // aborted
  document->addresses = addresses;
  agree("after the abort");
  EXPECT_EQ(JournalDocument::Differences(document->Take(true), before), "");
  Operation(6);
  agree("after the operation kept");
  const Snapshot kept = document->Take(true);
  EXPECT_EQ(JournalDocument::Differences(Restored(), kept), "");
  agree("after the journal restored the document");
}

TEST_F(AbortTest, AnAbortPutsBackAddsChangesDeletesAndGlobalsAndTheJournalDropsThem) {
  const Snapshot before = document->Take(true);
  const auto addresses = document->addresses;
  {
    StAbortableTransaction batch(25);
    Operation(6);  // adds, changes record 5, deletes record 4 (6 % 3 == 0), writes the area
    Operation(7);
    EXPECT_FALSE(JournalDocument::Differences(document->Take(true), before).empty());
  }  // not committed: aborted, the area put back too
  document->addresses = addresses;
  EXPECT_EQ(JournalDocument::Differences(document->Take(true), before), "");
  EXPECT_EQ(Structure(), "");
  // Work after the abort reuses the same addresses and sequence numbers, as a replay will.
  Operation(6);
  const Snapshot kept = document->Take(true);
  EXPECT_EQ(Structure(), "");
  EXPECT_EQ(JournalDocument::Differences(Restored(), kept), "");
  EXPECT_EQ(Structure(), "");
}

TEST_F(AbortTest, ANestedAbortUndoesOnlyItsOwnAndTheOuterCommitKeepsTheRest) {
  Snapshot afterFirst;
  {
    StAbortableTransaction batch(25);
    {
      StAbortableTransaction first(25);
      Operation(6);
      first.Commit();
    }
    afterFirst = document->Take(true);
    const auto addresses = document->addresses;
    {
      StAbortableTransaction second(25);
      Operation(7);
      EXPECT_TRUE(second.Abort());
    }
    document->addresses = addresses;
    EXPECT_EQ(JournalDocument::Differences(document->Take(true), afterFirst), "");
    Operation(8);
    batch.Commit();
  }
  const Snapshot kept = document->Take(true);
  EXPECT_EQ(Structure(), "");
  EXPECT_EQ(JournalDocument::Differences(Restored(), kept), "");
}

// Long enough that the entries reach the file as they come, and the abort's mark lies well
// before the journal's end: the file is cut back to it, the entries before it stay whole.
TEST_F(AbortTest, AnAbortInsideALongRunDropsOnlyItsOwnHeldEntries) {
  Snapshot afterFirst;
  {
    StAbortableTransaction batch(25);
    {
      StAbortableTransaction first(25);
      for (int n = 6; n < 400; ++n) Operation(n);
      first.Commit();
    }
    afterFirst = document->Take(true);
    const auto addresses = document->addresses;
    {
      StAbortableTransaction second(25);
      for (int n = 400; n < 800; ++n) Operation(n);
      EXPECT_TRUE(second.Abort());
    }
    document->addresses = addresses;
    EXPECT_EQ(JournalDocument::Differences(document->Take(true), afterFirst), "");
    for (int n = 400; n < 420; ++n) Operation(n);
    batch.Commit();
  }
  const Snapshot kept = document->Take(true);
  EXPECT_EQ(Structure(), "");
  EXPECT_EQ(JournalDocument::Differences(Restored(), kept), "");
}

// The held buffer outlives its journal: the next journal of the process takes it, and a
// long run there, with an abort cutting the file back, restores exactly what was kept.
TEST_F(AbortTest, TheNextJournalsLongRunOnKeptChunksRestoresWhatWasKept) {
  {
    StAbortableTransaction batch(25);
    for (int n = 6; n < 300; ++n) Operation(n);
    batch.Commit();
  }
  const Snapshot first = document->Take(true);
  EXPECT_EQ(JournalDocument::Differences(Restored(), first), "");  // a journal of its own now
  Snapshot afterFirst;
  {
    StAbortableTransaction batch(25);
    {
      StAbortableTransaction kept(25);
      for (int n = 300; n < 500; ++n) Operation(n);
      kept.Commit();
    }
    afterFirst = document->Take(true);
    const auto addresses = document->addresses;
    {
      StAbortableTransaction dropped(25);
      for (int n = 500; n < 800; ++n) Operation(n);
      EXPECT_TRUE(dropped.Abort());
    }
    document->addresses = addresses;
    EXPECT_EQ(JournalDocument::Differences(document->Take(true), afterFirst), "");
    for (int n = 500; n < 520; ++n) Operation(n);
    batch.Commit();
  }
  const Snapshot kept = document->Take(true);
  EXPECT_EQ(Structure(), "");
  EXPECT_EQ(JournalDocument::Differences(Restored(), kept), "");
  EXPECT_EQ(Structure(), "");
}

// A record rewritten several times keeps one before-image per transaction: each abort
// still gives it back as that transaction found it, the outer one's changes included.
TEST_F(AbortTest, ARecordRewrittenInNestedTransactionsComesBackAsEachOneFoundIt) {
  CLFile* table = document->fs->File(kNameFile);
  ASSERT_TRUE(document->addresses[kNameFile].count(2));
  const tPRec at = document->addresses[kNameFile][2];
  auto rewrite = [&](uint32_t version) {
    auto fields = qs_test::ScriptRecordFields(kNameFile, 2, version);
    table->Seek(at);
    ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
  };
  const Snapshot before = document->Take(true);
  {
    StAbortableTransaction batch(25);
    rewrite(11);
    const Snapshot outer = document->Take(true);
    {
      StAbortableTransaction inner(25);
      rewrite(12);
      rewrite(13);
      rewrite(14);
      EXPECT_TRUE(inner.Abort());
    }
    EXPECT_EQ(JournalDocument::Differences(document->Take(true), outer), "");
    {
      StAbortableTransaction inner(25);
      rewrite(15);
      inner.Commit();
    }
    rewrite(16);
    EXPECT_EQ(Structure(), "");
  }  // not committed
  EXPECT_EQ(JournalDocument::Differences(document->Take(true), before), "");
  EXPECT_EQ(Structure(), "");
}

// Operations one after another, each given room ahead, over the same records: each abort
// puts back what its own operation found, never a before-image an earlier one kept.
TEST_F(AbortTest, EachOperationAbortsToWhatItFoundAfterEarlierOnesCommitted) {
  CLFile* table = document->fs->File(kNameFile);
  ASSERT_TRUE(document->addresses[kNameFile].count(2));
  ASSERT_TRUE(document->addresses[kNameFile].count(3));
  auto rewrite = [&](int32_t record, uint32_t version) {
    auto fields = qs_test::ScriptRecordFields(kNameFile, record, version);
    table->Seek(document->addresses[kNameFile][record]);
    ASSERT_EQ(table->Write(fields.data(), kWriteNormal, false, 0, 0), noErr);
  };
  for (uint32_t round = 0; round < 3; ++round) {
    {
      StAbortableTransaction kept(25);
      gUndoLog.Expect(2);
      rewrite(3, 20 + round);
      rewrite(2, 30 + round);
      kept.Commit();
    }
    const Snapshot found = document->Take(true);
    {
      StAbortableTransaction dropped(25);
      gUndoLog.Expect(5000);
      rewrite(2, 40 + round);
      rewrite(3, 50 + round);
      rewrite(2, 60 + round);
      EXPECT_TRUE(dropped.Abort());
    }
    EXPECT_EQ(JournalDocument::Differences(document->Take(true), found), "") << round;
  }
  EXPECT_EQ(Structure(), "");
  const Snapshot last = document->Take(true);
  EXPECT_EQ(JournalDocument::Differences(Restored(), last), "");
}

TEST_F(AbortTest, WithTheRecoveryOptionOffTheBeforeImagesAreStillKept) {
  gSession->SessionEnd();  // no journal recording
  ASSERT_FALSE(gSession->Active());
  const Snapshot before = document->Take(true);
  {
    StAbortableTransaction batch(25);
    Operation(6);
    Operation(7);
    Operation(9);
  }
  EXPECT_EQ(JournalDocument::Differences(document->Take(true), before), "");
  EXPECT_EQ(Structure(), "");
}

// One operation of many writes, failed at its k-th store for every k: it sees the error,
// aborts, and leaves the document and its journal as they were; the next one is kept.
TEST_F(AbortTest, AFailureInjectedAtEachWriteOfAnOperationLeavesTheDocumentAsBefore) {
  static int storesLeft = 0;
  for (int k = 1;; ++k) {
    const Snapshot before = document->Take(true);
    const auto addresses = document->addresses;
    storesLeft = k;
    gRecordStoreFault = [](int16_t, tPRec) -> OSErr { return --storesLeft == 0 ? OSErr(-36) : OSErr(noErr); };
    bool failed = false;
    {
      StAbortableTransaction operation(25);
      for (int16_t t : qs_test::kScriptTables) {
        CLFile* table = document->fs->File(t);
        for (uint32_t n = 0; n < 3 && !failed; ++n) {
          auto fields = qs_test::ScriptRecordFields(t, 1000 + n, 0);
          table->Seek(0);
          failed = table->Write(fields.data(), kWriteAllocate, false, 0, 0) != noErr;
        }
        if (!failed && document->addresses[t].count(2)) {
          table->Seek(document->addresses[t][2]);
          auto changed = qs_test::ScriptRecordFields(t, 2, 77);
          failed = table->Write(changed.data(), kWriteNormal, false, 0, 0) != noErr;
        }
        if (!failed && document->addresses[t].count(3)) {
          table->Seek(document->addresses[t][3]);
          failed = table->Deallocate() != noErr;
        }
      }
      if (!failed) {  // k passed the operation's last write
        operation.Commit();
        break;
      }
      EXPECT_TRUE(operation.Abort());
    }
    gRecordStoreFault = nullptr;
    document->addresses = addresses;
    ASSERT_EQ(JournalDocument::Differences(document->Take(true), before), "") << "failed at store " << k;
    ASSERT_EQ(Structure(), "") << "failed at store " << k;
    ASSERT_LT(k, 50);
  }
  gRecordStoreFault = nullptr;
  Operation(6);
  const Snapshot kept = document->Take(true);
  EXPECT_EQ(JournalDocument::Differences(Restored(), kept), "");
  EXPECT_EQ(Structure(), "");
}

// The first records of empty tables added inside an abortable transaction: there is no
// earlier image to keep, nothing is logged as an error, and the abort leaves the tables
// empty again while a commit keeps the records for the journal.
TEST(AbortFreshTablesTest, AddsToEmptyTablesLogNoErrorAndAbortOrCommitWhole) {
  static std::vector<std::string> errors;
  errors.clear();
  qs_test::TempFolder folder{"abort-fresh"};
  ASSERT_TRUE(folder.Made());
  auto document = std::make_unique<JournalDocument>(folder.Root());
  ASSERT_TRUE(document->Create());
  ASSERT_EQ(document->Open(), kRestoreNothing);
  gErrorHook = [](const char* message) { errors.emplace_back(message); };
  const Snapshot empty = document->Take(true);
  ASSERT_EQ(empty.size(), 1u);  // the globals area only
  {
    StAbortableTransaction batch(25);
    document->Operation(1);
    EXPECT_EQ(document->Take(true).size(), std::size(qs_test::kScriptTables) + 1);
  }
  document->addresses.clear();
  EXPECT_EQ(JournalDocument::Differences(document->Take(true), empty), "");
  {
    StAbortableTransaction batch(25);
    document->Operation(1);
    batch.Commit();
  }
  const Snapshot kept = document->Take(true);
  EXPECT_EQ(kept.size(), std::size(qs_test::kScriptTables) + 1);
  gErrorHook = nullptr;
  EXPECT_EQ(qs_test::Describe(qs_test::CheckStructure(*document->fs)), "");
  EXPECT_TRUE(errors.empty()) << errors.front();
}

}  // namespace

}  // namespace abort_test
