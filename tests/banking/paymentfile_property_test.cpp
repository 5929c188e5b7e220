// Payment files from random books: texts with punctuation, control characters, line ends
// and UTF-8; account numbers well formed, short, long, signed or lettered; amounts of every
// size. Each file is refused with a reason and no bytes, or is one a bank can read: plain
// printable text in whole lines, fixed records of their width, comma-separated lines of
// their field count, each payment's cents as it rounds, and trailers whose totals and
// counts are those of the records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "banking/paymentfile_fixture.h"

namespace qs_test {
namespace {

// Every draw advances one shared generator, so adding, dropping or moving a draw changes all the
// books after it, and with them the counts that the test at the end bounds.
class PayFileRandom {
 public:
  explicit PayFileRandom(uint32_t seed) : random(seed) {}

  // A number from 0 to n - 1. With n of 0 the upper bound n - 1 would wrap to the largest size_t,
  // so that case gives 0 without drawing.
  size_t Below(size_t n) { return n ? std::uniform_int_distribution<size_t>(0, n - 1)(random) : 0; }

  // The length is in bytes and pieces go in whole, so a text can pass it: at 7 bytes of a wanted
  // 8, "Timber" makes 13.
  std::string Text(size_t longest) {
    // CR and LF are separate pieces, so they turn up alone as well as paired; "\xff" is never
    // valid UTF-8, while the last two escapes are characters of two and three bytes.
    static const std::vector<std::string> pieces = {"a",        "Z",
                                                    "7",        " ",
                                                    " ",        ",",
                                                    "\"",       "'",
                                                    "-",        "/",
                                                    "&",        "\r",
                                                    "\n",       "\t",
                                                    "\x01",     "\x7f",
                                                    "~",        "{",
                                                    "|",        "z",
                                                    "y",        "\xff",
                                                    "Timber",   "Ltd",
                                                    "\xc4\x81", "\xe2\x82\xac",
                                                    "0"};
    std::string text;
    size_t length = Below(longest + 1);
    while (text.size() < length) text += pieces[Below(pieces.size())];
    return text;
  }

  // Mostly the country's form, now and then with a part short or long, or mangled.
  std::string Account(int country) {
    if (Below(12) == 0) return Text(24);
    static const int nz[] = {2, 4, 7, 3};
    static const int au[] = {3, 3, 9};
    int parts = country == 1 ? 3 : 4;
    const int* widths = country == 1 ? au : nz;
    std::string account;
    // One account in twenty has a part too many or too few: 3 or 5 for New Zealand, 2 or 4 for
    // Australia.
    int written = Below(20) == 0 ? parts + (Below(2) ? 1 : -1) : parts;
    for (int i = 0; i < written; ++i) {
      if (i) account += '-';
      // An extra part has no entry in widths, so it takes 2 digits instead of reading past the
      // array.
      int width = i < parts ? widths[i] : 2;
      if (Below(6) == 0) width += Below(2) ? 1 : -1;
      if (Below(8) == 0) account += '0';  // a leading zero beyond the width
      for (int d = 0; d < width; ++d) account += char('0' + Below(10));
      if (Below(80) == 0) account += 'x';
    }
    if (Below(10) == 0) account = " " + account + " ";
    return account;
  }

  double Gross() {
    switch (Below(30)) {
      case 0:
        return 0;
      case 1:
        return -double(Below(100000)) / 100;
      case 2:
      case 3:
        // From 1 to 10^16 dollars. The largest is 10^18 cents, and even five of them, the most a
        // book holds, sum within int64_t.
        return std::pow(10.0, double(Below(17)));
      case 4:
      case 5:
        // Steps of a thousandth of a cent from 0 to 0.01999, so half cents such as 0.005 come up.
        return double(Below(2000)) / 100000;  // about a cent
      default:
        return double(Below(10'000'000)) / 100;
    }
  }

  // Starts from the fixture settings and replaces some of them, so the dates in the settings stay
  // those of the fixture. A book has 0 to 5 payments.
  PayFileBook Book(int country) {
    PayFileBook book;
    book.settings = PaymentFileFixtureBook(country).settings;
    if (Below(4) == 0) book.settings.ourAccount = Account(country);
    if (Below(3) == 0) book.settings.batch = Text(12);
    if (Below(2) == 0) book.settings.ourName = Text(40);
    if (Below(3) == 0)
      book.settings.userID = Below(2) ? Text(8) : std::to_string(Below(10'000'000));
    size_t count = Below(6);
    for (size_t i = 0; i < count; ++i) {
      tPayFilePayment payment;
      payment.ourRef = Text(14);
      payment.creditorCode = Text(10);
      payment.analysis = Text(10);
      payment.payee = Text(300);
      payment.description = Text(80);
      payment.theirRef = Below(2) ? Text(20) : "";
      payment.payeeAccount = Account(country);
      payment.payeeAccountName = Below(2) ? Text(40) : "";
      payment.gross = Gross();
      // Days stop at 28 so that the date exists in every month.
      payment.date =
          MakeDate(int16_t(1 + Below(28)), int16_t(1 + Below(12)), int16_t(2020 + Below(10)));
      book.payments.push_back(payment);
    }
    return book;
  }

