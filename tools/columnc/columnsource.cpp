// Reads the column set and column list sources line by line. A row starts at column 0
// ("set ..." or "list ..."); each indented line under it is one column. Numbers and names
// are checked here, against the schema for tables and fields, so that the loaders may
// trust every compiled-in declaration.
#include "columnc/columnsource.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>

#include "schema/schema.h"

namespace {

// Applies to titles, calculations, footers and labels alike and counts bytes after unescaping: 255
// pass, 256 are refused.
constexpr size_t kMaxText = 255;  // the P-strings the texts become
// The only field number that may carry a calculation. Other negative numbers are accepted as well,
// but without a calculation and without a lookup in the table.
constexpr int16_t kCalculated = -128;

// The quoted flag keeps a text apart from a word of the same letters: "untitled" in quotes is a
// title, and "80" in quotes is never a number.
struct Token {
  std::string text;
  bool quoted = false;
};

// Fills in the caller's error and answers false, so a compile step can report and leave in one
// return statement. The path is held by reference, so it must outlive this object.
class Failure {
 public:
  Failure(const std::string& path, ColumnSourceError* error) : path_(path), error_(error) {}
  bool operator()(int line, const std::string& message) {
    error_->file = path_;
    error_->line = line;
    error_->message = message;
    return false;
  }

 private:
  const std::string& path_;
  ColumnSourceError* error_;
};

// Splits a line into bare words and double-quoted texts (\" and \\ inside).
bool Tokenize(const std::string& line, std::vector<Token>* tokens, std::string* problem) {
  // A bare word runs to the next space, tab or carriage return, so a quote or a # inside it is an
  // ordinary character. A closing quote ends its token at once, with or without a space after it.
  size_t at = 0;
  while (at < line.size()) {
    char c = line[at];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++at;
      continue;
    }
    Token token;
    if (c == '"') {
      token.quoted = true;
      ++at;
      bool closed = false;
      while (at < line.size()) {
        char d = line[at++];
        if (d == '"') {
          closed = true;
          break;
        }
        // The escaped character is consumed here, before the loop can see it, so \" adds a quote
        // to the text instead of closing it.
        if (d == '\\') {
          if (at >= line.size() || (line[at] != '"' && line[at] != '\\')) {
            *problem = "only \\\" and \\\\ may follow a backslash";
            return false;
          }
          d = line[at++];
        }
        token.text += d;
      }
      if (!closed) {
        *problem = "a text without its closing quote";
        return false;
      }
    } else {
      while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r')
        token.text += line[at++];
    }
    // An empty text "" is pushed too, so it still counts as a word on the line.
    tokens->push_back(std::move(token));
  }
  return true;
}

// Answers nothing for a quoted token, trailing characters or a value outside low to high. Base 16
// is taken only after 0x with at least one more character, so 010 is ten and a signed -0x80 is
// refused. A number too big for strtol comes back as the limit of long, which lies outside the
// ranges asked for here.
std::optional<long> Number(const Token& token, long low, long high) {
  if (token.quoted || token.text.empty()) return std::nullopt;
  const char* start = token.text.c_str();
  char* end = nullptr;
  bool hex = token.text.size() > 2 && token.text[0] == '0' && (token.text[1] == 'x' || token.text[1] == 'X');
  long value = std::strtol(start, &end, hex ? 16 : 10);
  if (*end != '\0' || value < low || value > high) return std::nullopt;
  return value;
}

// Finds a table's index in the schema, or -1, ignoring case. Schema names hold their length in
// byte 0, so the characters are compared from p[1] on and a different length rules a table out at
// once.
int16_t TableNamed(const std::string& name) {
  for (int16_t t = 0; t < gSchema8.tableCount; ++t) {
    ConstStringPtr p = gSchema8.tables[t].name;
    if (p[0] != name.size()) continue;
    bool same = true;
    for (size_t i = 0; i < name.size() && same; ++i)
      same = std::tolower(uint8_t(p[i + 1])) == std::tolower(uint8_t(name[i]));
    if (same) return t;
  }
  return -1;
}

