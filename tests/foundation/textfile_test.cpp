// Text files on real files under the test HOME and memory text files: line reading by each
// line-end rule, unbuffered, through a buffer smaller than a line and from memory alike;
// the byte-order mark, XML mode, lines longer than the caller's buffer, backwards reading;
// line writing with each line end, buffered writing in order and read back, the failed
// flush on close; the memory text file's end of text; and the creators: replacing a file
// only once the new one is closed, the temporary names, the panels and their types.
#include "foundation/files/textfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "foundation/text/pstring.h"
#include "platform/alert.h"
#include "platform/files.h"
#include "platform/memory.h"
#include "platform/panels.h"
#include "support/fail_capture.h"
#include "support/pstr.h"
#include "support/tempfolder.h"

namespace textfile_test {
namespace {

namespace fs = std::filesystem;
using qs_test::P;

constexpr OSType kText = MakeFourCC("TEXT");

// Binary mode keeps CR and LF bytes as they are on disk. A missing file also comes back as an
// empty string, so a test that needs the file to exist must check that separately.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The length comes from the string, so NUL bytes go into the handle too.
Handle HandleOf(const std::string& text) {
  Handle h = nullptr;
  PtrToHand(text.data(), &h, Size(text.size()));
  return h;
}

// A handle has no terminating NUL, so its size gives the length. The "<null>" marker keeps a null
// handle from passing for an empty text.
std::string TextOf(Handle h) {
  return h != nullptr ? std::string(*h, size_t(GetHandleSize(h))) : std::string("<null>");
}

// How the text is reached: the same lines must come out of each.
enum class Via { kUnbuffered, kBuffered, kMemory };
// Tests loop over this, so a reader that behaves differently in one way fails with that way's name
// in the trace.
const Via kEveryWay[] = {Via::kUnbuffered, Via::kBuffered, Via::kMemory};

const char* Name(Via via) {
  switch (via) {
    case Via::kUnbuffered:
      return "unbuffered";
    case Via::kBuffered:
      return "buffered";
    default:
      return "memory";
  }
}

// Neither creates nor opens the file on disk: the object just knows its path, which may not exist
// yet. The caller owns the result and usually passes it to Adopt.
CTextFile* NewFileFor(const std::string& path) {
  auto* file = new CTextFile;
  file->IDataFile();
  CFileSpec spec;
  spec.Specify(path.c_str());
  file->Specify(&spec);
  return file;
}

// Owns the files a test makes: Adopt records them and TearDown disposes of them. The folder is a
// member, so it outlives TearDown and is still there while files close.
class TextFileTest : public ::testing::Test {
 protected:
  // The panels and alerts are shared by the whole process, so queued answers and shown messages
  // from an earlier test must go first. A fatal failure here keeps the test body from running.
  void SetUp() override {
    ASSERT_TRUE(folder_.Made());
    platform::HeadlessPanels::Instance().Reset();
    platform::HeadlessAlerts::Instance().Reset();
    gNoGUI = false;
  }
  // Files go first, while the hooks and folder they were used with are still in place. The hooks
  // and gInitialDir are globals, and what one test leaves in them would reach the next.
  void TearDown() override {
    for (CTextFile* file : files_) file->Dispose();
    platform::HeadlessPanels::Instance().Reset();
    platform::HeadlessAlerts::Instance().Reset();
    gTextFileHooks = {};
    gInitialDir.IFileSpec();
  }

  // Null passes through unrecorded, so a creator's result can be adopted first and checked for
  // null afterwards.
  CTextFile* Adopt(CTextFile* file) {
    if (file != nullptr) files_.push_back(file);
    return file;
  }
  // Call this before disposing of an adopted file in a test; otherwise TearDown would dispose of
  // it a second time.
  void Forget(CTextFile* file) { std::erase(files_, file); }

  std::string Path(const std::string& name) const { return folder_.Path(name); }

  // A text file of the bytes, opened for reading the way given. A buffer of 3 bytes makes
  // every line cross blocks.
  CTextFile* Reader(const std::string& bytes, Via via, int32_t bufferSize = 3) {
    if (via == Via::kMemory) {
      auto* file = new CMemTextFile;
      file->IMemTextFile(HandleOf(bytes));
      return Adopt(file);
    }
    // The counter gives each input its own name, so several readers in one test don't overwrite
    // each other's bytes.
    std::string path = folder_.MakeFile("in" + std::to_string(++made_) + ".txt", bytes);
    CTextFile* file = Adopt(NewFileFor(path));
    // EXPECT rather than ASSERT, because ASSERT returns without a value and can't be used in a
    // function that returns a pointer.
    EXPECT_EQ(file->Open(fsRdPerm), noErr);
    if (via == Via::kBuffered) {
      EXPECT_EQ(file->UseBufferedIO(bufferSize), noErr);
    }
    return file;
  }

  // A new, empty file open for writing, buffered when a size is given.
  CTextFile* Writer(const std::string& name, int32_t bufferSize = 0) {
    // CreateNew has to come before Open, as nothing exists at the path yet. Read and write
    // permission lets a test go back and read what it wrote.
    CTextFile* file = Adopt(NewFileFor(Path(name)));
    EXPECT_EQ(file->CreateNew(0, kText), noErr);
    EXPECT_EQ(file->Open(fsRdWrPerm), noErr);
    if (bufferSize > 0) {
      EXPECT_EQ(file->UseBufferedIO(bufferSize), noErr);
    }
    return file;
  }

