// CImport, the base of the text importers: the file and its scanner, the pass and line
// being read, the control block of a scripted import, the error count and the import log.
// This is the part the bank statement readers stand on; the import engine of records
// (maps, name tables, stashing by field) extends it.
//
// Messages are items of the import message list (138), logged as "Line %d: " and the
// message with its parameters. The log is kept, line by line, for the window that shows it,
// and written to the program's log file.
#pragma once

#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/core/objects.h"
#include "platform/mactypes.h"

class CFileList;
class CTextFile;
class CTextScanner;

constexpr int16_t kImportMessageList = 138;
// Import messages the engine itself logs.
enum : int16_t {
  kImportStartCheck = 9,
  kImportFinishCheck = 10,
  kImportStart = 11,
  kImportFinish = 12,
  kImportInterrupted = 13,
  kImportRecordTooLong = 14,
  kImportFieldTooLong = 15,
  kImportBadFormat = 47,
};
// The progress window's "Importing data…".
constexpr int16_t kImportingProgressMessage = 9;
// More errors than this end an import.
constexpr int32_t kImportErrorLimit = 100;

// The parameter block of a scripted import.
struct tImportControlBlock {
  uint8_t importAfterCheck = 0;
  uint8_t tooManyErrors = 0;  // set when the import stopped for too many errors
  uint8_t spare[2] = {0, 0};
  std::vector<std::string>* errorLog = nullptr;  // not owned: receives the error lines
  int32_t created = 0;
  int32_t updated = 0;
  int32_t lastSequence = 0;
};

// One line of the import log: the file's line it is about (0 for none) and its text.
struct tImportLogLine {
  int32_t line = 0;
  std::string text;
};

class CImport : public CObject {
 public:
  // Keeps the file (not owned: the caller closes it after disposing of the importer).
  virtual void IImport(CTextFile* file, CFileList* list);
  // Frees the scanner.
  void Dispose() override;
  CObject* Copy() override;  // an importer is never copied: a fatal failure

  // True when the import counted no error.
  virtual bool Import(tImportControlBlock* block) = 0;
  // The errors of the record just read.
  virtual int32_t Validate() { return 0; }
  virtual void StashSmart(int16_t /*file*/, int16_t /*field*/, int16_t /*group*/) {}

  // Message n of list 138 with "Line %d: " before it when line is not 0, the message
  // parameters (ParamText) inserted and extra appended; counted when CountsAsError says.
  virtual void LogError(int32_t line, int16_t message, ConstStringPtr extra = nullptr);
  // Logs the text as it stands, counting it as an error.
  virtual void LogError(ConstStringPtr text);
  // Message n (9 to 13) with the date and time as "^0", while the user watches: with a
  // progress window and no control block. Not counted.
  void LogTime(int16_t message);
  // A scanner status (100, 101, 102) logged for the line as message 47, 14 or 15;
  // true when there was one.
  bool CheckErr(uint8_t status, int32_t line);
  // Whether logging the message counts an error: every message but the times.
  virtual bool CountsAsError(int16_t message) const;

  // The progress window was stopped: one error is counted.
  bool StoppedByUser();

  const std::vector<tImportLogLine>& Log() const { return log_; }
  int32_t ErrorCount() const { return errorCount; }

  CTextFile* file = nullptr;        // not owned
  CTextScanner* scanner = nullptr;  // owned
  CFileList* fileList = nullptr;    // the list the import was started from, if any
  CTextFile* rejects = nullptr;     // the records a run skipped, when it keeps them
  tImportControlBlock* block = nullptr;
  int16_t pass = 0;  // 0 checking, 1 importing
  int32_t lineNumber = 0;
  int32_t errorCount = 0;
  uint8_t hasProgress = 0;  // a progress window is up for this import
  uint8_t skipBadRecords = 0;
  std::bitset<256> fieldsSet;  // fields already set in the current record

 protected:
  void AddLogLine(int32_t line, std::string text, bool counts);

 private:
  std::vector<tImportLogLine> log_;
};
