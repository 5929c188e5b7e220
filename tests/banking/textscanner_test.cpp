// The record scanner's four layouts over texts held in memory: line ends, empty lines and
// fields, comma records with quotes (doubled, open at the end, opening and closing inside a
// field), tabs inside and outside quotes, vertical tabs and sub-fields, the record length
// limit at its edge, stepping back, a names line, two buffers, and bytes that are not UTF-8.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/import/textscanner.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "foundation/text/textencoding.h"
#include "platform/memory.h"

namespace qs_test {
namespace textscanner {

using Records = std::vector<std::vector<std::string>>;

class TextScannerTest : public ::testing::Test {
 protected:
  void TearDown() override { Close(); }
  CTextScanner* Open(const std::string& text, int16_t format) {
    Close();
    Handle bytes = nullptr;
    EXPECT_EQ(PtrToHand(text.data(), &bytes, Size(text.size())), noErr);
    file_ = new CMemTextFile;
    file_->IMemTextFile(bytes);
    scanner_ = new CTextScanner;
    scanner_->ITextScanner(file_);
    scanner_->SetFormat(format);
    scanner_->ReadFieldNames();
    return scanner_;
  }
  void Close() {
    if (scanner_) scanner_->Dispose();
    if (file_) file_->Dispose();
    scanner_ = nullptr;
    file_ = nullptr;
  }
  // Every record as GetField gives its fields with breaks kept, and each status.
  Records ReadAll(std::vector<uint8_t>* statuses = nullptr) {
    Records records;
    while (!scanner_->EndOfFile()) {
      scanner_->ReadNextRecord();
      if (statuses) statuses->push_back(scanner_->Status());
      records.push_back(Fields());
    }
    return records;
  }
  std::vector<std::string> Fields() {
    std::vector<std::string> fields;
    for (int16_t n = 1; n <= scanner_->NumFields(); ++n) fields.push_back(Field(n, true));
    return fields;
  }
  std::string Field(int16_t n, bool keepBreaks) {
    Str255 text;
    scanner_->GetField(n, text, keepBreaks);
    return PToStd(text);
  }
  CMemTextFile* file_ = nullptr;
  CTextScanner* scanner_ = nullptr;
};

TEST_F(TextScannerTest, EachLayoutSplitsItsRecords) {
  struct Case {
    const char* what;
    std::string text;
    int16_t format;
    Records records;
    std::vector<uint8_t> statuses;
    uint8_t lineEnd;
  };
  const std::vector<Case> cases = {
      {"CR LF lines", "a\tb\r\nc\r\n", kFormatTabs, {{"a", "b"}, {"c"}}, {0, 0}, 13},
      {"LF lines", "a\tb\nc\n", kFormatTabs, {{"a", "b"}, {"c"}}, {0, 0}, 10},
      {"an empty line and two tabs", "\n\t\t\nx", kFormatTabs, {{""}, {"", "", ""}, {"x"}}, {0, 0, 0}, 10},
      {"quotes, commas and a doubled quote", "1,\"a,b\",\"say \"\"hi\"\"\"\r", kFormatComma,
       {{"1", "a,b", "say \"hi\""}}, {0}, 13},
      {"a quote left open", "1,\"open\r2\r", kFormatComma, {{"1", "open"}, {"2"}}, {kScanBadFormat, 0}, 13},
      {"quotes inside a field", "ab\"c,d\"e\r", kFormatComma, {{"abc,de"}}, {0}, 13},
      {"tabs in and out of quotes", "\"a\tb\"\tc,d\r", kFormatComma, {{"a b", "c", "d"}}, {0}, 13},
      {"a quote closing the record", "x,\"y\"\r", kFormatComma, {{"x", "y"}}, {0}, 13},
      {"tabs with names", "Code\tName\rA1\tAcme\r", kFormatTabsWithNames, {{"A1", "Acme"}}, {0}, 13},
      {"commas with names", "\"Code\",Name\n\"A1\",Acme\n", kFormatCommaWithNames, {{"A1", "Acme"}}, {0}, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Open(c.text, c.format);
    EXPECT_EQ(scanner_->LineEnd(), c.lineEnd);
    std::vector<uint8_t> statuses;
    EXPECT_EQ(ReadAll(&statuses), c.records);
    EXPECT_EQ(statuses, c.statuses);
  }
  Open("\"Code\",Name\n\"A1\",Acme\n", kFormatCommaWithNames);
  EXPECT_EQ(scanner_->FieldNames(), (std::vector<std::string>{"Code", "Name"}));
  scanner_->ReadNextRecord();
  EXPECT_EQ(scanner_->RecordCount(), 1u);
  EXPECT_EQ(Field(2, false), "Acme");
}

TEST_F(TextScannerTest, BreaksAndSubFields) {
  Open("one\x0Btwo\tA\x1D" "B\x1D\tlast\r", kFormatTabs);
  scanner_->ReadNextRecord();
  EXPECT_EQ(Field(1, false), "one");
  EXPECT_EQ(Field(1, true), "one\rtwo");
  EXPECT_EQ(Field(2, false), "A/B/");
  Str255 part;
  scanner_->GetSubField(2, 2, part, false);
  EXPECT_EQ(PToStd(part), "B");
  scanner_->GetSubField(2, 3, part, false);
  EXPECT_EQ(PToStd(part), "");
  scanner_->GetSubField(2, 4, part, false);
  EXPECT_EQ(PToStd(part), "");
  scanner_->GetSubField(1, 1, part, false);
  EXPECT_EQ(PToStd(part), "one");
  EXPECT_EQ(scanner_->GetLongSubField(2, 1), "A");
  EXPECT_EQ(scanner_->CountSubFields(2), 3);
  EXPECT_EQ(scanner_->CountSubFields(3), 1);
  EXPECT_EQ(scanner_->CountSubFields(4), 0);
  EXPECT_EQ(Field(9, false), "");
  EXPECT_EQ(scanner_->GetLongField(1), "one\rtwo");
}

TEST_F(TextScannerTest, LongLinesAndFields) {
  // 59,998 bytes and the CR are read whole; 59,999 and the CR fill the buffer: no fields,
  // and the rest of a longer line is the next record.
  Open(std::string(59998, 'x') + "\r" + std::string(59999, 'y') + "\r" + std::string(60005, 'z') + "\r",
       kFormatTabs);
  scanner_->ReadNextRecord();
  EXPECT_EQ(scanner_->Status(), 0);
  EXPECT_EQ(scanner_->NumFields(), 1);
  EXPECT_EQ(scanner_->GetLongField(1).size(), 1020u);
  EXPECT_EQ(Field(1, false).size(), 255u);
  scanner_->ReadNextRecord();
  EXPECT_EQ(scanner_->Status(), kScanTooLong);
  EXPECT_EQ(scanner_->NumFields(), 0);
  scanner_->ReadNextRecord();  // the CR was the buffer's last byte: the next line follows
  EXPECT_EQ(scanner_->Status(), kScanTooLong);
  scanner_->ReadNextRecord();
  EXPECT_EQ(Fields(), (std::vector<std::string>{"zzzzz"}));
  EXPECT_TRUE(scanner_->EndOfFile());
}

TEST_F(TextScannerTest, SteppingBackAndHoldingARecord) {
  Open("r1\rr2\rr3\rr4\r", kFormatTabs);
  scanner_->ReadNextRecord();
  EXPECT_TRUE(scanner_->BeginningOfFile());
  scanner_->ReadNextRecord();
  scanner_->ReadNextRecord();
  EXPECT_FALSE(scanner_->BeginningOfFile());
  scanner_->ReadPrevRecord();
  EXPECT_EQ(Field(1, false), "r2");
  EXPECT_EQ(scanner_->RecordCount(), 2u);
  scanner_->ReadNextRecord();
  EXPECT_EQ(Field(1, false), "r3");
  scanner_->SwapBuffers();
  scanner_->ReadNextRecord();
  EXPECT_EQ(Field(1, false), "r4");
  scanner_->SwapBuffers();
  EXPECT_EQ(Field(1, false), "r3");
  // Reset goes back to the first record, after the names line of format 2.
  scanner_->SetFormat(kFormatTabsWithNames);
  scanner_->Reset();
  scanner_->ReadNextRecord();
  EXPECT_EQ(Field(1, false), "r2");
  EXPECT_EQ(scanner_->RecordCount(), 1u);
}

TEST_F(TextScannerTest, TextThatIsNotUTF8IsTakenAsTheSystemEncoding) {
  Open("caf\xE9\t\xC3\r", kFormatTabs);
  scanner_->ReadNextRecord();
  for (int16_t n : {1, 2}) {
    std::string text = Field(n, false);
    EXPECT_TRUE(IsValidUTF8(text.data(), int32_t(text.size()))) << n;
    EXPECT_GT(text.size(), 0u);
  }
  EXPECT_EQ(Field(1, false).substr(0, 3), "caf");
}

}  // namespace textscanner
}  // namespace qs_test
