// Item lists, table texts and the table object. Texts from documents and scripts are
// untrusted: every helper works on views with explicit lengths, never past the text, and
// the sort runs in bounded stack whatever order the rows come in.
#include "parser/intrinsics/tablefns.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "foundation/core/log.h"
#include "parser/evaluator.h"
#include "parser/intrinsics/registry.h"
#include "parser/parser.h"
#include "parser/values.h"

namespace {

// Works on tables in two forms: tab-delimited text, and a reference-counted Table of row keys with
// one Series of numbers per value column. The text helpers cut their input into views, so the
// input must outlive them, and build a new string as the answer. Built-ins convert their arguments
// in place first; ForceTable turns a text into a Table through table_to_chart, and GetAsText
// writes a Table out again. Accumulate and FindRow do the keyed work, and both depend on the order
// flag that AddCategory maintains.
constexpr int kMaxTableColumns = 100;
constexpr int16_t kErrCouldNotSort = 34;
constexpr int16_t kErrIllegalKey = 35;

// Folds only the 26 ASCII letters, whatever the locale; other bytes pass unchanged, so accented
// letters compare by byte value.
char FoldASCII(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}

// A number read from the start of a cell as strtod reads it (so "inf" is infinity); 0
// when the cell does not start with a number.
double CellNumber(std::string_view cell) {
  // strtod needs a terminating zero, which a view into a larger text does not have, hence the
  // copy.
  std::string text(cell);
  return std::strtod(text.c_str(), nullptr);
}

// The number of columns a table text has: the tabs of its first row plus one.
size_t ColumnCount(std::string_view firstRow) {
  return size_t(std::count(firstRow.begin(), firstRow.end(), '\t')) + 1;
}

// The cells of a row, at most `limit` of them.
std::vector<std::string_view> SplitCells(std::string_view row, size_t limit) {
  std::vector<std::string_view> cells;
  size_t start = 0;
  // With a limit of at least 1 the answer holds at least one cell, even for an empty row, and
  // callers read cell 0 relying on that. "a\tb\tc" with limit 2 gives "a" and "b"; a tab at the
  // end of a row opens an empty last cell.
  while (cells.size() < limit) {
    size_t tab = row.find('\t', start);
    if (tab == std::string_view::npos) {
      cells.push_back(row.substr(start));
      break;
    }
    cells.push_back(row.substr(start, tab - start));
    start = tab + 1;
  }
  return cells;
}

// GetAsText writes one line per key, so a key holding a line break would read back as two rows.
// The accumulate functions refuse such keys.
bool HasLineBreak(std::string_view key) {
  return key.find_first_of("\r\n") != std::string_view::npos;
}

// Overwrites the value without freeing it, so a value that holds something must go through
// KillOperand first. The table's count is not raised: the value takes over the caller's reference.
void MakeTableValue(tValue* value, Table* table) {
  *value = tValue();
  value->kind = VTABLE;
  value->table = table;
}

// The first byte of a delimiter argument; 0 for an empty one, and for a byte of 0x80 or
// above when `asciiOnly`.
char DelimiterOf(const tValue* argument, bool asciiOnly) {
  std::string_view text = TextOf(argument);
  if (text.empty()) return 0;
  // The cast matters where char is signed: a byte such as 0xC9 would otherwise be negative and
  // pass the test.
  if (asciiOnly && uint8_t(text[0]) >= 0x80) return 0;
  return text[0];
}

int32_t Truncated(const tValue* number) {
  return TruncateToInt32(number->number);
}

}  // namespace

// --- Chart data ---

void Categories::AddCategory(std::string_view label) {
  // Equal neighbours keep the flag; one label below its predecessor clears it for good, as with
  // "b" then "a". FindRow chooses its search by this flag, so labels added by another route must
  // keep it true to the order.
  if (!labels.empty() && CompareKeys(label, labels.back()) < 0) ascending = false;
  labels.emplace_back(label);
}

