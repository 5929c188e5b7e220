// File objects and data files on real files in a fresh folder under the test HOME: creating
// and replacing, opening with and without the wait for a held file, exclusive access,
// reads and writes at the mark, lengths and marks in both widths, whole-file reads and
// writes, deletion, renaming, base names, and specifications made from file objects.
#include "foundation/files/datafile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "foundation/files/file.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "support/fail_capture.h"
#include "support/tempfolder.h"

namespace {

namespace fs = std::filesystem;

// Exposes the fork reference, which callers never see.
class ForkProbe : public CDataFile {
 public:
  int32_t Fork() const { return fork; }
};

// Shared by the tests and not emptied by the fixture, so a test clears it before installing the
// hook.
std::vector<std::string> gErrors;
void CollectErrors(const char* message) {
  gErrors.emplace_back(message);
}

class DataFileTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so no test runs without its folder.
  void SetUp() override { ASSERT_TRUE(folder_.Made()); }
  // Clears the hook even when a failed ASSERT left the test before its own reset.
  void TearDown() override { gErrorHook = nullptr; }

  std::string Path(const std::string& relative) const { return folder_.Path(relative); }
  std::string MakeFile(const std::string& relative, const std::string& text = "data") const {
    return folder_.MakeFile(relative, text);
  }
  // Points the file object at a path under the folder.
  void Point(CFile& file, const std::string& relative) const {
    // The specification is gone when this returns, so the file object must keep its own copy of
    // it.
    CFileSpec spec;
    spec.Specify(Path(relative).c_str());
    file.Specify(&spec);
  }
  // Reads through a separate stream, so the tests see what is on disk and not what the file object
  // believes. It works while a fork is open, since the hold on a file only stops other file
  // objects. A file that can't be opened also reads as "".
  static std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static std::string RealName(const CFile& file) {
    Str255 name;
    file.GetRealName(name);
    return PToStd(name);
  }

  qs_test::TempFolder folder_{"datafile"};
};

// --- Creating ---

TEST_F(DataFileTest, CreateNewMakesAnEmptyClosedFileOfTheTypeAndRefusesATakenName) {
  CDataFile file;
  Point(file, "Report.txt");
  // The creator comes first and the type second, as the checks on the catalog entry below confirm.
  EXPECT_EQ(file.CreateNew(MakeFourCC("R*ch"), MakeFourCC("TEXT")), noErr);
  EXPECT_FALSE(file.IsOpen());
  ASSERT_TRUE(fs::exists(Path("Report.txt")));
  EXPECT_EQ(fs::file_size(Path("Report.txt")), 0u);
  platform::CatalogEntry entry;
  ASSERT_EQ(platform::GetCatalogEntry(Path("Report.txt"), entry), noErr);
  if (entry.fileType != 0) {  // the file system keeps attributes
    EXPECT_EQ(entry.fileType, MakeFourCC("TEXT"));
    EXPECT_EQ(entry.fileCreator, MakeFourCC("R*ch"));
  }

  // A taken name is left as it was, never emptied.
  MakeFile("Taken.txt", "keep me");
  Point(file, "Taken.txt");
  EXPECT_EQ(file.CreateNew(0, MakeFourCC("TEXT")), dupFNErr);
  EXPECT_EQ(Slurp(Path("Taken.txt")), "keep me");

  // Neither an invisible request nor a missing folder changes the name it is made under.
  Point(file, "Hidden.tmp");
  EXPECT_EQ(file.CreateNew(0, 0, true), noErr);
  EXPECT_TRUE(fs::exists(Path("Hidden.tmp")));
  // The folder exists while the specification is made and is removed before CreateNew, so the
  // error comes from the creation itself.
  fs::create_directory(Path("gone"));
  Point(file, "gone/New.txt");
  fs::remove(Path("gone"));
  EXPECT_EQ(file.CreateNew(0, 0), fnfErr);
}

