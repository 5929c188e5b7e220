// columnc: compiles the column set and column list sources into the C++ tables of
// compiled-in declarations.
//
//   columnc --sets <sets.txt> --lists <lists.txt> --output <file.cpp>
//
// Any fault in a source is reported as "file:line: message", the exit status is 1 and
// nothing is written.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "columnc/columnsource.h"
#include "common/wholefile.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: columnc --sets <sets.txt> --lists <lists.txt> --output <file.cpp>\n");
  return 2;
}

bool ReadFile(const std::string& path, std::string* text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream buffer;
  buffer << in.rdbuf();
  *text = buffer.str();
  return bool(in) || in.eof();
}

}  // namespace

int main(int argc, char** argv) {
  std::string setsPath, listsPath, output;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if (i + 1 >= argc) return Usage();
    if (argument == "--sets") {
      setsPath = argv[++i];
    } else if (argument == "--lists") {
      listsPath = argv[++i];
    } else if (argument == "--output") {
      output = argv[++i];
    } else {
      return Usage();
    }
  }
  if (setsPath.empty() || listsPath.empty() || output.empty()) return Usage();

  std::string setsText, listsText;
  for (auto [path, text] : {std::pair{&setsPath, &setsText}, std::pair{&listsPath, &listsText}}) {
    if (!ReadFile(*path, text)) {
      std::fprintf(stderr, "%s:0: cannot be read\n", path->c_str());
      return 1;
    }
  }
  std::vector<SourceSet> sets;
  std::vector<SourceList> lists;
  ColumnSourceError error;
  if (!CompileColumnSets(setsPath, setsText, &sets, &error) ||
      !CompileColumnLists(listsPath, listsText, &lists, &error)) {
    std::fprintf(stderr, "%s\n", error.Text().c_str());
    return 1;
  }
  if (!WriteWholeFile(output, ColumnTablesSource(sets, lists))) {
    std::fprintf(stderr, "columnc: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