void Categories::AddCategory(const unsigned char* pascalLabel) {
  if (!pascalLabel) return AddCategory(std::string_view());
  // A Pascal string starts with its length byte; the text follows it without a terminator.
  AddCategory(std::string_view(reinterpret_cast<const char*>(pascalLabel) + 1, pascalLabel[0]));
}

const char* Categories::GetCategory(int index) const {
  if (index < 0 || index >= NumCategories()) return "";
  // The pointer leads into the stored label and is good only until the labels change.
  return labels[size_t(index)].c_str();
}

double Series::GetValue(int index) const {
  // Reading past the end gives 0, so a column with fewer values than the table has rows reads as
  // if filled with zeros.
  if (index < 0 || index >= NumValues()) return 0;
  return values[size_t(index)];
}

// Orders keys without regard to ASCII case, by unsigned byte value; when one is the start of the
// other, the shorter comes first. "abc" equals "ABC" and precedes "ABCD". AddCategory and FindRow
// must share this one order, or the binary search would miss rows.
int CompareKeys(std::string_view a, std::string_view b) {
  size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    auto x = uint8_t(FoldASCII(a[i])), y = uint8_t(FoldASCII(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() < b.size() ? -1 : a.size() > b.size() ? 1 : 0;
}

// --- Table ---

void Table::Release() {
  // The last release destroys the object, so the caller must not touch the table afterwards, and
  // the table must have been made with new.
  if (--referenceCount == 0) delete this;
}

int Table::FindRow(std::string_view key) const {
  if (!keys) return -1;
  const std::vector<std::string>& labels = keys->labels;
  // Keys in ascending order allow a binary search; otherwise every label is tried. Both ways find
  // the first of several equal keys, which can occur in a table read from text because AddCategory
  // accepts duplicates.
  if (keys->ascending) {
    auto it = std::lower_bound(labels.begin(), labels.end(), key,
                               [](const std::string& label, std::string_view wanted) {
                                 return CompareKeys(label, wanted) < 0;
                               });
    if (it != labels.end() && CompareKeys(*it, key) == 0) return int(it - labels.begin());
    return -1;
  }
  for (size_t i = 0; i < labels.size(); ++i) {
    if (CompareKeys(labels[i], key) == 0) return int(i);
  }
  return -1;
}

void Table::Accumulate(std::string_view key, int n, const double* values) {
  // No keys means the shape is still open, and the first accumulation sets it to n value columns.
  // Later calls do not widen it. After ("a", {1, 2}), a call with ("A", {10, 20, 30}) finds the
  // same row, makes it 11 and 22 and drops the 30.
  if (!keys) {
    keys = std::make_unique<Categories>("key");
    for (int i = 0; i < std::max(n, 0); ++i) columns.push_back(std::make_unique<Series>("value"));
  }
  int used = std::clamp(n, 0, NumColumns());
  int row = FindRow(key);
  if (row < 0) {
    // The key goes in before the values, so NumRows already counts the new row and the filling
    // below stops one short of it.
    keys->AddCategory(key);
    for (int c = 0; c < NumColumns(); ++c) {
      // A column that fell short of the rows is filled first, so value i stays row i's.
      Series& column = *columns[size_t(c)];
      while (column.NumValues() < NumRows() - 1) column.AddValue(0);
      // Columns for which the caller gave no value still get a 0, which keeps them as long as the
      // key list.
      column.AddValue(c < used ? values[c] : 0);
    }
    return;
  }
  for (int c = 0; c < used; ++c) {
    Series& column = *columns[size_t(c)];
    while (column.NumValues() <= row) column.AddValue(0);
    column.values[size_t(row)] += values[c];
  }
}

// Writes exactly n numbers, so `output` needs room for n; a missing row, column or key list gives
// 0.
void Table::GetTupleByIndex(int row, int n, double* output) const {
  for (int c = 0; c < n; ++c) {
    output[c] = (keys && c < NumColumns()) ? columns[size_t(c)]->GetValue(row) : 0;
  }
}

std::string Table::GetAsText() const {
  std::string text;
  for (const auto& column : columns) {
    // Each column name follows a tab, which leaves the first header cell empty: it stands above
    // the keys, whose own name is not written.
    text += '\t';
    text += column->name;
  }
  text += '\n';
  if (!keys) return text;
  char number[64];
  for (int row = 0; row < NumRows(); ++row) {
    text += keys->labels[size_t(row)];
    for (const auto& column : columns) {
      double value = column->GetValue(row);
      if (std::isfinite(value)) {
        // Four decimals are kept, so a table that goes through text and back holds rounded values:
        // 1.23456 returns as 1.2346.
        std::snprintf(number, sizeof number, "\t%0.4lf", value);
        text += number;
      } else {
        text += "\tinf";
      }
    }
    text += '\n';
  }
  return text;
}

// --- Item lists and table texts ---

int32_t count_lines(std::string_view text, char delimiter) {
  // A delimiter at the end closes the last item instead of opening another: "a\nb" and "a\nb\n"
  // both count 2. This agrees with the number of items SplitItems gives.
  if (text.empty()) return 0;
  auto count = int32_t(std::count(text.begin(), text.end(), delimiter));
  return text.back() == delimiter ? count : count + 1;
}

std::vector<std::string_view> SplitItems(std::string_view text, char delimiter) {
  std::vector<std::string_view> items;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(delimiter, start);
    if (end == std::string_view::npos) end = text.size();
    items.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Two delimiters in a row enclose an empty item the loop above already holds; only a
  // delimiter at the very end opens none.
  return items;
}

// A negative `from` takes items from the end, and a negative `count` means all but that many. Of
// five items, from 0 with count -1 gives the first four; from -1 with count -2 gives the last
// three. A caller that passes `items` again saves the split, but a filled vector is used as it is
// and must come from the same text and delimiter.
std::string slice_text(std::string_view text, int32_t from, int32_t count, char delimiter,
                       std::vector<std::string_view>* items) {
  std::vector<std::string_view> local;
  std::vector<std::string_view>& split = items != nullptr ? *items : local;
  if (split.empty()) split = SplitItems(text, delimiter);
  auto total = int64_t(split.size());
  // The sums are done in 64 bits so that extreme arguments cannot overflow.
  int64_t wanted = count < 0 ? total + count : count;
  wanted = std::min(wanted, total);
  if (int64_t(from) >= total || wanted < 1) return {};
  int64_t first = from < 0 ? total - wanted : from;
  int64_t last = std::min(first + wanted, total);
  std::string result;
  for (int64_t i = first; i < last; ++i) {
    result += split[size_t(i)];
    // Lines each keep their newline, the last one too; other delimiters stand only between items.
    if (delimiter == '\n' || i + 1 < last) result += delimiter;
  }
  return result;
}

std::optional<std::string> sort_text(std::string_view text, int32_t column, bool descending,
                                     bool numeric, bool skipFirst, char rowDelimiter) {
  std::vector<std::string_view> rows = SplitItems(text, rowDelimiter);
  if (rows.empty()) return std::string();
  std::string_view firstRow = rows[0];
  size_t columns = ColumnCount(firstRow);
  // With another delimiter a tab ending the first row ends its last cell.
  if (rowDelimiter != '\n' && !firstRow.empty() && firstRow.back() == '\t') --columns;
  if (columns == 0) columns = 1;
  // Columns count from 1, negative ones from the right: with three columns, -1 gives 3 and -3
  // gives 1.
  int64_t keyColumn = column < 0 ? int64_t(columns) + column + 1 : column;

  struct Row {
    std::vector<std::string_view> cells;
    std::string_view key;
    double number = 0;
  };
  std::vector<Row> sorted(rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    Row& row = sorted[i];
    row.cells = SplitCells(rows[i], columns);
    bool has = keyColumn >= 1 && size_t(keyColumn) <= row.cells.size();
    // A row without the key column, or a column of 0, is sorted by its first cell.
    row.key = row.cells[has ? size_t(keyColumn - 1) : 0];
    if (numeric) row.number = CellNumber(row.key);
  }
  auto less = [&](const Row& a, const Row& b) {
    int order;
    if (numeric) {
      order = a.number < b.number ? -1 : a.number > b.number ? 1 : 0;
    } else {
      // Texts compare by byte with case counting, unlike the table keys in CompareKeys.
      order = a.key.compare(b.key);
    }
    // Descending reverses the test instead of negating it, so equal rows are still "not less"
    // either way. The comparison stays strict, as the sort requires, and ties keep their original
    // order.
    return descending ? order > 0 : order < 0;
  };
  // Adding 1 cannot pass the end, because an empty text has already returned.
  auto begin = sorted.begin() + (skipFirst ? 1 : 0);
  std::stable_sort(begin, sorted.end(), less);

  std::string result;
  // Rows are only reordered and surplus cells only dropped, so the text can grow by no more than
  // the delimiter its last row may have lacked.
  result.reserve(text.size() + 1);
  for (const Row& row : sorted) {
    for (size_t c = 0; c < row.cells.size(); ++c) {
      if (c > 0) result += '\t';
      result += row.cells[c];
    }
    result += rowDelimiter;
  }
  if (result.size() > text.size() + 1) {
    ConsoleOutput("[ERROR] sort text: overflow");
    return std::nullopt;
  }
  return result;
}

std::string sort_text_string(const std::string& text, int32_t column, bool descending,
                             bool numeric, bool skipFirst, char rowDelimiter) {
  // A text this short comes back unchanged, without the closing delimiter that sort_text would
  // add.
  if (text.size() <= 1) return text;
  return sort_text(text, column, descending, numeric, skipFirst, rowDelimiter).value_or("");
}

// Turns columns into lines: "a\tb\nc\td\n" becomes "a\tc\nb\td\n".
std::string transpose_text(std::string_view text) {
  std::vector<std::string_view> rows = SplitItems(text, '\n');
  if (rows.empty()) return {};
  size_t columns = ColumnCount(rows[0]);
  std::vector<std::vector<std::string_view>> cells;
  cells.reserve(rows.size());
  // Cells beyond the first row's count are dropped; missing ones are empty.
  for (std::string_view row : rows) cells.push_back(SplitCells(row, columns));
  std::string result;
  for (size_t c = 0; c < columns; ++c) {
    for (size_t r = 0; r < cells.size(); ++r) {
      // The tab is written even when the cell is missing, so later cells stay in their column.
      if (r > 0) result += '\t';
      if (c < cells[r].size()) result += cells[r][c];
    }
    result += '\n';
  }
  return result;
}

int table_to_chart(std::string_view text, Categories& keys,
                   std::vector<std::unique_ptr<Series>>* series) {
  std::string plain;
  plain.reserve(text.size());
  for (char c : text) {
    // Commas go so that strtod reads "1,234.50" as 1234.5 instead of stopping at 1. They also
    // disappear from the headings and row keys.
    if (c != ',') plain += c;
  }
  // The rows are views into `plain`, which must stay unchanged until the last cell is copied.
  std::vector<std::string_view> rows = SplitItems(plain, '\n');
  if (rows.empty()) return 0;
  size_t columns = ColumnCount(rows[0]);
  std::vector<std::string_view> header = SplitCells(rows[0], columns);
  keys.name = std::string(header[0]);
  if (series != nullptr) {
    // The series are replaced, but the keys are added to whatever `keys` already holds, so the two
    // match only when it starts empty.
    series->clear();
    for (size_t c = 1; c < columns; ++c) series->push_back(std::make_unique<Series>(std::string(header[c])));
  }
  for (size_t r = 1; r < rows.size(); ++r) {
    std::vector<std::string_view> cells = SplitCells(rows[r], columns);
    keys.AddCategory(cells[0]);
    if (series == nullptr) continue;
    for (size_t c = 1; c < columns; ++c) {
      (*series)[c - 1]->AddValue(c < cells.size() ? CellNumber(cells[c]) : 0);
    }
  }
  // The first column holds the keys and is not counted.
  return int(columns - 1);
}

bool ForceTable(CParser* parser, tValue* value) {
  if (value->kind == VTABLE) return true;
  if (!parser->ForceText(value)) {
    // On failure the value must end as an error, since TableArgument reads its number from there.
    if (value->kind != VERROR) MakeErrorValue(value, 17);
    return false;
  }
  auto* table = new Table;
  auto keys = std::make_unique<Categories>("");
  // The text still belongs to the value here, so it must be read completely before KillOperand
  // frees it.
  int columns = table_to_chart(TextOf(value), *keys, &table->columns);
  // A text with neither value columns nor rows leaves the table empty, so that its shape
  // still comes from the first accumulation.
  if (columns > 0 || keys->NumCategories() > 0) table->keys = std::move(keys);
  KillOperand(value);
  MakeTableValue(value, table);
  return true;
}

// --- Built-in functions ---

namespace {

bool TableArgument(CParser* parser, tValue* argument) {
  if (argument->kind == VERROR) {
    parser->Error(argument->error);
    return false;
  }
  if (ForceTable(parser, argument)) return true;
  parser->Error(argument->error);
  return false;
}

// The argument's table as the result, one more reference.
void TableResult(const tValue* table, tValue* result) {
  KillOperand(result);
  CopyOperand(table, result);
}

void SliceBuiltIn(CParser* parser, tParamList* arguments, tValue* result, int32_t minimum,
                  int32_t maximum, int which) {
  if (!CheckArgumentCount(parser, arguments, minimum, maximum)) return;
  if (!TextArgument(parser, (*arguments)[0]) || !NumberArgument(parser, (*arguments)[1]) ||
      !TextArgument(parser, (*arguments)[2])) {
    return;
  }
  int32_t number = Truncated((*arguments)[1]);
  std::string_view text = TextOf((*arguments)[0]);
  enum { kHead, kTail, kSlice };
  // Only the head form accepts a delimiter byte of 0x80 or above.
  char delimiter = DelimiterOf((*arguments)[2], which != kHead);
  std::string items;
  if (which == kHead) {
    items = slice_text(text, 0, number, delimiter);
  } else if (which == kTail) {
    items = slice_text(text, -1, number, delimiter);
  } else {
    // Item numbers count from 1, and 0 or less asks for the last item. With "a,b,c" and the number
    // 2, the three forms give "a,b", "b,c" and "b".
    items = slice_text(text, number <= 0 ? -1 : number - 1, 1, delimiter);
  }
  StringToValue(items, result);
}

}  // namespace

void Fn_CountLines(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) return;
  // An error as the text leaves the preset result.
  if ((*arguments)[0]->kind == VERROR) return;
  if (!TextArgument(parser, (*arguments)[0])) return;
  char delimiter = '\n';
  // The delimiter is read only when there are exactly two arguments; an empty one leaves the
  // newline in force.
  if (arguments->Count() == 2) {
    if (!TextArgument(parser, (*arguments)[1])) return;
    if (char first = DelimiterOf((*arguments)[1], false); first != 0) delimiter = first;
  }
  KillOperand(result);
  MakeNumberValue(result, count_lines(TextOf((*arguments)[0]), delimiter));
}

void Fn_Head(CParser* parser, tParamList* arguments, tValue* result) {
  SliceBuiltIn(parser, arguments, result, 3, kAnyArgumentCount, 0);
}

void Fn_Tail(CParser* parser, tParamList* arguments, tValue* result) {
  SliceBuiltIn(parser, arguments, result, 3, 3, 1);
}

void Fn_Slice(CParser* parser, tParamList* arguments, tValue* result) {
  SliceBuiltIn(parser, arguments, result, 3, 3, 2);
}

void Fn_Dice(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 3, 3)) return;
  if (!NumberArgument(parser, (*arguments)[1]) || !NumberArgument(parser, (*arguments)[2]) ||
      !TextArgument(parser, (*arguments)[0])) {
    return;
  }
  int32_t row = Truncated((*arguments)[1]), column = Truncated((*arguments)[2]);
  std::string line = slice_text(TextOf((*arguments)[0]), row <= 0 ? -1 : row - 1, 1, '\n');
  // slice_text ends a line with its newline, which would otherwise become part of the row's last
  // cell. For "a\tb\nc\td", row 2 and column 1, the line "c\td\n" loses its newline and the answer
  // is "c".
  if (!line.empty()) line.pop_back();
  StringToValue(slice_text(line, column <= 0 ? -1 : column - 1, 1, '\t'), result);
}