TEST_F(DataFileTest, CreateNewReplaceExistingReplacesAFile) {
  MakeFile("Export.csv", "old rows");
  CDataFile file;
  Point(file, "Export.csv");
  ASSERT_EQ(file.OpenNoWait(fsRdWrPerm), noErr);  // an open file is closed first
  // CreateNew would answer dupFNErr for this name; here the old rows are gone and an empty, closed
  // file is left.
  EXPECT_EQ(file.CreateNewReplaceExisting(0, MakeFourCC("TEXT")), noErr);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_EQ(Slurp(Path("Export.csv")), "");
}

// --- Opening and closing ---

TEST_F(DataFileTest, OpenAnswersWhatThePathNames) {
  fs::create_directory(Path("Folder"));
  struct Case {
    const char* relative;
    OSErr expected;
  } cases[] = {
      {"Missing.txt", fnfErr},
      {"no/such/folder.txt", fnfErr},
      {"Folder", notAFileErr},
  };
  for (const Case& c : cases) {
    // The repeated opens also show that a failed read-write open creates nothing: had the first
    // one made Missing.txt, the next would succeed.
    for (int8_t permission : {fsRdPerm, fsRdWrPerm}) {
      CDataFile file;
      Point(file, c.relative);
      EXPECT_EQ(file.Open(permission), c.expected) << c.relative;
      EXPECT_EQ(file.OpenNoWait(permission), c.expected) << c.relative;
      EXPECT_FALSE(file.IsOpen()) << c.relative;
    }
  }
  // Never given a specification; it answers like a missing file.
  CDataFile unnamed;
  EXPECT_EQ(unnamed.Open(fsRdPerm), fnfErr);
}

TEST_F(DataFileTest, WithoutAForkEveryForkOperationAnswersFileNotOpen) {
  MakeFile("Closed.txt", "abc");
  CDataFile file;
  Point(file, "Closed.txt");
  char buffer[4];
  int64_t mark = 7;
  // The handle and the text start with known values, so the checks at the end can show that a
  // refused ReadAll touches neither.
  Handle h = nullptr;
  std::string text = "unchanged";
  EXPECT_EQ(file.Close(), -38);
  EXPECT_EQ(file.ReadSome(buffer, 1), -38);
  EXPECT_EQ(file.WriteSome("x", 1), -38);
  EXPECT_EQ(file.SetMark(0, fsFromStart), -38);
  EXPECT_EQ(file.GetMark(&mark), -38);
  EXPECT_EQ(file.SetLength(0), -38);
  EXPECT_EQ(file.ReadAll(&h), -38);
  EXPECT_EQ(file.ReadAll(text), -38);
  EXPECT_EQ(file.FlushFork(), -38);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(Slurp(Path("Closed.txt")), "abc");
}

TEST_F(DataFileTest, AReadWriteOpenHoldsTheFileAlone) {
  MakeFile("Books.quillstack");
  CDataFile holder, other;
  Point(holder, "Books.quillstack");
  Point(other, "Books.quillstack");
  ASSERT_EQ(holder.OpenNoWait(fsRdWrPerm), noErr);
  // Both objects live in one process, so the hold must belong to the single open. A lock owned by
  // the process, such as a POSIX fcntl record lock, would let this second open through.
  EXPECT_EQ(other.OpenNoWait(fsRdWrPerm), permErr);
  EXPECT_EQ(other.OpenNoWait(fsRdPerm), permErr);
  EXPECT_FALSE(other.IsOpen());
  ASSERT_EQ(holder.Close(), noErr);
  // Close gave up the hold; without that this would be permErr again.
  EXPECT_EQ(other.OpenNoWait(fsRdWrPerm), noErr);
}

TEST_F(DataFileTest, ReadersShareAFileButKeepWritersOut) {
  MakeFile("Books.quillstack");
  CDataFile first, second, writer;
  for (CDataFile* file : {&first, &second, &writer}) Point(*file, "Books.quillstack");
  ASSERT_EQ(first.OpenNoWait(fsRdPerm), noErr);
  EXPECT_EQ(second.OpenNoWait(fsRdPerm), noErr);
  // Read-only opens share the hold, but a read-write open needs the file alone, so even one reader
  // is enough to refuse it.
  EXPECT_EQ(writer.OpenNoWait(fsRdWrPerm), permErr);
}

