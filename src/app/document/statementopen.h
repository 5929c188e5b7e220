// Bank statement files handed to the program as documents are (the command line, a file
// dropped or handed over): they go to the open document's statement import, which the
// banking subsystem provides through gStatementHooks. Unset, the user is told that
// statements cannot be imported yet and nothing opens.
#pragma once

#include <functional>
#include <string>

#include "platform/mactypes.h"

struct StatementHooks {
  // Opens the statement import of the open document on the file.
  std::function<void(const std::string& path)> importStatement;
};
extern StatementHooks gStatementHooks;

// Whether the file is a bank statement: by its own type, or for a text file (or one
// without a type) by its extension's.
bool IsStatementFile(const std::string& path);
// Hands the statement to the open document's import: noErr. Otherwise (no document open,
// no privilege to import, no import) the user is told why, nothing opens, and the answer is
// kNotADocumentErr.
OSErr OpenStatementFile(const std::string& path);