  // Collects lines, with their line ends, until ReadLine answers 0. A negative answer also ends
  // the loop but is reported as a failure. The limit of 1000 calls keeps a reader that makes no
  // progress from hanging the test.
  static std::vector<std::string> Lines(CTextFile* file, uint8_t lineEnd, int32_t max = 256) {
    std::vector<std::string> lines;
    std::vector<char> buffer(static_cast<size_t>(max));
    for (int guard = 0; guard < 1000; ++guard) {
      int32_t n = file->ReadLine(buffer.data(), max, lineEnd);
      if (n <= 0) {
        EXPECT_EQ(n, 0);
        break;
      }
      // ReadLine's count sets the length; nothing here relies on a terminating NUL in the buffer.
      lines.emplace_back(buffer.data(), size_t(n));
    }
    return lines;
  }

  qs_test::TempFolder folder_{"textfile"};
  std::vector<CTextFile*> files_;
  int made_ = 0;
};

using Lines_ = std::vector<std::string>;

// --- Reading lines ---

struct LineCase {
  const char* what;
  std::string bytes;
  uint8_t lineEnd;
  // Lines as ReadLine returns them, with the line end that was kept still attached.
  Lines_ lines;
  // Value of the file's lineEndKind after reading to the end: 3 in the cases where an LF was
  // dropped while reading by CR, otherwise 0.
  int16_t lineEndKind;
};

// Reading by any line end needs a look at the byte after a CR: an LF there is consumed, another
// byte must be put back. With blocks of 3, "ab\r\ncd\r\n" splits as "ab\r", "\ncd", "\r\n", so the
// LF of the first pair is already in the next block. Reading by CR drops LFs wherever they stand,
// which is why "ab\ncd\n" comes out as the single line "abcd".
TEST_F(TextFileTest, LinesEndByTheRuleAskedForWhicheverWayTheTextIsRead) {
  const LineCase cases[] = {
      {"CR lines", "ab\rcd\r", kReadCR, {"ab\r", "cd\r"}, 0},
      {"LF lines", "ab\ncd\n", kReadLF, {"ab\n", "cd\n"}, 0},
      {"CR LF read by CR: LF dropped", "ab\r\ncd\r\n", kReadCR, {"ab\r", "cd\r"}, 3},
      {"CR LF read by any: LF consumed", "ab\r\ncd\r\n", kReadAnyLineEnd, {"ab\r", "cd\r"}, 0},
      {"LF read by any", "ab\ncd\n", kReadAnyLineEnd, {"ab\n", "cd\n"}, 0},
      {"CR read by any: next byte put back", "ab\rcd\r", kReadAnyLineEnd, {"ab\r", "cd\r"}, 0},
      {"mixed", "a\rb\nc\r\nd", kReadAnyLineEnd, {"a\r", "b\n", "c\r", "d"}, 0},
      {"none at the end", "ab\rcd", kReadCR, {"ab\r", "cd"}, 0},
      {"empty lines kept", "a\r\r\rb", kReadCR, {"a\r", "\r", "\r", "b"}, 0},
      {"LF lines read by CR", "ab\ncd\n", kReadCR, {"abcd"}, 3},
      {"CR lines read by LF", "ab\rcd\r", kReadLF, {"ab\rcd\r"}, 0},
      {"byte-order mark dropped",
       "\xEF\xBB\xBF"
       "ab\rcd\r",
       kReadCR,
       {"ab\r", "cd\r"},
       0},
      {"only a byte-order mark", "\xEF\xBB\xBF", kReadCR, {}, 0},
      {"empty file", "", kReadAnyLineEnd, {}, 0},
      {"lone line end", "\r\n", kReadAnyLineEnd, {"\r"}, 0},
  };
  for (const LineCase& c : cases) {
    for (Via via : kEveryWay) {
      SCOPED_TRACE(std::string(c.what) + ", " + Name(via));
      CTextFile* file = Reader(c.bytes, via);
      EXPECT_EQ(Lines(file, c.lineEnd), c.lines);
      // Checked after the lines are read, since the value depends on the rule used: the same CR LF
      // bytes give 3 when read by CR and 0 when read by any line end.
      EXPECT_EQ(file->lineEndKind, c.lineEndKind);
    }
  }
}

// Ten letters with room for 5 give "abcde" and "fghij", and the CR LF is still unread after the
// second piece. The block of 4 is smaller than the piece of 5, so a piece has to be put together
// from more than one block.
TEST_F(TextFileTest, LineLongerThanTheBufferComesInPiecesOfTheBufferSize) {
  for (Via via : kEveryWay) {
    SCOPED_TRACE(Name(via));
    CTextFile* file = Reader("abcdefghij\r\nxy\r\n", via, 4);
    char buffer[5];
    // A full piece fills the buffer to its last byte, leaving no place for a NUL; callers must go
    // by the count.
    EXPECT_EQ(file->ReadLine(buffer, 5, kReadAnyLineEnd), 5);
    EXPECT_EQ(std::string(buffer, 5), "abcde");
    EXPECT_EQ(file->ReadLine(buffer, 5, kReadAnyLineEnd), 5);
    EXPECT_EQ(std::string(buffer, 5), "fghij");
    // The line end left over makes a line of its own; nothing is written past max.
    char guarded[4] = {'#', '#', '#', '#'};
    // With room for one byte the CR is stored and the LF after it is consumed without being
    // stored. Were the LF left behind, the next line would start with it instead of "xy".
    EXPECT_EQ(file->ReadLine(guarded, 1, kReadAnyLineEnd), 1);
    EXPECT_EQ(guarded[0], '\r');
    EXPECT_EQ(guarded[1], '#');
    EXPECT_EQ(file->ReadLine(buffer, 5, kReadAnyLineEnd), 3);
    EXPECT_EQ(std::string(buffer, 3), "xy\r");
    // Zero stands both for the end of the text and for a buffer without room, so a caller passing
    // 0 can't tell the two apart.
    EXPECT_EQ(file->ReadLine(buffer, 5, kReadAnyLineEnd), 0);  // the end
    EXPECT_EQ(file->ReadLine(buffer, 0, kReadAnyLineEnd), 0);  // no room
  }
}

// A tag after other text ends the line before it, so "<a>x" comes back without a line end although
// more text follows. In this mode a missing line end doesn't mean the last line. The spaces and
// the tab before a tag are skipped, also after a line end.
TEST_F(TextFileTest, XmlModeSkipsIndentingAndStartsALineAtEachTag) {
  for (Via via : kEveryWay) {
    SCOPED_TRACE(Name(via));
    CTextFile* file = Reader("  <a>x</a>\n\t <b/>\r\n<c>\n", via);
    // Set before the first ReadLine, so that the indenting at the very start is skipped too.
    file->xmlMode = 1;
    EXPECT_EQ(Lines(file, kReadAnyLineEnd), (Lines_{"<a>x", "</a>\n", "<b/>\r", "<c>\n"}));
  }
}

// FixUpIfUnixFile looks at the text and turns on lfToCr, after which LFs arrive as CRs. Where it
// stays off, reading by CR drops the LFs: "ab\rc\nd\r" has a CR first and gives "ab\r" and "cd\r".
// An LF that comes only after 1200 other bytes doesn't switch it on either, and is dropped as
// well.
TEST_F(TextFileTest, UnixFileIsReadAsCRLinesOnlyWhenItsFirstLineEndIsAnLF) {
  struct Case {
    std::string bytes;
    bool fixed;
    Lines_ lines;
  };
  const Case cases[] = {
      {"ab\ncd\n", true, {"ab\r", "cd\r"}},
      {"ab\r\ncd\r\n", false, {"ab\r", "cd\r"}},
      {"ab\rc\nd\r", false, {"ab\r", "cd\r"}},
      {"\n", false, {}},  // fewer than two bytes: left alone
      {std::string(1200, 'x') + "\n", false, {std::string(1200, 'x')}},
  };
  for (const Case& c : cases) {
    for (Via via : kEveryWay) {
      SCOPED_TRACE(c.bytes.substr(0, 12) + ", " + Name(via));
      // The 2048 bytes hold the longest case, 1201 bytes, in one block.
      CTextFile* file = Reader(c.bytes, via, 2048);
      file->FixUpIfUnixFile();
      EXPECT_EQ(file->lfToCr != 0, c.fixed);
      // The lines come out complete from the first byte, so the look ahead must leave the mark at
      // the start. Room for 2048 keeps the long line in one piece.
      EXPECT_EQ(Lines(file, kReadCR, 2048), c.lines);
    }
  }
}

// ReadLineBackwards returns the line that ends at the mark and reports where it starts; moving the
// mark there makes the line before it next. "one\rtwo\rthree\r" is 14 bytes, so the mark begins at
// 14 and the starts are 8, 4 and 0.
TEST_F(TextFileTest, BackwardsReadingGivesTheLinesFromTheEnd) {
  struct Case {
    const char* what;
    std::string bytes;
    uint8_t lineEnd;
    Lines_ lines;  // last first
  };
  const Case cases[] = {
      {"CR", "one\rtwo\rthree\r", kReadCR, {"three\r", "two\r", "one\r"}},
      {"no final line end", "one\rtwo\rthree", kReadCR, {"three", "two\r", "one\r"}},
      {"LF", "one\ntwo\nthree\n", kReadLF, {"three\n", "two\n", "one\n"}},
      {"empty line", "one\r\rthree\r", kReadCR, {"three\r", "\r", "one\r"}},
      {"CR LF by any", "one\r\ntwo\r\nthree\r\n", kReadAnyLineEnd, {"three\r", "two\r", "one\r"}},
      {"CR LF by CR", "one\r\ntwo\r\nthree\r\n", kReadCR, {"three\r", "two\r", "one\r"}},
  };
  for (const Case& c : cases) {
    for (Via via : kEveryWay) {
      SCOPED_TRACE(std::string(c.what) + ", " + Name(via));
      CTextFile* file = Reader(c.bytes, via);
      ASSERT_EQ(file->SetMark(int64_t(c.bytes.size()), fsFromStart), noErr);
      Lines_ lines;
      char buffer[64];
      // Any value above 0 would do: it just lets the loop begin. A start of 0 means the first line
      // has been read.
      uint32_t start = 1;
      for (int guard = 0; guard < 10 && start > 0; ++guard) {
        // The next mark must come from start, not from the count. In the CR LF text of 17 bytes
        // the last line starts at 10, but the count for "three\r" is 6 as the LF is left out, and
        // 17 - 6 would give 11.
        int32_t n = file->ReadLineBackwards(buffer, sizeof buffer, c.lineEnd, &start);
        ASSERT_GT(n, 0);
        lines.emplace_back(buffer, size_t(n));
        ASSERT_EQ(file->SetMark(start, fsFromStart), noErr);
      }
      EXPECT_EQ(lines, c.lines);
    }
  }
}

// --- Writing lines ---

TEST_F(TextFileTest, WriteLineEndsEachLineAsAsked) {
  struct Case {
    // Either one of the named line ends or the byte itself, as with 13, 10 and 9.
    int8_t lineEnd;
    // Goes into writeLfForCr, which turns the byte 13 into an LF but leaves kLineEndCR a CR. The
    // two are therefore not interchangeable, although both write a CR when the flag is off.
    bool lfForCr;
    std::string written;
  };
  const Case cases[] = {
      {kLineEndCRLF, false, "ab\r\n"},
      {kNoLineEnd, false, "ab"},
      {kLineEndCR, false, "ab\r"},
      {kLineEndCR, true, "ab\r"},
      {13, false, "ab\r"},
      {13, true, "ab\n"},
      {10, false, "ab\n"},
      {9, false, "ab\t"},
  };
  for (const Case& c : cases) {
    for (Via via : kEveryWay) {
      SCOPED_TRACE(std::to_string(c.lineEnd) + (c.lfForCr ? " lf for cr, " : ", ") + Name(via));
      if (via == Via::kMemory) {
        auto* mem = static_cast<CMemTextFile*>(Adopt(new CMemTextFile));
        // A null handle starts the memory file with no text; the first write has to make room.
        mem->IMemTextFile(nullptr);
        mem->writeLfForCr = c.lfForCr;
        // A length of -1 has WriteLine measure the C string itself.
        EXPECT_EQ(mem->WriteLine("ab", -1, c.lineEnd), noErr);
        EXPECT_EQ(TextOf(mem->text), c.written);
        continue;
      }
      std::string name = "out" + std::to_string(++made_) + ".txt";
      // The 64 bytes hold the whole line, so in the buffered case nothing needs to reach the disk
      // before Close.
      CTextFile* file = Writer(name, via == Via::kBuffered ? 64 : 0);
      file->writeLfForCr = c.lfForCr;
      EXPECT_EQ(file->WriteLine("ab", 2, c.lineEnd), noErr);
      // Writing sets the flag and a successful Close clears it.
      EXPECT_TRUE(file->written);
      EXPECT_EQ(file->Close(), noErr);
      EXPECT_FALSE(file->written);
      EXPECT_EQ(Slurp(Path(name)), c.written);
    }
  }
}

// Pieces of 4, 42, 3, 20, 1 and 4 bytes go through a buffer of 16. The pieces of 42 and 20 don't
// fit, and bytes already waiting must go out before them or the order on disk breaks.
TEST_F(TextFileTest, BufferedWritesOfEverySizeLandInOrder) {
  CTextFile* file = Writer("order.txt", 16);
  std::string expected;
  const std::string longLine(40, 'L');
  EXPECT_EQ(file->WriteLine("abc", 3, kLineEndCR), noErr);
  EXPECT_EQ(file->WriteLine(longLine.c_str(), int32_t(longLine.size()), kLineEndCRLF), noErr);
  EXPECT_EQ(file->WriteSome("xyz", 3), noErr);
  EXPECT_EQ(file->WriteSome(longLine.data(), 20), noErr);
  // An empty line still writes its line end, here a single LF.
  EXPECT_EQ(file->WriteLine("", 0, 10), noErr);
  EXPECT_EQ(file->WriteLine("tail", -1, kNoLineEnd), noErr);
  expected = "abc\r" + longLine + "\r\nxyz" + longLine.substr(0, 20) + "\ntail";
  uint32_t mark = 0;
  EXPECT_EQ(file->GetMark(&mark), noErr);
  // The mark is where the next byte would go, waiting bytes included: 4 + 42 + 3 + 20 + 1 + 4 =
  // 74.
  EXPECT_EQ(mark, expected.size());
  uint32_t length = 0;
  EXPECT_EQ(file->GetLength(&length), noErr);  // counts the waiting bytes
  EXPECT_EQ(length, expected.size());
  EXPECT_EQ(file->Close(), noErr);
  EXPECT_EQ(Slurp(Path("order.txt")), expected);
}

// One buffer of 8 bytes serves both directions. When the mark moves back, bytes still waiting must
// not be lost, or the second line would come back short.
TEST_F(TextFileTest, WrittenLinesReadBackThroughTheSameBuffer) {
  CTextFile* file = Writer("both.txt", 8);
  EXPECT_EQ(file->WriteLine("first", -1, kLineEndCR), noErr);
  EXPECT_EQ(file->WriteLine("second line", -1, kLineEndCR), noErr);
  ASSERT_EQ(file->SetMark(0, fsFromStart), noErr);
  EXPECT_EQ(Lines(file, kReadCR), (Lines_{"first\r", "second line\r"}));
  // Overwriting after reading goes where the mark is.
  ASSERT_EQ(file->SetMark(0, fsFromStart), noErr);
  // Reading has filled the buffer and moved on through the file, so the write must go by the mark
  // of 0 and not by where reading stopped. Five bytes replace five, and the CR after them stays.
  EXPECT_EQ(file->WriteSome("FIRST", 5), noErr);
  EXPECT_EQ(file->Close(), noErr);
  EXPECT_EQ(Slurp(Path("both.txt")), "FIRST\rsecond line\r");
}

// The 100000 letters test that the formatted text isn't cut to a fixed size. The format takes %#s
// for a Pascal string, and WriteLineF ends the line with a CR by itself.
TEST_F(TextFileTest, WriteLineFWritesFormattedLinesOfAnyLength) {
  const std::string big(100000, 'q');
  // Writer takes 0 as unbuffered; 4096 is far smaller than the first line, so that line can't fit
  // in the buffer.
  for (int32_t bufferSize : {0, 4096}) {
    SCOPED_TRACE(bufferSize);
    std::string name = "fmt" + std::to_string(bufferSize) + ".txt";
    CTextFile* file = Writer(name, bufferSize);
    // The temporary from P lives until the end of the full expression, so its pointer stays valid
    // during the call.
    EXPECT_EQ(file->WriteLineF("%s|%d|%#s", big.c_str(), 42, P("pascal").data()), noErr);
    EXPECT_EQ(file->WriteLineF("short %d", 7), noErr);
    EXPECT_EQ(file->Close(), noErr);
    std::string text = Slurp(Path(name));
    // The 19 bytes are "|42|pascal\r", 11, and "short 7\r", 8.
    EXPECT_EQ(text.size(), big.size() + 19);
    EXPECT_EQ(text.find_first_not_of('q'), big.size());
    EXPECT_EQ(text.substr(big.size()), "|42|pascal\rshort 7\r");
  }
  auto* mem = static_cast<CMemTextFile*>(Adopt(new CMemTextFile));
  mem->IMemTextFile(nullptr);
  EXPECT_EQ(mem->WriteLineF("%d-%s", 5, big.c_str()), noErr);
  // EXPECT_TRUE on the comparison keeps a failure from printing two texts of 100000 letters.
  EXPECT_TRUE(TextOf(mem->text) == "5-" + big + "\r");
}

// On a buffered file noErr from a write may just mean that the bytes were accepted. The 4 bytes of
// "new\r" fit in the 64, so the missing write permission comes to light at Close. Callers must
// check what Close returns, and after a failure the file is still open.
TEST_F(TextFileTest, FailedFlushOnCloseIsAnsweredAndTheFileStaysOpen) {
  std::string path = folder_.MakeFile("readonly.txt", "old");
  CTextFile* file = Adopt(NewFileFor(path));
  ASSERT_EQ(file->Open(fsRdPerm), noErr);
  ASSERT_EQ(file->UseBufferedIO(64), noErr);
  EXPECT_EQ(file->WriteLine("new", -1, kLineEndCR), noErr);  // waits in the buffer
  EXPECT_EQ(file->Close(), wrPermErr);
  EXPECT_TRUE(file->IsOpen());
  EXPECT_EQ(Slurp(path), "old");
}

// The mark goes to 6, then back 2 to 4; reading "45" brings it to 6 again. From there -20 would
// land at -14, which is answered with posErr, while a mode that isn't supported goes through the
// fail call.
TEST_F(TextFileTest, BufferedMarkTakesOnlyModesFromTheStartAndFromTheMark) {
  CTextFile* file = Reader("0123456789", Via::kBuffered, 4);
  EXPECT_EQ(file->SetMark(6, fsFromStart), noErr);
  EXPECT_EQ(file->SetMark(-2, fsFromMark), noErr);
  char two[2];
  EXPECT_EQ(file->ReadSome(two, 2), noErr);
  EXPECT_EQ(std::string(two, 2), "45");
  EXPECT_EQ(file->SetMark(-20, fsFromMark), posErr);
  EXPECT_THROW(file->SetMark(0, fsFromLEOF), qs_test::FailCalled);
  // Past the length: the bytes there are and the end of file.
  ASSERT_EQ(file->SetMark(8, fsFromStart), noErr);
  char four[4];
  // Four bytes asked for at 8 of 10 put 2 in the buffer and answer eofErr. The last two places of
  // four hold nothing to compare.
  EXPECT_EQ(file->ReadSome(four, 4), eofErr);
  EXPECT_EQ(std::string(four, 2), "89");
}

// Has ReadFileIntoHandle leave the file as it was: a closed one is closed again, and an open one
// keeps its mark. The text is converted as lfToCr asks, and the handle belongs to the caller.
TEST_F(TextFileTest, ReadFileIntoHandleReadsTheWholeFileAsReadSomeDoes) {
  std::string path = folder_.MakeFile("whole.txt", "a\nb\n");
  CTextFile* file = Adopt(NewFileFor(path));
  file->lfToCr = 1;
  Handle whole = file->ReadFileIntoHandle();  // opened and closed again
  EXPECT_EQ(TextOf(whole), "a\rb\r");
  EXPECT_FALSE(file->IsOpen());
  DisposeHandle(whole);

  ASSERT_EQ(file->Open(fsRdPerm), noErr);
  // A mark other than 0 shows that the old position is restored and not just reset to the start.
  ASSERT_EQ(file->SetMark(2, fsFromStart), noErr);
  whole = file->ReadFileIntoHandle();
  EXPECT_EQ(TextOf(whole), "a\rb\r");
  uint32_t mark = 0;
  EXPECT_EQ(file->GetMark(&mark), noErr);
  EXPECT_EQ(mark, 2u);
  DisposeHandle(whole);

  CTextFile* missing = Adopt(NewFileFor(Path("missing.txt")));
  // A file that can't be opened gives a null handle instead of a failure.
  EXPECT_EQ(missing->ReadFileIntoHandle(), nullptr);
}

// --- Memory text files ---

TEST_F(TextFileTest, MemoryTextFileReadsWhatItHoldsThenAnswersEndOfFile) {
  auto* mem = static_cast<CMemTextFile*>(Adopt(new CMemTextFile));
  mem->IMemTextFile(HandleOf("0123456789"));
  ASSERT_EQ(mem->SetMark(4, fsFromStart), noErr);
  char bytes[20];
  // From 4 there are 6 bytes left of the 20 asked for. They are copied, the mark moves to 10, and
  // the answer is eofErr even though bytes were delivered.
  EXPECT_EQ(mem->ReadSome(bytes, 20), eofErr);
  EXPECT_EQ(std::string(bytes, 6), "456789");
  uint32_t mark = 0;
  EXPECT_EQ(mem->GetMark(&mark), noErr);
  EXPECT_EQ(mark, 10u);
  EXPECT_EQ(mem->ReadSome(bytes, 1), eofErr);

  // Writing past the end grows the text; a line is appended at the end.
  ASSERT_EQ(mem->SetMark(8, fsFromStart), noErr);
  // Two of the four bytes replace "89" and two are added, so the text grows from 10 to 12 bytes.
  EXPECT_EQ(mem->WriteSome("ABCD", 4), noErr);
  ASSERT_EQ(mem->SetMark(0, fsFromStart), noErr);
  // The mark is at 0, yet the line goes to the end: WriteLine on a memory file ignores the mark,
  // unlike WriteSome. It leaves the mark after the new bytes, 12 + 3 + 2 = 17.
  EXPECT_EQ(mem->WriteLine("end", -1, kLineEndCRLF), noErr);
  EXPECT_EQ(TextOf(mem->text), "01234567ABCDend\r\n");
  EXPECT_EQ(mem->GetMark(&mark), noErr);
  EXPECT_EQ(mark, 17u);

  Handle copy = mem->ReadFileIntoHandle();
  EXPECT_EQ(TextOf(copy), TextOf(mem->text));
  // The handle is a separate copy, so disposing of it doesn't take the file's own text away.
  EXPECT_NE(copy, mem->text);
  DisposeHandle(copy);

  // Close on a memory file puts the mark back to 0.
  EXPECT_EQ(mem->Close(), noErr);
  EXPECT_EQ(mem->GetMark(&mark), noErr);
  EXPECT_EQ(mark, 0u);
  Str255 name;
  mem->GetName(name);
  EXPECT_EQ(PToStd(name), "<Text>");
  EXPECT_EQ(mem->GetFileExtension(), "");
  EXPECT_THROW(mem->SetMark(0, fsFromLEOF), qs_test::FailCalled);
  EXPECT_THROW(mem->SetLength(0), qs_test::FailCalled);

  auto* twin = static_cast<CMemTextFile*>(mem->Copy());  // a text of its own
  EXPECT_NE(twin->text, mem->text);
  EXPECT_EQ(TextOf(twin->text), TextOf(mem->text));
  // The twin isn't adopted, so it is disposed of here. It has its own handle, and mem is still
  // disposed of in TearDown.
  twin->Dispose();
}

// --- Creators ---

bool NoLeftovers(const std::string& folder) {
  // A name starting with ".qs-" counts as a leftover. The iterator doesn't go into subfolders, so
  // just the folder itself is searched.
  for (const auto& item : fs::directory_iterator(folder))
    if (item.path().filename().string().starts_with(".qs-")) return false;
  return true;
}

TEST_F(TextFileTest, NewTextReplacesAnExistingFileOnlyWhenClosed) {
  std::string path = folder_.MakeFile("Export.txt", "old contents");
  // Permissions unlike those of a plain new file, so the check after Close shows that the
  // replacement takes over the old file's.
  fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The panel's answer must be queued before the creator runs, because the creator shows the panel
  // and uses the answer at once.
  platform::HeadlessPanels::Instance().QueueSave(folder_.Root(), "Export.txt");
  CTextFile* file = Adopt(CreateTextFile(P("Export.txt")));
  ASSERT_NE(file, nullptr);
  EXPECT_FALSE(file->IsOpen());
  EXPECT_EQ(platform::HeadlessPanels::Instance().Shown().back().asShown.message,
            "Please name the text file");

  ASSERT_EQ(file->Open(fsWrPerm), noErr);
  // The 9 bytes of "new line\r" don't fit in 4, so text has to leave the buffer before Close. The
  // old contents still being there shows that it doesn't go to the path itself.
  ASSERT_EQ(file->UseBufferedIO(4), noErr);
  EXPECT_EQ(file->WriteLine("new line", -1, kLineEndCR), noErr);
  // Until the new text is closed, a crash leaves the old file whole.
  EXPECT_EQ(Slurp(path), "old contents");
  Str255 name;
  // The name is the one the user chose, both while the new text is being written and after it has
  // taken the old file's place.
  file->GetRealName(name);
  EXPECT_EQ(PToStd(name), "Export.txt");

  EXPECT_EQ(file->Close(), noErr);
  EXPECT_EQ(Slurp(path), "new line\r");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_TRUE(NoLeftovers(folder_.Root()));
  file->GetRealName(name);
  EXPECT_EQ(PToStd(name), "Export.txt");

  // Made again but never written: the old file stays.
  platform::HeadlessPanels::Instance().QueueSave(folder_.Root(), "Export.txt");
  // Not adopted, because it is disposed of right below. It was never opened, so disposing of it
  // must neither replace the old file nor leave a temporary one.
  CTextFile* unused = CreateTextFile(P("Export.txt"));
  ASSERT_NE(unused, nullptr);
  unused->Dispose();
  EXPECT_EQ(Slurp(path), "new line\r");
  EXPECT_TRUE(NoLeftovers(folder_.Root()));
}

TEST_F(TextFileTest, FileForWritingIsNewAndOpenAndReplacesOnClose) {
  std::string path = folder_.MakeFile("script.out", "previous");
  CTextFile* file = Adopt(CreateTextFileForWriting(path.c_str()));
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->IsOpen());
  // Starts at 99 so that the 0 below must come from GetLength.
  uint32_t length = 99;
  EXPECT_EQ(file->GetLength(&length), noErr);
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(file->WriteLine("result", -1, 10), noErr);
  EXPECT_EQ(Slurp(path), "previous");
  Forget(file);
  file->Dispose();  // closes on the way out
  EXPECT_EQ(Slurp(path), "result\n");
  EXPECT_TRUE(NoLeftovers(folder_.Root()));

