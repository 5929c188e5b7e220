// The session journal's writing: the byte layout of every entry kind, the start of a
// journal, nested transactions and when the file is flushed, the fatal misuses, write
// failures, and journals begun and ended around saves.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "database/byteorder.h"
#include "database/journal.h"
#include "database/pulse.h"
#include "database/session.h"
#include "foundation/bytes/crc32c.h"
#include "journal_fixture.h"
#include "support/fail_capture.h"

namespace {

using qs_test::JournalFixture;

// Adds to the fixture what the tests of written bytes need: a way to see just what a call put into
// the file, and record contents that show a misplaced copy. The expected offsets and sizes are
// written out as numbers, so a change to the journal's layout has to be made here on purpose.
class JournalWriteTest : public JournalFixture {
 protected:
  // The bytes the journal gained while the function ran.
  template <typename F>
  std::vector<unsigned char> Appended(F&& f) {
    // Reads the file itself, so entries the session still holds back do not count: a function that
    // opens a transaction has to end it as well. The journal must not end up shorter than it was,
    // or the range below would start past its end.
    size_t before = JournalBytes().size();
    f();
    std::vector<unsigned char> all = JournalBytes();
    return {all.begin() + std::ptrdiff_t(before), all.end()};
  }
  static std::vector<unsigned char> Record(size_t length) {
    std::vector<unsigned char> record(length);
    // The bytes run 1, 8, 15 and so on. As 7 is odd, the pattern repeats only after 256 bytes, so
    // data copied from or to a slightly wrong offset cannot compare equal.
    for (size_t i = 0; i < length; ++i) record[i] = uint8_t(i * 7 + 1);
    return record;
  }
};

TEST_F(JournalWriteTest, AJournalBeginsWithItsStartSessionEntryOfVersion30) {
  ASSERT_TRUE(session->SessionBegin());
  std::vector<unsigned char> bytes = JournalBytes();
  // A 16-byte header and an 8-byte trailer, with no data between them.
  ASSERT_EQ(bytes.size(), 24u);
  EXPECT_EQ(LoadLittleEndian32(&bytes[0]), 0u);  // operation number
  EXPECT_EQ(bytes[4], kEntryStartSession);
  // Read together with the kind before it, this byte makes the little-endian word 0x0A00 plus the
  // kind, the form IsJournalKindWord accepts.
  EXPECT_EQ(bytes[5], 10);
  EXPECT_EQ(LoadLittleEndian32(&bytes[10]), refNum);
  EXPECT_EQ(LoadLittleEndian16(&bytes[14]), 30);
  // The trailer's first four bytes are two words, 0 and then 0xFFFF; the checksum follows them.
  EXPECT_EQ(LoadLittleEndian32(&bytes[16]), 0xFFFF0000u);
  // CRC-32C (Castagnoli) of the header and trailer; its check value pins the polynomial.
  EXPECT_EQ(Crc32c(0, "123456789", 9), 0xE3069283u);
  EXPECT_EQ(LoadLittleEndian32(&bytes[20]), Crc32c(0, bytes.data(), 20));
  // The name is the document's without its extension, then the reference number 0x5EC0FFEE in
  // lower-case hexadecimal. A changed reference number therefore means another journal file.
  EXPECT_EQ(CSession::JournalName(), "Books 5ec0ffee.sess");
}

// The journal holds the document's changes: it is readable by exactly those who may read the
// document, and private while the document has no file.
TEST_F(JournalWriteTest, TheJournalTakesItsDocumentsMode) {
  struct Case {
    bool document;
    mode_t documentMode, journalMode;
  };
  // The case 0664 matters most for how the mode is set: the common umask 022 would turn it into
  // 0644 if it were applied to the journal's creation and not corrected.
  const Case cases[] = {{false, 0, 0600}, {true, 0600, 0600}, {true, 0640, 0640}, {true, 0664, 0664},
                        {true, 0644, 0644}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.documentMode);
    std::string document = folder.Path("Books.qsd");
    // Each case starts without a document, so the first one really has none and no mode is carried
    // over from the case before.
    std::filesystem::remove(document);
    if (c.document) {
      std::ofstream(document) << "x";
      // Set explicitly because the mode the stream gives a new file depends on the umask of
      // whoever runs the tests.
      ASSERT_EQ(::chmod(document.c_str(), c.documentMode), 0);
    }
    ASSERT_TRUE(session->SessionBegin());
    struct stat journal {};
    ASSERT_EQ(::stat(JournalPath().c_str(), &journal), 0);
    EXPECT_EQ(journal.st_mode & 0777, c.journalMode);
    // Ends this case's journal so that the next begin has to create one and choose its mode
    // afresh.
    session->SessionEnd();
  }
}

