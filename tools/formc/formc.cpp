// formc: compiles form template sources into the C++ table of compiled-in templates.
//
//   formc --output <file.cpp> [--table <name>] <source.txt>...
//
// Any fault in a source is reported as "file:line: message" and nothing is written. The
// output is written under a temporary name beside it and renamed when complete, so a
// stopped build never leaves half a table behind.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "common/wholefile.h"
#include "formc/formsource.h"

namespace {

int Usage() {
  std::fprintf(stderr, "usage: formc --output <file.cpp> [--table <name>] <source.txt>...\n");
  return 2;
}

bool IsIdentifier(const std::string& name) {
  if (name.empty() || std::isdigit(uint8_t(name[0]))) return false;
  for (char c : name) {
    if (!std::isalnum(uint8_t(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output;
  std::string table = "kBuiltInFormTemplates";
  std::vector<std::string> sources;
  for (int i = 1; i < argc; ++i) {
    std::string argument = argv[i];
    if ((argument == "--output" || argument == "--table") && i + 1 < argc) {
      (argument == "--output" ? output : table) = argv[++i];
    } else if (argument.compare(0, 2, "--") == 0) {
      return Usage();
    } else {
      sources.push_back(argument);
    }
  }
  if (output.empty() || !IsIdentifier(table)) return Usage();

  std::vector<CompiledForm> forms;
  FormSourceError error;
  if (!CompileFormFiles(sources, &forms, &error)) {
    std::fprintf(stderr, "%s\n", error.Text().c_str());
    return 1;
  }
  if (!WriteWholeFile(output, FormTableSource(forms, table))) {
    std::fprintf(stderr, "formc: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
