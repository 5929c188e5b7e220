// The import engine's base: logging, counting and the scanner's statuses.
#include "banking/import/textimport.h"

#include "banking/import/textscanner.h"
#include "foundation/core/alerts.h"
#include "foundation/core/fail.h"
#include "foundation/core/log.h"
#include "foundation/text/pstring.h"
#include "foundation/text/stringlists.h"
#include "framework/forms/progress.h"

// Keeps the accounts of an import. IImport resets the counters for a file; LogError, and LogTime
// through it, end in AddLogLine, which counts a message if told to, writes it to the program's log
// and stores it. CheckErr turns scanner statuses into such messages. StoppedByUser raises
// errorCount without a log line, so the count can exceed the errors logged.
void CImport::IImport(CTextFile* textFile, CFileList* list) {
  file = textFile;
  fileList = list;
  pass = 0;
  lineNumber = 0;
  errorCount = 0;
  fieldsSet.reset();
}

void CImport::Dispose() {
  if (scanner) scanner->Dispose();
  scanner = nullptr;
  CObject::Dispose();
}

CObject* CImport::Copy() {
  QS_FAIL("an importer is never copied");
  return nullptr;
}

bool CImport::CountsAsError(int16_t message) const {
  return message < kImportStartCheck || message > kImportInterrupted;
}

void CImport::AddLogLine(int32_t line, std::string text, bool counts) {
  if (counts) ++errorCount;
  LogToFile(("import: " + text).c_str());
  if (block && block->errorLog) block->errorLog->push_back(text);
  // Last, because the move empties text, which the two steps above still read.
  log_.push_back({line, std::move(text)});
}

void CImport::LogError(int32_t line, int16_t message, ConstStringPtr extra) {
  Str255 text;
  GetIndStringFromResource(text, kImportMessageList, message);
  InsertParams(text);
  std::string whole = line != 0 ? "Line " + std::to_string(line) + ": " : std::string();
  whole += PToStd(text);
  if (extra) whole += PToStd(extra);
  AddLogLine(line, std::move(whole), CountsAsError(message));
}

void CImport::LogError(ConstStringPtr text) {
  AddLogLine(0, PToStd(text), true);
}

void CImport::LogTime(int16_t message) {
  if (!hasProgress || block) return;
  const std::string stamp = LogDateText();
  // Must precede LogError, whose InsertParams puts the stamp into the message.
  SetAlertParams(stamp);
  LogError(0, message);
}

bool CImport::CheckErr(uint8_t status, int32_t line) {
  switch (status) {
    case kScanBadFormat:
      LogError(line, kImportBadFormat);
      return true;
    case kScanTooLong:
      LogError(line, kImportRecordTooLong);
      return true;
    case kScanFieldLong:
      LogError(line, kImportFieldTooLong);
      return true;
    default:
      // Any other nonzero status answers true but is neither logged nor counted.
      return status != 0;
  }
}

bool CImport::StoppedByUser() {
  if (!hasProgress || !ProgressStopped()) return false;
  // Each call after a stop adds another error.
  ++errorCount;
  return true;
}