TEST_F(JournalWriteTest, RecordEntriesHaveTheirExactSizesOffsetsAndTrailers) {
  ASSERT_TRUE(session->SessionBegin());
  std::vector<unsigned char> record = Record(1000);

  std::vector<unsigned char> modify = Appended([&] { session->SessionModifyRecord(record.data(), 1000, 7, 0x80000005, 42); });
  // 23 bytes of header, 1000 of data and 8 of trailer. The header is one byte longer than an add
  // entry's.
  ASSERT_EQ(modify.size(), 1031u);
  EXPECT_EQ(LoadLittleEndian32(&modify[0]), 1u);
  EXPECT_EQ(modify[4], kEntryModifyRecord);
  // A modify entry keeps the table in a single byte, so the address and sequence number after it
  // lie at odd offsets and have to be read bytewise.
  EXPECT_EQ(modify[10], 7);
  EXPECT_EQ(LoadLittleEndian32(&modify[11]), 0x80000005u);
  EXPECT_EQ(LoadLittleEndian32(&modify[15]), 42u);
  EXPECT_EQ(LoadLittleEndian16(&modify[19]), 0);
  // Lengths are counted in two-byte words: 1000 bytes are 500.
  EXPECT_EQ(LoadLittleEndian16(&modify[21]), 500);
  EXPECT_EQ(std::memcmp(&modify[23], record.data(), 1000), 0);
  // A modify entry's trailer repeats the word count before the 0xFFFF, where the add entry below
  // has 0 in that place.
  EXPECT_EQ(LoadLittleEndian16(&modify[1023]), 500);
  EXPECT_EQ(LoadLittleEndian16(&modify[1025]), 0xFFFF);
  // The checksum covers everything before it, header, data and the first half of the trailer: 1031
  // - 4 = 1027 bytes.
  EXPECT_EQ(LoadLittleEndian32(&modify[1027]), Crc32c(0, modify.data(), 1027));

  // Table 300 does not fit in one byte, which shows that an add entry stores the table as a full
  // word.
  std::vector<unsigned char> add = Appended([&] { session->SessionAddRecord(record.data(), 1000, 300, 0x80000006, 43); });
  ASSERT_EQ(add.size(), 1030u);
  EXPECT_EQ(add[4], kEntryAddRecord);
  EXPECT_EQ(LoadLittleEndian16(&add[10]), 300);
  EXPECT_EQ(LoadLittleEndian32(&add[12]), 0x80000006u);
  EXPECT_EQ(LoadLittleEndian32(&add[16]), 43u);
  EXPECT_EQ(LoadLittleEndian16(&add[20]), 500);
  EXPECT_EQ(LoadLittleEndian32(&add[1022]), 0xFFFF0000u);

  std::vector<unsigned char> erase = Appended([&] { session->SessionDeleteRecord(3, 0x80000007, 44); });
  // A delete entry has the 22-byte header of an add entry and goes straight on to the trailer, as
  // it carries no data.
  ASSERT_EQ(erase.size(), 30u);
  EXPECT_EQ(erase[4], kEntryDeleteRecord);
  EXPECT_EQ(LoadLittleEndian16(&erase[10]), 3);
  EXPECT_EQ(LoadLittleEndian32(&erase[12]), 0x80000007u);
  EXPECT_EQ(LoadLittleEndian32(&erase[16]), 44u);
  EXPECT_EQ(LoadLittleEndian32(&erase[22]), 0xFFFF0000u);
  EXPECT_EQ(LoadLittleEndian32(&erase[26]), Crc32c(0, erase.data(), 26));
}