  CTextFile* fresh = Adopt(CreateTextFileForWriting(Path("new.out").c_str()));
  ASSERT_NE(fresh, nullptr);
  // Closing without a write still puts an empty file at the path. This differs from a file made
  // through the panel and disposed of without being opened, which changes nothing.
  EXPECT_EQ(fresh->Close(), noErr);
  EXPECT_TRUE(fs::exists(Path("new.out")));
  // A folder that doesn't exist gives null, not a file that fails later.
  EXPECT_EQ(CreateTextFileForWriting(Path("no/such/folder.out").c_str()), nullptr);
}

TEST_F(TextFileTest, CrashWhileWritingTheNewTextLeavesTheOldFileWhole) {
  std::string path = folder_.MakeFile("ledger.txt", "every line of the old ledger\r");
  pid_t child = fork();
  ASSERT_GE(child, 0);
  // The child reports through its exit status, 2 when it got no file, since a gtest failure
  // recorded here would stay in the child. _exit skips destructors and exit handlers, so the child
  // doesn't close the file or clean up the folder that the parent still needs.
  if (child == 0) {
    CTextFile* file = CreateTextFileForWriting(path.c_str());
    if (file == nullptr) _exit(2);
    // About 3300 bytes go through a buffer of 16, so much of the new text has left the buffer when
    // the child ends.
    file->UseBufferedIO(16);
    for (int i = 0; i < 100; ++i)
      file->WriteLine("a new line that is being written", -1, kLineEndCR);
    _exit(0);  // ended before the file is closed
  }
  int status = 0;
  // The old file can be judged only after the child has ended. WIFEXITED comes before WEXITSTATUS
  // because the status has no meaning for a child ended by a signal.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(Slurp(path), "every line of the old ledger\r");
}

// The name is a prefix and a suffix chosen by type, with a counter in hex between them. A type
// that isn't known, such as 'zzzz', gets "TempText" and ".txt".
TEST_F(TextFileTest, TempTextFilesAreNamedByTypeAndCountFromTheProcessId) {
  struct Case {
    OSType type;
    const char* prefix;
    const char* suffix;
  };
  const Case cases[] = {
      {MakeFourCC("PDF "), "Document ", ".pdf"},     {MakeFourCC("HTML"), "Quillstack.", ".html"},
      {MakeFourCC("plst"), "Quillstack.", ".plist"}, {MakeFourCC(".log"), "Trace.", ".log"},
      {MakeFourCC("JPEG"), "Image ", ".jpeg"},       {MakeFourCC("PNG "), "Image ", ".png"},
      {MakeFourCC("QIF "), "Statement ", ".qif"},    {MakeFourCC("XML "), "Data ", ".xml"},
      {MakeFourCC("XMLX"), "Data ", ".xmlix"},       {MakeFourCC("zzzz"), "TempText", ".txt"},
  };
  // Multiplying by 65536 shifts the process id by four hex digits: process 0x1234 counts from
  // 0x12340000 up to 0x1234FFFF. Processes running at the same time thus have separate ranges.
  const unsigned long first = static_cast<unsigned long>(getpid()) * 65536ul;
  std::vector<std::string> names;
  for (const Case& c : cases) {
    CTextFile* file = Adopt(CreateTempTextFile(c.type));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->IsOpen());
    std::string name = fs::path(file->GetNativePathString()).filename().string();
    ASSERT_TRUE(name.starts_with(c.prefix) && name.ends_with(c.suffix)) << name;
    std::string digits = name.substr(std::strlen(c.prefix),
                                     name.size() - std::strlen(c.prefix) - std::strlen(c.suffix));
    unsigned long counter = std::stoul(digits, nullptr, 16);
    EXPECT_GE(counter, first);
    EXPECT_LT(counter, first + 65536);
    names.push_back(name);
    EXPECT_EQ(file->WriteLine("x", -1, kLineEndCR), noErr);
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end());

