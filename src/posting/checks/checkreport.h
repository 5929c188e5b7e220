// What the ledger and transaction checks share: one channel for their lines and progress
// (the Diagnostics window's feedback, or the application log when they are given none),
// the stop request that ends a check, and whole-table reads into memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class CRecord;
class CSelection;
class MDiagnosticFeedback;

namespace posting {

// Thrown when the user asks a check to stop; the check catches it and says it was cancelled.
struct CheckStopped {};

class CheckReport {
 public:
  explicit CheckReport(MDiagnosticFeedback* feedback) : feedback(feedback) {}

  // One line, cut to what a P-string holds.
  void Line(const std::string& text);
  // printf-style; "%s" takes a std::string's c_str().
  void Linef(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool Verbose() const;
  void SetSteps(int32_t steps);
  // One step further, then a stop request throws CheckStopped.
  void Step();
  // A stop request throws CheckStopped, the progress left alone.
  void TestStop();
  // "### Diagnostic cancelled ###".
  void Cancelled();

 private:
  MDiagnosticFeedback* feedback;
  int32_t step = 0;
};

// Reads every record of the table into the record object, visiting those read whole.
// The selection is positioned on the record during the visit.
void ForEachStored(int16_t table, CRecord& record, const std::function<void(CSelection&)>& visit,
                   int16_t sortKeyField = -1);

// A record object that is disposed of when it goes out of scope.
struct DisposeObject {
  template <class T>
  void operator()(T* object) const {
    object->Dispose();
  }
};
template <class Record>
using OwnedRecord = std::unique_ptr<Record, DisposeObject>;
template <class Record>
OwnedRecord<Record> MakeRecord() {
  return OwnedRecord<Record>(new Record);
}

// Codes compare with letter case ignored, as the document's indexes compare them.
std::string FoldCode(const std::string& code);

}  // namespace posting