TEST_F(JournalWriteTest, GlobalsAndTransactionEntriesHaveTheirExactLayout) {
  ASSERT_TRUE(session->SessionBegin());
  // Marks the first and last byte of the area, so that a copy cut short or shifted at either end
  // is noticed.
  area2[0] = 0xAB;
  area2[1555] = 0xCD;
  std::vector<unsigned char> bytes = Appended([&] { CSession::WriteGlobals(2); });
  // Called outside a transaction, WriteGlobals wraps its entry in one of its own: 28 bytes of
  // start, 16 + 1556 + 8 for the globals and 28 of end, 1636 in all.
  ASSERT_EQ(bytes.size(), 28u + 16 + 1556 + 8 + 28);
  EXPECT_EQ(bytes[4], kEntryStartTransaction);
  EXPECT_EQ(LoadLittleEndian16(&bytes[10]), 29);
  EXPECT_EQ(LoadLittleEndian32(&bytes[12]), 1u);  // the first reference
  EXPECT_EQ(LoadLittleEndian32(&bytes[16]), 0u);  // no user
  const unsigned char* globals = &bytes[28];
  EXPECT_EQ(globals[4], kEntryModifyGlobals);
  EXPECT_EQ(LoadLittleEndian16(&globals[10]), 2);
  EXPECT_EQ(LoadLittleEndian16(&globals[12]), 0);
  // The area's 1556 bytes counted in words; the trailer repeats the number.
  EXPECT_EQ(LoadLittleEndian16(&globals[14]), 778);
  EXPECT_EQ(globals[16], 0xAB);
  EXPECT_EQ(globals[16 + 1555], 0xCD);
  EXPECT_EQ(LoadLittleEndian16(&globals[16 + 1556]), 778);
  EXPECT_EQ(LoadLittleEndian16(&globals[16 + 1558]), 0xFFFF);
  const unsigned char* end = &bytes[28 + 16 + 1556 + 8];
  EXPECT_EQ(end[4], kEntryEndTransaction);
  EXPECT_EQ(LoadLittleEndian32(&end[12]), 1u);
  // Operation numbers count entries: start session 0, then 1, 2, 3.
  EXPECT_EQ(LoadLittleEndian32(&end[0]), 3u);
}

// An operation's entries are handed to the file together; one larger than what is held back
// at a time still arrives whole, in order, and flushed once.
TEST_F(JournalWriteTest, AnOperationOfManyLargeRecordsReachesTheFileWholeAndInOrder) {
  ASSERT_TRUE(session->SessionBegin());
  std::vector<unsigned char> record = Record(kJournalMaxData);
  // Taken after the session has begun, so that flushes made by the begin itself are not counted.
  uint32_t flushes = session->FlushCount();
  constexpr int kRecords = 10;
  std::vector<unsigned char> bytes = Appended([&] {
    tDBTransRef ref = CSession::SessionBeginTransaction(25);
    for (int i = 0; i < kRecords; ++i)
      session->SessionAddRecord(record.data(), int16_t(record.size()), 1, 0x80000001 + uint32_t(i), i);
    CSession::SessionEndTransaction(ref);
  });
  EXPECT_EQ(session->FlushCount(), flushes + 1);
  constexpr size_t kEntry = 22 + kJournalMaxData + 8;
  ASSERT_EQ(bytes.size(), 28 + kRecords * kEntry + 28);
  EXPECT_EQ(bytes[4], kEntryStartTransaction);
  for (int i = 0; i < kRecords; ++i) {
    const unsigned char* entry = &bytes[28 + size_t(i) * kEntry];
    EXPECT_EQ(entry[4], kEntryAddRecord);
    // All the records have the same contents; the sequence number, set to the loop's index, is
    // what proves their order.
    EXPECT_EQ(LoadLittleEndian32(entry + 16), uint32_t(i));
    EXPECT_EQ(std::memcmp(entry + 22, record.data(), record.size()), 0);
    EXPECT_EQ(LoadLittleEndian32(entry + 22 + kJournalMaxData), 0xFFFF0000u);
  }
  EXPECT_EQ(bytes[28 + kRecords * kEntry + 4], kEntryEndTransaction);
}

