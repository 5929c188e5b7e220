// Telling a bank statement from a document, and handing it to the statement import.
#include "app/document/statementopen.h"

#include "app/document/document.h"
#include "app/document/sessionstate.h"
#include "foundation/core/alerts.h"
#include "foundation/files/filespec.h"
#include "foundation/core/log.h"

// Recognises bank statements by type code and passes the file's path to the import hook. The
// refusals run in order: no open document, no privilege, no import hook. Each returns
// kNotADocumentErr before the hook is called.
StatementHooks gStatementHooks;

namespace {

constexpr tPrivilege kImportStatementPrivilege = 44;
constexpr OSType kStatementTextType = MakeFourCC("TEXT");
constexpr OSType kUnknownType = MakeFourCC("????");
constexpr OSType kStatementTypes[] = {MakeFourCC("OFX "), MakeFourCC("QFX "), MakeFourCC("qtif"),
                                      MakeFourCC("QBO "), MakeFourCC("QIF ")};

}  // namespace

bool IsStatementFile(const std::string& path) {
  CFileSpec spec;
  spec.Specify(path.c_str());
  OSType type = spec.GetFileType();
  OSType byExtension = spec.GetFileTypeFromExtension();
  if ((type == 0 || type == kStatementTextType || type == kUnknownType) && byExtension != kStatementTextType) type = byExtension;
  for (OSType statement : kStatementTypes)
    if (type == statement) return true;
  return false;
}

OSErr OpenStatementFile(const std::string& path) {
  if (!DocumentIsOpenHere()) {
    ConsoleOutput("[ERROR] %s is a bank statement and no document is open", path.c_str());
    SimpleAlert("No document open", "To import a bank statement, open your accounts first, then use Load Bank Statement",
                1);
    return kNotADocumentErr;
  }
  if (!Allowed(kImportStatementPrivilege, true)) return kNotADocumentErr;
  if (!gStatementHooks.importStatement) {
    ConsoleOutput("[ERROR] %s is a bank statement: this version imports no statements", path.c_str());
    SimpleAlert("Bank statements cannot be imported yet",
                "This version of Quillstack does not import bank statements. The statement was not opened.", 1);
    return kNotADocumentErr;
  }
  // The hook returns nothing, so noErr means the path was handed over, not that the import
  // succeeded.
  gStatementHooks.importStatement(path);
  return noErr;
}
