// The statement readers against damaged and generated files. Four core fixtures (QIF, OFX
// as SGML and as XML, QBO) are cut at every byte and have every byte replaced by its
// complement and by one of NUL, LF, "<", "^" and 0xC3 in turn; random statements come
// from a grammar of each format, their seeds logged. Every read either succeeds with lines
// whose texts stand whole in the file, or fails with an error naming one of the file's
// lines; under the sanitizers none may touch memory it should not.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "banking/import/statementvalues.h"
#include "banking/statementreader_fixture.h"
#include "foundation/text/textencoding.h"

namespace qs_test {
namespace {

// The file with control characters as blanks and references decoded, read as UTF-8 and as
// Windows-1252: a text taken whole from the file stands in one of them.
struct FileTexts {
  // Control bytes become blanks one for one, so nothing shifts or merges: a CR LF inside a text
  // leaves two blanks. Blanking comes before decoding, so a control character written as a
  // reference is not blanked.
  explicit FileTexts(const std::string& bytes) {
    auto blanked = [](std::string text) {
      for (char& c : text)
        if (static_cast<unsigned char>(c) < 32 || c == 127) c = ' ';
      return DecodeEntities(text);
    };
    asRead = blanked(bytes);
    asWindows = blanked(Windows1252ToUTF8(bytes.data(), int32_t(bytes.size())));
  }
  // An empty text passes, since a line may lack a memo, payee or reference. The search shows only
  // that the text occurs somewhere in the file, not that it came from the right field.
  bool Holds(const std::string& text) const {
    return text.empty() || asRead.find(text) != std::string::npos ||
           asWindows.find(text) != std::string::npos;
  }
  std::string asRead, asWindows;
};

int32_t LinesIn(const std::string& bytes) {
  int32_t lines = 1;
  for (size_t n = 0; n < bytes.size(); ++n)
    if (bytes[n] == '\n' || (bytes[n] == '\r' && (n + 1 >= bytes.size() || bytes[n + 1] != '\n')))
      ++lines;
  return lines;
}

class StatementFuzzTest : public StatementReaderTest {
 protected:
  // The property every read keeps; the failure message names the damage.
  void Check(const std::string& bytes, StatementKind kind, const std::string& what) {
    const StatementRead read = Read(bytes, kind);
    ++reads;
    if (!read.ok) {
      const int32_t line = read.ErrorLine();
      // An empty file has no line to name, so its error must give 0, although LinesIn would return
      // 1 for it.
      if (bytes.empty() ? line != 0 : (line < 1 || line > LinesIn(bytes)))
        ADD_FAILURE() << what << ": an error naming no line of the file\n" << read.LogText();
      return;
    }
    const FileTexts texts(bytes);
    // A successful read with no lines passes; a file cut before its first transaction may end so.
    for (const CStatementLine& line : read.lines) {
      for (const unsigned char* text : {line.memo, line.payee, line.reference}) {
        const std::string value = PToStd(text);
        if (!IsValidUTF8(value.data(), int32_t(value.size())) || !texts.Holds(value)) {
          ADD_FAILURE() << what << ": a text not read whole from the file: \"" << value << "\"";
          return;
        }
      }
      // The line amount is a magnitude and may not exceed the amount's own, give or take half a
      // cent for binary rounding: an amount of -9.99 allows 0 to 9.995.
      if (line.date == 0 || std::fabs(line.amount) > kLargestStatementAmount ||
          line.lineAmount < 0 || line.lineAmount > std::fabs(line.amount) + 0.005) {
        ADD_FAILURE() << what << ": a made-up value: " << Row(line);
        return;
      }
    }
  }