// A line's words, read from the front.
class Words {
 public:
  explicit Words(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}
  bool Done() const { return at_ >= tokens_.size(); }
  const Token* Peek() const { return Done() ? nullptr : &tokens_[at_]; }
  // Answers null once the words run out, so callers test the pointer before using it. The pointers
  // stay good as long as this object does, because the token vector is not changed after
  // construction.
  const Token* Next() { return Done() ? nullptr : &tokens_[at_++]; }
  // Looks without consuming; a caller that gets true still has to call Next to pass the word.
  bool NextIs(const char* word) const {
    return !Done() && !tokens_[at_].quoted && tokens_[at_].text == word;
  }

 private:
  std::vector<Token> tokens_;
  size_t at_ = 0;
};

// A title: "text" or the word untitled.
bool ReadTitle(Words& words, std::string* title, bool* has, std::string* problem) {
  // The has flag, not an empty string, marks a missing title: untitled gives false, while "" gives
  // true with an empty title.
  const Token* token = words.Next();
  if (token && !token->quoted && token->text == "untitled") {
    *has = false;
    return true;
  }
  if (!token || !token->quoted) {
    *problem = "a column starts with its quoted title or the word untitled";
    return false;
  }
  if (token->text.size() > kMaxText) {
    *problem = "a title longer than 255 bytes";
    return false;
  }
  *title = token->text;
  *has = true;
  return true;
}

// The number counts every line of the file from 1, dropped ones included, so that faults point at
// the right place.
struct Source {
  int number = 0;
  std::string text;
  bool indented = false;
};

// The meaningful lines of a source: blank lines and comments dropped.
std::vector<Source> Lines(const std::string& text) {
  std::vector<Source> lines;
  size_t start = 0;
  int number = 0;
  // The test is <= so that a last line without a line feed is still read. After a final line feed
  // one empty piece remains, which is dropped as blank.
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    ++number;
    start = end + 1;
    // The carriage return counts as blank here, so a source with CR LF line ends reads the same as
    // one with line feeds alone.
    size_t first = line.find_first_not_of(" \t\r");
    if (first == std::string::npos || line[first] == '#') continue;
    // Any leading blank makes the line a column of the row above, however deep the indent is.
    lines.push_back({number, line, first > 0});
    if (end == text.size()) break;
  }
  return lines;
}

// Reads title, field, an optional calculation, then width and alignment, as in "Name" 3 80L. The
// table index must be valid already, since it is used unchecked; ReadSetRow refuses a row whose
// tables are unknown before any column is read.
bool ReadSetColumn(Words& words, int16_t fieldTable, SourceSetColumn* column, std::string* problem) {
  if (!ReadTitle(words, &column->title, &column->hasTitle, problem)) return false;
  const Token* token = words.Next();
  std::optional<long> field = token ? Number(*token, -32768, 32767) : std::nullopt;
  if (!field) {
    *problem = "a field number must follow the title";
    return false;
  }
  column->field = int16_t(*field);
  const tFileSchema& table = gSchema8.tables[fieldTable];
  // Only numbers from 0 up are fields of the table. The upper bound has to be tested before the
  // credential check below, which indexes the table's fields.
  if (*field >= 0) {
    if (*field >= table.fieldCount) {
      *problem = "no field " + std::to_string(*field) + " in the table";
      return false;
    }
    if (IsSecretField(table.fields[*field])) {
      *problem = "field " + std::to_string(*field) + " holds a credential and is never listed";
      return false;
    }
  }
  // The width is always a bare word, so a quoted token at this place can only be a calculation.
  if (words.Peek() && words.Peek()->quoted) {
    if (*field != kCalculated) {
      *problem = "a calculation on a column whose field is not -128";
      return false;
    }
    column->calculation = words.Next()->text;
    column->hasCalculation = true;
    if (column->calculation.size() > kMaxText) {
      *problem = "a calculation longer than 255 bytes";
      return false;
    }
  }
  token = words.Next();
  // Two characters are the least that hold a digit and a letter, so the split below never leaves
  // the digits empty.
  if (!token || token->quoted || token->text.size() < 2) {
    *problem = "the width and alignment (as 80L) must follow";
    return false;
  }
  // 80L splits into the digits 80 and the letter L. The digits go through Number as a bare token
  // of their own, which refuses a sign below zero or stray letters as in 8xL.
  Token digits{token->text.substr(0, token->text.size() - 1), false};
  std::optional<long> width = Number(digits, 0, 32767);
  char align = token->text.back();
  if (!width || std::strchr("LRCD", align) == nullptr) {
    *problem = "the width and alignment (as 80L) must follow";
    return false;
  }
  column->width = int16_t(*width);
  column->align = align;
  if (!words.Done()) {
    *problem = "unexpected \"" + words.Next()->text + "\" after the column";
    return false;
  }
  return true;
}

