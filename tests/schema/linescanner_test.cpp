// The line scanner over memory text files and a real file: choosing LF or CR lines, fields
// split at tabs, comments, fields and lines too long (passed over whole), upper-casing, the
// cooked values of each field type by its codec with bad numbers refused, the end of the
// file, and a read error.
#include "schema/linescanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "foundation/files/textfile.h"
#include "schema/schema.h"
#include "platform/alert.h"
#include "platform/locale.h"
#include "platform/memory.h"
#include "support/tempfolder.h"

namespace {

// Reads the last of the four alert texts, where the scanner leaves the text of a field it refuses.
// Null is passed for the three that are not wanted.
std::string Param3() {
  Str255 text;
  GetParamText(nullptr, nullptr, nullptr, text);
  return PToStd(text);
}

// Holds one scanner and its file at a time for each test, together with the number formatter and
// the cleared alert record that the scanner's work relies on.
class LineScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed locale keeps the results from depending on the settings of the machine that runs the
    // tests.
    platform::SetLocaleID("en_AU");
    gFormat = new CNumFormatter;
    platform::HeadlessAlerts::Instance().Reset();
    gNoGUI = false;
  }
  void TearDown() override {
    // The scanner and file go before the formatter is deleted, so neither outlives it.
    Drop();
    delete gFormat;
    gFormat = nullptr;
    platform::SetLocaleID("");
    platform::HeadlessAlerts::Instance().Reset();
  }

  // A scanner over a memory text file of the bytes.
  CLineScanner& Scan(const std::string& bytes) {
    Handle h = nullptr;
    // PtrToHand copies the bytes into a new handle, so the caller may pass a temporary string.
    PtrToHand(bytes.data(), &h, Size(bytes.size()));
    auto* mem = new CMemTextFile;
    mem->IMemTextFile(h);
    return ScanFile(mem);
  }
  CLineScanner& ScanFile(CTextFile* file) {
    // The previous pointers are overwritten without being disposed of, so a test that scans more
    // than once must call Drop in between, as the loops over cases do.
    file_ = file;
    scanner_ = new CLineScanner;
    scanner_->ILineScanner(file_);
    return *scanner_;
  }

  void Drop() {
    // The scanner goes first because it reads from the file. Clearing both pointers lets TearDown
    // call Drop again after a test has already done so.
    if (scanner_ != nullptr) scanner_->Dispose();
    if (file_ != nullptr) file_->Dispose();
    scanner_ = nullptr;
    file_ = nullptr;
  }

  // The fields of the current line, as GetRaw gives them.
  static std::vector<std::string> Fields(CLineScanner& scanner) {
    std::vector<std::string> fields;
    Str255 field;
    // The limit of 100 ends the loop even if the scanner never reports the end of the line, so a
    // fault shows as a wrong result and not as a hang.
    for (int guard = 0; guard < 100 && !scanner.EOLine(); ++guard) {
      EXPECT_EQ(scanner.GetRaw(field, 255, false), kScanDone);
      fields.push_back(PToStd(field));
    }
    return fields;
  }

  // Every line to the end, the usual way: comments skipped.
  static std::vector<std::vector<std::string>> Records(CLineScanner& scanner) {
    std::vector<std::vector<std::string>> records;
    for (int guard = 0; guard < 100 && !scanner.EOFile(); ++guard) {
      EXPECT_EQ(scanner.ReadLine(), kScanDone);
      // The fields of a comment line are left unread; the next ReadLine starts on a new line
      // regardless.
      if (!scanner.IsComment()) records.push_back(Fields(scanner));
    }
    return records;
  }

  CTextFile* file_ = nullptr;
  CLineScanner* scanner_ = nullptr;
};

using Records_ = std::vector<std::vector<std::string>>;

