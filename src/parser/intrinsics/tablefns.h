// Item lists, tab-delimited table texts and the table object of the expression language.
// An item list is a text and a one-byte delimiter; a table text has rows on lines and
// cells between tabs, its first row naming the columns. A Table is a keyed set of numeric
// columns that reports and scripts accumulate totals into; it is the "table" value kind
// and converts to and from table text.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class CParser;
struct tParamList;
struct tValue;

// Chart data: a named list of text labels, kept with a flag telling whether they were
// appended in ascending order (ASCII letters compared without case, as table lookups
// binary-search them).
class Categories {
 public:
  explicit Categories(std::string name, unsigned char periodFlag = 0)
      : name(std::move(name)), period(periodFlag) {}
  // No name is the empty name. periodFlag: 1 when the labels are periods.
  Categories(const char* name, unsigned char periodFlag)
      : Categories(std::string(name ? name : ""), periodFlag) {}
  void AddCategory(std::string_view label);
  // No label appends the empty label.
  void AddCategory(const char* label) { AddCategory(std::string_view(label ? label : "")); }
  void AddCategory(const unsigned char* pascalLabel);
  int NumCategories() const { return int(labels.size()); }
  // "" outside the range.
  const char* GetCategory(int index) const;

  std::string name;
  std::vector<std::string> labels;
  unsigned char period;
  bool ascending = true;
};

// Chart data: a named list of numbers.
class Series {
 public:
  explicit Series(std::string name) : name(std::move(name)) {}
  // No name is the empty name.
  explicit Series(const char* name) : name(name ? name : "") {}
  void AddValue(double value) { values.push_back(value); }
  int NumValues() const { return int(values.size()); }
  // 0 outside the range.
  double GetValue(int index) const;

  std::string name;
  std::vector<double> values;
};

// Case-blind order of table keys: ASCII letters folded, other bytes unsigned.
int CompareKeys(std::string_view a, std::string_view b);

class Table {
 public:
  Table() = default;
  ~Table() = default;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  void Retain() { ++referenceCount; }
  // Destroys the table when the last reference goes.
  void Release();

  // Adds the values to the row of the key (a new last row when absent). An empty table
  // takes n value columns first; values beyond the table's columns are ignored and
  // missing ones count as 0.
  void Accumulate(std::string_view key, int n, const double* values);
  // Values of columns 1 to n of the row (from 0); 0 where a column has none.
  void GetTupleByIndex(int row, int n, double* output) const;
  // The header line, then a line per row: the key and each value in "%0.4lf".
  std::string GetAsText() const;

  int NumRows() const { return keys ? keys->NumCategories() : 0; }
  int NumColumns() const { return int(columns.size()); }
  // The row (from 0) whose key equals `key` without regard to case; -1 when none.
  int FindRow(std::string_view key) const;

  std::unique_ptr<Categories> keys;  // none while the table is empty
  std::vector<std::unique_ptr<Series>> columns;
  uint32_t referenceCount = 1;
};

// --- Item lists and table texts ---

// The items of a text: one per delimiter, plus one when the text does not end with it.
int32_t count_lines(std::string_view text, char delimiter);

// The items of a text, as views into it.
std::vector<std::string_view> SplitItems(std::string_view text, char delimiter);

// `count` items from item `from` (from 0), or the last `count` items for a negative
// `from`; a negative count means all items but that many. Items are joined by the
// delimiter; with a line feed every item is followed by one. `items`, when given, holds
// the split text for reuse: filled on first use, used as it is when already filled.
std::string slice_text(std::string_view text, int32_t from, int32_t count, char delimiter,
                       std::vector<std::string_view>* items = nullptr);

// Rows sorted by a cell (column from 1; negative from the end; 0 or missing: the first
// cell), text by bytes or numbers by value; the first row kept on top with skipFirst.
// Every row ends with the delimiter. None when the result would not fit the text's size
// plus one, after logging.
std::optional<std::string> sort_text(std::string_view text, int32_t column, bool descending,
                                     bool numeric, bool skipFirst, char rowDelimiter);
// The same, giving texts of one byte or less back unchanged and none as the empty text.
std::string sort_text_string(const std::string& text, int32_t column, bool descending,
                             bool numeric, bool skipFirst, char rowDelimiter);

// Rows and columns exchanged; each output line ends with a line feed.
std::string transpose_text(std::string_view text);

// Parses a table text (commas removed) into the key labels and, when asked, one series per
// value column; returns the number of value columns.
int table_to_chart(std::string_view text, Categories& keys,
                   std::vector<std::unique_ptr<Series>>* series);

// Makes the value a table value in place: a table stays, anything else is read as table
// text. False, with the value an error value, when the conversion to text fails.
bool ForceTable(CParser* parser, tValue* value);

// --- Built-in functions ---

void Fn_CountLines(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Head(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Tail(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Slice(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Dice(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Sort(CParser* parser, tParamList* arguments, tValue* result);
void Fn_Transpose(CParser* parser, tParamList* arguments, tValue* result);
void Fn_CreateTable(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TableAccumulate(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TableAccumulateColumn(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TableFind(CParser* parser, tParamList* arguments, tValue* result);
void Fn_TableGet(CParser* parser, tParamList* arguments, tValue* result);