  void Damage(const std::string& name) {
    const std::string file = ReadFixture("banking/" + name);
    ASSERT_FALSE(file.empty()) << name;
    const StatementKind kind = KindOfName(name);
    // The undamaged file must read well and yield lines first, or the damaged reads would show
    // little. This read bypasses Check and so is not counted in reads.
    const StatementRead whole = Read(file, kind);
    ASSERT_TRUE(whole.ok) << whole.LogText();
    ASSERT_FALSE(whole.lines.empty());
    // The cut at 0 gives Check the empty file; the full length is left out because the whole file
    // was just read.
    for (size_t cut = 0; cut < file.size(); ++cut)
      Check(file.substr(0, cut), kind, name + " cut at " + std::to_string(cut));
    // Every byte is complemented; the other replacements take the positions in turn, so
    // that each meets every kind of byte around it while the run stays short.
    const char replacements[] = {0, '\n', '<', '^', char(0xC3)};
    for (size_t at = 0; at < file.size(); ++at) {
      std::string damaged = file;
      // A complement always differs from its byte, and ASCII turns into a byte above 127: 'A',
      // 0x41, becomes 0xBE.
      damaged[at] = char(~file[at]);
      Check(damaged, kind, name + " byte " + std::to_string(at) + " complemented");
      const char replacement = replacements[at % std::size(replacements)];
      // The byte already has this value, so the read would be of the undamaged file. The
      // complement has been checked by now, so only the second read is skipped.
      if (file[at] == replacement) continue;
      damaged[at] = replacement;
      Check(damaged, kind,
            name + " byte " + std::to_string(at) + " replaced by " +
                std::to_string(static_cast<unsigned char>(replacement)));
    }
  }

  // GoogleTest builds a new fixture object for each test, so the count starts at 0 in each.
  int64_t reads = 0;
};

TEST_F(StatementFuzzTest, CoreFixturesCutAndDamaged) {
  PinnedLocale pin("en_US");
  for (const char* name : {"us-bank.qif", "sgml-102.ofx", "xml-211.ofx", "intuit.qbo"}) {
    SCOPED_TRACE(name);
    // A fatal assertion inside Damage ends that call only, and the loop goes on to the next
    // fixture.
    Damage(name);
  }
  std::printf("statement fuzz: %lld damaged reads\n", static_cast<long long>(reads));
}

// --- Random statements from a grammar of each format ---

class Grammar {
 public:
  // Every random choice draws from this one generator, so adding or moving a draw changes all that
  // follows for a seed. The standard fixes neither the distribution's algorithm nor the order in
  // which operands of + draw, so another toolchain may build another statement from the same seed.
  explicit Grammar(uint32_t seed) : random_(seed) {}

  // Both bounds are inclusive, hence count - 1; count must be at least 1.
  int Pick(int count) { return std::uniform_int_distribution<int>(0, count - 1)(random_); }
  bool Chance(int percent) { return Pick(100) < percent; }

  // At least one word, so a payee is never empty. No word holds a line end, "<" or "^", which
  // would break the structure of a generated file.
  std::string Text() {
    static const char* const words[] = {"Acme",        "Smith & Sons", "Café",   "Power",
                                        "Rent",        "Fee",          "O'Neil", "Zoë",
                                        "Water Board", "Payroll",      "x",      "2024"};
    std::string text = words[Pick(int(std::size(words)))];
    while (Chance(40)) text += std::string(" ") + words[Pick(int(std::size(words)))];
    return text;
  }
  // The size runs from 0 to 12345679.89. A zero may come out as negative zero, which "%.2f" prints
  // as "-0.00".
  double Amount() {
    const double magnitude[] = {0, 0.01, 9.99, 123.45, 1234.5, 987654.32, 12345678.9};
    double value = magnitude[Pick(int(std::size(magnitude)))] + Pick(100) / 100.0;
    return Chance(50) ? -value : value;
  }
  // Days stop at 28, so every month and year from 1995 to 2034 gives a real date without a check.
  tDate Date(int16_t* day, int16_t* month, int16_t* year) {
    *year = int16_t(1995 + Pick(40));
    *month = int16_t(1 + Pick(12));
    *day = int16_t(1 + Pick(28));
    return MakeExactDate(*day, *month, *year);
  }
  std::string LineEnd() {
    static const char* const ends[] = {"\n", "\r\n", "\r"};
    return ends[Pick(3)];
  }