// A long change sends its journal to the disk ahead of its end while the engine's pulse
// goes on; what it wrote before and after stays whole and in order, and the one flush is
// still the transaction's end. Without a pulse nothing is waited for.
TEST_F(JournalWriteTest, ALongChangeSettlesItsJournalUnderThePulseAndStillEndsWithOneFlush) {
  ASSERT_TRUE(session->SessionBegin());
  std::vector<unsigned char> record = Record(kJournalMaxData);
  const uint32_t flushes = session->FlushCount();
  constexpr int kRecords = 160;  // past two of the stretches written back ahead
  std::vector<unsigned char> bytes = Appended([&] {
    tDBTransRef ref = CSession::SessionBeginTransaction(25);
    CSession::SettleUnderPulse();  // no pulse: nothing to do
    {
      StEnginePulse pulse([](void*) {}, nullptr, 0);
      for (int i = 0; i < kRecords; ++i) {
        session->SessionAddRecord(record.data(), int16_t(record.size()), 1, 0x80000001 + uint32_t(i), i);
        // Settling half way, after record 80, is followed by more writing, which must carry on at
        // the right place in the file.
        if (i == kRecords / 2) CSession::SettleUnderPulse();
      }
      CSession::SettleUnderPulse();
    }
    // Settling is not counted as a flush, and the transaction is still open here.
    EXPECT_EQ(session->FlushCount(), flushes);
    EXPECT_FALSE(session->WriteFailed());
    CSession::SessionEndTransaction(ref);
  });
  EXPECT_EQ(session->FlushCount(), flushes + 1);
  constexpr size_t kEntry = 22 + kJournalMaxData + 8;
  ASSERT_EQ(bytes.size(), 28 + kRecords * kEntry + 28);
  for (int i = 0; i < kRecords; ++i) {
    const unsigned char* entry = &bytes[28 + size_t(i) * kEntry];
    // Stops at the first wrong entry, since one misplaced entry would make those after it fail
    // too.
    ASSERT_EQ(entry[4], kEntryAddRecord);
    ASSERT_EQ(LoadLittleEndian32(entry + 16), uint32_t(i));
    ASSERT_EQ(std::memcmp(entry + 22, record.data(), record.size()), 0);
  }
  EXPECT_EQ(bytes[28 + kRecords * kEntry + 4], kEntryEndTransaction);
}

