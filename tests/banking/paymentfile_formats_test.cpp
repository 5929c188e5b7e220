// The nine payment file writers: each writes its hand-made fixture file byte for byte;
// the banks' own edge cases (ABA record counts and padding, the "?" reference, ANZ's hash,
// FastNet's last line, TSB's header date); totals past 32 bits; the BSB look-ups.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "banking/paymentfile_fixture.h"

namespace qs_test {
namespace {

const tPayFileFormat& Format(int country, const char* name) {
  const tPayFileFormat* format = FindPaymentFileFormat(country, name);
  EXPECT_NE(format, nullptr) << name;
  static const tPayFileFormat none{};
  return format ? *format : none;
}

std::string Build(const char* name, int country, const tPayFileSettings& settings,
                  const std::vector<tPayFilePayment>& payments) {
  tPayFileBuild build = BuildPaymentFile(Format(country, name), settings, payments);
  EXPECT_TRUE(build.ok) << name << ": " << build.refusal.Title() << " " << build.refusal.Text();
  return build.bytes;
}

std::vector<std::string> Lines(const std::string& bytes) {
  std::vector<std::string> lines;
  size_t at = 0;
  while (at < bytes.size()) {
    size_t end = bytes.find("\r\n", at);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(bytes.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(PaymentFileFormats, EachFormatWritesItsFixtureByteForByte) {
  for (const PaymentFileFixture& fixture : PaymentFileFixtures()) {
    const PayFileBook book = PaymentFileFixtureBook(fixture.country);
    std::string expected = ReadFixture(std::string("banking/paymentfiles/") + fixture.file);
    ASSERT_FALSE(expected.empty()) << fixture.file;
    tPayFileBuild build =
        BuildPaymentFile(Format(fixture.country, fixture.format), book.settings, book.payments);
    ASSERT_TRUE(build.ok) << fixture.format << ": " << build.refusal.Text();
    EXPECT_EQ(build.bytes, expected) << fixture.format;
    std::string defaultName = fixture.country == 0 ? fixture.file : "NAB.ABA";
    EXPECT_EQ(build.defaultName, defaultName) << fixture.format;
    EXPECT_EQ(PaymentFileDefaultName(Format(fixture.country, fixture.format), book.settings),
              defaultName);
  }
}

TEST(PaymentFileFormats, TableOffersEachCountryItsOwnRowsInMenuOrder) {
  std::vector<std::string> nz, au, uk;
  for (const tPayFileFormat& format : PaymentFileFormats()) {
    if (PaymentFileFormatAvailable(format, 0)) nz.push_back(format.name);
    if (PaymentFileFormatAvailable(format, 1)) au.push_back(format.name);
    if (PaymentFileFormatAvailable(format, 2)) uk.push_back(format.name);
  }
  EXPECT_EQ(nz, (std::vector<std::string>{"ASB FastNet", "National DirectLink", "ANZ Direct",
                                          "BNZ Cash Management", "WestPac DeskBank",
                                          "TSB Bank Access", "Kiwibank"}));
  EXPECT_EQ(au, (std::vector<std::string>{"ABA balanced", "ABA non balanced"}));
  EXPECT_TRUE(uk.empty());
  EXPECT_EQ(FindPaymentFileFormat(0, "anz DIRECT"), FindPaymentFileFormat(0, "ANZ Direct"));
  EXPECT_EQ(FindPaymentFileFormat(0, "ABA balanced"), nullptr);
  EXPECT_EQ(FindPaymentFileFormat(1, "ANZ Direct"), nullptr);
  EXPECT_EQ(FindPaymentFileFormat(0, "ANZ"), nullptr);
}

// Three payments: five records without the balancing one, six with it, whose file total
// nets to 0 and counts it.
TEST(PaymentFileFormats, ABARecordsCountsAndTotals) {
  struct Case {
    const char* format;
    size_t records;
    const char* fileTotal;  // net, credit, debit and count of the last record
  } cases[] = {
      {"ABA non balanced", 5,
       "000196883900019688390000000000"
       "                        000003"},
      {"ABA balanced", 6,
       "000000000000019688390001968839"
       "                        000004"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines =
        Lines(Build(c.format, 1, AUPaymentFileSettings(), AUPaymentFilePayments()));
    ASSERT_EQ(lines.size(), c.records) << c.format;
    for (const std::string& line : lines) EXPECT_EQ(line.size(), 120u) << c.format;
    EXPECT_EQ(lines.back().substr(20, 60), c.fileTotal) << c.format;
  }
}

// The payee account is zero-padded only between two NAB accounts; the lodgement reference
// of a blank description with no TheirRef is "?".
TEST(PaymentFileFormats, ABADetailAccountsAndReferences) {
  struct Case {
    const char* ourAccount;
    const char* payeeAccount;
    const char* description;
    const char* theirRef;
    const char* payeeField;  // positions 2 to 17
    const char* lodgement;   // positions 63 to 80
    const char* ourField;    // positions 81 to 96
  } cases[] = {
      {"083-004-001234567", "082-001-000567890", "Rent", "", "082-001000567890",
       "RENT              ", "083-004001234567"},
      {"083-004-001234567", "062-000-000567890", "", "", "062-000   567890", "?                 ",
       "083-004001234567"},
      {"062-000-001234567", "082-001-000567890", "", "R-1", "082-001   567890",
       "R1                ", "062-000  1234567"},
      // As the supplier typed it: still BSB 062-000.
      {"062-000-001234567", "62-0-12345678", "  ", "", "062-000 12345678", "?                 ",
       "062-000  1234567"},
  };
  for (const Case& c : cases) {
    tPayFileSettings settings = AUPaymentFileSettings();
    settings.ourAccount = c.ourAccount;
    tPayFilePayment payment = AUPaymentFilePayments()[0];
    payment.payeeAccount = c.payeeAccount;
    payment.description = c.description;
    payment.theirRef = c.theirRef;
    std::vector<std::string> lines = Lines(Build("ABA balanced", 1, settings, {payment}));
    ASSERT_EQ(lines.size(), 4u);
    const std::string& detail = lines[1];
    EXPECT_EQ(detail.substr(1, 16), c.payeeField) << c.payeeAccount;
    EXPECT_EQ(detail.substr(62, 18), c.lodgement) << c.payeeAccount;
    EXPECT_EQ(detail.substr(80, 16), c.ourField) << c.payeeAccount;
    // The balancing record draws on our account as the details carry it.
    EXPECT_EQ(lines[2].substr(1, 16), c.ourField);
  }
}

TEST(PaymentFileFormats, ANZHashKeepsTheLastElevenDigits) {
  // 242 × 10^7 + 123456, 1702 × 10^7 + 456789 and 9012 × 10^7 + 78901 sum to 109560659146.
  std::vector<std::string> lines =
      Lines(Build("ANZ Direct", 0, NZPaymentFileSettings(), NZPaymentFilePayments()));
  EXPECT_EQ(lines.back(), "3,2632406,3,09560659146");
  // A sum of fewer digits is zero-filled to eleven.
  std::vector<tPayFilePayment> one = {NZPaymentFilePayments()[0]};
  EXPECT_EQ(Lines(Build("ANZ Direct", 0, NZPaymentFileSettings(), one)).back(),
            "3,123456,1,02420123456");
}

TEST(PaymentFileFormats, FastNetLastLineHasNoLineEnd) {
  std::vector<tPayFilePayment> payments = NZPaymentFilePayments();
  std::string three = Build("ASB FastNet", 0, NZPaymentFileSettings(), payments);
  EXPECT_NE(three.back(), '\n');
  EXPECT_EQ(Lines(three).size(), 3u);
  std::string one = Build("ASB FastNet", 0, NZPaymentFileSettings(), {payments[2]});
  EXPECT_EQ(one.find('\r'), std::string::npos);
  EXPECT_EQ(one.find('\n'), std::string::npos);
  // The batch keeps the printable characters up to "y".
  tPayFileSettings settings = NZPaymentFileSettings();
  settings.batch = "Q4{z}~\t9";
  EXPECT_EQ(Build("ASB FastNet", 0, settings, {payments[2]}).substr(0, 4), "Q49,");
}

TEST(PaymentFileFormats, TSBHeaderForTheLastDayOf2023) {
  std::vector<std::string> lines =
      Lines(Build("TSB Bank Access", 0, NZPaymentFileSettings(), NZPaymentFilePayments()));
  ASSERT_EQ(lines.size(), 5u);
  for (const std::string& line : lines) EXPECT_EQ(line.size(), 160u);
  EXPECT_EQ(lines[0].substr(2, 6), "311223");
  EXPECT_EQ(lines[0].substr(12, 3), " 66");
  // Count, total and the check sum of the accounts' last digits (6 + 9 + 1).
  EXPECT_EQ(lines[4].substr(0, 20), "S0003000026324060016");
}

// A 32-bit total would wrap at 21,474,836.47; every total here is 64-bit, and each
// payment's cents are the same integer in its record and in the total.
TEST(PaymentFileFormats, TotalsPastThirtyTwoBits) {
  std::vector<tPayFilePayment> payments = NZPaymentFilePayments();
  payments[0].gross = 15'000'000.00;
  payments[1].gross = 15'000'000.00;
  payments[2].gross = 0.015;  // a gross a hair off its half cent still rounds away from 0
  for (const char* name : {"ANZ Direct", "BNZ Cash Management", "Kiwibank"}) {
    std::vector<std::string> lines = Lines(Build(name, 0, NZPaymentFileSettings(), payments));
    EXPECT_EQ(lines[3].substr(0, 22), "2,3890120078901002,50,") << name;
    EXPECT_EQ(lines[3].substr(22, 2), "2,") << name;
    EXPECT_EQ(lines.back().substr(0, 15), "3,3000000002,3,") << name;
  }
  std::vector<tPayFilePayment> au = AUPaymentFilePayments();
  au[0].gross = 30'000'000.00;
  au[1].gross = 0.005;
  std::vector<std::string> lines = Lines(Build("ABA balanced", 1, AUPaymentFileSettings(), au));
  EXPECT_EQ(lines[2].substr(20, 10), "0000000001");
  EXPECT_EQ(lines[4].substr(20, 10), "3001500001");
  EXPECT_EQ(lines[5].substr(30, 10), "3001500001");
  EXPECT_EQ(PaymentCents(2.675), 268);
  EXPECT_EQ(PaymentCents(-2.675), -268);
}

// Each export keeps its own totals: building one file between the parts of another, or
// again, changes nothing.
TEST(PaymentFileFormats, ExportsKeepTheirOwnTotals) {
  std::string first = Build("TSB Bank Access", 0, NZPaymentFileSettings(), NZPaymentFilePayments());
  Build("ANZ Direct", 0, NZPaymentFileSettings(), NZPaymentFilePayments());
  EXPECT_EQ(Build("TSB Bank Access", 0, NZPaymentFileSettings(), NZPaymentFilePayments()), first);
}

TEST(PaymentFileFormats, InstitutionsByBSB) {
  struct Case {
    const char* account;
    const char* mnemonic;
    const char* fileName;
  } cases[] = {
      {"062-000-012345678", "CBA", "CBA.EFT"}, {"06", "CBA", "CBA.EFT"},
      {"633-000-123456789", "BBL", "BBL.ABA"}, {"638-000-123456789", "ABS", "ABS.ABA"},
      {"012-003-123456789", "ANZ", "ANZ.ABA"}, {"157-001-123456789", "T&C", "T&C.ABA"},
      {"657-001-123456789", "GBS", "GBS.ABA"}, {"980-200-123456789", "BOC", "BOC.ABA"},
      {"99", "???", "unknown_bank.ABA"},
      {"98", "???", "unknown_bank.ABA"},       {"990-000-123456789", "???", "unknown_bank.ABA"},
      {"9", "???", "unknown_bank.ABA"},        {"", "???", "unknown_bank.ABA"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(GetInstitutionCodeFromBSB(c.account), c.mnemonic) << c.account;
    EXPECT_EQ(GetFilenameFromBSB(c.account), c.fileName) << c.account;
  }
}

}  // namespace
}  // namespace qs_test
