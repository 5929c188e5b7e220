// The checks' report channel and whole-table reads.
#include "posting/checks/checkreport.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

#include "database/selection.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "model/records/record.h"
#include "posting/checks/diagnosticfeedback.h"

namespace posting {

void CheckReport::Line(const std::string& text) {
  if (feedback == nullptr) {
    // The text goes in as an argument, so a percent sign in it is not read as a format.
    ConsoleOutput("%s", text.c_str());
    return;
  }
  Str255 line;
  CopyCtoPstr(text.c_str(), line, 255);
  feedback->LogError(line);
}

// Text beyond 511 bytes is cut here, and Line then cuts to 255 when there is a feedback window.
void CheckReport::Linef(const char* format, ...) {
  char text[512];
  va_list arguments;
  va_start(arguments, format);
  std::vsnprintf(text, sizeof text, format, arguments);
  va_end(arguments);
  Line(text);
}

bool CheckReport::Verbose() const { return feedback != nullptr && feedback->verbose; }

void CheckReport::SetSteps(int32_t steps) {
  step = 0;
  if (feedback) feedback->SetProgressSteps(steps);
}

// Progress is shown before the stop test, so the step just counted is still reported when
// CheckStopped is thrown.
void CheckReport::Step() {
  ++step;
  if (feedback) feedback->UpdateProgress(step);
  TestStop();
}

void CheckReport::TestStop() {
  if (feedback && feedback->Stopped()) throw CheckStopped{};
}

void CheckReport::Cancelled() { Line("### Diagnostic cancelled ###"); }

// The record object is tied to a temporary selection for the length of the walk and detached
// before that selection is disposed of, on the normal path and when visit throws, as a
// CheckStopped may. Callers must not keep the selection after a visit.
void ForEachStored(int16_t table, CRecord& record, const std::function<void(CSelection&)>& visit,
                   int16_t sortKeyField) {
  CSelection* selection = CSelection::New(table, "");
  record.IRecord(selection);
  try {
    selection->AllRecords();
    // The default of -1 skips the sort.
    if (sortKeyField >= 0) selection->SortByKey(selection->KeyNumber(sortKeyField), kAscending);
    for (selection->FirstRecord(); !selection->EndSelection(); selection->NextRecord()) {
      record.Read();
      // A record that fails to read is passed over without a report, and the walk goes on.
      if (record.ReadError() == 0) visit(*selection);
    }
  } catch (...) {
    record.IRecord(nullptr);
    selection->Dispose();
    throw;
  }
  record.IRecord(nullptr);
  selection->Dispose();
}

std::string FoldCode(const std::string& code) {
  std::string folded = code;
  for (char& c : folded) c = char(std::toupper(static_cast<unsigned char>(c)));
  return folded;
}

}  // namespace posting
