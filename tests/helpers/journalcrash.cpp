// Opens a document with its session journal, runs the journal tests' script of operations on
// it and ends itself with SIGKILL at a chosen point, so that the tests can check that opening
// the document again restores exactly the operations that had completed.
//
//   test_helper_journalcrash <folder> <operations> <save every> <point>
//
// The folder holds the document "Books.qsd". The point is "none" (the process then ends
// without closing the document, as a crash after the last operation would), "op:N:first"
// (inside operation N after its first record), "op:N:last" (operation N's changes made, its
// transaction not ended), "op:N:done", or "save:N:prepared", "save:N:written",
// "save:N:renamed", "save:N:ended", "save:N:begun" for the stages of the save after N
// operations, or "ack" (no kill of its own: the test kills it at a moment of its choosing)
// which writes each operation's number to the standard output once the operation is
// complete. Exits 0 after the script, 1 when the document cannot be opened, 2 for bad
// arguments.
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "database/journal_document.h"

namespace {

std::string gPoint;

void Crash(const std::string& where) {
  if (where == gPoint) kill(getpid(), SIGKILL);
  // "op:N:done": operation N is complete, its journal flushed.
  if (gPoint == "ack" && where.compare(0, 3, "op:") == 0 && where.size() > 5 &&
      where.compare(where.size() - 5, 5, ":done") == 0) {
    std::string line = where.substr(3, where.size() - 8) + "\n";
    if (write(1, line.data(), line.size()) < 0) _exit(3);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  gPoint = argv[4];
  qs_test::gCrashPoint = Crash;
  qs_test::JournalDocument document(argv[1]);
  if (document.Open() < 0) return 1;
  document.RunScript(std::atoi(argv[2]), std::atoi(argv[3]));
  _exit(0);
}