// Reads title, width and three letters, then an optional flag byte, then footer and field in
// either order, as in "Amount" 80 LR_ 0x01 footer "Total" field 12.
bool ReadListColumn(Words& words, SourceListColumn* column, std::string* problem) {
  if (!ReadTitle(words, &column->title, &column->hasTitle, problem)) return false;
  const Token* token = words.Next();
  std::optional<long> width = token ? Number(*token, 0, 32767) : std::nullopt;
  if (!width) {
    *problem = "a width must follow the title";
    return false;
  }
  column->width = int16_t(*width);
  token = words.Next();
  if (!token || token->quoted || token->text.size() != 3) {
    *problem = "three alignment letters (heading, cells, footer) must follow the width";
    return false;
  }
  // The letters are stored in the order written, with _ kept as a space: LR_ gives L for the
  // heading, R for the cells and a space for the footer.
  char* letters[] = {&column->headAlign, &column->cellAlign, &column->footAlign};
  for (int i = 0; i < 3; ++i) {
    char c = token->text[size_t(i)];
    if (std::strchr("LRCD_", c) == nullptr) {
      *problem = "alignment letters are L, R, C, D or _";
      return false;
    }
    *letters[i] = c == '_' ? ' ' : c;
  }
  // The flag byte is known by its 0x prefix and must come straight after the letters. Written in
  // decimal, or after footer or field, it falls through to the loop below and is refused as
  // unexpected.
  if (words.Peek() && !words.Peek()->quoted && words.Peek()->text.rfind("0x", 0) == 0) {
    std::optional<long> flags = Number(*words.Next(), 0, 0xFF);
    if (!flags) {
      *problem = "a column's flag byte is 0x00 to 0xFF";
      return false;
    }
    column->flags = uint8_t(*flags);
  }
  // A keyword given twice is not refused; the later value replaces the earlier one.
  while (!words.Done()) {
    if (words.NextIs("footer")) {
      words.Next();
      token = words.Next();
      if (!token || !token->quoted) {
        *problem = "footer takes a quoted text";
        return false;
      }
      if (token->text.size() > kMaxText) {
        *problem = "a footer longer than 255 bytes";
        return false;
      }
      column->footer = token->text;
      column->hasFooter = true;
    } else if (words.NextIs("field")) {
      words.Next();
      token = words.Next();
      std::optional<long> field = token ? Number(*token, -32768, 32767) : std::nullopt;
      if (!field) {
        *problem = "field takes a number";
        return false;
      }
      // The number is held to 16 bits only. A list row names no table, so there is no field count
      // to check it against, unlike in a set column.
      column->field = int16_t(*field);
    } else {
      *problem = "unexpected \"" + words.Next()->text + "\" after the column";
      return false;
    }
  }
  return true;
}