TEST_F(DataFileTest, OpenWaitsForAHeldFileThenAnswersPermissionError) {
  MakeFile("Locked.txt");
  CDataFile holder, waiter;
  Point(holder, "Locked.txt");
  Point(waiter, "Locked.txt");
  ASSERT_EQ(holder.Open(fsRdWrPerm), noErr);
  gErrors.clear();
  gErrorHook = CollectErrors;
  // The steady clock doesn't jump when the system time is set, so the measured wait can be
  // compared with the minimum below.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(waiter.Open(fsRdWrPerm), permErr);
  auto waited = std::chrono::steady_clock::now() - start;
  // Removed before the checks, so that nothing later is added to the list being counted.
  gErrorHook = nullptr;
  EXPECT_FALSE(waiter.IsOpen());
  // Seven attempts, each failure logged, six waits of 250 ms between them.
  ASSERT_EQ(gErrors.size(), 7u);
  for (const std::string& message : gErrors) {
    EXPECT_EQ(message,
              "Permissions error - the file Locked.txt appears to be locked by another program or "
              "you don't have file access rights. ");
  }
  // Six waits of 250 ms make 1500 ms. Only the lower bound is checked, since a busy machine may
  // take longer.
  EXPECT_GE(waited, std::chrono::milliseconds(1500));
}

TEST_F(DataFileTest, AFileWithoutAccessRightsAnswersPermissionError) {
  if (geteuid() == 0) GTEST_SKIP() << "access rights do not bind the superuser";
  std::string path = MakeFile("Private.txt");
  fs::permissions(path, fs::perms::none);
  CDataFile file;
  Point(file, "Private.txt");
  // The same code as for a file held by another object; callers can't tell the two causes apart by
  // it.
  EXPECT_EQ(file.OpenNoWait(fsRdPerm), permErr);
  EXPECT_FALSE(file.IsOpen());
}

TEST_F(DataFileTest, OpeningAnOpenFileKeepsItsFork) {
  MakeFile("Twice.txt", "abc");
  CDataFile file;
  Point(file, "Twice.txt");
  ASSERT_EQ(file.Open(fsRdPerm), noErr);
  // A second open is refused with -49 whatever permission it asks for. The ReadAll that follows
  // shows that the first fork was neither closed nor replaced.
  EXPECT_EQ(file.Open(fsRdPerm), -49);
  EXPECT_EQ(file.OpenNoWait(fsRdWrPerm), -49);
  std::string text;
  EXPECT_EQ(file.ReadAll(text), noErr);
  EXPECT_EQ(text, "abc");
  EXPECT_EQ(file.Close(), noErr);
  EXPECT_EQ(file.Close(), -38);
}

TEST_F(DataFileTest, AForkIsNeverNumberedZero) {
  MakeFile("Zero.txt");
  // A duplicate of standard input is kept so that it can be put back after descriptor 0 has been
  // freed.
  int savedInput = dup(0);
  ASSERT_GE(savedInput, 0);
  close(0);  // the next descriptor handed out is 0
  ForkProbe file;
  Point(file, "Zero.txt");
  OSErr error = file.OpenNoWait(fsRdPerm);
  // Put back before the first check on the result, because a failing ASSERT would leave the test
  // with standard input still changed. dup2 also closes whatever holds 0 by then.
  dup2(savedInput, 0);
  close(savedInput);
  ASSERT_EQ(error, noErr);
  // POSIX hands out the lowest free number, so a plain open would get 0 here; the file object has
  // to move its fork to a higher one.
  EXPECT_GT(file.Fork(), 0);
  EXPECT_TRUE(file.IsOpen());
}

