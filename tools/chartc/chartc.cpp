// chartc: compiles the chart of accounts sources into the C++ tables of built-in charts.
//
//   chartc --output <file.cpp> <charts folder>
//
// The folder holds keys.txt (a key and the name of a minimal chart a line), minimal/*.txt
// (the minimal charts, seven columns an account line), templates/*.txt (the chart
// templates in the extended format: a first line "!" and the letters of the countries
// served, account lines of eight columns and thirteen tax code columns, one per locale)
// and, optionally, menu.txt (template names in the order the chart menu shows them; the
// rest follow by name). Sources are tab-separated lines ended by line feeds; the tables
// hold them with carriage returns. A wrong column count, an unknown account type or a
// code too long is reported as "file:line: message" and nothing is written.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/wholefile.h"

namespace fs = std::filesystem;

namespace {

constexpr size_t kMinimalColumns = 7, kExtendedColumns = 8 + 13;
constexpr size_t kAccountChars = 7, kDeptChars = 5, kCodeChars = 13;
const std::set<std::string> kTypes = {"CA", "CL", "FA", "SF", "TA", "TL", "CS", "EX",
                                      "IN", "SA", "AP", "AR", "BK", "GP", "GR", "PL"};

struct Fault {
  std::string text;
};

[[noreturn]] void Refuse(const std::string& file, int line, const std::string& message) {
  throw Fault{file + ":" + std::to_string(line) + ": " + message};
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw Fault{path.string() + ": cannot be read"};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t from = 0;
  for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + 1)
    parts.push_back(text.substr(from, at - from));
  parts.push_back(text.substr(from));
  return parts;
}

// Checks a chart source and answers its text with carriage returns.
std::string Compile(const fs::path& path, bool extended) {
  const std::string file = path.string();
  const std::string text = ReadFile(path);
  if (text.find('\0') != std::string::npos) Refuse(file, 1, "a chart holds no NUL byte");
  if (!text.empty() && text.back() != '\n') Refuse(file, int(std::count(text.begin(), text.end(), '\n')) + 1, "the last line has no line end");
  std::vector<std::string> lines = Split(text, '\n');
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  std::string compiled;
  int number = 0;
  for (const std::string& line : lines) {
    ++number;
    if (line.find('\r') != std::string::npos) Refuse(file, number, "lines end with a line feed alone");
    compiled += line;
    compiled += '\r';
    if (extended && number == 1) {
      if (line.empty() || line[0] != '!') Refuse(file, number, "a template begins with \"!\" and its country letters");
      continue;
    }
    if (line.empty() || line[0] == '#' || line[0] == '/' || line[0] == '>') continue;
    const std::vector<std::string> columns = Split(line, '\t');
    const size_t wanted = extended ? kExtendedColumns : kMinimalColumns;
    if (columns.size() != wanted)
      Refuse(file, number, "an account line has " + std::to_string(wanted) + " columns, this one " + std::to_string(columns.size()));
    const std::string& code = columns[0];
    const size_t dash = code.find('-');
    const std::string account = code.substr(0, dash);
    const std::string dept = dash == std::string::npos ? "" : code.substr(dash + 1);
    if (account.empty()) Refuse(file, number, "an account line has a code");
    if (code.size() > kCodeChars || account.size() > kAccountChars || dept.size() > kDeptChars)
      Refuse(file, number, "the code \"" + code + "\" is too long (an account of 7 characters, a department of 5)");
    if (kTypes.count(columns[2]) == 0) Refuse(file, number, "\"" + columns[2] + "\" is no account type");
  }
  return compiled;
}

// A C++ string literal of the text, a source line to a literal line.
std::string Literal(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '\r': out += "\\r\"\n    \""; break;
      case '\t': out += "\\t"; break;
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '?': out += "\\?"; break;  // never a trigraph
      default:
        if (c < 32 || c >= 127) {
          char octal[8];
          std::snprintf(octal, sizeof octal, "\\%03o", c);
          out += octal;
        } else {
          out += char(c);
        }
    }
  }
  return out + "\"";
}