// An abortable operation's entries reach the file as they fill what is held back; its abort
// cuts them off again, and the next operation follows on where the aborted one began.
TEST_F(JournalWriteTest, AnAbortCutsWhatItsTransactionWroteOutOfTheFile) {
  ASSERT_TRUE(session->SessionBegin());
  std::vector<unsigned char> record = Record(kJournalMaxData);
  const std::vector<unsigned char> before = JournalBytes();
  CSession::tAbortMark mark = CSession::SessionBeginAbortableTransaction(25);
  for (int i = 0; i < 10; ++i)
    session->SessionAddRecord(record.data(), int16_t(record.size()), 1, 0x80000001 + uint32_t(i), i);
  // Makes sure that the abort has something to cut: more than two full records are already in the
  // file, not just held in memory.
  EXPECT_GT(JournalBytes().size(), before.size() + 2 * kJournalMaxData);
  EXPECT_TRUE(CSession::SessionAbortTransaction(mark));
  // Compares the whole file, so the entries before the transaction must be untouched as well as
  // the length restored.
  EXPECT_EQ(JournalBytes(), before);
  std::vector<unsigned char> next = Appended([&] {
    tDBTransRef ref = CSession::SessionBeginTransaction(25);
    session->SessionDeleteRecord(3, 0x80000007, 44);
    CSession::SessionEndTransaction(ref);
  });
  ASSERT_EQ(next.size(), 28u + 30 + 28);
  EXPECT_EQ(LoadLittleEndian32(&next[0]), 1u);  // the aborted operation's number
  EXPECT_EQ(next[4], kEntryStartTransaction);
  EXPECT_EQ(next[28 + 4], kEntryDeleteRecord);
  EXPECT_EQ(JournalBytes().size(), before.size() + next.size());
}

TEST_F(JournalWriteTest, TransactionsNestTo20AndFlushOnlyWhenTheDepthReturnsTo0) {
  ASSERT_TRUE(session->SessionBegin());
  uint32_t flushes = session->FlushCount();
  std::vector<tDBTransRef> refs;
  for (int i = 0; i < kMaxTransactionDepth; ++i) refs.push_back(CSession::SessionBeginTransaction(25));
  EXPECT_EQ(session->Depth(), 20);
  unsigned char record[8] = {};
  session->SessionAddRecord(record, 8, 1, 0x80000001, 1);
  // No level is free at depth 20, so this call succeeds only because Int_WriteGlobals opens no
  // transaction of its own.
  session->Int_WriteGlobals(0);
  // The refused begin must leave the depth at 20: the 20 references collected above are enough to
  // bring it back to 0.
  EXPECT_THROW(CSession::SessionBeginTransaction(25), qs_test::FailCalled);
  // Leaves the outermost reference for the end below, the one that has to flush.
  while (refs.size() > 1) {
    CSession::SessionEndTransaction(refs.back());
    refs.pop_back();
    EXPECT_EQ(session->FlushCount(), flushes);
  }
  CSession::SessionEndTransaction(refs.back());
  EXPECT_EQ(session->Depth(), 0);
  EXPECT_EQ(session->FlushCount(), flushes + 1);
  // A record entry outside any transaction is an operation of its own, flushed at once.
  session->SessionDeleteRecord(1, 0x80000001, 1);
  EXPECT_EQ(session->FlushCount(), flushes + 2);
}

TEST_F(JournalWriteTest, EndingAnythingButTheInnermostTransactionIsFatal) {
  ASSERT_TRUE(session->SessionBegin());
  tDBTransRef outer = CSession::SessionBeginTransaction(25);
  tDBTransRef inner = CSession::SessionBeginTransaction(3);
  // The end is matched by reference, so two open transactions sharing one could be ended in the
  // wrong order unnoticed.
  EXPECT_NE(outer, inner);
  EXPECT_THROW(CSession::SessionEndTransaction(outer), qs_test::FailCalled);
}

TEST_F(JournalWriteTest, WithoutASessionObjectOnlyTheNoSessionReferenceMayEnd) {
  gSession = nullptr;
  EXPECT_EQ(CSession::SessionBeginTransaction(25), kNoSessionRef);
  CSession::SessionEndTransaction(kNoSessionRef);
  EXPECT_THROW(CSession::SessionEndTransaction(5), qs_test::FailCalled);
  // Without a session, writing globals does nothing and is not fatal, so callers need not test for
  // one.
  CSession::WriteGlobals(0);
  // Put back for TearDown, which disposes of the session through this pointer.
  gSession = session;
}