TEST_F(DataFileTest, DisposeClosesTheFileAndACopyHasNoForkOfItsOwn) {
  MakeFile("Ledger.txt", "abc");
  // Made with new because Dispose ends the object itself; it is not to be deleted or used
  // afterwards.
  auto* file = new CDataFile;
  file->IDataFile();
  Point(*file, "Ledger.txt");
  ASSERT_EQ(file->Open(fsRdWrPerm), noErr);

  // The copy takes over the specification but not the fork. If it shared the fork, disposing of
  // the copy would close the original's file.
  auto* copy = static_cast<CDataFile*>(file->Copy());
  EXPECT_FALSE(copy->IsOpen());
  EXPECT_EQ(copy->Close(), -38);
  EXPECT_EQ(RealName(*copy), "Ledger.txt");
  copy->Dispose();
  std::string text;
  EXPECT_EQ(file->ReadAll(text), noErr);  // the original's fork survived the copy
  EXPECT_EQ(text, "abc");

  file->Dispose();
  CDataFile again;
  Point(again, "Ledger.txt");
  // Succeeds only if Dispose gave up the read-write hold; otherwise it would answer permErr.
  EXPECT_EQ(again.OpenNoWait(fsRdWrPerm), noErr);
}

// --- Marks, reads and writes ---