// The rows of a source: each line at column 0 read by readRow into a new row (after the
// kind's word and the id), each indented line under it by readColumn into its columns.
// Then rows declared "same" take their columns, and every stretch column is checked
// against the columns its row ends with.
template <class Row, class ReadRow, class ReadColumn>
bool CompileRows(const std::string& path, const std::string& text, const std::string& kind,
                 std::vector<Row>* rows, ColumnSourceError* error, ReadRow readRow,
                 ReadColumn readColumn) {
  Failure fail(path, error);
  // Holds positions in rows, not pointers, because push_back may move the rows as the vector
  // grows.
  std::map<uint16_t, size_t> byId;
  for (const Source& line : Lines(text)) {
    std::vector<Token> tokens;
    std::string problem;
    if (!Tokenize(line.text, &tokens, &problem)) return fail(line.number, problem);
    Words words(std::move(tokens));
    if (line.indented) {
      // A column goes to the row read last, so the order of lines decides ownership.
      if (rows->empty()) return fail(line.number, "a column before any " + kind);
      Row& row = rows->back();
      // This works because readRow has handled the whole row line, its same word included, before
      // the first column arrives.
      if (row.sameAs != 0) return fail(line.number, "a " + kind + " with the same columns as another has none of its own");
      typename decltype(row.columns)::value_type column;
      if (!readColumn(words, row, &column, &problem)) return fail(line.number, problem);
      // Tested before the push, so a row ends with 32767 columns at most, the largest count an
      // int16_t can hold.
      if (row.columns.size() >= 32767) return fail(line.number, "too many columns");
      row.columns.push_back(std::move(column));
      continue;
    }
    if (!words.NextIs(kind.c_str())) return fail(line.number, "a row starts with the word " + kind);
    words.Next();
    Row row;
    row.line = line.number;
    const Token* token = words.Next();
    std::optional<long> id = token ? Number(*token, 1, 65535) : std::nullopt;
    if (!id) return fail(line.number, "a " + kind + "'s id is 1 to 65535");
    row.id = uint16_t(*id);
    if (byId.count(row.id)) return fail(line.number, kind + " " + std::to_string(*id) + " is declared twice");
    if (!readRow(words, &row, &problem)) return fail(line.number, problem);
    // Taken before the push, when the size is still the index the new row is about to get.
    byId[row.id] = rows->size();
    rows->push_back(std::move(row));
  }
  // A second pass, because same may name a row further down and the column count is known only
  // when all lines are read. With 3 columns a stretch of 2 passes and 3 is refused; a row without
  // columns needs a negative stretch.
  for (Row& row : *rows) {
    if (row.sameAs != 0) {
      auto found = byId.find(row.sameAs);
      // A row that itself says same is no valid source. This rules out chains and a row naming
      // itself, so the columns copied below are final whatever the order of rows.
      if (found == byId.end() || (*rows)[found->second].sameAs != 0)
        return fail(row.line, "same names no " + kind + " with columns of its own");
      row.columns = (*rows)[found->second].columns;
    }
    // Compared signed: -1 with no columns is allowed.
    if (row.stretch >= int(row.columns.size()))
      return fail(row.line, "the stretch column is not below the column count");
  }
  return true;
}

// "set <id>" read; the table, then its keywords.
bool ReadSetRow(Words& words, SourceSet* set, std::string* problem) {
  const Token* token = words.Next();
  int16_t table = token && !token->quoted ? TableNamed(token->text) : -1;
  if (table < 0) {
    *problem = "unknown table \"" + (token ? token->text : "") + "\"";
    return false;
  }
  set->table = uint16_t(table);
  // The columns show fields of the row's own table unless the fields keyword names another one.
  set->fieldTable = table;
  bool haveFlags = false, haveStretch = false;
  while (!words.Done()) {
    std::string keyword = words.Next()->text;
    token = words.Next();
    // The range spans what all the keywords accept, from negative stretch values to ids of 65535;
    // each branch narrows it. A value that is no number stays empty, which is right for fields and
    // label.
    std::optional<long> value = token ? Number(*token, -32768, 65535) : std::nullopt;
    if (!token) {
      *problem = keyword + " takes a value";
      return false;
    }
    if (keyword == "fields") {
      set->fieldTable = token->quoted ? -1 : TableNamed(token->text);
      if (set->fieldTable < 0) {
        *problem = "unknown table \"" + token->text + "\"";
        return false;
      }
    } else if (keyword == "flags") {
      if (!value || *value < 0 || *value > 0xFF) {
        *problem = "a set's flags are 0x00 to 0xFF";
        return false;
      }
      set->flags = uint8_t(*value);
      haveFlags = true;
    } else if (keyword == "stretch") {
      // Only the upper end is checked here. Negative values pass, and CompileRows later compares
      // the rest with the column count.
      if (!value || *value > 32767) {
        *problem = "stretch takes a column number";
        return false;
      }
      set->stretch = int16_t(*value);
      haveStretch = true;
    } else if (keyword == "label") {
      if (!token->quoted || token->text.size() > kMaxText) {
        *problem = token->quoted ? "a label longer than 255 bytes" : "label takes a quoted text";
        return false;
      }
      set->label = token->text;
      set->hasLabel = true;
    } else if (keyword == "same") {
      if (!value || *value < 1) {
        *problem = "same takes a set's id";
        return false;
      }
      set->sameAs = uint16_t(*value);
    } else {
      *problem = "unknown word \"" + keyword + "\"";
      return false;
    }
  }
  // Flags and stretch have no silent default: a set must state both, even as flags 0x00 stretch
  // -1. The other keywords are optional.
  if (!haveFlags || !haveStretch) *problem = "a set states its flags and stretch column";
  return haveFlags && haveStretch;
}

