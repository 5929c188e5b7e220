// The column compiler's work: reading the readable sources of the column sets and column
// lists (resources/columns/sets.txt and lists.txt say the syntax at their top), checking
// them against the schema, and writing the two declaration tables as one C++ source. Any
// fault stops it, naming the file and line, so a bad declaration never reaches a program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ColumnSourceError {
  std::string file;
  int line = 0;
  std::string message;

  std::string Text() const;  // "file:line: message"
};

struct SourceSetColumn {
  std::string title;  // meaningful when hasTitle
  bool hasTitle = false;
  int16_t field = 0;
  std::string calculation;  // meaningful when hasCalculation
  bool hasCalculation = false;
  int16_t width = 0;
  char align = 'L';
};

struct SourceSet {
  int line = 0;
  uint16_t id = 0;
  uint16_t table = 0;       // what the set is compatible by
  int16_t fieldTable = 0;   // whose fields its columns show
  uint8_t flags = 0;
  int16_t stretch = 0;
  std::string label;
  bool hasLabel = false;
  uint16_t sameAs = 0;  // 0: its own columns
  std::vector<SourceSetColumn> columns;
};

struct SourceListColumn {
  std::string title;
  bool hasTitle = false;
  int16_t width = 0;
  char headAlign = 'L', cellAlign = 'L', footAlign = 'L';  // ' ' for a blank letter
  uint8_t flags = 0;
  std::string footer;
  bool hasFooter = false;
  int16_t field = 0;
};

struct SourceList {
  int line = 0;
  uint16_t id = 0;
  int16_t headerHeight = 0, lineHeight = 0, footerHeight = 0;
  uint16_t flags = 0;
  int8_t stretch = -1;
  uint16_t sameAs = 0;
  std::vector<SourceListColumn> columns;
};

// Each reads and checks the text of one source; path names it in errors. A "same" row
// takes the columns of the row it names.
bool CompileColumnSets(const std::string& path, const std::string& text,
                       std::vector<SourceSet>* sets, ColumnSourceError* error);
bool CompileColumnLists(const std::string& path, const std::string& text,
                        std::vector<SourceList>* lists, ColumnSourceError* error);

// A C++ source defining COLS_Resources and COL_Resources, each in source order and ended by
// its end entry, against the declarations of lists/columns.h.
std::string ColumnTablesSource(const std::vector<SourceSet>& sets,
                               const std::vector<SourceList>& lists);