TEST_F(DataFileTest, ReadsAndWritesGoAtTheMark) {
  MakeFile("Marks.txt", "");
  CDataFile file;
  Point(file, "Marks.txt");
  ASSERT_EQ(file.Open(fsRdWrPerm), noErr);
  ASSERT_EQ(file.WriteSome("hello world", 11), noErr);
  int64_t mark = 0;
  EXPECT_EQ(file.GetMark(&mark), noErr);
  EXPECT_EQ(mark, 11);

  // The order of the rows matters. With 11 bytes, -5 from the end gives 6 and -1 gives 10; the
  // next row moves -4 from that 10 and gives 6 again. fsAtMark then ignores its 99 and stays at 6.
  struct Case {
    int64_t position;
    int16_t mode;
    int64_t expected;
  } cases[] = {
      {6, fsFromStart, 6},  {-5, fsFromLEOF, 6}, {-1, fsFromLEOF, 10},
      {-4, fsFromMark, 6},  {99, fsAtMark, 6},   {0, fsFromStart, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(file.SetMark(c.position, c.mode), noErr) << c.position << " " << c.mode;
    EXPECT_EQ(file.GetMark(&mark), noErr);
    EXPECT_EQ(mark, c.expected) << c.position << " " << c.mode;
  }

  // One byte more than is read, and zeroed, so that the text is terminated for the comparison.
  char word[6] = {};
  ASSERT_EQ(file.SetMark(6, fsFromStart), noErr);
  EXPECT_EQ(file.ReadSome(word, 5), noErr);
  EXPECT_STREQ(word, "world");
  ASSERT_EQ(file.SetMark(0, fsFromStart), noErr);
  ASSERT_EQ(file.WriteSome("J", 1), noErr);
  // Writing replaces bytes in place and inserts nothing, so the length stays 11. The change is
  // visible on disk without a flush or close.
  EXPECT_EQ(Slurp(Path("Marks.txt")), "Jello world");

  // Fewer bytes than asked before the end: the end-of-file error, the mark at the end.
  char tail[8] = {};
  // 11 - 3 = 8, so only the three bytes "rld" are left for a read of 8.
  ASSERT_EQ(file.SetMark(-3, fsFromLEOF), noErr);
  EXPECT_EQ(file.ReadSome(tail, 8), eofErr);
  EXPECT_STREQ(tail, "rld");
  EXPECT_EQ(file.GetMark(&mark), noErr);
  EXPECT_EQ(mark, 11);

  // A positioned read leaves the mark where it was; past the end it answers end of file.
  char at[6] = {};
  ASSERT_EQ(file.SetMark(2, fsFromStart), noErr);
  EXPECT_EQ(file.ReadAt(6, at, 5), noErr);
  EXPECT_STREQ(at, "world");
  EXPECT_EQ(file.GetMark(&mark), noErr);
  EXPECT_EQ(mark, 2);
  // Only 2 of the 4 bytes asked for lie between 9 and the end at 11.
  EXPECT_EQ(file.ReadAt(9, at, 4), eofErr);
  EXPECT_EQ(file.ReadAt(20, at, 1), eofErr);
  // Mark and end are now both 11, so -20 would lead to -9 in either relative mode.
  ASSERT_EQ(file.SetMark(11, fsFromStart), noErr);

  // A mark before the start by the relative modes is refused and moves nothing.
  EXPECT_EQ(file.SetMark(-20, fsFromMark), -40);
  EXPECT_EQ(file.SetMark(-20, fsFromLEOF), -40);
  EXPECT_EQ(file.SetMark(0, 7), paramErr);
  EXPECT_EQ(file.GetMark(&mark), noErr);
  EXPECT_EQ(mark, 11);
}

TEST_F(DataFileTest, NegativeSeekFromTheStartIsFatal) {
  MakeFile("Seek.txt", "abc");
  CDataFile file;
  Point(file, "Seek.txt");
  ASSERT_EQ(file.Open(fsRdPerm), noErr);
  // A fatal failure reaches the test as an exception. Returning normally from SetMark is the error
  // case here, hence the ADD_FAILURE.
  try {
    file.SetMark(-1, fsFromStart);
    ADD_FAILURE() << "no failure";
  } catch (const qs_test::FailCalled& failure) {
    EXPECT_STREQ(failure.what(), "negative seek");
  }
  // The end of the file is 3, so this leads to 2. It also shows that the fork still works after
  // the fatal call.
  EXPECT_EQ(file.SetMark(-1, fsFromLEOF), noErr);
}

TEST_F(DataFileTest, ChangesOnAReadOnlyForkAreRefused) {
  MakeFile("ReadOnly.txt", "abc");
  CDataFile file;
  Point(file, "ReadOnly.txt");
  ASSERT_EQ(file.Open(fsRdPerm), noErr);
  Handle h = nullptr;
  // A real handle is needed here, since WriteAll answers a null one with nilHandleErr.
  ASSERT_EQ(PtrToHand("xyz", &h, 3), noErr);
  EXPECT_EQ(file.WriteSome("x", 1), wrPermErr);
  EXPECT_EQ(file.WriteAll(h), wrPermErr);
  EXPECT_EQ(file.WriteAll(std::string("x")), wrPermErr);
  // Growing and cutting are both refused: 10 is above the length of 3, and 0 below it.
  EXPECT_EQ(file.SetLength(10), wrPermErr);
  EXPECT_EQ(file.SetLength(0), wrPermErr);
  EXPECT_EQ(file.Preallocate(4096), wrPermErr);
  DisposeHandle(h);
  EXPECT_EQ(Slurp(Path("ReadOnly.txt")), "abc");
}

// --- Lengths ---

TEST_F(DataFileTest, LengthOfAnOpenForkAndOfAClosedFile) {
  MakeFile("Length.txt", "12345");
  CDataFile file;
  Point(file, "Length.txt");
  // Starts at a value the file can't have, so that a call which stores nothing is noticed.
  uint32_t length = 99;
  int64_t wide = 99;
  EXPECT_EQ(file.GetLength(&length), noErr);  // closed: the size on disk
  EXPECT_EQ(length, 5u);

  ASSERT_EQ(file.Open(fsRdWrPerm), noErr);
  EXPECT_EQ(file.SetLength(8), noErr);
  EXPECT_EQ(file.GetLength(&wide), noErr);
  EXPECT_EQ(wide, 8);
  // Growing from 5 to 8 fills the gap with three zero bytes. The explicit count keeps them in the
  // expected string, which would otherwise end at "12345".
  EXPECT_EQ(Slurp(Path("Length.txt")), std::string("12345\0\0\0", 8));
  EXPECT_EQ(file.SetLength(2), noErr);
  EXPECT_EQ(file.GetLength(&length), noErr);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(Slurp(Path("Length.txt")), "12");

  // Space reserved ahead leaves the length alone.
  EXPECT_EQ(file.Preallocate(1 << 20), noErr);
  EXPECT_EQ(file.GetLength(&length), noErr);
  EXPECT_EQ(length, 2u);
  EXPECT_EQ(file.FlushFork(), noErr);
  file.Close();

  // A closed file that is not there has no length: an error, not 0 as if empty.
  CDataFile missing;
  Point(missing, "Missing.txt");
  EXPECT_EQ(missing.GetLength(&wide), fnfErr);
  // The variable held 8 before, so the failing call itself stores 0. Callers must look at the
  // error to tell a missing file from an empty one.
  EXPECT_EQ(wide, 0);
  // Asked of the file closed above, so the time is available without a fork.
  EXPECT_NE(file.GetModTime(), 0u);
}

TEST_F(DataFileTest, LengthsAndMarksBeyond32BitsAreErrorsInThe32BitForms) {
  // 5 * 2^30 is 5368709120, above the 32-bit limit of 4294967295. Cut to 32 bits it would read as
  // 1073741824, a believable but wrong length, which is why the narrow forms answer an error and
  // store 0.
  constexpr int64_t kFiveGigabytes = int64_t(5) << 30;
  std::string path = MakeFile("Large.bin", "");
  fs::resize_file(path, uint64_t(kFiveGigabytes));  // sparse: no space is used
  CDataFile file;
  Point(file, "Large.bin");
  uint32_t length = 99;
  int64_t wide = 0;
  EXPECT_EQ(file.GetLength(&length), -1310);  // closed
  EXPECT_EQ(length, 0u);
  ASSERT_EQ(file.Open(fsRdPerm), noErr);
  EXPECT_EQ(file.GetLength(&wide), noErr);
  EXPECT_EQ(wide, kFiveGigabytes);
  // The hook is in place for the one call on the open file only, so exactly one message is
  // expected.
  gErrors.clear();
  gErrorHook = CollectErrors;
  EXPECT_EQ(file.GetLength(&length), -1310);
  gErrorHook = nullptr;
  EXPECT_EQ(length, 0u);
  ASSERT_EQ(gErrors.size(), 1u);
  // This message gives the full path, whereas the one for a locked file gives only the name.
  EXPECT_EQ(gErrors[0], "error getting file length (-1310) for " + path);
  // Puts the mark at 5368709119, still too large for the 32-bit form.
  EXPECT_EQ(file.SetMark(-1, fsFromLEOF), noErr);
  uint32_t mark = 99;
  EXPECT_EQ(file.GetMark(&mark), -1310);
  EXPECT_EQ(mark, 0u);
  EXPECT_EQ(file.GetMark(&wide), noErr);
  EXPECT_EQ(wide, kFiveGigabytes - 1);
}

// --- Whole files ---

TEST_F(DataFileTest, WriteAllOfAHandleReplacesTheWholeFileAndReadAllGivesItBack) {
  MakeFile("Whole.bin", "a much longer previous content");
  CDataFile file;
  Point(file, "Whole.bin");
  ASSERT_EQ(file.Open(fsRdWrPerm), noErr);
  // The zero byte and the line end must come back unchanged: the handle forms carry raw bytes and
  // don't stop at a zero as the text form does.
  const char bytes[] = {'a', '\0', 'b', '\n', 'c'};
  Handle out = nullptr;
  ASSERT_EQ(PtrToHand(bytes, &out, sizeof bytes), noErr);
  ASSERT_EQ(file.SetMark(3, fsFromStart), noErr);  // WriteAll starts from the start anyway
  // The old content is longer than these 5 bytes, so any part of it left uncut would show in the
  // comparison.
  EXPECT_EQ(file.WriteAll(out), noErr);
  DisposeHandle(out);
  EXPECT_EQ(Slurp(Path("Whole.bin")), std::string(bytes, sizeof bytes));

  // ReadAll creates the handle when it is given a null one, and the caller then has to dispose of
  // it.
  Handle made = nullptr;  // made to the file's size
  EXPECT_EQ(file.ReadAll(&made), noErr);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(std::string(*made, size_t(GetHandleSize(made))), std::string(bytes, sizeof bytes));
  DisposeHandle(made);

  // Shrinks from 100 bytes to 5, so the handle's size afterwards is the number of bytes read.
  Handle given = NewHandle(100);  // resized to the file's size
  EXPECT_EQ(file.ReadAll(&given), noErr);
  EXPECT_EQ(std::string(*given, size_t(GetHandleSize(given))), std::string(bytes, sizeof bytes));
  DisposeHandle(given);

  // The cast selects the handle overload. The null handle is refused before the file is cut, so
  // the content survives.
  EXPECT_EQ(file.WriteAll(Handle(nullptr)), nilHandleErr);
  EXPECT_EQ(Slurp(Path("Whole.bin")), std::string(bytes, sizeof bytes));
}

TEST_F(DataFileTest, ReadAllIntoTextStopsAtTheFirstZeroByte) {
  // The count of 5 is needed, because the literal alone would end at the zero byte and leave only
  // "ab" in the file.
  MakeFile("Text.txt", std::string("ab\0cd", 5));
  CDataFile file;
  Point(file, "Text.txt");
  ASSERT_EQ(file.Open(fsRdPerm), noErr);
  std::string text = "previous";
  EXPECT_EQ(file.ReadAll(text), noErr);
  // Shorter than the file's 5 bytes, and the earlier text is replaced, not added to.
  EXPECT_EQ(text, "ab");
}

TEST_F(DataFileTest, WriteAllOfTextWritesAtTheMarkAndCutsNothing) {
  MakeFile("Text.txt", "0123456789");
  CDataFile file;
  Point(file, "Text.txt");
  ASSERT_EQ(file.Open(fsRdWrPerm), noErr);
  // Unlike the handle form, the text form starts at the mark: "xy" fills positions 2 and 3, "z"
  // follows at 4, and "56789" stays.
  ASSERT_EQ(file.SetMark(2, fsFromStart), noErr);
  EXPECT_EQ(file.WriteAll(std::string("xy")), noErr);
  EXPECT_EQ(file.WriteAll(std::string("z")), noErr);
  std::string text;
  // The mark stands at 5 after the writes, yet the whole text comes back: ReadAll reads from the
  // start wherever the mark is.
  EXPECT_EQ(file.ReadAll(text), noErr);
  EXPECT_EQ(text, "01xyz56789");
}

// --- Deleting and renaming ---

TEST_F(DataFileTest, ThrowOutClosesAndDeletesTheFile) {
  MakeFile("Temp.txt");
  CDataFile file;
  Point(file, "Temp.txt");
  ASSERT_EQ(file.Open(fsRdWrPerm), noErr);
  EXPECT_EQ(file.ThrowOut(), noErr);
  EXPECT_FALSE(file.IsOpen());
  EXPECT_FALSE(fs::exists(Path("Temp.txt")));
  // The object still names the deleted file, so a second call finds nothing to delete.
  EXPECT_EQ(file.ThrowOut(), fnfErr);
}

TEST_F(DataFileTest, ChangeNameRenamesOnDiskAndInTheSpecification) {
  MakeFile("Old.txt", "contents");
  MakeFile("Taken.txt", "other");
  CDataFile file;
  Point(file, "Old.txt");
  ASSERT_EQ(file.Open(fsRdPerm), noErr);
  // Names are passed as Pascal strings, so they are converted from ordinary text first.
  Str255 newName, takenName;
  StdToP("New.txt", newName);
  StdToP("Taken.txt", takenName);
  EXPECT_EQ(file.ChangeName(newName), noErr);
  EXPECT_EQ(RealName(file), "New.txt");
  EXPECT_FALSE(fs::exists(Path("Old.txt")));
  EXPECT_EQ(file.GetNativePathString(), Path("New.txt"));
  std::string text;
  EXPECT_EQ(file.ReadAll(text), noErr);  // the open fork follows the file
  EXPECT_EQ(text, "contents");

  // POSIX rename() silently replaces an existing target, so a taken name has to be refused
  // explicitly. After the refusal both files and the specification are unchanged.
  EXPECT_EQ(file.ChangeName(takenName), dupFNErr);
  EXPECT_EQ(RealName(file), "New.txt");
  EXPECT_EQ(Slurp(Path("New.txt")), "contents");
  EXPECT_EQ(Slurp(Path("Taken.txt")), "other");
}

// --- Names and specifications ---

TEST_F(DataFileTest, BaseNameCutsTheExtensionOnlyWhenTheFirstDotIsNearTheEnd) {
  // The first dot decides whether to cut, the last dot where. With at most 10 characters after the
  // first dot the name is cut at the last: "archive.tar.gz" has 6 and becomes "archive.tar". With
  // 11 or more it stays whole. The accented name has 10 characters but 11 UTF-8 bytes after its
  // first dot, so counting bytes would wrongly keep ".txt". Its literal is split because the "c"
  // would otherwise be read as part of the hex escape.
  struct Case {
    const char* name;
    const char* base;
  } cases[] = {
      {"abcde.ghijkl.xyz", "abcde.ghijkl"},                // first dot 10 from the end
      {"ab.defghijklmnopqrstu.xyz", "ab.defghijklmnopqrstu.xyz"},  // first dot 22 from the end
      {"Books.quillstack", "Books"},
      {"Books.quillstack1", "Books.quillstack1"},          // 11 after the only dot
      {"archive.tar.gz", "archive.tar"},
      {"report", "report"},
      {"Caf\xC3\xA9.B\xC3\xBC" "cher.txt", "Caf\xC3\xA9.B\xC3\xBC" "cher"},  // characters, not bytes
  };
  for (const Case& c : cases) {
    MakeFile(c.name);
    CFile file;
    Point(file, c.name);
    Str255 base;
    file.GetBaseName(base);
    EXPECT_EQ(PToStd(base), c.base) << c.name;
  }
}

TEST_F(DataFileTest, NamesAndExtensionOfAFile) {
  MakeFile("Books.quillstack");
  CFile file;
  Point(file, "Books.quillstack");
  Str255 name;
  // GetName gives the name without its extension, GetRealName the name as it is on disk.
  file.GetName(name);
  EXPECT_EQ(PToStd(name), "Books");
  EXPECT_EQ(RealName(file), "Books.quillstack");
  EXPECT_EQ(file.GetFileExtension(), "quillstack");
  EXPECT_EQ(file.GetNativePathString(), Path("Books.quillstack"));
  // No such file is made; the extension comes from the name alone.
  Point(file, "README");
  EXPECT_EQ(file.GetFileExtension(), "");
  EXPECT_EQ(CFile().GetFileExtension(), "");
  EXPECT_EQ(file.Open(fsRdPerm), -1);  // the base has no fork
  EXPECT_EQ(file.Close(), -1);
}

TEST_F(DataFileTest, SpecifyFromAFileCopiesItsSpecificationAsAFile) {
  MakeFile("Books.quillstack");
  CDataFile file;
  Point(file, "Books.quillstack");
  // The caller owns the returned specification and has to dispose of it.
  CFileSpec* copy = file.GetFileSpec();
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetNativePathString(), Path("Books.quillstack"));
  EXPECT_TRUE(file.IsSameFile(copy));
  copy->Dispose();

  CFileSpec spec;
  // Set beforehand to show that Specify resets it: a specification taken from a file object never
  // stays marked as a folder.
  spec.isFolder = 1;
  spec.Specify(&file);
  EXPECT_EQ(spec.GetNativePathString(), Path("Books.quillstack"));
  EXPECT_EQ(PToStd(spec.name), "Books.quillstack");
  EXPECT_TRUE(spec.Good());
  EXPECT_EQ(spec.isFolder, 0);
  ASSERT_EQ(file.Open(fsRdPerm), noErr);  // open or not, the same
  CFileSpec again;
  again.Specify(&file);
  EXPECT_TRUE(again.IsSameObject(&spec));

  // The cast selects the overload for file objects. A null one clears what the specification held,
  // so the earlier name doesn't linger.
  spec.Specify(static_cast<CFile*>(nullptr));
  EXPECT_FALSE(spec.Good());
  EXPECT_EQ(PToStd(spec.name), "");
}

}  // namespace
