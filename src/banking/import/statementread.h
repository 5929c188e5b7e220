// One read of a statement file, as the import window runs it: the reader made for the
// file's kind, set up with the window's settings, run once over the open file into the
// window's line list, its log kept, and disposed.
#pragma once

#include <cstdint>
#include <vector>

#include "banking/import/qifimport.h"

class CList;
class CTextFile;

struct tStatementReadOptions {
  tStatementSettings settings;
  tDate dateFrom = 0, dateTo = 0;  // the OFX reader drops what lies outside when both are set
  uint8_t sampleDateForm = 0;
  tImportControlBlock* block = nullptr;  // a scripted import's
};

struct tStatementReadResult {
  bool ok = false;  // no error was counted
  int32_t errors = 0;
  int32_t fileLines = 0;  // the file's lines the reader counted (QIF)
  std::vector<tImportLogLine> log;
};

// The QIF reader for a QIF file, the OFX reader (OFX, QFX, QBO, OFX 2 XML) for any other.
CImportQIF* NewStatementReader(bool qif);
// Runs the reader, which it takes over and disposes of, over the open file (which stays
// open), appending the statement lines to lines.
tStatementReadResult RunStatementReader(CImportQIF* reader, CTextFile* file,
                                        const tStatementReadOptions& options, CList* lines);
