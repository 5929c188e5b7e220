// Drives the shell's real document life: creates the document (unless it exists), opens it,
// makes a numbered series of changes to its company name and records, saves after some of
// them, and closes it, ending itself with SIGKILL at a chosen point, so that the tests can
// check what the document's file holds and what reopening it restores.
//
//   test_helper_lifecyclecrash <document> <operations> <save after> <point>
//
// Each operation n sets the company name to "Change n" and adds an account "A<n>"; after
// operation <save after> (0: never) the document is saved, and after the last one closed.
// The point is a name of the shell's save and close ("clsd", "vclose", "replaced",
// "copied", "open", "closed") with the number of the operation after which that save or
// close runs, as "save:3:vclose" or "close:5:replaced"; a file replacement's steps are
// "flush", "flushed", "rename", "renamed", and "chunk" while the new working copy is
// written; "op:N" kills after operation N is complete;
// "none" never kills. Writes each completed operation's number to the standard output.
// Exits 0 when done, 1 when a step of the shell failed, 2 for bad arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/document/docfile.h"
#include "app/document/document.h"
#include "app/document/globals.h"
#include "app/document/sessionstate.h"
#include "database/selection.h"
#include "database/session.h"
#include "foundation/files/xdatafile.h"
#include "helpers/lifecycle_script.h"
#include "schema/schema.h"

namespace {

std::string gPoint;
std::string gStage;  // "save:N" or "close:N" while a save or a close runs

void Crash(const std::string& where) {
  if (where == gPoint) kill(getpid(), SIGKILL);
}

void LifecyclePoint(const char* where) {
  if (!gStage.empty()) Crash(gStage + ":" + where);
}

void ReplaceWatch(ReplaceStep step, uint32_t) {
  const char* name = nullptr;
  switch (step) {
    case ReplaceStep::kChunkWritten: name = "chunk"; break;  // the new working copy's
    case ReplaceStep::kBeforeFlush: name = "flush"; break;
    case ReplaceStep::kAfterFlush: name = "flushed"; break;
    case ReplaceStep::kBeforeRename: name = "rename"; break;
    case ReplaceStep::kAfterRename: name = "renamed"; break;
  }
  if (name == nullptr) return;
  LifecyclePoint(name);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const std::string path = argv[1];
  const int operations = std::atoi(argv[2]);
  const int saveAfter = std::atoi(argv[3]);
  gPoint = argv[4];
  ischema(gSchema8);
  InstallSessionHooks();
  gGlobals.app.useSessionFile = true;
  gDocumentLifecyclePoint = LifecyclePoint;
  SetReplaceWatcher(ReplaceWatch);

  std::error_code ignored;
  if (!std::filesystem::exists(path, ignored)) {
    if (CreateDocumentFile(path) != noErr) return 1;
    if (CloseOpenDocument() != noErr) return 1;
  }
  if (OpenDocumentFile(path) != noErr) return 1;
  for (int n = 1; n <= operations; ++n) {
    if (!qs_test::LifecycleOperation(n)) return 1;
    std::string line = std::to_string(n) + "\n";
    if (write(1, line.data(), line.size()) < 0) return 1;
    Crash("op:" + std::to_string(n));
    if (n == saveAfter) {
      gStage = "save:" + std::to_string(n);
      if (SaveOpenDocument() != noErr) return 1;
      gStage.clear();
    }
  }
  gStage = "close:" + std::to_string(operations);
  if (CloseOpenDocument() != noErr) return 1;
  _exit(0);
}
