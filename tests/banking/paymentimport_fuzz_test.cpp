// The payment import over damaged input: the fixture files of the four layouts and the
// Payments map in both its layouts, cut at every length and with bytes replaced (NUL, CR,
// LF, tab, comma, quote, 29, 0xC3, 0xFF) along them, lines of 60,000 bytes, and files made
// from a grammar of good and bad lines. Every run either imports and leaves the books sound,
// or leaves the tables exactly as they were; every error names a line of the file. Each run
// is taken back afterwards, so that every one starts from the same book.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "banking/import/textscanner.h"
#include "banking/payimport/paymentimport.h"
#include "banking/textimport/importmap.h"
#include "database/session.h"
#include "foundation/files/xdatafile.h"
#include "paymentimport_fixture.h"
#include "support/fixtures.h"

namespace qs_test {
namespace paymentfuzz {

constexpr char kSep = 29;
const char kReplacements[] = {'\0', '\r', '\n', '\t', ',', '"', char(29), char(0xC3), char(0xFF)};

int32_t LinesOf(const std::string& bytes) {
  int32_t lines = 1;
  for (size_t n = 0; n < bytes.size(); ++n)
    if (bytes[n] == '\n' || (bytes[n] == '\r' && (n + 1 >= bytes.size() || bytes[n + 1] != '\n'))) ++lines;
  return lines;
}

// Whether anything but line ends follows the names line of a layout that has one.
bool HoldsRecords(const std::string& bytes, int16_t format) {
  size_t from = 0;
  if (format == kFormatTabsWithNames || format == kFormatCommaWithNames) {
    from = bytes.find_first_of("\r\n");
    if (from == std::string::npos) return false;
  }
  return bytes.find_first_not_of("\r\n", from) != std::string::npos;
}

class PaymentFuzzTest : public PaymentImportFixture {
 protected:
  void SetUp() override {
    PaymentImportFixture::SetUp();
    AddPostedInvoice({"F1", "ACME", "1100", 50});
    AddPostedInvoice({"F2", "ACME", "1100", 20});
    AddPostedInvoice({"F3", "ACME", "1100", 30});
    AddPostedInvoice({"FB1", "SUPP", "2100", 40, 0, true});
    map = FixtureMap("payments.impo");
    before = Digest();
  }
  CMapList FixtureMap(const std::string& name) {
    CFileSpec spec;
    spec.Specify(FixturePath("banking/payments/" + name).c_str());
    auto* file = new CXDataFile;
    file->IDataFile();
    file->Specify(&spec);
    CMapList read;
    EXPECT_EQ(read.Read(file, kPaymentsFile), 0) << name;
    file->Dispose();
    return read;
  }
  // One import of the bytes, checked and then taken back.
  void Check(const std::string& bytes, const CMapList& theMap, const std::string& what) {
    ++runs;
    StAbortableTransaction run(25);
    const Run outcome = Import(bytes, theMap);
    const int32_t lines = LinesOf(bytes);
    for (const std::string& line : outcome.log) {
      if (!line.starts_with("Line ")) continue;
      const int32_t number = std::atoi(line.c_str() + 5);
      if (number < 1 || number > lines) ADD_FAILURE() << what << ": an error naming no line of the file: " << line;
    }
    if (outcome.result) {
      ++imported;
      if (outcome.written.empty() && HoldsRecords(bytes, theMap.format))
        ADD_FAILURE() << what << ": imported, yet nothing written\n" << outcome.LogText();
    } else if (Digest() != before) {
      ADD_FAILURE() << what << ": refused, yet the tables changed\n" << outcome.LogText();
    }
    run.Abort();
  }
  void Damage(const std::string& name, int16_t format) {
    const std::string file = ReadFixture("banking/payments/" + name);
    ASSERT_FALSE(file.empty()) << name;
    CMapList layout = map;
    layout.format = format;
    {
      StAbortableTransaction run(25);
      const Run whole = Import(file, layout);
      EXPECT_TRUE(whole.result) << name << "\n" << whole.LogText();
      EXPECT_EQ(whole.written.size(), 3u) << name;
      run.Abort();
    }
    for (size_t cut = 0; cut < file.size(); cut += 3) Check(file.substr(0, cut), layout, name + " cut");
    for (size_t at = 0; at < file.size(); at += 5)
      for (char replacement : kReplacements) {
        std::string damaged = file;
        damaged[at] = replacement;
        Check(damaged, layout, name + " byte " + std::to_string(at) + " replaced by " + std::to_string(uint8_t(replacement)));
      }
    // A line of 60,000 bytes and one just short, in the middle of the file.
    for (size_t length : {size_t(59990), size_t(60000), size_t(60050)}) {
      std::string longLine = file;
      longLine.insert(file.find('\n') != std::string::npos ? file.find('\n') + 1 : 0, std::string(length, 'x') + "\n");
      Check(longLine, layout, name + " with a line of " + std::to_string(length));
    }
  }