 private:
  std::mt19937 random_;
};

// A comma goes before each digit that has a multiple of three digits left, except the first:
// 1234567.89 has 6 left at the "2" and 3 at the "5", giving "1,234,567.89". The C locale must
// print "." as decimal point, because both searches look for it.
std::string Grouped(double amount) {
  char plain[64];
  std::snprintf(plain, sizeof plain, "%.2f", std::fabs(amount));
  std::string whole(plain, std::strchr(plain, '.'));
  std::string out;
  for (size_t n = 0; n < whole.size(); ++n) {
    if (n > 0 && (whole.size() - n) % 3 == 0) out += ',';
    out += whole[n];
  }
  return (amount < 0 ? "-" : "") + out + std::strchr(plain, '.');
}

// Each character is replaced in a single pass, so the "&" of an inserted reference is not escaped
// again.
std::string Escaped(const std::string& text) {
  std::string out;
  for (char c : text)
    out += c == '&' ? std::string("&amp;") : c == '<' ? std::string("&lt;") : std::string(1, c);
  return out;
}

struct Generated {
  std::string bytes;
  std::vector<std::string> rows;
};

// The expected row goes through the same CStatementLine and Row as a line that was read, so both
// sides share one format.
std::string ExpectedRow(tDate date, double amount, const std::string& payee,
                        const std::string& memo, const std::string& ref) {
  CStatementLine line;
  line.date = date;
  line.amount = amount;
  line.lineAmount = std::fabs(amount);
  StdToP(payee, line.payee);
  StdToP(memo, line.memo);
  StdToP(ref, line.reference);
  return Row(line);
}

Generated RandomQIF(Grammar& g) {
  Generated made;
  const std::string end = g.LineEnd();
  if (g.Chance(30)) made.bytes += "!Option:AutoSwitch" + end;
  made.bytes += std::string(g.Chance(50) ? "!Type:Bank" : "!Type:CCard") + end;
  for (int n = g.Pick(8); n > 0; --n) {
    int16_t day, month, year;
    const tDate date = g.Date(&day, &month, &year);
    // 7 March 2005 is written "3/ 7'05" or "03/07/2005"; years before 2000 always take the
    // four-digit form.
    char when[32];
    // Quicken's own form marks a year from 2000 on with "'".
    if (year < 2000 || g.Chance(30))
      std::snprintf(when, sizeof when, "%02d/%02d/%04d", month, day, year);
    else
      std::snprintf(when, sizeof when, "%d/%2d'%02d", month, day, year % 100);
    const double amount = g.Amount();
    const std::string payee = g.Text(), memo = g.Chance(50) ? g.Text() : "";
    const std::string ref = g.Chance(40) ? std::to_string(1000 + g.Pick(9000)) : "";
    made.bytes += std::string("D") + when + end + "T" + Grouped(amount) + end + "P" + payee + end;
    if (!memo.empty()) made.bytes += "M" + memo + end;
    if (!ref.empty()) made.bytes += "N" + ref + end;
    // The category is absent from the expected row, so it must not turn up in the payee, memo or
    // reference.
    if (g.Chance(30)) made.bytes += "LOffice:Supplies" + end;
    made.bytes += "^" + end;
    made.rows.push_back(ExpectedRow(date, amount, payee, memo, ref));
  }
  return made;
}

Generated RandomOFX(Grammar& g, bool xml) {
  Generated made;
  auto gap = [&]() {
    static const char* const gaps[] = {"", "\r\n", "\n", "\r\n\t", "\n  "};
    return std::string(gaps[g.Pick(5)]);
  };
  auto leaf = [&](const std::string& tag, const std::string& value) {
    // Only SGML leaves may go unclosed; the aggregates are closed in both forms. An unclosed value
    // can run straight into the next tag.
    const bool closed = xml || g.Chance(30);
    // The gap before a value is not part of the expected text, so the reader has to drop it.
    return "<" + tag + ">" + (g.Chance(20) ? gap() : "") + value +
           (closed ? "</" + tag + ">" : "") + gap();
  };
  made.bytes = xml ? "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?OFX OFXHEADER=\"200\" "
                     "VERSION=\"211\"?>\n"
                   : "OFXHEADER:100\r\nDATA:OFXSGML\r\nVERSION:102\r\nCHARSET:NONE\r\n\r\n";
  made.bytes += "<OFX>" + gap() + "<BANKMSGSRSV1>" + gap() + "<STMTTRNRS>" + gap() + "<STMTRS>" +
                gap() + leaf("CURDEF", "USD") + "<BANKTRANLIST>" + gap() +
                leaf("DTSTART", "20240101");
  for (int n = g.Pick(8); n > 0; --n) {
    int16_t day, month, year;
    const tDate date = g.Date(&day, &month, &year);
    char when[32];
    std::snprintf(when, sizeof when, "%04d%02d%02d%s", year, month, day,
                  g.Chance(50) ? "120000[-5:EST]" : "");
    const double amount = g.Amount();
    char money[32];
    std::snprintf(money, sizeof money, "%.2f", amount);
    const std::string payee = g.Text(), memo = g.Chance(50) ? g.Text() : "";
    const std::string ref = g.Chance(40) ? std::to_string(1000 + g.Pick(9000)) : "";
    // The FITID counts down to 1 and is unique within the statement. It is not in the expected
    // row: without a CHECKNUM the reference must be empty.
    made.bytes += "<STMTTRN>" + gap() + leaf("TRNTYPE", amount > 0 ? "CREDIT" : "DEBIT") +
                  leaf("DTPOSTED", when) + leaf("TRNAMT", money) +
                  leaf("FITID", std::to_string(n)) + leaf("NAME", Escaped(payee));
    if (!memo.empty()) made.bytes += leaf("MEMO", Escaped(memo));
    if (!ref.empty()) made.bytes += leaf("CHECKNUM", ref);
    made.bytes += "</STMTTRN>" + gap();
    // A zero amount was written as DEBIT and is expected as negative zero; other amounts keep
    // their value.
    made.rows.push_back(
        ExpectedRow(date, amount > 0 ? amount : -std::fabs(amount), payee, memo, ref));
  }
  made.bytes += "</BANKTRANLIST>" + gap() + "</STMTRS></STMTTRNRS></BANKMSGSRSV1></OFX>" + gap();
  return made;
}

TEST_F(StatementFuzzTest, RandomStatementsFromEachGrammar) {
  PinnedLocale pin("en_US");
  const char* given = std::getenv("QS_FUZZ_SEED");
  // To replay a logged seed, set the variable to it and it runs first. The form depends on the
  // seed itself, so it stays the same: 1 is SGML, 2 XML, 3 QIF.
  const uint32_t first = given ? uint32_t(std::strtoul(given, nullptr, 10)) : 1;
  for (uint32_t seed = first; seed < first + 150; ++seed) {
    std::printf("statement grammar seed %u\n", seed);
    SCOPED_TRACE("seed " + std::to_string(seed));
    Grammar g(seed);
    const int form = int(seed % 3);
    const Generated made = form == 0 ? RandomQIF(g) : RandomOFX(g, form == 2);
    const StatementKind kind = form == 0 ? StatementKind::kQIF : StatementKind::kOFX;
    const StatementRead read = Read(made.bytes, kind);
    EXPECT_TRUE(read.ok) << read.LogText();
    // Order and number of rows must match as well; a statement with no transactions expects none.
    EXPECT_EQ(Rows(read), made.rows);
    // The same statement damaged at random places keeps the property.
    for (int n = 0; n < 20 && !made.bytes.empty(); ++n) {
      std::string damaged = made.bytes;
      const size_t at = size_t(g.Pick(int(damaged.size())));
      // The literal holds eight bytes before its terminator, the leading NUL included, so Pick(8)
      // reaches each of them.
      damaged[at] = "\0\n<^&>\xC3\x80"[g.Pick(8)];
      Check(damaged, kind, "seed " + std::to_string(seed) + " byte " + std::to_string(at));
      // The cut ends just before the replaced byte, so this is a plain prefix of the generated
      // statement.
      Check(damaged.substr(0, at), kind,
            "seed " + std::to_string(seed) + " cut at " + std::to_string(at));
    }
  }
}

}  // namespace
}  // namespace qs_test
