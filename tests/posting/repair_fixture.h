// For the tests of checks and repairs: a diagnostic feedback that keeps every line logged,
// and a walk over every record of a table.
#pragma once

#include <string>
#include <vector>

#include "database/selection.h"
#include "model/records/record.h"
#include "posting/checks/diagnosticfeedback.h"

namespace qs_test {

class LogFeedback : public MDiagnosticFeedback {
 public:
  void LogError(ConstStringPtr line) override { lines.emplace_back(reinterpret_cast<const char*>(line + 1), line[0]); }
  void LogInfo(ConstStringPtr line) override { LogError(line); }
  void SetProgressSteps(int32_t) override {}
  void UpdateProgress(int32_t) override {}
  bool Stopped() override { return false; }

  // The lines that hold the text.
  int Count(const std::string& text) const {
    int n = 0;
    for (const std::string& l : lines) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  bool Has(const std::string& text) const { return Count(text) > 0; }
  std::string All() const {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
  }

  std::vector<std::string> lines;
};

// Calls visit with each record of the table, read, in record order.
template <class Visit>
void EachRecord(int16_t table, Visit visit) {
  CSelection* selection = CSelection::New(table, "");
  selection->AllRecords();
  auto* record = new CGenericRecord(table);
  record->IRecord(selection);
  for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
    record->Read();
    visit(*record);
  }
  record->Dispose();
  selection->Dispose();
}

}  // namespace qs_test