void Fn_Sort(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, kAnyArgumentCount)) return;
  if (RefuseUnsafeCall(parser)) return;
  // Must be noted before TextArgument, which turns the table into text in place.
  bool wasTable = (*arguments)[0]->kind == VTABLE;
  if (!TextArgument(parser, (*arguments)[0])) return;
  double settings[4] = {0, 0, 0, 0};  // column, numeric, descending, skipFirst
  for (int32_t i = 1; i < std::min<int32_t>(arguments->Count(), 5); ++i) {
    if (!NumberArgument(parser, (*arguments)[i])) return;
    settings[i - 1] = (*arguments)[i]->number;
  }
  std::optional<std::string> sorted =
      sort_text(TextOf((*arguments)[0]), TruncateToInt32(settings[0]), IsTrue(settings[2]),
                IsTrue(settings[1]), IsTrue(settings[3]), '\n');
  KillOperand(result);
  if (!sorted) {
    MakeErrorValue(result, kErrCouldNotSort);
    return parser->Error(kErrCouldNotSort);
  }
  MakeTextValue(result, *sorted);
  // A table argument yields a new table, built from the sorted text.
  if (wasTable) ForceTable(parser, result);
}

void Fn_Transpose(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 1, 1)) return;
  if (RefuseUnsafeCall(parser)) return;
  if (!TextArgument(parser, (*arguments)[0])) return;
  StringToValue(transpose_text(TextOf((*arguments)[0])), result);
}