// "list <id>" read; its keywords.
bool ReadListRow(Words& words, SourceList* list, std::string* problem) {
  // Counts the values stored for the five required keywords. The optional same does not add to it.
  int seen = 0;
  while (!words.Done()) {
    std::string keyword = words.Next()->text;
    const Token* token = words.Next();
    std::optional<long> value = token ? Number(*token, -32768, 65535) : std::nullopt;
    if (!token) {
      *problem = keyword + " takes a value";
      return false;
    }
    // The three heights share one range check, so the keyword only picks where the value goes.
    // Null means the word is none of them and the branches below try it.
    int16_t* height = keyword == "header" ? &list->headerHeight
                      : keyword == "line" ? &list->lineHeight
                      : keyword == "footer" ? &list->footerHeight
                                            : nullptr;
    if (height) {
      if (!value || *value < 0 || *value > 32767) {
        *problem = keyword + " takes a height in points";
        return false;
      }
      *height = int16_t(*value);
      ++seen;
    } else if (keyword == "flags") {
      if (!value || *value < 0) {
        *problem = "a list's flags are 0x0000 to 0xFFFF";
        return false;
      }
      list->flags = uint16_t(*value);
      ++seen;
    } else if (keyword == "stretch") {
      // A list's stretch is stored in an int8_t, so it can name no column above 127, while a set's
      // reaches 32767.
      if (!value || *value < -128 || *value > 127) {
        *problem = "stretch takes a column number, -1 for none";
        return false;
      }
      list->stretch = int8_t(*value);
      ++seen;
    } else if (keyword == "same") {
      if (!value || *value < 1) {
        *problem = "same takes a list's id";
        return false;
      }
      list->sameAs = uint16_t(*value);
    } else {
      *problem = "unknown word \"" + keyword + "\"";
      return false;
    }
  }
  if (seen != 5) *problem = "a list states header, line, footer, flags and stretch once each";
  return seen == 5;
}

}  // namespace

std::string ColumnSourceError::Text() const { return file + ":" + std::to_string(line) + ": " + message; }

bool CompileColumnSets(const std::string& path, const std::string& text,
                       std::vector<SourceSet>* sets, ColumnSourceError* error) {
  // Hands each column the field table of its own row, so that field numbers are checked against
  // the table they will be read from.
  auto readColumn = [](Words& words, const SourceSet& set, SourceSetColumn* column, std::string* problem) {
    return ReadSetColumn(words, set.fieldTable, column, problem);
  };
  if (!CompileRows(path, text, "set", sets, error, ReadSetRow, readColumn)) return false;
  // Shared columns were checked against the other set's field table, so here both must show the
  // same one; otherwise a field number could mean another field or none. Only fieldTable is
  // compared, so sets on different tables may share columns if their fields tables agree.
  // CompileRows has already made sure that the named set exists.
  for (const SourceSet& set : *sets) {
    if (set.sameAs == 0) continue;
    for (const SourceSet& other : *sets) {
      if (other.id == set.sameAs && other.fieldTable != set.fieldTable)
        return Failure(path, error)(set.line, "same names a set whose columns show another table");
    }
  }
  return true;
}

bool CompileColumnLists(const std::string& path, const std::string& text,
                        std::vector<SourceList>* lists, ColumnSourceError* error) {
  auto readColumn = [](Words& words, const SourceList&, SourceListColumn* column, std::string* problem) {
    return ReadListColumn(words, column, problem);
  };
  return CompileRows(path, text, "list", lists, error, ReadListRow, readColumn);
}

namespace {

// Control characters and bytes from 0x7F up become octal escapes of exactly three digits. C++
// reads at most three, so a digit that follows stays text: a tab and then 1 comes out as \0111.
// The loop uses unsigned char so that high bytes do not turn negative.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += char(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      out += octal;
    } else {
      out += char(c);
    }
  }
  return out + "\"";
}

// The test is the flag, not the length: a text given as "" becomes an empty literal, and only one
// left out becomes nullptr.
std::string Optional(bool has, const std::string& text) { return has ? Literal(text) : "nullptr"; }

std::string Char(char c) { return c == '\'' || c == '\\' ? std::string("'\\") + c + "'" : std::string("'") + c + "'"; }

}  // namespace