std::vector<fs::path> Sources(const fs::path& folder) {
  std::vector<fs::path> found;
  if (!fs::is_directory(folder)) return found;
  for (const auto& entry : fs::directory_iterator(folder))
    if (entry.is_regular_file() && entry.path().extension() == ".txt") found.push_back(entry.path());
  std::sort(found.begin(), found.end());
  return found;
}

std::string Generate(const fs::path& folder) {
  std::map<std::string, std::string> minimal;
  for (const fs::path& path : Sources(folder / "minimal")) minimal[path.stem().string()] = Compile(path, false);

  std::string out =
      "// Generated by tools/chartc from resources/charts. Do not edit.\n"
      "#include \"setup/charts/chartdata.h\"\n\n"
      "const tDefaultChart default_accounts[] = {\n";
  const fs::path keys = folder / "keys.txt";
  if (fs::exists(keys)) {
    std::set<long> seen;
    int number = 0;
    for (const std::string& line : Split(ReadFile(keys), '\n')) {
      ++number;
      if (line.empty() || line[0] == '#') continue;
      std::istringstream in(line);
      long key = 0;
      std::string name, rest;
      if (!(in >> key >> name) || (in >> rest) || key < 128 || key > 0xFFFF)
        Refuse(keys.string(), number, "a line holds a key from 128 and a chart name");
      if (!seen.insert(key).second) Refuse(keys.string(), number, "the key " + std::to_string(key) + " is given twice");
      auto chart = minimal.find(name);
      if (chart == minimal.end()) Refuse(keys.string(), number, "no minimal chart \"" + name + "\"");
      out += "    {" + std::to_string(key) + ",\n    " + Literal(chart->second) + "},\n";
    }
  }
  out += "    {0, nullptr},\n};\n\n";

  std::map<std::string, std::string> templates;
  for (const fs::path& path : Sources(folder / "templates")) templates[path.stem().string()] = Compile(path, true);
  std::vector<std::string> order;
  const fs::path menu = folder / "menu.txt";
  if (fs::exists(menu)) {
    int number = 0;
    for (const std::string& line : Split(ReadFile(menu), '\n')) {
      ++number;
      if (line.empty() || line[0] == '#') continue;
      if (templates.count(line) == 0) Refuse(menu.string(), number, "no template \"" + line + "\"");
      if (std::find(order.begin(), order.end(), line) != order.end()) Refuse(menu.string(), number, "\"" + line + "\" is named twice");
      order.push_back(line);
    }
  }
  for (const auto& [name, text] : templates)
    if (std::find(order.begin(), order.end(), name) == order.end()) order.push_back(name);
  out += "const tChartTemplate kChartTemplates[] = {\n";
  for (const std::string& name : order) {
    const std::string& text = templates[name];
    out += "    {" + Literal(name) + ",\n    " + Literal(text) + ",\n    " + std::to_string(text.size()) + "},\n";
  }
  out += "    {nullptr, nullptr, 0},\n};\n";
  return out;
}

int Usage() {
  std::fprintf(stderr, "usage: chartc --output <file.cpp> <charts folder>\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string output, folder;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--output" && i + 1 < argc) {
      output = argv[++i];
    } else if (argument.compare(0, 2, "--") == 0 || !folder.empty()) {
      return Usage();
    } else {
      folder = argument;
    }
  }
  if (output.empty() || folder.empty()) return Usage();
  std::string source;
  try {
    source = Generate(folder);
  } catch (const Fault& fault) {
    std::fprintf(stderr, "%s\n", fault.text.c_str());
    return 1;
  } catch (const fs::filesystem_error& error) {
    std::fprintf(stderr, "chartc: %s\n", error.what());
    return 1;
  }
  if (!WriteWholeFile(output, source)) {
    std::fprintf(stderr, "chartc: cannot write %s: %s\n", output.c_str(), std::strerror(errno));
    return 1;
  }
  return 0;
}