void Fn_CreateTable(CParser* parser, tParamList* arguments, tValue* result) {
  if (RefuseUnsafeCall(parser)) return;
  auto* table = new Table;
  if (arguments->Count() == 1 && (*arguments)[0]->kind == VNUMBER) {
    double columns = (*arguments)[0]->number;
    // A count from 1 to 100 fixes the shape now, with 3.7 giving 3 columns. With anything else the
    // table stays open and its first accumulation decides.
    if (columns >= 1 && columns <= kMaxTableColumns) {
      table->keys = std::make_unique<Categories>("key");
      for (int c = 0; c < int(columns); ++c) table->columns.push_back(std::make_unique<Series>("value"));
    }
  }
  KillOperand(result);
  MakeTableValue(result, table);
}

void Fn_TableAccumulate(CParser* parser, tParamList* arguments, tValue* result) {
  int32_t count = arguments->Count();
  // Two arguments would be a key without values, a gap that the range check cannot express.
  if (count == 2 || !CheckArgumentCount(parser, arguments, 1, kAnyArgumentCount)) {
    if (count == 2) parser->Error(kErrWrongArgumentCount);
    return;
  }
  tValue* table = (*arguments)[0];
  if (!TableArgument(parser, table)) return;
  // With one argument this only converts: a text comes back as a table.
  if (count == 1) return TableResult(table, result);
  if (!TextArgument(parser, (*arguments)[1])) return;
  std::vector<double> values;
  // Values after the hundredth are neither converted nor checked.
  for (int32_t i = 2; i < std::min(count, 2 + kMaxTableColumns); ++i) {
    if (!NumberArgument(parser, (*arguments)[i])) return;
    values.push_back((*arguments)[i]->number);
  }
  std::string_view key = TextOf((*arguments)[1]);
  if (HasLineBreak(key)) return parser->Error(kErrIllegalKey);
  // Changes the table in place, so every value that refers to it sees the new totals.
  table->table->Accumulate(key, int(values.size()), values.data());
  TableResult(table, result);
}

