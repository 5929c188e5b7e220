// The row writer of list windows: rows of a selection as tab-separated text, each column a
// field of the table, a field of a detail line's transaction or an expression over the
// record, or one line of column sums; as many rows as fit in the time budget.
//
// The column list: an optional mode character ("#" every column an expression, "+" sums,
// "?" rows named by record number), then column names ended by a tab, a line feed or the
// end of the text. In record-list mode the record numbers follow the first line feed, one
// per row, each ended by a tab.
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "database/fsselection.h"
#include "foundation/core/log.h"
#include "foundation/text/numformat.h"
#include "foundation/text/pstring.h"
#include "model/transactions/detail.h"
#include "model/records/record.h"
#include "schema/schema.h"
#include "model/transactions/transaction.h"
#include "parser/intrinsics/querycontext.h"
#include "parser/intrinsics/registry.h"
#include "parser/nametable.h"
#include "parser/parser.h"
#include "parser/progressive.h"
#include "parser/recordformula.h"
#include "parser/recordfields.h"
#include "parser/values.h"

namespace {

constexpr size_t kMaxColumns = 30;
constexpr int16_t kLineParentSeq = 4;     // Detail.ParentSeq
constexpr int16_t kLineDescription = 14;  // Detail.Description
// Expression values are written with number format 9 and date form -7.
constexpr int16_t kRowNumberFormat = 9;
constexpr int8_t kRowDateForm = -7;

enum class tMode { kRows, kExpressions, kSums, kRecordList };

enum class tColumnKind { kField, kLineDescription, kTransactionField, kExpression };

struct Column {
  tColumnKind kind = tColumnKind::kExpression;
  int16_t field = -1;
  std::string text;
  std::unique_ptr<FormulaTree> expression;
  double sum = 0;
};

// Field n from "@n", or -1.
int16_t NumberedField(const std::string& name, int16_t fieldCount) {
  if (name.size() < 2 || name.size() > 6 || name[0] != '@') return -1;
  int32_t n = 0;
  for (size_t k = 1; k < name.size(); ++k) {
    if (name[k] < '0' || name[k] > '9') return -1;
    n = n * 10 + (name[k] - '0');
  }
  return n < fieldCount ? int16_t(n) : int16_t(-1);
}

Column Classify(const std::string& name, int16_t table, int16_t fieldCount, tMode mode) {
  Column column;
  column.text = name;
  if (mode == tMode::kExpressions) return column;
  int16_t field = -1;
  if (name.size() <= 63) {
    Str255 pname;
    StdToP(name, pname);
    field = FindFieldNum(table, pname);
    if (field < 0) field = NumberedField(name, fieldCount);
    if (field < 0 && table == kDetailFile && CompPCStrings(pname, "Transaction.@") == 0) {
      int16_t own = FindFieldNum(kTransactionFile, pname);
      // A text field of the transaction is read as an expression.
      if (own >= 0 && gSchema8.tables[kTransactionFile].fields[own].type != kString) {
        column.kind = tColumnKind::kTransactionField;
        column.field = own;
        return column;
      }
    }
  }
  if (field >= 0) {
    column.kind = table == kDetailFile && field == kLineDescription ? tColumnKind::kLineDescription
                                                                     : tColumnKind::kField;
    column.field = field;
  }
  return column;
}

// Names ended by a tab, a line feed or the end of the text; text after the last separator
// is a column only when it is not empty.
std::vector<std::string> ColumnNames(const std::string& text) {
  std::vector<std::string> names;
  size_t at = 0;
  while (at < text.size() && names.size() < kMaxColumns) {
    size_t end = text.find_first_of("\t\n", at);
    if (end == std::string::npos) end = text.size();
    names.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return names;
}

// The record numbers of record-list mode, one per row, each ended by a tab or a line
// feed; the list ends at the first text that is no number.
std::vector<int32_t> RecordNumbers(const std::string& text) {
  std::vector<int32_t> numbers;
  const char* at = text.c_str();
  for (;;) {
    char* end = nullptr;
    long long value = std::strtoll(at, &end, 10);
    if (end == at || value < INT32_MIN || value > INT32_MAX) return numbers;
    numbers.push_back(int32_t(value));
    at = end;
    if (*at == '\t' || *at == '\n') ++at;
  }
}

// Separators inside a value would break the row; they become blanks.
void AppendCleaned(std::string& out, std::string_view value, bool keepReturns) {
  for (char c : value) {
    bool separator = c == '\t' || c == '\n' || (c == '\r' && !keepReturns);
    out += separator ? ' ' : c;
  }
}

class RowWriter {
 public:
  RowWriter(CFilesystemSelection* rowSelection, const char* columnList) : selection(rowSelection) {
    std::string list = columnList != nullptr ? columnList : "";
    if (!list.empty() && list[0] == '#') mode = tMode::kExpressions;
    if (!list.empty() && list[0] == '+') mode = tMode::kSums;
    if (!list.empty() && list[0] == '?') mode = tMode::kRecordList;
    if (mode != tMode::kRows) list.erase(0, 1);
    if (mode == tMode::kRecordList) {
      // The numbers after the first line feed are rows, not columns.
      size_t line = list.find('\n');
      if (line != std::string::npos) numbers = RecordNumbers(list.substr(line + 1));
      list = list.substr(0, line);
    }

    int16_t table = selection->FileNum();
    record = MakeNativeRecord(table);
    record->IRecord(selection);
    if (table == kDetailFile) transactions = std::make_unique<ParentRecord>(kTransactionFile);
    names = NewRecordNames(record, transactions ? transactions->Record() : nullptr, nullptr);
    for (const std::string& name : ColumnNames(list)) {
      columns.push_back(Classify(name, table, selection->NumFields(), mode));
      Column& column = columns.back();
      if (column.kind == tColumnKind::kExpression) {
        // Each column has a parser of its own, all over the one table of names.
        column.expression = std::make_unique<FormulaTree>();
        column.expression->Build(column.text.c_str(), names);
      }
    }
  }
  ~RowWriter() {
    columns.clear();
    transactions.reset();
    names->DisposeAll();
    record->Dispose();
  }
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  int32_t Write(int32_t from, int32_t to, const SliceTimer& timer, std::string& out, ConstStringPtr wanted) {
    const int64_t step = to >= from ? 1 : -1;
    const int64_t rows = (int64_t(to) - from) * step + 1;
    int32_t written = 0;
    for (int64_t k = 0; k < rows; ++k) {
      int32_t row = int32_t(from + k * step);
      if (wanted != nullptr && k < wanted[0] && wanted[k + 1] == '0') continue;
      if (mode == tMode::kRecordList) {
        if (k >= int64_t(numbers.size())) break;  // the list is short of the range
        ReadListed(numbers[size_t(k)]);
      } else if (!record->ReadAtIndex(row)) {
        return -1;
      } else {
        blank = false;
      }
      if (wanted != nullptr && mode != tMode::kSums) out += std::to_string(row) + '\t';
      if (transactions) transactionFound = transactions->Select(uint32_t(record->GetLong(kLineParentSeq)));
      WriteColumns(out);
      if (mode != tMode::kSums) out += '\n';
      ++written;
      if (timer.Expired()) break;
    }
    if (mode == tMode::kSums) {
      for (size_t c = 0; c < columns.size(); ++c) {
        char sum[64];
        std::snprintf(sum, sizeof sum, "%lf", columns[c].sum);
        if (c > 0) out += '\t';
        out += sum;
      }
      out += '\n';
    }
    return written;
  }

 private:
  // The selection holds the listed record alone; a number that names none gives a blank row.
  void ReadListed(int32_t number) {
    selection->ClearSelection();
    if (number >= 0) selection->AddToSelection(number);
    blank = selection->Empty() || !record->ReadAtIndex(0);
    if (blank) record->New();
  }

  void WriteColumns(std::string& out) {
    for (size_t c = 0; c < columns.size(); ++c) {
      Column& column = columns[c];
      if (c > 0 && mode != tMode::kSums) out += '\t';
      if (column.kind == tColumnKind::kExpression) {
        WriteExpression(column, out);
        continue;
      }
      Str255 text = {0};
      if (column.kind == tColumnKind::kLineDescription) {
        auto* line = dynamic_cast<CDetail*>(record);
        auto* transaction = dynamic_cast<CTransaction*>(transactions->Record());
        if (line != nullptr && transaction != nullptr) GetGeneralDetailDescription(*transaction, *line, text, true);
      } else if (column.kind == tColumnKind::kTransactionField) {
        if (transactionFound || column.field >= 4) FetchReadable(transactions->Record(), column.field, text);
      } else if (!(blank && column.field < 4)) {  // a blank row has no stored header
        FetchReadable(record, column.field, text);
      }
      if (mode == tMode::kSums) {
        column.sum += StringToDouble(text);
      } else {
        AppendCleaned(out, PToStd(text), false);
      }
    }
  }

  void WriteExpression(Column& column, std::string& out) {
    tValue value;
    column.expression->Evaluate(&value);
    CParser& parser = column.expression->Parser();
    if (mode == tMode::kSums) {
      if (value.kind == VNUMBER) {
        column.sum += value.number;
      } else if (value.kind == VINT) {
        column.sum += double(value.integer);
      } else if (!sumErrorLogged) {
        sumErrorLogged = true;
        ConsoleOutput("[ERROR] %s ", ("error or non-numeric sumselection " + column.text).c_str());
      }
      KillOperand(&value);
      return;
    }
    if (value.kind != VERROR && parser.ForceText(&value, kRowNumberFormat, kRowDateForm) && value.kind == VTEXT) {
      AppendCleaned(out, TextOf(&value), mode == tMode::kExpressions);
    } else {
      if (value.kind == VERROR && !errorLogged) {
        errorLogged = true;
        ConsoleOutput("[ERROR] %s", ("Error " + std::to_string(value.error) + " at " +
                                     std::to_string(column.expression->ErrorPosition()) + " in expr: " + column.text)
                                        .c_str());
      }
      AppendCleaned(out, parser.ValueToString(&value), mode == tMode::kExpressions);
    }
    KillOperand(&value);
  }

  CFilesystemSelection* selection;
  tMode mode = tMode::kRows;
  CRecord* record = nullptr;
  std::unique_ptr<ParentRecord> transactions;
  CNameTable* names = nullptr;
  std::vector<Column> columns;
  std::vector<int32_t> numbers;
  bool blank = false;
  bool transactionFound = false;
  bool errorLogged = false;
  bool sumErrorLogged = false;
};

}  // namespace

int32_t SelectProgressiveRows(CFilesystemSelection* selection, const char* columns, int32_t from, int32_t to,
                              int32_t milliseconds, std::string& out, ConstStringPtr wanted) {
  SliceTimer timer(milliseconds);
  out.clear();
  if (selection == nullptr) return -1;
  RowWriter writer(selection, columns);
  return writer.Write(from, to, timer, out, wanted);
}