  std::string path = CreateTempFile("pdf");
  EXPECT_TRUE(path.ends_with(".pdf")) << path;
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), 0u);
  // Here the kind is a string, not a type code. "html-nocss" shares the extension of HTML, and
  // "csv" falls back to ".txt".
  EXPECT_TRUE(CreateTempFile("html-nocss").ends_with(".html"));
  EXPECT_TRUE(CreateTempFile("csv").ends_with(".txt"));
}

// The colon in the title becomes a dash, and a name already taken gets "-1" before the extension.
// The first file must still exist when the second is made, or there would be no clash.
TEST_F(TextFileTest, EnclosuresAreNamedAfterTheirTitleAndNeverReplaceOne) {
  CTextFile* first = Adopt(CreateTempTextFileForEnclosure(MakeFourCC("HTML"), P("Sales: May"), 0));
  CTextFile* second = Adopt(CreateTempTextFileForEnclosure(MakeFourCC("HTML"), P("Sales: May"), 0));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(fs::path(first->GetNativePathString()).filename(), "Sales- May.html");
  EXPECT_EQ(fs::path(second->GetNativePathString()).filename(), "Sales- May-1.html");

  // A title of 255 bytes loses its middle, never its start or its extension.
  std::string title = "Start" + std::string(245, 'm') + "Final";
  CTextFile* longer = Adopt(CreateTempTextFileForEnclosure(MakeFourCC("HTML"), P(title), 0));
  ASSERT_NE(longer, nullptr);
  std::string name = fs::path(longer->GetNativePathString()).filename().string();
  EXPECT_EQ(name.size(), 250u);
  EXPECT_TRUE(name.starts_with("Startmmm")) << name;
  EXPECT_TRUE(name.ends_with("mFinal.html")) << name;

  // With the plain text type the title isn't used, and the name is made as for other temporary
  // files.
  CTextFile* plain = Adopt(CreateTempTextFileForEnclosure(kText, P("ignored"), 0));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(fs::path(plain->GetNativePathString()).filename().string().starts_with("TempText"));

  // The spec returned belongs to the caller, who disposes of it after use.
  CFileSpec* spec = WriteStringToTempFile("enclosed text");
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(Slurp(spec->GetNativePathString()), "enclosed text");
  spec->Dispose();
  // The data starts with a NUL, so its length must be passed along; measured as a C string it
  // would be empty. The expected string needs its length of 3 for the same reason.
  spec = WriteDataToTempFile("\0\1\2", 3);
  ASSERT_NE(spec, nullptr);
  EXPECT_EQ(Slurp(spec->GetNativePathString()), std::string("\0\1\2", 3));
  spec->Dispose();
}