void Fn_TableAccumulateColumn(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 4, 4)) return;
  tValue* table = (*arguments)[0];
  if (!TableArgument(parser, table) || !TextArgument(parser, (*arguments)[1]) ||
      !NumberArgument(parser, (*arguments)[2]) || !NumberArgument(parser, (*arguments)[3])) {
    return;
  }
  int32_t column = Truncated((*arguments)[2]);
  // A table whose shape is still open has no columns, so any column number is refused until it has
  // some.
  int columns = std::min(table->table->NumColumns(), kMaxTableColumns);
  if (column < 1 || column > columns) return parser->Error(kErrNumberOutOfRange);
  std::string_view key = TextOf((*arguments)[1]);
  if (HasLineBreak(key)) return parser->Error(kErrIllegalKey);
  // Zeros leave the other columns as they were: 5 for column 2 of 3 is accumulated as {0, 5, 0}. A
  // new key gets a row of zeros around its value.
  std::vector<double> values(size_t(columns), 0.0);
  values[size_t(column - 1)] = (*arguments)[3]->number;
  table->table->Accumulate(key, columns, values.data());
  TableResult(table, result);
}

void Fn_TableFind(CParser* parser, tParamList* arguments, tValue* result) {
  if (!CheckArgumentCount(parser, arguments, 2, 2)) return;
  if (!TableArgument(parser, (*arguments)[0]) || !TextArgument(parser, (*arguments)[1])) return;
  int row = (*arguments)[0]->table->FindRow(TextOf((*arguments)[1]));
  KillOperand(result);
  // Rows count from 1 for scripts, so the -1 for a missing key becomes 0.
  MakeNumberValue(result, row + 1);
}