// The fixture's session exists but SessionBegin was never called. Begin and end still pair up, so
// callers need not ask whether a journal is running.
TEST_F(JournalWriteTest, AnInactiveSessionHandsOutReference1AndWritesNothing) {
  EXPECT_EQ(CSession::SessionBeginTransaction(25), 1);
  CSession::SessionEndTransaction(1);
  EXPECT_FALSE(JournalExists());
}

// An entry stores its data's length in two-byte words, which cannot express 9 bytes.
TEST_F(JournalWriteTest, AnOddRecordLengthIsFatal) {
  ASSERT_TRUE(session->SessionBegin());
  unsigned char record[9] = {};
  EXPECT_THROW(session->SessionAddRecord(record, 9, 1, 1, 1), qs_test::FailCalled);
  EXPECT_THROW(session->SessionModifyRecord(record, 9, 1, 1, 1), qs_test::FailCalled);
}

TEST_F(JournalWriteTest, AFourthOrOddGlobalsAreaIsFatal) {
  unsigned char spare[4];
  // The length 4 is acceptable; it is the fixture's three areas, already registered, that leave no
  // room.
  EXPECT_THROW(session->RegisterGlobalArea(4, spare), qs_test::FailCalled);
  // A new session with no areas, so that the odd length is the only reason for the refusal.
  CSession* other = new CSession;
  other->ISession(nullptr);
  EXPECT_THROW(other->RegisterGlobalArea(3, spare), qs_test::FailCalled);
  other->Dispose();
}

TEST_F(JournalWriteTest, AWriteFailureIsToldOnceAndLaterWorkIsDroppedUntilTheNextBegin) {
  ASSERT_TRUE(session->SessionBegin());
  size_t before = JournalBytes().size();
  // The fork open for reading only: the next write fails.
  session->Close();
  ASSERT_EQ(session->Open(fsRdPerm), noErr);
  SetArea0(1);
  // The second operation comes after the failure: it must neither write nor raise a second alert.
  SetArea0(2);
  EXPECT_TRUE(session->WriteFailed());
  ASSERT_EQ(asyncAlerts.size(), 1u);
  // A match at position 0 means that the title begins with this text; the rest of it is left open.
  EXPECT_EQ(asyncAlerts[0].rfind("Error (", 0), 0u);
  EXPECT_EQ(JournalBytes().size(), before);

  ASSERT_TRUE(session->SessionBegin());
  EXPECT_FALSE(session->WriteFailed());
  std::vector<unsigned char> bytes = JournalBytes();
  ASSERT_GE(bytes.size(), 20u);
  EXPECT_EQ(bytes[4], kEntryStartSession);
}

TEST_F(JournalWriteTest, ARecordTooLongForAnEntryStopsTheJournalInsteadOfCorruptingIt) {
  ASSERT_TRUE(session->SessionBegin());
  // Two bytes over the limit rather than one keeps the length even, so that the fatal check for
  // odd lengths is not what stops it.
  std::vector<unsigned char> record = Record(kJournalMaxData + 2);
  size_t before = JournalBytes().size();
  session->SessionAddRecord(record.data(), int16_t(record.size()), 1, 0x80000001, 1);
  EXPECT_TRUE(session->WriteFailed());
  EXPECT_EQ(JournalBytes().size(), before);
}