 private:
  std::mt19937 random;
};

// Empty parts are kept, so the parts are always one more than the separators: "a,,b" gives three
// and an empty text gives one. The separator must not be empty, or the loop would never advance.
std::vector<std::string> SplitAt(const std::string& text, const std::string& separator) {
  std::vector<std::string> parts;
  size_t at = 0;
  for (;;) {
    size_t end = text.find(separator, at);
    parts.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
    if (end == std::string::npos) return parts;
    at = end + separator.size();
  }
}

// A field of blanks counts as 0, where stoll alone would throw. stoll stops at the first character
// after the digits, so trailing text goes unnoticed here.
int64_t Digits(const std::string& text) {
  size_t first = text.find_first_not_of(' ');
  return first == std::string::npos ? 0 : std::stoll(text.substr(first));
}

// How each format lays out its lines: a fixed width or a number of commas for the header,
// the details and the trailer, and where a detail keeps its cents.
struct PayFileShape {
  const char* format;
  int country;
  size_t width;                                   // fixed records; 0 for comma-separated lines
  // For fixed records just the sign matters: 0 says the line exists. A trailer count above 0 is
  // what marks a comma-separated trailer in ExpectReadable.
  int headerCommas, detailCommas, trailerCommas;  // -1: no such line
  size_t centsAt, centsLength;                    // fixed records: the cents field
  bool lastLineEnds;
  // Comma-separated lines: the fields holding account numbers, which keep their widths.
  std::vector<std::pair<size_t, size_t>> detailAccounts = {};  // field, length
  // A length of 0 means no header account is checked.
  std::pair<size_t, size_t> headerAccount = {0, 0};
};

// The names must match the format table, since they serve both for the look-up and for choosing
// the trailer checks.
const PayFileShape kShapes[] = {
    {"ASB FastNet", 0, 0, -1, 11, -1, 0, 0, false, {{2, 19}, {7, 19}}},
    {"National DirectLink", 0, 0, -1, 8, -1, 0, 0, true, {{1, 17}}},
    {"ANZ Direct", 0, 0, 8, 12, 3, 0, 0, true, {{1, 16}}},
    {"BNZ Cash Management", 0, 0, 8, 12, 3, 0, 0, true, {{1, 16}}, {4, 15}},
    {"Kiwibank", 0, 0, 8, 12, 3, 0, 0, true, {{1, 16}}, {4, 15}},
    {"WestPac DeskBank", 0, 180, -1, 0, -1, 29, 15, true},
    {"TSB Bank Access", 0, 160, 0, 0, 0, 26, 11, true},
    {"ABA balanced", 1, 120, 0, 0, 0, 20, 10, true},
    {"ABA non balanced", 1, 120, 0, 0, 0, 20, 10, true},
};

// The cents of a comma-separated detail line.
int64_t LineCents(const PayFileShape& shape, const std::vector<std::string>& fields) {
  // This format writes dollars and cents in its first field: "1234.56" gives 1234 * 100 + 56 =
  // 123456. Two decimals are required, since ".5" would otherwise read as 5 cents.
  if (std::string(shape.format) == "National DirectLink") {
    std::vector<std::string> dollars = SplitAt(fields[0], ".");
    EXPECT_EQ(dollars.size(), 2u);
    EXPECT_EQ(dollars.back().size(), 2u);
    return Digits(dollars[0]) * 100 + Digits(dollars.back());
  }
  return Digits(fields[3]);
}

void ExpectReadable(const PayFileShape& shape, const PayFileBook& book,
                    const tPayFileBuild& build) {
  if (!build.ok) {
    EXPECT_NE(build.refusal.kind, tPayFileRefusalKind::kNone);
    EXPECT_NE(build.refusal.kind, tPayFileRefusalKind::kRecordLength);
    EXPECT_TRUE(build.bytes.empty());
    return;
  }
  const std::string& bytes = build.bytes;
  for (size_t i = 0; i < bytes.size(); ++i) {
    unsigned char c = bytes[i];
    if (c == '\r') {
      // The LF of a pair is skipped with its CR, so an LF met on its own falls to the range check
      // and fails there.
      ASSERT_TRUE(i + 1 < bytes.size() && bytes[i + 1] == '\n') << "a lone CR at " << i;
      ++i;
    } else {
      ASSERT_TRUE(c >= 32 && c <= 126) << "byte " << int(c) << " at " << i;
    }
  }
  size_t n = book.payments.size();
  // Without header or trailer an empty book gives an empty file, which has no line end to check
  // below.
  if (n == 0 && shape.headerCommas < 0 && shape.trailerCommas < 0) {
    EXPECT_TRUE(bytes.empty());
    return;
  }
  bool endsInCRLF = bytes.size() >= 2 && bytes.compare(bytes.size() - 2, 2, "\r\n") == 0;
  EXPECT_EQ(endsInCRLF, shape.lastLineEnds);
  // The final line end comes off first, otherwise SplitAt would add an empty last line and the
  // count would be one too high.
  std::vector<std::string> lines =
      SplitAt(endsInCRLF ? bytes.substr(0, bytes.size() - 2) : bytes, "\r\n");
  size_t first = shape.headerCommas >= 0 ? 1 : 0;
  size_t expectedLines = first + n + (shape.trailerCommas >= 0 ? 1 : 0);
  bool balanced = std::string(shape.format) == "ABA balanced";
  // The balancing record stands between the details and the file total, so three payments make six
  // lines.
  if (balanced) ++expectedLines;
  ASSERT_EQ(lines.size(), expectedLines);

  int64_t total = 0;
  for (size_t i = 0; i < n; ++i) {
    const std::string& line = lines[first + i];
    int64_t cents;
    if (shape.width) {
      ASSERT_EQ(line.size(), shape.width) << line;
      cents = Digits(line.substr(shape.centsAt, shape.centsLength));
    } else {
      std::vector<std::string> fields = SplitAt(line, ",");
      ASSERT_EQ(int(fields.size()) - 1, shape.detailCommas) << line;
      for (auto [field, length] : shape.detailAccounts)
        EXPECT_EQ(fields[field].size(), length) << line;
      cents = LineCents(shape, fields);
    }
    EXPECT_EQ(cents, PaymentCents(book.payments[i].gross));
    // Adds the rounded cents, not the gross: two payments of 0.005 are 1 cent each and must total
    // 2, though their sum rounds to 1.
    total += cents;
  }
  for (const std::string& line : lines)
    if (shape.width) EXPECT_EQ(line.size(), shape.width) << line;
  if (first && !shape.width) {
    std::vector<std::string> fields = SplitAt(lines[0], ",");
    EXPECT_EQ(int(fields.size()) - 1, shape.headerCommas);
    if (shape.headerAccount.second)
      EXPECT_EQ(fields[shape.headerAccount.first].size(), shape.headerAccount.second) << lines[0];
  }

  std::string format = shape.format;
  const std::string& last = lines.back();
  if (shape.trailerCommas > 0) {
    std::vector<std::string> fields = SplitAt(last, ",");
    ASSERT_EQ(int(fields.size()) - 1, shape.trailerCommas);
    EXPECT_EQ(Digits(fields[1]), total);
    EXPECT_EQ(Digits(fields[2]), int64_t(n));
    // Checks the width of the hash; its value is not worked out here.
    EXPECT_EQ(fields[3].size(), 11u);
  } else if (format == "TSB Bank Access") {
    // In "S0003000026324060016" the count is 0003 and the total 00002632406.
    EXPECT_EQ(Digits(last.substr(1, 4)), int64_t(n));
    EXPECT_EQ(Digits(last.substr(5, 11)), total);
  } else if (balanced) {
    // The balancing record carries the whole total, so the file total nets to zero with credit and
    // debit equal, and the count includes that record.
    EXPECT_EQ(Digits(lines[lines.size() - 2].substr(20, 10)), total);
    EXPECT_EQ(last.substr(20, 10), "0000000000");
    EXPECT_EQ(Digits(last.substr(30, 10)), total);
    EXPECT_EQ(Digits(last.substr(40, 10)), total);
    EXPECT_EQ(Digits(last.substr(74, 6)), int64_t(n + 1));
  } else if (format == "ABA non balanced") {
    EXPECT_EQ(Digits(last.substr(20, 10)), total);
    EXPECT_EQ(Digits(last.substr(30, 10)), total);
    EXPECT_EQ(last.substr(40, 10), "0000000000");
    EXPECT_EQ(Digits(last.substr(74, 6)), int64_t(n));
  }
}

TEST(PaymentFileProperties, RandomBooksGiveReadableFilesOrARefusal) {
  for (const PayFileShape& shape : kShapes) {
    const tPayFileFormat* format = FindPaymentFileFormat(shape.country, shape.format);
    ASSERT_NE(format, nullptr);
    // Seeded afresh for each format, so formats of one country meet the same books.
    PayFileRandom random(20231231);
    int written = 0, longOnes = 0;
    for (int round = 0; round < 600; ++round) {
      PayFileBook book = random.Book(shape.country);
      tPayFileBuild build = BuildPaymentFile(*format, book.settings, book.payments);
      SCOPED_TRACE(std::string(shape.format) + " round " + std::to_string(round));
      ExpectReadable(shape, book, build);
      // A failed ASSERT leaves just ExpectReadable, so the test has to stop itself here.
      if (::testing::Test::HasFatalFailure()) return;
      written += build.ok;
      longOnes += build.ok && book.payments.size() >= 3;
    }
    // The books are random enough to be refused often and kind enough to be written often.
    EXPECT_GT(written, 60) << shape.format;
    EXPECT_LT(written, 540) << shape.format;
    EXPECT_GT(longOnes, 10) << shape.format;
  }
}

}  // namespace
}  // namespace qs_test
