// One read of a statement file.
#include "banking/import/statementread.h"

#include "banking/import/qboimport.h"

// Picks a reader for the file's kind and runs it through one cycle of set up, import, copying out
// the results and disposal, so a reader serves a single call.
CImportQIF* NewStatementReader(bool qif) {
  return qif ? new CImportQIF : new CImportQBO;
}

tStatementReadResult RunStatementReader(CImportQIF* reader, CTextFile* file,
                                        const tStatementReadOptions& options, CList* lines) {
  reader->IImport(file, nullptr);
  reader->lineList = lines;
  reader->settings = options.settings;
  reader->dateFrom = options.dateFrom;
  reader->dateTo = options.dateTo;
  reader->sampleDateForm = options.sampleDateForm;
  tStatementReadResult result;
  result.ok = reader->Import(options.block);
  // Everything wanted from the reader is copied before Dispose.
  result.errors = reader->ErrorCount();
  result.fileLines = reader->lineNumber;
  result.log = reader->Log();
  reader->Dispose();
  return result;
}
