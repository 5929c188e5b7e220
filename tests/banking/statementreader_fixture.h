// The statement readers' tests: a generated book with the bank 1000, sales 4000 and fees
// 6200; a statement read from bytes or from a file through the reader the file's kind
// takes; the lines it made as text rows, as the fixtures' ".lines" files write them.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "banking/import/qboimport.h"
#include "banking/import/qifimport.h"
#include "banking/import/statementread.h"
#include "banking/statement/statementline.h"
#include "foundation/core/objects.h"
#include "foundation/files/filespec.h"
#include "foundation/files/textfile.h"
#include "foundation/text/pstring.h"
#include "model/business/servicerecords.h"
#include "parser/expression_support.h"
#include "platform/memory.h"
#include "posting/addrecord.h"
#include "posting/engine/tempchqinfo.h"
#include "receivables/autosplit.h"
#include "receivables/banking_fixture.h"
#include "support/fixtures.h"

namespace qs_test {

// What one read gave.
struct StatementRead : tStatementReadResult {
  std::vector<CStatementLine> lines;           // copies; their allocations are not kept
  std::vector<std::vector<int32_t>> invoices;  // each line's allocated invoices

  // The line the first error names; 0 without one.
  int32_t ErrorLine() const {
    for (const auto& entry : log)
      if (entry.text.find("Finish import") == std::string::npos && entry.line > 0)
        return entry.line;
    return 0;
  }
  std::string LogText() const {
    std::string all;
    for (const auto& entry : log) all += entry.text + "\n";
    return all;
  }
};

enum class StatementKind { kQIF, kOFX };

inline StatementKind KindOfName(const std::string& name) {
  return name.ends_with(".qif") ? StatementKind::kQIF : StatementKind::kOFX;
}

inline std::string RowMoney(double amount) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", std::fabs(amount) < 0.005 ? 0.0 : amount);
  return text;
}

inline std::string DateText(tDate date) {
  if (date == 0) return "0";
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", YearOf(date), MonthOf(date), DayOf(date));
  return text;
}

// A line as a row of the ".lines" files.
inline std::string Row(const CStatementLine& line) {
  return DateText(line.date) + "\t" + RowMoney(line.amount) + "\t" + RowMoney(line.lineAmount) +
         "\t" + PToStd(line.payee) + "\t" + PToStd(line.memo) + "\t" + PToStd(line.reference);
}

class StatementReaderTest : public BankingTest {
 protected:
  void SetUp() override {
    BankingTest::SetUp();
    ForgetAutoSplitCaches();
    settings.bankAccount = "1000";
    settings.receiptAccount = "4000";
    settings.paymentAccount = "6200";
  }
  void TearDown() override {
    ForgetAutoSplitCaches();
    BankingTest::TearDown();
  }

  // Reads the statement in the file through the reader its kind takes.
  StatementRead ReadFile(CTextFile* file, StatementKind kind) {
    CImportQIF* reader =
        makeReader ? makeReader(kind) : NewStatementReader(kind == StatementKind::kQIF);
    CList* lines = new CList;
    lines->IList();
    tStatementReadOptions options;
    options.settings = settings;
    options.dateFrom = dateFrom;
    options.dateTo = dateTo;
    options.sampleDateForm = sampleDateForm;
    options.block = block;
    StatementRead read;
    static_cast<tStatementReadResult&>(read) = RunStatementReader(reader, file, options, lines);
    for (int32_t n = 1; n <= lines->GetNumItems(); ++n) {
      auto* line = static_cast<CStatementLine*>(lines->NthItem(n));
      read.lines.push_back(*line);
      read.lines.back().allocation = nullptr;
      read.invoices.emplace_back();
      if (line->allocation)
        for (const tChqAllocation& paid : line->allocation->Allocations())
          read.invoices.back().push_back(paid.invoice);
    }
    lines->DisposeAll();
    return read;
  }
  StatementRead Read(const std::string& bytes, StatementKind kind) {
    Handle text = nullptr;
    EXPECT_EQ(PtrToHand(bytes.data(), &text, Size(bytes.size())), noErr);
    auto* file = new CMemTextFile;
    file->IMemTextFile(text);
    StatementRead read = ReadFile(file, kind);
    file->Dispose();
    return read;
  }
  // The fixture as a file on disk, opened as the import window opens it.
  StatementRead ReadFixtureFile(const std::string& name) {
    CFileSpec spec;
    spec.Specify(FixturePath("banking/" + name).c_str());
    auto* file = new CTextFile;
    file->IDataFile();
    file->Specify(&spec);
    EXPECT_EQ(file->Open(fsRdPerm), noErr) << name;
    StatementRead read = ReadFile(file, KindOfName(name));
    file->Close();
    file->Dispose();
    return read;
  }

  // The rows a fixture's ".lines" file holds, and the locale it names.
  static std::vector<std::string> ExpectedRows(const std::string& name, std::string* locale) {
    std::istringstream in(ReadFixture("banking/" + name + ".lines"));
    std::vector<std::string> rows;
    std::string row;
    while (std::getline(in, row)) {
      if (row.starts_with("# locale ")) *locale = row.substr(9);
      if (row.empty() || row[0] == '#') continue;
      rows.push_back(row);
    }
    return rows;
  }
  static std::vector<std::string> Rows(const StatementRead& read) {
    std::vector<std::string> rows;
    for (const auto& line : read.lines) rows.push_back(Row(line));
    return rows;
  }

  // Reads each fixture file in the locale its ".lines" names: the lines it must give, each
  // on the default account of its kind.
  void ExpectFixtureLines(std::initializer_list<const char*> names) {
    for (const char* name : names) {
      SCOPED_TRACE(name);
      std::string locale;
      const std::vector<std::string> expected = ExpectedRows(name, &locale);
      PinnedLocale pin(locale.c_str());
      const StatementRead read = ReadFixtureFile(name);
      EXPECT_TRUE(read.ok) << read.LogText();
      EXPECT_EQ(Rows(read), expected);
      for (const auto& line : read.lines) {
        EXPECT_EQ(line.splitIndex, 0);
        EXPECT_EQ(PToStd(line.account), line.amount > 0 ? "4000" : "6200");
        EXPECT_FALSE(line.autoAllocated) << "no rule made the line";
      }
    }
  }

  static uint32_t AddRule(const std::string& match, int32_t flags, const std::string& account1,
                          double share1, const std::string& account2 = "", int16_t priority = 5) {
    const uint32_t made = AddRecord<CSplit>(kAutoSplitFile, [&](CSplit& rule) {
      Str255 text;
      StdToP(match, text);
      rule.WSplitMatch(text);
      rule.SetFlags(-1, flags);
      rule.WPriority(priority);
      StdToP(account1, text);
      rule.WSplitAcct1(text);
      StdToP(account2, text);
      rule.WSplitAcct2(text);
      rule.WSplitPercent(share1);
    });
    ForgetAutoSplitCaches();
    return made;
  }

  // A reader of the test's own instead of the kind's; the control block of a scripted import.
  std::function<CImportQIF*(StatementKind)> makeReader;
  tImportControlBlock* block = nullptr;
  tStatementSettings settings;
  tDate dateFrom = 0, dateTo = 0;
  uint8_t sampleDateForm = 0;
};

}  // namespace qs_test
