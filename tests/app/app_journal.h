// A document opened as the shell opens one, for the journal tests and the crash helper they
// start: the document copied to a working copy beside it, the file system object and its
// journal made over the copy, the globals read and the selections made. The journal lies
// beside the document, named after it and the session reference number, so a second
// process opening the same document finds what the first one left.
#pragma once

#include <filesystem>
#include <string>

#include "app/document/docfile.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/blockfile.h"
#include "database/filesys.h"
#include "database/fsselection.h"
#include "database/session.h"
#include "foundation/files/filespec.h"
#include "foundation/files/magicfolders.h"
#include "schema/schema.h"

namespace qs_test {

class AppJournalDocument {
 public:
  explicit AppJournalDocument(std::string documentPath) : path(std::move(documentPath)) {}
  ~AppJournalDocument() { Close(); }

  std::string WorkingPath() const { return path + ".work"; }

  bool Open() {
    ischema(gSchema8);
    InstallSessionHooks();
    gDocLocation.Specify(path.c_str());
    std::error_code failed;
    std::filesystem::copy_file(path, WorkingPath(), std::filesystem::copy_options::overwrite_existing, failed);
    if (failed) return false;
    gSessionShell = SessionShellHooks();
    gSessionShell.hasDocumentFile = [] { return true; };
    MakeFileSystem(0);
    CFileSpec spec;
    spec.Specify(WorkingPath().c_str());
    gIFS->Specify(&spec);
    gIFS->Open(true);
    if (gIFS->Error() != noErr || gIFS->BlockFile()->CopyFork(nullptr, 0, true) != noErr) return false;
    gIFS->CalculateFreeSlots();
    gDataFile = gIFS->BlockFile();
    gGlobals.ReadDocGlobals(gIFS);
    InitialiseGlobals();
    MakeSelections();
    return true;
  }

  void Close() {
    if (gIFS == nullptr) return;
    if (gSession != nullptr) gSession->SessionEnd();
    gIFS->Close(false);
    DisposeSelections();
    DisposeFileSystem();
    gSessionShell = SessionShellHooks();
    std::error_code ignored;
    std::filesystem::remove(WorkingPath(), ignored);
  }

 private:
  std::string path;
};

}  // namespace qs_test