TEST_F(TextFileTest, PanelsOfferTheFlaggedTypeFirstAndReportTheChoice) {
  auto& panels = platform::HeadlessPanels::Instance();
  // The flag works both ways: going in, it puts HTML first in the type menu; coming back, it tells
  // which type the user picked.
  unsigned char isHTML = 1;
  // The index counts from 0 in the order shown, so 1 is "Text file" here and the flag comes back
  // as 0.
  panels.QueueSave(folder_.Root(), "Report.txt", 1);  // the user picks the second type
  CTextFile* file = Adopt(CreateTextOrHTMLFile(P("Report.html"), &isHTML));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(panels.Shown().back().asShown.typeMenu,
            (std::vector<std::string>{"HTML file", "Text file"}));
  EXPECT_EQ(isHTML, 0);
  EXPECT_TRUE(fs::exists(Path("Report.txt")));
  EXPECT_NE(gHTMLCreator, MakeFourCC("????"));

  unsigned char isXML = 0;
  // Index 2 is the third of three types, and picking it sets isXML, which went in as 0.
  panels.QueueSave(folder_.Root(), "Data.qsxml", 2);
  file = Adopt(CreateTextOrXMLFile(P("Data.txt"), &isXML, 1));
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(panels.Shown().back().asShown.typeMenu.size(), 3u);
  EXPECT_EQ(isXML, 1);

  // A cancelled panel gives null, the same answer as a creator that fails.
  panels.QueueCancel();
  EXPECT_EQ(CreateXMLFile(P("x.xml")), nullptr);
  EXPECT_EQ(panels.Shown().back().asShown.message, "Please name the xml file");

  // The export options decide the kind of file; without them there is none.
  EXPECT_EQ(CreateTransTextFile(P("t.txt"), nullptr), nullptr);
  // TearDown clears this hook. It is set after the call above, which needs to find no hook in
  // place.
  gTextFileHooks.transExportOptions = [](int16_t* option) {
    *option = 3;
    return true;
  };
  panels.QueueCancel();
  int16_t option = 0;
  EXPECT_EQ(CreateTransTextFile(P("t.xml"), &option), nullptr);
  // The option reaches the caller even though the panel was cancelled, and it also chose the xml
  // panel.
  EXPECT_EQ(option, 3);
  EXPECT_EQ(panels.Shown().back().asShown.message, "Please name the xml file");
}

TEST_F(TextFileTest, OpenPanelsOpenForReadingAndShowAnOpenError) {
  auto& panels = platform::HeadlessPanels::Instance();
  std::string path = folder_.MakeFile("Bank.qbo", "<OFX>\n");
  panels.QueueChoose({path});
  CTextFile* file = Adopt(OpenQIFFile());
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(file->IsOpen());
  // The type follows the chosen file and not the name of the function that opened it.
  EXPECT_EQ(file->fileType, MakeFourCC("QBO "));
  EXPECT_EQ(panels.Shown().back().asShown.message, "Please select a QIF, QBO or OFX file");

  // No file exists at this path, so the panel succeeds and the open fails. The caller gets null,
  // and the user has already been shown an alert.
  panels.QueueChoose({Path("Gone.txt")});
  EXPECT_EQ(OpenTextFile(1), nullptr);
  EXPECT_FALSE(platform::HeadlessAlerts::Instance().Shown().empty());
  EXPECT_EQ(panels.Shown().back().asShown.message, "Please select a text file");
}

}  // namespace

}  // namespace textfile_test