TEST_F(JournalWriteTest, EachSaveEndsTheJournalOnlyAfterTheDocumentIsInPlaceAndBeginsANewOne) {
  // Static because the hook below captures nothing and could not reach ordinary locals.
  static std::string journalAtSave;
  static bool keptWhileReplacing = false;
  gSessionShell.replaceDocument = [] {
    keptWhileReplacing = std::filesystem::exists(journalAtSave);
    return OSErr(noErr);
  };
  ASSERT_TRUE(session->SessionBegin());
  SetArea0(1);
  // Taken before the save: the fixture's prepareSave adds 0x101 to the reference number, and
  // JournalPath then names another file, here going from 5ec0ffee to 5ec100ef.
  std::string first = JournalPath();
  journalAtSave = first;
  ASSERT_EQ(SessionSaveDocument(), noErr);
  EXPECT_TRUE(keptWhileReplacing);
  std::string second = JournalPath();
  EXPECT_NE(first, second);
  EXPECT_FALSE(std::filesystem::exists(first));
  EXPECT_TRUE(std::filesystem::exists(second));
  // The second save has to be watched over the journal that is current now, not the one already
  // removed.
  journalAtSave = second;
  ASSERT_EQ(SessionSaveDocument(), noErr);
  EXPECT_TRUE(keptWhileReplacing);
  EXPECT_FALSE(std::filesystem::exists(second));
  EXPECT_TRUE(JournalExists());
}

TEST_F(JournalWriteTest, AFailedSaveKeepsTheJournalGoing) {
  // Without this hook the reference number stays the same, so JournalPath names one file
  // throughout and the sizes before and after can be compared.
  gSessionShell.prepareSave = nullptr;
  gSessionShell.replaceDocument = [] { return OSErr(-34); };
  ASSERT_TRUE(session->SessionBegin());
  SetArea0(1);
  size_t before = JournalBytes().size();
  EXPECT_EQ(SessionSaveDocument(), -34);
  EXPECT_TRUE(session->Active());
  // The journal must not only still be active but take new entries after the failed save.
  SetArea0(2);
  EXPECT_GT(JournalBytes().size(), before);
}

TEST_F(JournalWriteTest, AJournalThatCannotBeCreatedGivesAlert141AndTheDocumentGoesOnWithout) {
  // A folder holding the journal's name cannot be replaced by the journal.
  std::filesystem::create_directories(JournalPath() + "/inside");
  EXPECT_FALSE(session->SessionBegin());
  EXPECT_FALSE(session->Active());
  EXPECT_TRUE(AlertShown("Could not create the session file."));
  // With no journal the session behaves like one never begun and hands out reference 1, so work on
  // the document goes on unchanged.
  EXPECT_EQ(CSession::SessionBeginTransaction(25), 1);
}

TEST(JournalFormat, EveryKindHasItsHeaderSizeAndNamesCoverTheKinds) {
  // Indexed by kind. Kinds 0 and 11 lie just outside the valid range and give 0; 22 and 23 are the
  // header lengths that the record entries above show byte by byte.
  const uint32_t sizes[] = {0, 16, 16, 20, 20, 22, 23, 22, 16, 26, 16, 0};
  // The kind is printed as an int because a uint8_t would come out as a character.
  for (uint8_t kind = 0; kind < 12; ++kind) EXPECT_EQ(JournalHeaderSize(kind), sizes[kind]) << int(kind);
  // A kind word needs 0x0A in its high byte and a kind from 1 to 10 in its low byte; the checks
  // take both ends of that range, the values just past them and a wrong high byte.
  EXPECT_TRUE(IsJournalKindWord(0x0A01));
  EXPECT_TRUE(IsJournalKindWord(0x0A08));
  EXPECT_FALSE(IsJournalKindWord(0x0A00));
  EXPECT_TRUE(IsJournalKindWord(0x0A0A));
  EXPECT_FALSE(IsJournalKindWord(0x0A0B));
  EXPECT_FALSE(IsJournalKindWord(0x0B01));
  EXPECT_STREQ(TransactionName(1), "Open Document");
  // Numbers without a name, whether a gap such as 13 or past either end such as 0 and 55, give an
  // empty string and not a null pointer, so the result can be used as text directly.
  EXPECT_STREQ(TransactionName(13), "");
  EXPECT_STREQ(TransactionName(25), "Post Transactions");
  EXPECT_STREQ(TransactionName(54), "Create filters");
  EXPECT_STREQ(TransactionName(55), "");
  EXPECT_STREQ(TransactionName(0), "");
}

}  // namespace