void Fn_TableGet(CParser* parser, tParamList* arguments, tValue* result) {
  int32_t count = arguments->Count();
  if (count == 2 || !CheckArgumentCount(parser, arguments, 1, 3)) {
    if (count == 2) parser->Error(kErrWrongArgumentCount);
    return;
  }
  tValue* argument = (*arguments)[0];
  if (argument->kind != VTABLE && argument->kind != VERROR) {
    ConsoleOutput(
        "[ERROR] Passed a non-table type to TableGet(). This is incorrect usage and will make "
        "your report extremely slow. Please fix your usage to pass a table object. "
        "Tab-delimited text is not a table object.");
  }
  if (!TableArgument(parser, argument)) return;
  // Borrowed from the argument, which must not be freed or converted before the function returns.
  const Table& table = *argument->table;
  KillOperand(result);
  if (count == 1) return MakeNumberValue(result, table.NumRows());

  // Out of range while only the syntax is checked gives 0.
  auto outOfRange = [&] {
    if (parser->syntaxCheck) return MakeNumberValue(result, 0);
    parser->Error(kErrNumberOutOfRange);
  };
  tValue* rowArgument = (*arguments)[1];
  int row = -1;
  // A number picks a row by position, and one outside the table is an error. Any other kind is
  // looked up as a key, so the text "3" means the row labelled 3; an unknown key is no error and
  // gives 0, or an empty text for column 0.
  if (rowArgument->kind == VNUMBER) {
    int32_t number = Truncated(rowArgument);
    if (number < 1 || number > table.NumRows()) return outOfRange();
    row = number - 1;
  } else {
    if (!TextArgument(parser, rowArgument)) return;
    row = table.FindRow(TextOf(rowArgument));
  }
  if (!NumberArgument(parser, (*arguments)[2])) return;
  int32_t column = Truncated((*arguments)[2]);
  // Column 0 is the row's key; the value columns start at 1.
  if (column == 0) {
    return MakeTextValue(result, row < 0 ? std::string_view() : table.keys->labels[size_t(row)]);
  }
  if (column < 1 || column > table.NumColumns()) return outOfRange();
  MakeNumberValue(result, row < 0 ? 0 : table.columns[size_t(column - 1)]->GetValue(row));
}