// Writes the column arrays first and the row tables after them, since the rows refer to the arrays
// by name. It checks nothing itself and relies on rows that passed CompileColumnSets and
// CompileColumnLists, with the columns of same rows filled in.
std::string ColumnTablesSource(const std::vector<SourceSet>& sets, const std::vector<SourceList>& lists) {
  std::string out =
      "// Generated by columnc from resources/columns: the compiled-in column sets and lists.\n"
      "#include \"lists/columns.h\"\n\nnamespace {\n\n";
  // A row with same points at the array of the row it names, so shared columns are written once.
  // This needs the rule that the named row has columns of its own and is not itself a same row.
  auto setArray = [](const SourceSet& set) {
    return "kSetColumns" + std::to_string(set.sameAs ? set.sameAs : set.id);
  };
  auto listArray = [](const SourceList& list) {
    return "kListColumns" + std::to_string(list.sameAs ? list.sameAs : list.id);
  };
  for (const SourceSet& set : sets) {
    // C++ has no arrays of length zero, so a set without columns gets none and its row below says
    // nullptr.
    if (set.sameAs || set.columns.empty()) continue;
    out += "constexpr _tColsColumnDecl " + setArray(set) + "[] = {\n";
    // Values are matched to members by position, so this order must follow the struct. Width 80,
    // field 3, alignment L and title Name without a calculation give {80, 3, 'L', "Name",
    // nullptr}.
    for (const SourceSetColumn& c : set.columns) {
      out += "    {" + std::to_string(c.width) + ", " + std::to_string(c.field) + ", " + Char(c.align) +
             ", " + Optional(c.hasTitle, c.title) + ", " + Optional(c.hasCalculation, c.calculation) + "},\n";
    }
    out += "};\n";
  }
  for (const SourceList& list : lists) {
    if (list.sameAs || list.columns.empty()) continue;
    out += "constexpr _tColColumnDecl " + listArray(list) + "[] = {\n";
    // Width 80 with LR_, flag byte 0x01, title Amount, no footer and field 12 gives {80, 'L', 'R',
    // ' ', 1, "Amount", nullptr, 12}.
    for (const SourceListColumn& c : list.columns) {
      out += "    {" + std::to_string(c.width) + ", " + Char(c.headAlign) + ", " + Char(c.cellAlign) + ", " +
             Char(c.footAlign) + ", " + std::to_string(c.flags) + ", " + Optional(c.hasTitle, c.title) + ", " +
             Optional(c.hasFooter, c.footer) + ", " + std::to_string(c.field) + "},\n";
    }
    out += "};\n";
  }
  // The written extern is needed: a const at namespace scope is otherwise local to its own source
  // file, and other files could not link to the table.
  out += "\n}  // namespace\n\nextern const _tColsDecl COLS_Resources[] = {\n";
  for (const SourceSet& set : sets) {
    // The count comes from the copied columns, so a same row states the full number although it
    // has no array of its own.
    out += "    {" + std::to_string(set.id) + ", " + std::to_string(set.flags) + ", 0, " +
           std::to_string(set.columns.size()) + ", " + std::to_string(set.stretch) + ", " +
           (set.columns.empty() ? std::string("nullptr") : setArray(set)) + ", " + std::to_string(set.table) +
           ", " + Optional(set.hasLabel, set.label) + "},\n";
  }
  // The closing row has id 0, which no declared row can have because ids start at 1, so a reader
  // can stop there.
  out += "    {0, 0, 0, 0, 0, nullptr, 0xFFFF, nullptr},\n};\n";
  out += "\n";
  out += "extern const _tColDecl COL_Resources[] = {\n";
  for (const SourceList& list : lists) {
    out += "    {" + std::to_string(list.id) + ", " + std::to_string(list.columns.size()) + ", " +
           std::to_string(list.headerHeight) + ", " + std::to_string(list.lineHeight) + ", " +
           std::to_string(list.footerHeight) + ", " + std::to_string(list.flags) + ", " +
           std::to_string(list.stretch) + ", " +
           (list.columns.empty() ? std::string("nullptr") : listArray(list)) + "},\n";
  }
  // Closes the lists in the same way, with an id of 0.
  out += "    {0, 0, 0, 0, 0, 0, 0, nullptr},\n};\n";
  return out;
}
