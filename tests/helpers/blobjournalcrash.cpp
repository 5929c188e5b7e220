// Opens a document with its session journal, makes one operation of records and then the blob
// journal tests' logo-like operation (a blob deleted, a large one stored, the globals changed),
// and ends itself with SIGKILL, so that the tests can check that a restore gives back the blob
// operation whole or not at all.
//
//   test_helper_blobjournalcrash <folder> <point>
//
// The point is "write:N" (the N-th write to the journal file reaches it half written, then
// the kill) or "done" (killed once both operations completed). When the point is never
// reached the program ends without closing the document, as a crash after the last
// operation would. Exits 0 then, 1 when the document cannot be opened, 2 for bad arguments.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "database/blob_journal_script.h"
#include "database/journal_document.h"

// Every write() the program's own code makes comes here first (linked with --wrap=write).
extern "C" ssize_t __real_write(int fd, const void* bytes, size_t count);

namespace {

int gBlobKillAtWrite = 0;
int gBlobJournalWrites = 0;

bool IsJournalFile(int fd) {
  char link[64], path[PATH_MAX];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  ssize_t n = readlink(link, path, sizeof path - 1);
  if (n < 5) return false;
  path[n] = 0;
  return std::strcmp(path + n - 5, ".sess") == 0;
}

}  // namespace

extern "C" ssize_t __wrap_write(int fd, const void* bytes, size_t count) {
  if (gBlobKillAtWrite > 0 && IsJournalFile(fd) && ++gBlobJournalWrites == gBlobKillAtWrite) {
    (void)__real_write(fd, bytes, count / 2);
    kill(getpid(), SIGKILL);
  }
  return __real_write(fd, bytes, count);
}

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  const std::string point = argv[2];
  if (point.compare(0, 6, "write:") == 0)
    gBlobKillAtWrite = std::atoi(point.c_str() + 6);
  else if (point != "done")
    return 2;
  qs_test::JournalDocument document(argv[1]);
  if (document.Open() < 0) return 1;
  document.Operation(1, false);
  qs_test::RunBlobOperation(document, qs_test::kNewBlobLength);
  if (point == "done") kill(getpid(), SIGKILL);
  _exit(0);
}