  CMapList map;
  std::string before;
  int runs = 0, imported = 0;
};

TEST_F(PaymentFuzzTest, FixturesOfEveryLayoutCutAndDamaged) {
  Damage("payments-tabs.txt", kFormatTabs);
  Damage("payments-names.txt", kFormatTabsWithNames);
  Damage("payments-comma.csv", kFormatComma);
  Damage("payments-comma-names.csv", kFormatCommaWithNames);
  EXPECT_GT(imported, 100) << "of " << runs;
  EXPECT_EQ(Joined(BookFaults()), "");
}

TEST_F(PaymentFuzzTest, DamagedMapsReadWholeOrNotAtAll) {
  const std::string tabs = ReadFixture("banking/payments/payments-tabs.txt");
  EXPECT_EQ(FixtureMap("payments-legacy.impo").entries.size(), map.entries.size());
  for (const char* name : {"payments.impo", "payments-legacy.impo"}) {
    const std::string bytes = ReadFixture(std::string("banking/payments/") + name);
    ASSERT_FALSE(bytes.empty()) << name;
    std::vector<std::string> damaged;
    for (size_t cut = 0; cut < bytes.size(); cut += 2) damaged.push_back(bytes.substr(0, cut));
    for (size_t at = 0; at < bytes.size(); ++at)
      for (char replacement : {'\0', char(0xFF), char(0x7F), char(1)}) {
        std::string one = bytes;
        one[at] = replacement;
        damaged.push_back(one);
      }
    int n = 0;
    for (const std::string& one : damaged) {
      const std::string path = WriteFile(one, "damaged.impo");
      CFileSpec spec;
      spec.Specify(path.c_str());
      auto* file = new CXDataFile;
      file->IDataFile();
      file->Specify(&spec);
      CMapList read;
      const int16_t result = read.Read(file, -1);
      file->Dispose();
      // What reads is used as it reads: never past what the file holds.
      if (result == 0 && ++n % 3 == 0) Check(tabs, read, std::string(name) + " damaged");
    }
  }
  EXPECT_GT(runs, 20);
}

TEST_F(PaymentFuzzTest, FilesFromAGrammarOfGoodAndBadLines) {
  std::mt19937 random(20261219);
  auto pick = [&](const std::vector<std::string>& from) { return from[random() % from.size()]; };
  const std::vector<std::string> names = {"ACME", "ACME", "SUPP", "EURO", "NOBODY", "", "acme", "AC ME"};
  const std::vector<std::string> invoices = {"F1", "F2", "F3", "FB1", "@1", "@999", "@x", "", "F1" + std::string(1, kSep) + "F2"};
  const std::vector<std::string> amounts = {"50", "20", "30", "40", "-5", "1e9", "abc", "", "0.005", "20" + std::string(1, kSep) + "30"};
  const std::vector<std::string> types = {"CR", "CR", "CP", "XX", "", "cr"};
  const std::vector<std::string> banks = {"1000", "1000", "1050", "9999", ""};
  for (int file = 0; file < 120; ++file) {
    const int16_t format = int16_t(1 + random() % 4);
    const bool comma = format >= kFormatComma;
    std::string text;
    if (format == kFormatTabsWithNames || format == kFormatCommaWithNames) text += comma ? "a,b,c\r" : "a\tb\tc\r";
    const int lines = int(random() % 6);
    for (int line = 0; line < lines; ++line) {
      std::vector<std::string> fields = {pick(names), pick(invoices), pick(amounts), pick(amounts), pick(types),
                                         pick(banks), "G" + std::to_string(random() % 3), "memo " + std::to_string(line)};
      for (size_t n = 0; n < fields.size(); ++n) {
        if (n) text += comma ? ',' : '\t';
        std::string field = fields[n];
        if (comma && random() % 2) {
          std::string quoted = "\"";
          for (char c : field) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
          field = quoted + (random() % 20 ? "\"" : "");  // now and then left open
        }
        text += field;
      }
      text += random() % 3 ? "\r" : "\r\n";
    }
    CMapList layout = map;
    layout.format = format;
    if (random() % 3 == 0) layout.groupingKey = 7;  // OurRef: lines with one reference make one
    layout.options = uint16_t(random() % 0x20);
    Check(text, layout, "grammar file " + std::to_string(file) + ":\n" + text);
  }
  EXPECT_GT(imported, 5) << "of " << runs;
  EXPECT_EQ(Joined(BookFaults()), "");
}

}  // namespace paymentfuzz
}  // namespace qs_test
