// Build tool: makes the sample company's document from its readable description
// (resources/sample/dova-widgets.txt) with the program's own document writer: a new
// document made and opened as the program makes one, the company details and records
// added through the record classes, then saved and closed.
//
//   samplecompany DESCRIPTION OUTPUT
//
// A line the description cannot hold (an unknown table or field, a row with more values
// than its header names) stops the build with the file and line named.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/session.h"
#include "foundation/alerts.h"
#include "foundation/pstring.h"
#include "model/record.h"
#include "model/recordqueries.h"
#include "schema/schema.h"

namespace {

struct CompanyField {
  const char* key;
  tGlobalText field;
};
const CompanyField kCompanyFields[] = {
    {"Name", gtext::kName},   {"Addr1", gtext::kAddr1}, {"Addr2", gtext::kAddr2}, {"Addr3", gtext::kAddr3},
    {"Addr4", gtext::kAddr4}, {"Phone", gtext::kPhone}, {"Fax", gtext::kFax},     {"Email", gtext::kEmail},
    {"Web", gtext::kWeb},     {"Zip", gtext::kZip},     {"State", gtext::kState},
};

std::string Trimmed(const std::string& text) {
  size_t first = text.find_first_not_of(" \t\r");
  if (first == std::string::npos) return {};
  size_t last = text.find_last_not_of(" \t\r");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  size_t start = 0;
  for (size_t bar; (bar = line.find('|', start)) != std::string::npos; start = bar + 1)
    cells.push_back(Trimmed(line.substr(start, bar - start)));
  cells.push_back(Trimmed(line.substr(start)));
  return cells;
}

class Maker {
 public:
  explicit Maker(std::string file) : file_(std::move(file)) {}

  bool Line(int number, const std::string& raw) {
    number_ = number;
    std::string line = Trimmed(raw);
    if (line.empty() || line[0] == '#') return true;
    if (line.front() == '[' && line.back() == ']') return Section(line.substr(1, line.size() - 2));
    if (company_) return Company(line);
    if (table_ < 0) return Fail("a line outside a section");
    if (fields_.empty()) return Header(line);
    return Row(line);
  }

 private:
  bool Fail(const std::string& why) {
    std::fprintf(stderr, "%s:%d: %s\n", file_.c_str(), number_, why.c_str());
    return false;
  }

  bool Section(const std::string& name) {
    company_ = name == "Company";
    fields_.clear();
    table_ = -1;
    if (company_) return true;
    Str255 table;
    StdToP(name, table);
    table_ = FindFileNum(table);
    if (table_ < 0 || TableRecord(table_) == nullptr) return Fail("no table " + name + " with records");
    return true;
  }

  bool Company(const std::string& line) {
    size_t equals = line.find('=');
    if (equals == std::string::npos) return Fail("a company line is \"Field = value\"");
    std::string key = Trimmed(line.substr(0, equals)), value = Trimmed(line.substr(equals + 1));
    for (const CompanyField& field : kCompanyFields) {
      if (key != field.key) continue;
      gGlobals.SetText(7, field.field, value.c_str());
      CSession::WriteGlobals(kCompanyArea);
      return true;
    }
    return Fail("no company field " + key);
  }

  bool Header(const std::string& line) {
    for (const std::string& name : Cells(line)) {
      Str255 field;
      StdToP(name, field);
      int16_t number = FindFieldNum(table_, field);
      if (number < 4) return Fail("no field " + name + " to set");
      fields_.push_back(number);
    }
    return true;
  }

  bool Row(const std::string& line) {
    std::vector<std::string> values = Cells(line);
    if (values.size() > fields_.size()) return Fail("more values than fields");
    CRecord* record = TableRecord(table_);
    record->New();
    for (size_t i = 0; i < values.size(); ++i) {
      Str255 text;
      StdToP(values[i], text);
      record->Stash(fields_[i], text);
    }
    record->Write();
    return true;
  }

  std::string file_;
  int number_ = 0;
  bool company_ = false;
  int16_t table_ = -1;
  std::vector<int16_t> fields_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: samplecompany DESCRIPTION OUTPUT\n");
    return 2;
  }
  std::ifstream in(argv[1]);
  if (!in) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  gNoGUI = true;
  ischema(gSchema8);
  InstallSessionHooks();
  std::error_code ignored;
  std::filesystem::remove(argv[2], ignored);
  if (OSErr error = CreateDocumentFile(argv[2])) {
    std::fprintf(stderr, "%s: the document could not be made (%d)\n", argv[2], int(error));
    return 1;
  }
  Maker maker(argv[1]);
  std::string line;
  bool good = true;
  for (int number = 1; good && std::getline(in, line); ++number) good = maker.Line(number, line);
  if (CloseOpenDocument() != noErr) {
    std::fprintf(stderr, "%s: the document could not be saved\n", argv[2]);
    good = false;
  }
  if (!good) std::filesystem::remove(argv[2], ignored);
  return good ? 0 : 1;
}
