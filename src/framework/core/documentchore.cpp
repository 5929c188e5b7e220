// Opening documents from the main loop.
#include "framework/core/documentchore.h"

#include "foundation/files/filespec.h"
#include "foundation/core/log.h"
#include "framework/core/application.h"
#include "framework/core/entryqueue.h"

// Wraps the opening of a document in an urgent chore that the application runs when SafeToDoNow
// allows it. The two Asynchronous functions build the chore and queue it; Perform then opens the
// document and falls back on the welcome page through these hooks.
DocumentChoreHooks gDocumentChoreHooks;

void COpenDocumentChore::IOpenDocumentChore(CFileSpec* spec) {
  document = spec;
  mustDefer = 0;
  finished = 0;
  inProgress = 0;
}

void COpenDocumentChore::Dispose() {
  // The chore owns the specification, and Perform leaves it in place, so it is released here.
  if (document) document->Dispose();
  document = nullptr;
  CChore::Dispose();
}

bool COpenDocumentChore::SafeToDoNow() {
  // Never inside another document's open or close (its login form runs a loop of its own).
  if (gEventLoopNesting < 2 && !DocumentOperation::Running()) {
    mustDefer = 0;
    return true;
  }
  mustDefer = 1;
  return false;
}

bool COpenDocumentChore::MenuSafe() {
  return inProgress != 0;
}

void COpenDocumentChore::Perform(int32_t&) {
  if (document && gApplication) gApplication->OpenDocument(document);
  // Judged by the outcome, not by a result from OpenDocument: a document that was already open
  // also keeps the welcome page away.
  if (gDocumentChoreHooks.documentIsOpen && gDocumentChoreHooks.documentIsOpen()) return;
  if (gDocumentChoreHooks.welcomePage)
    gDocumentChoreHooks.welcomePage();
  else
    ConsoleOutput("[ERROR] no document is open and there is no welcome page to show");
}

void AsynchronousDocumentOpen(CFileSpec* spec) {
  auto* chore = new COpenDocumentChore;
  chore->IOpenDocumentChore(spec);
  // Without an application nothing would run the chore, so it is disposed of together with the
  // specification it took over.
  if (gApplication)
    gApplication->AssignUrgentChore(chore);
  else
    chore->Dispose();
}

void AsynchronousDocumentConnect(const std::string& address) {
  auto* chore = new COpenDocumentChore;
  chore->IOpenDocumentChore(nullptr);
  chore->serverAddress = address;
  if (gApplication)
    gApplication->AssignUrgentChore(chore);
  else
    chore->Dispose();
}