TEST_F(LineScannerTest, ReadsByLFOnlyWhenTheStartHoldsLFsAndNoCR) {
  struct Case {
    std::string bytes;
    // The line end chosen, as a character code: 10 is LF and 13 is CR. A start holding both, or
    // neither, gives CR.
    uint8_t lineEnd;
    Records_ records;
  };
  const Case cases[] = {
      {"a\tb\nc\td\n", 10, {{"a", "b"}, {"c", "d"}}},
      {"a\tb\r\nc\td\r\n", 13, {{"a", "b"}, {"c", "d"}}},
      {"a\tb\rc\td\r", 13, {{"a", "b"}, {"c", "d"}}},
      {"a\tb\nc\td", 10, {{"a", "b"}, {"c", "d"}}},  // a last line without a line end
      {"a\tb\rc", 13, {{"a", "b"}, {"c"}}},          // a last line of one byte is still read
      {"a\tb", 13, {{"a", "b"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bytes);
    CLineScanner& scanner = Scan(c.bytes);
    // Checked before any ReadLine, so the choice has to be made while the scanner is being set up.
    EXPECT_EQ(scanner.lineEnd, c.lineEnd);
    EXPECT_EQ(Records(scanner), c.records);
    // Rewind must put the line count back to 0 and give the same records again, including a last
    // line that has no line end.
    scanner.Rewind();
    EXPECT_EQ(scanner.lineNumber, 0u);
    EXPECT_EQ(Records(scanner), c.records);
    Drop();
  }
}

TEST_F(LineScannerTest, FieldsSplitAtTabsAndCommentLinesAreMarked) {
  // Six lines: three fields with an empty one in the middle, an empty line, three comments opened
  // by #, > and /, and a line whose first field is empty. The count of 6 at the end includes the
  // empty line and the comments.
  CLineScanner& scanner = Scan("a\t\tc\r\r#note\r>quote\r/path\r\tx\r");
  EXPECT_EQ(scanner.ReadLine(), kScanDone);
  EXPECT_EQ(Fields(scanner), (std::vector<std::string>{"a", "", "c"}));
  EXPECT_TRUE(scanner.EOLine());
  Str255 field;
  EXPECT_EQ(scanner.GetRaw(field, 255, false), kScanDone);  // past the end: empty
  EXPECT_EQ(field[0], 0);

  EXPECT_EQ(scanner.ReadLine(), kScanDone);  // an empty line: one empty field
  EXPECT_FALSE(scanner.IsComment());
  EXPECT_EQ(Fields(scanner), (std::vector<std::string>{""}));
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(scanner.ReadLine(), kScanDone);
    EXPECT_TRUE(scanner.IsComment());
  }
  EXPECT_EQ(scanner.ReadLine(), kScanDone);
  EXPECT_FALSE(scanner.IsComment());
  EXPECT_EQ(Fields(scanner), (std::vector<std::string>{"", "x"}));
  EXPECT_EQ(scanner.lineNumber, 6u);
  EXPECT_TRUE(scanner.EOFile());
}

TEST_F(LineScannerTest, FieldTooLongGivesItsStartAndTheNextFieldIsTheOneAfterIt) {
  // 300 characters are more than a Str255 can hold, so this field is too long even at the largest
  // limit.
  const std::string huge(300, 'h');
  CLineScanner& scanner = Scan("abcdef\tnext\t" + huge + "\tlast\r");
  ASSERT_EQ(scanner.ReadLine(), kScanDone);
  Str255 field;
  // The limit of 3 cuts what is stored to "abc", while the alert text keeps the whole "abcdef".
  // For the huge field the alert text is cut as well, at 255.
  EXPECT_EQ(scanner.GetRaw(field, 3, false), kScanFieldTooLong);
  EXPECT_EQ(PToStd(field), "abc");
  EXPECT_EQ(Param3(), "abcdef");
  EXPECT_EQ(scanner.GetRaw(field, 255, false), kScanDone);
  EXPECT_EQ(PToStd(field), "next");
  EXPECT_EQ(scanner.GetRaw(field, 255, false), kScanFieldTooLong);
  EXPECT_EQ(PToStd(field), huge.substr(0, 255));
  EXPECT_EQ(Param3(), huge.substr(0, 255));
  EXPECT_EQ(scanner.GetRaw(field, 255, false), kScanDone);
  EXPECT_EQ(PToStd(field), "last");
  EXPECT_TRUE(scanner.EOLine());
}

TEST_F(LineScannerTest, UpperCaseTurnsBlanksIntoUnderscores) {
  // The bytes C3 BC are a small u with umlaut in UTF-8, and C3 9C is its capital. Upper-casing
  // must therefore treat the pair as one character.
  CLineScanner& scanner = Scan("new york\tz\xC3\xBCrich\r");
  ASSERT_EQ(scanner.ReadLine(), kScanDone);
  Str255 field;
  EXPECT_EQ(scanner.GetRaw(field, 255, true), kScanDone);
  EXPECT_EQ(PToStd(field), "NEW_YORK");
  EXPECT_EQ(scanner.GetRaw(field, 255, true), kScanDone);
  EXPECT_EQ(PToStd(field), "Z\xC3\x9CRICH");
}

TEST_F(LineScannerTest, LineThatFillsTheBlockIsRefusedAndPassedOverWhole) {
  // These lengths stand on both sides of the limit. 1998 characters and the closing tab make 1999,
  // which is accepted; one character more is refused; 4500 is far beyond it, so passing over that
  // line must go on to its real end.
  const std::string at1998(1998, 'a');
  const std::string at1999(1999, 'b');
  const std::string at4500(4500, 'c');
  CLineScanner& scanner = Scan(at1998 + "\r" + at1999 + "\r" + at4500 + "\rshort\tline\r");
  EXPECT_EQ(scanner.ReadLine(), kScanDone);
  EXPECT_EQ(scanner.lineLength, 1999u);  // its line end became the closing tab
  EXPECT_EQ(scanner.ReadLine(), kScanLineTooLong);
  EXPECT_EQ(scanner.lineLength, 0u);
  // A refused line counts as a comment, so a loop that skips comments takes no fields from it.
  EXPECT_TRUE(scanner.IsComment());
  EXPECT_EQ(scanner.ReadLine(), kScanLineTooLong);
  EXPECT_EQ(scanner.ReadLine(), kScanDone);
  EXPECT_EQ(Fields(scanner), (std::vector<std::string>{"short", "line"}));
  // Refused lines are not counted: the two accepted ones give 2.
  EXPECT_EQ(scanner.lineNumber, 2u);
  EXPECT_TRUE(scanner.EOFile());
}

TEST_F(LineScannerTest, CookedFieldsTakeTheirFieldsTypeAndBadNumbersAreRefused) {
  struct Case {
    tFieldSchema field;
    const char* text;
    int16_t result;
    std::vector<uint8_t> bytes;  // the value stored, in the machine's order
  };
  // Lays a value out with its low byte first, as the machine stores it.
  auto le32 = [](uint32_t v) {
    return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  };
  // Numbers are refused when they don't fit: 70000 in a short, 256 in an unsigned byte. 300 is
  // 0x012C, stored as 44, 1. "BANK" becomes 0x42414E4B, its first letter in the highest byte.
  // 12.34 is held as 1234, or 0x04D2, after two zero bytes. A string of length 11 has a length
  // byte and ten characters, so "twelve chars" is refused unless kFieldMayCut allows "twelve cha".
  const Case cases[] = {
      {tFieldSchema(nullptr, kLong, 4, 0, 0), "-1234", kScanDone, le32(uint32_t(-1234))},
      {tFieldSchema(nullptr, kLong, 4, 0, 0), "99999999999", kScanNotConvertible, {}},
      {tFieldSchema(nullptr, kShort, 2, 0, 0), "300", kScanDone, {44, 1}},
      {tFieldSchema(nullptr, kShort, 2, 0, 0), "70000", kScanNotConvertible, {}},
      {tFieldSchema(nullptr, kByte, 1, kFieldUnsigned, 0), "256", kScanNotConvertible, {}},
      {tFieldSchema(nullptr, kBoolean, 2, 0, 0), "Yes", kScanDone, {1, 0}},
      {tFieldSchema(nullptr, kBoolean, 2, 0, 0), "No", kScanDone, {0, 0}},
      {tFieldSchema(nullptr, kCharLong, 4, 0, 0), "BANK", kScanDone, le32(0x42414E4B)},
      {tFieldSchema(nullptr, kChar, 1, 0, 0), "Q", kScanDone, {'Q'}},
      {tFieldSchema(nullptr, kDecimal, 6, 0, 0), "12.34", kScanDone, {0, 0, 0xD2, 0x04, 0, 0}},
      {tFieldSchema(nullptr, kString, 11, 0, 0),
       "ten chars!",
       kScanDone,
       {10, 't', 'e', 'n', ' ', 'c', 'h', 'a', 'r', 's', '!'}},
      {tFieldSchema(nullptr, kString, 11, 0, 0), "twelve chars", kScanFieldTooLong, {}},
      {tFieldSchema(nullptr, kString, 11, kFieldMayCut, 0),
       "twelve chars",
       kScanDone,
       {10, 't', 'w', 'e', 'l', 'v', 'e', ' ', 'c', 'h', 'a'}},
      {tFieldSchema(nullptr, kBinary, 2, 0, 0), "0xZZ", kScanNotConvertible, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CLineScanner& scanner = Scan(std::string(c.text) + "\tafter\r");
    ASSERT_EQ(scanner.ReadLine(), kScanDone);
    uint8_t value[64];
    // Filling with 0xEE keeps zeros expected in a value from passing when nothing was written.
    std::memset(value, 0xEE, sizeof value);
    EXPECT_EQ(scanner.GetCooked(value, &c.field, false), c.result);
    // The stored bytes are compared only on success; for a refused field the test makes no claim
    // about what the buffer holds.
    if (c.result == kScanDone) {
      EXPECT_EQ(std::vector<uint8_t>(value, value + c.bytes.size()), c.bytes);
    }
    if (c.result == kScanNotConvertible) {
      EXPECT_EQ(Param3(), c.text);
    }
    Str255 after;
    EXPECT_EQ(scanner.GetRaw(after, 255, false), kScanDone);  // the field is passed either way
    EXPECT_EQ(PToStd(after), "after");
    Drop();
  }
}

TEST_F(LineScannerTest, EmptyFileIsAtItsEndBeforeAnyRead) {
  CLineScanner& scanner = Scan("");
  EXPECT_TRUE(scanner.EOFile());
  EXPECT_EQ(scanner.ReadLine(), kScanDone);  // a read that finds nothing: one empty field
  // The closing tab is there even when no bytes were read, which makes the length 1 and not 0.
  EXPECT_EQ(scanner.lineLength, 1u);
}

TEST_F(LineScannerTest, ReadErrorIsShownAndAnswered) {
  qs_test::TempFolder folder("linescanner");
  std::string path = folder.MakeFile("users.txt", "name\tlevel\r");
  auto* file = new CTextFile;
  file->IDataFile();
  CFileSpec spec;
  spec.Specify(path.c_str());
  file->Specify(&spec);
  ASSERT_EQ(file->Open(fsRdPerm), noErr);
  CLineScanner& scanner = ScanFile(file);
  EXPECT_EQ(scanner.ReadLine(), kScanDone);
  EXPECT_EQ(Fields(scanner), (std::vector<std::string>{"name", "level"}));
  // Going back to the start makes the next ReadLine turn to the file again, and by then it is
  // closed.
  scanner.Rewind();
  file->Close();  // the file gone from under the scanner
  EXPECT_EQ(scanner.ReadLine(), kScanReadError);
  EXPECT_EQ(scanner.lineLength, 0u);
  // SetUp cleared the record of alerts, so this one comes from the failed read. The successful
  // read before it showed none.
  EXPECT_EQ(platform::HeadlessAlerts::Instance().Shown().size(), 1u);
}

}  // namespace
